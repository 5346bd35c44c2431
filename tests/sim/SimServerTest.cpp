/*
 * Exercises the simulator's socket server through the SimClient helpers. Each test starts a
 * TSimRunner in a temporary folder through the Served fixture, then opens connections whose hello
 * names a role and, for a data connection, the id of a control session. The tests check the
 * statuses in the hello replies, the answers to control and vendor requests, and the record stream
 * on the data connection. They also check recovery from malformed messages, and how a stale socket
 * file and a second runner are treated. Start must run before SocketPath is used, because sim
 * stays null until then.
 */
#include "SimClient.h"
#include "sim/TSimRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Served : ::testing::Test {
    TSimTempDir dir;
    std::unique_ptr<TSimRunner> sim;
    // The defaults are the "zr19" preset and a paced stream; only the unpaced stream test
    // overrides both.
    void Start(const std::string& preset = "zr19", bool paced = true) {
        TSimRunner::TOptions o;
        o.Preset = preset;
        o.Folder = dir.path;
        o.Paced = paced;
        sim = std::make_unique<TSimRunner>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
};

// True whenever stat succeeds, so a file of any kind counts, including a socket file.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(Served, HelloRolesBusyAndBadHello) {
    Start();
    uint32_t status, id;
    // Role 1 is a control session; the reply's status is 0 on success and id is the session id
    // that data connections must quote.
    const int control = SimOpen(sim->SocketPath(), 1, 0, status, id);
    EXPECT_EQ(status, 0u);
    EXPECT_NE(id, 0u);
    uint32_t s2, id2;
    const int second = SimOpen(sim->SocketPath(), 1, 0, s2, id2);
    EXPECT_EQ(s2, 1u) << "a second control session is busy";
    // An empty receive means the server closed the connection after refusing it.
    EXPECT_TRUE(SimRecv(second, 1000).empty()) << "and then closed";
    const int watch = SimOpen(sim->SocketPath(), 3, 0, s2, id2);
    EXPECT_EQ(s2, 0u) << "watchers never make the device busy";
    // id + 1 names no open control session, so this data hello is refused with status 2 rather
    // than reported busy.
    const int wrongData = SimOpen(sim->SocketPath(), 2, id + 1, s2, id2);
    EXPECT_EQ(s2, 2u) << "data with another session id";
    // The same hello as a valid one, with its first byte overwritten, is refused with status 2.
    const int badMagic = SimConnect(sim->SocketPath());
    std::vector<uint8_t> hello = SimHello(1);
    hello[0] = 'X';
    SimSend(badMagic, hello);
    EXPECT_EQ(SimParseReply(SimRecv(badMagic)).status, 2u);
    // A data connection quoting the live session id is still accepted after all the refused
    // hellos.
    const int data = SimOpen(sim->SocketPath(), 2, id, s2, id2);
    EXPECT_EQ(s2, 0u);
    for (int fd : {control, second, watch, wrongData, badMagic, data})
        close(fd);
}

TEST_F(Served, ControlCodesAndStreamingSession) {
    Start();
    uint32_t status, id;
    const int control = SimOpen(sim->SocketPath(), 1, 0, status, id);
    const int data = SimOpen(sim->SocketPath(), 2, id, status, id);
    ASSERT_EQ(status, 0u);

    // In these requests the reply carries exactly as many data bytes as the length argument asked
    // for: 2 here and 18 below.
    TSimReplyMsg r = SimRequest(control, SimControlMessage(0x222204, 2, {}));
    ASSERT_EQ(r.status, 0u);
    ASSERT_EQ(r.data.size(), 2u);
    EXPECT_GT(SimGet16(r.data.data()), 0x216) << "the log and descriptor codes exist";
    r = SimRequest(control, SimControlMessage(0x222208, 18, {}));
    ASSERT_EQ(r.data.size(), 18u);
    EXPECT_EQ(r.data[0], 18);
    EXPECT_EQ(r.data[1], 1);
    // An unknown code gets status 2, while 0x222220 is accepted with no data at all.
    EXPECT_EQ(SimRequest(control, SimControlMessage(0x222300, 0, {})).status, 2u);
    EXPECT_EQ(SimRequest(control, SimControlMessage(0x222220, 0, {})).status, 0u);

    r = SimRequest(control, SimVendorMessage(64, 0, 0, 8));
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.data.size(), 8u);
    // Vendor request 128 comes before any records are read in both streaming tests, and the next
    // session below gets no stream without it.
    ASSERT_EQ(SimRequest(control, SimVendorMessage(128, 0, 0, 0)).status, 0u);

    // Frames: records of type 0x44, each one transfer led by its chunk index.
    const std::vector<uint8_t> m = SimRecv(data);
    // Each record starts with the chunk index byte, so a 45-byte record is that byte plus a
    // 44-byte header carried in one transfer.
    const auto records = SimRecords(m);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0][0], 0) << "a frame starts with chunk index 0";
    EXPECT_EQ(records[0].size(), 1u + 44u) << "protocol 19 header in one transfer";

    // The driver log now tells of the requests.
    r = SimRequest(control, SimControlMessage(0x222214, 8, {}));
    ASSERT_EQ(r.status, 0u);
    // A nonzero first 32-bit value shows that the requests sent so far were logged.
    EXPECT_GT(SimGet32(r.data.data()), 0u);

    // The session ends with its control connection: the data connection is
    // closed, the stream stops, and the next client is served.
    close(control);
    // Drains whatever the stream still delivers until a receive comes back empty; the 1000-read
    // bound keeps a stream that never stops from hanging the test.
    for (int i = 0; i < 1000 && !SimRecv(data, 2000).empty(); ++i) {
    }
    EXPECT_TRUE(SimRecv(data, 200).empty());
    close(data);
    // A new control session is accepted only once the previous one has released the device.
    const int next = SimOpen(sim->SocketPath(), 1, 0, status, id);
    EXPECT_EQ(status, 0u);
    const int nextData = SimOpen(sim->SocketPath(), 2, id, status, id);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(SimRecv(nextData, 300).empty()) << "not started in the new session";
    close(next);
    close(nextData);
}

TEST_F(Served, MalformedControlMessagesNeverStopTheServer) {
    Start();
    uint32_t status, id;
    int control = SimOpen(sim->SocketPath(), 1, 0, status, id);
    // The control connection stays open after a status-1 reply, so the next malformed request goes
    // over the same descriptor.
    EXPECT_EQ(SimRequest(control, {1, 2, 3}).status, 1u) << "shorter than a request";
    // wLength that disagrees with the data present
    std::vector<uint8_t> bad = SimVendorMessage(186, 5, 1, 0);
    bad[14] = 4;
    EXPECT_EQ(SimRequest(control, bad).status, 1u);
    // Larger than any request: a protocol error that ends the session.
    std::vector<uint8_t> huge(8 + 8 + 65535 + 10, 0);
    SimSend(control, huge);
    EXPECT_TRUE(SimRecv(control, 2000).empty());
    close(control);
    // Reopening with status 0 shows that the failed session was torn down and no longer holds the
    // device busy.
    control = SimOpen(sim->SocketPath(), 1, 0, status, id);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(SimRequest(control, SimVendorMessage(240, 0, 0, 0)).status, 0u);
    close(control);
}

TEST_F(Served, StaleSocketIsReplacedLiveOneIsNot) {
    // A socket file nobody serves, as a killed simulator leaves it.
    const std::string path = dir.path + "/zr8-sim.sock";
    {
        // Binding creates the socket file and closing the descriptor leaves it on disk with no
        // listener, as a killed process would.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copies the terminating zero as well; the path must fit within sun_path.
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(fd);
    }
    ASSERT_TRUE(Exists(path));
    Start();
    // The runner takes over the stale file's path instead of failing or choosing another name.
    EXPECT_EQ(sim->SocketPath(), path);
    uint32_t status, id;
    const int watch = SimOpen(path, 3, 0, status, id);
    EXPECT_EQ(status, 0u);

    // A second runner in the same folder, with the default preset, must refuse to start while the
    // first one is serving, and its error mentions "already".
    TSimRunner::TOptions o;
    o.Folder = dir.path;
    TSimRunner second(o);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("already"), std::string::npos) << error;

    // Stopping removes the socket, and a watcher sees the hang-up.
    sim->Stop();
    // Stopping unlinks the socket file, and the open watcher gets an end of stream.
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(SimRecv(watch, 2000).empty());
    close(watch);
}

TEST_F(Served, UnpacedStreamKeepsUpWithTheReaderAndAnswersMeanwhile) {
    // The "zr18" preset, unpaced, so frames are produced as fast as the reader takes them.
    Start("zr18", false);
    uint32_t status, id;
    const int control = SimOpen(sim->SocketPath(), 1, 0, status, id);
    const int data = SimOpen(sim->SocketPath(), 2, id, status, id);
    ASSERT_EQ(SimRequest(control, SimVendorMessage(128, 0, 0, 0)).status, 0u);
    uint16_t last = 0;
    int frames = 0;
    for (int i = 0; i < 500; ++i) {
        for (const auto& t : SimRecords(SimRecv(data))) {
            ASSERT_EQ(t[0], 0);
            // Reads the 16-bit frame index at byte 26 of the record, that is, 25 bytes into the
            // header after the chunk index byte.
            const uint16_t index = SimGet16(t.data() + 1 + 25);
            // The first frame only sets last; every later one must be exactly one more, and the
            // uint16_t cast lets 65535 be followed by 0.
            if (frames++) {
                EXPECT_EQ(index, uint16_t(last + 1)) << "no frame lost unpaced";
            }
            last = index;
        }
        // A control request every 50 reads, answered while the stream is running flat out.
        if (i % 50 == 0) {
            EXPECT_EQ(SimRequest(control, SimVendorMessage(240, 0, 0, 0)).status, 0u);
        }
    }
    EXPECT_GE(frames, 500);
    close(control);
    close(data);
}
