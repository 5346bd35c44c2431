#pragma once
#include "math/TColor.h"
#include "math/TRect.h"
#include "platform/TRegion.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QPaintDevice;
class QSvgRenderer;

// Pen modes: copy draws the pen colour; not inverts every pixel it touches;
// xor combines the pen colour with the pixel by exclusive-or. Drawing the same
// figure twice in not or xor mode restores the picture exactly.
enum TPenMode { pmCopy, pmNot, pmXor };
// Dashed styles only take effect on one-pixel pens, as on the original canvas.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    int32_t Width = 1; // pixels; 0 and 1 both give a one-pixel pen
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TFont {
    std::string Name = "Arial";
    // Height < 0: character height (em) of -Height pixels; Height > 0: cell
    // height (ascent + descent); 0: the default height.
    int32_t Height = -11;
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
};

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// Turns one-pixel lines into runs of pixels with the original's rule (a line
// leaves out its end pixel) and the pen's dash pattern, continued from one
// segment to the next. With a limit, only the steps whose major coordinate lies
// in it are walked, so a line to a far-off point costs no more than the device.
class TThinLineRaster {
public:
    explicit TThinLineRaster(TPenStyle style, QRect limit = {});
    void Add(TPoint a, TPoint b);
    const QVector<QRect>& Runs() const { return fRuns; }

private:
    static int64_t RoundDiv(int64_t p, int64_t q);
    bool NextDashOn();
    void Plot(int32_t x, int32_t y, bool horizontal);

    void Skip(int64_t steps);

    std::vector<bool> fPattern;
    QRect fLimit;
    size_t fDash = 0;
    QVector<QRect> fRuns;
    bool fOpen = false;
    bool fRunHorizontal = true;
};

// Drawing surface with the semantics of a classic GDI device context, painted
// through QPainter on a QImage (Format_RGB32), a printer or any paint device.
// Coordinates are integer device pixels. Rules kept from GDI:
// - a box given to Ellipse, Rectangle and FillRect excludes its right and
//   bottom edge; Ellipse(0, 0, 10, 10) covers the pixels 0 .. 9;
// - LineTo draws up to, but not including, its end point and moves there;
// - figures are filled with Brush unless its style is bsClear, then outlined
//   with Pen unless its style is psClear; the pen mode applies to both;
// - FillRect and FillRgn always copy the brush colour, whatever the pen mode;
// - nothing is antialiased, so the inverting modes are exact.
// Pen, Brush and Font are read at each drawing call.
class TCanvas {
public:
    explicit TCanvas(QPaintDevice* device); // owns a painter on the device
    explicit TCanvas(
        QPainter& painter); // draws through a caller's painter, whose state it restores
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    TPoint PenPos() const { return fPenPos; }
    void Polyline(std::span<const TPoint> points);
    void Polygon(std::span<const TPoint> points);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);
    // One-pixel border in the brush colour.
    void FrameRect(const TRect& r);
    // A dotted outline that inverts the pixels it touches: drawn twice, it is gone.
    void DrawFocusRect(const TRect& r);

    // Writes text with its cell's top-left corner at (x, y), in the font colour;
    // a solid brush paints the cell's background first.
    void TextOut(int32_t x, int32_t y, std::string_view text);
    TSize TextExtent(std::string_view text);
    int32_t TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int32_t TextHeight(std::string_view text) { return TextExtent(text).cy; }

    void FillRgn(const TRegion& region);
    // A border of width w and height h just inside the region, in the brush colour.
    void FrameRgn(const TRegion& region, int32_t w, int32_t h);

    // Clipping: a null region removes the clip.
    void SelectClipRgn(const TRegion* region);
    void IntersectClipRect(const TRect& r);
    void ExcludeClipRect(const TRect& r);

    void Draw(int32_t x, int32_t y, const QImage& image);
    void StretchDraw(const TRect& r, const QImage& image);
    // Copies the whole image into the parallelogram whose upper-left,
    // upper-right and lower-left corners are given.
    void PlgBlt(const TPoint corners[3], const QImage& image);

    TColor Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TColor c);

    // Paints the SVG document scaled into r (device pixels, fractions kept),
    // anti-aliased: the one operation that smooths its edges. The clip applies.
    void DrawSVG(QSvgRenderer& svg, const QRectF& r);

    // For drawing that has no GDI counterpart.
    QPainter& Painter() { return *fPainter; }

private:
    void ApplyMode(TPenMode mode);
    bool HasPen() const { return Pen.Style != psClear; }
    bool HasBrush() const { return Brush.Style != bsClear; }
    QPen MakeQPen() const;
    void StrokePath(const QPainterPath& outline);
    void FillBand(const QPainterPath& band);
    void ThinLines(std::span<const TPoint> points, bool closed);
    void ApplyClip();
    QRect DeviceRect() const;
    const QFont& CurrentFont();

    std::unique_ptr<QPainter> fOwnPainter;
    QPainter* fPainter;
    bool fRaster;
    TPoint fPenPos;
    std::optional<QRegion> fClip;
    QFont fQFont;
    TFont fQFontOf;
    bool fQFontValid = false;
};
