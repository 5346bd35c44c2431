#pragma once
#include "platform/TRegion.h"
#include "transport/TQueuedPoint_V1.h"

#include <QImage>
#include <QWidget>
#include <functional>

class TCalibrationPiezo;
class TCalibrationSignal;
class TCalibrationTarget;
class TImage;
class TTimer;
struct TGreyImage;

// The panel the main window shows over the target view while it calibrates the
// sensor: the signal bar, the aiming gauge (or, in image mode, the camera picture)
// and the shock bar side by side. It watches every point: a shock level above the
// detect level freezes the pointer, keeps that point as the shot and reports the
// capture. The freeze ends once the aim has been lost for OffTargetMs.
class TCalibrationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t OffTargetMs = 2000;

    explicit TCalibrationPanel(QWidget* owner = nullptr);

    // Clears the freeze and the captured shot, then shows the panel.
    void Show();
    void SetTargetMode();
    void SetImageMode();
    void ProceedPoint(const TQueuedPoint_V1& qp);
    // One camera picture (none: an empty picture), turned upright by the sensor's
    // cant A (radians) into a circle.
    void ProceedImage(const TGreyImage* AImage, double A);

    bool Captured() const { return fCaptured; }
    bool Paused() const { return fPaused; }
    // The point at the moment of capture.
    const TQueuedPoint_V1& ShotPoint() const { return fShot; }
    std::function<void(TCalibrationPanel* Sender)> OnCapture;

    bool UseSignal() const;
    void SetUseSignal(bool v);
    int MicDetectLevel() const;
    void SetMicDetectLevel(int v);

    TCalibrationTarget* Target() const { return cTarget; }
    TCalibrationPiezo* Shock() const { return cPieso; }
    TCalibrationSignal* Signal() const { return cSignal; }
    TImage* Picture() const { return fImage; }
    TTimer* OffTargetTimer() const { return fOffTargetTimer; }

    // Places the gauges for the current size.
    void ArrangeControls();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OffTargetTimerFired();

    bool fPaused = false;
    TQueuedPoint_V1 fShot;
    bool fCaptured = false;
    TTimer* fOffTargetTimer;
    QImage fCurrentBitmap;
    TRegion fImageClip; // the circle the picture is shown in
    TCalibrationTarget* cTarget;
    TImage* fImage;
    TCalibrationPiezo* cPieso;
    TCalibrationSignal* cSignal;
};
