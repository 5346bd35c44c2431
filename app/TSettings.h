#pragma once
#include <cstdint>
#include <string>

class TRegistry;

// The program's settings under "\Software\Orvan\Zr8", with their defaults, the load
// checks and the write-back at close. The main window applies them to its objects.
struct TSettings {
    static constexpr const char* Key = "\\Software\\Orvan\\Zr8";

    double Base = 50;
    double Radius = 20;
    double Thickness = 8;
    int32_t MaxTraceLength = 1000;
    double TraceWidth = 0.5;
    int32_t SoundFrequency = 500;
    uint32_t OutOfTargetTime = 2000;
    double SquareThickness = 25;
    double SquareBorder = 20;
    int32_t TargetType = 0;
    // Load stopped at a value of the wrong type: the values after it were not read,
    // so the file is kept as a backup before Save writes over them.
    bool ReadingStopped = false;

    // Reads the values in table order; the first failed read (a value of another
    // type) ends the reading, keeping what was read so far. A missing key or file
    // leaves every default. Then the load checks run, each on already corrected values.
    void Load(TRegistry& reg);
    void ApplyLoadChecks();
    // Opens (creating) the key and writes every value; false when nothing could be saved.
    // After a stopped reading the file is backed up first.
    bool Save(TRegistry& reg) const;
};
