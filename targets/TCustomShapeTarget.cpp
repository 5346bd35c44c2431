/*
 * Area scoring: code 0 scores 10, code 4 scores 50, and -1 is a miss.
 */
#include "targets/TCustomShapeTarget.h"

TCustomShapeTarget::TCustomShapeTarget() {
    fType = tsShape;
}

int32_t TCustomShapeTarget::Get_Result(double x, double y) const {
    const int32_t code = GetAreaCode(x, y);
    return code < 0 ? 0 : (code + 1) * 10;
}
