/*
 * Checks TSimFrameWriter against the program's TZrUsbDataPacket parser. The writer splits a
 * frame's fields into transfers of at most 64 bytes for a given protocol major, and Assemble feeds
 * them back the way the driver does. Each test then compares the parsed packet with the fields it
 * started from. Which fields are compared depends on the major, since each protocol carries a
 * different set. The last test renders TSimFigure through TSimCamera and checks brightness against
 * shutter and gain, and where the figure lands in the picture.
 */
#include "sensor/TZrUsbDataPacket.h"
#include "sim/TSimCamera.h"
#include "sim/TSimFrameWriter.h"

#include <gtest/gtest.h>

namespace {

TSimFrameFields Distinct() {
    // Each field gets a value whose bytes differ, and X gets a fraction, so a swapped, shifted or
    // truncated field shows up as a mismatch.
    TSimFrameFields f;
    f.PacketId = 0x21;
    f.StartX = 0x0123;
    f.StartY = 0x0045;
    f.BitmapX = 17;
    f.BitmapY = 19;
    f.RowBin = 2;
    f.AverageBlack = 0x0203;
    f.X = 512.25f;
    f.Y = -17.5f;
    f.ShutterWidth = 0x0304;
    f.Index = 0xBEEF;
    f.Timer = 0xCAFEF00D;
    f.ShockValue = 0x0456;
    f.ShockTime = 0x00112233;
    f.ShockPreSum = 0x00405060;
    f.AxisX = 2001;
    f.AxisY = 1033;
    f.AxisZ = 2079;
    f.AccValue = 0x01020304;
    f.AnalogGain = 0x35;
    f.ImageState = 0x05;
    f.ShockDetectionState = 1;
    f.Vref = 9;
    f.Temperature10 = 263;
    return f;
}

// Assembles transfers the way the driver does: the index-0 payload is the
// header, continuations append the extra data.
TZrUsbDataPacket Assemble(uint16_t major, const std::vector<std::vector<uint8_t>>& transfers) {
    const auto& first = transfers.at(0);
    // Byte 0 of each transfer is its index. Index 0 starts a frame, and the bytes after it are the
    // header.
    EXPECT_EQ(first[0], 0);
    // The packet takes its layout from {major, 0}; the transfer's leading index byte is left out.
    TZrUsbDataPacket p(first.data() + 1, uint32_t(first.size() - 1), {major, 0});
    for (size_t i = 1; i < transfers.size(); ++i) {
        EXPECT_NE(transfers[i][0], 0) << "only a frame's first transfer has index 0";
        // Each continuation is passed with its index byte, and its payload without that byte.
        p.AddData(transfers[i][0], transfers[i].data() + 1, uint32_t(transfers[i].size() - 1));
    }
    return p;
}

} // namespace

// The writer is built from the layout tables, the program's parser separately:
// every field the protocol carries must come through unchanged.
TEST(SimFrameWriter, EveryProtocolDecodesWithNoFieldLost) {
    for (uint16_t major : {1, 2, 10, 11, 16, 17, 18, 19}) {
        SCOPED_TRACE(major);
        const TSimFrameFields f = Distinct();
        const auto transfers = TSimFrameWriter::Transfers(major, f, 64);
        // Without a picture the frame is only its header, so the transfer is one index byte plus
        // the header length.
        ASSERT_EQ(transfers.size(), 1u) << "a header fits one transfer";
        EXPECT_EQ(transfers[0].size(), 1 + TZrUsbDataPacket::HeaderLength(major));
        const TZrUsbDataPacket p = Assemble(major, transfers);
        EXPECT_TRUE(p.IsComplete());
        EXPECT_EQ(p.dwTotalSize, TZrUsbDataPacket::HeaderLength(major));
        EXPECT_EQ(p.wIndex, f.Index);
        EXPECT_EQ(p.dwTimer, f.Timer);
        EXPECT_EQ(p.X, f.X);
        EXPECT_EQ(p.Y, f.Y);
        EXPECT_EQ(p.wAxisX, f.AxisX);
        EXPECT_EQ(p.wAxisY, f.AxisY);
        EXPECT_EQ(p.wAxisZ, f.AxisZ);
        EXPECT_EQ(p.dwShockValue, f.ShockValue);
        EXPECT_EQ(p.bImageState, f.ImageState);
        EXPECT_EQ(p.bPacketId, f.PacketId);
        // The blocks below compare only the fields that the major at hand carries.
        if (major == 1) continue; // no shock state, accelerometer value = shock value
        if (major != 2) {
            EXPECT_EQ(p.dwAccValue, f.AccValue);
        }
        if (major >= 10) {
            EXPECT_EQ(p.bShockDetectionState, f.ShockDetectionState);
            EXPECT_EQ(p.dwShockPreSum, f.ShockPreSum);
            EXPECT_TRUE(p.TemperatureAvailable());
            EXPECT_EQ(p.wTemperature10, f.Temperature10);
        }
        // For major 19 these image fields are checked only in the picture test below.
        if (major != 19) {
            EXPECT_EQ(p.ImageHeader.wStartX, f.StartX);
            EXPECT_EQ(p.ImageHeader.wStartY, f.StartY);
            EXPECT_EQ(p.ImageHeader.wShutterWidth, f.ShutterWidth);
            EXPECT_EQ(p.ImageHeader.bRowBin, f.RowBin);
            EXPECT_EQ(p.ImageHeader.bAnalogGain, f.AnalogGain);
            EXPECT_EQ(p.wAverageBlack, f.AverageBlack);
            EXPECT_EQ(p.ImageHeader.bBitmapX, f.BitmapX);
            EXPECT_EQ(p.ImageHeader.bBitmapY, f.BitmapY);
        }
        if (major == 18) {
            EXPECT_EQ(p.ImageHeader.bVref, f.Vref);
        }
    }
}

TEST(SimFrameWriter, ShotFramesCarryTheShotTimeInsteadOfTheTemperature) {
    for (uint16_t major : {2, 10, 11, 18, 19}) {
        SCOPED_TRACE(major);
        TSimFrameFields f = Distinct();
        // State 4 marks a shot frame. With it the shot time must come through; with state 1 the
        // parser must not report a shot.
        f.ShockDetectionState = 4;
        const TZrUsbDataPacket p = Assemble(major, TSimFrameWriter::Transfers(major, f, 64));
        EXPECT_EQ(p.dwShockTime, f.ShockTime);
        EXPECT_EQ(p.bShockDetectionState, 4);
        f.ShockDetectionState = 1;
        const TZrUsbDataPacket q = Assemble(major, TSimFrameWriter::Transfers(major, f, 64));
        EXPECT_NE(q.bShockDetectionState, 4) << "no shot without the shot state";
    }
}

TEST(SimFrameWriter, PicturesTravelInNumberedContinuations) {
    for (uint16_t major : {1, 2, 10, 11, 18, 19}) {
        for (bool fourBit : {false, true}) {
            SCOPED_TRACE(testing::Message() << major << (fourBit ? " 4-bit" : " 8-bit"));
            TSimFrameFields f = Distinct();
            f.ImageSize = 80;
            f.DataMode = fourBit ? 2 : 1;
            std::vector<uint8_t> grey(80 * 80);
            for (size_t i = 0; i < grey.size(); ++i)
                grey[i] = uint8_t((i * 7) & 0xF0);
            if (fourBit) {
                f.Picture.resize(grey.size() / 2);
                for (size_t i = 0; i < f.Picture.size(); ++i)
                    f.Picture[i] = uint8_t((grey[2 * i] >> 4) | (grey[2 * i + 1] & 0xF0));
            } else {
                f.Picture = grey;
            }
            const auto transfers = TSimFrameWriter::Transfers(major, f, 64);
            for (size_t i = 1; i < transfers.size(); ++i) {
                EXPECT_LE(transfers[i].size(), 64u);
                // Continuation indices run from 1 to 255 and then wrap back to 1, never 0, because
                // 0 marks a frame's first transfer; the 256th continuation is numbered 1 again.
                EXPECT_EQ(transfers[i][0], uint8_t(1 + (i - 1) % 255));
            }
            const TZrUsbDataPacket p = Assemble(major, transfers);
            ASSERT_TRUE(p.IsComplete());
            ASSERT_TRUE(p.Bitmap.has_value());
            EXPECT_EQ(p.Bitmap->Width, 80);
            EXPECT_EQ(p.Bitmap->Pixels, grey);
            if (major == 19) {
                EXPECT_EQ(p.ImageHeader.wShutterWidth, f.ShutterWidth);
                EXPECT_EQ(p.ImageHeader.bRowBin, f.RowBin);
                EXPECT_EQ(p.ImageHeader.bAnalogGain, f.AnalogGain);
                EXPECT_EQ(p.ImageHeader.bDataMode, f.DataMode);
            }
        }
    }
}

TEST(SimCamera, BrighterWithShutterAndGainAndTheFigureWhereTheAimPutsIt) {
    TSimFigure figure; // eight 50 / 20 / 8
    auto mean = [](const std::vector<uint8_t>& p) {
        double s = 0;
        for (uint8_t v : p)
            s += v;
        return s / double(p.size());
    };
    // An 80 x 80 window at binning 1 starting 40 px left of and above the centre, so pixel (40,
    // 40) is the aim point.
    TSimCameraView v;
    v.Bin = 1;
    v.StartX = 400 - 40;
    v.StartY = 240 - 40;
    v.CentreX = 400;
    v.CentreY = 240;
    v.MMPerPixel = 0.5;
    double last = -1;
    for (int shutter : {10, 40, 80, 160, 200}) {
        // A new camera for each picture, always built with the same argument, so only the shutter
        // or the gain differs between renders.
        TSimCamera cam(3);
        v.Shutter = shutter;
        const double m = mean(cam.Render(figure, v));
        EXPECT_GT(m, last) << shutter;
        last = m;
    }
    last = -1;
    for (int gain : {16, 24, 40, 64}) {
        TSimCamera cam(3);
        v.Shutter = 100;
        v.Gain = gain;
        const double m = mean(cam.Render(figure, v));
        EXPECT_GT(m, last) << gain;
        last = m;
    }
    // At 0.5 mm a pixel: the centre (0, 0) and (0, 10) lie on the figure, (12, 0)
    // in the wedge of the right loop's hole, (25, 0) in the middle of that loop.
    TSimCamera cam(5);
    v.Gain = 32;
    v.Shutter = 150;
    std::vector<uint8_t> p = cam.Render(figure, v);
    // At 0.5 mm a pixel, 12 mm right is 24 columns right and 10 mm up is 20 rows up.
    auto at = [&](int x, int y) { return int(p[size_t(y) * 80 + size_t(x)]); };
    EXPECT_LT(at(40, 40), 40);
    EXPECT_LT(at(40, 40 - 20), 40);
    EXPECT_GT(at(40 + 24, 40), 100);
    // Moving the window 40 px right puts 25 mm (50 px) at column 50.
    v.StartX = 400;
    p = cam.Render(figure, v);
    EXPECT_GT(at(50, 40), 100) << "middle of the right loop";
    // A cant of a quarter turn turns the loop below the centre: (25, 0) appears
    // 50 px down, its ring (5, 0) 10 px down.
    v.StartX = 400 - 40;
    // The window now starts at the centre's row, so row numbers count down from the aim point.
    v.StartY = 240;
    v.Cant = 3.14159265358979 / 2;
    p = cam.Render(figure, v);
    EXPECT_GT(at(40, 50), 100);
    EXPECT_LT(at(40, 10), 40);
}
