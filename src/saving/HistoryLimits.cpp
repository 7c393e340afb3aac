/*
 * Reads the two history limits from the settings, each capped at a ceiling. A blank setting keeps
 * its default; a bad one keeps it too, but turns pruning off and adds a message saying why.
 */
#include "saving/HistoryLimits.h"

#include <algorithm>

namespace
{

// A whole number, at least 0; else the limit stays, nothing is pruned and the problem is told.
void readLimit(const HistorySetting& setting, const char* key, const char* unit, qint64 largest,
               qint64& limit, HistoryLimits& limits)
{
    const QString text = setting(QString::fromLatin1(key)).trimmed();
    if (text.isEmpty())
        return;
    bool read = false;
    const qint64 value = text.toLongLong(&read);
    if (read && value >= 0) {
        // Capped: KeepSaves 5000000 gives 1000000, so the later int cast cannot overflow.
        limit = std::min(value, largest);
        return;
    }
    limits.prune = false;
    limits.problems << QStringLiteral("%1 in the settings file is \"%2\", which is not a whole "
                                      "number of %3 (0 or more), so no save was removed from the "
                                      "history of saves. Correct it in the settings file.")
                           .arg(QString::fromLatin1(key), text, QString::fromLatin1(unit));
}

} // namespace

HistoryLimits historyLimits(const HistorySetting& setting)
{
    HistoryLimits limits;
    qint64 saves = limits.saves;
    // The byte limit is read in MiB: the default 1 GiB is 1024, and the ceiling of 2^40 MiB,
    // shifted back by 20, is 2^60 bytes, which still fits in qint64.
    qint64 mebibytes = limits.bytes >> 20;
    readLimit(setting, "KeepSaves", "saves", 1'000'000, saves, limits);
    readLimit(setting, "KeepSavesMiB", "MiB", qint64(1) << 40, mebibytes, limits);
    limits.saves = int(saves);
    limits.bytes = mebibytes << 20;
    return limits;
}
