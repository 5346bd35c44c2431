#pragma once
#include <cstdint>

// Clock parameters of the sensor's matrix, per row binning.
struct TZRCLKParameters {
    uint16_t wCLKParametersBin1 = 0x0201;
    uint16_t wCLKParametersBin2 = 0x0101;
    uint16_t wCLKParametersBin4 = 0x0001;
    friend bool operator==(const TZRCLKParameters&, const TZRCLKParameters&) = default;
};

// Shot-sensor (piezo) parameters.
struct TZRPiesoParameters {
    uint16_t wMinPiesoLevel = 64;
    uint16_t wMinPiesoDelta0 = 4;
    uint16_t wPiesoEdgeDetectionSamples = 4;
    friend bool operator==(const TZRPiesoParameters&, const TZRPiesoParameters&) = default;
};
