/*
 * Opens and drives the client end of a driver device over Unix seqpacket sockets, where each send
 * or receive moves one whole message. Open first makes the control connection, whose hello answer
 * yields a session number. It then makes the data connection, whose hello carries that session
 * back. Both connections go through ConnectWithHello, which builds on ConnectDeviceSocket,
 * SendMessage and ReceiveMessage. Every wait runs against a deadline fixed once at the start of a
 * call, so retries after EINTR or EAGAIN never extend it. Request sends one encoded request on the
 * control socket and decodes the reply, closing both sockets on any transport or protocol failure.
 */
#include "transport/TDriverDeviceClient.h"

#include "transport/TDriverDeviceProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Clamps at 0 so that a passed deadline makes poll return at once; a negative time-out would make
// poll wait forever.
int MsLeft(TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// Waits for Events on Fd until the deadline; the revents, 0 on time-out, -1 on error.
int WaitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, MsLeft(deadline));
        if (n > 0) return p.revents;
        if (n == 0) return 0;
        // An interrupted poll is retried with only the time left, not the full time.
        if (errno != EINTR) return -1;
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

int ConnectDeviceSocket(const std::string& Path, int& Error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An empty path, or one that fills all of sun_path, leaves no room for the terminating zero
    // copied next; e.g. where sun_path holds 108 bytes, 107 characters is the longest path
    // accepted.
    if (Path.empty() || Path.size() >= sizeof addr.sun_path) {
        Error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, Path.c_str(), Path.size() + 1);
    // Seqpacket keeps message boundaries, which the one-message-per-call functions below rely on;
    // non-blocking makes connect fail at once on a full backlog instead of waiting.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Error = errno;
        return -1;
    }
    while (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EINTR) continue;
        // EAGAIN: the server's backlog is full, it is busy for now.
        Error = errno == EAGAIN ? EBUSY : errno;
        ::close(fd);
        return -1;
    }
    Error = 0;
    return fd;
}

bool SendMessage(int Fd, const void* Data, size_t Size, int TimeoutMs) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        // MSG_NOSIGNAL turns a send on a hung-up socket into an EPIPE error instead of a SIGPIPE.
        ssize_t n = send(Fd, Data, Size, MSG_NOSIGNAL);
        if (n == ssize_t(Size)) return true;
        if (n >= 0) return false; // a message is sent whole or not at all
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        int r = WaitFor(Fd, POLLOUT, deadline);
        // A time-out, a poll failure, or an error or hang-up on the socket all end the send as
        // failed.
        if (r <= 0 || (r & (POLLERR | POLLHUP))) return false;
    }
}

long ReceiveMessage(int Fd, void* Buffer, size_t Capacity, int TimeoutMs, bool& Truncated,
                    int& Error) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    Truncated = false;
    for (;;) {
        iovec io{Buffer, Capacity};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        ssize_t n = recvmsg(Fd, &msg, MSG_DONTWAIT);
        if (n > 0) {
            // A seqpacket receive drops whatever part of the message did not fit, and MSG_TRUNC
            // reports that.
            Truncated = (msg.msg_flags & MSG_TRUNC) != 0;
            Error = 0;
            return long(n);
        }
        if (n == 0) {
            // An empty message and end of file look alike on a seqpacket socket;
            // the protocol has no empty messages, so both are the end.
            Error = EPIPE;
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            Error = errno;
            return -1;
        }
        int r = WaitFor(Fd, POLLIN, deadline);
        if (r == 0) {
            Error = ETIMEDOUT;
            return -1;
        }
        if (r < 0) {
            Error = errno;
            return -1;
        }
        // POLLHUP with data still queued: read it first; the next recv reports the end.
    }
}

int ConnectWithHello(const std::string& Path, uint8_t Role, uint32_t& Session, int TimeoutMs,
                     int& Error) {
    int fd = ConnectDeviceSocket(Path, Error);
    if (fd < 0) return -1;
    DriverDevice::THello hello;
    hello.role = Role;
    // Only the data role carries the session from the control connection; the control hello always
    // asks with 0.
    hello.session = Role == DriverDevice::RoleData ? Session : 0;
    auto bytes = DriverDevice::EncodeHello(hello);
    if (!SendMessage(fd, bytes.data(), bytes.size(), TimeoutMs)) {
        Error = errno ? errno : EPIPE;
        ::close(fd);
        return -1;
    }
    // One byte beyond the expected size, so an over-long answer arrives with a wrong size or as
    // truncated and is rejected, rather than passing as a valid one.
    uint8_t answer[DriverDevice::HelloAnswerSize + 1];
    bool truncated = false;
    long n = ReceiveMessage(fd, answer, sizeof answer, TimeoutMs, truncated, Error);
    auto decoded = n > 0 && !truncated ? DriverDevice::DecodeHelloAnswer(answer, size_t(n))
                                       : std::nullopt;
    if (!decoded || decoded->status != DriverDevice::HelloAccepted ||
        (Role == DriverDevice::RoleControl && decoded->session == 0)) {
        // When nothing arrived, Error keeps what ReceiveMessage set, such as ETIMEDOUT or EPIPE.
        if (n > 0) Error = decoded && decoded->status == DriverDevice::HelloBusy ? EBUSY : EPROTO;
        ::close(fd);
        return -1;
    }
    if (Role == DriverDevice::RoleControl) Session = decoded->session;
    return fd;
}

TDriverDeviceClient::~TDriverDeviceClient() {
    Close();
}

int TDriverDeviceClient::Open(const std::string& Path) {
    Close();
    int error = 0;
    uint32_t session = 0;
    // Control comes first because its answer supplies the session that the data hello must
    // present.
    fControl = ConnectWithHello(Path, DriverDevice::RoleControl, session, ReplyTimeoutMs, error);
    if (fControl < 0) return error;
    fData = ConnectWithHello(Path, DriverDevice::RoleData, session, ReplyTimeoutMs, error);
    if (fData < 0) {
        // Also closes the control connection, so Open leaves either both connections open or
        // neither.
        Close();
        return error;
    }
    return 0;
}

void TDriverDeviceClient::Close() {
    CloseFd(fData);
    CloseFd(fControl);
}

TDriverDeviceClient::TResult TDriverDeviceClient::Request(uint32_t Code, const void* In,
                                                          size_t InSize, void* Out,
                                                          uint32_t OutSize, uint32_t& Returned) {
    Returned = 0;
    if (fControl < 0) return Gone;
    if (InSize > DriverDevice::MaxRequestInput) return Failed;
    auto request = DriverDevice::EncodeRequest(Code, OutSize, In, InSize);
    if (!SendMessage(fControl, request.data(), request.size(), ReplyTimeoutMs)) {
        Close();
        return Gone;
    }
    // Room for the header, OutSize bytes and one more. With OutSize 16 the buffer is 21 bytes, so
    // a reply with 17 data bytes is received whole and then rejected by DecodeReply; anything
    // longer is truncated and rejected too.
    std::vector<uint8_t> reply(DriverDevice::ReplyHeadSize + size_t(OutSize) + 1);
    bool truncated = false;
    int error = 0;
    long n = ReceiveMessage(fControl, reply.data(), reply.size(), ReplyTimeoutMs, truncated, error);
    auto decoded = n > 0 && !truncated ? DriverDevice::DecodeReply(reply.data(), size_t(n), OutSize)
                                       : std::nullopt;
    if (!decoded) {
        // Silent, hung up or out of step: the device is gone.
        Close();
        return Gone;
    }
    // Failed and NotSupported leave the connections open and Returned at 0.
    if (decoded->status == DriverDevice::StatusFailed) return Failed;
    if (decoded->status == DriverDevice::StatusNotSupported) return NotSupported;
    Returned = uint32_t(decoded->output.size());
    // DecodeReply has already bounded the data by OutSize, so the copy fits in Out; with no data,
    // Out is not touched.
    if (Returned > 0) std::memcpy(Out, decoded->output.data(), Returned);
    return Done;
}
