// The USB ids the program looks for, extended from the settings file, and the
// message for a sensor that cannot be opened.
// GLib's headers (umockdev) come before Qt's, whose "signals" macro breaks them.
#include "support/TUsbTestbed.h"

#include "app/TSettings.h"
#include "app/UsbSensorIds.h"
#include "platform/TRegistry.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

struct UsbSensorIds : ::testing::Test {
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/Zr8.reg"; }
    void Write(const char* text) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(UsbSensorIds, DwordsOfTheSubkeyExtendTheTable) {
    Write("Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\r\n"
          "\"Base\"=dword:00000032\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\UsbIds]\r\n"
          "\"Sensor 2\"=dword:12345678\r\n"
          "\"Name\"=\"not an id\"\r\n"
          "\"Short\"=dword:12\r\n"           // malformed: absent
          "\"NoProduct\"=dword:abcd0000\r\n" // names no device
          "\"Again\"=dword:2f1e0019\r\n"     // already in the table
          "\"Sensor 3\"=dword:0000ffff\r\n"
          "\"Sensor 4\"=dword:0A0B0C0D\r\n");
    TRegistry reg(file());
    ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::Key));
    std::vector<TUsbId> expected = SensorUsbIdTable;
    expected.push_back({0x1234, 0x5678});
    expected.push_back({0x0A0B, 0x0C0D});
    EXPECT_EQ(ReadUsbIds(reg), expected);
    // The caller's open key is left alone.
    EXPECT_EQ(reg.ReadInteger("Base"), 50);
}

TEST_F(UsbSensorIds, WithoutTheSubkeyTheTableAlone) {
    TRegistry reg(file());
    EXPECT_EQ(ReadUsbIds(reg), SensorUsbIdTable);
    Write("Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8]\r\n\"Base\"=dword:00000032\r\n");
    TRegistry again(file());
    EXPECT_EQ(ReadUsbIds(again), SensorUsbIdTable);
}

// A sensor with ids of its own is found once the settings name them.
TEST_F(UsbSensorIds, TheNotifierFindsASensorAddedInTheSettings) {
    if (!TUsbTestbed::Preloaded()) GTEST_SKIP() << "umockdev's preload library is not loaded";
    Write("Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Orvan\\Zr8\\UsbIds]\r\n"
          "\"Mine\"=dword:12345678\r\n");
    TFakeUsbSensor sensor;
    sensor.Vendor = 0x1234;
    sensor.Product = 0x5678;
    sensor.Port = 3;
    TUsbTestbed bed;
    ASSERT_TRUE(bed.Add(sensor, false));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    TQueueDispatcher dispatcher;
    std::vector<std::string> found;
    {
        TDeviceNotifier notifier(dispatcher);
        TRegistry reg(file());
        ASSERT_TRUE(AddUsbSensorSource(notifier, dispatcher, reg));
        ASSERT_TRUE(notifier.AddInterface(
            ZrSensorInterfaceClass,
            [&](TDeviceNotifier*, const TGUID&, const std::string& p) { found.push_back(p); },
            nullptr));
        notifier.FindDevices();
    }
    EXPECT_EQ(found, std::vector<std::string>{"usb:1-3"});
}

TEST(SensorOpenFailure, PermissionsPointToTheUdevStep) {
    std::string denied = SensorOpenFailureText("usb:1-2", EACCES);
    EXPECT_NE(denied.find("usb:1-2"), std::string::npos);
    EXPECT_NE(denied.find("нет прав"), std::string::npos);
    EXPECT_NE(denied.find("udev"), std::string::npos);
    EXPECT_NE(denied.find("README.md"), std::string::npos);
    std::string busy = SensorOpenFailureText("usb:1-2", EBUSY);
    EXPECT_NE(busy.find("занят"), std::string::npos);
    EXPECT_EQ(busy.find("udev"), std::string::npos);
    EXPECT_EQ(SensorOpenFailureText("/run/zr8/a.sock", EACCES).find("udev"), std::string::npos);
    EXPECT_NE(SensorOpenFailureText("usb:1-2", EIO).find("ошибка 5"), std::string::npos);
}

} // namespace
