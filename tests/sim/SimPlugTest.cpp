// zr8-sensor-sim as its own process: starting it plugs a sensor in, SIGTERM
// and SIGKILL unplug it, and a new start after SIGKILL replaces the stale socket.
#include "SimClient.h"
#include "transport/TDeviceFolder.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Runs the built simulator as a child process and records, in log, each arrival as "+path" and
// each removal as "-path" reported by a TDeviceNotifier watching the sensor interface class. The
// runtime folder is private to the fixture and is removed with it.
struct Plug : ::testing::Test {
    TSimTempDir runtime;
    TQueueDispatcher dispatcher;
    std::unique_ptr<TDeviceNotifier> notifier;
    std::vector<std::string> log;
    std::string program;

    void SetUp() override {
        const char* bin = std::getenv("ZR8_BINARY_DIR");
        // The program to spawn is found through this variable, so without it the test cannot run.
        if (!bin) GTEST_SKIP() << "ZR8_BINARY_DIR is not set";
        program = std::string(bin) + "/sim/zr8-sensor-sim";
        // Set before any fork, so every spawned simulator inherits the private folder.
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        notifier = std::make_unique<TDeviceNotifier>(dispatcher);
        notifier->OnProblem = [](const std::string&, int) {};
        notifier->AddInterface(
            ZrSensorInterfaceClass,
            [this](TDeviceNotifier*, const TGUID&, const std::string& p) {
                log.push_back("+" + p);
            },
            [this](TDeviceNotifier*, const TGUID&, const std::string& p) {
                log.push_back("-" + p);
            });
        notifier->FindDevices();
    }
    pid_t Spawn() {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child reads nothing and sends no error output to the test's console; stdout
            // stays shared.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), "--preset", "zr18", nullptr);
            // Reached only when exec fails, in which case the parent times out in PumpUntil.
            _exit(127);
        }
        return pid;
    }
    // The handlers run when the dispatcher processes pending work, so it is pumped every 2 ms
    // until log holds n entries or 10 s have passed.
    bool PumpUntil(size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log.size() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

bool Exists(const std::string& path) {
    struct stat st;
    // Uses lstat, so the socket file itself counts, without following a link.
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(Plug, StartTermKillAndRestartEachReachTheNotifier) {
    // Each step below adds one log entry, so PumpUntil waits for the counts 1 to 6 in order.
    const std::string socket = SharedDeviceFolder() + "/zr8-sim-zr18.sock";
    pid_t sim = Spawn();
    ASSERT_TRUE(PumpUntil(1)) << "arrival on start";
    EXPECT_EQ(log.back(), "+" + socket);

    kill(sim, SIGTERM);
    int status = 0;
    waitpid(sim, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(PumpUntil(2)) << "removal on SIGTERM";
    EXPECT_EQ(log.back(), "-" + socket);
    EXPECT_FALSE(Exists(socket)) << "a normal exit removes the socket";

    sim = Spawn();
    ASSERT_TRUE(PumpUntil(3)) << "arrival on the second start";
    kill(sim, SIGKILL);
    waitpid(sim, &status, 0);
    ASSERT_TRUE(PumpUntil(4)) << "removal on SIGKILL";
    EXPECT_EQ(log.back(), "-" + socket);
    // A killed server leaves its file behind, yet the notifier must still report the removal.
    EXPECT_TRUE(Exists(socket)) << "a killed server leaves its file";

    sim = Spawn();
    ASSERT_TRUE(PumpUntil(5)) << "arrival after the stale socket was replaced";
    EXPECT_EQ(log.back(), "+" + socket);
    uint32_t answer, id;
    // Role 1 with session 0; a status of 0 shows that the new server answers on the replaced
    // socket.
    const int control = SimOpen(socket, 1, 0, answer, id);
    EXPECT_EQ(answer, 0u);
    close(control);
    kill(sim, SIGINT);
    waitpid(sim, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(PumpUntil(6));
}

// Steering through the --control socket, and the ground truth in --truth.
TEST_F(Plug, ControlSocketSteersAndTruthLogRecordsEveryFrame) {
    const std::string control = runtime.path + "/sim.ctl", truth = runtime.path + "/truth.jsonl";
    const pid_t sim = fork();
    if (sim == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), "--preset", "zr19", "--control", control.c_str(),
              "--truth", truth.c_str(), "--unpaced", nullptr);
        _exit(127);
    }
    ASSERT_TRUE(PumpUntil(1));
    // The arrival entry, without its leading '+', is the device socket path.
    const std::string socket = log.back().substr(1);

    const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, control.c_str(), control.size() + 1);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto say = [&](const std::string& line) {
        const std::string m = line + "\n";
        EXPECT_EQ(write(c, m.data(), m.size()), ssize_t(m.size()));
        std::string reply;
        char ch;
        // Replies are single lines, read one byte at a time up to the newline.
        while (read(c, &ch, 1) == 1 && ch != '\n')
            reply += ch;
        return reply;
    };
    // rfind at position 0 tests that the reply begins with this text.
    EXPECT_EQ(say("status").rfind("ok preset=zr19 started=0", 0), 0u);
    EXPECT_EQ(say("bogus"), "error: unknown command bogus");
    EXPECT_EQ(say("path 0:12.5,-3"), "ok");

    uint32_t status, id;
    const int ctl = SimOpen(socket, 1, 0, status, id);
    // Role 2 joins the control connection's session. id is copied in as the session before SimOpen
    // overwrites it.
    const int data = SimOpen(socket, 2, id, status, id);
    // Request 128 starts the sensor so that frames reach the data connection, and twenty of them
    // are read.
    SimRequest(ctl, SimVendorMessage(128, 0, 0, 0));
    for (int i = 0; i < 20; ++i)
        SimRecv(data);
    close(ctl);
    close(data);
    close(c);
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);

    std::ifstream in(truth);
    std::string line;
    int frames = 0;
    while (std::getline(in, line)) {
        // The lines carry consecutive frame indices from 0, and each one holds the position 12.5,
        // -3 set by the path command.
        EXPECT_NE(line.find("\"index\":" + std::to_string(frames) + ","), std::string::npos)
            << line;
        EXPECT_NE(line.find("\"x\":12.5,\"y\":-3.0"), std::string::npos) << line;
        ++frames;
    }
    EXPECT_GE(frames, 20);
}
