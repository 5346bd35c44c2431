#pragma once
#include <cstdint>

// Round half to even ("banker's rounding"): 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
// Defined for every input: NaN gives 0, values beyond the integer range
// (infinities included) saturate to its limits. A plain cast would be undefined.
int32_t Round(double v);
int64_t Round64(double v);
