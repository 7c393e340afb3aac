/*
 * Helpers for tests that work on real files, each name handled as exact bytes through encodePath
 * and decodePath. runBatch writes the batch command line into a temporary script with writeBytes,
 * runs it with bash in the test's environment plus any extra variables, and passes standard error
 * to takeSummary. withFault builds those extra variables to preload the fault shim.
 * TestWithFolder's destructor removes its folder even when names are not UTF-8.
 */
#include "testsupport/FileHelpers.h"

#include "support/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

void writeBytes(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = encodePath(path);
    const qsizetype slash = name.lastIndexOf('/');
    // A slash at index 0 is the root, and no slash means no folder, so neither needs mkpath.
    if (slash > 0)
        QDir().mkpath(decodePath(name.left(slash)));
    // The single write must take every byte: a short write fails the test just as an error does.
    const int file = open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        file >= 0 && write(file, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    if (file >= 0)
        close(file);
    if (!written)
        QTest::qFail(qPrintable(QStringLiteral("cannot write test file ") + displayPath(path)),
                     __FILE__, __LINE__);
}

QByteArray readBytes(const QString& path)
{
    const int file = open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    // An unreadable file yields the marker text "<unreadable>" rather than empty bytes, so it is
    // told apart from an empty file.
    if (file < 0)
        return QByteArray("<unreadable>");
    QByteArray bytes;
    char block[65536];
    for (ssize_t got; (got = read(file, block, sizeof block)) > 0;)
        bytes.append(block, got);
    close(file);
    return bytes;
}

void withFileSizeLimit(qint64 bytes, const std::function<void()>& body)
{
    // By default SIGXFSZ ends the process; ignoring it makes a write past the limit fail with an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = rlim_t(bytes);
    // Only the soft limit is lowered, so the saved limits can be put back after body returns.
    setrlimit(RLIMIT_FSIZE, &small);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
}

QString pathWithBytes(const QString& folder, const QByteArray& name)
{
    return folder + u'/' + decodePath(name);
}

namespace
{

// A word for the shell, with every byte kept.
QByteArray shellWord(const QString& argument)
{
    QByteArray word = encodePath(argument);
    // Each quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    word.replace('\'', "'\\''");
    return '\'' + word + '\'';
}

} // namespace

BatchProcess runBatch(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& prefix)
{
    // A prefix ending in ";" is set up before the command; any other runs the command.
    QByteArray command =
        prefix.endsWith(u';') ? prefix.toUtf8() + " exec " : "exec " + prefix.toUtf8() + ' ';
    // With exec, bash is replaced by the batch command, so the status is the command's own. For
    // example, the prefix "ulimit -v 500000;" gives "ulimit -v 500000; exec '.../tallowmere-batch'
    // ...".
    command += shellWord(QCoreApplication::applicationDirPath() + "/tallowmere-batch");
    for (const QString& argument : arguments)
        command += ' ' + shellWord(argument);
    // The command line goes to the shell as bytes through a file, which keeps them exact.
    QTemporaryFile scriptFile(QDir::temp().filePath("tallowmere-test-XXXXXX.sh"));
    // Opening the temporary file creates it and fixes its name, which writeBytes then overwrites
    // by path.
    scriptFile.open();
    const QString script = scriptFile.fileName();
    writeBytes(script, command + '\n');
    QProcess process;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(environment);
    process.setProcessEnvironment(all);
    process.start(QStringLiteral("/bin/bash"), {script});
    process.waitForFinished(120000);
    // A process ended by a signal gets status -1, while the shim's _exit(137) is a normal exit
    // with status 137.
    BatchProcess run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                     process.readAllStandardOutput(),
                     process.readAllStandardError(),
                     {}};
    run.summary = takeSummary(run.errors);
    return run;
}

QByteArray takeSummary(QByteArray& errors)
{
    static const QRegularExpression summaryLine(
        QStringLiteral("^([\\d,]+ of [\\d,]+ files (would change|changed): .*|not changed: .*|"
                       "set \\d+ \\(.*\\) matched nothing( in the files .*)?|and \\d+ more sets "
                       "matched nothing.*|.*hidden folders?,? (was|were) not walked.*)$"));
    QByteArray summary;
    QByteArray rest;
    for (const QByteArray& line : errors.split('\n')) {
        if (summaryLine.match(QString::fromUtf8(line)).hasMatch())
            summary += line + '\n';
        else
            rest += line + '\n';
    }
    // Every line got a newline, so dropping the last one keeps the original line ends: "a\nb"
    // stays "a\nb".
    rest.chop(1);
    errors = rest;
    return summary;
}

QString takeSummary(QString& errors)
{
    QByteArray bytes = errors.toUtf8();
    const QByteArray summary = takeSummary(bytes);
    errors = QString::fromUtf8(bytes);
    return QString::fromUtf8(summary);
}

QByteArray git(const QString& folder, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("git", arguments);
    // Closing the write channel gives git the end of its input; only standard output is returned,
    // whatever the exit status.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    return process.readAllStandardOutput();
}

QProcessEnvironment withFault(const QString& fault, int at)
{
    QProcessEnvironment environment;
    environment.insert("LD_PRELOAD", FAULT_SHIM_PATH);
    environment.insert("TALLOWMERE_FAULT", fault);
    // The shim counts its moments from 1 and acts when the count equals this number.
    environment.insert("TALLOWMERE_FAULT_AT", QString::number(at));
    return environment;
}

TestWithFolder::~TestWithFolder()
{
    // QTemporaryDir removes by names it reads as UTF-8, and leaves any other behind.
    std::error_code ignored;
    // This body runs before m_dir's own destructor, so the folder is removed by its bytes first,
    // and any error is ignored.
    std::filesystem::remove_all(encodePath(m_dir.path()).toStdString(), ignored);
}
