#pragma once
#include <QString>

// zr8 --print-blank FILE.pdf: writes the blank of the target the window would show
// (the chosen training target with its stored geometry) to an A4 PDF at true size.
// Only reads the settings. Returns the exit status: 0 when the file was written,
// 1 with a message on stderr otherwise. Needs the application object.
int PrintBlankCommand(const QString& fileName);
