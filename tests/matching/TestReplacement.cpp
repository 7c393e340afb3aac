#include "matching/PreparedSets.h"
#include "matching/UnitSearch.h"
#include "testsupport/RandomSets.h"
#include "testsupport/ReferenceReplacement.h"

#include <QRandomGenerator>
#include <QTest>
#include <map>
#include <set>
#include <tuple>

Q_DECLARE_METATYPE(MatchingLimits)

namespace
{

ReplacementOutcome apply(const QString& text, Encoding encoding, const FindReplaceSets& sets)
{
    return applySets(*EncodedText::fromString(text, encoding), sets);
}

QString applied(const QString& text, const FindReplaceSets& sets)
{
    return apply(text, Encoding::Utf8, sets).text.toString();
}

} // namespace

// The engine's changes with their positions counted in characters, as the reference counts.
std::vector<ReferenceChange> changesInCharacters(const ReplacementOutcome& outcome)
{
    const EncodedText& text = outcome.text;
    const int size = unitSize(text.encoding());
    const auto characters = [&](qint64 units) {
        return decode(QByteArrayView(text.bytes()).first(units * size), text.encoding()).size();
    };
    std::vector<ReferenceChange> changes;
    for (const ChangeSpan& span : outcome.changes->spans)
        changes.push_back({characters(span.begin), characters(span.end),
                           outcome.changes->oldText(span), qsizetype(span.firstSet),
                           qsizetype(span.lastSet)});
    return changes;
}

QString describe(const std::vector<ReferenceChange>& changes)
{
    QString text;
    for (const ReferenceChange& change : changes)
        text += QStringLiteral("[%1,%2 '%3' %4-%5] ")
                    .arg(change.begin)
                    .arg(change.end)
                    .arg(change.oldText)
                    .arg(change.firstSet)
                    .arg(change.lastSet);
    return text;
}

class TestReplacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The byte search tries sixteen places at once: it finds what a plain search finds, at
    // every place the blocks can cut, and past texts that make it give up trying.
    void findsBytesAsAPlainSearchDoes()
    {
        QRandomGenerator random(8122028);
        const auto check = [](const QByteArray& text, size_t from, const QByteArray& pattern) {
            const auto view = [](const QByteArray& bytes) {
                return units::View<char>(bytes.constData(), size_t(bytes.size()));
            };
            const auto plain = std::search(text.begin() + qsizetype(from), text.end(),
                                           pattern.begin(), pattern.end());
            const size_t expected = plain == text.end() && !pattern.isEmpty()
                                        ? units::npos
                                        : size_t(plain - text.begin());
            const size_t found = units::find(view(text), from, view(pattern));
            if (found != expected)
                QFAIL(qPrintable(text + " from " + QByteArray::number(qulonglong(from)) + " " +
                                 pattern + " found " + QByteArray::number(qlonglong(found))));
        };
        for (int round = 0; round < 20000; ++round) {
            QByteArray text;
            for (int length = random.bounded(80); length > 0; --length)
                text += "abc"[random.bounded(3)];
            QByteArray pattern;
            for (int length = 1 + random.bounded(12); length > 0; --length)
                pattern += "abc"[random.bounded(3)];
            if (random.bounded(2) && text.size() > 0) {
                const qsizetype at = random.bounded(text.size());
                text = text.left(at) + pattern + text.mid(at);
            }
            check(text, size_t(random.bounded(int(text.size()) + 1)), pattern);
        }
        const QByteArray ends = QByteArray(60, 'a') + 'b' + 'a';
        check(QByteArray(100000, 'a') + ends + "aa", 0, ends);
        check(QByteArray(100000, 'a'), 0, ends);
    }

    // Exact case; each set on the text the one before left; replacements that grow, shrink
    // and do not overlap; an empty find text counts as found and changes nothing.
    void eachSetWorksOnWhatTheOneBeforeLeft()
    {
        QCOMPARE(applied("cat Cat", {{"Cat", "dog"}}), QStringLiteral("cat dog"));
        const auto noCat = apply("cat", Encoding::Utf8, {{"Cat", "dog"}});
        QCOMPARE(noCat.matched, std::vector<char>{0});
        QCOMPARE(noCat.text.bytes(), QByteArray("cat"));

        QCOMPARE(applied("abcab", {{"a", "b"}, {"b", "c"}}), QStringLiteral("ccccc"));
        QCOMPARE(applied("aaa", {{"a", "aa"}}), QStringLiteral("aaaaaa"));
        QCOMPARE(applied("aaaa", {{"aa", "b"}}), QStringLiteral("bb"));
        QCOMPARE(applied("aaa", {{"aa", "a"}}), QStringLiteral("aa"));

        const auto empty = apply("text", Encoding::Utf8, {{"", "x"}, {"text", ""}, {"", "y"}});
        QCOMPARE(empty.matched, (std::vector<char>{1, 1, 0}));
        QCOMPARE(empty.text.bytes(), QByteArray());
    }

    void unchangedTextIsSharedNotCopied()
    {
        const EncodedText text(QByteArray(1000, 'q'), Encoding::Windows1252);
        const ReplacementOutcome outcome = applySets(text, {{"z", "y"}, {"w", "v"}});
        QCOMPARE(outcome.text.bytes().constData(), text.bytes().constData());
    }

    void setsMatchAcrossChangesAndLineEnds()
    {
        // The second set matches only where the first set joined two lines.
        QCOMPARE(applied("ab\ncd\nab\n", {{"\n", ""}, {"bc", "X"}, {"X", "Y"}}),
                 QStringLiteral("aYdab"));
        // With sets that contain no line end, lines change independently.
        QCOMPARE(applied("one two\nthree one\n", {{"one", "1"}, {"1 t", "2"}, {"e 1", "3"}}),
                 QStringLiteral("2wo\nthre3\n"));
    }

    void keepsEachFilesEncoding()
    {
        const auto utf16 =
            apply(QStringLiteral("\uFEFFa\u00E9a"), Encoding::Utf16BE, {{"a", "\u20AC"}});
        QCOMPARE(utf16.text.encoding(), Encoding::Utf16BE);
        QCOMPARE(utf16.text.bytes(), QByteArray("\xFE\xFF\x20\xAC\x00\xE9\x20\xAC", 8));

        const EncodedText odd(QByteArray("\xFF\xFEo\0k\0\x01", 7), Encoding::Utf16LE);
        QCOMPARE(applySets(odd, {{"o", "O"}}).text.bytes(), QByteArray("\xFF\xFEO\0k\0\x01", 7));
        // Sets that undo each other leave an odd-length file unchanged, in either way of
        // applying them (the automaton's with a third set that is never found).
        const EncodedText oddBE(QByteArray("\xFE\xFF\0b\0a\0c\0b\xEB", 11), Encoding::Utf16BE);
        QVERIFY(!applySets(oddBE, {{"c", "d"}, {"d", "c"}}).changed);
        QVERIFY(!applySets(oddBE, {{"c", "d"}, {"d", "c"}, {"zz", "y"}}).changed);
        QCOMPARE(applySets(oddBE, {{"c", "d"}, {"d", "c"}}).text.bytes(), oddBE.bytes());

        const auto cp = apply("caf\u00E9", Encoding::Windows1252, {{"\u00E9", "e\u0301"}});
        QVERIFY(!cp.representable);
        QCOMPARE(cp.text.toString(), QStringLiteral("cafe\u0301"));

        // An unrepresentable replacement that never applies changes nothing.
        const auto unused =
            apply("caf\u00E9", Encoding::Windows1252, {{"zz", "\u65E5"}, {"c", "C"}});
        QVERIFY(unused.representable);
        QCOMPARE(unused.text.encoding(), Encoding::Windows1252);
        QCOMPARE(unused.text.bytes(), QByteArray("Caf\xE9"));

        // A find text the file cannot hold is never found in it.
        const auto neverFound = apply("abc", Encoding::Windows1252, {{"\u65E5", "x"}, {"b", "B"}});
        QCOMPARE(neverFound.matched, (std::vector<char>{0, 1}));
    }

    // Every way of matching, in every encoding.
    void agreesWithTheCharacterByCharacterReference_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<MatchingLimits>("limits");
        const QList<std::pair<const char*, Encoding>> encodings = {
            {"UTF-8", Encoding::Utf8},
            {"UTF-16 LE", Encoding::Utf16LE},
            {"UTF-16 BE", Encoding::Utf16BE},
            {"Windows-1252", Encoding::Windows1252}};
        for (const auto& [wayName, limits] : MatchingWays) {
            for (const auto& [encodingName, encoding] : encodings)
                QTest::addRow("%s, %s", wayName, encodingName) << encoding << limits;
        }
    }

    void agreesWithTheCharacterByCharacterReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(MatchingLimits, limits);
        QRandomGenerator random(20261207);
        std::map<MatchingWay, int> ran;
        for (int round = 0; round < 4000; ++round) {
            const QString text = randomText(random, round % 50 == 0 ? 400 : 30);
            const FindReplaceSets sets = randomSets(random, text);
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue; // a character this encoding cannot hold: not a text of this file
            std::vector<char> expectedMatched;
            std::vector<qint64> expectedReplacements;
            const QString expected =
                referenceApply(text, sets, expectedMatched, &expectedReplacements);
            // Every other round the text is handed over, so the engine may work in place; every
            // other pair of rounds, the changes are followed.
            const PreparedSets prepared(sets, limits);
            const bool traced = round % 4 < 2;
            const ReplacementOutcome outcome =
                round % 2 ? prepared.apply(*input, traced)
                          : prepared.apply(EncodedText(QByteArray(input->bytes().constData(),
                                                                  input->bytes().size()),
                                                       encoding),
                                           traced);
            const QString actual = outcome.text.toString();
            if (actual != expected || outcome.matched != expectedMatched ||
                outcome.replacements != expectedReplacements)
                QFAIL(qPrintable(roundText(round, text, sets).toHtmlEscaped()));
            QCOMPARE(outcome.representable, bool(EncodedText::fromString(expected, encoding)));
            if (outcome.representable)
                QCOMPARE(outcome.text.encoding(), encoding);
            if (traced && outcome.changed &&
                changesInCharacters(outcome) != referenceChanges(text, sets)) {
                QString description = roundText(round, text, sets);
                description += "\nengine:    " + describe(changesInCharacters(outcome));
                description += "\nreference: " + describe(referenceChanges(text, sets));
                QFAIL(qPrintable(description));
            }
            if (traced && !outcome.changed)
                QVERIFY(outcome.changes->spans.empty());
            ++ran[outcome.way];
            // A way forced runs wherever the sets allow it; elsewhere the plain way does.
            if (limits.forcedWay)
                QVERIFY(outcome.way == *limits.forcedWay || outcome.way == MatchingWay::Chain);
        }
        if (limits.forcedWay)
            QVERIFY2(
                ran[*limits.forcedWay] > 10,
                qPrintable(
                    QStringLiteral("the way forced ran %1 times").arg(ran[*limits.forcedWay])));
        if (limits.forcedWay == MatchingWay::Chain)
            QCOMPARE(ran.size(), size_t(1));
    }

    // A text without line ends is divided wherever a unit stands that no set holds (a space,
    // a comma): with many sets, chained ones and ones of whole words among them, the result
    // is still the reference's.
    void textsWithoutLineEndsAreDividedAtUnitsNoSetHolds_data()
    {
        wholeWordsAgreeWithTheReference_data();
    }

    void textsWithoutLineEndsAreDividedAtUnitsNoSetHolds()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        const QStringList pieces = {"ab", "ba", "a", "b", " ", ",", "\u00E9", "x", "\U0001F600"};
        QRandomGenerator random(9122026);
        for (int round = 0; round < 1500; ++round) {
            QString text = start;
            for (int i = random.bounded(200); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            FindReplaceSets sets;
            for (int i = random.bounded(6, 14); i > 0; --i) {
                const QString find = pieces[random.bounded(4)] + pieces[random.bounded(4)];
                // Often what an earlier set put in, so that sets chain.
                const QString replace = !sets.isEmpty() && random.bounded(3) == 0
                                            ? sets.last().find
                                            : pieces[random.bounded(int(pieces.size()))];
                sets.append({find, replace, random.bounded(3) == 0});
            }
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<char> matched;
            const QString expected = referenceApply(text, sets, matched);
            const ReplacementOutcome outcome = PreparedSets(sets).apply(*input, round % 2);
            if (outcome.text.toString() != expected || outcome.matched != matched)
                QFAIL(qPrintable(roundText(round, text, sets).toHtmlEscaped()));
            if (round % 2 && outcome.changed &&
                changesInCharacters(outcome) != referenceChanges(text, sets))
                QFAIL(qPrintable("changes: " + roundText(round, text, sets).toHtmlEscaped()));
        }
    }

    // Sets that cannot make or unmake each other's find texts (each find text bracketed, some
    // with a lead, the replacements of other units, some holding their own find text, all shorter,
    // all longer or mixed) are applied in one pass: the chain's result, counts and changes, in
    // every encoding, worked in place or not. Now and then one set does interact (its
    // replacement could end a find text, holds another, or deletes): the chain is kept.
    void setsThatCannotInteractGiveTheChainsResult_data()
    {
        wholeWordsAgreeWithTheReference_data();
    }

    void setsThatCannotInteractGiveTheChainsResult()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        const QStringList inner = {"a", "b", "ab", "é", "😀"};
        const QStringList other = {"X", "YZ", "-", " ", "Ç", "😁", "[Q"};
        // Each way sets interact, at its plainest, among sets that do not.
        const QList<std::pair<QString, FindReplaceSets>> plain = {
            {"[[a]b]", {{"[a]", ""}, {"[x]", "Y"}, {"[b]", "X"}}},
            {"[b[b]", {{"[b]", "a]"}, {"[x]", "Y"}, {"[ba]", "X"}}},
            {"[b]", {{"[b]", "Q[a]"}, {"[x]", "Y"}, {"[a]", "X"}}},
            {"[x]b]", {{"[x]", "Q["}, {"[y]", "Y"}, {"[b]", "X"}}},
            {"[ab]", {{"b]", "Y"}, {"[ab", "X"}}},
            {"[b[a]", {{"[a]", "X"}, {"[b[a]", "Y"}}},
            {"[a]]", {{"[a]", "X"}, {"[a]]", "Y"}}},
            // and one that does not, where "[" also stands inside a find text
            {"[a[c] [a[b] [[c]", {{"[a[b]", "X"}, {"[c]", "Y"}}},
            // Whole words beside an earlier set's replacement, and beside a later one's.
            {"[a][b] [b][a]", {{"[a]", "X"}, {"[b]", "Y", true}}},
            {"[a][b] [b][a] [a]-", {{"[a]", "-", true}, {"[b]", "X"}}},
            {"[b][a][b]", {{"[a]", "😀", true}, {"[b]", "é"}}},
        };
        for (auto [text, sets] : plain) {
            for (const char* filler : {"(aa)", "(bb)", "(ab)", "(ba)"}) // enough for the automaton
                sets.append(FindReplaceSet{filler, "-"});
            std::vector<char> matched;
            const auto input = EncodedText::fromString(start + text, encoding);
            QCOMPARE(PreparedSets(sets).apply(*input).text.toString(),
                     referenceApply(start + text, sets, matched));
        }
        QRandomGenerator random(8122027);
        int texts = 0;
        int changedTexts = 0;
        for (int round = 0; round < 3000; ++round) {
            FindReplaceSets sets;
            // Every other four rounds some find texts have a lead, so that "[" begins find
            // texts and stands inside others: they are found by the automaton, not in order.
            const bool leads = round % 8 >= 4;
            for (int i = random.bounded(9, 30); i > 0; --i) {
                QString find = leads && random.bounded(2) ? "x[" : "[";
                for (int j = random.bounded(1, 4); j > 0; --j)
                    find += inner[random.bounded(int(inner.size()))];
                sets.append({find + "]", {}});
            }
            const int sizes = random.bounded(3); // 0: shorter, 1: longer, 2: either
            for (FindReplaceSet& set : sets) {
                set.replace = other[random.bounded(int(other.size()))];
                if (sizes == 1 || (sizes == 2 && random.bounded(2)))
                    set.replace =
                        random.bounded(2) ? set.replace + set.find + "X" : set.replace.repeated(9);
                set.wholeWords = random.bounded(3) == 0;
                if (random.bounded(12) == 0) {
                    const QString another = sets[random.bounded(int(sets.size()))].find;
                    const QStringList interacting = {QString(), "a]", "X" + another + "X"};
                    set.replace = interacting[random.bounded(3)];
                }
            }
            QString text = start;
            for (int i = random.bounded(120); i > 0; --i) {
                text += random.bounded(3) ? sets[random.bounded(int(sets.size()))].find
                                          : inner[random.bounded(int(inner.size()))] + "] [";
            }
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<char> matched;
            std::vector<qint64> replacements;
            const QString expected = referenceApply(text, sets, matched, &replacements);
            const bool traced = round % 2;
            const PreparedSets prepared(sets);
            const ReplacementOutcome outcome =
                round % 4 < 2 ? prepared.apply(*input, traced)
                              : prepared.apply(EncodedText(QByteArray(input->bytes().constData(),
                                                                      input->bytes().size()),
                                                           encoding),
                                               traced);
            if (outcome.text.toString() != expected || outcome.matched != matched ||
                outcome.replacements != replacements)
                QFAIL(qPrintable(roundText(round, text, sets).toHtmlEscaped()));
            if (traced && outcome.changed &&
                changesInCharacters(outcome) != referenceChanges(text, sets))
                QFAIL(qPrintable("changes: " + roundText(round, text, sets).toHtmlEscaped()));
            changedTexts += outcome.changed;
            ++texts;
        }
        QVERIFY(changedTexts > texts / 2);
    }

    // Sets of whole words, among others, on texts of letters, digits, "_", combining marks,
    // non-Latin scripts and characters beyond 16 bits, in every encoding, with the changes
    // followed, in every way of matching: as the reference does it.
    void wholeWordsAgreeWithTheReference_data() { addEncodingRows(); }

    void wholeWordsAgreeWithTheReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        const QStringList pieces = {"a",      "ab",     "b",      "1",          "_",
                                    " ",      "-",      ".",      "\u00E9",     "\u0301",
                                    "\u0161", "\u00B2", "\u00B5", "\u0416",     "\u4E2D",
                                    "\u00A0", "\n",     "ba",     "\U0001D400", "\u0660"};
        const QStringList usable = piecesHeldBy(pieces, encoding);
        const auto randomPieces = [&](QRandomGenerator& random, int most) {
            return ::randomPieces(random, usable, most);
        };
        QRandomGenerator random(20261208);
        int wholeWordReplacements = 0;
        for (int round = 0; round < 3000; ++round) {
            const QString text = start + randomPieces(random, 40);
            FindReplaceSets sets;
            for (int i = random.bounded(1, round % 2 ? 6 : 14); i > 0; --i) {
                QString find = randomPieces(random, 2);
                if (find.isEmpty() || random.bounded(2))
                    find = usable[random.bounded(int(usable.size()))];
                sets.append({find, randomPieces(random, 2), random.bounded(4) != 0});
            }
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<char> expectedMatched;
            std::vector<qint64> expectedReplacements;
            const QString expected =
                referenceApply(text, sets, expectedMatched, &expectedReplacements);
            for (const auto& [wayName, limits] : MatchingWays) {
                const ReplacementOutcome outcome = PreparedSets(sets, limits).apply(*input, true);
                const QString failure = QString(wayName) + ": " + roundText(round, text, sets);
                if (outcome.text.toString() != expected || outcome.matched != expectedMatched ||
                    outcome.replacements != expectedReplacements)
                    QFAIL(qPrintable(failure.toHtmlEscaped()));
                if (outcome.changed && changesInCharacters(outcome) != referenceChanges(text, sets))
                    QFAIL(qPrintable("changes, " + failure.toHtmlEscaped()));
            }
            for (qsizetype i = 0; i < sets.size(); ++i)
                wholeWordReplacements +=
                    sets[i].wholeWords ? int(expectedReplacements[size_t(i)]) : 0;
        }
        QVERIFY(wholeWordReplacements > 100);
    }

    void wholeWordsAreWordsInEveryScript()
    {
        const auto replaced = [](const QString& text, const QString& find, Encoding encoding) {
            return apply(text, encoding, {{find, "X", true}}).text.toString();
        };
        for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE}) {
            QCOMPARE(
                replaced("PyObject_GetAttr PyObject_GetAttrString", "PyObject_GetAttr", encoding),
                QStringLiteral("X PyObject_GetAttrString"));
            QCOMPARE(replaced("<Python.h> Python, Python3 _Python", "Python", encoding),
                     QStringLiteral("<X.h> X, Python3 _Python"));
            QCOMPARE(replaced("cafe\u0301 cafe", "cafe", encoding),
                     QStringLiteral("cafe\u0301 X")); // a combining mark is part of the word
            QCOMPARE(replaced("\u0416\u0416 \u0416", "\u0416", encoding),
                     QStringLiteral("\u0416\u0416 X"));
            QCOMPARE(replaced("a\U0001D400 a", "a", encoding), QStringLiteral("a\U0001D400 X"));
        }
        // Byte 9A is a letter (š) in Windows-1252; byte B2 (²) is no digit.
        QCOMPARE(replaced("ab\u0161 ab\u00B2", "ab", Encoding::Windows1252),
                 QStringLiteral("ab\u0161 X\u00B2"));
        // Not whole words: every occurrence, as before.
        QCOMPARE(apply("ab abc", Encoding::Utf8, {{"ab", "X"}}).text.toString(),
                 QStringLiteral("X Xc"));
    }

    // One set over a text of its own: replaced in the text's own buffer, shrinking or growing.
    void singleSetWorksInPlace()
    {
        QRandomGenerator random(99);
        for (int round = 0; round < 3000; ++round) {
            // Whole words every other round, with room around the words: their occurrences
            // are noted first, where they are few.
            const bool wholeWords = round % 2;
            const QString text = randomText(random, 60) + (wholeWords ? QString(200, '.') : "");
            FindReplaceSets sets = randomSets(random, text).mid(0, 1);
            if (!sets.isEmpty())
                sets[0].wholeWords = wholeWords;
            const Encoding encoding = round % 3 ? Encoding::Utf8 : Encoding::Utf16BE;
            QByteArray bytes = EncodedText::fromString(text, encoding)->bytes();
            bytes.detach();
            const char* buffer = bytes.constData();
            std::vector<char> expectedMatched;
            std::vector<qint64> replacements;
            const QString expected = referenceApply(text, sets, expectedMatched, &replacements);
            const ReplacementOutcome outcome =
                applySets(EncodedText(std::move(bytes), encoding), sets);
            QCOMPARE(outcome.text.toString(), expected);
            QCOMPARE(outcome.matched, expectedMatched);
            const auto encodedSize = [&](const QString& piece) {
                return encode(piece, encoding)->size();
            };
            if (!sets.isEmpty() && !sets[0].find.isEmpty() &&
                encodedSize(sets[0].replace) <= encodedSize(sets[0].find) &&
                (!wholeWords || replacements[0] <= 3))
                QCOMPARE(outcome.text.bytes().constData(), buffer);
        }
        // Many occurrences of a growing replacement take the copying way; same result.
        const QString many = QString(5000, 'a');
        QCOMPARE(applySets(*EncodedText::fromString(many, Encoding::Utf8), {{"a", "bb"}})
                     .text.toString(),
                 QString(10000, 'b'));
    }

    // Sets prepared once serve many texts, of every encoding, as a run uses them.
    void preparedSetsServeManyTexts()
    {
        QRandomGenerator random(42);
        const Encoding encodings[] = {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE,
                                      Encoding::Windows1252};
        for (int round = 0; round < 50; ++round) {
            const FindReplaceSets sets = randomSets(random, randomText(random, 30));
            const PreparedSets prepared(sets);
            for (int file = 0; file < 20; ++file) {
                const QString text = randomText(random, 30);
                const auto input = EncodedText::fromString(text, encodings[random.bounded(4)]);
                if (!input)
                    continue;
                std::vector<char> expectedMatched;
                const QString expected = referenceApply(text, sets, expectedMatched);
                const ReplacementOutcome outcome = prepared.apply(*input);
                QCOMPARE(outcome.text.toString(), expected);
                QCOMPARE(outcome.matched, expectedMatched);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestReplacement)
#include "TestReplacement.moc"
