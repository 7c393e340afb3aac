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
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// The results window: its rows, ticks and filters, the preview's changes and keys, and
// "Save Results".
class TestResultsWindow : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }

    // Rows of files the run left as they were are greyed; every row's tooltip counts the
    // replacements of each set, with the set texts shown exactly and briefly.
    void rowsShowWhatChangedAndTooltipsCountReplacements()
    {
        m_form->setList().appendSets({{"a", "b"}, {"<i>x</i>", "y\r\nz"}, {"q", "q"}});
        addFiles({{"1.txt", "aa<i>x</i>a"}, {"2.txt", "nothing here"}, {"3.txt", "qq"}});
        start();
        const QAbstractItemModel* rows =
            control<QTreeView>(*m_form->results(), "resultList")->model();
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
        QCOMPARE(rowsOf(control<QTreeView>(*m_form->results(), "resultList")),
                 QStringList({path("1.txt"), path("2.txt"), path("3.txt")}));
        QCOMPARE(control<TextPreview>(*m_form->results(), "preview")->toPlainText(),
                 QStringLiteral("bby\r\nzb"));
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
        QTreeView* list = control<QTreeView>(*results, "resultList");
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
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("b1"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("a2"));
        QCOMPARE(readBytes(path("3.txt")), QByteArray("none"));
        // Ticked again, it is saved with the next "Save Results".
        QTest::keyClick(list, Qt::Key_Space);
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(readBytes(path("2.txt")), QByteArray("b2"));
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
        QTreeView* list = control<QTreeView>(*results, "resultList");
        QCOMPARE(list->actions(), (QList<QAction*>{control<QAction>(*results, "tickAllAction"),
                                                   control<QAction>(*results, "untickAllAction"),
                                                   control<QAction>(*results, "changedOnlyAction"),
                                                   control<QAction>(*results, "reviewAction")}));
        const auto checked = [&](int row) {
            return list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        control<QAction>(*results, "untickAllAction")->trigger();
        QVERIFY(!checked(0) && !checked(2));
        QVERIFY(!list->model()->index(1, 0).data(Qt::CheckStateRole).isValid());
        control<QAction>(*results, "tickAllAction")->trigger();
        QVERIFY(checked(0) && checked(2));

        control<QAction>(*results, "changedOnlyAction")->trigger();
        QVERIFY(control<QAction>(*results, "changedOnlyAction")->isChecked());
        const auto hidden = [&] {
            QList<bool> rows;
            for (int row = 0; row < 4; ++row)
                rows << list->isRowHidden(row, {});
            return rows;
        };
        QCOMPARE(hidden(), (QList<bool>{false, true, false, true}));
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("b1"));
        // A new run's rows follow the choice; unchecked, every row shows again.
        control<QPushButton>(*results, "backButton")->click();
        start();
        QCOMPARE(hidden(), (QList<bool>{false, true, false, true}));
        control<QAction>(*results, "changedOnlyAction")->trigger();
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
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        QCOMPARE(m_platform->messages().size(), before + 2);
        const QString report = m_platform->messages()[before].text;
        QVERIFY2(report.contains("No backups could be kept in"), qPrintable(report));
        QVERIFY(report.contains("PushButton6_Click at line 108"));
        QCOMPARE(m_platform->messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("h1.txt")), QByteArray("a1"));
        QCOMPARE(readBytes(path("h2.txt")), QByteArray("a2"));
    }

    // F3 and Shift+F3 go through a file's changes, then on to the next (or previous) file
    // with changes, passing over those without, and round past the last file.
    void f3GoesThroughTheChangesOfEveryFile()
    {
        m_form->setList().appendSets({{"a", "b"}});
        addFiles({{"f1.txt", "a1 a"}, {"f2.txt", "none"}, {"f3.txt", "xa"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        // The file shown, by its text, and its change marked.
        const auto at = [&] {
            return std::pair(control<TextPreview>(*results, "preview")->toPlainText(),
                             control<TextPreview>(*results, "preview")->currentChange());
        };
        using At = std::pair<QString, qsizetype>;
        for (const At& expected : {At("b1 b", 0), At("b1 b", 1), At("xb", 0), At("b1 b", 0)}) {
            QTest::keyClick(results, Qt::Key_F3);
            QCOMPARE(at(), expected);
        }
        QTest::keyClick(results, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(at(), At("xb", 0));
        QTest::keyClick(results, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(at(), At("b1 b", 1));
        QCOMPARE(control<QTreeView>(*results, "resultList")->currentIndex().row(), 0);
        // From a file without changes, the next one with them.
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QCOMPARE(at(), At("xb", 0));
        QCOMPARE(control<QTreeView>(*results, "resultList")->currentIndex().row(), 2);
        // A file whose every change is left out, hidden by "Changed Files Only", is passed over.
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        control<QAction>(*results, "changedOnlyAction")->trigger();
        for (const At& expected : {At("b1 b", 0), At("b1 b", 1), At("b1 b", 0)}) {
            QTest::keyClick(results, Qt::Key_F3);
            QCOMPARE(at(), expected);
        }
    }

    // F3 selects the marked change for a screen reader (in characters as it counts them,
    // past characters of several bytes) and tells what it replaced; the highlights are text
    // attributes.
    void f3SelectsTheChangeForScreenReaders()
    {
        m_form->setList().appendSets({{"xa", "YZ"}});
        addFiles({{"f3.txt", "\xC3\xA9\xF0\x9F\x98\x80 xa!"}, {"f4.txt", "xa"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowActive(results));
        QAccessibleInterface* reader =
            QAccessible::queryAccessibleInterface(control<TextPreview>(*results, "preview"));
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
        // Space: the description says it is left out, and again when taken back.
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        QCOMPARE(reader->text(QAccessible::Description),
                 QStringLiteral("Left out: Replaced \"xa\" (by set 1: xa to YZ)."));
        QTest::keyClick(control<TextPreview>(*results, "preview"), Qt::Key_Space);
        QCOMPARE(reader->text(QAccessible::Description),
                 QStringLiteral("Replaced \"xa\" (by set 1: xa to YZ)."));
        // Another file, with no change marked yet: no description of the last one.
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(1, 0));
        QCOMPARE(reader->text(QAccessible::Description), QString());
        QTest::keyClick(results, Qt::Key_F3);
        results->goBack();
        MainWindowTest::start();
        QCOMPARE(QAccessible::queryAccessibleInterface(
                     control<TextPreview>(*m_form->results(), "preview"))
                     ->text(QAccessible::Description),
                 QString());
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
        TextPreview* preview = control<TextPreview>(*results, "preview");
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
        QCOMPARE(items,
                 QStringList({"Next Change F3", "Previous Change Shift+F3",
                              "Leave Out This Change Space", "Review All Changes... Ctrl+R"}));
        openMenu(Qt::Key_F10, Qt::ShiftModifier,
                 [&](QMenu&) { control<QAction>(*results, "leaveOutChangeAction")->trigger(); });
        QCOMPARE(preview->toPlainText(), QStringLiteral("a1 b2"));
        openMenu(Qt::Key_Menu, {}, [&](QMenu&) {
            QVERIFY(control<QAction>(*results, "leaveOutChangeAction")->isChecked());
        });
        // A file without changes: nothing to leave out.
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(1, 0));
        preview->setFocus();
        openMenu(Qt::Key_Menu, {}, [&](QMenu&) {
            QVERIFY(!control<QAction>(*results, "leaveOutChangeAction")->isEnabled());
        });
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
        TextPreview* preview = control<TextPreview>(*results, "preview");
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
        const QModelIndex row = control<QTreeView>(*results, "resultList")->model()->index(0, 0);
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
        control<QTreeView>(*results, "resultList")
            ->setCurrentIndex(control<QTreeView>(*results, "resultList")->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_F3);
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(preview->toPlainText(), QStringLiteral("a"));
        QVERIFY(!control<QTreeView>(*results, "resultList")
                     ->model()
                     ->index(1, 0)
                     .data(Qt::CheckStateRole)
                     .isValid());

        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
        QCOMPARE(readBytes(path("l1.txt")), QByteArray("a1 a2 bb3"));
        QCOMPARE(readBytes(path("l2.txt")), QByteArray("a"));
        const UndoReport undone = undoSave(SaveHistory(), SaveHistory().lastSave()->save, {});
        QCOMPARE(undone.restored, QStringList{path("l1.txt")});
        QCOMPARE(readBytes(path("l1.txt")), QByteArray("a1 a2 a3"));
    }

    // A screen reader hears each row's state beside its name: ticked or not, unchanged, or a
    // binary file left alone, and the counts the tooltip shows.
    void rowsTellTheirStateToScreenReaders()
    {
        m_form->setList().appendSets({{"x", "y"}, {"\u00e9", "\u0101"}});
        addFiles({{"1.txt", "one x x"},
                  {"2.txt", "none"},
                  {"3.bin", QByteArray("x\0x", 3)},
                  {"4.txt", "caf\xE9"}});
        start();
        ResultsWindow* results = m_form->results();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(control<QTreeView>(*results, "resultList"))
                ->tableInterface();
        QVERIFY(table);
        const auto spoken = [&](int row) {
            return table->cellAt(row, 0)->text(QAccessible::Description);
        };
        QCOMPARE(spoken(0), QStringLiteral("ticked, will be saved; 2 replacements: x to y (2)."));
        QCOMPARE(spoken(1), QStringLiteral("unchanged; No replacements."));
        QCOMPARE(spoken(2), QStringLiteral("binary file, left alone"));
        // A file the save would refuse is said to be, not "will be saved".
        QCOMPARE(spoken(3), QStringLiteral("refused, will not be saved: Windows-1252 cannot hold "
                                           "its new text; 1 replacement: \u00e9 to \u0101 (1)."));
        QVERIFY(table->cellAt(0, 0)->state().checked);
        QVERIFY(table->cellAt(0, 0)->state().checkable);
        QVERIFY(!table->cellAt(1, 0)->state().checkable);
        control<QTreeView>(*results, "resultList")
            ->model()
            ->setData(control<QTreeView>(*results, "resultList")->model()->index(0, 0),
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
        control<QAction>(*results, "changedOnlyAction")->trigger();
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
        QTreeView* list = control<QTreeView>(*results, "resultList");
        // Named for what it holds, apart from the preview.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
                 QStringLiteral("Files"));
        QCOMPARE(QAccessible::queryAccessibleInterface(control<TextPreview>(*results, "preview"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Preview"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("two y"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(),
                 QStringLiteral("three y"));
        // However the highlight moves, the preview follows: a right-click, a press-and-drag.
        const auto rowCentre = [&](int row) {
            return list->visualRect(list->model()->index(row, 0)).center();
        };
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowCentre(0));
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(), QStringLiteral("one y"));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QTest::mouseMove(list->viewport(), rowCentre(2));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(list->currentIndex().row(), 2);
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(),
                 QStringLiteral("three y"));

        // Keys typed in the preview change nothing: it is read-only, and never saved.
        QTest::keyClicks(control<TextPreview>(*results, "preview"), "edited by hand");
        QCOMPARE(control<TextPreview>(*results, "preview")->toPlainText(),
                 QStringLiteral("three y"));
        m_platform->expectMessage();
        control<QPushButton>(*results, "saveButton")->click();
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
        withFileSizeLimit(2000,
                          [&] { control<QPushButton>(*m_form->results(), "saveButton")->click(); });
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
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        QVERIFY(m_platform->messages()[0].text.contains(path("1.txt")));
        QVERIFY(m_platform->messages()[0].text.contains("changed on disk"));
        QCOMPARE(readBytes(path("1.txt")), QByteArray("someone else's old text"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("new"));

        // The saved text is the new reference: a second save writes without complaint.
        writeBytes(path("1.txt"), "old");
        m_platform->expectMessage();
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        QCOMPARE(readBytes(path("1.txt")), QByteArray("new"));
        QCOMPARE(readBytes(path("2.txt")), QByteArray("new"));
        QCOMPARE(m_platform->messages().size(), 3);
        QCOMPARE(m_platform->messages()[2].text, QStringLiteral("Done."));
    }

    // Many files that fail for one reason make one report, naming them, not a box each.
    void failuresOfOneKindAreToldOnce()
    {
        m_form->setList().appendSets({{"old", "new"}});
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 25; ++i)
            files.insert(QStringLiteral("changed-%1.txt").arg(i, 2, 10, QChar(u'0')), "old");
        files.insert("gone-1.txt", "old");
        files.insert("gone-2.txt", "old");
        files.insert("kept.txt", "old");
        addFiles(files);
        start();
        for (int i = 0; i < 25; ++i)
            writeBytes(path(QStringLiteral("changed-%1.txt").arg(i, 2, 10, QChar(u'0'))), "mine");
        QFile::remove(path("gone-1.txt"));
        QFile::remove(path("gone-2.txt"));
        m_platform->expectMessage();
        m_platform->expectMessage();
        m_platform->expectMessage();
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        const QList<FakePlatform::Prompt> boxes = m_platform->messages();
        QCOMPARE(boxes.size(), 3);
        const QString changed = boxes[0].text;
        QVERIFY2(changed.contains("The file \"" + path("changed-00.txt") + "\" changed on disk"),
                 qPrintable(changed));
        QVERIFY(changed.contains("The same happened to 24 other files:\n" + path("changed-01.txt") +
                                 "\n"));
        QVERIFY(changed.contains(path("changed-10.txt") + "\nand 14 more"));
        QVERIFY(!changed.contains(path("changed-11.txt")));
        QVERIFY(boxes[0].text.contains("PushButton"));
        const QString gone = boxes[1].text;
        QVERIFY2(gone.contains(path("gone-1.txt") + "\" was deleted") &&
                     gone.contains("The same happened to 1 other file:\n" + path("gone-2.txt")),
                 qPrintable(gone));
        QCOMPARE(boxes[2].text, QStringLiteral("Done."));
        QCOMPARE(readBytes(path("kept.txt")), QByteArray("new"));
        QCOMPARE(readBytes(path("changed-07.txt")), QByteArray("mine"));
    }

    void fileDeletedAfterTheRunIsReportedAsDeleted()
    {
        m_form->setList().appendSets({{"old", "new"}});
        addFiles({{"gone.txt", "old"}, {"kept.txt", "old"}});
        start();
        QFile::remove(path("gone.txt"));
        m_platform->expectMessage();
        m_platform->expectMessage();
        control<QPushButton>(*m_form->results(), "saveButton")->click();
        const QString report = m_platform->messages()[0].text;
        QVERIFY2(report.contains(path("gone.txt") + "\" was deleted after the run read it"),
                 qPrintable(report));
        QVERIFY(!report.contains("changed on disk"));
        QVERIFY(!QFile::exists(path("gone.txt")));
        QCOMPARE(readBytes(path("kept.txt")), QByteArray("new"));
    }
};

QTEST_MAIN(TestResultsWindow)
#include "TestResultsWindow.moc"
