/*
 * Drives a TSimpleTarget view with simulated mouse and key events to check dragging of the whole
 * picture, of one breach and of a breach group. The fixture records each OnCorrection call and
 * counts the mouse callbacks. Drag sends press, a move to the midpoint, a move to the end and
 * release, in that order. Pixels map to millimetres as x = (px - 170) / 2 and y = (170 - py) / 2,
 * so screen y grows down while target y grows up. Most tests end by comparing the incrementally
 * drawn screen with a fresh composition, or with the picture taken before a cancelled drag.
 */
#include "view/TSimpleTarget.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <type_traits>
#include <utility>

namespace {
// One OnCorrection call: the displacement in millimetres and the breach moved, null when the whole
// picture was dragged.
struct Correction {
    double dx, dy;
    TBreach* breach;
};

// A 340 x 340 view at 2 pixels per mm, centre (170, 170).
struct DragView : ::testing::Test {
    TTestTarget target{170};
    TSimpleTarget view;
    std::vector<Correction> corrections;
    int downs = 0, moves = 0, ups = 0, clicks = 0;
    double lastX = 0, lastY = 0;

    void SetUp() override {
        view.SetTarget(&target);
        ShowSized(view, 340, 340);
        // The callback checks that this view raised it, then stores the call for the test to read.
        view.OnCorrection = [this](TSimpleTarget* s, double dx, double dy, TBreach* b) {
            EXPECT_EQ(s, &view);
            corrections.push_back({dx, dy, b});
        };
        // Keeps the last press position in millimetres so the pixel conversion can be checked.
        view.OnMouseDown = [this](TSimpleTarget*, TMouseButton, TShiftState, double x, double y) {
            ++downs;
            lastX = x;
            lastY = y;
        };
        view.OnMouseMove = [this](TSimpleTarget*, TMouseButton, TShiftState, double, double) {
            ++moves;
        };
        view.OnMouseUp = [this](TSimpleTarget*, TMouseButton, TShiftState, double, double) {
            ++ups;
        };
        view.OnClick = [this](TSimpleTarget*, TMouseButton, TShiftState, double, double) {
            ++clicks;
        };
        // Three trace points give lines for the dragged picture to show.
        view.AddTracePoint(-20, 0);
        view.AddTracePoint(20, 10);
        view.AddTracePoint(0, -30);
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&view, button, {}, from);
        // The midpoint move makes the view see motion before the final position, as a real drag
        // would.
        QTest::mouseMove(&view, (from + to) / 2);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, button, {}, to);
    }
    // The screen image must always equal a fresh composition of the same state.
    void ExpectScreenMatchesComposition() {
        // Copied, so the comparison keeps the incrementally drawn picture after Repaint
        // recomposes.
        const QImage screen = view.ScreenImage().copy();
        view.Repaint();
        EXPECT_EQ(CountDiff(screen, view.ScreenImage()), 0);
    }
};
} // namespace

TEST_F(DragView, WholePictureDragReportsMillimetresAndEntersCorrection) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    // 20 px right at 2 px/mm is 10 mm, with no vertical motion.
    Drag({100, 100}, {120, 100});
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_DOUBLE_EQ(corrections[0].dx, 10);
    EXPECT_DOUBLE_EQ(corrections[0].dy, 0);
    EXPECT_EQ(corrections[0].breach, nullptr);
    // The view stays in correction mode after the drop.
    EXPECT_TRUE(view.Correction());
    ExpectScreenMatchesComposition();

    // A point arriving in correction mode joins the shifted trace as well.
    view.AddTracePoint(30, 30);
    ExpectScreenMatchesComposition();

    // A second drag reports only its own displacement.
    Drag({120, 100}, {112, 100});
    ASSERT_EQ(corrections.size(), 2u);
    // From 120 to 112 is -8 px, so -4 mm; a cumulative report from the first press would read 6.
    EXPECT_DOUBLE_EQ(corrections[1].dx, -4);
    EXPECT_DOUBLE_EQ(corrections[1].dy, 0);
    EXPECT_TRUE(view.Correction());
    ExpectScreenMatchesComposition();
    // Two presses and two releases, and no click, since each press started a drag.
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(clicks, 0);
}

TEST_F(DragView, FeedbackIsInvertedAwayPixelForPixel) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    const QImage before = view.ScreenImage().copy();
    QTest::mousePress(&view, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(&view, {130, 90});
    // The shifted trace is drawn while the button is still held, before the release.
    EXPECT_GT(CountDiff(before, view.ScreenImage()), 50); // the shifted trace shows
    QTest::mouseMove(&view, {160, 140});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {160, 140});
    EXPECT_TRUE(view.Correction());
    // Leaving correction mode must restore the picture exactly; the feedback was drawn inverted,
    // so drawing it again takes it away.
    view.SetCorrection(false);
    EXPECT_EQ(CountDiff(before, view.ScreenImage()), 0);
}

TEST_F(DragView, ReleaseOutsideOrEscapeCancels) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    const QImage before = view.ScreenImage().copy();
    // 400 lies beyond the 340-pixel width, so the release lands outside the view.
    Drag({100, 100}, {400, 100});
    EXPECT_TRUE(corrections.empty());
    EXPECT_FALSE(view.Correction());
    EXPECT_FALSE(view.Dragging());
    EXPECT_EQ(CountDiff(before, view.ScreenImage()), 0);

    QTest::mousePress(&view, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(&view, {150, 120});
    EXPECT_TRUE(view.Dragging());
    // Escape ends the drag at once; the later release must not report a correction.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.Dragging());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {150, 120});
    EXPECT_TRUE(corrections.empty());
    EXPECT_EQ(CountDiff(before, view.ScreenImage()), 0);
}

TEST_F(DragView, RightButtonNeverDrags) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    // The right button still raises down and up but starts no drag.
    Drag({100, 100}, {120, 100}, Qt::RightButton);
    EXPECT_TRUE(corrections.empty());
    EXPECT_FALSE(view.Correction());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(DragView, WithoutMouseCorrectionOnlyTheMouseEventsFire) {
    // Without SetMouseCorrectionEnabled the drag style alone reports no correction.
    view.SetDragStyle(dsAll);
    Drag({190, 150}, {200, 150});
    EXPECT_TRUE(corrections.empty());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(downs, 1);
    // At least the two moves sent by Drag arrive.
    EXPECT_GE(moves, 2);
    EXPECT_EQ(ups, 1);
    EXPECT_DOUBLE_EQ(lastX, 10); // (190 - 170) / 2
    EXPECT_DOUBLE_EQ(lastY, 10); // (170 - 150) / 2
}

TEST_F(DragView, PressOnEmptySpaceClicksWhenNotDraggingTheWholePicture) {
    view.SetMouseCorrectionEnabled(true);
    // The drag style is left unset here, so a press away from any breach ends as a click.
    Drag({100, 100}, {120, 100});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(corrections.empty());
}

TEST_F(DragView, SingleBreachDragMovesTheHitBreach) {
    view.SetMouseCorrectionEnabled(true);
    // The breach at (10, 10) mm sits on pixel (190, 150), and the second, at (-20, 0) mm, on (130,
    // 170).
    view.AddBreach(10, 10, 0, false, true);
    view.AddBreach(-20, 0, 0, false, true);
    // Hovering a breach shows the hand; 3 px off the centre is still on it.
    QTest::mouseMove(&view, {193, 150});
    EXPECT_EQ(view.MouseOverBreach(), view.Breach(0));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, {250, 250});
    EXPECT_EQ(view.MouseOverBreach(), nullptr);
    // Grab the first breach 3 px right of its centre and drop it 10 px lower.
    Drag({193, 150}, {193, 160});
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_DOUBLE_EQ(corrections[0].dx, 0);
    // 10 px down is -5 mm, since target y grows upwards.
    EXPECT_DOUBLE_EQ(corrections[0].dy, -5);
    EXPECT_EQ(corrections[0].breach, view.Breach(0));
    EXPECT_EQ(view.DraggedBreach(), view.Breach(0));
    double x, y;
    // GetDragDest gives the dropped position in millimetres: (10, 10) moved by (0, -5).
    view.GetDragDest(x, y);
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 5);
    ExpectScreenMatchesComposition();
    // In correction mode the destination is what can be grabbed again.
    Drag({190, 160}, {200, 160});
    ASSERT_EQ(corrections.size(), 2u);
    EXPECT_DOUBLE_EQ(corrections[1].dx, 5);
    EXPECT_DOUBLE_EQ(corrections[1].dy, 0);
    ExpectScreenMatchesComposition();
    // Clear ends correction mode and forgets the dragged breach.
    view.Clear(false, false);
    EXPECT_FALSE(view.Correction());
    EXPECT_EQ(view.DraggedBreach(), nullptr);
}

TEST_F(DragView, GroupDragShowsEveryBreachAndRestoresThePicture) {
    view.SetMouseCorrectionEnabled(true);
    view.SetDragStyle(dsGroup);
    view.SetDragDrawTrace(true);
    view.AddBreach(10, 10, 0, false, true);
    view.AddBreach(-20, 0, 0, false, true);
    const QImage before = view.ScreenImage().copy();
    // The press at (130, 170) hits the second breach at (-20, 0) mm; 20 px right and 20 px down
    // give (10, -10) mm.
    Drag({130, 170}, {150, 190});
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_DOUBLE_EQ(corrections[0].dx, 10);
    EXPECT_DOUBLE_EQ(corrections[0].dy, -10);
    // In group mode the correction still names the breach that was hit.
    EXPECT_EQ(corrections[0].breach, view.Breach(1));
    ExpectScreenMatchesComposition();
    // The group picture, including the trace drawn with it, must go away entirely.
    view.SetCorrection(false);
    EXPECT_EQ(CountDiff(before, view.ScreenImage()), 0);
}

TEST_F(DragView, ZeroScaleIgnoresTheMouse) {
    // Size 0 leaves scale 0, so no mouse position can be turned into millimetres.
    TTestTarget sizeless(0);
    view.SetTarget(&sizeless);
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    Drag({100, 100}, {120, 100});
    // No callback fires, not even for the press.
    EXPECT_EQ(downs + moves + ups + clicks, 0);
    EXPECT_TRUE(corrections.empty());
}

TEST_F(DragView, BreachesAreDrawnAtLeastTheMinimumSize) {
    view.SetInactiveBreachColor(0xFFFFFF);
    view.SetActiveBreachColor(0xFF00FF);
    view.AddBreach(0, 0, 0, false, true);
    view.AddBreach(20, 0, 0, true, true);
    EXPECT_EQ(view.SelectedBreach(), view.Breach(1));
    // 4.5 mm at 2 px/mm: Round(4.5) = 4 < 5, so the view draws radius 5.
    EXPECT_EQ(view.BreachRadius(), 5);
    const QImage& im = view.ScreenImage();
    // Along this row 170 and 166 lie inside the white fill and 163 lies outside the breach.
    EXPECT_EQ(PixelAt(im, 170, 170), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(im, 166, 170), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(im, 165, 170), 0x000000u); // the outline
    EXPECT_NE(PixelAt(im, 163, 170), 0xFFFFFFu);
    // 20 mm right at 2 px/mm is pixel 210.
    EXPECT_EQ(PixelAt(im, 210, 170), 0xFF00FFu); // the selected one

    // At 4 px/mm the target's own breach: radius Round(9) = 9.
    view.resize(680, 680);
    EXPECT_EQ(view.BreachRadius(), 9);
    const QImage& big = view.ScreenImage();
    // At 4 px/mm the centre moves to 340; 7 px out is inside radius 9, and 11 px out is beyond it.
    EXPECT_EQ(PixelAt(big, 340 - 7, 340), 0xFFFFFFu);
    EXPECT_NE(PixelAt(big, 340 - 11, 340), 0xFFFFFFu);
}

TEST_F(DragView, FastBreachIsDrawnAtOnceLikeTheComposition) {
    view.SetDrawBreachIndex(true);
    // The breach at (-10, -10) mm sits on pixel (150, 190), so (150, 193) is 3 px below its
    // centre, inside it.
    view.AddBreachFast(-10, -10, 0, false);
    const QImage& im = view.ScreenImage();
    EXPECT_EQ(PixelAt(im, 150, 193), 0xFFFFFFu);
    ExpectScreenMatchesComposition();
}

TEST_F(DragView, FastBreachesLeaveThePictureAsTheCompositionShowsIt) {
    // At 4 px/mm a breach is drawn with radius 9 but cuts the trace only within
    // 5 px: the trace crosses its rim. A newly selected breach turns the
    // previous one inactive.
    view.resize(680, 680);
    // Composes once so the fast breaches are drawn onto an existing picture.
    view.ScreenImage();
    view.AddBreachFast(0, 2.5, 0, true); // on the line (-20, 0) .. (20, 10)
    view.AddBreachFast(10, -15, 0, true);
    // At 4 px/mm, (0, 2.5) mm is pixel (340, 330) and (10, -15) mm is (380, 400).
    EXPECT_EQ(PixelAt(view.ScreenImage(), 340, 330), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(view.ScreenImage(), 380, 400), 0xFF00FFu);
    ExpectScreenMatchesComposition();
}

TEST_F(DragView, DragWhoseReleaseCannotArriveIsCancelled) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    const QImage before = view.ScreenImage().copy();
    // Each case stops the release from reaching the view, and the drag must then cancel as Escape
    // does.
    const std::pair<const char*, std::function<void()>> losses[] = {
        {"a move without the button",
         [&] {
             const QPointF at(160, 130);
             // A move with no button held means the button went up where the view did not see it.
             QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(&view, &move);
         }},
        {"hiding", [&] { view.hide(); }},
        {"deactivation",
         [&] {
             QEvent e(QEvent::WindowDeactivate);
             QApplication::sendEvent(&view, &e);
         }},
        {"a lost grab",
         [&] {
             QEvent e(QEvent::UngrabMouse);
             QApplication::sendEvent(&view, &e);
         }},
    };
    for (const auto& [what, lose] : losses) {
        QTest::mousePress(&view, Qt::LeftButton, {}, {100, 100});
        QTest::mouseMove(&view, {150, 120});
        ASSERT_TRUE(view.Dragging()) << what;
        lose();
        EXPECT_FALSE(view.Dragging()) << what;
        EXPECT_FALSE(view.Correction()) << what;
        // Shows the view again after the hiding case so its image can be compared.
        view.show();
        EXPECT_EQ(CountDiff(before, view.ScreenImage()), 0) << what;
        // Ends the press the view may still track before the next case.
        QTest::mouseRelease(&view, Qt::LeftButton, {}, {150, 120});
    }
    EXPECT_TRUE(corrections.empty());
}

TEST_F(DragView, HeaderColourTimerKeepsTheDragPictureOnTop) {
    view.SetDragStyle(dsAll);
    view.SetMouseCorrectionEnabled(true);
    view.SetTraceHeaderColor(0x0000FF);
    view.SetTraceHeaderLength(20);
    for (bool cancelled : {false, true}) {
        // Alternating sides adds a new point on each pass, so each pass has a header line with its
        // own timer.
        view.AddTracePoint(cancelled ? -10 : 10, 40); // drawn in the header colour
        view.ScreenImage();
        QTest::mousePress(&view, Qt::LeftButton, {}, {100, 100});
        QTest::mouseMove(&view, {130, 110});
        // The header timer is still pending when the drag picture is drawn.
        ASSERT_EQ(view.PendingHeaderTimers(), 1);
        // The timer fires during the drag, and its redraw must not draw over the drag picture.
        QTest::qWaitFor([&] { return view.PendingHeaderTimers() == 0; }, 5000);
        // A cancelled drag must take its whole picture away.
        if (cancelled) QTest::keyClick(&view, Qt::Key_Escape);
        ExpectScreenMatchesComposition();
        // In this pass Escape only ends the drag before the release.
        if (!cancelled) QTest::keyClick(&view, Qt::Key_Escape);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, {130, 110});
    }
}

TEST_F(DragView, BreachesAreReadOnlyToCallersButEachBreachMoves) {
    using Collection = std::remove_reference_t<decltype(view.Breaches())>;
    // The collection is const to callers, yet Items hands out a breach that can still be changed,
    // as correction does.
    static_assert(std::is_const_v<Collection>, "callers must not add or remove breaches");
    view.AddBreach(5, 5, 0, true, true);
    view.Breaches().Items(0)->SetX(7); // what correction does to a breach
    EXPECT_EQ(view.Breach(0)->X(), 7);
}
