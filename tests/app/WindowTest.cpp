// Starts the real program on the X display and checks what it shows.
#include "app/TSettings.h"
#include "math/Round.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// --- the session's end and --simulate, on a real zr8 process

namespace {

// A zr8 on the display with a settings folder and a runtime folder of its own.
class Zr8Process {
public:
    bool Start(const QStringList& args) {
        // QTemporaryDir makes its folder 0700, as a runtime folder must be.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("PULSE_SERVER", "unix:/nonexistent/zr8-no-audio"); // silent
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("ZR8_BINARY_DIR") + "/app/zr8", args);
        return process.waitForStarted(10000);
    }
    ~Zr8Process() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The window is up and ends the session itself once SIGTERM is caught.
    bool WaitUntilItCatchesSignals() {
        const QString status = QString("/proc/%1/status").arg(process.processId());
        return QTest::qWaitFor(
            [&] {
                QFile f(status);
                if (!f.open(QIODevice::ReadOnly)) return false;
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (line.startsWith("SigCgt:"))
                        return bool(
                            (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1);
                return false;
            },
            30000);
    }
    void Signal(int sig) { ::kill(pid_t(process.processId()), sig); }
    // The exit status, -1 for a crash or a signal, -2 when it did not end.
    int Finish() {
        if (!process.waitForFinished(30000)) return -2;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString Store() const { return config.path() + "/Orvan/Zr8.reg"; }

    QTemporaryDir config, runtime;
    QProcess process;
};

} // namespace

TEST(Window, SignalsEndTheProgramAsTheExitButtonDoesOnce) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    const std::vector<int> cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP, SIGTERM}, {SIGINT, SIGINT}};
    for (const std::vector<int>& sent : cases) {
        Zr8Process zr8;
        // Only the chosen target is stored: the window writes everything it shows back.
        ASSERT_TRUE(QDir().mkpath(zr8.config.path() + "/Orvan"));
        {
            TRegistry reg(zr8.Store());
            ASSERT_TRUE(reg.OpenKey(TSettings::Key, true));
            reg.WriteInteger("TargetType", 1);
        }
        ASSERT_TRUE(zr8.Start({}));
        ASSERT_TRUE(zr8.WaitUntilItCatchesSignals()) << "the window never came up";
        for (int sig : sent)
            zr8.Signal(sig);
        EXPECT_EQ(zr8.Finish(), 0)
            << sent[0] << " " << zr8.process.readAllStandardError().toStdString();
        TRegistry reg(zr8.Store());
        ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::Key));
        EXPECT_TRUE(reg.ValueExists("Base")) << sent[0];
        EXPECT_EQ(reg.ReadFloat("SquareBorder"), 20);
        EXPECT_EQ(reg.ReadInteger("TargetType"), 1);
    }
}

TEST(Window, SimulateOffersASensorWhileTheProgramRuns) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    Zr8Process zr8;
    ASSERT_TRUE(zr8.Start({"--simulate", "--preset", "zr18"}));
    // The socket exists before the window: the notifier finds it at its first look.
    ASSERT_TRUE(zr8.WaitUntilItCatchesSignals());
    const QStringList folders =
        QDir(zr8.runtime.path()).entryList({"zr8-simulate-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1) << folders.join(' ').toStdString();
    const QString folder = zr8.runtime.path() + "/" + folders[0];
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0); // the owner's alone
    const QString socket = folder + "/zr8-simulate.sock";
    struct stat st = {};
    ASSERT_EQ(stat(socket.toLocal8Bit().constData(), &st), 0) << socket.toStdString();
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Private: other programs watching the shared folder never see it.
    EXPECT_TRUE(QDir(zr8.runtime.path() + "/zr8/devices").entryList(QDir::System).isEmpty());
    QTest::qWait(1500);
    EXPECT_EQ(zr8.process.state(), QProcess::Running);
    zr8.Signal(SIGTERM);
    EXPECT_EQ(zr8.Finish(), 0) << zr8.process.readAllStandardError().toStdString();
    // Gone with the program, folder and all.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// What scripts/run shows: the window connects to its simulated sensor by itself and
// draws the live trace, green on the figure and red off it.
TEST(Window, SimulateShowsALiveTrace) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    Zr8Process zr8;
    ASSERT_TRUE(zr8.Start({"--simulate"}));
    ASSERT_TRUE(zr8.WaitUntilItCatchesSignals());
    auto traceOf = [](const QImage& shot) {
        QSet<int> at;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
                if (c == 0x00FF00 || c == 0xFF0000) at.insert(y * shot.width() + x);
            }
        return at;
    };
    QSet<int> first;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first = traceOf(Screenshot());
            return first.size() > 50;
        },
        30000))
        << "no trace appeared";
    // Live: the trace grows or moves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return traceOf(Screenshot()) != first; }, 30000));
    zr8.Signal(SIGTERM);
    EXPECT_EQ(zr8.Finish(), 0) << zr8.process.readAllStandardError().toStdString();
}
