// The settings dialog driven as a user drives it: keys into the edits, clicks on
// the arrows, the radio group and the buttons.
#include "app/PdfTools.h"
#include "app/TForm1.h"
#include "app/TSettingsDialog.h"
#include "platform/TCanvas.h"
#include "platform/TPrinter.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "view/TSimpleTarget.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

TColor PreviewPixel(TSimpleTarget* preview, double xmm, double ymm) {
    const TPoint p = preview->ToPixel(xmm, ymm);
    return FromQColor(QColor::fromRgb(preview->ScreenImage().pixel(p.x, p.y)));
}

// Selects the edit's text and types over it, one key at a time. Every text on the
// way is applied as it appears ("7" on the way to "70"), as a user's typing is.
void Retype(QLineEdit* edit, const char* text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Replaces the first digit: "50.0" becomes "0.0" (no value: ignored), then "30.0".
void ReplaceFirstDigit(QLineEdit* edit, char digit) {
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, digit);
}

// Runs act on the next modal widget of type W once it is up, from inside its exec().
template <typename W> void WhenModal(std::function<void(W*)> act) {
    // The poll holds itself only weakly; the pending timer keeps it alive.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, weak = std::weak_ptr(poll)](int tries) {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            act(w);
            return;
        }
        if (tries > 0) QTimer::singleShot(10, [self = weak.lock(), tries] { (*self)(tries - 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(500); });
}

struct Geometry {
    double base, radius, thickness, sThickness, border;
};

void ExpectGeometry(const TSettingsDialog& d, const Geometry& g) {
    EXPECT_EQ(d.Figure8().Base(), g.base);
    EXPECT_EQ(d.Figure8().Radius(), g.radius);
    EXPECT_EQ(d.Figure8().Thickness(), g.thickness);
    EXPECT_EQ(d.Square().Thickness(), g.sThickness);
    EXPECT_EQ(d.Square().Border(), g.border);
}

class SettingsDialogTest : public ::testing::Test {
protected:
    TTraining8Target t8;
    TTrainingFrame ts;
    TSettingsDialog dialog;

    void SetUp() override {
        ASSERT_TRUE(t8.SetGeometry(50, 20, 8));
        dialog.SetTargets(&t8, t8, ts);
        dialog.show(); // the preview gets its size
    }
};

int Right(const QWidget* w) {
    return w->x() + w->width();
}
int Bottom(const QWidget* w) {
    return w->y() + w->height();
}

} // namespace

TEST(SettingsDialog, ControlsAndLayout) {
    TSettingsDialog d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройка мишени"));
    EXPECT_EQ(d.font().pixelSize(), 12);
    EXPECT_EQ(d.edtBase->text(), "0");
    EXPECT_EQ(d.Preview()->geometry(), QRect(16, 16, 256, 256));
    EXPECT_EQ(d.rgType->title(), QString::fromUtf8("Тип мишени"));
    EXPECT_EQ(d.rgTypeItems[0]->text(), QString::fromUtf8("\"Восьмёрка\""));
    EXPECT_EQ(d.rgTypeItems[1]->text(), QString::fromUtf8("\"Квадрат\""));
    EXPECT_EQ(d.btnOk->text(), "OK");
    EXPECT_TRUE(d.btnOk->isDefault());
    EXPECT_EQ(d.btnCancel->text(), QString::fromUtf8("Отмена"));
    EXPECT_EQ(d.btnPrint->text(), QString::fromUtf8("Печать"));

    const int left = 16 + 256 + 16;
    EXPECT_EQ(d.rgType->pos(), QPoint(left, 16));
    struct Row {
        QLabel* l;
        QLineEdit* e;
        TUpDown* u;
        const char* caption;
    } rows[] = {{d.lBase, d.edtBase, d.udBase, "Ширина:"},
                {d.lRadius, d.edtRadius, d.udRadius, "Радиус:"},
                {d.lThickness, d.edtThickness, d.udThickness, "Толщина:"},
                {d.lSThickness, d.edtSThickness, d.udSThickness, "Толщина:"},
                {d.lSBorder, d.edtSBorder, d.udSBorder, "Поля:"}};
    int row = Bottom(d.rgType) + 16;
    for (int i = 0; i < 5; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.l->text(), QString::fromUtf8(r.caption));
        if (i == 3) row = Bottom(d.rgType) + 16; // the square's rows start again at the top
        EXPECT_EQ(r.e->y(), row);
        EXPECT_EQ(r.l->x(), left);
        EXPECT_EQ(r.e->x(), Right(r.l) + 4);
        EXPECT_EQ(r.l->y(), r.e->y() + (r.e->height() - r.l->height()) / 2);
        EXPECT_EQ(r.u->geometry(), QRect(Right(r.e), r.e->y(), r.u->width(), r.e->height()));
        row += r.e->height() + 16;
        EXPECT_LE(Right(r.u) + 16, d.width());
    }
    const int rowA = Bottom(d.edtThickness) + 16;
    EXPECT_EQ(d.btnOk->pos(), QPoint(left, rowA));
    EXPECT_EQ(d.btnCancel->pos(), QPoint(Right(d.btnOk) + 16, rowA));
    EXPECT_EQ(d.btnPrint->pos(), QPoint(left, rowA + d.btnOk->height() + 16));
    EXPECT_EQ(d.height(), std::max(Bottom(d.btnPrint) + 16, 16 + 256 + 16));
    // Whatever the font, nothing sticks out of the dialog.
    for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(d.rect().contains(w->geometry())) << w->metaObject()->className();
}

TEST_F(SettingsDialogTest, SetTargetsFillsTheEditsAndChoosesTheType) {
    EXPECT_EQ(dialog.edtBase->text(), "50.0");
    EXPECT_EQ(dialog.edtRadius->text(), "20.0");
    EXPECT_EQ(dialog.edtThickness->text(), "8.0");
    EXPECT_EQ(dialog.edtSThickness->text(), "25.0");
    EXPECT_EQ(dialog.edtSBorder->text(), "20.0");
    EXPECT_EQ(dialog.TypeIndex(), 0);
    EXPECT_EQ(dialog.Preview()->Target(), &dialog.Figure8());
    EXPECT_FALSE(dialog.edtBase->isHidden());
    EXPECT_TRUE(dialog.edtSBorder->isHidden());

    // The frame shown by the caller selects the frame; the copies are the dialog's own.
    TTrainingFrame frame;
    ASSERT_TRUE(frame.SetGeometry(70, 5)); // fits only together with the smaller border
    TSettingsDialog d;
    d.SetTargets(&frame, t8, frame);
    EXPECT_EQ(d.TypeIndex(), 1);
    EXPECT_EQ(d.Preview()->Target(), &d.Square());
    EXPECT_NE(&d.Square(), &frame);
    ExpectGeometry(d, {50, 20, 8, 70, 5});
    EXPECT_TRUE(d.lBase->isHidden());
    EXPECT_TRUE(d.udThickness->isHidden());
    EXPECT_FALSE(d.lSThickness->isHidden());
    EXPECT_FALSE(d.udSBorder->isHidden());
}

TEST_F(SettingsDialogTest, NarrowerBaseLowersTheRadiusAndWiderBaseLeavesIt) {
    ReplaceFirstDigit(dialog.edtBase, '3');
    EXPECT_EQ(dialog.edtBase->text(), "30.0");
    ExpectGeometry(dialog, {30, 15, 8, 25, 20});
    EXPECT_EQ(dialog.edtRadius->text(), "15.0");

    ReplaceFirstDigit(dialog.edtBase, '5');
    ExpectGeometry(dialog, {50, 15, 8, 25, 20});
    EXPECT_EQ(dialog.edtRadius->text(), "15.0");
}

TEST_F(SettingsDialogTest, SmallRadiusLowersTheThicknessFirstAndLeavesNoHole) {
    EXPECT_EQ(PreviewPixel(dialog.Preview(), 25, 0), dialog.Preview()->BkColor());
    Retype(dialog.edtRadius, "5");
    ExpectGeometry(dialog, {50, 5, 5, 25, 20});
    EXPECT_EQ(dialog.edtThickness->text(), "5.0");
    EXPECT_EQ(dialog.edtRadius->text(), "5");
    // The ring is now a disc: its centre is ink in the preview.
    EXPECT_EQ(PreviewPixel(dialog.Preview(), 25, 0), dialog.Preview()->FgColor());
    EXPECT_EQ(PreviewPixel(dialog.Preview(), 25, 12), dialog.Preview()->BkColor());
}

TEST_F(SettingsDialogTest, DecimalCommaChangesNothing) {
    Retype(dialog.edtSBorder, "12");
    ExpectGeometry(dialog, {50, 20, 8, 25, 12});
    const QImage before = dialog.Preview()->ScreenImage();
    QTest::keyClicks(dialog.edtSBorder, ",5");
    EXPECT_EQ(dialog.edtSBorder->text(), "12,5");
    ExpectGeometry(dialog, {50, 20, 8, 25, 12});
    EXPECT_EQ(dialog.Preview()->ScreenImage(), before);
    // Not a number at all, and a number that is not finite, likewise.
    for (const char* text : {"abc", "inf"}) {
        Retype(dialog.edtBase, text);
        ExpectGeometry(dialog, {50, 20, 8, 25, 12});
    }
}

TEST_F(SettingsDialogTest, ArrowsStepTheTargetsValue) {
    QTest::mouseClick(dialog.udBase->UpButton(), Qt::LeftButton);
    ExpectGeometry(dialog, {51, 20, 8, 25, 20});
    EXPECT_EQ(dialog.edtBase->text(), "51.0");
    EXPECT_EQ(dialog.udBase->Position(), 0); // the arrows never move themselves

    // Down to 39 cascades: the radius follows to half the base, in its edit too.
    ASSERT_TRUE(t8.SetGeometry(40, 20, 8));
    dialog.SetTargets(&t8, t8, ts);
    QTest::mouseClick(dialog.udBase->DownButton(), Qt::LeftButton);
    ExpectGeometry(dialog, {39, 19.5, 8, 25, 20});
    EXPECT_EQ(dialog.edtRadius->text(), "19.5");
    EXPECT_EQ(dialog.edtBase->text(), "39.0");
}

TEST_F(SettingsDialogTest, UpToTheRadiusIsAcceptedButTheFigureKeepsItsThickness) {
    ASSERT_TRUE(t8.SetGeometry(50, 20, 19));
    dialog.SetTargets(&t8, t8, ts);
    Retype(dialog.edtThickness, "19");
    QTest::mouseClick(dialog.udThickness->UpButton(), Qt::LeftButton);
    ExpectGeometry(dialog, {50, 20, 19, 25, 20});
    EXPECT_EQ(dialog.edtThickness->text(), "19.0"); // rewritten with the kept value
    // A value beyond the test leaves the edit as typed.
    QTest::keyClick(dialog.edtThickness, Qt::Key_Home);
    QTest::keyClick(dialog.edtThickness, '1');
    EXPECT_EQ(dialog.edtThickness->text(), "119.0");
    ExpectGeometry(dialog, {50, 20, 19, 25, 20});
}

TEST_F(SettingsDialogTest, FrameRowsAndTheirLimits) {
    QTest::mouseClick(dialog.rgTypeItems[1], Qt::LeftButton);
    EXPECT_EQ(dialog.TypeIndex(), 1);
    EXPECT_EQ(dialog.Preview()->Target(), &dialog.Square());
    EXPECT_TRUE(dialog.edtBase->isHidden());
    EXPECT_FALSE(dialog.edtSThickness->isHidden());

    QTest::keyClick(dialog.edtSThickness, Qt::Key_Home);
    QTest::keyClick(dialog.edtSThickness, '6'); // 625 is far beyond 85 - 20
    ExpectGeometry(dialog, {50, 20, 8, 25, 20});
    Retype(dialog.edtSBorder, "5");
    Retype(dialog.edtSThickness, "70");
    ExpectGeometry(dialog, {50, 20, 8, 70, 5});
    // Border 15 passes the test (85 - 70 = 15), but the frame keeps 14.
    Retype(dialog.edtSBorder, "14");
    QTest::mouseClick(dialog.udSBorder->UpButton(), Qt::LeftButton);
    ExpectGeometry(dialog, {50, 20, 8, 70, 14});
    EXPECT_EQ(dialog.edtSBorder->text(), "14.0");

    QTest::mouseClick(dialog.rgTypeItems[0], Qt::LeftButton);
    EXPECT_EQ(dialog.Preview()->Target(), &dialog.Figure8());
    EXPECT_FALSE(dialog.edtBase->isHidden());
    EXPECT_TRUE(dialog.edtSThickness->isHidden());
}

TEST(SettingsDialog, EditTextAndNumberForm) {
    EXPECT_EQ(SettingsEditText(50), "50.0");
    EXPECT_EQ(SettingsEditText(15), "15.0");
    EXPECT_EQ(SettingsEditText(19.5), "19.5");
    // One decimal would read back as another value: every digit is shown, so that
    // opening the dialog and pressing OK never changes a geometry.
    EXPECT_EQ(SettingsEditText(12.25), "12.25");
    EXPECT_EQ(SettingsEditText(0.1 + 0.2), "0.30000000000000004");
    double v = 0;
    EXPECT_TRUE(ParseSettingsEdit(" 12.5 ", v));
    EXPECT_EQ(v, 12.5);
    for (const char* bad : {"12,5", "", "1,000", "12.5mm", "nan", "inf", "1e999"})
        EXPECT_FALSE(ParseSettingsEdit(bad, v)) << bad;
}

TEST(SettingsDialog, AFinerGeometrySurvivesOpeningTheDialog) {
    TTraining8Target t8;
    ASSERT_TRUE(t8.SetGeometry(50.25, 20.125, 8.05));
    TTrainingFrame ts;
    TSettingsDialog d;
    d.SetTargets(&t8, t8, ts);
    ExpectGeometry(d, {50.25, 20.125, 8.05, 25, 20});
}

// --- the main window's side: copy back on OK, templates resent in every case

namespace {

class ShowSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/Zr8.reg"; }

    // Opens the dialog with the settings button, lets act work on it, then closes
    // it with OK or Cancel.
    void RunDialog(TForm1& form, std::function<void(TSettingsDialog*)> act, bool ok) {
        bool seen = false;
        WhenModal<TSettingsDialog>([&](TSettingsDialog* d) {
            seen = true;
            act(d);
            QTest::mouseClick(ok ? d->btnOk : d->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(form.btnSettings, Qt::LeftButton);
        ASSERT_TRUE(seen) << "the dialog did not open";
    }
};

} // namespace

TEST_F(ShowSettingsTest, CancelLeavesTheTargetsAndStillResendsTheTemplates) {
    TForm1 form(file());
    RunDialog(
        form,
        [&form](TSettingsDialog* d) {
            EXPECT_EQ(d->parentWidget(), &form);
            ReplaceFirstDigit(d->edtBase, '3');
            QTest::mouseClick(d->rgTypeItems[1], Qt::LeftButton);
        },
        false);
    EXPECT_EQ(form.Figure8()->Base(), 50);
    EXPECT_EQ(form.Figure8()->Radius(), 20);
    EXPECT_EQ(form.View()->Target(), form.Figure8());
    EXPECT_EQ(form.TemplateResends(), 1);
    EXPECT_TRUE(form.findChildren<TSettingsDialog*>().isEmpty()); // freed
}

TEST_F(ShowSettingsTest, OkCopiesEachGeometryAsAWhole) {
    {
        TForm1 form(file());
        // Base 30 against the old Radius 20 would be an impossible figure on the way.
        RunDialog(
            form, [](TSettingsDialog* d) { ReplaceFirstDigit(d->edtBase, '3'); }, true);
        EXPECT_EQ(form.Figure8()->Base(), 30);
        EXPECT_EQ(form.Figure8()->Radius(), 15);
        EXPECT_EQ(form.Figure8()->Thickness(), 8);
        EXPECT_EQ(form.View()->Target(), form.Figure8());
        EXPECT_EQ(form.TemplateResends(), 1);

        // Thickness 70 only fits with the new border 5.
        RunDialog(
            form,
            [](TSettingsDialog* d) {
                QTest::mouseClick(d->rgTypeItems[1], Qt::LeftButton);
                Retype(d->edtSBorder, "5");
                Retype(d->edtSThickness, "70");
            },
            true);
        EXPECT_EQ(form.Square()->Thickness(), 70);
        EXPECT_EQ(form.Square()->Border(), 5);
        EXPECT_EQ(form.View()->Target(), form.Square());
        EXPECT_EQ(form.TemplateResends(), 2);
        form.close();
    }
    // Both are what the program starts with next time.
    TForm1 again(file());
    EXPECT_EQ(again.Figure8()->Base(), 30);
    EXPECT_EQ(again.Figure8()->Radius(), 15);
    EXPECT_EQ(again.Square()->Thickness(), 70);
    EXPECT_EQ(again.Square()->Border(), 5);
    EXPECT_EQ(again.View()->Target(), again.Square());
}

// --- printing from the dialog when no printer is configured

namespace {

class DialogPrintTest : public SettingsDialogTest {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        if (TPrinter::Default())
            GTEST_SKIP() << "a printer is configured: this would print on paper";
        SettingsDialogTest::SetUp();
    }

    // Clicks "Печать" and answers the question for the file with path. (The
    // standard file dialog itself is left out: as root it can hang reading
    // /proc/kmsg while it looks at file types.)
    void PrintTo(const QString& path) {
        int asked = 0;
        dialog.AskPdfFileName = [&] {
            ++asked;
            return path;
        };
        QTest::mouseClick(dialog.btnPrint, Qt::LeftButton);
        EXPECT_EQ(asked, 1);
    }
};

} // namespace

TEST_F(DialogPrintTest, CancellingTheFileQuestionPrintsNothing) {
    PrintTo({});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(DialogPrintTest, WithoutAPrinterThePreviewedBlankGoesToAPdfFile) {
    QTest::mouseClick(dialog.rgTypeItems[1], Qt::LeftButton);
    const QString path = dir.path() + "/blank.pdf";
    PrintTo(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    EXPECT_EQ(PdfText(path), QString::fromUtf8("толщина=25, поля=20"));
}

TEST_F(DialogPrintTest, AFailedPrintSaysSoInRussianAndChangesNothing) {
    QString message;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    PrintTo(dir.path() + "/missing/blank.pdf"); // a folder that is not there
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Бланк мишени не напечатан.")))
        << message.toStdString();
    ExpectGeometry(dialog, {50, 20, 8, 25, 20});
    EXPECT_EQ(dialog.Preview()->Target(), &dialog.Figure8());
}
