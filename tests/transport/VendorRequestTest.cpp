/*
 * Tests a USB vendor control request that holds an 8-byte setup header followed by its out data.
 * The header holds type, request, and little-endian wValue, wIndex and wLength. The request is
 * checked as fields, as a raw image and as a hex text form. The local Encode builds that text form
 * without the class, so decoding is checked against bytes the class did not write. The text is a
 * head byte, the 8 header bytes and the data, each XORed with a running key, then the final key
 * XORed with 0xFF as a check pair.
 */
#include "transport/TVendorRequest.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The whitening of the text form, written out independently of the class.
std::string Encode(const std::vector<uint8_t>& bytes) {
    // The key starts at zero, so the first byte goes out plain: 17 gives "11", and the key becomes
    // (17 + 0) ^ 0xA5 = 0xB4 for the next byte.
    const char* hex = "0123456789ABCDEF";
    uint8_t key = 0;
    std::string s;
    for (uint8_t x : bytes) {
        uint8_t o = x ^ key;
        s += hex[o >> 4];
        s += hex[o & 15];
        // The key depends on the plain byte, so one wrong digit garbles every later byte and the
        // check pair.
        key = uint8_t(uint8_t(x + key) ^ 0xA5);
    }
    // Two trailing hex digits: n input bytes give 2n + 2 characters.
    uint8_t last = key ^ 0xFF;
    s += hex[last >> 4];
    s += hex[last & 15];
    return s;
}

} // namespace

TEST(VENDOR_REQUEST, InfoStr) {
    VENDOR_REQUEST in{0xC0, 0x40, 0, 0, 8};
    EXPECT_TRUE(in.IsInput());
    // Type and request print in hex; value, index and length print in decimal.
    EXPECT_EQ(in.InfoStr(), "bmRequestType=0xC0, bRequest=0x40, wValue=0, wIndex=0, wLength=8");
    VENDOR_REQUEST out{0x40, 0xBA, 30, 33, 3};
    // Data bytes print in bracketed hex without leading zeros, so 0x0A becomes "A".
    uint8_t data[] = {0x0A, 0xFF, 0x00};
    EXPECT_TRUE(out.IsOutput());
    EXPECT_EQ(out.InfoStr(data),
              "bmRequestType=0x40, bRequest=0xBA, wValue=30, wIndex=33, wLength=3[A,FF,0]");
}

TEST(TVendorRequest, AddDataGrowsLength) {
    TVendorRequest r(0x40, 1, 2, 3, 2, 500);
    EXPECT_EQ(r.Timeout(), 500u);
    uint8_t a[] = {1, 2, 3};
    // The first call writes one byte inside the announced 2, leaving wLength unchanged.
    r.AddData(a, 1);
    EXPECT_EQ(r.Request().wLength, 2);
    r.AddData(a, 3); // ends beyond wLength: grows to 4
    EXPECT_EQ(r.Request().wLength, 4);
    // Writes continue where the last one stopped, so the 1 written first is followed by 1, 2, 3.
    std::vector<uint8_t> data(r.DataOut(), r.DataOut() + 4);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 1, 2, 3}));
    // The image is 8 header bytes plus 4 data bytes; byte 6 is the low byte of wLength.
    EXPECT_EQ(r.Image().size(), 12u);
    EXPECT_EQ(r.Image()[6], 4);
    // wLength is a Word: the data stops at 65535 bytes
    std::vector<uint8_t> big(65535, 0x5A);
    TVendorRequest full(0x40, 1, 0, 0, 0, 0);
    full.AddData(big.data(), 65535);
    // These 3 bytes would pass 65535, so wLength stays at its maximum and the earlier data is
    // kept.
    full.AddData(a, 3);
    EXPECT_EQ(full.Request().wLength, 65535);
    EXPECT_EQ(full.DataOut()[65534], 0x5A);
}

TEST(TVendorRequest, FromRawImage) {
    // The header is little-endian: 0x34, 0x12 give wValue 0x1234, and wLength 3 is followed by
    // exactly 3 data bytes.
    uint8_t image[] = {0x40, 0x82, 0x34, 0x12, 0x02, 0x00, 0x03, 0x00, 7, 8, 9};
    TVendorRequest r(image, sizeof image);
    EXPECT_EQ(r.Request().bRequest, 0x82);
    EXPECT_EQ(r.Request().wValue, 0x1234);
    EXPECT_EQ(r.Request().wIndex, 2);
    EXPECT_EQ(r.Request().wLength, 3);
    // The image constructor takes no timeout and sets 10000.
    EXPECT_EQ(r.Timeout(), 10000u);
    EXPECT_EQ(r.InfoStr(),
              "bmRequestType=0x40, bRequest=0x82, wValue=4660, wIndex=2, wLength=3[7,8,9]");
    // an image shorter than it announces: only the bytes present are read
    TVendorRequest shortImage(image, 9);
    // 9 bytes hold one data byte: wLength keeps the announced 3 and the missing two read as zero.
    EXPECT_EQ(shortImage.Request().wLength, 3);
    EXPECT_EQ(shortImage.DataOut()[0], 7);
    EXPECT_EQ(shortImage.DataOut()[2], 0);
    TVendorRequest tiny(image, 3);
    // With 3 bytes only the low byte of wValue is present, so wValue is 0x34, and wLength, absent,
    // is 0.
    EXPECT_EQ(tiny.Request().wValue, 0x34);
    EXPECT_EQ(tiny.Request().wLength, 0);
}

TEST(TVendorRequest, InputData) {
    TVendorRequest r(0xC0, 64, 0, 0, 8, 1000);
    // Before any input arrives there is no returned buffer.
    EXPECT_EQ(r.ReturnedLen(), 0);
    EXPECT_EQ(r.ReturnedData(), nullptr);
    uint8_t in[] = {5, 6, 7};
    r.SetInputData(in, 3);
    uint8_t buf[8] = {};
    EXPECT_EQ(r.GetDataIn(buf, 8), 3);
    EXPECT_EQ(buf[2], 7);
    // GetDataIn copies at most the buffer size: 3 bytes are held, 2 are asked for, and 2 are
    // returned.
    EXPECT_EQ(r.GetDataIn(buf, 2), 2);
}

TEST(TVendorRequest, TextRoundTrip) {
    TVendorRequest r(0x40, 0xBA, 0x1E, 0x21, 0, 1000);
    uint8_t data[] = {0, 1, 0xFE, 0xFF, 0x80};
    r.AddData(data, 5);
    std::string text = r.ToStr();
    // 5 data bytes give 10 characters; the other 20 are the head byte, the 8 header bytes and the
    // check pair.
    EXPECT_EQ(text.size(), 2u * 5 + 20);
    // back starts from a different request, so a match proves FromStr replaced every header field.
    TVendorRequest back(0xC0, 1, 1, 1, 0, 0);
    ASSERT_TRUE(back.FromStr(text));
    EXPECT_EQ(back.Image(), r.Image());
    // random head byte: two texts of one request differ now and then, both parse
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(back.FromStr(r.ToStr()));
    // a request without data
    TVendorRequest empty(0xC0, 69, 0, 0, 0, 0);
    // Without data only the 20 fixed characters remain.
    EXPECT_EQ(empty.ToStr().size(), 20u);
    ASSERT_TRUE(back.FromStr(empty.ToStr()));
    EXPECT_EQ(back.Image(), empty.Image());
}

TEST(TVendorRequest, DecodesIndependentlyEncodedText) {
    // The bytes are head 17, type 0x40, request 0x99, wValue 0x0201, wIndex 0x0403, wLength 2 and
    // data AA BB.
    std::string text = Encode({17, 0x40, 0x99, 0x01, 0x02, 0x03, 0x04, 2, 0, 0xAA, 0xBB});
    TVendorRequest r(0xC0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(r.FromStr(text));
    EXPECT_EQ(r.Request().bmRequestType, 0x40);
    EXPECT_EQ(r.Request().bRequest, 0x99);
    EXPECT_EQ(r.Request().wValue, 0x0201);
    EXPECT_EQ(r.Request().wIndex, 0x0403);
    EXPECT_EQ(r.Request().wLength, 2);
    EXPECT_EQ(r.DataOut()[1], 0xBB);
}

TEST(TVendorRequest, Rejections) {
    TVendorRequest original(0x40, 7, 8, 9, 0, 0);
    uint8_t d[] = {1, 2};
    original.AddData(d, 2);
    std::string good = original.ToStr();

    std::string badKey = good;
    // Changing one digit of the check pair must make the check fail.
    badKey.back() = badKey.back() == '0' ? '1' : '0';
    // 18 characters lack the check pair, 19 characters and good plus "0" have an odd count, and
    // 'Z' is no hex digit.
    for (const std::string& bad : {badKey, good.substr(0, 18), good.substr(0, 19), good + "0",
                                   std::string(""), std::string(good.size(), 'Z')}) {
        TVendorRequest r = original;
        EXPECT_FALSE(r.FromStr(bad)) << bad;
        // A failed parse must leave the request untouched, header and data alike.
        EXPECT_EQ(r.Image(), original.Image()) << bad;
    }
    // valid key but the announced length does not match the text: the request
    // stays as it was
    std::string lengthMismatch = Encode({1, 0x40, 3, 0, 0, 0, 0, 5, 0, 1, 2});
    TVendorRequest r = original;
    EXPECT_FALSE(r.FromStr(lengthMismatch));
    EXPECT_EQ(r.Image(), original.Image());
    EXPECT_EQ(r.Request().bRequest, 7);
    // length 0 with trailing bytes: accepted, no data
    EXPECT_TRUE(r.FromStr(Encode({1, 0x40, 4, 0, 0, 0, 0, 0, 0, 9, 9})));
    // Extra bytes after a zero length are ignored, so the new header takes effect and no data is
    // kept.
    EXPECT_EQ(r.Request().bRequest, 4);
    EXPECT_EQ(r.Request().wLength, 0);
}
