/*
 * Provides a drawing surface over QPainter. TCanvas keeps Pen, Brush and Font state and sets the
 * raster composition mode per call through ApplyMode. Thin one-pixel lines are walked pixel by
 * pixel by TThinLineRaster, which applies the dash pattern and merges the pixels into rectangles
 * filled in one call. Ellipse and rectangle outlines are filled as a band rather than stroked, so
 * xor mode touches each pixel once. The clip is kept as a pixel QRegion in fClip and pushed to the
 * painter after each change, and a QFont is rebuilt only when the font description changes.
 */
#include "platform/TCanvas.h"

#include "math/Round.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSvgRenderer>
#include <QTransform>
#include <algorithm>
#include <cstdlib>

// Only the three colour bytes are read, so the top byte, which clNoColor sets, is dropped.
QColor ToQColor(TColor c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& c) {
    return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

namespace {
QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The band a pen of the given width draws along the edge of a box: a one-pixel
// pen covers the box's outermost pixels; a wider pen is centred on them.
// Filled as one shape, so every pixel is touched once (exact in xor mode).
QPainterPath OutlineBand(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                         bool ellipse) {
    // Widths below one act as one.
    const int32_t w = std::max(1, width);
    // Integer division: w = 1 gives e = 0, and w = 3 gives e = 1, so a box 10..20 gets an outer
    // edge at 9..21 and an inner one at 12..18, a band three pixels wide.
    const double e = (w - 1) / 2;
    const QRectF outer(QPointF(left - e, top - e), QPointF(right + e, bottom + e));
    // If the box is smaller than 2w across, the inner shape is invalid and is left out, so the
    // whole outer shape is filled.
    const QRectF inner = outer.adjusted(w, w, -w, -w);
    QPainterPath band;
    // Odd-even fill turns the inner shape into a hole.
    band.setFillRule(Qt::OddEvenFill);
    if (ellipse) {
        band.addEllipse(outer);
        if (inner.isValid()) band.addEllipse(inner);
    } else {
        band.addRect(outer);
        if (inner.isValid()) band.addRect(inner);
    }
    return band;
}

// Integer box (right and bottom edge excluded) as a QRect. Coordinates are
// clamped far outside any device first: QRect keeps its width in an int, and
// a clamped box still covers the same device pixels.
QRect PixelRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // With coordinates held within 2^29, Right - Left is at most 2^30 and fits in an int.
    static constexpr int32_t limit = 1 << 29;
    auto c = [](int32_t v) { return std::clamp(v, -limit, limit); };
    // QRect's right and bottom are inclusive, hence the -1: a box 0..10 becomes pixels 0..9.
    return QRect(QPoint(c(left), c(top)), QPoint(c(right) - 1, c(bottom) - 1));
}

QRect PixelRect(const TRect& r) {
    return PixelRect(r.Left, r.Top, r.Right, r.Bottom);
}

// This pattern serves both QPen and TThinLineRaster; for a one-pixel pen the lengths are pixels.
// An empty pattern means a solid line.
QVector<qreal> DashPattern(TPenStyle style) {
    switch (style) {
    case psDash:
        return {18, 6};
    case psDot:
        return {3, 3};
    case psDashDot:
        return {9, 6, 3, 6};
    default:
        return {};
    }
}
} // namespace

// Expands the pattern into one on/off flag per pixel; {18, 6}, for example, gives 18 on flags then
// 6 off flags, 24 entries in all.
TThinLineRaster::TThinLineRaster(TPenStyle style, QRect limit) : fLimit(limit) {
    const QVector<qreal> pattern = DashPattern(style);
    for (qsizetype i = 0; i < pattern.size(); ++i)
        for (int k = 0; k < int(pattern[i]); ++k)
            fPattern.push_back(i % 2 == 0);
}

bool TThinLineRaster::NextDashOn() {
    // With no pattern, every pixel is drawn.
    if (fPattern.empty()) return true;
    // fDash carries on across segments, so dashes continue around the corners of a polyline.
    const bool on = fPattern[fDash % fPattern.size()];
    ++fDash;
    return on;
}

void TThinLineRaster::Plot(int32_t x, int32_t y, bool horizontal) {
    if (!NextDashOn()) {
        // A gap closes the run, so the next drawn pixel starts a new rectangle.
        fOpen = false;
        return;
    }
    // Only an open run going the same way can grow, and only when the pixel lies on its row (or
    // column) and touches one of its ends.
    if (fOpen && fRunHorizontal == horizontal) {
        QRect& r = fRuns.back();
        // Extend the run when the pixel continues it along the major axis.
        if (horizontal && y == r.top() && (x == r.left() - 1 || x == r.right() + 1)) {
            r.setLeft(std::min(r.left(), x));
            r.setRight(std::max(r.right(), x));
            return;
        }
        if (!horizontal && x == r.left() && (y == r.top() - 1 || y == r.bottom() + 1)) {
            r.setTop(std::min(r.top(), y));
            r.setBottom(std::max(r.bottom(), y));
            return;
        }
    }
    // Otherwise the pixel starts a one-pixel run that later pixels may extend.
    fRuns.append(QRect(x, y, 1, 1));
    fOpen = true;
    fRunHorizontal = horizontal;
}

void TThinLineRaster::Add(TPoint a, TPoint b) {
    // The differences are 64-bit because int32 end points can be nearly 2^32 apart.
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    // n is the number of steps along the major axis; when a equals b it is 0, nothing is plotted
    // and RoundDiv is never called.
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // Ties go horizontal, so a 45-degree line is built from one-pixel horizontal runs.
    const bool horizontal = std::llabs(dx) >= std::llabs(dy);
    // Pixels from a towards b, b itself left out; the minor coordinate is the
    // exact one rounded (halves away from a), so a line's pixels depend only on
    // its end points and drawing it twice hits the same pixels.
    // Along the major axis step i is at start + i * step exactly.
    int64_t first = 0, last = n;
    // Only the steps whose major coordinate falls inside the limit are walked; for example, a.x =
    // -100 to b.x = 100 with limit -1..640 walks steps 99 to 199.
    if (fLimit.isValid() && n > 0) {
        const int64_t start = horizontal ? a.x : a.y;
        const int64_t step = (horizontal ? dx : dy) > 0 ? 1 : -1;
        const int64_t lo = horizontal ? fLimit.left() : fLimit.top();
        const int64_t hi = horizontal ? fLimit.right() : fLimit.bottom();
        first = std::max<int64_t>(0, step > 0 ? lo - start : start - hi);
        last = std::min<int64_t>(n, step > 0 ? hi - start + 1 : start - lo + 1);
        // If the segment lies wholly outside, all n steps are skipped, and the dash phase still
        // advances.
        if (first >= last) first = last = n;
    }
    Skip(first);
    for (int64_t i = first; i < last; ++i) {
        // The division rounds half away from zero, which is away from a since i >= 0; for example,
        // dx = 10, dy = 3, i = 5 gives y offset 15/10, rounded to 2.
        const int64_t x = a.x + RoundDiv(i * dx, n);
        const int64_t y = a.y + RoundDiv(i * dy, n);
        Plot(int32_t(x), int32_t(y), horizontal);
    }
    Skip(n - last);
}

void TThinLineRaster::Skip(int64_t steps) {
    if (steps <= 0) return;
    // The dash pattern goes on over the steps not walked.
    if (!fPattern.empty()) fDash = size_t((fDash + uint64_t(steps)) % fPattern.size());
    // A skipped pixel breaks adjacency, so the open run must not grow across it.
    fOpen = false;
}

int64_t TThinLineRaster::RoundDiv(int64_t p, int64_t q) {
    // Adds half the divisor, then truncates: p = 15, q = 10 gives 2, and p = -15 gives -2; q must
    // be positive.
    const int64_t h = q / 2;
    return p >= 0 ? (p + h) / q : -((-p + h) / q);
}

TCanvas::TCanvas(QPaintDevice* device)
    : fOwnPainter(std::make_unique<QPainter>(device)), fPainter(fOwnPainter.get()) {
    // The engine type is checked once, here, and ApplyMode reads the result on every draw.
    fRaster = fPainter->paintEngine() && fPainter->paintEngine()->type() == QPaintEngine::Raster;
    // Antialiasing is off, so fills and lines land on whole pixels.
    fPainter->setRenderHint(QPainter::Antialiasing, false);
}

TCanvas::TCanvas(QPainter& painter) : fPainter(&painter) {
    // The caller's painter gets its own state back when the canvas is done.
    fPainter->save();
    fRaster = fPainter->paintEngine() && fPainter->paintEngine()->type() == QPaintEngine::Raster;
    fPainter->setRenderHint(QPainter::Antialiasing, false);
}

TCanvas::~TCanvas() {
    // Only a borrowed painter was saved; an owned painter is destroyed with fOwnPainter.
    if (!fOwnPainter) fPainter->restore();
}

void TCanvas::DrawSVG(QSvgRenderer& svg, const QRectF& r) {
    // SVGs are drawn smoothly and in normal composition whatever the pen mode, and restore then
    // brings back the canvas settings.
    fPainter->save();
    fPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    fPainter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
    svg.render(fPainter, r);
    fPainter->restore();
}

void TCanvas::ApplyMode(TPenMode mode) {
    // Raster operations exist only on raster devices; printers draw in copy mode.
    if (!fRaster) return;
    switch (mode) {
    case pmCopy:
        fPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case pmNot:
        fPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case pmXor:
        fPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    }
}

QPen TCanvas::MakeQPen() const {
    // Width 0 gives Qt's cosmetic one-pixel pen, whatever the transform.
    if (Pen.Width <= 1) {
        // One-pixel pen: flat caps leave out a line's last pixel.
        QPen pen(ToQColor(Pen.Color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        if (Pen.Style != psSolid) pen.setDashPattern(DashPattern(Pen.Style));
        return pen;
    }
    // Wider pens are always solid here; Pen.Style is not used.
    return QPen(ToQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void TCanvas::StrokePath(const QPainterPath& outline) {
    if (!HasPen()) return;
    ApplyMode(Pen.Mode);
    fPainter->strokePath(outline, MakeQPen());
}

void TCanvas::FillBand(const QPainterPath& band) {
    if (!HasPen()) return;
    ApplyMode(Pen.Mode);
    // A wide pen is solid anyway, so a solid or wide pen just fills the band.
    if (Pen.Style == psSolid || Pen.Width > 1) {
        fPainter->fillPath(band, ToQColor(Pen.Color));
        return;
    }
    // A dashed one-pixel pen: clip a dashed stroke of the band's edge to it.
    fPainter->save();
    fPainter->setClipPath(band, Qt::IntersectClip);
    QPen pen = MakeQPen();
    // The pen is widened to 2 from the cosmetic width 0; a 2-wide stroke along both edges of a
    // one-pixel band, clipped to it, covers the band.
    pen.setWidth(2);
    fPainter->strokePath(band, pen);
    fPainter->restore();
}

void TCanvas::MoveTo(int32_t x, int32_t y) {
    // This only moves the current position; LineTo draws from it.
    fPenPos = TPoint{x, y};
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    const TPoint to{x, y};
    if (HasPen()) {
        // TThinLineRaster leaves out a segment's end point, so consecutive LineTo calls do not
        // plot the shared corner twice.
        if (Pen.Width <= 1) {
            const TPoint pts[2] = {fPenPos, to};
            ThinLines(pts, false);
        } else {
            QPainterPath path(QPointF(fPenPos.x, fPenPos.y));
            path.lineTo(x, y);
            StrokePath(path);
        }
    }
    // The position moves even when there is no pen.
    fPenPos = to;
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    // A single point draws nothing.
    if (points.size() < 2 || !HasPen()) return;
    if (Pen.Width <= 1) {
        ThinLines(points, false);
        return;
    }
    QPainterPath path(QPointF(points[0].x, points[0].y));
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    StrokePath(path);
}

void TCanvas::ThinLines(std::span<const TPoint> points, bool closed) {
    // Walk the lines only over the device (one pixel beyond, in drawing coordinates).
    QRect limit;
    bool invertible = false;
    // The device rectangle is mapped back through the inverse transform; if the transform cannot
    // be inverted, limit stays null and every step is walked.
    const QTransform toLogical = fPainter->deviceTransform().inverted(&invertible);
    if (invertible) {
        const QRect device(0, 0, fPainter->device()->width(), fPainter->device()->height());
        limit = toLogical.mapRect(QRectF(device)).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    TThinLineRaster raster(Pen.Style, limit);
    for (size_t i = 1; i < points.size(); ++i)
        raster.Add(points[i - 1], points[i]);
    // The closing edge is added only for more than two points; with two it would retrace the one
    // edge.
    if (closed && points.size() > 2) raster.Add(points.back(), points.front());
    // When nothing lands on the device, neither the mode nor the painter state is touched.
    if (raster.Runs().isEmpty()) return;
    ApplyMode(Pen.Mode);
    // Runs are filled, not stroked: there is no pen, the brush takes the pen colour, and
    // afterwards the brush is cleared.
    fPainter->setPen(Qt::NoPen);
    fPainter->setBrush(ToQColor(Pen.Color));
    fPainter->drawRects(raster.Runs());
    fPainter->setBrush(Qt::NoBrush);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    if (points.size() < 2) return;
    QPolygonF poly;
    for (const TPoint& p : points)
        poly << QPointF(p.x, p.y);
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    // The fill follows Pen.Mode too, and is drawn before the outline.
    if (HasBrush()) {
        ApplyMode(Pen.Mode);
        fPainter->fillPath(path, ToQColor(Brush.Color));
    }
    // Thin outlines go through ThinLines with the closing edge; otherwise StrokePath, which
    // returns at once when there is no pen.
    if (HasPen() && Pen.Width <= 1)
        ThinLines(points, true);
    else
        StrokePath(path);
}

void TCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Boxes given corner to corner in any order are normalised, as GDI does.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    // A box of zero width or height draws nothing, not even an outline.
    if (right == left || bottom == top) return;
    if (HasBrush()) {
        QPainterPath inside;
        // The interior uses the box edges as given; the band then draws the outline over its rim.
        inside.addEllipse(QRectF(QPointF(left, top), QPointF(right, bottom)));
        ApplyMode(Pen.Mode);
        fPainter->fillPath(inside, ToQColor(Brush.Color));
    }
    FillBand(OutlineBand(left, top, right, bottom, Pen.Width, true));
}

void TCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right == left || bottom == top) return;
    if (HasBrush()) {
        ApplyMode(Pen.Mode);
        // PixelRect excludes the right and bottom edges, so the fill covers exactly the pixels of
        // the box.
        fPainter->fillRect(PixelRect(left, top, right, bottom), ToQColor(Brush.Color));
    }
    FillBand(OutlineBand(left, top, right, bottom, Pen.Width, false));
}

void TCanvas::FillRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // The fill is always in copy mode and in the brush colour, whatever Pen.Mode is.
    ApplyMode(pmCopy);
    fPainter->fillRect(PixelRect(r), ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& r) {
    // Draws a one-pixel frame in the brush colour through the region code.
    FrameRgn(TRegion::Rect(r), 1, 1);
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // Only the dots on the device are collected: a drag can give any rectangle.
    // The dot pattern follows absolute coordinates, so cutting it changes nothing.
    const int32_t w = fPainter->device()->width(), h = fPainter->device()->height();
    auto onX = [&](int32_t x) { return x >= 0 && x < w; };
    auto onY = [&](int32_t y) { return y >= 0 && y < h; };
    QVector<QRect> dots;
    auto dot = [&](int32_t x, int32_t y) {
        // A dot is drawn where x + y is even: a checkerboard anchored at the device origin, so
        // drawing it again hits the same pixels.
        if (((x ^ y) & 1) == 0) dots.append(QRect(x, y, 1, 1));
    };
    // These are the inclusive last row and column; the extra checks skip a second edge when the
    // box is one pixel high or wide.
    const int32_t bottom = r.Bottom - 1, right = r.Right - 1;
    for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, w); ++x) {
        if (onY(r.Top)) dot(x, r.Top);
        if (bottom > r.Top && onY(bottom)) dot(x, bottom);
    }
    // The side edges start below the top row and stop above the bottom one, so no corner is xored
    // twice.
    for (int32_t y = std::max(r.Top + 1, 0); y < std::min(bottom, h); ++y) {
        if (onX(r.Left)) dot(r.Left, y);
        if (right > r.Left && onX(right)) dot(right, y);
    }
    // On raster devices, xor with white inverts the dots, so drawing the same rectangle again
    // erases it.
    ApplyMode(pmXor);
    fPainter->setPen(Qt::NoPen);
    fPainter->setBrush(Qt::white);
    fPainter->drawRects(dots);
    fPainter->setBrush(Qt::NoBrush);
}

const QFont& TCanvas::CurrentFont() {
    // The cached QFont is reused while name, height, bold and italic all match; colour is not part
    // of the key, because TextOut sets it on the pen.
    if (fQFontValid && fQFontOf.Name == Font.Name && fQFontOf.Height == Font.Height &&
        fQFontOf.Bold == Font.Bold && fQFontOf.Italic == Font.Italic)
        return fQFont;
    QFont f(QString::fromStdString(Font.Name));
    f.setBold(Font.Bold);
    f.setItalic(Font.Italic);
    // A negative height is the em size in pixels, a positive one is the cell height, and zero
    // falls back to an em of 11 pixels.
    int32_t em = Font.Height < 0 ? -Font.Height : Font.Height;
    if (Font.Height == 0) em = 11;
    if (Font.Height > 0) {
        // A positive height is the cell height: scale the em to fit it.
        f.setPixelSize(1000);
        const QFontMetricsF m(f, fPainter->device());
        const double cell = m.ascent() + m.descent();
        // A zero cell keeps em at the height itself.
        if (cell > 0) em = Round(Font.Height * 1000.0 / cell);
    }
    // The pixel size is kept at 1 or more.
    f.setPixelSize(std::max(1, em));
    fQFont = f;
    fQFontOf = Font;
    fQFontValid = true;
    return fQFont;
}

TSize TCanvas::TextExtent(std::string_view text) {
    const QFontMetrics m(CurrentFont(), fPainter->device());
    // The height is ascent plus descent, the same cell that TextOut fills.
    return TSize{m.horizontalAdvance(ToQString(text)), m.ascent() + m.descent()};
}

void TCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    const QFont& font = CurrentFont();
    const QFontMetrics m(font, fPainter->device());
    const QString s = ToQString(text);
    ApplyMode(pmCopy);
    // When there is a brush, the text cell is filled in the brush colour first.
    if (HasBrush())
        fPainter->fillRect(QRect(x, y, m.horizontalAdvance(s), m.ascent() + m.descent()),
                           ToQColor(Brush.Color));
    fPainter->setFont(font);
    fPainter->setPen(ToQColor(Font.Color));
    // y is the top of the cell, but drawText takes the baseline, which lies one ascent lower.
    fPainter->drawText(QPoint(x, y + m.ascent()), s);
}

void TCanvas::FillRgn(const TRegion& region) {
    ApplyMode(pmCopy);
    // Fills in the brush colour and copy mode, whatever Pen.Mode is.
    fPainter->fillPath(region.Path(), ToQColor(Brush.Color));
}

void TCanvas::FrameRgn(const TRegion& region, int32_t w, int32_t h) {
    // The region is rasterised one frame width beyond the device, so where a region runs off the
    // device its pixels at the device edge still have neighbours and get no frame.
    const QRegion all = region.Pixels(DeviceRect().adjusted(-w, -h, w, h));
    // A pixel is inside when the pixels w to either side and h above and below all lie in the
    // region; the frame is the rest. For example, a 10x10 square with w = h = 1 keeps an inner
    // 8x8, leaving a 36-pixel ring.
    const QRegion inner = all.intersected(all.translated(w, 0))
                              .intersected(all.translated(-w, 0))
                              .intersected(all.translated(0, h))
                              .intersected(all.translated(0, -h));
    ApplyMode(pmCopy);
    for (const QRect& r : all.subtracted(inner))
        fPainter->fillRect(r, ToQColor(Brush.Color));
}

QRect TCanvas::DeviceRect() const {
    const QPaintDevice* d = fPainter->device();
    // With no device, the rectangle is empty.
    return d ? QRect(0, 0, d->width(), d->height()) : QRect();
}

// Clips are pixel regions: the raster engine clips to a list of rectangles far
// faster than to an outline, which matters for the live trace.
void TCanvas::ApplyClip() {
    // A null fClip turns clipping off entirely.
    if (fClip)
        fPainter->setClipRegion(*fClip);
    else
        fPainter->setClipping(false);
}

void TCanvas::SelectClipRgn(const TRegion* region) {
    if (region)
        fClip = region->Pixels(DeviceRect());
    else
        fClip.reset();
    ApplyClip();
}

void TCanvas::IntersectClipRect(const TRect& r) {
    const QRect rect = PixelRect(r);
    // If there is no clip yet, the rectangle itself becomes the clip.
    fClip = fClip ? fClip->intersected(rect) : QRegion(rect);
    ApplyClip();
}

void TCanvas::ExcludeClipRect(const TRect& r) {
    const QRect rect = PixelRect(r);
    // If there is no clip yet, the whole device is the starting region.
    fClip = (fClip ? *fClip : QRegion(DeviceRect())).subtracted(rect);
    ApplyClip();
}

void TCanvas::Draw(int32_t x, int32_t y, const QImage& image) {
    ApplyMode(pmCopy);
    fPainter->drawImage(QPoint(x, y), image);
}

void TCanvas::StretchDraw(const TRect& r, const QImage& image) {
    ApplyMode(pmCopy);
    // Width and height put the image on Left..Right-1 by Top..Bottom-1.
    fPainter->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
}

void TCanvas::PlgBlt(const TPoint corners[3], const QImage& image) {
    if (image.isNull()) return;
    const double w = image.width(), h = image.height();
    // This affine map sends image (0,0) to corners[0], (w,0) to corners[1] and (0,h) to
    // corners[2]; for example, a 100x50 image with corners (10,10), (110,10), (10,60) gets scale 1
    // and a shift of 10,10.
    const QTransform t((corners[1].x - corners[0].x) / w, (corners[1].y - corners[0].y) / w,
                       (corners[2].x - corners[0].x) / h, (corners[2].y - corners[0].y) / h,
                       corners[0].x, corners[0].y);
    ApplyMode(pmCopy);
    fPainter->save();
    // The map is combined with the current transform and undone by restore.
    fPainter->setTransform(t, true);
    fPainter->drawImage(QPoint(0, 0), image);
    fPainter->restore();
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
    // Pixels can be read back only from a QImage device; any other device, or a point off the
    // image, gives 0xFFFFFFFF.
    const auto* image = dynamic_cast<const QImage*>(fPainter->device());
    if (!image || !image->valid(x, y)) return 0xFFFFFFFF;
    return FromQColor(QColor::fromRgb(image->pixel(x, y)));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor c) {
    ApplyMode(pmCopy);
    // A one-pixel fill in copy mode; the pen and brush state are left untouched.
    fPainter->fillRect(QRect(x, y, 1, 1), ToQColor(c));
}
