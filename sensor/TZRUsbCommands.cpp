// The sensor's commands: control, calibration and flash parameters, working
// parameters, the settings of both generations and the modes.
#include "sensor/TZRUsb.h"

#include "math/Round.h"
#include "sensor/TLeReader.h"
#include "sensor/ZrRequests.h"

namespace R = ZrRequest;

namespace {

// Sent as wValue of the Stop request by ResetWorkingParameters, which is how a parameter reset
// differs from a plain Stop that sends 0.
constexpr uint16_t ResetParametersValue = 0xFFFF;
// Size of the bulk read buffer in GetWorkingParameters; at 4 bytes per index and value pair it
// holds at most 50 pairs.
constexpr uint32_t BulkParametersMax = 200;

// Indices into the working-parameter mirror; the same number goes as wIndex of the
// WorkingParameter request and as the index of SetParameter.
constexpr int ParamRowBin = 3;
constexpr int ParamFrameSize = 12;
constexpr int ParamShockDetectionMode = 15;
constexpr int ParamAccShockEdgeLevel = 16;
constexpr int ParamTimerADivider = 20;
constexpr int ParamFPS = 21;
constexpr int ParamEnableAEC = 37;
constexpr int ParamSensitiveZoneInPreview = 38;

// Little-endian Word from two bytes, e.g. {0x34, 0x12} gives 0x1234; the caller must supply at
// least two readable bytes.
uint16_t WordOf(const uint8_t* b) {
    return uint16_t(b[0] | (b[1] << 8));
}

} // namespace

// One setting of both generations: P >= 19 addresses it as a working
// parameter, older firmware with a request of its own (wIndex 0).
struct TZrSetting {
    // The working-parameter index: the request's wIndex on the new protocol, and the mirror slot
    // that old-firmware answers are stored in.
    uint16_t param;
    // Request code read with a data stage of oldGetLength bytes.
    uint8_t oldGet;
    uint8_t oldGetLength; // 1: a Byte answer, stored as a Word
    // Request code whose wValue carries the new value, with no data stage.
    uint8_t oldSet;
};

// --- control and identity

int16_t TZRUsb::Start() {
    // fStarted changes only when the device accepts the request; a failed Start leaves it as it
    // was.
    int16_t res = VendorRequest(R::Start, 0, 0);
    if (res == 0) fStarted = true;
    return res;
}

int16_t TZRUsb::Stop() {
    int16_t res = VendorRequest(R::Stop, 0, 0);
    if (res == 0) fStarted = false;
    return res;
}

// Needs firmware 31 or later; the mirror is reset to defaults only after the device accepts, so a
// failure leaves both sides unchanged, and fStarted is not touched even though the Stop request is
// used.
int16_t TZRUsb::ResetWorkingParameters() {
    if (fVersionFW < 31) return ResultNotAvailable;
    int16_t res = VendorRequest(R::Stop, ResetParametersValue, 0);
    if (res == 0) SetDefaultParameters();
    return res;
}

int16_t TZRUsb::Ping() {
    return VendorRequest(R::Ping, 0, 0);
}

int16_t TZRUsb::ResetCounter() {
    return VendorRequest(R::ResetCounter, 0, 0);
}

int16_t TZRUsb::Readjust() {
    return VendorRequest(R::Readjust, 0, 0);
}

// The flag travels as wValue of the request.
int16_t TZRUsb::SetDebug(uint8_t bDebugging) {
    return VendorRequest(R::SetDebug, bDebugging, 0);
}

// Works only on the new protocol; copies identity, versions and model from the reply, then
// refreshes the packet handler for the protocol just read.
int16_t TZRUsb::GetInfo() {
    if (!NewProtocol()) return ResultNotAvailable;
    uint8_t b[TZRInfoReply::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::Info, 0, 0);
    if (res != 0) return res;
    const TZRInfoReply info = TZRInfoReply::FromBytes(b, sizeof b);
    fSerialNum = info.Serial; // its valid flag stays as it was
    idVendor = info.idVendor;
    idProduct = info.idProduct;
    fVersionHW = info.HW;
    fVersionFW = info.FW;
    fModel = info.Model;
    fProtocolVersion = {info.ProtocolMajor, info.ProtocolMinor};
    // Must follow the fProtocolVersion assignment, because it picks the packet handler from the
    // new major number.
    ProtocolVersionChanged();
    return 0;
}

// --- calibration and flash parameters

int16_t TZRUsb::GetCalibration() {
    // Only the new protocol has this request; older devices carry calibration in the flash
    // parameter block instead.
    if (!NewProtocol()) return ResultNotAvailable;
    uint8_t b[ZR_CALIBRATION::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::Calibration, 0, 0);
    if (res != 0) return res;
    const ZR_CALIBRATION cp = ZR_CALIBRATION::FromBytes(b, sizeof b);
    fMT9CenterX = cp.MT9CenterX;
    fMT9CenterY = cp.MT9CenterY;
    // The wire carries the lens distance in thousandths, e.g. 45000 gives 45.0; the raw value is
    // kept as well so it can be sent back unrounded.
    fLensDistance = float(cp.dwLensDistance / 1000.0);
    fRawLensDistance = cp.dwLensDistance;
    return 0;
}

// Has no protocol check; the mirror is updated only once the device accepted the block.
int16_t TZRUsb::SetCalibration(const ZR_CALIBRATION& cp) {
    const auto b = cp.ToBytes();
    int16_t res = VendorRequestWrite(b.data(), uint32_t(b.size()), R::Calibration, 0, 0);
    if (res != 0) return res;
    fMT9CenterX = cp.MT9CenterX;
    fMT9CenterY = cp.MT9CenterY;
    fLensDistance = float(cp.dwLensDistance / 1000.0);
    fRawLensDistance = cp.dwLensDistance;
    return 0;
}

// Old protocol only; the answer is a 4-byte little-endian Cardinal stored in both the field and
// ADistance, which stays untouched on failure.
int16_t TZRUsb::GetCalibratedDistance(uint32_t& ADistance) {
    if (NewProtocol()) return ResultNotAvailable;
    uint8_t b[4];
    int16_t res = VendorRequestRead(b, sizeof b, R::GetCalibratedDistance, 0, 0);
    if (res != 0) return res;
    fCalibratedDistance = ADistance = TLeReader(b, sizeof b).Cardinal(0);
    return 0;
}

int16_t TZRUsb::SetCalibratedDistance(uint32_t ADistance) {
    // Little-endian packing, e.g. 0x12345678 goes out as 78 56 34 12.
    uint8_t b[4] = {uint8_t(ADistance), uint8_t(ADistance >> 8), uint8_t(ADistance >> 16),
                    uint8_t(ADistance >> 24)};
    int16_t res = VendorRequestWrite(b, sizeof b, R::SetCalibratedDistance, 0, 0);
    if (res == 0) fCalibratedDistance = ADistance;
    return res;
}

int16_t TZRUsb::GetFlashParamsSize(uint16_t& ASize) {
    uint8_t b[2];
    int16_t res = VendorRequestRead(b, sizeof b, R::FlashParamsSize, 0, 0);
    // On a failed read ASize is 0, never left stale.
    ASize = res == 0 ? WordOf(b) : 0;
    return res;
}

// Block length by version, newest first so the checks do not overlap: FW 15+ gives 26, FW 11 to 14
// gives 24, HW 1 with FW up to 4 gives 8, anything else 16, e.g. HW 2 FW 3 gives 16.
uint16_t TZRUsb::FlashParamsSize() const {
    if (fVersionFW >= 15) return 26;
    if (fVersionFW >= 11) return 24;
    if (fVersionHW == 1 && fVersionFW <= 4) return 8;
    return 16;
}

// Puts fixed values into fields by version: HW up to 1 with FW up to 4 get scale 1 and lens
// distance 45, FW below 11 get row noise 42 in each element when fixRowNoise is set, FW below 15
// get model 0. Reads pass true, writes false, so a write keeps the caller's row noise.
void TZRUsb::FixFlashParams(TZR01FlashParams& FP, bool fixRowNoise) const {
    if (fVersionHW <= 1 && fVersionFW <= 4) {
        FP.ScaleK = 1.0f;
        FP.LensDistance = 45.0f;
    }
    if (fixRowNoise && fVersionFW < 11) FP.RowNoiseConst.fill(42);
    if (fVersionFW < 15) FP.Model = 0;
}

void TZRUsb::StoreFlashParams(const TZR01FlashParams& FP) {
    fModel = FP.Model;
    fCalibratedDistance = FP.dwCalibratedDistance;
    fLensDistance = FP.LensDistance;
    // Raw lens distance is rounded thousandths of the float, e.g. 44.9996 gives 45000.
    fRawLensDistance = uint32_t(Round64(double(FP.LensDistance) * 1000));
    fMT9CenterX = FP.wMT9CenterX;
    fMT9CenterY = FP.wMT9CenterY;
}

// Reads only FlashParamsSize bytes into a zero-filled buffer of full block size, so bytes past the
// version's length parse as zeros; FP may be null and the mirror is updated anyway.
int16_t TZRUsb::ReadFlashParams(TZR01FlashParams* FP) {
    const uint16_t n = FlashParamsSize();
    uint8_t b[TZR01FlashParams::Size] = {};
    int16_t res = VendorRequestRead(b, n, R::ReadFlashParams, 0, 0);
    if (res != 0) return res;
    TZR01FlashParams block = TZR01FlashParams::FromBytes(b, n);
    FixFlashParams(block, true);
    StoreFlashParams(block);
    if (FP) *FP = block;
    return 0;
}

// FP is changed in place by FixFlashParams before serialising, even when the write then fails;
// only the first FlashParamsSize bytes are sent.
int16_t TZRUsb::WriteFlashParams(TZR01FlashParams& FP) {
    FixFlashParams(FP, false);
    const auto b = FP.ToBytes();
    int16_t res = VendorRequestWrite(b.data(), FlashParamsSize(), R::WriteFlashParams, 0, 0);
    if (res == 0) StoreFlashParams(FP);
    return res;
}

// Rebuilds a block from the mirror; ScaleK is always 1 and fields not set here keep the
// TZR01FlashParams defaults.
TZR01FlashParams TZRUsb::FlashParams() const {
    TZR01FlashParams FP;
    FP.dwCalibratedDistance = fCalibratedDistance;
    FP.wMT9CenterX = fMT9CenterX;
    FP.wMT9CenterY = fMT9CenterY;
    FP.ScaleK = 1.0f;
    FP.LensDistance = fLensDistance;
    FP.Model = fModel;
    return FP;
}

int16_t TZRUsb::ReadAccCalibrationData(TZRAccCalibration* D) {
    // Cleared first, so every failure path, including old firmware and a checksum mismatch, leaves
    // the flag false.
    fAccCalibrationOk = false;
    if (fVersionFW < 28) return ResultNotAvailable;
    uint8_t b[TZRAccCalibration::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::AccCalibration, 0, 0);
    if (res != 0) return res;
    const TZRAccCalibration c = TZRAccCalibration::FromBytes(b, sizeof b);
    // A checksum mismatch returns ResultFailed and keeps the previous fAccCalibration.
    if (c.ComputeChecksum() != c.wChecksum) return ResultFailed;
    fAccCalibration = c;
    if (D) *D = c;
    fAccCalibrationOk = true;
    return 0;
}

// Has no version check and updates no mirror; ReadAccCalibrationData must be called to see the
// stored data.
int16_t TZRUsb::WriteAccCalibrationData(const TZRAccCalibration& D) {
    const auto b = D.ToBytes();
    return VendorRequestWrite(b.data(), uint32_t(b.size()), R::AccCalibration, 0, 0);
}

// Below FW 30 the field becomes 0 and version still receives 0 with ResultNotAvailable; on a
// failed read version receives the previous fGtoSubVersion, so the result must be checked.
int16_t TZRUsb::GetGtoSubVersion(uint16_t* version) {
    int16_t res = ResultNotAvailable;
    if (fVersionFW >= 30) {
        uint8_t b[2];
        res = VendorRequestRead(b, sizeof b, R::GtoSubVersion, 0, 0);
        if (res == 0) fGtoSubVersion = WordOf(b);
    } else {
        fGtoSubVersion = 0;
    }
    if (version) *version = fGtoSubVersion;
    return res;
}

// --- working parameters

int16_t TZRUsb::GetWorkingParameter(uint16_t idx, uint16_t& value) {
    uint8_t b[2];
    // idx goes as wIndex; indices at or past WorkingParameterCount are returned to the caller but
    // not mirrored.
    int16_t res = VendorRequestRead(b, sizeof b, R::WorkingParameter, 0, idx);
    if (res != 0) return res;
    value = WordOf(b);
    if (idx < WorkingParameterCount) SetParameter(idx, value);
    return 0;
}

int16_t TZRUsb::SetWorkingParameter(uint16_t idx, uint16_t value) {
    // value travels as wValue and idx as wIndex; the mirror changes only on success and only for
    // indices in range.
    int16_t res = VendorRequest(R::WorkingParameter, value, idx);
    if (res == 0 && idx < WorkingParameterCount) SetParameter(idx, value);
    return res;
}

// The reply is a run of 4-byte records, an index Word then a value Word, e.g. 03 00 02 00 sets
// parameter 3 to 2; a trailing record shorter than 4 bytes is ignored and unknown indices are
// skipped.
int16_t TZRUsb::GetWorkingParameters() {
    uint8_t b[BulkParametersMax];
    uint32_t got = 0;
    int16_t res = VendorRequestRead(b, sizeof b, R::WorkingParameters, 0, 0, got);
    if (res != 0) return res;
    // A device may report more than it could send: only bytes of the buffer count.
    const TLeReader r(b, got < sizeof b ? got : sizeof b);
    for (size_t at = 0; r.Has(at, 4); at += 4) {
        const uint16_t index = r.Word(at);
        if (index < WorkingParameterCount) SetParameter(index, r.Word(at + 2));
    }
    return 0;
}

// --- settings of both generations

int16_t TZRUsb::GetSetting(const TZrSetting& S, uint16_t* out) {
    // Both branches leave the value mirrored under S.param; out may be null.
    uint16_t value = 0;
    if (NewProtocol()) {
        int16_t res = GetWorkingParameter(S.param, value);
        if (res != 0) return res;
    } else {
        // Zero-filled so a 1-byte answer leaves b[1] defined.
        uint8_t b[2] = {};
        int16_t res = VendorRequestRead(b, S.oldGetLength, S.oldGet, 0, 0);
        if (res != 0) return res;
        // A 1-byte answer 0x05 gives 5; a 2-byte answer 20 03 gives 800.
        value = S.oldGetLength == 1 ? b[0] : WordOf(b);
        SetParameter(S.param, value);
    }
    if (out) *out = value;
    return 0;
}

int16_t TZRUsb::SetSetting(const TZrSetting& S, uint16_t value) {
    // On old firmware the value goes as wValue of S.oldSet and is mirrored only after success.
    if (NewProtocol()) return SetWorkingParameter(S.param, value);
    int16_t res = VendorRequest(S.oldSet, value, 0);
    if (res == 0) SetParameter(S.param, value);
    return res;
}

namespace {
// Each row gives the parameter index, the old read request, its answer length and the old write
// request; where one code appears twice it serves both directions, read with a data stage and
// written through wValue.
constexpr TZrSetting FollowZoneRadiusSetting{6, R::GetFollowZoneRadius, 2, R::SetFollowZoneRadius};
constexpr TZrSetting TimerValueSetting{7, R::GetTimerValue, 2, R::SetTimerValue};
constexpr TZrSetting DataModeSetting{28, R::DataMode, 1, R::DataMode};
constexpr TZrSetting AnalogGainSetting{27, R::AnalogGain, 2, R::AnalogGain};
constexpr TZrSetting AutoAdjustShutterSetting{29, R::AutoAdjustShutter, 1, R::AutoAdjustShutter};
constexpr TZrSetting MT9VrefADCSetting{30, R::MT9VrefADC, 1, R::MT9VrefADC};
constexpr TZrSetting AdjustShutterIfTargetLostSetting{31, R::AdjustShutterIfTargetLost, 1,
                                                      R::AdjustShutterIfTargetLost};
constexpr TZrSetting AdjustShutterSetting{32, R::AdjustShutter, 1, R::AdjustShutter};
constexpr TZrSetting ShutterWidthSetting{33, R::ShutterWidth, 2, R::ShutterWidth};
} // namespace

// Each accessor below forwards its row to GetSetting or SetSetting; a null output pointer only
// skips the copy.
int16_t TZRUsb::GetFollowZoneRadius(uint16_t* r) {
    return GetSetting(FollowZoneRadiusSetting, r);
}
int16_t TZRUsb::SetFollowZoneRadius(uint16_t r) {
    return SetSetting(FollowZoneRadiusSetting, r);
}
int16_t TZRUsb::GetTimerValue(uint16_t* w) {
    return GetSetting(TimerValueSetting, w);
}
int16_t TZRUsb::SetTimerValue(uint16_t v) {
    return SetSetting(TimerValueSetting, v);
}
int16_t TZRUsb::GetDataMode(uint16_t* AMode) {
    return GetSetting(DataModeSetting, AMode);
}
int16_t TZRUsb::SetDataMode(uint16_t AMode) {
    return SetSetting(DataModeSetting, AMode);
}
int16_t TZRUsb::GetAnalogGain(uint16_t* Value) {
    return GetSetting(AnalogGainSetting, Value);
}
int16_t TZRUsb::SetAnalogGain(uint16_t Value) {
    return SetSetting(AnalogGainSetting, Value);
}
int16_t TZRUsb::GetAutoAdjustShutter(uint16_t* Value) {
    return GetSetting(AutoAdjustShutterSetting, Value);
}
int16_t TZRUsb::SetAutoAdjustShutter(uint16_t Value) {
    return SetSetting(AutoAdjustShutterSetting, Value);
}
int16_t TZRUsb::GetMT9VrefADC(uint16_t* v) {
    return GetSetting(MT9VrefADCSetting, v);
}
int16_t TZRUsb::SetMT9VrefADC(uint16_t v) {
    return SetSetting(MT9VrefADCSetting, v);
}
int16_t TZRUsb::GetAdjustShutterIfTargetLost(uint16_t* v) {
    return GetSetting(AdjustShutterIfTargetLostSetting, v);
}
int16_t TZRUsb::SetAdjustShutterIfTargetLost(uint16_t v) {
    return SetSetting(AdjustShutterIfTargetLostSetting, v);
}
int16_t TZRUsb::GetAdjustShutter(uint16_t* Value) {
    return GetSetting(AdjustShutterSetting, Value);
}
int16_t TZRUsb::SetAdjustShutter(uint16_t Value) {
    return SetSetting(AdjustShutterSetting, Value);
}
int16_t TZRUsb::GetShutterWidth(uint16_t* pWidth) {
    return GetSetting(ShutterWidthSetting, pWidth);
}
int16_t TZRUsb::SetShutterWidth(uint16_t AWidth) {
    return SetSetting(ShutterWidthSetting, AWidth);
}

// --- other settings

int16_t TZRUsb::SetFPS(uint16_t value) {
    // Firmware 29 and later take the rate directly as a working parameter.
    if (fVersionFW >= 29) return SetWorkingParameter(ParamFPS, value);
    // The older firmware takes the frame period in microseconds, less one;
    // a rate whose period does not fit its Word (0 to 15 frames a second)
    // cannot be set.
    if (value == 0) return ResultFailed;
    // 50 frames a second gives 1000000 / 50 - 1 = 19999; 16 gives 62499 and fits; 15 gives 66666
    // and is refused.
    const int32_t period = Round(1000000.0 / value) - 1;
    if (period > 0xFFFF) return ResultFailed;
    int16_t res = SetTimerValue(uint16_t(period));
    // The mirror keeps the rate, while SetTimerValue has already mirrored the period under its own
    // index.
    if (res == 0) SetParameter(ParamFPS, value);
    return res;
}

int16_t TZRUsb::GetTimerADivider(uint16_t& v) {
    // Reading needs FW 30 while writing, below, needs FW 29.
    if (fVersionFW < 30) return ResultNotAvailable;
    return GetWorkingParameter(ParamTimerADivider, v);
}

int16_t TZRUsb::SetTimerADivider(uint16_t value) {
    if (fVersionFW < 29) return ResultNotAvailable;
    return SetWorkingParameter(ParamTimerADivider, value);
}

// Has no version check; fCLKParameters is replaced only after a successful read, and p may be
// null.
int16_t TZRUsb::GetCLKParameters(TZRCLKParameters* p) {
    uint8_t b[TZRCLKParameters::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::CLKParameters, 0, 0);
    if (res != 0) return res;
    fCLKParameters = TZRCLKParameters::FromBytes(b, sizeof b);
    if (p) *p = fCLKParameters;
    return 0;
}

int16_t TZRUsb::SetCLKParameters(const TZRCLKParameters& p) {
    const auto b = p.ToBytes();
    int16_t res = VendorRequestWrite(b.data(), uint32_t(b.size()), R::CLKParameters, 0, 0);
    if (res == 0) fCLKParameters = p;
    return res;
}

int16_t TZRUsb::GetPiesoParameters(TZRPiesoParameters* pp) {
    // Allowed on hardware 2 at any firmware, or on any hardware with FW 11 and later, e.g. HW 1 FW
    // 10 is refused while HW 2 FW 5 is allowed.
    if (fVersionHW != 2 && fVersionFW < 11) return ResultNotAvailable;
    uint8_t b[TZRPiesoParameters::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::PiesoParameters, 0, 0);
    if (res != 0) return res;
    fPiesoParameters = TZRPiesoParameters::FromBytes(b, sizeof b);
    if (pp) *pp = fPiesoParameters;
    return 0;
}

int16_t TZRUsb::SetPiesoParameters(const TZRPiesoParameters& pp) {
    if (fVersionHW != 2 && fVersionFW < 11) return ResultNotAvailable;
    const auto b = pp.ToBytes();
    int16_t res = VendorRequestWrite(b.data(), uint32_t(b.size()), R::PiesoParameters, 0, 0);
    if (res == 0) fPiesoParameters = pp;
    return res;
}

// Hardware 1 only; FW below 4 uses the older request code. The reply is two Words, level then edge
// level; a reply shorter than 4 bytes fails and leaves both fields unchanged.
int16_t TZRUsb::ReadMicParams() {
    if (fVersionHW != 1) return ResultNotAvailable;
    uint8_t b[4];
    uint32_t got = 0;
    const uint8_t request = fVersionFW < 4 ? R::MicParamsOld : R::MicParams;
    int16_t res = VendorRequestRead(b, sizeof b, request, 0, 0, got);
    if (res != 0) return res;
    if (got < sizeof b) return ResultFailed;
    fMicLevel = WordOf(b);
    fMicEdgeLevel = WordOf(b + 2);
    return 0;
}

int16_t TZRUsb::SetMicLevel(uint16_t wMicLevel, uint16_t wMicEdgeLevel) {
    // Hardware 1 with FW up to 10 only, though reading is allowed on any hardware 1 firmware; both
    // values go in wValue and wIndex with no data stage.
    if (fVersionHW != 1 || fVersionFW > 10) return ResultNotAvailable;
    int16_t res = VendorRequest(R::MicParams, wMicLevel, wMicEdgeLevel);
    if (res != 0) return res;
    fMicLevel = wMicLevel;
    fMicEdgeLevel = wMicEdgeLevel;
    return 0;
}

// FW 15+ asks the device; older firmware derives the mode from the hardware and mirrors it the
// same way; v may be null.
int16_t TZRUsb::GetShockDetectionMode(uint16_t* v) {
    uint16_t mode = 0;
    if (fVersionFW >= 15) {
        int16_t res = GetWorkingParameter(ParamShockDetectionMode, mode);
        if (res != 0) return res;
    } else {
        // The older firmware has no request: the mode follows from the hardware.
        mode = fVersionHW == 1 ? 2 : 1;
        SetParameter(ParamShockDetectionMode, mode);
    }
    if (v) *v = mode;
    return 0;
}

int16_t TZRUsb::GetAccShockEdgeLevel() {
    // Default used when FW is below 15 and the hardware is not 1.
    uint16_t value = 16;
    if (fVersionFW >= 15) {
        int16_t res = GetWorkingParameter(ParamAccShockEdgeLevel, value);
        if (res != 0) return res;
    } else if (fVersionHW == 1) {
        int16_t res = ReadMicParams();
        if (res != 0) return res;
        value = fMicEdgeLevel;
    }
    // Every path ends here, so the result lands in both the mirror and fMicEdgeLevel; only the
    // status is returned.
    SetParameter(ParamAccShockEdgeLevel, value);
    fMicEdgeLevel = value;
    return 0;
}

// --- modes

void TZRUsb::StoreCenter(uint16_t X0, uint16_t Y0) {
    // Records the centre in pixels only; the millimetre centre changes only through SetCenterPix.
    fX0 = X0;
    fY0 = Y0;
}

// New protocol only. Mode 1 clears AEC and the preview zone, 2 applies the stored centre and
// enables AEC, 5 enables both, and other codes change no mirror. Mode 2 reads fX0 and fY0, so the
// centre must be stored first.
int16_t TZRUsb::SetWorkingMode(uint8_t m) {
    if (!NewProtocol()) return ResultNotAvailable;
    int16_t res = VendorRequest(R::WorkingMode, m, 0);
    if (res != 0) return res;
    switch (m) {
    case 1:
        SetParameter(ParamEnableAEC, 0);
        SetParameter(ParamSensitiveZoneInPreview, 0);
        break;
    case 2:
        SetCenterPix(fX0, fY0);
        SetParameter(ParamEnableAEC, 1);
        SetParameter(ParamSensitiveZoneInPreview, 0);
        break;
    case 5:
        SetParameter(ParamEnableAEC, 1);
        SetParameter(ParamSensitiveZoneInPreview, 1);
        break;
    default:
        break;
    }
    return 0;
}

// Needs FW 8; X0 and Y0 travel as wValue and wIndex and are stored only on success, without
// converting them to millimetres.
int16_t TZRUsb::SetCenterXY0(uint16_t X0, uint16_t Y0) {
    if (fVersionFW < 8) return ResultNotAvailable;
    int16_t res = VendorRequest(R::CenterXY0, X0, Y0);
    if (res == 0) StoreCenter(X0, Y0);
    return res;
}

// The new protocol stores the centre, then sets mode 2, which applies it through SetCenterPix; old
// firmware sends the centre in the MainMode request itself.
int16_t TZRUsb::SetMainMode(uint16_t X0, uint16_t Y0) {
    if (NewProtocol()) {
        int16_t res = SetCenterXY0(X0, Y0);
        return res != 0 ? res : SetWorkingMode(2);
    }
    if (fVersionFW < 8) return ResultNotAvailable;
    int16_t res = VendorRequest(R::MainMode, X0, Y0);
    if (res != 0) return res;
    StoreCenter(X0, Y0);
    SetCenterPix(X0, Y0);
    return 0;
}

// Adjust mode always centres on the calibrated sensor centre fMT9CenterX and fMT9CenterY, for both
// protocols.
int16_t TZRUsb::SetAdjustMode() {
    int16_t res;
    if (NewProtocol()) {
        res = SetWorkingMode(1);
    } else {
        if (fVersionFW < 8) return ResultNotAvailable;
        res = VendorRequest(R::AdjustMode, fMT9CenterX, fMT9CenterY);
    }
    if (res != 0) return res;
    StoreCenter(fMT9CenterX, fMT9CenterY);
    SetCenterPix(fMT9CenterX, fMT9CenterY);
    return 0;
}

// A failed SetCenterXY0 stops before the mode is set; mode 4 changes no mirror in SetWorkingMode.
int16_t TZRUsb::SetMainBiathlonMode(uint16_t X0, uint16_t Y0) {
    int16_t res = SetCenterXY0(X0, Y0);
    return res != 0 ? res : SetWorkingMode(4);
}

// Old firmware from FW 22 goes through SetModeEx with the current row bin, the sensor centre and a
// frame size of 80, the row bin also going as AltRowBin.
int16_t TZRUsb::SetAdjustBiathlonMode() {
    if (NewProtocol()) return SetWorkingMode(3);
    if (fVersionFW < 22) return ResultNotAvailable;
    const uint8_t rowBin = uint8_t(fWorkingParameters[ParamRowBin]);
    return SetModeEx(3, rowBin, fMT9CenterX, fMT9CenterY, 80, rowBin);
}

int16_t TZRUsb::SetModeEx(uint8_t AMode, uint8_t ARowBin, uint16_t AX0, uint16_t AY0,
                          uint16_t AFrameSize, uint16_t AltRowBin) {
    // Needs FW 15; the 8-byte payload is mode, row bin, then X0, Y0 and the frame size as
    // little-endian Words, e.g. X0 = 501 gives F5 01, and AltRowBin travels as wValue.
    if (fVersionFW < 15) return ResultNotAvailable;
    const uint8_t b[8] = {
        AMode,        ARowBin,           uint8_t(AX0),        uint8_t(AX0 >> 8),
        uint8_t(AY0), uint8_t(AY0 >> 8), uint8_t(AFrameSize), uint8_t(AFrameSize >> 8)};
    int16_t res = VendorRequestWrite(b, sizeof b, R::ModeEx, AltRowBin, 0);
    if (res != 0) return res;
    StoreCenter(AX0, AY0);
    SetParameter(ParamRowBin, ARowBin);
    // The frame size is mirrored into three consecutive indices, 12 to 14.
    for (int i = ParamFrameSize; i <= ParamFrameSize + 2; ++i)
        SetParameter(i, AFrameSize);
    SetCenterPix(AX0, AY0);
    return 0;
}
