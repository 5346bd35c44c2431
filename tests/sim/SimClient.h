/*
 * Builds and reads the messages of the driver-device protocol over a Unix SOCK_SEQPACKET socket,
 * where each send and each recv carries one whole message. SimOpen connects, sends the 12-byte
 * hello with a role and a session, and reads back an 8-byte answer of status and id. Requests
 * built by SimControlMessage or SimVendorMessage go through SimRequest, and each reply is split
 * into a 32-bit status and the remaining bytes as data. Integers are little-endian, written by
 * SimPut16/32 and read by SimGet16/32, and SimRecords splits a data message into its 0x44
 * payloads.
 */
#pragma once
// A minimal client of the driver-device protocol written from its document,
// for testing the simulator's server without the program's transport.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

struct TSimReplyMsg {
    // Stays 0xFFFFFFFF when no reply of at least 4 bytes arrived, so a failed send or a short
    // reply never reads as status 0.
    uint32_t status = 0xFFFFFFFF;
    std::vector<uint8_t> data;
};

inline int SimConnect(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copies the terminating zero as well, so the path must fit the fixed size of sun_path.
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SimSend(int fd, const std::vector<uint8_t>& m) {
    return send(fd, m.data(), m.size(), MSG_NOSIGNAL) == ssize_t(m.size());
}

// One whole message, or empty on hang-up / time-out.
inline std::vector<uint8_t> SimRecv(int fd, int timeoutMs = 3000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    // A recv on a SEQPACKET socket takes at most one message, so 70000 bytes is the largest
    // message this reads whole.
    std::vector<uint8_t> b(70000);
    const ssize_t n = recv(fd, b.data(), b.size(), 0);
    if (n <= 0) return {};
    b.resize(size_t(n));
    return b;
}

inline void SimPut16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void SimPut32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t SimGet32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t SimGet16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

inline std::vector<uint8_t> SimHello(uint8_t role, uint32_t session = 0) {
    // The four bytes 'Z','R','8','D', a byte 1, the role and two zero bytes, then the session: 12
    // bytes in all.
    std::vector<uint8_t> m{'Z', 'R', '8', 'D', 1, role, 0, 0};
    SimPut32(m, session);
    return m;
}

// Connects with a role; returns fd (or -1) and the answer's status and session id.
inline int SimOpen(const std::string& path, uint8_t role, uint32_t session, uint32_t& status,
                   uint32_t& id) {
    status = id = 0xFFFFFFFF;
    const int fd = SimConnect(path);
    if (fd < 0 || !SimSend(fd, SimHello(role, session))) return fd;
    const std::vector<uint8_t> a = SimRecv(fd);
    // Any answer that is not exactly 8 bytes leaves status and id at 0xFFFFFFFF.
    if (a.size() == 8) {
        status = SimGet32(a.data());
        id = SimGet32(a.data() + 4);
    }
    return fd;
}

inline std::vector<uint8_t> SimControlMessage(uint32_t code, uint32_t outputSize,
                                              const std::vector<uint8_t>& input) {
    std::vector<uint8_t> m;
    SimPut32(m, code);
    SimPut32(m, outputSize);
    m.insert(m.end(), input.begin(), input.end());
    return m;
}

// A vendor request: in = device-to-host asking for length bytes; otherwise data out.
inline std::vector<uint8_t> SimVendorMessage(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                             uint32_t inLength,
                                             const std::vector<uint8_t>& out = {}) {
    std::vector<uint8_t> input;
    // Four 16-bit fields (request, value, index, out length) followed by the out data; the in
    // length travels as the control message's output size, which is 0 for an out request.
    SimPut16(input, bRequest);
    SimPut16(input, wValue);
    SimPut16(input, wIndex);
    SimPut16(input, uint16_t(out.size()));
    input.insert(input.end(), out.begin(), out.end());
    return SimControlMessage(0x222000, inLength, input);
}

inline TSimReplyMsg SimParseReply(const std::vector<uint8_t>& r) {
    TSimReplyMsg m;
    if (r.size() < 4) return m;
    m.status = SimGet32(r.data());
    m.data.assign(r.begin() + 4, r.end());
    return m;
}

inline TSimReplyMsg SimRequest(int fd, const std::vector<uint8_t>& message) {
    if (!SimSend(fd, message)) return {};
    return SimParseReply(SimRecv(fd));
}

// Walks the records of one data message: the payloads of its 0x44 records.
inline std::vector<std::vector<uint8_t>> SimRecords(const std::vector<uint8_t>& m) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    // Each record is a type byte, a 32-bit length and the payload. For example, 0x44,3,0,0,0,a,b,c
    // yields {a,b,c} and moves at to 8. A record cut short ends the walk, and records of other
    // types are skipped.
    while (at + 5 <= m.size()) {
        const uint32_t n = SimGet32(m.data() + at + 1);
        if (at + 5 + n > m.size()) break;
        if (m[at] == 0x44) out.emplace_back(m.begin() + long(at + 5), m.begin() + long(at + 5 + n));
        at += 5 + n;
    }
    return out;
}

// A private folder for sockets, removed at the end.
struct TSimTempDir {
    std::string path;
    TSimTempDir() {
        char t[] = "/tmp/zr8-simtest-XXXXXX";
        path = mkdtemp(t);
    }
    ~TSimTempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};
