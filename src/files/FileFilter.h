#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// Which files to keep or leave out, by Git's own rules, through libgit2.

// Patterns as a .gitignore file holds them: "*.h" (a name at any depth), "build/" (what is
// under a folder of that name), "/top.txt" (anchored), "**/test_*.py", "!keep.h" (taken
// back). Blank patterns are passed over.
class PatternRules
{
public:
    explicit PatternRules(const QStringList& patterns);
    ~PatternRules();
    PatternRules(const PatternRules&) = delete;
    PatternRules& operator=(const PatternRules&) = delete;

    bool isEmpty() const { return !m_rules; }
    // Whether the patterns take in a file at `relativePath` ("src/a.h", names divided by "/").
    bool matches(const QString& relativePath) const;

private:
    struct Rules;
    std::unique_ptr<Rules> m_rules; // none without patterns
};

// What Git ignores: by the .gitignore files, .git/info/exclude and the user's global excludes
// of the working tree a file is in. A file in no working tree is not ignored. Throws Failure,
// naming the working tree, when its rules cannot be read.
class GitIgnoreRules
{
public:
    GitIgnoreRules();
    ~GitIgnoreRules();
    GitIgnoreRules(const GitIgnoreRules&) = delete;
    GitIgnoreRules& operator=(const GitIgnoreRules&) = delete;

    bool ignores(const QString& path);

private:
    struct Repository;
    Repository* repositoryOf(const QByteArray& folder);

    // By working tree, and the working tree of each folder looked at (null: none).
    QHash<QByteArray, std::shared_ptr<Repository>> m_repositories;
    QHash<QByteArray, std::shared_ptr<Repository>> m_folders;
};

class FileList;

// Removes from the list the files the patterns take in (or, with `keepMatching`, those they
// do not), each file's path read relative to the folder it was added from; how many.
int leaveOutFiles(FileList& list, const PatternRules& patterns, bool keepMatching);
// Removes from the list the files Git ignores; how many.
int leaveOutIgnoredFiles(FileList& list, GitIgnoreRules& rules);

// `path` relative to the folder `base` ("a/b.txt"); its file name alone when `base` is empty
// or does not hold it.
QString relativePathIn(const QString& path, const QString& base);

// The patterns a user typed, separated by ";", each trimmed of spaces at its ends.
QStringList splitPatterns(const QString& typed);
