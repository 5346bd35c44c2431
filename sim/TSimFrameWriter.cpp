/*
 * Turns one simulated frame into the byte packet of a protocol major and splits it into transfers.
 * A Layout lists which field sits at which header offset. Packet zero-fills a buffer sized for the
 * header, an optional 16-byte image header (protocol 19 only) and the picture. It writes each
 * listed field little-endian and then appends the picture. Transfers sends the header in a first
 * transfer led by index 0 and the rest in chunks led by a rolling index of 1 to 255. Majors 16 and
 * 17 reuse layout 11; any other unlisted major gives empty output.
 */
#include "sim/TSimFrameWriter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Where protocols store the same value at different widths, the suffix W, B or C picks a 16-bit,
// 8-bit or 32-bit encoding.
enum class F {
    PacketId,
    TotalSizeW,
    TotalSizeC,
    StartX,
    StartY,
    BitmapX,
    BitmapY,
    ImageSizeW,
    ImageSizeB,
    ImageHeightB,
    RowBin,
    AverageBlack,
    X,
    Y,
    Shutter,
    Index,
    Timer,
    ShockValue,
    ShockTimeP1,
    ShockTimeP2,
    ShockTimeOrTemp,
    ShockPreSum,
    AxisX,
    AxisY,
    AxisZ,
    AccValue,
    GainW,
    GainB,
    ImageState,
    ShockState,
    Vref,
    Temperature
};

struct Slot {
    F field;
    uint32_t offset;
};

// length is the header size in bytes; gaps between slots stay zero.
struct Layout {
    uint16_t major;
    uint32_t length;
    std::initializer_list<Slot> slots;
};

// Header layouts by protocol: field and byte offset. Bytes not listed stay 0.
const Layout kLayouts[] = {
    {1, 51, {{F::PacketId, 0}, {F::TotalSizeW, 1},  {F::StartX, 3},       {F::StartY, 5},
             {F::BitmapX, 7},  {F::BitmapY, 9},     {F::ImageSizeW, 11},  {F::AverageBlack, 13},
             {F::X, 15},       {F::Y, 19},          {F::Shutter, 23},     {F::Index, 25},
             {F::Timer, 27},   {F::ShockValue, 31}, {F::ShockTimeP1, 33}, {F::AxisX, 39},
             {F::AxisY, 41},   {F::AxisZ, 43},      {F::GainW, 45},       {F::ImageState, 47},
             {F::RowBin, 48}}},
    {2, 49, {{F::PacketId, 0},      {F::TotalSizeW, 1}, {F::StartX, 3},       {F::StartY, 5},
             {F::BitmapX, 7},       {F::BitmapY, 8},    {F::ImageSizeB, 9},   {F::RowBin, 10},
             {F::AverageBlack, 11}, {F::X, 13},         {F::Y, 17},           {F::Shutter, 21},
             {F::Index, 23},        {F::Timer, 25},     {F::ShockTimeP2, 29}, {F::ShockValue, 33},
             {F::AxisX, 35},        {F::AxisY, 37},     {F::AxisZ, 39},       {F::AccValue, 41},
             {F::GainW, 45},        {F::ImageState, 47}}},
    {10,
     54,
     {{F::PacketId, 0},      {F::TotalSizeW, 1}, {F::StartX, 3},      {F::StartY, 5},
      {F::BitmapX, 7},       {F::BitmapY, 8},    {F::ImageSizeB, 9},  {F::RowBin, 10},
      {F::AverageBlack, 11}, {F::X, 13},         {F::Y, 17},          {F::Shutter, 21},
      {F::Index, 23},        {F::Timer, 25},     {F::ShockValue, 29}, {F::ShockTimeOrTemp, 31},
      {F::ShockPreSum, 35},  {F::AxisX, 39},     {F::AxisY, 41},      {F::AxisZ, 43},
      {F::AccValue, 45},     {F::GainW, 49},     {F::ImageState, 51}, {F::ShockState, 52}}},
    {11,
     54,
     {{F::PacketId, 0},    {F::TotalSizeW, 1},       {F::StartX, 3},        {F::StartY, 5},
      {F::BitmapX, 7},     {F::BitmapY, 8},          {F::ImageSizeB, 9},    {F::ImageHeightB, 10},
      {F::RowBin, 11},     {F::ImageState, 12},      {F::AverageBlack, 13}, {F::X, 15},
      {F::Y, 19},          {F::Shutter, 23},         {F::Index, 25},        {F::Timer, 27},
      {F::ShockValue, 31}, {F::ShockTimeOrTemp, 33}, {F::ShockPreSum, 37},  {F::AxisX, 41},
      {F::AxisY, 43},      {F::AxisZ, 45},           {F::AccValue, 47},     {F::GainB, 51},
      {F::ShockState, 52}}},
    {18, 55, {{F::PacketId, 0},     {F::TotalSizeW, 1},    {F::StartX, 3},
              {F::StartY, 5},       {F::BitmapX, 7},       {F::BitmapY, 8},
              {F::ImageSizeB, 9},   {F::ImageHeightB, 10}, {F::RowBin, 11},
              {F::ImageState, 12},  {F::AverageBlack, 13}, {F::X, 15},
              {F::Y, 19},           {F::Shutter, 23},      {F::Index, 25},
              {F::Timer, 27},       {F::ShockValue, 31},   {F::ShockTimeOrTemp, 33},
              {F::ShockPreSum, 37}, {F::AxisX, 41},        {F::AxisY, 43},
              {F::AxisZ, 45},       {F::AccValue, 47},     {F::GainB, 51},
              {F::ShockState, 52},  {F::Vref, 53}}},
    {19,
     44,
     {{F::TotalSizeC, 0},
      {F::PacketId, 4},
      {F::ImageState, 5},
      {F::Index, 6},
      {F::Timer, 8},
      {F::X, 12},
      {F::Y, 16},
      {F::AxisX, 20},
      {F::AxisY, 22},
      {F::AxisZ, 24},
      {F::ShockValue, 26},
      {F::ShockTimeP2, 28},
      {F::ShockPreSum, 32},
      {F::AccValue, 36},
      {F::Temperature, 40},
      {F::ShockState, 42}}},
};

// Protocols 16 and 17 send the header of protocol 11.
const Layout* FindLayout(uint16_t major) {
    // The returned pointer refers to the static kLayouts table, so it stays valid.
    if (major == 16 || major == 17) major = 11;
    for (const Layout& l : kLayouts)
        if (l.major == major) return &l;
    return nullptr;
}

// The casts keep only the low bytes, so a value too wide for its slot is cut, e.g. Put8 of 300
// stores 44. Each listed offset plus its width stays within its layout's length.
void Put8(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    b[at] = uint8_t(v);
}
void Put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
}
// Copies the float's own bit pattern into a 4-byte little-endian field.
void PutFloat(std::vector<uint8_t>& b, uint32_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(b, at, bits);
}

// The shock-time fields below depend on this test.
bool Shot(const TSimFrameFields& f) {
    return f.ShockDetectionState == 4;
}

void PutField(std::vector<uint8_t>& b, const Slot& s, const TSimFrameFields& f, uint32_t total) {
    const uint32_t at = s.offset;
    switch (s.field) {
    case F::PacketId:
        Put8(b, at, f.PacketId);
        break;
    case F::TotalSizeW:
        // total is the whole packet: header, image header and picture. TotalSizeW keeps only its
        // low 16 bits.
        Put16(b, at, total);
        break;
    case F::TotalSizeC:
        Put32(b, at, total);
        break;
    case F::StartX:
        Put16(b, at, f.StartX);
        break;
    case F::StartY:
        Put16(b, at, f.StartY);
        break;
    case F::BitmapX:
        Put8(b, at, f.BitmapX);
        break;
    case F::BitmapY:
        Put8(b, at, f.BitmapY);
        break;
    case F::ImageSizeW:
        Put16(b, at, f.ImageSize);
        break;
    case F::ImageSizeB:
        Put8(b, at, f.ImageSize);
        break;
    case F::ImageHeightB:
        // Writes the same ImageSize byte as ImageSizeB, matching the square pictures TSimCamera
        // renders.
        Put8(b, at, f.ImageSize);
        break;
    case F::RowBin:
        Put8(b, at, f.RowBin);
        break;
    case F::AverageBlack:
        Put16(b, at, f.AverageBlack);
        break;
    case F::X:
        PutFloat(b, at, f.X);
        break;
    case F::Y:
        PutFloat(b, at, f.Y);
        break;
    case F::Shutter:
        Put16(b, at, f.ShutterWidth);
        break;
    case F::Index:
        Put16(b, at, f.Index);
        break;
    case F::Timer:
        Put32(b, at, f.Timer);
        break;
    case F::ShockValue:
        Put16(b, at, f.ShockValue);
        break;
    // Protocol 1: a signed 16-bit time of the shot, 0 without one.
    case F::ShockTimeP1:
        // Going through int16_t keeps the low 16 bits, so a shot time of 70000 stores 4464.
        Put16(b, at, Shot(f) ? uint16_t(int16_t(f.ShockTime)) : 0);
        break;
    // Protocols 2 and 19: the shot time, 0 without a shot.
    case F::ShockTimeP2:
        Put32(b, at, Shot(f) ? f.ShockTime : 0);
        break;
    // Protocols 10 to 18: the field carries the temperature unless the frame has a shot.
    case F::ShockTimeOrTemp:
        Put32(b, at, Shot(f) ? f.ShockTime : f.Temperature10);
        break;
    case F::ShockPreSum:
        Put32(b, at, f.ShockPreSum);
        break;
    case F::AxisX:
        Put16(b, at, f.AxisX);
        break;
    case F::AxisY:
        Put16(b, at, f.AxisY);
        break;
    case F::AxisZ:
        Put16(b, at, f.AxisZ);
        break;
    case F::AccValue:
        Put32(b, at, f.AccValue);
        break;
    case F::GainW:
        Put16(b, at, f.AnalogGain);
        break;
    case F::GainB:
        Put8(b, at, f.AnalogGain);
        break;
    case F::ImageState:
        Put8(b, at, f.ImageState);
        break;
    case F::ShockState:
        Put8(b, at, f.ShockDetectionState);
        break;
    case F::Vref:
        Put8(b, at, f.Vref);
        break;
    case F::Temperature:
        Put16(b, at, f.Temperature10);
        break;
    }
}

// The 16-byte image header that leads the extra data of protocol 19.
void PutImageHeader(std::vector<uint8_t>& b, uint32_t at, const TSimFrameFields& f) {
    // Offsets are relative to at, which Packet sets to the end of the protocol-19 header, byte 44.
    Put16(b, at + 0, f.StartX);
    Put16(b, at + 2, f.StartY);
    Put16(b, at + 4, f.ImageSize);
    Put16(b, at + 6, f.SensitiveAreaSize);
    Put16(b, at + 8, f.ShutterWidth);
    Put8(b, at + 10, f.BitmapX);
    Put8(b, at + 11, f.BitmapY);
    Put8(b, at + 12, f.RowBin);
    Put8(b, at + 13, f.AnalogGain);
    Put8(b, at + 14, f.Vref);
    Put8(b, at + 15, f.DataMode);
}

} // namespace

bool TSimFrameWriter::Supports(uint16_t major) {
    return FindLayout(major) != nullptr;
}

uint32_t TSimFrameWriter::HeaderLength(uint16_t major) {
    const Layout* l = FindLayout(major);
    return l ? l->length : 0;
}

std::vector<uint8_t> TSimFrameWriter::Packet(uint16_t major, const TSimFrameFields& f) {
    const Layout* l = FindLayout(major);
    if (!l) return {};
    const bool withPicture = !f.Picture.empty();
    // Only protocol-19 frames with a picture get the image header; an 80x80 8-bit picture gives a
    // total of 44 + 16 + 6400 = 6460.
    const uint32_t imageHeader = (major == 19 && withPicture) ? 16 : 0;
    const uint32_t total = l->length + imageHeader + uint32_t(f.Picture.size());
    std::vector<uint8_t> b(total, 0);
    for (const Slot& s : l->slots)
        PutField(b, s, f, total);
    // The image header and the picture start at l->length, after every slot, so they overwrite
    // nothing the layout wrote.
    if (imageHeader) PutImageHeader(b, l->length, f);
    std::copy(f.Picture.begin(), f.Picture.end(), b.begin() + l->length + imageHeader);
    return b;
}

std::vector<std::vector<uint8_t>>
TSimFrameWriter::Transfers(uint16_t major, const TSimFrameFields& f, uint32_t transferSize) {
    std::vector<std::vector<uint8_t>> out;
    const std::vector<uint8_t> packet = Packet(major, f);
    const uint32_t header = HeaderLength(major);
    // A transfer size below 2 leaves no room for data after the index byte, so nothing is
    // returned.
    if (packet.empty() || transferSize < 2) return out;
    // The first transfer is index 0 plus the whole header, so its length is 1 + header whatever
    // transferSize is.
    std::vector<uint8_t> first{0};
    first.insert(first.end(), packet.begin(), packet.begin() + header);
    out.push_back(std::move(first));
    const uint32_t payload = transferSize - 1;
    uint8_t index = 1;
    // Later transfers carry up to transferSize - 1 bytes each. With 6460 bytes, header 44 and
    // transferSize 512, the remaining 6416 bytes make 12 transfers of 511 and one of 284. A packet
    // without a picture gives only the first transfer.
    for (uint32_t at = header; at < packet.size(); at += payload) {
        const uint32_t n = std::min<uint32_t>(payload, uint32_t(packet.size()) - at);
        std::vector<uint8_t> t{index};
        t.insert(t.end(), packet.begin() + at, packet.begin() + at + n);
        out.push_back(std::move(t));
        // The index wraps from 255 back to 1, so 0 marks only the first transfer of a packet.
        index = index == 255 ? 1 : uint8_t(index + 1);
    }
    return out;
}
