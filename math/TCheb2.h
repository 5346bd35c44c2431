#pragma once
#include <array>
#include <cstdint>

enum TFilterPassType { LowPass = 0, HighPass = 1 };

using TCoeffArray = std::array<double, 23>;

// Second-order Chebyshev recursive low/high-pass filter. The cut-off is a
// fraction of the sampling rate; the filter knows nothing else about time.
// Only a0..a2 and b1..b2 take part in the recursion, whatever the pole count.
class TCheb2 {
public:
    TCheb2() = default;
    virtual ~TCheb2() = default;

    // Designs the coefficients (Chebyshev design of S. W. Smith, ch. 20).
    // Leaves the history and the reset flag alone.
    void Init(double ACutOffFreq, TFilterPassType APassType, double APercentRipple, uint8_t NPoles);
    // One sample in, one out. The first sample after a reset (or after a NaN
    // or an infinity reached the output history) passes unchanged and seeds
    // the history.
    virtual double Filter(double A);
    // The next Filter call restarts from its input.
    void Reset() { fReset = true; }

    bool Ok() const { return fOk; }
    double CutOffFreq() const { return fCutOffFreq; }
    TFilterPassType PassType() const { return fPassType; }
    double PercentRipple() const { return fPercentRipple; }
    uint8_t Poles() const { return fPoles; }
    const TCoeffArray& A() const { return fA; }
    const TCoeffArray& B() const { return fB; }

protected:
    void Restart(double A);
    double Step(double A);

    bool fOk = false;
    double fCutOffFreq = 0;
    TFilterPassType fPassType = LowPass;
    double fPercentRipple = 0;
    uint8_t fPoles = 0;
    TCoeffArray fA{};
    TCoeffArray fB{};
    double fPrev[2] = {0, 0};  // x[n-1], x[n-2]
    double fPrevF[2] = {0, 0}; // y[n-1], y[n-2]
    bool fReset = true;
};
