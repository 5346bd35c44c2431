/*
 * Tests how TSettings loads values from a registry file under TSettings::Key, corrects values that
 * fail their checks, stops at a value of the wrong type, and saves everything back. The fixture
 * writes values with one TRegistry, lets it go out of scope, then loads through a second TRegistry
 * on the same file, so each load reads a separately opened file. The cases cover the defaults for
 * a missing file and the order in which the geometry checks apply. They also check the other
 * values' ranges, where reading stops, and a round trip through Save that leaves foreign subkeys
 * alone. The last case makes sure a stopped read backs up the user's file before Save overwrites
 * it.
 */
#include "app/TSettings.h"
#include "platform/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Stored {
    std::function<void(TRegistry&)> write;
    std::function<void(const TSettings&)> check;
};

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/Orvan/Zr8.reg"; }

    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions only compile in
    // functions returning void, and this helper returns the loaded settings.
    TSettings LoadAfter(const std::function<void(TRegistry&)>& write) {
        {
            TRegistry reg(file());
            EXPECT_TRUE(reg.OpenKey(TSettings::Key, true));
            write(reg);
        }
        TRegistry reg(file());
        TSettings s;
        s.Load(reg);
        return s;
    }
};

} // namespace

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    TRegistry reg(file());
    TSettings s;
    s.Load(reg);
    EXPECT_EQ(s.Base, 50);
    EXPECT_EQ(s.Radius, 20);
    EXPECT_EQ(s.Thickness, 8);
    EXPECT_EQ(s.MaxTraceLength, 1000);
    EXPECT_EQ(s.TraceWidth, 0.5);
    EXPECT_EQ(s.SoundFrequency, 500);
    EXPECT_EQ(s.OutOfTargetTime, 2000u);
    EXPECT_EQ(s.SquareThickness, 25);
    EXPECT_EQ(s.SquareBorder, 20);
    EXPECT_EQ(s.TargetType, 0);
}

// The expectations show that a refused Thickness becomes half the corrected Radius. In the first
// case Radius falls back to 20, so Thickness 40 is refused and becomes 10. In the fifth, Radius 85
// is kept and Thickness 0 becomes 42.5.
TEST_F(SettingsTest, LoadChecksRunInTableOrderOnCorrectedValues) {
    struct Case {
        double base, radius, thickness;
        double wantBase, wantRadius, wantThickness;
    } cases[] = {
        {200, 30, 40, 50, 20, 10},   // Base too big; Radius > 25 then; Thickness > Radius
        {200, 25, 25, 50, 25, 25},   // Radius 25 fits the corrected Base
        {30, 15, 5, 30, 15, 5},      // a small geometry the dialog allows stays
        {0, 20, 8, 50, 20, 8},       //
        {170, 85, 0, 170, 85, 42.5}, // limits are inclusive; Thickness 0 refused
        {NAN, NAN, NAN, 50, 20, 10}, // NaN fails every check
        {INFINITY, -1, INFINITY, 50, 20, 10},
    };
    for (const auto& c : cases) {
        TSettings s = LoadAfter([&](TRegistry& reg) {
            reg.WriteFloat("Base", c.base);
            reg.WriteFloat("Radius", c.radius);
            reg.WriteFloat("Thickness", c.thickness);
        });
        // The written Base is streamed into the failure message to show which case failed.
        EXPECT_EQ(s.Base, c.wantBase) << c.base;
        EXPECT_EQ(s.Radius, c.wantRadius) << c.base;
        EXPECT_EQ(s.Thickness, c.wantThickness) << c.base;
    }
}

// SoundFrequency is kept within 20..10000 inclusive and otherwise falls back to 500.
// SquareThickness 75 is kept, while 75.5, 0 and -3 all give 25.
TEST_F(SettingsTest, RangeChecksOfTheOtherValues) {
    struct Case {
        int32_t freq, wantFreq;
        double square, wantSquare;
    } cases[] = {
        {19, 500, 75, 75}, {10001, 500, 75.5, 25}, {20, 20, 0, 25}, {10000, 10000, -3, 25}};
    for (const auto& c : cases) {
        TSettings s = LoadAfter([&](TRegistry& reg) {
            reg.WriteInteger("SoundFrequency", c.freq);
            reg.WriteFloat("SquareThickness", c.square);
            reg.WriteFloat("SquareBorder", 99); // no check here: the frame refuses it
            reg.WriteInteger("TargetType", 7);
            reg.WriteInteger("MaxTraceLength", -1);
            reg.WriteInteger("OutOfTargetTime", -1); // a huge dword
            reg.WriteFloat("TraceWidth", NAN);
        });
        EXPECT_EQ(s.SoundFrequency, c.wantFreq);
        EXPECT_EQ(s.SquareThickness, c.wantSquare);
        EXPECT_EQ(s.SquareBorder, 99);
        EXPECT_EQ(s.TargetType, 7);
        EXPECT_EQ(s.MaxTraceLength, -1);
        EXPECT_EQ(s.OutOfTargetTime, 0xFFFFFFFFu);
        EXPECT_EQ(s.TraceWidth, 0.5); // NaN cannot be drawn: the default instead
    }
}

TEST_F(SettingsTest, WrongTypeEndsTheReadingThere) {
    TSettings s = LoadAfter([](TRegistry& reg) {
        reg.WriteFloat("Radius", 24);     // read: comes before the bad value
        reg.WriteInteger("Thickness", 3); // a dword where a double belongs
        reg.WriteInteger("MaxTraceLength", 10);
        reg.WriteInteger("TargetType", 1);
    });
    EXPECT_EQ(s.Base, 50);
    EXPECT_EQ(s.Radius, 24);
    EXPECT_EQ(s.Thickness, 8);
    EXPECT_EQ(s.MaxTraceLength, 1000);
    EXPECT_EQ(s.TargetType, 0);

    // Base is read first, so a dword Base stops the reading before anything else is read, and even
    // the valid Radius 10 is ignored.
    TSettings first = LoadAfter([](TRegistry& reg) {
        reg.WriteInteger("Base", 30);
        reg.WriteFloat("Radius", 10);
    });
    EXPECT_EQ(first.Base, 50);
    EXPECT_EQ(first.Radius, 20); // later values keep their defaults too
}

TEST_F(SettingsTest, SavedSettingsAreReadBackAndOtherValuesKept) {
    {
        TRegistry reg(file());
        // This subkey exists before Save. Reading X0 back afterwards shows that Save leaves
        // unrelated subkeys under the key in place.
        ASSERT_TRUE(reg.OpenKey(std::string(TSettings::Key) + "\\ORVAN_1234ABCD", true));
        reg.WriteInteger("X0", 376);
    }
    TSettings out;
    out.Base = 30;
    out.Radius = 15;
    out.Thickness = 5;
    out.TargetType = 1;
    out.OutOfTargetTime = 3000;
    TRegistry reg(file());
    ASSERT_TRUE(out.Save(reg));
    TSettings in;
    in.Load(reg);
    EXPECT_EQ(in.Base, 30);
    EXPECT_EQ(in.Radius, 15);
    EXPECT_EQ(in.Thickness, 5);
    EXPECT_EQ(in.TargetType, 1);
    EXPECT_EQ(in.OutOfTargetTime, 3000u);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(TSettings::Key) + "\\ORVAN_1234ABCD"));
    EXPECT_EQ(reg.ReadInteger("X0"), 376);
}

TEST_F(SettingsTest, StoppedReadingKeepsTheFileBeforeItIsWrittenOver) {
    // A dword Radius stops the reading: the later values keep their defaults for
    // this run, and the close writes them, but the user's file is kept first.
    TSettings loaded = LoadAfter([](TRegistry& reg) {
        reg.WriteFloat("Base", 60);
        reg.WriteInteger("Radius", 15);
        reg.WriteInteger("MaxTraceLength", 500);
        reg.WriteFloat("TraceWidth", 1.5);
        reg.WriteInteger("SoundFrequency", 700);
        reg.WriteInteger("OutOfTargetTime", 3000);
        reg.WriteFloat("SquareThickness", 30);
        reg.WriteFloat("SquareBorder", 10);
        reg.WriteInteger("TargetType", 1);
    });
    EXPECT_TRUE(loaded.ReadingStopped);
    EXPECT_EQ(loaded.Base, 60);
    EXPECT_EQ(loaded.SoundFrequency, 500);
    QFile stored(file());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file's bytes are captured before Save so the backup can be compared with exactly what
    // the user had.
    const QByteArray before = stored.readAll();

    TRegistry reg(file());
    ASSERT_TRUE(loaded.Save(reg));
    // A single file matching Zr8.reg.*.bak is expected next to the settings file.
    const QStringList backups = QDir(dir.path() + "/Orvan").entryList({"Zr8.reg.*.bak"});
    ASSERT_EQ(backups.size(), 1);
    QFile backup(dir.path() + "/Orvan/" + backups[0]);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), before);
    TSettings again;
    again.Load(reg);
    EXPECT_FALSE(again.ReadingStopped);
    EXPECT_EQ(again.SoundFrequency, 500);

    // A reading that went through needs no backup.
    ASSERT_TRUE(again.Save(reg));
    // The count is still one, so the second Save, after a read that did not stop, created no new
    // backup.
    EXPECT_EQ(QDir(dir.path() + "/Orvan").entryList({"Zr8.reg.*.bak"}).size(), 1);
}
