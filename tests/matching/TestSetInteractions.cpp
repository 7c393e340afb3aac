#include "matching/SetInteractions.h"

#include <QTest>

using Kind = SetInteraction::Kind;

// Which sets of a list act on one another, told before saving.
class TestSetInteractions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainsAndOverlapsAreNamed()
    {
        const FindReplaceSets sets = {{"colour", "color"},   // 0
                                      {"color", "hue"},      // 1: changes what 0 put in
                                      {"abc", "x"},          // 2
                                      {"bcd", "y"},          // 3: overlaps 2 at their ends
                                      {"cat", "dog"},        // 4
                                      {"category", "class"}, // 5: holds 4's find text
                                      {"q", "catalogue"},    // 6: puts in what 4 finds, later
                                      {"z", "w"}};           // 7: nothing
        const SetInteractions found = interactionsOf(sets);
        QCOMPARE(found.found,
                 (std::vector<SetInteraction>{
                     {1, 0, Kind::Chain}, {3, 2, Kind::Overlap}, {5, 4, Kind::Overlap}}));
        QCOMPARE(describe(found.found[0]), QStringLiteral("set 2 changes what set 1 put in"));
        QCOMPARE(describe(found.found[1]), QStringLiteral("set 4's find text overlaps set 3's"));
        QCOMPARE(found.more, 0);
        QVERIFY(interactionsOf({{"a", "b"}, {"c", "d"}}).found.empty());
    }

    // A set of whole words meets another only where a letter, a digit or "_" of the other's
    // text does not stand beside it: a list of whole-word renames is not full of warnings.
    void wholeWordsMeetOnlyWhereTheyStandAlone()
    {
        const auto pairs = [](const FindReplaceSets& sets) {
            std::vector<std::pair<qsizetype, qsizetype>> found;
            for (const SetInteraction& interaction : interactionsOf(sets).found)
                found.emplace_back(interaction.set, interaction.other);
            return found;
        };
        using Pairs = std::vector<std::pair<qsizetype, qsizetype>>;
        QCOMPARE(pairs({{"ka", "KA", true}, {"kalo", "KALO", true}}), Pairs{});
        QCOMPARE(pairs({{"ka", "KA", true}, {"ka-lo", "X", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"ka", "KA"}, {"kalo", "KALO", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"a", "bc"}, {"c", "d", true}}), Pairs{});
        QCOMPARE(pairs({{"a", "b c"}, {"c", "d", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"a", "c"}, {"c", "d", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"xlo", "1", true}, {"lox", "2", true}}), Pairs{});
        QCOMPARE(pairs({{"x-lo", "1", true}, {"lo-y", "2", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"xlo", "1"}, {"lox", "2"}}), (Pairs{{1, 0}}));
    }

    // A set that ignores case, or finds every spelling, meets what it finds in any case or
    // spelling.
    void marksAreSeenInWhatTheyFind()
    {
        FindReplaceSet ignoring{"color", "hue"};
        ignoring.ignoreCase = true;
        FindReplaceSet keeping{"color", "hue"};
        keeping.keepCase = true;
        FindReplaceSet spelling{"user_id", "account_id"};
        spelling.allSpellings = true;
        QCOMPARE(interactionsOf({{"Colour", "Color"}, {"color", "hue"}}).found.size(), size_t(0));
        QCOMPARE(interactionsOf({{"Colour", "Color"}, ignoring}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"Colour", "COLORS"}, keeping}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"x", "userId"}, spelling}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"x", "userid"}, spelling}).found.size(), size_t(0));
    }

    // A long list is searched with the automaton: chains are found whatever its length, and
    // what is told is capped.
    void longListsAreSearchedAtOnce()
    {
        FindReplaceSets sets;
        for (int i = 0; i < 20'000; ++i)
            sets.append({QStringLiteral("name%1.").arg(i), QStringLiteral("new%1.").arg(i)});
        sets.append(FindReplaceSet{"new7.", "seven"});
        const SetInteractions found = interactionsOf(sets, 5);
        QCOMPARE(found.found.size(), size_t(1));
        QCOMPARE(found.found[0], (SetInteraction{20'000, 7, Kind::Chain}));
        sets.append(FindReplaceSet{"new", "x"}); // in every replace text before it
        QCOMPARE(interactionsOf(sets, 5).more, 20'001 - 5 + 1);
    }
};

QTEST_GUILESS_MAIN(TestSetInteractions)
#include "TestSetInteractions.moc"
