/*
 * Checks reading and writing of find-and-replace sets files against real files in a temporary
 * folder. It covers the exact bytes saveSetsToFile writes, how readSetsFile splits lines, reads
 * marks and older encodings, and which lines it reports as cut. The load helper writes raw bytes
 * and reads them back, so most cases put input bytes and expected sets side by side. Other cases
 * drive loadSetsFromFile, loadSetsFromChosenFiles and saveSetsToChosenFile through a FakePlatform.
 * Every prompt those calls show must be queued on it beforehand, in the order the calls show them.
 */
#include "matching/Spellings.h"
#include "sets/SetList.h"
#include "sets/SetsFile.h"
#include "support/Failure.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QTemporaryDir>
#include <QTest>

using Sets = FindReplaceSets;

class TestSetsFile : public TestWithFolder
{
    Q_OBJECT

private:
    // Writes the bytes under one fixed name and reads them back, so each call replaces the
    // previous file; only the sets are returned, and the list of cut lines is dropped.
    Sets load(const QByteArray& bytes, const QString& separator)
    {
        writeBytes(path("sets.txt"), bytes);
        return readSetsFile(path("sets.txt"), separator).sets;
    }

private Q_SLOTS:
    void savedSetsAreExactBytesAndLoadBack()
    {
        FakePlatform platform;
        // Covers a plain set, an empty find, both texts empty, non-ASCII letters and a no-break
        // space, to show each is written unchanged.
        const Sets sets = {{"a", "b"},
                           {"", "x"},
                           {"", ""},
                           {"gr\u00FC\u00DF", "\u20AC"},
                           {"1\u00A0000", "\u00A0"}};
        saveSetsToFile(platform, path("saved.txt"), sets);
        // Each line is find, comma, replace and CRLF in UTF-8 with no byte order mark; the literal
        // is split before 000 because a hex escape would otherwise swallow the following digits.
        QCOMPARE(readBytes(path("saved.txt")),
                 QByteArray("a,b\r\n,x\r\n,\r\ngr\xC3\xBC\xC3\x9F,\xE2\x82\xAC\r\n1\xC2\xA0"
                            "000,\xC2\xA0\r\n"));
        // Reading back with the same separator gives an equal list, empty texts included.
        QCOMPARE(readSetsFile(path("saved.txt"), ",").sets, sets);

        // An empty list still writes a file, of zero bytes, and asks nothing.
        saveSetsToFile(platform, path("none.txt"), {});
        QCOMPARE(QFileInfo(path("none.txt")).size(), 0);
        QVERIFY(platform.prompts.isEmpty());
    }

    // A set of whole words keeps its mark in a sets file, in a form earlier files never had;
    // a file without such sets is written as before.
    void wholeWordsLoadBackFromASetsFile()
    {
        FakePlatform platform;
        const Sets sets = {{"Python", "Snake", true}, {"colour", "color"}};
        saveSetsToFile(platform, path("words.txt"), sets);
        // The mark goes in a third piece; the unmarked set keeps only two pieces, so a file with
        // no marked sets has no third pieces at all.
        QCOMPARE(readBytes(path("words.txt")),
                 QByteArray("Python,Snake,#whole-words\r\ncolour,color\r\n"));
        QCOMPARE(readSetsFile(path("words.txt"), ",").sets, sets);
        // Only the exact piece #whole-words marks a set: the c;d line lacks the #, and the e;f
        // line has a fourth piece, so both load unmarked.
        QCOMPARE(load("a;b;#whole-words\nc;d;whole-words\ne;f;#whole-words;x", ";"),
                 (Sets{{"a", "b", true}, {"c", "d"}, {"e", "f"}}));
    }

    // Every mark of a set, divided by spaces in the third piece; a piece with anything but
    // marks is no marks.
    void marksLoadBackFromASetsFile()
    {
        FakePlatform platform;
        FindReplaceSet marked{"user_id", "account_id", true};
        marked.keepCase = marked.allSpellings = true;
        FindReplaceSet ignoring{"colour", "color"};
        ignoring.ignoreCase = true;
        FindReplaceSet someSpellings{"max_min", "min_max"};
        someSpellings.allSpellings = true;
        // Leaving screaming, kebab and flat out of the kinds makes the save write one #no- mark
        // for each kind left out, after #all-spellings.
        someSpellings.spellingKinds = *spellingKindsFrom("snake,camel,pascal");
        const Sets sets = {marked, ignoring, {"a", "b"}, someSpellings};
        saveSetsToFile(platform, path("marks.txt"), sets);
        // Several marks share the third piece, joined by single spaces; a set with no marks gets
        // no third piece.
        QCOMPARE(readBytes(path("marks.txt")),
                 QByteArray("user_id,account_id,#whole-words #keep-case #all-spellings\r\n"
                            "colour,color,#ignore-case\r\na,b\r\n"
                            "max_min,min_max,#all-spellings #no-screaming #no-kebab #no-flat\r\n"));
        QCOMPARE(readSetsFile(path("marks.txt"), ",").sets, sets);
        // Marks are matched with case, so #Ignore-Case spoils the whole first piece and neither of
        // its marks is taken; a trailing space spoils the second line's piece the same way.
        writeBytes(path("misspelt.txt"), "a,b,#keep-case #Ignore-Case\nc,d,#keep-case \n");
        const SetsFileContent misspelt = readSetsFile(path("misspelt.txt"), ",");
        QCOMPARE(misspelt.sets, (Sets{{"a", "b"}, {"c", "d"}}));
        // linesCut holds 1-based numbers of the lines whose extra piece was not taken as marks.
        QCOMPARE(misspelt.linesCut, (QList<qsizetype>{1, 2}));
    }

    // A line whose regular expression cannot be used: the file is not loaded, the line named.
    void aPatternThatDoesNotCompileIsNamed()
    {
        writeBytes(path("patterns.txt"), "a+,b,#regex\n(x,y,#regex\n");
        try {
            readSetsFile(path("patterns.txt"), ",");
            QFAIL("loaded");
        } catch (const Failure& failure) {
            // Only the start is compared, so any text after the engine's message does not fail the
            // test.
            QVERIFY2(failure.description().startsWith("Line 2 of the sets file \"" +
                                                      path("patterns.txt") +
                                                      "\" has a regular expression that cannot "
                                                      "be used (missing closing parenthesis at "
                                                      "character 3)"),
                     qPrintable(failure.description()));
        }
    }

    void linesAreSplitAtEverySeparatorWithoutTrimming()
    {
        // A third piece that is not a mark is dropped; empty and space-only lines are skipped.
        QCOMPARE(load("a;b;c\n\n   \nd;e", ";"), (Sets{{"a", "b"}, {"d", "e"}}));
        // A separator may be several characters long, and CRLF ends a line.
        QCOMPARE(load("x::y\r\n", "::"), (Sets{{"x", "y"}}));
        // Pieces keep their spaces: nothing is trimmed around the separator.
        QCOMPARE(load("a , b", ","), (Sets{{"a ", " b"}}));
        // A lone CR is not a line end; it is dropped, leaving a,bc,d, whose third piece d is
        // ignored.
        QCOMPARE(load("a,b\rc,d", ","), (Sets{{"a", "bc"}}));
        // A tab is ordinary text, and an empty find is kept.
        QCOMPARE(load("\t,tab\n,empty find", ","), (Sets{{"\t", "tab"}, {"", "empty find"}}));
        QCOMPARE(load("", ","), Sets());
    }

    // A line with more pieces than a set takes loads as before, but is named, so that a
    // replace text cut at a separator it holds, or a mark misspelt, is seen.
    void linesWithPiecesLeftOutAreNamed()
    {
        writeBytes(path("cut.txt"), "x,1,000\nok,fine\na,b,#Whole-Words\nc,d,#whole-words \n"
                                    "e,f,#whole-words\ng,h,#whole-words,more\n");
        const SetsFileContent file = readSetsFile(path("cut.txt"), ",");
        QCOMPARE(
            file.sets,
            (Sets{
                {"x", "1"}, {"ok", "fine"}, {"a", "b"}, {"c", "d"}, {"e", "f", true}, {"g", "h"}}));
        QCOMPARE(file.linesCut, (QList<qsizetype>{1, 3, 4, 6}));

        FakePlatform platform;
        SetList list;
        platform.expectMessage();
        // loadSetsFromFile still appends every set, then shows one message with no icon listing
        // the cut lines.
        loadSetsFromFile(platform, path("cut.txt"), list, ",");
        QCOMPARE(list.sets(), file.sets);
        const FakePlatform::Prompt told = platform.messages().first();
        QCOMPARE(told.icon, MessageIcon::None);
        QVERIFY2(told.text.startsWith("Lines 1, 3, 4, 6 of the sets file \"" + path("cut.txt") +
                                      "\" hold more than a find text and a replace text divided "
                                      "by \",\""),
                 qPrintable(told.text));
        // A file whose lines all fit tells nothing.
        writeBytes(path("fits.txt"), "a,b\nc,d,#whole-words\n");
        // Clearing the record lets the check below see only prompts from this second load.
        platform.prompts.clear();
        loadSetsFromFile(platform, path("fits.txt"), list, ",");
        QVERIFY(platform.prompts.isEmpty());
    }

    void encodingsOfOlderFilesLoad()
    {
        // Bytes that are not valid UTF-8 load here as Latin-1, 0xE9 as é and 0xA0 as a no-break
        // space; the literal is split before 000 for the hex escape.
        QCOMPARE(load("caf\xE9,coffee\r\n1\xA0"
                      "000,\xA0",
                      ","),
                 (Sets{{"caf\u00E9", "coffee"},
                       {"1\u00A0"
                        "000",
                        "\u00A0"}}));
        // A UTF-16 little-endian byte order mark is honoured; the explicit length 12 keeps the
        // embedded NULs in the QByteArray.
        QCOMPARE(load(QByteArray("\xFF\xFE"
                                 "a\0,\0b\0\r\0\n\0",
                                 12),
                      ","),
                 (Sets{{"a", "b"}}));
        // A UTF-8 byte order mark is dropped rather than read into the first find.
        QCOMPARE(load("\xEF\xBB\xBF"
                      "a,b",
                      ","),
                 (Sets{{"a", "b"}}));
        // A NUL in a sets file is a character, not a sign of UTF-16.
        QCOMPARE(load(QByteArray("\0=>N\r\n", 6), "=>"), (Sets{{QString(QChar(0)), "N"}}));
    }

    void lineWithoutTheSeparatorAddsNothingAndSaysWhere()
    {
        FakePlatform platform;
        SetList list;
        // A set added before the load shows that a failing file leaves earlier sets in place and
        // adds none of its own.
        list.appendSet({"kept", ""});
        writeBytes(path("wrong.txt"), "a;b\nc;d\n");
        try {
            loadSetsFromFile(platform, path("wrong.txt"), list, ",");
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains(path("wrong.txt")));
            QVERIFY(failure.description().contains("Line 1"));
            QVERIFY(failure.description().contains("\",\""));
        }
        QCOMPARE(list.sets(), (Sets{{"kept", ""}}));
    }

    void missingFileSaysSoAndLoadingTwiceDoublesTheSets()
    {
        FakePlatform platform;
        platform.expectMessage();
        SetList list;
        loadSetsFromFile(platform, path("missing.txt"), list, ",");
        // A missing file is told in a message box without throwing, so the loads after it still
        // run.
        QCOMPARE(platform.messages()[0].text, QStringLiteral("File not found"));
        writeBytes(path("two.txt"), "a,1\nb,2\n");
        loadSetsFromFile(platform, path("two.txt"), list, ",");
        loadSetsFromFile(platform, path("two.txt"), list, ",");
        // Each load appends without looking for duplicates, so two loads of one file list its sets
        // twice.
        QCOMPARE(list.sets(), (Sets{{"a", "1"}, {"b", "2"}, {"a", "1"}, {"b", "2"}}));
    }

    void severalFilesAskForASeparatorEach()
    {
        writeBytes(path("1.txt"), "one,1");
        writeBytes(path("2.txt"), "two,2");
        writeBytes(path("3.txt"), "three;3");
        FakePlatform platform;
        platform.expectOpenFiles({m_dir.path() + "/", {"1.txt", "2.txt", "3.txt"}});
        platform.expectInput(",");
        // An empty answer skips 2.txt entirely, while 3.txt gets its own separator, so each file
        // is asked for once and in order.
        platform.expectInput("");
        platform.expectInput(";");
        SetList list;
        loadSetsFromChosenFiles(platform, list);
        QCOMPARE(list.sets(), (Sets{{"one", "1"}, {"three", "3"}}));
        // The open dialog comes first, then one separator question per file.
        const auto dialog = platform.prompts[0];
        QCOMPARE(dialog.title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QVERIFY(dialog.multipleSelection);
        const auto question = platform.prompts[1];
        QCOMPARE(question.text, QStringLiteral("Enter separating character that divides the "
                                               "find what and the replace with:"));
        QCOMPARE(question.defaultAnswer, QStringLiteral(","));
    }

    void aFailingFileIsReportedAndTheNextOneStillLoads()
    {
        writeBytes(path("bad.txt"), "no separator here");
        writeBytes(path("good.txt"), "g,h");
        FakePlatform platform;
        platform.expectOpenFiles({m_dir.path(), {"bad.txt", "good.txt"}});
        platform.expectInput(",");
        // bad.txt has no comma, so its failure is shown as a message box before good.txt's
        // separator is asked for.
        platform.expectMessage();
        platform.expectInput(",");
        SetList list;
        loadSetsFromChosenFiles(platform, list);
        QVERIFY(platform.messages()[0].text.contains(
            "in Tallowmere11/7/2013.Form1.PushButton7_Click at line 136\r\r"));
        QCOMPARE(list.sets(), (Sets{{"g", "h"}}));

        // An empty folder with a full path also opens a file; the empty separator answer then adds
        // nothing, so the count stays 1.
        platform.expectOpenFiles({"", {path("good.txt")}});
        platform.expectInput("");
        loadSetsFromChosenFiles(platform, list);
        QCOMPARE(list.count(), 1);
    }

    // A set holding the separator would load back as another set: refused, nothing written.
    void aListThatWouldNotLoadBackIsNotSaved()
    {
        writeBytes(path("kept.txt"), "old");
        FakePlatform platform;
        SetList list;
        // Sets 2 and 3 both hold a comma; the message begins with set 2, and since the check comes
        // before any dialog, only one prompt is recorded.
        list.appendSets({{"ok", "fine"}, {"Smith, John", "John Smith"}, {"1,000", "1000"}});
        platform.expectMessage();
        saveSetsToChosenFile(platform, list); // no file dialog
        const auto box = platform.messages().value(0);
        QVERIFY2(box.text.startsWith("The set \"Smith, John\" to \"John Smith\" (set 2) holds a "
                                     "comma"),
                 qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("Tallowmere"));
        QCOMPARE(platform.prompts.size(), 1);

        // saveSetsToFile itself refuses a comma in a replace and a line break in a find, throwing
        // before it writes, so kept.txt keeps its bytes.
        QVERIFY_THROWS_EXCEPTION(Failure,
                                 saveSetsToFile(platform, path("kept.txt"), {{"a", "b,c"}}));
        QVERIFY_THROWS_EXCEPTION(Failure,
                                 saveSetsToFile(platform, path("kept.txt"), {{"a\nb", "c"}}));
        QCOMPARE(readBytes(path("kept.txt")), QByteArray("old"));
    }

    void overwritingAsksFirst()
    {
        writeBytes(path("existing.txt"), "old");
        FakePlatform platform;
        SetList list;
        list.appendSet({"a", "b"});
        platform.expectSaveFile(path("existing.txt"));
        // Answering No leaves the existing file untouched.
        platform.expectMessage(MessageAnswer::No);
        saveSetsToChosenFile(platform, list);
        QCOMPARE(readBytes(path("existing.txt")), QByteArray("old"));
        const auto question = platform.messages()[0];
        QCOMPARE(question.text,
                 "Are you sure you wish to overwrite " + path("existing.txt") + " ?");
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(question.icon, MessageIcon::None);
        // prompts[0] is the save dialog, since it comes before the overwrite question.
        QCOMPARE(platform.prompts[0].title, QStringLiteral("Save"));
        QCOMPARE(platform.prompts[0].filters[0].description, QStringLiteral("Text Files (*.txt)"));

        platform.expectSaveFile(path("existing.txt"));
        platform.expectMessage(MessageAnswer::Yes);
        saveSetsToChosenFile(platform, list);
        QCOMPARE(readBytes(path("existing.txt")), QByteArray("a,b\r\n"));

        // An empty path from the dialog saves nothing and asks nothing; with no message queued,
        // any prompt would fail the test.
        platform.expectSaveFile("");
        saveSetsToChosenFile(platform, list);

        platform.expectSaveFile(path("no/such/folder/x.txt"));
        platform.expectMessage();
        saveSetsToChosenFile(platform, list);
        QVERIFY(platform.messages().last().text.contains("PushButton8_Click at line 112\r\r"));
    }
};

QTEST_GUILESS_MAIN(TestSetsFile)
#include "TestSetsFile.moc"
