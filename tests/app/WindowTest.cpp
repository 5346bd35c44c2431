// Starts the real program on the X display and checks what it shows.
#include "math/Round.h"
#include "targets/TTraining8Target.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Paper = qRgb(192, 192, 192);
constexpr QRgb Ink = qRgb(0, 0, 0);

QImage Screenshot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

bool IsPaper(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() &&
           (img.pixel(x, y) & 0xFFFFFF) == (Paper & 0xFFFFFF);
}

// The target view: the paper rectangle whose bottom-left corner is the lowest, leftmost
// paper pixel (the button panel above may show the same grey in its details).
QRect PaperBox(const QImage& img) {
    for (int y = img.height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.width(); ++x) {
            if (!IsPaper(img, x, y)) continue;
            int top = y, right = x;
            while (IsPaper(img, x, top - 1))
                --top;
            while (IsPaper(img, right + 1, y))
                ++right;
            return QRect(QPoint(x, top), QPoint(right, y));
        }
    }
    return {};
}

} // namespace

TEST(Window, ProgramShowsTheFigureEightScaledToItsView) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    QTemporaryDir config;
    QProcess zr8;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("QT_QPA_PLATFORM");
    zr8.setProcessEnvironment(env);
    zr8.start(qEnvironmentVariable("ZR8_BINARY_DIR") + "/app/zr8", {});
    ASSERT_TRUE(zr8.waitForStarted(10000));

    // The design size of the window minus its button panel.
    const QSize viewSize(841, 572 - 40);
    QImage shot;
    QRect view;
    for (int i = 0; i < 200 && view.size() != viewSize; ++i) {
        QTest::qWait(100);
        shot = Screenshot();
        view = PaperBox(shot);
    }
    shot.save(qEnvironmentVariable("ZR8_BINARY_DIR") + "/zr8-window.png");
    zr8.kill();
    zr8.waitForFinished(5000);
    ASSERT_EQ(view.size(), viewSize) << "the view never appeared";

    TTraining8Target t8; // the default stored geometry
    ASSERT_TRUE(t8.SetGeometry(50, 20, 8));
    const double scale = std::min(view.width(), view.height()) / 170.0;
    const int cx = view.left() + view.width() / 2, cy = view.top() + view.height() / 2;
    const double edge = 1.5 / scale; // keep off the outline, where rounding decides
    int ink = 0, paper = 0;
    for (double y = -80; y <= 80; y += 2.5) {
        for (double x = -80; x <= 80; x += 2.5) {
            int code = t8.GetAreaCode(x, y);
            bool clear = true;
            for (double dx : {-edge, edge})
                for (double dy : {-edge, edge})
                    clear &= t8.GetAreaCode(x + dx, y + dy) == code;
            if (!clear) continue;
            QRgb px = shot.pixel(cx + Round(x * scale), cy - Round(y * scale)) & 0xFFFFFF;
            QRgb want = (code == 0 ? Ink : Paper) & 0xFFFFFF;
            EXPECT_EQ(px, want) << "at " << x << ", " << y << " mm";
            (code == 0 ? ink : paper)++;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(paper, 1000);
}
