#include "matching/ChangeMap.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "results/ReviewModel.h"
#include "results/ReviewWindow.h"
#include "results/TextPreview.h"
#include "sets/SetList.h"
#include "sets/SetsFile.h"
#include "shell/Conventions.h"
#include "shell/WindowPointer.h"
#include "testsupport/MainWindowTest.h"
#include "testsupport/RenameTree.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

// The review of all changes, driven by the keys a person presses: what it lists and counts,
// moving through the changes, leaving them out one by one and by filter, and saving what
// both windows show.
class TestReviewWindow : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }

    // A row per changed file, then one per change with its line's number and the line as
    // it was and is; unchanged, binary and refused files are only counted.
    void everyChangeIsListedUnderItsFile()
    {
        ReviewWindow* review =
            runAndReview({{"colour", "color"}}, {{"a.txt", "x colour y\r\nline two colour\n"},
                                                 {"b.txt", "nothing here"},
                                                 {"c.bin", QByteArray("colour\0", 7)},
                                                 {"d.txt", "colour"}});
        QCOMPARE(shownRows(review), QStringList({
                                        path("a.txt") + "  (2 changes)",
                                        "line 1: x [colour \u2192 color] y",
                                        "line 2: line two [colour \u2192 color]",
                                        path("d.txt") + "  (1 change)",
                                        "line 1: [colour \u2192 color]",
                                    }));
        // A screen reader hears a row as a sentence.
        QCOMPARE(QAccessible::queryAccessibleInterface(control<QListView>(*review, "list"))
                     ->child(2)
                     ->text(QAccessible::Name),
                 QStringLiteral("a.txt line 2: colour, replaced by color"));
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("change 1 of 3, file 1 of 2, 0 left out"));
        // A screen reader reads the position line's text; the buttons are the house's.
        QCOMPARE(QAccessible::queryAccessibleInterface(control<QLabel>(*review, "positionLabel"))
                     ->text(QAccessible::Name),
                 control<QLabel>(*review, "positionLabel")->text());
        QCOMPARE(control<QPushButton>(*review, "saveButton")->font(), buttonFont());
        QCOMPARE(control<QPushButton>(*review, "leaveOutShownButton")->font(), buttonFont());
        QTest::mouseMove(control<QPushButton>(*review, "closeButton"));
        QCOMPARE(control<WindowPointer>(*review, "pointer")->state(), WindowPointer::State::Hand);
        const QString totals = control<QPlainTextEdit>(*review, "totals")->toPlainText();
        for (const char* line :
             {"Files listed: 4", "Changed: 2", "Unchanged: 1", "Binary: 1", "Refused: 0",
              "Changes: 3, 0 left out", "set 1 (colour to color): 3 replacements in 2 files"})
            QVERIFY2(totals.contains(QLatin1String(line)), qPrintable(totals));
    }

    // Sets that act on one another, and one that matched nothing, are named in the totals.
    void theTotalsNameChainsAndDeadSets()
    {
        ReviewWindow* review = runAndReview(
            {{"cat", "dog"}, {"do", "DO"}, {"absent", "x"}, {"", "x"}}, {{"a.txt", "cat"}});
        const QString totals = control<QPlainTextEdit>(*review, "totals")->toPlainText();
        QVERIFY2(totals.contains("set 2 changes what set 1 put in"), qPrintable(totals));
        QVERIFY2(
            totals.contains("Sets that matched nothing:\nset 3 (absent to x) matched nothing\n\n"),
            qPrintable(totals));
        // An empty find text is found in every text, as the backups log says, and replaces
        // nothing.
        QVERIFY2(totals.contains("set 4 ( to x): found in every text, but replaces nothing"),
                 qPrintable(totals));
        QVERIFY(readBytes(path("backups.log")).contains(" -  was replace to x"));
    }

    // The renames of a source tree, every spelling of each name, loaded from a sets file and
    // saved from the review: exactly the tree expected, as the batch command gives it.
    void aTreeIsRenamedInEverySpelling()
    {
        writeBytes(path("renames.sets"), RenameTree::setsFile());
        const FindReplaceSets sets = readSetsFile(path("renames.sets"), ",").sets;
        ReviewWindow* review = runAndReview(sets, RenameTree::before());
        QVERIFY(review);
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        const QMap<QString, QByteArray> after = RenameTree::after();
        for (auto it = after.begin(); it != after.end(); ++it)
            QCOMPARE(readBytes(path(it.key())), it.value());
    }

    // Sets of a regular expression from a sets file, reviewed and saved from the windows: a
    // rename keeping a group, a change across two lines, a date reordered, every encoding kept.
    void patternsChangeATreeFromTheWindows()
    {
        writeBytes(path("patterns.sets"), "get_(\\w+),fetch_$1,#regex #whole-words\n"
                                          "end\\r?\\nbegin,end begin,#regex\n"
                                          "(\\d{4})-(\\d\\d)-(\\d\\d),$3.$2.$1,#regex\n");
        const FindReplaceSets sets = readSetsFile(path("patterns.sets"), ",").sets;
        const QByteArray utf16 =
            EncodedText::fromString(u"\uFEFFget_x; forget_y\r\n", Encoding::Utf16LE)->bytes();
        ReviewWindow* review = runAndReview(sets, {{"src/a.c", "get_name(); end\r\nbegin\r\n"},
                                                   {"src/b.txt", "caf\xE9 2026-12-10\n"},
                                                   {"src/c.txt", utf16}});
        QVERIFY(review);
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("src/a.c")), "fetch_name(); end begin\r\n");
        QCOMPARE(readBytes(path("src/b.txt")), "caf\xE9 10.12.2026\n");
        QCOMPARE(
            readBytes(path("src/c.txt")),
            EncodedText::fromString(u"\uFEFFfetch_x; forget_y\r\n", Encoding::Utf16LE)->bytes());
    }

    // A set that finds other spellings has each spelling it found counted, over all files.
    void theTotalsCountEachSpellingFound()
    {
        FindReplaceSet rename{"mbed_tls", "wolf_ssl"};
        rename.allSpellings = true;
        ReviewWindow* review =
            runAndReview({rename}, {{"a.c", "mbedTLS mbedtls MbedTLS\n"}, {"b.c", "mbedtls"}});
        const QString totals = control<QPlainTextEdit>(*review, "totals")->toPlainText();
        QVERIFY2(totals.contains("Spellings found:\nset 1 (mbed_tls to wolf_ssl): mbedtls 2, "
                                 "MbedTLS 1, mbedTLS 1\n"),
                 qPrintable(totals));
    }

    // F3 and Shift+F3 go from change to change across files, passing over file rows; Home,
    // End and the arrows move as in any list; the position follows; Enter shows the change
    // in the results window's preview.
    void keysMoveThroughEveryChange()
    {
        ReviewWindow* review =
            runAndReview({{"a", "b"}}, {{"1.txt", "a a"}, {"2.txt", "none"}, {"3.txt", "xa"}});
        QListView* list = control<QListView>(*review, "list");
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("change 2 of 3, file 1 of 2, 0 left out"));
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(list->currentIndex().row(), 4);
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("change 3 of 3, file 2 of 2, 0 left out"));
        QTest::keyClick(list, Qt::Key_F3); // stays at the last
        QCOMPARE(list->currentIndex().row(), 4);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(list->currentIndex().row(), 2);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("3 changes, file 1 of 2, 0 left out"));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 4);
        QCOMPARE(control<TextPreview>(*review, "context")->currentChange(), 0);
        QCOMPARE(control<TextPreview>(*review, "context")->toPlainText(), QStringLiteral("xb"));

        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        ResultsWindow* results = m_form->results();
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("b b"));
        QCOMPARE(control<TextPreview>(*results, "preview")->currentChange(), 1);
    }

    // Space leaves out the marked change, or on a file row all of the file's, and takes them
    // back; the results window shows the same, and "Save Results" here writes what both show.
    void spaceLeavesOutAndSaveWritesWhatIsShown()
    {
        ReviewWindow* review =
            runAndReview({{"a", "b"}}, {{"1.txt", "a a a"}, {"2.txt", "a"}, {"3.txt", "aa"}});
        QListView* list = control<QListView>(*review, "list");
        QTest::keyClick(list, Qt::Key_F3); // the second change of 1.txt
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(control<ReviewModel>(*review, "model")
                     ->index(2)
                     .data(ReviewModel::LeftOutRole)
                     .toBool(),
                 true);
        QCOMPARE(control<ReviewModel>(*review, "model")
                     ->index(2)
                     .data(Qt::AccessibleTextRole)
                     .toString(),
                 QStringLiteral("1.txt line 1: a, replaced by b, left out"));
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("change 2 of 6, file 1 of 3, 1 left out"));
        QCOMPARE(control<TextPreview>(*m_form->results(), "preview")->toPlainText(),
                 QStringLiteral("b a b"));
        QCOMPARE(control<ReviewModel>(*review, "model")
                     ->index(0)
                     .data(ReviewModel::CountsRole)
                     .toString(),
                 QStringLiteral("3 changes, 1 left out"));
        // 2.txt's file row: all of it out, then back, then out again.
        const int fileRow = control<ReviewModel>(*review, "model")->rowOf({1, -1});
        list->setCurrentIndex(control<ReviewModel>(*review, "model")->index(fileRow));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(control<ReviewModel>(*review, "model")
                    ->index(fileRow)
                    .data(ReviewModel::LeftOutRole)
                    .toBool());
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!control<ReviewModel>(*review, "model")
                     ->index(fileRow + 1)
                     .data(ReviewModel::LeftOutRole)
                     .toBool());
        QTest::keyClick(list, Qt::Key_Space);
        // The results window left out the same: its first file shows "b a b".
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("1.txt")), QByteArray("b a b"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("a"));
        QCOMPARE(readBytes(path("3.txt")), QByteArray("bb"));
        // Taken back in the results window's preview: the review shows it. (Escape closes the
        // review.)
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Escape);
        QVERIFY(!review->isVisible());
        ResultsWindow* results = m_form->results();
        results->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(results));
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(0, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        QVERIFY(!control<ReviewModel>(*review, "model")
                     ->index(2)
                     .data(ReviewModel::LeftOutRole)
                     .toBool());
    }

    // Ctrl+F goes to the filter; paths narrow by the file list's patterns, text by the old or
    // the new line (also across what a change replaced); "Leave Out Shown" and "Take Back
    // Shown" act on the rows shown only.
    void theFilterNarrowsAndDecidesForWhatItShows()
    {
        ReviewWindow* review =
            runAndReview({{"colour", "color"}}, {{"src/a.c", "int colour;\nred colour\n"},
                                                 {"src/b.h", "colour"},
                                                 {"doc/c.txt", "colour"}});
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(control<QLineEdit>(*review, "filterBox")->hasFocus());
        QTest::keyClicks(control<QLineEdit>(*review, "filterBox"), "src/");
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QVERIFY(control<QListView>(*review, "list")->hasFocus());
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(), 5);
        QVERIFY2(control<QLabel>(*review, "positionLabel")
                     ->text()
                     .endsWith("; the filter shows 3 changes"),
                 qPrintable(control<QLabel>(*review, "positionLabel")->text()));

        control<QComboBox>(*review, "filterKind")->setCurrentIndex(1); // lines holding
        control<QLineEdit>(*review, "filterBox")
            ->setText("red colour"); // only the old line holds it
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QCOMPARE(shownRows(review), QStringList({path("src/a.c") + "  (2 changes)",
                                                 "line 2: red [colour \u2192 color]"}));
        QTest::keyClick(control<QPushButton>(*review, "leaveOutShownButton"), Qt::Key_Space);
        control<QLineEdit>(*review, "filterBox")->setText("int color"); // only the new line
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(), 2);
        control<QLineEdit>(*review, "filterBox")->clear();
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(), 7);
        QCOMPARE(m_form->resultsModel().leftOutCount(1), 1); // src/a.c

        control<QComboBox>(*review, "filterKind")->setCurrentIndex(0);
        control<QLineEdit>(*review, "filterBox")->setText("*.h; *.txt");
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QTest::keyClick(control<QPushButton>(*review, "leaveOutShownButton"), Qt::Key_Space);
        QTest::keyClick(control<QPushButton>(*review, "takeBackShownButton"), Qt::Key_Space);
        QTest::keyClick(control<QPushButton>(*review, "leaveOutShownButton"), Qt::Key_Space);
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(readBytes(path("src/a.c")), QByteArray("int color;\nred colour\n"));
        QCOMPARE(readBytes(path("src/b.h")), QByteArray("colour"));
        QCOMPARE(readBytes(path("doc/c.txt")), QByteArray("colour"));
    }

    // A row shows its change in the line as the save would write it, the other changes of
    // the line as they are taken or left out; "Lines holding" matches the whole line as the
    // file holds it or as the save would write it, never a mix.
    void aRowShowsItsLineAsTheSaveWritesIt()
    {
        const QByteArray longLine = "MARKER " + QByteArray(200, '.') + " curl\n";
        ReviewWindow* review =
            runAndReview({{"curl", "kurl"}}, {{"a.txt", "see curl/curl here\n" + longLine}});
        const auto filter = [&](const QString& text) {
            control<QComboBox>(*review, "filterKind")->setCurrentIndex(1); // lines holding
            control<QLineEdit>(*review, "filterBox")->setText(text);
            QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
            return control<ReviewModel>(*review, "model")->rowCount();
        };
        QCOMPARE(filter("see curl/curl"), 3);
        QCOMPARE(filter("see kurl/kurl"), 3);
        QCOMPARE(filter("MARKER"), 2);
        QCOMPARE(filter("see curl/kurl"), 0);
        QCOMPARE(filter(""), 4);

        control<QListView>(*review, "list")
            ->setCurrentIndex(control<ReviewModel>(*review, "model")->index(1));
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Space);
        QCOMPARE(shownRows(review).mid(1, 2),
                 QStringList({"line 1: see [curl \u2192 kurl]/kurl here",
                              "line 1: see curl/[curl \u2192 kurl] here"}));
        QCOMPARE(filter("see curl/kurl"), 3);
        QCOMPARE(filter("see curl/curl"), 3);
        QCOMPARE(filter("see kurl/kurl"), 0);
        QCOMPARE(filter(""), 4);
        // Taken back, the other row of the line shows it again.
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Space);
        QCOMPARE(control<ReviewModel>(*review, "model")->index(2).data().toString(),
                 QStringLiteral("line 1: see kurl/[curl \u2192 kurl] here"));
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Space);
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(readBytes(path("a.txt")),
                 "see curl/kurl here\n" + QByteArray(longLine).replace("curl", "kurl"));
    }

    // The same in UTF-16 and Windows-1252, with CR LF and lone CR line ends: a line is found
    // whole, and only its own changes are shown.
    void linesHoldingReadsEveryEncodingAndLineEnd()
    {
        const QString text = QStringLiteral("first curl\r\nsee curl/curl \u00e9t\u00e9\rlast curl");
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : text)
            utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
        ReviewWindow* review = runAndReview(
            {{"curl", "kurl"}}, {{"utf16.txt", utf16}, {"cp1252.txt", text.toLatin1()}});
        control<QComboBox>(*review, "filterKind")->setCurrentIndex(1);
        for (const QString& holding : {QStringLiteral("see curl/curl \u00e9t\u00e9"),
                                       QStringLiteral("see kurl/kurl \u00e9t\u00e9")}) {
            control<QLineEdit>(*review, "filterBox")->setText(holding);
            QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
            QCOMPARE(shownRows(review),
                     QStringList({path("cp1252.txt") + "  (4 changes)",
                                  "line 2: see [curl \u2192 kurl]/kurl \u00e9t\u00e9",
                                  "line 2: see kurl/[curl \u2192 kurl] \u00e9t\u00e9",
                                  path("utf16.txt") + "  (4 changes)",
                                  "line 2: see [curl \u2192 kurl]/kurl \u00e9t\u00e9",
                                  "line 2: see kurl/[curl \u2192 kurl] \u00e9t\u00e9"}));
        }
    }

    // One count of changes everywhere: a replacement that put in what was there is no change
    // (no row, no highlight), but it is told of with the replacements; a file whose changes
    // were too many to follow counts them all the same, and says why Space leaves none out.
    void oneCountOfChangesEverywhere()
    {
        const QByteArray many = QByteArray("a ").repeated(qsizetype(MaxChangeSpans) + 1);
        ReviewWindow* review = runAndReview(
            {FindReplaceSet{.find = "foo", .replace = "Foo", .ignoreCase = true}, {"a", "b"}},
            {{"1.txt", "Foo foo"}, {"2.txt", many}});
        QCOMPARE(shownRows(review),
                 QStringList({path("1.txt") + "  (1 change)", "line 1: Foo [foo \u2192 Foo]",
                              path("2.txt") + "  (1,000,001 changes, too many to show one "
                                              "by one)"}));
        QCOMPARE(control<QLabel>(*review, "positionLabel")->text(),
                 QStringLiteral("change 1 of 1,000,002, file 1 of 2, 0 left out"));
        const QString totals = control<QPlainTextEdit>(*review, "totals")->toPlainText();
        QVERIFY2(totals.contains("Changes: 1,000,002, 0 left out\n"
                                 "Replacements: 1,000,003, 1 of them changed nothing\n"),
                 qPrintable(totals));
        ResultsWindow* results = m_form->results();
        QCOMPARE(control<QTreeView>(*results, "resultList")
                     ->model()
                     ->index(0, 0)
                     .data(Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("<p style='white-space:pre'>2 replacements, 1 of them changed "
                                "nothing: foo to Foo (2).</p>"));
        QCOMPARE(control<TextPreview>(*results, "preview")->changes()->spans.size(), size_t(1));

        control<QListView>(*review, "list")
            ->setCurrentIndex(control<ReviewModel>(*review, "model")->index(2));
        m_platform->expectMessage();
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Space);
        QVERIFY2(m_platform->messages().last().text.contains(
                     "The 1,000,001 changes of \"" + path("2.txt") +
                     "\" are too many to show one by one, so they cannot be left out one by one"),
                 qPrintable(m_platform->messages().last().text));
        QCOMPARE(m_form->resultsModel().leftOutCount(1), 0);

        // A filter typed for this run does not stay, unapplied, for the next.
        control<QComboBox>(*review, "filterKind")->setCurrentIndex(1);
        control<QLineEdit>(*review, "filterBox")->setText("Foo");
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(), 2);
        m_form->results()->goBack();
        start();
        QVERIFY(QTest::qWaitForWindowActive(m_form->results()));
        QTest::keyClick(m_form->results(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(control<QLineEdit>(*review, "filterBox")->text(), QString());
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(), 3);
    }

    // A rename across a tree, with changes left out through both filters, saves exactly what
    // the review showed, as git sees it.
    void aReviewedRenameSavesWhatItShowed()
    {
        const QMap<QString, QByteArray> tree = {
            {"tree/docs/a.md", "See Curl at https://curl.se/curl\nCurl is curl\n"},
            {"tree/src/b.c", "curl_init(); // curl\nconst char* home = \"http://x/curl\";\n"},
            {"tree/src/c.py", "CURL = 1\n"}};
        for (auto file = tree.begin(); file != tree.end(); ++file)
            writeBytes(path(file.key()), file.value());
        git(path("tree"), {"init", "-q"});
        git(path("tree"), {"add", "-A"});
        git(path("tree"), {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "t"});
        ReviewWindow* review = runAndReview(
            {FindReplaceSet{.find = "curl", .replace = "kurl", .keepCase = true}}, tree);
        QCOMPARE(control<ReviewModel>(*review, "model")->changeCount(), 9);
        control<QComboBox>(*review, "filterKind")->setCurrentIndex(1);
        control<QLineEdit>(*review, "filterBox")->setText("http");
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QCOMPARE(control<ReviewModel>(*review, "model")->rowCount(),
                 6); // the URLs' lines, as they were
        QTest::keyClick(control<QPushButton>(*review, "leaveOutShownButton"), Qt::Key_Space);
        control<QComboBox>(*review, "filterKind")->setCurrentIndex(0);
        control<QLineEdit>(*review, "filterBox")->setText("*.md");
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        QTest::keyClick(control<QPushButton>(*review, "leaveOutShownButton"), Qt::Key_Space);
        control<QLineEdit>(*review, "filterBox")->clear();
        QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
        m_platform->expectMessage();
        QTest::keyClick(control<QPushButton>(*review, "saveButton"), Qt::Key_Space);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(git(path("tree"), {"diff", "--name-only"}), QByteArray("src/b.c\nsrc/c.py\n"));
        const QByteArray diff = git(path("tree"), {"diff", "-U0", "--no-color"});
        QVERIFY2(diff.contains("\n-curl_init(); // curl\n+kurl_init(); // kurl\n") &&
                     diff.contains("\n-CURL = 1\n+KURL = 1\n") && diff.count("\n+") == 4,
                 diff.constData());
    }

    // Its own window: resizable, and where it was left when opened again, in a new run too.
    void theWindowKeepsItsPlaceAndFollowsANewRun()
    {
        ReviewWindow* review = runAndReview({{"a", "b"}}, {{"1.txt", "a"}});
        QVERIFY(!(review->windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
        review->resize(700, 500);
        QTest::keyClick(control<QListView>(*review, "list"), Qt::Key_Escape);
        m_form->results()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form->results()));
        QTest::keyClick(m_form->results(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(review->isVisible());
        QCOMPARE(review->size(), QSize(700, 500));
        // Back, and a new run: the review lists the new run's changes.
        m_form->results()->goBack();
        QVERIFY(!review->isVisible());
        addFiles({{"2.txt", "aaa"}});
        start();
        QVERIFY(QTest::qWaitForWindowActive(m_form->results()));
        QTest::keyClick(m_form->results(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(control<ReviewModel>(*review, "model")->changeCount(), 4);
    }

private:
    ReviewWindow* runAndReview(const FindReplaceSets& sets, const QMap<QString, QByteArray>& files)
    {
        for (const QString& name : files.keys())
            QDir().mkpath(QFileInfo(path(name)).path());
        m_form->setList().appendSets(sets);
        addFiles(files);
        start();
        ResultsWindow* results = m_form->results();
        if (!QTest::qWaitForWindowActive(results))
            return nullptr;
        // The keys a person presses: Ctrl+R in the results window.
        QTest::keyClick(results, Qt::Key_R, Qt::ControlModifier);
        ReviewWindow* review = results->reviewWindow();
        if (review && !QTest::qWaitForWindowExposed(review))
            return nullptr;
        return review;
    }

    static QStringList shownRows(ReviewWindow* review)
    {
        QStringList rows;
        for (int row = 0; row < control<ReviewModel>(*review, "model")->rowCount(); ++row)
            rows << control<ReviewModel>(*review, "model")->index(row).data().toString();
        return rows;
    }
};

QTEST_MAIN(TestReviewWindow)
#include "TestReviewWindow.moc"
