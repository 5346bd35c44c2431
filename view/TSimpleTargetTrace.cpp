// The aiming trace of TSimpleTarget: points, segments, trimming, header timers
// and drawing.
#include "math/Round.h"
#include "platform/TCanvas.h"
#include "view/TSimpleTarget.h"
#include "view/TTraceHeaderTimer.h"

#include <QPainter>
#include <algorithm>
#include <stdexcept>

namespace {
constexpr int32_t kTraceGrowth = 100;
// Line keys are 24-bit colours other than black (no line): a longer trace would
// give two lines one key, so it goes without the owner map.
constexpr uint32_t kLineKeys = 0xFFFFFE;

TRect LineBounds(TPoint a, TPoint b, int32_t penWidth) {
    const int32_t m = penWidth / 2 + 2;
    return TRect{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m + 1,
                 std::max(a.y, b.y) + m + 1};
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
} // namespace

const TTracePoint& TSimpleTarget::TracePoint(int32_t i) const {
    // The arrays hold room beyond the last point: their size is no bound.
    if (i < 0 || i >= fTraceLength) throw std::out_of_range("trace index");
    return fTraceArray[size_t(i)];
}

TPoint TSimpleTarget::TracePixel(int32_t i) const {
    if (i < 0 || i >= fTraceLength) throw std::out_of_range("trace index");
    return fPrecalcAP[size_t(i)];
}

void TSimpleTarget::AddTracePoint(double xmm, double ymm) {
    AddTracePoint(xmm, ymm, false, fTraceColor, true);
}

void TSimpleTarget::AddTracePoint(double xmm, double ymm, bool breaked, TColor c, bool redraw) {
    if (fMaxTraceLength > 0 && fTraceLength >= fMaxTraceLength)
        DropOldestPoints(fTraceLength - fMaxTraceLength + 1, redraw);
    if (fTraceLength + 1 >= fTraceArraySize) {
        fTraceArraySize += kTraceGrowth;
        fTraceArray.resize(size_t(fTraceArraySize));
        fPrecalcAP.resize(size_t(fTraceArraySize));
    }
    const int32_t i = fTraceLength++;
    fPrecalcAP[size_t(i)] = ToPixel(xmm, ymm);
    fTraceArray[size_t(i)] = TTracePoint{xmm, ymm, breaked, c};
    if (breaked || i == 0 || c != fTraceArray[size_t(i) - 1].color) {
        if (i >= 1 && !breaked)
            fTraceSegs.push_back(TTraceSegment{i - 1, 2, c});
        else
            fTraceSegs.push_back(TTraceSegment{i, 1, c});
    } else {
        ++fTraceSegs.back().len;
    }
    if (uint32_t(fTraceLength) >= kLineKeys) InvalidateTraceOwner();
    const bool line = fTraceSegs.back().len >= 2;
    // The map follows every line, drawn now or at the next recomposition.
    if (line && fOwnerValid) DrawOwnerLine(i);
    // The drag feedback shows the trace: the picture must catch up with it.
    if (fFeedbackShown) Repaint();
    if (redraw && line) {
        const TColor shown = fTraceHeaderLen >= 1 ? fTraceHeaderColor : c;
        if (fOwnerValid) {
            ShowOwnedLine(i, shown);
        } else {
            DrawTraceLine(i, shown);
        }
        if (fTraceHeaderLen >= 1) StartHeaderTimer(i);
    }
}

void TSimpleTarget::DrawTraceLine(int32_t i, TColor color) {
    const TPoint a = fPrecalcAP[size_t(i) - 1], b = fPrecalcAP[size_t(i)];
    const TRect touched = LineBounds(a, b, fTracePenWidth);
    DrawUnderSprite(
        [&](TCanvas& canvas) {
            SelectClip(canvas, QRect(touched.Left, touched.Top, touched.Width(), touched.Height()));
            canvas.Pen = TPen{ShadeColor(color), fTracePenWidth, psSolid, pmCopy};
            canvas.MoveTo(a.x, a.y);
            canvas.LineTo(b.x, b.y);
        },
        touched);
    // Icons lie over the trace in the composition: where the line crossed one,
    // that area is recomposed at the next paint.
    const QRect icons = ToQRect(touched).intersected(IconsArea());
    if (!icons.isEmpty()) RepaintRect(icons);
}

void TSimpleTarget::StartHeaderTimer(int32_t i) {
    auto* timer = new TTraceHeaderTimer(this, i);
    timer->SetInterval(uint32_t(fTraceHeaderLen));
    timer->OnTimer = [this](TTimer* t) { HeaderTimerFired(static_cast<TTraceHeaderTimer*>(t)); };
    fHeaderTimers.push_back(timer);
}

void TSimpleTarget::HeaderTimerFired(TTraceHeaderTimer* timer) {
    const int32_t i = timer->Index;
    // The trace may have been trimmed or cleared since: an index outside it
    // has nothing left to repaint.
    if (i > 0 && i < fTraceLength && !fTraceArray[size_t(i)].brk) {
        // With the owner map only the pixels where the line still shows change:
        // newer lines over it keep their colour.
        if (fOwnerValid)
            ShowOwnedLine(i, fTraceArray[size_t(i)].color);
        else
            DrawTraceLine(i, fTraceArray[size_t(i)].color);
    }
    timer->SetEnabled(false);
    std::erase(fHeaderTimers, timer);
    timer->deleteLater(); // it is still inside its own signal
}

void TSimpleTarget::FreeHeaderTimers() {
    for (TTraceHeaderTimer* t : fHeaderTimers)
        delete t;
    fHeaderTimers.clear();
}

void TSimpleTarget::TrimTrace(int32_t n) {
    n = std::clamp(n, 0, fTraceLength);
    if (n == 0) return;
    std::move(fTraceArray.begin() + n, fTraceArray.begin() + fTraceLength, fTraceArray.begin());
    std::move(fPrecalcAP.begin() + n, fPrecalcAP.begin() + fTraceLength, fPrecalcAP.begin());
    fTraceLength -= n;
    fTraceDropped += uint64_t(n);
    // A pending header line moves down with its point. Only the dropped lines'
    // area is recomposed at the limit, so a timer left on its old index would
    // recolour a newer line and leave its own in the header colour.
    for (TTraceHeaderTimer* t : fHeaderTimers)
        t->Index = std::max(0, t->Index - n); // 0: its line went with the cut
    // In place: at the limit this runs for every point.
    size_t kept = 0;
    for (TTraceSegment s : fTraceSegs) {
        s.start -= n;
        if (s.start < 0 && s.start <= -s.len) continue; // wholly before the cut
        if (s.start < 0) {
            s.len += s.start;
            s.start = 0;
        }
        fTraceSegs[kept++] = s;
    }
    fTraceSegs.resize(kept);
}

void TSimpleTarget::RebuildTrace() {
    InvalidateTraceOwner();
    fTraceSegs.clear();
    fPrecalcAP.resize(size_t(fTraceArraySize));
    for (int32_t j = 0; j < fTraceLength; ++j) {
        const TTracePoint& p = fTraceArray[size_t(j)];
        if (j == 0 || p.brk || p.color != fTraceSegs.back().color) {
            const bool joins = j > 0 && !p.brk;
            fTraceSegs.push_back(TTraceSegment{joins ? j - 1 : j, joins ? 1 : 0, p.color});
        }
        fPrecalcAP[size_t(j)] = ToPixel(p.x, p.y);
        ++fTraceSegs.back().len;
    }
}

void TSimpleTarget::RepaintTrace(int32_t from, int32_t till, TSeekOrigin origin, TColor C) {
    int64_t lo, hi;
    switch (origin) {
    case soBeginning:
        lo = from;
        hi = till;
        break;
    case soCurrent:
    case soEnd:
        lo = int64_t(fTraceLength) + from;
        hi = int64_t(fTraceLength) + till - 1;
        break;
    default:
        return;
    }
    if (lo < 0 || hi >= fTraceLength || lo > hi) return;
    for (int64_t i = lo; i <= hi; ++i)
        fTraceArray[size_t(i)].color = C;
    RebuildTrace();
    Repaint();
}

void TSimpleTarget::ClearTrace() {
    InvalidateTraceOwner();
    FreeHeaderTimers();
    fTraceArray.clear();
    fPrecalcAP.clear();
    fTraceSegs.clear();
    fTraceLength = 0;
    fTraceArraySize = 0;
}

QRect TSimpleTarget::TrimmedArea(int32_t n) const {
    QRect area;
    for (int32_t k = 0; k < n && k + 1 < fTraceLength; ++k)
        area |=
            ToQRect(LineBounds(fPrecalcAP[size_t(k)], fPrecalcAP[size_t(k) + 1], fTracePenWidth));
    return area;
}

void TSimpleTarget::PaintTrace(TCanvas& canvas) {
    if (fTraceSegs.empty()) return;
    const bool whole = fComposeArea.contains(QRect(0, 0, ClientWidth(), ClientHeight()));
    SelectClip(canvas, fComposeArea);
    canvas.Pen = TPen{0, fTracePenWidth, psSolid, pmCopy};
    for (const TTraceSegment& s : fTraceSegs) {
        canvas.Pen.Color = ShadeColor(s.color);
        if (whole)
            canvas.Polyline(std::span<const TPoint>(fPrecalcAP.data() + s.start, size_t(s.len)));
        else
            PaintSegmentInArea(canvas, s);
    }
    canvas.Painter().setClipRect(fComposeArea);
}

// Draws the runs of the segment's lines that reach into the area being
// recomposed; a polyline is the union of its lines, so the pixels are the same.
void TSimpleTarget::PaintSegmentInArea(TCanvas& canvas, const TTraceSegment& s) {
    const auto draw = [&](int32_t from, int32_t to) {
        canvas.Polyline(std::span<const TPoint>(fPrecalcAP.data() + from, size_t(to - from + 1)));
    };
    int32_t run = -1;
    const int32_t end = s.start + s.len - 1;
    for (int32_t k = s.start + 1; k <= end; ++k) {
        const TRect b =
            LineBounds(fPrecalcAP[size_t(k) - 1], fPrecalcAP[size_t(k)], fTracePenWidth);
        if (ToQRect(b).intersects(fComposeArea)) {
            if (run < 0) run = k - 1;
        } else if (run >= 0) {
            draw(run, k - 1);
            run = -1;
        }
    }
    if (run >= 0) draw(run, end);
}

// --- the owner map and the steady state at the length limit

uint32_t TSimpleTarget::LineKey(int32_t i) const {
    return uint32_t((fTraceDropped + uint64_t(i)) % kLineKeys) + 1;
}

QRect TSimpleTarget::LineArea(int32_t i) const {
    // The map's own size: a hidden view's new size arrives with its resize event.
    return ToQRect(LineBounds(fPrecalcAP[size_t(i) - 1], fPrecalcAP[size_t(i)], fTracePenWidth))
        .intersected(fTraceOwner.rect());
}

void TSimpleTarget::InvalidateTraceOwner() {
    fOwnerValid = false;
}

bool TSimpleTarget::EnsureTraceOwner() {
    if (fOwnerValid) return true;
    if (uint32_t(fTraceLength) >= kLineKeys || ClientWidth() <= 0 || ClientHeight() <= 0)
        return false;
    const QSize size(ClientWidth(), ClientHeight());
    if (fTraceOwner.size() != size) {
        fOwnerPainter.reset(); // it paints on the image being replaced
        fTraceOwner = QImage(size, QImage::Format_RGB32);
    }
    fTraceOwner.fill(ToQColor(0).rgb());
    if (!fOwnerPainter) fOwnerPainter = std::make_unique<QPainter>(&fTraceOwner);
    fOwnerValid = true;
    // Line by line in the order of the composition: the newest covering line wins,
    // and a polyline is the union of its lines.
    for (int32_t k = 1; k < fTraceLength; ++k)
        if (!fTraceArray[size_t(k)].brk) DrawOwnerLine(k);
    return true;
}

void TSimpleTarget::DrawOwnerLine(int32_t i) {
    const TPoint a = fPrecalcAP[size_t(i) - 1], b = fPrecalcAP[size_t(i)];
    TCanvas canvas(*fOwnerPainter);
    // The pen and clip of the trace on the screen, so the pixels are the same.
    SelectClip(canvas, ToQRect(LineBounds(a, b, fTracePenWidth)));
    canvas.Pen = TPen{TColor(LineKey(i)), fTracePenWidth, psSolid, pmCopy};
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
}

void TSimpleTarget::ShowOwnedLine(int32_t i, TColor color) {
    const QRect area = LineArea(i);
    // The drag feedback inverts on top of everything: the picture is recomposed.
    if (fFeedbackShown) {
        Repaint();
        return;
    }
    if (area.isEmpty()) return;
    // A recomposition on its way draws the line anyway.
    if (!fInvalidated && fPaintBitmap.size() == fTraceOwner.size()) {
        const bool lift = fSprite->Shown();
        if (lift) fSprite->Erase();
        const QRgb key = ToQColor(TColor(LineKey(i))).rgb();
        const QRgb rgb = ToQColor(ShadeColor(color)).rgb();
        const uchar* owners = fTraceOwner.constBits();
        uchar* screens = fPaintBitmap.bits();
        const qsizetype stride = fTraceOwner.bytesPerLine(); // both are RGB32 of one size
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* owner = reinterpret_cast<const QRgb*>(owners + y * stride);
            auto* screen = reinterpret_cast<QRgb*>(screens + y * stride);
            for (int x = area.left(); x <= area.right(); ++x)
                if (owner[x] == key) screen[x] = rgb;
        }
        if (lift) fSprite->Draw();
        update(area);
    }
    // Icons lie over the trace in the composition.
    const QRect icons = area.intersected(IconsArea());
    if (!icons.isEmpty()) RepaintRect(icons);
}

void TSimpleTarget::ReleaseLine(int32_t i, bool onScreen) {
    const QRect area = LineArea(i);
    const QRgb key = ToQColor(TColor(LineKey(i))).rgb();
    uchar* owners = fTraceOwner.bits();
    const qsizetype stride = fTraceOwner.bytesPerLine(); // every image here is RGB32 of one size
    // Where the line still shows: often a few pixels of its area.
    QRect shown;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* owner = reinterpret_cast<const QRgb*>(owners + y * stride);
        int left = area.right() + 1, right = area.left() - 1;
        for (int x = area.left(); x <= area.right(); ++x)
            if (owner[x] == key) {
                left = std::min(left, x);
                right = x;
            }
        if (left <= right) shown |= QRect(left, y, right - left + 1, 1);
    }
    if (shown.isEmpty()) return;
    const QRgb none = ToQColor(0).rgb();
    const QImage* under = onScreen ? &UnderTrace(shown) : nullptr;
    uchar* screens = onScreen ? fPaintBitmap.bits() : nullptr;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        auto* owner = reinterpret_cast<QRgb*>(owners + y * stride);
        QRgb* screen = screens ? reinterpret_cast<QRgb*>(screens + y * stride) : nullptr;
        const QRgb* below =
            under ? reinterpret_cast<const QRgb*>(under->constScanLine(y)) : nullptr;
        for (int x = shown.left(); x <= shown.right(); ++x) {
            if (owner[x] != key) continue;
            owner[x] = none;
            if (screen) screen[x] = below[x];
        }
    }
}

const QImage& TSimpleTarget::UnderTrace(const QRect& area) {
    if (fAnimations.empty() && !BreachesMeet(area)) return fTargetBitmap;
    if (fAnimations.empty()) {
        // The layer with every breach, kept until the breaches or the picture change
        // (a whole recomposition): shots are rare, points come a hundred a second.
        if (!fUnderTraceValid) {
            fUnderTrace = fTargetBitmap.copy();
            TCanvas canvas(&fUnderTrace);
            PaintBreaches(canvas, fUnderTrace.rect());
            fUnderTraceValid = true;
        }
        return fUnderTrace;
    }
    // Animations move every tick: as ComposePaint does it for the area, up to the trace.
    fUnderTraceValid = false;
    if (fUnderTrace.size() != fTargetBitmap.size())
        fUnderTrace = QImage(fTargetBitmap.size(), QImage::Format_RGB32);
    TCanvas canvas(&fUnderTrace);
    QPainter& p = canvas.Painter();
    p.setClipRect(area);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), fTargetBitmap, area);
    PaintAnimations(canvas);
    PaintBreaches(canvas, area);
    return fUnderTrace;
}

void TSimpleTarget::DropOldestPoints(int32_t n, bool redraw) {
    n = std::clamp(n, 0, fTraceLength);
    if (!redraw) {
        // The picture waits for a recomposition; the map keeps up.
        if (fOwnerValid)
            for (int32_t k = 1; k <= n && k < fTraceLength; ++k)
                if (!fTraceArray[size_t(k)].brk) ReleaseLine(k, false);
        TrimTrace(n);
        return;
    }
    // Only where the dropped lines were does the picture change.
    const QRect gone = TrimmedArea(n).intersected(QRect(0, 0, ClientWidth(), ClientHeight()));
    // The steady state: a dropped line's pixels that no newer line covers take back
    // what lies under the trace, and nothing else is recomposed. Icons and the drag
    // feedback over the trace leave it to a recomposition.
    const bool onScreen = !fInvalidated && !fPaintBitmap.isNull() &&
                          fPaintBitmap.size() == fTargetBitmap.size() && !fFeedbackShown &&
                          !gone.intersects(IconsArea()) && EnsureTraceOwner() &&
                          fTraceOwner.size() == fPaintBitmap.size();
    if (fOwnerValid) {
        const bool lift = onScreen && fSprite->Shown();
        if (lift) fSprite->Erase();
        for (int32_t k = 1; k <= n && k < fTraceLength; ++k)
            if (!fTraceArray[size_t(k)].brk) ReleaseLine(k, onScreen);
        if (lift) fSprite->Draw();
    }
    if (onScreen)
        update(gone);
    else
        RepaintRect(gone);
    TrimTrace(n);
}
