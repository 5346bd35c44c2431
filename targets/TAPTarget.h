#pragma once
// The 10 m air pistol target is one of the ring targets, which share one table.
#include "targets/TRingTarget.h"
