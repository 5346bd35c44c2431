#pragma once
// A scripted physical device standing in for a ZR sensor: it records every
// vendor request (code, direction, length, wValue, wIndex, data) and answers
// from tables, and hands data transfers to the driver as the USB device would.
// By default it answers the identity requests (serial number, version,
// protocol version); everything else a test scripts.
#include "transport/TOrvanCustomPhyDevice.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class TZrDir { None, In, Out };

struct TZrRequestRecord {
    uint8_t code = 0;
    TZrDir dir = TZrDir::None;
    uint32_t length = 0; // buffer size of a read, data size of a write
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    std::vector<uint8_t> data; // written bytes
    friend bool operator==(const TZrRequestRecord&, const TZrRequestRecord&) = default;
};

// Readable failure output for request comparisons.
inline std::ostream& operator<<(std::ostream& s, const TZrRequestRecord& r) {
    static const char* dirs[] = {"none", "in", "out"};
    s << "{" << int(r.code) << " " << dirs[int(r.dir)] << " " << r.length << " wValue " << r.wValue
      << " wIndex " << r.wIndex;
    if (!r.data.empty()) {
        s << " data";
        for (uint8_t b : r.data)
            s << " " << int(b);
    }
    return s << "}";
}

inline TZrRequestRecord NoData(uint8_t code, uint16_t wValue = 0, uint16_t wIndex = 0) {
    return {code, TZrDir::None, 0, wValue, wIndex, {}};
}
inline TZrRequestRecord In(uint8_t code, uint32_t length, uint16_t wValue = 0,
                           uint16_t wIndex = 0) {
    return {code, TZrDir::In, length, wValue, wIndex, {}};
}
inline TZrRequestRecord Out(uint8_t code, std::vector<uint8_t> data, uint16_t wValue = 0,
                            uint16_t wIndex = 0) {
    const uint32_t n = uint32_t(data.size());
    return {code, TZrDir::Out, n, wValue, wIndex, std::move(data)};
}

class TFakeZrPhy : public TOrvanCustomPhyDevice {
public:
    using TReply = std::optional<std::vector<uint8_t>>;

    TFakeZrPhy(uint16_t hw, uint16_t fw, uint16_t protocolMajor, uint16_t protocolMinor = 0) {
        fConnectionType = ConnectionTypeUsb;
        answers[64] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        answers[68] = {uint8_t(fw), uint8_t(fw >> 8), uint8_t(hw), uint8_t(hw >> 8)};
        answers[69] = {uint8_t(protocolMajor), uint8_t(protocolMajor >> 8), uint8_t(protocolMinor),
                       uint8_t(protocolMinor >> 8)};
        answers[165] = {uint8_t(protocolMajor), uint8_t(protocolMajor >> 8)};
        InitDefaults();
    }
    ~TFakeZrPhy() override { Cleanup(); }

    bool Open() override {
        RaiseConnect();
        return true;
    }
    void Close() override { RaiseDisconnect(); }
    int16_t VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) override {
        return Record({bRequest, TZrDir::None, 0, wValue, wIndex, {}});
    }
    int16_t VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                               uint16_t wValue, uint16_t wIndex) override {
        const uint8_t* b = static_cast<const uint8_t*>(Buffer);
        return Record({bRequest, TZrDir::Out, ASize, wValue, wIndex, {b, b + ASize}});
    }
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                              uint16_t wIndex, uint32_t& WasRead) override {
        const TZrRequestRecord r{bRequest, TZrDir::In, ASize, wValue, wIndex, {}};
        if (Record(r) != 0) return -1;
        const TReply reply = ReplyTo(r);
        if (!reply) return -1;
        WasRead = uint32_t(std::min<size_t>(ASize, reply->size()));
        std::copy_n(reply->begin(), WasRead, static_cast<uint8_t*>(Buffer));
        if (overstateReadLength) WasRead = uint32_t(reply->size());
        return 0;
    }
    using TOrvanCustomPhyDevice::VendorRequestRead;

    // One transfer from the sensor's data stream.
    void Transfer(const std::vector<uint8_t>& bytes) {
        DataArrived(bytes.data(), uint32_t(bytes.size()));
    }
    void Transfer(const uint8_t* data, size_t size) { DataArrived(data, uint32_t(size)); }

    void ClearLog() {
        log.clear();
        requests.clear();
    }
    // The requests of one code recorded since the last ClearLog.
    std::vector<TZrRequestRecord> RequestsWith(uint8_t code) const {
        std::vector<TZrRequestRecord> out;
        for (const auto& r : requests)
            if (r.code == code) out.push_back(r);
        return out;
    }
    // The requests recorded since the last ClearLog, without the given codes.
    std::vector<TZrRequestRecord> RequestsWithout(std::set<uint8_t> codes) const {
        std::vector<TZrRequestRecord> out;
        for (const auto& r : requests)
            if (!codes.count(r.code)) out.push_back(r);
        return out;
    }

    // Reply tables, tried in this order: a script function, one-shot replies
    // of the code, replies by (code, wIndex), standing replies by code. A read
    // without a reply fails; a code in failing fails in every direction.
    std::function<TReply(const TZrRequestRecord&)> script;
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> queued;
    std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> answersByIndex;
    std::map<uint8_t, std::vector<uint8_t>> answers;
    std::set<uint8_t> failing;
    // A faulty device: reports the whole reply length even when it did not fit.
    bool overstateReadLength = false;

    std::vector<uint8_t> log;               // request codes in order
    std::vector<TZrRequestRecord> requests; // every request in order

private:
    int16_t Record(const TZrRequestRecord& r) {
        log.push_back(r.code);
        requests.push_back(r);
        return failing.count(r.code) ? int16_t(-1) : int16_t(0);
    }
    TReply ReplyTo(const TZrRequestRecord& r) {
        if (script)
            if (TReply reply = script(r)) return reply;
        if (auto q = queued.find(r.code); q != queued.end() && !q->second.empty()) {
            std::vector<uint8_t> reply = std::move(q->second.front());
            q->second.pop_front();
            return reply;
        }
        if (auto i = answersByIndex.find({r.code, r.wIndex}); i != answersByIndex.end())
            return i->second;
        if (auto a = answers.find(r.code); a != answers.end()) return a->second;
        return std::nullopt;
    }
};

// Binds a new scripted device of these versions to a driver, opens it (which
// runs the connect sequence) and forgets the requests made so far.
template <class TDevice>
TFakeZrPhy* ConnectScripted(TDevice& device, uint16_t hw, uint16_t fw, uint16_t protocolMajor) {
    auto p = std::make_unique<TFakeZrPhy>(hw, fw, protocolMajor);
    TFakeZrPhy* phy = p.get();
    device.ConnectTo(std::move(p));
    device.Open();
    phy->ClearLog();
    return phy;
}
