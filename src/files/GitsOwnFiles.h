#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// Git's own files, which are never input: a change there breaks the repository. They are a
// Git folder (a repository's `.git`, a bare repository, the folder of a submodule or a
// worktree, one made with --separate-git-dir) and all it holds, and a file named `.git` (a
// submodule's or worktree's pointer to its Git folder). A Git folder is judged by what it is,
// never by the name or the link that leads to it: a link `docs` to `.git` leads into one.

// Whether the folder at `path` (bytes, as the system takes them) is a Git folder: one named
// `.git`, or one that holds what Git itself looks for in a repository (a HEAD naming a branch
// or a commit, and objects and refs, in it or where its `commondir` says).
bool isGitFolder(const QByteArray& path);

// Whether a file of this name is Git's own wherever it is.
inline bool isGitPointerName(const QByteArray& name)
{
    return name == ".git";
}

// Looks at each folder once, from any thread.
class GitsOwnFiles
{
public:
    // The Git folder that `realPath` is or lies in; none when it is in no Git folder. A path
    // that is not real (with links, or relative) is judged by the folders its name holds.
    std::optional<QByteArray> gitFolderHolding(const QByteArray& realPath);
    // Whether the file at `realPath` is Git's own: named `.git`, or in a Git folder.
    bool isGitsOwnFile(const QByteArray& realPath);
    // Why a file or folder the user named is not taken; nothing when it may be. It is judged
    // where it really is, whatever links lead there.
    std::optional<QString> refusal(const QString& path);

private:
    bool isKnownGitFolder(const QByteArray& folder);

    std::mutex m_mutex;
    QHash<QByteArray, bool> m_folders;
};
