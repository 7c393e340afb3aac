/*
 * Counts a run's file results as they arrive and turns the counts into report text. The counts are
 * files per verdict, replacements and changes, and, per set, replacements, files and spellings
 * found, kept in vectors sized to the set list by the constructor. add and the addX members are
 * the only writers; summary, notChanged, report and the line builders only read. A file that was
 * listed but never given a verdict is counted only in m_listed, so notProcessed is m_listed minus
 * the sum of the verdict counts.
 */
#include "run/RunTotals.h"

#include "matching/SetInteractions.h"

#include <algorithm>
#include <numeric>

QString oneLine(QString text, qsizetype most)
{
    // "\r\n" is replaced first, so that a CRLF break becomes one sign rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
    text.replace(u'\r', u'\u21B5');
    text.replace(u'\n', u'\u21B5');
    // The text is cut to exactly `most` characters, the last one an ellipsis: with most 40, a
    // 50-character text keeps 39 characters plus "…".
    if (text.size() > most)
        text = text.left(most - 1) + QChar(0x2026);
    return text;
}

RunTotals::RunTotals(FindReplaceSets sets)
    : m_sets(std::move(sets)), m_replacementsBySet(size_t(m_sets.size()), 0),
      m_filesBySet(size_t(m_sets.size()), 0), m_spellingsBySet(size_t(m_sets.size()))
{
}

RunTotals::Verdict RunTotals::verdictOf(const FileResult& result)
{
    // Binary is checked first, because a binary result carries no text to compare. A changed text
    // whose encoding is not the file's encoding counts as refused.
    if (result.binary)
        return Verdict::Binary;
    if (result.unchanged)
        return Verdict::Unchanged;
    if (result.newText.encoding() != result.fileEncoding)
        return Verdict::Refused;
    return Verdict::Changed;
}

// The replacements of a file that was not changed in the end (refused, or every change left
// out) still show what the sets found: they are counted all the same. Its changes are counted
// where the run changed the text and its encoding holds it, left out or not.
void RunTotals::add(const FileResult& result, Verdict verdict, qint64 leftOut)
{
    // Every call counts one listed file and one verdict. Binary and failed files stop here, so
    // they never add to m_textsRead, which foundWithoutReplacing depends on.
    ++m_listed;
    ++m_files[size_t(verdict)];
    if (verdict == Verdict::Binary || verdict == Verdict::Failed)
        return;
    ++m_textsRead;
    for (const auto& [set, count] : result.replacements) {
        // A set index outside the list is skipped, so the per-set vectors are never indexed out of
        // range.
        if (set < 0 || set >= qsizetype(m_replacementsBySet.size()))
            continue;
        m_replacementsBySet[size_t(set)] += count;
        ++m_filesBySet[size_t(set)];
        m_replacements += count;
    }
    for (const auto& [set, texts] : result.spellingsFound) {
        if (set < 0 || set >= qsizetype(m_spellingsBySet.size()))
            continue;
        for (const auto& [text, count] : texts)
            m_spellingsBySet[size_t(set)][text] += count;
    }
    // Refused files add neither changed-nothing counts nor changes. The change count uses
    // verdictOf(result), what the run did to the text, and not `verdict`, what became of the file.
    // So a file whose changes were all left out still adds its changes.
    if (verdict != Verdict::Refused) {
        m_replacementsThatChangedNothing += result.replacementsThatChangedNothing;
        if (verdictOf(result) == Verdict::Changed)
            m_changes += changeCount(result);
    }
    m_leftOut += leftOut;
}

QString RunTotals::changedNothingText() const
{
    if (m_replacementsThatChangedNothing == 0)
        return {};
    // With one replacement, which must be the one that changed nothing, the text reads ", which
    // changed nothing"; with 89 replacements and 3 of them, it reads ", 3 of them changed
    // nothing".
    if (m_replacements == 1)
        return QStringLiteral(", which changed nothing");
    return QStringLiteral(", %1 of them changed nothing")
        .arg(grouped(m_replacementsThatChangedNothing));
}

// An empty find text is found in every text (as the backups log says) and replaces nothing.
bool RunTotals::foundWithoutReplacing(qsizetype set) const
{
    // When no text was read, even an empty find text found nothing, and the set is reported as
    // dead.
    return m_sets[set].find.isEmpty() && m_textsRead > 0;
}

QString RunTotals::replacementsText() const
{
    return counted(m_replacements, "1 replacement", "replacements") + changedNothingText();
}

// The counts after "of" stay plural, as in "1 of 1 sets": the line reads the same for any run.
QString RunTotals::summary(const QString& verb) const
{
    // A set matches when it replaced in at least one file: with per-set file counts {30, 0, 2},
    // matching is 2.
    const qsizetype matching = std::count_if(m_filesBySet.begin(), m_filesBySet.end(),
                                             [](qsizetype files) { return files > 0; });
    QString text =
        QStringLiteral("%1 of %2 files %3: %4 by %5 of %6 sets")
            .arg(grouped(files(Verdict::Changed)), grouped(m_listed), verb,
                 replacementsText() +
                     (m_replacementsThatChangedNothing > 0 ? QStringLiteral(",") : QString()),
                 grouped(matching), grouped(m_sets.size()));
    if (m_leftOut > 0)
        text += QStringLiteral(", %1 left out").arg(grouped(m_leftOut));
    return text;
}

QString RunTotals::notChanged() const
{
    QStringList parts;
    const auto add = [&](Verdict verdict, const char* name) {
        if (files(verdict) > 0)
            parts << grouped(files(verdict)) + u' ' + QString::fromLatin1(name);
    };
    add(Verdict::Unchanged, "unchanged");
    add(Verdict::Binary, "binary");
    add(Verdict::Refused, "refused");
    add(Verdict::Failed, "failed");
    if (notProcessed() > 0)
        parts << grouped(notProcessed()) + QStringLiteral(" not processed");
    return parts.join(QStringLiteral(", "));
}

QString RunTotals::setName(qsizetype set) const
{
    return QStringLiteral("set %1 (%2 to %3)")
        .arg(set + 1)
        .arg(oneLine(m_sets[set].find), oneLine(m_sets[set].replace));
}

// A file that failed or was never read may hold what a set finds: then a set is only known
// to match nothing in the others.
QStringList RunTotals::deadSets(qsizetype most) const
{
    const QString nothing = files(Verdict::Failed) > 0 || notProcessed() > 0
                                ? QStringLiteral("matched nothing in the files that were read "
                                                 "and did not fail")
                                : QStringLiteral("matched nothing");
    QStringList lines;
    qsizetype dead = 0;
    for (qsizetype set = 0; set < m_sets.size(); ++set) {
        // A set counts as dead only if it replaced in no file and is not an empty find text that
        // met a read text.
        if (m_filesBySet[size_t(set)] > 0 || foundWithoutReplacing(set))
            continue;
        // Every dead set is counted, even past `most`, so the closing line gives the exact rest:
        // with most 100 and 130 dead sets, there are 100 set lines and then "and 30 more sets …".
        if (++dead <= most)
            lines << setName(set) + u' ' + nothing;
    }
    if (dead > most)
        lines << QStringLiteral("and %1 more sets %2").arg(dead - most).arg(nothing);
    return lines;
}

qsizetype RunTotals::notProcessed() const
{
    return m_listed - std::accumulate(m_files.begin(), m_files.end(), qsizetype(0));
}

QStringList RunTotals::interactions() const
{
    const SetInteractions found = interactionsOf(m_sets);
    QStringList lines;
    for (const SetInteraction& interaction : found.found)
        lines << describe(interaction);
    if (found.more > 0)
        lines << QStringLiteral("and %1 more pairs of sets act on one another")
                     .arg(grouped(qint64(found.more)));
    return lines;
}

QStringList RunTotals::setLines() const
{
    QStringList lines;
    for (qsizetype set = 0; set < m_sets.size(); ++set) {
        const qint64 replacements = m_replacementsBySet[size_t(set)];
        lines << setName(set) + QStringLiteral(": ") +
                     (foundWithoutReplacing(set)
                          ? QStringLiteral("found in every text, but replaces nothing")
                      : replacements == 0
                          ? QStringLiteral("matched nothing")
                          : counted(replacements, "1 replacement", "replacements") +
                                QStringLiteral(" in ") +
                                counted(m_filesBySet[size_t(set)], "1 file", "files"));
    }
    return lines;
}

QStringList RunTotals::spellingLines(qsizetype mostSets, qsizetype most) const
{
    QStringList lines;
    qsizetype sets = 0;
    for (qsizetype set = 0; set < m_sets.size(); ++set) {
        const QHash<QString, qint64>& found = m_spellingsBySet[size_t(set)];
        if (found.isEmpty())
            continue;
        // Sets past mostSets are still counted, so that the closing line can say how many were not
        // shown.
        if (++sets > mostSets)
            continue;
        std::vector<std::pair<QString, qint64>> texts(found.keyValueBegin(), found.keyValueEnd());
        // QHash has no fixed order, so the spellings are sorted by count, highest first, and ties
        // alphabetically, which keeps the lines the same from run to run.
        std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        QStringList counts;
        for (size_t i = 0; i < texts.size() && qsizetype(i) < most; ++i)
            counts << oneLine(texts[i].first) + u' ' + grouped(texts[i].second);
        if (qsizetype(texts.size()) > most)
            counts << QStringLiteral("and %1 more").arg(grouped(qint64(texts.size()) - most));
        lines << setName(set) + QStringLiteral(": ") + counts.join(QStringLiteral(", "));
    }
    if (sets > mostSets)
        lines << QStringLiteral("and %1 more sets with marks found something")
                     .arg(grouped(qint64(sets - mostSets)));
    return lines;
}

QString RunTotals::report() const
{
    QStringList lines;
    lines << QStringLiteral("Files listed: %1").arg(grouped(m_listed));
    lines << QStringLiteral("Changed: %1").arg(grouped(files(Verdict::Changed)));
    lines << QStringLiteral("Unchanged: %1").arg(grouped(files(Verdict::Unchanged)));
    lines << QStringLiteral("Binary: %1").arg(grouped(files(Verdict::Binary)));
    lines << QStringLiteral("Refused: %1").arg(grouped(files(Verdict::Refused)));
    lines << QStringLiteral("Changes: %1, %2 left out").arg(grouped(m_changes), grouped(m_leftOut));
    lines
        << QStringLiteral("Replacements: %1%2").arg(grouped(m_replacements), changedNothingText());
    const QStringList interacting = interactions();
    if (!interacting.isEmpty())
        lines << QString() << QStringLiteral("Sets that act on one another:") << interacting;
    // The report shows up to 100 dead sets and up to 1000 spelling lines, with the default 20
    // spellings on each line.
    const QStringList dead = deadSets(100);
    if (!dead.isEmpty())
        lines << QString() << QStringLiteral("Sets that matched nothing:") << dead;
    lines << QString() << QStringLiteral("Sets:");
    lines << setLines();
    const QStringList spellings = spellingLines(1000);
    if (!spellings.isEmpty())
        lines << QString() << QStringLiteral("Spellings found:") << spellings;
    return lines.join(u'\n') + u'\n';
}
