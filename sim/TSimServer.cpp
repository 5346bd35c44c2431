/*
 * Serves one simulated sensor over a Unix sequenced-packet socket with a single poll loop. Each
 * connection's first message is a 12-byte hello that makes it control, data or watch. Control
 * messages go to the device's handler and its reply is sent back. While the sensor is started,
 * frames are packed into messages and queued for the data connection. A data connection must
 * present the session number given to the current control connection, and losing the control
 * connection ends that session and drops the data connection. Stop and Post wake the loop through
 * an eventfd, and posted calls run on the loop's thread.
 */
#include "sim/TSimServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t Magic[4] = {'Z', 'R', '8', 'D'};
constexpr size_t QueueLimit = 256; // messages held for a slow reader

// Little-endian, matching Put32: bytes 01 00 00 00 read as 1.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The answer is 8 bytes, the status and then the session. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE, and a short or failed send returns false.
bool SendAnswer(int fd, uint32_t status, uint32_t session) {
    uint8_t m[8];
    Put32(m, status);
    Put32(m + 4, session);
    return send(fd, m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(sizeof m);
}

// The path must leave room for its terminating NUL, which the copy of size+1 bytes includes.
bool MakeAddress(const std::string& path, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// Session numbers start from the clock, and OR-ing in 1 keeps the first one odd and so non-zero.
TSimServer::TSimServer(TSimDevice& device, std::string socketPath, bool paced)
    : fDevice(device), fPath(std::move(socketPath)), fPaced(paced),
      fNextSession(uint32_t(Clock::now().time_since_epoch().count()) | 1u),
      fBuffer(TSimDevice::MaxRequest + 1) {
    fWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TSimServer::~TSimServer() {
    for (TConnection& c : fConnections)
        Close(c);
    if (fListen >= 0) {
        close(fListen);
        unlink(fPath.c_str());
    }
    if (fWake >= 0) close(fWake);
}

// Run returns at once unless this has succeeded first.
bool TSimServer::Listen(std::string& error) {
    sockaddr_un a;
    if (!MakeAddress(fPath, a)) {
        error = "socket path too long or empty: " + fPath;
        return false;
    }
    // A file left by a killed server is replaced; a live one is not taken over.
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        // Connect only succeeds if a server still accepts on the path; a stale file is refused and
        // then removed.
        const bool alive = connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(probe);
        if (alive) {
            error = "another sensor already serves " + fPath;
            return false;
        }
    }
    // Bind fails if the file still exists, so any leftover is removed first.
    unlink(fPath.c_str());
    fListen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fListen < 0 || bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fListen, 16) != 0) {
        error = "cannot create " + fPath + ": " + std::strerror(errno);
        if (fListen >= 0) close(fListen);
        fListen = -1;
        return false;
    }
    return true;
}

void TSimServer::Stop() {
    fStopRequested = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fWake, &one, sizeof one);
}

// The lock guards the list against other threads, and the eventfd write wakes a blocked poll so
// the call runs soon.
void TSimServer::Post(std::function<void(TSimDevice&)> call) {
    {
        std::lock_guard<std::mutex> lock(fPostedLock);
        fPosted.push_back(std::move(call));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fWake, &one, sizeof one);
}

void TSimServer::AddInput(int fd, std::function<void()> onReadable) {
    fInputs.push_back({fd, std::move(onReadable)});
}

void TSimServer::RemoveInput(int fd) {
    std::erase_if(fInputs, [fd](const TInput& i) { return i.fd == fd; });
}

// The calls run after the lock is released, so a call may itself Post without deadlocking on the
// non-recursive mutex.
void TSimServer::RunPosted() {
    std::vector<std::function<void(TSimDevice&)>> calls;
    {
        std::lock_guard<std::mutex> lock(fPostedLock);
        calls.swap(fPosted);
    }
    for (auto& call : calls)
        call(fDevice);
}

bool TSimServer::Streaming() const {
    return fData >= 0 && fDevice.Sensor().Started();
}

void TSimServer::Run() {
    if (fListen < 0) return;
    Clock::time_point next = Clock::now();
    bool wasStreaming = false;
    while (!fStopRequested) {
        const bool streaming = Streaming();
        // When streaming starts, the schedule is reset so idle time is not caught up as a burst of
        // frames.
        if (streaming && !wasStreaming) next = Clock::now();
        wasStreaming = streaming;

        // -1 blocks until an event. Paced mode waits until the next frame is due, rounded up so
        // poll does not return early and spin. Unpaced mode with an empty queue polls without
        // waiting so the next frame is made at once.
        int timeout = -1;
        if (streaming && fPaced) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout = int(std::max<long long>(0, wait.count()));
        } else if (streaming && fQueue.empty()) {
            timeout = 0;
        }
        std::vector<pollfd> fds;
        fds.push_back({fListen, POLLIN, 0});
        fds.push_back({fWake, POLLIN, 0});
        for (const TInput& i : fInputs)
            fds.push_back({i.fd, POLLIN, 0});
        // Slot 0 is the listener, slot 1 the eventfd, then the inputs, and connections start at
        // first.
        const size_t first = fds.size();
        for (const TConnection& c : fConnections) {
            short events = POLLIN;
            if (c.fd == fData && !fQueue.empty()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        if (fds[1].revents) {
            uint64_t v;
            // Reading the eventfd resets its counter so it stops reporting readable.
            [[maybe_unused]] ssize_t n = read(fWake, &v, sizeof v);
            RunPosted();
            if (fStopRequested) break;
        }
        for (size_t i = 0; i < fInputs.size() && 2 + i < first; ++i)
            if (fds[2 + i].revents) {
                // The callback is copied so it stays alive if it removes its own entry from
                // fInputs.
                auto call = fInputs[i].onReadable; // may remove itself
                call();
            }
        if (fds[0].revents & POLLIN) Accept();
        for (size_t i = first; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            // Connections are found by fd because Serve or Flush may already have closed some; a
            // closed one has fd -1 and is not found.
            auto it = std::find_if(fConnections.begin(), fConnections.end(),
                                   [&](const TConnection& c) { return c.fd == fds[i].fd; });
            if (it == fConnections.end()) continue;
            if (it->fd == fData && (fds[i].revents & POLLOUT)) Flush();
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                Serve(size_t(it - fConnections.begin()));
        }
        // Closed connections are removed only here, so indices taken earlier in this pass stay
        // valid.
        std::erase_if(fConnections, [](const TConnection& c) { return c.fd < 0; });

        if (Streaming()) {
            if (fPaced) {
                const Clock::time_point now = Clock::now();
                const auto period = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(fDevice.Sensor().FramePeriod()));
                // After a stall, catch up a few frames, then start afresh.
                if (now - next > 25 * period) next = now;
                while (next <= now && Streaming()) {
                    ProduceFrame();
                    next += period;
                }
            } else if (fQueue.empty()) {
                ProduceFrame();
            }
            Flush();
        }
    }
    for (TConnection& c : fConnections)
        Close(c);
    fConnections.clear();
    close(fListen);
    fListen = -1;
    unlink(fPath.c_str());
}

void TSimServer::Accept() {
    for (;;) {
        // The listener is non-blocking, so this takes every pending connection until accept fails.
        // Each new one has role 0 until its hello.
        const int fd = accept4(fListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        fConnections.push_back({fd, 0});
    }
}

void TSimServer::Serve(size_t i) {
    TConnection& c = fConnections[i];
    // MSG_TRUNC makes recv return the full message length even past the buffer, so ControlRequest
    // can see and reject oversized requests.
    const ssize_t n = recv(c.fd, fBuffer.data(), fBuffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the peer closed, and any other error is treated the same way.
    if (n <= 0) { // hang-up
        Close(c);
        return;
    }
    switch (c.role) {
    case 0:
        Hello(c, fBuffer.data(), n);
        break;
    case 1:
        ControlRequest(c, fBuffer.data(), n);
        break;
    default:
        break; // data and watch connections carry nothing from the client
    }
}

void TSimServer::Hello(TConnection& c, const uint8_t* m, ssize_t n) {
    // Layout: magic, version 1, role 1 to 3, two zero bytes, then a little-endian session that
    // only a data hello (role 2) may set.
    const bool wellFormed = n == 12 && std::memcmp(m, Magic, 4) == 0 && m[4] == 1 && m[5] >= 1 &&
                            m[5] <= 3 && m[6] == 0 && m[7] == 0;
    const uint8_t role = wellFormed ? m[5] : 0;
    const uint32_t session = wellFormed ? Get32(m + 8) : 0;
    if (!wellFormed || (role != 2 && session != 0)) {
        SendAnswer(c.fd, 2, 0);
        Close(c);
        return;
    }
    if (role == 1) {
        // Only one control connection at a time, and a second one gets status 1.
        if (fControl >= 0) {
            SendAnswer(c.fd, 1, 0);
            Close(c);
            return;
        }
        fSession = fNextSession++;
        // Zero means no session, so it is skipped when the counter wraps from 0xFFFFFFFF.
        if (fSession == 0) fSession = fNextSession++;
        if (!SendAnswer(c.fd, 0, fSession)) {
            Close(c);
            return;
        }
        c.role = 1;
        fControl = c.fd;
        return;
    }
    if (role == 2) {
        // The data connection must name the live session, and only one is allowed.
        if (fControl < 0 || session != fSession || fData >= 0) {
            SendAnswer(c.fd, 2, 0);
            Close(c);
            return;
        }
        c.role = 2;
        fData = c.fd;
        SendAnswer(c.fd, 0, 0);
        return;
    }
    // Watch connections need no session, and any number may be open.
    c.role = 3;
    if (!SendAnswer(c.fd, 0, 0)) Close(c);
}

void TSimServer::ControlRequest(TConnection& c, const uint8_t* m, ssize_t n) {
    // Closing the control connection here also ends the session in Close.
    if (size_t(n) > TSimDevice::MaxRequest) { // a protocol error ends the session
        Close(c);
        return;
    }
    const std::vector<uint8_t> reply = fDevice.HandleControl(m, size_t(n));
    // A reply may not exceed what the client said it accepts.
    const uint32_t accepted = n >= 8 ? Get32(m + 4) : 0;
    const size_t size = std::min<size_t>(reply.size(), 4 + size_t(accepted));
    if (send(c.fd, reply.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(size)) Close(c);
}

// Marks the slot closed, and Run removes it later. A second call does nothing.
void TSimServer::Close(TConnection& c) {
    if (c.fd < 0) return;
    const int fd = c.fd;
    c.fd = -1;
    close(fd);
    if (fd == fControl) {
        fControl = -1;
        EndSession();
    } else if (fd == fData) {
        fData = -1;
        fQueue.clear();
    }
}

void TSimServer::EndSession() {
    // The sensor stops streaming, and the data connection is closed because its session no longer
    // exists.
    fDevice.Sensor().EndSession();
    fSession = 0;
    fQueue.clear();
    if (fData >= 0)
        for (TConnection& c : fConnections)
            if (c.fd == fData) Close(c);
}

void TSimServer::ProduceFrame() {
    // The frame is made even when the queue is full, so the sensor still moves on by one period.
    TSimFrame frame = fDevice.Sensor().NextFrame();
    if (fQueue.size() >= QueueLimit) { // the reader is far behind: this frame is lost
        ++fDropped;
        return;
    }
    // Records of one transfer each, packed into messages of at most 10 240 bytes.
    std::vector<uint8_t> message;
    for (const std::vector<uint8_t>& t : frame.Transfers) {
        // Each record is byte 0x44, a 4-byte little-endian length, then the transfer. A message is
        // closed before a record would push it past the limit, so two 4000-byte transfers share
        // one (8010 bytes) and a third starts the next.
        if (!message.empty() && message.size() + 5 + t.size() > MaxDataMessage) {
            fQueue.push_back(std::move(message));
            message.clear();
        }
        uint8_t head[5] = {0x44};
        Put32(head + 1, uint32_t(t.size()));
        message.insert(message.end(), head, head + 5);
        message.insert(message.end(), t.begin(), t.end());
    }
    if (!message.empty()) fQueue.push_back(std::move(message));
    // Truth is reported only for frames that were queued.
    if (OnFrame) OnFrame(frame.Truth);
}

void TSimServer::Flush() {
    while (fData >= 0 && !fQueue.empty()) {
        const std::vector<uint8_t>& m = fQueue.front();
        const ssize_t n = send(fData, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // The message stays at the front and is retried when POLLOUT is reported. A
        // sequenced-packet send is all or nothing, so it is popped only after a full send.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) { // the reader hung up
            for (TConnection& c : fConnections)
                if (c.fd == fData) Close(c);
            return;
        }
        fQueue.pop_front();
    }
}
