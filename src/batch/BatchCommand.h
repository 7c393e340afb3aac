#pragma once

#include "FileSystem.h"
#include "FindReplaceSet.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class Output;
class Platform;

// What the command line asks for.
struct BatchOptions {
    FindReplaceSets sets;
    QStringList operands;
    bool write = false;
    bool diff = false;
    bool backupsLog = true;
    bool binary = false;
};

// `tallowmere-batch`: the run of the windows, from a script. Sets come from sets files and
// --find/--replace pairs, in command-line order; files and folders are the operands, folders
// walked like "Add All Text File(s) In Folder". A dry run says what would change; --diff
// shows how; --write saves like "Save Results". Each real file is processed once, however
// many names lead to it.
class BatchCommand
{
public:
    enum ExitStatus { Success = 0, FileFailed = 1, UsageError = 2 };

    BatchCommand(Output& out, Output& errors) : m_out(out), m_errors(errors) {}

    // The arguments as the command got them, the program's name first.
    int run(const QStringList& arguments);

    // Runs after the files are read and before any is written; tests change files here.
    std::function<void()> beforeSaving;
    // Whether a progress line may be shown on standard error (a terminal).
    bool showProgress = false;

private:
    std::optional<BatchOptions> parse(const QStringList& arguments, int& status);
    QStringList filesOf(const QStringList& operands, Platform& platform);
    void addOperandFile(const QString& path, const FileIdentity& identity, QStringList& files);
    qint64 sizeToProcess(const QString& path);
    int process(const BatchOptions& options);
    void reportFailure(const QString& description);

    Output& m_out;
    Output& m_errors;
    bool m_failed = false;
    QString m_lastFailure;
    QSet<FileIdentity> m_seenFiles;
};

QString batchUsage();
