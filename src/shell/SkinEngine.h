#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Our skin engine. A skin file holds a Qt style sheet; applying the skin to a window gives
// that window (and, with the options below, the windows and boxes opened after it) the
// sheet's look.
class SkinEngine : public QObject
{
    Q_OBJECT

public:
    // What takes the skin besides the window it is applied to.
    enum class Reach {
        LaterWindows, // windows opened later (Add Set, results)
        Boxes,        // message and input boxes
        FileDialogs,  // file dialogs and the folder browser
    };

    // Reads the style sheet. Returns false, keeping no skin, when the file cannot be read.
    bool loadSkin(const QString& path);
    void setReach(Reach reach, bool on);
    void applyToWindow(QWidget* window);

    const QString& styleSheet() const { return m_styleSheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesSkin(QWidget* window) const;

    QString m_styleSheet;
    bool m_skinLaterWindows = false;
    bool m_skinBoxes = false;
    bool m_skinFileDialogs = false;
    bool m_watchingLaterWindows = false;
};
