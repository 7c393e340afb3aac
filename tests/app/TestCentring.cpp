#include "shell/Conventions.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <xcb/xcb.h>

namespace
{

// A window's property as the window manager reads it: 32-bit values.
std::vector<quint32> propertyOf(QWidget& window, const char* name)
{
    auto* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window.winId()),
                                                atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr);
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
    std::vector<quint32> found(values, values + xcb_get_property_value_length(reply) / 4);
    free(reply);
    free(atom);
    return found;
}

quint32 atomOf(const char* name)
{
    auto* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const quint32 found = atom->atom;
    free(atom);
    return found;
}

} // namespace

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

    // A window of fixed size tells the window manager it can neither be resized nor
    // maximised, in the hints it reads; the window manager then offers neither.
    void aFixedWindowCannotBeMaximised()
    {
        for (const bool minimiseBox : {true, false}) {
            QWidget window;
            makeFixedWindow(&window, QSize(400, 300), minimiseBox);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
            constexpr quint32 Resize = 1 << 1, Minimise = 1 << 3, Maximise = 1 << 4;
            constexpr quint32 MaximiseBox = 1 << 6, MinimiseBox = 1 << 5;
            QTRY_VERIFY(!propertyOf(window, "_MOTIF_WM_HINTS").empty() &&
                        !(propertyOf(window, "_MOTIF_WM_HINTS")[1] & Resize));
            const std::vector<quint32> hints = propertyOf(window, "_MOTIF_WM_HINTS");
            QCOMPARE(hints[1] & (Resize | Maximise), 0u);
            QCOMPARE(hints[2] & MaximiseBox, 0u);
            QCOMPARE(bool(hints[1] & Minimise), minimiseBox);
            QCOMPARE(bool(hints[2] & MinimiseBox), minimiseBox);
            const std::vector<quint32> allowed = propertyOf(window, "_NET_WM_ALLOWED_ACTIONS");
            for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ",
                                       "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
                QVERIFY2(std::find(allowed.begin(), allowed.end(), atomOf(action)) == allowed.end(),
                         action);
            // Shown again, after Qt wrote its own hints once more, they still hold.
            window.hide();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
            QTRY_COMPARE(propertyOf(window, "_MOTIF_WM_HINTS")[1] & Resize, 0u);
        }
    }
};

QTEST_MAIN(TestCentring)
#include "TestCentring.moc"
