/*
 * Test helpers that read a pixel as a TColor, invert a colour, count pixels that differ between
 * two images, and name the colours the gauges paint.
 */
#pragma once
#include "platform/TCanvas.h"

#include <QImage>

inline TColor PixelAt(const QImage& im, int x, int y) {
    return FromQColor(QColor::fromRgb(im.pixel(x, y)));
}

inline TColor Inverted(TColor c) {
    /* The mask drops the bits above the 24 colour bits that ~ also sets. */
    return ~c & 0xFFFFFF;
}

inline int CountDiff(const QImage& a, const QImage& b) {
    /* Returns -1 when the sizes differ, so only a count of 0 means identical images. */
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

constexpr TColor Aqua = RGB(0, 255, 255);
constexpr TColor Green = RGB(0, 255, 0);
constexpr TColor Red = RGB(255, 0, 0);
constexpr TColor Yellow = RGB(255, 255, 0);
constexpr TColor DarkGreen = RGB(0, 128, 0);
