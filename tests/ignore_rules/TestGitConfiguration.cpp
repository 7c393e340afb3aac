/*
 * Checks that GitIgnoreRules calls the same files ignored as `git check-ignore`, whichever of
 * Git's places sets core.ignoreCase, core.excludesFile or safe.directory. Each test first points
 * HOME into its own folder and unsets the configuration variables through a ScopedEnvironment. It
 * then builds a fresh repository with a fixed .gitignore and a committed Tracked.LOG, applies one
 * configuration, and asks both Git and GitIgnoreRules about the same relative paths. The
 * ScopedEnvironment is restored when its test function or random round ends, so the next case
 * starts from the isolated state again.
 */
#include "ignore_rules/GitIgnoreRules.h"
#include "support/Failure.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Environment variables set for one test, put back as they were when it ends.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ScopedEnvironment() = default;
    // Restores in reverse order so that a name saved twice ends as it was before its first save:
    // isolate sets GIT_CONFIG_NOSYSTEM (saving "absent"), a row unsets it (saving "1"), and going
    // backwards puts "1" back first and then removes it.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            // An empty optional means the variable was not set at all, which differs from set to
            // an empty value, so it is removed rather than put back empty.
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const QByteArray& name, const QByteArray& value)
    {
        // The save must come before the change, because it records the value in effect now.
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name)
    {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name)
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so
        // qEnvironmentVariableIsSet is asked first to tell the two apart.
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData())
                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                  : std::nullopt});
    }
    // One entry per change, in the order made; the same name may appear several times.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// The variables through which Git could take configuration from elsewhere; isolate unsets each one
// so that none of the machine's settings reach a test. The _0 and _1 pairs are the indexed entries
// the cases set.
const QByteArrayList ConfigVariables = {
    "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM",  "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",  "GIT_CONFIG_KEY_0",   "GIT_CONFIG_VALUE_0",
    "GIT_CONFIG_KEY_1",  "GIT_CONFIG_VALUE_1", "XDG_CONFIG_HOME"};

// What `git check-ignore` says of these paths of the working tree `root`, with the test's
// environment (tracked files are never reported).
QSet<QString> ignoredByGit(const QString& root, const QStringList& relativePaths)
{
    QSet<QString> ignored;
    // With --stdin and -z, Git reads NUL-separated paths, so the list is joined with NUL and ends
    // with one, and Git answers the same way.
    const QByteArray out =
        git(root, {"check-ignore", "--stdin", "-z"}, relativePaths.join(QChar(0)).toUtf8() + '\0');
    // Splitting on NUL leaves an empty piece after the last terminator, and one for empty output;
    // both are skipped.
    for (const QByteArray& name : out.split('\0')) {
        if (!name.isEmpty())
            ignored << QString::fromUtf8(name);
    }
    return ignored;
}

QSet<QString> ignoredHere(const QString& root, const QStringList& relativePaths)
{
    // A new GitIgnoreRules is made for each call, after the case's configuration has been applied.
    // It is asked about absolute paths, but the relative names are collected so the set can be
    // compared with ignoredByGit.
    GitIgnoreRules rules;
    QSet<QString> ignored;
    for (const QString& file : relativePaths) {
        if (rules.ignores(root + "/" + file))
            ignored << file;
    }
    return ignored;
}

using Configure =
    std::function<void(const QString& root, const QString& home, ScopedEnvironment& environment)>;

} // namespace
// Lets the std::function be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Configure)

// Git's configuration, read where Git reads it and as Git reads it, each case judged by
// `git check-ignore` run with the same configuration.
class TestGitConfiguration : public TestWithFolder
{
    Q_OBJECT

private:
    // Names that differ only in case from the .gitignore patterns (README.TXT, Build/x.c, A.LOG),
    // a secret in both cases for the excludes files, keep.txt that no rule matches, and
    // Tracked.LOG, which is committed and so never reported.
    const QStringList m_files = {"README.TXT", "readme.txt", "Readme.md",  "Build/x.c",
                                 "build/y.c",  "A.LOG",      "b.log",      "x.secret",
                                 "X.SECRET",   "keep.txt",   "Tracked.LOG"};

    // Home, the system's file and the user's: the test's own, none of the machine's.
    void isolate(ScopedEnvironment& environment, const QString& home)
    {
        QDir().mkpath(home);
        // HOME decides where Git finds ~/.gitconfig and ~/.config/git/ignore, so both now lie in
        // the test's folder.
        environment.set("HOME", QFile::encodeName(home));
        environment.set("GIT_CONFIG_NOSYSTEM", "1");
        for (const QByteArray& name : ConfigVariables)
            environment.unset(name);
    }

    QString repository(const QString& name)
    {
        const QString root = path(name);
        QDir().mkpath(root);
        git(root, {"init", "-q"});
        // Every pattern is lower case, so only case folding can match the upper-case files.
        writeBytes(root + "/.gitignore", "readme.txt\nbuild/\n*.log\n");
        for (const QString& file : m_files)
            writeBytes(root + "/" + file, "x\n");
        // Without -f, git add refuses Tracked.LOG because *.log ignores it.
        git(root, {"add", "-f", "Tracked.LOG"});
        // The isolated HOME has no identity, so name and email are given with -c for the commit.
        git(root, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "t"});
        return root;
    }

private Q_SLOTS:
    void configurationIsReadAsGitReadsIt_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::addColumn<QStringList>("ignored");
        QTest::addColumn<QStringList>("kept");
        // The files that only a case-insensitive reading of .gitignore ignores.
        const QStringList folded = {"README.TXT", "Build/x.c", "A.LOG"};
        // Settings come as flat key, value pairs; the i + 1 < size test drops a trailing key that
        // has no value.
        const auto inRepository = [](QStringList settings) {
            return [settings](const QString& root, const QString&, ScopedEnvironment&) {
                for (qsizetype i = 0; i + 1 < settings.size(); i += 2)
                    git(root, {"config", settings[i], settings[i + 1]});
            };
        };
        // Tracked.LOG matches *.log, yet it is expected to stay unreported because it is tracked.
        QTest::newRow("core.ignoreCase") << Configure(inRepository({"core.ignoreCase", "true"}))
                                         << folded << QStringList{"keep.txt", "Tracked.LOG"};
        QTest::newRow("case as it is") << Configure(inRepository({"core.ignoreCase", "false"}))
                                       << QStringList{"readme.txt", "b.log"} << folded;
        // A relative core.excludesFile is expected to be found from the working tree, where
        // rules/mine lies.
        QTest::newRow("a relative excludes file")
            << Configure([](const QString& root, const QString&, ScopedEnvironment&) {
                   writeBytes(root + "/rules/mine", "*.secret\n");
                   git(root, {"config", "core.excludesFile", "rules/mine"});
               })
            << QStringList{"x.secret"} << QStringList{"X.SECRET"};
        // An empty core.excludesFile is expected to switch off the default ~/.config/git/ignore,
        // so x.secret stays while .gitignore still applies to b.log.
        QTest::newRow("an empty excludes file is none")
            << Configure([](const QString& root, const QString& home, ScopedEnvironment&) {
                   writeBytes(home + "/.config/git/ignore", "*.secret\n");
                   git(root, {"config", "core.excludesFile", ""});
               })
            << QStringList{"b.log"} << QStringList{"x.secret"};
        // With XDG_CONFIG_HOME set, the default excludes file is expected at
        // $XDG_CONFIG_HOME/git/ignore.
        QTest::newRow("the default excludes file")
            << Configure([](const QString&, const QString& home, ScopedEnvironment& environment) {
                   writeBytes(home + "/xdg/git/ignore", "*.secret\n");
                   environment.set("XDG_CONFIG_HOME", QFile::encodeName(home + "/xdg"));
               })
            << QStringList{"x.secret"} << QStringList{"keep.txt"};
        // GIT_CONFIG_GLOBAL replaces ~/.gitconfig: the bare ignoreCase counts as true and ~/mine
        // is expanded, while ignoreCase = false in ~/.gitconfig is not read.
        QTest::newRow("GIT_CONFIG_GLOBAL") << Configure([](const QString&, const QString& home,
                                                           ScopedEnvironment& environment) {
            writeBytes(home + "/elsewhere", "[core]\n\tignoreCase\n\texcludesFile = ~/mine\n");
            writeBytes(home + "/mine", "*.secret\n");
            writeBytes(home + "/.gitconfig", "[core]\n\tignoreCase = false\n");
            environment.set("GIT_CONFIG_GLOBAL", QFile::encodeName(home + "/elsewhere"));
        }) << (folded + QStringList{"x.secret"})
                                           << QStringList{"keep.txt"};
        // The repository's false is expected to override the user's true, so only the exact-case
        // readme.txt is ignored.
        QTest::newRow("the repository's value comes after the user's")
            << Configure([](const QString& root, const QString& home, ScopedEnvironment&) {
                   writeBytes(home + "/.gitconfig", "[core]\n\tignoreCase = true\n");
                   git(root, {"config", "core.ignoreCase", "false"});
               })
            << QStringList{"readme.txt"} << folded;
        // The parameters override the repository's false. The '\'' sequence puts a quote into the
        // value, naming rules/it's, and both the 'key'='value' and 'key=value' forms appear.
        QTest::newRow("GIT_CONFIG_PARAMETERS")
            << Configure([](const QString& root, const QString&, ScopedEnvironment& environment) {
                   writeBytes(root + "/rules/it's", "*.secret\n");
                   git(root, {"config", "core.ignoreCase", "false"});
                   environment.set("GIT_CONFIG_PARAMETERS",
                                   "'core.ignorecase'='true' 'core.excludesFile=rules/it'\\''s'");
               })
            << (folded + QStringList{"x.secret"}) << QStringList{"keep.txt"};
        // The mixed-case key and the value "on" test how keys and booleans are read; the empty
        // VALUE_1 switches off the default excludes file.
        QTest::newRow("GIT_CONFIG_COUNT")
            << Configure([](const QString&, const QString& home, ScopedEnvironment& environment) {
                   writeBytes(home + "/.config/git/ignore", "*.secret\n");
                   environment.set("GIT_CONFIG_COUNT", "2");
                   environment.set("GIT_CONFIG_KEY_0", "Core.IgnoreCase");
                   environment.set("GIT_CONFIG_VALUE_0", "on");
                   environment.set("GIT_CONFIG_KEY_1", "core.excludesFile");
                   environment.set("GIT_CONFIG_VALUE_1", "");
               })
            << folded << QStringList{"x.secret"};
        // The file GIT_CONFIG_SYSTEM names is expected to be read only once GIT_CONFIG_NOSYSTEM,
        // set by isolate, is removed.
        QTest::newRow("GIT_CONFIG_SYSTEM")
            << Configure([](const QString&, const QString& home, ScopedEnvironment& environment) {
                   writeBytes(home + "/system", "[core]\n\tignorecase = 1\n");
                   environment.set("GIT_CONFIG_SYSTEM", QFile::encodeName(home + "/system"));
                   environment.unset("GIT_CONFIG_NOSYSTEM");
               })
            << folded << QStringList{"keep.txt"};
        // GIT_CONFIG_NOSYSTEM is still set by isolate, so the system file is expected to be
        // skipped and case kept.
        QTest::newRow("GIT_CONFIG_NOSYSTEM")
            << Configure([](const QString&, const QString& home, ScopedEnvironment& environment) {
                   writeBytes(home + "/system", "[core]\n\tignorecase = 1\n");
                   environment.set("GIT_CONFIG_SYSTEM", QFile::encodeName(home + "/system"));
               })
            << QStringList{"readme.txt"} << folded;
    }

    void configurationIsReadAsGitReadsIt()
    {
        QFETCH(Configure, configure);
        QFETCH(QStringList, ignored);
        QFETCH(QStringList, kept);
        // Declared before isolate and repository, so that git init and the commit already run
        // under the isolated HOME.
        ScopedEnvironment environment;
        // The data tag keeps each row's home and repository in folders of their own.
        const QString home = path(QStringLiteral("home-%1").arg(QTest::currentDataTag()));
        isolate(environment, home);
        const QString root = repository(QTest::currentDataTag());
        configure(root, home, environment);
        // The row's lists are checked against Git first, so that a row which no longer shows what
        // it names fails before the comparison.
        const QSet<QString> expected = ignoredByGit(root, m_files);
        for (const QString& file : ignored)
            QVERIFY2(expected.contains(file), qPrintable(file + " is not ignored by git"));
        for (const QString& file : kept)
            QVERIFY2(!expected.contains(file), qPrintable(file + " is ignored by git"));
        QCOMPARE(ignoredHere(root, m_files), expected);
    }

    // Random places and values for the case and the excludes file, with random patterns,
    // judged by git check-ignore.
    void randomConfigurationsAgreeWithGit()
    {
        // A fixed seed gives the same rounds on every run, so a reported round can be rerun.
        QRandomGenerator random(20261210);
        const QList<QByteArray> patterns = {
            "readme.txt", "README.*",  "build/",   "Build/",    "*.log", "*.LOG",    "!b.log",
            "[a-c].*",    "[A-C].LOG", "*.secret", "/keep.txt", "x.*",   "!X.SECRET"};
        const auto pick = [&](const auto& list) { return list[random.bounded(int(list.size()))]; };
        int disagreements = 0;
        for (int round = 0; round < 30; ++round) {
            // Made anew each round, so each round's variables are undone before the next one.
            ScopedEnvironment environment;
            const QString home = path(QStringLiteral("random-home-%1").arg(round));
            isolate(environment, home);
            const QString root = repository(QStringLiteral("random-%1").arg(round));
            QByteArray lines;
            for (int i = 0, count = 1 + int(random.bounded(4)); i < count; ++i)
                lines += pick(patterns) + '\n';
            writeBytes(root + "/.gitignore", lines);
            QByteArray excludes;
            for (int i = 0, count = int(random.bounded(3)); i < count; ++i)
                excludes += pick(patterns) + '\n';
            // The same rules are written to the relative file, to ~/mine and to the default file,
            // so whichever one the configuration selects holds them.
            writeBytes(root + "/rules/mine", excludes);
            writeBytes(home + "/mine", excludes);
            writeBytes(home + "/.config/git/ignore", excludes);

            // Spellings Git reads as booleans.
            const QByteArray ignoreCase = pick(QByteArrayList{"true", "false", "yes", "0"});
            // Five outcomes, so the default case, which sets nothing, comes up about one round in
            // five.
            switch (random.bounded(5)) {
            case 0:
                git(root, {"config", "core.ignoreCase", QString::fromUtf8(ignoreCase)});
                break;
            case 1:
                writeBytes(home + "/global", "[core]\n\tignoreCase = " + ignoreCase + "\n");
                environment.set("GIT_CONFIG_GLOBAL", QFile::encodeName(home + "/global"));
                break;
            case 2:
                environment.set("GIT_CONFIG_PARAMETERS", "'core.ignoreCase'='" + ignoreCase + "'");
                break;
            case 3:
                environment.set("GIT_CONFIG_COUNT", "1");
                environment.set("GIT_CONFIG_KEY_0", "core.ignorecase");
                environment.set("GIT_CONFIG_VALUE_0", ignoreCase);
                break;
            default:
                break; // Git's own choice for a new repository
            }
            const QByteArray excludesFile = pick(QByteArrayList{"", "rules/mine", "~/mine"});
            // In two rounds of three, core.excludesFile is set, possibly to the empty value;
            // otherwise the default file applies.
            if (random.bounded(3) > 0)
                git(root, {"config", "core.excludesFile", QString::fromUtf8(excludesFile)});

            const QSet<QString> expected = ignoredByGit(root, m_files);
            const QSet<QString> found = ignoredHere(root, m_files);
            // Disagreements are counted and logged instead of failing at once, so every differing
            // round is reported.
            if (found != expected) {
                ++disagreements;
                qWarning("round %d: git ignores %s, here %s; .gitignore:\n%s", round,
                         qPrintable(QStringList(expected.values()).join(' ')),
                         qPrintable(QStringList(found.values()).join(' ')), lines.constData());
            }
        }
        QCOMPARE(disagreements, 0);
    }

    // With core.ignoreCase, wherever it is set, a name that differs from a tracked one only in
    // case is that tracked file to Git, which `git status --ignored` never calls ignored; without,
    // it is a file of its own.
    void aTrackedNameIsTrackedWhateverItsCase()
    {
        ScopedEnvironment environment;
        isolate(environment, path("home-tracked"));
        const QString root = repository("tracked");
        // Untracked, and differing only in case from the tracked Tracked.LOG.
        writeBytes(root + "/tracked.log", "y\n");
        // The repository's value is overridden in each pass by GIT_CONFIG_PARAMETERS.
        git(root, {"config", "core.ignoreCase", "false"});
        for (const bool ignoreCase : {true, false}) {
            // From Git's command line, which the index learns of from no file.
            environment.set("GIT_CONFIG_PARAMETERS",
                            ignoreCase ? "'core.ignoreCase'='true'" : "'core.ignoreCase'='false'");
            const QByteArray status =
                git(root, {"status", "--porcelain", "--ignored", "--untracked-files=all"});
            // Case-insensitive Git takes tracked.log for the tracked file, so status lists it as
            // ignored only when case is kept.
            QCOMPARE(status.contains("!! tracked.log\n"), !ignoreCase);
            QCOMPARE(GitIgnoreRules().ignores(root + "/tracked.log"), !ignoreCase);
            QVERIFY(!GitIgnoreRules().ignores(root + "/Tracked.LOG"));
        }
    }

    // A repository of another user is read only when Git would read it: when the user's
    // configuration, wherever GIT_CONFIG_GLOBAL puts it, names it safe.
    void safeDirectoryIsReadWhereGitReadsIt()
    {
        // Changing a repository's owner needs root.
        if (geteuid() != 0)
            QSKIP("only root can give a repository to another user");
        ScopedEnvironment environment;
        const QString home = path("home-safe");
        isolate(environment, home);
        const QString root = repository("theirs");
        // Giving the tree to another owner makes Git refuse it until safe.directory names it.
        QCOMPARE(system(qPrintable("chown -R 65534:65534 '" + root + "'")), 0);
        // Returns the Failure's description, or an empty string when ignores throws nothing.
        const auto failure = [&] {
            try {
                GitIgnoreRules().ignores(root + "/b.log");
            } catch (const Failure& failure) {
                return failure.description();
            }
            return QString();
        };
        QVERIFY(failure().contains("Git does not trust the repository"));
        // safe.directory is written into the file GIT_CONFIG_GLOBAL will name, not into
        // ~/.gitconfig.
        writeBytes(home + "/elsewhere", "[safe]\n\tdirectory = " + QFile::encodeName(root) + "\n");
        environment.set("GIT_CONFIG_GLOBAL", QFile::encodeName(home + "/elsewhere"));
        QCOMPARE(failure(), QString());
        QCOMPARE(ignoredHere(root, m_files), ignoredByGit(root, m_files));
        // An empty value takes back what came before, as in Git.
        environment.set("GIT_CONFIG_PARAMETERS", "'safe.directory'=''");
        QVERIFY(failure().contains("Git does not trust the repository"));
    }
};

QTEST_GUILESS_MAIN(TestGitConfiguration)
#include "TestGitConfiguration.moc"
