#include "math/Round.h"

#include <cmath>
#include <limits>

namespace {

template <typename Int> Int RoundTo(double v) {
    if (std::isnan(v)) return 0;
    // Not nearbyint: that follows the current FP rounding mode, which a library
    // may have changed.
    double r = std::round(v);
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // 2^63 or 2^31: the first double above the range.
    constexpr double hi = -lo;
    if (r < lo) return std::numeric_limits<Int>::min();
    if (r >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(r);
}

} // namespace

int32_t Round(double v) {
    return RoundTo<int32_t>(v);
}
int64_t Round64(double v) {
    return RoundTo<int64_t>(v);
}
