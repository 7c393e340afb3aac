/*
 * Draws the program's focus frame over what the platform style paints. The platform's own
 * focus-rectangle primitive is replaced outright. Push-button panels, check boxes and radio
 * buttons are painted by the base style first, then framed when their option state carries focus.
 */
#include "shell/FocusRingStyle.h"

#include <QPainter>
#include <QStyleOption>

void drawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    constexpr int RingWidth = 2;
    // Antialiasing is turned off so the frame lands on whole pixels; save and restore hand the
    // caller's painter back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette.color(QPalette::Highlight), RingWidth));
    painter.setBrush(Qt::NoBrush);
    // The outline moves one pixel in on each side, so the two-pixel pen centred on it stays inside
    // `rect`.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    painter.restore();
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        drawFocusRing(*painter, option->rect, option->palette);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The base style has already painted the button face, so the frame goes over it.
    if (element == PE_PanelButtonCommand && (option->state & State_HasFocus))
        drawFocusRing(*painter, option->rect, option->palette);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if ((element == CE_CheckBox || element == CE_RadioButton) && (option->state & State_HasFocus))
        drawFocusRing(*painter, option->rect, option->palette);
}
