#include "app/TSettings.h"

#include "platform/TRegistry.h"

#include <cmath>

namespace {

void ReadFloat(TRegistry& reg, const char* name, double& v) {
    if (reg.ValueExists(name)) v = reg.ReadFloat(name);
}

template <typename Int> void ReadInteger(TRegistry& reg, const char* name, Int& v) {
    if (reg.ValueExists(name)) v = static_cast<Int>(reg.ReadInteger(name));
}

} // namespace

void TSettings::Load(TRegistry& reg) {
    if (reg.OpenKeyReadOnly(Key)) {
        try {
            ReadFloat(reg, "Base", Base);
            ReadFloat(reg, "Radius", Radius);
            ReadFloat(reg, "Thickness", Thickness);
            ReadInteger(reg, "MaxTraceLength", MaxTraceLength);
            ReadFloat(reg, "TraceWidth", TraceWidth);
            ReadInteger(reg, "SoundFrequency", SoundFrequency);
            ReadInteger(reg, "OutOfTargetTime", OutOfTargetTime);
            ReadFloat(reg, "SquareThickness", SquareThickness);
            ReadFloat(reg, "SquareBorder", SquareBorder);
            ReadInteger(reg, "TargetType", TargetType);
        } catch (const ERegistryException&) {
            // A value of the wrong type: the rest keep their defaults.
            ReadingStopped = true;
        }
        reg.CloseKey();
    }
    ApplyLoadChecks();
}

void TSettings::ApplyLoadChecks() {
    // Written so that NaN fails every range test and takes the fallback.
    if (!(Base > 0 && Base <= 170)) Base = 50;
    if (!(Radius > 0 && Radius <= Base / 2)) Radius = Base * 2 / 5;
    if (!(Thickness > 0 && Thickness <= Radius)) Thickness = Radius * 0.5;
    // The trace width has no range check (zero or less means a pen width in pixels),
    // but a NaN or infinite width cannot be drawn.
    if (!std::isfinite(TraceWidth)) TraceWidth = 0.5;
    if (!(SoundFrequency >= 20 && SoundFrequency <= 10000)) SoundFrequency = 500;
    if (!(SquareThickness > 0 && SquareThickness <= 75)) SquareThickness = 25;
    // SquareBorder: the frame's own setter limits it.
}

bool TSettings::Save(TRegistry& reg) const {
    if (ReadingStopped) reg.BackUpOnNextWrite();
    if (!reg.OpenKey(Key, true)) return false;
    reg.WriteFloat("Base", Base);
    reg.WriteFloat("Radius", Radius);
    reg.WriteFloat("Thickness", Thickness);
    reg.WriteInteger("MaxTraceLength", MaxTraceLength);
    reg.WriteFloat("TraceWidth", TraceWidth);
    reg.WriteInteger("SoundFrequency", SoundFrequency);
    reg.WriteInteger("OutOfTargetTime", static_cast<int32_t>(OutOfTargetTime));
    reg.WriteFloat("SquareThickness", SquareThickness);
    reg.WriteFloat("SquareBorder", SquareBorder);
    reg.WriteInteger("TargetType", TargetType);
    return reg.CloseKey();
}
