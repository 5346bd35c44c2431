#pragma once
// A template of the aiming mark as the sensor recognises it: up to 64 points
// in binned matrix pixels around the mark's centre, each black (1) or white (0).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>

struct TEMPLATE_XY_ITEM {
    int8_t x = 0;
    int8_t y = 0;
    uint8_t flag = 0; // 1 black, 0 white
    friend bool operator==(const TEMPLATE_XY_ITEM&, const TEMPLATE_XY_ITEM&) = default;
};

constexpr int TemplateMaxPoints = 64;
using TEMPLATE_POINTS_ARRAY = std::array<TEMPLATE_XY_ITEM, TemplateMaxPoints>;

struct TOrvanZrTemplate {
    static constexpr size_t Size = 199;    // the packed record
    static constexpr size_t PointSize = 3; // x, y, flag
    static constexpr size_t ItemsOffset = 7;

    uint8_t bPoints = 0;   // 0 to 64
    uint8_t bRotating = 0; // non-zero: sizes by distance from the centre, else by max(|x|, |y|)
    uint8_t bValid = 0;
    uint16_t AllSize = 0;   // 2 x extent + 1
    uint16_t BlackSize = 0; // 2 x extent of the black points + 1
    TEMPLATE_POINTS_ARRAY Items{};

    // Counts and sizes 0; the points are left as they are.
    void Init();
    // Ignored once 64 points are held. Does not validate.
    void AddPoint(int8_t x, int8_t y, uint8_t flag);
    void DeletePoint(uint8_t index);
    // Index of the first point at (x, y); -1 if none.
    int Find(int8_t x, int8_t y) const;
    // Wraps around in 8 bits.
    void Offset(int8_t dx, int8_t dy);
    // Rounds half to even, kept to 8 bits. Does not validate.
    void Scale(float sx, float sy);
    void Validate();

    // Distance in metres, Lens and PixelSize in millimetres, sizes in
    // millimetres on the target. Both return bValid = 1.
    bool BuildRound(uint8_t RowBin, double Distance, double Lens, double PixelSize,
                    double BlackSize, double BlackFactor, double WhiteFactor);
    bool BuildArchery(uint8_t RowBin, double TargetSize, double Lens, double Distance,
                      double PixelSize);

    // Keys in this order: "bRowBin" (only when not 0), "Rotate", "NumPoints",
    // "AllSize", "BlackSize", "Points" [{"X", "Y", "Flag"}].
    nlohmann::ordered_json ToJSON(uint8_t bRowBin) const;
    // True when the template read is valid. Malformed input (wrong kinds,
    // numbers out of range, more than 64 points, a point count that does not
    // match the array) returns false and leaves the template as it was.
    bool FromJSON(const nlohmann::ordered_json& json);
    bool FromJSON(const nlohmann::json& json);

    // Valid: bPoints, then (when not 0) bRotating and the point bytes;
    // not valid: one byte 0.
    void SaveToStream(std::ostream& Stream) const;
    // False, with the template as it was, when the stream ends early or
    // announces more than 64 points.
    bool LoadFromStream(std::istream& Stream);

    // The 199-byte record, little-endian.
    std::array<uint8_t, Size> ToBytes() const;
    // The point bytes of points [first, first + count).
    void PointBytes(int first, int count, uint8_t* out) const;

    friend bool operator==(const TOrvanZrTemplate&, const TOrvanZrTemplate&) = default;

private:
    std::span<TEMPLATE_XY_ITEM> UsedPoints() {
        return {Items.data(), std::min<size_t>(bPoints, Items.size())};
    }
    // Appends unless a point with these coordinates is held; true when appended.
    bool AddUniquePoint(int8_t x, int8_t y, uint8_t flag);
    void AddArcheryOctants(int8_t x, int8_t y);
};

using POrvanZrTemplate = TOrvanZrTemplate*;
