#include "app/TForm1.h"

#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "view/TSimpleTarget.h"

#include <QCloseEvent>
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
    b->move(prev->geometry().right() + 1 + gap, Margin);
}

} // namespace

TForm1::TForm1(QString settingsFile, QWidget* parent)
    : QWidget(parent), fSettingsFile(std::move(settingsFile)) {
    if (fSettingsFile.isEmpty()) fSettingsFile = TRegistry::DefaultFileName();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormCreate() {
    setWindowTitle(QString::fromUtf8("ОРВАН ZR \"Восьмёрка\""));
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    resize(841, 572);
    setMinimumSize(557, 371);

    LayOutButtons();
    CreateTargetView();
    fWorkingMode = wmAiming;
    fAverageAngle = 0;
    fOutOfTargetTime = 2000;
    fSoundFrequency = 500;
    fRotate = 0;
    LoadSettings();
    CreateTrainingTargets();
    SelectTarget();
    fTrace.clear();
    fReplay = false;
    UpdateControls();
    FormResize(); // a hidden widget gets its first resize event only when shown
}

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
    pnlCtrl->setGeometry(0, 0, width(), 2 * Margin + btnCalibrate->height());
    btnCalibrate->setEnabled(false);

    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
}

void TForm1::CreateTargetView() {
    fST = new TSimpleTarget(this);
    fST->SetTraceWidth(0.5);
    fST->SetMaxTraceLength(1000);
    fST->SetDragStyle(dsAll);
    fST->SetMouseCorrectionEnabled(true);
    fST->setGeometry(0, pnlCtrl->height(), width(), height() - pnlCtrl->height());
}

void TForm1::LoadSettings() {
    TRegistry reg(fSettingsFile);
    fSettings.Load(reg);
    fST->SetMaxTraceLength(fSettings.MaxTraceLength);
    fST->SetTraceWidth(fSettings.TraceWidth);
    fSoundFrequency = fSettings.SoundFrequency;
    fOutOfTargetTime = fSettings.OutOfTargetTime;
}

void TForm1::CreateTrainingTargets() {
    fT8 = std::make_unique<TTraining8Target>();
    fT8->SetRotate(false);
    // The stored geometry goes on as a whole: one value at a time could pass through
    // an impossible figure and lose a valid geometry.
    if (!fT8->SetGeometry(fSettings.Base, fSettings.Radius, fSettings.Thickness))
        fT8->SetGeometry(50, 20, 8);

    // Likewise the frame: a pair that breaks the frame's rule gives the default frame
    // (the new frame holds it), never a mix of stored and default values.
    fTSquare = std::make_unique<TTrainingFrame>();
    fTSquare->SetGeometry(fSettings.SquareThickness, fSettings.SquareBorder);
}

void TForm1::SelectTarget() {
    if (fSettings.TargetType == 0)
        fST->SetTarget(fT8.get());
    else if (fSettings.TargetType == 1)
        fST->SetTarget(fTSquare.get());
}

bool TForm1::Connected() const {
    return false;
}

void TForm1::UpdateControls() {
    // Aiming is the only mode without a sensor.
    btnCalibrate->setText(QString::fromUtf8("Калибровка"));
    btnCalibrate->setEnabled(Connected());
    btnSettings->setEnabled(true);
    btnReplay->setEnabled(!fTrace.empty());
    btnCCW->setEnabled(fRotate >= 0);
    btnCW->setEnabled(fRotate <= 0);
    btnUp->setEnabled(fRotate != 0);
    btnExit->setEnabled(true);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize() {
    pnlCtrl->setGeometry(0, 0, width(), pnlCtrl->height());
    btnExit->move(width() - Margin - btnExit->width(), Margin);
    fST->setGeometry(0, pnlCtrl->height(), width(), height() - pnlCtrl->height());
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    if (fClosed) return;
    fClosed = true;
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
    s.TargetType = fST->Target() && fST->Target()->TargetType() == SquareFrameType ? 1 : 0;
    TRegistry reg(fSettingsFile);
    s.Save(reg); // a store that cannot be written saves nothing, silently
}

void TForm1::FormDestroy() {
    // The view shows a training target without owning it: it goes first.
    delete fST;
    fST = nullptr;
    fT8.reset();
    fTSquare.reset();
}
