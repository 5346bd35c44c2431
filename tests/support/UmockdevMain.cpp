// main of the test programs that fake USB devices with umockdev: it works through
// a preload library, so without it the program runs itself again with it (and
// with ASan's link-order check off, which the preload breaks, and ThreadSanitizer
// told about umockdev's own races). Should that fail, the tests skip.
#include "support/TUsbTestbed.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (!TUsbTestbed::Preloaded() && !std::getenv("ZR8_UMOCKDEV_TRIED")) {
        setenv("ZR8_UMOCKDEV_TRIED", "1", 1);
        std::string preload = "libumockdev-preload.so.0";
        if (const char* old = std::getenv("LD_PRELOAD")) preload += std::string(":") + old;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        std::string asan = "verify_asan_link_order=0";
        if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        // Races inside umockdev itself are not ours to find.
        if (const char* source = std::getenv("ZR8_SOURCE_DIR")) {
            std::string tsan = std::string("suppressions=") + source + "/tests/tsan-umockdev.supp";
            if (const char* old = std::getenv("TSAN_OPTIONS")) tsan = std::string(old) + " " + tsan;
            setenv("TSAN_OPTIONS", tsan.c_str(), 1);
        }
        execv("/proc/self/exe", argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
