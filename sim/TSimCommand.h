#pragma once
#include "sim/TSimDevice.h"

#include <string>

// The text steering commands, one per line, the same for the in-process runner,
// stdin and the control socket of zr8-sensor-sim:
//   auto | hold | leave | lower | fire | cant DEGREES
//   path T:X,Y [T:X,Y ...]          (seconds, target millimetres)
//   figure eight BASE RADIUS THICKNESS | figure frame BORDER THICKNESS
//   status
// Apply answers "ok", "ok <status>" or "error: <why>".
std::string ApplySimCommand(TSimDevice& device, const std::string& line);
