#pragma once
#include "platform/TCanvas.h"

#include <QString>
#include <memory>

class QPrinter;

// The printer of the original's printing routine: page settings, a document that
// begins and ends, its canvas and the device resolution on each axis. Either the
// system's default printer or a PDF file at true size on an A4 sheet.
class TPrinter {
public:
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The configured default printer; null when there is none.
    static std::unique_ptr<TPrinter> Default();
    // A PDF file on an A4 sheet without margins, drawn at dpi pixels per inch.
    static std::unique_ptr<TPrinter> PdfFile(const QString& fileName, int dpi = 1200);

    void SetCopies(int copies);
    void SetPortrait();
    void SetTitle(const QString& title);

    // False when the document cannot be started (a printer that is not there, a
    // file that cannot be written); ErrorText() then says why, in Russian.
    bool BeginDoc();
    // Valid between BeginDoc and EndDoc.
    TCanvas& Canvas();
    // Hands the document to the printer or writes the file; false on failure.
    bool EndDoc();
    const QString& ErrorText() const { return fError; }

    // Printable area in device pixels, and the device's pixels per inch.
    int PageWidth() const;
    int PageHeight() const;
    int DpiX() const;
    int DpiY() const;

private:
    explicit TPrinter(std::unique_ptr<QPrinter> printer);
    bool Failed(const QString& what);

    std::unique_ptr<QPrinter> fPrinter;
    std::unique_ptr<QPainter> fPainter;
    std::unique_ptr<TCanvas> fCanvas; // draws through fPainter: goes first
    QString fError;
};
