#pragma once
#include "math/TCheb2.h"

// TCheb2 for angles in radians: the history is moved by a full turn when the
// input crosses the +-pi seam, so the output stays continuous (it is not
// wrapped back into (-pi, pi]).
class TAngleCheb2 : public TCheb2 {
public:
    double Filter(double A) override;
};
