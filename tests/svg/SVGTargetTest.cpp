/*
 * Checks the INTERPOL1 SVG target end to end: its place in the target registry, its fixed identity
 * and zero scoring, and how it paints. Pictures are drawn onto an image pre-filled with kUntouched
 * and then read in target millimetres through TPicture, so each probe shows whether a point was
 * painted and in what colour. TSVGDocument is tested on its own with a tiny inline document.
 */
#include "platform/TCanvas.h"
#include "svg/RegisterSVGTargets.h"
#include "svg/TInterpol1Target.h"
#include "svg/TSVGDocument.h"
#include "targets/TargetRegistry.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// A fill colour that neither ink nor paper uses, so a pixel that still holds it was never painted.
constexpr TColor kUntouched = RGB(0, 160, 0);

struct TPicture {
    QImage image;
    double scale;
    // Maps millimetres, with y pointing up, to pixels counted from the image centre; at scale 1 in
    // a 700 by 1000 image, (0, -30) reads pixel (350, 530).
    TColor At(double x, double y) const {
        const int px = image.width() / 2 + int(std::lround(x * scale));
        const int py = image.height() / 2 - int(std::lround(y * scale));
        return FromQColor(QColor::fromRgb(image.pixel(px, py)));
    }
};

TPicture Draw(const TBaseTarget& t, int w, int h, double scale) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(QColor(GetRValue(kUntouched), GetGValue(kUntouched), GetBValue(kUntouched)));
    TCanvas cv(&im);
    t.DrawTarget(cv, TRect{0, 0, w, h}, scale, scale, clBlack, clWhite);
    // A scale of 0 asks DrawTarget to fit the blank, and the probe scale is worked out the same
    // way: 900 by 475 gives min(1.45, 0.5) = 0.5 pixel per mm.
    return {im, scale == 0 ? std::min(w / 620.0, h / 950.0) : scale};
}

// A loose threshold, so anti-aliased pixels on the silhouette's edge still count as dark.
bool Dark(TColor c) {
    return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80;
}
} // namespace

TEST(SVGTargets, RegisteredLastOnce) {
    TargetRegistry& r = TargetRegistry::Instance();
    RegisterSVGTargets(r);
    // The second call must add nothing, so the count stays at the 18 sport prototypes plus this
    // one.
    RegisterSVGTargets(r);
    ASSERT_EQ(r.Count(), 19u);
    EXPECT_EQ(r.Item(18)->Tag(), "INTERPOL1");
    EXPECT_EQ(FindTargetByTag("interpol1"), r.Item(18));
    EXPECT_EQ(r.Item(0)->Tag(), "AP10");
    EXPECT_EQ(FindTargetByTag("TRAINING8")->TargetType(), 0x20001);
}

TEST(SVGTargets, InterpolIdentityAndScoring) {
    TInterpol1Target t;
    EXPECT_EQ(t.TargetType(), 0x20000);
    EXPECT_EQ(t.TargetShape(), tsShape);
    EXPECT_EQ(t.GUID(), GuidFromString("{93B48E40-42FC-11EC-A2E3-ACDE48001122}"));
    EXPECT_EQ(t.BlankWidth(), 620.0);
    EXPECT_EQ(t.BlankHeight(), 950.0);
    EXPECT_EQ(t.Caliber(), 0.0);
    EXPECT_EQ(t.Name(1049), "Мишень №1 (Interpol)");
    EXPECT_EQ(t.CaliberInfo(0), "???");
    for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, -200.0}, {1000.0, 0.0}}) {
        EXPECT_EQ(t.Get_Result(x, y), 0);
        EXPECT_EQ(t.GetAreaCode(x, y), -1);
        EXPECT_EQ(t.GetResultStr(x, y), "0");
    }
    // No rings: the view fits the whole blank whatever it zooms to.
    EXPECT_EQ(t.GetRingSize(0), 950.0);
    EXPECT_EQ(t.GetRingSize(10), 950.0);
    // These come from the SVG's own view box, not from the 620 by 950 blank.
    const QRectF box = t.SVG().ViewBox();
    EXPECT_DOUBLE_EQ(box.width(), 1757.5);
    EXPECT_DOUBLE_EQ(box.height(), 2692.9);
}

TEST(SVGTargets, InterpolPictureFollowsDrawScoreRings) {
    TInterpol1Target t;
    const double s = 1.0;
    TPicture p = Draw(t, 700, 1000, s);
    EXPECT_TRUE(Dark(p.At(0, -30))) << "the chest, inside zone 10";
    EXPECT_TRUE(Dark(p.At(0, 290))) << "the head";
    EXPECT_EQ(p.At(-300, 440), kUntouched) << "beside the head: the caller's paper";
    EXPECT_EQ(p.At(0, -60), clWhite) << "the outline of zone 10";
    EXPECT_EQ(p.At(-220, 0), clWhite) << "the outline of zone 6";
    EXPECT_EQ(p.At(0, 0), clWhite) << "the cross";
    // Ring number 9 stands in zone 9 above the centre.
    int numberInk = 0;
    // The window is 25 by 36 mm; more than 20 white pixels means a numeral was drawn there.
    for (double y = 75; y <= 110; y += 1)
        for (double x = -12; x <= 12; x += 1)
            numberInk += p.At(x, y) == clWhite;
    EXPECT_GT(numberInk, 20);
    // Anti-aliased: the head's edge has shades between the silhouette and the paper.
    int shades = 0;
    for (double x = 60; x <= 100; x += 1) {
        const TColor c = p.At(x, 250);
        shades += !Dark(c) && c != kUntouched;
    }
    EXPECT_GT(shades, 0);

    // With rings off, the silhouette is solid where the outlines and the cross stood; turning
    // rings back on must bring them back.
    t.SetDrawScoreRings(false);
    p = Draw(t, 700, 1000, s);
    EXPECT_TRUE(Dark(p.At(0, -60)));
    EXPECT_TRUE(Dark(p.At(0, 0)));
    EXPECT_TRUE(Dark(p.At(-220, 0)));
    t.SetDrawScoreRings(true);
    EXPECT_EQ(Draw(t, 700, 1000, s).At(0, -60), clWhite);
}

TEST(SVGTargets, FittedPictureIsTheBlankCentredOnTheRectangle) {
    TInterpol1Target t;
    // A wide rectangle: the blank's height fills it, centred across.
    const TPicture p = Draw(t, 900, 475, 0);
    EXPECT_DOUBLE_EQ(p.scale, 0.5);
    // Half the blank's width is 310 mm, which is 155 pixels at this scale, so x = -295 falls on
    // the blank and ±320 falls on the untouched margin.
    EXPECT_TRUE(Dark(p.At(0, -230))) << "bottom of the silhouette";
    EXPECT_TRUE(Dark(p.At(-295, -230)));
    EXPECT_EQ(p.At(-320, -230), kUntouched) << "left of the blank";
    EXPECT_EQ(p.At(320, -230), kUntouched) << "right of the blank";
}

TEST(SVGDocument, LoadClearAndPaint) {
    TSVGDocument d;
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_LE(d.ViewBox().width(), 0);
    // The 20 by 10 view box painted into 40 by 20 pixels is scaled by 2, so the red rect at x
    // 10..20 covers pixels 20..40: pixel (30, 10) is red and (10, 10) stays white.
    ASSERT_TRUE(d.LoadFromText(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">
        <rect x="10" y="0" width="10" height="10" fill="#ff0000"/></svg>)"));
    EXPECT_EQ(d.ViewBox(), QRectF(0, 0, 20, 10));
    QImage im(40, 20, QImage::Format_RGB32);
    im.fill(Qt::white);
    {
        TCanvas cv(&im);
        d.Paint(cv, QRectF(0, 0, 40, 20));
    }
    EXPECT_EQ(im.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(im.pixel(10, 10), qRgb(255, 255, 255));
    // A failed load drops the earlier document rather than keeping it.
    EXPECT_FALSE(d.LoadFromText("not a document"));
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_LE(d.ViewBox().width(), 0);
    d.Clear();
    EXPECT_TRUE(d.IsEmpty());
}
