#pragma once
#include "sim/TSimFigure.h"
#include "sim/TSimRandom.h"

#include <string>
#include <vector>

// One point of a scripted aim path: time from the start of the path in seconds,
// aim in target millimetres.
struct TSimPathPoint {
    double T = 0, X = 0, Y = 0;
};

// Where the weapon points at one instant, as the shooter model says.
struct TSimAim {
    double X = 0, Y = 0;    // aim on the target plane, mm
    bool Lowered = false;   // weapon lowered: the sensor cannot see the target
    bool Dropout = false;   // a single frame in which the sensor loses the target
    bool Shot = false;      // the trigger broke during this step
    double Cant = 0;        // rotation of the sensor about its axis, radians
    double Temperature = 0; // sensor temperature, degrees
    const char* Phase = "";
};

// A believable shooter: slow drift and breathing, 8-12 Hz tremor, excursions
// off the figure and off the blank, lowered-weapon phases between attempts and
// a shot every few seconds with its recoil. Steerable: hold on the figure, leave
// it, lower, fire now, set the cant, or follow a scripted path.
class TSimShooter {
public:
    enum class TMode { Auto, Hold, Leave, Lower, Path };

    explicit TSimShooter(uint64_t seed);
    void SetFigure(const TSimFigure& f) { fFigure = f; }
    const TSimFigure& Figure() const { return fFigure; }

    void SetMode(TMode m);
    TMode Mode() const { return fMode; }
    void FireNow() { fFireRequested = true; }
    void SetCant(double radians);
    // Follows the points (sorted by time) from now on; holds the last one at the end.
    void SetPath(std::vector<TSimPathPoint> path);

    // Advances the model by dt seconds and returns the aim at the new instant.
    TSimAim Step(double dt);
    double Time() const { return fTime; }

private:
    void StepAuto(double dt);
    void StartPhase(int phase);
    void StepLine(double dt, double speed);
    void StepNoise(double dt, double scale);
    void AimOnPath(double& x, double& y) const;
    double RecoilY() const;

    TSimRandom fRandom;
    TSimFigure fFigure;
    TMode fMode = TMode::Auto;
    double fTime = 0;
    // Auto cycle: 0 lowered, 1 raising, 2 holding.
    int fPhase = 0;
    double fPhaseLeft = 1.0;
    double fNextShot = 0;
    int fShotsLeft = 0;
    double fLine = 0;         // arc length along the figure's centre line
    double fLineSpeed = 14.0; // mm/s
    double fDriftX = 0, fDriftY = 0;
    double fBreathPhase = 0, fBreathRate = 0.25, fBreathAmp = 1.2;
    double fTremorPhase[2] = {0, 0}, fTremorFreq[2] = {9.0, 11.0}, fTremorAmp = 0.2;
    double fExcursion = 0, fExcursionLength = 0, fExcursionSize = 0, fExcursionAngle = 0;
    double fSinceShot = 1e9;
    bool fFireRequested = false;
    double fCant0 = 0.02, fCantDrift = 0;
    double fTemp0 = 23.0;
    std::vector<TSimPathPoint> fPath;
    double fPathStart = 0;
};
