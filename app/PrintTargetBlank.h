#pragma once
#include "math/TRect.h"

#include <QString>
#include <cstdint>

class TBaseTarget;
class TPrinter;

// Where the paper blank lies on a printed page and how the target is scaled onto
// it, in device pixels. Pure arithmetic, so it is checked without a printer.
struct TBlankLayout {
    TRect Rect;        // the blank at true size, centred on the printable page
    double ScaleX = 0; // device pixels per millimetre on each axis
    double ScaleY = 0;
    int32_t MmX = 0; // one millimetre in pixels: the caption's inset
    int32_t MmY = 0;
    int32_t FontHeight = 0; // the caption's 6 points as a canvas font height (negative)
};

// A page smaller than the blank gives a negative shift: the blank is then cut
// equally at both sides.
TBlankLayout BlankLayout(int dpiX, int dpiY, int pageWidth, int pageHeight, double blankWidth,
                         double blankHeight);

// The geometry caption printed in the blank's lower right corner: the shortest
// general form of each number with the locale's decimal separator; empty for a
// target other than the two training targets.
QString BlankCaption(const TBaseTarget& T);

// Prints T's blank on one portrait page: the frame of the blank, the target drawn
// by itself at the printer's resolution, the caption. A figure eight is always
// printed unrotated. False when the printer failed; printer.ErrorText() says why.
bool PrintTargetBlank(TBaseTarget& T, TPrinter& printer);
