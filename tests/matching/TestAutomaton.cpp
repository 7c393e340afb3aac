#include "matching/AhoCorasick.h"

#include <QRandomGenerator>
#include <QTest>
#include <set>
#include <tuple>

namespace
{

using Occurrences = std::set<std::pair<std::uint32_t, size_t>>; // pattern, end offset

template <typename Unit>
Occurrences naiveOccurrences(const std::vector<std::vector<Unit>>& patterns,
                             const std::vector<Unit>& text)
{
    Occurrences found;
    for (std::uint32_t id = 0; id < patterns.size(); ++id) {
        const auto& pattern = patterns[id];
        for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
            if (std::equal(pattern.begin(), pattern.end(), text.begin() + at))
                found.insert({id, at + pattern.size()});
        }
    }
    return found;
}

// Units from a small alphabet, so that patterns share prefixes and suffixes and overlap.
template <typename Unit>
std::vector<Unit> randomUnits(QRandomGenerator& random, const std::vector<Unit>& alphabet,
                              int maxLength)
{
    std::vector<Unit> units(size_t(random.bounded(1, maxLength + 1)));
    for (Unit& unit : units)
        unit = alphabet[size_t(random.bounded(int(alphabet.size())))];
    return units;
}

template <typename Unit> void checkAgainstNaiveSearch(const std::vector<Unit>& alphabet)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 400; ++round) {
        std::set<std::vector<Unit>> distinct;
        const int count = random.bounded(1, 60);
        while (int(distinct.size()) < count)
            distinct.insert(randomUnits(random, alphabet, 7));
        const std::vector<std::vector<Unit>> patterns(distinct.begin(), distinct.end());
        std::vector<units::View<Unit>> views(patterns.begin(), patterns.end());
        const std::vector<Unit> text = randomUnits(random, alphabet, 300);
        const Occurrences expected = naiveOccurrences(patterns, text);
        // Every state with full rows, none but the root, and everything between.
        for (size_t denseCells : {size_t(1) << 24, size_t(0), size_t(random.bounded(1, 400))}) {
            const AhoCorasick<Unit> automaton(views, denseCells);
            Occurrences found;
            automaton.scan(units::View<Unit>(text), [&](std::uint32_t id, size_t end) {
                found.insert({id, end});
            });
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("round %1, dense cells %2: %3 found, %4 expected")
                                     .arg(round)
                                     .arg(denseCells)
                                     .arg(found.size())
                                     .arg(expected.size())));
        }
    }
}

} // namespace

class TestAutomaton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever part of the automaton has full rows, it finds every occurrence of every
    // pattern, overlapping ones and patterns inside patterns included.
    void findsWhatANaiveSearchFinds()
    {
        checkAgainstNaiveSearch<quint8>({'a', 'b', 'c', 0xE9, 0x00, 0xFF});
        checkAgainstNaiveSearch<quint16>({u'a', u'b', 0xD83D, 0xDE00, 0xFFFF, 0x0100});
    }

    // A hundred thousand patterns keep full rows within the budget and the rest sparse, so
    // that memory follows the patterns' length, not their length times the alphabet.
    void hugePatternListsStaySmall()
    {
        QRandomGenerator random(3);
        std::vector<QByteArray> patterns;
        std::set<QByteArray> seen;
        while (patterns.size() < 100000) {
            QByteArray pattern;
            for (int i = random.bounded(6, 14); i > 0; --i)
                pattern.append(char('a' + random.bounded(26)));
            if (seen.insert(pattern).second)
                patterns.push_back(pattern);
        }
        std::vector<units::View<quint8>> views;
        for (const QByteArray& pattern : patterns)
            views.emplace_back(reinterpret_cast<const quint8*>(pattern.constData()),
                               size_t(pattern.size()));
        const size_t budget = size_t(1) << 16;
        const AhoCorasick<quint8> automaton(views, budget);
        QVERIFY(automaton.denseStateCount() * 27 <= budget);
        QVERIFY(automaton.stateCount() > 500000);
        // The last pattern, put in a text, is found, and so is every one ending inside it.
        const QByteArray text = "xx" + patterns.back() + "yy";
        std::set<std::uint32_t> found;
        automaton.scan(units::View<quint8>(reinterpret_cast<const quint8*>(text.constData()),
                                           size_t(text.size())),
                       [&](std::uint32_t id, size_t) { found.insert(id); });
        QVERIFY(found.count(std::uint32_t(patterns.size() - 1)));
        for (std::uint32_t id : found)
            QVERIFY(text.contains(patterns[id]));
    }
};

QTEST_GUILESS_MAIN(TestAutomaton)
#include "TestAutomaton.moc"
