/*
 * Holds the part that every target shares: texts per language, scale fitting, mapping millimetres
 * to pixels, result formatting and loading constants from an identity row. Subclass constructors
 * call SetIdentity or set the fields directly. Drawing code calls FitScale first, then maps
 * millimetres through Offset and BreachRect to clamped pixels around the rectangle's centre.
 * Results are formatted from the tenths integer that Get_Result returns.
 */
#include "targets/TBaseTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TLanguage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void AddTemplateItem(TTargetTemplate& T, uint8_t flag, double x, double y) {
    T.push_back(TTargetTemplateItem{x, y, flag});
}

TBaseTarget::TBaseTarget() {
    // Slot 0 is the fallback text: FindTextInfo returns it only when no later entry matches, and
    // it starts with language ID 0.
    fTextInfo.emplace_back(0);
}

TBaseTarget::~TBaseTarget() = default;

int32_t TBaseTarget::GetAreaCode(double, double) const {
    // By default no area is hit anywhere.
    return -1;
}

void TBaseTarget::DrawBreach(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                             double X, double Y) const {
    ACanvas.Ellipse(BreachRect(ARect, AScaleX, AScaleY, X, Y));
}

bool TBaseTarget::IsInside(double x, double y) const {
    // The blank is centred on the aiming point, and its borders count as inside.
    return std::fabs(x) <= fBlankWidth / 2 && std::fabs(y) <= fBlankHeight / 2;
}

std::string TBaseTarget::GetResultStr(double x, double y) const {
    return FormatResultStr(Get_Result(x, y));
}

std::string TBaseTarget::FormatResultStr(int32_t Res) const {
    // Written from the magnitude so that a negative value reads "-0.5", not "0.-5".
    const int64_t m = std::llabs(int64_t(Res));
    std::string s = Res < 0 ? "-" : "";
    s += std::to_string(m / 10);
    if (fFracs) {
        s += '.';
        s += std::to_string(m % 10);
    }
    return s;
}

void TBaseTarget::SetDrawScoreRings(bool v) {
    fDrawScoreRings = v;
    Changed();
}

std::string TBaseTarget::Name() const {
    return Name(GetSystemDefaultLangID());
}
std::string TBaseTarget::DistanceInfo() const {
    return DistanceInfo(GetSystemDefaultLangID());
}
std::string TBaseTarget::CaliberInfo() const {
    return CaliberInfo(GetSystemDefaultLangID());
}

TTargetTextInfo& TBaseTarget::AddTextInfo(uint16_t lid) {
    // Returns an existing entry for lid, so a second SetTexts for the same language overwrites the
    // entry instead of adding another.
    for (TTargetTextInfo& t : fTextInfo)
        if (t.LangID() == lid) return t;
    return fTextInfo.emplace_back(lid);
}

const TTargetTextInfo& TBaseTarget::FindTextInfo(uint16_t lid) const {
    // Starts at 1 because slot 0 is only the fallback.
    for (size_t i = 1; i < fTextInfo.size(); ++i)
        if (fTextInfo[i].LangID() == lid) return fTextInfo[i];
    return fTextInfo[0];
}

void TBaseTarget::SetTexts(uint16_t lid, std::string name, std::string caliber,
                           std::string distance) {
    TTargetTextInfo& t = AddTextInfo(lid);
    t.SetName(std::move(name));
    t.SetCaliberInfo(std::move(caliber));
    t.SetDistanceInfo(std::move(distance));
}

void TBaseTarget::FitScale(const TRect& ARect, double& AScaleX, double& AScaleY, double W,
                           double H) {
    // Only a scale of 0 or a negative scale asks for a computed value; positive scales and NaN
    // stay as given.
    if (!(AScaleX < 0) && AScaleX != 0) return;
    // A size of 0 would divide by zero: nothing sensible to fit, keep the scales.
    if (!(W > 0) || !(H > 0)) return;
    // Example: a 400 x 300 px rectangle and a 170 mm square give sx 2.35 and sy 1.76; a scale of 0
    // takes 1.76 for both axes, a negative one keeps each.
    const double sx = ARect.Width() / W;
    const double sy = ARect.Height() / H;
    if (AScaleX < 0) {
        AScaleX = sx;
        AScaleY = sy;
    } else if (AScaleX == 0) {
        AScaleX = AScaleY = std::min(sx, sy);
    }
}

int32_t TBaseTarget::Offset(int32_t c, double v) {
    // The sum is taken in 64 bits and then clamped to the 32-bit range.
    const int64_t s = int64_t(c) + Round(v);
    return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

TRect TBaseTarget::BreachRect(const TRect& ARect, double AScaleX, double AScaleY, double X,
                              double Y) const {
    // The hole radius is half the calibre: 4.5 mm at 4 px/mm gives 9 px.
    const int32_t rx = Round(fCaliber / 2 * AScaleX);
    const int32_t ry = Round(fCaliber / 2 * AScaleY);
    const int32_t px = Offset(ARect.CenterX(), X * AScaleX);
    // The y value is negated because millimetres go up while pixels go down.
    const int32_t py = Offset(ARect.CenterY(), -(Y * AScaleY));
    return TRect{Offset(px, -double(rx)), Offset(py, -double(ry)), Offset(px, rx), Offset(py, ry)};
}

void TBaseTarget::SetIdentity(const TTargetIdentity& id) {
    fTag = id.Tag;
    fType = id.Type;
    // A row without a GUID keeps the current one.
    if (id.GUID) fGUID = GuidFromString(id.GUID);
    fBlankWidth = id.BlankWidth;
    fBlankHeight = id.BlankHeight;
    fCaliber = id.Caliber;
    fDistance = id.Distance;
    fFracs = id.Fracs;
    fDefaultF = id.DefaultF;
    fDefaultTraceWidth = id.TraceWidth;
    fBlackSize = id.BlackSize;
    // Both languages' texts come from the row and replace any set earlier.
    SetTexts(LANG_DEFAULT, id.Name, id.CaliberInfo, id.DistanceInfo);
    SetTexts(LANG_RUSSIAN, id.NameRu, id.CaliberInfoRu, id.DistanceInfoRu);
}

void TBaseTarget::TextAround(TCanvas& ACanvas, int32_t cx, int32_t cy, double dx, double dy,
                             const std::string& text) {
    // A single extent serves all four copies, since they are the same text.
    const TSize size = ACanvas.TextExtent(text);
    const TPoint at[4] = {
        {Offset(cx, -dx), cy}, {Offset(cx, dx), cy}, {cx, Offset(cy, -dy)}, {cx, Offset(cy, dy)}};
    for (const TPoint& p : at)
        ACanvas.TextOut(p.x - size.cx / 2, p.y - size.cy / 2, text);
}
