/*
 * Tests adding find/replace sets: how the dialog's lines pair into sets and in what order bad
 * input is refused, the Add Set dialog's keys, focus, accessible names and exact text, and the
 * main window's two mirrored set lists. The main window tests cover selection, deleting and
 * clearing, the per-set marks shared by both lists' menus, choosing spellings, regex checks,
 * keyboard reach and adding sets through the modal dialog. FakePlatform stands between the code
 * and the user: messages and checklists are queued on it with expectMessage and expectChecklist
 * before the action that shows them, and the prompts it received are inspected afterwards.
 * Controls are found by object name through control<T>.
 */
#include "app/MainWindow.h"
#include "sets/AddSets.h"
#include "sets/SetList.h"
#include "sets_ui/AddSetDialog.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "matching/Spellings.h"
#include <QTimer>

namespace
{

FindReplaceSets setsOf(const SetList& list)
{
    return list.sets();
}

// Collects the display text of each row, which is what the list shows for each set.
QStringList itemsOf(QListView* view)
{
    QStringList items;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        items << view->model()->index(row, 0).data().toString();
    return items;
}

// Gives -1 when nothing is selected; otherwise the row of the first selected index.
int selectedRow(QListView* view)
{
    const auto rows = view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

class TestSets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogLinesBecomeSets()
    {
        using Sets = FindReplaceSets;
        // With no replace lines, each find line pairs with an empty replacement; an empty find
        // line still becomes a set.
        QCOMPARE(setsFromLines({"a", "b", "c"}, {}), (Sets{{"a", ""}, {"b", ""}, {"c", ""}}));
        QCOMPARE(setsFromLines({"a", ""}, {}), (Sets{{"a", ""}, {"", ""}}));
        QCOMPARE(setsFromLines({"a", ""}, {"x", ""}), (Sets{{"a", "x"}, {"", ""}}));
        // Lines are taken verbatim: no trimming, and no splitting at commas.
        QCOMPARE(setsFromLines({" a ,b"}, {"  "}), (Sets{{" a ,b", "  "}}));
    }

    void dialogInputIsCheckedInTheRightOrder()
    {
        const QString lineCount =
            "The number of lines of Find What and Replace With must be the same.";
        QCOMPARE(refusalOf({"a", "b"}, {"x"}), std::optional(lineCount));
        // No find lines against one replace line is refused for the count, not for the empty find,
        // so the count check comes first.
        QCOMPARE(refusalOf({}, {"x"}), std::optional(lineCount));
        QCOMPARE(refusalOf({"a", ""}, {"x"}), std::optional(lineCount));
        QCOMPARE(refusalOf({}, {}), std::optional(QString("You forgot to input find what.")));
        // A whitespace-only find line is accepted, and an empty replace box is accepted for any
        // number of find lines.
        QCOMPARE(refusalOf({"   "}, {}), std::nullopt);
        QCOMPARE(refusalOf({"a", "b"}, {"x", "y"}), std::nullopt);
    }

    void addSetAppendsAfterExistingSetsWithoutALimit()
    {
        FakePlatform platform;
        SetList list;
        list.appendSet({"old", "kept"});
        QStringList lines;
        // 40,000 lines show there is no cap on how many sets one dialog adds.
        for (int i = 0; i < 40000; ++i)
            lines << QString::number(i);
        // addSetsFromDialog takes a callable that yields the sets, so the dialog can be replaced
        // by a lambda here.
        addSetsFromDialog(platform, list, [&] { return setsFromLines(lines, {}); });
        QCOMPARE(list.count(), 40001);
        QCOMPARE(list.at(0), (FindReplaceSet{"old", "kept"}));
        QCOMPARE(list.at(40000), (FindReplaceSet{"39999", ""}));

        // An empty result, as a cancelled dialog gives, appends nothing.
        addSetsFromDialog(platform, list, [] { return FindReplaceSets(); }); // cancelled
        QCOMPARE(list.count(), 40001);
    }

    void dialogOkAcceptsTheTypedLines()
    {
        FakePlatform platform;
        AddSetDialog dialog(platform);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Set"));
        // Screen readers name the boxes by their labels.
        QCOMPARE(QAccessible::queryAccessibleInterface(control<QPlainTextEdit>(dialog, "findBox"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Find what:"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(control<QPlainTextEdit>(dialog, "replaceBox"))
                ->text(QAccessible::Name),
            QStringLiteral("Replace with:"));
        // The dialog must not offer a maximize button.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::focusWidget(), control<QPlainTextEdit>(dialog, "findBox"));
        QTest::keyClicks(control<QPlainTextEdit>(dialog, "findBox"), "a");
        // Return inserts a newline in the find box rather than pressing OK, so several lines can
        // be typed.
        QTest::keyClick(control<QPlainTextEdit>(dialog, "findBox"), Qt::Key_Return);
        QTest::keyClicks(control<QPlainTextEdit>(dialog, "findBox"), "b");
        QTest::keyClick(control<QPlainTextEdit>(dialog, "findBox"), Qt::Key_Escape); // does nothing
        QVERIFY(dialog.isVisible());
        // Tab moves focus to the replace box instead of typing a tab character.
        QTest::keyClick(control<QPlainTextEdit>(dialog, "findBox"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control<QPlainTextEdit>(dialog, "replaceBox"));
        QCOMPARE(control<QPlainTextEdit>(dialog, "findBox")->toPlainText(), QStringLiteral("a\nb"));
        control<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Two find lines and an empty replace box give two sets with empty replacements.
        QCOMPARE(dialog.sets(), (FindReplaceSets{{"a", ""}, {"b", ""}}));
    }

    // Typed or pasted, a non-breaking space stays one: find U+00A0 must not find spaces.
    void textsAreTakenExactlyAsTyped()
    {
        FakePlatform platform;
        AddSetDialog dialog(platform);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(control<QPlainTextEdit>(dialog, "findBox"), QStringLiteral("1\u00A0000"));
        // Shift+Return must also start a new line.
        QTest::keyClick(control<QPlainTextEdit>(dialog, "findBox"), Qt::Key_Return,
                        Qt::ShiftModifier);
        // Pasting is simulated with insertPlainText. The non-breaking space and the thin space
        // must both survive into the set unchanged.
        control<QPlainTextEdit>(dialog, "findBox")
            ->insertPlainText(QStringLiteral("\u00A0\u2009pasted"));
        control<QPlainTextEdit>(dialog, "replaceBox")
            ->insertPlainText(QStringLiteral("1000\n\u00A0"));
        control<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(dialog.sets(), (FindReplaceSets{{QStringLiteral("1\u00A0000"), "1000"},
                                                 {QStringLiteral("\u00A0\u2009pasted"),
                                                  QStringLiteral("\u00A0")}}));
    }

    void refusedOkKeepsTheDialogAndTheCloseBoxAddsNothing()
    {
        FakePlatform platform;
        // Two messages are queued, one for each refused OK below.
        platform.expectMessage();
        platform.expectMessage();
        AddSetDialog dialog(platform);
        dialog.show();
        control<QPlainTextEdit>(dialog, "replaceBox")->setPlainText("x");
        // An empty find box against one replace line is refused for the line count, and the dialog
        // stays open.
        control<QPushButton>(dialog, "okButton")->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(platform.messages()[0].text.startsWith("The number of lines"));
        QCOMPARE(platform.messages()[0].title, QStringLiteral("Tallowmere"));
        // With both boxes empty, the second refusal is for the missing find text.
        control<QPlainTextEdit>(dialog, "replaceBox")->clear();
        control<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(platform.messages()[1].text, QStringLiteral("You forgot to input find what."));
        control<QPlainTextEdit>(dialog, "findBox")->setPlainText("typed");
        // Closing the window is not accepting: the typed text yields no sets.
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.sets().isEmpty());
    }

    void cancelHandsBackNothing()
    {
        FakePlatform platform;
        AddSetDialog dialog(platform);
        dialog.show();
        control<QPlainTextEdit>(dialog, "findBox")->setPlainText("a");
        control<QPushButton>(dialog, "cancelButton")->click();
        // Cancel rejects the dialog and drops whatever was typed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.sets().isEmpty());
    }

    void selectionIsMirroredAndDeleteRemovesTheSetFromBoth()
    {
        FakePlatform platform;
        MainWindow form(platform);
        // Both views show the same SetList, one its find texts and the other its replace texts,
        // row for row.
        form.setList().appendSets({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
        QCOMPARE(itemsOf(control<QListView>(form, "findList")), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(itemsOf(control<QListView>(form, "replaceList")),
                 QStringList({"1", "2", "3", "4"}));

        control<QListView>(form, "findList")
            ->setCurrentIndex(control<QListView>(form, "findList")->model()->index(2, 0));
        // Selecting a row in one view selects the same row in the other, in both directions.
        QCOMPARE(selectedRow(control<QListView>(form, "replaceList")), 2);
        control<QListView>(form, "replaceList")
            ->setCurrentIndex(control<QListView>(form, "replaceList")->model()->index(1, 0));
        QCOMPARE(selectedRow(control<QListView>(form, "findList")), 1);
        control<QListView>(form, "findList")
            ->setCurrentIndex(control<QListView>(form, "findList")->model()->index(2, 0));

        // Delete removes the selected set, here "c" at row 2, from the list, and so from both
        // views, and leaves no selection behind.
        control<QPushButton>(form, "deleteSetButton")->click();
        QCOMPARE(setsOf(form.setList()), (FindReplaceSets{{"a", "1"}, {"b", "2"}, {"d", "4"}}));
        QCOMPARE(selectedRow(control<QListView>(form, "findList")), -1);
        QCOMPARE(selectedRow(control<QListView>(form, "replaceList")), -1);

        control<QPushButton>(form, "deleteSetButton")->click(); // nothing selected: nothing happens
        QCOMPARE(form.setList().count(), 3);
        // Clear empties the list, and the replace view follows.
        control<QPushButton>(form, "clearSetsButton")->click();
        QCOMPARE(form.setList().count(), 0);
        QCOMPARE(control<QListView>(form, "replaceList")->model()->rowCount(), 0);
    }

    // "Whole Words Only" (and the other marks) in either list's menu marks the selected set
    // in both, for the eye (a boxed letter beside the item, its text unchanged) and for a
    // screen reader.
    void aSetIsMarkedFromEitherList()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        form.setList().appendSets({{"Python", "Snake"}, {"colour", "color"}});
        auto* findList = control<QListView>(form, "findList");
        auto* replaceList = control<QListView>(form, "replaceList");
        QStringList entries;
        for (const QAction* action : findList->actions())
            entries << action->text();
        QCOMPARE(entries, QStringList({"Whole Words Only", "Ignore Case", "Keep Case",
                                       "All Spellings", "Regular Expression", "Spellings..."}));
        QAction* wholeWords = findList->actions().first();
        // Both views carry the very same QAction objects, so a mark set from either menu acts on
        // the same selected set.
        QCOMPARE(replaceList->actions(), findList->actions());
        QVERIFY(!wholeWords->isEnabled()); // nothing selected

        // Selecting in the replace view is enough to enable the actions.
        replaceList->setCurrentIndex(replaceList->model()->index(0, 0));
        QVERIFY(wholeWords->isEnabled() && !wholeWords->isChecked());
        wholeWords->trigger();
        // Only the selected set, row 0, gets the mark.
        QVERIFY(form.setList().at(0).wholeWords);
        QVERIFY(!form.setList().at(1).wholeWords);
        QVERIFY(wholeWords->isChecked());
        for (QListView* list : {findList, replaceList}) {
            const QModelIndex item = list->model()->index(0, 0);
            QVERIFY(item.data(SetColumn::WholeWordsRole).toBool());
            QCOMPARE(item.data(Qt::AccessibleDescriptionRole).toString(),
                     QStringLiteral("whole words"));
            // The unmarked set carries no mark role in either view.
            QVERIFY(!list->model()->index(1, 0).data(SetColumn::WholeWordsRole).toBool());
        }
        // The display text stays the set's own text; the mark is drawn beside it, not written into
        // it.
        QCOMPARE(itemsOf(findList), (QStringList{"Python", "colour"}));
        // A screen reader hears both texts of a set, and its mark, in either list.
        const auto spoken = [](QListView* list, int row) {
            return QAccessible::queryAccessibleInterface(list)->child(row)->text(QAccessible::Name);
        };
        QCOMPARE(spoken(findList, 0), QStringLiteral("Python, replaced by Snake, whole words"));
        QCOMPARE(spoken(findList, 1), QStringLiteral("colour, replaced by color"));
        QCOMPARE(spoken(replaceList, 1), QStringLiteral("colour, replaced by color"));
        QCOMPARE(spoken(replaceList, 0), QStringLiteral("Python, replaced by Snake, whole words"));
        form.setList().appendSet({"gone", ""});
        // An empty replacement is spoken as "nothing".
        QCOMPARE(spoken(findList, 2), QStringLiteral("gone, replaced by nothing"));
        // Another set selected, the entry shows its state; triggered again, the mark goes.
        findList->setCurrentIndex(findList->model()->index(1, 0));
        // The checked state follows the selected set: row 1 has no whole-words mark, so the action
        // is unchecked.
        QVERIFY(!wholeWords->isChecked());
        findList->setCurrentIndex(findList->model()->index(0, 0));
        wholeWords->trigger();
        // Triggering an action that is already checked clears the mark again.
        QVERIFY(!form.setList().at(0).wholeWords);
        // Two marks together: both letters, both said, each entry checked.
        findList->actions()[2]->trigger();
        findList->actions()[3]->trigger();
        QVERIFY(form.setList().at(0).keepCase && form.setList().at(0).allSpellings);
        QVERIFY(!form.setList().at(0).ignoreCase);
        // The mark letters follow the menu order: K for Keep Case, then S for All Spellings.
        QCOMPARE(replaceList->model()->index(0, 0).data(SetColumn::MarksRole).toString(),
                 QStringLiteral("KS"));
        QCOMPARE(spoken(replaceList, 0),
                 QStringLiteral("Python, replaced by Snake, keep case, all spellings"));
        QCOMPARE(findList->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("keep case, all spellings"));
        QVERIFY(findList->actions()[2]->isChecked() && !findList->actions()[1]->isChecked());
    }

    // "Spellings..." chooses the spellings a set takes, scripted here; resting on the set
    // shows them with their replacements, and what it leaves out.
    void theSpellingsOfASetAreChosenAndShown()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.setList().appendSets({{"user_id", "account_id"}, {"colour", "color"}});
        auto* findList = control<QListView>(form, "findList");
        QAction* spellings = findList->actions().last();
        // Like the other marks, Spellings is disabled until a set is selected.
        QVERIFY(!spellings->isEnabled());
        findList->setCurrentIndex(findList->model()->index(0, 0));
        // The queued checklist answer ticks the first four kinds, snake to Pascal, and leaves
        // kebab and flat unticked.
        platform.expectChecklist(QList<bool>{true, true, true, true, false, false});
        spellings->trigger();
        const FakePlatform::Prompt asked = platform.prompts.last();
        // Sets are numbered from 1 in what the user is told.
        QCOMPARE(asked.text, "Spellings that set 1 finds, besides \"user_id\" as typed:");
        QCOMPARE(asked.items, QStringList({"snake_case (user_id)", "SCREAMING_SNAKE_CASE (USER_ID)",
                                           "camelCase (userId)", "PascalCase (UserId)",
                                           "kebab-case (user-id)", "flatcase (userid)"}));
        // Nothing is pre-ticked because the set had no All Spellings mark before.
        QCOMPARE(asked.ticked, QList<bool>(6, false)); // not yet of all spellings
        QVERIFY(form.setList().at(0).allSpellings);
        QCOMPARE(spellingKindsText(form.setList().at(0).spellingKinds),
                 "snake,screaming,camel,pascal");
        const QString told = findList->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        // The tooltip lists the spellings found with their replacements, how many there are and
        // which kinds are left out; no kebab-case form may appear in it.
        QVERIFY2(told.contains("userID \u2192 accountID") && told.contains("Finds 14 spellings") &&
                     told.contains("Leaves out: kebab-case, flatcase") && !told.contains("user-id"),
                 qPrintable(told));
        // Cancel changes nothing; none ticked takes the mark away.
        platform.expectChecklist(std::nullopt);
        spellings->trigger();
        // Opened again, the checklist is pre-ticked with the stored kinds. Cancelling, which the
        // queued nullopt answer stands for, keeps the mark.
        QCOMPARE(platform.prompts.last().ticked,
                 (QList<bool>{true, true, true, true, false, false}));
        QVERIFY(form.setList().at(0).allSpellings);
        platform.expectChecklist(QList<bool>(6, false));
        spellings->trigger();
        // Unticking every kind removes the mark, and the tooltip goes with it.
        QVERIFY(!form.setList().at(0).allSpellings);
        QVERIFY(findList->model()->index(0, 0).data(Qt::ToolTipRole).isNull());
        // A set of one word has no spellings to choose.
        findList->setCurrentIndex(findList->model()->index(1, 0));
        // "colour" is a single word, so a message comes instead of a checklist and the set stays
        // unmarked.
        platform.expectMessage();
        spellings->trigger();
        QVERIFY(platform.messages().last().text.startsWith("\"colour\" has no other spellings"));
        QVERIFY(!form.setList().at(1).allSpellings);
    }

    // Marking a set Regular Expression is refused, in the library's words, when its pattern
    // cannot be used; a pattern that can is marked.
    void aPatternThatCannotBeUsedIsNotMarked()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.setList().appendSets({{"(a", "x"}, {"a+", "b"}});
        auto* findList = control<QListView>(form, "findList");
        QAction* regex = findList->actions()[4];
        QCOMPARE(regex->text(), "Regular Expression");
        findList->setCurrentIndex(findList->model()->index(0, 0));
        platform.expectMessage();
        regex->trigger();
        // The refusal names the set by number, quotes its pattern and passes on the regex
        // library's own reason.
        QCOMPARE(platform.messages().last().text,
                 "Set 1 cannot be marked \"Regular Expression\": its regular expression \"(a\" "
                 "cannot be used (missing closing parenthesis at character 3).");
        // A refused pattern leaves both the set and the action's checked state unmarked.
        QVERIFY(!form.setList().at(0).regex && !regex->isChecked());
        findList->setCurrentIndex(findList->model()->index(1, 0));
        regex->trigger();
        QVERIFY(form.setList().at(1).regex);
        // A usable pattern is marked, shown as the letter R.
        QCOMPARE(findList->model()->index(1, 0).data(SetColumn::MarksRole).toString(), "R");
    }

    // Tabbing into a set list selects a set, so that its menu works from the keyboard, also
    // with a single set; the mark of whole words stays in sight however long the text.
    void theKeyboardReachesASetAndItsMarkStaysInSight()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        // The window must be active for the keyboard focus set below to take effect.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // 300 characters is more than the list can show, so the set's text runs past the right
        // edge.
        form.setList().appendSet({QString(300, u'x'), "y"});
        auto* findList = control<QListView>(form, "findList");
        QAction* wholeWords = findList->actions().first();
        findList->previousInFocusChain()->setFocus();
        // Tabbing in from the widget before the list must select a set, so that the menu actions
        // become usable without a mouse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(findList->hasFocus());
        QCOMPARE(selectedRow(findList), 0);
        QTest::keyClick(findList, Qt::Key_Down);
        // With a single set, Down keeps that set selected rather than clearing the selection.
        QCOMPARE(selectedRow(findList), 0);
        QVERIFY(wholeWords->isEnabled());

        // The strip checked is the rightmost 24 pixels of row 0: if the mark changes the pixels
        // there, it is drawn in sight despite the long text.
        const QRect rightEnd(findList->viewport()->width() - 24, 0, 24,
                             findList->visualRect(findList->model()->index(0, 0)).height());
        const QImage before = findList->viewport()->grab(rightEnd).toImage();
        wholeWords->trigger();
        QVERIFY(form.setList().at(0).wholeWords);
        QVERIFY(findList->viewport()->grab(rightEnd).toImage() != before);
    }

    void addOneSetFromTheMainWindow()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.setList().appendSet({"first", ""});
        // click() below blocks while the modal dialog runs, so the dialog is filled from a
        // zero-delay timer that fires inside the dialog's event loop. QVERIFY there can only leave
        // the lambda.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<AddSetDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            control<QPlainTextEdit>(*dialog, "findBox")->setPlainText("a\nb");
            control<QPlainTextEdit>(*dialog, "replaceBox")->setPlainText("x\ny");
            control<QPushButton>(*dialog, "okButton")->click();
        });
        control<QPushButton>(form, "addSetButton")->click();
        // The two new sets are appended after the existing one, in the order of their lines.
        QCOMPARE(form.setList().sets(), (FindReplaceSets{{"first", ""}, {"a", "x"}, {"b", "y"}}));
    }
};

// QTEST_MAIN creates a full QApplication, which the dialogs and windows here need.
QTEST_MAIN(TestSets)
#include "TestSets.moc"
