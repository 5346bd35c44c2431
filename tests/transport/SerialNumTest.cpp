/*
 * Tests TSerialNum, an 8-byte serial number with several text forms: the SSID form, the prefix
 * plus eight uppercase hex digits from the first four bytes when the last four are all 0xFF;
 * dashed decimal; plain hex; and an 11-character Code128 string. Wireless serials, built by
 * TSerialNum::Wireless or TWirelessSerialNum::Create, carry a model index and a 16-bit serial with
 * their own text, SSID and 5-character Code128 forms. Most parser tests check what a failing parse
 * leaves behind: the SSID, hex and Code128 parsers leave the bytes unchanged, while the decimal
 * parser may have written the fields before the failing one.
 */
#include "transport/TSerialNum.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// Builds a serial from up to eight ints, each cut to its low byte; every caller passes exactly
// eight.
TSerialNum Bytes(std::initializer_list<int> bytes) {
    TSerialNum s;
    int i = 0;
    for (int v : bytes)
        s.b[i++] = uint8_t(v);
    return s;
}

} // namespace

TEST(TSerialNum, SsidFormRoundTrip) {
    // The last four bytes are 0xFF, so the SSID form is used, and ToStr picks it too.
    TSerialNum s = Bytes({0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(s.IsSsid());
    EXPECT_EQ(s.ToSsid(), "ORVAN_1234ABCD");
    EXPECT_EQ(s.ToStr(), "ORVAN_1234ABCD");
    TSerialNum parsed = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // A successful parse replaces all eight bytes, here 1..8 by 12 34 AB CD FF FF FF FF.
    EXPECT_TRUE(parsed.FromStr("ORVAN_1234ABCD"));
    EXPECT_TRUE(parsed.SameAs(s));
    TSerialNum untouched = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // Lowercase hex, seven or nine digits, and a non-hex character all fail without changing the
    // value.
    for (const char* bad :
         {"ORVAN_1234abcd", "ORVAN_1234ABC", "ORVAN_1234ABCDE", "ORVAN_12G4ABCD"}) {
        EXPECT_FALSE(untouched.FromStr(bad)) << bad;
        EXPECT_TRUE(untouched.SameAs(Bytes({1, 2, 3, 4, 5, 6, 7, 8}))) << bad;
    }
}

TEST(TSerialNum, DecimalForm) {
    TSerialNum s = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // Without the SSID pattern, ToStr writes each byte in decimal, b[0] first, joined by '-'.
    EXPECT_EQ(s.ToStr(), "1-2-3-4-5-6-7-8");
    EXPECT_TRUE(s.IsOk());
    EXPECT_FALSE(s.IsSsid());
    EXPECT_TRUE(s.SameAs(std::string("1-2-3-4-5-6-7-8")));
    TSerialNum p;
    // 300 is accepted and cut to a byte: 300 - 256 = 44.
    EXPECT_TRUE(p.FromStr("1-2-3-4-5-6-7-300"));
    EXPECT_EQ(p.b[7], 44);
    EXPECT_TRUE(p.FromStr("10-20-30-40-50-60-70-255"));
    EXPECT_TRUE(p.SameAs(Bytes({10, 20, 30, 40, 50, 60, 70, 255})));
    // a field is any decimal Integer, leading zeros included
    EXPECT_TRUE(p.FromStr("0000000001-2147483647-3-4-5-6-7-008"));
    // 2147483647 is 0x7FFFFFFF, whose low byte is 255; "008" gives 8.
    EXPECT_TRUE(p.SameAs(Bytes({1, 255, 3, 4, 5, 6, 7, 8})));

    struct Case {
        const char* text;
        int written; // fields written before the failure
    } bad[] = {{"", 0},
               {"1-2-3", 2},
               {"1-2--4-5-6-7-8", 2},
               {"1-2-x-4-5-6-7-8", 2},
               {"1-2-3-4-5-6-7-", 7},
               {"1-2-3-4-5-6-7-1000", 7},
               {"1-2-3-4-5-6-7-8a", 7},
               {"1-2-3-4-5-6-7", 6},
               {"+1-2-3-4-5-6-7-8", 0},
               {"99999999999-2-3-4-5-6-7-8", 0},
               {"1-2147483648-3-4-5-6-7-8", 1}};
    for (auto c : bad) {
        // Every byte starts at 9, so a byte the parser must not touch can be checked afterwards.
        TSerialNum t = Bytes({9, 9, 9, 9, 9, 9, 9, 9});
        EXPECT_FALSE(t.FromStr(c.text)) << c.text;
        for (int i = 0; i < 8; ++i)
            if (i >= c.written) {
                EXPECT_EQ(t.b[i], 9) << c.text << " byte " << i;
            }
    }
}

TEST(TSerialNum, ClearedIsEmpty) {
    TSerialNum s = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // Clear sets every byte to 0xFF, which is what IsEmpty checks for and why q() is all ones.
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.IsOk());
    EXPECT_FALSE(s.IsWireless());
    EXPECT_FALSE(s.IsSsid());
    EXPECT_EQ(s.ToStr(), "255-255-255-255-255-255-255-255");
    EXPECT_EQ(s.q(), ~0ULL);
}

TEST(TSerialNum, KindsAndViews) {
    TSerialNum s = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    // The views are little-endian: w(0) is b[0..1], l(1) is b[4..7], q() is all eight bytes.
    EXPECT_EQ(s.w(0), 0x0201);
    EXPECT_EQ(s.l(1), 0x08070605u);
    EXPECT_EQ(s.q(), 0x0807060504030201ULL);
    // A zero at b[2] makes this serial not Ok.
    EXPECT_FALSE(Bytes({1, 2, 0, 4, 5, 6, 7, 8}).IsOk());
    // A 0xFF among the first four bytes, or a last byte that is not 0xFF, rules out the SSID form.
    EXPECT_FALSE(Bytes({0xFF, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}).IsSsid());
    EXPECT_FALSE(Bytes({1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}).IsSsid());
}

TEST(TSerialNum, CompareToFirstByteDecides) {
    TSerialNum a = Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    TSerialNum b = Bytes({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    // Bytes are compared from b[0] on, unlike q(), where b[7] is the highest byte, and the result
    // is -1, 0 or 1.
    EXPECT_EQ(a.CompareTo(b), -1);
    EXPECT_EQ(b.CompareTo(a), 1);
    EXPECT_EQ(a.CompareTo(a), 0);
    // Bytes compare as unsigned: 0x80 is greater than 0x7F.
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6, 7, 0x80}).CompareTo(Bytes({1, 2, 3, 4, 5, 6, 7, 0x7F})), 1);
}

TEST(TSerialNum, HexForm) {
    TSerialNum s = Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    // Two uppercase hex digits per byte, b[0] first.
    EXPECT_EQ(s.ToHex(), "0123456789ABCDEF");
    TSerialNum p;
    EXPECT_TRUE(p.FromHex("0123456789ABCDEF"));
    EXPECT_TRUE(p.SameAs(s));
    // accepted and written, but not a usable serial number
    EXPECT_FALSE(p.FromHex("0023456789ABCDEF"));
    EXPECT_EQ(p.b[0], 0);
    for (const char* bad :
         {"0123456789abcdef", "0123456789ABCDE", "0123456789ABCDEF0", "0123456789ABCDEG"}) {
        // Each case starts from s, so an unchanged value shows the failed parse wrote nothing.
        TSerialNum t = s;
        EXPECT_FALSE(t.FromHex(bad)) << bad;
        EXPECT_TRUE(t.SameAs(s)) << bad;
    }
}

TEST(TSerialNum, Code128RoundTripAndLayout) {
    TSerialNum s = Bytes({0xC1, 0x42, 0x83, 0x04, 0xFF, 0x3F, 0x40, 0x80});
    // Three bytes become four characters, so 3 + 3 + 2 bytes give 4 + 4 + 3 = 11 characters.
    std::string code = s.Code128();
    ASSERT_EQ(code.size(), 11u);
    // low six bits of b[0..2], then their top bits packed 0-1, 2-3, 4-5
    EXPECT_EQ(code[0], char(0x01 + 32));
    EXPECT_EQ(code[1], char(0x02 + 32));
    EXPECT_EQ(code[2], char(0x03 + 32));
    // Top bits of 0xC1, 0x42 and 0x83 are 3, 1 and 2: 3 + 4 + 32 = 39, plus 32.
    EXPECT_EQ(code[3], char((3 | 1 << 2 | 2 << 4) + 32));
    // The last group has only b[6] and b[7], whose top bits are 1 and 2: 1 + 8 = 9, plus 32.
    EXPECT_EQ(code[10], char((1 | 2 << 2) + 32));
    for (char c : code)
        EXPECT_GE(c, 32);
    TSerialNum back;
    EXPECT_TRUE(back.FromCode128(code));
    EXPECT_TRUE(back.SameAs(s));
    TSerialNum untouched = s;
    // Ten characters are too few, and the value stays as it was.
    EXPECT_FALSE(untouched.FromCode128("0123456789"));
    EXPECT_TRUE(untouched.SameAs(s));
}

TEST(TWirelessSerialNum, TextForms) {
    TSerialNum s = TSerialNum::Wireless(2, 1234);
    EXPECT_TRUE(s.IsWireless());
    EXPECT_TRUE(s.IsOk());
    // b[3] holds 0x57 for a wireless serial and the upper four bytes are zero.
    EXPECT_EQ(s.b[3], 0x57);
    EXPECT_EQ(s.l(1), 0u);
    EXPECT_EQ(s.GetWireless().bModel, 2);
    EXPECT_EQ(s.GetWireless().wSerial, 1234);
    std::string text = s.ToStr();
    EXPECT_EQ(text, "WS-" + s.GetWireless().ModelSubStr() + "-1234");
    // The SSID holds the serial's low byte, its high byte, then the model, each as two hex digits.
    EXPECT_EQ(s.ToSsid(), "ORVAN_WSD20402"); // 1234 = 0x04D2
    TSerialNum back;
    EXPECT_TRUE(back.FromStr(text));
    EXPECT_TRUE(back.SameAs(s));
    EXPECT_TRUE(s.SameAs(text));

    // the 8-byte barcode parser needs 11 characters; a wireless code has 5
    EXPECT_FALSE(back.FromCode128(s.Code128()));
}

TEST(TWirelessSerialNum, ModelTable) {
    // Models 0 to 8 each have a code of 2 to 5 characters that parses back to the same index.
    for (int m = 0; m < 9; ++m) {
        std::string code = TWirelessSerialNum::Create(uint8_t(m), 0).ModelSubStr();
        EXPECT_GE(code.size(), 2u);
        EXPECT_LE(code.size(), 5u);
        TWirelessSerialNum w;
        EXPECT_TRUE(w.FromStr("WS-" + code + "-77"));
        EXPECT_EQ(w.bModel, m);
        EXPECT_EQ(w.wSerial, 77);
    }
    // an index beyond the table: decimal serial only, index still in the SSID
    TSerialNum s = TSerialNum::Wireless(9, 500);
    EXPECT_EQ(s.ToStr(), "500");
    // 500 is 0x01F4, giving F4, 01 and then model 09.
    EXPECT_EQ(s.ToSsid(), "ORVAN_WSF40109");
}

TEST(TWirelessSerialNum, Parsing) {
    TWirelessSerialNum w;
    EXPECT_TRUE(w.FromStr("WS-NOPE-42"));
    // An unknown model name still parses, with UnknownModel and an empty model code.
    EXPECT_EQ(w.bModel, TWirelessSerialNum::UnknownModel);
    EXPECT_EQ(w.ModelSubStr(), "");
    // only the next five characters are the serial
    EXPECT_TRUE(w.FromStr("WS-ZRW-123456"));
    EXPECT_EQ(w.wSerial, 12345);
    for (const char* bad :
         {"WS", "WS-", "WS-ZRW", "WS-ZRW-", "WS-ZRW-12a", "WS-ZRW-70000", "WS-ZRW--1"})
        EXPECT_FALSE(w.FromStr(bad)) << bad;
    // "WS" without "-" at the third place fails without trying the other forms
    TSerialNum s = TSerialNum::Wireless(1, 1);
    EXPECT_FALSE(s.FromStr("WSX1-2-3-4-5-6-7-8"));
    EXPECT_TRUE(s.SameAs(TSerialNum::Wireless(1, 1)));
}

TEST(TWirelessSerialNum, Code128) {
    TWirelessSerialNum w = TWirelessSerialNum::Create(0x25, 0xBEEF);
    std::string code = w.Code128();
    ASSERT_EQ(code.size(), 5u);
    // The model goes out as its low nibble then its high nibble, each ORed with 0x20.
    EXPECT_EQ(code[0], char(0x05 | 0x20));
    EXPECT_EQ(code[1], char(0x02 | 0x20));
    // The serial's low twelve bits go as two 6-bit groups plus 32: 0x2F + 32, then 0x3B + 32.
    EXPECT_EQ(code[2], char((0xBEEF & 0x3F) + 32));
    EXPECT_EQ(code[3], char(((0xBEEF >> 6) & 0x3F) + 32));
    // The serial's top nibble, 0xB, comes last.
    EXPECT_EQ(code[4], char(0xB | 0x20));
    TWirelessSerialNum back;
    EXPECT_TRUE(back.FromCode128(code));
    EXPECT_EQ(back.bModel, 0x25);
    EXPECT_EQ(back.wSerial, 0xBEEF);
    // Four characters are too few.
    EXPECT_FALSE(back.FromCode128("1234"));
    EXPECT_EQ(TSerialNum::Wireless(w).Code128(), code);
    // WordToCode128 yields the serial's three characters, the tail of the full code.
    EXPECT_EQ(WordToCode128(0xBEEF), code.substr(2));
}
