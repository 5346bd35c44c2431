#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// Skipped tests return this code; CTest shows them as skipped, not passed.
constexpr int SkipCode = 77;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((!platform || !*platform) && (!display || !*display)) {
        std::fprintf(stderr, "no X display: window tests skipped (run them under xvfb-run)\n");
        return SkipCode;
    }
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A program whose tests all skipped (a window test off X) tested nothing.
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0 && unit->successful_test_count() == 0)
        return SkipCode;
    return result;
}
