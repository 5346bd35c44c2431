#pragma once
#include <QString>
#include <string>

// The name --target gives the square frame, which has no tag of its own.
inline constexpr const char* SquareFrameName = "SQUARE";

// zr8 --print-blank FILE.pdf [--target TAG]: writes a blank to an A4 PDF at true size.
// Without a tag it is the target the window would show (the chosen training target with
// its stored geometry); with one, the registry's prototype of that tag, except that
// TRAINING8 and SQUARE are the two training targets with their stored geometries (what
// the program aims with). Only reads the settings. Returns the exit status: 0 when the
// file was written, 1 with a message on stderr when it was not, 2 for an unknown tag
// (the message lists the known ones). Needs the application object and the registry
// complete (the SVG targets added).
int PrintBlankCommand(const QString& fileName, const std::string& targetTag = {});
