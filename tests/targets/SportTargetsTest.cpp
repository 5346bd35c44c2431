/*
 * Checks the sport target prototypes held by the shared TargetRegistry: their order and lookup by
 * tag, scores and score texts at chosen points, ring sizes, identity, the service pistol template,
 * and what each one draws. Probes are given in target millimetres with y pointing up and are read
 * back from an image pre-filled with kUntouched. A probe checks either one exact pixel or, for
 * thin lines and text, any pixel in a 5 by 5 window. The prototypes are the registry's own
 * objects, so a test that changes one, such as turning score rings off, sets it back before later
 * tests can see the change.
 */
#include "platform/TCanvas.h"
#include "targets/TFITACustomTarget.h"
#include "targets/TPMTarget.h"
#include "targets/TRingTarget.h"
#include "targets/TargetRegistry.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {
// Throws instead of returning null, so a missing tag fails the test with its name rather than
// crashing on a null dereference.
TBaseTarget& Proto(const char* tag) {
    TBaseTarget* t = FindTargetByTag(tag);
    if (!t) throw std::runtime_error(std::string("no prototype ") + tag);
    return *t;
}
} // namespace

TEST(SportTargets, RegistryHoldsThePrototypesInOrder) {
    // The SVG target, last of the 19, is added by the program (tests/svg).
    const std::vector<std::string> order{"AP10",   "AR10",        "SBR50",     "SBP50",  "SP25",
                                         "PM25",   "RFP25",       "TRAINING8", "CHEST",  "BELT",
                                         "BODY",   "IPSCCLASSIC", "FITA122",   "FITA80", "FITA80C",
                                         "FITA40", "CHEST_C",     "CHEST_S"};
    const TargetRegistry& r = TargetRegistry::Instance();
    // This checks "at least" rather than "equal" because the count reaches 19 only when the SVG
    // targets are registered in the same program.
    ASSERT_GE(r.Count(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(r.Item(i)->Tag(), order[i]) << i;
        EXPECT_EQ(FindTargetByTag(order[i]), r.Item(i)) << order[i];
    }
    // Lookup ignores case but matches whole tags only, so "FITA" finds nothing.
    EXPECT_EQ(FindTargetByTag("fita80c"), r.Item(14));
    EXPECT_EQ(FindTargetByTag("Chest_S"), r.Item(17));
    EXPECT_EQ(FindTargetByTag("training8")->TargetType(), 0x20001); // not the frame
    EXPECT_EQ(FindTargetByTag("FITA"), nullptr);
}

TEST(SportTargets, ResultsOfEveryClass) {
    // Each case pins the integer score and its shown text: decimal targets store ten times the
    // shown value (109 for "10.9"), whole-ring targets store ten per point (100 for "10", 10 for
    // "1"), and IPSC stores a value per letter.
    struct Case {
        const char* tag;
        double x, y;
        int32_t result;
        const char* text;
    } cases[] = {
        {"AP10", 8, 0, 100, "10.0"},
        {"AP10", 0, 0, 109, "10.9"},
        {"AP10", 80.1, 0, 0, "0.0"},
        {"AR10", 2.5, 0, 100, "10.0"},
        {"AR10", 0, -25, 10, "1.0"},
        {"AR10", 25.1, 0, 0, "0.0"},
        {"SBR50", 0, 8, 100, "10.0"},
        {"SBR50", 80.1, 0, 0, "0.0"},
        // 50 m pistol, calibre 5.6: d + h = 30.6 > 25, so the outer rule.
        {"SBP50", 27.8, 0, 100, "10.0"},
        {"SBP50", 10, 0, 106, "10.6"}, // inner rule: 11 - 10 / 27.8
        {"SBP50", 0, 0, 109, "10.9"},
        {"SBP50", 250, 0, 11, "1.1"},
        {"SBP50", 272.9, 0, 0, "0.0"},
        {"SP25", 27.8, 0, 100, "10.0"},
        {"RFP25", 47.2, 0, 101, "10.1"}, // d + h = 50: inner rule
        {"RFP25", 50, 0, 100, "10.0"},
        {"RFP25", 252.7, 0, 50, "5.0"},
        {"RFP25", 253, 0, 0, "0.0"}, // 4.9 is below the lowest ring
        {"PM25", 0, 100, 80, "8"},
        {"PM25", 200, 100, 0, "0"}, // beside the head
        {"PM25", 0, 0, 100, "10"},
        {"PM25", 0, -240, 60, "6"},
        {"PM25", 0, -250, 0, "0"},
        {"FITA122", 30, 0, 100, "10"},
        {"FITA122", 61, 0, 100, "10"},
        {"FITA122", 61.1, 0, 90, "9"},
        {"FITA122", 0, 610, 10, "1"},
        {"FITA122", 610.1, 0, 0, "0"},
        {"FITA80", 25, 0, 100, "10"},
        {"FITA80C", 19, 0, 100, "10"}, // the compound ten is the inner ten
        {"FITA80C", 25, 0, 90, "9"},
        {"FITA80C", 40.1, 0, 90, "9"},
        {"FITA80C", 80.1, 0, 80, "8"},
        {"FITA80C", 400.1, 0, 0, "0"},
        {"FITA40", 20, 0, 100, "10"},
        {"FITA40", 200.1, 0, 0, "0"},
        {"CHEST", 0, 0, 10, "1"},
        {"CHEST", 250, -250, 10, "1"},
        {"CHEST", 200, 100, 0, "0"},
        {"CHEST", 100, 240, 10, "1"},
        {"CHEST_C", 0, 145, 10, "1"},
        {"CHEST_C", 0, 146, 0, "0"},
        {"CHEST_C", 106, 0, 0, "0"},
        {"CHEST_S", -105, -152, 10, "1"},
        {"BELT", 200, 310, 10, "1"},
        {"BELT", 200, 330, 0, "0"},
        {"BELT", 0, -501, 0, "0"},
        {"BODY", 0, 0, 10, "1"},
        {"BODY", 150, -600, 10, "1"},
        {"BODY", 200, -600, 0, "0"}, // outside the slanted leg edge
        {"BODY", 200, 600, 0, "0"},
        {"IPSCCLASSIC", 0, 0, 50, "A"},
        {"IPSCCLASSIC", 140, 0, 30, "C"},
        {"IPSCCLASSIC", 200, 0, 10, "D"},
        {"IPSCCLASSIC", 240, 0, 0, ""},
        {"IPSCCLASSIC", 70, 200, 30, "C"}, // beside the slanted top of A
        {"TRAINING8", 0, 0, 10, "1"},
    };
    // Example of decimal scoring: SBP50 at 10 mm gives 11 - 10 / 27.8 = 10.64, which is cut to
    // 10.6 and stored as 106.
    for (const Case& c : cases) {
        const TBaseTarget& t = Proto(c.tag);
        EXPECT_EQ(t.Get_Result(c.x, c.y), c.result) << c.tag << " " << c.x << "," << c.y;
        EXPECT_EQ(t.GetResultStr(c.x, c.y), c.text) << c.tag << " " << c.x << "," << c.y;
    }
    // No distance that cannot be measured scores.
    for (size_t i = 0; i < TargetRegistry::Instance().Count(); ++i) {
        const TBaseTarget& t = *TargetRegistry::Instance().Item(i);
        // Every item the registry holds is checked, so any newly registered target must score NaN
        // and infinite coordinates as 0.
        EXPECT_EQ(t.Get_Result(NAN, 0), 0) << t.Tag();
        EXPECT_EQ(t.Get_Result(INFINITY, 1e308), 0) << t.Tag();
    }
}

TEST(SportTargets, RingSizes) {
    struct Case {
        const char* tag;
        double r, size;
    } cases[] = {{"AR10", 1, 45.5},      {"AR10", 10, 0.5},     {"AR10", 0, 80},
                 {"SBR50", 10, 10.4},    {"SBP50", 7, 200},     {"SBP50", 11, 550},
                 {"RFP25", 5, 500},      {"RFP25", 4, 550},     {"RFP25", 10, 100},
                 {"PM25", 6, 500},       {"PM25", 10, 100},     {"PM25", 5, 510},
                 {"FITA122", 0.5, 1240}, {"FITA122", 10.5, 61}, {"FITA122", 10, 122},
                 {"FITA122", 1, 1220},   {"FITA40", 3, 320},    {"CHEST", 10, 510},
                 {"BELT", 10, 1010},     {"BODY", 1, 1510},     {"IPSCCLASSIC", 10, 590}};
    // AR10 shrinks by 5 mm per ring, from 45.5 at ring 1 to 0.5 at ring 10. Fractional ring
    // numbers are accepted: FITA122 at 10.5 gives 61, half the 122 of ring 10.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Proto(c.tag).GetRingSize(c.r), c.size) << c.tag << " " << c.r;
}

TEST(SportTargets, IdentityShapesAndTexts) {
    // Derived classes keep their parent's GUID.
    EXPECT_EQ(Proto("SP25").GUID(), Proto("SBP50").GUID());
    EXPECT_EQ(Proto("FITA80C").GUID(), GuidFromString("{AF63F780-3EE6-11E9-BCDE-F45C89CDAE49}"));
    EXPECT_EQ(Proto("CHEST_S").GUID(), TGUID{});
    struct Case {
        const char* tag;
        int32_t shape;
        bool compound;
    } shapes[] = {{"AP10", tsRing, false},        {"PM25", tsRing, false},
                  {"FITA122", tsArchery, false},  {"FITA40", tsArchery, false},
                  {"FITA80C", tsRing, true},      {"CHEST_C", tsShape, false},
                  {"IPSCCLASSIC", tsShape, false}};
    // The compound flag is checked only where the prototype is a TFITACustomTarget; for the other
    // rows it is ignored.
    for (const Case& c : shapes) {
        EXPECT_EQ(Proto(c.tag).TargetShape(), c.shape) << c.tag;
        if (auto* f = dynamic_cast<TFITACustomTarget*>(&Proto(c.tag))) {
            EXPECT_EQ(f->IsCompound(), c.compound) << c.tag;
        }
    }
    EXPECT_EQ(Proto("SP25").Name(1049), "Стандартный пистолет");
    EXPECT_EQ(Proto("SP25").Distance(), 25.0);
    EXPECT_EQ(Proto("FITA80C").CaliberInfo(0), "Compound archery");
    EXPECT_EQ(Proto("FITA80C").CaliberInfo(1049), "Блочный лук");
    EXPECT_EQ(Proto("CHEST_C").Name(1049), "Грудная мишень №6в");
    EXPECT_EQ(Proto("AR10").DefaultTraceWidth(), 0.2);
    EXPECT_EQ(Proto("SBR50").BlackSize(), 112.4);
}

TEST(SportTargets, ServicePistolTemplate) {
    // A dynamic_cast on a reference throws std::bad_cast if PM25 is not a TPMTarget, so a wrong
    // class fails the test instead of crashing.
    const TPMTarget& pm = dynamic_cast<const TPMTarget&>(Proto("PM25"));
    EXPECT_TRUE(pm.IsTemplateRotatable());
    const TTargetTemplate t = pm.GetTemplate();
    const TTargetTemplateItem expected[] = {
        {0, 0, 1},      {350, 0, 0},   {0, 350, 0},    {-350, 0, 0},   {0, -350, 0},
        {125, 0, 1},    {0, 125, 1},   {-125, 0, 1},   {0, -125, 1},   {125, 125, 1},
        {-125, 125, 1}, {350, 350, 0}, {-350, 350, 0}, {200, -200, 0}, {-200, -200, 0}};
    // Fifteen points: the flag is 1 for the centre and the points 125 mm along an axis or diagonal
    // from it, and 0 for the points at 350 and at (±200, -200).
    ASSERT_EQ(t.size(), std::size(expected));
    for (size_t i = 0; i < t.size(); ++i) {
        // The tolerance absorbs the tiny nonzero values that cos and sin leave on the axes.
        EXPECT_NEAR(t[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(t[i].y, expected[i].y, 1e-12) << i;
        EXPECT_EQ(t[i].flag, expected[i].flag) << i;
    }
    // The axis points keep what cos and sin give, not an exact zero.
    EXPECT_NE(t[2].x, 0.0);
    EXPECT_EQ(t[1].y, 0.0);
}

namespace {
constexpr TColor kInk = clBlack;
// The paper colour passed to DrawTarget differs from kUntouched, so areas the target covers with
// paper can be told apart from parts of the image left alone.
constexpr TColor kPaper = RGB(200, 200, 200);
constexpr TColor kUntouched = RGB(0, 160, 0); // what the image held before drawing
constexpr TColor kGrey = 0x404040;

struct TPicture {
    QImage image;
    double scale;
    TColor At(double x, double y) const {
        const int px = image.width() / 2 + int(std::lround(x * scale));
        const int py = image.height() / 2 - int(std::lround(y * scale));
        return FromQColor(QColor::fromRgb(image.pixel(px, py)));
    }
    // Whether any pixel within two of the point has the colour (for lines and text).
    bool Near(double x, double y, TColor c) const {
        const int px = image.width() / 2 + int(std::lround(x * scale));
        const int py = image.height() / 2 - int(std::lround(y * scale));
        // Scans the 5 by 5 window centred on the point, with dx and dy running from -2 to 2.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (FromQColor(QColor::fromRgb(image.pixel(px + dx, py + dy))) == c) return true;
        return false;
    }
};

// The blank at 600 pixels on its longer side, on an image that holds kUntouched.
TPicture Draw(const TBaseTarget& t) {
    // Example: a 620 by 950 blank gives s = 600 / 950 ≈ 0.632 px per mm, w = int(391.6) = 391
    // rounded down to the even 390, and h = 600. Even sizes make width / 2 and height / 2 the
    // exact centre that TPicture reads from.
    const double s = 600 / std::max(t.BlankWidth(), t.BlankHeight());
    const int w = int(t.BlankWidth() * s) / 2 * 2, h = int(t.BlankHeight() * s) / 2 * 2;
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(QColor(GetRValue(kUntouched), GetGValue(kUntouched), GetBValue(kUntouched)));
    TCanvas cv(&im);
    t.DrawTarget(cv, TRect{0, 0, w, h}, s, s, kInk, kPaper);
    return {im, s};
}

// A point at radius r mm on the diagonal, away from the ring numbers on the axes.
std::pair<double, double> Diagonal(double r) {
    // r = 100 gives (70.7, 70.7), which is still 100 mm from the centre.
    return {r / std::sqrt(2.0), r / std::sqrt(2.0)};
}
} // namespace

TEST(SportTargets, EveryPrototypeDrawsInkOnItsBlack) {
    struct Probe {
        double x, y;
        TColor colour;
        bool line; // a thin mark: the colour somewhere within two pixels
    };
    // Lands at 90% of the black's radius on the diagonal: SBR50's 112.4 mm black gives radius 50.6
    // and the point (35.8, 35.8).
    auto onBlack = [](const char* tag) {
        const auto [x, y] = Diagonal(Proto(tag).BlackSize() / 2 * 0.9);
        return Probe{x, y, kInk, false};
    };
    auto between = [](double r, TColor c) {
        const auto [x, y] = Diagonal(r);
        return Probe{x, y, c, false};
    };
    // Each value is the width of one ring band in mm for the 122, 80 and 40 cm faces. A multiple
    // ending in .5 falls midway between two ring lines; for example, 7.5 × 61 = 457.5 lies between
    // the lines at 427 and 488.
    const double z122 = 61, z80 = 40, z40 = 20;
    const std::map<std::string, std::vector<Probe>> probes{
        {"AP10", {onBlack("AP10"), between(73.75, kUntouched), between(3.5, kInk)}},
        {"AR10", {onBlack("AR10"), between(20, kUntouched)}},
        {"SBR50", {onBlack("SBR50"), between(65, kUntouched)}},
        {"SBP50", {onBlack("SBP50"), between(112.5, kUntouched)}},
        {"SP25", {onBlack("SP25"), between(112.5, kUntouched)}},
        {"RFP25", {onBlack("RFP25"), between(262, kUntouched), between(40, kInk)}},
        {"PM25",
         {{0, 250, kInk, true},
          {250, 0, kInk, true},
          {0, 50, kInk, true},
          {0, 25, kUntouched, false},
          {200, 200, kUntouched, false}}},
        {"FITA122",
         {between(7.5 * z122, clBlack), between(9.5 * z122, clWhite), between(5.5 * z122, 0xE2BC00),
          between(3.5 * z122, 0x2C35E5), between(10, 0x26E5F9)}},
        {"FITA80", {between(7.5 * z80, clBlack), between(1.5 * z80, 0x26E5F9)}},
        {"FITA80C", {between(7.5 * z80, clBlack), between(9.5 * z80, clWhite)}},
        {"FITA40", {between(7.5 * z40, clBlack), between(5.5 * z40, 0xE2BC00)}},
        {"TRAINING8", {{50, 0, kInk, false}, {25, 0, kUntouched, false}}},
        {"CHEST", {{0, 0, kGrey, false}, {200, 200, kPaper, false}}},
        {"CHEST_C", {{0, 0, clWhite, false}, {200, 0, kGrey, false}, {200, 200, kPaper, false}}},
        {"CHEST_S",
         {{250, 0, kInk, true},
          {105, 0, kInk, true},
          {0, 0, kPaper, false},
          {200, 0, kPaper, false}}},
        {"BELT", {{0, 0, kGrey, false}, {200, 400, kPaper, false}}},
        {"BODY", {{0, 0, kGrey, false}, {150, -600, kGrey, false}, {200, -600, kPaper, false}}},
        {"IPSCCLASSIC",
         {{0, 0, 0x5C97C5, false},
          {225, 280, kPaper, false},
          {227.5, 0, kPaper, false},
          {225, 0, kInk, true},
          {150, 0, kInk, true}}},
    };
    const TargetRegistry& r = TargetRegistry::Instance();
    for (size_t i = 0; i < r.Count(); ++i) {
        TBaseTarget& t = *r.Item(i);
        if (t.Tag() == "INTERPOL1") continue; // drawn by its own tests in tests/svg
        const auto it = probes.find(t.Tag());
        // A registered prototype with no entry here fails the test, so each new target needs
        // probes added.
        ASSERT_NE(it, probes.end()) << "no probes for " << t.Tag();
        const TPicture p = Draw(t);
        for (const Probe& probe : it->second) {
            // Thin marks are searched for in a window because anti-aliasing and rounding can shift
            // them by a pixel.
            if (probe.line)
                EXPECT_TRUE(p.Near(probe.x, probe.y, probe.colour))
                    << t.Tag() << " near " << probe.x << "," << probe.y;
            else
                EXPECT_EQ(p.At(probe.x, probe.y), probe.colour)
                    << t.Tag() << " at " << probe.x << "," << probe.y;
        }
    }
}

TEST(SportTargets, WithoutScoreRingsOnlyTheBlankRemains) {
    for (const char* tag : {"AP10", "AR10", "SBR50", "SBP50", "RFP25"}) {
        TBaseTarget& t = Proto(tag);
        // SetDrawScoreRings changes the shared prototype, so it is set back straight after
        // drawing, before any expectation runs.
        t.SetDrawScoreRings(false);
        const TPicture p = Draw(t);
        t.SetDrawScoreRings(true);
        const auto [bx, by] = Diagonal(t.BlackSize() / 2 * 0.9);
        EXPECT_EQ(p.At(bx, by), kInk) << tag;
        EXPECT_EQ(p.At(0, 0), kInk) << tag << ": no inner mark";
        // Outside the black: no rings, no numbers.
        int marks = 0;
        // The black's radius in pixels plus a 2 pixel margin for its anti-aliased edge; every
        // pixel beyond this must still hold kUntouched.
        const int edge = int(std::lround(t.BlackSize() / 2 * p.scale)) + 2;
        for (int y = 0; y < p.image.height(); ++y)
            for (int x = 0; x < p.image.width(); ++x) {
                const int dx = x - p.image.width() / 2, dy = y - p.image.height() / 2;
                if (dx * dx + dy * dy > edge * edge)
                    marks += FromQColor(QColor::fromRgb(p.image.pixel(x, y))) != kUntouched;
            }
        EXPECT_EQ(marks, 0) << tag;
    }
    // A local FITA122 is used so that switching its rings off changes no registry prototype.
    TFITA122Target f;
    f.SetDrawScoreRings(false);
    const TPicture p = Draw(f);
    // The line between the two black zones is gone: black across it.
    EXPECT_EQ(p.At(0, 7 * 61), clBlack);
    EXPECT_EQ(p.At(0, 9 * 61), clWhite); // and the white zones meet in white
}

TEST(SportTargets, IPSCZoneLettersStandAboveTheWidestCorners) {
    const TPicture p = Draw(Proto("IPSCCLASSIC"));
    // Counts black samples taken on a 0.5 mm grid over the given box.
    auto ink = [&](double x0, double x1, double y0, double y1) {
        int n = 0;
        for (double y = y0; y <= y1; y += 0.5)
            for (double x = x0; x <= x1; x += 0.5)
                n += p.At(x, y) == clBlack;
        return n;
    };
    // Five letter positions across the target: each needs more than 20 black samples in its 16 by
    // 16 mm box and none in the 14 mm band just below it.
    for (double x : {-187.5, -112.5, 0.0, 112.5, 187.5}) {
        EXPECT_GT(ink(x - 8, x + 8, 95, 111), 20) << "letter at " << x;
        EXPECT_EQ(ink(x - 8, x + 8, 80, 94), 0) << "below the letter at " << x;
    }
}
