#include "BatchCommand.h"

#include "ConsolePlatform.h"
#include "Failure.h"
#include "FileSize.h"
#include "FolderWalk.h"
#include "Output.h"
#include "QuotedName.h"
#include "ReplaceText.h"
#include "ReplacementRun.h"
#include "SaveResults.h"
#include "SetsFile.h"
#include "TextFile.h"
#include "UnifiedDiff.h"

#include <QElapsedTimer>
#include <cerrno>

QString batchUsage()
{
    return QStringLiteral(
        "Usage: tallowmere-batch [OPTION]... FILE_OR_FOLDER...\n"
        "Applies find-and-replace sets, in order, to every file named and to every file of\n"
        "the folders named (with their subfolders; names starting with \"~\" and hidden\n"
        "folders are left out). Without --write nothing is written: each processed file gets\n"
        "a line saying whether it would change.\n"
        "\n"
        "Sets, applied in the order given:\n"
        "  --sets FILE          the sets of a sets file, one \"find,replace\" per line\n"
        "  --separator SEP      what divides find and replace in the sets files (default \",\")\n"
        "  --find TEXT --replace TEXT\n"
        "                       one set; exact, case-sensitive, every occurrence\n"
        "\n"
        "What to do:\n"
        "  --diff               print a unified diff of every file that would change\n"
        "  --write              save the new texts, each file in its own encoding\n"
        "  --no-log             leave the backups log (backups.log in $TEMP) alone\n"
        "  --binary             work on binary files too (by default a file whose first\n"
        "                       8,000 bytes hold a NUL character is left alone)\n"
        "  --help               show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Each processed file gets a line: \"unchanged: FILE\", \"would change: FILE\",\n"
        "\"changed: FILE\" or \"skipped (binary): FILE\"; a name with control characters\n"
        "or bytes that are not UTF-8 is written in double quotes with C escapes.\n"
        "\n"
        "Exit status: 0 when all went well, 1 when a file failed, 2 for a usage error.\n"
        "\n"
        "Example:\n"
        "  tallowmere-batch --sets renames.txt --find colour --replace color --diff docs/\n");
}

namespace
{

const QString Program = QStringLiteral("tallowmere-batch");

struct SetSource {
    bool fromFile = false;
    QString setsFile;
    FindReplaceSet set;
};

// Splits "--name=value"; a value may also follow as the next argument.
std::pair<QString, std::optional<QString>> optionParts(const QString& argument)
{
    const qsizetype equals = argument.indexOf(u'=');
    if (equals < 0)
        return {argument, std::nullopt};
    return {argument.left(equals), argument.mid(equals + 1)};
}

bool takesValue(const QString& option)
{
    static const QStringList withValue = {"--sets", "--separator", "--find", "--replace"};
    return withValue.contains(option);
}

} // namespace

int BatchCommand::run(const QStringList& arguments)
{
    int status = Success;
    const std::optional<BatchOptions> options = parse(arguments, status);
    if (!options)
        return status;
    return process(*options);
}

std::optional<BatchOptions> BatchCommand::parse(const QStringList& arguments, int& status)
{
    const auto usageError = [&](const QString& message) -> std::optional<BatchOptions> {
        m_errors << Program << ": " << message << "\n"
                 << "Try '" << Program << " --help' for more information.\n";
        status = UsageError;
        return std::nullopt;
    };
    BatchOptions options;
    QList<SetSource> sources;
    QString separator = QStringLiteral(",");
    std::optional<QString> pendingFind;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            options.operands << argument;
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        auto [name, value] = optionParts(argument);
        if (takesValue(name) && !value) {
            if (i + 1 == arguments.size())
                return usageError(QStringLiteral("option '%1' needs a value").arg(name));
            value = arguments[++i];
        }
        if (pendingFind && name != QStringLiteral("--replace"))
            return usageError(QStringLiteral("--find needs a --replace right after it"));
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            m_out << batchUsage();
            return std::nullopt;
        }
        if (name == QStringLiteral("--version")) {
            m_out << Program << " " << TALLOWMERE_VERSION << "\n";
            return std::nullopt;
        }
        if (name == QStringLiteral("--sets")) {
            sources.append({true, *value, {}});
        } else if (name == QStringLiteral("--separator")) {
            if (value->isEmpty())
                return usageError(QStringLiteral("the separator cannot be empty"));
            separator = *value;
        } else if (name == QStringLiteral("--find")) {
            pendingFind = *value;
        } else if (name == QStringLiteral("--replace")) {
            if (!pendingFind)
                return usageError(QStringLiteral("--replace needs a --find before it"));
            sources.append({false, {}, {*pendingFind, *value}});
            pendingFind.reset();
        } else if (name == QStringLiteral("--write")) {
            options.write = true;
        } else if (name == QStringLiteral("--diff")) {
            options.diff = true;
        } else if (name == QStringLiteral("--no-log")) {
            options.backupsLog = false;
        } else if (name == QStringLiteral("--binary")) {
            options.binary = true;
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    if (pendingFind)
        return usageError(QStringLiteral("--find needs a --replace right after it"));
    if (sources.isEmpty())
        return usageError(
            QStringLiteral("no sets given: use --sets FILE or --find TEXT --replace TEXT"));
    if (options.operands.isEmpty())
        return usageError(QStringLiteral("no files or folders given"));
    for (const SetSource& source : std::as_const(sources)) {
        if (!source.fromFile) {
            options.sets.append(source.set);
            continue;
        }
        if (!FileExists(source.setsFile))
            return usageError(QStringLiteral("cannot read the sets file \"%1\": it does not exist")
                                  .arg(displayPath(source.setsFile)));
        try {
            options.sets.append(readSetsFile(source.setsFile, separator));
        } catch (const Failure& failure) {
            return usageError(failure.description());
        }
    }
    return options;
}

void BatchCommand::reportFailure(const QString& description)
{
    m_failed = true;
    if (description == m_lastFailure)
        return;
    m_lastFailure = description;
    m_errors << Program << ": " << description << "\n";
}

void BatchCommand::addOperandFile(const QString& path, const FileIdentity& identity,
                                  QStringList& files)
{
    if (m_seenFiles.contains(identity))
        return;
    m_seenFiles.insert(identity);
    files << path;
}

QStringList BatchCommand::filesOf(const QStringList& operands, Platform& platform)
{
    QStringList files;
    for (const QString& operand : operands) {
        const std::optional<struct stat> status = statusOf(operand);
        if (!status) {
            reportFailure(QStringLiteral("cannot open \"%1\": %2")
                              .arg(displayPath(operand), systemErrorText(errno)));
        } else if (S_ISDIR(status->st_mode)) {
            const FolderContents contents = walkFolder(operand, platform);
            for (const QString& problem : contents.problems)
                reportFailure(problem);
            for (const WalkedFile& file : contents.files)
                addOperandFile(file.path, file.identity, files);
        } else if (S_ISREG(status->st_mode)) {
            addOperandFile(operand, identityOf(*status), files);
        } else {
            reportFailure(QStringLiteral("cannot read \"%1\": it is not a regular file")
                              .arg(displayPath(operand)));
        }
    }
    return files;
}

// A file that cannot be read is a failure here, not an empty file to pass over.
qint64 BatchCommand::sizeToProcess(const QString& path)
{
    const FileProbe probe = probeFile(path);
    if (!probe.problem.isEmpty())
        reportFailure(
            QStringLiteral("cannot read \"%1\": %2").arg(displayPath(path), probe.problem));
    return probe.size;
}

namespace
{

QString verdictLine(const QString& verdict, const FileResult& result, qsizetype sets)
{
    if (result.binary)
        return QStringLiteral("skipped (binary): ") + quotedName(result.path) + u'\n';
    return verdict + QStringLiteral(": ") + quotedName(result.path) +
           QStringLiteral(" (%1 of %2 sets matched)\n").arg(result.matchedSets).arg(sets);
}

} // namespace

int BatchCommand::process(const BatchOptions& options)
{
    ConsolePlatform platform(m_errors);
    const QStringList files = filesOf(options.operands, platform);
    const ErrorReporter reporter = [this](const QString&, int, const QString& description) {
        reportFailure(description);
    };
    ResultTexts results;
    NoResultsWindow window;
    const PreparedSets sets(options.sets);
    ReplaceContext context{platform,           sets,     window,        results,
                           options.backupsLog, reporter, options.binary};
    Statements s(reporter, Program);
    QElapsedTimer clock;
    clock.start();
    bool progressShown = false;
    replaceInFiles(
        files, context, [this](const QString& path) { return sizeToProcess(path); },
        [&](qsizetype done, const QString& path) {
            if (showProgress && clock.elapsed() >= 1000) {
                m_errors << "\r\033[K[" << done + 1 << "/" << files.size() << "] "
                         << displayPath(path).right(60);
                progressShown = true;
            }
            return true;
        },
        s);
    if (progressShown)
        m_errors << "\r\033[K";
    if (!context.lostLogLines.isEmpty())
        reportFailure(context.lostLogLines.description());

    if (beforeSaving)
        beforeSaving();
    for (FileResult& result : results) {
        if (options.diff && !result.unchanged && !result.binary) {
            try {
                const QString before = ReadTextFile(result.path).toString();
                m_out << unifiedDiff(before, result.newText.toString(),
                                     quotedName(result.path, QuoteSpaces::Yes));
            } catch (const Failure& failure) {
                reportFailure(failure.description());
            } catch (const std::bad_alloc&) {
                reportFailure(outOfMemoryFailure(result.path).description());
            }
        }
        QString verdict =
            result.unchanged ? QStringLiteral("unchanged") : QStringLiteral("would change");
        if (options.write && !result.unchanged && !result.binary) {
            try {
                saveResult(result);
                verdict = QStringLiteral("changed");
            } catch (const Failure& failure) {
                reportFailure(failure.description());
                continue;
            }
        }
        if (!options.diff || result.binary)
            m_out << verdictLine(verdict, result, options.sets.size());
        // Dropped as soon as it is done with, so the results never pile up.
        result.newText = EncodedText();
    }
    if (m_out.error() != 0)
        reportFailure(QStringLiteral("cannot write to standard output: %1")
                          .arg(systemErrorText(m_out.error())));
    return m_failed ? FileFailed : Success;
}
