/*
 * Tests TDeviceNotifier against socket files in a private device folder: the fixture points
 * XDG_RUNTIME_DIR at a fresh temporary directory, prepares the shared device folder under it, and
 * records each arrival, removal and problem as a short line in log. FindDevices reports present
 * sockets at once, which the first test shows by checking log right after the call. Later arrivals
 * and removals come through the TQueueDispatcher, so tests run them with PumpUntil and Settle on
 * the test thread. The last test checks the per-user fallback folder and its permission rule.
 */
#include "support/TTestDriverServer.h"
#include "transport/TDeviceFolder.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TUsbDeviceEnumerator.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// A second interface class, distinct from ZrSensorInterfaceClass, used to check that handlers are
// chosen per class.
const TGUID OtherClass = GuidFromString("{11111111-2222-3333-4444-555555555555}");

// A private XDG_RUNTIME_DIR, so the shared device folder is the test's own.
struct Notifier : ::testing::Test {
    // Temporary runtime directory, deleted with everything in it by TearDown.
    fs::path runtime;
    std::string folder;
    TQueueDispatcher dispatcher;
    std::vector<std::string> log;
    // Held by pointer so TearDown can destroy it before the folder is deleted.
    std::unique_ptr<TDeviceNotifier> notifier;

    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char name[] = "/tmp/zr8-runtime-XXXXXX";
        runtime = mkdtemp(name);
        // Must come before SharedDeviceFolder, which derives the folder from this variable;
        // without it the path falls back to /tmp/zr8-<uid>/devices, as the last test shows.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        folder = SharedDeviceFolder();
        std::string error;
        // A fatal failure here skips the test body.
        ASSERT_TRUE(PrepareDeviceFolder(folder, error)) << error;
        notifier = std::make_unique<TDeviceNotifier>(dispatcher);
        // Only the file name is logged and the int is ignored, so expected logs do not depend on
        // the random directory.
        notifier->OnProblem = [this](const std::string& p, int) { log.push_back("problem " + Name(p)); };
    }
    void TearDown() override {
        // The notifier is destroyed before remove_all deletes its socket files.
        notifier.reset();
        fs::remove_all(runtime);
    }
    static std::string Name(const std::string& path) { return fs::path(path).filename(); }
    // Arrivals log "+name" and removals "-name"; the arrival handler also checks that it receives
    // the class it was registered for.
    void Register() {
        ASSERT_TRUE(notifier->AddInterface(
            ZrSensorInterfaceClass,
            [this](TDeviceNotifier*, const TGUID& g, const std::string& p) {
                EXPECT_EQ(g, ZrSensorInterfaceClass);
                log.push_back("+" + Name(p));
            },
            [this](TDeviceNotifier*, const TGUID&, const std::string& p) {
                log.push_back("-" + Name(p));
            }));
    }
    std::string Path(const std::string& name) { return folder + "/" + name; }
    // Runs the main thread's calls until the log has n lines (or 5 s pass).
    bool PumpUntil(size_t n) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (log.size() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            dispatcher.ProcessPending();
            // Returns false instead of waiting forever, so callers can ASSERT on a missing
            // notification; the 1 ms sleep keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Runs the main thread a little longer: nothing more may arrive.
    void Settle() {
        // About 50 rounds of 2 ms, roughly 100 ms in all; used before an exact log comparison so
        // that a late, unwanted notification would show up.
        for (int i = 0; i < 50; ++i) {
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// A device source of another class, driven by the test.
class TFakeSource : public TDeviceSource {
public:
    // Keeps the sink so the test can report changes by hand through other->sink.Changed; 0 is
    // returned as success.
    int Start(TSink Sink) override {
        sink = std::move(Sink);
        return 0;
    }
    // Lists nothing, so FindDevices finds no device of this source.
    void Enumerate(const TGUID&, std::vector<std::string>&, std::vector<TProblem>&) override {}
    TSink sink;
};

using TLog = std::vector<std::string>;

} // namespace

TEST_F(Notifier, PresentDevicesAreReportedInOrderAndAStaleSocketOnceAndSkipped) {
    // b is created before a, yet a is reported first: arrivals follow name order, not creation
    // order.
    TTestDriverServer b(Path("b.sock")), a(Path("a.sock"));
    {
        TTestDriverServer stale(Path("ab-stale.sock"));
        stale.HangUp(); // killed: its file stays
    }
    Register();
    notifier->FindDevices();
    // The problem comes before both arrivals even though "ab-stale.sock" sorts between "a.sock"
    // and "b.sock".
    EXPECT_EQ(log, (TLog{"problem ab-stale.sock", "+a.sock", "+b.sock"}));
    log.clear();
    notifier->FindDevices();
    EXPECT_EQ(log, (TLog{"+a.sock", "+b.sock"})); // reported once
    // The stale socket is not listed, so only the two live servers count.
    TUsbDeviceEnumerator list(ZrSensorInterfaceClass);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Devices(1).Path(), Path("b.sock"));
    EXPECT_EQ(list.Devices(1).Index(), 2); // its place among the interfaces
    // Nothing of the other class exists in the folder.
    EXPECT_EQ(TUsbDeviceEnumerator(OtherClass).Count(), 0u);
}

TEST_F(Notifier, ArrivalWhenASocketAppearsRemovalWhenItGoes) {
    Register();
    notifier->FindDevices();
    // The folder is empty, so the scan reports nothing.
    EXPECT_TRUE(log.empty());
    auto server = std::make_unique<TTestDriverServer>(Path("s.sock"));
    ASSERT_TRUE(PumpUntil(1));
    // Removing the file while the server still runs is enough for a removal.
    server->Unlink();
    ASSERT_TRUE(PumpUntil(2));
    // Destroying the server afterwards must not add a second removal, which Settle gives time to
    // show.
    server.reset();
    Settle();
    EXPECT_EQ(log, (TLog{"+s.sock", "-s.sock"}));
}

TEST_F(Notifier, AServerKilledWithSigkillIsARemovalAndItsSuccessorIsFound) {
    Register();
    // The server lives in a child process so that it can be killed without running any cleanup.
    pid_t child = fork();
    if (child == 0) {
        TTestDriverServer server(Path("killed.sock"), false);
        server.Loop();
        // _exit skips atexit handlers and static destructors, so the child does not run the test
        // framework's exit code.
        _exit(0);
    }
    ASSERT_TRUE(PumpUntil(1));
    kill(child, SIGKILL);
    // Reaps the child so the kill has surely taken effect before waiting for the removal.
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_TRUE(fs::exists(Path("killed.sock"))); // the file stays behind
    TTestDriverServer again(Path("killed.sock")); // removes the stale file, binds anew
    ASSERT_TRUE(PumpUntil(3));
    Settle();
    EXPECT_EQ(log, (TLog{"+killed.sock", "-killed.sock", "+killed.sock"}));
}

// The arrival handler itself pumps the dispatcher: while it runs, second.sock appears and an
// arrival of the other class is pushed through the fake source. The expected log has no
// "+second.sock", even after the handler returns and Settle runs, while "+other-device" does
// arrive.
TEST_F(Notifier, SecondArrivalWhileAHandlerRunsIsDroppedOtherClassesStillArrive) {
    auto fake = std::make_unique<TFakeSource>();
    TFakeSource* other = fake.get();
    ASSERT_TRUE(notifier->AddSource(std::move(fake)));
    std::unique_ptr<TTestDriverServer> second;
    ASSERT_TRUE(notifier->AddInterface(
        ZrSensorInterfaceClass,
        [&](TDeviceNotifier*, const TGUID&, const std::string& p) {
            log.push_back("+" + Name(p));
            // Guards against logging again if the handler is entered a second time.
            if (second) return;
            // A modal loop inside the handler: more arrivals come in.
            second = std::make_unique<TTestDriverServer>(Path("second.sock"));
            other->sink.Changed(true, OtherClass, "other-device");
            Settle();
        },
        nullptr));
    ASSERT_TRUE(notifier->AddInterface(
        OtherClass,
        [&](TDeviceNotifier*, const TGUID&, const std::string& p) { log.push_back("+" + p); },
        nullptr));
    TTestDriverServer first(Path("first.sock"));
    ASSERT_TRUE(PumpUntil(2));
    Settle();
    EXPECT_EQ(log, (TLog{"+first.sock", "+other-device"}));
}

TEST_F(Notifier, UnregisteredClassCallsNothingAndAThrowingHandlerClearsItsFlag) {
    int calls = 0;
    ASSERT_TRUE(notifier->AddInterface(
        OtherClass, [&](TDeviceNotifier*, const TGUID&, const std::string&) { ++calls; }, nullptr));
    {
        TTestDriverServer unseen(Path("unseen.sock"));
        Settle();
    }
    // The sensor socket is of ZrSensorInterfaceClass, so the OtherClass handler is never called,
    // neither by the scan nor by notifications.
    notifier->FindDevices();
    EXPECT_EQ(calls, 0);

    // A second notifier on the same dispatcher, registered through OnInsertDefault.
    TDeviceNotifier throwing(dispatcher);
    throwing.OnInsertDefault = [&](TDeviceNotifier*, const TGUID&, const std::string& p) {
        log.push_back("+" + Name(p));
        throw std::runtime_error("handler failed");
    };
    ASSERT_TRUE(throwing.AddInterface(ZrSensorInterfaceClass));
    throwing.OnInsertDefault = nullptr; // the record keeps the handler it was given
    TTestDriverServer one(Path("one.sock"));
    ASSERT_TRUE(PumpUntil(1));
    TTestDriverServer two(Path("two.sock"));
    // two.sock is still reported after one.sock's handler threw, so the throw does not leave the
    // notifier stuck in a running handler.
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_EQ(log, (TLog{"+one.sock", "+two.sock"}));
}

TEST(DeviceFolder, PerUserFallbackMustBeAPrivateFolderOfTheUser) {
    // The variable is saved and restored so later tests in the same process see it unchanged.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string keep = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    const std::string base = "/tmp/zr8-" + std::to_string(getuid());
    EXPECT_EQ(SharedDeviceFolder(), base + "/devices");
    // Records whether the base folder was there before, so the test only deletes a folder it
    // created.
    const bool existed = fs::exists(base);
    std::string error;
    ASSERT_TRUE(PrepareDeviceFolder(SharedDeviceFolder(), error)) << error;
    struct stat st{};
    ASSERT_EQ(stat(base.c_str(), &st), 0);
    // Prepared with owner-only access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(base.c_str(), 0755); // others may enter: not used
    EXPECT_FALSE(PrepareDeviceFolder(SharedDeviceFolder(), error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos);
    chmod(base.c_str(), 0700);
    if (!existed) fs::remove_all(base);
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}
