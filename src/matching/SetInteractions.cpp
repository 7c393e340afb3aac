#include "matching/SetInteractions.h"

#include "matching/AhoCorasick.h"

#include <QHash>
#include <set>

namespace
{

using Units = units::View<quint16>;

Units unitsOf(const QString& text)
{
    return {reinterpret_cast<const quint16*>(text.utf16()), size_t(text.size())};
}

// Overlapping at their ends: a last part of one, two characters or more, is a first part of
// the other. (One character in common is too common to tell of.)
bool endsOverlap(const QString& first, const QString& second)
{
    for (qsizetype length = std::min(first.size(), second.size()) - 1; length > 1; --length) {
        if (QStringView(first).last(length) == QStringView(second).first(length))
            return true;
    }
    return false;
}

constexpr qsizetype MostForEndOverlaps = 2000;

class Finder
{
public:
    explicit Finder(const FindReplaceSets& sets)
    {
        QHash<QString, size_t> ids;
        for (qsizetype set = 0; set < sets.size(); ++set) {
            if (sets[set].find.isEmpty())
                continue;
            const auto known = ids.constFind(sets[set].find);
            const size_t id = known != ids.cend() ? *known : m_finds.size();
            if (id == m_finds.size()) {
                ids.insert(sets[set].find, id);
                m_finds.push_back(unitsOf(sets[set].find));
                m_setsOfFind.emplace_back();
            }
            m_setsOfFind[id].push_back(set);
        }
        if (!m_finds.empty())
            m_automaton.emplace(m_finds, size_t(1) << 20);
    }

    // The sets whose find text stands in `text`.
    std::vector<qsizetype> setsFoundIn(const QString& text) const
    {
        std::vector<qsizetype> found;
        if (!m_automaton)
            return found;
        std::set<std::uint32_t> finds;
        m_automaton->scan(unitsOf(text), [&](std::uint32_t find, size_t) { finds.insert(find); });
        for (const std::uint32_t find : finds)
            found.insert(found.end(), m_setsOfFind[find].begin(), m_setsOfFind[find].end());
        return found;
    }

private:
    std::vector<Units> m_finds;
    std::vector<std::vector<qsizetype>> m_setsOfFind;
    std::optional<AhoCorasick<quint16>> m_automaton;
};

} // namespace

SetInteractions interactionsOf(const FindReplaceSets& sets, qsizetype most)
{
    const Finder finder(sets);
    std::set<std::tuple<qsizetype, qsizetype, SetInteraction::Kind>> found;
    for (qsizetype earlier = 0; earlier < sets.size(); ++earlier) {
        for (const qsizetype set : finder.setsFoundIn(sets[earlier].replace)) {
            if (set > earlier)
                found.insert({set, earlier, SetInteraction::Kind::Chain});
        }
        for (const qsizetype other : finder.setsFoundIn(sets[earlier].find)) {
            if (other != earlier && sets[other].find != sets[earlier].find)
                found.insert({std::max(other, earlier), std::min(other, earlier),
                              SetInteraction::Kind::Overlap});
        }
    }
    if (sets.size() <= MostForEndOverlaps) {
        for (qsizetype set = 0; set < sets.size(); ++set) {
            for (qsizetype earlier = 0; earlier < set; ++earlier) {
                const QString& a = sets[set].find;
                const QString& b = sets[earlier].find;
                if (!a.isEmpty() && !b.isEmpty() && (endsOverlap(a, b) || endsOverlap(b, a)))
                    found.insert({set, earlier, SetInteraction::Kind::Overlap});
            }
        }
    }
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
