// The session's end closes the window as "Выход" does: signals and the session
// manager's requests, once. The icon the window carries.
#include "app/ProgramIcon.h"
#include "app/TForm1.h"
#include "app/TSessionEnd.h"
#include "app/TSettings.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

double StoredFloat(const QString& file, const char* name) {
    TRegistry reg(file);
    if (!reg.OpenKeyReadOnly(TSettings::Key) || !reg.ValueExists(name)) return -1;
    return reg.ReadFloat(name);
}

} // namespace

TEST(SessionEnd, SignalsCloseTheWindowOnceAndItSavesWhatItShows) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir dir;
        const QString file = dir.path() + "/Zr8.reg";
        TForm1 form(file);
        form.show();
        int closes = 0;
        {
            TSessionEnd end([&] {
                ++closes;
                form.close();
            });
            ASSERT_TRUE(end.SignalsRouted());
            ASSERT_TRUE(form.Figure8()->SetGeometry(60, 25, 10)); // as the dialog's OK does
            raise(sig);
            raise(sig); // a second one while the first is still on its way
            EXPECT_TRUE(QTest::qWaitFor([&] { return end.Ended(); }, 10000));
            raise(SIGTERM); // after the close: absorbed, not the default ending
            QTest::qWait(50);
            EXPECT_EQ(end.LastSignal(), SIGTERM);
        }
        EXPECT_EQ(closes, 1) << sig;
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(StoredFloat(file, "Base"), 60) << sig;
        EXPECT_EQ(StoredFloat(file, "Radius"), 25);
        EXPECT_EQ(StoredFloat(file, "Thickness"), 10);
    }
}

TEST(SessionEnd, SessionManagerQuitClosesOnce) {
    int closes = 0;
    TSessionEnd end([&] { ++closes; });
    // The quit that a session manager's "die" starts: no window closed it.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(end.Ended());
}

TEST(ProgramIcon, EveryWindowCarriesTheDrawnSizes) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage img = icon.pixmap(size, size).toImage();
        EXPECT_EQ(img.size(), QSize(size, size));
        // The blue rim in the middle of the left edge.
        const QColor rim = img.pixelColor(size * 18 / 256, size / 2);
        EXPECT_GT(rim.blue(), rim.red() + 40) << size;
    }
    SetProgramIcon();
    QTemporaryDir dir;
    TForm1 form(dir.path() + "/Zr8.reg");
    EXPECT_EQ(form.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "zr8");
    QGuiApplication::setWindowIcon(QIcon());
}
