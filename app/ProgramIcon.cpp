#include "app/ProgramIcon.h"

#include <QGuiApplication>

QIcon ProgramIcon() {
    QIcon icon;
    // The drawn sizes first: a scaled SVG loses its thin trace at 16 pixels.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/zr8/zr8-%1.png").arg(size), QSize(size, size));
    return icon;
}

void SetProgramIcon() {
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("zr8"));
}
