#pragma once
#include <string>

// The shared folder of driver-device sockets: $XDG_RUNTIME_DIR/zr8/devices/, or
// without XDG_RUNTIME_DIR /tmp/zr8-<uid>/devices/ whose /tmp/zr8-<uid> must be
// a folder of mode 0700 owned by the user. Creates what is missing; empty with
// a message in error when the folder cannot be used.
std::string SimDeviceFolder(std::string& error);
