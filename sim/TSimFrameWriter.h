#pragma once
#include <cstdint>
#include <vector>

// Everything one frame of the sensor reports, before it is laid out on the wire.
struct TSimFrameFields {
    uint8_t PacketId = 1;
    uint16_t StartX = 0, StartY = 0; // picture window on the matrix
    uint8_t BitmapX = 0, BitmapY = 0;
    uint16_t ImageSize = 0; // side of the picture, 0 without one
    uint16_t SensitiveAreaSize = 0;
    uint8_t RowBin = 4;
    uint16_t AverageBlack = 0;
    float X = 0, Y = 0; // target centre on the matrix
    uint16_t ShutterWidth = 32;
    uint16_t Index = 0;
    uint32_t Timer = 0;
    uint16_t ShockValue = 0;
    uint32_t ShockTime = 0; // time of the shot in a shot frame
    uint32_t ShockPreSum = 4096;
    uint16_t AxisX = 2048, AxisY = 2048, AxisZ = 2048;
    uint32_t AccValue = 0;
    uint16_t AnalogGain = 64;
    uint8_t ImageState = 0;
    uint8_t ShockDetectionState = 0; // 4: the frame carries a shot
    uint8_t Vref = 0;
    uint8_t DataMode = 0;
    uint16_t Temperature10 = 250;
    // The picture bytes as sent (8-bit or packed 4-bit), empty without one.
    std::vector<uint8_t> Picture;
};

// Lays one frame out in the byte layout of a protocol and splits it into the
// transfers of the data pipe, each led by its chunk index byte. Written from
// the protocols' layout tables, independent of the program's parser.
class TSimFrameWriter {
public:
    // False for a protocol the sensor does not speak.
    static bool Supports(uint16_t major);
    static uint32_t HeaderLength(uint16_t major);
    // Header followed by the extra data (for protocol 19 the 16-byte image
    // header precedes the picture).
    static std::vector<uint8_t> Packet(uint16_t major, const TSimFrameFields& f);
    // Transfers of at most transferSize bytes: the whole header after index 0,
    // then continuations with indexes 1, 2, ... (255 wraps to 1: 0 starts a frame).
    static std::vector<std::vector<uint8_t>> Transfers(uint16_t major, const TSimFrameFields& f,
                                                       uint32_t transferSize);
};
