#pragma once
#include "app/TReplayPoint.h"
#include "app/TSettings.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QPushButton;
class TSimpleTarget;
class TTraining8Target;
class TTrainingFrame;
class TRegistry;

enum TWorkingMode : uint8_t { wmAiming = 0, wmCalibration = 1, wmPreview = 2 };

// The program's single main window: the button panel, the target view and the
// long-lived objects of the trainer. Settings are read at creation and written
// back when the window closes.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // settingsFile: the settings store to use (empty: the user's default file).
    explicit TForm1(QString settingsFile = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    TSimpleTarget* View() const { return fST; }
    TTraining8Target* Figure8() const { return fT8.get(); }
    TTrainingFrame* Square() const { return fTSquare.get(); }
    TWorkingMode WorkingMode() const { return fWorkingMode; }
    uint32_t OutOfTargetTime() const { return fOutOfTargetTime; }
    int32_t SoundFrequency() const { return fSoundFrequency; }

    // "Настройка": the settings dialog, then the templates go to the sensor again.
    void btnSettingsClick();
    // How often the templates were handed on for sending after the settings dialog.
    int TemplateResends() const { return fTemplateResends; }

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

private:
    void FormCreate();
    void FormResize();
    void FormClose();
    void FormDestroy();

    void LayOutButtons();
    void CreateTargetView();
    void LoadSettings();
    void CreateTrainingTargets();
    void SelectTarget();
    void UpdateControls();
    bool Connected() const;
    void ShowSettings();
    void ResendTargetTemplates();

    QString fSettingsFile;
    TSettings fSettings;

    QWidget* pnlCtrl = nullptr;
    TSimpleTarget* fST = nullptr;
    std::unique_ptr<TTraining8Target> fT8;
    std::unique_ptr<TTrainingFrame> fTSquare;
    bool fBreak = false;
    double fAverageAngle = 0;
    TWorkingMode fWorkingMode = wmAiming;
    std::vector<TReplayPoint> fTrace;
    bool fReplay = false;
    uint32_t fOutOfTargetTime = 2000;
    int32_t fSoundFrequency = 500;
    int8_t fRotate = 0;
    bool fClosed = false;
    int fTemplateResends = 0;
};
