/*
 * Tests the main window with no sensor: its button strip, the default target geometries, and how
 * it reads settings from a registry file and writes them back when closed. Each test gets a fresh
 * temporary directory, so the settings file is absent unless Store writes values before the form
 * is built. Stored values that break a rule fall back to defaults, and an unreadable file is set
 * aside before the defaults are used.
 */
#include "app/TForm1.h"
#include "app/TSettings.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "view/TSimpleTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FormTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/Zr8.reg"; }

    // Writes under the common settings key, creating it if needed; the registry object goes out of
    // scope before any form opens the same file. A failed ASSERT here ends only this helper, not
    // the test.
    void Store(const std::function<void(TRegistry&)>& write) {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(TSettings::Key, true));
        write(reg);
    }
};

} // namespace

// The exit button keeps an 8-pixel margin from the right edge: 841 − 8 − 71 = 762 at the start and
// 521 after a resize to 600. The other buttons stay in fixed places.
TEST_F(FormTest, ButtonPanelLayout) {
    TForm1 form(file());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("ОРВАН ZR \"Восьмёрка\""));
    EXPECT_EQ(form.size(), QSize(841, 572));
    EXPECT_EQ(form.minimumSize(), QSize(557, 371));
    struct Want {
        QPushButton* b;
        const char* caption;
        QRect rect;
    } want[] = {
        {form.btnCalibrate, "Калибровка", {8, 8, 85, 24}},
        {form.btnSettings, "Настройка", {109, 8, 75, 24}},
        {form.btnReplay, "Повтор", {200, 8, 71, 23}},
        {form.btnCCW, "Поворот влево", {303, 8, 99, 25}},
        {form.btnUp, "Без поворота", {418, 8, 90, 25}},
        {form.btnCW, "Поворот вправо", {524, 8, 105, 25}},
        {form.btnExit, "Выход", {841 - 8 - 71, 8, 71, 24}},
    };
    for (const auto& w : want) {
        EXPECT_EQ(w.b->text(), QString::fromUtf8(w.caption));
        EXPECT_EQ(w.b->geometry(), w.rect) << w.caption;
    }
    // No sensor: calibration, replay (no trace) and "no rotation" are off.
    EXPECT_FALSE(form.btnCalibrate->isEnabled());
    EXPECT_TRUE(form.btnSettings->isEnabled());
    EXPECT_FALSE(form.btnReplay->isEnabled());
    EXPECT_TRUE(form.btnCCW->isEnabled());
    EXPECT_FALSE(form.btnUp->isEnabled());
    EXPECT_TRUE(form.btnCW->isEnabled());

    // The window is shown and events are processed so that the resize reaches the layout; the view
    // then fills everything below the 40-pixel strip, 600 × 360.
    form.show();
    form.resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.btnExit->geometry().left(), 600 - 8 - 71);
    EXPECT_EQ(form.View()->geometry(), QRect(0, 40, 600, 360));
}

TEST_F(FormTest, DefaultsShowTheFigureEight) {
    TForm1 form(file());
    EXPECT_EQ(form.View()->Target(), form.Figure8());
    EXPECT_EQ(form.Figure8()->Base(), 50);
    EXPECT_EQ(form.Figure8()->Radius(), 20);
    EXPECT_EQ(form.Figure8()->Thickness(), 8);
    EXPECT_EQ(form.Square()->Thickness(), 25);
    EXPECT_EQ(form.Square()->Border(), 20);
    EXPECT_EQ(form.View()->TraceWidth(), 0.5);
    EXPECT_EQ(form.View()->MaxTraceLength(), 1000);
}

// Runs twice: closing the first form saves the settings, so the second start reads what the first
// wrote, and the values must come through unchanged. TargetType 1 selects the square frame.
TEST_F(FormTest, SmallGeometriesSurviveARestart) {
    Store([](TRegistry& reg) {
        reg.WriteFloat("Base", 30);
        reg.WriteFloat("Radius", 15);
        reg.WriteFloat("Thickness", 5);
        reg.WriteFloat("SquareThickness", 70);
        reg.WriteFloat("SquareBorder", 5);
        reg.WriteInteger("TargetType", 1);
    });
    for (int start = 0; start < 2; ++start) {
        TForm1 form(file());
        EXPECT_EQ(form.Figure8()->Base(), 30) << start;
        EXPECT_EQ(form.Figure8()->Radius(), 15);
        EXPECT_EQ(form.Figure8()->Thickness(), 5);
        EXPECT_EQ(form.Square()->Thickness(), 70);
        EXPECT_EQ(form.Square()->Border(), 5);
        EXPECT_EQ(form.View()->Target(), form.Square());
        form.close();
    }
}

TEST_F(FormTest, GeometriesAtTheirLimits) {
    // Thickness equal to the radius (rings without a hole, as the settings dialog
    // makes them) is a figure; the frame's pair breaks the frame's rule.
    Store([](TRegistry& reg) {
        reg.WriteFloat("Base", 40);
        reg.WriteFloat("Radius", 20);
        reg.WriteFloat("Thickness", 20);
        reg.WriteFloat("SquareThickness", 70); // fits only with a smaller border
        reg.WriteFloat("SquareBorder", 20);
    });
    TForm1 form(file());
    EXPECT_EQ(form.Figure8()->Base(), 40);
    EXPECT_EQ(form.Figure8()->Radius(), 20);
    EXPECT_EQ(form.Figure8()->Thickness(), 20);
    // The whole frame reverts to 25 / 20, while the figure keeps its stored values.
    EXPECT_EQ(form.Square()->Thickness(), 25);
    EXPECT_EQ(form.Square()->Border(), 20);
}

TEST_F(FormTest, StoredFrameThatBreaksItsRuleFallsBackToTheDefaults) {
    // Thickness 50 fits with the default border but not with its own 40: the
    // stored frame is refused as a whole, not half applied as 50 / 20.
    Store([](TRegistry& reg) {
        reg.WriteFloat("SquareThickness", 50);
        reg.WriteFloat("SquareBorder", 40);
    });
    TForm1 form(file());
    EXPECT_EQ(form.Square()->Thickness(), 25);
    EXPECT_EQ(form.Square()->Border(), 20);
}

// A TargetType outside the known ones leaves the view on its default target, tagged AP10, and is
// saved back as 0. The save writes the full set, so Base appears with its default 50 though it was
// never stored.
TEST_F(FormTest, UnknownTargetTypeKeepsTheViewTargetAndSavesZero) {
    Store([](TRegistry& reg) {
        reg.WriteInteger("TargetType", 5);
        reg.WriteInteger("SoundFrequency", 700);
    });
    {
        TForm1 form(file());
        EXPECT_EQ(form.View()->TargetTag(), "AP10");
        EXPECT_EQ(form.SoundFrequency(), 700);
        form.close();
    }
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::Key));
    EXPECT_EQ(reg.ReadInteger("TargetType"), 0);
    EXPECT_EQ(reg.ReadInteger("SoundFrequency"), 700);
    EXPECT_EQ(reg.ReadFloat("Base"), 50);
}

TEST_F(FormTest, GarbageSettingsStartWithDefaultsAndAreSetAside) {
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ten bytes, among them a zero and 0xff, which do not form a settings file.
        f.write("\x00\xff garbage", 10);
    }
    {
        TForm1 form(file());
        EXPECT_EQ(form.Figure8()->Base(), 50);
        form.close();
    }
    // The unreadable file is kept as exactly one backup matching Zr8.reg.*.bak, and the new file
    // written on close holds the defaults.
    EXPECT_EQ(QDir(dir.path()).entryList({"Zr8.reg.*.bak"}).size(), 1);
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::Key));
    EXPECT_EQ(reg.ReadFloat("Base"), 50);
}

// The window's values are saved from it: the figure changed with SetGeometry and the square chosen
// as target become Base 30 and TargetType 1. Values the window did not change keep their stored
// values, MaxTraceLength gets its default 1000, and the per-sensor subkey is left as it was.
TEST_F(FormTest, ExitButtonClosesTheWindowAndSavesWhatItShows) {
    Store([](TRegistry& reg) {
        reg.WriteInteger("SoundFrequency", 700);
        reg.WriteInteger("OutOfTargetTime", 3000);
        reg.WriteFloat("TraceWidth", 1.5);
    });
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(std::string(TSettings::Key) + "\\ORVAN_1234ABCD", true));
        reg.WriteInteger("X0", 376);
    }
    TForm1 form(file());
    form.show();
    ASSERT_TRUE(form.Figure8()->SetGeometry(30, 15, 5));
    form.View()->SetTarget(form.Square());
    QTest::mouseClick(form.btnExit, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::Key));
    EXPECT_EQ(reg.ReadFloat("Base"), 30);
    EXPECT_EQ(reg.ReadFloat("Radius"), 15);
    EXPECT_EQ(reg.ReadFloat("Thickness"), 5);
    EXPECT_EQ(reg.ReadInteger("TargetType"), 1);
    EXPECT_EQ(reg.ReadInteger("SoundFrequency"), 700);
    EXPECT_EQ(reg.ReadInteger("OutOfTargetTime"), 3000);
    EXPECT_EQ(reg.ReadFloat("TraceWidth"), 1.5);
    EXPECT_EQ(reg.ReadInteger("MaxTraceLength"), 1000);
    EXPECT_EQ(reg.ReadFloat("SquareThickness"), 25);
    EXPECT_EQ(reg.ReadFloat("SquareBorder"), 20);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(TSettings::Key) + "\\ORVAN_1234ABCD"));
    EXPECT_EQ(reg.ReadInteger("X0"), 376);
}
