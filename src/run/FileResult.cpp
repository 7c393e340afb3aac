/*
 * Totals a file result's replacements and counts its changes, taking the followed change spans
 * when there are any and falling back to the per-set replacement counts otherwise.
 */
#include "run/FileResult.h"

qint64 replacementCount(const FileResult& result)
{
    qint64 total = 0;
    for (const auto& [set, count] : result.replacements)
        total += count;
    return total;
}

bool changesFollowed(const FileResult& result)
{
    return result.changes && !result.changes->spans.empty();
}

qint64 changeCount(const FileResult& result)
{
    if (result.binary || result.unchanged)
        return 0;
    if (changesFollowed(result))
        return qint64(result.changes->spans.size());
    // Without spans, replacements that put back exactly what was there are taken off the total.
    return replacementCount(result) - result.replacementsThatChangedNothing;
}
