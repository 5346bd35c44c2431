/*
 * Designs and runs a Chebyshev recursive filter. Init multiplies NPoles/2 biquads, each built by
 * DesignPolePair, into 23-slot numerator and denominator polynomials. It then drops the two
 * leading guard slots, negates b and scales a to unit gain at DC for low-pass or at Nyquist for
 * high-pass. Filter either seeds the two-sample history through Restart or calls Step, which runs
 * the recursion on a0..a2 and b1..b2 only.
 */
#include "math/TCheb2.h"

#include <cmath>

namespace {

using Real = long double;
constexpr Real Pi = 3.14159265358979323846L;

struct TPolePair {
    Real A0, A1, A2, B1, B2;
};

// Steps 2.1 to 2.5 of the design: the biquad of pole pair p.
TPolePair DesignPolePair(Real FC, bool HighPass, Real PR, int NP, int p) {
    // The pole lies on the unit circle with a negative real part; the angles are spaced pi/NP
    // apart, starting half a step from the axis, and p counts from 1.
    Real RP = -std::cos(Pi / (2 * NP) + (p - 1) * Pi / NP);
    Real IP = std::sin(Pi / (2 * NP) + (p - 1) * Pi / NP);
    // A nonzero ripple squeezes the circle into an ellipse by sinh(VX)/cosh(KX) and
    // cosh(VX)/cosh(KX); with PR = 0 the circle positions are kept.
    if (PR != 0) {
        Real ES = std::sqrt(std::pow(100 / (100 - PR), 2) - 1);
        Real VX = std::log(1 / ES + std::sqrt(1 / (ES * ES) + 1)) / NP;
        Real KX = std::log(1 / ES + std::sqrt(1 / (ES * ES) - 1)) / NP;
        KX = (std::exp(KX) + std::exp(-KX)) / 2;
        RP = RP * ((std::exp(VX) - std::exp(-VX)) / 2) / KX;
        IP = IP * ((std::exp(VX) + std::exp(-VX)) / 2) / KX;
    }
    // This is the bilinear-transform constant for a prototype at 1 rad/sample; K below moves it to
    // W = 2*pi*FC, so FC is a fraction of the sampling rate.
    Real T = 2 * std::tan(Real(0.5));
    Real W = 2 * Pi * FC;
    Real M = RP * RP + IP * IP;
    Real D = 4 - 4 * RP * T + M * T * T;
    Real X0 = T * T / D, X1 = 2 * T * T / D, X2 = T * T / D;
    Real Y1 = (8 - 2 * M * T * T) / D;
    Real Y2 = (-4 - 4 * RP * T - M * T * T) / D;
    Real K = HighPass ? -std::cos(W / 2 + Real(0.5)) / std::cos(W / 2 - Real(0.5))
                      : std::sin(Real(0.5) - W / 2) / std::sin(Real(0.5) + W / 2);
    D = 1 + Y1 * K - Y2 * K * K;
    TPolePair r;
    r.A0 = (X0 - X1 * K + X2 * K * K) / D;
    r.A1 = (-2 * X0 * K + X1 + X1 * K * K - 2 * X2 * K) / D;
    r.A2 = (X0 * K * K - X1 * K + X2) / D;
    r.B1 = (2 * K + Y1 + Y1 * K * K - 2 * Y2 * K) / D;
    r.B2 = (-K * K - Y1 * K + Y2) / D;
    if (HighPass) {
        r.A1 = -r.A1;
        r.B1 = -r.B1;
    }
    return r;
}

} // namespace

void TCheb2::Init(double ACutOffFreq, TFilterPassType APassType, double APercentRipple,
                  uint8_t NPoles) {
    fCutOffFreq = ACutOffFreq;
    fPassType = APassType;
    fPercentRipple = APercentRipple;
    fPoles = NPoles;
    const bool high = APassType == HighPass;

    // Slot 2 holds the constant term; slots 0 and 1 stay zero, so reading i-1 and i-2 never leaves
    // the array.
    Real a[23] = {}, b[23] = {};
    a[2] = 1;
    b[2] = 1;
    for (int p = 1; p <= NPoles / 2; ++p) {
        TPolePair pp = DesignPolePair(ACutOffFreq, high, APercentRipple, NPoles, p);
        // The update runs upward and reads the two lower slots, so it must work from copies taken
        // before this pass overwrites them.
        Real ta[23], tb[23];
        for (int i = 0; i < 23; ++i) {
            ta[i] = a[i];
            tb[i] = b[i];
        }
        for (int i = 2; i < 23; ++i) {
            a[i] = pp.A0 * ta[i] + pp.A1 * ta[i - 1] + pp.A2 * ta[i - 2];
            b[i] = tb[i] - pp.B1 * tb[i - 1] - pp.B2 * tb[i - 2];
        }
    }
    // Clearing b's constant term, shifting everything down two slots and negating b gives y = sum
    // a*x + sum b*y, the form Step evaluates.
    b[2] = 0;
    for (int i = 0; i <= 20; ++i) {
        a[i] = a[i + 2];
        b[i] = -b[i + 2];
    }
    Real SA = 0, SB = 0;
    // Alternating the signs evaluates both polynomials at z = -1 for high-pass; otherwise they are
    // evaluated at z = 1.
    for (int i = 0; i <= 20; ++i) {
        Real sign = (high && (i % 2)) ? -1 : 1;
        SA += a[i] * sign;
        SB += b[i] * sign;
    }
    Real gain = SA / (1 - SB);
    for (int i = 0; i <= 20; ++i)
        a[i] /= gain;

    for (int i = 0; i < 23; ++i) {
        fA[i] = double(a[i]);
        fB[i] = double(b[i]);
    }
    fOk = true;
}

void TCheb2::Restart(double A) {
    // Every input and output history slot is seeded with A rather than zero, so the filter does
    // not start with a jump up from zero.
    fPrev[0] = fPrev[1] = fPrevF[0] = fPrevF[1] = A;
    fReset = false;
}

double TCheb2::Step(double A) {
    double y =
        fA[0] * A + fA[1] * fPrev[0] + fA[2] * fPrev[1] + fB[1] * fPrevF[0] + fB[2] * fPrevF[1];
    // The order matters: slot 1 must take the old slot 0 before slot 0 is overwritten.
    fPrev[1] = fPrev[0];
    fPrev[0] = A;
    fPrevF[1] = fPrevF[0];
    fPrevF[0] = y;
    return y;
}

double TCheb2::Filter(double A) {
    // Any non-finite value in the history would poison every later output.
    if (fReset || !std::isfinite(fPrevF[0]) || !std::isfinite(fPrevF[1])) {
        Restart(A);
        return A;
    }
    return Step(A);
}
