// The printed blank, looked at as paper: PDF files rendered by poppler and measured.
#include "app/PdfTools.h"
#include "app/PrintTargetBlank.h"
#include "app/TSettings.h"
#include "platform/TPrinter.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double MmPerInch = 25.4;

// A run of ink along one line of the rendered page, in mm from the blank's centre.
struct Run {
    double from, to;
};

// The page as paper: the blank's frame is the outermost ink. Its hairlines are one
// printer pixel wide; rendered with antialiasing, their centres are found to a
// fraction of a pixel from the grey they leave.
class Paper {
public:
    Paper(QImage image, int dpi, int printerDpi = 1200) : fImage(std::move(image)), fDpi(dpi) {
        int left = fImage.width(), right = -1, top = fImage.height(), bottom = -1;
        for (int y = 0; y < fImage.height(); ++y) {
            const uchar* line = fImage.constScanLine(y);
            for (int x = 0; x < fImage.width(); ++x)
                if (line[x] < 250) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        const double half = 0.5 * dpi / printerDpi; // half a hairline, in rendered pixels
        const QRect box(QPoint(left, top), QPoint(right, bottom));
        fFrame = QRectF(
            QPointF(LineCentre(box, left, false) - half, LineCentre(box, top, true) - half),
            QPointF(LineCentre(box, right, false) + half, LineCentre(box, bottom, true) + half));
    }

    double Mm(double px) const { return px * MmPerInch / fDpi; }
    double Px(double mm) const { return mm * fDpi / MmPerInch; }
    QRectF FrameMm() const {
        return QRectF(Mm(fFrame.left()), Mm(fFrame.top()), Mm(fFrame.width()), Mm(fFrame.height()));
    }
    double PageWidthMm() const { return Mm(fImage.width()); }
    double PageHeightMm() const { return Mm(fImage.height()); }

    // Dark runs along the paper line y = ymm (x = xmm for a column), inside the frame.
    std::vector<Run> Row(double ymm) const { return Runs(false, ymm); }
    std::vector<Run> Column(double xmm) const { return Runs(true, xmm); }

private:
    // Centre of the hairline next to pixel line `at` (a column, or a row with
    // horizontal), averaged along the middle half of the box.
    double LineCentre(const QRect& box, int at, bool horizontal) const {
        double sum = 0, weight = 0;
        const int from = horizontal ? box.left() : box.top();
        const int length = horizontal ? box.width() : box.height();
        for (int i = from + length / 4; i < from + 3 * length / 4; i += 3)
            for (int j = at - 2; j <= at + 2; ++j) {
                const int x = horizontal ? i : j, y = horizontal ? j : i;
                if (x < 0 || y < 0 || x >= fImage.width() || y >= fImage.height()) continue;
                const double dark = 255 - qGray(fImage.pixel(x, y));
                sum += dark * (j + 0.5);
                weight += dark;
            }
        return weight > 0 ? sum / weight : at + 0.5;
    }

    std::vector<Run> Runs(bool column, double at) const {
        const QPointF c = fFrame.center();
        const int fixed = column ? int(c.x() + Px(at)) : int(c.y() - Px(at));
        const int from = int(column ? fFrame.top() : fFrame.left()) + 3;
        const int to = int(column ? fFrame.bottom() : fFrame.right()) - 3;
        const double centre = column ? c.y() : c.x();
        std::vector<Run> runs;
        bool in = false;
        for (int i = from; i < to; ++i) {
            const int x = column ? fixed : i, y = column ? i : fixed;
            const bool dark = qGray(fImage.pixel(x, y)) < 128;
            // Paper y grows upwards: a column is read from the top, so it is turned.
            const double mm = column ? -Mm(i - centre) : Mm(i - centre);
            if (dark && !in) runs.push_back({mm, mm});
            if (dark) runs.back().to = column ? -Mm(i + 1 - centre) : Mm(i + 1 - centre);
            in = dark;
        }
        if (column)
            for (Run& r : runs)
                std::swap(r.from, r.to);
        std::sort(runs.begin(), runs.end(), [](Run a, Run b) { return a.from < b.from; });
        return runs;
    }

    QImage fImage;
    int fDpi;
    QRectF fFrame;
};

void ExpectRuns(const std::vector<Run>& got, const std::vector<Run>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].from, want[i].from, tol) << "run " << i;
        EXPECT_NEAR(got[i].to, want[i].to, tol) << "run " << i;
    }
}

class PrintTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftoppm, pdftotext) not installed";
    }

    QString Print(TBaseTarget& T, int dpi = 1200) {
        const QString path = dir.path() + QString("/blank-%1.pdf").arg(++fCount);
        const auto printer = TPrinter::PdfFile(path, dpi);
        EXPECT_TRUE(PrintTargetBlank(T, *printer)) << printer->ErrorText().toStdString();
        return path;
    }

private:
    int fCount = 0;
};

} // namespace

TEST(BlankLayout, At600Dpi) {
    // A4 at 600 dpi without margins: 4961 x 7016 pixels.
    const TBlankLayout l = BlankLayout(600, 600, 4961, 7016, 170, 170);
    EXPECT_EQ(l.Rect.Width(), 4016); // round(600 * 170 / 25.4) = round(4015.7)
    EXPECT_EQ(l.Rect.Height(), 4016);
    EXPECT_EQ(l.Rect.Left, (4961 - 4016) / 2);
    EXPECT_EQ(l.Rect.Top, (7016 - 4016) / 2);
    EXPECT_DOUBLE_EQ(l.ScaleX, 4016 / 170.0); // about 23.62 pixels per mm
    EXPECT_NEAR(l.ScaleY, 23.62, 0.005);
    EXPECT_EQ(l.MmX, 24); // the caption ends 24 pixels inside the edges
    EXPECT_EQ(l.MmY, 24);
    EXPECT_EQ(l.FontHeight, -50); // 6 pt
}

TEST(BlankLayout, EachAxisItsOwnResolutionAndSmallPagesCutBothSides) {
    const TBlankLayout l = BlankLayout(300, 600, 2480, 3000, 170, 170);
    EXPECT_EQ(l.Rect.Width(), 2008); // round(2007.87)
    EXPECT_EQ(l.Rect.Height(), 4016);
    EXPECT_EQ(l.MmX, 12);
    EXPECT_EQ(l.MmY, 24);
    // The page is lower than the blank: the shift is negative, cut equally (div
    // cuts towards zero: (3000 - 4016) / 2 = -508).
    EXPECT_EQ(l.Rect.Top, -508);
    EXPECT_EQ(3000 - l.Rect.Bottom, -508);
}

TEST(BlankCaption, TrainingTargetsAndOthers) {
    TTraining8Target t8;
    ASSERT_TRUE(t8.SetGeometry(50, 20, 8));
    EXPECT_EQ(BlankCaption(t8), QString::fromUtf8("ширина=50, радиус=20, толщина=8"));
    TTrainingFrame ts;
    EXPECT_EQ(BlankCaption(ts), QString::fromUtf8("толщина=25, поля=20"));
    ASSERT_TRUE(t8.SetGeometry(50, 20, 1.0 / 3));
    EXPECT_EQ(BlankCaption(t8),
              QString::fromUtf8("ширина=50, радиус=20, толщина=0.333333333333333"));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_TRUE(t8.SetGeometry(50, 20, 12.5));
    EXPECT_EQ(BlankCaption(t8), QString::fromUtf8("ширина=50, радиус=20, толщина=12,5"));
    QLocale::setDefault(saved);
}

TEST_F(PrintTest, DefaultFigureEightOnA4AtTrueSize) {
    TTraining8Target t8;
    ASSERT_TRUE(t8.SetGeometry(50, 20, 8));
    const QString pdf = Print(t8);
    const QString info = PdfInfo(pdf);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    EXPECT_TRUE(
        info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts")))
        << info.toStdString(); // A4, portrait
    EXPECT_TRUE(info.contains(QRegularExpression(QString::fromUtf8("Title:\\s+Бланк мишени"))));
    EXPECT_EQ(PdfText(pdf), QString::fromUtf8("ширина=50, радиус=20, толщина=8"));

    const Paper paper(RenderGray(pdf, 300), 300);
    const QRectF frame = paper.FrameMm();
    std::printf("blank measured at 300 dpi: %.3f x %.3f mm\n", frame.width(), frame.height());
    EXPECT_NEAR(frame.width(), 170, 0.2);
    EXPECT_NEAR(frame.height(), 170, 0.2);
    // Centred on the sheet.
    EXPECT_NEAR(frame.left(), paper.PageWidthMm() - frame.right(), 0.3);
    EXPECT_NEAR(frame.top(), paper.PageHeightMm() - frame.bottom(), 0.3);
}

TEST_F(PrintTest, FigureEightBandsMeasureItsGeometry) {
    // Base 60, Radius 22, Thickness 6: along the axis the rings' lines lie at
    // 30 + 22 -+ 6 mm, the crossing strokes meet the axis at +-(6 / 22) * 30 mm;
    // straight across a ring's centre the line lies at 22 -+ 6 mm.
    TTraining8Target t8;
    ASSERT_TRUE(t8.SetGeometry(60, 22, 6));
    t8.SetRotate(true); // the paper shows it lying whatever the screen does
    const Paper paper(RenderGray(Print(t8), 300), 300);
    EXPECT_TRUE(t8.Rotate()); // given back as it was
    const double x0 = 6.0 / 22 * 30;
    ExpectRuns(paper.Row(0), {{-58, -46}, {-x0, x0}, {46, 58}}, 0.2);
    ExpectRuns(paper.Column(30), {{-28, -16}, {16, 28}}, 0.2);
    ExpectRuns(paper.Column(-30), {{-28, -16}, {16, 28}}, 0.2);
}

TEST_F(PrintTest, CaptionSitsOneMillimetreInsideTheLowerRightCorner) {
    TTrainingFrame ts;
    const QString pdf = Print(ts);
    const Paper paper(RenderGray(pdf, 300), 300);
    const QRectF frame = paper.FrameMm();
    // Word boxes in points from the top of the page.
    const QString html = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}));
    QRegularExpression word(
        "xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<");
    double right = 0, bottom = 0, height = 0;
    QString text;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        right = std::max(right, w.captured(3).toDouble() * MmPerInch / 72);
        bottom = std::max(bottom, w.captured(4).toDouble() * MmPerInch / 72);
        height = (w.captured(4).toDouble() - w.captured(2).toDouble()) * MmPerInch / 72;
        text += w.captured(5) + " ";
    }
    EXPECT_EQ(text.simplified(), QString::fromUtf8("толщина=25, поля=20"));
    EXPECT_NEAR(frame.right() - right, 1.0, 0.3);
    EXPECT_NEAR(frame.bottom() - bottom, 1.0, 0.3);
    EXPECT_NEAR(height / MmPerInch * 72, 6 * 1.15, 1.5); // a 6-point line
}

TEST_F(PrintTest, At600DpiTheBlankIs4016Pixels) {
    TTraining8Target t8;
    const Paper paper(RenderGray(Print(t8, 600), 600), 600, 600);
    std::printf("blank measured at 600 dpi: %.2f x %.2f pixels\n",
                paper.Px(paper.FrameMm().width()), paper.Px(paper.FrameMm().height()));
    EXPECT_NEAR(paper.Px(paper.FrameMm().width()), 4016, 0.5);
    EXPECT_NEAR(paper.Px(paper.FrameMm().height()), 4016, 0.5);
}

TEST_F(PrintTest, FractionalGeometryUnderRussianLocalePrintsADecimalComma) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TTraining8Target t8;
    ASSERT_TRUE(t8.SetGeometry(50, 20, 12.5));
    const QString pdf = Print(t8);
    QLocale::setDefault(saved);
    EXPECT_EQ(PdfText(pdf), QString::fromUtf8("ширина=50, радиус=20, толщина=12,5"));
}

TEST_F(PrintTest, AFileThatCannotBeWrittenFails) {
    TTrainingFrame ts;
    const auto printer = TPrinter::PdfFile("/proc/zr8-blank.pdf");
    EXPECT_FALSE(PrintTargetBlank(ts, *printer));
    EXPECT_TRUE(printer->ErrorText().contains(QString::fromUtf8("Не удалось")));
}

// --- zr8 --print-blank, run as a user runs it: no display at all

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

Outcome RunZr8(const QStringList& args, const QString& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(v);
    env.insert("XDG_CONFIG_HOME", config);
    QProcess zr8;
    zr8.setProcessEnvironment(env);
    zr8.start(qEnvironmentVariable("ZR8_BINARY_DIR") + "/app/zr8", args);
    Outcome o;
    if (!zr8.waitForFinished(60000)) {
        zr8.kill();
        zr8.waitForFinished();
        return o;
    }
    o.exitCode = zr8.exitStatus() == QProcess::NormalExit ? zr8.exitCode() : -1;
    o.out = QString::fromUtf8(zr8.readAllStandardOutput());
    o.err = QString::fromUtf8(zr8.readAllStandardError());
    return o;
}

QStringList Listing(const QString& path) {
    QStringList all;
    for (const QFileInfo& f :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        all << f.fileName() + " " + QString::number(f.size()) + " " +
                   f.lastModified().toString(Qt::ISODateWithMs);
    return all;
}

} // namespace

TEST_F(PrintTest, CommandLinePrintsTheChosenTargetWithoutADisplay) {
    const QString config = dir.path() + "/config";
    const QString store = config + "/Orvan/Zr8.reg";
    ASSERT_TRUE(QDir().mkpath(config + "/Orvan"));
    {
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(TSettings::Key, true));
        reg.WriteFloat("SquareThickness", 70); // fits only with its border
        reg.WriteFloat("SquareBorder", 5);
        reg.WriteInteger("TargetType", 1);
    }
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QStringList listing = Listing(config + "/Orvan");

    const QString pdf = dir.path() + "/square.pdf";
    const Outcome o = RunZr8({"--print-blank", pdf}, config);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(PdfText(pdf), QString::fromUtf8("толщина=70, поля=5"));
    const Paper paper(RenderGray(pdf, 300), 300);
    EXPECT_NEAR(paper.FrameMm().width(), 170, 0.2);
    // The frame's outer edge 5 mm inside the blank, 70 mm wide.
    ExpectRuns(paper.Row(0), {{-80, -10}, {10, 80}}, 0.2);

    // The settings were only read.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(Listing(config + "/Orvan"), listing);

    // Without any settings: the default figure eight.
    const QString empty = dir.path() + "/empty";
    const QString pdf8 = dir.path() + "/eight.pdf";
    EXPECT_EQ(RunZr8({"--print-blank=" + pdf8}, empty).exitCode, 0);
    EXPECT_EQ(PdfText(pdf8), QString::fromUtf8("ширина=50, радиус=20, толщина=8"));
    EXPECT_FALSE(QFileInfo::exists(empty)); // nothing written, not even the folder
}

TEST_F(PrintTest, CommandLineErrors) {
    const QString config = dir.path() + "/config";
    Outcome o = RunZr8({"--print-blank", "/proc/zr8-blank.pdf"}, config);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("/proc/zr8-blank.pdf")) << o.err.toStdString();

    o = RunZr8({"--print-blank"}, config);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains("'--print-blank' needs a value: FILE.pdf")) << o.err.toStdString();

    o = RunZr8({"--frobnicate"}, config);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains("unknown option '--frobnicate'")) << o.err.toStdString();

    o = RunZr8({"--help"}, config);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(o.out.contains(QRegularExpression("\\n  --help +\\S[^\\n]*\\n")))
        << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QRegularExpression("\\n  --print-blank FILE\\.pdf +\\S[^\\n]*\\n")));

    // Qt's own options still reach Qt.
    const QString pdf = dir.path() + "/qt.pdf";
    o = RunZr8({"-platform", "offscreen", "--print-blank", pdf, "-reverse"}, config);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(PrintTest, CommandLinePrintsATargetByItsTag) {
    const QString config = dir.path() + "/config";
    ASSERT_TRUE(QDir().mkpath(config + "/Orvan"));
    {
        TRegistry reg(config + "/Orvan/Zr8.reg");
        ASSERT_TRUE(reg.OpenKey(TSettings::Key, true));
        reg.WriteFloat("Base", 60);
        reg.WriteFloat("Radius", 25);
        reg.WriteFloat("Thickness", 10);
        reg.WriteFloat("SquareThickness", 70);
        reg.WriteFloat("SquareBorder", 5);
        reg.WriteInteger("TargetType", 0);
    }
    struct Case {
        const char* tag;
        double blank;     // the frame's side, mm
        const char* text; // the caption; a sport target has its ring numbers, no caption
        bool inkAtCentre; // ink within 5 mm of the aiming point (a sport target's black)
    } cases[] = {
        {"ap10", 170, nullptr, true},
        {"AR10", 80, nullptr, true},
        // The stored geometries, not the classes' defaults.
        {"TRAINING8", 170, "ширина=60, радиус=25, толщина=10", true},
        {"square", 170, "толщина=70, поля=5", false},
    };
    for (const Case& c : cases) {
        const QString pdf = dir.path() + "/" + c.tag + ".pdf";
        const Outcome o = RunZr8({"--print-blank", pdf, "--target", c.tag}, config);
        ASSERT_EQ(o.exitCode, 0) << c.tag << ": " << o.err.toStdString();
        if (c.text)
            EXPECT_EQ(PdfText(pdf), QString::fromUtf8(c.text)) << c.tag;
        else
            EXPECT_FALSE(PdfText(pdf).contains('=')) << c.tag;
        const Paper paper(RenderGray(pdf, 300), 300);
        EXPECT_NEAR(paper.FrameMm().width(), c.blank, 0.2) << c.tag;
        EXPECT_NEAR(paper.FrameMm().height(), c.blank, 0.2) << c.tag;
        const auto row = paper.Row(0);
        const bool inkAtCentre =
            std::any_of(row.begin(), row.end(), [](auto r) { return 5 > r.from && r.to > -5; });
        EXPECT_EQ(inkAtCentre, c.inkAtCentre) << c.tag;
    }
    // The stored figure eight: its lines at 30 + 25 -+ 10 mm along the axis, the
    // crossing strokes at +-(10 / 25) * 30 mm.
    const Paper eight(RenderGray(dir.path() + "/TRAINING8.pdf", 300), 300);
    ExpectRuns(eight.Row(0), {{-65, -45}, {-12, 12}, {45, 65}}, 0.2);

    // The SVG target, added to the registry at start.
    const QString svg = dir.path() + "/interpol.pdf";
    Outcome o = RunZr8({"--print-blank", svg, "--target", "INTERPOL1"}, config);
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QImage page = RenderGray(svg, 100);
    int ink = 0;
    for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4)
            ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 100);

    // A face larger than the page is cut equally at both sides: the light disc of its
    // inner rings (244 mm across) reaches both side edges at mid-height and lies
    // centred between the top and the bottom.
    const QString fita = dir.path() + "/fita.pdf";
    o = RunZr8({"--print-blank", fita, "--target", "FITA122"}, config);
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QImage face = RenderGray(fita, 50);
    const auto light = [&](int x, int y) { return qGray(face.pixel(x, y)) >= 128; };
    const int mid = face.height() / 2;
    EXPECT_TRUE(light(1, mid) && light(face.width() - 2, mid));
    EXPECT_FALSE(light(1, 1) || light(face.width() - 2, face.height() - 2));
    int top = 0, bottom = face.height() - 1;
    while (top < mid && !light(face.width() / 2, top))
        ++top;
    while (bottom > mid && !light(face.width() / 2, bottom))
        --bottom;
    EXPECT_NEAR((top + bottom) / 2.0, (face.height() - 1) / 2.0, 1.5);
    EXPECT_NEAR((bottom - top) * MmPerInch / 50, 244, 3);

    o = RunZr8({"--print-blank", dir.path() + "/none.pdf", "--target", "AP11"}, config);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains("unknown target 'AP11'")) << o.err.toStdString();
    for (const char* tag : {"AP10", "TRAINING8", "FITA40", "INTERPOL1", "SQUARE"})
        EXPECT_TRUE(o.err.contains(tag)) << tag << " not in " << o.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/none.pdf"));
}
