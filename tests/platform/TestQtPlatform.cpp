/*
 * Checks how QtPlatform turns dialog results into file choices and message answers, using the real
 * modal dialogs. Each blocking call is preceded by a zero-delay single-shot timer, which fires
 * only once the dialog's own event loop is running. The timer then finds the dialog through the
 * active modal widget and drives it like a user would. fileChoiceOf is also tested directly,
 * without any dialog.
 */
#include "platform_qt/QtPlatform.h"
#include "testsupport/FileHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestQtPlatform : public TestWithFolder
{
    Q_OBJECT

private:
    // Opens the real open dialog in the folder, pastes `typed` into its name box and
    // accepts, as a person would (typing would let the dialog open "sub/" on its own).
    FileChoice chooseByTyping(const QString& folder, const QString& typed)
    {
        // The timer must be queued before openFiles blocks. Capturing by reference is sound
        // because openFiles does not return until the dialog closes.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(folder);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            name->setFocus();
            // The clipboard's contents are overwritten here and not restored afterwards.
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(name, Qt::Key_Return);
            // If Return left the dialog open, for example by navigating into a folder, rejecting
            // it lets openFiles return instead of hanging the test.
            if (dialog->isVisible())
                dialog->reject();
        });
        QtPlatform platform;
        return platform.openFiles({"Add File(s)", {{"All Files (*.*)", "*"}}, true});
    }

private Q_SLOTS:
    void severalFilesOfTheFolderComeAsNames()
    {
        // When all the files share the given folder, their names come back relative to it.
        QCOMPARE(fileChoiceOf({"/d/a.txt", "/d/b.txt"}, "/d").names,
                 QStringList({"a.txt", "b.txt"}));
        // Even at the root, the folder stays "/" and is not emptied.
        QCOMPARE(fileChoiceOf({"/a.txt", "/b.txt"}, "/").folder, QStringLiteral("/"));
        // One file sits in a subfolder and the other in another directory. So no common folder is
        // reported and the full paths are kept.
        const FileChoice elsewhere = fileChoiceOf({"/d/sub/a.txt", "/e/b.txt"}, "/d");
        QVERIFY(elsewhere.folder.isEmpty());
        QCOMPARE(elsewhere.names, QStringList({"/d/sub/a.txt", "/e/b.txt"}));
        QVERIFY(fileChoiceOf({"/d/only.txt"}, "/d").isSingleFile());
    }

    // Typed names keep the paths the dialog selected, and need not exist.
    void typedPathsAreTakenAsTheDialogSelectedThem()
    {
        writeBytes(path("here/sub/a.txt"), "a");
        writeBytes(path("there/b.txt"), "b");
        const FileChoice quoted = chooseByTyping(
            path("here"), QStringLiteral("\"sub/a.txt\" \"%1\"").arg(path("there/b.txt")));
        QVERIFY(quoted.folder.isEmpty());
        QCOMPARE(quoted.names, QStringList({path("here/sub/a.txt"), path("there/b.txt")}));

        // A name that does not exist is still joined to the dialog's directory.
        const FileChoice missing = chooseByTyping(path("here"), "not-yet.txt");
        QCOMPARE(missing.names, QStringList({path("here/not-yet.txt")}));

        const FileChoice mixed = chooseByTyping(
            path("here"),
            QStringLiteral("\"sub/a.txt\" \"%1\" \"not-yet.txt\"").arg(path("there/b.txt")));
        QCOMPARE(mixed.names, QStringList({path("here/sub/a.txt"), path("there/b.txt"),
                                           path("here/not-yet.txt")}));
    }

    // Escape answers a Yes/No question No, and a Yes/No/Cancel one Cancel.
    void escapeAnswersTheWayTheButtonsSay()
    {
        QtPlatform platform;
        for (const auto& [buttons, answer] :
             {std::pair(MessageButtons::YesNo, MessageAnswer::No),
              std::pair(MessageButtons::YesNoCancel, MessageAnswer::Cancel)}) {
            QTimer::singleShot(0, [] {
                QWidget* box = QApplication::activeModalWidget();
                QVERIFY(box);
                QTest::keyClick(box, Qt::Key_Escape);
            });
            QCOMPARE(platform.messageBox({"Save them too?", "Tallowmere", buttons}), answer);
        }
        // Clicking Yes checks that an answer which is not Escape maps straight through.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(platform.messageBox({"Save them too?", "Tallowmere", MessageButtons::YesNoCancel}),
                 MessageAnswer::Yes);
    }
};

// QTEST_MAIN builds a QApplication, which the dialogs and the clipboard need.
QTEST_MAIN(TestQtPlatform)
#include "TestQtPlatform.moc"
