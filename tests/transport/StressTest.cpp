// 1000 arrivals and removals of devices while another device is open and
// streaming: nothing may crash, leak or race (the sanitizer builds run it), every
// device's reports alternate arrival and removal, and the stream goes on.
#include "support/TTestDriverServer.h"
#include "transport/TCustomUsbDevice.h"
#include "transport/TDeviceFolder.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

TEST(TransportStress, ThousandArrivalsAndRemovalsWhileADeviceStreams) {
    // mkdtemp rewrites the template in place, so it must be a writable array.
    char name[] = "/tmp/zr8-stress-XXXXXX";
    fs::path runtime = mkdtemp(name);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string folder = SharedDeviceFolder();
    std::string error;
    ASSERT_TRUE(PrepareDeviceFolder(folder, error)) << error;
    // Timed to the end of the block, including all teardown inside it.
    auto start = std::chrono::steady_clock::now();
    {
        TQueueDispatcher dispatcher;
        TTestDriverServer sensor(folder + "/sensor.sock");
        // Every request is answered as done, so each VendorRequest below is expected to succeed.
        sensor.OnRequest = [](const DriverDevice::TRequest&) {
            return DriverDevice::EncodeReply(DriverDevice::StatusDone);
        };
        TCustomUsbDevice device(sensor.Path(), dispatcher);
        size_t packets = 0;
        device.OnData = [&](TCustomUsbDevice*, const void*, uint32_t, uint8_t) { ++packets; };
        ASSERT_TRUE(device.Open());

        // outOfTurn counts an arrival after an arrival, and a removal whose path has no arrival
        // before it, including a path never seen, since a new map entry is empty.
        std::map<std::string, std::string> last; // path → "+" or "-"
        int arrivals = 0, removals = 0, outOfTurn = 0;
        TDeviceNotifier notifier(dispatcher);
        notifier.OnProblem = [](const std::string&, int) {};
        ASSERT_TRUE(notifier.AddInterface(
            ZrSensorInterfaceClass,
            [&](TDeviceNotifier*, const TGUID&, const std::string& p) {
                if (last[p] == "+") ++outOfTurn;
                last[p] = "+";
                ++arrivals;
            },
            [&](TDeviceNotifier*, const TGUID&, const std::string& p) {
                if (last[p] != "+") ++outOfTurn;
                last[p] = "-";
                ++removals;
            }));
        // This reports the sensor, so arrivals starts at 1.
        notifier.FindDevices(); // the streaming sensor itself

        std::atomic<bool> streaming{true};
        // Sends eight 64-byte records about every millisecond, on its own thread, while the main
        // thread runs the churn and pumps the dispatcher.
        std::thread stream([&] {
            std::vector<uint8_t> message;
            uint8_t payload[64] = {};
            for (int i = 0; i < 8; ++i)
                DriverDevice::AppendRecord(message, 0x44, payload, sizeof payload);
            while (streaming) {
                sensor.SendData(message);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Pumps for at most 20 s and returns the final test of done, so a timeout shows as false.
        auto pumpUntil = [&](auto done) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < end) {
                dispatcher.ProcessPending();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return done();
        };
        int blinks = 0;
        for (int i = 0; i < 1000; ++i) {
            {
                // Seven names are reused in turn, so the same path arrives and is removed many
                // times.
                TTestDriverServer churn(folder + "/churn" + std::to_string(i % 7) + ".sock", false);
                // Expected arrivals: the sensor, the i earlier churn servers, this one and every
                // blink seen; at i = 0 with no blinks, 2.
                ASSERT_TRUE(pumpUntil([&] { return arrivals >= i + 2 + blinks; })) << i;
                if (i % 2 == 0) churn.Unlink(); // a clean exit; otherwise a kill
            }
            if (i % 10 == 0) {
                // A device that vanishes at once: it may be seen or not, never half.
                TTestDriverServer blink(folder + "/blink.sock", false);
                blink.Unlink();
                dispatcher.ProcessPending();
                // Any arrival beyond the sensor and churn count came from a blink, so blinks stays
                // cumulative.
                blinks = arrivals - (i + 2);
            }
            if (i % 5 == 0) {
                // Every fifth round a request checks that the open device still answers during the
                // churn.
                ASSERT_TRUE(device.VendorRequest(1, 0, 0)) << i;
            }
        }
        // Every file goes; then every device must be reported removed.
        for (int k = 0; k < 7; ++k)
            fs::remove(folder + "/churn" + std::to_string(k) + ".sock");
        fs::remove(folder + "/blink.sock");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // True once every path except the sensor's last reported a removal.
        auto settled = [&] {
            for (auto& [p, s] : last)
                if (p != sensor.Path() && s != "-") return false;
            return true;
        };
        while (!settled() && std::chrono::steady_clock::now() < end) {
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        streaming = false;
        // The thread uses sensor and streaming by reference, so it must end before they go out of
        // scope.
        stream.join();
        dispatcher.ProcessPending();
        EXPECT_TRUE(settled());
        EXPECT_EQ(outOfTurn, 0);
        // Every removal matched an arrival, and only the sensor has no removal.
        EXPECT_EQ(arrivals, removals + 1); // the sensor stays
        // At least the sensor plus the 1000 churn servers arrived; blinks may add more.
        EXPECT_GE(arrivals, 1001);
        EXPECT_GT(packets, 0u);
        EXPECT_FALSE(device.Gone());
        EXPECT_TRUE(device.VendorRequest(1, 0, 0));
        std::printf("churn: %d arrivals, %d removals, %zu data packets\n", arrivals, removals,
                    packets);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("stress run: %lld ms\n", (long long)ms.count());
    fs::remove_all(runtime);
}
