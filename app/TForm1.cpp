#include "app/TForm1.h"

#include "app/TSettingsDialog.h"
#include "app/TrainingTargets.h"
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
    connect(btnSettings, &QPushButton::clicked, this, &TForm1::btnSettingsClick);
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
    fT8 = MakeFigure8(fSettings);
    fTSquare = MakeSquare(fSettings);
}

void TForm1::SelectTarget() {
    if (TBaseTarget* T = ChosenTrainingTarget(fSettings, fT8.get(), fTSquare.get()))
        fST->SetTarget(T);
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

void TForm1::btnSettingsClick() {
    ShowSettings();
    ResendTargetTemplates();
}

void TForm1::ShowSettings() {
    TSettingsDialog dialog(this);
    dialog.SetTargets(fST->Target(), *fT8, *fTSquare);
    if (!dialog.Execute()) return;
    // Each geometry goes over as a whole: one setter at a time could pass through an
    // impossible figure (Base 30 against the old Radius 20) or refuse a value that
    // only fits together with the next one (frame Thickness 70 before Border 5).
    const TTraining8Target& t8 = dialog.Figure8();
    fT8->SetGeometry(t8.Base(), t8.Radius(), t8.Thickness());
    fTSquare->SetGeometry(dialog.Square().Thickness(), dialog.Square().Border());
    if (dialog.TypeIndex() == 0)
        fST->SetTarget(fT8.get());
    else if (dialog.TypeIndex() == 1)
        fST->SetTarget(fTSquare.get());
}

// The templates follow the figure eight's geometry, so they are sent again after the
// settings dialog whatever its result. The sending itself comes with the sensor
// connection; until a sensor can connect there is nowhere to send them.
void TForm1::ResendTargetTemplates() {
    ++fTemplateResends;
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
