#pragma once
#include "targets/TBaseTarget.h"

// A target scored by areas instead of rings: a hit on area n scores (n + 1) * 10.
class TCustomShapeTarget : public TBaseTarget {
public:
    TCustomShapeTarget();
    int32_t Get_Result(double x, double y) const override;
};
