/*
 * Qt Test cases for the start-up splash: whether it shows, for how long, how its check box is laid
 * out, and how that box is stored in settings. Each test gets a fresh FakePlatform whose app
 * folder is the temporary directory; its clock stands in for real waiting, and its onProcessEvents
 * hook runs while the splash waits. showAndMeasure reads that clock around showAtStartUp. cleanup
 * deletes the platform and the Splash folder, so no picture or setting carries over to the next
 * test.
 */
#include "app/Splash.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"

#include <QCheckBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Settings key for the check box: "1" keeps the splash away, and any other value shows it.
const QString ShowAgain = QStringLiteral("Brindlecove/Tallowmere Software/ShowAgain");

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Created in init and deleted in cleanup, so each test has its own settings map and clock.
    FakePlatform* m_platform = nullptr;

    // Writes a dark blue PNG of the given size under Splash, which the splash then finds.
    void addPicture(const QString& name, QSize size)
    {
        QDir(m_dir.path()).mkpath("Splash");
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(m_dir.filePath("Splash/" + name), "PNG"));
    }

    // Runs showAtStartUp and tells how long it waited on the platform's clock.
    qint64 showAndMeasure(Splash& splash)
    {
        const qint64 start = m_platform->clockMilliseconds;
        splash.showAtStartUp();
        return m_platform->clockMilliseconds - start;
    }

private Q_SLOTS:
    void init()
    {
        m_platform = new FakePlatform;
        m_platform->appFolder = m_dir.path();
        // Clears the development variable, so only the test that sets it sees the shorter wait.
        qunsetenv("TALLOWMERE_DEVELOPMENT");
    }

    void cleanup()
    {
        delete m_platform;
        // Only the Splash folder goes; the temporary directory itself stays for the next test.
        QDir(m_dir.filePath("Splash")).removeRecursively();
    }

    void showsTheFirstPictureForFourSeconds()
    {
        addPicture("a.png", {300, 150});
        Splash splash(*m_platform);
        bool visibleDuringWait = false;
        // The hook runs during the wait, so it sees whether the splash was visible then.
        m_platform->onProcessEvents = [&] { visibleDuringWait = splash.isVisible(); };
        QCOMPARE(showAndMeasure(splash), 4000);
        QVERIFY(visibleDuringWait);
        QVERIFY(!splash.isVisible());
        // The picture fills the width; below it a strip holds the check box, inside.
        QCOMPARE(splash.width(), 300);
        QVERIFY(splash.height() > 150);
        // Left 120, width 4215, height 375 twips, its bottom 20 twips above the window's: the
        // whole of it takes a click, also right of its caption.
        const QRect box = control<QCheckBox>(splash, "hideNextTimeBox")->geometry();
        // At 15 twips to a pixel, 120 gives 8, 4215 gives 281, 375 gives 25, and 20 gives 1 after
        // rounding.
        QCOMPARE(box, QRect(8, splash.height() - 25 - 1, 281, 25));
        QVERIFY(splash.rect().contains(box));
        // x=270 lies right of the caption but inside the 281-pixel-wide box.
        QTest::mouseClick(control<QCheckBox>(splash, "hideNextTimeBox"), Qt::LeftButton, {},
                          QPoint(270, 12));
        QVERIFY(control<QCheckBox>(splash, "hideNextTimeBox")->isChecked());
        QCOMPARE(splash.windowTitle(), QStringLiteral("Tallowmere Software"));
    }

    void developmentRunWaitsALittle()
    {
        addPicture("a.png", {40, 40});
        qputenv("TALLOWMERE_DEVELOPMENT", "1");
        Splash splash(*m_platform);
        QCOMPARE(showAndMeasure(splash), 400);
    }

    void staysAwayWhenSwitchedOffOrWithoutPicture()
    {
        // The same splash is shown several times; each call reads the folder and the setting anew.
        Splash splash(*m_platform);
        QCOMPARE(showAndMeasure(splash), 0); // no Splash folder

        QDir(m_dir.path()).mkpath("Splash");
        QCOMPARE(showAndMeasure(splash), 0); // empty folder

        QFile notAPicture(m_dir.filePath("Splash/broken.png"));
        QVERIFY(notAPicture.open(QIODevice::WriteOnly));
        notAPicture.write("not a picture");
        notAPicture.close();
        QCOMPARE(showAndMeasure(splash), 0); // ignored, start-up goes on

        QFile::remove(m_dir.filePath("Splash/broken.png"));
        addPicture("a.png", {40, 40});
        // A stored "1" means the user asked not to see the splash again.
        m_platform->settings[ShowAgain] = "1";
        QCOMPARE(showAndMeasure(splash), 0);
        m_platform->settings[ShowAgain] = "garbage"; // read as 0
        QCOMPARE(showAndMeasure(splash), 4000);
    }

    void checkBoxStoresEveryClick()
    {
        addPicture("a.png", {40, 40});
        Splash splash(*m_platform);
        int clicks = 0;
        QStringList stored;
        // The hook clicks the box on its first two calls only, reading the stored value after each
        // click.
        m_platform->onProcessEvents = [&] {
            if (clicks++ < 2) {
                QTest::mouseClick(control<QCheckBox>(splash, "hideNextTimeBox"), Qt::LeftButton, {},
                                  QPoint(8, 8));
                stored << m_platform->settings.value(ShowAgain);
            }
        };
        splash.showAtStartUp();
        // Each click is written at once: the first stores "1", and the second stores "0".
        QCOMPARE(stored, QStringList({"1", "0"}));
        QCOMPARE(m_platform->settings.value(ShowAgain), QStringLiteral("0"));
    }
};

int runSplashTests(int argc, char** argv)
{
    TestSplash test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSplash.moc"
