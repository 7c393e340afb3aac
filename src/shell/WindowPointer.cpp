/*
 * Keeps one window's cursor in step with a small state machine. setBusy and setDefault set the
 * state directly; mouse moves seen by the event filter switch between hand and default; apply
 * turns the state into the window's cursor. Busy ends only through setDefault, because moveTo
 * ignores movement while busy. watchControls hooks only the children present when it is called.
 */
#include "shell/WindowPointer.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

// Parented to the window, so it is deleted with it.
WindowPointer::WindowPointer(QWidget* window) : QObject(window), m_window(window) {}

void WindowPointer::setHandCursor(std::optional<QCursor> hand)
{
    m_hand = std::move(hand);
    apply();
}

void WindowPointer::watchControls()
{
    QList<QWidget*> widgets = m_window->findChildren<QWidget*>();
    widgets.prepend(m_window);
    for (QWidget* widget : widgets) {
        // Mouse tracking makes move events arrive even with no button held.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }
}

void WindowPointer::setBusy()
{
    m_state = State::Busy;
    apply();
}

void WindowPointer::setDefault()
{
    m_state = State::Default;
    apply();
}

Qt::CursorShape WindowPointer::shape() const
{
    switch (m_state) {
    case State::Busy:
        return Qt::WaitCursor;
    case State::Hand:
        return m_hand ? m_hand->shape() : Qt::ArrowCursor;
    case State::Default:
        break;
    }
    return Qt::ArrowCursor;
}

namespace
{

// A move that a button ignores reaches its parent too, so the control under the pointer is
// looked up from the position rather than taken from whoever received the event.
bool overPushButton(QWidget* receiver, QPoint position)
{
    // Walks up from the deepest child under the point to the receiver, so a child inside a push
    // button still counts as the button.
    for (QWidget* widget = receiver->childAt(position); widget && widget != receiver;
         widget = widget->parentWidget()) {
        if (qobject_cast<QPushButton*>(widget))
            return true;
    }
    return qobject_cast<QPushButton*>(receiver) != nullptr;
}

} // namespace

bool WindowPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        moveTo(overPushButton(widget, position) ? State::Hand : State::Default);
    }
    return QObject::eventFilter(watched, event);
}

void WindowPointer::moveTo(State state)
{
    // Returning on an unchanged state avoids setting the cursor again on every mouse move.
    if (m_state == State::Busy || m_state == state)
        return;
    m_state = state;
    apply();
}

void WindowPointer::apply()
{
    // A hand state with no hand image falls through to shape(), which gives the arrow.
    if (m_state == State::Hand && m_hand)
        m_window->setCursor(*m_hand);
    else
        m_window->setCursor(shape());
}
