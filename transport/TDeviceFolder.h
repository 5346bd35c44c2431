#pragma once
#include <string>

// Where driver devices offer their sockets. The program's notifier and the
// stand-alone simulator use the same folder: $XDG_RUNTIME_DIR/zr8/devices, or,
// when XDG_RUNTIME_DIR is unset, /tmp/zr8-<uid>/devices.
std::string SharedDeviceFolder();
// Creates Folder and its missing parents with mode 0700. The per-user fallback
// folder /tmp/zr8-<uid> must be a real folder of this user that nobody else can
// enter; otherwise neither side uses it (false, Error says why).
bool PrepareDeviceFolder(const std::string& Folder, std::string& Error);
// Whether Path names a socket file of this user: what a device folder may offer.
bool IsOwnSocket(const std::string& Path, int& Error);
