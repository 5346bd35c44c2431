/*
 * Tests TZRUsb end to end through a fake physical layer built with a given hardware version,
 * firmware version and reported protocol major. The fixture's Connect hands a fresh fake to
 * ConnectTo, opens it and installs handlers that copy every delivered point and count packets.
 * Tests build raw transfers with MinimalHeader and Continuation and push them through the fake's
 * Transfer. Each transfer goes through the protocol handler chosen at connect, then the
 * pixel-to-millimetre geometry and the filters, and finally the OnPacket and OnNewPoint events.
 * Tests that assign their own handlers after Connect replace this recording.
 */
#include "PacketBytes.h"
#include "sensor/TZRUsb.h"
#include "support/TFakeZrPhy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

// Angle expectations are in radians.
constexpr double pi = std::numbers::pi;

struct ZRUsb : ::testing::Test {
    TZRUsb zr;
    // Non-owning pointer kept after ownership moves into zr, so tests can still push transfers and
    // read the request log.
    TFakeZrPhy* phy = nullptr;
    // Copies, so later in-place changes by a handler cannot alter what the test recorded.
    std::vector<TQueuedPoint_V1> points;
    // Parallel to points: whether the packet reached through ExtraData carried a picture.
    std::vector<bool> pointHadBitmap;
    int packets = 0;

    void Connect(uint16_t hw, uint16_t fw, uint16_t major) {
        auto p = std::make_unique<TFakeZrPhy>(hw, fw, major);
        phy = p.get();
        zr.ConnectTo(std::move(p));
        // ASSERT inside a void helper returns only from the helper, so the caller goes on after a
        // failed Open.
        ASSERT_TRUE(zr.Open());
        // Handlers are assigned after Open returns.
        zr.OnPacket = [this](TOrvanCustomDevice* sender, TZRDataPacket*) {
            EXPECT_EQ(sender, &zr);
            packets++;
        };
        zr.OnNewPoint = [this](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
            points.push_back(*q);
            // ExtraData points at the current packet (EventsOrderExceptionsAndLastPoint checks it
            // equals Packet()).
            auto packet = static_cast<const TZRDataPacket*>(q->ExtraData);
            pointHadBitmap.push_back(packet && packet->Bitmap.has_value());
        };
    }
    void Send(const std::vector<uint8_t>& transfer) { phy->Transfer(transfer); }
    // A header-only frame of protocol 19 at target pixel (x, y).
    void Frame(float x, float y, uint8_t imageState = 1, uint16_t ax = 2048, uint16_t ay = 2048) {
        // The second argument is the byte count after the header, so 0 makes the first transfer
        // complete the frame.
        Send(MinimalHeader(19, 0, x, y, imageState, ax, ay).FirstTransfer());
    }
    // Scale 0.1 mm per pixel, centre (50, 24) mm, angle fixed at 0.
    void UseSimpleGeometry() {
        zr.SetWorkingDistance(750); // 0.006 * 750 / 45
        // At 0.1 mm per pixel the centre lies at pixel (500, 240), so Frame(500, 240) maps to (0,
        // 0) mm.
        zr.SetCenter(50, 24);
        // A fixed angle keeps the accelerometer out of the rotation.
        zr.FixAngle(0);
    }
};

} // namespace

TEST_F(ZRUsb, ConstructionDefaults) {
    struct {
        int index;
        uint16_t value;
    } mirror[] = {{1, 200}, {2, 255}, {3, 4},     {5, 2},  {6, 240}, {8, 0},  {12, 80},  {13, 80},
                  {14, 80}, {15, 1},  {16, 1024}, {17, 0}, {18, 38}, {19, 1}, {21, 100}, {22, 0},
                  {23, 0},  {27, 64}, {29, 1},    {30, 0}, {31, 1},  {32, 1}, {33, 32}};
    // Index and default value pairs of the working-parameter mirror after construction.
    for (auto m : mirror)
        EXPECT_EQ(zr.WorkingParameters(m.index), m.value) << m.index;
    // Indices outside the mirror, here 51 and -1, read as 0.
    EXPECT_EQ(zr.WorkingParameters(51), 0);
    EXPECT_EQ(zr.WorkingParameters(-1), 0);
    EXPECT_EQ(zr.WorkingDistance(), 0.0); // the calibrated distance field still held 0
    EXPECT_EQ(zr.PixToMMScale(), 0.0);
    EXPECT_EQ(zr.MMToPixel(10), 0.0); // no scale yet: no division by zero
    // All ones stands for "not calibrated", matching IsDistanceCalibrated.
    EXPECT_EQ(zr.CalibratedDistance(), 0xFFFFFFFFu);
    EXPECT_FALSE(zr.IsDistanceCalibrated());
    EXPECT_EQ(zr.MT9CenterX(), 501);
    EXPECT_EQ(zr.MT9CenterY(), 240);
    EXPECT_EQ(zr.X0(), 501);
    EXPECT_EQ(zr.Y0(), 240);
    EXPECT_EQ(zr.MatrixWidth(), 752);
    EXPECT_EQ(zr.MatrixHeight(), 480);
    EXPECT_EQ(zr.LensDistance(), 45.0f);
    EXPECT_EQ(zr.PixelSize(), 0.006);
    EXPECT_TRUE(zr.EnableXYFilter());
    EXPECT_TRUE(zr.EnableAngleFilter());
    EXPECT_FALSE(zr.FixedAngle());
    EXPECT_TRUE(zr.StorePoints());
    EXPECT_FALSE(zr.SkipFrames());
    EXPECT_TRUE(zr.GetInfoAfterOpen());
    EXPECT_FALSE(zr.Started());
    EXPECT_EQ(zr.StartX(), 4);
    EXPECT_EQ(zr.MicLevel(), 16);
    EXPECT_EQ(zr.MicEdgeLevel(), 1);
    EXPECT_EQ(zr.CLKParameters(), (TZRCLKParameters{0x0201, 0x0101, 0x0001}));
    EXPECT_EQ(zr.PiesoParameters(), (TZRPiesoParameters{64, 4, 4}));
    EXPECT_EQ(zr.UsbTransceiver(), ORVAN_USB_MSP430X5XX);
    EXPECT_EQ(zr.ConnectionType(), ConnectionTypeNone);
    // no phy: identity requests report it
    TSerialNum s;
    // With no physical layer the request fails with -102 instead of touching s.
    EXPECT_EQ(zr.GetSerialNum(&s), -102);
}

TEST_F(ZRUsb, ConnectReadsIdentityAndChoosesTheHandler) {
    Connect(2, 31, 19);
    // the identity first; the rest of the connect sequence has tests of its own
    EXPECT_EQ(std::vector<uint8_t>(phy->log.begin(), phy->log.begin() + 3),
              (std::vector<uint8_t>{64, 68, 69}));
    EXPECT_FALSE(phy->UseFifo());
    EXPECT_TRUE(zr.Connected());
    EXPECT_TRUE(zr.SerialNumValid());
    // The fake's serial number starts with 0x11.
    EXPECT_EQ(zr.SerialNum().b[0], 0x11);
    EXPECT_EQ(zr.VersionHW(), 2);
    EXPECT_EQ(zr.VersionFW(), 31);
    EXPECT_EQ(zr.ProtocolVersion().Major, 19);
    EXPECT_FALSE(zr.NeedToRecoverOptionsAfterUpdate());
    EXPECT_FALSE(zr.ModelDescription().empty());
    EXPECT_FALSE(zr.ModelType().empty());
    EXPECT_FALSE(zr.DeveloperName().empty());
    // 14 characters for these versions.
    EXPECT_EQ(zr.Code128().size(), 3u + 11);
    Frame(1, 2);
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(ZRUsb, ProtocolVersionByGeneration) {
    struct Case {
        uint16_t hw, fw, reported;
        int16_t result;
        uint16_t major;
        std::vector<uint8_t> requests;
    } cases[] = {{2, 21, 18, 0, 18, {64, 68, 69}}, {2, 15, 17, 0, 17, {64, 68, 165}},
                 {1, 12, 0, 0, 11, {64, 68}},      {1, 10, 0, 0, 2, {64, 68}},
                 {1, 9, 0, 0, 1, {64, 68}},        {2, 10, 0, 0, 10, {64, 68}},
                 {3, 14, 0, 0, 11, {64, 68}},      {4, 12, 0, -1, 0, {64, 68}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "HW " << c.hw << " FW " << c.fw);
        Connect(c.hw, c.fw, c.reported);
        ASSERT_GE(phy->log.size(), c.requests.size());
        EXPECT_EQ(std::vector<uint8_t>(phy->log.begin(), phy->log.begin() + c.requests.size()),
                  c.requests);
        EXPECT_EQ(zr.ProtocolVersion().Major, c.major);
        // 77 marks fields the call did not write.
        TProtocolVersion v{77, 77};
        EXPECT_EQ(zr.GetProtocolVersion(&v), c.result);
        // only the direct read of the whole version fills the caller's copy
        EXPECT_EQ(v.Major, c.fw >= 21 ? c.major : 77);
        // Firmware older than 19 asks for its options to be restored.
        EXPECT_EQ(zr.NeedToRecoverOptionsAfterUpdate(), c.fw < 19);
    }
}

TEST_F(ZRUsb, ProtocolOfThePreviousSensorDoesNotCarryOver) {
    Connect(2, 31, 19);
    Frame(1, 1);
    EXPECT_EQ(points.size(), 1u);
    // A major of 0 leaves no parser, so the frame below is neither delivered nor throws.
    Connect(4, 12, 19); // its protocol cannot be determined
    EXPECT_EQ(zr.ProtocolVersion().Major, 0);
    points.clear();
    EXPECT_NO_THROW(Frame(1, 1));
    EXPECT_TRUE(points.empty());
}

TEST_F(ZRUsb, HeaderOnlyFrameIsProcessedAtOnce) {
    Connect(2, 31, 19);
    Frame(500, 240);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(packets, 1);
    EXPECT_FALSE(pointHadBitmap[0]);
    // continuation transfers of a complete frame change nothing
    uint8_t extra[4] = {};
    // Index 1 follows a complete frame and is ignored.
    Send(Continuation(1, extra, 4));
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(ZRUsb, FrameWithPictureIsProcessedWhenComplete) {
    Connect(2, 31, 19);
    // 80 extra bytes: a 16-byte image header then 64 pixel bytes.
    TPacketBytes header = MinimalHeader(19, 16 + 64, 1, 1, 1);
    TPacketBytes image(16);
    // Offset 4 holds the side; an 8 by 8 picture at one byte per pixel fills 64 bytes.
    image.U16(4, 8); // side 8, 8-bit
    std::vector<uint8_t> extra = image.b;
    extra.resize(16 + 64, 100);
    Send(header.FirstTransfer());
    Send(Continuation(1, extra.data(), 40));
    // 40 of 80 bytes so far, so nothing is delivered yet.
    EXPECT_TRUE(points.empty());
    Send(Continuation(2, extra.data() + 40, 40));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(pointHadBitmap[0]);
    // Records the index of the continuation that completed the frame.
    EXPECT_EQ(zr.Packet()->wLastPacketIndex, 2);
    // a surplus transfer does not deliver the frame again
    Send(Continuation(3, extra.data(), 10));
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(ZRUsb, IncompleteFrameIsProcessedWhenTheNextStarts) {
    Connect(2, 31, 19);
    // Announces 100 extra bytes, of which only 50 arrive.
    Send(MinimalHeader(19, 100, 1, 1, 1).FirstTransfer());
    uint8_t part[50] = {};
    Send(Continuation(1, part, 50));
    EXPECT_TRUE(points.empty());
    // The new header flushes the half-filled frame first, so it is delivered ahead of this one and
    // without a bitmap.
    Frame(2, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FALSE(pointHadBitmap[0]);
    EXPECT_EQ(points[0].x[0], 1.0);
    EXPECT_EQ(points[1].x[0], 2.0);
}

TEST_F(ZRUsb, TransfersWithoutAFrameAreDropped) {
    Connect(2, 31, 19);
    uint8_t part[10] = {};
    // No header has opened a frame, so the continuation, the empty transfer and the lone byte are
    // all dropped.
    Send(Continuation(1, part, 10));
    Send({});
    Send({0}); // a frame start without header bytes
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(zr.Packet(), nullptr);
}

TEST_F(ZRUsb, OtherMessageKinds) {
    for (uint16_t major : {1, 2, 10, 11, 16, 17, 18, 19}) {
        for (uint8_t kind : {127, 128, 129, 130, 131, 132}) {
            points.clear();
            Connect(2, 31, major);
            TPacketBytes p(60);
            p.U8(0, kind);
            Send(p.FirstTransfer());
            // The header is 44 bytes and the size field counts them, so kind 127 asks for 83 more
            // bytes.
            if (major == 19) { // byte 0 is the low byte of the total size there
                std::vector<uint8_t> extra(kind - 44u);
                Send(Continuation(1, extra.data(), extra.size()));
            }
            // Kinds 128 to 131 are other messages in every protocol but 1 and 19. Protocol 19
            // reads byte 0 as a size, so every kind still makes a frame there.
            bool isFrame = major == 1 || major == 19 || kind < 128 || kind > 131;
            EXPECT_EQ(points.size(), isFrame ? 1u : 0u) << major << " " << int(kind);
        }
    }
    // a protocol without a parser ignores the data
    points.clear();
    // Major 12 has no parser.
    Connect(2, 31, 12);
    Send(TPacketBytes(60).FirstTransfer());
    EXPECT_TRUE(points.empty());
}

TEST_F(ZRUsb, HandlersCopyExposureIntoTheMirror) {
    struct Case {
        uint16_t major;
        size_t shutterAt, rowBinAt, gainAt;
        bool gainIsWord;
    } cases[] = {{1, 23, 48, 45, true},   {2, 21, 10, 45, true},   {10, 21, 10, 49, true},
                 {11, 23, 11, 51, false}, {17, 23, 11, 51, false}, {18, 23, 11, 51, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.major);
        Connect(2, 31, c.major);
        TPacketBytes p(60);
        p.U16(c.shutterAt, 0x0321).U8(c.rowBinAt, 2);
        if (c.gainIsWord)
            p.U16(c.gainAt, 0x0123);
        else
            p.U8(c.gainAt, 0x23);
        p.U8(53, 0x0B); // the reference byte of protocol 18
        Send(p.FirstTransfer());
        // Mirror index 33 takes the shutter, 3 the row binning, 27 the gain and 30 the reference.
        EXPECT_EQ(zr.WorkingParameters(33), 0x0321);
        EXPECT_EQ(zr.WorkingParameters(3), 2);
        EXPECT_EQ(zr.WorkingParameters(27), c.gainIsWord ? 0x0123 : 0x23);
        // Whichever width was sent, the header's gain byte is the low byte 0x23.
        EXPECT_EQ(zr.Packet()->ImageHeader.bAnalogGain, 0x23);
        // protocol 18 carries its reference; the older ones take the mirror's
        EXPECT_EQ(zr.WorkingParameters(30), c.major == 18 ? 0x0B : 0);
        EXPECT_EQ(zr.Packet()->ImageHeader.bVref, c.major == 18 ? 0x0B : 0);
    }
    // protocol 19 copies nothing; a reconnect restores the defaults
    Connect(2, 31, 19);
    EXPECT_EQ(zr.WorkingParameters(33), 32);
    TPacketBytes p(60);
    // Size 44 makes this a header-only frame; the word at 23 would be a shutter in protocols 11 to
    // 18.
    p.U32(0, 44).U16(23, 999);
    Send(p.FirstTransfer());
    EXPECT_EQ(zr.WorkingParameters(33), 32);
}

TEST_F(ZRUsb, ShortHeaderLeavesTheMirrorAlone) {
    Connect(2, 31, 18);
    TPacketBytes p(30);
    // Only 30 bytes arrive, so bytes 23 and 11 are read and bytes 51 and 53 are not.
    p.U16(23, 0x0400).U8(11, 2);
    Send(p.FirstTransfer());
    EXPECT_EQ(zr.WorkingParameters(33), 0x0400);
    EXPECT_EQ(zr.WorkingParameters(27), 64); // byte 51 was not sent
    EXPECT_EQ(zr.WorkingParameters(30), 0);
}

TEST_F(ZRUsb, TiltAngleFromTheAccelerometer) {
    Connect(2, 31, 19);
    // Unfiltered, so each angle is exact.
    zr.SetEnableAngleFilter(false);
    struct Case {
        uint16_t ax, ay;
        double angle;
    } cases[] = {{2048, 2048, 0}, {1948, 2048, pi / 2}, {2048, 2148, pi}, {2148, 2048, -pi / 2}};
    for (auto c : cases) {
        Frame(1, 1, 1, c.ax, c.ay);
        EXPECT_NEAR(zr.Angle(), c.angle, 1e-12) << c.ax << " " << c.ay;
        EXPECT_NEAR(points.back().angle, c.angle, 1e-12);
    }
    // invalid frames still update the angle but carry none
    Frame(1, 1, 0, 1948, 2048);
    EXPECT_NEAR(zr.Angle(), pi / 2, 1e-12);
    EXPECT_EQ(points.back().angle, 0.0);
}

TEST_F(ZRUsb, MillimetresFromPixels) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    zr.SetEnableXYFilter(false);
    // 0.006 * 750 / 45 = 0.1.
    EXPECT_NEAR(zr.PixToMMScale(), 0.1, 1e-15);
    EXPECT_NEAR(zr.PixelToMM(10), 1.0, 1e-12);
    EXPECT_NEAR(zr.MMToPixel(1), 10.0, 1e-9);
    Frame(500, 240);
    Frame(510, 250);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].xmm, 0, 1e-12);
    EXPECT_NEAR(points[0].ymm, 0, 1e-12);
    // (500 - 510) * 0.1 = -1 and (250 - 240) * 0.1 = 1: x is mirrored, y is not.
    EXPECT_NEAR(points[1].xmm, -1, 1e-12);
    EXPECT_NEAR(points[1].ymm, 1, 1e-12);
    EXPECT_EQ(points[1].x[0], 510.0);
    EXPECT_EQ(points[1].y[0], 250.0);
    EXPECT_NEAR(points[1].scale, 0.1, 1e-15);
    EXPECT_EQ(points[1].VisibleDistance, 750.0);
    EXPECT_EQ(points[1].targetindex, 1);
    EXPECT_TRUE(points[1].valid);
    // the scale changes, the centre keeps its millimetres
    zr.SetWorkingDistance(1500);
    EXPECT_EQ(zr.CenterX(), 50.0);
    zr.SetCenterPix(500, 240);
    EXPECT_NEAR(zr.CenterX(), 100, 1e-9);
    EXPECT_NEAR(zr.CenterY(), 48, 1e-9);
}

TEST_F(ZRUsb, RotationByTheTilt) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    zr.SetEnableXYFilter(false);
    // With a = pi/2, cos a = 0 and sin a = 1.
    zr.FixAngle(pi / 2);
    Frame(510, 250);                       // u = -1, v = 1 before the rotation
    EXPECT_NEAR(points[0].xmm, -1, 1e-12); // u cos a - v sin a
    EXPECT_NEAR(points[0].ymm, -1, 1e-12); // v cos a + u sin a
}

TEST_F(ZRUsb, FirstValidPointPassesTheFilters) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    Frame(510, 250);
    EXPECT_NEAR(points[0].xmm, -1, 1e-12);
    EXPECT_NEAR(points[0].ymm, 1, 1e-12);
    // The raw value is -2, and the smoothed value falls between it and the previous -1.
    Frame(520, 260); // smoothed from now on
    EXPECT_GT(points[1].xmm, -2);
    EXPECT_LT(points[1].xmm, -1);
}

TEST_F(ZRUsb, DoCorrectionShiftsLaterPointsExactly) {
    TZRUsb plain;
    for (double a : {0.0, 0.7, -2.5}) {
        SCOPED_TRACE(a);
        points.clear();
        Connect(2, 31, 19);
        UseSimpleGeometry();
        zr.SetEnableXYFilter(false);
        zr.FixAngle(a);
        Frame(530, 210);
        // The offset (1, 2) mm is given at the same angle as the fixed one, so the next identical
        // frame moves by exactly that amount whatever the angle.
        zr.DoCorrection(1, 2, a);
        Frame(530, 210);
        EXPECT_NEAR(points[1].xmm - points[0].xmm, 1, 1e-12);
        EXPECT_NEAR(points[1].ymm - points[0].ymm, 2, 1e-12);
    }
}

TEST_F(ZRUsb, InvalidFramesLeaveTheFiltersAlone) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    Frame(510, 250);
    // Invalid: the point carries NaN coordinates and valid false.
    Frame(0, 0, 0); // target lost
    Frame(530, 270);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FALSE(points[1].valid);
    EXPECT_TRUE(std::isnan(points[1].xmm));
    EXPECT_TRUE(std::isnan(points[1].ymm));
    EXPECT_TRUE(std::isnan(points[1].x[0]));
    EXPECT_TRUE(std::isnan(points[1].y[0]));
    // the same as without the invalid frame in between
    TZRUsb other;
    std::vector<double> xs;
    other.OnNewPoint = [&](TOrvanCustomDevice*, TQueuedPoint_V1* q) { xs.push_back(q->xmm); };
    auto otherPhy = std::make_unique<TFakeZrPhy>(2, 31, 19);
    TFakeZrPhy* op = otherPhy.get();
    other.ConnectTo(std::move(otherPhy));
    other.Open();
    other.SetWorkingDistance(750);
    other.SetCenter(50, 24);
    other.FixAngle(0);
    op->Transfer(MinimalHeader(19, 0, 510, 250, 1).FirstTransfer());
    op->Transfer(MinimalHeader(19, 0, 530, 270, 1).FirstTransfer());
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_EQ(points[2].xmm, xs[1]);
}

TEST_F(ZRUsb, JumpFlagsRestartTheFiltersOfValidFramesOnly) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    Frame(510, 250);
    // Bit 1 marks the frame valid and bit 8 a jump. The filter restarts, so (500 - 600) * 0.1 =
    // -10 passes as is.
    Frame(600, 250, 1 | 8); // jump: restarts, passes unchanged
    EXPECT_NEAR(points[1].xmm, -10, 1e-12);
    // Bit 8 without bit 1 is invalid, so no restart happens. The next frame (raw -20) is smoothed
    // from -10.
    Frame(700, 250, 8); // not valid: no restart
    Frame(700, 250, 1);
    EXPECT_GT(points[3].xmm, -20);
    EXPECT_LT(points[3].xmm, -10);
    // Bits 4 and 16 restart the filter too, so pixel 300 gives exactly (500 - 300) * 0.1 = 20.
    for (uint8_t mask : {4, 16}) {
        Frame(300, 250, uint8_t(1 | mask));
        EXPECT_NEAR(points.back().xmm, 20, 1e-12) << int(mask);
        Frame(510, 250);
    }
}

TEST_F(ZRUsb, FixedAngleIgnoresTheAccelerometer) {
    Connect(2, 31, 19);
    zr.FixAngle(0.25);
    // This tilt would read pi/2 if the angle were not fixed.
    Frame(1, 1, 1, 1948, 2048);
    EXPECT_EQ(zr.Angle(), 0.25);
    EXPECT_EQ(points.back().angle, 0.25);
    zr.SetFixedAngle(false);
    zr.SetEnableAngleFilter(true);
    // the angle filter was not run while fixed: its first sample passes
    Frame(1, 1, 1, 1948, 2048);
    EXPECT_NEAR(zr.Angle(), pi / 2, 1e-12);
    // The raw angle is 0 but the filtered angle stays near pi/2.
    Frame(1, 1, 1, 2048, 2048);
    EXPECT_GT(zr.Angle(), 1.0); // smoothed
}

TEST_F(ZRUsb, EventsOrderExceptionsAndLastPoint) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    zr.SetEnableXYFilter(false);
    std::vector<std::string> order;
    zr.OnPacket = [&](TOrvanCustomDevice*, TZRDataPacket* p) {
        order.push_back("packet");
        EXPECT_EQ(p, zr.Packet());
        // Exceptions from either handler are swallowed, and processing goes on to the point and to
        // the next frame.
        throw std::runtime_error("handler failure");
    };
    zr.OnNewPoint = [&](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
        order.push_back("point");
        EXPECT_EQ(q->ExtraData, static_cast<const TZRDataPacket*>(zr.Packet()));
        q->xmm = 1234; // the application turns points in place
        throw 42;
    };
    TPacketBytes p = MinimalHeader(19, 0, 510, 250, 1);
    // Offset 40 holds the temperature (215 gives 21.5), 8 the counter, 6 the sample counter, 26
    // the mic level and 28 the mic index.
    p.U16(40, 215).U32(8, 777).U16(6, 33).U16(26, 60000).U32(28, 4444);
    Send(p.FirstTransfer());
    Frame(500, 240);
    EXPECT_EQ(order, (std::vector<std::string>{"packet", "point", "packet", "point"}));
    // LastQP keeps the value from before OnNewPoint wrote 1234 into the handed point.
    EXPECT_NEAR(zr.LastQP().xmm, 0, 1e-12);  // the value before the handler changed it
    EXPECT_FLOAT_EQ(zr.Temperature(), 0.0f); // the second frame reported 0.0 degrees
    order.clear();
    Send(p.FirstTransfer());
    EXPECT_FLOAT_EQ(zr.Temperature(), 21.5f);
    const TQueuedPoint_V1& q = zr.LastQP();
    EXPECT_EQ(q.dwCounter, 777u);
    EXPECT_EQ(q.dwSampleCounter, 33u);
    EXPECT_EQ(q.mic, 60000.0);
    EXPECT_EQ(q.micidx, 4444u);
    EXPECT_FALSE(q.OffScale);
}

TEST_F(ZRUsb, HandlerDisconnectingDuringAnEventIsSafe) {
    Connect(2, 31, 19);
    // Disconnecting inside OnPacket still lets that frame's point be delivered once, and the
    // packet is released afterwards.
    zr.OnPacket = [&](TOrvanCustomDevice*, TZRDataPacket*) { zr.Disconnect(); };
    int delivered = 0;
    zr.OnNewPoint = [&](TOrvanCustomDevice*, TQueuedPoint_V1*) { delivered++; };
    Frame(1, 1);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(zr.Connected());
    EXPECT_EQ(zr.Packet(), nullptr);
}

TEST_F(ZRUsb, DisconnectDuringTheFlushOfAnIncompleteFrameStopsTheStream) {
    Connect(2, 31, 19);
    Send(MinimalHeader(19, 100, 1, 1, 1).FirstTransfer()); // waits for its picture
    std::vector<bool> connected;
    zr.OnNewPoint = [&](TOrvanCustomDevice*, TQueuedPoint_V1*) {
        connected.push_back(zr.Connected());
        zr.Disconnect();
    };
    // The next frame flushes the incomplete one; its handler disconnects.
    phy->Transfer(MinimalHeader(19, 0, 2, 2, 1).FirstTransfer());
    // Only the flushed frame reaches the handler. After its disconnect the frame that triggered
    // the flush is not processed.
    EXPECT_EQ(connected, std::vector<bool>{true});
    EXPECT_EQ(zr.Packet(), nullptr);
}

TEST_F(ZRUsb, ConnectResetsDefaultsAndFilters) {
    Connect(2, 31, 19);
    UseSimpleGeometry();
    Frame(510, 250);
    Frame(600, 250);
    zr.SetCenter(1, 1);
    Connect(2, 31, 19); // a new connection
    // Reconnecting restores X0 to 501. The centre in millimetres follows it at the scale kept from
    // before (501 * 0.1), and the angle returns to 0.
    EXPECT_EQ(zr.X0(), 501);
    EXPECT_NEAR(zr.CenterX(), 501 * 0.1, 1e-9);
    EXPECT_EQ(zr.Angle(), 0.0);
    points.clear();
    zr.SetCenter(50, 24);
    Frame(510, 250);
    // The first point after reconnect passes unsmoothed, so no filter state survived.
    EXPECT_NEAR(points[0].xmm, -1, 1e-12); // filters restarted
}
