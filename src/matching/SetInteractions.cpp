#include "matching/SetInteractions.h"

#include "matching/AhoCorasick.h"
#include "matching/Borders.h"
#include "matching/Spellings.h"
#include "matching/WordBoundary.h"

#include <QHash>
#include <algorithm>
#include <tuple>

namespace
{

using Units = units::View<quint16>;

Units unitsOf(const QString& text)
{
    return {reinterpret_cast<const quint16*>(text.utf16()), size_t(text.size())};
}

// Whether a set's find text can be found at [begin, end) of `text`, a find or replace text of
// another set that stands in a file: a set of whole words not where a letter, a digit or "_"
// of `text` stands beside it. At the ends of `text` stands what the file holds there, which
// may be anything.
bool foundAt(const FindReplaceSet& set, const QString& text, size_t begin, size_t end)
{
    return !set.wholeWords || words::standsAlone(unitsOf(text), begin, end, Encoding::Utf16LE);
}

// Overlapping at their ends: a last part of one, two characters or more, is a first part of
// the other, where both can be found so. (One character in common is too common to tell of.)
// The lengths at which a's last part is b's first part are found in one pass over a, by b's
// borders, however long the parts in common.
bool endsOverlap(const FindReplaceSet& first, const FindReplaceSet& second,
                 const std::vector<size_t>& secondBorders)
{
    const QString& a = first.find;
    const QString& b = second.find;
    size_t matched = 0;
    for (const QChar c : a)
        matched = readOn(b, secondBorders, matched, c);
    const size_t shorter = size_t(std::min(a.size(), b.size()));
    for (size_t length = matched; length > 1; length = secondBorders[length - 1]) {
        if (length < shorter && foundAt(second, a, size_t(a.size()) - length, size_t(a.size())) &&
            foundAt(first, b, 0, length))
            return true;
    }
    return false;
}

// End overlaps are looked for between every two sets, each pair reading its find texts
// once: in lists up to this many sets, and as long as that reads at most this many
// characters (2,000 sets of 50 characters).
constexpr qsizetype MostForEndOverlaps = 2000;
constexpr qint64 MostCharactersReadForEndOverlaps = 200'000'000;

// A text with every character folded to its case (one to one: the same length).
QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const uint c : text.toUcs4())
        out += characterText(foldCase(c));
    return out;
}

// Finds where sets can find something in a text: with their case as typed, or (for the sets
// that ignore case) in the text folded. A set of all spellings finds each of its spellings.
class Finder
{
public:
    enum class Case { AsTyped, Folded };

    Finder(const FindReplaceSets& sets, Case mode) : m_sets(sets), m_mode(mode)
    {
        std::vector<std::pair<QString, qsizetype>> texts;
        for (qsizetype set = 0; set < sets.size(); ++set) {
            const bool ignoresCase = sets[set].ignoreCase || sets[set].keepCase;
            if (sets[set].find.isEmpty() || ignoresCase != (mode == Case::Folded))
                continue;
            for (const Spelling& spelling : spellingsOf(sets[set]))
                texts.emplace_back(ignoresCase ? folded(spelling.find) : spelling.find, set);
        }
        QHash<QString, size_t> ids;
        for (auto& [text, set] : texts) {
            const auto known = ids.constFind(text);
            const size_t id = known != ids.cend() ? *known : m_texts.size();
            if (id == m_texts.size()) {
                ids.insert(text, id);
                m_texts.push_back(text);
                m_setsOfFind.emplace_back();
            }
            if (m_setsOfFind[id].empty() || m_setsOfFind[id].back() != set)
                m_setsOfFind[id].push_back(set);
        }
        for (const QString& text : m_texts)
            m_finds.push_back(unitsOf(text));
        if (!m_finds.empty())
            m_automaton.emplace(m_finds, size_t(1) << 20);
    }

    // The sets whose find text can be found in `text`, each once.
    std::vector<qsizetype> setsFoundIn(const QString& given) const
    {
        std::vector<qsizetype> found;
        if (!m_automaton)
            return found;
        const QString text = m_mode == Case::Folded ? folded(given) : given;
        m_automaton->scan(unitsOf(text), [&](std::uint32_t find, size_t end) {
            const size_t begin = end - m_finds[find].size();
            for (const qsizetype set : m_setsOfFind[find]) {
                if (foundAt(m_sets[set], text, begin, end))
                    found.push_back(set);
            }
        });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    const FindReplaceSets& m_sets;
    Case m_mode;
    std::vector<QString> m_texts;
    std::vector<Units> m_finds;
    std::vector<std::vector<qsizetype>> m_setsOfFind;
    std::optional<AhoCorasick<quint16>> m_automaton;
};

} // namespace

SetInteractions interactionsOf(const FindReplaceSets& sets, qsizetype most)
{
    const Finder asTyped(sets, Finder::Case::AsTyped);
    const Finder folding(sets, Finder::Case::Folded);
    std::vector<std::tuple<qsizetype, qsizetype, SetInteraction::Kind>> found;
    for (qsizetype earlier = 0; earlier < sets.size(); ++earlier) {
        for (const Finder* finder : {&asTyped, &folding}) {
            for (const qsizetype set : finder->setsFoundIn(sets[earlier].replace)) {
                if (set > earlier)
                    found.emplace_back(set, earlier, SetInteraction::Kind::Chain);
            }
            for (const qsizetype other : finder->setsFoundIn(sets[earlier].find)) {
                if (other != earlier && sets[other].find != sets[earlier].find)
                    found.emplace_back(std::max(other, earlier), std::min(other, earlier),
                                       SetInteraction::Kind::Overlap);
            }
        }
    }
    qint64 findCharacters = 0;
    for (const FindReplaceSet& set : sets)
        findCharacters += set.find.size();
    if (sets.size() <= MostForEndOverlaps &&
        findCharacters * (sets.size() - 1) <= MostCharactersReadForEndOverlaps) {
        std::vector<std::vector<size_t>> borders;
        for (const FindReplaceSet& set : sets)
            borders.push_back(bordersOf(set.find));
        for (qsizetype set = 0; set < sets.size(); ++set) {
            for (qsizetype earlier = 0; earlier < set; ++earlier) {
                const FindReplaceSet& a = sets[set];
                const FindReplaceSet& b = sets[earlier];
                if (!a.find.isEmpty() && !b.find.isEmpty() &&
                    (endsOverlap(a, b, borders[size_t(earlier)]) ||
                     endsOverlap(b, a, borders[size_t(set)])))
                    found.emplace_back(set, earlier, SetInteraction::Kind::Overlap);
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    SetInteractions interactions;
    for (const auto& [set, other, kind] : found) {
        if (qsizetype(interactions.found.size()) < most)
            interactions.found.push_back({set, other, kind});
        else
            ++interactions.more;
    }
    return interactions;
}

QString describe(const SetInteraction& interaction)
{
    if (interaction.kind == SetInteraction::Kind::Chain)
        return QStringLiteral("set %1 changes what set %2 put in")
            .arg(interaction.set + 1)
            .arg(interaction.other + 1);
    return QStringLiteral("set %1's find text overlaps set %2's")
        .arg(interaction.set + 1)
        .arg(interaction.other + 1);
}
