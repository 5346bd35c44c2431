/*
 * Checks TCanvas, a drawing class with pen, brush and font state, against the pixels of small
 * QImages. Each test draws, mostly closing the canvas in a scope, then reads colours with At or
 * the painted extent with InkBox. Paper gives white RGB32 images; Pattern gives images where each
 * pixel differs from the others, so raster-operation tests can see every inversion. The
 * expectations cover box edges, line end pixels, XOR and NOT modes, regions, paths, clipping,
 * text, blits, other paint devices, and coordinates at the ends of the 32-bit range.
 */
#include "platform/TCanvas.h"

#include <QImage>
#include <QPicture>
#include <gtest/gtest.h>

namespace {
// Several tests draw without setting a colour and look for kInk, so black is expected as the
// default pen and brush colour.
constexpr TColor kPaper = clWhite;
constexpr TColor kInk = clBlack;

QImage Paper(int w = 24, int h = 20) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(Qt::white);
    return im;
}

TColor At(const QImage& im, int x, int y) {
    // Goes through FromQColor so results compare as TColor values, with red in the low byte.
    return FromQColor(QColor::fromRgb(im.pixel(x, y)));
}

// Bounding box of the pixels that differ from paper, right/bottom excluded.
TRect InkBox(const QImage& im) {
    // Starts inverted, with left and top at the far side and right and bottom at zero, so the
    // first ink pixel sets all four. With no ink at all, Left stays greater than Right.
    TRect r{im.width(), im.height(), 0, 0};
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (At(im, x, y) != kPaper) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // Adding one makes the right and bottom edges exclusive, like TRect boxes.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

// A picture where every pixel differs, so that any lost inversion shows.
QImage Pattern() {
    QImage im(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
    return im;
}
} // namespace

TEST(TCanvas, BoxesExcludeRightAndBottomEdge) {
    // Every shape, by outline, fill or both, must ink exactly columns 3 to 14 and rows 2 to 10 of
    // box 3,2,15,11.
    struct Case {
        const char* what;
        TPenStyle pen;
        TBrushStyle brush;
        int shape; // 0 ellipse, 1 rectangle, 2 fill rect
    } cases[] = {
        {"ellipse outline", psSolid, bsClear, 0}, {"ellipse fill", psClear, bsSolid, 0},
        {"ellipse both", psSolid, bsSolid, 0},    {"rectangle outline", psSolid, bsClear, 1},
        {"rectangle fill", psClear, bsSolid, 1},  {"fill rect", psClear, bsSolid, 2}};
    for (const Case& c : cases) {
        QImage im = Paper();
        {
            TCanvas cv(&im);
            cv.Pen.Style = c.pen;
            cv.Brush.Style = c.brush;
            cv.Brush.Color = kInk;
            const TRect box{3, 2, 15, 11};
            if (c.shape == 0) cv.Ellipse(box);
            if (c.shape == 1) cv.Rectangle(box);
            if (c.shape == 2) cv.FillRect(box);
        }
        EXPECT_EQ(InkBox(im), (TRect{3, 2, 15, 11})) << c.what;
    }
}

TEST(TCanvas, RectangleOutlineAndInteriorAreSeparate) {
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.Pen.Color = RGB(255, 0, 0);
        cv.Brush.Color = RGB(0, 0, 255);
        // The outline takes the pen colour on the box's edge pixels (x 2 and 11, y 2 and 7) and
        // the brush fills inside. Nothing is drawn at the exclusive edges x 12 and y 8.
        cv.Rectangle(2, 2, 12, 8);
    }
    EXPECT_EQ(At(im, 2, 4), RGB(255, 0, 0));
    EXPECT_EQ(At(im, 11, 4), RGB(255, 0, 0));
    EXPECT_EQ(At(im, 5, 7), RGB(255, 0, 0));
    EXPECT_EQ(At(im, 5, 4), RGB(0, 0, 255));
    EXPECT_EQ(At(im, 12, 4), kPaper);
    EXPECT_EQ(At(im, 5, 8), kPaper);
}

TEST(TCanvas, LineToLeavesOutItsEndPixelAndMovesThere) {
    QImage im = Paper();
    TCanvas cv(&im);
    cv.MoveTo(1, 1);
    cv.LineTo(10, 1);
    EXPECT_EQ(cv.PenPos(), (TPoint{10, 1}));
    EXPECT_EQ(At(im, 1, 1), kInk);
    EXPECT_EQ(At(im, 9, 1), kInk);
    EXPECT_EQ(At(im, 10, 1), kPaper);
    // The second line starts at (10,1) and inks it, so each LineTo begins where the last one
    // stopped.
    cv.LineTo(10, 8);
    EXPECT_EQ(At(im, 10, 1), kInk);
    EXPECT_EQ(At(im, 10, 7), kInk);
    EXPECT_EQ(At(im, 10, 8), kPaper);
}

TEST(TCanvas, WidePenIsCentredOnTheLine) {
    QImage im = Paper();
    {
        TCanvas cv(&im);
        // Width 3 on y 10 is expected to cover y 9 to 11 only.
        cv.Pen.Width = 3;
        cv.MoveTo(4, 10);
        cv.LineTo(16, 10);
    }
    for (int y : {9, 10, 11})
        EXPECT_EQ(At(im, 10, y), kInk) << y;
    EXPECT_EQ(At(im, 10, 8), kPaper);
    EXPECT_EQ(At(im, 10, 12), kPaper);
}

TEST(TCanvas, ClearBrushLeavesTheInsideAlone) {
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.Brush.Style = bsClear;
        cv.Ellipse(2, 2, 18, 18);
        cv.Polygon(std::vector<TPoint>{{2, 2}, {8, 2}, {8, 8}});
    }
    // The centre of the ellipse and a point inside the triangle stay paper; only the outlines are
    // inked.
    EXPECT_EQ(At(im, 10, 10), kPaper);
    EXPECT_EQ(At(im, 7, 4), kPaper);
    EXPECT_EQ(At(im, 8, 8), kInk);
    EXPECT_EQ(At(im, 2, 10), kInk);
}

TEST(TCanvas, InvertingModesAreExactAndRestoreWhenDrawnTwice) {
    // Each mode draws a wide ellipse, a dashed line and a wide polyline. The mask is how a touched
    // pixel must change: XOR with yellow flips red and green only, NOT flips all three channels.
    for (TPenMode mode : {pmXor, pmNot}) {
        const QImage original = Pattern();
        QImage im = original;
        auto draw = [&] {
            TCanvas cv(&im);
            cv.Pen.Mode = mode;
            cv.Pen.Color = RGB(255, 255, 0);
            cv.Brush.Style = bsClear;
            cv.Pen.Width = 2;
            cv.Ellipse(5, 5, 25, 25);
            cv.Pen.Width = 1;
            cv.Pen.Style = psDash;
            cv.MoveTo(0, 15);
            cv.LineTo(40, 15);
            cv.Pen.Style = psSolid;
            cv.Pen.Width = 5;
            cv.Polyline(std::vector<TPoint>{{2, 2}, {30, 20}, {35, 3}});
        };
        draw();
        ASSERT_NE(im, original);
        // Each changed pixel is the exact inversion of the original one.
        const uint32_t mask = mode == pmXor ? 0xFFFF00 : 0xFFFFFF; // yellow as 0xRRGGBB
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QRgb a = original.pixel(x, y), b = im.pixel(x, y);
                if (a != b) {
                    // Masking off the alpha byte leaves just the RGB difference.
                    ASSERT_EQ((a ^ b) & 0xFFFFFF, mask) << x << "," << y;
                }
            }
        draw();
        EXPECT_EQ(im, original) << "mode " << mode;
    }
}

TEST(TCanvas, RegionUnionAndExclusiveOr) {
    // The squares [2,12) and [8,18) overlap in [8,12). (11,11) and (8,8) lie in the union but not
    // the XOR, while (12,12) lies only in b and so in both.
    TRegion a = TRegion::Rect({2, 2, 12, 12});
    const TRegion b = TRegion::Rect({8, 8, 18, 18});
    TRegion u = a;
    u.Combine(b, rgnOr);
    TRegion x = a;
    x.Combine(b, rgnXor);
    struct Case {
        int px, py;
        bool inUnion, inXor;
    } cases[] = {{2, 2, true, true},    {11, 11, true, false}, {8, 8, true, false},
                 {12, 12, true, true},  {17, 17, true, true},  {18, 18, false, false},
                 {12, 3, false, false}, {1, 1, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(u.Contains(c.px, c.py), c.inUnion) << c.px << "," << c.py;
        EXPECT_EQ(x.Contains(c.px, c.py), c.inXor) << c.px << "," << c.py;
    }
    // Filling paints exactly the pixels the region contains.
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.Brush.Color = kInk;
        // Every pixel of the image is then compared with Contains.
        cv.FillRgn(x);
    }
    for (int py = 0; py < im.height(); ++py)
        for (int px = 0; px < im.width(); ++px)
            ASSERT_EQ(At(im, px, py) == kInk, x.Contains(px, py)) << px << "," << py;
}

TEST(TCanvas, PathWithArcsMakesTheRegionOfItsOutline) {
    // A disc drawn as a path with one arc covers the same pixels as an ellipse.
    TPath path;
    path.MoveTo(20, 10);
    // Start and end both at (20,10), the rightmost point, make the arc a full turn. It must match
    // TRegion::Ellipse on every pixel, including one pixel beyond the box.
    path.ArcTo({0, 0, 20, 20}, {20, 10}, {20, 10}, adCounterClockwise);
    path.CloseFigure();
    const TRegion disc = TRegion::FromPath(path);
    const TRegion ellipse = TRegion::Ellipse({0, 0, 20, 20});
    int differ = 0;
    for (int y = -1; y < 22; ++y)
        for (int x = -1; x < 22; ++x)
            differ += disc.Contains(x, y) != ellipse.Contains(x, y);
    EXPECT_EQ(differ, 0);
    // A half disc: the arc from the bottom round the right side to the top.
    TPath half;
    half.MoveTo(10, 20);
    // With y pointing down, counter-clockwise from the bottom (10,20) to the top (10,0) passes the
    // right side. Clockwise passes the left, as the last check expects.
    half.ArcTo({0, 0, 20, 20}, {10, 20}, {10, 0}, adCounterClockwise);
    half.CloseFigure();
    const TRegion right = TRegion::FromPath(half);
    EXPECT_TRUE(right.Contains(15, 10));
    EXPECT_FALSE(right.Contains(5, 10));
    TPath other;
    other.MoveTo(10, 20);
    other.ArcTo({0, 0, 20, 20}, {10, 20}, {10, 0}, adClockwise);
    other.CloseFigure();
    EXPECT_TRUE(TRegion::FromPath(other).Contains(5, 10));
}

TEST(TCanvas, ClipRegionsSelectIntersectExcludeAndRemove) {
    QImage im = Paper();
    TCanvas cv(&im);
    cv.Brush.Color = kInk;
    const TRegion clip = TRegion::Rect({2, 2, 10, 10});
    // The clip ends as [5,10) by [2,10) minus pixel (7,7). (4,4) falls to the intersect and (10,5)
    // lies past the region. Selecting nullptr removes all clipping, so the whole image fills.
    cv.SelectClipRgn(&clip);
    cv.IntersectClipRect({5, 0, 24, 20});
    cv.ExcludeClipRect({7, 7, 8, 8});
    cv.FillRect({0, 0, 24, 20});
    EXPECT_EQ(At(im, 4, 4), kPaper);
    EXPECT_EQ(At(im, 5, 2), kInk);
    EXPECT_EQ(At(im, 9, 9), kInk);
    EXPECT_EQ(At(im, 7, 7), kPaper);
    EXPECT_EQ(At(im, 10, 5), kPaper);
    cv.SelectClipRgn(nullptr);
    cv.Brush.Color = RGB(255, 0, 0);
    cv.FillRect({0, 0, 24, 20});
    EXPECT_EQ(At(im, 20, 15), RGB(255, 0, 0));
}

TEST(TCanvas, FrameRgnDrawsABorderInsideTheRegion) {
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.Brush.Color = kInk;
        // Width 2 and height 1 make the sides two pixels thick (x 2 to 3 and 10 to 11) and the top
        // and bottom one thick (y 2), all inside the square.
        cv.FrameRgn(TRegion::Rect({2, 2, 12, 12}), 2, 1);
    }
    EXPECT_EQ(At(im, 2, 5), kInk);
    EXPECT_EQ(At(im, 3, 5), kInk);
    EXPECT_EQ(At(im, 4, 5), kPaper);
    EXPECT_EQ(At(im, 11, 5), kInk);
    EXPECT_EQ(At(im, 6, 2), kInk);
    EXPECT_EQ(At(im, 6, 3), kPaper);
    EXPECT_EQ(At(im, 12, 5), kPaper);
}

TEST(TCanvas, TextIsWrittenInsideItsExtent) {
    QImage im = Paper(120, 40);
    TSize ext, big;
    {
        TCanvas cv(&im);
        cv.Brush.Style = bsClear;
        // A positive height is the cell height, which TextHeight returns. A negative height of
        // twice the size must give more than 1.5 times the width. The ink must fall inside the
        // extent from the text origin, with one pixel of slack on the right.
        cv.Font.Height = -16;
        ext = cv.TextExtent("Мишень 10");
        cv.Font.Height = -32;
        big = cv.TextExtent("Мишень 10");
        cv.Font.Height = 20; // cell height
        EXPECT_EQ(cv.TextHeight("8"), 20);
        cv.Font.Height = -16;
        cv.TextOut(10, 5, "Мишень 10");
    }
    EXPECT_GT(ext.cx, 40);
    EXPECT_GE(ext.cy, 16);
    EXPECT_GT(big.cx, ext.cx * 3 / 2);
    const TRect ink = InkBox(im);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, 10);
    EXPECT_GE(ink.Top, 5);
    EXPECT_LE(ink.Right, 10 + ext.cx + 1);
    EXPECT_LE(ink.Bottom, 5 + ext.cy);
}

TEST(TCanvas, SolidBrushPaintsTheTextBackground) {
    QImage im = Paper(80, 30);
    {
        TCanvas cv(&im);
        // Only the brush colour is set, so a solid default brush must paint the text background at
        // (0,0). The far corner stays paper.
        cv.Brush.Color = RGB(0, 255, 0);
        cv.TextOut(0, 0, "Ab");
        EXPECT_EQ(cv.Pixel(0, 0), RGB(0, 255, 0));
        EXPECT_EQ(cv.Pixel(79, 29), kPaper);
    }
}

TEST(TCanvas, ColourConversionKeepsRedInTheLowByte) {
    // TColor is laid out as 0x00BBGGRR.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201u);
}

TEST(TCanvas, PolylineInvertsEachPixelOnceAndLeavesOutTheLastOne) {
    QImage im = Paper();
    {
        TCanvas cv(&im);
        // XOR with white turns paper black. The joints (10,2) and (10,8) must be inverted once,
        // not twice back to white, and the final end (4,8) is left out.
        cv.Pen.Mode = pmXor;
        cv.Pen.Color = RGB(255, 255, 255);
        cv.Polyline(std::vector<TPoint>{{2, 2}, {10, 2}, {10, 8}, {4, 8}});
    }
    for (TPoint p : {TPoint{2, 2}, TPoint{10, 2}, TPoint{10, 8}, TPoint{5, 8}, TPoint{10, 5}})
        EXPECT_EQ(At(im, p.x, p.y), kInk) << p.x << "," << p.y;
    EXPECT_EQ(At(im, 4, 8), kPaper);
}

TEST(TCanvas, DrawsOnOtherPaintDevicesInCopyMode) {
    // A recorded picture stands in for a printer: no raster operations there,
    // the same figures in copy mode.
    auto draw = [](TCanvas& cv) {
        cv.Brush.Color = RGB(0, 0, 255);
        cv.Pen.Width = 3;
        cv.Ellipse(10, 10, 60, 40);
        cv.Pen.Mode = pmXor; // ignored where the device cannot do it
        cv.Pen.Mode = pmCopy;
        cv.Polygon(std::vector<TPoint>{{5, 50}, {40, 55}, {20, 70}});
        TRegion r = TRegion::Ellipse({50, 40, 75, 70});
        cv.FillRgn(r);
    };
    QImage direct = Paper(80, 80);
    {
        TCanvas cv(&direct);
        draw(cv);
    }
    QPicture picture;
    {
        TCanvas cv(&picture);
        draw(cv);
    }
    QImage replayed = Paper(80, 80);
    {
        QPainter p(&replayed);
        picture.play(&p);
    }
    EXPECT_EQ(At(replayed, 35, 25), RGB(0, 0, 255));
    EXPECT_EQ(At(replayed, 62, 55), RGB(0, 0, 255));
    // Edge pixels may differ between drawing directly and replaying; fewer than 40 of the 6400
    // may.
    int differ = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            differ += direct.pixel(x, y) != replayed.pixel(x, y);
    EXPECT_LT(differ, 40); // at most edge pixels
}

TEST(TCanvas, LinesLeaveOutTheirEndPixelInEveryDirection) {
    // Each line must ink max(|dx|,|dy|) pixels, one per step along the major axis: the start
    // included, the end left out.
    const TPoint c{12, 10};
    const TPoint ends[] = {{20, 10}, {4, 10},  {12, 2}, {12, 18}, {19, 4},
                           {5, 16},  {18, 17}, {6, 3},  {20, 18}, {13, 19}};
    for (TPoint e : ends) {
        QImage im = Paper();
        {
            TCanvas cv(&im);
            cv.MoveTo(c.x, c.y);
            cv.LineTo(e.x, e.y);
        }
        EXPECT_EQ(At(im, c.x, c.y), kInk) << e.x << "," << e.y;
        EXPECT_EQ(At(im, e.x, e.y), kPaper) << e.x << "," << e.y;
        int ink = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                ink += At(im, x, y) == kInk;
        EXPECT_EQ(ink, std::max(std::abs(e.x - c.x), std::abs(e.y - c.y))) << e.x << "," << e.y;
    }
}

TEST(TCanvas, ImageBlits) {
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 255, 0));
    src.setPixel(0, 1, qRgb(0, 0, 255));
    src.setPixel(1, 1, qRgb(0, 0, 0));
    QImage im = Paper();
    {
        TCanvas cv(&im);
        // Draw copies at (1,1). StretchDraw scales the 2 by 2 source to the 4 by 4 box at (10,0),
        // each pixel becoming a 2 by 2 block. PlgBlt maps the source's top-left, top-right and
        // bottom-left to the three corners.
        cv.Draw(1, 1, src);
        cv.StretchDraw({10, 0, 14, 4}, src);
        // A quarter turn: the image's top edge runs downwards from (20, 10).
        const TPoint corners[3] = {{22, 10}, {22, 14}, {18, 10}};
        cv.PlgBlt(corners, src);
    }
    EXPECT_EQ(At(im, 2, 1), RGB(0, 255, 0));
    EXPECT_EQ(At(im, 1, 2), RGB(0, 0, 255));
    EXPECT_EQ(At(im, 13, 0), RGB(0, 255, 0));
    EXPECT_EQ(At(im, 11, 3), RGB(0, 0, 255));
    EXPECT_EQ(At(im, 21, 10), RGB(255, 0, 0)); // source (0, 0)
    EXPECT_EQ(At(im, 21, 13), RGB(0, 255, 0)); // source (1, 0)
    EXPECT_EQ(At(im, 18, 10), RGB(0, 0, 255)); // source (0, 1)
}

TEST(TCanvas, BorrowedPainterGetsItsStateBack) {
    QImage im = Paper();
    QPainter p(&im);
    {
        // A canvas built on a caller's painter must restore composition mode and clipping when it
        // ends.
        TCanvas cv(p);
        cv.Pen.Mode = pmXor;
        cv.SelectClipRgn(nullptr);
        cv.IntersectClipRect({0, 0, 2, 2});
        cv.MoveTo(0, 5);
        cv.LineTo(10, 5);
    }
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_FALSE(p.hasClipping());
}

TEST(TCanvas, FocusRectAndSwappedCornersAreHandledAsOnTheOriginal) {
    const QImage original = Pattern();
    QImage im = original;
    {
        TCanvas cv(&im);
        // Every other outline pixel is expected to be inverted, so (3,3) is fully inverted and
        // (4,3) untouched. Drawing again removes it.
        cv.DrawFocusRect({3, 3, 20, 15});
    }
    EXPECT_NE(im, original);
    EXPECT_EQ(im.pixel(3, 3) ^ original.pixel(3, 3), 0xFFFFFFu & 0xFFFFFF);
    EXPECT_EQ(im.pixel(4, 3), original.pixel(4, 3));
    {
        TCanvas cv(&im);
        cv.DrawFocusRect({3, 3, 20, 15});
    }
    EXPECT_EQ(im, original);

    QImage a = Paper(), b = Paper();
    {
        TCanvas cv(&a);
        cv.Ellipse(3, 2, 15, 11);
        cv.Rectangle(1, 12, 9, 18);
    }
    {
        TCanvas cv(&b);
        // Swapped corners must draw the same pixels, and an ellipse region with reversed corners
        // still contains its centre.
        cv.Ellipse(15, 11, 3, 2);
        cv.Rectangle(9, 18, 1, 12);
    }
    EXPECT_EQ(a, b);
    EXPECT_TRUE(TRegion::Ellipse({20, 20, 0, 0}).Contains(10, 10));
}

TEST(TCanvas, FocusRectFarBeyondTheImageDrawsOnlyItsVisibleDots) {
    const QImage original = Pattern();
    QImage huge = original, small = original;
    {
        TCanvas cv(&huge); // must not walk two billion pixels
        cv.DrawFocusRect({-2000000000, 10, 2000000000, 20});
        cv.DrawFocusRect({5, -2000000000, 9, 2000000000});
    }
    {
        TCanvas cv(&small); // the same rectangles cut to just beyond the image
        // The near rectangles begin two pixels beyond the image, an even offset from the far ones.
        // The dot alternation therefore lands on the same pixels.
        cv.DrawFocusRect({-2, 10, 42, 20});
        cv.DrawFocusRect({5, -2, 9, 32});
    }
    EXPECT_EQ(huge, small);
    EXPECT_NE(huge, original);
}

TEST(TCanvas, LinesToFarPointsHitTheSamePixelsAsTheirVisiblePart) {
    // Each far line has a near twin with the same pixels on the image: the far one
    // must neither take forever nor differ, dashes included.
    struct Case {
        TPoint a, farEnd, nearEnd;
    } cases[] = {{{3, 5}, {2000000000, 5}, {41, 5}},
                 {{30, 2}, {-2000000000, 2}, {-2, 2}},
                 {{0, 0}, {1000000000, 1000000000}, {50, 50}},
                 {{12, 29}, {12, -2000000000}, {12, -2}}};
    for (TPenStyle style : {psSolid, psDash}) {
        for (const Case& c : cases) {
            QImage far = Pattern(), near = Pattern();
            // NOT mode makes every drawn pixel show on Pattern. Dashes must keep their phase when
            // the far line is cut to the image.
            for (auto [im, end] : {std::pair{&far, c.farEnd}, {&near, c.nearEnd}}) {
                TCanvas cv(im);
                cv.Pen.Style = style;
                cv.Pen.Mode = pmNot;
                cv.MoveTo(c.a.x, c.a.y);
                cv.LineTo(end.x, end.y);
            }
            EXPECT_EQ(far, near) << c.farEnd.x << "," << c.farEnd.y << " style " << style;
            EXPECT_NE(far, Pattern());
        }
    }
}

TEST(TCanvas, ClippingToARegionPaintsExactlyItsPixels) {
    // The client area minus breach discs, as the view clips its trace.
    TRegion clip = TRegion::Rect({0, 0, 40, 30});
    clip.Combine(TRegion::Ellipse({5, 5, 15, 15}), rgnDiff);
    clip.Combine(TRegion::Ellipse({20, 8, 31, 19}), rgnDiff);
    QImage clipped = Pattern(), filled = Pattern();
    {
        TCanvas cv(&clipped);
        cv.SelectClipRgn(&clip);
        cv.Brush.Color = kInk;
        cv.FillRect({0, 0, 40, 30});
    }
    {
        TCanvas cv(&filled);
        cv.Brush.Color = kInk;
        cv.FillRgn(clip);
    }
    // Clipping to the region and filling it must agree pixel for pixel, breach discs left
    // untouched.
    EXPECT_EQ(clipped, filled);
    EXPECT_EQ(At(clipped, 10, 10) == kInk, false);
    EXPECT_EQ(At(clipped, 2, 2), kInk);
    // A region moved after use clips at its new place.
    clip.Offset(100, 0);
    QImage moved = Pattern();
    {
        TCanvas cv(&moved);
        cv.SelectClipRgn(&clip);
        cv.Brush.Color = kInk;
        cv.FillRect({0, 0, 40, 30});
    }
    EXPECT_EQ(moved, Pattern());
}

TEST(TCanvas, BoxesAtTheEndsOfTheIntegerRangeCoverTheWholeImage) {
    // A target scaled far beyond the picture hands over clamped coordinates; the
    // box still covers what it covers, with no overflow on the way.
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (int shape = 0; shape < 3; ++shape) {
        QImage im = Paper();
        {
            TCanvas cv(&im);
            cv.Brush.Color = kInk;
            cv.Pen.Style = psClear;
            if (shape == 0) cv.FillRect(TRect{lo, lo, hi, hi});
            if (shape == 1) cv.Rectangle(lo, lo, hi, hi);
            // Halving gives a width of exactly INT32_MAX, which still fits.
            if (shape == 2) cv.Ellipse(lo / 2, lo / 2, hi / 2, hi / 2);
        }
        EXPECT_EQ(InkBox(im), (TRect{0, 0, im.width(), im.height()})) << shape;
    }
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.IntersectClipRect(TRect{lo, lo, hi, hi});
        // Excluding everything above y 10 leaves rows 10 to 19 to paint.
        cv.ExcludeClipRect(TRect{lo, lo, hi, 10});
        cv.Brush.Color = kInk;
        cv.FillRect(TRect{0, 0, 24, 20});
    }
    EXPECT_EQ(InkBox(im), (TRect{0, 10, 24, 20}));
    EXPECT_EQ((TRect{lo, 0, hi, 1}).Width(), hi); // saturated, not wrapped
}

TEST(TCanvas, RegionsReachingTheEndsOfTheIntegerRangeGiveTheirPixels) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    const QRect limit(0, 0, 24, 20);
    // Pixels(limit) gives the region's pixels within limit as a QRegion; the huge triangle must
    // cover all of limit.
    EXPECT_EQ(TRegion::Rect({lo, lo, hi, hi}).Pixels(limit), QRegion(limit));
    EXPECT_EQ(TRegion::Rect({lo, lo, hi, 10}).Pixels(limit), QRegion(0, 0, 24, 10));
    EXPECT_EQ(TRegion::Rect({5, lo, 9, hi}).Pixels(limit), QRegion(5, 0, 4, 20));
    const TPoint triangle[] = {{lo, lo}, {hi, lo}, {0, hi}};
    EXPECT_EQ(TRegion::Polygon(triangle).Pixels(limit), QRegion(limit));

    // and a canvas clipped to such a region paints everywhere
    TRegion clip = TRegion::Rect({lo, lo, hi, hi});
    QImage im = Paper();
    {
        TCanvas cv(&im);
        cv.SelectClipRgn(&clip);
        cv.Brush.Color = kInk;
        cv.FillRect(TRect{0, 0, im.width(), im.height()});
    }
    EXPECT_EQ(InkBox(im), (TRect{0, 0, im.width(), im.height()}));
}
