#include "shell/Conventions.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

// Run on a real X server with a window manager (see check-centring.sh): the frame the
// window manager puts around a window is what must sit in the middle of the screen.
class TestCentring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFrameIsCentredOnceTheWindowManagerHasDrawnIt_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("centred before it is shown") << false;
        QTest::newRow("centred while it is shown") << true;
    }

    void theFrameIsCentredOnceTheWindowManagerHasDrawnIt()
    {
        QFETCH(bool, shownFirst);
        QWidget window;
        window.setFixedSize(400, 300);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        if (shownFirst)
            window.show();
        centreWindow(&window, screen);
        window.show();
        // A machine busy building may take a while to draw the first window.
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QTRY_VERIFY(window.frameGeometry().size() != window.size());
        const QPoint middle(screen.width() / 2, screen.height() / 2);
        QTRY_VERIFY2((window.frameGeometry().center() - middle).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                                    .arg(window.frameGeometry().x())
                                    .arg(window.frameGeometry().y())
                                    .arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height())));
    }
};

QTEST_MAIN(TestCentring)
#include "TestCentring.moc"
