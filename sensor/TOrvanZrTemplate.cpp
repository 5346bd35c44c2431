/*
 * Holds a template of signed 8-bit point offsets, each with a flag byte in which 1 marks a point
 * of the black mark and 0 a point of the white ring around it. BuildRound and BuildArchery fill it
 * from optics figures through PixelsPerMM; AddPoint, DeletePoint, Offset and Scale edit it by
 * hand. Validate derives AllSize, BlackSize and bValid from the points and is called by
 * BuildArchery, FromJSON and LoadFromStream, while BuildRound sets these itself. The points are
 * exchanged as JSON, as a compact stream and as a fixed-size byte block.
 */
#include "sensor/TOrvanZrTemplate.h"

#include "math/Round.h"
#include "sensor/TLeWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <numbers>
#include <optional>
#include <ostream>

namespace {

constexpr double pi = std::numbers::pi;
// Bound on BuildArchery's black ring radius, so that its pixel-by-pixel walk stays finite.
constexpr double MaxRingRadius = 1e6; // binned pixels

// Results that go into a point keep their low 8 bits.
int8_t Low8(int64_t v) {
    // For example, 200 becomes -56 and -129 becomes 127.
    return int8_t(uint8_t(v & 0xFF));
}

// Round a coordinate of a point on a circle of radius r at angle t.
int64_t RoundCos(double r, double t) {
    return Round64(r * std::cos(t));
}
int64_t RoundSin(double r, double t) {
    return Round64(r * std::sin(t));
}

// Binned pixels per millimetre on the target.
double PixelsPerMM(uint8_t RowBin, double Distance, double Lens, double PixelSize) {
    // For example, Distance 10, Lens 50 and PixelSize 0.005 give 10*1000/50*0.005 = 1, so m is 1
    // pixel per millimetre; a RowBin of 2 halves it.
    return 1 / (Distance * 1000 / Lens * PixelSize) / RowBin;
}

// The 20 white points around a mark of a few pixels, in this order.
constexpr int8_t SmallRing[20][2] = {
    {0, 4},  {1, 4},  {2, 4},   {3, 3},   {4, 2},   {4, 1},  {4, 0},  {4, -1}, {3, -2}, {2, -3},
    {1, -3}, {0, -3}, {-1, -3}, {-2, -2}, {-3, -1}, {-3, 0}, {-3, 1}, {-3, 2}, {-2, 3}, {-1, 4}};

// An integer member of a JSON object within [lo, hi]; nothing for a missing
// key, another kind or a value out of range.
template <class J>
std::optional<int64_t> IntegerField(const J& object, const char* key, int64_t lo, int64_t hi) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // A large unsigned value is kept apart so that it cannot wrap to a negative int64; it only
    // needs the upper check, because every lo passed here is 0 or below.
    if (it->is_number_unsigned()) {
        const uint64_t u = it->template get<uint64_t>();
        if (u > uint64_t(hi)) return std::nullopt;
        return int64_t(u);
    }
    const int64_t v = it->template get<int64_t>();
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// Reads into t (Init first, as the sensor's tools do); false for malformed
// input, with t possibly half-written: the caller works on a copy.
template <class J> bool ReadJSON(const J& json, TOrvanZrTemplate& t) {
    if (!json.is_object()) return false;
    const auto rotate = IntegerField(json, "Rotate", 0, 255);
    const auto count = IntegerField(json, "NumPoints", 0, TemplateMaxPoints);
    const auto points = json.find("Points");
    if (!rotate || !count || points == json.end() || !points->is_array()) return false;
    // The count must equal the array length. Items past the count keep whatever they held.
    if (points->size() != size_t(*count)) return false;
    t.Init();
    t.bRotating = uint8_t(*rotate);
    t.bPoints = uint8_t(*count);
    for (size_t i = 0; i < points->size(); ++i) {
        const auto& p = (*points)[i];
        if (!p.is_object()) return false;
        const auto x = IntegerField(p, "X", -128, 127);
        const auto y = IntegerField(p, "Y", -128, 127);
        const auto flag = IntegerField(p, "Flag", 0, 255);
        if (!x || !y || !flag) return false;
        t.Items[i] = {int8_t(*x), int8_t(*y), uint8_t(*flag)};
    }
    return true;
}

} // namespace

void TOrvanZrTemplate::Init() {
    bPoints = 0;
    bRotating = 0;
    bValid = 0;
    AllSize = 0;
    BlackSize = 0;
}

void TOrvanZrTemplate::AddPoint(int8_t x, int8_t y, uint8_t flag) {
    if (bPoints >= TemplateMaxPoints) return;
    Items[bPoints++] = {x, y, flag};
}

void TOrvanZrTemplate::DeletePoint(uint8_t index) {
    if (index >= bPoints || index >= TemplateMaxPoints) return;
    // Shifts the later points down by one, which keeps their order.
    std::copy(Items.begin() + index + 1, Items.begin() + bPoints, Items.begin() + index);
    --bPoints;
}

int TOrvanZrTemplate::Find(int8_t x, int8_t y) const {
    const int n = std::min<int>(bPoints, TemplateMaxPoints);
    // The first match wins, and -1 means no point is there.
    for (int i = 0; i < n; ++i)
        if (Items[size_t(i)].x == x && Items[size_t(i)].y == y) return i;
    return -1;
}

void TOrvanZrTemplate::Offset(int8_t dx, int8_t dy) {
    for (auto& p : UsedPoints()) {
        // Coordinates wrap rather than clip: 120 + 10 gives -126.
        p.x = Low8(int64_t(p.x) + dx);
        p.y = Low8(int64_t(p.y) + dy);
    }
}

void TOrvanZrTemplate::Scale(float sx, float sy) {
    for (auto& p : UsedPoints()) {
        // Scaling 100 by 1.5 gives 150, which wraps to -106.
        p.x = Low8(Round64(double(p.x) * double(sx)));
        p.y = Low8(Round64(double(p.y) * double(sy)));
    }
}

void TOrvanZrTemplate::Validate() {
    bValid = 0;
    if (bPoints == 0 || bPoints > TemplateMaxPoints) return;
    int64_t E = 0, K = 0;
    for (int i = 0; i < bPoints; ++i) {
        const TEMPLATE_XY_ITEM& p = Items[size_t(i)];
        // A rotating template measures the rounded Euclidean radius and a fixed one the larger
        // axis distance: (3,4) gives 5 or 4.
        const int64_t d = bRotating != 0 ? Round64(std::sqrt(double(p.x * p.x + p.y * p.y)))
                                         : std::max(std::abs(int(p.x)), std::abs(int(p.y)));
        E = std::max(E, d);
        if (p.flag == 1) K = std::max(K, d);
    }
    // The sizes are odd diameters; E of 5 gives 11. Validity needs 7..63, which is a reach of
    // 3..31. Without black points BlackSize is 1.
    AllSize = uint16_t(2 * E + 1);
    BlackSize = uint16_t(2 * K + 1);
    bValid = AllSize >= 7 && AllSize <= 63 ? 1 : 0;
}

bool TOrvanZrTemplate::BuildRound(uint8_t RowBin, double Distance, double Lens, double PixelSize,
                                  double BlackSize_, double BlackFactor, double WhiteFactor) {
    if (std::isnan(Lens) || std::isnan(Distance) || Distance <= 0 || Lens <= 0 || RowBin == 0)
        return false;
    const double m = PixelsPerMM(RowBin, Distance, Lens, PixelSize);
    // The black radius in binned pixels. For example, a mark of 10 with BlackFactor 1 and m 0.2
    // gives 1.0.
    const double rb = BlackSize_ / 2 * BlackFactor * m;
    // A pixel size or mark of no real size cannot make a template either.
    if (!std::isfinite(m) || !std::isfinite(rb) || !std::isfinite(WhiteFactor * m)) return false;
    Init();
    // A mark this small becomes a 2x2 black block at the origin. It is kept valid only when its
    // radius reaches 0.7.
    if (rb < 1.3) {
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
            AddPoint(int8_t(x), int8_t(y), 1);
        const double rw = WhiteFactor * m;
        // A white ring under 4 pixels uses the fixed 20-point ring, and AllSize is set straight to
        // 8.
        if (rw < 4) {
            for (const auto& p : SmallRing)
                AddPoint(p[0], p[1], 0);
            AllSize = 8;
        } else {
            for (int k = 0; k < 20; ++k)
                AddPoint(Low8(RoundCos(rw, k * 2 * pi / 20)), Low8(RoundSin(rw, k * 2 * pi / 20)),
                         0);
        }
        bValid = rb >= 0.7 ? 1 : 0;
    } else {
        // The black diameter is made odd: an rb of 2.6 rounds to 3, giving 7. The white ring is
        // scaled from that diameter.
        const double d = 2 * double(Round64(rb)) + 1;
        const double rw = d / 2 * WhiteFactor * m;
        // The centre plus 8 points on the black circle, then 32 on the white one.
        AddPoint(0, 0, 1);
        for (int k = 0; k < 8; ++k)
            AddPoint(Low8(RoundCos(rb, k * 2 * pi / 8)), Low8(RoundSin(rb, k * 2 * pi / 8)), 1);
        for (int k = 0; k < 32; ++k)
            AddPoint(Low8(RoundCos(rw, k * 2 * pi / 32)), Low8(RoundSin(rw, k * 2 * pi / 32)), 0);
        // Judged before it is kept in a Word: a huge ring must not wrap to a small size.
        const int64_t allSize = 2 * Round64(rw) + 1;
        AllSize = uint16_t(std::clamp<int64_t>(allSize, 0, 0xFFFF));
        // Only an upper bound is checked here; a ring smaller than 7 still counts as valid.
        bValid = allSize <= 63 ? 1 : 0;
    }
    bRotating = 0;
    return bValid == 1;
}

bool TOrvanZrTemplate::AddUniquePoint(int8_t x, int8_t y, uint8_t flag) {
    // False when the position is taken or the template is full; an existing point is never moved.
    if (Find(x, y) >= 0 || bPoints >= TemplateMaxPoints) return false;
    AddPoint(x, y, flag);
    return true;
}

void TOrvanZrTemplate::AddArcheryOctants(int8_t x, int8_t y) {
    // The seven other images of (x,y) across both axes and diagonals; the caller adds (x,y)
    // itself. The int math lets -(-128) give 128, which Low8 wraps back to -128.
    const int mirrors[7][2] = {{-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
    for (const auto& p : mirrors)
        AddUniquePoint(Low8(p[0]), Low8(p[1]), 1);
}

bool TOrvanZrTemplate::BuildArchery(uint8_t RowBin, double TargetSize, double Lens, double Distance,
                                    double PixelSize) {
    Init();
    if (std::isnan(Lens)) return false;
    const double m = PixelsPerMM(RowBin, Distance, Lens, PixelSize);
    // The radius is 0.35 of the target size: a TargetSize of 40 at 1 pixel/mm gives 14.
    const double r = (TargetSize / 2 - TargetSize / 10 - TargetSize / 20) * m;
    // The ring walk takes about one step per pixel of the ring: without a
    // finite scale, or for a ring no sensor picture holds, it would not end.
    if (!std::isfinite(m) || !(std::abs(r) <= MaxRingRadius)) return false;
    // Black ring: one octant, mirrored eightfold.
    for (double t = 0; t < pi / 4;) {
        const int64_t x = RoundCos(r, t), y = RoundSin(r, t);
        const double e = std::abs(r - std::sqrt(double(x) * double(x) + double(y) * double(y)));
        // A rounded point within 0.35 pixel of the true circle is kept with its mirrors, and the
        // angle then jumps by pi/16. Otherwise the walk creeps on by about a pixel.
        if (e < 0.35) {
            // A refused point is either a repeat or a full template, and the walk stops in both
            // cases.
            if (!AddUniquePoint(Low8(x), Low8(y), 1)) break;
            AddArcheryOctants(Low8(x), Low8(y));
            // Capping at pi/4 ends the loop once the octant is done.
            t = std::min(t + pi / 16, pi / 4);
        } else {
            const double next = t + std::atan2(1.0, r); // about one pixel along the ring
            // Stops if the angle stops increasing.
            if (!(next > t)) break;
            t = next;
        }
    }
    // White ring.
    const double r2 = (TargetSize / 2 - TargetSize / 20 + TargetSize / 40) * m;
    for (int k = 0; k < 16; ++k)
        AddUniquePoint(Low8(RoundCos(r2, k * 2 * pi / 16)), Low8(RoundSin(r2, k * 2 * pi / 16)), 0);
    bRotating = 0;
    Validate();
    return bValid != 0;
}

nlohmann::ordered_json TOrvanZrTemplate::ToJSON(uint8_t bRowBin) const {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    // A zero bRowBin is left out of the object.
    if (bRowBin != 0) o["bRowBin"] = bRowBin;
    o["Rotate"] = bRotating;
    o["NumPoints"] = bPoints;
    o["AllSize"] = AllSize;
    o["BlackSize"] = BlackSize;
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (int i = 0; i < std::min<int>(bPoints, TemplateMaxPoints); ++i) {
        const TEMPLATE_XY_ITEM& p = Items[size_t(i)];
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["X"] = int(p.x);
        item["Y"] = int(p.y);
        item["Flag"] = unsigned(p.flag);
        points.push_back(std::move(item));
    }
    o["Points"] = std::move(points);
    return o;
}

bool TOrvanZrTemplate::FromJSON(const nlohmann::ordered_json& json) {
    // Works on a copy, so malformed JSON leaves this template untouched. Well-formed but invalid
    // input is still taken, and the result reports its validity.
    TOrvanZrTemplate t = *this;
    if (!ReadJSON(json, t)) return false;
    t.Validate();
    *this = t;
    return bValid != 0;
}

bool TOrvanZrTemplate::FromJSON(const nlohmann::json& json) {
    TOrvanZrTemplate t = *this;
    if (!ReadJSON(json, t)) return false;
    t.Validate();
    *this = t;
    return bValid != 0;
}

void TOrvanZrTemplate::SaveToStream(std::ostream& Stream) const {
    // An invalid template is written as a lone count of 0, which LoadFromStream reads back as an
    // empty template.
    if (bValid == 0) {
        Stream.put(0);
        return;
    }
    const int n = std::min<int>(bPoints, TemplateMaxPoints);
    // The layout is a count byte, then (only when the count is nonzero) the bRotating byte and the
    // points as packed x, y, flag.
    Stream.put(char(n));
    if (n == 0) return;
    Stream.put(char(bRotating));
    uint8_t b[TemplateMaxPoints * PointSize];
    PointBytes(0, n, b);
    Stream.write(reinterpret_cast<const char*>(b), std::streamsize(n * PointSize));
}

bool TOrvanZrTemplate::LoadFromStream(std::istream& Stream) {
    char head[2];
    if (!Stream.read(head, 1)) return false;
    const uint8_t n = uint8_t(head[0]);
    // Everything is read into locals first, so a short or oversized stream changes nothing and
    // returns false.
    if (n > TemplateMaxPoints) return false;
    uint8_t rotating = 0;
    uint8_t b[TemplateMaxPoints * PointSize];
    if (n != 0) {
        if (!Stream.read(head + 1, 1)) return false;
        rotating = uint8_t(head[1]);
        if (!Stream.read(reinterpret_cast<char*>(b), std::streamsize(n * PointSize))) return false;
    }
    bPoints = n;
    bRotating = rotating;
    for (int i = 0; i < n; ++i)
        Items[size_t(i)] = {int8_t(b[i * PointSize]), int8_t(b[i * PointSize + 1]),
                            b[i * PointSize + 2]};
    // The sizes and validity are recomputed from the points. True means only that the stream was
    // read, not that the template is valid.
    Validate();
    return true;
}

void TOrvanZrTemplate::PointBytes(int first, int count, uint8_t* out) const {
    for (int i = 0; i < count; ++i) {
        const TEMPLATE_XY_ITEM& p = Items[size_t(first + i)];
        // x, y and flag fill the first three bytes of each PointSize slot of out.
        out[i * PointSize] = uint8_t(p.x);
        out[i * PointSize + 1] = uint8_t(p.y);
        out[i * PointSize + 2] = p.flag;
    }
}

std::array<uint8_t, TOrvanZrTemplate::Size> TOrvanZrTemplate::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    // Header bytes: count, rotation and validity, then AllSize and BlackSize as little-endian
    // words at 3 and 5. The writer drops anything beyond Size.
    w.Byte(0, bPoints);
    w.Byte(1, bRotating);
    w.Byte(2, bValid);
    w.Word(3, AllSize);
    w.Word(5, BlackSize);
    // Every slot is written, including unused ones, straight into the block at ItemsOffset.
    PointBytes(0, TemplateMaxPoints, b.data() + ItemsOffset);
    return b;
}
