#include "files/OwnFiles.h"

#include "run/BackupsLog.h"
#include "saving/SaveHistory.h"
#include "support/Paths.h"

OwnFiles OwnFiles::now()
{
    OwnFiles own;
    const QString history = defaultSaveHistoryFolder();
    if (const std::optional<struct stat> status = statusOf(history)) {
        own.m_history = identityOf(*status);
        own.m_realHistory = resolvedPath(encodePath(history)).value_or(QByteArray()) + '/';
    }
    if (const std::optional<struct stat> status = statusOf(backupsLogPath()))
        own.m_backupsLog = identityOf(*status);
    return own;
}

std::optional<QString> OwnFiles::refusal(const QString& path) const
{
    const std::optional<struct stat> status = statusOf(path);
    if (!status)
        return std::nullopt;
    if (m_backupsLog == identityOf(*status))
        return QStringLiteral("\"%1\" is Tallowmere's own backups log, which is never "
                              "processed.")
            .arg(displayPath(path));
    if (!m_history)
        return std::nullopt;
    const std::optional<QByteArray> real = resolvedPath(encodePath(path));
    if (m_history == identityOf(*status) || (real && (*real + '/').startsWith(m_realHistory)))
        return QStringLiteral("\"%1\" is in Tallowmere's history of saves (\"%2\"), which is "
                              "never processed: an undo trusts what it holds.")
            .arg(displayPath(path), displayPath(defaultSaveHistoryFolder()));
    return std::nullopt;
}
