// The calibration workflow of the main window: the panel over the target view, the
// capture of a shot, the per-sensor centre written on accept, and the camera preview
// with its auto exposure.
#include "app/TForm1.h"
#include "calibration/TCalibrationPanel.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationTarget.h"
#include "math/Round.h"
#include "platform/TRegistry.h"
#include "sensor/TAutoExposure.h"
#include "sensor/TZRUsb.h"
#include "sensor/ZrRequests.h"
#include "view/TSimpleTarget.h"

#include <QPushButton>

namespace {

// The preview's first exposure, before the auto exposure takes over.
constexpr uint16_t PreviewShutter = 30;
constexpr uint16_t PreviewGain = 24;
// The shock bar's detect level of a sensor without a stored one.
constexpr int DefaultDetectLevel = 100;
// Our own per-sensor value beside "X0", "Y0" and "A0".
constexpr const char* DetectLevelValue = "DetectLevel";

} // namespace

// --- start-up and placement

void TForm1::CreateCalibrationPanel() {
    fCalibrationPanel = new TCalibrationPanel(this);
    fCalibrationPanel->hide();
    fCalibrationPanel->Target()->SetInnerRing(85);
    fCalibrationPanel->Target()->SetOuterRing(175);
    fCalibrationPanel->OnCapture = [this](TCalibrationPanel*) { OnCalibrationCapture(); };
    fCalibrationPanel->Shock()->OnDragEnd = [this](TCalibrationPiezo*) { StoreDetectLevel(); };
    fAEC = std::make_unique<TAutoExposure>();
}

// The panel floats centred over the target view at three quarters of the window.
void TForm1::PlaceCalibrationPanel() {
    const int w = width() * 3 / 4, h = height() * 3 / 4;
    fCalibrationPanel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// --- the button

void TForm1::CalibrateButtonClicked() {
    (this->*fCalibrateClick)();
}

void TForm1::CalibrationOkClick() {
    FinishCalibration(fCalibrationPanel->Captured());
}

void TForm1::CalibrationCancelClick() {
    FinishCalibration(false);
}

// Caption and handler of the button for the mode; the preview keeps what it found.
void TForm1::UpdateCalibrateButton() {
    if (fWorkingMode == wmCalibration) {
        btnCalibrate->setText(QString::fromUtf8("Отмена"));
        fCalibrateClick = &TForm1::CalibrationCancelClick;
    } else if (fWorkingMode == wmAiming) {
        btnCalibrate->setText(QString::fromUtf8("Калибровка"));
        fCalibrateClick = &TForm1::btnCalibrateClick;
    }
}

// --- the modes

// Calibration looks for the target around the sensor's own matrix centre, never the
// stored one: the stored centre is what it is about to measure.
void TForm1::SetCalibrationModeOnSensor() {
    const uint16_t altRowBin = fBinAdj == 4 ? 2 : fBinAim;
    fZrDev->SetModeEx(1, fBinAdj, fZrDev->MT9CenterX(), fZrDev->MT9CenterY(), 80, altRowBin);
}

void TForm1::StartCalibration() {
    if (!Connected()) return;
    SetCalibrationModeOnSensor();
    fZrDev->SetDataMode(0);
    fZrDev->SetAutoAdjustShutter(2);
    fZrDev->SetAdjustShutterIfTargetLost(1);
    fZrDev->SetAdjustShutter(1);
    fZrDev->SetWorkingParameter(ZrParam::AutoAdjustAnalogGain, 1);
    fZrDev->SetWorkingParameter(ZrParam::Unnamed23, 1);
    fCalibrationSsid = fZrDev->SerialNum().ToSsid();
    fST->setVisible(true);
    fCalibrationPanel->SetTargetMode();
    fCalibrationPanel->Show();
    fCalibrationPanel->raise();
    fWorkingMode = wmCalibration;
    UpdateControls();
}

void TForm1::StartPreview() {
    if (!Connected()) return;
    fZrDev->SetModeEx(1, 4, uint16_t(fCalibrationX0), uint16_t(fCalibrationY0), 80, 4);
    fZrDev->SetAdjustShutter(0);
    fZrDev->SetWorkingParameter(ZrParam::FrameSize, 80);
    fZrDev->SetDataMode(1);
    fZrDev->SetShutterWidth(PreviewShutter);
    fZrDev->SetWorkingParameter(ZrParam::AnalogGain, PreviewGain);
    fCalibrationPanel->SetImageMode();
    fAEC->Reset(fZrDev->ShutterWidth(), fZrDev->AnalogGain());
    fPreviewShutter = fZrDev->ShutterWidth();
    fPreviewGain = fZrDev->AnalogGain();
    fWorkingMode = wmPreview;
    UpdateControls();
}

void TForm1::ReturnToCalibration() {
    if (!Connected()) return;
    SetCalibrationModeOnSensor();
    fZrDev->SetDataMode(0);
    fZrDev->SetAdjustShutter(1);
    fZrDev->SetWorkingParameter(ZrParam::Unnamed23, 1);
    fZrDev->SetWorkingParameter(ZrParam::AutoAdjustAnalogGain, 1);
    fZrDev->SetAutoAdjustShutter(2);
    fZrDev->SetAdjustShutterIfTargetLost(1);
    fCalibrationPanel->SetTargetMode();
    fCalibrationPanel->Show(); // clears a shot captured before the preview
    fWorkingMode = wmCalibration;
    UpdateControls();
}

void TForm1::OnCalibrationCapture() {
    btnCalibrate->setText(QString::fromUtf8("OK"));
    btnCalibrate->setEnabled(true);
    fCalibrateClick = &TForm1::CalibrationOkClick;
}

void TForm1::FinishCalibration(bool Accept) {
    fZrDev->SetDataMode(0);
    if (Accept && fCalibrationPanel->Captured()) {
        const TQueuedPoint_V1& shot = fCalibrationPanel->ShotPoint();
        fCalibrationX0 = Round(shot.x[0]);
        fCalibrationY0 = Round(shot.y[0]);
        fCalibrationAngle0 = float(shot.angle);
        StoreSensorCalibration();
    }
    // The sensor aims again, at the new centre or, after a cancel, the one it had:
    // left in the calibration or preview mode it would send points the window no
    // longer understands.
    if (Connected()) SetAimingMode();
    EndCalibrationDisplay();
}

void TForm1::EndCalibrationDisplay() {
    fCalibrationPanel->hide();
    fST->setVisible(true);
    fWorkingMode = wmAiming;
    UpdateControls();
}

// A calibration that lost its sensor in the preview ends at the latest when a sensor
// connects again: its panel must not stay over the live trace.
void TForm1::EndCalibrationOnConnect() {
    if (fWorkingMode != wmAiming) EndCalibrationDisplay();
}

// --- per-sensor values

std::string TForm1::SensorKey(const std::string& ssid) const {
    return std::string(TSettings::Key) + "\\" + ssid;
}

// Nothing is written, and nothing said, when the key cannot be opened: the new
// centre is used until the sensor connects again.
void TForm1::StoreSensorCalibration() {
    TRegistry reg(fOptions.SettingsFile);
    if (!reg.OpenKey(SensorKey(fCalibrationSsid), true)) return;
    reg.WriteInteger("X0", fCalibrationX0);
    reg.WriteInteger("Y0", fCalibrationY0);
    reg.WriteFloat("A0", double(fCalibrationAngle0));
    reg.CloseKey();
}

void TForm1::LoadDetectLevel() {
    int level = DefaultDetectLevel;
    TRegistry reg(fOptions.SettingsFile);
    if (reg.OpenKeyReadOnly(SensorKey(fZrDev->SerialNum().ToSsid()))) {
        try {
            if (reg.ValueExists(DetectLevelValue)) level = reg.ReadInteger(DetectLevelValue);
        } catch (const ERegistryException&) {
            // Not ours to complain about: the level is only a convenience.
        }
    }
    fCalibrationPanel->SetMicDetectLevel(level);
}

// The level the user dragged is kept for the sensor being calibrated.
void TForm1::StoreDetectLevel() {
    const std::string ssid = Connected() ? fZrDev->SerialNum().ToSsid() : fCalibrationSsid;
    if (ssid.empty()) return;
    TRegistry reg(fOptions.SettingsFile);
    if (!reg.OpenKey(SensorKey(ssid), true)) return;
    reg.WriteInteger(DetectLevelValue, fCalibrationPanel->MicDetectLevel());
    reg.CloseKey();
}

// --- preview

void TForm1::ProceedPreviewPacket(TZRDataPacket* APacket) {
    if (!APacket->Bitmap) return;
    const TGreyImage& picture = *APacket->Bitmap;
    fCalibrationPanel->ProceedImage(&picture, double(float(fZrDev->Angle())));
    const ZR_IMAGE_HEADER& header = APacket->ImageHeader;
    int shutter = header.wShutterWidth, gain = header.bAnalogGain;
    if (OnPreviewImage) OnPreviewImage(picture, shutter, gain);
    // The decoded picture: its size is what the data holds, and a 4-bit picture is
    // counted in grey levels, not in packed bytes.
    fAEC->Process(picture.Pixels.data(), picture.Width, picture.Height, shutter, gain);
    // Pictures already on their way still show the old exposure: a value sent is not
    // sent again for them. Sending it at every frame would queue up commands, and the
    // pictures behind them, until the new exposure took many frames to show.
    const bool newShutter = shutter != header.wShutterWidth && shutter != fPreviewShutter;
    const bool newGain = gain != header.bAnalogGain && gain != fPreviewGain;
    if (!newShutter && !newGain) return;
    fZrDev->Stop();
    if (newShutter) {
        fZrDev->SetShutterWidth(uint16_t(shutter));
        fPreviewShutter = shutter;
    }
    if (newGain) {
        fZrDev->SetAnalogGain(uint16_t(gain));
        fPreviewGain = gain;
    }
    fZrDev->Start();
}

// --- keys

// Keys of the calibration and preview modes. Enter, Escape, Space and F2 are always
// consumed, also where they do nothing.
bool TForm1::CalibrationKeyDown(int Key) {
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (fWorkingMode == wmCalibration && fCalibrationPanel->Captured()) FinishCalibration(true);
        return true;
    case Qt::Key_Escape:
        FinishCalibration(false);
        return true;
    case Qt::Key_Space:
        if (fWorkingMode == wmCalibration)
            StartPreview();
        else
            ReturnToCalibration();
        return true;
    default:
        return false;
    }
}
