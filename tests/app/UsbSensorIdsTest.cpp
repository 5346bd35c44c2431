// The USB ids the program looks for, extended from the settings file, and the
// message for a sensor that cannot be opened.
// GLib's headers (umockdev) come before Qt's, whose "signals" macro breaks them.
#include "support/TUsbTestbed.h"

#include "app/TForm1.h"
#include "app/TSettings.h"
#include "app/UsbSensorIds.h"
#include "platform/TRegistry.h"
#include "sensor/TZRUsb.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The window reports a sensor it cannot open, once, with the cause: busy (its
// interface claimed by another program) and, where the test does not run as root,
// a device file without access, which points to the udev step.
TEST_F(UsbSensorIds, TheWindowSaysWhyASensorCannotBeOpened) {
    if (!TUsbTestbed::Preloaded()) GTEST_SKIP() << "umockdev's preload library is not loaded";
    static int argc = 1;
    static char name[] = "test_app_usb";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    struct Case {
        int error;
        const char* cause;
        bool udev;
    };
    std::vector<Case> cases = {{EBUSY, "занят другой программой", false}};
    if (geteuid() != 0) cases.push_back({EACCES, "нет прав", true});
    for (const Case& c : cases) {
        TFakeUsbSensor sensor;
        TUsbTestbed bed;
        ASSERT_TRUE(bed.Add(sensor, false));
        if (c.error == EBUSY)
            sensor.SetClaimError(EBUSY);
        else
            ASSERT_EQ(chmod(bed.NodeFile(sensor).c_str(), 0), 0);
        TForm1 form(file()); // finds the sensor present at start
        EXPECT_FALSE(form.Sensor().Connected());
        QCoreApplication::processEvents();
        ASSERT_NE(form.Message(), nullptr) << c.cause;
        QString text = form.Message()->text();
        EXPECT_TRUE(text.contains("usb:1-1")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
        EXPECT_EQ(text.contains("udev"), c.udev) << text.toStdString();
        form.Message()->close();
    }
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
