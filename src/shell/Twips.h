#pragma once

#include <QRect>
#include <cmath>

// Window layouts are designed in twips (1/1440 inch; 15 twips are one pixel at 96 dpi) and
// turned into pixels at the screen's logical resolution.
class Twips
{
public:
    explicit Twips(double dotsPerInch = 96.0) : m_dotsPerInch(dotsPerInch) {}

    int toPixels(double twips) const { return int(std::lround(twips * m_dotsPerInch / 1440.0)); }
    double fromPixels(int pixels) const { return pixels * 1440.0 / m_dotsPerInch; }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
    }
    QSize size(int width, int height) const { return QSize(toPixels(width), toPixels(height)); }

    // The resolution of the primary screen.
    static Twips forScreen();

private:
    double m_dotsPerInch;
};
