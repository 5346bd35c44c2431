// Templates of the aiming mark, their JSON and stream forms, the generators,
// the template commands and the targets list.
#include "sensor/TZRUsb.h"
#include "support/TFakeZrPhy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Requests = std::vector<TZrRequestRecord>;

// Builds a template from literal points through AddPoint, so each point obeys the same capacity
// rule as in use; sizes and bValid stay at their defaults until a test calls Validate.
TOrvanZrTemplate WithPoints(std::initializer_list<TEMPLATE_XY_ITEM> points, uint8_t rotating = 0) {
    TOrvanZrTemplate t;
    t.bRotating = rotating;
    for (auto p : points)
        t.AddPoint(p.x, p.y, p.flag);
    return t;
}

// n points in a ring of extent 5, so the template is valid.
TOrvanZrTemplate ValidTemplate(int n) {
    TOrvanZrTemplate t;
    for (int i = 0; i < n; ++i)
        t.AddPoint(int8_t(i % 11 - 5), int8_t(i / 11 - 3), uint8_t(i % 2));
    t.Validate();
    EXPECT_EQ(t.bValid, 1);
    return t;
}

// Lays points first..first+count-1 out as x, y, flag bytes, the order point transfers use; x and y
// go through uint8_t, so negatives appear in two's complement (-1 becomes 0xFF).
std::vector<uint8_t> PointBytes(const TOrvanZrTemplate& t, int first, int count) {
    std::vector<uint8_t> b;
    for (int i = first; i < first + count; ++i) {
        b.push_back(uint8_t(t.Items[size_t(i)].x));
        b.push_back(uint8_t(t.Items[size_t(i)].y));
        b.push_back(t.Items[size_t(i)].flag);
    }
    return b;
}

// Hands a fake device to the driver and keeps a raw pointer to it, which stays usable because zr
// owns the device after ConnectTo; Connect clears the log so each test sees only its own requests.
struct TemplateCommands : ::testing::Test {
    TZRUsb zr;
    TFakeZrPhy* phy = nullptr;
    void Connect(uint16_t hw, uint16_t fw, uint16_t major) {
        auto p = std::make_unique<TFakeZrPhy>(hw, fw, major);
        phy = p.get();
        zr.ConnectTo(std::move(p));
        ASSERT_TRUE(zr.Open());
        phy->ClearLog();
    }
};

} // namespace

TEST(TOrvanZrTemplate, ValidateSizes) {
    // Only (0, 0) is black, so BlackSize is 2 x 0 + 1 = 1; the largest coordinate is 3, so AllSize
    // is 2 x 3 + 1 = 7.
    auto four = WithPoints({{0, 0, 1}, {3, 0, 0}, {0, -3, 0}, {3, 3, 0}});
    four.Validate();
    EXPECT_EQ(four.AllSize, 7);
    EXPECT_EQ(four.BlackSize, 1);
    EXPECT_EQ(four.bValid, 1);
    four.bRotating = 1; // (3, 3) is Round(4.24) = 4 out
    // With rotation the extent is the rounded distance from the centre, not the largest
    // coordinate: Round(sqrt(18)) = 4 gives AllSize 9.
    four.Validate();
    EXPECT_EQ(four.AllSize, 9);
    EXPECT_EQ(four.bValid, 1);

    struct Case {
        int8_t extent;
        uint16_t allSize;
        uint8_t valid;
    } cases[] = {{32, 65, 0}, {31, 63, 1}, {3, 7, 1}, {2, 5, 0}, {-32, 65, 0}};
    // Each case has one far point at (extent, 1); AllSize is 2 x |extent| + 1 and only 7..63,
    // extents 3..31, is valid. The -32 case shows the absolute value is taken.
    for (auto c : cases) {
        auto t = WithPoints({{0, 0, 1}, {c.extent, 1, 0}});
        t.Validate();
        EXPECT_EQ(t.AllSize, c.allSize) << int(c.extent);
        EXPECT_EQ(t.bValid, c.valid) << int(c.extent);
    }
    // without points: invalid, sizes as they were
    TOrvanZrTemplate empty;
    // The sizes are preset so the test can show that Validate on zero points clears bValid but
    // leaves AllSize at 9.
    empty.AllSize = 9;
    empty.bValid = 1;
    empty.Validate();
    EXPECT_EQ(empty.bValid, 0);
    EXPECT_EQ(empty.AllSize, 9);
}

TEST(TOrvanZrTemplate, PointOperations) {
    TOrvanZrTemplate t;
    // Seventy points are offered but the table holds 64; points 64..69 are dropped without error
    // and x values 0..63 stay at their indices.
    for (int i = 0; i < 70; ++i)
        t.AddPoint(int8_t(i), 0, 1);
    EXPECT_EQ(t.bPoints, 64); // a 65th point is ignored
    EXPECT_EQ(t.Find(63, 0), 63);
    // Find returns the index of an exact (x, y) match, or -1 when none matches; (64, 0) was never
    // stored.
    EXPECT_EQ(t.Find(64, 0), -1);
    // Deleting index 0 shifts the rest down by one, so x = 1 is first and x = 63 sits at index 62;
    // Find(5, 0) later gives 4 for the same reason.
    t.DeletePoint(0);
    EXPECT_EQ(t.bPoints, 63);
    EXPECT_EQ(t.Items[0].x, 1);
    EXPECT_EQ(t.Items[62].x, 63);
    t.DeletePoint(63); // past the end: nothing
    EXPECT_EQ(t.bPoints, 63);
    EXPECT_EQ(t.Find(5, 0), 4);

    auto w = WithPoints({{127, -128, 1}, {5, 7, 0}, {100, -3, 0}});
    // Offsets add in 8 bits: 127 + 1 wraps to -128 and -128 - 1 to 127; the next Offset undoes
    // this exactly, restoring (5, 7) for the scale step.
    w.Offset(1, -1); // 8-bit wrap-around
    EXPECT_EQ(w.Items[0], (TEMPLATE_XY_ITEM{-128, 127, 1}));
    w.Offset(-1, 1);
    w.Scale(0.5f, 0.5f); // halves to even: 2.5 -> 2, 3.5 -> 4
    EXPECT_EQ(w.Items[1], (TEMPLATE_XY_ITEM{2, 4, 0}));
    auto s = WithPoints({{100, -3, 0}});
    s.Scale(2, 1.5f); // 200 keeps its low 8 bits
    // -3 x 1.5 = -4.5 also rounds to the even -4, while 100 x 2 = 200 read as a signed byte is
    // -56.
    EXPECT_EQ(s.Items[0], (TEMPLATE_XY_ITEM{-56, -4, 0}));

    TOrvanZrTemplate init = ValidTemplate(3);
    // Init zeroes the count, AllSize and bValid but not the Items table, so points past bPoints
    // are still readable.
    init.Init();
    EXPECT_EQ(init.bPoints, 0);
    EXPECT_EQ(init.AllSize, 0);
    EXPECT_EQ(init.bValid, 0);
    EXPECT_EQ(init.Items[1], (TEMPLATE_XY_ITEM{-4, -3, 1})); // points left as they are
}

TEST(TOrvanZrTemplate, RecordLayout) {
    auto t = WithPoints({{-1, 2, 1}, {3, -4, 0}}, 1);
    t.bValid = 1;
    t.AllSize = 0x0102;
    t.BlackSize = 0x0304;
    // The record is 7 header bytes plus room for all 64 points at 3 bytes each, 7 + 192 = 199,
    // whatever bPoints is.
    const auto b = t.ToBytes();
    EXPECT_EQ(b.size(), 199u);
    // Header: count 2, two flag bytes (both 1 here), AllSize 0x0102 and BlackSize 0x0304 low byte
    // first; then (-1, 2, 1) and (3, -4, 0), negatives as 0xFF and 0xFC.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 13),
              (std::vector<uint8_t>{2, 1, 1, 0x02, 0x01, 0x04, 0x03, 0xFF, 2, 1, 3, 0xFC, 0}));
}

TEST(TOrvanZrTemplate, JSONForm) {
    auto t = WithPoints({{-1, 2, 1}, {5, -5, 0}});
    // Validate gives AllSize 11 from the extent 5 of (5, -5) and BlackSize 5 from the black point
    // (-1, 2), extent 2; ToJSON writes these computed values.
    t.Validate();
    EXPECT_EQ(t.ToJSON(2).dump(), "{\"bRowBin\":2,\"Rotate\":0,\"NumPoints\":2,\"AllSize\":11,"
                                  "\"BlackSize\":5,\"Points\":[{\"X\":-1,\"Y\":2,\"Flag\":1},"
                                  "{\"X\":5,\"Y\":-5,\"Flag\":0}]}");
    // A row binning of 0 leaves the bRowBin key out altogether.
    EXPECT_EQ(t.ToJSON(0).dump().find("bRowBin"), std::string::npos);

    // read back from text in any key order; sizes come from Validate
    TOrvanZrTemplate r;
    // AllSize 99 in the text is not taken: the sizes are computed again, so r equals the validated
    // t field for field.
    EXPECT_TRUE(r.FromJSON(nlohmann::json::parse(
        R"({"Points":[{"Flag":1,"X":-1,"Y":2},{"X":5,"Y":-5,"Flag":0}],"NumPoints":2,
            "Rotate":0,"AllSize":99})")));
    EXPECT_EQ(r, t);

    // a template that is merely invalid keeps its points, bValid 0
    TOrvanZrTemplate small;
    // The single point (2, 0) has extent 2 and AllSize 5, below the minimum of 7, so FromJSON
    // returns false yet keeps the parsed points and rotation.
    EXPECT_FALSE(small.FromJSON(
        nlohmann::json::parse(R"({"Rotate":1,"NumPoints":1,"Points":[{"X":2,"Y":0,"Flag":1}]})")));
    EXPECT_EQ(small.bPoints, 1);
    EXPECT_EQ(small.bRotating, 1);
    EXPECT_EQ(small.Items[0], (TEMPLATE_XY_ITEM{2, 0, 1}));
    EXPECT_EQ(small.AllSize, 5);
    EXPECT_EQ(small.bValid, 0);
}

TEST(TOrvanZrTemplate, MalformedJSONLeavesTheTemplateAsItWas) {
    // Each text breaks one rule: count and list disagree, no object, Rotate missing, a string or
    // beyond a byte, more than 64 points, X or Y outside int8, a negative Flag, a fraction, a
    // boolean, a point without Flag, a point that is no object, Points no array, a count at the
    // 64-bit maximum.
    const char* inputs[] = {
        R"({"Rotate":0,"NumPoints":3,"Points":[{"X":1,"Y":1,"Flag":1},{"X":5,"Y":5,"Flag":0}]})",
        R"([1, 2])",
        R"({"NumPoints":1,"Points":[{"X":1,"Y":1,"Flag":1}]})",
        R"({"Rotate":"0","NumPoints":1,"Points":[{"X":1,"Y":1,"Flag":1}]})",
        R"({"Rotate":256,"NumPoints":1,"Points":[{"X":1,"Y":1,"Flag":1}]})",
        R"({"Rotate":0,"NumPoints":65,"Points":[]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":128,"Y":1,"Flag":1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":1,"Y":-129,"Flag":1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":1,"Y":1,"Flag":-1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":1.5,"Y":1,"Flag":1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":1,"Y":true,"Flag":1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[{"X":1,"Y":1}]})",
        R"({"Rotate":0,"NumPoints":1,"Points":[7]})",
        R"({"Rotate":0,"NumPoints":1,"Points":{"X":1}})",
        R"({"Rotate":0,"NumPoints":18446744073709551615,"Points":[]})",
    };
    const TOrvanZrTemplate original = ValidTemplate(5);
    // Every case starts from a copy of the same valid template, so EXPECT_EQ shows nothing was
    // written even when the bad value comes after good ones; EXPECT_NO_THROW turns a JSON type
    // exception into a test failure.
    for (const char* text : inputs) {
        TOrvanZrTemplate t = original;
        bool result = true;
        EXPECT_NO_THROW(result = t.FromJSON(nlohmann::json::parse(text))) << text;
        EXPECT_FALSE(result) << text;
        EXPECT_EQ(t, original) << text;
    }
}

TEST(TOrvanZrTemplate, StreamForm) {
    auto t = WithPoints({{-1, 2, 1}, {5, -5, 0}}, 1);
    t.Validate();
    std::stringstream s;
    t.SaveToStream(s);
    // The stream form is count, rotation, then x, y, flag per point, with no sizes: 2, 1, then
    // (-1, 2, 1) and (5, -5, 0) as 0xFF 0x02 0x01 0x05 0xFB 0x00.
    EXPECT_EQ(s.str(), std::string("\x02\x01\xFF\x02\x01\x05\xFB\x00", 8));
    TOrvanZrTemplate r;
    // Loading computes sizes and validity again, so r compares equal to the validated t.
    EXPECT_TRUE(r.LoadFromStream(s));
    EXPECT_EQ(r, t);
    // an invalid template is one byte 0, read back as empty
    TOrvanZrTemplate invalid = WithPoints({{1, 1, 1}}, 1);
    std::stringstream z;
    invalid.SaveToStream(z);
    EXPECT_EQ(z.str(), std::string(1, '\0'));
    // The lone 0 byte loads as success: an empty template with rotation cleared, though no
    // rotation byte was stored.
    EXPECT_TRUE(invalid.LoadFromStream(z));
    EXPECT_EQ(invalid.bPoints, 0);
    EXPECT_EQ(invalid.bRotating, 0);
    EXPECT_EQ(invalid.bValid, 0);
}

TEST(TOrvanZrTemplate, MalformedStreamLeavesTheTemplateAsItWas) {
    const std::string inputs[] = {
        "",                                                       // nothing
        std::string("\x41\x00", 2) + std::string(65 * 3, '\x01'), // 65 points
        std::string("\x02\x00\x01\x01\x01\x02\x02", 7),           // cut in a point
        std::string("\x01", 1),                                   // no rotation byte
    };
    const TOrvanZrTemplate original = ValidTemplate(5);
    // Each stream is truncated or over capacity; the copy must come out untouched, so a load may
    // only commit after the whole input has been read and checked.
    for (const auto& bytes : inputs) {
        TOrvanZrTemplate t = original;
        std::istringstream s(bytes);
        EXPECT_FALSE(t.LoadFromStream(s)) << bytes.size();
        EXPECT_EQ(t, original) << bytes.size();
    }
}

TEST(TOrvanZrTemplate, BuildRound) {
    // Lens 45 mm, pixels of 6 um: 7.5 / (Distance x RowBin) binned pixels per mm
    struct Case {
        const char* name;
        double distance, blackSize, whiteFactor;
        uint8_t rowBin;
        int points;
        uint16_t allSize;
        bool valid;
    } cases[] = {
        {"small mark, fixed ring", 10, 2, 3, 1, 24, 8, true},  // rb 0.75, rw 2.25
        {"mark too small", 10, 1.8, 3, 1, 24, 8, false},       // rb 0.675
        {"small mark, wide ring", 10, 2, 6, 1, 24, 0, true},   // rw 4.5
        {"large mark", 5, 11, 1.5, 1, 41, 39, true},           // rb 8.25, rw 19.125
        {"large mark, binned", 2.5, 11, 1.5, 2, 41, 39, true}, // the same scale
        {"ring too large", 2, 10, 1.5, 1, 41, 221, false},     // rw 109.6875
    };
    // rb in the notes is half the black size times 7.5 / (Distance x RowBin): 2 mm at 10 m gives 1
    // x 0.75 = 0.75, and 11 mm at 2.5 m with RowBin 2 gives 5.5 x 1.5 = 8.25, the same as at 5 m
    // unbinned.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a valid 3-point template shows that BuildRound replaces the points and
        // clears BlackSize and rotation.
        TOrvanZrTemplate t = ValidTemplate(3);
        EXPECT_EQ(t.BuildRound(c.rowBin, c.distance, 45, 0.006, c.blackSize, 1, c.whiteFactor),
                  c.valid);
        EXPECT_EQ(t.bPoints, c.points);
        EXPECT_EQ(t.AllSize, c.allSize);
        EXPECT_EQ(t.bValid, c.valid ? 1 : 0);
        EXPECT_EQ(t.BlackSize, 0);
        EXPECT_EQ(t.bRotating, 0);
    }
    TOrvanZrTemplate t;
    t.BuildRound(1, 10, 45, 0.006, 2, 1, 3);
    // In the small layout indices 0..3 carry flag 1 and index 4 onward flag 0: 4 black points,
    // then 20 ring points.
    EXPECT_EQ(t.Items[3], (TEMPLATE_XY_ITEM{1, 1, 1}));
    EXPECT_EQ(t.Items[4], (TEMPLATE_XY_ITEM{0, 4, 0}));
    EXPECT_EQ(t.Items[23], (TEMPLATE_XY_ITEM{-1, 4, 0}));
    t.BuildRound(1, 10, 45, 0.006, 2, 1, 6); // ring of 4.5: halves go to even
    // Indices 4, 9 and 14, five apart, lie on the axes; 4.5 rounds to the even 4 on each.
    EXPECT_EQ(t.Items[4], (TEMPLATE_XY_ITEM{4, 0, 0}));
    EXPECT_EQ(t.Items[9], (TEMPLATE_XY_ITEM{0, 4, 0}));
    EXPECT_EQ(t.Items[14], (TEMPLATE_XY_ITEM{-4, 0, 0}));
    t.BuildRound(1, 5, 45, 0.006, 11, 1, 1.5);
    // For the large mark index 0 is the centre and 1..8 the black ring of radius 8.25 at 45 degree
    // steps, so the white ring starts at index 9, 19.125 rounding to 19.
    EXPECT_EQ(t.Items[0], (TEMPLATE_XY_ITEM{0, 0, 1}));
    EXPECT_EQ(t.Items[1], (TEMPLATE_XY_ITEM{8, 0, 1}));
    EXPECT_EQ(t.Items[2], (TEMPLATE_XY_ITEM{6, 6, 1})); // 8.25 x 0.707
    EXPECT_EQ(t.Items[3], (TEMPLATE_XY_ITEM{0, 8, 1}));
    EXPECT_EQ(t.Items[9], (TEMPLATE_XY_ITEM{19, 0, 0}));
}

TEST(TOrvanZrTemplate, BuildRoundRefusesBadArgumentsUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        uint8_t rowBin;
        double distance, lens, pixelSize, blackSize;
    } cases[] = {{1, nan, 45, 0.006, 2}, {1, 10, nan, 0.006, 2}, {1, 0, 45, 0.006, 2},
                 {1, -1, 45, 0.006, 2},  {1, 10, 0, 0.006, 2},   {0, 10, 45, 0.006, 2},
                 {1, 10, 45, 0, 2},      {1, 10, 45, nan, 2},    {1, 10, 45, 0.006, inf}};
    const TOrvanZrTemplate original = ValidTemplate(5);
    for (auto c : cases) {
        TOrvanZrTemplate t = original;
        EXPECT_FALSE(t.BuildRound(c.rowBin, c.distance, c.lens, c.pixelSize, c.blackSize, 1, 3));
        EXPECT_EQ(t, original);
    }
}

TEST(TOrvanZrTemplate, BuildRoundDoesNotWrapAHugeRingToASmallSize) {
    // rw = 8.5 x WhiteFactor x 7.5 = 32768: 2 x 32768 + 1 does not fit a Word
    TOrvanZrTemplate t;
    // 32768 / 63.75 makes the ring radius exactly 32768 since 8.5 x 7.5 = 63.75; 2 x 32768 + 1 =
    // 65537 would wrap a 16-bit size to 1, so AllSize must stop at 65535 with bValid 0.
    EXPECT_FALSE(t.BuildRound(1, 1, 45, 0.006, 2, 1, 32768 / 63.75));
    EXPECT_EQ(t.bValid, 0);
    EXPECT_EQ(t.AllSize, 65535);
}

TEST(TOrvanZrTemplate, BuildArchery) {
    // A 400 mm archery face, lens 45 mm, pixels of 6 um; counts and sizes
    // worked out separately from the ring-walk rules.
    struct Case {
        uint8_t rowBin;
        double distance;
        int points;
        uint16_t allSize;
        bool valid;
    } cases[] = {{1, 18, 44, 159, false}, {1, 70, 44, 41, true}, {2, 30, 40, 49, true},
                 {4, 18, 40, 41, true},   {4, 30, 36, 25, true}, {4, 70, 28, 11, true}};
    // All cases use the same 400 mm face; more binning or distance shrinks it, giving fewer points
    // and smaller sizes, and only RowBin 1 at 18 m is too large at AllSize 159.
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "RowBin " << int(c.rowBin) << " at " << c.distance);
        TOrvanZrTemplate t;
        EXPECT_EQ(t.BuildArchery(c.rowBin, 400, 45, c.distance, 0.006), c.valid);
        EXPECT_EQ(t.bPoints, c.points);
        EXPECT_EQ(t.AllSize, c.allSize);
        EXPECT_EQ(t.bValid, c.valid ? 1 : 0);
        EXPECT_EQ(t.bRotating, 0);
    }
    TOrvanZrTemplate t;
    t.BuildArchery(2, 400, 45, 30, 0.006);
    EXPECT_EQ(t.Items[0], (TEMPLATE_XY_ITEM{17, 3, 1})); // e at t = 0 is 0.5: one pixel on
    // The next two points mirror the first across each axis, (-17, 3) and (17, -3).
    EXPECT_EQ(t.Items[1], (TEMPLATE_XY_ITEM{-17, 3, 1}));
    EXPECT_EQ(t.Items[2], (TEMPLATE_XY_ITEM{17, -3, 1}));
    // no lens, no scale: nothing to walk, and the walk must not hang
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN lens, zero distance and a vanishing distance all give no points; bPoints must be 0 after
    // the refusal even though the previous call left points in t.
    for (auto args : {std::array<double, 2>{nan, 30}, {45, 0}, {45, 1e-300}}) {
        EXPECT_FALSE(t.BuildArchery(1, 400, args[0], args[1], 0.006));
        EXPECT_EQ(t.bPoints, 0);
    }
    // A row binning of 0 is refused as well.
    EXPECT_FALSE(t.BuildArchery(0, 400, 45, 30, 0.006));
}

TEST_F(TemplateCommands, SetTemplateSendsInitPointsAndFinalisation) {
    Connect(2, 31, 19);
    // Points go in blocks of at most 21: 21 points is one block, 22 is 21 + 1, 50 is 21 + 21 + 8;
    // each block carries its count as wValue and the template number as wIndex, between an opening
    // request with wValue 0 and a closing one.
    for (int n : {21, 22, 50}) {
        SCOPED_TRACE(n);
        const TOrvanZrTemplate t = ValidTemplate(n);
        phy->ClearLog();
        EXPECT_EQ(zr.SetTemplate(4, t), 0);
        Requests expected{NoData(177, 0, 4)};
        for (int first = 0; first < n; first += 21) {
            const int k = std::min(21, n - first);
            expected.push_back(Out(178, PointBytes(t, first, k), uint16_t(k), 4));
        }
        expected.push_back(NoData(179, 0, 4));
        EXPECT_EQ(phy->requests, expected);
    }
    // an invalid template: the sensor is only told to start it
    phy->ClearLog();
    TOrvanZrTemplate invalid = WithPoints({{1, 1, 1}}, 1);
    EXPECT_EQ(zr.SetTemplate(2, invalid), 0);
    // For an invalid template the opening request carries wValue 1 and nothing follows;
    // SetTemplate still reports 0.
    EXPECT_EQ(phy->requests, (Requests{NoData(177, 1, 2)}));
    // no points: nothing goes out
    phy->ClearLog();
    // Zero points give -1 before any request.
    EXPECT_EQ(zr.LoadCustomTemplate(1, TOrvanZrTemplate{}), -1);
    EXPECT_TRUE(phy->requests.empty());
    // the first failing transfer ends it
    phy->queued.clear();
    // With the point request failing, the 50-point load stops after its first block: no second
    // block and no closing request.
    phy->failing = {178};
    EXPECT_EQ(zr.SetTemplate(1, ValidTemplate(50)), -1);
    EXPECT_EQ(phy->log, (std::vector<uint8_t>{177, 178}));
    // firmware 7 has no custom templates
    Connect(1, 7, 0);
    // -9 is the version refusal used throughout, and nothing is sent.
    EXPECT_EQ(zr.SetTemplate(0, ValidTemplate(10)), -9);
    EXPECT_TRUE(phy->requests.empty());
}

TEST_F(TemplateCommands, ReadCurrentTemplate) {
    Connect(2, 31, 19);
    // The length comes first as a little-endian word, 9 here, and the point read asks for exactly
    // that: three points, the two extra answer bytes unread.
    phy->answers[183] = {9, 0};
    phy->answers[182] = {0xFF, 2, 1, 3, 0xFC, 0, 0, 0, 1, 7, 7};
    TOrvanZrTemplate t = ValidTemplate(10);
    t.bRotating = 1;
    EXPECT_EQ(zr.ReadCurrentTemplate(3, t), 0);
    // Only the length read carries the template number, 3, as wIndex.
    EXPECT_EQ(phy->requests, (Requests{In(183, 2, 0, 3), In(182, 9)}));
    EXPECT_EQ(t.bPoints, 3);
    // The read sets rotation to 0 though t had it on.
    EXPECT_EQ(t.bRotating, 0);
    EXPECT_EQ(t.Items[0], (TEMPLATE_XY_ITEM{-1, 2, 1}));
    EXPECT_EQ(t.Items[1], (TEMPLATE_XY_ITEM{3, -4, 0}));
    EXPECT_EQ(t.AllSize, 11); // sizes are not computed
    // a length beyond the record reads only the record's 64 points
    phy->ClearLog();
    // 0x012C is 300 bytes, more than 64 points hold; the point read is capped at 64 x 3 = 192
    // bytes.
    phy->answers[183] = {0x2C, 0x01};
    phy->answers[182] = std::vector<uint8_t>(300, 1);
    EXPECT_EQ(zr.ReadCurrentTemplate(0, t), 0);
    EXPECT_EQ(phy->requests, (Requests{In(183, 2), In(182, 192)}));
    EXPECT_EQ(t.bPoints, 64);
    // a short reply fails and leaves the template alone
    phy->answers[182] = {1, 2};
    const TOrvanZrTemplate before = t;
    EXPECT_EQ(zr.ReadCurrentTemplate(0, t), -1);
    EXPECT_EQ(t, before);
}

TEST_F(TemplateCommands, RoundAndArcheryTargetTemplates) {
    // up to FW 30: one template, number 0, for the current row binning
    Connect(2, 30, 19);
    // Working parameter 3 is the current row binning, set to 2, so the expected template is built
    // with RowBin 2 at 2.5 m.
    zr.SetWorkingParameter(3, 2);
    phy->ClearLog();
    EXPECT_EQ(zr.SetRoundTargetTemplate(10, 2.5, 1, 1.5), 0);
    TOrvanZrTemplate expected;
    expected.BuildRound(2, 2.5, 45, 0.006, 10, 1, 1.5);
    ASSERT_EQ(phy->requests.size(), 4u); // init, 21 + 20 points, finalise
    EXPECT_EQ(phy->requests[0], NoData(177, 0, 0));
    EXPECT_EQ(phy->requests[1].data, PointBytes(expected, 0, 21));
    // The distance in metres is kept in millimetres: 2.5 gives 2500.
    EXPECT_EQ(zr.WorkingDistance(), 2500);
    // later firmware: templates 1, 2 and 4; an invalid one is only announced
    Connect(2, 31, 19);
    EXPECT_EQ(zr.SetRoundTargetTemplate(10, 2, 1, 1.5), 0);
    std::vector<uint16_t> inits;
    for (const auto& r : phy->requests)
        if (r.code == 177) inits.push_back(r.wIndex);
    // Templates 1, 2 and 4 are loaded in that order, each opened by its own init request.
    EXPECT_EQ(inits, (std::vector<uint16_t>{1, 2, 4}));
    EXPECT_EQ(phy->requests[1], NoData(177, 0, 2)); // RowBin 1 at 2 m: ring too large
    // WorkingDistance follows the last successful call: 2 m as 2000.
    EXPECT_EQ(zr.WorkingDistance(), 2000);
    // a failure stops the row and keeps the working distance
    phy->ClearLog();
    phy->failing = {177};
    // The archery load stops at the first failing init, so one request is logged and the distance
    // stays 2000 until a later call succeeds, 30 m giving 30000.
    EXPECT_EQ(zr.SetArcheryTemplate(400, 30), -1);
    EXPECT_EQ(phy->log, (std::vector<uint8_t>{177}));
    EXPECT_EQ(zr.WorkingDistance(), 2000);
    phy->failing.clear();
    EXPECT_EQ(zr.SetArcheryTemplate(400, 30), 0);
    EXPECT_EQ(zr.WorkingDistance(), 30000);
}

TEST(TZrTargetsList, Buffers) {
    // Byte i holds i + 1, so each value shows its offset.
    std::vector<uint8_t> b(45);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i + 1);
    TZrTargetsList list;
    // Items are 20 bytes, a 16-byte GUID then a 4-byte distance; 39 bytes hold one whole item and
    // the 19 left over are dropped.
    EXPECT_TRUE(list.LoadFromBuffer(b.data(), 39)); // one item, the rest ignored
    ASSERT_EQ(list.Count(), 1u);
    // The GUID's first 4 bytes form a little-endian double word and the next two pairs
    // little-endian words, the last 8 bytes in order; the distance is bytes 17..20, low byte
    // first.
    EXPECT_EQ(list.Item(0).id.ToString(), "{04030201-0605-0807-090A-0B0C0D0E0F10}");
    EXPECT_EQ(list.Item(0).dwDistance, 0x14131211u);
    // Fewer than 20 bytes hold no item: the load still returns true and the earlier item stays.
    EXPECT_TRUE(list.LoadFromBuffer(b.data() + 20, 19)); // no item: the list stays
    EXPECT_EQ(list.Item(0).dwDistance, 0x14131211u);
    // AddFromBuffer appends: 40 bytes from offset 5 give two items, 3 in all; item 2's distance is
    // offsets 41..44, values 0x2A..0x2D.
    EXPECT_TRUE(list.AddFromBuffer(b.data() + 5, 40));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Item(2).dwDistance, 0x2D2C2B2Au);
    // A load with a whole item replaces the list.
    EXPECT_TRUE(list.LoadFromBuffer(b.data() + 20, 20));
    EXPECT_EQ(list.Count(), 1u);
    uint8_t out[20];
    // ToBytes writes the same 20-byte layout, so the item comes back byte for byte.
    list.Item(0).ToBytes(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20),
              std::vector<uint8_t>(b.begin() + 20, b.begin() + 40));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TZrTargetsList, SetTargetGrowsWithZeroItems) {
    TZrTargetsList list;
    TZrTargetsListItem item{GuidFromString("{EE802967-C378-4ED8-B61A-609EC5061BBD}"), 7000};
    // Setting index 5 on an empty list grows it to 6, padding 0..4 with default items.
    list.SetTarget(5, item);
    ASSERT_EQ(list.Count(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.Item(i), TZrTargetsListItem{}) << i;
    EXPECT_EQ(list.Item(5), item);
    // An index inside the list replaces in place and a negative one is ignored; Item out of range
    // returns a default item.
    list.SetTarget(2, item);
    EXPECT_EQ(list.Count(), 6u);
    list.SetTarget(-1, item);
    EXPECT_EQ(list.Count(), 6u);
    EXPECT_EQ(list.Item(6), TZrTargetsListItem{});
    EXPECT_EQ(list.Item(-1), TZrTargetsListItem{});
}
