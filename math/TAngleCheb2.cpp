/*
 * Runs the Chebyshev step on angles, moving the history a full turn whenever the input jumps
 * across the +-pi seam.
 */
#include "math/TAngleCheb2.h"

#include <numbers>

double TAngleCheb2::Filter(double A) {
    constexpr double pi = std::numbers::pi;
    if (fReset) {
        Restart(A);
        return A;
    }
    double shift = 0;
    // For example, with a last output of -3.1 and an input of 3.1, the history gains 2*pi and
    // becomes about 3.18.
    if (A > pi / 2 && fPrevF[0] < -pi / 2)
        shift = 2 * pi;
    else if (A < -pi / 2 && fPrevF[0] > pi / 2)
        shift = -2 * pi;
    if (shift != 0) {
        fPrev[0] += shift;
        fPrev[1] += shift;
        fPrevF[0] += shift;
        fPrevF[1] += shift;
    }
    return Step(A);
}
