/*
 * Renders one simulated camera frame. Each picture pixel is mapped back through the view's window
 * and binning to a matrix point, then through the target centre, scale and cant to target
 * millimetres. That point is classed as wall, ink or paper and given the surface's grey level plus
 * 1.5 times a draw from fRandom.Normal(), clamped to a byte. Each pixel takes one draw from the
 * shared fRandom, so the frames depend on the seed and on the order of calls.
 */
#include "sim/TSimCamera.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Paper = 1.0, Ink = 0.07, Wall = 0.3;
constexpr double BlackLevel = 6.0;
} // namespace

// Linear in reflectance, shutter and gain/32 above a black floor: paper at shutter 100 and gain 24
// gives 6 + 1.0*100*0.75*0.9 = 73.5.
double TSimCamera::Level(double r, int shutter, int gain) {
    return BlackLevel + r * shutter * (gain / 32.0) * 0.9;
}

std::vector<uint8_t> TSimCamera::Render(const TSimFigure& figure, const TSimCameraView& v) {
    // Side is clamped to 0..255, so a negative Side gives an empty picture and a large one stops
    // at 255x255.
    const int side = std::clamp(v.Side, 0, 255);
    std::vector<uint8_t> grey(size_t(side) * size_t(side));
    const double c = std::cos(v.Cant), s = std::sin(v.Cant);
    const double level[3] = {Level(Paper, v.Shutter, v.Gain), Level(Ink, v.Shutter, v.Gain),
                             Level(Wall, v.Shutter, v.Gain)};
    for (int row = 0; row < side; ++row) {
        // Samples the centre of each binned block: with Bin 4 and StartY 0, row 0 reads matrix row
        // 2.
        const double my = v.StartY + (row + 0.5) * v.Bin;
        for (int col = 0; col < side; ++col) {
            const double mx = v.StartX + (col + 0.5) * v.Bin;
            // Matrix offset from the target's centre to target millimetres: the
            // picture is upright, and it turns with the sensor's cant.
            const double u = (mx - v.CentreX) * v.MMPerPixel;
            const double w = -(my - v.CentreY) * v.MMPerPixel;
            const double tx = u * c - w * s, ty = u * s + w * c;
            // kind indexes level: 2 off the blank, 1 on the figure, 0 on plain paper.
            const int kind = !figure.OnBlank(tx, ty) ? 2 : figure.OnFigure(tx, ty) ? 1 : 0;
            const double value = level[kind] + 1.5 * fRandom.Normal();
            grey[size_t(row) * size_t(side) + size_t(col)] =
                uint8_t(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    if (!v.FourBit) return grey;
    // Keeps only the high nibble of each pixel; with an odd Side the pixel count is odd and the
    // integer halving drops the last pixel.
    std::vector<uint8_t> packed(grey.size() / 2);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t((grey[2 * i] >> 4) | (grey[2 * i + 1] & 0xF0));
    return packed;
}
