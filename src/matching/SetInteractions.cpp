#include "matching/SetInteractions.h"

#include "matching/AhoCorasick.h"
#include "matching/Borders.h"
#include "matching/PatternMatcher.h"
#include "matching/Spellings.h"
#include "matching/WordBoundary.h"

#include <QHash>
#include <algorithm>
#include <queue>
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

// What a set finds: its find text as typed, and the texts it finds in any case (folded): its
// find text with ignore case or keep case, its words joined each way with all spellings (a
// "may": the case of each word is left to the text).
struct FoundTexts {
    QStringList exact;
    QStringList anyCase;
};

FoundTexts foundTextsOf(const FindReplaceSet& set)
{
    FoundTexts texts;
    if (set.ignoresCase())
        texts.anyCase << foldCase(set.find);
    else
        texts.exact << set.find;
    if (!set.allSpellings)
        return texts;
    const SetSpellings spellings(set);
    for (const SetSpellings::Key& key : spellings.keys())
        texts.anyCase << textOf(key.folded.data(), key.folded.size());
    return texts;
}

// What a set puts in: its replace text as typed, in each case form with keep case, and with
// all spellings its replace text's words joined each way, in any case.
FoundTexts putInTextsOf(const FindReplaceSet& set)
{
    FoundTexts texts;
    if (set.regex) { // what it puts in besides the groups' text
        texts.exact << replacementLiterals(set.replace);
        return texts;
    }
    texts.exact << set.replace;
    for (int form = 1; set.keepCase && form < CaseForms; ++form)
        texts.exact << inCase(set.replace, CaseForm(form));
    if (set.allSpellings && !SetSpellings(set).keys().empty()) {
        const QStringList words = identifierWords(set.replace);
        for (const char* separator : {"_", "-", ""})
            texts.anyCase << foldCase(words.join(QString::fromLatin1(separator)));
    }
    return texts;
}

// Sets alike in what they find (the same find text, texts found and whole words) meet the
// same sets: each group is looked for once, however many sets it holds (a list of 100,000
// sets of one find text is one group).
struct Groups {
    std::vector<std::vector<qsizetype>> members; // in set order
    std::vector<FoundTexts> texts;

    explicit Groups(const FindReplaceSets& sets)
    {
        QHash<QString, qsizetype> known;
        for (qsizetype set = 0; set < sets.size(); ++set) {
            // A pattern is no text to look for: see patternPairs.
            if (sets[set].find.isEmpty() || sets[set].regex)
                continue;
            const FoundTexts found = foundTextsOf(sets[set]);
            const QString key = QStringList{sets[set].find, sets[set].wholeWords ? "w" : "",
                                            sets[set].ignoresCase() ? "i" : ""}
                                    .join(u'\0') +
                                u'\0' + found.exact.join(u'\0') + u'\1' + found.anyCase.join(u'\0');
            const auto it = known.constFind(key);
            const qsizetype group = it != known.cend() ? *it : qsizetype(members.size());
            if (group == qsizetype(members.size())) {
                known.insert(key, group);
                members.emplace_back();
                texts.push_back(found);
            }
            members[size_t(group)].push_back(set);
        }
    }

    qsizetype count() const { return qsizetype(members.size()); }
    qsizetype first(qsizetype group) const { return members[size_t(group)].front(); }
};

// Finds where groups of sets can find something in a text: their texts found as typed in the
// text as given (Exact), their texts found in any case in the text folded (AnyCase), or every
// text of theirs in the text folded (Everything), for a text that may stand in any case.
class Finder
{
public:
    enum class Texts { Exact, AnyCase, Everything };

    // Nothing is looked for unless `wanted`.
    Finder(const FindReplaceSets& sets, const Groups& groups, Texts which, bool wanted = true)
        : m_sets(sets), m_groups(groups), m_folds(which != Texts::Exact)
    {
        if (!wanted)
            return;
        QHash<QString, size_t> ids;
        for (qsizetype group = 0; group < groups.count(); ++group) {
            const FoundTexts& found = groups.texts[size_t(group)];
            QStringList texts = which == Texts::Exact ? found.exact : found.anyCase;
            if (which == Texts::Everything) {
                for (const QString& exact : found.exact)
                    texts << foldCase(exact);
            }
            for (const QString& text : texts) {
                if (text.isEmpty())
                    continue;
                const auto known = ids.constFind(text);
                const size_t id = known != ids.cend() ? *known : m_texts.size();
                if (id == m_texts.size()) {
                    ids.insert(text, id);
                    m_texts.push_back(text);
                    m_groupsOfFind.emplace_back();
                }
                if (m_groupsOfFind[id].empty() || m_groupsOfFind[id].back() != group)
                    m_groupsOfFind[id].push_back(group);
            }
        }
        for (const QString& text : m_texts)
            m_finds.push_back(unitsOf(text));
        if (!m_finds.empty())
            m_automaton.emplace(m_finds, size_t(1) << 20);
    }

    // The groups whose sets can find something in `text`, each once, added to `found`.
    void groupsFoundIn(const QString& given, std::vector<qsizetype>& found) const
    {
        if (!m_automaton)
            return;
        const QString text = m_folds ? foldCase(given) : given;
        m_automaton->scan(unitsOf(text), [&](std::uint32_t find, size_t end) {
            const size_t begin = end - m_finds[find].size();
            for (const qsizetype group : m_groupsOfFind[find]) {
                if (foundAt(m_sets[m_groups.first(group)], text, begin, end))
                    found.push_back(group);
            }
        });
    }

private:
    const FindReplaceSets& m_sets;
    const Groups& m_groups;
    bool m_folds;
    std::vector<QString> m_texts;
    std::vector<Units> m_finds;
    std::vector<std::vector<qsizetype>> m_groupsOfFind;
    std::optional<AhoCorasick<quint16>> m_automaton;
};

// The three finders, and the groups that can find something in what a set finds or puts in.
struct Finders {
    Finder exact;
    Finder anyCase;
    Finder everything;

    Finders(const FindReplaceSets& sets, const Groups& groups)
        : exact(sets, groups, Finder::Texts::Exact), anyCase(sets, groups, Finder::Texts::AnyCase),
          everything(sets, groups, Finder::Texts::Everything, anyMarked(sets))
    {
    }

    // Only marked sets find or put in texts of any case.
    static bool anyMarked(const FindReplaceSets& sets)
    {
        return std::any_of(sets.begin(), sets.end(), [](const FindReplaceSet& set) {
            return set.ignoresCase() || set.allSpellings;
        });
    }

    std::vector<qsizetype> groupsFoundIn(const FoundTexts& texts) const
    {
        std::vector<qsizetype> found;
        for (const QString& text : texts.exact) {
            exact.groupsFoundIn(text, found);
            anyCase.groupsFoundIn(text, found);
        }
        for (const QString& text : texts.anyCase)
            everything.groupsFoundIn(text, found);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
};

// Counts every pair of sets offered, and keeps the first `most` in the order of the sets. A
// group of pairs is offered at once, and read only as far as it may hold one of the first:
// so that a list where every set meets every other costs no more than the pairs shown.
class PairCollector
{
public:
    explicit PairCollector(qsizetype most) : m_most(size_t(std::max<qsizetype>(most, 0))) {}

    // Every set of `members` after `other` changes what `other` put in.
    void addChains(qsizetype other, const std::vector<qsizetype>& members)
    {
        const auto after = std::upper_bound(members.begin(), members.end(), other);
        m_count += qint64(members.end() - after);
        for (auto it = after; it != members.end(); ++it) {
            if (!keep({*it, other, SetInteraction::Kind::Chain}))
                break;
        }
    }

    // Every set of one group overlaps every set of the other (groups hold different sets).
    void addOverlaps(const std::vector<qsizetype>& one, const std::vector<qsizetype>& another)
    {
        m_count += qint64(one.size()) * qint64(another.size());
        // Pairs grow with y, and a row's first pair with x: the first pair not kept ends its
        // row, and a row that keeps none ends them all.
        for (const qsizetype x : one) {
            bool anyKept = false;
            for (const qsizetype y : another) {
                if (!keep({std::max(x, y), std::min(x, y), SetInteraction::Kind::Overlap}))
                    break;
                anyKept = true;
            }
            if (!anyKept)
                break;
        }
    }

    SetInteractions result()
    {
        SetInteractions interactions;
        for (; !m_kept.empty(); m_kept.pop()) {
            const auto& [set, other, kind] = m_kept.top();
            interactions.found.push_back({set, other, kind});
        }
        std::reverse(interactions.found.begin(), interactions.found.end());
        interactions.more = qsizetype(m_count - qint64(interactions.found.size()));
        return interactions;
    }

private:
    using Key = std::tuple<qsizetype, qsizetype, SetInteraction::Kind>;

    bool full() const { return m_kept.size() >= m_most; }

    // Keeps a pair among the first; false when it comes after all of them.
    bool keep(const Key& key)
    {
        if (m_most == 0 || (full() && key > m_kept.top()))
            return false;
        m_kept.push(key);
        if (m_kept.size() > m_most)
            m_kept.pop();
        return true;
    }

    size_t m_most;
    qint64 m_count = 0;
    std::priority_queue<Key> m_kept; // the last kept on top
};

// End overlaps are looked for between every two groups, each pair reading its find texts
// once: in lists of up to this many groups, and as long as that reads at most this many
// characters (2,000 find texts of 50 characters).
constexpr qsizetype MostForEndOverlaps = 2000;
constexpr qint64 MostCharactersReadForEndOverlaps = 200'000'000;

template <typename Overlap>
void endOverlapsOf(const FindReplaceSets& sets, const Groups& groups, const Overlap& overlap)
{
    qint64 findCharacters = 0;
    for (qsizetype group = 0; group < groups.count(); ++group)
        findCharacters += sets[groups.first(group)].find.size();
    if (groups.count() > MostForEndOverlaps ||
        findCharacters * (groups.count() - 1) > MostCharactersReadForEndOverlaps)
        return;
    std::vector<std::vector<size_t>> borders;
    for (qsizetype group = 0; group < groups.count(); ++group)
        borders.push_back(bordersOf(sets[groups.first(group)].find));
    for (qsizetype group = 0; group < groups.count(); ++group) {
        for (qsizetype earlier = 0; earlier < group; ++earlier) {
            const FindReplaceSet& a = sets[groups.first(group)];
            const FindReplaceSet& b = sets[groups.first(earlier)];
            if (endsOverlap(a, b, borders[size_t(earlier)]) ||
                endsOverlap(b, a, borders[size_t(group)]))
                overlap(group, earlier);
        }
    }
}

} // namespace

// Patterns are weighed against the other sets' texts in lists where there are at most this many
// pairs of a pattern and a set.
constexpr qint64 MostPatternPairs = 1'000'000;

// Whether a pattern matches somewhere in `text` (where it stands alone, for whole words); a
// pattern that takes too long there may.
bool patternMatchesIn(const PatternMatcher& matcher, const FindReplaceSet& set, const QString& text)
{
    bool found = false;
    try {
        matcher.matchesIn(
            reinterpret_cast<const quint16*>(text.utf16()), size_t(text.size()), Encoding::Utf16LE,
            [&](size_t begin, size_t end) { return foundAt(set, text, begin, end); },
            [&](PatternMatcher::Match&&) { found = true; });
    } catch (const std::runtime_error&) {
        return true;
    }
    return found;
}

// A pattern's pairs: a chain where it matches in what an earlier set put in, an overlap where
// it matches in another set's find text (a "may": a pattern finds more than a text shows).
void patternPairsOf(const FindReplaceSets& sets, PairCollector& pairs)
{
    const qint64 patterns = std::count_if(sets.begin(), sets.end(),
                                          [](const FindReplaceSet& set) { return set.regex; });
    if (patterns == 0 || patterns * sets.size() > MostPatternPairs)
        return;
    for (qsizetype pattern = 0; pattern < sets.size(); ++pattern) {
        const FindReplaceSet& set = sets[pattern];
        if (!set.regex || set.find.isEmpty())
            continue;
        const PatternMatcher matcher(set);
        for (qsizetype other = 0; other < sets.size(); ++other) {
            if (other == pattern || sets[other].find.isEmpty())
                continue;
            if (other < pattern) {
                const QStringList putIn = putInTextsOf(sets[other]).exact;
                if (std::any_of(putIn.begin(), putIn.end(), [&](const QString& text) {
                        return patternMatchesIn(matcher, set, text);
                    }))
                    pairs.addChains(other, {pattern});
            }
            if (!sets[other].regex && patternMatchesIn(matcher, set, sets[other].find))
                pairs.addOverlaps({pattern}, {other});
        }
    }
}

SetInteractions interactionsOf(const FindReplaceSets& sets, qsizetype most)
{
    const Groups groups(sets);
    const Finders finders(sets, groups);
    PairCollector pairs(most);
    for (qsizetype earlier = 0; earlier < sets.size(); ++earlier) {
        if (sets[earlier].find.isEmpty())
            continue; // replaces nothing, so puts nothing in
        for (const qsizetype group : finders.groupsFoundIn(putInTextsOf(sets[earlier])))
            pairs.addChains(earlier, groups.members[size_t(group)]);
    }
    // Overlaps, by groups: each pair of groups once, whichever holds the other.
    std::vector<std::pair<qsizetype, qsizetype>> overlapping;
    const auto overlap = [&](qsizetype a, qsizetype b) {
        if (a != b && sets[groups.first(a)].find != sets[groups.first(b)].find)
            overlapping.emplace_back(std::min(a, b), std::max(a, b));
    };
    for (qsizetype group = 0; group < groups.count(); ++group) {
        for (const qsizetype other : finders.groupsFoundIn(groups.texts[size_t(group)]))
            overlap(group, other);
    }
    endOverlapsOf(sets, groups, overlap);
    std::sort(overlapping.begin(), overlapping.end());
    overlapping.erase(std::unique(overlapping.begin(), overlapping.end()), overlapping.end());
    for (const auto& [a, b] : overlapping)
        pairs.addOverlaps(groups.members[size_t(a)], groups.members[size_t(b)]);
    patternPairsOf(sets, pairs);
    return pairs.result();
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
