/*
 * Shows the start-up picture. It first reads whether the user turned the splash off, then takes
 * the first file of the Splash folder. The window is sized in twips around the picture, with a
 * strip below it for the check box, and stays up for a fixed time while events keep being handled.
 * Ticking the box writes the setting at once, so the choice sticks even though the splash then
 * hides itself.
 */
#include "app/Splash.h"

#include "platform/Platform.h"
#include "shell/Conventions.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>

namespace
{

const SettingKey ShowAgainKey = programSetting(QStringLiteral("ShowAgain"));

// The box's whole area takes a click, as its design's does, not only its mark and caption.
class WholeAreaCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

// A plain child widget filled with the palette's text colour, so each border line is a filled
// rectangle rather than something painted.
QWidget* makeLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    paintBackground(line, line->palette().color(QPalette::WindowText));
    return line;
}

} // namespace

SplashLayout SplashLayout::forPicture(QSize pictureTwips)
{
    SplashLayout layout;
    // Example: a 6000 by 4500 twip picture gives a 6000 by 4800 window, and checkBoxTop = 4800 -
    // 375 - 20 = 4405.
    layout.window = QSize(pictureTwips.width(), pictureTwips.height() + 300);
    layout.checkBoxTop = layout.window.height() - layout.checkBoxHeight - 20;
    return layout;
}

Splash::Splash(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      pictureLabel(new QLabel(this)), leftLine(makeLine(this)), topLine(makeLine(this)),
      rightLine(makeLine(this)), bottomLine(makeLine(this)),
      hideNextTimeBox(new WholeAreaCheckBox(QStringLiteral("Hide this at next startup"), this)),
      m_platform(platform), m_twips(Twips::forScreen())
{
    paintBackground(this, Qt::white);
    hideNextTimeBox->setFont(windowFont());
    paintBackground(hideNextTimeBox, Qt::white);
    connect(hideNextTimeBox, &QCheckBox::clicked, this, &Splash::rememberChoice);
    nameControls({{pictureLabel, "pictureLabel"},
                  {leftLine, "leftLine"},
                  {topLine, "topLine"},
                  {rightLine, "rightLine"},
                  {bottomLine, "bottomLine"},
                  {hideNextTimeBox, "hideNextTimeBox"}});
}

bool Splash::switchedOff()
{
    // A value that is not a number reads as 0: a damaged setting never stops the start.
    return m_platform.readSetting(ShowAgainKey, QStringLiteral("0")).toInt() != 0;
}

QString Splash::firstPicturePath()
{
    const QDir folder(m_platform.applicationFolder() + QStringLiteral("/Splash"));
    // Unsorted, so the first file follows the directory listing's order, not the order of the
    // names.
    const QStringList names = folder.entryList(QDir::Files, QDir::Unsorted);
    return names.isEmpty() ? QString() : folder.filePath(names.first());
}

void Splash::showAtStartUp()
{
    if (switchedOff())
        return;
    const QString path = firstPicturePath();
    if (path.isEmpty())
        return;
    const QPixmap picture(path);
    // A file that is not a picture is passed over like a missing one.
    if (picture.isNull())
        return;
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    arrange(picture);
    show();
    centreWindow(this, m_platform.screenSize());
    pause(isDevelopmentRun() ? 0.4 : 4.0);
    hide();
}

void Splash::arrange(const QPixmap& picture)
{
    // The picture's pixel size is turned into twips so that the layout works in one unit; each
    // rectangle is turned back into pixels for its widget.
    const QSize pictureTwips(int(m_twips.fromPixels(picture.width())),
                             int(m_twips.fromPixels(picture.height())));
    const SplashLayout layout = SplashLayout::forPicture(pictureTwips);
    pictureLabel->setPixmap(picture);
    // The label is as tall as the whole window, so it also covers the check box strip; its content
    // is pinned to the top left.
    pictureLabel->setGeometry(0, 0, picture.width(), m_twips.toPixels(layout.window.height()));
    pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFixedSize(m_twips.size(layout.window.width(), layout.window.height()));
    hideNextTimeBox->setGeometry(m_twips.rect(layout.checkBoxLeft, layout.checkBoxTop,
                                              layout.checkBoxWidth, layout.checkBoxHeight));
    // One-pixel lines along the four inner edges; lines running past the window are cut off.
    const int width = layout.window.width();
    const int height = layout.window.height();
    const int onePixel = int(m_twips.fromPixels(1));
    leftLine->setGeometry(m_twips.rect(0, 0, onePixel, 10000));
    topLine->setGeometry(m_twips.rect(0, 0, 10000, onePixel));
    // The right and bottom lines start 10 twips inside the width and height so they fall within
    // the fixed window size.
    rightLine->setGeometry(m_twips.rect(width - 10, 0, onePixel, 10000));
    bottomLine->setGeometry(m_twips.rect(0, height - 10, 10000, onePixel));
    // Keeps the box above the picture label and the lines, which overlap its strip.
    hideNextTimeBox->raise();
}

void Splash::pause(double seconds)
{
    // Waits in slices of at most 50 ms and re-reads the monotonic clock after each one. A long
    // wait thus keeps handling events and ends within one slice of its length: 400 ms takes at
    // least eight waits.
    const qint64 start = m_platform.monotonicMilliseconds();
    const qint64 length = qint64(seconds * 1000);
    for (qint64 passed = 0; passed < length; passed = m_platform.monotonicMilliseconds() - start)
        m_platform.waitForEvents(int(qMin<qint64>(length - passed, 50)));
}

void Splash::rememberChoice()
{
    // Stored as "1" or "0", the form that switchedOff reads back as a number.
    m_platform.writeSetting(ShowAgainKey, hideNextTimeBox->isChecked() ? QStringLiteral("1")
                                                                       : QStringLiteral("0"));
}
