/*
 * Builds, runs and tears down the main window. Construction creates the buttons, the target view
 * and the calibration panel, then loads the settings. It then builds the two training targets,
 * followed by the sound, sensor, timers and device notifier, in a fixed order. Clicks and keys
 * lead to replay, rotation, settings and calibration actions. Closing stops the sensor and writes
 * the current geometry and options back to the settings store, once. Destruction detaches the
 * sensor's handlers and deletes the owned objects, the view before the targets it shows.
 */
#include "app/TForm1.h"

#include "app/TSettingsDialog.h"
#include "app/TrainingTargets.h"
#include "platform/TQtDispatcher.h"
#include "platform/TRegistry.h"
#include "sensor/TAutoExposure.h"
#include "sensor/TZRUsb.h"
#include "sound/TSoundFrequency.h"
#include "sound/TWaveOutDevice.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "transport/TDeviceNotifier.h"
#include "view/TSimpleTarget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

constexpr int Margin = 8;
constexpr uint32_t SquareFrameType = 0x20008;

QPushButton* MakeButton(QWidget* parent, const char* caption, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->resize(w, h);
    b->setFocusPolicy(Qt::NoFocus); // keys belong to the window
    return b;
}

// Puts b to the right of prev with the given gap, at the top margin.
void PlaceAfter(QPushButton* b, QPushButton* prev, int gap) {
    // right() is the last pixel of prev, so the gap starts one pixel after it. Calibrate at x=8
    // with width 85 has right() 92, which puts Settings at 109.
    b->move(prev->geometry().right() + 1 + gap, Margin);
}

} // namespace

// Delegates with no extra device folders.
TForm1::TForm1(QString settingsFile, QWidget* parent)
    : TForm1(TForm1Options{std::move(settingsFile), {}}, parent) {}

TForm1::TForm1(TForm1Options options, QWidget* parent)
    : QWidget(parent), fOptions(std::move(options)) {
    // An empty name is replaced before FormCreate, because LoadSettings and FormClose both open
    // this store.
    if (fOptions.SettingsFile.isEmpty()) fOptions.SettingsFile = TRegistry::DefaultFileName();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

// The order matters. LoadSettings writes into fST, so the view must exist first. The targets are
// built from the loaded settings, and SelectTarget needs both the targets and the view. The
// defaults 2000 and 500 set below are overwritten by LoadSettings.
void TForm1::FormCreate() {
    setWindowTitle(QString::fromUtf8("ОРВАН ZR \"Восьмёрка\""));
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    resize(841, 572);
    setMinimumSize(557, 371);
    setFocusPolicy(Qt::StrongFocus);

    LayOutButtons();
    CreateTargetView();
    fWorkingMode = wmAiming;
    CreateCalibrationPanel();
    fAverageAngle = 0;
    fAngleFilter = std::make_unique<TAverageFilter>();
    fAngleFilter->Init(100);
    fOutOfTargetTime = 2000;
    fSoundFrequency = 500;
    fRotate = 0;
    LoadSettings();
    CreateTrainingTargets();
    SelectTarget();
    CreateSound();
    CreateSensor();
    CreateReplayTimer();
    CreateSoundTimer();
    CreateDeviceNotifier();
    UpdateControls();
    FormResize(); // a hidden widget gets its first resize event only when shown
}

// The buttons are laid out left to right. Exit is placed in FormResize instead, because it follows
// the right edge.
void TForm1::LayOutButtons() {
    pnlCtrl = new QWidget(this);
    btnCalibrate = MakeButton(pnlCtrl, "Калибровка", 85, 24);
    btnSettings = MakeButton(pnlCtrl, "Настройка", 75, 24);
    btnReplay = MakeButton(pnlCtrl, "Повтор", 71, 23);
    btnExit = MakeButton(pnlCtrl, "Выход", 71, 24);
    btnCCW = MakeButton(pnlCtrl, "Поворот влево", 99, 25);
    btnUp = MakeButton(pnlCtrl, "Без поворота", 90, 25);
    btnCW = MakeButton(pnlCtrl, "Поворот вправо", 105, 25);

    btnCalibrate->move(Margin, Margin);
    PlaceAfter(btnSettings, btnCalibrate, 16);
    PlaceAfter(btnReplay, btnSettings, 16);
    PlaceAfter(btnCCW, btnReplay, 32);
    PlaceAfter(btnUp, btnCCW, 16);
    PlaceAfter(btnCW, btnUp, 16);
    // The panel is 2*8+24 = 40 px high.
    pnlCtrl->setGeometry(0, 0, width(), 2 * Margin + btnCalibrate->height());
    btnCalibrate->setEnabled(false);

    // Exit goes through close(), so closeEvent saves the settings.
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(btnSettings, &QPushButton::clicked, this, &TForm1::btnSettingsClick);
    connect(btnCalibrate, &QPushButton::clicked, this, &TForm1::CalibrateButtonClicked);
    connect(btnReplay, &QPushButton::clicked, this, &TForm1::btnReplayClick);
    connect(btnCCW, &QPushButton::clicked, this, &TForm1::btnCCWClick);
    connect(btnUp, &QPushButton::clicked, this, &TForm1::btnUpClick);
    connect(btnCW, &QPushButton::clicked, this, &TForm1::btnCWClick);
}

void TForm1::CreateTargetView() {
    fST = new TSimpleTarget(this);
    fST->SetTraceWidth(0.5);
    fST->SetMaxTraceLength(1000);
    fST->SetDragStyle(dsAll);
    fST->SetMouseCorrectionEnabled(true);
    fST->setGeometry(0, pnlCtrl->height(), width(), height() - pnlCtrl->height());
    // Only the offsets are forwarded; the view's pointer and breach arguments are ignored.
    fST->OnCorrection = [this](TSimpleTarget*, double DX, double DY, TBreach*) {
        OnTargetCorrection(DX, DY);
    };
    // The window sees the keys first, as the original's KeyPreview.
    fST->installEventFilter(this);
}

void TForm1::LoadSettings() {
    TRegistry reg(fOptions.SettingsFile);
    fSettings.Load(reg);
    fST->SetMaxTraceLength(fSettings.MaxTraceLength);
    fST->SetTraceWidth(fSettings.TraceWidth);
    fSoundFrequency = fSettings.SoundFrequency;
    fOutOfTargetTime = fSettings.OutOfTargetTime;
}

void TForm1::CreateTrainingTargets() {
    fT8 = MakeFigure8(fSettings);
    fTSquare = MakeSquare(fSettings);
}

void TForm1::SelectTarget() {
    // When no training target is chosen, the view keeps the target it started with.
    if (TBaseTarget* T = ChosenTrainingTarget(fSettings, fT8.get(), fTSquare.get()))
        fST->SetTarget(T);
}

void TForm1::btnSettingsClick() {
    ShowSettings();
    // The templates follow the figure eight's geometry: sent again whatever the result.
    ++fTemplateResends;
    SendTargetTemplates();
}

void TForm1::ShowSettings() {
    TSettingsDialog dialog(this);
    dialog.SetTargets(fST->Target(), *fT8, *fTSquare);
    // A cancelled dialog changes nothing.
    if (!dialog.Execute()) return;
    // Each geometry goes over as a whole: one setter at a time could pass through an
    // impossible figure (Base 30 against the old Radius 20) or refuse a value that
    // only fits together with the next one (frame Thickness 70 before Border 5).
    const TTraining8Target& t8 = dialog.Figure8();
    fT8->SetGeometry(t8.Base(), t8.Radius(), t8.Thickness());
    fTSquare->SetGeometry(dialog.Square().Thickness(), dialog.Square().Border());
    // A TypeIndex other than 0 or 1 leaves the view's target unchanged.
    if (dialog.TypeIndex() == 0)
        fST->SetTarget(fT8.get());
    else if (dialog.TypeIndex() == 1)
        fST->SetTarget(fTSquare.get());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize() {
    pnlCtrl->setGeometry(0, 0, width(), pnlCtrl->height());
    // Keeps Exit at the right edge: in an 841 px wide window it sits at 841-8-71 = 762.
    btnExit->move(width() - Margin - btnExit->width(), Margin);
    fST->setGeometry(0, pnlCtrl->height(), width(), height() - pnlCtrl->height());
    PlaceCalibrationPanel();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    // The flag makes a second close return at once, so the settings are written only once.
    if (fClosed) return;
    fClosed = true;
    if (Connected()) {
        fZrDev->Stop();
        fZrDev->Disconnect();
    }
    TSettings s = fSettings;
    s.Base = fT8->Base();
    s.Radius = fT8->Radius();
    s.Thickness = fT8->Thickness();
    s.MaxTraceLength = fST->MaxTraceLength();
    s.TraceWidth = fST->TraceWidth();
    s.SoundFrequency = fSoundFrequency;
    s.OutOfTargetTime = fOutOfTargetTime;
    s.SquareThickness = fTSquare->Thickness();
    s.SquareBorder = fTSquare->Border();
    // Stores 1 only when the view shows the square frame's type value. A null target stores 0.
    s.TargetType = fST->Target() && fST->Target()->TargetType() == SquareFrameType ? 1 : 0;
    TRegistry reg(fOptions.SettingsFile);
    s.Save(reg); // a store that cannot be written saves nothing, silently
}

void TForm1::FormDestroy() {
    // A window destroyed without being closed still lets its sensor go first, and no
    // event of the sensor reaches the half-destroyed window.
    if (fZrDev) {
        if (Connected()) fZrDev->Stop();
        fZrDev->OnConnect = nullptr;
        fZrDev->OnDisconnect = nullptr;
        fZrDev->OnPacket = nullptr;
        fZrDev->OnNewPoint = nullptr;
        fZrDev->Disconnect();
    }
    // The notifier, the sound objects and the view are deleted before the targets and the sensor.
    fDN.reset();
    delete snd;
    snd = nullptr;
    delete wave;
    wave = nullptr;
    // The view shows a training target without owning it: it goes first.
    delete fST;
    fST = nullptr;
    fT8.reset();
    fTSquare.reset();
    fAngleFilter.reset();
    fZrDev.reset();
    // The dispatcher goes last, after the sensor and notifier that hand calls through it.
    fDispatcher.reset();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape cancels a drag of the view: that one is the view's own.
        if (key == Qt::Key_Escape && fST->Dragging()) return false;
        // A key consumed here never reaches the view.
        if (FormKeyDown(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::FormKeyDown(int Key) {
    // In calibration or preview, every key goes to the calibration handler instead.
    if (fWorkingMode != wmAiming) return CalibrationKeyDown(Key);
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (fWorkingMode == wmAiming) StartReplay();
        return true;
    // In aiming mode Escape is consumed and does nothing.
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Space:
        if (fWorkingMode == wmAiming) ClearTrace();
        return true;
    case Qt::Key_F2:
        if (fWorkingMode == wmAiming) StartCalibration();
        return true;
    default:
        return false;
    }
}

// Sets the figure eight's rotate flag and keeps the direction (-1, 0 or +1). It then clears the
// trace, repaints the view and the buttons, and resends the templates, which follow the figure
// eight.
void TForm1::SetRotation(bool rotate, int8_t rotation) {
    fT8->SetRotate(rotate);
    fRotate = rotation;
    ClearTrace();
    fST->Refresh();
    UpdateControls();
    SendTargetTemplates();
}
