#include "matching/SetInteractions.h"
#include "matching/Spellings.h"
#include "testsupport/ReferenceReplacement.h"

#include <QRandomGenerator>
#include <QTest>

using Kind = SetInteraction::Kind;

namespace
{

// Whether `set` can be found at [begin, end) of `text`, another set's find text.
bool foundIn(const FindReplaceSet& set, const QString& text, qsizetype begin, qsizetype end)
{
    return !set.wholeWords ||
           ((begin == 0 || !referenceWordCharacter(text[begin - 1].unicode())) &&
            (end == text.size() || !referenceWordCharacter(text[end].unicode())));
}

// Two sets' find texts meet, as their definition says: one holds the other, or a last part of
// one, two characters or more, is a first part of the other, where each can be found so.
bool referenceMeet(const FindReplaceSet& a, const FindReplaceSet& b)
{
    const auto holds = [](const FindReplaceSet& outer, const FindReplaceSet& inner) {
        for (qsizetype at = outer.find.indexOf(inner.find); at >= 0;
             at = outer.find.indexOf(inner.find, at + 1)) {
            if (foundIn(inner, outer.find, at, at + inner.find.size()))
                return true;
        }
        return false;
    };
    const auto endsOverlap = [](const FindReplaceSet& first, const FindReplaceSet& second) {
        const QString& x = first.find;
        const QString& y = second.find;
        for (qsizetype length = std::min(x.size(), y.size()) - 1; length > 1; --length) {
            if (x.right(length) == y.left(length) &&
                foundIn(second, x, x.size() - length, x.size()) && foundIn(first, y, 0, length))
                return true;
        }
        return false;
    };
    return holds(a, b) || holds(b, a) || endsOverlap(a, b) || endsOverlap(b, a);
}

// Texts a set finds, or puts in: as they are, and in any case (folded).
struct Texts {
    QStringList exact;
    QStringList anyCase;
};

// What a set finds: its find text as typed, or in any case when it ignores case; with all
// spellings, its words joined each way, in any case.
Texts foundBy(const FindReplaceSet& set)
{
    Texts texts;
    (set.ignoresCase() ? texts.anyCase : texts.exact) << set.find;
    const SetSpellings spellings(set);
    for (const SetSpellings::Key& key : spellings.keys())
        texts.anyCase << textOf(key.folded.data(), key.folded.size());
    return texts;
}

// What a set puts in: its replace text, in every case form with keep case; with all
// spellings, its words joined each way, in any case.
Texts putInBy(const FindReplaceSet& set)
{
    Texts texts{{set.replace}, {}};
    if (set.keepCase)
        texts.exact << set.replace.toLower() << set.replace.toUpper()
                    << inCase(set.replace, CaseForm::Title)
                    << inCase(set.replace, CaseForm::TitleWords);
    if (!SetSpellings(set).keys().empty()) {
        const QStringList words = identifierWords(set.replace);
        texts.anyCase << words.join("_") << words.join("-") << words.join("");
    }
    return texts;
}

bool occursIn(const FindReplaceSet& set, const QString& find, const QString& text)
{
    for (qsizetype at = text.indexOf(find); !find.isEmpty() && at >= 0;
         at = text.indexOf(find, at + 1)) {
        if (foundIn(set, text, at, at + find.size()))
            return true;
    }
    return false;
}

// Whether a set finds something in texts that stand in a file: as they are, what it finds
// as typed; folded, what it finds in any case; and in a text that may stand in any case,
// anything it finds.
bool findsIn(const FindReplaceSet& set, const Texts& in)
{
    const Texts finds = foundBy(set);
    for (const QString& text : in.exact) {
        for (const QString& find : finds.exact)
            if (occursIn(set, find, text))
                return true;
        for (const QString& find : finds.anyCase)
            if (occursIn(set, foldCase(find), foldCase(text)))
                return true;
    }
    for (const QString& text : in.anyCase) {
        for (const QString& find : finds.exact + finds.anyCase)
            if (occursIn(set, foldCase(find), foldCase(text)))
                return true;
    }
    return false;
}

// Every pair of a list, one pair after another, in the order of the sets.
std::vector<SetInteraction> referenceInteractions(const FindReplaceSets& sets)
{
    std::vector<SetInteraction> found;
    for (qsizetype set = 0; set < sets.size(); ++set) {
        for (qsizetype other = 0; other < set; ++other) {
            const FindReplaceSet& later = sets[set];
            const FindReplaceSet& earlier = sets[other];
            if (later.find.isEmpty() || earlier.find.isEmpty())
                continue;
            if (findsIn(later, putInBy(earlier)))
                found.push_back({set, other, Kind::Chain});
            if (later.find != earlier.find &&
                (findsIn(later, foundBy(earlier)) || findsIn(earlier, foundBy(later)) ||
                 referenceMeet({later.find, "", later.wholeWords},
                               {earlier.find, "", earlier.wholeWords})))
                found.push_back({set, other, Kind::Overlap});
        }
    }
    std::sort(found.begin(), found.end(), [](const SetInteraction& a, const SetInteraction& b) {
        return std::tie(a.set, a.other, a.kind) < std::tie(b.set, b.other, b.kind);
    });
    return found;
}

} // namespace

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
        // The longest common end ("lo-lo") has an "x" before it; a shorter one ("lo") not.
        QCOMPARE(pairs({{"xlo-lo", "1", true}, {"lo-loy", "2", true}}), (Pairs{{1, 0}}));
        QCOMPARE(pairs({{"lo-loy", "1", true}, {"xlo-lo", "2", true}}), (Pairs{{1, 0}}));
    }

    // Random find texts of few letters and "-", some of whole words, meet as the definition
    // says (the longest common end may stand where a shorter one does not).
    void findTextsMeetAsTheirDefinitionSays()
    {
        QRandomGenerator random(20261210);
        const auto randomFind = [&] {
            QString text;
            for (int i = random.bounded(1, 9); i > 0; --i)
                text += QStringLiteral("ab-")[random.bounded(3)];
            return text;
        };
        int meetings = 0;
        for (int round = 0; round < 20000; ++round) {
            const FindReplaceSet a{randomFind(), "1", random.bounded(2) == 0};
            const FindReplaceSet b{randomFind(), "2", random.bounded(2) == 0};
            if (a.find == b.find)
                continue;
            const bool meet = !interactionsOf({a, b}).found.empty();
            if (meet != referenceMeet(a, b))
                QFAIL(qPrintable(QStringLiteral("%1%2 and %3%4")
                                     .arg(a.find, a.wholeWords ? " (whole words)" : "", b.find,
                                          b.wholeWords ? " (whole words)" : "")));
            meetings += meet;
        }
        QVERIFY(meetings > 1000);
    }

    // Lists with many sets alike (the same find text and marks), with marks, every pair
    // counted and the first ones named, however few are asked for.
    void listsAreToldAsEveryPairWouldBe()
    {
        QRandomGenerator random(20261211);
        const QStringList pieces = {"a", "A", "b", "-", "_"};
        const auto randomText = [&](int most) {
            QString text;
            for (int i = random.bounded(most + 1); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            return text;
        };
        qsizetype pairs = 0;
        for (int round = 0; round < 2000; ++round) {
            FindReplaceSets sets;
            for (int i = random.bounded(1, 25); i > 0; --i) {
                if (!sets.isEmpty() && random.bounded(3) == 0) {
                    FindReplaceSet alike = sets[random.bounded(int(sets.size()))];
                    alike.replace = randomText(3);
                    sets.append(alike);
                    continue;
                }
                FindReplaceSet set{randomText(4), randomText(3), random.bounded(4) == 0};
                set.ignoreCase = random.bounded(4) == 0;
                set.keepCase = random.bounded(8) == 0;
                set.allSpellings = random.bounded(4) == 0;
                sets.append(set);
            }
            const std::vector<SetInteraction> expected = referenceInteractions(sets);
            const qsizetype most = QList<qsizetype>{0, 1, 4, 100}[round % 4];
            const SetInteractions found = interactionsOf(sets, most);
            const std::vector<SetInteraction> first(
                expected.begin(), expected.begin() + std::min(qsizetype(expected.size()), most));
            if (found.found != first ||
                found.more != qsizetype(expected.size()) - qsizetype(first.size())) {
                QString list;
                for (const FindReplaceSet& set : sets)
                    list += QStringLiteral(" [%1>%2%3%4%5%6]")
                                .arg(set.find, set.replace, set.wholeWords ? " w" : "",
                                     set.ignoreCase ? " i" : "", set.keepCase ? " k" : "",
                                     set.allSpellings ? " s" : "");
                QFAIL(qPrintable(QStringLiteral("round %1, %2 asked:%3; %4 found, %5 more, "
                                                "expected %6")
                                     .arg(round)
                                     .arg(most)
                                     .arg(list)
                                     .arg(found.found.size())
                                     .arg(found.more)
                                     .arg(expected.size())));
            }
            pairs += qsizetype(expected.size());
        }
        QVERIFY(pairs > 10000);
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
        QCOMPARE(interactionsOf({{"x", "userid"}, spelling}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"x", "user id"}, spelling}).found.size(), size_t(0));
        // What a marked set puts in, or finds, in any of its forms.
        QCOMPARE(interactionsOf({spelling, {"AccountId", "y"}}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"Id", "y"}, spelling}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Overlap}}));
        QCOMPARE(interactionsOf({keeping, {"HUE", "tint"}}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({ignoring, {"OLO", "y"}}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Overlap}}));
        QCOMPARE(interactionsOf({{"OLO", "y"}, {"color", "hue"}}).found.size(), size_t(0));
    }

    // A pattern is run over the other sets' texts: what an earlier set put in, another's find
    // text; what it puts in itself is its replacement's literal pieces.
    void patternsAreWeighedAgainstTheOtherTexts()
    {
        const auto pattern = [](const char* find, const char* replace) {
            FindReplaceSet set{find, replace};
            set.regex = true;
            return set;
        };
        QCOMPARE(interactionsOf({{"x", "get_name"}, pattern("get_(\\w+)", "$1")}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({pattern("(\\d+)-x", "$1-why"), {"-why", "z"}}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Chain}}));
        QCOMPARE(interactionsOf({{"id_card", "card"}, pattern("id_\\w+", "x")}).found,
                 (std::vector<SetInteraction>{{1, 0, Kind::Overlap}}));
        QCOMPARE(interactionsOf({{"x", "get name"}, pattern("get_(\\w+)", "$1")}).found.size(),
                 size_t(0));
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
