#pragma once
#include "math/TAngleCheb2.h"
#include "math/TCheb2.h"
#include "sensor/TZRUsbRecords.h"
#include "sensor/TZrUsbDataPacket.h"
#include "transport/TOrvanCommonDevice.h"
#include "transport/TQueuedPoint_V1.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

// The driver of one ZR sensor: assembles the frames of its data stream into
// packets, turns every packet into an aiming point in millimetres, and keeps
// a mirror of the sensor's working parameters.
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

    // --- working parameters (local mirror)
    void SetDefaultParameters();
    uint16_t WorkingParameters(int Index) const;
    bool Started() const { return fStarted; }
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
