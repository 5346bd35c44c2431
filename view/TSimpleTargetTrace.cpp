// The aiming trace of TSimpleTarget: points, segments, trimming, header timers
// and drawing.
#include "math/Round.h"
#include "platform/TCanvas.h"
#include "view/TSimpleTarget.h"
#include "view/TTraceHeaderTimer.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr int32_t kTraceGrowth = 100;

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
    if (fMaxTraceLength > 0 && fTraceLength >= fMaxTraceLength) {
        const int32_t n = fTraceLength - fMaxTraceLength + 1;
        // Only where the dropped lines were does the picture change.
        const QRect gone = TrimmedArea(n);
        TrimTrace(n);
        if (redraw) RepaintRect(gone);
    }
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
    // The drag feedback shows the trace: the picture must catch up with it.
    if (fFeedbackShown) Repaint();
    if (redraw && fTraceSegs.back().len >= 2) {
        DrawTraceLine(i, fTraceHeaderLen >= 1 ? fTraceHeaderColor : c);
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
    if (i > 0 && i < fTraceLength && !fTraceArray[size_t(i)].brk)
        DrawTraceLine(i, fTraceArray[size_t(i)].color);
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
    // A pending header line moves down with its point. Only the dropped lines'
    // area is recomposed at the limit, so a timer left on its old index would
    // recolour a newer line and leave its own in the header colour.
    for (TTraceHeaderTimer* t : fHeaderTimers)
        t->Index = std::max(0, t->Index - n); // 0: its line went with the cut
    std::vector<TTraceSegment> kept;
    kept.reserve(fTraceSegs.size());
    for (TTraceSegment s : fTraceSegs) {
        s.start -= n;
        if (s.start < 0 && s.start <= -s.len) continue; // wholly before the cut
        if (s.start < 0) {
            s.len += s.start;
            s.start = 0;
        }
        kept.push_back(s);
    }
    fTraceSegs = std::move(kept);
}

void TSimpleTarget::RebuildTrace() {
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
