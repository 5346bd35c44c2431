/*
 * Builds the target settings dialog by hand: the constructor makes the dialog's own figure eight
 * and square frame, the preview that draws one of them, then the controls, and places them at
 * fixed pixel positions. Every edit and up-down feeds one Apply method per value. Each Apply
 * checks the value against the other values of its target, may first shrink a dependent value
 * through another Apply, then sets the target and refreshes the preview. The radio group chooses
 * which rows are visible and which target the preview shows. The print button sends the previewed
 * target to the default printer or to a PDF file.
 */
#include "app/TSettingsDialog.h"

#include "app/PrintTargetBlank.h"
#include "platform/TPrinter.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "view/TSimpleTarget.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// Pixel spacing between the preview, the rows, the buttons and the dialog's edges.
constexpr int Gap = 16;
constexpr int EditWidth = 80;
constexpr QSize ButtonSize(75, 25);
constexpr QSize PreviewSize(256, 256);
constexpr int GroupWidth = 160;

int RightOf(const QWidget* w) {
    return w->x() + w->width();
}
int BottomOf(const QWidget* w) {
    return w->y() + w->height();
}
void SetVisible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* w : widgets)
        w->setVisible(visible);
}
} // namespace

// For 0.125, one decimal gives a text that reads back as a different value, so the shortest exact
// form "0.125" is used instead.
QString SettingsEditText(double v) {
    const QString one = QString::number(v, 'f', 1);
    if (one.toDouble() == v) return one;
    QString all = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // Appends ".0" when the shortest form has neither a point nor an exponent, so the text still
    // reads as a real.
    if (!all.contains(QLatin1Char('.')) && !all.contains(QLatin1Char('e'))) all += ".0";
    return all;
}

bool ParseSettingsEdit(const QString& text, double& v) {
    bool ok = false;
    // QString's own conversion is the C form: a decimal point, no group separators.
    const double d = text.toDouble(&ok);
    // On a refused or non-finite value v is left unchanged, so the caller applies nothing.
    if (!ok || !std::isfinite(d)) return false;
    v = d;
    return true;
}

TSettingsDialog::TSettingsDialog(QWidget* owner) : QDialog(owner) {
    // A public std::function, so it can be replaced to answer without showing the file dialog.
    AskPdfFileName = [this] { return AskPdfFileByDialog(); };
    FormCreate();
}

TSettingsDialog::~TSettingsDialog() {
    // The preview shows one of the dialog's targets: it goes first.
    delete fST;
    fST = nullptr;
}

void TSettingsDialog::FormCreate() {
    setWindowTitle(QString::fromUtf8("Настройка мишени"));
    QFont font("Tahoma");
    font.setPixelSize(12);
    setFont(font);
    // Default-constructed here; SetTargets later copies the caller's geometry onto them.
    fT8 = std::make_unique<TTraining8Target>();
    fTS = std::make_unique<TTrainingFrame>();
    // Created before the controls, because Layout places every control to the right of the
    // preview.
    fST = new TSimpleTarget(this);
    fST->setGeometry(QRect(QPoint(Gap, Gap), PreviewSize));
    fST->SetTarget(fT8.get());
    CreateControls();
    Layout();
}

void TSettingsDialog::CreateControls() {
    rgType = new QGroupBox(QString::fromUtf8("Тип мишени"), this);
    auto* items = new QVBoxLayout(rgType);
    auto* group = new QButtonGroup(rgType);
    const char* captions[2] = {"\"Восьмёрка\"", "\"Квадрат\""};
    for (int i = 0; i < 2; ++i) {
        rgTypeItems[i] = new QRadioButton(QString::fromUtf8(captions[i]), rgType);
        items->addWidget(rgTypeItems[i]);
        group->addButton(rgTypeItems[i], i);
    }
    // Only a click by the user runs the handler, not setting the index.
    connect(group, &QButtonGroup::idClicked, this, &TSettingsDialog::rgTypeClick);

    // The square's rows are created like the others; Layout puts them over the figure eight's
    // rows, and SelectTargetType shows one set or the other.
    CreateRow(lBase, "Ширина:", edtBase, udBase, &TSettingsDialog::edtBaseChange,
              &TSettingsDialog::udBaseChangingEx);
    CreateRow(lRadius, "Радиус:", edtRadius, udRadius, &TSettingsDialog::edtRadiusChange,
              &TSettingsDialog::udRadiusChangingEx);
    CreateRow(lThickness, "Толщина:", edtThickness, udThickness,
              &TSettingsDialog::edtThicknessChange, &TSettingsDialog::udThicknessChangingEx);
    CreateRow(lSThickness, "Толщина:", edtSThickness, udSThickness,
              &TSettingsDialog::edtSThicknessChange, &TSettingsDialog::udSThicknessChangingEx);
    CreateRow(lSBorder, "Поля:", edtSBorder, udSBorder, &TSettingsDialog::edtSBorderChange,
              &TSettingsDialog::udSBorderChangingEx);

    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnPrint = new QPushButton(QString::fromUtf8("Печать"), this);
    // Not auto-default, so Enter still presses OK even while Print has focus.
    btnPrint->setAutoDefault(false);
    connect(btnPrint, &QPushButton::clicked, this, &TSettingsDialog::btnPrintClick);
    for (QPushButton* b : {btnOk, btnCancel, btnPrint})
        b->resize(ButtonSize);
}

void TSettingsDialog::CreateRow(QLabel*& label, const char* caption, QLineEdit*& edit,
                                TUpDown*& upDown, TChange change, TChangingEx changing) {
    label = new QLabel(QString::fromUtf8(caption), this);
    label->adjustSize();
    edit = new QLineEdit(QStringLiteral("0"), this);
    edit->resize(EditWidth, edit->sizeHint().height());
    // textChanged fires on each keystroke and on setText, so every text that parses is applied at
    // once; text that does not parse leaves the target as it is.
    connect(edit, &QLineEdit::textChanged, this, change);
    upDown = new TUpDown(this);
    // Forwards the up-down's callback to this row's member-function handler.
    upDown->OnChangingEx = [this, changing](TUpDown* sender, bool& allow, int value,
                                            TUpDownDirection direction) {
        (this->*changing)(sender, allow, value, direction);
    };
}

void TSettingsDialog::LayoutRow(QLabel* label, QLineEdit* edit, TUpDown* upDown, int left, int& row,
                                int& max) {
    // The label goes to left first, so RightOf(label) puts the edit 4 px after it; the later move
    // centres the label vertically on the edit.
    label->move(left, label->y());
    edit->move(RightOf(label) + 4, row);
    label->move(left, edit->y() + (edit->height() - label->height()) / 2);
    // The up-down sits flush against the edit's right side and takes the edit's height.
    upDown->setGeometry(RightOf(edit), edit->y(), upDown->width(), edit->height());
    row += edit->height() + Gap;
    max = std::max(max, RightOf(upDown) + Gap);
}

void TSettingsDialog::Layout() {
    // The preview spans 16 to 272, so the controls start at 272 + 16 = 288.
    const int left = RightOf(fST) + Gap;
    int max = 0;
    rgType->adjustSize();
    rgType->setGeometry(left, Gap, GroupWidth, rgType->height());
    int rowA = BottomOf(rgType) + Gap;
    int rowB = rowA;
    // The square's two rows lie where the figure eight's first two rows lie.
    LayoutRow(lBase, edtBase, udBase, left, rowA, max);
    LayoutRow(lSThickness, edtSThickness, udSThickness, left, rowB, max);
    // rowB is reset to rowA, which is now below the base row, so the border row shares the radius
    // row's height.
    rowB = rowA;
    LayoutRow(lRadius, edtRadius, udRadius, left, rowA, max);
    LayoutRow(lSBorder, edtSBorder, udSBorder, left, rowB, max);
    LayoutRow(lThickness, edtThickness, udThickness, left, rowA, max);
    // OK and Cancel go under the thickness row, and Print one row further down.
    btnOk->move(left, rowA);
    btnCancel->move(RightOf(btnOk) + Gap, rowA);
    rowA += btnOk->height() + Gap;
    btnPrint->move(left, rowA);
    // The height is the taller of the control column and the preview; the width is the widest row
    // end plus a gap.
    setFixedSize(max, std::max(rowA + btnPrint->height() + Gap, BottomOf(fST) + Gap));
}

void TSettingsDialog::SetTargets(const TBaseTarget* T, const TTraining8Target& T8,
                                 const TTrainingFrame& TS) {
    // Each geometry goes over as a whole: one setter at a time could pass through an
    // impossible figure or refuse a value that only fits with the next one.
    fT8->SetGeometry(T8.Base(), T8.Radius(), T8.Thickness());
    fTS->SetGeometry(TS.Thickness(), TS.Border());
    PreviewTarget(fT8.get());
    // Writing an edit runs its change handler, which applies the same value again.
    edtBase->setText(SettingsEditText(fT8->Base()));
    edtRadius->setText(SettingsEditText(fT8->Radius()));
    edtThickness->setText(SettingsEditText(fT8->Thickness()));
    edtSThickness->setText(SettingsEditText(fTS->Thickness()));
    edtSBorder->setText(SettingsEditText(fTS->Border()));
    // Index 1 only when T is the square and not also the figure eight; a null T or any other
    // target selects the figure eight.
    SelectTargetType(
        T == static_cast<const TBaseTarget*>(&TS) && T != static_cast<const TBaseTarget*>(&T8) ? 1
                                                                                               : 0);
}

bool TSettingsDialog::Execute() {
    // Centres on the parent's screen, otherwise on the primary screen; with no screen at all the
    // dialog keeps its position.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
    return exec() == QDialog::Accepted;
}

int TSettingsDialog::TypeIndex() const {
    for (int i = 0; i < 2; ++i)
        if (rgTypeItems[i]->isChecked()) return i;
    // -1 when neither button is checked, as after SetItemIndex with an index other than 0 or 1.
    return -1;
}

void TSettingsDialog::SetItemIndex(int Index) {
    // An exclusive group cannot show no choice: lift the rule while clearing.
    QButtonGroup* group = rgTypeItems[0]->group();
    group->setExclusive(false);
    // Any index other than 0 or 1 leaves both buttons unchecked.
    for (int i = 0; i < 2; ++i)
        rgTypeItems[i]->setChecked(i == Index);
    group->setExclusive(true);
}

void TSettingsDialog::SelectTargetType(int Index) {
    SetItemIndex(Index);
    // With an index out of range the preview and the row visibility stay as they were.
    if (Index != 0 && Index != 1) return;
    const bool figure8 = Index == 0;
    PreviewTarget(figure8 ? static_cast<TBaseTarget*>(fT8.get()) : fTS.get());
    SetVisible({lBase, edtBase, udBase, lRadius, edtRadius, udRadius, lThickness, edtThickness,
                udThickness},
               figure8);
    SetVisible({lSThickness, edtSThickness, udSThickness, lSBorder, edtSBorder, udSBorder},
               !figure8);
}

// Index is the button id given in CreateControls: 0 for the figure eight, 1 for the square.
void TSettingsDialog::rgTypeClick(int Index) {
    SelectTargetType(Index);
}

void TSettingsDialog::PreviewTarget(TBaseTarget* T) {
    fST->SetTarget(T);
}

void TSettingsDialog::WriteEdit(QLineEdit* edit, double value) {
    // Signals are blocked only for this write, so the Apply that called it is not entered again
    // with the rounded text.
    const QSignalBlocker quiet(edit);
    edit->setText(SettingsEditText(value));
}

// Each Apply tests the value against the other values first; the target's own
// setter then keeps its stricter rule, so a value at the limit changes nothing.
void TSettingsDialog::ApplyBase(bool UpdateEdit, double Value) {
    // Written as !(Value > 0) so that NaN is refused too.
    if (!(Value > 0)) return;
    // Base 50 to 30: the radius 20 is more than 15, so the radius first drops to 15 (and the
    // thickness too if it were above 15), and only then does the base change. Radius <= Base/2
    // holds at every step.
    if (Value / 2 < fT8->Radius()) ApplyRadius(true, Value / 2);
    fT8->SetBase(Value);
    PreviewTarget(fT8.get());
    if (UpdateEdit) WriteEdit(edtBase, fT8->Base());
}

void TSettingsDialog::ApplyRadius(bool UpdateEdit, double Value) {
    // The bound is half the current base: with base 50, the radius may reach at most 25.
    if (!(Value > 0 && Value <= fT8->Base() / 2)) return;
    // A radius below the thickness first cuts the thickness to it: radius 5 with thickness 8 sets
    // the thickness to 5 first.
    if (Value < fT8->Thickness()) ApplyThickness(true, Value);
    fT8->SetRadius(Value);
    PreviewTarget(fT8.get());
    if (UpdateEdit) WriteEdit(edtRadius, fT8->Radius());
}

void TSettingsDialog::ApplyThickness(bool UpdateEdit, double Value) {
    if (!(Value > 0 && Value <= fT8->Radius())) return;
    fT8->SetThickness(Value);
    PreviewTarget(fT8.get());
    if (UpdateEdit) WriteEdit(edtThickness, fT8->Thickness());
}

void TSettingsDialog::ApplySquareThickness(bool UpdateEdit, double Value) {
    // Thickness plus border may not pass half the blank width; unlike the figure eight, a value
    // too large is refused rather than shrinking the other value.
    if (!(Value > 0 && Value <= fTS->BlankWidth() / 2 - fTS->Border())) return;
    fTS->SetThickness(Value);
    PreviewTarget(fTS.get());
    if (UpdateEdit) WriteEdit(edtSThickness, fTS->Thickness());
}

void TSettingsDialog::ApplySquareBorder(bool UpdateEdit, double Value) {
    if (!(Value > 0 && Value <= fTS->BlankWidth() / 2 - fTS->Thickness())) return;
    fTS->SetBorder(Value);
    PreviewTarget(fTS.get());
    if (UpdateEdit) WriteEdit(edtSBorder, fTS->Border());
}

void TSettingsDialog::EditChange(QLineEdit* edit, TApply apply) {
    double v = 0;
    // UpdateEdit is false, so the user's own text stays in the edit even when the setter stores a
    // different value.
    if (ParseSettingsEdit(edit->text(), v)) (this->*apply)(false, v);
}

void TSettingsDialog::Step(bool& AllowChange, TUpDownDirection Direction, TApply apply,
                           double current) {
    // Steps by 1 from the target's value, not from the up-down position. Radius 20 up calls
    // ApplyRadius(21), which is ignored while the base is below 42. updNone applies nothing.
    if (Direction == updUp)
        (this->*apply)(true, current + 1);
    else if (Direction == updDown)
        (this->*apply)(true, current - 1);
    AllowChange = false;
}

void TSettingsDialog::udBaseChangingEx(TUpDown*, bool& AllowChange, int,
                                       TUpDownDirection Direction) {
    Step(AllowChange, Direction, &TSettingsDialog::ApplyBase, fT8->Base());
}

void TSettingsDialog::udRadiusChangingEx(TUpDown*, bool& AllowChange, int,
                                         TUpDownDirection Direction) {
    Step(AllowChange, Direction, &TSettingsDialog::ApplyRadius, fT8->Radius());
}

void TSettingsDialog::udThicknessChangingEx(TUpDown*, bool& AllowChange, int,
                                            TUpDownDirection Direction) {
    Step(AllowChange, Direction, &TSettingsDialog::ApplyThickness, fT8->Thickness());
}

void TSettingsDialog::udSThicknessChangingEx(TUpDown*, bool& AllowChange, int,
                                             TUpDownDirection Direction) {
    Step(AllowChange, Direction, &TSettingsDialog::ApplySquareThickness, fTS->Thickness());
}

void TSettingsDialog::udSBorderChangingEx(TUpDown*, bool& AllowChange, int,
                                          TUpDownDirection Direction) {
    Step(AllowChange, Direction, &TSettingsDialog::ApplySquareBorder, fTS->Border());
}

QString TSettingsDialog::AskPdfFileByDialog() {
    QFileDialog dialog(this, QString::fromUtf8("Сохранить бланк мишени"), QDir::homePath(),
                       QString::fromUtf8("Документ PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QString::fromUtf8("Бланк мишени.pdf"));
    // Empty on cancel or when nothing is selected; the default suffix adds .pdf to a bare name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// With no printer configured the blank goes to a PDF file at true size.
void TSettingsDialog::btnPrintClick() {
    std::unique_ptr<TPrinter> printer = TPrinter::Default();
    if (!printer) {
        const QString file = AskPdfFileName();
        // An empty name cancels the print without a message.
        if (file.isEmpty()) return;
        printer = TPrinter::PdfFile(file);
    }
    // Prints the target the preview currently shows, with the dialog's unconfirmed values.
    if (!PrintTargetBlank(*fST->Target(), *printer))
        QMessageBox::critical(this, QString::fromUtf8("Печать"),
                              QString::fromUtf8("Бланк мишени не напечатан.\n") +
                                  printer->ErrorText());
}
