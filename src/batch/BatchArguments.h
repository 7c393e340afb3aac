#pragma once

#include "matching/FindReplaceSet.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

enum class BatchAction { Replace, Undo, Redo, ListSaves };

// Where sets come from, in command-line order: a sets file, or a --find/--replace pair.
struct SetSource {
    QString setsFile; // empty for a pair
    FindReplaceSet set;
};

// What the command line asks for.
struct BatchOptions {
    BatchAction action = BatchAction::Replace;
    // The save to undo; when empty, the last one in effect of a file under the current
    // folder.
    QString saveId;
    QList<SetSource> setSources;
    // What divides find from replace in the sets files.
    QString separator = QStringLiteral(",");
    // Marks given to every set (see SetMarks).
    std::vector<bool FindReplaceSet::*> marks;
    // --spellings: the kinds of spelling every set takes, each set then of all spellings.
    std::optional<quint8> spellingKinds;
    QStringList operands;
    bool write = false;
    bool diff = false;
    bool matchLog = true; // backups.log
    bool binary = false;
    // Which files found in folder operands are processed (read relative to the folder, by
    // .gitignore rules): those some include takes in (when any are given), no exclude does
    // and, with gitIgnore, Git does not ignore. Files named as operands are always processed.
    QStringList includes;
    QStringList excludes;
    bool gitIgnore = false;
    // Hidden folders are walked too (Git's own never are).
    bool hidden = false;
    // Each change is shown and answered before the file is written, diffed or told of.
    bool ask = false;
    // Only the files that change, and problems: no "unchanged" or binary lines, no summary.
    bool quiet = false;
};

// The command line read: the options to run with, or what to print instead (the help, the
// version, or a usage error with its exit status).
struct ParsedArguments {
    std::optional<BatchOptions> options;
    QString out;
    QString errors;
    int status = 0;
};

inline constexpr int UsageErrorStatus = 2;

// How the command names itself in what it prints.
inline const QString BatchProgramName = QStringLiteral("tallowmere-batch");

// Reads the arguments (the program's name first). Reads no file: the sets files are read
// by readSetSources.
ParsedArguments parseBatchArguments(const QStringList& arguments);

// The help, made from the same table of options the arguments are read by.
QString batchUsage();

// What a usage error prints.
QString usageErrorText(const QString& message);
