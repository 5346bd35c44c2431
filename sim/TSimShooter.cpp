/*
 * Simulates a shooter's aim, advanced by Step one time increment at a time. Each Step moves
 * simulated time and picks a base point by mode: the scripted path, the lowered position, a point
 * off the figure, or a point along the figure's centre line. In the free modes it then adds drift,
 * breathing, tremor, excursions and recoil. Auto mode runs a cycle of lowered, raising and holding
 * phases through StepAuto, with shots at random intervals while holding. The setters act between
 * steps, and FireNow is taken up by the next Step.
 */
#include "sim/TSimShooter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double LoweredY = -320.0; // aim far below the blank: out of the camera's view
// Seconds the Auto cycle takes to bring the aim up from LoweredY onto the figure.
constexpr double RaiseTime = 0.9;

// Eases 0..1 with zero slope at both ends, so the raise starts and lands gently: f = 0.25 gives
// 0.15625 and f = 0.5 gives 0.5.
double SmoothStep(double f) {
    f = std::clamp(f, 0.0, 1.0);
    return f * f * (3 - 2 * f);
}
} // namespace

// Every draw here comes from the seeded generator, so reordering them changes what a given seed
// produces.
TSimShooter::TSimShooter(uint64_t seed) : fRandom(seed) {
    fBreathPhase = fRandom.Uniform(0, 2 * Pi);
    fBreathRate = fRandom.Uniform(0.2, 0.3);
    for (int i = 0; i < 2; ++i) {
        fTremorPhase[i] = fRandom.Uniform(0, 2 * Pi);
        fTremorFreq[i] = fRandom.Uniform(8.0, 12.0);
    }
    fLine = fRandom.Uniform(0, fFigure.LineLength());
    fCant0 = fRandom.Uniform(-0.035, 0.035);
    fTemp0 = fRandom.Uniform(21.5, 24.5);
    StartPhase(0);
    // Overrides the 2 to 4 s pause that StartPhase(0) just drew; that draw still consumed the
    // generator.
    fPhaseLeft = 1.0; // a short first pause: the shooter picks up the weapon
}

void TSimShooter::SetMode(TMode m) {
    // Entering Auto from another mode starts straight in the holding phase with fresh shots. Any
    // mode change also cancels a running excursion.
    if (m == TMode::Auto && fMode != TMode::Auto) StartPhase(2);
    fMode = m;
    fExcursion = fExcursionLength = 0;
}

void TSimShooter::SetCant(double radians) {
    fCant0 = radians;
    fCantDrift = 0;
}

void TSimShooter::SetPath(std::vector<TSimPathPoint> path) {
    // A stable sort keeps points with equal times in their given order, and AimOnPath then jumps
    // between them. Times count from the moment of this call.
    std::stable_sort(path.begin(), path.end(),
                     [](const TSimPathPoint& a, const TSimPathPoint& b) { return a.T < b.T; });
    fPath = std::move(path);
    fPathStart = fTime;
    fMode = TMode::Path;
}

// Phase 0 waits 2 to 4 s and phase 1 lasts RaiseTime. Phase 2 clears fPhaseLeft; it is used again
// only after the last shot, as the follow-through before lowering.
void TSimShooter::StartPhase(int phase) {
    fPhase = phase;
    switch (phase) {
    case 0:
        fPhaseLeft = fRandom.Uniform(2.0, 4.0);
        break;
    case 1:
        fPhaseLeft = RaiseTime;
        break;
    default:
        fPhaseLeft = 0;
        // If Uniform() is 0.5, this gives 1 + int(1.5) = 2 shots, the first 3 to 6 s into the
        // hold.
        fShotsLeft = 1 + int(fRandom.Uniform() * 3);
        fNextShot = fRandom.Uniform(3.0, 6.0);
        break;
    }
}

// fLineSpeed relaxes toward speed with a 2 s time constant, reached at once for steps of 2 s or
// more. The noise is scaled by sqrt(dt), so its spread does not depend on the step size.
void TSimShooter::StepLine(double dt, double speed) {
    // The speed along the line wanders a little, as a hand does.
    fLineSpeed +=
        (speed - fLineSpeed) * std::min(1.0, dt / 2.0) + 3.0 * std::sqrt(dt) * fRandom.Normal();
    fLine += fLineSpeed * dt;
}

void TSimShooter::StepNoise(double dt, double scale) {
    // Drift: an Ornstein-Uhlenbeck walk of about a millimetre with a 1.5 s memory.
    const double tau = 1.5, sigma = 1.0 * scale;
    // The scale sqrt(2 dt / tau) keeps the walk's long-run spread near sigma. At dt = 0.01 and
    // scale 1, each kick has a deviation of about 0.115 mm.
    const double k = std::sqrt(2 * dt / tau) * sigma;
    fDriftX += -fDriftX * dt / tau + k * fRandom.Normal();
    fDriftY += -fDriftY * dt / tau + k * fRandom.Normal();
    fBreathPhase += 2 * Pi * fBreathRate * dt;
    for (int i = 0; i < 2; ++i) {
        fTremorPhase[i] += 2 * Pi * fTremorFreq[i] * dt;
        fTremorFreq[i] =
            std::clamp(fTremorFreq[i] + 0.3 * std::sqrt(dt) * fRandom.Normal(), 8.0, 12.0);
    }
}

double TSimShooter::RecoilY() const {
    // The muzzle jumps up within tens of milliseconds and settles back.
    const double tau = 0.06;
    if (fSinceShot > 1.5) return 0;
    const double f = fSinceShot / tau;
    // The jump peaks at f = 1, that is 22 mm upward 0.06 s after the shot. At 0.3 s, f = 5 gives
    // 22 * 5 * e^-4, about 2 mm; after 1.5 s the jump is cut to 0.
    return 22.0 * f * std::exp(1 - f);
}

void TSimShooter::AimOnPath(double& x, double& y) const {
    if (fPath.empty()) {
        x = y = 0;
        return;
    }
    const double t = fTime - fPathStart;
    // Before the first point, the aim holds that point. The loop then finds the first point whose
    // time is not yet passed and interpolates from the one before it.
    if (t <= fPath.front().T) {
        x = fPath.front().X, y = fPath.front().Y;
        return;
    }
    for (size_t i = 1; i < fPath.size(); ++i) {
        if (t <= fPath[i].T) {
            const TSimPathPoint& a = fPath[i - 1];
            const TSimPathPoint& b = fPath[i];
            // For points (0 s: 0, 0) and (2 s: 10, 0), t = 0.5 gives f = 0.25 and x = 2.5. Equal
            // times would divide by zero, so f = 1 jumps to the later point.
            const double f = b.T > a.T ? (t - a.T) / (b.T - a.T) : 1.0;
            x = a.X + (b.X - a.X) * f;
            y = a.Y + (b.Y - a.Y) * f;
            return;
        }
    }
    x = fPath.back().X, y = fPath.back().Y;
}

TSimAim TSimShooter::Step(double dt) {
    fTime += dt;
    fSinceShot += dt;
    TSimAim a;
    // A FireNow request counts for exactly one step, in any mode.
    a.Shot = fFireRequested;
    fFireRequested = false;

    double bx = 0, by = 0;
    switch (fMode) {
    case TMode::Path:
        AimOnPath(a.X, a.Y);
        a.Phase = "path";
        break;
    case TMode::Lower:
        a.X = 0, a.Y = LoweredY, a.Lowered = true;
        a.Phase = "lowered";
        break;
    case TMode::Leave:
        StepNoise(dt, 1.0);
        fFigure.OffFigurePoint(bx, by);
        a.Phase = "off-figure";
        break;
    case TMode::Hold:
        StepLine(dt, 12.0);
        StepNoise(dt, 0.8);
        fFigure.PointOnLine(fLine, bx, by);
        a.Phase = "hold";
        break;
    case TMode::Auto:
        StepAuto(dt);
        if (fPhase == 2 && fNextShot <= 0 && fShotsLeft > 0) {
            a.Shot = true;
            fNextShot = fRandom.Uniform(3.0, 6.0);
            // After the last shot, 0.7 s of follow-through runs down in StepAuto before phase 0
            // lowers the weapon.
            if (--fShotsLeft == 0) fPhaseLeft = 0.7; // follow through, then lower
        }
        fFigure.PointOnLine(fLine, bx, by);
        a.Phase = fPhase == 0 ? "lowered" : fPhase == 1 ? "raising" : "hold";
        break;
    }
    if (a.Shot) fSinceShot = 0;

    // Path and Lower give exact positions. Only the free modes get noise, excursions and recoil
    // added.
    if (fMode != TMode::Path && fMode != TMode::Lower) {
        double nx = fDriftX + fTremorAmp * std::sin(fTremorPhase[0]);
        double ny = fDriftY + fBreathAmp * std::sin(fBreathPhase) +
                    fTremorAmp * std::sin(fTremorPhase[1] + 1.3);
        if (fExcursionLength > 0) {
            const double bump =
                fExcursionSize * std::sin(Pi * std::min(1.0, fExcursion / fExcursionLength));
            nx += bump * std::cos(fExcursionAngle);
            ny += bump * std::sin(fExcursionAngle);
        }
        a.X = bx + nx;
        a.Y = by + ny + RecoilY();
        if (fMode == TMode::Auto && fPhase != 2) {
            // Lowered, or coming up from below onto the figure.
            const double f = fPhase == 0 ? 0.0 : SmoothStep(1 - fPhaseLeft / RaiseTime);
            // Blends from LoweredY (-320) toward the noisy aim. Halfway through the raise,
            // fPhaseLeft = 0.45 gives f = 0.5, so an aim at Y = 0 shows as -160.
            a.Y = LoweredY + (a.Y - LoweredY) * f;
            a.Lowered = fPhase == 0;
        }
        // The chance is 0.002 per step in the holding phase only, so about one held frame in 500
        // loses the target.
        if (fMode == TMode::Auto && fPhase == 2 && fRandom.Uniform() < 0.002) a.Dropout = true;
    }

    // Cant: a slow wander of about half a degree round the shooter's habit.
    if (fMode != TMode::Path) {
        const double tau = 8.0, sigma = 0.009;
        fCantDrift += -fCantDrift * dt / tau + std::sqrt(2 * dt / tau) * sigma * fRandom.Normal();
    }
    // Path mode freezes the drift and reports only the set cant. The temperature below rises 6.5
    // degrees with a 900 s time constant, about 4.1 degrees after 15 minutes.
    a.Cant = fCant0 + (fMode == TMode::Path ? 0.0 : fCantDrift);
    // The electronics warm up over a quarter of an hour.
    a.Temperature = fTemp0 + 6.5 * (1 - std::exp(-fTime / 900.0));
    return a;
}

// Noise evolves in every phase, but the line advances and shots count down only while holding.
void TSimShooter::StepAuto(double dt) {
    StepNoise(dt, 1.0);
    if (fPhase == 0 || fPhase == 1) {
        fPhaseLeft -= dt;
        if (fPhaseLeft <= 0) StartPhase(fPhase + 1);
        return;
    }
    StepLine(dt, 15.0);
    fNextShot -= dt;
    if (fShotsLeft == 0) {
        fPhaseLeft -= dt;
        if (fPhaseLeft <= 0) StartPhase(0);
    }
    // A new excursion starts with a chance of dt/5 per step, about one per 5 s of holding, and
    // never within 0.8 s of a shot.
    if (fExcursionLength > 0) {
        fExcursion += dt;
        if (fExcursion >= fExcursionLength) fExcursionLength = 0;
    } else if (fSinceShot > 0.8 && fRandom.Uniform() < dt / 5.0) {
        // Leave the line now and then; one excursion in eight runs off the blank.
        const bool farOff = fRandom.Uniform() < 0.125;
        fExcursion = 0;
        fExcursionLength = farOff ? fRandom.Uniform(0.6, 1.2) : fRandom.Uniform(0.35, 0.9);
        fExcursionSize = farOff ? fRandom.Uniform(110.0, 150.0) : fRandom.Uniform(12.0, 25.0);
        fExcursionAngle = fRandom.Uniform(0, 2 * Pi);
    }
}
