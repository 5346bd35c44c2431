#include "platform/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string Key = "\\Software\\Orvan\\Zr8";

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/Orvan/Zr8.reg"; }

    void Put(const std::string& text) {
        QDir().mkpath(dir.path() + "/Orvan");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string Get(const QString& name) const {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
};

} // namespace

TEST_F(RegistryTest, WrittenValuesReadBackWithTheirTypes) {
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteFloat("Base", 30.5);
        reg.WriteInteger("MaxTraceLength", -1);
        ASSERT_TRUE(reg.CloseKey());
    }
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 30.5);
    EXPECT_EQ(reg.ReadInteger("MaxTraceLength"), -1);
    EXPECT_THROW(reg.ReadInteger("Base"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("MaxTraceLength"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("Missing"), ERegistryException);
    EXPECT_TRUE(reg.ValueExists("base")); // names are case-insensitive
    EXPECT_FALSE(reg.ValueExists("Missing"));
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException); // read-only
    EXPECT_NE(Get(file()).find("\"Base\"=hex:00,00,00,00,00,80,3e,40"), std::string::npos);
    EXPECT_NE(Get(file()).find("\"MaxTraceLength\"=dword:ffffffff"), std::string::npos);
}

TEST_F(RegistryTest, MissingFileOrKeyCannotBeOpenedReadOnly) {
    TRegistry reg(file());
    EXPECT_FALSE(reg.OpenKeyReadOnly(Key));
    EXPECT_FALSE(reg.OpenKey(Key, false));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(RegistryTest, UnknownKeysAndValuesSurviveAWrite) {
    Put("Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\r\n"
        "\"Base\"=hex:00,00,00,00,00,00,49,40\r\n"
        "\"Comment\"=\"keep \\\"me\\\"\"\r\n"
        "\"Blob\"=hex(7):41,00,00,00\r\n"
        "\"Long\"=hex:01,02,\\\r\n  03,04\r\n"
        "\r\n[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\ORVAN_1234ABCD]\r\n"
        "\"X0\"=dword:00000178\r\n");
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(Key, true));
        EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 50.0);
        reg.WriteFloat("Base", 40.0);
        reg.WriteInteger("TargetType", 1);
    }
    std::string text = Get(file());
    EXPECT_NE(text.find("\"Comment\"=\"keep \\\"me\\\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Blob\"=hex(7):41,00,00,00"), std::string::npos);
    EXPECT_NE(text.find("\"Long\"=hex:01,02,03,04"), std::string::npos);
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key + "\\ORVAN_1234ABCD"));
    EXPECT_EQ(reg.ReadInteger("X0"), 0x178);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 40.0);
    EXPECT_EQ(reg.ReadInteger("TargetType"), 1);
    EXPECT_FALSE(QFile::exists(file() + ".bak"));
}

TEST_F(RegistryTest, UnreadableFileIsSetAsideBeforeItIsReplaced) {
    const std::string cases[] = {
        "garbage \x01\x02 not a registry file",
        // truncated in the middle of a value
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\n"
        "\"Base\"=hex:00,00,00,",
        "Windows Registry Editor Version 5.00\n\"Orphan\"=dword:00000001\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\n"
        "\"Base\"=dword:1\n"};
    for (const auto& garbage : cases) {
        Put(garbage);
        QFile::remove(file() + ".bak");
        {
            TRegistry reg(file());
            EXPECT_FALSE(reg.OpenKeyReadOnly(Key));
            ASSERT_TRUE(reg.OpenKey(Key, true));
            reg.WriteInteger("TargetType", 0);
        }
        EXPECT_EQ(Get(file() + ".bak"), garbage);
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
        EXPECT_EQ(reg.ReadInteger("TargetType"), 0);
    }
}

TEST_F(RegistryTest, NonFiniteDoublesRoundTripBitExactly) {
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteFloat("Nan", std::nan(""));
        reg.WriteFloat("Inf", -INFINITY);
    }
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_TRUE(std::isnan(reg.ReadFloat("Nan")));
    EXPECT_EQ(reg.ReadFloat("Inf"), -INFINITY);
}

TEST_F(RegistryTest, DefaultFileFollowsXdgConfigHome) {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(TRegistry::DefaultFileName(), file());
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TRegistry::DefaultFileName(), QDir::homePath() + "/.config/Orvan/Zr8.reg");
}

TEST_F(RegistryTest, OversizedFileIsNotReadInPartAndSetAsideWhole) {
    // Far beyond any settings file: reading only its head would drop the
    // per-sensor key at its end when the settings are written back.
    const std::string head = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\n"
                             "\"Base\"=hex:00,00,00,00,00,00,3e,40\n";
    std::string text = head;
    const std::string filler = "; padding padding padding padding padding padding padding\n";
    while (text.size() < 16 * 1024 * 1024)
        text += filler;
    text.resize(16 * 1024 * 1024);
    text.back() = '\n';
    text += "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\ORVAN_1234ABCD]\n\"X0\"=dword:00000178\n";
    Put(text);
    {
        TRegistry reg(file());
        EXPECT_FALSE(reg.OpenKeyReadOnly(Key)); // not read as if it ended early
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteInteger("TargetType", 1);
        EXPECT_TRUE(reg.CloseKey());
    }
    EXPECT_TRUE(Get(file() + ".bak") == text); // not printed when it fails: 16 MB
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_EQ(reg.ReadInteger("TargetType"), 1);
}

TEST_F(RegistryTest, FileThatCannotBeReadIsNeverReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string text = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\ORVAN_1234ABCD]\n"
                             "\"X0\"=dword:00000178\n";
    Put(text);
    QFile(file()).setPermissions(QFileDevice::WriteOwner);
    {
        TRegistry reg(file());
        if (reg.OpenKey(Key, true)) {
            reg.WriteInteger("TargetType", 1);
            EXPECT_FALSE(reg.CloseKey());
        }
    }
    QFile(file()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(Get(file()), text);
}

TEST_F(RegistryTest, OnlyValueDataContinuesOnTheNextLine) {
    // A hand-written comment ending like broken hex data must not swallow the
    // value below it (which the next write would then drop).
    Put("Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\n"
        "; geometry: base, radius, thickness,\\\n"
        "\"Base\"=hex:00,00,00,00,00,00,3e,40\n");
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 30.0);
}
