#pragma once
#include "sim/TSimFigure.h"
#include "sim/TSimRandom.h"

#include <cstdint>
#include <vector>

// What the camera sees in one frame: the window on the matrix, binning,
// exposure, and where the target's centre lies on the matrix.
struct TSimCameraView {
    int Side = 80;                       // picture side in picture pixels
    int Bin = 4;                         // matrix pixels per picture pixel
    int StartX = 0, StartY = 0;          // window on the matrix, matrix pixels
    double CentreX = 376, CentreY = 240; // target centre on the matrix
    double Cant = 0;                     // radians
    double MMPerPixel = 0.933;           // target millimetres per matrix pixel
    int Shutter = 100;
    int Gain = 24;
    bool FourBit = false;
};

// Renders the camera picture of the paper target: white paper, the black figure,
// the wall round the blank; brightness grows with shutter and gain, with noise.
class TSimCamera {
public:
    explicit TSimCamera(uint64_t seed) : fRandom(seed) {}
    // Rows from the top, Side bytes each (8-bit), or packed two pixels a byte
    // (first pixel in the low nibble) when FourBit.
    std::vector<uint8_t> Render(const TSimFigure& figure, const TSimCameraView& v);
    // Grey level of a surface of reflectance r at this exposure, before noise.
    static double Level(double r, int shutter, int gain);

private:
    TSimRandom fRandom;
};
