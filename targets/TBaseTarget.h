#pragma once
#include "math/TColor.h"
#include "math/TGUID.h"
#include "math/TRect.h"
#include "targets/TTargetIdentity.h"
#include "targets/TTargetTextInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCanvas;

struct TTargetTemplateItem {
    double x = 0; // mm
    double y = 0; // mm
    uint8_t flag = 0;
};
using TTargetTemplate = std::vector<TTargetTemplateItem>;
void AddTemplateItem(TTargetTemplate& T, uint8_t flag, double x, double y);

// Shape families of TargetShape().
constexpr int32_t tsRing = 0;
constexpr int32_t tsArchery = 0x10000;
constexpr int32_t tsShape = 0x20000;

// The model of one paper target in millimetres (origin at the aiming point,
// x to the right, y upwards): identity, blank, calibre, texts per language,
// scoring and drawing on a canvas at a given scale (pixels per millimetre).
// A result is an integer in tenths of a point (109 is 10.9); 0 is a miss.
class TBaseTarget {
public:
    TBaseTarget();
    virtual ~TBaseTarget();
    TBaseTarget(const TBaseTarget&) = delete;
    TBaseTarget& operator=(const TBaseTarget&) = delete;

    // Called after a property that affects the picture changed.
    virtual void Changed() {}
    // Area hit by a point: >= 0 for an area, -1 for none.
    virtual int32_t GetAreaCode(double x, double y) const;
    virtual TTargetTemplate GetTemplate() const { return {}; }
    virtual bool IsTemplateRotatable() const { return false; }

    // Draws the target's marks centred in ARect; the caller prepares the paper.
    // A scale of 0 fits the target into ARect, a negative one stretches it.
    virtual void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                            TColor FgColor, TColor BkColor) const = 0;
    // The hole of one shot, with the canvas's current pen and brush.
    virtual void DrawBreach(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                            double X, double Y) const;
    virtual int32_t Get_Result(double x, double y) const = 0;
    // Diameter of scoring ring r in mm; outside the rings the whole picture's size.
    virtual double GetRingSize(double r) const = 0;
    virtual bool IsInside(double x, double y) const;
    virtual std::string GetResultStr(double x, double y) const;

    std::string FormatResultStr(int32_t Res) const;
    int32_t TargetShape() const { return fType & 0xFF0000; }

    // c + Round(v): a pixel coordinate from a centre and a scaled length, kept
    // inside the integer range so that no scale can overflow it.
    static int32_t Offset(int32_t c, double v);

    const TGUID& GUID() const { return fGUID; }
    int32_t TargetType() const { return fType; }
    const std::string& Tag() const { return fTag; }
    double BlankWidth() const { return fBlankWidth; }
    double BlankHeight() const { return fBlankHeight; }
    double Caliber() const { return fCaliber; }
    void SetCaliber(double v) { fCaliber = v; }
    bool Fracs() const { return fFracs; }
    double DefaultF() const { return fDefaultF; }
    double Distance() const { return fDistance; }
    bool DrawScoreRings() const { return fDrawScoreRings; }
    void SetDrawScoreRings(bool v);
    double DefaultTraceWidth() const { return fDefaultTraceWidth; }
    double BlackSize() const { return fBlackSize; }

    // Texts in the system's default language, or in the language lid.
    std::string Name() const;
    std::string DistanceInfo() const;
    std::string CaliberInfo() const;
    std::string Name(uint16_t lid) const { return FindTextInfo(lid).Name(); }
    std::string DistanceInfo(uint16_t lid) const { return FindTextInfo(lid).DistanceInfo(); }
    std::string CaliberInfo(uint16_t lid) const { return FindTextInfo(lid).CaliberInfo(); }
    TTargetTextInfo& AddTextInfo(uint16_t lid);
    const TTargetTextInfo& FindTextInfo(uint16_t lid) const;

protected:
    // 0 fits W x H mm uniformly into ARect, a negative AScaleX fills it on each
    // axis, any other value is left as it is.
    static void FitScale(const TRect& ARect, double& AScaleX, double& AScaleY, double W, double H);
    TRect BreachRect(const TRect& ARect, double AScaleX, double AScaleY, double X, double Y) const;
    void SetTexts(uint16_t lid, std::string name, std::string caliber, std::string distance);
    // Writes text centred on the four points dx pixels left and right and dy
    // pixels above and below (cx, cy): how ring numbers stand.
    static void TextAround(TCanvas& ACanvas, int32_t cx, int32_t cy, double dx, double dy,
                           const std::string& text);
    // Identity, blank, calibre, constants and both languages' texts from a table row.
    void SetIdentity(const TTargetIdentity& id);

    TGUID fGUID;
    int32_t fType = 0;
    std::string fTag;
    double fBlankWidth = 0;
    double fBlankHeight = 0;
    double fCaliber = 0;
    bool fFracs = false;
    double fDefaultF = 0;
    double fDistance = 0;
    bool fDrawScoreRings = true;
    double fDefaultTraceWidth = 1.0;
    std::vector<TTargetTextInfo> fTextInfo;
    double fBlackSize = 0;
};
