#pragma once
#include "app/TUpDown.h"

#include <QDialog>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TBaseTarget;
class TSimpleTarget;
class TTraining8Target;
class TTrainingFrame;

// "Настройка мишени": chooses the training target and edits its geometry on the
// dialog's own copies of both training targets, with a live preview, and prints
// the previewed target's paper blank. The caller copies the values back after OK.
class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsDialog(QWidget* owner = nullptr);
    ~TSettingsDialog() override;

    // T is the target the caller shows; T8 and TS are its training targets.
    void SetTargets(const TBaseTarget* T, const TTraining8Target& T8, const TTrainingFrame& TS);
    // Shows the dialog modally, centred on the screen; true when closed with OK.
    bool Execute();

    // What the caller reads after OK.
    const TTraining8Target& Figure8() const { return *fT8; }
    const TTrainingFrame& Square() const { return *fTS; }
    // 0 the figure eight, 1 the square frame, -1 none.
    int TypeIndex() const;
    TSimpleTarget* Preview() const { return fST; }

    // Asks where to write the PDF when no printer is configured (the standard file
    // dialog); an empty name cancels the print.
    std::function<QString()> AskPdfFileName;

    QLabel* lBase = nullptr;
    QLabel* lRadius = nullptr;
    QLabel* lThickness = nullptr;
    QLabel* lSThickness = nullptr;
    QLabel* lSBorder = nullptr;
    QLineEdit* edtBase = nullptr;
    QLineEdit* edtRadius = nullptr;
    QLineEdit* edtThickness = nullptr;
    QLineEdit* edtSThickness = nullptr;
    QLineEdit* edtSBorder = nullptr;
    TUpDown* udBase = nullptr;
    TUpDown* udRadius = nullptr;
    TUpDown* udThickness = nullptr;
    TUpDown* udSThickness = nullptr;
    TUpDown* udSBorder = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPrint = nullptr;
    QGroupBox* rgType = nullptr;
    QRadioButton* rgTypeItems[2] = {nullptr, nullptr};

private:
    using TApply = void (TSettingsDialog::*)(bool UpdateEdit, double Value);
    using TChange = void (TSettingsDialog::*)();
    using TChangingEx = void (TSettingsDialog::*)(TUpDown* Sender, bool& AllowChange, int NewValue,
                                                  TUpDownDirection Direction);

    void FormCreate();
    void CreateControls();
    void CreateRow(QLabel*& label, const char* caption, QLineEdit*& edit, TUpDown*& upDown,
                   TChange change, TChangingEx changing);
    // Label, edit and up-down in one row from left; row moves below it, max
    // becomes at least the row's right end plus the gap.
    static void LayoutRow(QLabel* label, QLineEdit* edit, TUpDown* upDown, int left, int& row,
                          int& max);
    void Layout();

    void SelectTargetType(int Index);
    void SetItemIndex(int Index);

    void ApplyBase(bool UpdateEdit, double Value);
    void ApplyRadius(bool UpdateEdit, double Value);
    void ApplyThickness(bool UpdateEdit, double Value);
    void ApplySquareThickness(bool UpdateEdit, double Value);
    void ApplySquareBorder(bool UpdateEdit, double Value);
    // Shows the value in the edit without running its change handler.
    static void WriteEdit(QLineEdit* edit, double value);

    void edtBaseChange() { EditChange(edtBase, &TSettingsDialog::ApplyBase); }
    void edtRadiusChange() { EditChange(edtRadius, &TSettingsDialog::ApplyRadius); }
    void edtThicknessChange() { EditChange(edtThickness, &TSettingsDialog::ApplyThickness); }
    void edtSThicknessChange() {
        EditChange(edtSThickness, &TSettingsDialog::ApplySquareThickness);
    }
    void edtSBorderChange() { EditChange(edtSBorder, &TSettingsDialog::ApplySquareBorder); }
    void EditChange(QLineEdit* edit, TApply apply);

    void udBaseChangingEx(TUpDown*, bool& AllowChange, int, TUpDownDirection Direction);
    void udRadiusChangingEx(TUpDown*, bool& AllowChange, int, TUpDownDirection Direction);
    void udThicknessChangingEx(TUpDown*, bool& AllowChange, int, TUpDownDirection Direction);
    void udSThicknessChangingEx(TUpDown*, bool& AllowChange, int, TUpDownDirection Direction);
    void udSBorderChangingEx(TUpDown*, bool& AllowChange, int, TUpDownDirection Direction);
    // current + 1 or - 1 by direction; the up-down itself never moves.
    void Step(bool& AllowChange, TUpDownDirection Direction, TApply apply, double current);

    void rgTypeClick(int Index);
    void btnPrintClick();
    QString AskPdfFileByDialog();

    void PreviewTarget(TBaseTarget* T);

    std::unique_ptr<TTraining8Target> fT8;
    std::unique_ptr<TTrainingFrame> fTS;
    TSimpleTarget* fST = nullptr;
};

// The text an edit shows for a value: fixed with one decimal (50 gives 50.0), or
// every digit a value needs when one decimal would not read back as the same value.
QString SettingsEditText(double v);
// The edits' number form: a real with a decimal point and nothing else ("12,5" and
// "" are not numbers); false also for values that are not finite.
bool ParseSettingsEdit(const QString& text, double& v);
