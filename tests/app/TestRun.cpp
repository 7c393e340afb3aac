/*
 * Each test drives the main window through the MainWindowTest fixture. It fills the set list and
 * the file list, presses Start through start(), and reads back three things: the boxes the fake
 * platform recorded, the controls of the results window and the progress window, and the files on
 * disk. Boxes are answered from the fake platform: each expectMessage call is made before the
 * action whose box it answers, once for each box that step shows, with the answer that box should
 * get. Undo and redo work on the save history under the state folder, and one test builds that
 * history by running the batch command line.
 */
#include "app/MainWindow.h"
#include "app/RunController.h"
#include "app/RunProgress.h"
#include "files/FileList.h"
#include "files/FileProbe.h"
#include "files_ui/FileListView.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "saving/SaveHistory.h"
#include "saving/UndoSave.h"
#include "sets/SetList.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"
#include "testsupport/MainWindowTest.h"
#include "text/Encoding.h"

#include "results/TextPreview.h"
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// "Start Replacing" from the main window: its checks, its progress, what it passes over, and
// undoing a save from the main window.
class TestRun : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    // Every test starts from a freshly opened main window, so lists, results and history checks
    // never carry over from a test before it.
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }

    // Two boxes are expected, one for each start below. The onPrompt hook reads the pointer while
    // the first box is up, so Busy there and Default afterwards show that the hourglass lasts
    // through the box and is put back after it.
    void checksComeInOrderWithTheHourglassDuringTheBox()
    {
        m_platform->expectMessage();
        m_platform->expectMessage();
        WindowPointer::State pointerDuringBox = WindowPointer::State::Default;
        m_platform->onPrompt = [&](const auto&) {
            pointerDuringBox = control<WindowPointer>(*m_form, "pointer")->state();
        };
        start();
        QCOMPARE(m_platform->messages()[0].text, QStringLiteral("No files added."));
        QCOMPARE(m_platform->messages()[0].title, QStringLiteral("Tallowmere"));
        QCOMPARE(pointerDuringBox, WindowPointer::State::Busy);
        QCOMPARE(control<WindowPointer>(*m_form, "pointer")->state(),
                 WindowPointer::State::Default);

        // With a file but no sets, the file check passes and the list check fails next. No results
        // window is made, and the main window stays up.
        m_form->fileList().appendFileEntry(path("x.txt"));
        start();
        QCOMPARE(m_platform->messages()[1].text, QStringLiteral("List 1 is empty."));
        QVERIFY(!m_form->results());
        QVERIFY(m_form->isVisible());
    }

    // Of the five entries, only 1.txt ("aa" to "bb") and 4.txt ("cat" to "cbt") give results. The
    // empty file, the entry given a null byte array and the folder are passed over. The log check
    // below expects two CRLF lines, one per file replaced, and neither skipped name.
    void emptyAndMissingFilesAreSkippedAndTheOthersKeepTheirResults()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"1.txt", "aa"},
                  {"2-empty.txt", ""},
                  {"3-missing.txt", QByteArray()},
                  {"4.txt", "cat"}});
        QDir().mkpath(path("5-folder"));
        m_form->fileList().appendFileEntry(path("5-folder"));
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(results && results->isVisible());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(rowsOf(control<QTreeView>(*results, "resultList")),
                 QStringList({path("1.txt"), path("4.txt")}));
        // The preview shows the first result, 1.txt's new text.
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("bb"));
        QCOMPARE(m_form->resultsModel().count(), 2);
        QCOMPARE(m_form->resultsModel().at(1).newText.bytes(), QByteArray("cbt"));
        const QByteArray log = readBytes(path("backups.log"));
        QCOMPARE(log.count("\r\n"), 2);
        QVERIFY(!log.contains("2-empty") && !log.contains("3-missing"));
        // Nothing is written before "Save Results".
        QCOMPARE(readBytes(path("1.txt")), QByteArray("aa"));
        QVERIFY(m_platform->prompts.isEmpty());
    }

    // Even when every file is passed over, the results window opens, with no rows and an empty
    // preview.
    void allFilesSkippedStillOpensTheResults()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"empty.txt", ""}});
        start();
        QVERIFY(m_form->results()->isVisible());
        QCOMPARE(rowsOf(control<QTreeView>(*m_form->results(), "resultList")), QStringList());
        QCOMPARE(control<TextPreview>(*m_form->results(), "preview")->toPlainText(), QString());
    }

    // A set marked as whole words in the window replaces whole words only.
    void aRunReplacesWholeWordsOfSetsSoMarked()
    {
        // In "cat catalog x-cat" the whole-word set leaves "catalog" alone but replaces the "cat"
        // after the hyphen, so a hyphen ends a word. The second set, not marked, turns "x" into
        // "y".
        m_form->setList().appendSets({{"cat", "dog", true}, {"x", "y"}});
        addFiles({{"w.txt", "cat catalog x-cat"}});
        start();
        QCOMPARE(control<TextPreview>(*m_form->results(), "preview")->toPlainText(),
                 QStringLiteral("dog catalog y-dog"));
    }

    void ctrlZRestoresTheLastSaveAfterAsking()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"u1.txt", "a1"}, {"u2.txt", "a2"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        // The history is counted before the first save, so the check below can show that exactly
        // one save was recorded for the two clicks.
        const qsizetype savesBefore = SaveHistory().saves().size();
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        // Saved again, nothing changes: nothing is written, and no save is recorded, so the
        // real one stays the last.
        const auto modified = [&] {
            struct stat status {
            };
            ::stat(QFile::encodeName(path("u1.txt")).constData(), &status);
            return std::pair(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        };
        const auto savedAt = modified();
        // The 20 ms pause makes sure a second write would leave a different modification time from
        // the one just taken.
        QTest::qWait(20);
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QVERIFY(modified() == savedAt);
        QCOMPARE(SaveHistory().saves().size(), savesBefore + 1);
        control<QPushButton>(*results, "backButton")->click();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        writeBytes(path("u2.txt"), "edited");

        // Undo asks first (answered Yes) and then reports. u2.txt was edited after the save, so
        // only u1.txt goes back and the report names u2.txt.
        m_platform->expectMessage(MessageAnswer::Yes);
        m_platform->expectMessage();
        QTest::keyClick(m_form, Qt::Key_Z, Qt::ControlModifier);
        // The question is the second box from the end and the report is the last.
        QList<FakePlatform::Prompt> shown = m_platform->messages();
        QVERIFY2(shown[shown.size() - 2].text.startsWith("Restore the 2 files saved at "),
                 qPrintable(shown[shown.size() - 2].text));
        QCOMPARE(shown[shown.size() - 2].buttons, MessageButtons::YesNo);
        QVERIFY(shown.last().text.startsWith("Restored 1 of 2 files."));
        QVERIFY(shown.last().text.contains(path("u2.txt")));
        // What was restored and what was not is information: a box without an icon.
        QCOMPARE(shown.last().icon, MessageIcon::None);
        QCOMPARE(shown.last().title, ApplicationTitle);
        QCOMPARE(readBytes(path("u1.txt")), QByteArray("a1"));
        QCOMPARE(readBytes(path("u2.txt")), QByteArray("edited"));

        // There is no save before it to undo; redo would take the undo back, answered No it
        // stays.
        QVERIFY(control<FileListView>(*m_form, "fileListView")
                    ->actions()
                    .contains(control<QAction>(*m_form, "undoSaveAction")));
        // The undo just done used up the only save, so the action offered in the file list view's
        // menu finds nothing to undo.
        m_platform->expectMessage();
        control<QAction>(*m_form, "undoSaveAction")->trigger();
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("There is no save to undo."));
        // The redo offers to put back what the undo took from the one file it restored. Answered
        // No, u1.txt keeps the restored text.
        m_platform->expectMessage(MessageAnswer::No);
        QTest::keyClick(m_form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(m_platform->messages().last().text.startsWith("Put back what the undo at "),
                 qPrintable(m_platform->messages().last().text));
        QVERIFY(m_platform->messages().last().text.endsWith(" took from 1 file?"));
        QCOMPARE(readBytes(path("u1.txt")), QByteArray("a1"));

        // A history that cannot be read is a failure: the error report, at the handler's
        // location and statement.
        QVERIFY(QDir().rename(path("state/tallowmere/saves"), path("state/elsewhere")));
        QVERIFY(QFile::link(path("state/elsewhere"), path("state/tallowmere/saves")));
        m_platform->expectMessage();
        control<QAction>(*m_form, "undoSaveAction")->trigger();
        const FakePlatform::Prompt report = m_platform->messages().last();
        QCOMPARE(report.title, QStringLiteral("Application Error"));
        QVERIFY2(report.text.contains("Form1.UndoLastSave_Click at line 100\r\r"),
                 qPrintable(report.text));
        QVERIFY(report.text.contains(path("state/tallowmere/saves")));
    }

    // Ctrl+Z steps back one save further each time, as far as the history goes; Ctrl+Y and
    // Ctrl+Shift+Z take the undos back, the newest first.
    void undoStepsBackAndRedoForward()
    {
        // Three batch runs, each written and unlogged, make three saves: colour to color, color to
        // hue, hue to tint.
        writeBytes(path("steps.txt"), "colour\n");
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        const QStringList words = {"colour", "color", "hue", "tint"};
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            QCOMPARE(runBatch({"--find", words[i], "--replace", words[i + 1], "--write", "--no-log",
                               path("steps.txt")})
                         .status,
                     0);
        // i runs 2, 1, 0, so each Ctrl+Z restores the word before the last save undone. The first
        // restores "hue", the last "colour". Each is answered Yes, then reported.
        for (qsizetype i = words.size() - 2; i >= 0; --i) {
            m_platform->expectMessage(MessageAnswer::Yes);
            m_platform->expectMessage();
            QTest::keyClick(m_form, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(readBytes(path("steps.txt")), words[i].toUtf8() + "\n");
        }
        // A fourth Ctrl+Z goes past the oldest save.
        m_platform->expectMessage();
        QTest::keyClick(m_form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("There is no save to undo."));
        // Redo alternates its two keys: i = 1 uses Ctrl+Y and gives "color", i = 2 uses
        // Ctrl+Shift+Z and gives "hue", i = 3 uses Ctrl+Y and gives "tint". This puts the undos
        // back newest first.
        for (qsizetype i = 1; i < words.size(); ++i) {
            m_platform->expectMessage(MessageAnswer::Yes);
            m_platform->expectMessage();
            QTest::keyClick(m_form, i % 2 ? Qt::Key_Y : Qt::Key_Z,
                            i % 2 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(readBytes(path("steps.txt")), words[i].toUtf8() + "\n");
        }
        // All three undos are taken back, so one more redo has nothing left.
        m_platform->expectMessage();
        QTest::keyClick(m_form, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("There is no undo to redo."));
    }

    // Back keeps the last run's results in the model but hides them. The next run replaces them,
    // so only the file added since shows.
    void backThenASmallerRunListsOnlyTheNewFiles()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"1.txt", "a"}, {"2.txt", "a"}, {"3.txt", "a"}});
        start();
        control<QPushButton>(*m_form->results(), "backButton")->click();
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->results()->isVisible());
        QCOMPARE(m_form->resultsModel().count(), 3); // until the next run
        QCOMPARE(m_form->fileList().count(), 3);     // the lists are as they were
        QCOMPARE(m_form->setList().count(), 1);

        m_form->fileList().clear();
        addFiles({{"4.txt", "a"}});
        start();
        QCOMPARE(rowsOf(control<QTreeView>(*m_form->results(), "resultList")),
                 QStringList({path("4.txt")}));
        QCOMPARE(m_form->resultsModel().count(), 1);
    }

    void longRunShowsProgressAndCancelReturnsToTheMainWindow()
    {
        m_form->setList().appendSets({{"a", "b"}});
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 20; ++i)
            files[QStringLiteral("f%1.txt").arg(i, 2, 10, QChar('0'))] = "a";
        addFiles(files);
        // Each yield moves the platform's clock by 100 ms: the display appears at the
        // sixth file; Cancel is pressed while the ninth is processed.
        int yields = 0;
        QString shownWhenCancelled;
        QString barName;
        // The hook counts every yield the run makes. m_form->runProgress() is checked because the
        // progress window may not exist yet. On the 17th yield the label and the bar's accessible
        // name are read before Cancel is clicked.
        m_platform->onProcessEvents = [&] {
            if (++yields == 17 && m_form->runProgress()) {
                shownWhenCancelled = control<QLabel>(*m_form->runProgress(), "fileLabel")->text();
                barName = QAccessible::queryAccessibleInterface(
                              control<QProgressBar>(*m_form->runProgress(), "bar"))
                              ->text(QAccessible::Name);
                control<QPushButton>(*m_form->runProgress(), "cancelButton")->click();
            }
        };
        start();
        QVERIFY(shownWhenCancelled.startsWith("Replacing in file 8 of 20:\n"));
        QCOMPARE(barName, QStringLiteral("Files replaced"));
        // After Cancel the main window is back and no results are kept, but the file list keeps
        // all 20 entries.
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->results()->isVisible());
        QVERIFY(m_form->resultsModel().count() == 0);
        QCOMPARE(rowsOf(control<QTreeView>(*m_form->results(), "resultList")), QStringList());
        QCOMPARE(control<WindowPointer>(*m_form, "pointer")->state(),
                 WindowPointer::State::Default);
        QCOMPARE(m_form->fileList().count(), 20);
        // The log is append-only: the files processed before Cancel keep their lines.
        QCOMPARE(readBytes(path("backups.log")).count("\r\n"), 8);
        // Nothing was saved, so even the first file still holds its old text.
        QCOMPARE(readBytes(path("f00.txt")), QByteArray("a"));
    }

    // Two such files make one report, which names both.
    void fileTooLargeForTheMemoryLeftIsReportedAndSkipped()
    {
        // Two sparse files of 1 << 40 bytes each, both starting with text, are added ahead of one
        // small file.
        m_form->setList().appendSets({{"a", "b"}});
        // A terabyte that takes no room, in the build tree: a temporary folder in memory
        // (tmpfs) could not hold a file that large, even one with holes.
        QStringList hugePaths;
        // The guard removes the huge files however the test ends, including when a QVERIFY below
        // returns early.
        const auto removeHuge = qScopeGuard([&] {
            for (const QString& hugePath : hugePaths)
                QFile::remove(hugePath);
        });
        for (const char* name : {"huge-sparse-file.txt", "huge-sparse-file-2.txt"}) {
            hugePaths << QDir::current().filePath(name);
            QFile huge(hugePaths.last());
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // Text at the start, or the run would rightly leave it alone as a binary file.
            QVERIFY(huge.write(QByteArray(BinarySampleSize, 'a')) == BinarySampleSize);
            QVERIFY(huge.resize(qint64(1) << 40));
            huge.close();
            m_form->fileList().appendFileEntry(hugePaths.last());
        }
        addFiles({{"small.txt", "a"}});
        m_platform->expectMessage();
        start();
        // Both huge files are reported in a single box. The size shown is 1 << 40 bytes / 1 << 20
        // = 1048576 MB.
        QCOMPARE(m_platform->messages().size(), 1);
        const QString report = m_platform->messages()[0].text;
        QVERIFY(report.contains(hugePaths[0] + "\" (1048576 MB) is too large for the memory that "
                                               "is left"));
        QVERIFY(report.contains("The same happened to 1 other file:\n" + hugePaths[1]));
        QVERIFY(report.contains("ReplaceText.ReplaceTextInFile2 at line 100\r\r"));
        // The small file is still processed after the two are skipped.
        QCOMPARE(rowsOf(control<QTreeView>(*m_form->results(), "resultList")),
                 QStringList({path("small.txt")}));
    }

    // probeFile gives 0 for an empty file, a missing path, a folder and a FIFO, and the real size
    // only for a regular file with bytes in it.
    void sizeProbeSkipsWhatIsNotARegularFile()
    {
        writeBytes(path("empty"), "");
        writeBytes(path("one"), "x");
        QCOMPARE(probeFile(path("empty")).size, 0);
        QCOMPARE(probeFile(path("one")).size, 1);
        QCOMPARE(probeFile(path("missing")).size, 0);
        QCOMPARE(probeFile(m_dir.path()).size, 0);
        QCOMPARE(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
        QCOMPARE(probeFile(path("pipe")).size, 0);
        // Sizes from 2 GiB up are sizes, not negative numbers (a sparse file takes no room).
        QFile big(path("big"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 3 << 30 is 3221225472, above 2^31 - 1, so it would not fit in a signed 32-bit size.
        QVERIFY(big.resize(qint64(3) << 30));
        big.close();
        QCOMPARE(probeFile(path("big")).size, qint64(3) << 30);
    }
};

QTEST_MAIN(TestRun)
#include "TestRun.moc"
