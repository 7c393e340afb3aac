#pragma once

#include "FindReplaceSet.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

class Platform;
#include <optional>

// What the command line asks for.
struct BatchOptions {
    FindReplaceSets sets;
    QStringList operands;
    bool write = false;
    bool diff = false;
    bool backupsLog = true;
};

// `tallowmere-batch`: the run of the windows, from a script. Sets come from sets files and
// --find/--replace pairs, in command-line order; files and folders are the operands, folders
// walked like "Add All Text File(s) In Folder". A dry run says what would change; --diff
// shows how; --write saves like "Save Results".
class BatchCommand
{
public:
    enum ExitStatus { Success = 0, FileFailed = 1, UsageError = 2 };

    BatchCommand(QTextStream& out, QTextStream& errors) : m_out(out), m_errors(errors) {}

    int run(const QStringList& arguments);

    // Runs after the files are read and before any is written; tests change files here.
    std::function<void()> beforeSaving;
    // Whether a progress line may be shown on standard error (a terminal).
    bool showProgress = false;

private:
    std::optional<BatchOptions> parse(const QStringList& arguments, int& status);
    QStringList filesOf(const QStringList& operands, Platform& platform);
    int process(const BatchOptions& options);
    void reportFailure(const QString& description);

    QTextStream& m_out;
    QTextStream& m_errors;
    bool m_failed = false;
    QString m_lastFailure;
};

QString batchUsage();
