/*
 * Records where the history of saves and the backups log are, both by file identity and by
 * resolved path, so that a path naming them through a link or another name is still recognised.
 * now() takes that record once; refusal() then tests a path the user named against it, the log
 * first, then the history, either as the history folder itself or as anything whose real path lies
 * under it.
 */
#include "files/OwnFiles.h"

#include "saving/SaveHistory.h"
#include "support/Paths.h"

bool isMatchLog(const QString& path, const struct stat& status)
{
    // The name is checked first, so that only a file called backups.log costs a status call for
    // the log.
    if (!path.endsWith(QStringLiteral("/backups.log")) && path != QStringLiteral("backups.log"))
        return false;
    const std::optional<struct stat> log = statusOf(matchLogPath());
    return log && identityOf(*log) == identityOf(status);
}

OwnFiles OwnFiles::now()
{
    OwnFiles own;
    const QString history = defaultSaveHistoryFolder();
    if (const std::optional<struct stat> status = statusOf(history)) {
        own.m_history = identityOf(*status);
        // The "/" ending keeps a sibling such as "/s/hx" from matching the history "/s/h/" as a
        // prefix.
        own.m_realHistory = resolvedPath(encodePath(history)).value_or(QByteArray()) + '/';
    }
    if (const std::optional<struct stat> status = statusOf(matchLogPath()))
        own.m_matchLog = identityOf(*status);
    own.m_realMatchLog = realPathOf(encodePath(matchLogPath()));
    return own;
}

std::optional<QString> OwnFiles::refusal(const QString& path) const
{
    const std::optional<struct stat> status = statusOf(path);
    if ((status && m_matchLog == identityOf(*status)) ||
        realPathOf(encodePath(path)) == m_realMatchLog)
        return QStringLiteral("\"%1\" is Tallowmere's own backups log, which is never "
                              "processed.")
            .arg(displayPath(path));
    // A path that is not there, or no history yet, leaves only the log's check.
    if (!status || !m_history)
        return std::nullopt;
    const std::optional<QByteArray> real = resolvedPath(encodePath(path));
    // The "/" added to the real path lets the history folder itself match: "/s/h" becomes "/s/h/",
    // which starts with "/s/h/".
    if (m_history == identityOf(*status) || (real && (*real + '/').startsWith(m_realHistory)))
        return QStringLiteral("\"%1\" is in Tallowmere's history of saves (\"%2\"), which is "
                              "never processed: an undo trusts what it holds.")
            .arg(displayPath(path), displayPath(defaultSaveHistoryFolder()));
    return std::nullopt;
}
