/*
 * Converts an 8-byte serial number between its byte form and its text forms: dashed decimal, hex,
 * SSID name, wireless form and a compact six-bit character code. The classifying checks
 * (IsWireless, IsSsid, IsEmpty) decide each output. ToStr, ToSsid and Code128 hand a wireless
 * serial to its TWirelessSerialNum, and FromStr picks its parser by prefix. The views l, SetW and
 * SetL read and write b little-endian, so Wireless stores the serial in b[0..1] low byte first.
 */
#include "transport/TSerialNum.h"

#include "transport/THex.h"

namespace {

// A decimal field of digits only that fits an Integer (leading zeros are
// fine), stored modulo 256.
bool ParseDecimalByte(const std::string& s, uint8_t& value) {
    // Empty input fails. v grows in 64 bits, so the 0x7FFFFFFF check runs before any overflow; for
    // example "0000000300" gives 300 and stores 44.
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > 0x7FFFFFFF) return false;
    }
    value = uint8_t(v % 256);
    return true;
}

// Maps the low six bits onto the printable range 32..95, and Uncode6 undoes it, so
// Uncode6(Code6(v)) equals v & 0x3F.
char Code6(unsigned v) {
    return char((v & 0x3F) + 32);
}
unsigned Uncode6(char c) {
    return (unsigned(uint8_t(c)) - 32) & 0x3F;
}

// The top two bits of up to three bytes, packed into one character.
char TopBits(const uint8_t* p, int n) {
    // Byte i puts its bits 6..7 at bits 2i..2i+1: bytes 0xC0, 0x40, 0x80 give 3 | 1<<2 | 2<<4 =
    // 0x27.
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
        v |= unsigned(p[i] >> 6) << (2 * i);
    return Code6(v);
}

// Writes one character for the low six bits of each byte, then one for their top bits. A group of
// n bytes takes n+1 characters, so the 3-3-2 split of Code128 yields 4+4+3 = 11 characters.
void EncodeGroup(std::string& out, const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        out += Code6(p[i]);
    out += TopBits(p, n);
}

// Reads the n+1 characters at s[at..at+n] and rebuilds each byte from its six low bits plus its
// two bits from the trailing character. The caller must make sure s is long enough.
void DecodeGroup(const std::string& s, size_t at, uint8_t* p, int n) {
    unsigned top = Uncode6(s[at + n]);
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(Uncode6(s[at + i]) | (((top >> (2 * i)) & 3) << 6));
}

} // namespace

// Cardinal i spans b[4i..4i+3], low byte first; l(1) is the high Cardinal used by the kind checks.
uint32_t TSerialNum::l(int i) const {
    const uint8_t* p = b + 4 * i;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void TSerialNum::SetW(int i, uint16_t v) {
    b[2 * i] = uint8_t(v);
    b[2 * i + 1] = uint8_t(v >> 8);
}

void TSerialNum::SetL(int i, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[4 * i + k] = uint8_t(v >> (8 * k));
}

// Sets the empty state, all bytes 0xFF, the same as a freshly built value.
void TSerialNum::Clear() {
    for (auto& x : b)
        x = 0xFF;
}

bool TSerialNum::IsEmpty() const {
    for (auto x : b)
        if (x != 0xFF) return false;
    return true;
}

// A wireless serial passes whatever its bytes are. Any other serial needs no byte equal to 0x00 or
// 0xFF, so empty and SSID-type serials fail.
bool TSerialNum::IsOk() const {
    if (IsWireless()) return true;
    for (auto x : b)
        if (x == 0x00 || x == 0xFF) return false;
    return true;
}

// Both the marker in b[3] and a zero high Cardinal are needed.
bool TSerialNum::IsWireless() const {
    return b[3] == 0x57 && l(1) == 0;
}

// Each of the first four bytes must lie in 1..254; the high Cardinal must be all ones.
bool TSerialNum::IsSsid() const {
    if (l(1) != 0xFFFFFFFF) return false;
    for (int i = 0; i < 4; ++i)
        if (b[i] == 0 || b[i] == 0xFF) return false;
    return true;
}

// The high Cardinal is zeroed first. The serial goes into b[0..1] low byte first and the model
// into b[2], the same positions GetWireless reads back.
TSerialNum TSerialNum::Wireless(uint8_t bModel, uint16_t wSerial) {
    TSerialNum s;
    s.SetL(1, 0);
    s.SetW(0, wSerial);
    s.b[2] = bModel;
    s.b[3] = 0x57;
    return s;
}

// Compares all eight bytes as two Cardinals; operator== relies on this.
bool TSerialNum::SameAs(const TSerialNum& other) const {
    return l(0) == other.l(0) && l(1) == other.l(1);
}

// A string that FromStr rejects is never the same as any serial.
bool TSerialNum::SameAs(const std::string& s) const {
    TSerialNum parsed;
    return parsed.FromStr(s) && SameAs(parsed);
}

// Compares in byte order, so b[0] decides first. This can differ from comparing q(), whose most
// significant byte is b[7].
int TSerialNum::CompareTo(const TSerialNum& other) const {
    for (int i = 0; i < 8; ++i)
        if (b[i] != other.b[i]) return b[i] < other.b[i] ? -1 : 1;
    return 0;
}

// The wireless check comes before the SSID check. An empty serial is not SSID type because b[0..3]
// are 0xFF, so it prints as 255-255-255-255-255-255-255-255.
std::string TSerialNum::ToStr() const {
    if (IsWireless()) return GetWireless().ToStr();
    if (IsSsid()) return ToSsid();
    std::string s;
    for (int i = 0; i < 8; ++i) {
        if (i) s += '-';
        s += std::to_string(b[i]);
    }
    return s;
}

// The prefix decides the form: "WS" goes to the wireless parser, the SSID prefix goes to the hex
// branch, and anything else must be eight dashed decimal fields.
bool TSerialNum::FromStr(const std::string& s) {
    if (s.rfind("WS", 0) == 0) {
        TWirelessSerialNum ws;
        if (!ws.FromStr(s)) return false;
        *this = Wireless(ws);
        return true;
    }
    if (s.rfind("ORVAN_", 0) == 0) {
        uint8_t bytes[4];
        // 6 prefix characters plus 4 hex pairs make 14. Setting the high Cardinal to 0xFFFFFFFF is
        // what lets IsSsid recognise the result.
        if (s.size() != 14 || !ParseHexPairs(s, 6, 4, bytes, false)) return false;
        for (int i = 0; i < 4; ++i)
            b[i] = bytes[i];
        SetL(1, 0xFFFFFFFF);
        return true;
    }
    size_t pos = 0;
    // Each of the first seven fields must end at a dash. An extra dash leaves an empty field,
    // which ParseDecimalByte rejects.
    for (int i = 0; i < 7; ++i) {
        size_t dash = s.find('-', pos);
        if (dash == std::string::npos || !ParseDecimalByte(s.substr(pos, dash - pos), b[i]))
            return false;
        pos = dash + 1;
    }
    std::string last = s.substr(pos);
    // Only the last field is limited to three characters: "0255" fails here but is accepted as one
    // of the first seven fields.
    return last.size() <= 3 && ParseDecimalByte(last, b[7]);
}

// Two hex digits per byte in b order, 16 in all; this is the layout FromHex reads.
std::string TSerialNum::ToHex() const {
    std::string s;
    for (auto x : b)
        AppendHex(s, x);
    return s;
}

bool TSerialNum::FromHex(const std::string& s) {
    uint8_t bytes[8];
    // Parses into a scratch array first, so a malformed string leaves b unchanged. A well-formed
    // empty or SSID value is still written, but the result is false.
    if (s.size() != 16 || !ParseHexPairs(s, 0, 8, bytes, false)) return false;
    for (int i = 0; i < 8; ++i)
        b[i] = bytes[i];
    return IsOk();
}

// Any non-wireless serial uses only b[0..3] here, so a plain serial loses its upper four bytes in
// this form.
std::string TSerialNum::ToSsid() const {
    if (IsWireless()) return GetWireless().ToSsid();
    std::string s = "ORVAN_";
    for (int i = 0; i < 4; ++i) {
        AppendHex(s, b[i]);
    }
    return s;
}

std::string TSerialNum::Code128() const {
    if (IsWireless()) return GetWireless().Code128();
    std::string s;
    EncodeGroup(s, b, 3);
    EncodeGroup(s, b + 3, 3);
    EncodeGroup(s, b + 6, 2);
    return s;
}

bool TSerialNum::FromCode128(const std::string& s) {
    // Only the first 11 characters are read, and any after them are ignored.
    if (s.size() < 11) return false;
    DecodeGroup(s, 0, b, 3);
    DecodeGroup(s, 4, b + 3, 3);
    DecodeGroup(s, 8, b + 6, 2);
    return true;
}
