#pragma once
#include "sim/TSimCamera.h"
#include "sim/TSimFigure.h"
#include "sim/TSimPreset.h"
#include "sim/TSimShooter.h"
#include "sim/TSimTruth.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// Answer to one request: done with its data, failed (the sensor stalls), or
// not supported (the sensor does not know the request).
struct TSimReply {
    enum TStatus : uint32_t { Done = 0, Failed = 1, NotSupported = 2 };
    TStatus Status = Done;
    std::vector<uint8_t> Data;
};

// One vendor request as the sensor sees it. In: device-to-host, asking for up
// to InLength bytes; otherwise host-to-device with Out as its data stage.
struct TSimVendorRequest {
    uint16_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    bool In = false;
    uint32_t InLength = 0;
    std::vector<uint8_t> Out;
};

// One frame ready for the data pipe, with its ground truth.
struct TSimFrame {
    std::vector<std::vector<uint8_t>> Transfers;
    TSimTruth Truth;
};

// The virtual ZR sensor: the firmware of one preset. It keeps working
// parameters, modes, calibration, templates and its targets list, answers the
// vendor requests of the command set, and makes one frame per period while
// started. Not thread-safe: one owner thread.
class TSimSensor {
public:
    static constexpr int ParameterCount = 51;
    static constexpr double WorkingDistance = 7000.0; // mm, what the program assumes
    static constexpr double PixelSize = 0.006;        // mm
    static constexpr int MatrixWidth = 752, MatrixHeight = 480;

    TSimSensor(const TSimPreset& preset, uint64_t seed, int fps = 100);

    TSimReply VendorRequest(const TSimVendorRequest& r);
    // The host went away: the stream stops, everything else stays.
    void EndSession();

    bool Started() const { return fStarted; }
    int Fps() const;
    double FramePeriod() const { return 1.0 / Fps(); }
    // The next frame of the stream (the shooter moves on by one period).
    TSimFrame NextFrame();

    const TSimPreset& Preset() const { return fPreset; }
    TSimShooter& Shooter() { return fShooter; }
    void SetFigure(const TSimFigure& f) { fShooter.SetFigure(f); }
    uint16_t Parameter(int i) const { return fParams[size_t(i)]; }
    int CentreX() const { return fCentreX; }
    int CentreY() const { return fCentreY; }
    // Template bytes (3 per point) stored under a number; empty if none.
    std::vector<uint8_t> Template(int index) const;
    size_t TargetCount() const { return fTargets.size(); }

private:
    using THandler = TSimReply (TSimSensor::*)(const TSimVendorRequest&);
    struct TRoute;
    static const std::vector<TRoute>& Routes();

    void PowerOnDefaults();
    bool HasNewProtocol() const { return fPreset.ProtocolMajor >= 19; }
    uint32_t FlashParamsSize() const;
    bool TemplateIndexValid(int index) const;
    bool SetParameter(int index, uint16_t value);
    void ApplyMode(int mode, int x0, int y0);
    void InferFigure(int bin, const std::vector<uint8_t>& points);
    double MMPerPixel() const;

    // Requests by group; each checks its own lengths.
    TSimReply Start(const TSimVendorRequest&);
    TSimReply Stop(const TSimVendorRequest&);
    TSimReply NoOp(const TSimVendorRequest&);
    TSimReply ResetCounter(const TSimVendorRequest&);
    TSimReply SetDebug(const TSimVendorRequest&);
    TSimReply GetSerial(const TSimVendorRequest&);
    TSimReply GetVersion(const TSimVendorRequest&);
    TSimReply GetProtocol(const TSimVendorRequest&);
    TSimReply GetProtocolMajor(const TSimVendorRequest&);
    TSimReply GetInfo(const TSimVendorRequest&);
    TSimReply GetCalibration(const TSimVendorRequest&);
    TSimReply SetCalibration(const TSimVendorRequest&);
    TSimReply GetCalibratedDistance(const TSimVendorRequest&);
    TSimReply SetCalibratedDistance(const TSimVendorRequest&);
    TSimReply GetFlashParamsSize(const TSimVendorRequest&);
    TSimReply ReadFlashParams(const TSimVendorRequest&);
    TSimReply WriteFlashParams(const TSimVendorRequest&);
    TSimReply ReadAccCalibration(const TSimVendorRequest&);
    TSimReply WriteAccCalibration(const TSimVendorRequest&);
    TSimReply GetGtoSubVersion(const TSimVendorRequest&);
    TSimReply GetParameter(const TSimVendorRequest&);
    TSimReply SetParameterRequest(const TSimVendorRequest&);
    TSimReply GetParameters(const TSimVendorRequest&);
    TSimReply GetOlder(const TSimVendorRequest&);
    TSimReply SetOlder(const TSimVendorRequest&);
    TSimReply GetClk(const TSimVendorRequest&);
    TSimReply SetClk(const TSimVendorRequest&);
    TSimReply GetPieso(const TSimVendorRequest&);
    TSimReply SetPieso(const TSimVendorRequest&);
    TSimReply ReadMic(const TSimVendorRequest&);
    TSimReply SetMic(const TSimVendorRequest&);
    TSimReply SetCentreXY0(const TSimVendorRequest&);
    TSimReply SetMainModeOld(const TSimVendorRequest&);
    TSimReply SetAdjustModeOld(const TSimVendorRequest&);
    TSimReply SetModeEx(const TSimVendorRequest&);
    TSimReply SetWorkingMode(const TSimVendorRequest&);
    TSimReply GetSysInfo(const TSimVendorRequest&);
    TSimReply GetList194(const TSimVendorRequest&);
    TSimReply GetTargetsCount(const TSimVendorRequest&);
    TSimReply EraseFlashSysInfo(const TSimVendorRequest&);
    TSimReply GetWord196(const TSimVendorRequest&);
    TSimReply GetSysRstIv(const TSimVendorRequest&);
    TSimReply SetTarget(const TSimVendorRequest&);
    TSimReply InitTemplate(const TSimVendorRequest&);
    TSimReply LoadTemplate(const TSimVendorRequest&);
    TSimReply FinalizeTemplate(const TSimVendorRequest&);
    TSimReply TemplateLength(const TSimVendorRequest&);
    TSimReply ReadTemplate(const TSimVendorRequest&);

    TSimFrame MakeFrame(const TSimAim& aim);

    TSimPreset fPreset;
    int fDefaultFps;
    std::array<uint16_t, ParameterCount> fParams{};
    bool fStarted = false;
    uint16_t fFrameIndex = 0;
    uint32_t fTimer = 0;
    uint64_t fSeq = 0;
    int fWorkingMode = 2;
    int fCentreX, fCentreY; // aiming centre of the last mode command
    int fX0, fY0;           // centre set by request 140
    uint32_t fLensUm;
    uint16_t fMT9CenterX, fMT9CenterY;
    uint32_t fCalibratedDistance;
    std::array<uint8_t, 8> fRowNoise{};
    std::array<uint8_t, 44> fAccCalibration{};
    std::array<uint16_t, 3> fClk{{0x0201, 0x0101, 0x0001}};
    std::array<uint16_t, 3> fPieso{{64, 4, 4}};
    uint16_t fMicLevel = 16, fMicEdgeLevel = 1;
    uint16_t fDebug = 0;
    bool fFlashSysInfoErased = false;
    // Templates: committed ones by number, and the one being loaded.
    struct TTemplate {
        uint8_t Rotating = 0;
        std::vector<uint8_t> Points;
    };
    std::map<int, TTemplate> fTemplates;
    int fLoadingIndex = -1;
    TTemplate fLoading;
    int fReadIndex = -1;
    std::vector<std::array<uint8_t, 20>> fTargets;
    uint8_t fTargetMode = 0;
    // Frame state.
    TSimShooter fShooter;
    TSimCamera fCamera;
    TSimRandom fNoise;
    int fLostFrames = 0;
    double fShutterAuto;
    int fShockHoldoff = 0;
    int fInferredBin = 99;
};
