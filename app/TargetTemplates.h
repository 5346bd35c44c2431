#pragma once
#include "sensor/TOrvanZrTemplate.h"

#include <functional>

// The three templates of the figure eight that the sensor finds its aiming mark by,
// one per row binning (1, 2 and 4), finalised and ready to send.
struct TTargetTemplates {
    TOrvanZrTemplate T1;
    TOrvanZrTemplate T2;
    TOrvanZrTemplate T4;
};

// Builds them from the figure's geometry in millimetres (Base, Radius, Thickness);
// px turns millimetres on the target into sensor pixels at the working distance.
// Halved and quartered coordinates are rounded on their own (half to even), and each
// coordinate keeps only the low 8 bits of its integer, as the record stores it.
TTargetTemplates MakeTargetTemplates(const std::function<double(double)>& px, double Base,
                                     double Radius, double Thickness);
