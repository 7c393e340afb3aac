#pragma once

#include <functional>

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <initializer_list>
#include <optional>
#include <utility>

class QAbstractButton;
class QObject;
class QAbstractItemView;
class QLabel;
class QPushButton;
class QWidget;

// Looks shared by every window: Arial bold 9 pt, push buttons Arial bold 11.25 pt.
QFont windowFont();
QFont buttonFont();
QIcon applicationIcon();

// A window with a fixed single border: minimise and close boxes, no maximise box.
void makeFixedWindow(QWidget* window, QSize clientSize, bool minimiseBox = true);

// The Menu key and Shift+F10 open the view's context menu at its current item.
void openMenuFromKeyboard(QAbstractItemView* view);
// The same for any widget, at the point `where` gives, in the widget's coordinates.
void openMenuFromKeyboard(QWidget* widget, const std::function<QPoint()>& where);

// Enter on the button, when it has the focus, presses it, as Space does (and as on the
// desktop the program comes from).
void pressOnEnter(QAbstractButton* button);

// A push button in the button font at its place; never a default button, so that Enter
// keeps its meaning in the window's boxes; Enter presses it when it has the focus.
QPushButton* makePushButton(QWidget* parent, const QString& caption, QRect pixels);

// Places a label at its design rectangle, widened when its text needs more room than the
// design gave it (fonts differ a little from platform to platform).
void placeLabel(QLabel* label, QRect pixels);

// Fills the widget's background with the colour.
void paintBackground(QWidget* widget, const QColor& colour);

// Gives the window, and its frames, labels, check boxes and option buttons, the system's
// button-face colour as background. Other controls keep theirs.
void applySystemColours(QWidget* window);

// Centres the window's outer frame on a screen of the given size, and once more when the
// window manager has put its frame around the window (after it is first shown).
void centreWindow(QWidget* window, QSize screenSize);

// Gives each control its object name, by which tests and tools find it ("saveButton").
void nameControls(std::initializer_list<std::pair<QObject*, const char*>> controls);

// True when the program runs for its developers (TALLOWMERE_DEVELOPMENT=1): waits shorten.
bool isDevelopmentRun();

// The hand pointer from "HAND-M.CUR" in the folder; nothing when it is missing or cannot be
// loaded, and buttons then show the default arrow.
std::optional<QCursor> loadHandCursor(const QString& applicationFolder);
