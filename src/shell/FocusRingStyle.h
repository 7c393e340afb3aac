#pragma once

#include <QProxyStyle>

// The focus as the program shows it: a frame two pixels wide in the palette's highlight
// colour, just inside `rect`.
void drawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette);

// The program's style: the platform's, with the keyboard's focus drawn plainly, a frame two
// pixels wide in the highlight colour around the focused control's face (a push button, a
// check box, an item of a list), where the platform's style draws a faint line.
class FocusRingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
