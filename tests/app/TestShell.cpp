#include "app/HomePage.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "files/FileList.h"
#include "shell/Conventions.h"
#include "shell/SkinEngine.h"
#include "shell/WindowPointer.h"
#include "testsupport/FakePlatform.h"

#include "files/FileListView.h"
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

int runSplashTests(int argc, char** argv);

class TestShell : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir(m_dir.path()).mkpath(QFileInfo(m_dir.filePath(name)).path());
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void addSplashPicture()
    {
        QDir(m_dir.path()).mkpath("Splash");
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_dir.filePath("Splash/s.png")));
    }

    static QColor background(QWidget* widget)
    {
        return widget->palette().color(widget->backgroundRole());
    }

private Q_SLOTS:
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void startUpWithoutSkinKeepsWhiteAndNeverCallsTheSkinEngine()
    {
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        form.startUp();
        QVERIFY(form.skinEngine->calls().isEmpty());
        QCOMPARE(background(&form), QColor(Qt::white));
        QCOMPARE(background(form.setsFrame), QColor(Qt::white));
        QCOMPARE(background(form.findLabel), QColor(Qt::white));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallowmere Software"));
        QCOMPARE(form.fileList().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("File(s)"));
        QCOMPARE(form.fileList().columnCount(), 1);
        QCOMPARE(form.fileListView->header()->sectionSize(0), Twips::forScreen().toPixels(7000));
    }

    void startUpWithSkinSkinsBeforeTheSplashAndTitlesAfterIt()
    {
        writeFile("x/o.cjs", "QPushButton { color: darkblue; }");
        addSplashPicture();
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        QStringList callsDuringSplash;
        QString titleDuringSplash = QStringLiteral("unset");
        platform.onProcessEvents = [&] {
            callsDuringSplash = form.skinEngine->calls();
            titleDuringSplash = form.windowTitle();
        };
        form.startUp();

        const QStringList expected = {"LoadSkin", "SetOptions 1", "SetBooleanOption 5 1",
                                      "SetBooleanOption 10 1", "ApplyWindow"};
        QCOMPARE(callsDuringSplash, expected);
        QCOMPARE(titleDuringSplash, QString());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallowmere Software"));
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        QCOMPARE(background(&form), buttonFace);
        QCOMPARE(background(form.setsFrame), buttonFace);
        QCOMPARE(background(form.replaceLabel), buttonFace);
        QCOMPARE(form.styleSheet(), QStringLiteral("QPushButton { color: darkblue; }"));
    }

    void mainWindowLayoutAndFocusOrder()
    {
        FakePlatform platform;
        MainWindow form(platform);
        const Twips twips = Twips::forScreen();
        QCOMPARE(form.size(), twips.size(8040, 7650));
        QCOMPARE(form.startButton->geometry(), twips.rect(120, 7120, 7800, 405));
        QCOMPARE(form.replaceList->geometry(), twips.rect(3990, 555, 3570, 1860));
        QCOMPARE(form.helpButton->text(), QStringLiteral("Help"));
        QVERIFY(form.fileListView->toolTip().startsWith("Drag and drop files here."));
        QCOMPARE(form.addSetButton->font().pointSizeF(), 11.25);
        QVERIFY(form.addSetButton->font().bold());

        const QList<QWidget*> expected = {
            form.fileListView,    form.replaceList,     form.findList,        form.addSetButton,
            form.loadSetsButton,  form.clearSetsButton, form.deleteSetButton, form.saveSetsButton,
            form.helpButton,      form.addFilesButton,  form.addFolderButton, form.startButton,
            form.clearListButton, form.samplesButton};
        QList<QWidget*> order;
        QWidget* widget = form.fileListView;
        do {
            if (expected.contains(widget))
                order << widget;
            widget = widget->nextInFocusChain();
        } while (widget != form.fileListView);
        QCOMPARE(order, expected);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void pointerFollowsButtonsButLeavesTheHourglass_data()
    {
        QTest::addColumn<bool>("handCursorFile");
        QTest::newRow("with HAND-M.CUR") << true;
        QTest::newRow("without it, buttons show the arrow") << false;
    }

    void pointerFollowsButtonsButLeavesTheHourglass()
    {
        QFETCH(bool, handCursorFile);
        if (handCursorFile)
            QFile::copy(QCoreApplication::applicationDirPath() + "/HAND-M.CUR",
                        m_dir.filePath("HAND-M.CUR"));
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::mouseMove(form.clearListButton);
        QCOMPARE(form.pointer->state(), WindowPointer::State::Hand);
        QCOMPARE(form.cursor().shape(), handCursorFile ? Qt::BitmapCursor : Qt::ArrowCursor);
        QTest::mouseMove(form.findList->viewport());
        QCOMPARE(form.pointer->state(), WindowPointer::State::Default);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

        form.pointer->setBusy();
        QTest::mouseMove(form.startButton);
        QTest::mouseMove(form.setsFrame);
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        form.pointer->setDefault();
        QTest::mouseMove(form.addSetButton);
        QCOMPARE(form.pointer->state(), WindowPointer::State::Hand);
    }

    void homePageOpensOneStartInAHundred()
    {
        int sevens = 0;
        quint32 lucky = 0;
        for (quint32 seed = 0; seed < 86400; ++seed) {
            const int n = drawOneToHundred(seed);
            QVERIFY(n >= 1 && n <= 100);
            if (n == 7) {
                ++sevens;
                lucky = seed;
            }
        }
        QVERIFY2(sevens > 86400 / 100 * 8 / 10 && sevens < 86400 / 100 * 12 / 10,
                 qPrintable(QString::number(sevens)));

        FakePlatform platform;
        platform.midnightSeconds = lucky + 0.5;
        showHomePageByChance(platform);
        QCOMPARE(platform.openedInDesktop,
                 QStringList{homePageAddress(platform.applicationFolder())});
        QVERIFY(platform.openedInDesktop[0].endsWith("/help/index.html"));

        platform.midnightSeconds = lucky + 1;
        if (drawOneToHundred(lucky + 1) != 7) {
            showHomePageByChance(platform);
            QCOMPARE(platform.openedInDesktop.size(), 1);
        }
    }

    void helpShowsItsOneBox()
    {
        FakePlatform platform;
        platform.expectMessage();
        MainWindow form(platform);
        form.helpButton->click();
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
        centerWindow(&window, QSize(1001, 601));
        QCOMPARE(window.pos(), QPoint(401, 251));
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestShell shell;
    const int shellFailures = QTest::qExec(&shell, argc, argv);
    return shellFailures + runSplashTests(argc, argv);
}

#include "TestShell.moc"
