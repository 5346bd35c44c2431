#pragma once
#include "math/TColor.h"

#include <cstdint>
#include <functional>

class TSimpleTarget;
class TBreach;
class TCanvas;
struct TRect;

// How a mouse drag moves things: one breach, all breaches together, or the
// whole picture from anywhere.
enum TDragStyle { dsSingle, dsGroup, dsAll };

// Where a RepaintTrace range is counted from; a fixed underlying type, so that
// any other value a caller passes is defined (and ignored).
enum TSeekOrigin : int32_t { soBeginning, soCurrent, soEnd };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during a mouse event.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;

// Mouse events carry the position in target millimetres.
using TTargetMouseEvent = std::function<void(TSimpleTarget* Sender, TMouseButton Button,
                                             TShiftState Shift, double X, double Y)>;
// The offset of a dropped drag in millimetres and the breach dragged (or null).
using TTargetCorrectionEvent =
    std::function<void(TSimpleTarget* Sender, double DX, double DY, TBreach* ABreach)>;
// Paints the view's background in place of the plain paper fill.
using TPaintTargetBackgroundRoutine =
    std::function<void(TSimpleTarget* Sender, TCanvas& ACanvas, const TRect& ARect)>;

// One point of the aiming trace in target millimetres. brk: the line from the
// previous point to this one is not drawn.
struct TTracePoint {
    double x = 0;
    double y = 0;
    bool brk = false;
    TColor color = 0;
};

// A run of trace points drawn as one polyline in one colour.
struct TTraceSegment {
    int32_t start = 0;
    int32_t len = 0;
    TColor color = 0;
    friend bool operator==(const TTraceSegment&, const TTraceSegment&) = default;
};
