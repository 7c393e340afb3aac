#include "shell/Conventions.h"

#include "shell/FixedWindowHints.h"
#include "shell/Twips.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QtEndian>
#include <functional>

Twips Twips::forScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return Twips(screen ? screen->logicalDotsPerInch() : 96.0);
}

QFont windowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont buttonFont()
{
    QFont font = windowFont();
    font.setPointSizeF(11.25);
    return font;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tallowmere-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace
{

// A window made of a plain widget reads as a window to screen readers (else as a "filler");
// dialogs are dialogs already.
QAccessibleInterface* windowAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Not a menu, a tooltip or any other popup: Qt reads those as what they are.
    const Qt::WindowType type = widget ? widget->windowType() : Qt::Widget;
    if ((type != Qt::Window && type != Qt::SplashScreen) || qobject_cast<QDialog*>(widget) ||
        qobject_cast<QMainWindow*>(widget))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void nameControls(std::initializer_list<std::pair<QObject*, const char*>> controls)
{
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

void makeFixedWindow(QWidget* window, QSize clientSize, bool minimiseBox)
{
    static const bool windowsRead = [] {
        QAccessible::installFactory(&windowAccessible);
        return true;
    }();
    Q_UNUSED(windowsRead);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
    window->setFixedSize(clientSize);
    keepFixedWindowHints(window, minimiseBox);
}

namespace
{

// Hands each key press to `take`, which says whether it took the key from the widget.
class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QObject* parent, std::function<bool(const QKeyEvent&)> take)
        : QObject(parent), m_take(std::move(take))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && m_take(*static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(const QKeyEvent&)> m_take;
};

} // namespace

void openMenuFromKeyboard(QWidget* widget, const std::function<QPoint()>& where)
{
    widget->installEventFilter(new KeyPressFilter(widget, [widget, where](const QKeyEvent& key) {
        const bool menuKey = key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier;
        const bool shiftF10 = key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10)
            return false;
        const QPoint at = where();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &menu);
        return true;
    }));
}

// The context menu at the view's current item, as a right click there opens it.
void openMenuFromKeyboard(QAbstractItemView* view)
{
    openMenuFromKeyboard(view, [view] {
        const QRect item = view->visualRect(view->currentIndex());
        const QPoint at = item.isValid() ? item.center() : view->viewport()->rect().center();
        return view->viewport()->mapTo(view, at);
    });
}

// Enter (either key) presses the button, as Space does.
void pressOnEnter(QAbstractButton* button)
{
    button->installEventFilter(new KeyPressFilter(button, [button](const QKeyEvent& key) {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) ||
            modifiers != Qt::NoModifier)
            return false;
        if (!key.isAutoRepeat())
            button->animateClick();
        return true;
    }));
}

QPushButton* makePushButton(QWidget* parent, const QString& caption, QRect pixels)
{
    auto* button = new QPushButton(caption, parent);
    button->setFont(buttonFont());
    button->setGeometry(pixels);
    button->setAutoDefault(false);
    pressOnEnter(button);
    return button;
}

void placeLabel(QLabel* label, QRect pixels)
{
    pixels.setWidth(qMax(pixels.width(), label->sizeHint().width()));
    label->setGeometry(pixels);
}

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void applySystemColours(QWidget* window)
{
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    paintBackground(window, buttonFace);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child) ||
            qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child))
            paintBackground(child, buttonFace);
    }
}

namespace
{

void centreFrame(QWidget* window, QSize screenSize)
{
    const QSize outer = window->frameGeometry().size();
    const double left = (screenSize.width() - outer.width()) / 2.0;
    const double top = (screenSize.height() - outer.height()) / 2.0;
    window->move(int(std::lround(left)), int(std::lround(top)));
}

// A window manager adds its frame only once a window is shown, and tells its size a moment
// later. Until then the frame counts as nothing, and the window would sit half a title bar
// too low. This watches a window from its first showing until its frame is known (or a
// second has passed), centres it again then, and goes.
class FrameCentring : public QObject
{
public:
    FrameCentring(QWidget* window, QSize screenSize)
        : QObject(window), m_window(window), m_screenSize(screenSize)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &FrameCentring::check);
        if (window->isVisible())
            m_timer.start();
        else
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            m_timer.start();
        }
        return false;
    }

private:
    void check()
    {
        const bool framed = m_window->frameGeometry().size() != m_window->size();
        if (framed)
            centreFrame(m_window, m_screenSize);
        if (framed || ++m_checks >= 50)
            deleteLater();
    }

    QWidget* m_window;
    QSize m_screenSize;
    QTimer m_timer;
    int m_checks = 0;
};

} // namespace

void centreWindow(QWidget* window, QSize screenSize)
{
    centreFrame(window, screenSize);
    new FrameCentring(window, screenSize);
}

bool isDevelopmentRun()
{
    return qEnvironmentVariableIntValue("TALLOWMERE_DEVELOPMENT") != 0;
}

namespace
{

// A cursor file keeps the hot spot where an icon file keeps planes and bit count.
QPoint cursorHotSpot(const QByteArray& bytes)
{
    if (bytes.size() < 22)
        return {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    return QPoint(qFromLittleEndian<quint16>(data + 10), qFromLittleEndian<quint16>(data + 12));
}

} // namespace

std::optional<QCursor> loadHandCursor(const QString& applicationFolder)
{
    QFile file(applicationFolder + QStringLiteral("/HAND-M.CUR"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QImage image = QImage::fromData(bytes, "CUR");
    if (image.isNull())
        return std::nullopt;
    const QPoint hotSpot = cursorHotSpot(bytes);
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}
