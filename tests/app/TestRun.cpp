#include "app/MainWindow.h"
#include "app/RunController.h"
#include "app/RunProgress.h"
#include "files/FileList.h"
#include "files/FileListView.h"
#include "files/FileProbe.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "saving/SaveHistory.h"
#include "saving/UndoSave.h"
#include "sets/SetList.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/TestFiles.h"
#include "text/Encoding.h"

#include "results/TextPreview.h"
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

QStringList rowsOf(QTreeView* view)
{
    QStringList rows;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        rows << view->model()->index(row, 0).data().toString();
    return rows;
}

} // namespace

class TestRun : public TestWithFolder
{
    Q_OBJECT

private:
    FakePlatform* m_platform = nullptr;
    MainWindow* m_form = nullptr;

    void addFiles(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!it.value().isNull())
                writeBytes(path(it.key()), it.value());
            m_form->fileList().appendFileEntry(path(it.key()));
        }
    }

    void start() { control<QPushButton>(*m_form, "startButton")->click(); }

private Q_SLOTS:
    void init()
    {
        qputenv("TEMP", m_dir.path().toUtf8());
        // A history of saves of this run's own, which no earlier run has filled.
        qputenv("XDG_STATE_HOME", QFile::encodeName(path("state")));
        m_platform = new FakePlatform;
        m_form = new MainWindow(*m_platform);
        m_form->show();
    }

    void cleanup()
    {
        delete m_form;
        delete m_platform;
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void checksComeInOrderWithTheHourglassDuringTheBox()
    {
        m_platform->expectMessage();
        m_platform->expectMessage();
        WindowPointer::State pointerDuringBox = WindowPointer::State::Default;
        m_platform->onPrompt = [&](const auto&) { pointerDuringBox = m_form->pointer->state(); };
        start();
        QCOMPARE(m_platform->messages()[0].text, QStringLiteral("No files added."));
        QCOMPARE(m_platform->messages()[0].title, QStringLiteral("Tallowmere"));
        QCOMPARE(pointerDuringBox, WindowPointer::State::Busy);
        QCOMPARE(m_form->pointer->state(), WindowPointer::State::Default);

        m_form->fileList().appendFileEntry(path("x.txt"));
        start();
        QCOMPARE(m_platform->messages()[1].text, QStringLiteral("List 1 is empty."));
        QVERIFY(!m_form->results());
        QVERIFY(m_form->isVisible());
    }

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
        QCOMPARE(rowsOf(results->resultList), QStringList({path("1.txt"), path("4.txt")}));
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("bb"));
        QCOMPARE(m_form->resultsModel().count(), 2);
        QCOMPARE(m_form->resultsModel().at(1).newText.bytes(), QByteArray("cbt"));
        const QByteArray log = readBytes(path("backups.log"));
        QCOMPARE(log.count("\r\n"), 2);
        QVERIFY(!log.contains("2-empty") && !log.contains("3-missing"));
        // Nothing is written before "Save Results".
        QCOMPARE(readBytes(path("1.txt")), QByteArray("aa"));
        QVERIFY(m_platform->prompts.isEmpty());
    }

    void allFilesSkippedStillOpensTheResults()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"empty.txt", ""}});
        start();
        QVERIFY(m_form->results()->isVisible());
        QCOMPARE(rowsOf(m_form->results()->resultList), QStringList());
        QCOMPARE(m_form->results()->preview->toPlainText(), QString());
    }

    // Rows of files the run left as they were are greyed; every row's tooltip counts the
    // replacements of each set, with the set texts shown exactly and briefly.
    void rowsShowWhatChangedAndTooltipsCountReplacements()
    {
        m_form->setList().appendSets({{"a", "b"}, {"<i>x</i>", "y\r\nz"}, {"q", "q"}});
        addFiles({{"1.txt", "aa<i>x</i>a"}, {"2.txt", "nothing here"}, {"3.txt", "qq"}});
        start();
        const QAbstractItemModel* rows = m_form->results()->resultList->model();
        const auto tooltip = [&](int row) {
            return rows->index(row, 0).data(Qt::ToolTipRole).toString();
        };
        QCOMPARE(tooltip(0), QStringLiteral("<p style='white-space:pre'>4 replacements: a to b "
                                            "(3), &lt;i&gt;x&lt;/i&gt; to y\u21B5z (1).</p>"));
        QCOMPARE(tooltip(1), QStringLiteral("<p style='white-space:pre'>No replacements.</p>"));
        QCOMPARE(tooltip(2), QStringLiteral("<p style='white-space:pre'>2 replacements: q to q "
                                            "(2); the text is as it was.</p>"));
        QVERIFY(!rows->index(0, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(rows->index(1, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(rows->index(2, 0).data(Qt::ForegroundRole).isValid());
        // Row order and the first preview stay as they were.
        QCOMPARE(rowsOf(m_form->results()->resultList),
                 QStringList({path("1.txt"), path("2.txt"), path("3.txt")}));
        QCOMPARE(m_form->results()->preview->toPlainText(), QStringLiteral("bby\r\nzb"));
    }

    // Each changed file has a check box, ticked at first; "Save Results" writes only the
    // ticked ones. Files left as they were have none and are never written.
    void onlyTickedFilesAreSaved()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"1.txt", "a1"}, {"2.txt", "a2"}, {"3.txt", "none"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QTreeView* list = results->resultList;
        const auto checkState = [&](int row) {
            return list->model()->index(row, 0).data(Qt::CheckStateRole);
        };
        QCOMPARE(checkState(0).toInt(), int(Qt::Checked));
        QCOMPARE(checkState(1).toInt(), int(Qt::Checked));
        QVERIFY(!checkState(2).isValid());
        // Space on the highlighted row unticks it, as a click on its box does.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(checkState(1).toInt(), int(Qt::Unchecked));
        m_platform->expectMessage();
        results->saveButton->click();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("b1"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("a2"));
        QCOMPARE(readBytes(path("3.txt")), QByteArray("none"));
        // Ticked again, it is saved with the next "Save Results".
        QTest::keyClick(list, Qt::Key_Space);
        m_platform->expectMessage();
        results->saveButton->click();
        QCOMPARE(readBytes(path("2.txt")), QByteArray("b2"));
    }

    // A set marked as whole words in the window replaces whole words only.
    void aRunReplacesWholeWordsOfSetsSoMarked()
    {
        m_form->setList().appendSets({{"cat", "dog", true}, {"x", "y"}});
        addFiles({{"w.txt", "cat catalog x-cat"}});
        start();
        QCOMPARE(m_form->results()->preview->toPlainText(), QStringLiteral("dog catalog y-dog"));
    }

    // The list's context menu ticks or unticks every changed file, and hides the files the
    // run left as they were (binary ones among them) without changing the order or the
    // first preview.
    void manyResultsAreTickedAndFilteredAtOnce()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles(
            {{"1.txt", "a1"}, {"2.txt", "none"}, {"3.txt", "a3"}, {"4.bin", QByteArray("a\0", 2)}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QTreeView* list = results->resultList;
        QCOMPARE(list->actions(), (QList<QAction*>{results->tickAllAction, results->untickAllAction,
                                                   results->changedOnlyAction}));
        const auto checked = [&](int row) {
            return list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        results->untickAllAction->trigger();
        QVERIFY(!checked(0) && !checked(2));
        QVERIFY(!list->model()->index(1, 0).data(Qt::CheckStateRole).isValid());
        results->tickAllAction->trigger();
        QVERIFY(checked(0) && checked(2));

        results->changedOnlyAction->trigger();
        QVERIFY(results->changedOnlyAction->isChecked());
        const auto hidden = [&] {
            QList<bool> rows;
            for (int row = 0; row < 4; ++row)
                rows << list->isRowHidden(row, {});
            return rows;
        };
        QCOMPARE(hidden(), (QList<bool>{false, true, false, true}));
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("b1"));
        // A new run's rows follow the choice; unchecked, every row shows again.
        results->backButton->click();
        start();
        QCOMPARE(hidden(), (QList<bool>{false, true, false, true}));
        results->changedOnlyAction->trigger();
        QCOMPARE(hidden(), (QList<bool>{false, false, false, false}));
    }

    // Where no backup can be kept at all, nothing is saved, and that is told once, through
    // the error report at the statement that saves, before "Done.".
    void aHistoryThatCannotBeWrittenStopsTheSaveBeforeAnyFile()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"h1.txt", "a1"}, {"h2.txt", "a2"}});
        start();
        writeBytes(path("not-a-folder"), "x");
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(path("not-a-folder")));
        const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", state); });
        const qsizetype before = m_platform->messages().size();
        m_platform->expectMessage();
        m_platform->expectMessage();
        m_form->results()->saveButton->click();
        QCOMPARE(m_platform->messages().size(), before + 2);
        const QString report = m_platform->messages()[before].text;
        QVERIFY2(report.contains("No backups could be kept in"), qPrintable(report));
        QVERIFY(report.contains("PushButton6_Click at line 108"));
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("h1.txt")), QByteArray("a1"));
        QCOMPARE(readBytes(path("h2.txt")), QByteArray("a2"));
    }

    void f3MarksTheChangesOfTheFileShown()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"f1.txt", "a1 a"}, {"f2.txt", "none"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(results->preview->currentChange(), 0);
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(results->preview->currentChange(), 1);
        QTest::keyClick(results, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(results->preview->currentChange(), 0);
        // The other file, which the run left alone, has none.
        results->resultList->setCurrentIndex(results->resultList->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(results->preview->currentChange(), -1);
    }

    // F3 selects the marked change for a screen reader (in characters as it counts them,
    // past characters of several bytes) and tells what it replaced; the highlights are text
    // attributes.
    void f3SelectsTheChangeForScreenReaders()
    {
        m_form->setList().appendSets({{"xa", "YZ"}});
        addFiles({{"f3.txt", "\xC3\xA9\xF0\x9F\x98\x80 xa!"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(results->preview);
        QAccessibleTextInterface* text = reader->textInterface();
        QCOMPARE(text->selectionCount(), 0);
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(text->selectionCount(), 1);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(text->text(start, end), QStringLiteral("YZ"));
        QCOMPARE(start, 4); // é, two units for 😀, a blank
        QCOMPARE(reader->text(QAccessible::Description),
                 QStringLiteral("Replaced \"xa\" (by set 1: xa to YZ)."));
        QVERIFY(text->attributes(5, &start, &end).startsWith("background-color:"));
        QCOMPARE(std::pair(start, end), std::pair(4, 6));
        QCOMPARE(text->attributes(1, &start, &end), QString());
    }

    // The preview's context menu opens from the keyboard too, and holds the change keys and
    // leaving the marked change out, which it does as Space does.
    void thePreviewsMenuOpensFromTheKeyboard()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"m1.txt", "a1 a2"}, {"m2.txt", "none"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        TextPreview* preview = results->preview;
        const auto openMenu = [&](Qt::Key key, Qt::KeyboardModifiers modifiers,
                                  const std::function<void(QMenu&)>& use) {
            bool opened = false;
            QTimer::singleShot(100, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    opened = true;
                    use(*menu);
                    menu->close();
                }
            });
            QTest::keyClick(preview, key, modifiers);
            QTest::qWait(200);
            QVERIFY(opened);
        };
        QTest::keyClick(results, Qt::Key_F3);
        QVERIFY(preview->hasFocus());
        QStringList items;
        openMenu(Qt::Key_Menu, {}, [&](QMenu& menu) {
            for (const QAction* action : menu.actions())
                items << action->text() + " " + action->shortcut().toString() +
                             (action->isEnabled() ? "" : " (off)") +
                             (action->isChecked() ? " (ticked)" : "");
        });
        QCOMPARE(items, QStringList({"Next Change F3", "Previous Change Shift+F3",
                                     "Leave Out This Change Space"}));
        openMenu(Qt::Key_F10, Qt::ShiftModifier,
                 [&](QMenu&) { results->leaveOutChangeAction->trigger(); });
        QCOMPARE(preview->toPlainText(), QStringLiteral("a1 b2"));
        openMenu(Qt::Key_Menu, {},
                 [&](QMenu&) { QVERIFY(results->leaveOutChangeAction->isChecked()); });
        // A file without changes: nothing to leave out.
        results->resultList->setCurrentIndex(results->resultList->model()->index(1, 0));
        preview->setFocus();
        openMenu(Qt::Key_Menu, {},
                 [&](QMenu&) { QVERIFY(!results->leaveOutChangeAction->isEnabled()); });
    }

    // A change can be left out: F3 marks it and puts the focus in the preview, where Space
    // (or a click on it) leaves it out or takes it back. It shows its old text, the row says
    // how many are left out, "Save Results" writes the rest, and an undo restores the file.
    void singleChangesAreLeftOutOfTheSave()
    {
        m_form->setList().appendSets({{"a", "bb"}});
        addFiles({{"l1.txt", "a1 a2 a3"}, {"l2.txt", "a"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        TextPreview* preview = results->preview;
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(preview->currentChange(), 0);
        QVERIFY(preview->hasFocus());
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(preview->toPlainText(), QStringLiteral("a1 bb2 bb3"));
        QCOMPARE(preview->currentChange(), 0);
        // The other one is left out with a click on its highlight.
        const std::optional<QRect> second = preview->changeRect(1);
        QVERIFY(second);
        QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, second->center());
        QCOMPARE(preview->toPlainText(), QStringLiteral("a1 a2 bb3"));
        const QModelIndex row = results->resultList->model()->index(0, 0);
        QVERIFY(row.data(Qt::ToolTipRole).toString().contains("3 replacements, 2 left out"));
        QVERIFY(preview
                    ->describeChange(*m_form->resultsModel().changesOf(0),
                                     m_form->resultsModel().changesOf(0)->spans[1])
                    .contains("Left out: Replaced"));
        // Taken back in, and out again.
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(preview->toPlainText(), QStringLiteral("a1 bb2 bb3"));
        QTest::keyClick(preview, Qt::Key_Space);

        // Every change of the second file left out: it is shown, and saved, as unchanged.
        results->resultList->setCurrentIndex(results->resultList->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(preview->toPlainText(), QStringLiteral("a"));
        QVERIFY(!results->resultList->model()->index(1, 0).data(Qt::CheckStateRole).isValid());

        m_platform->expectMessage();
        results->saveButton->click();
        QCOMPARE(readBytes(path("l1.txt")), QByteArray("a1 a2 bb3"));
        QCOMPARE(readBytes(path("l2.txt")), QByteArray("a"));
        const UndoReport undone = undoSave(SaveHistory(), SaveHistory().lastSave()->save, {});
        QCOMPARE(undone.restored, QStringList{path("l1.txt")});
        QCOMPARE(readBytes(path("l1.txt")), QByteArray("a1 a2 a3"));
    }

    void ctrlZRestoresTheLastSaveAfterAsking()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"u1.txt", "a1"}, {"u2.txt", "a2"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        const qsizetype savesBefore = SaveHistory().saves().size();
        m_platform->expectMessage();
        results->saveButton->click();
        // Saved again, nothing changes: nothing is written, and no save is recorded, so the
        // real one stays the last.
        const auto modified = [&] {
            struct stat status {
            };
            ::stat(QFile::encodeName(path("u1.txt")).constData(), &status);
            return std::pair(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        };
        const auto savedAt = modified();
        QTest::qWait(20);
        m_platform->expectMessage();
        results->saveButton->click();
        QVERIFY(modified() == savedAt);
        QCOMPARE(SaveHistory().saves().size(), savesBefore + 1);
        results->backButton->click();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        writeBytes(path("u2.txt"), "edited");

        m_platform->expectMessage(MessageAnswer::Yes);
        m_platform->expectMessage();
        QTest::keyClick(m_form, Qt::Key_Z, Qt::ControlModifier);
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

        // The undo is the last save now; answered No, it stays.
        QVERIFY(control<FileListView>(*m_form, "fileListView")
                    ->actions()
                    .contains(control<QAction>(*m_form, "undoSaveAction")));
        m_platform->expectMessage(MessageAnswer::No);
        control<QAction>(*m_form, "undoSaveAction")->trigger();
        QVERIFY(m_platform->messages().last().text.startsWith("Restore the 1 file saved at "));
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

    // A screen reader hears each row's state beside its name: ticked or not, unchanged, or a
    // binary file left alone, and the counts the tooltip shows.
    void rowsTellTheirStateToScreenReaders()
    {
        m_form->setList().appendSets({{"x", "y"}});
        addFiles({{"1.txt", "one x x"}, {"2.txt", "none"}, {"3.bin", QByteArray("x\0x", 3)}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(results->resultList)->tableInterface();
        QVERIFY(table);
        const auto spoken = [&](int row) {
            return table->cellAt(row, 0)->text(QAccessible::Description);
        };
        QCOMPARE(spoken(0), QStringLiteral("ticked, will be saved; 2 replacements: x to y (2)."));
        QCOMPARE(spoken(1), QStringLiteral("unchanged; No replacements."));
        QCOMPARE(spoken(2), QStringLiteral("binary file, left alone"));
        QVERIFY(table->cellAt(0, 0)->state().checked);
        QVERIFY(table->cellAt(0, 0)->state().checkable);
        QVERIFY(!table->cellAt(1, 0)->state().checkable);
        results->resultList->model()->setData(results->resultList->model()->index(0, 0),
                                              int(Qt::Unchecked), Qt::CheckStateRole);
        QVERIFY(spoken(0).startsWith("not ticked, will not be saved; "));
        QVERIFY(!table->cellAt(0, 0)->state().checked);
    }

    // A row ticked or unticked is told to screen readers as the row they know, which is
    // found among the rows shown, past one that "Changed Files Only" hides. (The telling
    // itself needs an accessibility bus, which tests do not have.)
    void aRowIsFoundAmongTheRowsShown()
    {
        m_form->setList().appendSets({{"x", "y"}});
        addFiles({{"a.txt", "none"}, {"b.txt", "one x"}, {"c.txt", "two x"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QCOMPARE(results->accessibleRow(2)->text(QAccessible::Name), path("c.txt"));
        results->changedOnlyAction->trigger();
        QTest::qWait(0); // the list lays its rows out again
        QVERIFY(!results->accessibleRow(0));
        QCOMPARE(results->accessibleRow(1)->text(QAccessible::Name), path("b.txt"));
        QCOMPARE(results->accessibleRow(2)->text(QAccessible::Name), path("c.txt"));
    }

    void rowClickAndArrowKeyPreviewResults()
    {
        m_form->setList().appendSets({{"x", "y"}});
        addFiles({{"1.txt", "one x"}, {"2.txt", "two x"}, {"3.txt", "three x"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QTreeView* list = results->resultList;
        // Named for what it holds, apart from the preview.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
                 QStringLiteral("Files"));
        QCOMPARE(QAccessible::queryAccessibleInterface(results->preview)->text(QAccessible::Name),
                 QStringLiteral("Preview"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("two y"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("three y"));
        // However the highlight moves, the preview follows: a right-click, a press-and-drag.
        const auto rowCentre = [&](int row) {
            return list->visualRect(list->model()->index(row, 0)).center();
        };
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowCentre(0));
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("one y"));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QTest::mouseMove(list->viewport(), rowCentre(2));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(list->currentIndex().row(), 2);
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("three y"));

        // Keys typed in the preview change nothing: it is read-only, and never saved.
        QTest::keyClicks(results->preview, "edited by hand");
        QCOMPARE(results->preview->toPlainText(), QStringLiteral("three y"));
        m_platform->expectMessage();
        results->saveButton->click();
        QCOMPARE(readBytes(path("3.txt")), QByteArray("three y"));
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
    }

    void saveKeepsEncodingsAndGoesOnAfterAFailure()
    {
        m_form->setList().appendSets({{"a", "\u00E4"}});
        addFiles({{"1-cp1252.txt", "caf\xE9 a"},
                  {"2-big.txt", QByteArray(3000, 'a')},
                  {"3-utf16.txt", QByteArray("\xFF\xFE"
                                             "a\0",
                                             4)}});
        start();
        m_platform->expectMessage();
        m_platform->expectMessage();
        withFileSizeLimit(2000, [&] { m_form->results()->saveButton->click(); });
        const auto boxes = m_platform->messages();
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].text.contains(path("2-big.txt")));
        QVERIFY(boxes[0].text.contains(
            "in Tallowmere11/7/2013.Form3.PushButton6_Click at line 108\r\r"));
        QCOMPARE(boxes[1].text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("1-cp1252.txt")), QByteArray("c\xE4"
                                                             "f\xE9 \xE4"));
        QCOMPARE(readBytes(path("2-big.txt")), QByteArray(3000, 'a'));
        QCOMPARE(readBytes(path("3-utf16.txt")), QByteArray("\xFF\xFE\xE4\0", 4));
    }

    void fileChangedAfterTheRunIsKeptAndReported()
    {
        m_form->setList().appendSets({{"old", "new"}});
        addFiles({{"1.txt", "old"}, {"2.txt", "old"}});
        start();
        writeBytes(path("1.txt"), "someone else's old text");
        m_platform->expectMessage();
        m_platform->expectMessage();
        m_form->results()->saveButton->click();
        QVERIFY(m_platform->messages()[0].text.contains(path("1.txt")));
        QVERIFY(m_platform->messages()[0].text.contains("changed on disk"));
        QCOMPARE(readBytes(path("1.txt")), QByteArray("someone else's old text"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("new"));

        // The saved text is the new reference: a second save writes without complaint.
        writeBytes(path("1.txt"), "old");
        m_platform->expectMessage();
        m_form->results()->saveButton->click();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("new"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("new"));
        QCOMPARE(m_platform->messages().size(), 3);
        QCOMPARE(m_platform->messages()[2].text, QStringLiteral("Done."));
    }

    void fileDeletedAfterTheRunIsReportedAsDeleted()
    {
        m_form->setList().appendSets({{"old", "new"}});
        addFiles({{"gone.txt", "old"}, {"kept.txt", "old"}});
        start();
        QFile::remove(path("gone.txt"));
        m_platform->expectMessage();
        m_platform->expectMessage();
        m_form->results()->saveButton->click();
        const QString report = m_platform->messages()[0].text;
        QVERIFY2(report.contains(path("gone.txt") + "\" was deleted after the run read it"),
                 qPrintable(report));
        QVERIFY(!report.contains("changed on disk"));
        QVERIFY(!QFile::exists(path("gone.txt")));
        QCOMPARE(readBytes(path("kept.txt")), QByteArray("new"));
    }

    void backThenASmallerRunListsOnlyTheNewFiles()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"1.txt", "a"}, {"2.txt", "a"}, {"3.txt", "a"}});
        start();
        m_form->results()->backButton->click();
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->results()->isVisible());
        QCOMPARE(m_form->resultsModel().count(), 3); // until the next run
        QCOMPARE(m_form->fileList().count(), 3);     // the lists are as they were
        QCOMPARE(m_form->setList().count(), 1);

        m_form->fileList().clear();
        addFiles({{"4.txt", "a"}});
        start();
        QCOMPARE(rowsOf(m_form->results()->resultList), QStringList({path("4.txt")}));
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
        m_platform->onProcessEvents = [&] {
            if (++yields == 17 && m_form->runProgress()) {
                shownWhenCancelled = m_form->runProgress()->fileLabel->text();
                m_form->runProgress()->cancelButton->click();
            }
        };
        start();
        QVERIFY(shownWhenCancelled.startsWith("Replacing in file 8 of 20:\n"));
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->results()->isVisible());
        QVERIFY(m_form->resultsModel().count() == 0);
        QCOMPARE(rowsOf(m_form->results()->resultList), QStringList());
        QCOMPARE(m_form->pointer->state(), WindowPointer::State::Default);
        QCOMPARE(m_form->fileList().count(), 20);
        // The log is append-only: the files processed before Cancel keep their lines.
        QCOMPARE(readBytes(path("backups.log")).count("\r\n"), 8);
        QCOMPARE(readBytes(path("f00.txt")), QByteArray("a"));
    }

    void fileTooLargeForTheMemoryLeftIsReportedAndSkipped()
    {
        m_form->setList().appendSets({{"a", "b"}});
        // A terabyte that takes no room, in the build tree: a temporary folder in memory
        // (tmpfs) could not hold a file that large, even one with holes.
        const QString hugePath = QDir::current().filePath("huge-sparse-file.txt");
        QFile huge(hugePath);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Text at the start, or the run would rightly leave it alone as a binary file.
        QVERIFY(huge.write(QByteArray(BinarySampleSize, 'a')) == BinarySampleSize);
        QVERIFY(huge.resize(qint64(1) << 40));
        huge.close();
        const auto removeHuge = qScopeGuard([&] { QFile::remove(hugePath); });
        m_form->fileList().appendFileEntry(hugePath);
        addFiles({{"small.txt", "a"}});
        m_platform->expectMessage();
        start();
        const QString report = m_platform->messages()[0].text;
        QVERIFY(report.contains("too large for the memory that is left"));
        QVERIFY(report.contains("ReplaceText.ReplaceTextInFile2 at line 100\r\r"));
        QCOMPARE(rowsOf(m_form->results()->resultList), QStringList({path("small.txt")}));
    }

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
        QVERIFY(big.resize(qint64(3) << 30));
        big.close();
        QCOMPARE(probeFile(path("big")).size, qint64(3) << 30);
    }
};

QTEST_MAIN(TestRun)
#include "TestRun.moc"
