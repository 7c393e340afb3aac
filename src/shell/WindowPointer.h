#pragma once

#include <QCursor>
#include <QObject>
#include <optional>

class QWidget;

// The pointer of one window: the hand over its push buttons, the default arrow elsewhere,
// and the hourglass while a long operation runs, which pointer movement never replaces.
class WindowPointer : public QObject
{
    Q_OBJECT

public:
    enum class State { Default, Hand, Busy };

    explicit WindowPointer(QWidget* window);

    void setHandCursor(std::optional<QCursor> hand);
    // Follows the pointer over the window and every control it holds now.
    void watchControls();

    void setBusy();
    void setDefault();
    State state() const { return m_state; }
    // What the window shows: the hand state without a hand image shows the arrow.
    Qt::CursorShape shape() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTo(State state);
    void apply();

    QWidget* m_window;
    std::optional<QCursor> m_hand;
    State m_state = State::Default;
};
