#pragma once

#include "text/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The program's own files, which are never input, wherever they are (XDG_STATE_HOME or TEMP
// may well lie inside a folder the user chooses): the history of saves, whose backups and
// manifests an undo trusts, and the backups log. A folder walk passes them over; a file or
// folder named by the user that is one of them, or lies in the history, is refused.
class OwnFiles
{
public:
    // Where they are now; nothing for what does not exist yet.
    static OwnFiles now();

    bool isHistory(const FileIdentity& folder) const { return m_history == folder; }
    bool isMatchLog(const FileIdentity& file) const { return m_matchLog == file; }
    // Why a file or folder the user named is not taken; nothing when it may be.
    std::optional<QString> refusal(const QString& path) const;

private:
    std::optional<FileIdentity> m_history;
    QByteArray m_realHistory; // ending in "/"
    std::optional<FileIdentity> m_matchLog;
    // Where the log is, or will be once a run writes it.
    QByteArray m_realMatchLog;
};

// Whether an open file is the backups log (a run may list it, though nothing adds it: it
// may come to be at a listed path only once the run has begun). Looked at only for a file of
// the log's name, so that it costs the other files nothing.
bool isMatchLog(const QString& path, const struct stat& status);
