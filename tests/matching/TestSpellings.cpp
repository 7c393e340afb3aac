#include "matching/ChangeMap.h"
#include "matching/PreparedSets.h"
#include "matching/SpellingSearch.h"
#include "matching/Spellings.h"
#include "testsupport/RandomSets.h"
#include "testsupport/ReferenceReplacement.h"

#include <QRandomGenerator>
#include <QTest>

namespace
{

std::u32string characters(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

QString fromCharacters(const std::u32string& text, size_t from, size_t length)
{
    QString piece;
    for (size_t i = from; i < from + length; ++i)
        piece += characterText(text[i]);
    return piece;
}

bool hasMark(const FindReplaceSet& set)
{
    return set.ignoreCase || set.keepCase || set.allSpellings;
}

bool sameIgnoringCase(const std::u32string& text, size_t at, const std::u32string& find)
{
    if (at + find.size() > text.size())
        return false;
    for (size_t i = 0; i < find.size(); ++i) {
        if (QChar::toCaseFolded(text[at + i]) != QChar::toCaseFolded(find[i]))
            return false;
    }
    return true;
}

// A marked set over a text, character by character as its definition says: at each place,
// a spelling with its case as typed first, then (ignoring case) one whatever its case, each
// in the order of the spellings; whole words when marked; then on after it, or one
// character on.
QString referenceSpellings(const QString& input, const FindReplaceSet& set, qint64& count)
{
    const std::u32string text = characters(input);
    std::vector<std::pair<std::u32string, QString>> forms;
    for (const Spelling& spelling : spellingsOf(set)) {
        if (!spelling.find.isEmpty())
            forms.emplace_back(characters(spelling.find), spelling.replace);
    }
    const auto standsAlone = [&](size_t begin, size_t end) {
        return !set.wholeWords || ((begin == 0 || !referenceWordCharacter(text[begin - 1])) &&
                                   (end == text.size() || !referenceWordCharacter(text[end])));
    };
    const bool ignoreCase = set.ignoresCase();
    QString out;
    size_t place = 0;
    size_t copied = 0;
    while (place < text.size()) {
        std::optional<std::pair<size_t, QString>> taken;
        for (const bool ignoring : {false, true}) {
            for (const auto& [find, replace] : forms) {
                if (taken || (ignoring && !ignoreCase))
                    break;
                const bool found = ignoring ? sameIgnoringCase(text, place, find)
                                            : text.compare(place, find.size(), find) == 0 &&
                                                  place + find.size() <= text.size();
                if (found && standsAlone(place, place + find.size())) {
                    const QString original = fromCharacters(text, place, find.size());
                    taken.emplace(place + find.size(),
                                  set.keepCase ? inCaseOf(replace, original) : replace);
                }
            }
        }
        if (!taken) {
            ++place;
            continue;
        }
        out += fromCharacters(text, copied, place - copied) + taken->second;
        place = copied = taken->first;
        ++count;
    }
    return out + fromCharacters(text, copied, text.size() - copied);
}

// The sets one after the other, plain ones as the reference replaces them.
QString referenceWithMarks(const QString& text, const FindReplaceSets& sets,
                           std::vector<qint64>& replacements)
{
    QString current = text;
    replacements.assign(size_t(sets.size()), 0);
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (hasMark(sets[i]) && !sets[i].find.isEmpty()) {
            current = referenceSpellings(current, sets[i], replacements[size_t(i)]);
        } else {
            std::vector<char> matched;
            std::vector<qint64> counts;
            current = referenceApply(current, {sets[i]}, matched, &counts);
            replacements[size_t(i)] = counts[0];
        }
    }
    return current;
}

} // namespace

// Sets that find every spelling of their find text: ignore case, keep case, all spellings.
class TestSpellings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifiersAreSplitIntoWords()
    {
        const QList<std::pair<QString, QStringList>> split = {
            {"user_id", {"user", "id"}},
            {"USER_ID", {"USER", "ID"}},
            {"userId", {"user", "Id"}},
            {"UserId", {"User", "Id"}},
            {"user-id", {"user", "id"}},
            {"HTTPServer", {"HTTP", "Server"}},
            {"getHTTPEvent", {"get", "HTTP", "Event"}},
            {"parse2Html", {"parse2", "Html"}},
            {"colour", {"colour"}},
            {"E", {"E"}},
            {"", {}},
            {"_id", {}},
            {"user__id", {}},
            {"user-", {}},
            {"user id", {}},
            {"e.b", {}}};
        // The same table with letters beyond ASCII (é is lower case, É upper), and with a
        // text of one lower-case ASCII word, which is taken whole.
        const auto accented = [](QString text) {
            return text.replace(u'e', u'\u00e9').replace(u'E', u'\u00c9');
        };
        for (const auto& [text, words] : split) {
            QCOMPARE(identifierWords(text), words);
            QStringList accentedWords;
            for (const QString& word : words)
                accentedWords << accented(word);
            QCOMPARE(identifierWords(accented(text)), accentedWords);
        }
        QCOMPARE(identifierWords(QString::fromUtf8("stra\u00dfeName")),
                 QStringList({QString::fromUtf8("stra\u00dfe"), "Name"}));
    }

    void howASetFoundATextIsTold()
    {
        FindReplaceSet set{"user_id", "account_id"};
        set.allSpellings = true;
        QCOMPARE(howFound(set, "user-id"), "as kebab-case");
        QCOMPARE(howFound(set, "USER_ID"), "as SCREAMING_SNAKE_CASE");
        set.ignoreCase = true;
        QCOMPARE(howFound(set, "uSER-ID"), "as kebab-case, ignoring case");
        set = {"HTTPServer", "WebHost"};
        set.allSpellings = true;
        QCOMPARE(howFound(set, "HTTPServer"), "");
        QCOMPARE(howFound(set, "httpServer"), "as camelCase");
        set = {"colour", "color"};
        QCOMPARE(howFound(set, "colour"), "");
        set.ignoreCase = true;
        QCOMPARE(howFound(set, "cOLOUR"), "ignoring case");
        QCOMPARE(howFound(set, "colour"), "");
        set.keepCase = true;
        QCOMPARE(howFound(set, "Colour"), "ignoring case, put in Title case");
        QCOMPARE(howFound(set, "cOLOUR"), "ignoring case, put in as typed (its case mixed)");
    }

    void everySpellingHasItsReplacement()
    {
        const auto spellings = [](const FindReplaceSet& set) {
            QStringList pairs;
            for (const Spelling& spelling : spellingsOf(set))
                pairs << spelling.find + ">" + spelling.replace;
            return pairs;
        };
        FindReplaceSet set{"user_id", "account_id"};
        set.allSpellings = true;
        QCOMPARE(spellings(set),
                 QStringList({"user_id>account_id", "USER_ID>ACCOUNT_ID", "userId>accountId",
                              "UserId>AccountId", "user-id>account-id"}));
        set = {"HTTPServer", "WebHost"};
        set.allSpellings = true;
        QCOMPARE(spellings(set),
                 QStringList({"HTTPServer>WebHost", "http_server>web_host", "HTTP_SERVER>WEB_HOST",
                              "httpServer>webHost", "HttpServer>WebHost", "http-server>web-host"}));
        // One word, or a replace text that is no identifier: the find text as typed only.
        set = {"colour", "color_name"};
        set.allSpellings = true;
        QCOMPARE(spellings(set), QStringList({"colour>color_name"}));
        set = {"user_id", "the account"};
        set.allSpellings = true;
        QCOMPARE(spellings(set), QStringList({"user_id>the account"}));
    }

    void theReplacementTakesTheCaseOfWhatItReplaces()
    {
        QCOMPARE(inCaseOf("Color", "colour"), QStringLiteral("color"));
        QCOMPARE(inCaseOf("color", "COLOUR"), QStringLiteral("COLOR"));
        QCOMPARE(inCaseOf("color", "Colour"), QStringLiteral("Color"));
        QCOMPARE(inCaseOf("new york", "C"), QStringLiteral("New york"));
        QCOMPARE(inCaseOf("coLor", "cOLOUR"), QStringLiteral("coLor"));
        QCOMPARE(inCaseOf("coLor", "42"), QStringLiteral("coLor"));
        QCOMPARE(inCaseOf("stra\u00DFe", "ROAD"), QStringLiteral("STRASSE"));
        QCOMPARE(inCaseOf("\u00E9t\u00E9", "Summer"), QStringLiteral("\u00C9t\u00E9"));
    }

    // Simple case folding, one character to one: what it leaves out is told in the README.
    void caseIsFoldedOneCharacterToOne()
    {
        QCOMPARE(foldCase(U'\u212A'), U'k'); // the Kelvin sign
        QCOMPARE(foldCase(U'\u017F'), U's'); // long s
        QCOMPARE(foldCase(U'\u00DF'), U'\u00DF');
        QCOMPARE(foldCase(U'\U00010400'), U'\U00010428');
        FindReplaceSet set{"strasse", "road"};
        set.ignoreCase = true;
        const auto applied = [&](const QString& text) {
            return applySets(*EncodedText::fromString(text, Encoding::Utf8), {set}).text.toString();
        };
        QCOMPARE(applied("STRASSE Stra\u00DFe \u017Ftrasse"),
                 QStringLiteral("road Stra\u00DFe road"));
    }

    // A text is read a window at a time: however small the windows, the occurrences are
    // those of the whole text read at once.
    void windowsFindWhatTheWholeTextFinds()
    {
        QRandomGenerator random(812);
        const QStringList pieces = {"a",          "A",      "b",      "_", " ",
                                    "\u00E9",     "\u00C9", "\u212A", "k", "\U00010400",
                                    "\U00010428", "ab",     "AB"};
        for (int round = 0; round < 600; ++round) {
            QString text;
            for (int i = random.bounded(60); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            // "aba" overlaps itself: a window must not begin inside an occurrence.
            FindReplaceSet set{
                QStringList({"ab", "a_b", "k", "\u00E9a", "\U00010428", "aba"})[random.bounded(6)],
                "x_y"};
            set.ignoreCase = random.bounded(2);
            set.keepCase = random.bounded(3) == 0;
            set.allSpellings = random.bounded(2);
            set.wholeWords = random.bounded(3) == 0;
            const SpellingMatcher matcher(set);
            for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16BE}) {
                const QByteArray bytes = EncodedText::fromString(text, encoding)->bytes();
                const auto occurrencesIn = [&]<typename Unit>(size_t window, Unit) {
                    const units::View<Unit> units(reinterpret_cast<const Unit*>(bytes.constData()),
                                                  size_t(bytes.size()) / sizeof(Unit));
                    QList<std::tuple<size_t, size_t, size_t, int>> found;
                    matching::SpellingScratch scratch;
                    const auto accept = [&](size_t begin, size_t end) {
                        return !set.wholeWords || words::standsAlone(units, begin, end, encoding);
                    };
                    matching::findSpellings(
                        units, encoding, matcher, accept,
                        [&](size_t begin, size_t end, const SpellingMatcher::Occurrence& o) {
                            found.append({begin, end, o.spelling, int(o.caseForm)});
                        },
                        scratch, window);
                    return found;
                };
                for (const size_t window : {1, 2, 3, 5, 8}) {
                    const bool same =
                        encoding == Encoding::Utf8
                            ? occurrencesIn(window, quint8()) == occurrencesIn(1 << 20, quint8())
                            : occurrencesIn(window, quint16()) == occurrencesIn(1 << 20, quint16());
                    if (!same)
                        QFAIL(qPrintable(QString("window %1: ").arg(window) +
                                         roundText(round, text, {set})));
                }
            }
        }
    }

    // Random texts of cased letters in several scripts, characters beyond 16 bits, digits,
    // "_" and "-", with sets of random marks among plain ones, in every encoding, with their
    // changes followed: as the reference gives them, and every change can be left out.
    void marksAgreeWithTheReference_data() { addEncodingRows(); }

    void marksAgreeWithTheReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        const QStringList pieces = {
            "a",      "A",      "b",      "B",  "ab", "_",          "-",         " ",      "\u00E9",
            "\u00C9", "\u00DF", "\u017F", "s",  "S",  "k",          "\u212A",    "\u03A3", "\u03C3",
            "\u03C2", "1",      "\u0301", "\n", "Ab", "\U00010400", "\U00010428"};
        const QStringList usable = piecesHeldBy(pieces, encoding);
        const auto randomPieces = [&](QRandomGenerator& random, int most) {
            return ::randomPieces(random, usable, most);
        };
        QRandomGenerator random(20261209);
        qint64 markedReplacements = 0;
        for (int round = 0; round < 5000; ++round) {
            const QString text = start + randomPieces(random, 40);
            FindReplaceSets sets;
            for (int i = random.bounded(1, round % 2 ? 5 : 12); i > 0; --i) {
                QString find = randomPieces(random, 3);
                if (find.isEmpty())
                    find = usable[random.bounded(int(usable.size()))];
                if (round % 3 == 0) // identifiers, for all spellings
                    find = QStringList({"a_b", "aB", "A_B", "a-b", "Ab_a"})[random.bounded(5)];
                FindReplaceSet set{find, randomPieces(random, 3)};
                if (round % 3 == 0)
                    set.replace = QStringList({"x_y", "xY", "", "k1_s"})[random.bounded(4)];
                set.wholeWords = random.bounded(4) == 0;
                set.ignoreCase = random.bounded(2);
                set.keepCase = random.bounded(3) == 0;
                set.allSpellings = random.bounded(3) == 0;
                sets.append(set);
            }
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<qint64> expectedReplacements;
            const QString expected = referenceWithMarks(text, sets, expectedReplacements);
            const auto& [wayName, limits] = MatchingWays[round % MatchingWays.size()];
            const ReplacementOutcome outcome = PreparedSets(sets, limits).apply(*input, true);
            if (outcome.text.toString() != expected || outcome.replacements != expectedReplacements)
                QFAIL(qPrintable(wayName + (": " + roundText(round, text, sets).toHtmlEscaped()) +
                                 " expected " + expected.toHtmlEscaped() + " got " +
                                 outcome.text.toString().toHtmlEscaped()));
            if (outcome.changed) {
                // Every change left out gives back the text as it was.
                ChangeMap shown;
                const std::vector<char> all(outcome.changes->spans.size(), 1);
                const EncodedText back =
                    leaveOutChanges(outcome.text, *outcome.changes, all, shown);
                if (back.toString() != text)
                    QFAIL(qPrintable("changes: " + roundText(round, text, sets).toHtmlEscaped()));
            }
            for (qsizetype i = 0; i < sets.size(); ++i)
                markedReplacements += hasMark(sets[i]) ? expectedReplacements[size_t(i)] : 0;
        }
        QVERIFY(markedReplacements > 300);
    }

    // Find texts longer than those compared where they may begin, in texts of near matches
    // (the find text's pieces over and over, in any case, some cut short).
    void longFindTextsAgreeWithTheReference_data() { addEncodingRows(); }

    void longFindTextsAgreeWithTheReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        const QStringList usable =
            piecesHeldBy({"a", "A", "b", "ſ", "s", "k", "K", "Σ", "𐐀", "_", " "}, encoding);
        QRandomGenerator random(20261210);
        qint64 replacements = 0;
        for (int round = 0; round < 300; ++round) {
            const QString piece = randomPieces(random, usable, 2) + usable[random.bounded(3)];
            const QString find = piece.repeated(random.bounded(10, 40)) +
                                 (round % 2 ? QStringLiteral("_") + piece : QString());
            QString text = start;
            for (int near = random.bounded(1, 6); near > 0; --near) {
                QString copy = find.left(random.bounded(int(find.size())) + find.size() / 2);
                if (copy.back().isHighSurrogate())
                    copy.chop(1); // whole characters: the reference reads no half of one
                text += random.bounded(2) ? copy.toUpper() : copy;
                text += randomPieces(random, usable, 2);
            }
            FindReplaceSet set{find, "x_y"};
            set.wholeWords = random.bounded(3) == 0;
            set.ignoreCase = random.bounded(2);
            set.keepCase = random.bounded(3) == 0;
            set.allSpellings = random.bounded(2);
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<qint64> expectedReplacements;
            const QString expected = referenceWithMarks(text, {set}, expectedReplacements);
            const auto& [wayName, limits] = MatchingWays[round % MatchingWays.size()];
            const ReplacementOutcome outcome = PreparedSets({set}, limits).apply(*input);
            if (outcome.text.toString() != expected)
                QFAIL(qPrintable(wayName + (": " + roundText(round, text, {set}).toHtmlEscaped()) +
                                 " expected " + expected.toHtmlEscaped() + " got " +
                                 outcome.text.toString().toHtmlEscaped()));
            replacements += expectedReplacements[0];
        }
        QVERIFY(replacements > 100);
    }
};

QTEST_GUILESS_MAIN(TestSpellings)
#include "TestSpellings.moc"
