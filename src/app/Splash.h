#pragma once

#include "shell/Twips.h"

#include <QWidget>

class Platform;
class QCheckBox;
class QLabel;

// Where the splash puts things, in twips, for a picture of a given size: a strip of 300
// twips below the picture holds the check box, which ends 20 twips above the bottom edge.
struct SplashLayout {
    QSize window;
    int checkBoxLeft = 120;
    int checkBoxTop = 0;
    int checkBoxWidth = 4215;
    int checkBoxHeight = 375;

    static SplashLayout forPicture(QSize pictureTwips);
};

// The picture shown for a few seconds at start-up, with "Hide this at next startup".
class Splash : public QWidget
{
    Q_OBJECT

public:
    explicit Splash(Platform& platform, QWidget* parent = nullptr);

    // Shows the first picture of the "Splash" folder beside the executable, waits (4 s, or
    // 0.4 s in a development run) while events are handled, and hides it again. Returns at
    // once when the user switched the splash off or there is no loadable picture.
    void showAtStartUp();

private:
    // Found by tests and tools by their object names, the names below.
    QLabel* pictureLabel;
    QWidget* leftLine;
    QWidget* topLine;
    QWidget* rightLine;
    QWidget* bottomLine;
    QCheckBox* hideNextTimeBox;

    bool switchedOff();
    QString firstPicturePath();
    void arrange(const QPixmap& picture);
    void pause(double seconds);
    void rememberChoice();

    Platform& m_platform;
    Twips m_twips;
};
