/*
 * Qt Test cases for the main window and its shell: skinning at start-up, keyboard access, focus
 * drawing, layout, the mouse pointer, the home-page draw, the help box and window centring. Each
 * window test builds a FakePlatform, sometimes points its app folder at the shared temporary
 * directory, and then drives a MainWindow or a lone widget. The helpers fill that directory with a
 * skin file or a splash picture before startUp reads them. cleanup empties the directory after
 * every slot, so no test sees another's files. main runs this suite and then the splash suite, and
 * returns the sum of their failure counts.
 */
#include "app/HomePage.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "files/FileList.h"
#include "sets/AddSets.h"
#include "sets/SetList.h"
#include "sets_ui/AddSetDialog.h"
#include "shell/Conventions.h"
#include "shell/FocusRingStyle.h"
#include "shell/SkinEngine.h"
#include "shell/WindowPointer.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"

#include "files_ui/FileListView.h"
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

int runSplashTests(int argc, char** argv);

class TestShell : public QObject
{
    Q_OBJECT

private:
    // One directory serves every slot; cleanup wipes and recreates it after each one, so each test
    // starts from an empty app folder.
    QTemporaryDir m_dir;

    // Creates the name's parent folders first, so a nested name such as "x/o.cjs" can be written;
    // on a failed open, QVERIFY records the failure and returns from this helper only.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir(m_dir.path()).mkpath(QFileInfo(m_dir.filePath(name)).path());
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Puts a 30×20 red PNG in the Splash folder, so a start-up from this folder has a picture to
    // show.
    void addSplashPicture()
    {
        QDir(m_dir.path()).mkpath("Splash");
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_dir.filePath("Splash/s.png")));
    }

    // Reads the colour that the widget's own palette gives its background role; tests compare it
    // with white or with the button face to tell whether a skin reached the widget.
    static QColor background(QWidget* widget)
    {
        return widget->palette().color(widget->backgroundRole());
    }

    // The style sheets that a message box, a file dialog and a new window get when shown.
    static QStringList skinOfLaterBoxes()
    {
        // Only non-empty sheets are collected, so with no skin the list is empty, and with one
        // skin it holds three copies of that sheet.
        QStringList sheets;
        QMessageBox box;
        QFileDialog dialog;
        QWidget window;
        for (QWidget* later :
             {static_cast<QWidget*>(&box), static_cast<QWidget*>(&dialog), &window}) {
            // Each widget is shown before its sheet is read, because the skin reaches it when it
            // is shown.
            later->show();
            if (!later->styleSheet().isEmpty())
                sheets << later->styleSheet();
            later->hide();
        }
        return sheets;
    }

    static void expectNoOverlaps(QWidget* parent)
    {
        // Only direct children that are not windows count; grandchildren, such as those inside the
        // sets frame, need their own call.
        QList<QWidget*> controls;
        for (QObject* child : parent->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control && !control->isWindow())
                controls << control;
        }
        // Asking for more than four children keeps the check from passing vacuously when few or no
        // controls were found.
        QVERIFY(controls.size() > 4);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect place = controls[i]->geometry();
            QVERIFY2(parent->rect().contains(place), qPrintable(controls[i]->objectName()));
            // j starts after i, so each unordered pair is tested once: 6 controls give 15
            // comparisons.
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                QVERIFY2(!place.intersects(controls[j]->geometry()),
                         qPrintable(controls[i]->metaObject()->className() + QStringLiteral(" ") +
                                    controls[j]->metaObject()->className()));
            }
        }
    }

private Q_SLOTS:
    // removeRecursively deletes the folder itself, so mkpath brings the path back for the next
    // slot and for QTemporaryDir's own removal.
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // No skin file is in the app folder, so start-up must leave the sheet empty and every
    // background white.
    void startUpWithoutSkinKeepsWhiteAndSkinsNothing()
    {
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        form.startUp();
        QVERIFY(form.styleSheet().isEmpty());
        QCOMPARE(background(&form), QColor(Qt::white));
        QCOMPARE(background(control<QGroupBox>(form, "setsFrame")), QColor(Qt::white));
        QCOMPARE(background(control<QLabel>(form, "findLabel")), QColor(Qt::white));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallowmere Software"));
        QCOMPARE(form.fileList().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("File(s)"));
        QCOMPARE(form.fileList().columnCount(), 1);
        // The column nearly fills the list, so the bar can be moved out to see long names.
        const int column = control<FileListView>(form, "fileListView")->header()->sectionSize(0);
        // The section must be wider than three quarters of the view and narrower than the view: a
        // view 400 pixels wide needs 301 to 399.
        QVERIFY(column > control<FileListView>(form, "fileListView")->width() * 3 / 4);
        QVERIFY(column < control<FileListView>(form, "fileListView")->width());
        // Without a skin, no box, dialog or window opened later gets a sheet either.
        QVERIFY(skinOfLaterBoxes().isEmpty());
    }

    // The skin is on before the splash shows (the title only after it), and reaches the
    // boxes, dialogs and windows opened later.
    void startUpWithSkinSkinsBeforeTheSplashAndTitlesAfterIt()
    {
        const QByteArray sheet = "QPushButton { color: darkblue; }";
        // The skin file lies in a subfolder of the app folder, and its whole text is the sheet the
        // form must carry.
        writeFile("x/o.cjs", sheet);
        addSplashPicture();
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        QString sheetDuringSplash;
        // The "unset" sentinels make the comparisons below fail if the hook never ran or never
        // found the splash window.
        QString titleDuringSplash = QStringLiteral("unset");
        QString splashSheet = QStringLiteral("unset");
        // The hook fires while start-up waits on the splash, which is when it snapshots the form's
        // sheet and title and the sheet of the window named "splash".
        platform.onProcessEvents = [&] {
            sheetDuringSplash = form.styleSheet();
            titleDuringSplash = form.windowTitle();
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String("splash"))
                    splashSheet = window->styleSheet();
            }
        };
        form.startUp();

        QCOMPARE(sheetDuringSplash, QString::fromUtf8(sheet));
        QCOMPARE(splashSheet, QString()); // the splash stays white
        QCOMPARE(titleDuringSplash, QString());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallowmere Software"));
        // Once skinned, backgrounds take the application palette's button colour instead of white.
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        QCOMPARE(background(&form), buttonFace);
        QCOMPARE(background(control<QGroupBox>(form, "setsFrame")), buttonFace);
        QCOMPARE(background(control<QLabel>(form, "replaceLabel")), buttonFace);
        QCOMPARE(skinOfLaterBoxes(), QStringList(3, QString::fromUtf8(sheet)));
    }

    // The context menus open from the keyboard: the Menu key, and Shift+F10; the file
    // list's holds the undo of the last save.
    void contextMenusOpenFromTheKeyboard()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        // Key presses go to the focus widget, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (QWidget* view : {static_cast<QWidget*>(control<FileListView>(form, "fileListView")),
                              static_cast<QWidget*>(control<QListView>(form, "findList"))}) {
            for (const auto& [key, modifiers] :
                 {std::pair(Qt::Key_Menu, Qt::KeyboardModifiers()),
                  std::pair(Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier))}) {
                view->setFocus();
                QStringList items;
                // The timer is armed before the key press so that it fires while the menu is open,
                // even if the press returns only once the menu closes; it records the action texts
                // and closes the menu.
                QTimer::singleShot(100, [&] {
                    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                        for (const QAction* action : menu->actions())
                            items << action->text();
                        menu->close();
                    }
                });
                QTest::keyClick(view, key, modifiers);
                // 200 ms outlasts the 100 ms timer, so the items are collected before they are
                // checked.
                QTest::qWait(200);
                // The failure message names the key combination that opened no menu.
                QVERIFY2(!items.isEmpty(), qPrintable(QKeySequence(key | modifiers).toString()));
                // Only the file list's menu must offer the undo-save action.
                if (view == control<FileListView>(form, "fileListView"))
                    QVERIFY(items.contains(control<QAction>(form, "undoSaveAction")->text()));
            }
        }
    }

    // Screen readers hear the program's windows as windows, its dialogs as dialogs.
    void windowsReadAsWindows()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        // Roles come from Qt's accessibility interface, which is what screen readers query.
        const auto roleOf = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->role();
        };
        QCOMPARE(roleOf(&form), QAccessible::Window);
        QWidget anotherWindow; // as the results window and the splash are made
        QCOMPARE(roleOf(&anotherWindow), QAccessible::Window);
        QMenu menu; // a context menu is a window too, but reads as a menu
        QCOMPARE(roleOf(&menu), QAccessible::PopupMenu);
        AddSetDialog dialog(platform);
        QCOMPARE(roleOf(&dialog), QAccessible::Dialog);
        QCOMPARE(roleOf(control<QPushButton>(form, "startButton")), QAccessible::Button);
    }

    // The keyboard's focus shows as a frame two pixels wide in the highlight colour, on a
    // push button and on a check box, where the platform's style draws a faint line.
    void focusShowsPlainly()
    {
        // The style is set on the two controls only; the window keeps the platform style.
        FocusRingStyle style;
        QWidget window;
        QPushButton* button = makePushButton(&window, QStringLiteral("Button"), {10, 10, 120, 30});
        auto* box = new QCheckBox(QStringLiteral("Box"), &window);
        box->setGeometry(10, 50, 120, 30);
        for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(box)})
            control->setStyle(&style);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor highlight = window.palette().color(QPalette::Highlight);
        // Counts pixels exactly equal to the palette's highlight colour. The threshold
        // 2×(width+height) is about one pixel-wide border: for these 120×30 controls it is 300, a
        // one-pixel ring has 296 pixels, and a two-pixel ring has 296+288=584.
        const auto ringShows = [&](QWidget* control) {
            const QImage image = control->grab().toImage();
            int ring = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    ring += image.pixelColor(x, y) == highlight;
            }
            return ring > 2 * (image.width() + image.height());
        };
        box->setFocus();
        // QTRY_VERIFY polls, because focus may move only after events are processed.
        QTRY_VERIFY(box->hasFocus());
        // The control without focus must show no ring, which proves the ring follows the focus and
        // is not always drawn.
        QVERIFY(!ringShows(button));
        QVERIFY(ringShows(box));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(ringShows(button));
        QVERIFY(!ringShows(box));
    }

    // Enter presses the push button that has the focus, as Space does; not with Shift held.
    void enterPressesTheFocusedButton()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* clearSets = control<QPushButton>(form, "clearSetsButton");
        // Each call appends a set first, so the clear button has something to clear; the result is
        // true when the list ends up empty.
        const auto focusedPress = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            form.setList().appendSet({"a", "b"});
            clearSets->setFocus();
            QTest::keyClick(clearSets, key, modifiers);
            QTest::qWait(300); // a press shows for a moment before it acts
            return form.setList().count() == 0;
        };
        QVERIFY(focusedPress(Qt::Key_Return, Qt::NoModifier));
        // Keypad Enter arrives with KeypadModifier, as a real keypad sends it.
        QVERIFY(focusedPress(Qt::Key_Enter, Qt::KeypadModifier));
        QVERIFY(focusedPress(Qt::Key_Space, Qt::NoModifier));
        // With Shift held, the press must not act, so the set appended by this call stays.
        QVERIFY(!focusedPress(Qt::Key_Return, Qt::ShiftModifier));
    }

    // Every control lies inside its window and no two overlap; the focus moves in the
    // order of the old design.
    void mainWindowLayoutAndFocusOrder()
    {
        FakePlatform platform;
        MainWindow form(platform);
        // The sets frame is checked separately, because expectNoOverlaps only looks at direct
        // children.
        expectNoOverlaps(&form);
        expectNoOverlaps(control<QGroupBox>(form, "setsFrame"));
        QCOMPARE(control<QPushButton>(form, "helpButton")->text(), QStringLiteral("Help"));
        // Screen readers name the lists by their labels.
        const auto nameOf = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(control<QListView>(form, "findList")),
                 QStringLiteral("Find what (exact case):"));
        QCOMPARE(nameOf(control<QListView>(form, "replaceList")), QStringLiteral("Replace with:"));
        QCOMPARE(nameOf(control<FileListView>(form, "fileListView")), QStringLiteral("File(s)"));
        QVERIFY(control<FileListView>(form, "fileListView")
                    ->toolTip()
                    .startsWith("Drag and drop files here."));
        QCOMPARE(control<QPushButton>(form, "addSetButton")->font().pointSizeF(), 11.25);
        QVERIFY(control<QPushButton>(form, "addSetButton")->font().bold());

        // The tab order that is expected, starting at the file list view.
        const QList<QWidget*> expected = {control<FileListView>(form, "fileListView"),
                                          control<QListView>(form, "replaceList"),
                                          control<QListView>(form, "findList"),
                                          control<QPushButton>(form, "addSetButton"),
                                          control<QPushButton>(form, "loadSetsButton"),
                                          control<QPushButton>(form, "clearSetsButton"),
                                          control<QPushButton>(form, "deleteSetButton"),
                                          control<QPushButton>(form, "saveSetsButton"),
                                          control<QPushButton>(form, "helpButton"),
                                          control<QPushButton>(form, "addFilesButton"),
                                          control<QPushButton>(form, "addFolderButton"),
                                          control<QPushButton>(form, "startButton"),
                                          control<QPushButton>(form, "clearListButton"),
                                          control<QPushButton>(form, "samplesButton")};
        QList<QWidget*> order;
        QWidget* widget = control<FileListView>(form, "fileListView");
        // Walks the focus chain once around, back to the file list view, keeping only the listed
        // widgets so labels and inner widgets do not disturb the comparison.
        do {
            if (expected.contains(widget))
                order << widget;
            widget = widget->nextInFocusChain();
        } while (widget != control<FileListView>(form, "fileListView"));
        QCOMPARE(order, expected);
        // The window offers no maximise button.
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    // Two rows: one with the cursor file copied into the app folder, one without it.
    void pointerFollowsButtonsButLeavesTheHourglass_data()
    {
        QTest::addColumn<bool>("handCursorFile");
        QTest::newRow("with HAND-M.CUR") << true;
        QTest::newRow("without it, buttons show the arrow") << false;
    }

    void pointerFollowsButtonsButLeavesTheHourglass()
    {
        QFETCH(bool, handCursorFile);
        // The cursor file is copied from the test binary's folder; without it, button hovering
        // falls back to the arrow.
        if (handCursorFile)
            QFile::copy(QCoreApplication::applicationDirPath() + "/HAND-M.CUR",
                        m_dir.filePath("HAND-M.CUR"));
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::mouseMove(control<QPushButton>(form, "clearListButton"));
        // Over a button, the pointer's state is Hand; the cursor is a bitmap only when the cursor
        // file was loaded.
        QCOMPARE(control<WindowPointer>(form, "pointer")->state(), WindowPointer::State::Hand);
        QCOMPARE(form.cursor().shape(), handCursorFile ? Qt::BitmapCursor : Qt::ArrowCursor);
        QTest::mouseMove(control<QListView>(form, "findList")->viewport());
        QCOMPARE(control<WindowPointer>(form, "pointer")->state(), WindowPointer::State::Default);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

        // Once busy, the wait cursor must survive hovering over a button and over the frame.
        control<WindowPointer>(form, "pointer")->setBusy();
        QTest::mouseMove(control<QPushButton>(form, "startButton"));
        QTest::mouseMove(control<QGroupBox>(form, "setsFrame"));
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        // After setDefault, hovering a button gives the hand again.
        control<WindowPointer>(form, "pointer")->setDefault();
        QTest::mouseMove(control<QPushButton>(form, "addSetButton"));
        QCOMPARE(control<WindowPointer>(form, "pointer")->state(), WindowPointer::State::Hand);
    }

    void homePageOpensOneStartInAHundred()
    {
        int sevens = 0;
        quint32 lucky = 0;
        // Every seed from 0 to 86399 is drawn, and each draw must fall in 1 to 100.
        for (quint32 seed = 0; seed < 86400; ++seed) {
            const int n = drawOneToHundred(seed);
            QVERIFY(n >= 1 && n <= 100);
            if (n == 7) {
                ++sevens;
                lucky = seed;
            }
        }
        // About one seed in a hundred draws 7: 864 is expected, and the bounds accept 692 to 1035.
        QVERIFY2(sevens > 86400 / 100 * 8 / 10 && sevens < 86400 / 100 * 12 / 10,
                 qPrintable(QString::number(sevens)));

        FakePlatform platform;
        // Half a second past a seed that draws 7 must still open the page once.
        platform.midnightSeconds = lucky + 0.5;
        showHomePageByChance(platform);
        QCOMPARE(platform.openedInDesktop,
                 QStringList{homePageAddress(platform.applicationFolder())});
        QVERIFY(platform.openedInDesktop[0].endsWith("/help/index.html"));

        platform.midnightSeconds = lucky + 1;
        // The next second is checked only when its own draw is not 7; then nothing more opens and
        // the list keeps one entry.
        if (drawOneToHundred(lucky + 1) != 7) {
            showHomePageByChance(platform);
            QCOMPARE(platform.openedInDesktop.size(), 1);
        }
    }

    void helpShowsItsOneBox()
    {
        FakePlatform platform;
        // The fake platform is told a message box is coming before the click that shows it.
        platform.expectMessage();
        MainWindow form(platform);
        control<QPushButton>(form, "helpButton")->click();
        // value(0) gives a default box when none was shown, so the comparisons fail instead of
        // indexing out of range.
        const auto box = platform.messages().value(0);
        QCOMPARE(box.text,
                 QStringLiteral("Be patient with bigger files. 1 replacement in an 100 MB "
                                "file took 4 minutes on a 4.2 GHz computer."));
        QCOMPARE(box.title, QStringLiteral("Tallowmere"));
        QCOMPARE(box.icon, MessageIcon::None);
        QCOMPARE(box.buttons, MessageButtons::Ok);
    }

    void centringUsesTheOuterSize()
    {
        QWidget window;
        window.resize(200, 100);
        // The position comes from the given outer size, not from the widget's own 200×100.
        centreWindow(&window, QSize(1001, 601));
        QCOMPARE(window.pos(), QPoint(401, 251));
    }
};

int main(int argc, char** argv)
{
    // Widget tests need a QApplication, and both suites share it.
    QApplication application(argc, argv);
    TestShell shell;
    const int shellFailures = QTest::qExec(&shell, argc, argv);
    // The exit status is nonzero when either suite has a failure.
    return shellFailures + runSplashTests(argc, argv);
}

#include "TestShell.moc"
