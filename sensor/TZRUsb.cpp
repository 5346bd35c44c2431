// Construction, connection, identity and the working-parameter mirror.
#include "sensor/TZRUsb.h"

#include "math/Round.h"

#include <iterator>

namespace {

// Vendor requests of the identity.
constexpr uint8_t RequestSerialNum = 64;
constexpr uint8_t RequestVersion = 68;
constexpr uint8_t RequestProtocolVersion = 69;
constexpr uint8_t RequestProtocolMajor = 165;

const char* const ModelNames[] = {"ZR", "ZR Pro", "ZR Archery"};

uint16_t WordAt(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

TZRUsb::TZRUsb() {
    InitDefaults();
}

TZRUsb::~TZRUsb() {
    Cleanup();
}

void TZRUsb::InitDefaults() {
    TOrvanCommonDevice::InitDefaults();
    fXCheb.Init(0.15, LowPass, 0.5, 2);
    fYCheb.Init(0.15, LowPass, 0.5, 2);
    fUseXYFilter = true;
    fAngleCheb.Init(0.025, LowPass, 0.5, 2);
    fUseAngleFilter = true;
    fFixedAngle = false;
    fSkipFrames = false;
    OnNewPoint = nullptr;
    fStorePoints = true;
    fGetInfoAfterOpen = true;
    ProceedPacket = &TZRUsb::NullPacketHandler;
    fPacket.reset();
    fTargets.Clear();
    SetDefaultCalibration();
    SetDefaultParameters();
}

void TZRUsb::Cleanup() {
    fPacket.reset();
    fTargets.Clear();
    TOrvanCommonDevice::Cleanup();
}

void TZRUsb::DoConnect() {
    // The protocol of the previous sensor no longer holds: until this one's
    // version is read (it may fail), frames are ignored.
    ProceedPacket = &TZRUsb::NullPacketHandler;
    TOrvanCommonDevice::DoConnect();
    // The defaults replace what AfterConnect has just read; the application
    // programs the sensor with its own values next.
    SetDefaultParameters();
    fPacket.reset();
    ResetFilters();
}

void TZRUsb::DoDisconnect() {
    // A handler that disconnects while a frame is being flushed must not get
    // the next frame parsed and delivered without a connection.
    ProceedPacket = &TZRUsb::NullPacketHandler;
    fPacket.reset();
    TOrvanCommonDevice::DoDisconnect();
}

void TZRUsb::AfterConnect() {
    TOrvanCommonDevice::AfterConnect();
    // A failing read does not stop the sequence and leaves its values as they were.
    if (NewProtocol())
        AfterConnectNewProtocol();
    else
        AfterConnectOldProtocol();
}

void TZRUsb::AfterConnectNewProtocol() {
    GetInfo();
    GetCalibration();
    ReadAccCalibrationData(nullptr);
    GetWorkingParameters();
    GetTargetsList();
}

void TZRUsb::AfterConnectOldProtocol() {
    uint16_t v;
    ReadFlashParams(nullptr);
    GetWorkingParameter(1, v); // black level
    GetWorkingParameter(2, v); // white level
    GetWorkingParameter(3, v); // row binning
    GetFollowZoneRadius();
    ReadMicParams();
    GetTimerValue();
    GetMT9VrefADC();
    GetDataMode();
    GetAnalogGain();
    GetAutoAdjustShutter();
    GetAdjustShutterIfTargetLost();
    GetCLKParameters(nullptr);
    GetPiesoParameters(nullptr);
    for (uint16_t idx : {8, 5, 4, 9, 10}) // print template, gain and shutter limits
        GetWorkingParameter(idx, v);
    GetAdjustShutter();
    GetWorkingParameter(12, v); // frame size
    GetShockDetectionMode();
    GetWorkingParameter(17, v); // follow in adjust
    GetWorkingParameter(18, v);
    ReadAccCalibrationData(nullptr);
    GetWorkingParameter(19, v); // use the accelerometer calibration
    GetWorkingParameter(21, v); // frames a second
    GetGtoSubVersion(nullptr);
}

void TZRUsb::SetDefaultParameters() {
    fStarted = false;
    const struct {
        int index;
        uint16_t value;
    } defaults[] = {{1, 200}, {2, 255},  {3, 4},   {5, 2},  {6, 240},   {8, 0},
                    {12, 80}, {13, 80},  {14, 80}, {15, 1}, {16, 1024}, {17, 0},
                    {19, 1},  {21, 100}, {22, 0},  {23, 0}, {27, 64},   {29, 1},
                    {30, 0},  {31, 1},   {32, 1},  {33, 32}};
    for (auto d : defaults)
        SetParameter(d.index, d.value);
    SetParameter(18, uint16_t(Round(250 / (fPixelSize * 1109.8779134295227))));
    fStartX = fStartY = 4;
    fMicLevel = 16;
    fMicEdgeLevel = 1;
    fCLKParameters = {0x0201, 0x0101, 0x0001};
    fPiesoParameters = {64, 4, 4};
    fCX = fMT9CenterX * fPixToMMScale;
    fCY = fMT9CenterY * fPixToMMScale;
    fX0 = fMT9CenterX;
    fY0 = fMT9CenterY;
    fAngle = 0;
}

uint16_t TZRUsb::WorkingParameters(int Index) const {
    return Index >= 0 && Index < WorkingParameterCount ? fWorkingParameters[size_t(Index)] : 0;
}

int16_t TZRUsb::GetSerialNum(TSerialNum* pSerial) {
    uint8_t b[8];
    int16_t res = VendorRequestRead(b, sizeof b, RequestSerialNum, 0, 0);
    if (res != 0) return res;
    for (int i = 0; i < 8; ++i)
        fSerialNum.b[i] = b[i];
    fSerialNumValid = true;
    if (pSerial) *pSerial = fSerialNum;
    return 0;
}

int16_t TZRUsb::GetVersion(uint16_t& HW, uint16_t& FW) {
    uint8_t b[4];
    int16_t res = VendorRequestRead(b, sizeof b, RequestVersion, 0, 0);
    if (res != 0) return res;
    fVersionFW = FW = WordAt(b);
    fVersionHW = HW = WordAt(b + 2);
    return 0;
}

int16_t TZRUsb::GetProtocolVersion(TProtocolVersion* pVersion) {
    const uint16_t HW = fVersionHW, FW = fVersionFW;
    if (FW >= 21) {
        uint8_t b[4];
        int16_t res = VendorRequestRead(b, sizeof b, RequestProtocolVersion, 0, 0);
        if (res != 0) return res;
        fProtocolVersion = {WordAt(b), WordAt(b + 2)};
        if (pVersion) *pVersion = fProtocolVersion;
        ProtocolVersionChanged();
        return 0;
    }
    uint16_t major;
    if (FW >= 15) {
        uint8_t b[2];
        int16_t res = VendorRequestRead(b, sizeof b, RequestProtocolMajor, 0, 0);
        if (res != 0) return res;
        major = WordAt(b);
    } else if (HW == 1) {
        major = FW >= 11 ? 11 : FW == 10 ? 2 : 1;
    } else if (HW == 2 || HW == 3) {
        major = FW >= 11 ? 11 : 10;
    } else {
        return ResultFailed;
    }
    fProtocolVersion = {major, 0};
    ProtocolVersionChanged();
    return 0;
}

std::string TZRUsb::ModelType() {
    return fModel < std::size(ModelNames) ? ModelNames[fModel] : ModelNames[0];
}

std::string TZRUsb::ModelDescription() {
    return "Оптический датчик " + ModelType() + " (аппаратная версия " +
           std::to_string(fVersionHW) + ", прошивка " + std::to_string(fVersionFW) + ")";
}

std::string TZRUsb::DeveloperName() {
    return "Орван";
}

std::string TZRUsb::Code128() {
    return WordToCode128(fModel) + fSerialNum.Code128();
}
