#include "view/TSimpleTarget.h"
#include "view/ViewTestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// A 200 x 200 view at 2 pixels per mm, centre (100, 100), with an ink-free target.
struct TraceView : ::testing::Test {
    TTestTarget target{100};
    TSimpleTarget view;
    void SetUp() override {
        target.InkSize = 0;
        view.SetTarget(&target);
        ShowSized(view, 200, 200);
        view.SetTraceWidth(-1);
        view.SetZoom(1); // takes the pen width into effect
        view.ScreenImage();
    }
    std::vector<TTraceSegment> Segs() const { return view.TraceSegments(); }
    void Add(double x, double y, TColor c, bool brk = false) {
        view.AddTracePoint(x, y, brk, c, true);
    }
};
} // namespace

TEST_F(TraceView, SegmentsFollowColoursAndBreaks) {
    Add(0, 0, kGreen);
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 1, kGreen}}));
    Add(10, 0, kGreen);
    Add(10, 10, kRed);
    // The red segment begins with the previous point, so the colours join.
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 2, kGreen}, {1, 2, kRed}}));
    Add(0, 10, kRed, true);
    Add(-10, 10, kRed);
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 2, kGreen}, {1, 2, kRed}, {3, 2, kRed}}));
    EXPECT_EQ(view.TracePixel(2), (TPoint{120, 80}));
    EXPECT_TRUE(view.TracePoint(3).brk);
}

TEST_F(TraceView, NewLinesAreDrawnAtOnceAndAgainByTheComposition) {
    Add(0, 0, kGreen);
    const QImage before = view.ScreenImage();
    EXPECT_EQ(CountColor(before, kGreen, before.rect()), 0); // one point draws nothing
    Add(10, 0, kGreen);
    const QImage drawn = view.ScreenImage();
    EXPECT_EQ(PixelAt(drawn, 120, 100), 0xC0C0C0u); // the end pixel is left out
    EXPECT_EQ(CountColor(drawn, kGreen, QRect(100, 100, 20, 1)), 20);
    Add(20, 20, kRed, true); // a break draws nothing
    EXPECT_EQ(CountDiff(view.ScreenImage(), drawn), 0);
    view.Repaint();
    EXPECT_EQ(CountColor(view.ScreenImage(), kGreen, QRect(100, 100, 20, 1)), 20);
}

TEST_F(TraceView, TrimmingDropsTheOldestPointsAndCutsSegments) {
    view.SetMaxTraceLength(3);
    Add(0, 0, kGreen);
    Add(1, 0, kGreen);
    Add(2, 0, kRed);
    Add(3, 0, kBlue);
    // Point 0 went: the green segment is cut to its last point.
    EXPECT_EQ(view.TraceLength(), 3);
    EXPECT_EQ(view.TracePoint(0).x, 1);
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 1, kGreen}, {0, 2, kRed}, {1, 2, kBlue}}));
    Add(4, 0, kBlue);
    // Now the green segment lay wholly before the cut and is gone.
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 1, kRed}, {0, 3, kBlue}}));
    EXPECT_EQ(view.TracePixel(2), (TPoint{108, 100})); // pixels moved with the points
}

TEST_F(TraceView, CapacityGrowsInStepsOfAHundred) {
    // Room is added when a point would fill the last free slot.
    const std::pair<int, int32_t> want[] = {{1, 100},   {98, 100},  {99, 100}, {100, 200},
                                            {199, 200}, {200, 300}, {250, 300}};
    int added = 0;
    for (auto [points, capacity] : want) {
        for (; added < points; ++added)
            view.AddTracePoint(added * 0.1, 0, false, kGreen, false);
        EXPECT_EQ(view.TraceCapacity(), capacity) << points;
    }
    EXPECT_EQ(view.TraceLength(), 250);
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 250, kGreen}}));
    view.Clear(false, false);
    EXPECT_EQ(view.TraceLength(), 0);
    EXPECT_EQ(view.TraceCapacity(), 0);
    EXPECT_TRUE(Segs().empty());
}

TEST_F(TraceView, TraceIndicesAreCheckedAgainstTheLength) {
    Add(0, 0, kGreen);
    Add(1, 0, kGreen);
    ASSERT_GT(view.TraceCapacity(), 2);
    for (int32_t i : {-1, 2, 99, 100}) {
        EXPECT_THROW(view.TracePoint(i), std::out_of_range) << i;
        EXPECT_THROW(view.TracePixel(i), std::out_of_range) << i;
    }
    EXPECT_EQ(view.TracePoint(1).x, 1);
}

TEST_F(TraceView, ZoomAndResizeRecomputePixelsAndSegments) {
    Add(10, 10, kGreen);
    Add(20, 10, kGreen);
    view.resize(400, 300); // 3 pixels per mm, centre (200, 150)
    EXPECT_EQ(view.TracePixel(1), (TPoint{260, 120}));
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 2, kGreen}}));
}

TEST_F(TraceView, RepaintTraceRecoloursARangeAndIgnoresOneOutsideTheTrace) {
    for (int i = 0; i < 8; ++i)
        Add(i, 0, kGreen);
    view.RepaintTrace(-5, 0, soEnd, kRed);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.TracePoint(i).color, i >= 3 ? kRed : kGreen) << i;
    EXPECT_EQ(Segs(), (std::vector<TTraceSegment>{{0, 3, kGreen}, {2, 6, kRed}}));
    view.RepaintTrace(0, 1, soBeginning, kBlue);
    EXPECT_EQ(view.TracePoint(1).color, kBlue);
    EXPECT_EQ(view.TracePoint(2).color, kGreen);
    const auto before = Segs();
    for (auto [from, till, origin] :
         {std::tuple{-9, 0, soEnd}, std::tuple{5, 8, soBeginning}, std::tuple{-1, 3, soBeginning},
          std::tuple{std::numeric_limits<int32_t>::min(), 0, soCurrent},
          std::tuple{0, 1, TSeekOrigin(7)}}) {
        view.RepaintTrace(from, till, origin, 0x123456);
        EXPECT_EQ(Segs(), before) << from << ".." << till;
    }
}

TEST_F(TraceView, PenWidthFollowsTheTraceWidthAtTheNextScaleUpdate) {
    struct Case {
        double width;
        int32_t pen;
    } cases[] = {
        {0.5, 1}, // Round(0.5 * 2) = 1
        {2.0, 4},
        {-3, 3},
        {0, 0},
        {std::nan(""), 0},
        // Stored garbage: never wider than the view's diagonal (283 px).
        {-1e9, 283},
        {std::numeric_limits<double>::infinity(), 283},
        {-std::numeric_limits<double>::infinity(), 283},
    };
    for (const Case& c : cases) {
        view.SetTraceWidth(c.width);
        view.SetZoom(view.Zoom() + 1);
        EXPECT_EQ(view.TracePenWidth(), c.pen) << c.width;
    }
    view.SetTraceWidth(0.1);
    view.SetMinEffectiveTraceWidth(3);
    view.SetZoom(view.Zoom() + 1);
    EXPECT_EQ(view.TracePenWidth(), 3);
}

TEST(TraceScale, HalfMillimetreAtTheTrainingScaleIsOnePixel) {
    TTestTarget t(170);
    TSimpleTarget v;
    v.SetTarget(&t);
    v.SetTraceWidth(0.5);
    ShowSized(v, 600, 400); // 2.3529 px/mm: Round(1.18) = 1
    EXPECT_EQ(v.TracePenWidth(), 1);
}

TEST_F(TraceView, AHugePenStillDrawsAndComposes) {
    view.SetTraceWidth(-1e9);
    view.SetZoom(view.Zoom() + 1);
    Add(0, 0, kGreen);
    Add(1, 1, kGreen);
    Add(1e300, -1e300, kGreen); // far outside: kept within the pixel range
    view.Repaint();
    EXPECT_EQ(PixelAt(view.ScreenImage(), 100, 100), kGreen);
}

TEST_F(TraceView, HeaderColourTurnsIntoThePointColour) {
    view.SetTraceHeaderLength(300);
    Add(0, 0, kGreen);
    EXPECT_EQ(view.PendingHeaderTimers(), 0); // nothing drawn, no timer
    Add(20, 0, kGreen);
    EXPECT_EQ(view.PendingHeaderTimers(), 1);
    EXPECT_EQ(PixelAt(view.ScreenImage(), 110, 100), 0x0000FFu);
    QElapsedTimer clock;
    clock.start();
    while (view.PendingHeaderTimers() > 0 && clock.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(view.PendingHeaderTimers(), 0);
    EXPECT_EQ(PixelAt(view.ScreenImage(), 110, 100), kGreen);
}

TEST_F(TraceView, HeaderTimersOfTrimmedOrClearedPointsDoNothing) {
    view.SetTraceHeaderLength(50);
    view.SetMaxTraceLength(2);
    Add(0, 0, kGreen);
    Add(20, 0, kGreen);
    Add(20, 20, kGreen); // trims: the first timer's line is gone
    Add(0, 20, kGreen);  // and so is the second's
    view.SetTraceHeaderLength(50);
    QElapsedTimer clock;
    clock.start();
    while (view.PendingHeaderTimers() > 0 && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_EQ(view.PendingHeaderTimers(), 0);
    Add(0, 0, kGreen);
    view.Clear(false, false); // frees the pending timer
    EXPECT_EQ(view.PendingHeaderTimers(), 0);
    QTest::qWait(80);
}

TEST_F(TraceView, TraceIsClippedAroundBreaches) {
    view.AddBreach(10, 0, 0, false, true);
    Add(0, 0, kGreen);
    Add(20, 0, kGreen);
    const QImage& im = view.ScreenImage();
    EXPECT_EQ(PixelAt(im, 104, 100), kGreen);
    EXPECT_NE(PixelAt(im, 120, 100), kGreen); // the breach centre stays free
    EXPECT_EQ(PixelAt(im, 130, 100), kGreen);
    view.Repaint();
    EXPECT_NE(PixelAt(view.ScreenImage(), 120, 100), kGreen);
    EXPECT_EQ(PixelAt(view.ScreenImage(), 130, 100), kGreen);
    // Zooming moves the breach, and its cut-out with it.
    target.SetRingSize(200); // 1 px/mm: breach at 110, line 100 .. 120
    view.SetZoom(7);
    const QImage& zoomed = view.ScreenImage();
    EXPECT_NE(PixelAt(zoomed, 110, 100), kGreen);
    EXPECT_EQ(PixelAt(zoomed, 102, 100), kGreen);
    EXPECT_EQ(PixelAt(zoomed, 118, 100), kGreen);
    // So does resizing: centre (150, 100), breach at 160, line 150 .. 169.
    view.resize(300, 200);
    const QImage& resized = view.ScreenImage();
    EXPECT_NE(PixelAt(resized, 160, 100), kGreen);
    EXPECT_EQ(PixelAt(resized, 152, 100), kGreen);
    EXPECT_EQ(PixelAt(resized, 168, 100), kGreen);
}

TEST_F(TraceView, TrimmingAtTheLimitRecomposesToTheSamePicture) {
    view.AddBreach(5, 5, 0, false, true);
    view.Sprite().Show(1, 1);
    for (double width : {-1.0, -3.0, -6.0}) {
        view.Clear(false, false);
        view.SetTraceWidth(width);
        view.SetZoom(view.Zoom() + 1);
        view.SetMaxTraceLength(40);
        for (int i = 0; i < 150; ++i) {
            const double a = i * 0.21;
            view.AddTracePoint(30 * std::sin(a), 20 * std::sin(1.7 * a), i % 37 == 0,
                               (i / 9) % 2 ? kGreen : kRed, true);
            if (i % 3 == 0) view.ScreenImage(); // paints come now and then
        }
        const QImage live = view.ScreenImage().copy();
        view.Repaint();
        EXPECT_EQ(CountDiff(live, view.ScreenImage()), 0) << width;
    }
}

TEST_F(TraceView, HeaderLinesTurnBackWhenTheTraceIsTrimmedMeanwhile) {
    // At the limit every new point drops the oldest: a pending header line
    // moves down the trace and must still get its own colour back.
    view.SetTraceHeaderLength(100);
    view.SetMaxTraceLength(3);
    const auto settle = [&] {
        QElapsedTimer clock;
        clock.start();
        while (view.PendingHeaderTimers() > 0 && clock.elapsed() < 5000)
            QTest::qWait(10);
    };
    Add(-40, -40, kGreen);
    Add(-40, -20, kGreen);
    Add(-20, -20, kGreen);
    settle(); // the trace is full and green
    for (const auto& p : {std::pair{-20, 0}, {0, 0}, {0, 20}, {20, 20}, {20, 40}})
        Add(p.first, p.second, kGreen);
    EXPECT_GT(CountColor(view.ScreenImage(), kRed, QRect(104, 58, 32, 4)), 20);
    settle();
    const QImage live = view.ScreenImage().copy();
    EXPECT_EQ(CountColor(live, kRed, live.rect()), 0);
    EXPECT_EQ(CountColor(live, kGreen, QRect(104, 60, 32, 1)), 32); // (0, 20) .. (20, 20)
    view.Repaint();
    EXPECT_EQ(CountDiff(live, view.ScreenImage()), 0);
}

TEST_F(TraceView, SettersThatAlwaysRepaintRecomposeEvenWithTheSameValue) {
    // A recomposition draws every line in its own colour, so a fresh header
    // line shows whether a setter recomposed the picture.
    view.SetTraceHeaderLength(60000);
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"BkColor", [&] { view.SetBkColor(view.BkColor()); }},
        {"FgColor", [&] { view.SetFgColor(view.FgColor()); }},
        {"Shade", [&] { view.SetShade(view.Shade()); }},
        {"DrawGrid", [&] { view.SetDrawGrid(view.DrawGrid()); }},
        {"GridColor", [&] { view.SetGridColor(view.GridColor()); }},
        {"DrawStopIcon", [&] { view.SetDrawStopIcon(view.DrawStopIcon()); }},
        {"SightingColor", [&] { view.SetSightingColor(view.SightingColor()); }},
        {"InactiveBreachColor", [&] { view.SetInactiveBreachColor(view.InactiveBreachColor()); }},
        {"ActiveBreachColor", [&] { view.SetActiveBreachColor(view.ActiveBreachColor()); }},
        {"SelectedBreach", [&] { view.SetSelectedBreach(view.SelectedBreach()); }},
        {"Correction", [&] { view.SetCorrection(view.Correction()); }},
    };
    for (const auto& [name, set] : setters) {
        view.Clear(false, false);
        view.ScreenImage();
        Add(0, 0, kGreen);
        Add(20, 0, kGreen);
        EXPECT_EQ(PixelAt(view.ScreenImage(), 110, 100), kRed) << name;
        set();
        EXPECT_EQ(PixelAt(view.ScreenImage(), 110, 100), kGreen) << name;
    }
}

TEST_F(TraceView, SteadyStateAtTheLimitStaysEqualToARecomposition) {
    // Thousands of points at the limit: each drops the oldest line and restores only
    // the pixels no newer line covers, so any fault would pile up on the screen.
    // A 20 mm calibre: the breaches (20 px) are drawn wider than the trace's cut-out
    // around them (10 px), so lines lie over them.
    TTestTarget wide{100, 20};
    wide.InkSize = 30;
    view.SetTarget(&wide);
    view.SetTraceHeaderLength(5);
    const auto settle = [&] {
        QElapsedTimer clock;
        clock.start();
        while (view.PendingHeaderTimers() > 0 && clock.elapsed() < 10000)
            QTest::qWait(5);
    };
    for (double width : {-1.0, -3.0, -7.0}) {
        view.Clear(true, false);
        view.SetTraceWidth(width);
        view.SetZoom(view.Zoom() + 1);
        view.SetMaxTraceLength(300);
        view.AddBreach(30, -20, 0, false, true);
        view.Sprite().Show(-10, 10);
        for (int i = 0; i < 3000; ++i) {
            const double a = i * 0.037;
            view.AddTracePoint(40 * std::sin(a) + 4 * std::sin(i * 0.7),
                               30 * std::sin(2.1 * a) + 4 * std::cos(i * 0.9), i % 211 == 0,
                               (i / 50) % 3 == 0   ? kRed
                               : (i / 50) % 3 == 1 ? kGreen
                                                   : kBlue,
                               i % 500 >= 20); // now and then points that wait for a repaint
            if (i % 500 == 20) view.Repaint();
            if (i % 7 == 0) view.ScreenImage(); // paints come now and then
            if (i % 100 == 0) QTest::qWait(1);  // and header lines turn back
            if (i % 1000 == 999) view.AddBreachFast(-20, 10 * (i / 1000), 0, true);
        }
        settle();
        const QImage live = view.ScreenImage().copy();
        view.Repaint();
        EXPECT_EQ(CountDiff(live, view.ScreenImage()), 0) << width;
        EXPECT_GT(CountColor(live, kBlue, live.rect()), 100) << width;
        view.Sprite().Hide();
    }
}

TEST_F(TraceView, AHiddenViewResizedAtTheLimitStaysWithinItsPictures) {
    // A hidden view gets its new size only when shown again: until then the trace's
    // owner map and the pictures keep the old one, while points keep coming.
    view.SetMaxTraceLength(20);
    for (int i = 0; i < 40; ++i)
        Add(40 * std::sin(i * 0.3), 40 * std::cos(i * 0.4), kGreen);
    view.ScreenImage();
    view.hide();
    view.resize(400, 400);
    for (int i = 40; i < 80; ++i)
        Add(90 * std::sin(i * 0.3), 90 * std::cos(i * 0.4), kGreen);
    view.show();
    QTest::qWait(1);
    for (int i = 80; i < 120; ++i)
        Add(90 * std::sin(i * 0.3), 90 * std::cos(i * 0.4), kGreen);
    const QImage live = view.ScreenImage().copy();
    EXPECT_EQ(live.size(), QSize(400, 400));
    view.Repaint();
    EXPECT_EQ(CountDiff(live, view.ScreenImage()), 0);
}
