#pragma once

class QWidget;

// Tells the window manager that a window of fixed size can neither be resized nor maximised,
// and whether it may be minimised, in the Motif hints every X11 window manager reads. Qt's
// own hints always allow resizing, and some window managers draw a maximise box for any
// window that may be resized, whatever its size hints say. The hints are written again each
// time the window is shown, after Qt has written its own; without X11 nothing is done.
void keepFixedWindowHints(QWidget* window, bool minimiseBox);
