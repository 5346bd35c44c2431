#pragma once
// Looking at printed PDF files with poppler's tools, as a user's viewer would.
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Poppler's command-line tools are installed by scripts/setup.
inline bool HavePoppler() {
    return !QStandardPaths::findExecutable("pdftoppm").isEmpty() &&
           !QStandardPaths::findExecutable("pdftotext").isEmpty() &&
           !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

inline QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The page's text, runs of white space made single spaces.
inline QString PdfText(const QString& pdf) {
    return QString::fromUtf8(RunTool("pdftotext", {"-enc", "UTF-8", pdf, "-"})).simplified();
}

inline QString PdfInfo(const QString& pdf) {
    return QString::fromUtf8(RunTool("pdfinfo", {"-enc", "UTF-8", pdf}));
}

// The first page in grey at dpi pixels per inch (antialiased, as on screen).
inline QImage RenderGray(const QString& pdf, int dpi) {
    const QByteArray pgm =
        RunTool("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", "1", "-l", "1", pdf});
    // Qt reads a grey map through 32-bit pixels: a 600-dpi page needs about 140 MB.
    QImageReader::setAllocationLimit(512);
    return QImage::fromData(pgm, "PGM").convertToFormat(QImage::Format_Grayscale8);
}
