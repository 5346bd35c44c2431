#pragma once
#include "math/Round.h"
#include "platform/TCanvas.h"
#include "targets/TBaseTarget.h"
#include "view/TSimpleTarget.h"

#include <QImage>
#include <algorithm>

// A target whose size and calibre the tests choose: it draws a filled ink
// square of `InkSize` mm at the centre and nothing else.
class TTestTarget : public TBaseTarget {
public:
    explicit TTestTarget(double ringSize = 170, double caliber = 4.5) : fRingSize(ringSize) {
        fTag = "TEST";
        fBlankWidth = ringSize;
        fBlankHeight = ringSize;
        fCaliber = caliber;
    }
    void DrawTarget(TCanvas& c, const TRect& r, double sx, double sy, TColor fg,
                    TColor) const override {
        const int32_t cx = r.CenterX(), cy = r.CenterY();
        const int32_t h = Round(InkSize / 2 * sx);
        c.Brush = TBrush{fg, bsSolid};
        c.Pen = TPen{fg, 1, psSolid, pmCopy};
        c.Rectangle(cx - h, cy - h, cx + h, cy + h);
        ++Draws;
    }
    int32_t Get_Result(double, double) const override { return 0; }
    double GetRingSize(double) const override { return fRingSize; }
    void SetRingSize(double v) { fRingSize = v; }

    double InkSize = 20;
    mutable int Draws = 0;

private:
    double fRingSize;
};

inline TColor PixelAt(const QImage& im, int x, int y) {
    return FromQColor(QColor::fromRgb(im.pixel(x, y)));
}

// A shown view of the given size (resize events are delivered on show).
inline void ShowSized(TSimpleTarget& v, int w, int h) {
    v.resize(w, h);
    v.show();
}

inline int CountColor(const QImage& im, TColor c, const QRect& area) {
    int n = 0;
    const QRect a = area.intersected(im.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            n += PixelAt(im, x, y) == c;
    return n;
}

inline int CountDiff(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            n += PixelAt(a, x, y) != PixelAt(b, x, y);
    return n;
}
