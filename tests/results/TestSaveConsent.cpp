#include "matching/ChangeMap.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "results/TextPreview.h"
#include "sets/SetList.h"
#include "testsupport/MainWindowTest.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

// "Save Results" writes what the results window shows, and only what the user saw or was
// asked about, however often it is pressed and however the files were listed.
class TestSaveConsent : public MainWindowTest
{
    Q_OBJECT

private:
    ResultsWindow* runOn(const FindReplaceSets& sets, const QStringList& files)
    {
        m_form->setList().appendSets(sets);
        for (const QString& file : files)
            m_form->fileList().appendFileEntry(path(file));
        start();
        // The change keys are the window's shortcuts.
        if (!QTest::qWaitForWindowActive(m_form->results()))
            qWarning("the results window is not active");
        return m_form->results();
    }

    void save()
    {
        m_platform->expectMessage();
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
    }

    void leaveOutEveryChangeShown()
    {
        ResultsWindow* results = m_form->results();
        for (qsizetype change = 0;
             change < qsizetype(control<TextPreview>(*results, "preview")->changes()->spans.size());
             ++change) {
            QTest::keyClick(results, Qt::Key_F3);
            QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        }
    }

private Q_SLOTS:
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }

    // After a save, leaving changes out and saving again writes what the preview shows, down
    // to the file as it was before the first save; a file changed in between is left alone.
    void savingAgainWritesWhatThePreviewShows()
    {
        writeBytes(path("1.txt"), "a1 a2");
        writeBytes(path("2.txt"), "a3");
        ResultsWindow* results = runOn({{"a", "b"}}, {"1.txt", "2.txt"});
        save();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("b1 b2"));
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(0, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        save();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("a1 b2"));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        // Every change left out: the row is greyed, but still ticked, and saves the old text.
        const QModelIndex row = control<QTreeView>(*results, "resultList")->model()->index(0, 0);
        QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        save();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("a1 a2"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("b3"));

        // Taken back in, but the file was changed by someone else: it is named, not written.
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        writeBytes(path("1.txt"), "edited");
        m_platform->expectMessage();
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QVERIFY(
            m_platform->messages().at(m_platform->messages().size() - 2).text.contains("1.txt"));
        QCOMPARE(readBytes(path("1.txt")), QByteArray("edited"));
    }

    // A file listed twice is saved once, with the text of its last ticked row, and both rows
    // know what it holds then.
    void aFileListedTwiceIsSavedOnce()
    {
        writeBytes(path("twice.txt"), "a a");
        ResultsWindow* results = runOn({{"a", "b"}}, {"twice.txt", "twice.txt"});
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        save();
        QCOMPARE(m_platform->messages().size(), 1);
        QCOMPARE(readBytes(path("twice.txt")), QByteArray("a b"));
        // With the last row unticked, the first one's text is saved over the last save.
        QTreeView* list = control<QTreeView>(*results, "resultList");
        list->model()->setData(list->model()->index(1, 0), int(Qt::Unchecked), Qt::CheckStateRole);
        save();
        QCOMPARE(m_platform->messages().size(), 2);
        QCOMPARE(readBytes(path("twice.txt")), QByteArray("b b"));
    }

    // Changes too many to show one by one are counted, and saved only when the user says so.
    void changesNotShownAreSavedOnlyWhenConfirmed()
    {
        const QByteArray many = QByteArray("a ").repeated(qsizetype(MaxChangeSpans) + 1);
        writeBytes(path("many.txt"), many);
        writeBytes(path("few.txt"), "a");
        ResultsWindow* results = runOn({{"a", "b"}}, {"many.txt", "few.txt"});
        QVERIFY(control<QTreeView>(*results, "resultList")
                    ->model()
                    ->index(0, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains("too many to show one by one"));
        // Cancel (what Escape and the close box answer) saves nothing, and says nothing more.
        m_platform->expectMessage(MessageAnswer::Cancel);
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(m_platform->messages().size(), 1);
        const FakePlatform::Prompt asked = m_platform->messages().first();
        QCOMPARE(asked.buttons, MessageButtons::YesNoCancel);
        QCOMPARE(asked.icon, MessageIcon::None);
        QVERIFY2(asked.text.contains(path("many.txt") + " (1,000,001 changes)"),
                 qPrintable(asked.text));
        QVERIFY(!asked.text.contains("few.txt"));
        QCOMPARE(readBytes(path("few.txt")), QByteArray("a"));

        m_platform->expectMessage(MessageAnswer::No);
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("many.txt")), many);
        QCOMPARE(readBytes(path("few.txt")), QByteArray("b"));

        m_platform->expectMessage(MessageAnswer::Yes);
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(readBytes(path("many.txt")),
                 QByteArray("b ").repeated(qsizetype(MaxChangeSpans) + 1));
    }

    // The backups log is never a result, though a list may hold it (it may come to be at a
    // listed path only as a run writes it).
    void theBackupsLogIsNeverARunsResult()
    {
        writeBytes(path("backups.log"), "a line of an earlier run\r\n");
        writeBytes(path("a.txt"), "a");
        m_form->fileList().appendFileEntry(path("a.txt"));
        ResultsWindow* results = runOn({{"a", "b"}}, {"backups.log"});
        QCOMPARE(control<QTreeView>(*results, "resultList")->model()->rowCount(), 1);
        const QByteArray log = readBytes(path("backups.log"));
        QVERIFY(log.startsWith("a line of an earlier run\r\n") && log.contains("a.txt"));
        save();
        QCOMPARE(readBytes(path("backups.log")), log);
    }

    // "Changed Files Only" hides a file whose every change is left out, and after a new run
    // the preview shows a file the list shows.
    void changedFilesOnlyFollowsLeftOutChanges()
    {
        writeBytes(path("none.txt"), "nothing");
        writeBytes(path("one.txt"), "a");
        writeBytes(path("two.txt"), "a a");
        ResultsWindow* results = runOn({{"a", "b"}}, {"none.txt", "one.txt", "two.txt"});
        QTreeView* list = control<QTreeView>(*results, "resultList");
        control<QAction>(*results, "changedOnlyAction")->trigger();
        QVERIFY(list->isRowHidden(0, {}));
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("b"));
        list->setCurrentIndex(list->model()->index(1, 0));
        leaveOutEveryChangeShown();
        QVERIFY(list->isRowHidden(1, {}));
        QVERIFY(!list->isRowHidden(2, {}));
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        QVERIFY(!list->isRowHidden(1, {}));

        control<QPushButton>(*results, "backButton")->click();
        control<QPushButton>(*m_form, "startButton")->click();
        QVERIFY(list->isRowHidden(0, {}));
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("b"));
    }
};

QTEST_MAIN(TestSaveConsent)
#include "TestSaveConsent.moc"
