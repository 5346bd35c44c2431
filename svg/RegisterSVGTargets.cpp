/*
 * Adds a TInterpol1Target once: a registry already holding INTERPOL1 stays unchanged.
 */
#include "svg/RegisterSVGTargets.h"

#include "svg/TInterpol1Target.h"
#include "targets/TargetRegistry.h"

void RegisterSVGTargets(TargetRegistry& registry) {
    if (registry.Find("INTERPOL1")) return;
    registry.Add(std::make_unique<TInterpol1Target>());
}
