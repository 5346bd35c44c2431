#pragma once
#include <cstddef>
#include <vector>

// Moving average over a ring buffer. With N slots it averages the last N - 1
// values once full; with one slot, or none, it returns its input.
class TAverageFilter {
public:
    void Init(int N);
    // Empties the window; the slot contents are kept.
    void Reset() { fHead = fTail = 0; }
    double Filter(double A);
    int Slots() const { return int(fValues.size()); }

private:
    std::vector<double> fValues;
    int fHead = 0; // oldest value in the window
    int fTail = 0; // where the next value goes
};
