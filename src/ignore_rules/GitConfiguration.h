#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

struct git_repository;

// What this program takes from Git's configuration, read from where Git reads it and in the
// same order, so that the last value set wins as in Git: the system's file (GIT_CONFIG_SYSTEM,
// else /etc/gitconfig; none with GIT_CONFIG_NOSYSTEM), the user's (GIT_CONFIG_GLOBAL, else
// $XDG_CONFIG_HOME/git/config, by default ~/.config/git/config, then ~/.gitconfig), the
// repository's (and its worktree's, when it keeps one), then the values given on Git's
// command line (GIT_CONFIG_COUNT with GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n, then
// GIT_CONFIG_PARAMETERS, as `git -c` passes them on). Each file's includes are read with it.
struct GitSettings {
    // core.ignoreCase: the ignore rules match names whatever the case of their ASCII letters.
    bool ignoreCase = false;
    // The user's excludes file: core.excludesFile, with "~/" made the home folder and a
    // relative path taken from the top of the working tree (where Git reads it from), else
    // $XDG_CONFIG_HOME/git/ignore (by default ~/.config/git/ignore); empty when
    // core.excludesFile is set empty, which means none.
    std::optional<QByteArray> excludesFile;
};

// For a repository with a working tree. Throws Failure, in libgit2's or Git's words, when a file
// cannot be read or a value is not what Git takes (a boolean that is none, a GIT_CONFIG_KEY_n
// missing).
GitSettings readGitSettings(git_repository* repository);

// The values of safe.directory, in order, from the places Git trusts for it: the system's,
// the user's and the command line's (never the repository's own).
QByteArrayList readSafeDirectories();
