/*
 * Prints one target blank on a printer page. BlankLayout turns the blank's millimetre size and the
 * printer's resolution into a centred pixel rectangle and per-axis scales. The target draws itself
 * into that rectangle, and BlankCaption adds its geometry in the lower right corner. TUnrotated
 * clears a figure eight's rotation only around the drawing call and restores it when it leaves
 * scope.
 */
#include "app/PrintTargetBlank.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TPrinter.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"

#include <QLocale>
#include <charconv>

namespace {

constexpr double MmPerInch = 25.4;
constexpr int32_t Figure8Type = 0x20001;
constexpr int32_t SquareFrameType = 0x20008;

// %g: up to 15 significant digits, no trailing zeros, the locale's separator.
QString FormatG(double v) {
    char buf[64];
    // Precision 15 in general form gives output like %g, so 12.5 becomes "12.5" and 20 becomes
    // "20". to_chars writes no terminator, so the length is taken from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    // In a locale with a comma separator, "12.5" becomes "12,5".
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Turns the figure eight back for the print and restores it afterwards: the
// paper always shows it lying.
class TUnrotated {
public:
    // For any target other than TTraining8Target the cast is null, and both the constructor and
    // the destructor do nothing.
    explicit TUnrotated(TBaseTarget& T) : f8(dynamic_cast<TTraining8Target*>(&T)) {
        if (!f8) return;
        // The old flag is saved before it is cleared so the destructor can put it back.
        fWas = f8->Rotate();
        f8->SetRotate(false);
    }
    ~TUnrotated() {
        if (f8) f8->SetRotate(fWas);
    }
    TUnrotated(const TUnrotated&) = delete;
    TUnrotated& operator=(const TUnrotated&) = delete;

private:
    TTraining8Target* f8;
    bool fWas = false;
};

} // namespace

TBlankLayout BlankLayout(int dpiX, int dpiY, int pageWidth, int pageHeight, double blankWidth,
                         double blankHeight) {
    TBlankLayout l;
    // Example: at 600 dpi a 170 mm blank is 600*170/25.4 = 4015.75, which rounds to 4016 px.
    const int32_t w = Round(dpiX * blankWidth / MmPerInch);
    const int32_t h = Round(dpiY * blankHeight / MmPerInch);
    // Integer division truncates, so an odd remainder leaves the extra pixel on the right or
    // bottom. With a 4960 px page the shift is (4960-4016)/2 = 472.
    const int32_t dx = (pageWidth - w) / 2; // cuts towards zero, as the original's div
    const int32_t dy = (pageHeight - h) / 2;
    l.Rect = TRect{dx, dy, dx + w, dy + h};
    // The scale comes from the rounded width, so the drawing fills the rectangle exactly: 4016/170
    // = 23.62 px per mm.
    l.ScaleX = w / blankWidth;
    l.ScaleY = h / blankHeight;
    l.MmX = Round(dpiX / MmPerInch);
    l.MmY = Round(dpiY / MmPerInch);
    // Points to pixels as a canvas font size does it: 6 * dpi / 72, rounded.
    l.FontHeight = -int32_t((6 * int64_t(dpiY) + 36) / 72);
    return l;
}

QString BlankCaption(const TBaseTarget& T) {
    // The type value selects the caption, and the cast confirms the class. If the type matches but
    // the cast fails, the code falls through to the empty caption.
    if (T.TargetType() == Figure8Type) {
        if (const auto* t8 = dynamic_cast<const TTraining8Target*>(&T))
            return QString::fromUtf8("ширина=%1, радиус=%2, толщина=%3")
                .arg(FormatG(t8->Base()), FormatG(t8->Radius()), FormatG(t8->Thickness()));
    } else if (T.TargetType() == SquareFrameType) {
        if (const auto* ts = dynamic_cast<const TTrainingFrame*>(&T))
            return QString::fromUtf8("толщина=%1, поля=%2")
                .arg(FormatG(ts->Thickness()), FormatG(ts->Border()));
    }
    return {};
}

bool PrintTargetBlank(TBaseTarget& T, TPrinter& printer) {
    printer.SetCopies(1);
    printer.SetPortrait();
    printer.SetTitle(QString::fromUtf8("Бланк мишени"));
    // The page is set up before BeginDoc. If BeginDoc fails, nothing is drawn and the call returns
    // false.
    if (!printer.BeginDoc()) return false;

    const TBlankLayout l = BlankLayout(printer.DpiX(), printer.DpiY(), printer.PageWidth(),
                                       printer.PageHeight(), T.BlankWidth(), T.BlankHeight());
    TCanvas& canvas = printer.Canvas();
    canvas.Brush.Style = bsClear;
    // The blank's outline is drawn with a clear brush.
    canvas.Rectangle(l.Rect);
    {
        // The inner scope restores the rotation right after DrawTarget, before the caption is
        // drawn.
        const TUnrotated unrotated(T);
        T.DrawTarget(canvas, l.Rect, l.ScaleX, l.ScaleY, clBlack, clWhite);
    }

    const QString caption = BlankCaption(T);
    const std::string text = caption.toStdString();
    // The brush is set again because DrawTarget has used the same canvas.
    canvas.Brush.Style = bsClear;
    canvas.Font.Height = l.FontHeight;
    canvas.Font.Color = clBlack;
    const TSize size = canvas.TextExtent(text);
    // Puts the text's bottom-right corner one millimetre inside the blank's bottom-right corner.
    // An empty caption is still passed to TextOut.
    canvas.TextOut(l.Rect.Right - l.MmX - size.cx, l.Rect.Bottom - l.MmY - size.cy, text);
    // The result of EndDoc decides success.
    return printer.EndDoc();
}
