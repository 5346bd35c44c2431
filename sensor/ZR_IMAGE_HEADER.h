#pragma once
#include "sensor/TLeReader.h"

#include <cstdint>

// Window, exposure and gain of one frame (16 bytes on the wire in protocol 19).
struct ZR_IMAGE_HEADER {
    static constexpr size_t Size = 16;

    uint16_t wStartX = 0; // image window on the matrix
    uint16_t wStartY = 0;
    uint16_t wImageSize = 0; // side of the square picture
    uint16_t wSensitiveAreaSize = 0;
    uint16_t wShutterWidth = 0; // exposure
    uint8_t bBitmapX = 0;
    uint8_t bBitmapY = 0;
    uint8_t bRowBin = 0;
    uint8_t bAnalogGain = 0;
    uint8_t bVref = 0; // ADC reference
    uint8_t bDataMode = 0;

    static ZR_IMAGE_HEADER FromBytes(const uint8_t* p) {
        TLeReader r(p, Size);
        ZR_IMAGE_HEADER h;
        h.wStartX = r.Word(0);
        h.wStartY = r.Word(2);
        h.wImageSize = r.Word(4);
        h.wSensitiveAreaSize = r.Word(6);
        h.wShutterWidth = r.Word(8);
        h.bBitmapX = r.Byte(10);
        h.bBitmapY = r.Byte(11);
        h.bRowBin = r.Byte(12);
        h.bAnalogGain = r.Byte(13);
        h.bVref = r.Byte(14);
        h.bDataMode = r.Byte(15);
        return h;
    }
    friend bool operator==(const ZR_IMAGE_HEADER&, const ZR_IMAGE_HEADER&) = default;
};
