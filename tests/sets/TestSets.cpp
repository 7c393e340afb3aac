#include "AddSets.h"
#include "FakePlatform.h"
#include "Form1.h"
#include "Form2.h"
#include "SetList.h"

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace
{

FindReplaceSets setsOf(const SetList& list)
{
    return list.sets();
}

QStringList itemsOf(QListView* view)
{
    QStringList items;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        items << view->model()->index(row, 0).data().toString();
    return items;
}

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
    void dialogTextsBecomeSets()
    {
        using Sets = FindReplaceSets;
        QCOMPARE(setsFromDialogTexts({"a\r\nb\r\nc", ""}), (Sets{{"a", ""}, {"b", ""}, {"c", ""}}));
        QCOMPARE(setsFromDialogTexts({"a\r\n", ""}), (Sets{{"a", ""}, {"", ""}}));
        QCOMPARE(setsFromDialogTexts({"a\r\n", "x\r\n"}), (Sets{{"a", "x"}, {"", ""}}));
        QCOMPARE(setsFromDialogTexts({" a ,b", "  "}), (Sets{{" a ,b", "  "}}));
    }

    void dialogInputIsCheckedInTheRightOrder()
    {
        const QString lineCount =
            "The number of lines of Find What and Replace With must be the same.";
        QCOMPARE(refusalOf("a\r\nb", "x"), std::optional(lineCount));
        QCOMPARE(refusalOf("", "x"), std::optional(lineCount));
        QCOMPARE(refusalOf("a\r\n", "x"), std::optional(lineCount));
        QCOMPARE(refusalOf("", ""), std::optional(QString("You forgot to input find what.")));
        QCOMPARE(refusalOf("   ", ""), std::nullopt);
        QCOMPARE(refusalOf("a\r\nb", "x\r\ny"), std::nullopt);
    }

    void addSetAppendsAfterExistingSetsWithoutALimit()
    {
        FakePlatform platform;
        SetList list;
        list.appendSet({"old", "kept"});
        SetDialogTexts texts{"stale", "stale"};
        QString findSeenByDialog = "not shown";
        QStringList lines;
        for (int i = 0; i < 40000; ++i)
            lines << QString::number(i);
        addSetsFromDialog(platform, list, texts, [&] {
            findSeenByDialog = texts.FindWhatText;
            texts.FindWhatText = lines.join("\r\n");
        });
        QCOMPARE(findSeenByDialog, QString());
        QCOMPARE(list.count(), 40001);
        QCOMPARE(list.at(0), (FindReplaceSet{"old", "kept"}));
        QCOMPARE(list.at(40000), (FindReplaceSet{"39999", ""}));

        addSetsFromDialog(platform, list, texts, [] {}); // cancelled: texts stay empty
        QCOMPARE(list.count(), 40001);
    }

    void dialogOkHandsBackTypedLinesWithCrLf()
    {
        FakePlatform platform;
        SetDialogTexts texts;
        Form2 dialog(platform, texts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Set"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.Text1);
        QTest::keyClicks(dialog.Text1, "a");
        QTest::keyClick(dialog.Text1, Qt::Key_Return);
        QTest::keyClicks(dialog.Text1, "b");
        QTest::keyClick(dialog.Text1, Qt::Key_Escape); // does nothing
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.Text1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.Text2);
        QCOMPARE(dialog.Text1->toPlainText(), QStringLiteral("a\nb"));
        dialog.PushButton1->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(texts.FindWhatText, QStringLiteral("a\r\nb"));
        QCOMPARE(texts.ReplaceWithText, QString());
    }

    void refusedOkKeepsTheDialogAndTheCloseBoxAddsNothing()
    {
        FakePlatform platform;
        platform.expectMessage();
        platform.expectMessage();
        SetDialogTexts texts;
        Form2 dialog(platform, texts);
        dialog.show();
        dialog.Text2->setPlainText("x");
        dialog.PushButton1->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(platform.messages()[0].text.startsWith("The number of lines"));
        QCOMPARE(platform.messages()[0].title, QStringLiteral("Tallowmere"));
        dialog.Text2->clear();
        dialog.PushButton1->click();
        QCOMPARE(platform.messages()[1].text, QStringLiteral("You forgot to input find what."));
        dialog.Text1->setPlainText("typed");
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(texts.FindWhatText, QString());
    }

    void cancelHandsBackNothing()
    {
        FakePlatform platform;
        SetDialogTexts texts{"x", "y"};
        Form2 dialog(platform, texts);
        dialog.show();
        dialog.Text1->setPlainText("a");
        dialog.PushButton2->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(texts.FindWhatText, QString());
        QCOMPARE(texts.ReplaceWithText, QString());
    }

    void selectionIsMirroredAndDeleteRemovesTheSetFromBoth()
    {
        FakePlatform platform;
        Form1 form(platform);
        form.setList().appendSets({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
        QCOMPARE(itemsOf(form.List1), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(itemsOf(form.List2), QStringList({"1", "2", "3", "4"}));

        form.List1->setCurrentIndex(form.List1->model()->index(2, 0));
        QCOMPARE(selectedRow(form.List2), 2);
        form.List2->setCurrentIndex(form.List2->model()->index(1, 0));
        QCOMPARE(selectedRow(form.List1), 1);
        form.List1->setCurrentIndex(form.List1->model()->index(2, 0));

        form.PushButton6->click();
        QCOMPARE(setsOf(form.setList()), (FindReplaceSets{{"a", "1"}, {"b", "2"}, {"d", "4"}}));
        QCOMPARE(selectedRow(form.List1), -1);
        QCOMPARE(selectedRow(form.List2), -1);

        form.PushButton6->click(); // nothing selected: nothing happens
        QCOMPARE(form.setList().count(), 3);
        form.PushButton9->click();
        QCOMPARE(form.setList().count(), 0);
        QCOMPARE(form.List2->model()->rowCount(), 0);
    }

    void addOneSetFromTheMainWindow()
    {
        FakePlatform platform;
        Form1 form(platform);
        form.setList().appendSet({"first", ""});
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<Form2*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->Text1->setPlainText("a\nb");
            dialog->Text2->setPlainText("x\ny");
            dialog->PushButton1->click();
        });
        form.PushButton4->click();
        QCOMPARE(form.setList().sets(), (FindReplaceSets{{"first", ""}, {"a", "x"}, {"b", "y"}}));
    }
};

QTEST_MAIN(TestSets)
#include "TestSets.moc"
