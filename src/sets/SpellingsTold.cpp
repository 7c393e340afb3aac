/*
 * Builds the lines shown when resting on a set, and runs the checklist that picks which kinds of
 * spelling a set takes. spellingsTold asks a SpellingMatcher for the set's spellings and lists
 * each one with its replacement, up to `most` of them, then the kinds left out and a note on case.
 * chooseSpellingKinds works on a copy of the set with every kind switched on. That lets the
 * checklist show each kind's plainest spelling, even for kinds the stored set leaves out. It then
 * writes the ticked kinds back through SetList.
 */
#include "sets/SpellingsTold.h"

#include "matching/SpellingMatcher.h"
#include "platform/Platform.h"
#include "sets/SetList.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"

namespace
{

// Wraps text in straight double quotes, the way the messages show find and replace texts.
QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

QStringList spellingsTold(const FindReplaceSet& set, qsizetype most)
{
    // Only a set marked All Spellings or ignoring case has anything to tell, and an empty find
    // text finds nothing, so both cases give no lines.
    if (set.find.isEmpty() || (!set.allSpellings && !set.ignoresCase()))
        return {};
    const SpellingMatcher matcher(set);
    const SetSpellings& spellings = matcher.spellings();
    QStringList lines;
    // There is no spelling beyond the typed one: say why for an All Spellings set, add the case
    // note for a set that ignores case, and name no kinds.
    if (spellings.keys().empty()) {
        if (set.allSpellings)
            lines << QStringLiteral("Finds no other spelling of %1: it is not a name of two "
                                    "words or more, or %2 is no name.")
                         .arg(quoted(set.find), quoted(set.replace));
        if (set.ignoresCase())
            lines << QStringLiteral("Finds %1 in any case.").arg(quoted(set.find));
        return lines;
    }
    qsizetype total = 0;
    // spellingTexts fills `total` with the full count and returns at most `most` texts. With 25
    // spellings and most 20, twenty lines follow, then "and 5 more".
    const QStringList texts = spellings.spellingTexts(most, total);
    lines << QStringLiteral("Finds %1 spellings:").arg(grouped(qint64(total)));
    for (const QString& text : texts) {
        // When replacementFor gives no answer for a spelling, the set's replace text as typed is
        // shown instead.
        lines << text + QStringLiteral(" \u2192 ") +
                     replacementFor(matcher, text).value_or(set.replace);
    }
    if (total > texts.size())
        lines << QStringLiteral("and %1 more").arg(grouped(qint64(total - texts.size())));
    QStringList leftOut;
    // Names each kind whose bit is clear in spellingKinds, in SpellingKindNames order.
    for (const SpellingKindName& kind : SpellingKindNames) {
        if (!(set.spellingKinds & bitOf(kind.kind)))
            leftOut << QString::fromLatin1(kind.name);
    }
    if (!leftOut.isEmpty())
        lines << QStringLiteral("Leaves out: ") + leftOut.join(QStringLiteral(", "));
    if (set.ignoresCase())
        lines << QStringLiteral("Finds each of them in any case, too.");
    return lines;
}

void chooseSpellingKinds(Platform& platform, SetList& sets, qsizetype index)
{
    // An index outside the list does nothing, as with -1 when no set is selected.
    if (index < 0 || index >= sets.count())
        return;
    // This copy has every kind on, so the checklist can offer, and give an example for, kinds the
    // stored set leaves out. The stored set stays unchanged until setSpellingKinds.
    FindReplaceSet set = sets.at(index);
    set.allSpellings = true;
    set.spellingKinds = AllSpellingKinds;
    const SetSpellings spellings(set);
    if (spellings.keys().empty()) {
        platform.messageBox(
            {QStringLiteral("%1 has no other spellings: only a name of two words or more "
                            "(user_id, userId) has them, and only with a replace text that is "
                            "a name too, or nothing.")
                 .arg(quoted(set.find)),
             ApplicationTitle});
        return;
    }
    // Ticks come from the stored set, so a set not marked All Spellings starts with nothing
    // ticked, whatever its spellingKinds hold.
    const FindReplaceSet& current = sets.at(index);
    ChecklistRequest request{QStringLiteral("Spellings"),
                             QStringLiteral("Spellings that set %1 finds, besides %2 as typed:")
                                 .arg(index + 1)
                                 .arg(quoted(set.find)),
                             {},
                             {}};
    for (const SpellingKindName& kind : SpellingKindNames) {
        request.items << QString::fromLatin1(kind.name) + QStringLiteral(" (") +
                             spellings.plainest(kind.kind) + u')';
        request.ticked << (current.allSpellings && (current.spellingKinds & bitOf(kind.kind)));
    }
    const std::optional<QList<bool>> ticked = platform.checklist(request);
    // Cancelling the checklist leaves the set as it was.
    if (!ticked)
        return;
    quint8 kinds = 0;
    // Stops at the shorter of the kinds and the answer, so a short answer leaves the later kinds
    // unticked. Ticking nothing passes 0.
    for (size_t i = 0; i < SpellingKindNames.size() && qsizetype(i) < ticked->size(); ++i) {
        if ((*ticked)[qsizetype(i)])
            kinds |= bitOf(SpellingKindNames[i].kind);
    }
    sets.setSpellingKinds(index, kinds);
}
