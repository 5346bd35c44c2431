#pragma once
#include "svg/TCustomSVGTarget.h"

// Target No. 1 (Interpol) ("INTERPOL1"): a dark head-and-shoulders silhouette;
// with the score rings, five rounded scoring outlines in white around the
// aiming point, a small cross on it and the ring numbers 6 to 9.
class TInterpol1Target : public TCustomSVGTarget {
public:
    TInterpol1Target();
    std::string GetSVGText() const override;
};
