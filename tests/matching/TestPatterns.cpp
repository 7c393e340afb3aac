#include "matching/ChangeMap.h"
#include "matching/PatternMatcher.h"
#include "matching/PreparedSets.h"
#include "testsupport/RandomSets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace
{

// Python's re, for the syntax both share, on the text decoded: each case's pattern (flags
// given), replacement (in Python's form) and text, and what re.sub gives.
const char* PythonReference = R"(
import json, re, sys
cases = json.load(sys.stdin)
out = []
for case in cases:
    flags = re.IGNORECASE if case["ignoreCase"] else 0
    try:
        out.append(re.sub(case["pattern"], case["replace"], case["text"], flags=flags))
    except re.error:
        out.append(None)
json.dump(out, sys.stdout)
)";

struct Case {
    QString pattern;
    QString replace; // ours
    QString pythonReplace;
    QString text;
    bool ignoreCase = false;
};

QStringList referenceOf(const QList<Case>& cases)
{
    QJsonArray array;
    for (const Case& c : cases)
        array.append(QJsonObject{{"pattern", c.pattern},
                                 {"replace", c.pythonReplace},
                                 {"text", c.text},
                                 {"ignoreCase", c.ignoreCase}});
    QProcess python;
    python.start("python3", {"-c", PythonReference});
    python.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return {};
    QStringList results;
    for (const QJsonValue value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        results << (value.isNull() ? QString() : value.toString());
    return results;
}

// Pieces of patterns both syntaxes read alike, and the replace texts in both forms.
const QStringList PatternPieces = {
    "a",    "b",      "A",      "\u00E9",     ".",     "a*",  "b+",    "a?", "[ab]",
    "[^a]", "\\d",    "\\w",    "\\s",        "(a|b)", "(b)", "x*",    "^",  "$",
    "\\n",  "(?:ab)", "a{1,2}", "\U0001F600", "\\b",   "a??", "(?=b)", "b*?"};
const QList<std::pair<QString, QString>> Replacements = {
    {"x", "x"},  {"", ""},      {"$0", "\\g<0>"},     {"<$1>", "<\\g<1>>"},
    {"$$", "$"}, {"\\n", "\n"}, {"${1}y", "\\g<1>y"}, {"\\t$0\\\\", "\t\\g<0>\\\\"}};
const QStringList TextPieces = {"a", "b", "A",  "B",    "ab", "\u00E9",     "\u00C9",
                                "1", " ", "\n", "\r\n", "_",  "\U0001F600", "x"};

} // namespace

// Sets of a regular expression: the same replacements as Python's re, in every encoding, the
// file's other bytes kept; patterns that cannot be used are refused with the library's words.
class TestPatterns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patternsAgreeWithPython_data() { addEncodingRows(); }

    void patternsAgreeWithPython()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        QRandomGenerator random(20261210);
        QList<Case> cases;
        const QStringList textPieces = piecesHeldBy(TextPieces, encoding);
        for (int round = 0; round < 1500; ++round) {
            Case c;
            for (int i = random.bounded(1, 4); i > 0; --i)
                c.pattern += PatternPieces[random.bounded(int(PatternPieces.size()))];
            // A replacement with a group only where the pattern has one.
            const bool grouped = c.pattern.contains("(a|b)") || c.pattern.contains("(b)");
            const auto& [ours, python] = Replacements[random.bounded(grouped ? 8 : 6)];
            c.replace = ours;
            c.pythonReplace = python;
            // A byte-order mark is a character of the text, as perl reads it decoded.
            c.text = start + randomPieces(random, textPieces, 12);
            c.ignoreCase = random.bounded(3) == 0;
            cases << c;
        }
        const QStringList expected = referenceOf(cases);
        QCOMPARE(expected.size(), cases.size());
        int changed = 0;
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // A pattern Python does not read; an empty file, left alone as perl -pi leaves it.
            if (expected[i].isNull() || c.text.isEmpty() || c.text == start)
                continue;
            FindReplaceSet set{c.pattern, c.replace};
            set.regex = true;
            set.ignoreCase = c.ignoreCase;
            QVERIFY2(!patternProblem(set), qPrintable(c.pattern));
            const auto input = EncodedText::fromString(c.text, encoding);
            const ReplacementOutcome outcome = PreparedSets({set}).apply(*input, true);
            if (outcome.text.toString() != expected[i])
                QFAIL(qPrintable(QStringLiteral("pattern %1 replace %2%3 text %4: expected %5 "
                                                "got %6")
                                     .arg(c.pattern, c.replace, c.ignoreCase ? " (i)" : "",
                                          c.text.toHtmlEscaped(), expected[i].toHtmlEscaped(),
                                          outcome.text.toString().toHtmlEscaped())));
            if (outcome.changed) {
                ++changed;
                ChangeMap shown;
                const std::vector<char> all(outcome.changes->spans.size(), 1);
                QCOMPARE(leaveOutChanges(outcome.text, *outcome.changes, all, shown).toString(),
                         c.text);
            }
        }
        QVERIFY2(changed > 300, qPrintable(QString::number(changed)));
    }

    // The README's examples: a rename keeping a group, a change across two lines, a date
    // reordered; whole words and keep case with a pattern.
    void theExamplesOfTheReadme()
    {
        const auto applied = [](FindReplaceSet set, const QString& text) {
            set.regex = true;
            return PreparedSets({set})
                .apply(*EncodedText::fromString(text, Encoding::Utf8))
                .text.toString();
        };
        QCOMPARE(applied({"get_(\\w+)", "fetch_$1"}, "get_name(); get_id;"),
                 "fetch_name(); fetch_id;");
        QCOMPARE(applied({"end\\r?\\nbegin", "end\\nbegin"}, "end\r\nbegin\n"), "end\nbegin\n");
        QCOMPARE(applied({"(?<y>\\d{4})-(\\d\\d)-(\\d\\d)", "$3.$2.${y}"}, "on 2026-12-10."),
                 "on 10.12.2026.");
        FindReplaceSet words{"cat\\w*", "dog"};
        words.wholeWords = true;
        QCOMPARE(applied(words, "cats concat cat"), "dog concat dog");
        FindReplaceSet keeping{"colou?r", "hue"};
        keeping.keepCase = true;
        QCOMPARE(applied(keeping, "Colour COLOR color"), "Hue HUE hue");
    }

    // A pattern that does not compile, a group that is not there, or All Spellings with it.
    void unusablePatternsAreNamed()
    {
        const auto problem = [](FindReplaceSet set) {
            set.regex = true;
            return patternProblem(set).value_or(QString());
        };
        QCOMPARE(problem({"(a", "x"}), "missing closing parenthesis at character 3");
        QCOMPARE(problem({"(a)", "$2"}), "the replace text puts in group 2, and the pattern has 1");
        QCOMPARE(problem({"(a)", "${name}"}),
                 "the replace text names a group \"name\" that the pattern does not have");
        QCOMPARE(problem({"a", "${1"}), "the replace text has \"${\" with no \"}\" at character 1");
        FindReplaceSet spelling{"user_id", "x"};
        spelling.allSpellings = true;
        QCOMPARE(problem(spelling), "a regular expression does not go with All Spellings");
        QVERIFY(problem({"a", "b"}).isEmpty());
    }

    // A pattern that backtracks without end on a text stops at the limit: that text is left
    // as it was, and no time is lost on it.
    void aPatternThatBacktracksForEverIsStopped()
    {
        FindReplaceSet set{"(a+)+b", "x"};
        set.regex = true;
        const QString text = QString(10'000'000, u'a');
        QVERIFY_THROWS_EXCEPTION(
            PatternTooCostly,
            PreparedSets({set}).apply(*EncodedText::fromString(text, Encoding::Utf8)));
    }
};

QTEST_GUILESS_MAIN(TestPatterns)
#include "TestPatterns.moc"
