/*
 * Loads a Qt style sheet as the skin and sets it on a window. When LaterWindows is on, the engine
 * installs itself as an application-wide event filter and gives the sheet to each top-level widget
 * as it is shown. Call loadSkin first, then setReach, then applyToWindow.
 */
#include "shell/SkinEngine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

bool SkinEngine::loadSkin(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty file both leave an empty sheet, which loadSkin reports as
    // false and applyToWindow treats as no skin.
    m_styleSheet = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return !m_styleSheet.isEmpty();
}

void SkinEngine::setReach(Reach reach, bool on)
{
    switch (reach) {
    case Reach::LaterWindows:
        m_skinLaterWindows = on;
        break;
    case Reach::Boxes:
        m_skinBoxes = on;
        break;
    case Reach::FileDialogs:
        m_skinFileDialogs = on;
        break;
    }
}

void SkinEngine::applyToWindow(QWidget* window)
{
    if (m_styleSheet.isEmpty())
        return;
    window->setStyleSheet(m_styleSheet);
    // The filter is installed at most once, however many windows take the skin.
    if (m_skinLaterWindows && !m_watchingLaterWindows) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watchingLaterWindows = true;
    }
}

bool SkinEngine::takesSkin(QWidget* window) const
{
    // The splash keeps its own white look.
    if (window->windowType() == Qt::SplashScreen)
        return false;
    if (qobject_cast<QMessageBox*>(window) || qobject_cast<QInputDialog*>(window))
        return m_skinBoxes;
    if (qobject_cast<QFileDialog*>(window))
        return m_skinFileDialogs;
    return true;
}

bool SkinEngine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A window that already has a sheet of its own is left alone. This keeps any other look it
        // was given and avoids setting the sheet again on each later show.
        if (widget->isWindow() && widget->styleSheet().isEmpty() && takesSkin(widget))
            widget->setStyleSheet(m_styleSheet);
    }
    return QObject::eventFilter(watched, event);
}
