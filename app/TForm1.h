#pragma once
#include "app/TReplayPoint.h"
#include "app/TSettings.h"
#include "math/TAverageFilter.h"
#include "math/TColor.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;
class QPushButton;
class TAutoExposure;
class TBreach;
class TCalibrationPanel;
class TDeviceNotifier;
class TGUID;
class TOrvanCustomDevice;
class TOrvanCustomPhyDevice;
class TQtDispatcher;
class TSimpleTarget;
class TSoundFrequency;
class TTimer;
class TTraining8Target;
class TTrainingFrame;
class TWaveOutDevice;
class TZRDataPacket;
class TZRUsb;
struct TGreyImage;
struct TQueuedPoint_V1;

enum TWorkingMode : uint8_t { wmAiming = 0, wmCalibration = 1, wmPreview = 2 };

// How the program starts its window.
struct TForm1Options {
    // The settings store to use (empty: the user's default file).
    QString SettingsFile;
    // Device folders watched besides the shared one (created with mode 0700 when
    // missing): a private folder of a simulator, as the tests and benches use.
    std::vector<std::string> DeviceFolders;
};

// The program's single main window: the button panel, the target view and the
// long-lived objects of the trainer (sensor, notifier, tone, timers). Settings are
// read at creation and written back when the window closes.
//
// Split over TForm1.cpp (start-up, shut-down, buttons, keys), TForm1Sensor.cpp
// (connection and working modes), TForm1Aiming.cpp (the aim-point pipeline, the tone
// and replay), TForm1Templates.cpp (the templates sent to the sensor) and
// TForm1Calibration.cpp (the calibration workflow and the camera preview).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QString settingsFile = {}, QWidget* parent = nullptr);
    explicit TForm1(TForm1Options options, QWidget* parent = nullptr);
    ~TForm1() override;

    TSimpleTarget* View() const { return fST; }
    TTraining8Target* Figure8() const { return fT8.get(); }
    TTrainingFrame* Square() const { return fTSquare.get(); }
    TWorkingMode WorkingMode() const { return fWorkingMode; }
    uint32_t OutOfTargetTime() const { return fOutOfTargetTime; }
    int32_t SoundFrequency() const { return fSoundFrequency; }
    int8_t Rotation() const { return fRotate; }
    uint8_t BinAim() const { return fBinAim; }
    uint8_t BinAdj() const { return fBinAdj; }
    int32_t CalibrationX0() const { return fCalibrationX0; }
    int32_t CalibrationY0() const { return fCalibrationY0; }
    float CalibrationAngle0() const { return fCalibrationAngle0; }
    double AverageAngle() const { return fAverageAngle; }
    const std::vector<TReplayPoint>& Trace() const { return fTrace; }
    bool Replaying() const { return fReplay; }
    bool ReplayTimerEnabled() const;
    bool SoundTimerEnabled() const;
    // The tone is meant to sound (the sound device is resumed).
    bool ToneOn() const { return fToneOn; }
    TZRUsb& Sensor() const { return *fZrDev; }
    TWaveOutDevice* SoundDevice() const { return wave; }
    TDeviceNotifier& Notifier() const { return *fDN; }
    // The message box shown last while it is open (a wrong-typed sensor value, old
    // firmware); null otherwise.
    QMessageBox* Message() const;

    // Seams for measuring and testing the pipeline: called with each point and with
    // each switch of the tone, after the window has handled it.
    std::function<void(const TQueuedPoint_V1& P)> OnPointShown;
    std::function<void(bool on)> OnToneSwitched;

    // --- buttons and keys
    // "Настройка": the settings dialog, then the templates go to the sensor again.
    void btnSettingsClick();
    // How often the settings dialog handed the templates on for sending.
    int TemplateResends() const { return fTemplateResends; }
    void btnCalibrateClick();
    void btnReplayClick() { StartReplay(); }
    void btnCCWClick() { SetRotation(true, -1); }
    void btnUpClick() { SetRotation(false, 0); }
    void btnCWClick() { SetRotation(true, +1); }
    // Keyboard commands; true when the key was consumed.
    bool FormKeyDown(int Key);

    // --- connection (the notifier's and the sensor's handlers)
    void OnDeviceArrival(const std::string& Name);
    void OnDeviceRemoval(const std::string& Name);
    void OnDeviceConnect();
    void OnDeviceDisconnect();
    void OnDeviceNewPoint(TQueuedPoint_V1& P);
    void OnDevicePacket(TZRDataPacket* APacket);

    // --- aiming
    void ProceedAimingPoint(TQueuedPoint_V1& P);
    void OnTargetCorrection(double DX, double DY);
    void SendTargetTemplates();
    void StartReplay();
    void ReplayTimerTick();
    void ClearTrace();

    // --- calibration (TForm1Calibration.cpp)
    TCalibrationPanel* CalibrationPanel() const { return fCalibrationPanel; }
    // "OK" after a capture; "Отмена" in the calibration mode.
    void CalibrationOkClick();
    void CalibrationCancelClick();
    // Seam for measuring the preview: each picture with the shutter and gain it was
    // taken with, before the auto exposure answers it.
    std::function<void(const TGreyImage& Image, int Shutter, int Gain)> OnPreviewImage;

    QPushButton* btnCalibrate = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnReplay = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnCCW = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnCW = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormResize();
    void FormClose();
    void FormDestroy();

    // Start-up steps.
    void LayOutButtons();
    void CreateTargetView();
    void LoadSettings();
    void CreateTrainingTargets();
    void SelectTarget();
    void CreateSound();
    void CreateSensor();
    void CreateReplayTimer();
    void CreateSoundTimer();
    void CreateDeviceNotifier();

    // Connection and modes (TForm1Sensor.cpp).
    bool Connected() const;
    std::string LoadSensorCalibration();
    void StartAiming();
    int16_t SetAimingMode();
    void StartCalibration();
    void UpdateControls();
    // Shows a message once the current handler has returned: a modal box inside the
    // notifier's handler would keep the notifier from seeing an unplug meanwhile.
    void ShowMessageLater(const QString& text);
    void ShowMessage(const QString& text);

    // Aiming (TForm1Aiming.cpp).
    void SoundOn();
    void SoundOff();
    void SoundTimerTick();
    void AddTrace(const TReplayPoint& r, TColor c);
    void RecordPoint(const TReplayPoint& r);
    void SetRotation(bool rotate, int8_t rotation);

    void ShowSettings();

    // Calibration workflow (TForm1Calibration.cpp).
    void CreateCalibrationPanel();
    void PlaceCalibrationPanel();
    void CalibrateButtonClicked();
    void UpdateCalibrateButton();
    void SetCalibrationModeOnSensor();
    void StartPreview();
    void ReturnToCalibration();
    void OnCalibrationCapture();
    void FinishCalibration(bool Accept);
    void EndCalibrationDisplay();
    void EndCalibrationOnConnect();
    std::string SensorKey(const std::string& ssid) const;
    void StoreSensorCalibration();
    void LoadDetectLevel();
    void StoreDetectLevel();
    void ProceedPreviewPacket(TZRDataPacket* APacket);
    bool CalibrationKeyDown(int Key);

    TForm1Options fOptions;
    TSettings fSettings;

    // Declared before everything that hands calls to the main thread through it.
    std::unique_ptr<TQtDispatcher> fDispatcher;

    QWidget* pnlCtrl = nullptr;
    TWaveOutDevice* wave = nullptr;
    TSoundFrequency* snd = nullptr;
    TSimpleTarget* fST = nullptr;
    std::unique_ptr<TDeviceNotifier> fDN;
    std::unique_ptr<TZRUsb> fZrDev;
    std::unique_ptr<TTraining8Target> fT8;
    std::unique_ptr<TTrainingFrame> fTSquare;
    bool fBreak = true;
    double fAverageAngle = 0;
    std::unique_ptr<TAverageFilter> fAngleFilter;
    TWorkingMode fWorkingMode = wmAiming;
    std::vector<TReplayPoint> fTrace;
    TTimer* fReplayTimer = nullptr;
    bool fReplay = false;
    uint32_t fReplayStartTicks = 0;
    size_t fCurrentReplayIndex = 0;
    uint32_t fLastValidPointTick = 0;
    uint32_t fOutOfTargetTime = 2000;
    int32_t fSoundFrequency = 500;
    TTimer* fSoundTimer = nullptr;
    int8_t fRotate = 0;
    float fCalibrationAngle0 = 0;
    int32_t fCalibrationX0 = 0;
    int32_t fCalibrationY0 = 0;
    uint8_t fBinAdj = 4;
    uint8_t fBinAim = 1;

    bool fToneOn = false;
    bool fOldFirmwareShown = false;
    QPointer<QMessageBox> fMessage;

    TCalibrationPanel* fCalibrationPanel = nullptr;
    std::unique_ptr<TAutoExposure> fAEC;
    // What the calibration button does now: start, cancel or accept.
    void (TForm1::*fCalibrateClick)() = &TForm1::btnCalibrateClick;
    // The sensor being calibrated, whose key the values go to.
    std::string fCalibrationSsid;
    // The exposure last sent in the preview.
    int fPreviewShutter = 0;
    int fPreviewGain = 0;
    bool fClosed = false;
    int fTemplateResends = 0;
};
