/*
 * Runs a Unix seqpacket server whose poll loop watches an eventfd wake channel, the listening
 * socket and each accepted connection. A new connection has role 0 until its first message, which
 * Hello decodes to assign a role. A control connection opens a session with a fresh number, a data
 * connection must quote that number, and any other role is accepted as given. Later messages on
 * the control connection are decoded as requests, logged and answered through OnRequest. The test
 * thread and the loop thread share the role map, both session descriptors and the request log
 * under fLock, and HangUp or the destructor wakes the loop through the eventfd before closing
 * anything.
 */
#pragma once
// A small driver-device server for tests, written from docs/driver-device.md:
// answers hellos (control, data, watch), hands control requests to OnRequest,
// sends data messages on demand, and can turn silent or hang up.
#include "transport/TDriverDeviceProtocol.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TTestDriverServer {
public:
    using TReply = std::vector<uint8_t>;
    // SilentHello ignores every hello, so connections stay at role 0 and get no answer;
    // SilentRequests still logs control requests but sends no reply.
    enum TSilence { Answers, SilentHello, SilentRequests };

    // Binds and listens on Path; Serve runs the loop on a thread of its own.
    explicit TTestDriverServer(std::string Path, bool Serve = true) : fPath(std::move(Path)) {
        // SOCK_SEQPACKET keeps message boundaries, so each recv in Serve yields exactly one hello
        // or one request.
        fListen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // At most sizeof sun_path - 1 bytes are copied, and the zeroed addr keeps the path
        // NUL-terminated; a longer path is cut short.
        fPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
        // Removes a socket file left by an earlier server, which would otherwise make bind fail
        // with the address in use.
        unlink(fPath.c_str());
        // The constructor reports failure only through ok, so tests must check it before
        // connecting.
        ok = bind(fListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
             listen(fListen, 16) == 0;
        // The first poll entry in Loop; any readiness on it ends the loop.
        fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // With Serve false no thread starts, and the caller must run Loop itself.
        if (Serve) fThread = std::thread([this] { Loop(); });
    }
    ~TTestDriverServer() {
        // The loop is woken and joined before CloseAll, so it never polls a descriptor while it is
        // being closed.
        Shutdown();
        if (fThread.joinable()) fThread.join();
        CloseAll();
        // fWake survives HangUp so that a later destructor can still write to it; it is closed
        // only here.
        if (fWake >= 0) close(fWake);
    }
    // Ends the loop and closes every connection and the listener; the socket
    // file stays, as after a killed server.
    void HangUp() {
        Shutdown();
        if (fThread.joinable()) fThread.join();
        CloseAll();
    }
    // Removes the socket file as a server that exits normally does.
    void Unlink() { unlink(fPath.c_str()); }

    // Sends one message on the data connection; false when there is none.
    bool SendData(const std::vector<uint8_t>& message) {
        std::lock_guard lock(fLock);
        if (fDataFd < 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process; true only when the whole message went out.
        return send(fDataFd, message.data(), message.size(), MSG_NOSIGNAL) ==
               ssize_t(message.size());
    }
    bool HasSession() {
        std::lock_guard lock(fLock);
        return fDataFd >= 0;
    }
    std::vector<DriverDevice::TRequest> Requests() {
        std::lock_guard lock(fLock);
        return fRequests;
    }
    void ClearRequests() {
        std::lock_guard lock(fLock);
        fRequests.clear();
    }

    // The loop, for a server that runs on the caller's thread (a child process).
    void Loop() {
        for (;;) {
            // The poll set is rebuilt on each pass from fRole, so connections accepted or dropped
            // during the previous pass are picked up; clients maps poll entries from index 2 back
            // to their descriptors.
            std::vector<pollfd> fds = {{fWake, POLLIN, 0}, {fListen, POLLIN, 0}};
            std::vector<int> clients;
            {
                std::lock_guard lock(fLock);
                for (auto& [fd, role] : fRole) {
                    fds.push_back({fd, POLLIN, 0});
                    clients.push_back(fd);
                }
            }
            // After an EINTR the revents fields are still zero, so the pass does nothing and the
            // loop polls again.
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            // The eventfd counter is never read, so once woken the loop would return on any later
            // poll as well.
            if (fds[0].revents) return;
            if (fds[1].revents) Accept();
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents) Serve(clients[i - 2]);
        }
    }

    std::function<TReply(const DriverDevice::TRequest&)> OnRequest;
    std::atomic<TSilence> silence{Answers};
    std::atomic<int> busyAnswers{0}; // control hellos answered busy before one is accepted
    bool ok = false;
    const std::string& Path() const { return fPath; }

private:
    void Shutdown() {
        if (fWake >= 0) {
            uint64_t one = 1;
            // Adds 1 to the eventfd counter; the result is ignored because a write to a
            // nonblocking eventfd fails only when the counter would overflow.
            [[maybe_unused]] ssize_t n = write(fWake, &one, sizeof one);
        }
    }
    void CloseAll() {
        std::lock_guard lock(fLock);
        for (auto& [fd, role] : fRole)
            close(fd);
        fRole.clear();
        fDataFd = -1;
        fControlFd = -1;
        // Closing the listener refuses new connections while the socket file still exists, which
        // is what HangUp relies on.
        if (fListen >= 0) close(fListen);
        fListen = -1;
    }
    void Accept() {
        // The accepted connection starts at role 0, so its first message is read as a hello.
        int fd = accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard lock(fLock);
        fRole[fd] = 0;
    }
    void Drop(int fd) {
        std::lock_guard lock(fLock);
        if (fd == fControlFd) {
            // The session ends with its control connection.
            fControlFd = -1;
            if (fDataFd >= 0) {
                close(fDataFd);
                fRole.erase(fDataFd);
                fDataFd = -1;
            }
        }
        // A data connection closing alone only clears fDataFd; the control connection and its
        // session stay, so a new data hello quoting the same session number is accepted.
        if (fd == fDataFd) fDataFd = -1;
        close(fd);
        fRole.erase(fd);
    }
    void Answer(int fd, uint32_t status, uint32_t session) {
        auto bytes = DriverDevice::EncodeHelloAnswer({status, session});
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void Serve(int fd) {
        uint8_t buffer[8 + 8 + 65536];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closes and a negative value on error; both end the
        // connection.
        if (n <= 0) {
            Drop(fd);
            return;
        }
        int role;
        {
            std::lock_guard lock(fLock);
            role = fRole[fd];
        }
        if (role == 0) {
            Hello(fd, buffer, size_t(n));
            return;
        }
        // Messages that arrive on a data or watch connection after its hello are read and
        // discarded.
        if (role != DriverDevice::RoleControl) return;
        auto request = DriverDevice::DecodeRequest(buffer, size_t(n));
        // A request that fails to decode closes the connection without an answer.
        if (!request) {
            Drop(fd);
            return;
        }
        {
            std::lock_guard lock(fLock);
            fRequests.push_back(*request);
        }
        // The request is logged before the silence check, so tests can see what a silent server
        // received.
        if (silence != Answers) return;
        TReply reply = OnRequest ? OnRequest(*request)
                                 : DriverDevice::EncodeReply(DriverDevice::StatusNotSupported);
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    void Hello(int fd, const uint8_t* data, size_t size) {
        // Under SilentHello the connection keeps role 0, so every later message on it is also
        // taken as a hello and ignored.
        if (silence == SilentHello) return;
        auto hello = DriverDevice::DecodeHello(data, size);
        if (!hello) {
            Answer(fd, DriverDevice::HelloBad, 0);
            Drop(fd);
            return;
        }
        std::unique_lock lock(fLock);
        fRole[fd] = hello->role;
        if (hello->role == DriverDevice::RoleControl) {
            // A control hello is refused busy while a session is open or while busyAnswers is
            // positive; with busyAnswers 2 the first two control hellos are refused and the third
            // is accepted.
            if (fControlFd >= 0 || busyAnswers > 0) {
                if (busyAnswers > 0) --busyAnswers;
                // The lock is released before Answer and Drop because Drop takes fLock itself and
                // std::mutex is not recursive.
                lock.unlock();
                Answer(fd, DriverDevice::HelloBusy, 0);
                Drop(fd);
                return;
            }
            fControlFd = fd;
            // Session numbers start at 1 and grow with each accepted control hello; a data hello
            // must quote the latest one.
            Answer(fd, DriverDevice::HelloAccepted, ++fSession);
        } else if (hello->role == DriverDevice::RoleData) {
            // A data hello needs an open control session, the current session number and no data
            // connection already bound.
            if (fControlFd < 0 || hello->session != fSession || fDataFd >= 0) {
                lock.unlock();
                Answer(fd, DriverDevice::HelloBad, 0);
                Drop(fd);
                return;
            }
            fDataFd = fd;
            Answer(fd, DriverDevice::HelloAccepted, 0);
        } else {
            // Any other role is accepted with session 0 and no session check; Serve then discards
            // its messages.
            Answer(fd, DriverDevice::HelloAccepted, 0);
        }
    }

    std::string fPath;
    int fListen = -1;
    int fWake = -1;
    std::thread fThread;
    std::mutex fLock;
    std::map<int, int> fRole; // connection → role (0 before its hello)
    int fControlFd = -1;
    int fDataFd = -1;
    uint32_t fSession = 0;
    std::vector<DriverDevice::TRequest> fRequests;
};
