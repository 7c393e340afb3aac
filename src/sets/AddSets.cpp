/*
 * Turns the Add Set dialog's lines into find-and-replace sets and appends them: refusalOf judges
 * the lines, setsFromLines pairs them, and addSetsFromDialog shows the dialog and appends the sets
 * it accepted.
 */
#include "sets/AddSets.h"

#include "sets/SetList.h"
#include "support/ErrorReport.h"
#include "support/ErrorTrap.h"

std::optional<QString> refusalOf(const QStringList& finds, const QStringList& replaces)
{
    // With a replace text, an empty find text is caught by the line count, not on its own.
    if (!replaces.isEmpty()) {
        if (finds.size() == replaces.size())
            return std::nullopt;
        return QStringLiteral(
            "The number of lines of Find What and Replace With must be the same.");
    }
    if (!finds.isEmpty())
        return std::nullopt;
    return QStringLiteral("You forgot to input find what.");
}

FindReplaceSets setsFromLines(const QStringList& finds, const QStringList& replaces)
{
    FindReplaceSets sets;
    sets.reserve(finds.size());
    for (qsizetype i = 0; i < finds.size(); ++i)
        sets.append({finds[i], replaces.value(i)});
    return sets;
}

void addSetsFromDialog(Platform& platform, SetList& sets,
                       const std::function<FindReplaceSets()>& showDialog)
{
    using Site = ErrorSites::AddSet;
    ErrorTrap trap(platform, Site::site);
    const FindReplaceSets accepted = trap.value(Site::ShowDialog, FindReplaceSets(), showDialog);
    // An empty result appends nothing, whether it comes from a cancelled dialog or from the
    // trapped default.
    if (!trap.test(Site::CheckAccepted, [&] { return !accepted.isEmpty(); }))
        return;
    trap.run(Site::AppendSets, [&] { sets.appendSets(accepted); });
}
