#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class PatternList;

// What Git ignores, as `git ls-files --others --exclude-standard` leaves it out: a file that
// is not tracked and that the rules of its working tree leave out (the .gitignore files of
// its folders, the deeper first, then .git/info/exclude, then the user's excludes file,
// core.excludesFile or ~/.config/git/ignore), or that lies in a folder they leave out, or in
// a repository nested in such a folder (see ignores()); and Git's own files (.git). A tracked file
// is never ignored. A file in no working tree is not ignored.
//
// The rules are read as Git reads them, with care: a .gitignore that is a symbolic link is
// not followed; a rules file that is a FIFO, socket, device or folder never blocks, it is
// passed over and named. Git's configuration is read where Git reads it (GitSettings): with
// core.ignoreCase, names match whatever their case. Throws Failure, naming it, for a
// repository Git would not read (one that belongs to another user and no safe.directory
// names, or whose configuration is broken), one whose index libgit2 cannot read (a split or
// sparse index, named with how to turn it into one it reads) and for rules that cannot be
// read; the caller says what was then done.
class GitIgnoreRules
{
public:
    GitIgnoreRules();
    ~GitIgnoreRules();
    GitIgnoreRules(const GitIgnoreRules&) = delete;
    GitIgnoreRules& operator=(const GitIgnoreRules&) = delete;

    // `chosen` is the folder the user chose the file from (the file's own when empty): a
    // repository nested in an ignored folder is ignored with it only when the folder chosen
    // holds that folder, not when it lies inside the nested repository.
    bool ignores(const QString& path, const QString& chosen = {});
    // Whether Git ignores a folder and all it holds (none of it tracked): a walk need not
    // read it.
    bool ignoresFolder(const QString& path, const QString& chosen = {});
    // The rules files passed over so far, each named once with why.
    const QStringList& passedOver() const { return m_passedOver; }

private:
    struct Repository;
    Repository* repositoryOf(const QByteArray& realFolder);
    Repository* open(const QByteArray& realFolder);
    QByteArray realFolder(const QByteArray& folder);
    bool ignoredIn(Repository& repository, const QByteArray& relative, bool isFolder,
                   const QByteArray& chosen);
    bool ignoredByEnclosing(Repository& repository, const QByteArray& chosen);
    QByteArray chosenFolder(const QString& chosen, const QByteArray& fallback);
    bool leftOutByRules(Repository& repository, const QByteArray& relative, bool isFolder);
    bool folderLeftOut(Repository& repository, const QByteArray& relative);
    const PatternList* gitignoreOf(Repository& repository, const QByteArray& folder);
    std::shared_ptr<PatternList> readRules(const QByteArray& path, bool followLink, bool ignoreCase,
                                           const QByteArray& base = {});

    // By working tree, and the repository of each folder looked at (null: none).
    QHash<QByteArray, std::shared_ptr<Repository>> m_repositories;
    QHash<QByteArray, Repository*> m_folders;
    QHash<QByteArray, QByteArray> m_realFolders;
    QStringList m_passedOver;
};
