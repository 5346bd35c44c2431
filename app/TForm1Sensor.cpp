// The main window's side of the sensor: creation, arrival and removal, the connect
// sequence, the command sequences of the working modes and the button states.
#include "app/TForm1.h"
#include "app/UsbSensorIds.h"
#include "calibration/TCalibrationPanel.h"
#include "platform/TQtDispatcher.h"
#include "platform/TRegistry.h"
#include "sensor/TZRUsb.h"
#include "sensor/ZrRequests.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// SetModeEx: -9 when the firmware has no mode command (below FW 15).
constexpr int16_t NotAvailable = -9;

} // namespace

void TForm1::CreateSensor() {
    fDispatcher = std::make_unique<TQtDispatcher>();
    fZrDev = std::make_unique<TZRUsb>();
    fZrDev->OnConnect = [this](TOrvanCustomDevice*) { OnDeviceConnect(); };
    fZrDev->OnDisconnect = [this](TOrvanCustomDevice*) { OnDeviceDisconnect(); };
    fZrDev->OnPacket = [this](TOrvanCustomDevice*, TZRDataPacket* P) { OnDevicePacket(P); };
    fZrDev->OnNewPoint = [this](TOrvanCustomDevice*, TQueuedPoint_V1* P) { OnDeviceNewPoint(*P); };
}

// The last object created: it reports the sensors already present, so the sensor may
// connect (and start aiming) right here.
void TForm1::CreateDeviceNotifier() {
    fDN = std::make_unique<TDeviceNotifier>(*fDispatcher);
    for (const std::string& folder : fOptions.DeviceFolders)
        fDN->AddFolder(folder);
    AddUsbSensorSource(*fDN, *fDispatcher, TRegistry(fOptions.SettingsFile));
    fDN->AddInterface(
        ZrSensorInterfaceClass,
        [this](TDeviceNotifier*, const TGUID&, const std::string& Name) { OnDeviceArrival(Name); },
        [this](TDeviceNotifier*, const TGUID&, const std::string& Name) { OnDeviceRemoval(Name); });
    fDN->FindDevices();
}

bool TForm1::Connected() const {
    return fZrDev && fZrDev->Connected();
}

void TForm1::OnDeviceArrival(const std::string& Name) {
    if (Connected()) return; // one sensor at a time
    fZrDev->ConnectTo(std::make_unique<TOrvanUsbPhyDevice>(Name, *fDispatcher));
    if (fZrDev->Open()) return;
    // Say why, instead of nothing: most often a USB sensor without the udev rule.
    auto* phy = dynamic_cast<TOrvanUsbPhyDevice*>(fZrDev->Phy());
    if (phy && phy->Usb().LastError() != 0)
        ShowMessageLater(
            QString::fromStdString(SensorOpenFailureText(Name, phy->Usb().LastError())));
}

void TForm1::OnDeviceRemoval(const std::string& Name) {
    if (fZrDev->ConnectionType() != ConnectionTypeUsb) return;
    auto* phy = dynamic_cast<TOrvanUsbPhyDevice*>(fZrDev->Phy());
    if (phy && phy->Usb().SamePath(Name)) fZrDev->Disconnect();
}

void TForm1::OnDeviceConnect() {
    EndCalibrationOnConnect();
    fZrDev->ResetWorkingParameters();
    fBreak = true;
    fOldFirmwareShown = false;
    fCalibrationPanel->SetUseSignal(false);
    LoadDetectLevel();
    fCalibrationX0 = fZrDev->MT9CenterX();
    fCalibrationY0 = fZrDev->MT9CenterY();
    fCalibrationAngle0 = 0;
    const std::string wrongValue = LoadSensorCalibration();
    if (wrongValue.empty()) {
        fZrDev->SetAdjustShutterIfTargetLost(1);
        fZrDev->SetWorkingParameter(ZrParam::AutoAdjustAnalogGain, 1);
        fZrDev->SetAutoAdjustShutter(2);
        fZrDev->SetAdjustShutter(1);
        StartAiming();
    } else {
        // The connect handling stops at that value; the sensor stays connected.
        ShowMessageLater(
            QString::fromUtf8("Значение «%1» в настройках датчика %2 записано с неверным типом, "
                              "поэтому датчик не запущен.\nКалибровка датчика перезапишет это "
                              "значение.")
                .arg(QString::fromStdString(wrongValue),
                     QString::fromStdString(fZrDev->SerialNum().ToSsid())));
    }
    // The buttons follow the sensor ("Калибровка" needs one).
    UpdateControls();
}

// Reads "X0", "Y0" and "A0" of this sensor, each only if present. Returns the name of
// a value of the wrong type (the reading stops there), else empty.
std::string TForm1::LoadSensorCalibration() {
    TRegistry reg(fOptions.SettingsFile);
    if (!reg.OpenKeyReadOnly(SensorKey(fZrDev->SerialNum().ToSsid()))) return {};
    std::string reading;
    try {
        reading = "X0";
        if (reg.ValueExists(reading)) fCalibrationX0 = reg.ReadInteger(reading);
        reading = "Y0";
        if (reg.ValueExists(reading)) fCalibrationY0 = reg.ReadInteger(reading);
        reading = "A0";
        if (reg.ValueExists(reading)) fCalibrationAngle0 = float(reg.ReadFloat(reading));
    } catch (const ERegistryException&) {
        return reading;
    }
    return {};
}

void TForm1::StartAiming() {
    if (!Connected()) return;
    SendTargetTemplates();
    if (SetAimingMode() == NotAvailable) {
        // Without the mode command every point would lie far off the figure and the
        // tone would never stop: say why instead of starting.
        if (!fOldFirmwareShown)
            ShowMessageLater(QString::fromUtf8("Прошивка этого датчика (версия %1) слишком "
                                               "старая для прицеливания: нужна версия 15 или "
                                               "новее.")
                                 .arg(fZrDev->VersionFW()));
        fOldFirmwareShown = true;
        return;
    }
    if (fZrDev->Start() == 0) fWorkingMode = wmAiming;
}

// Returns the result of the mode command.
int16_t TForm1::SetAimingMode() {
    const uint16_t altRowBin = fBinAim == 1 ? 2 : fBinAdj;
    const int16_t result = fZrDev->SetModeEx(2, fBinAim, uint16_t(fCalibrationX0),
                                             uint16_t(fCalibrationY0), 80, altRowBin);
    fZrDev->SetAdjustShutterIfTargetLost(1);
    fZrDev->SetDataMode(0);
    fZrDev->SetAutoAdjustShutter(2);
    fZrDev->SetAdjustShutter(1);
    fZrDev->SetWorkingParameter(ZrParam::AutoAdjustAnalogGain, 1);
    fZrDev->SetWorkingParameter(ZrParam::Unnamed23, 1);
    fZrDev->SetWorkingParameter(ZrParam::Unnamed22, 1);
    return result;
}

void TForm1::OnDeviceDisconnect() {
    // A preview keeps its mode (and its last picture) until Escape or the next connect.
    if (fWorkingMode == wmCalibration) FinishCalibration(false);
    SoundOff();
    UpdateControls();
}

void TForm1::OnDeviceNewPoint(TQueuedPoint_V1& P) {
    if (fWorkingMode == wmAiming)
        ProceedAimingPoint(P);
    else
        fCalibrationPanel->ProceedPoint(P);
}

void TForm1::OnDevicePacket(TZRDataPacket* APacket) {
    if (fWorkingMode == wmPreview) ProceedPreviewPacket(APacket);
}

void TForm1::btnCalibrateClick() {
    StartCalibration();
}

void TForm1::UpdateControls() {
    const bool aiming = fWorkingMode == wmAiming;
    UpdateCalibrateButton();
    btnCalibrate->setEnabled(Connected());
    btnSettings->setEnabled(aiming);
    btnReplay->setEnabled(aiming && !fTrace.empty());
    btnCCW->setEnabled(aiming && fRotate >= 0);
    btnCW->setEnabled(aiming && fRotate <= 0);
    btnUp->setEnabled(aiming && fRotate != 0);
    btnExit->setEnabled(true);
}

QMessageBox* TForm1::Message() const {
    return fMessage.data();
}

void TForm1::ShowMessageLater(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { ShowMessage(text); }, Qt::QueuedConnection);
}

// Not modal: the event loop, and with it the sensor and the notifier, keeps running.
void TForm1::ShowMessage(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    fMessage = box;
}
