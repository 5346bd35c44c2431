#pragma once
#include "targets/TSilhouetteTarget.h"

// Belt target No. 7 ("BELT"): the chest silhouette down to the belt, 500 x
// 1000 mm with the shoulders at 320 mm; a hit anywhere on it.
class TBeltTarget : public TCutSquareTarget {
public:
    TBeltTarget();
};
