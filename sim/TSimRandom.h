/*
 * Seeded pseudo-random source. Seed expands one 64-bit value into the four state words with
 * splitmix64, and Next advances the xoshiro256** state. Uniform and Normal are built on Next, and
 * Normal caches the second value of each pair it makes.
 */
#pragma once
#include <cmath>
#include <cstdint>

// Small seeded generator (xoshiro256**) with its own normal deviates, so that a
// seed gives the same run on every standard library.
class TSimRandom {
public:
    explicit TSimRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) {
        for (uint64_t& w : s) {
            seed += 0x9E3779B97F4A7C15ull; // splitmix64
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
        // A reseed drops any cached deviate, so the sequence that follows depends on the seed
        // alone.
        spare = false;
    }
    uint64_t Next() {
        const uint64_t result = Rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
    // Uniform in [0, 1).
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Box–Muller: one pair of uniforms gives two independent deviates, and the sine one waits in
    // spareValue for the next call. u is redrawn while it is near zero because log(0) would be
    // infinite.
    double Normal() {
        if (spare) {
            spare = false;
            return spareValue;
        }
        double u = 0;
        while (u <= 1e-300)
            u = Uniform();
        const double v = Uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        spareValue = r * std::sin(6.283185307179586 * v);
        spare = true;
        return r * std::cos(6.283185307179586 * v);
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s[4];
    bool spare = false;
    double spareValue = 0;
};
