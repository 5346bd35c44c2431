#pragma once

class TargetRegistry;

// Appends the SVG-based targets to the registry (once; they come last in its
// order). The program calls it at start, before any window exists.
void RegisterSVGTargets(TargetRegistry& registry);
