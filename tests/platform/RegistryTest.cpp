/*
 * Checks TRegistry, a keyed settings store kept as a text registry export, against real files in a
 * temporary folder. Each test writes values through TRegistry, reads the file back raw with Get,
 * and reopens it to compare values and types. Damaged, cut, oversized or unreadable files are
 * first planted with Put. Most tests close the writing TRegistry inside a block, so the save they
 * expect happens before the file is inspected. Backups are found by name pattern beside the file;
 * their count and bytes show whether anything was set aside.
 */
#include "platform/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Key path given to OpenKey; in the file it appears under the HKEY_CURRENT_USER root, as MainKey
// shows.
const std::string Key = "\\Software\\Orvan\\Zr8";

class RegistryTest : public ::testing::Test {
protected:
    // Removed with its contents when the fixture ends, so every test starts with no settings file
    // and no backups.
    QTemporaryDir dir;
    // The DefaultFileName test expects this same path when XDG_CONFIG_HOME points at the temporary
    // folder.
    QString file() const { return dir.path() + "/Orvan/Zr8.reg"; }

    // Writes the bytes exactly, embedded NULs included since the size is passed, and truncates any
    // earlier file. The subfolder is made first because QFile does not create directories.
    void Put(const std::string& text) {
        QDir().mkpath(dir.path() + "/Orvan");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    // An unopenable or missing file yields an empty string rather than a failure.
    std::string Get(const QString& name) const {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // The backups beside the file, oldest first.
    QStringList Backups() const {
        // Sorting by name gives age order because each name carries a zero-padded timestamp, as
        // the backup test's pattern checks.
        QStringList names =
            QDir(dir.path() + "/Orvan").entryList({"Zr8.reg.*.bak"}, QDir::Files, QDir::Name);
        // entryList returns bare names; Get needs full paths.
        for (QString& name : names)
            name = dir.path() + "/Orvan/" + name;
        return names;
    }
    // One full write cycle that creates the key if needed. The tests use it as the write that must
    // set aside an unreadable file and start a fresh one.
    void WriteOver(int32_t targetType) {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteInteger("TargetType", targetType);
        ASSERT_TRUE(reg.CloseKey());
    }
};

// Fragments for building files by hand, with LF endings; SensorKey is a subkey of MainKey.
const std::string Head = "Windows Registry Editor Version 5.00\n\n";
const std::string MainKey = "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\n";
const std::string SensorKey = "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\ORVAN_1234ABCD]\n";

} // namespace

// A float is stored as the hex bytes of its double and an integer as a dword, with -1 showing as
// ffffffff. Reading a value with the other type throws rather than converting.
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

// Neither read-only opening nor opening without create may bring the file into being.
TEST_F(RegistryTest, MissingFileOrKeyCannotBeOpenedReadOnly) {
    TRegistry reg(file());
    EXPECT_FALSE(reg.OpenKeyReadOnly(Key));
    EXPECT_FALSE(reg.OpenKey(Key, false));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(RegistryTest, UnknownKeysAndValuesSurviveAWrite) {
    // Planted with CRLF endings, an escaped quoted string, a typed hex value and a value continued
    // over a backslash line. The write must keep each one, the continued value rejoined on one
    // line.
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
    // The file parsed whole, so writing it needs no backup.
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(RegistryTest, FileThatIsNoRegistryExportIsSetAsideWhole) {
    // Three non-exports: plain text, binary with a leading NUL (length given so the NUL survives),
    // and a header with another version. Each is expected to be unreadable; the first write sets
    // it aside byte for byte and starts a fresh file.
    const std::string cases[] = {"garbage \x01\x02 not a registry file",
                                 std::string("\0\xff\x10"
                                             "binary",
                                             9),
                                 "Windows Registry Editor Version 4.00\n" + MainKey};
    for (const auto& garbage : cases) {
        Put(garbage);
        {
            TRegistry reg(file());
            EXPECT_FALSE(reg.OpenKeyReadOnly(Key));
        }
        WriteOver(0);
        ASSERT_FALSE(Backups().isEmpty());
        EXPECT_EQ(Get(Backups().last()), garbage);
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
        EXPECT_EQ(reg.ReadInteger("TargetType"), 0);
    }
    // One backup per case, since none overwrites another.
    EXPECT_EQ(Backups().size(), 3);
}

TEST_F(RegistryTest, MalformedLinesAreSkippedAndWrittenBackWhereTheyStood) {
    // A short dword in a sensor's calibration, a broken key line with a value
    // under it and a comment: the rest of the file reads and nothing is lost.
    const std::string text = Head + MainKey + "\"Base\"=hex:00,00,00,00,00,00,3e,40\n" + SensorKey +
                             "\"X0\"=dword:00000178\n"
                             "\"Y0\"=dword:f0\n"
                             "; hand-written note\n"
                             "\"Z0\"=dword:00000010\n"
                             "\n[HKEY_CURRENT_USER\\Software\\Other\n"
                             "\"Q\"=dword:00000001\n";
    Put(text);
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key + "\\ORVAN_1234ABCD"));
        EXPECT_EQ(reg.ReadInteger("X0"), 0x178);
        EXPECT_FALSE(reg.ValueExists("Y0")); // malformed: absent, not a wrong type
        EXPECT_EQ(reg.ReadInteger("Z0"), 0x10);
        EXPECT_FALSE(reg.ValueExists("Q")); // not moved under the key above the broken line
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
        EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 30.0);
    }
    // The write must keep the malformed lines where they stood and the stray key with its value,
    // so no backup is needed.
    WriteOver(1);
    const std::string written = Get(file());
    EXPECT_NE(written.find("\"X0\"=dword:00000178\n\"Y0\"=dword:f0\n; hand-written note\n\"Z0\""),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Other\n\"Q\"=dword:00000001\n"),
              std::string::npos)
        << written;
    EXPECT_TRUE(Backups().isEmpty()); // nothing was lost: no backup

    // Writing the malformed value puts its line in the malformed one's place.
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(Key + "\\ORVAN_1234ABCD", false));
        // The lower-case name matches Y0 because names are case-insensitive. The stored line takes
        // the name as written here.
        reg.WriteInteger("y0", 0x1e0);
    }
    const std::string rewritten = Get(file());
    EXPECT_NE(rewritten.find("\"X0\"=dword:00000178\n\"y0\"=dword:000001e0\n; hand-written note"),
              std::string::npos)
        << rewritten;
    EXPECT_EQ(rewritten.find("dword:f0"), std::string::npos);
}

TEST_F(RegistryTest, CutFileKeepsTheValuesBeforeTheCut) {
    // Each cut ends the file mid-value, also right after a continuation backslash or mid-name. The
    // cut value is ignored on reading and kept verbatim on writing, and the values appended after
    // it must not join it.
    const std::string before = Head + SensorKey + "\"X0\"=dword:00000178\n" + MainKey +
                               "\"Base\"=hex:00,00,00,00,00,00,3e,40\n";
    const std::string cuts[] = {"\"Radius\"=hex:00,00,00,", "\"Radius\"=hex:00,00,00,00,\\\n  00,",
                                "\"Radius\"=hex:00,00,\\", "\"MaxTraceLength\"=dword:000003",
                                "\"Thick"};
    for (const auto& cut : cuts) {
        Put(before + cut);
        QStringList old = Backups();
        {
            TRegistry reg(file());
            ASSERT_TRUE(reg.OpenKey(Key, false)) << cut;
            EXPECT_DOUBLE_EQ(reg.ReadFloat("Base"), 30.0);
            EXPECT_FALSE(reg.ValueExists("Radius"));
            reg.WriteInteger("TargetType", 1);
            reg.WriteFloat("Thickness", 5);
        }
        const std::string written = Get(file());
        EXPECT_NE(written.find(cut), std::string::npos) << written;
        // A cut file gets no backup, unlike a file that is no export at all.
        EXPECT_EQ(Backups(), old) << cut;
        // The values written after the cut line are not read as its continuation.
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
        EXPECT_EQ(reg.ReadInteger("TargetType"), 1) << written;
        EXPECT_EQ(reg.ReadFloat("Thickness"), 5) << written;
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key + "\\ORVAN_1234ABCD"));
        EXPECT_EQ(reg.ReadInteger("X0"), 0x178);
    }
}

TEST_F(RegistryTest, BackupsAreNeverOverwrittenAndTheTenNewestKept) {
    // Eleven non-exports give one backup each, and an explicit request adds a twelfth. Only the
    // ten newest stay, so kept[0] and kept[1] are gone and backups[i] holds kept[i + 2].
    std::vector<std::string> kept;
    for (int i = 0; i < 11; ++i) {
        kept.push_back("not a registry file, version " + std::to_string(i));
        Put(kept.back());
        WriteOver(i);
    }
    // A backup the caller asks for (its reading stopped early) counts among them;
    // it is made once, by the next write only.
    kept.push_back(Get(file()));
    {
        TRegistry reg(file());
        reg.BackUpOnNextWrite();
        ASSERT_TRUE(reg.OpenKey(Key, false));
        reg.WriteInteger("TargetType", 99);
        ASSERT_TRUE(reg.CloseKey());
        // A second write by the same object must not back up again.
        ASSERT_TRUE(reg.OpenKey(Key, false));
        reg.WriteInteger("TargetType", 100);
    }
    const QStringList backups = Backups();
    ASSERT_EQ(backups.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Get(backups[i]), kept[i + 2]) << i;
    // The expected name is the file name, a date-time stamp down to milliseconds, then .bak.
    EXPECT_TRUE(QFileInfo(backups[0])
                    .fileName()
                    .contains(QRegularExpression(R"(^Zr8\.reg\.\d{8}-\d{6}\.\d{3}\.bak$)")));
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
    // NaN never equals itself, so it is checked with isnan while infinity is compared exactly.
    EXPECT_TRUE(std::isnan(reg.ReadFloat("Nan")));
    EXPECT_EQ(reg.ReadFloat("Inf"), -INFINITY);
}

TEST_F(RegistryTest, DefaultFileFollowsXdgConfigHome) {
    // The variable is process-wide, so it is removed again. Without it, the path falls back to
    // .config under the home folder.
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
    // Exactly 16 MiB of text, ending on a newline, followed by a sensor key beyond that size. The
    // file must be refused whole, then backed up unchanged when written over.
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
    ASSERT_EQ(Backups().size(), 1);
    EXPECT_TRUE(Get(Backups()[0]) == text); // not printed when it fails: 16 MB
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_EQ(reg.ReadInteger("TargetType"), 1);
}

TEST_F(RegistryTest, FileThatCannotBeReadIsNeverReplaced) {
    // A folder at the file's path cannot be read by any user, root included.
    ASSERT_TRUE(QDir().mkpath(file()));
    QFile inside(file() + "/keep");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    TRegistry reg(file());
    EXPECT_FALSE(reg.OpenKeyReadOnly(Key));
    // Creating the key cannot be saved: the key is not left open for writing.
    EXPECT_FALSE(reg.OpenKey(Key, true));
    EXPECT_FALSE(reg.ValueExists("TargetType"));
    EXPECT_THROW(reg.WriteInteger("TargetType", 1), ERegistryException);
    // Closing a key that was never opened for writing is expected to report success.
    EXPECT_TRUE(reg.CloseKey());
    // The folder and its content must remain, with no backup taken.
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_TRUE(QFile::exists(file() + "/keep"));
    EXPECT_TRUE(Backups().isEmpty());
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
