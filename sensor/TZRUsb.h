#pragma once
#include "math/TAngleCheb2.h"
#include "math/TCheb2.h"
#include "sensor/TOrvanZrTemplate.h"
#include "sensor/TZRUsbRecords.h"
#include "sensor/TZrTargetsList.h"
#include "sensor/TZrUsbDataPacket.h"
#include "transport/TOrvanCommonDevice.h"
#include "transport/TQueuedPoint_V1.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

// One setting of both generations: its working parameter and the older requests.
struct TZrSetting;

// The driver of one ZR sensor: assembles the frames of its data stream into
// packets, turns every packet into an aiming point in millimetres, sends the
// sensor's commands and keeps a mirror of its settings.
//
// Every command returns 0 on success or a negative code: -1 the transfer
// failed, had the wrong length or a bad checksum; -9 not available for this
// hardware, firmware or protocol version; -102 no physical device. The mirror
// changes only on success unless a command says otherwise.
class TZRUsb : public TOrvanCommonDevice {
public:
    using TZrDataPacketEvent =
        std::function<void(TOrvanCustomDevice* Sender, TZRDataPacket* APacket)>;
    static constexpr int WorkingParameterCount = 51;

    TZRUsb();
    ~TZRUsb() override;

    // --- identity
    int16_t GetSerialNum(TSerialNum* pSerial) override;
    int16_t GetVersion(uint16_t& HW, uint16_t& FW) override;
    int16_t GetProtocolVersion(TProtocolVersion* pVersion) override;
    std::string ModelDescription() override;
    std::string Code128() override;
    std::string DeveloperName() override;
    std::string ModelType() override;
    TOrvanUsbTransceiver UsbTransceiver() override { return ORVAN_USB_MSP430X5XX; }
    bool NeedToRecoverOptionsAfterUpdate() override { return fVersionFW < 19; }
    uint16_t Model() const { return fModel; }
    bool IsArchery() const { return fModel == 2; }

    // --- data stream: one USB transfer, byte 0 its chunk index
    void DataPacketReceived(const void* Data, uint32_t Size) override;

    // --- control and identity
    int16_t Start();
    int16_t Stop();
    // FW >= 31; the mirror returns to its defaults.
    int16_t ResetWorkingParameters();
    int16_t Ping();
    int16_t ResetCounter();
    int16_t Readjust();
    int16_t SetDebug(uint8_t bDebugging);
    // P >= 19: serial number, USB ids, versions, model and protocol in one reply.
    int16_t GetInfo();

    // --- calibration and flash parameters
    int16_t GetCalibration(); // P >= 19
    int16_t SetCalibration(const ZR_CALIBRATION& cp);
    int16_t GetCalibratedDistance(uint32_t& ADistance); // P <= 18
    int16_t SetCalibratedDistance(uint32_t ADistance);
    // ASize is 0 when the request fails.
    int16_t GetFlashParamsSize(uint16_t& ASize);
    // Bytes of the flash block this firmware stores.
    uint16_t FlashParamsSize() const;
    int16_t ReadFlashParams(TZR01FlashParams* FP);
    // Applies the firmware's fix-ups to FP before writing it.
    int16_t WriteFlashParams(TZR01FlashParams& FP);
    // FW >= 28. Any failure (checksum included) marks the calibration absent.
    int16_t ReadAccCalibrationData(TZRAccCalibration* D);
    int16_t WriteAccCalibrationData(const TZRAccCalibration& D);
    // FW >= 30; below that GtoSubVersion becomes 0 and the result is -9.
    // version receives GtoSubVersion in every case.
    int16_t GetGtoSubVersion(uint16_t* version);

    // --- working parameters
    int16_t GetWorkingParameter(uint16_t idx, uint16_t& value);
    int16_t SetWorkingParameter(uint16_t idx, uint16_t value);
    // Bulk read of (index, value) pairs.
    int16_t GetWorkingParameters();
    void SetDefaultParameters();
    // The mirror; 0 outside 0 .. 50. No request.
    uint16_t WorkingParameters(int Index) const;

    // --- settings of both generations: P >= 19 by working parameter, else
    // one request each. The getters also return the value when asked.
    int16_t GetFollowZoneRadius(uint16_t* r = nullptr);
    int16_t SetFollowZoneRadius(uint16_t r);
    int16_t GetTimerValue(uint16_t* w = nullptr);
    int16_t SetTimerValue(uint16_t v);
    int16_t GetDataMode(uint16_t* AMode = nullptr);
    int16_t SetDataMode(uint16_t AMode);
    int16_t GetAnalogGain(uint16_t* Value = nullptr);
    int16_t SetAnalogGain(uint16_t Value);
    int16_t GetAutoAdjustShutter(uint16_t* Value = nullptr);
    int16_t SetAutoAdjustShutter(uint16_t Value);
    int16_t GetMT9VrefADC(uint16_t* v = nullptr);
    int16_t SetMT9VrefADC(uint16_t v);
    int16_t GetAdjustShutterIfTargetLost(uint16_t* v = nullptr);
    int16_t SetAdjustShutterIfTargetLost(uint16_t v);
    int16_t GetAdjustShutter(uint16_t* Value = nullptr);
    int16_t SetAdjustShutter(uint16_t Value);
    int16_t GetShutterWidth(uint16_t* pWidth = nullptr);
    int16_t SetShutterWidth(uint16_t AWidth);

    // --- other settings
    int16_t SetFPS(uint16_t value);
    int16_t GetTimerADivider(uint16_t& v);    // FW >= 30
    int16_t SetTimerADivider(uint16_t value); // FW >= 29
    int16_t GetCLKParameters(TZRCLKParameters* p);
    int16_t SetCLKParameters(const TZRCLKParameters& p);
    int16_t GetPiesoParameters(TZRPiesoParameters* pp); // HW 2 or FW >= 11
    int16_t SetPiesoParameters(const TZRPiesoParameters& pp);
    int16_t ReadMicParams();                                         // HW 1
    int16_t SetMicLevel(uint16_t wMicLevel, uint16_t wMicEdgeLevel); // HW 1, FW <= 10
    // Below FW 15 the mode follows from the hardware, without a request.
    int16_t GetShockDetectionMode(uint16_t* v = nullptr);
    int16_t GetAccShockEdgeLevel();

    // --- modes; the aiming centre moves with them
    // P >= 19: 1 adjust, 2 main, 3 biathlon adjust, 4 biathlon main.
    int16_t SetWorkingMode(uint8_t m);
    // FW >= 8; the centre in millimetres is not changed.
    int16_t SetCenterXY0(uint16_t X0, uint16_t Y0);
    int16_t SetMainMode(uint16_t X0, uint16_t Y0);
    int16_t SetAdjustMode();
    int16_t SetMainBiathlonMode(uint16_t X0, uint16_t Y0);
    int16_t SetAdjustBiathlonMode();
    // FW >= 15.
    int16_t SetModeEx(uint8_t AMode, uint8_t ARowBin, uint16_t AX0, uint16_t AY0,
                      uint16_t AFrameSize, uint16_t AltRowBin);

    // --- targets and templates
    int16_t GetTargetsCount(uint16_t& count);
    // Reads the whole list into Targets() (cleared first).
    int16_t GetTargetsList();
    int16_t SetTarget(const TGUID& id, uint32_t Distance, uint8_t Mode);
    int16_t GetCurrentTargetSensitiveSizePix(uint16_t& size);
    int16_t InitCustomTemplate(uint8_t Index, uint8_t Rotate); // not on FW 7
    // The points in transfers of at most 21; -1 for a template without points.
    int16_t LoadCustomTemplate(uint8_t Index, const TOrvanZrTemplate& t);
    int16_t FinalizeCustomTemplate(uint8_t Index);
    // Init, then (for a valid template) the points and the finalisation.
    int16_t SetTemplate(uint8_t Index, const TOrvanZrTemplate& t);
    // Points and count only; sizes and bValid are not computed.
    int16_t ReadCurrentTemplate(uint8_t Index, TOrvanZrTemplate& t);
    // Distance in metres. FW <= 30: template 0 for the current row binning;
    // later: templates 1, 2 and 4. On success WorkingDistance becomes Distance x 1000.
    int16_t SetRoundTargetTemplate(double BlackSize, double Distance, double BlackFactor,
                                   double WhiteFactor);
    int16_t SetArcheryTemplate(double TargetSize, double Distance);
    const TZrTargetsList& Targets() const { return fTargets; }
    uint16_t CurrentSensitiveSizePix() const { return fCurrentSensitiveSizePix; }

    // --- diagnostics
    int16_t GetBottomOfStack(uint16_t& w);
    int16_t GetSysInfo(TZRSysInfo& SysInfo);
    int16_t GetSysRstIv(uint16_t& w);
    // Unused records stay all 0xFF.
    int16_t GetFlashSysInfo(TZRSysInfoArray& SysInfo);
    int16_t EraseFlashSysInfo();

    // --- local queries (no request)
    uint16_t MinFrameSize() const { return fVersionFW < 11 ? 64 : 40; }
    uint16_t MaxFrameSize() const { return 80; }
    TZR01FlashParams FlashParams() const;
    const TZRAccCalibration& AccCalibration() const { return fAccCalibration; }
    uint32_t RawLensDistance() const { return fRawLensDistance; }
    bool Started() const { return fStarted; }
    // Working parameters that have a name (mirror values).
    uint16_t BlackLevel() const { return fWorkingParameters[1]; }
    uint16_t WhiteLevel() const { return fWorkingParameters[2]; }
    uint16_t RowBin() const { return fWorkingParameters[3]; }
    uint16_t UseRowMasks() const { return fWorkingParameters[4]; }
    uint16_t AutoAdjustAnalogGain() const { return fWorkingParameters[5]; }
    uint16_t FollowZoneRadius() const { return fWorkingParameters[6]; }
    uint16_t TimerValue() const { return fWorkingParameters[7]; }
    uint16_t PrintTemplate() const { return fWorkingParameters[8]; }
    uint16_t MinShutterToGain() const { return fWorkingParameters[9]; }
    uint16_t MaxShutterToGain() const { return fWorkingParameters[10]; }
    uint16_t FrameSize() const { return fWorkingParameters[12]; }
    uint16_t ShockDetectionMode() const { return fWorkingParameters[15]; }
    uint16_t AccShockEdgeLevel() const { return fWorkingParameters[16]; }
    uint16_t FollowInAdjust() const { return fWorkingParameters[17]; }
    uint16_t UseAccCalibration() const { return fWorkingParameters[19]; }
    uint16_t FPS() const { return fWorkingParameters[21]; }
    uint16_t MT9BlCalibration() const { return fWorkingParameters[26]; }
    uint16_t AnalogGain() const { return fWorkingParameters[27]; }
    uint16_t AutoFineAdjustShutter() const { return fWorkingParameters[29]; }
    uint16_t MT9VrefADC() const { return fWorkingParameters[30]; }
    uint16_t AdjustShutterIfTargetLost() const { return fWorkingParameters[31]; }
    uint16_t AdjustShutter() const { return fWorkingParameters[32]; }
    uint16_t ShutterWidth() const { return fWorkingParameters[33]; }
    uint16_t PiesoTriggerLevel() const { return fWorkingParameters[34]; }
    uint16_t PiesoMinDelta0() const { return fWorkingParameters[35]; }
    uint16_t PiesoEdgeEndSamples() const { return fWorkingParameters[36]; }
    uint16_t EnableAEC() const { return fWorkingParameters[37]; }
    uint16_t EnableSensitiveZoneInPreview() const { return fWorkingParameters[38]; }
    uint16_t StartX() const { return fStartX; }
    uint16_t StartY() const { return fStartY; }
    uint16_t MicLevel() const { return fMicLevel; }
    uint16_t MicEdgeLevel() const { return fMicEdgeLevel; }
    const TZRCLKParameters& CLKParameters() const { return fCLKParameters; }
    const TZRPiesoParameters& PiesoParameters() const { return fPiesoParameters; }

    // --- point computation
    void ProcessPacket();
    void SetWorkingDistance(double X);
    double WorkingDistance() const { return fWorkingDistance; }
    double PixelToMM(double Pixel) const { return Pixel * fPixToMMScale; }
    // 0 while no working distance (or no lens distance) is known.
    double MMToPixel(double MM) const;
    void SetCenter(double x, double y);
    void SetCenterPix(double X, double Y);
    void DoCorrection(double dx, double dy, double angle);
    void FixAngle(double a);
    void ResetFilters();
    void SetDefaultCalibration();
    bool IsDistanceCalibrated() const;
    const TQueuedPoint_V1& LastQP() const { return fLastQP; }
    float Temperature() const { return fTemperature; }
    double PixelSize() const { return fPixelSize; }
    float LensDistance() const { return fLensDistance; }
    uint32_t CalibratedDistance() const { return fCalibratedDistance; }
    float ScaleK() const { return fScaleK; }
    double PixToMMScale() const { return fPixToMMScale; }
    uint16_t MT9CenterX() const { return fMT9CenterX; }
    uint16_t MT9CenterY() const { return fMT9CenterY; }
    int MatrixWidth() const { return fMatrixWidth; }
    int MatrixHeight() const { return fMatrixHeight; }
    double CenterX() const { return fCX; }
    double CenterY() const { return fCY; }
    int X0() const { return fX0; }
    int Y0() const { return fY0; }
    double Angle() const { return fAngle; }
    bool FixedAngle() const { return fFixedAngle; }
    void SetFixedAngle(bool v) { fFixedAngle = v; }
    bool EnableXYFilter() const { return fUseXYFilter; }
    void SetEnableXYFilter(bool v) { fUseXYFilter = v; }
    bool EnableAngleFilter() const { return fUseAngleFilter; }
    void SetEnableAngleFilter(bool v) { fUseAngleFilter = v; }
    bool SkipFrames() const { return fSkipFrames; }
    void SetSkipFrames(bool v) { fSkipFrames = v; }
    bool StorePoints() const { return fStorePoints; }
    void SetStorePoints(bool v) { fStorePoints = v; }
    bool IsAccelerometerCalibrated() const { return fAccCalibrationOk; }
    uint16_t GtoSubVersion() const { return fGtoSubVersion; }
    // The packet under construction (or the last one, until the next frame).
    const TZrUsbDataPacket* Packet() const { return fPacket.get(); }

    TZrDataPacketEvent OnPacket;
    TOrvanPointEvent OnNewPoint;

protected:
    void DoConnect() override;
    void DoDisconnect() override;
    void AfterConnect() override;
    void DataReceived() override {}
    void InitDefaults() override;
    void Cleanup() override;
    bool WantsFifo() override { return false; }
    void ProtocolVersionChanged() override;

    // Raw readings of the accelerometer to the tilt angle in radians.
    static double AccAngle(uint16_t wAxisX, uint16_t wAxisY);

    std::array<uint16_t, WorkingParameterCount> fWorkingParameters{};

private:
    int16_t GetSetting(const TZrSetting& S, uint16_t* out);
    int16_t SetSetting(const TZrSetting& S, uint16_t value);
    bool NewProtocol() const { return fProtocolVersion.Major >= 19; }
    void StoreCenter(uint16_t X0, uint16_t Y0);
    void StoreFlashParams(const TZR01FlashParams& FP);
    // The fix-ups the older firmware needs on a flash block; RowNoise only when read.
    void FixFlashParams(TZR01FlashParams& FP, bool fixRowNoise) const;
    void AfterConnectNewProtocol();
    void AfterConnectOldProtocol();
    template <class TBuild> int16_t SendBuiltTemplates(double Distance, TBuild Build);

    using TProceedPacketFunction = void (TZRUsb::*)(const uint8_t* Data, uint32_t Size);

    void NullPacketHandler(const uint8_t*, uint32_t) {}
    void HandlePacketV1(const uint8_t* Data, uint32_t Size);
    void HandlePacketV2(const uint8_t* Data, uint32_t Size);
    void HandlePacketV10(const uint8_t* Data, uint32_t Size);
    void HandlePacketV11(const uint8_t* Data, uint32_t Size);
    void HandlePacketV18(const uint8_t* Data, uint32_t Size);
    void HandlePacketV19(const uint8_t* Data, uint32_t Size);
    // Creates fPacket; false for an empty payload or another message kind.
    bool CreatePacket(const uint8_t* Data, uint32_t Size, bool otherKindsPossible);
    // Copies one exposure value of the raw header into the mirror, if present.
    void MirrorWord(int index, const uint8_t* Data, uint32_t Size, uint32_t offset);
    void MirrorByte(int index, const uint8_t* Data, uint32_t Size, uint32_t offset);
    void SetParameter(int index, uint16_t value) { fWorkingParameters[size_t(index)] = value; }

    void UpdateTiltAngle(const TZRDataPacket& P);
    void RaisePacket(TZRDataPacket& P);
    void ComputeValidPoint(const TZRDataPacket& P, TQueuedPoint_V1& Q);
    void RaiseNewPoint(TQueuedPoint_V1& Q);

    TZrTargetsList fTargets;
    uint16_t fCurrentSensitiveSizePix = 0;
    uint16_t fMT9CenterX = 501;
    uint16_t fMT9CenterY = 240;
    float fScaleK = 1.0f;
    float fLensDistance = 45.0f;
    uint32_t fRawLensDistance = 45000;
    uint16_t fModel = 0;
    bool fStarted = false;
    uint16_t fStartX = 4;
    uint16_t fStartY = 4;
    uint16_t fMicLevel = 16;
    uint16_t fMicEdgeLevel = 1;
    TZRCLKParameters fCLKParameters;
    TZRPiesoParameters fPiesoParameters;
    double fPixelSize = 0.006;
    double fPixToMMScale = 0;
    bool fSkipFrames = false;
    bool fStorePoints = true;
    uint32_t fCalibratedDistance = 0;
    TCheb2 fXCheb;
    TCheb2 fYCheb;
    TAngleCheb2 fAngleCheb;
    bool fUseXYFilter = true;
    bool fUseAngleFilter = true;
    bool fFixedAngle = false;
    double fCX = 0;
    double fCY = 0;
    int fX0 = 0;
    int fY0 = 0;
    double fAngle = 0;
    double fWorkingDistance = 0;
    bool fAccCalibrationOk = false;
    TZRAccCalibration fAccCalibration;
    uint16_t fGtoSubVersion = 0;
    int fMatrixWidth = 752;
    int fMatrixHeight = 480;
    TProceedPacketFunction ProceedPacket = &TZRUsb::NullPacketHandler;
    // Shared so that a packet stays alive while its events run, even when a
    // handler disconnects the sensor.
    std::shared_ptr<TZrUsbDataPacket> fPacket;
    TQueuedPoint_V1 fLastQP;
    float fTemperature = 0;
};
