/*
 * Wraps a QPrinter, which is either the default printer or a PDF file, as a document drawn through
 * a TCanvas. BeginDoc opens a painter on the printer and builds the canvas over it. EndDoc
 * destroys the canvas first, then ends the painter and checks the printer state. The destructor
 * ends any document still open. Failures return false and leave their message in fError.
 */
#include "platform/TPrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

TPrinter::TPrinter(std::unique_ptr<QPrinter> printer) : fPrinter(std::move(printer)) {}

TPrinter::~TPrinter() {
    // A live canvas means a document is still open, so destruction finishes it rather than leaving
    // the painter active.
    if (fCanvas) EndDoc();
}

std::unique_ptr<TPrinter> TPrinter::Default() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::unique_ptr<TPrinter>(
        new TPrinter(std::make_unique<QPrinter>(info, QPrinter::HighResolution)));
}

std::unique_ptr<TPrinter> TPrinter::PdfFile(const QString& fileName, int dpi) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(fileName);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // A file has no unprintable border: the page is the whole sheet, so a
    // centred picture is centred on the paper.
    printer->setFullPage(true);
    // Pixel sizes scale with dpi. At 1200 dpi an A4 sheet is about 9921 pixels wide.
    printer->setResolution(dpi);
    return std::unique_ptr<TPrinter>(new TPrinter(std::move(printer)));
}

void TPrinter::SetCopies(int copies) {
    fPrinter->setCopyCount(copies);
}

void TPrinter::SetPortrait() {
    fPrinter->setPageOrientation(QPageLayout::Portrait);
}

void TPrinter::SetTitle(const QString& title) {
    fPrinter->setDocName(title);
    fPrinter->setCreator(QStringLiteral("Zr8"));
}

bool TPrinter::Failed(const QString& what) {
    fError = what;
    return false;
}

bool TPrinter::BeginDoc() {
    fError.clear();
    auto painter = std::make_unique<QPainter>();
    // The painter is kept only when begin succeeds. After a failure fCanvas stays null, so
    // Canvas() must not be called.
    if (!painter->begin(fPrinter.get())) {
        if (fPrinter->outputFormat() == QPrinter::PdfFormat)
            return Failed(QString::fromUtf8("Не удалось записать файл «%1».")
                              .arg(fPrinter->outputFileName()));
        return Failed(QString::fromUtf8("Не удалось начать печать на принтере «%1».")
                          .arg(fPrinter->printerName()));
    }
    fPainter = std::move(painter);
    fCanvas = std::make_unique<TCanvas>(*fPainter);
    return true;
}

TCanvas& TPrinter::Canvas() {
    return *fCanvas;
}

bool TPrinter::EndDoc() {
    if (!fCanvas) return Failed(QString::fromUtf8("Документ не был начат."));
    // The canvas draws through fPainter and restores its state, so it must go while the painter is
    // still active.
    fCanvas.reset();
    const bool ended = fPainter->end();
    fPainter.reset();
    // Either a failed end() or an error state on the printer counts as failure.
    if (!ended || fPrinter->printerState() == QPrinter::Error)
        return Failed(QString::fromUtf8("Система печати не приняла документ."));
    return true;
}

int TPrinter::PageWidth() const {
    return fPrinter->width();
}

int TPrinter::PageHeight() const {
    return fPrinter->height();
}

int TPrinter::DpiX() const {
    return fPrinter->logicalDpiX();
}

int TPrinter::DpiY() const {
    return fPrinter->logicalDpiY();
}
