#pragma once
#include "transport/TWirelessSerialNum.h"

#include <cstdint>
#include <string>

// The 8-byte serial number of a device. The bytes are the wire form; the
// Word, Cardinal and UInt64 views are little-endian. Four kinds share it:
// empty (all 0xFF), wireless (b[3] = 'W', high Cardinal 0), SSID type (high
// Cardinal 0xFFFFFFFF, b[0..3] in 1..254) and plain (anything else).
struct TSerialNum {
    uint8_t b[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    uint16_t w(int i) const { return uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); }
    uint32_t l(int i) const;
    uint64_t q() const { return uint64_t(l(0)) | (uint64_t(l(1)) << 32); }
    void SetW(int i, uint16_t v);
    void SetL(int i, uint32_t v);

    void Clear();
    bool IsEmpty() const;
    bool IsOk() const;
    bool IsWireless() const;
    bool IsSsid() const;
    TWirelessSerialNum GetWireless() const { return {b[2], w(0)}; }
    static TSerialNum Wireless(uint8_t bModel, uint16_t wSerial);
    static TSerialNum Wireless(const TWirelessSerialNum& ws) {
        return Wireless(ws.bModel, ws.wSerial);
    }

    bool SameAs(const TSerialNum& other) const;
    bool SameAs(const std::string& s) const;
    // -1, 0 or 1, comparing b[0]..b[7] as unsigned bytes.
    int CompareTo(const TSerialNum& other) const;

    // Decimal form "1-2-3-4-5-6-7-8", or the wireless or SSID form.
    std::string ToStr() const;
    // Accepts every ToStr form. Fields parsed before a failing one stay written.
    bool FromStr(const std::string& s);
    std::string ToHex() const;
    // 16 upper-case hex digits; writes nothing when rejected, returns IsOk.
    bool FromHex(const std::string& s);
    std::string ToSsid() const;
    std::string Code128() const;
    // Needs at least 11 characters; the characters are not checked.
    bool FromCode128(const std::string& s);

    friend bool operator==(const TSerialNum& a, const TSerialNum& c) { return a.SameAs(c); }
};
