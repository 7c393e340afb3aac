#pragma once

#include "ignore_rules/GitIgnoreRules.h"
#include "ignore_rules/PatternList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Which files to keep or leave out, by Git's own rules.

// Patterns as a .gitignore file holds them: "*.h" (a name at any depth), "build/" (what is
// under a folder of that name), "/top.txt" (anchored), "**/test_*.py", "!keep.h" (taken
// back). Blank patterns are passed over. As in Git, a folder the patterns take in takes in
// all it holds.
class PatternRules
{
public:
    explicit PatternRules(const QStringList& patterns);

    bool isEmpty() const { return m_list.isEmpty(); }
    // Whether the patterns take in a file at `relativePath` ("src/a.h", names divided by
    // "/"), or a folder it lies in.
    bool matches(const QString& relativePath) const;
    // The same, to choose files by: Git's own files (a ".git" file or folder, and what it
    // holds) are never chosen, whatever the patterns say.
    bool takesIn(const QString& relativePath) const;
    // Whether they take in the folder at `relativePath`, and so all it holds.
    bool matchesFolder(const QString& relativePath) const;

private:
    bool folderMatches(const QByteArray& relative) const;
    bool takenIn(const QByteArray& relative, bool isFolder) const;

    PatternList m_list;
    mutable QHash<QByteArray, bool> m_folders; // folders looked at, and what was found
};

class FileList;

// Removes from the list the files the patterns take in (or, with `keepMatching`, those they
// do not), each file's path read relative to the folder it was added from; how many.
int leaveOutFiles(FileList& list, const PatternRules& patterns, bool keepMatching);
// Removes from the list the files Git ignores; how many.
int leaveOutIgnoredFiles(FileList& list, GitIgnoreRules& rules);

// `path` relative to the folder `base` ("a/b.txt"); its file name alone when `base` is empty
// or does not hold it. A doubled "/" in either counts once.
QString relativePathIn(const QString& path, const QString& base);

// The patterns a user typed, separated by ";", each trimmed of spaces at its ends.
QStringList splitPatterns(const QString& typed);
