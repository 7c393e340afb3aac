/*
 * Writes X11 window-manager hints giving a window a border, a title and a window menu, with move
 * and close allowed. A minimise box is added only when asked for, and no maximise or resize
 * function is given. HintsKeeper is attached to the window and, on each Show event, queues
 * writeHints so it runs after Qt has written its own hints, replacing them. On a platform other
 * than xcb, or with no native window, connection or atom, writeHints does nothing.
 */
#include "shell/FixedWindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace
{

// The Motif window manager hints, as X11 window managers read them.
struct MotifHints {
    // Five 32-bit fields, the layout of the property; the count of 5 written below matches them.
    quint32 flags;
    quint32 functions;
    quint32 decorations;
    qint32 inputMode;
    quint32 status;
};

// Bit values for the flags, functions and decorations fields; only the ones used here are named.
enum : quint32 {
    HintsFunctions = 1 << 0,
    HintsDecorations = 1 << 1,
    FunctionMove = 1 << 2,
    FunctionMinimise = 1 << 3,
    FunctionClose = 1 << 5,
    DecorationBorder = 1 << 1,
    DecorationTitle = 1 << 3,
    DecorationMenu = 1 << 4,
    DecorationMinimise = 1 << 5,
};

// Interns the atom, creating it if absent since only_if_exists is 0. Gives XCB_ATOM_NONE when no
// reply comes, and frees the reply xcb allocated.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

void writeHints(QWidget* window, bool minimiseBox)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle())
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t atom = atomNamed(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    // The flags say both functions and decorations are given, so only the bits listed in those two
    // fields are asked for.
    MotifHints hints{HintsFunctions | HintsDecorations, FunctionMove | FunctionClose,
                     DecorationBorder | DecorationTitle | DecorationMenu, 0, 0};
    if (minimiseBox) {
        hints.functions |= FunctionMinimise;
        hints.decorations |= DecorationMinimise;
    }
    // Replace mode overwrites whatever hints are already there, Qt's included. The atom also
    // serves as the property type, in 32-bit format with five items.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom,
                        atom, 32, 5, &hints);
    // Flushes so the request goes out now rather than waiting in the connection's buffer.
    xcb_flush(connection);
}

class HintsKeeper : public QObject
{
public:
    // Parented to the window, so it is deleted along with it.
    HintsKeeper(QWidget* window, bool minimiseBox) : QObject(window), m_minimiseBox(minimiseBox)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Queued: Qt writes its own hints as it maps the window, after this event.
            auto* window = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this, [window, minimise = m_minimiseBox] { writeHints(window, minimise); },
                Qt::QueuedConnection);
        }
        // Returns false so the Show event still reaches the window.
        return false;
    }

private:
    bool m_minimiseBox;
};

} // namespace

void keepFixedWindowHints(QWidget* window, bool minimiseBox)
{
    new HintsKeeper(window, minimiseBox);
}
