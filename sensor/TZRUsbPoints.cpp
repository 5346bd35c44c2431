// From a complete packet to the aiming point in millimetres.
#include "sensor/TZRUsb.h"

#include "math/RotateVector.h"
#include "transport/TTick.h"

#include <cmath>
#include <limits>

namespace {
// bImageState bits that mark a jump of the point: the filters restart.
constexpr uint8_t JumpMask = 4 | 8 | 16;
// Marks that no distance was calibrated; IsDistanceCalibrated and SetDefaultCalibration test it.
constexpr uint32_t NoCalibratedDistance = 0xFFFFFFFF;
} // namespace

// Both axes are centred on 2048, and the X offset comes first, so the angle is measured from the Y
// axis: X 2048, Y 1048 gives atan2(0, 1000) = 0, while X 1048, Y 2048 gives pi/2.
double TZRUsb::AccAngle(uint16_t wAxisX, uint16_t wAxisY) {
    return std::atan2(2048.0 - wAxisX, 2048.0 - wAxisY);
}

void TZRUsb::ProcessPacket() {
    if (!fPacket) return;
    // A second owner keeps P alive if a handler resets or replaces fPacket during the callbacks
    // below.
    const std::shared_ptr<TZrUsbDataPacket> hold = fPacket;
    TZrUsbDataPacket& P = *hold;
    if (P.TemperatureAvailable()) fTemperature = P.fTemperature;
    // The tilt is updated before either handler runs, so both see this packet's angle.
    if (!fFixedAngle) UpdateTiltAngle(P);
    RaisePacket(P);

    TQueuedPoint_V1 Q;
    Q.dwTick = GetTickCount();
    Q.dwCounter = P.dwTimer;
    Q.dwSampleCounter = P.wIndex;
    Q.mic = double(P.dwShockValue);
    Q.micidx = P.dwShockTime;
    Q.scale = fPixToMMScale;
    Q.targetindex = 1;
    // A position that is not a finite number cannot be turned into millimetres.
    Q.valid = P.IsImageFound() && std::isfinite(P.X) && std::isfinite(P.Y);
    Q.VisibleDistance = fWorkingDistance;
    Q.ExtraData = static_cast<const TZRDataPacket*>(&P);
    if (Q.valid) {
        ComputeValidPoint(P, Q);
    } else {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // An invalid point has NaN coordinates, so consumers cannot mistake it for a position.
        Q.xmm = Q.ymm = Q.x[0] = Q.y[0] = nan;
    }
    // Stored before OnNewPoint runs, so a handler already sees this point as the last one.
    fLastQP = Q;
    RaiseNewPoint(Q);
}

void TZRUsb::UpdateTiltAngle(const TZRDataPacket& P) {
    fAngle = AccAngle(P.wAxisX, P.wAxisY);
    if (fUseAngleFilter) fAngle = fAngleCheb.Filter(fAngle);
}

void TZRUsb::RaisePacket(TZRDataPacket& P) {
    if (!OnPacket) return;
    try {
        OnPacket(this, &P);
    } catch (...) {
        // a failing handler must not stop the data stream
    }
}

void TZRUsb::ComputeValidPoint(const TZRDataPacket& P, TQueuedPoint_V1& Q) {
    if (P.bImageState & JumpMask) ResetFilters(); // this packet's angle is filtered already
    Q.angle = fAngle;
    Q.x[0] = P.X;
    Q.y[0] = P.Y;
    const double k = fPixToMMScale;
    // The image X axis is mirrored; Y keeps its sign.
    TVector2 uv{-(P.X * k - fCX), P.Y * k - fCY}, mm;
    // Rotating by minus the tilt removes the sensor's roll from the millimetre offset.
    RotateVector(uv, mm, -fAngle);
    Q.xmm = mm.x;
    Q.ymm = mm.y;
    if (fUseXYFilter) {
        Q.xmm = fXCheb.Filter(Q.xmm);
        Q.ymm = fYCheb.Filter(Q.ymm);
    }
}

void TZRUsb::RaiseNewPoint(TQueuedPoint_V1& Q) {
    if (!OnNewPoint) return;
    try {
        OnNewPoint(this, &Q);
    } catch (...) {
        // a failing handler must not stop the data stream
    }
}

void TZRUsb::SetWorkingDistance(double X) {
    fWorkingDistance = X;
    // Defaults give 0.006 * 50000 / 45, about 6.667; a zero lens distance yields scale 0 instead
    // of dividing by zero.
    fPixToMMScale = fLensDistance != 0 ? fPixelSize * X / fLensDistance : 0;
}

double TZRUsb::MMToPixel(double MM) const {
    // Inverse of the scale above; returns 0 when either distance is 0.
    double pixelMM = fLensDistance != 0 ? fWorkingDistance / fLensDistance * fPixelSize : 0;
    return pixelMM != 0 ? MM / pixelMM : 0;
}

void TZRUsb::SetCenter(double x, double y) {
    fCX = x;
    fCY = y;
}

// Uses the current scale, and SetWorkingDistance does not update fCX or fCY, so this must be
// called again after the scale changes.
void TZRUsb::SetCenterPix(double X, double Y) {
    fCX = X * fPixToMMScale;
    fCY = Y * fPixToMMScale;
}

void TZRUsb::DoCorrection(double dx, double dy, double angle) {
    TVector2 pq;
    // X is mirrored as in ComputeValidPoint before undoing the tilt.
    RotateVector({-dx, dy}, pq, -angle);
    fCX -= pq.x;
    fCY -= pq.y;
}

void TZRUsb::FixAngle(double a) {
    // ProcessPacket then leaves fAngle alone.
    fFixedAngle = true;
    fAngle = a;
}

void TZRUsb::ResetFilters() {
    fXCheb.Reset();
    fYCheb.Reset();
    fAngleCheb.Reset();
}

void TZRUsb::SetDefaultCalibration() {
    fScaleK = 1.0f;
    fLensDistance = 45.0f;
    fRawLensDistance = 45000;
    // Reads fCalibratedDistance before it is reset further down, so this order matters.
    fWorkingDistance =
        fCalibratedDistance == NoCalibratedDistance ? 50000 : fCalibratedDistance / 65536.0;
    fPixelSize = 0.006;
    fPixToMMScale = fPixelSize * fWorkingDistance / fLensDistance;
    fModel = 0;
    fCalibratedDistance = NoCalibratedDistance;
    fMT9CenterX = 501;
    fMT9CenterY = 240;
    fAccCalibrationOk = false;
    fGtoSubVersion = 0;
    fMatrixWidth = 752;
    fMatrixHeight = 480;
}

bool TZRUsb::IsDistanceCalibrated() const {
    // Both 0 and the marker count as not calibrated.
    return fCalibratedDistance != 0 && fCalibratedDistance != NoCalibratedDistance;
}
