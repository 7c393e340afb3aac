#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Small helpers for tests that work on real files in a temporary folder.
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
// Runs `body` with the file-size limit lowered to `bytes`: larger writes then fail, even for
// root, as they do on a full disk.
void withFileSizeLimit(qint64 bytes, const std::function<void()>& body);

// A path in `folder` whose name is exactly these bytes (see decodePath).
QString pathWithBytes(const QString& folder, const QByteArray& name);

// A run of the real tallowmere-batch (built beside the tests) in its own process; the
// summary it ends with on standard error is taken out of `errors`.
struct BatchProcess {
    int status = -1;
    QByteArray out;
    QByteArray errors;
    QByteArray summary;
};

// Takes the batch command's closing summary ("2 of 3 files would change: ...", "not
// changed: ...", the sets that matched nothing) out of what it wrote on standard error, so
// that what is left is the problems alone; returns it.
QByteArray takeSummary(QByteArray& errors);
QString takeSummary(QString& errors);

// `environment` is added to the test's own; `prefix` is a shell command that ends in ";"
// to run first (for example "ulimit -v 500000;"), or a program that runs the command (for
// example "setpriv --reuid=65534 --regid=65534 --clear-groups"). Arguments are passed
// as bytes (encodePath), so file names that are not UTF-8 reach the command exactly.
BatchProcess runBatch(const QStringList& arguments, const QProcessEnvironment& environment = {},
                      const QString& prefix = {});

// Runs git in `folder` with `input` on its standard input; its standard output.
QByteArray git(const QString& folder, const QStringList& arguments, const QByteArray& input = {});

// An environment for runBatch with the fault shim preloaded and `fault` chosen (see
// FaultShim.cpp), at its `at`th moment where the fault counts moments.
QProcessEnvironment withFault(const QString& fault, int at = 1);

// A test class whose tests work on real files in a temporary folder of its own, removed
// with it (names that are not UTF-8 too).
class TestWithFolder : public QObject
{
public:
    ~TestWithFolder() override;

protected:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};
