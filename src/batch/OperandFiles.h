#pragma once

#include "batch/BatchArguments.h"
#include "files/FileFilter.h"
#include "text/FileSystem.h"

#include <QSet>
#include <QStringList>
#include <functional>

// The files a batch run processes, in the order of the operands: a file named, and every
// file of a folder named, walked like "Add All Text File(s) In Folder" and chosen by
// --include, --exclude and --git-ignore (a file named is always processed); each real file
// once, however many names lead to it; the program's own files never. What cannot be taken
// is told through `problem`.
class OperandFiles
{
public:
    OperandFiles(const BatchOptions& options, std::function<void(const QString&)> problem);

    // Throws Failure when Git's rules cannot be read (a repository Git would not read).
    QStringList files();
    // Git's rules files passed over (a FIFO in their place, say), each named with why.
    QStringList passedOver() const;
    // The hidden folders the walks passed over, from their folder operands.
    const QStringList& hiddenFolders() const { return m_hiddenFolders; }

private:
    void addFolder(const QString& folder);
    void add(const QString& path, const FileIdentity& identity);
    bool chosen(const QString& path, const QString& folder);
    bool leftOutFolder(const QString& path, const QString& folder);

    const BatchOptions& m_options;
    std::function<void(const QString&)> m_problem;
    PatternRules m_includes;
    PatternRules m_excludes;
    std::unique_ptr<GitIgnoreRules> m_gitIgnores;
    QSet<FileIdentity> m_seen;
    QStringList m_files;
    QStringList m_hiddenFolders;
};
