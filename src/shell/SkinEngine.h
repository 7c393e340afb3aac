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
    // Option flag 1: windows opened later (Add Set, results) take the skin too.
    static constexpr int SkinLaterWindows = 1;
    // Boolean option 5: message and input boxes take the skin.
    static constexpr int SkinBoxes = 5;
    // Boolean option 10: file dialogs and the folder browser take the skin.
    static constexpr int SkinFileDialogs = 10;

    // Reads the style sheet. Returns false, keeping no skin, when the file cannot be read.
    bool loadSkin(const QString& path);
    int options() const { return m_options; }
    void setOptions(int options);
    void setBooleanOption(int id, bool value);
    void applyToWindow(QWidget* window);

    const QString& styleSheet() const { return m_styleSheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesSkin(QWidget* window) const;

    QString m_styleSheet;
    int m_options = 0;
    bool m_skinBoxes = false;
    bool m_skinFileDialogs = false;
    bool m_watchingLaterWindows = false;
};
