/*
 * Converts a USB control request between its 8-byte little-endian header, a readable description,
 * a raw image and a whitened hex text. A TVendorRequest keeps the header with its output data in
 * fDataOut. AddData appends to fDataOut at fDataPtr and grows wLength when needed, and both the
 * raw-image constructor and FromStr build the data through it. ToStr writes a random leading byte,
 * the header, the data and a check byte, each passed through a running XOR key. FromStr undoes the
 * key byte by byte, checks the check byte and the length, and only then replaces the request.
 */
#include "transport/TVendorRequest.h"

#include "transport/THex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// The running key of the text form: every byte changes it.
struct TWhitener {
    uint8_t key = 0;
    // The output is the input XORed with the current key; the key then advances from the plain
    // byte. Example: with key 0 and x 0x10, the output is 0x10 and the key becomes 0x10 ^ 0xA5 =
    // 0xB5.
    uint8_t Next(uint8_t x) {
        uint8_t out = x ^ key;
        key = uint8_t(uint8_t(x + key) ^ 0xA5);
        return out;
    }
    // Recovers the plain byte first and advances the key from it, exactly as Next did, so decoding
    // stays in step with encoding.
    uint8_t Undo(uint8_t whitened) {
        uint8_t x = whitened ^ key;
        key = uint8_t(uint8_t(x + key) ^ 0xA5);
        return x;
    }
};

// Each thread seeds its own engine once; the result always lies in 0..254.
uint8_t RandomByte() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return uint8_t(std::uniform_int_distribution<int>(0, 254)(engine));
}

} // namespace

// Each word is stored low byte first. Example: p[2] = 0x34 and p[3] = 0x12 give wValue 0x1234. p
// must hold at least 8 bytes.
VENDOR_REQUEST VENDOR_REQUEST::FromBytes(const uint8_t* p) {
    VENDOR_REQUEST r;
    r.bmRequestType = p[0];
    r.bRequest = p[1];
    r.wValue = uint16_t(p[2] | (p[3] << 8));
    r.wIndex = uint16_t(p[4] | (p[5] << 8));
    r.wLength = uint16_t(p[6] | (p[7] << 8));
    return r;
}

// The exact inverse of FromBytes; p must have room for 8 bytes.
void VENDOR_REQUEST::ToBytes(uint8_t* p) const {
    p[0] = bmRequestType;
    p[1] = bRequest;
    p[2] = uint8_t(wValue);
    p[3] = uint8_t(wValue >> 8);
    p[4] = uint8_t(wIndex);
    p[5] = uint8_t(wIndex >> 8);
    p[6] = uint8_t(wLength);
    p[7] = uint8_t(wLength >> 8);
}

std::string VENDOR_REQUEST::InfoStr(const uint8_t* Data) const {
    char text[128];
    std::snprintf(text, sizeof text,
                  "bmRequestType=0x%X, bRequest=0x%X, wValue=%d, wIndex=%d, wLength=%d",
                  bmRequestType, bRequest, wValue, wIndex, wLength);
    std::string s = text;
    // Data bytes are printed only for output requests, and wLength bytes are read from Data. Each
    // byte is uppercase hex without a leading zero, separated by commas: bytes 0x0A and 0xFF give
    // "[A,FF]".
    if (wLength != 0 && IsOutput() && Data) {
        s += "[";
        for (int i = 0; i < wLength; ++i) {
            std::snprintf(text, sizeof text, i ? ",%X" : "%X", Data[i]);
            s += text;
        }
        s += "]";
    }
    return s;
}

TVendorRequest::TVendorRequest(uint8_t bmRequestType, uint8_t bRequest, uint16_t wValue,
                               uint16_t wIndex, uint16_t wLength, uint32_t ATimeout)
    : fDataOut(wLength, 0), fTimeout(ATimeout) {
    fRequest = {bmRequestType, bRequest, wValue, wIndex, wLength};
}

TVendorRequest::TVendorRequest(const void* buf, size_t len) : fTimeout(10000) {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    // A buffer shorter than 8 bytes is padded with zeros, so the missing header fields read as 0
    // and nothing past len is read.
    uint8_t header[VENDOR_REQUEST::Size] = {};
    std::memcpy(header, p, std::min(len, VENDOR_REQUEST::Size));
    fRequest = VENDOR_REQUEST::FromBytes(header);
    fDataOut.assign(fRequest.wLength, 0);
    // Data is taken only for output requests. Its length is the smaller of what follows the header
    // and wLength. Example: with wLength 4 and len 10, two bytes are copied and the other two stay
    // 0. The buffer already has wLength bytes, so AddData leaves wLength unchanged.
    if (fRequest.IsOutput() && fRequest.wLength != 0 && len > VENDOR_REQUEST::Size) {
        size_t present = std::min<size_t>(len - VENDOR_REQUEST::Size, fRequest.wLength);
        AddData(p + VENDOR_REQUEST::Size, uint16_t(present));
    }
}

std::vector<uint8_t> TVendorRequest::Image() const {
    // The size follows fDataOut, which AddData keeps equal to wLength.
    std::vector<uint8_t> image(VENDOR_REQUEST::Size + fDataOut.size());
    fRequest.ToBytes(image.data());
    std::copy(fDataOut.begin(), fDataOut.end(), image.begin() + VENDOR_REQUEST::Size);
    return image;
}

void TVendorRequest::AddData(const void* d, uint16_t len) {
    // n is cut so that fDataPtr + n never exceeds 65535. At 65535, n is 0 and nothing changes.
    // Example: with wLength 2 and fDataPtr 2, adding 3 bytes sets wLength to 5 and grows the
    // buffer with zeros before the copy.
    size_t n = std::min<size_t>(len, 0xFFFF - fDataPtr);
    if (fDataPtr + n > fDataOut.size()) {
        fRequest.wLength = uint16_t(fDataPtr + n);
        fDataOut.resize(fRequest.wLength, 0);
    }
    if (n) std::memcpy(&fDataOut[fDataPtr], d, n);
    fDataPtr += n;
}

void TVendorRequest::SetInputData(const void* d, uint16_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(d);
    fDataIn.assign(p, p + len);
    fReadLen = len;
}

int TVendorRequest::GetDataIn(void* buf, uint16_t len) const {
    // Copies no more than the caller's buffer holds and no more than was returned.
    uint16_t n = std::min(fReadLen, len);
    if (n) std::memcpy(buf, fDataIn.data(), n);
    return n;
}

// The layout is 1 random byte, 8 header bytes, wLength data bytes and the final key inverted, so
// the text has 20 + 2 * wLength characters. The random first byte changes the key for every byte
// after it, so one request gives a different text each time.
std::string TVendorRequest::ToStr() const {
    TWhitener w;
    std::string s;
    uint8_t header[VENDOR_REQUEST::Size];
    fRequest.ToBytes(header);
    AppendHex(s, w.Next(RandomByte()));
    for (uint8_t x : header)
        AppendHex(s, w.Next(x));
    for (size_t i = 0; i < fRequest.wLength; ++i)
        AppendHex(s, w.Next(fDataOut[i]));
    AppendHex(s, w.key ^ 0xFF);
    return s;
}

bool TVendorRequest::FromStr(const std::string& s) {
    // A valid text has at least 10 bytes (20 characters) and an even character count; a hex parse
    // failure is also rejected.
    if (s.size() <= 19 || s.size() % 2 != 0) return false;
    const size_t pairs = s.size() / 2;
    std::vector<uint8_t> bytes(pairs);
    if (!ParseHexPairs(s, 0, pairs, bytes.data())) return false;
    TWhitener w;
    std::vector<uint8_t> plain(pairs - 1);
    for (size_t i = 0; i + 1 < pairs; ++i)
        plain[i] = w.Undo(bytes[i]);
    // The last byte is not undone. It must equal the inverted key left after all other bytes, or
    // the text is rejected.
    if (w.key != (bytes[pairs - 1] ^ 0xFF)) return false;

    // plain: the random byte, the 8 header bytes, then the data
    VENDOR_REQUEST decoded = VENDOR_REQUEST::FromBytes(&plain[1]);
    uint16_t length = decoded.wLength;
    // A failure leaves the request as it was.
    if (length != 0 && s.size() != 2 * size_t(length) + 20) return false;
    fRequest = decoded;
    // wLength is reset to 0 and rebuilt by AddData one byte at a time until it equals length
    // again. The time-out and any returned data are kept.
    fRequest.wLength = 0;
    fDataOut.clear();
    fDataPtr = 0;
    for (size_t i = 0; i < length; ++i)
        AddData(&plain[1 + VENDOR_REQUEST::Size + i], 1);
    return true;
}
