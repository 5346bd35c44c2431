/*
 * Emulates one sensor of a preset: the vendor control requests a host sends and the frames the
 * sensor streams. Each request is matched against the Routes table by code, direction and a gate
 * on the preset's hardware, firmware or protocol version. The matching handler reads or updates
 * shared state: working parameters in fParams, calibration, targets and templates. Templates
 * arrive through an init, load and finalize sequence, and a finished figure-eight template can
 * reshape the shooter's figure. NextFrame steps the shooter, and MakeFrame turns the aim, the
 * current parameters and noise into frame fields, wire transfers and ground truth.
 */
#include "sim/TSimSensor.h"

#include "sim/TSimFrameWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using TGate = bool (*)(const TSimPreset&);

// A failing gate makes its route invisible, as if the firmware lacked that request.
bool Any(const TSimPreset&) {
    return true;
}
bool NewProtocol(const TSimPreset& p) {
    return p.ProtocolMajor >= 19;
}
bool OldProtocol(const TSimPreset& p) {
    return p.ProtocolMajor < 19;
}
bool Fw8(const TSimPreset& p) {
    return p.FW >= 8;
}
bool Fw8Old(const TSimPreset& p) {
    return p.FW >= 8 && p.ProtocolMajor < 19;
}
bool Fw15(const TSimPreset& p) {
    return p.FW >= 15;
}
bool Fw21(const TSimPreset& p) {
    return p.FW >= 21;
}
bool Fw28(const TSimPreset& p) {
    return p.FW >= 28;
}
bool Fw30(const TSimPreset& p) {
    return p.FW >= 30;
}
bool NotFw7(const TSimPreset& p) {
    return p.FW != 7;
}
// Request 187 exists on every hardware 2 unit and, from firmware 11, on any hardware.
bool Pieso(const TSimPreset& p) {
    return p.HW == 2 || p.FW >= 11;
}
// Hardware 1 reads microphone levels with request 135 from firmware 4 on and with 143 before that.
// Both routes reach ReadMic.
bool MicRead(const TSimPreset& p) {
    return p.HW == 1 && p.FW >= 4;
}
bool MicReadEarly(const TSimPreset& p) {
    return p.HW == 1 && p.FW < 4;
}
bool MicSet(const TSimPreset& p) {
    return p.HW == 1 && p.FW <= 10;
}

// Values go out little-endian: Put16(b, 0x1234) appends 0x34 and then 0x12.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Copies the float's bit pattern unchanged, so it is sent as four little-endian bytes.
void PutFloat(std::vector<uint8_t>& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(b, bits);
}
// Callers must check the buffer length first.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}
float GetFloat(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t bits = Get32(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

TSimReply Done(std::vector<uint8_t> data = {}) {
    return {TSimReply::Done, std::move(data)};
}
TSimReply Fail() {
    return {TSimReply::Failed, {}};
}

// A read answers with what the sensor has, cut to what the host asked for.
TSimReply Answer(std::vector<uint8_t> data, const TSimVendorRequest& r) {
    // This only shortens the answer: data shorter than InLength is sent as it is, never padded.
    if (data.size() > r.InLength) data.resize(r.InLength);
    return Done(std::move(data));
}

// Treats the first 42 bytes as 21 little-endian words, sums them with 16-bit wrap and inverts the
// sum. Bytes 42 and 43 hold the result and are left out of the sum.
uint16_t AccChecksum(const std::array<uint8_t, 44>& block) {
    uint16_t sum = 0;
    for (int i = 0; i < 21; ++i)
        sum = uint16_t(sum + (block[size_t(2 * i)] | (block[size_t(2 * i + 1)] << 8)));
    return uint16_t(~sum);
}

// Older firmware: one request per setting, answering with 1 or 2 bytes.
struct TOlderSetting {
    // get and set are the request codes for reading and writing, index is the fParams slot, and
    // length is the number of bytes a read returns.
    uint16_t get, set;
    int index;
    uint32_t length;
};
// For example, 156 reads fParams[6] in two bytes and 155 writes it. Rows with equal codes use one
// request both ways, told apart by direction.
const TOlderSetting kOlder[] = {{156, 155, 6, 2},  {150, 149, 7, 2},  {132, 132, 28, 1},
                                {139, 139, 27, 2}, {146, 146, 29, 1}, {157, 157, 30, 1},
                                {158, 158, 31, 1}, {159, 159, 32, 1}, {130, 130, 33, 2}};

// in picks the read column, so a code listed only as a set code is not found for a read.
const TOlderSetting* FindOlder(uint16_t code, bool in) {
    for (const TOlderSetting& s : kOlder)
        if ((in ? s.get : s.set) == code) return &s;
    return nullptr;
}

} // namespace

struct TSimSensor::TRoute {
    uint16_t code;
    bool in;
    TGate gate;
    THandler handler;
};

// Order matters: the first route whose code matches, whose gate passes and whose direction matches
// is used. Codes such as 82, 186 and 193 appear once per direction, and 193 reads on every
// protocol but writes only from protocol 19 on.
const std::vector<TSimSensor::TRoute>& TSimSensor::Routes() {
    using S = TSimSensor;
    static const std::vector<TRoute> routes = {
        {128, false, Any, &S::Start},
        {129, false, Any, &S::Stop},
        {240, false, Any, &S::NoOp},
        {141, false, Any, &S::ResetCounter},
        {133, false, Any, &S::NoOp},
        {197, false, Any, &S::SetDebug},
        {64, true, Any, &S::GetSerial},
        {68, true, Any, &S::GetVersion},
        {69, true, Fw21, &S::GetProtocol},
        {165, true, Fw15, &S::GetProtocolMajor},
        {80, true, NewProtocol, &S::GetInfo},
        {82, true, NewProtocol, &S::GetCalibration},
        {82, false, NewProtocol, &S::SetCalibration},
        {160, true, Any, &S::GetCalibratedDistance},
        {161, false, Any, &S::SetCalibratedDistance},
        {162, true, Any, &S::GetFlashParamsSize},
        {163, true, Any, &S::ReadFlashParams},
        {164, false, Any, &S::WriteFlashParams},
        {212, true, Fw28, &S::ReadAccCalibration},
        {212, false, Fw28, &S::WriteAccCalibration},
        {167, true, Fw30, &S::GetGtoSubVersion},
        {186, true, Any, &S::GetParameter},
        {186, false, Any, &S::SetParameterRequest},
        {81, true, Any, &S::GetParameters},
        {156, true, OldProtocol, &S::GetOlder},
        {155, false, OldProtocol, &S::SetOlder},
        {150, true, OldProtocol, &S::GetOlder},
        {149, false, OldProtocol, &S::SetOlder},
        {132, true, OldProtocol, &S::GetOlder},
        {132, false, OldProtocol, &S::SetOlder},
        {139, true, OldProtocol, &S::GetOlder},
        {139, false, OldProtocol, &S::SetOlder},
        {146, true, OldProtocol, &S::GetOlder},
        {146, false, OldProtocol, &S::SetOlder},
        {157, true, OldProtocol, &S::GetOlder},
        {157, false, OldProtocol, &S::SetOlder},
        {158, true, OldProtocol, &S::GetOlder},
        {158, false, OldProtocol, &S::SetOlder},
        {159, true, OldProtocol, &S::GetOlder},
        {159, false, OldProtocol, &S::SetOlder},
        {130, true, OldProtocol, &S::GetOlder},
        {130, false, OldProtocol, &S::SetOlder},
        {181, true, Any, &S::GetClk},
        {181, false, Any, &S::SetClk},
        {187, true, Pieso, &S::GetPieso},
        {187, false, Pieso, &S::SetPieso},
        {135, true, MicRead, &S::ReadMic},
        {143, true, MicReadEarly, &S::ReadMic},
        {135, false, MicSet, &S::SetMic},
        {140, false, Fw8, &S::SetCentreXY0},
        {184, false, Fw8Old, &S::SetMainModeOld},
        {185, false, Fw8Old, &S::SetAdjustModeOld},
        {188, false, Fw15, &S::SetModeEx},
        {193, false, NewProtocol, &S::SetWorkingMode},
        {193, true, Any, &S::GetSysInfo},
        {194, true, Any, &S::GetList194},
        {195, true, NewProtocol, &S::GetTargetsCount},
        {195, false, Any, &S::EraseFlashSysInfo},
        {196, true, Any, &S::GetWord196},
        {198, true, Any, &S::GetSysRstIv},
        {192, false, NewProtocol, &S::SetTarget},
        {177, false, NotFw7, &S::InitTemplate},
        {178, false, NotFw7, &S::LoadTemplate},
        {179, false, NotFw7, &S::FinalizeTemplate},
        {183, true, Any, &S::TemplateLength},
        {182, true, Any, &S::ReadTemplate},
    };
    return routes;
}

// Each generator gets its own stream by mixing the seed with a different constant, so one seed
// still reproduces the whole run. fps is clamped to 10..250, the same range parameter 21 accepts.
TSimSensor::TSimSensor(const TSimPreset& preset, uint64_t seed, int fps)
    : fPreset(preset), fDefaultFps(std::clamp(fps, 10, 250)), fShooter(seed),
      fCamera(seed ^ 0x5CA1AB1Eull), fNoise(seed ^ 0xF00DF00Dull) {
    fLensUm = preset.LensDistanceUm;
    fMT9CenterX = preset.MT9CenterX;
    fMT9CenterY = preset.MT9CenterY;
    fCalibratedDistance = preset.CalibratedDistance;
    fRowNoise.fill(42);
    fCentreX = fX0 = fMT9CenterX;
    fCentreY = fY0 = fMT9CenterY;
    // Factory accelerometer calibration: gains near one, small offsets.
    for (size_t i = 0; i < 36; ++i)
        fAccCalibration[i] = uint8_t(0x40 + i * 3);
    // Offsets are stored as signed little-endian words at bytes 36..41, so -7 becomes F9 FF.
    const int16_t offsets[3] = {-7, 12, 3};
    for (size_t i = 0; i < 3; ++i) {
        fAccCalibration[36 + 2 * i] = uint8_t(uint16_t(offsets[i]));
        fAccCalibration[37 + 2 * i] = uint8_t(uint16_t(offsets[i]) >> 8);
    }
    // The checksum is computed last, so the factory block passes the same test that
    // WriteAccCalibration applies.
    const uint16_t sum = AccChecksum(fAccCalibration);
    fAccCalibration[42] = uint8_t(sum);
    fAccCalibration[43] = uint8_t(sum >> 8);
    // Three targets known from the factory: GUID and distance in mm.
    for (uint8_t t = 1; t <= 3; ++t) {
        // Each item is 16 GUID bytes followed by the distance as a little-endian 32-bit value: the
        // 20-byte layout that SetTarget and GetList194 use.
        std::array<uint8_t, 20> item{};
        for (size_t i = 0; i < 16; ++i)
            item[i] = uint8_t(0xA0 + t * 16 + i);
        const uint32_t distance = t == 3 ? 25000 : 10000;
        for (size_t i = 0; i < 4; ++i)
            item[16 + i] = uint8_t(distance >> (8 * i));
        fTargets.push_back(item);
    }
    PowerOnDefaults();
    // fShutterAuto mirrors fParams[33] as a double, so auto exposure can move it by fractions.
    fShutterAuto = fParams[33];
}

// Also run by Stop with wValue 0xFFFF on firmware 31 and later. Indexes missing from the table
// stay zero.
void TSimSensor::PowerOnDefaults() {
    fParams.fill(0);
    const std::pair<int, uint16_t> defaults[] = {
        {1, 200}, {2, 255}, {3, 4},     {5, 2},   {6, 240}, {9, 100}, {10, 400}, {12, 80}, {13, 80},
        {14, 80}, {15, 1},  {16, 1024}, {17, 0},  {18, 38}, {19, 1},  {20, 1},   {27, 64}, {29, 1},
        {30, 0},  {31, 1},  {32, 1},    {33, 32}, {34, 64}, {35, 4},  {36, 4},   {37, 1},
    };
    for (auto [i, v] : defaults)
        fParams[size_t(i)] = v;
    // Parameters 21 and 7 hold the same rate two ways: at 100 fps, parameter 7 is 1000000 / 100 -
    // 1 = 9999.
    fParams[21] = uint16_t(fDefaultFps);
    fParams[7] = uint16_t(std::lround(1000000.0 / fDefaultFps) - 1);
}

int TSimSensor::Fps() const {
    return std::clamp<int>(fParams[21], 10, 250);
}

// Millimetres on the paper per matrix pixel: the pixel size scaled by the working distance over
// the lens distance, with fLensUm converted to mm.
double TSimSensor::MMPerPixel() const {
    return PixelSize * WorkingDistance / (fLensUm / 1000.0);
}

// Size of the flash parameter block: 26 bytes from firmware 15, 24 from firmware 11, 8 on hardware
// 1 up to firmware 4, and 16 otherwise. So zr1 gets 8, zr2 and zr10 get 16, and zr11 gets 24.
uint32_t TSimSensor::FlashParamsSize() const {
    if (fPreset.FW >= 15) return 26;
    if (fPreset.FW >= 11) return 24;
    if (fPreset.HW == 1 && fPreset.FW <= 4) return 8;
    return 16;
}

bool TSimSensor::TemplateIndexValid(int index) const {
    // Firmware up to 30 keeps one template for the current binning.
    if (fPreset.FW <= 30) return index == 0;
    // Later firmware keeps one template per binning, addressed by binning 1, 2 or 4, alongside
    // index 0.
    return index == 0 || index == 1 || index == 2 || index == 4;
}

// Used by request 186 and by the older per-setting requests. A rejected value leaves fParams
// untouched, and indexes without a case are stored unchecked.
bool TSimSensor::SetParameter(int index, uint16_t value) {
    if (index < 0 || index >= ParameterCount) return false;
    // Shortest picture side the firmware accepts: 64 before firmware 11 and 40 after. SetModeEx
    // applies the same bound.
    const uint16_t minFrame = fPreset.FW < 11 ? 64 : 40;
    switch (index) {
    case 3:
        if (value != 1 && value != 2 && value != 4) return false;
        break;
    case 7: // timer period in microseconds minus one
        // 3999 is a 4000 µs period, the 250 fps ceiling. A value of 9999 sets parameter 21 to 100.
        if (value < 3999) return false;
        fParams[21] = uint16_t(std::lround(1000000.0 / (value + 1.0)));
        break;
    case 12:
    case 13:
    case 14:
        if (value < minFrame || value > 80) return false;
        break;
    case 21:
        if (value < 10 || value > 250) return false;
        // Keeps parameter 7 in step: 250 fps stores 3999.
        fParams[7] = uint16_t(std::lround(1000000.0 / value) - 1);
        break;
    case 27:
        if (value > 127) return false;
        break;
    case 28:
        if (value > 2) return false;
        break;
    case 33:
        if (value < 1 || value > 2047) return false;
        // Auto exposure continues from the new value instead of its old estimate.
        fShutterAuto = value;
        break;
    default:
        break;
    }
    fParams[size_t(index)] = value;
    return true;
}

// known records that the code exists for this preset in some direction. A read with no room, or
// with data attached, fails before its handler runs.
TSimReply TSimSensor::VendorRequest(const TSimVendorRequest& r) {
    bool known = false;
    for (const TRoute& route : Routes()) {
        if (route.code != r.bRequest || !route.gate(fPreset)) continue;
        known = true;
        if (route.in != r.In) continue;
        if (r.In && (r.InLength == 0 || !r.Out.empty())) return Fail();
        return (this->*route.handler)(r);
    }
    // A known request in the wrong direction stalls; an unknown one is not supported.
    return known ? Fail() : TSimReply{TSimReply::NotSupported, {}};
}

// Clears the streaming flag; the settings stay for the next session.
void TSimSensor::EndSession() {
    fStarted = false;
}

// --- control and identity

TSimReply TSimSensor::Start(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    fStarted = true;
    return Done();
}

TSimReply TSimSensor::Stop(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    fStarted = false;
    // On firmware 31 and later, 0xFFFF also resets the parameters to their power-on values;
    // earlier firmware only stops.
    if (r.wValue == 0xFFFF && fPreset.FW >= 31) {
        PowerOnDefaults();
        fShutterAuto = fParams[33];
    }
    return Done();
}

TSimReply TSimSensor::NoOp(const TSimVendorRequest& r) {
    return r.Out.empty() ? Done() : Fail();
}

TSimReply TSimSensor::ResetCounter(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    // The frame index and the microsecond timer both restart at zero for the next frame.
    fFrameIndex = 0;
    fTimer = 0;
    return Done();
}

TSimReply TSimSensor::SetDebug(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    fDebug = r.wValue;
    return Done();
}

TSimReply TSimSensor::GetSerial(const TSimVendorRequest& r) {
    return Answer(std::vector<uint8_t>(fPreset.Serial, fPreset.Serial + 8), r);
}

TSimReply TSimSensor::GetVersion(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, fPreset.FW);
    Put16(b, fPreset.HW);
    return Answer(b, r);
}

TSimReply TSimSensor::GetProtocol(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, fPreset.ProtocolMajor);
    Put16(b, fPreset.ProtocolMinor);
    return Answer(b, r);
}

TSimReply TSimSensor::GetProtocolMajor(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, fPreset.ProtocolMajor);
    return Answer(b, r);
}

TSimReply TSimSensor::GetInfo(const TSimVendorRequest& r) {
    // 8 serial bytes, eight 16-bit words and a zero byte make 25 bytes before Answer cuts them.
    std::vector<uint8_t> b(fPreset.Serial, fPreset.Serial + 8);
    Put16(b, fPreset.VendorId);
    Put16(b, fPreset.ProductId);
    Put16(b, fPreset.HW);
    Put16(b, fPreset.FW);
    Put16(b, fPreset.Model);
    Put16(b, fPreset.GtoSubVersion);
    Put16(b, fPreset.ProtocolMajor);
    Put16(b, fPreset.ProtocolMinor);
    b.push_back(0);
    return Answer(b, r);
}

// --- calibration and flash parameters

TSimReply TSimSensor::GetCalibration(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put32(b, fLensUm);
    Put16(b, fMT9CenterX);
    Put16(b, fMT9CenterY);
    return Answer(b, r);
}

TSimReply TSimSensor::SetCalibration(const TSimVendorRequest& r) {
    // Payload: the lens distance in µm as 32 bits, then centre X and Y as 16-bit words.
    if (r.Out.size() != 8) return Fail();
    const uint32_t lens = Get32(r.Out, 0);
    const uint16_t cx = Get16(r.Out, 4), cy = Get16(r.Out, 6);
    // A lens of zero or a centre off the matrix would break the geometry.
    if (lens == 0 || cx >= MatrixWidth || cy >= MatrixHeight) return Fail();
    fLensUm = lens;
    fMT9CenterX = cx;
    fMT9CenterY = cy;
    return Done();
}

TSimReply TSimSensor::GetCalibratedDistance(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put32(b, fCalibratedDistance);
    return Answer(b, r);
}

TSimReply TSimSensor::SetCalibratedDistance(const TSimVendorRequest& r) {
    if (r.Out.size() != 4) return Fail();
    fCalibratedDistance = Get32(r.Out, 0);
    return Done();
}

TSimReply TSimSensor::GetFlashParamsSize(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, uint16_t(FlashParamsSize()));
    return Answer(b, r);
}

TSimReply TSimSensor::ReadFlashParams(const TSimVendorRequest& r) {
    // Layout: distance at 0, centre X and Y at 4 and 6, the float 1.0 at 8, the lens in mm at 12,
    // row noise from 16, then the model. The resize cuts this to the firmware's size, so an 8-byte
    // block keeps only the distance and the centre.
    std::vector<uint8_t> b;
    Put32(b, fCalibratedDistance);
    Put16(b, fMT9CenterX);
    Put16(b, fMT9CenterY);
    PutFloat(b, 1.0f);
    PutFloat(b, float(fLensUm / 1000.0));
    b.insert(b.end(), fRowNoise.begin(), fRowNoise.end());
    Put16(b, fPreset.Model);
    b.resize(FlashParamsSize());
    return Answer(b, r);
}

TSimReply TSimSensor::WriteFlashParams(const TSimVendorRequest& r) {
    // Reads the same layout back. The lens float is present only from 16 bytes and the row noise
    // only from 24.
    const uint32_t n = FlashParamsSize();
    if (r.Out.size() != n) return Fail();
    const uint16_t cx = Get16(r.Out, 4), cy = Get16(r.Out, 6);
    if (cx >= MatrixWidth || cy >= MatrixHeight) return Fail();
    if (n >= 16) {
        const float lens = GetFloat(r.Out, 12);
        // The negated test also rejects NaN. A lens of 44.87 mm is stored as 44870 µm.
        if (!(lens > 1.0f && lens < 1000.0f)) return Fail();
        fLensUm = uint32_t(std::lround(lens * 1000.0));
    }
    fCalibratedDistance = Get32(r.Out, 0);
    fMT9CenterX = cx;
    fMT9CenterY = cy;
    if (n >= 24) std::copy(r.Out.begin() + 16, r.Out.begin() + 24, fRowNoise.begin());
    return Done();
}

TSimReply TSimSensor::ReadAccCalibration(const TSimVendorRequest& r) {
    return Answer(std::vector<uint8_t>(fAccCalibration.begin(), fAccCalibration.end()), r);
}

TSimReply TSimSensor::WriteAccCalibration(const TSimVendorRequest& r) {
    if (r.Out.size() != 44) return Fail();
    std::array<uint8_t, 44> block;
    std::copy(r.Out.begin(), r.Out.end(), block.begin());
    // The host must put the checksum of bytes 0..41 in bytes 42 and 43, the value AccChecksum
    // computes.
    if (AccChecksum(block) != Get16(r.Out, 42)) return Fail();
    fAccCalibration = block;
    return Done();
}

TSimReply TSimSensor::GetGtoSubVersion(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, fPreset.GtoSubVersion);
    return Answer(b, r);
}

// --- working parameters

TSimReply TSimSensor::GetParameter(const TSimVendorRequest& r) {
    // wIndex selects the parameter, which is answered as one little-endian word.
    if (r.wIndex >= ParameterCount) return Fail();
    std::vector<uint8_t> b;
    Put16(b, fParams[r.wIndex]);
    return Answer(b, r);
}

TSimReply TSimSensor::SetParameterRequest(const TSimVendorRequest& r) {
    // The index comes in wIndex and the value in wValue; nothing is sent in the data stage.
    if (!r.Out.empty()) return Fail();
    return SetParameter(r.wIndex, r.wValue) ? Done() : Fail();
}

TSimReply TSimSensor::GetParameters(const TSimVendorRequest& r) {
    // Pairs of (index, value); 50 pairs fill the 200 bytes the host reads.
    std::vector<uint8_t> b;
    // Index 0 is left out.
    for (int i = 1; i < ParameterCount; ++i) {
        Put16(b, uint16_t(i));
        Put16(b, fParams[size_t(i)]);
    }
    return Answer(b, r);
}

TSimReply TSimSensor::GetOlder(const TSimVendorRequest& r) {
    const TOlderSetting* s = FindOlder(r.bRequest, true);
    if (!s) return Fail();
    std::vector<uint8_t> b;
    Put16(b, fParams[size_t(s->index)]);
    // A length of 1 keeps only the low byte of the parameter.
    b.resize(s->length);
    return Answer(b, r);
}

TSimReply TSimSensor::SetOlder(const TSimVendorRequest& r) {
    const TOlderSetting* s = FindOlder(r.bRequest, false);
    if (!s || !r.Out.empty()) return Fail();
    return SetParameter(s->index, r.wValue) ? Done() : Fail();
}

TSimReply TSimSensor::GetClk(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    for (uint16_t v : fClk)
        Put16(b, v);
    return Answer(b, r);
}

TSimReply TSimSensor::SetClk(const TSimVendorRequest& r) {
    if (r.Out.size() != 6) return Fail();
    for (size_t i = 0; i < 3; ++i)
        fClk[i] = Get16(r.Out, 2 * i);
    return Done();
}

TSimReply TSimSensor::GetPieso(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    for (uint16_t v : fPieso)
        Put16(b, v);
    return Answer(b, r);
}

TSimReply TSimSensor::SetPieso(const TSimVendorRequest& r) {
    if (r.Out.size() != 6) return Fail();
    for (size_t i = 0; i < 3; ++i)
        fPieso[i] = Get16(r.Out, 2 * i);
    // Mirrored into parameters 34..36, so reads through requests 186 and 81 show the new values.
    fParams[34] = fPieso[0];
    fParams[35] = fPieso[1];
    fParams[36] = fPieso[2];
    return Done();
}

TSimReply TSimSensor::ReadMic(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, fMicLevel);
    Put16(b, fMicEdgeLevel);
    return Answer(b, r);
}

TSimReply TSimSensor::SetMic(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    // wValue sets the level and wIndex the edge level: the two words ReadMic returns, in that
    // order.
    fMicLevel = r.wValue;
    fMicEdgeLevel = r.wIndex;
    return Done();
}

// --- modes

void TSimSensor::ApplyMode(int mode, int x0, int y0) {
    // Sets the current mode and moves the centre the target is measured from. fX0 and fY0 are not
    // changed here.
    fWorkingMode = mode;
    fCentreX = x0;
    fCentreY = y0;
}

TSimReply TSimSensor::SetCentreXY0(const TSimVendorRequest& r) {
    // Only stores the main-mode centre. The current mode and centre change when a main mode is
    // chosen later.
    if (!r.Out.empty() || r.wValue >= MatrixWidth || r.wIndex >= MatrixHeight) return Fail();
    fX0 = r.wValue;
    fY0 = r.wIndex;
    return Done();
}

TSimReply TSimSensor::SetMainModeOld(const TSimVendorRequest& r) {
    if (!r.Out.empty() || r.wValue >= MatrixWidth || r.wIndex >= MatrixHeight) return Fail();
    fX0 = r.wValue;
    fY0 = r.wIndex;
    // Mode 2 starts at once on the newly stored centre.
    ApplyMode(2, fX0, fY0);
    return Done();
}

TSimReply TSimSensor::SetAdjustModeOld(const TSimVendorRequest& r) {
    if (!r.Out.empty() || r.wValue >= MatrixWidth || r.wIndex >= MatrixHeight) return Fail();
    // Mode 1 uses the given centre this time only; fX0 and fY0 keep the main-mode centre.
    ApplyMode(1, r.wValue, r.wIndex);
    return Done();
}

TSimReply TSimSensor::SetModeEx(const TSimVendorRequest& r) {
    // Payload: a mode byte and a row binning byte, then x0, y0 and the picture side as 16-bit
    // words. The side goes to parameters 12, 13 and 14 alike.
    if (r.Out.size() != 8) return Fail();
    const uint8_t mode = r.Out[0], rowBin = r.Out[1];
    const uint16_t x0 = Get16(r.Out, 2), y0 = Get16(r.Out, 4), frame = Get16(r.Out, 6);
    const uint16_t minFrame = fPreset.FW < 11 ? 64 : 40;
    if (mode < 1 || mode > 5 || (rowBin != 1 && rowBin != 2 && rowBin != 4) || x0 >= MatrixWidth ||
        y0 >= MatrixHeight || frame < minFrame || frame > 80)
        return Fail();
    ApplyMode(mode, x0, y0);
    fParams[3] = rowBin;
    fParams[12] = fParams[13] = fParams[14] = frame;
    return Done();
}

TSimReply TSimSensor::SetWorkingMode(const TSimVendorRequest& r) {
    if (!r.Out.empty() || r.wValue < 1 || r.wValue > 5) return Fail();
    // Modes 1 and 3 centre on the calibrated matrix centre. Modes 2, 4 and 5 use the centre set by
    // SetCentreXY0 or SetMainModeOld.
    const bool adjust = r.wValue == 1 || r.wValue == 3;
    if (adjust)
        ApplyMode(r.wValue, fMT9CenterX, fMT9CenterY);
    else
        ApplyMode(r.wValue, fX0, fY0);
    // Parameter 37 becomes 0 for mode 1 and 1 for modes 2 and 5. Parameter 38 becomes 1 for mode 5
    // and 0 for modes 1 and 2. Other modes leave both as they are.
    fParams[37] = r.wValue == 1 ? 0 : (r.wValue == 2 || r.wValue == 5) ? 1 : fParams[37];
    fParams[38] = r.wValue == 5 ? 1 : (r.wValue <= 2) ? 0 : fParams[38];
    return Done();
}

// --- diagnostics, targets list

TSimReply TSimSensor::GetSysInfo(const TSimVendorRequest& r) {
    std::vector<uint8_t> b{0, 1};
    Put16(b, 0x4400);
    Put16(b, 0x0004);
    Put16(b, 0x0000);
    return Answer(b, r);
}

TSimReply TSimSensor::GetList194(const TSimVendorRequest& r) {
    if (HasNewProtocol() && r.wValue == 51) {
        // Items from wIndex on, as many as fit; none past the end.
        std::vector<uint8_t> b;
        // Each item is 20 bytes. An InLength of 64 with wIndex 1 leaves room for 3 items, and with
        // three targets, items 1 and 2 return 40 bytes.
        const size_t room = std::min<size_t>(r.InLength / 20, 51);
        for (size_t i = r.wIndex; i < fTargets.size() && i < r.wIndex + room; ++i)
            b.insert(b.end(), fTargets[i].begin(), fTargets[i].end());
        return Answer(b, r);
    }
    // Flash system info: a reset record and a bus-error record, then erased flash.
    std::vector<uint8_t> b;
    // Once request 195 has erased the records, the block is all 0xFF. Otherwise the 8-byte and
    // 6-byte records come first, and either way it is padded to 128 bytes.
    if (!fFlashSysInfoErased) {
        b = {130, 0, 0x10, 0x44, 0x04, 0x00, 0x00, 0x00};
        const uint8_t busError[6] = {131, 1, 0x22, 0x45, 0x02, 0x00};
        b.insert(b.end(), busError, busError + 6);
    }
    b.resize(128, 0xFF);
    return Answer(b, r);
}

TSimReply TSimSensor::GetTargetsCount(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, uint16_t(fTargets.size()));
    return Answer(b, r);
}

TSimReply TSimSensor::EraseFlashSysInfo(const TSimVendorRequest& r) {
    if (!r.Out.empty()) return Fail();
    fFlashSysInfoErased = true;
    return Done();
}

TSimReply TSimSensor::GetWord196(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    if (HasNewProtocol()) {
        // Sensitive size of the current target: the extent of the template in use.
        const int index = fPreset.FW <= 30 ? 0 : fParams[3];
        int extent = 0;
        auto it = fTemplates.find(index);
        // Each point is three bytes: signed x and y, then a flag. The extent is the largest |x| or
        // |y|, so an extent of 10 reports a side of 21, and no template reports 0.
        if (it != fTemplates.end())
            for (size_t i = 0; i + 2 < it->second.Points.size(); i += 3)
                extent = std::max({extent, std::abs(int(int8_t(it->second.Points[i]))),
                                   std::abs(int(int8_t(it->second.Points[i + 1])))});
        Put16(b, uint16_t(extent ? 2 * extent + 1 : 0));
    } else {
        Put16(b, 0x2C40); // bottom of the firmware's stack
    }
    return Answer(b, r);
}

TSimReply TSimSensor::GetSysRstIv(const TSimVendorRequest& r) {
    std::vector<uint8_t> b;
    Put16(b, 0x0002);
    return Answer(b, r);
}

TSimReply TSimSensor::SetTarget(const TSimVendorRequest& r) {
    // 20 item bytes, then one mode byte kept in fTargetMode.
    if (r.Out.size() != 21) return Fail();
    std::array<uint8_t, 20> item;
    std::copy(r.Out.begin(), r.Out.begin() + 20, item.begin());
    auto same = [&](const std::array<uint8_t, 20>& t) {
        return std::equal(t.begin(), t.begin() + 16, item.begin());
    };
    // Targets match on their 16 GUID bytes. A match is replaced, a new target is appended up to
    // 64, and beyond that the request fails.
    auto it = std::find_if(fTargets.begin(), fTargets.end(), same);
    if (it != fTargets.end())
        *it = item;
    else if (fTargets.size() < 64)
        fTargets.push_back(item);
    else
        return Fail();
    fTargetMode = r.Out[20];
    return Done();
}

// --- templates

TSimReply TSimSensor::InitTemplate(const TSimVendorRequest& r) {
    // Starts a new load for index wIndex and drops any unfinished one. A nonzero wValue is kept as
    // 1 in the new template.
    if (!r.Out.empty() || !TemplateIndexValid(r.wIndex)) return Fail();
    fLoadingIndex = r.wIndex;
    fLoading = TTemplate{uint8_t(r.wValue != 0), {}};
    return Done();
}

TSimReply TSimSensor::LoadTemplate(const TSimVendorRequest& r) {
    // wValue is the point count k of this request, 1..21, with 3 * k data bytes. The whole load
    // may not exceed 64 points, that is 192 bytes.
    const uint32_t k = r.wValue;
    const bool ok = fLoadingIndex >= 0 && r.wIndex == fLoadingIndex && k >= 1 && k <= 21 &&
                    r.Out.size() == 3 * k && fLoading.Points.size() / 3 + k <= 64;
    if (!ok) {
        // Out of order or malformed: the load is abandoned, the stored template stays.
        fLoadingIndex = -1;
        return Fail();
    }
    fLoading.Points.insert(fLoading.Points.end(), r.Out.begin(), r.Out.end());
    return Done();
}

TSimReply TSimSensor::FinalizeTemplate(const TSimVendorRequest& r) {
    // The stored template changes only here. An empty or mismatched finalize abandons the load.
    if (!r.Out.empty() || fLoadingIndex < 0 || r.wIndex != fLoadingIndex ||
        fLoading.Points.empty()) {
        fLoadingIndex = -1;
        return Fail();
    }
    // Template 0 belongs to the current binning in parameter 3; other indexes name their own
    // binning.
    const int bin = fLoadingIndex == 0 ? fParams[3] : fLoadingIndex;
    InferFigure(bin, fLoading.Points);
    fTemplates[fLoadingIndex] = std::move(fLoading);
    fLoading = {};
    fLoadingIndex = -1;
    return Done();
}

TSimReply TSimSensor::TemplateLength(const TSimVendorRequest& r) {
    // Besides answering the byte count, this chooses the template that the next ReadTemplate
    // returns.
    if (!TemplateIndexValid(r.wIndex)) return Fail();
    fReadIndex = r.wIndex;
    auto it = fTemplates.find(r.wIndex);
    std::vector<uint8_t> b;
    Put16(b, uint16_t(it == fTemplates.end() ? 0 : it->second.Points.size()));
    return Answer(b, r);
}

TSimReply TSimSensor::ReadTemplate(const TSimVendorRequest& r) {
    // ReadTemplate needs a TemplateLength first.
    if (fReadIndex < 0) return Fail();
    auto it = fTemplates.find(fReadIndex);
    return Answer(it == fTemplates.end() ? std::vector<uint8_t>{} : it->second.Points, r);
}

std::vector<uint8_t> TSimSensor::Template(int index) const {
    auto it = fTemplates.find(index);
    return it == fTemplates.end() ? std::vector<uint8_t>{} : it->second.Points;
}

void TSimSensor::InferFigure(int bin, const std::vector<uint8_t>& p) {
    // The program's figure-eight templates hold 21 points in a known order: the
    // centre, then pairs at B/2, R + W, R (black) and B/2 + R (black). The finest
    // binning seen gives the best estimate of the geometry on the paper.
    if (p.size() != 63 || bin > fInferredBin || bin < 1) return;
    auto x = [&](int i) { return int(int8_t(p[size_t(3 * i)])); };
    auto y = [&](int i) { return int(int8_t(p[size_t(3 * i + 1)])); };
    auto flag = [&](int i) { return p[size_t(3 * i + 2)]; };
    // The flags must match the figure-eight pattern at these points; otherwise the template is
    // some other figure.
    if (flag(0) != 1 || flag(1) != 0 || flag(5) != 1 || flag(13) != 1) return;
    // With MMPerPixel() * bin = 0.5, x(1) = 10 gives a base of 10 mm, y(5) = 20 a radius of 10 mm,
    // and y(3) = 24 a thickness of 2 mm.
    const double mm = MMPerPixel() * bin;
    TSimFigure f;
    f.Base = 2 * x(1) * mm;
    f.Radius = y(5) * mm;
    f.Thickness = y(3) * mm - f.Radius;
    if (x(13) <= x(1) || !f.Valid()) return;
    fInferredBin = bin;
    fShooter.SetFigure(f);
}

// --- frames

TSimFrame TSimSensor::NextFrame() {
    // The shooter advances by one frame period before its aim is turned into a frame.
    return MakeFrame(fShooter.Step(FramePeriod()));
}

TSimFrame TSimSensor::MakeFrame(const TSimAim& aim) {
    TSimFrame frame;
    TSimTruth& t = frame.Truth;
    TSimFrameFields f;
    // Frame period in µs, 10000 at 100 fps; the sensor timer grows by this amount each frame.
    const uint32_t period = uint32_t(std::lround(1e6 / Fps()));

    // The target's centre on the matrix: the aim turned into the sensor's
    // frame by the cant, scaled at the working distance, X mirrored.
    const double k = MMPerPixel();
    const double c = std::cos(aim.Cant), s = std::sin(aim.Cant);
    const double u = aim.X * c + aim.Y * s;
    const double v = -aim.X * s + aim.Y * c;
    // With no cant and k = 0.1 mm per pixel, an aim.X of 5 mm puts the target 50 pixels below
    // fCentreX.
    const double mx = fCentreX - u / k;
    const double my = fCentreY + v / k;
    const bool inView = mx >= 0 && mx < MatrixWidth && my >= 0 && my < MatrixHeight;
    const bool found = inView && !aim.Lowered && !aim.Dropout;
    // After a search the sensor flags the jump so the host restarts its filters.
    const bool jump = found && fLostFrames >= 5;
    fLostFrames = found ? 0 : fLostFrames + 1;

    f.Index = fFrameIndex++;
    f.Timer = fTimer;
    fTimer += period;
    // Bit 0 says the target was found; bit 2 (value 4) marks the jump.
    f.ImageState = uint8_t((found ? 1 : 0) | (jump ? 4 : 0));
    f.X = found ? float(mx) : 0.0f;
    f.Y = found ? float(my) : 0.0f;

    // Accelerometer: 1024 counts per g round 2048, a count of noise.
    const double g = 1024.0;
    // Level with no cant, AxisX stays near 2048 and AxisY near 1024. The cant shifts g between the
    // two axes by its sine and cosine.
    f.AxisX = uint16_t(std::lround(2048 - g * s + 0.5 * fNoise.Normal()));
    f.AxisY = uint16_t(std::lround(2048 - g * c + 0.5 * fNoise.Normal()));
    f.AxisZ = uint16_t(std::lround(2048 + 30 + 2.0 * fNoise.Normal()));
    f.AccValue = uint32_t(std::lround(g + 3.0 * std::fabs(fNoise.Normal())));

    // Shot detector: a spike in the shot frame, then a short hold-off.
    if (aim.Shot) {
        f.ShockDetectionState = 4;
        f.ShockValue = uint16_t(2600 + std::lround(fNoise.Uniform(0, 1400)));
        // Protocol 1 gives the shot time within the frame, from 1 up to the period. Later
        // protocols add it to the frame's timer.
        f.ShockTime = fPreset.ProtocolMajor == 1
                          ? uint32_t(1 + fNoise.Uniform() * (period - 1))
                          : f.Timer + 1 + uint32_t(fNoise.Uniform() * (period - 1));
        f.AccValue += 2000;
        // The hold-off lasts a third of a second in frames: 33 at 100 fps, with state 3 until it
        // runs out.
        fShockHoldoff = Fps() / 3;
    } else {
        f.ShockValue = uint16_t(18 + std::lround(6 * std::fabs(fNoise.Normal())));
        // A lowered sensor reports 0, one in hold-off reports 3, and one that is ready reports 1.
        f.ShockDetectionState = aim.Lowered ? 0 : fShockHoldoff > 0 ? 3 : 1;
        if (fShockHoldoff > 0) --fShockHoldoff;
    }
    f.ShockPreSum = 4096 + uint32_t(std::lround(8 * std::fabs(fNoise.Normal())));
    f.Temperature10 = uint16_t(std::lround(aim.Temperature * 10));

    // Exposure: in point mode the sensor keeps its own shutter near the level
    // that shows the paper white; otherwise it uses the one it was given.
    const uint8_t dataMode = uint8_t(fParams[28]);
    f.AnalogGain = fParams[27];
    // Parameter 32 turns auto exposure on. With gain 64 the target shutter is 194 / 1.8, about
    // 108, and each frame closes 20% of the gap.
    if (fParams[32] != 0 && dataMode == 0) {
        const double ideal =
            std::clamp(194.0 / (std::max<int>(f.AnalogGain, 1) / 32.0 * 0.9), 1.0, 2047.0);
        fShutterAuto += (ideal - fShutterAuto) * 0.2;
        fParams[33] = uint16_t(std::clamp<long>(std::lround(fShutterAuto), 1, 2047));
    }
    f.ShutterWidth = fParams[33];
    f.RowBin = uint8_t(fParams[3]);
    f.Vref = uint8_t(fParams[30]);
    f.DataMode = dataMode;

    // Picture modes: 2 sends packed 4-bit pictures, and any other nonzero parameter 28 sends 8-bit
    // ones.
    if (dataMode != 0) {
        const int bin = std::max<int>(f.RowBin, 1);
        const int side = std::clamp<int>(fParams[12], 1, 80);
        const int span = side * bin;
        const double cx = found ? mx : MatrixWidth / 2.0, cy = found ? my : MatrixHeight / 2.0;
        TSimCameraView view;
        view.Side = side;
        view.Bin = bin;
        // The window spans side * bin matrix pixels. It is centred on the target, or on the matrix
        // middle when the target is not found, and clamped inside the matrix; side 80 at bin 4
        // spans 320 pixels.
        view.StartX = std::clamp<int>(int(std::lround(cx - span / 2.0)), 0, MatrixWidth - span);
        view.StartY = std::clamp<int>(int(std::lround(cy - span / 2.0)), 0, MatrixHeight - span);
        view.CentreX = mx;
        view.CentreY = my;
        view.Cant = aim.Cant;
        view.MMPerPixel = k;
        view.Shutter = f.ShutterWidth;
        view.Gain = f.AnalogGain;
        view.FourBit = dataMode == 2;
        f.Picture = fCamera.Render(fShooter.Figure(), view);
        f.ImageSize = uint16_t(side);
        f.SensitiveAreaSize = uint16_t(side);
        f.StartX = uint16_t(view.StartX);
        f.StartY = uint16_t(view.StartY);
        // Target position inside the window in binned pixels, clamped into a byte.
        f.BitmapX = uint8_t(std::clamp<long>(std::lround((mx - view.StartX) / bin), 0, 255));
        f.BitmapY = uint8_t(std::clamp<long>(std::lround((my - view.StartY) / bin), 0, 255));
        f.AverageBlack = fPreset.ProtocolMajor == 19 ? 0 : 6;
    }
    frame.Transfers = TSimFrameWriter::Transfers(fPreset.ProtocolMajor, f, fPreset.TransferSize);

    // The truth record puts the real aim next to what the frame reports, so tests can compare the
    // two.
    t.Seq = fSeq++;
    t.Index = f.Index;
    t.Timer = f.Timer;
    t.Time = fShooter.Time();
    t.AimX = aim.X;
    t.AimY = aim.Y;
    t.Found = found;
    t.Jump = jump;
    t.Lowered = aim.Lowered;
    t.OnFigure = fShooter.Figure().OnFigure(aim.X, aim.Y);
    t.OnBlank = fShooter.Figure().OnBlank(aim.X, aim.Y);
    t.Shot = aim.Shot;
    t.Cant = aim.Cant;
    t.MatrixX = f.X;
    t.MatrixY = f.Y;
    t.AxisX = f.AxisX;
    t.AxisY = f.AxisY;
    t.AxisZ = f.AxisZ;
    t.Temperature = aim.Temperature;
    t.Shutter = f.ShutterWidth;
    t.Gain = f.AnalogGain;
    t.Picture = !f.Picture.empty();
    t.Phase = aim.Phase;
    return frame;
}
