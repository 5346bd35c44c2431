#pragma once
#include "transport/TUsbIds.h"

#include <string>
#include <vector>

class TRegistry;
class TDeviceNotifier;
class TMainThreadDispatcher;

// The USB ids the program looks for: the built-in table and the ids the user
// added as dword values 0xVVVVPPPP under the subkey "UsbIds" of the program's key
// (names are free; other types and ids with a zero half are ignored).
std::vector<TUsbId> ReadUsbIds(TRegistry& Registry);
// Adds the libusb hot-plug source with those ids to the notifier; before its
// first AddInterface.
bool AddUsbSensorSource(TDeviceNotifier& Notifier, TMainThreadDispatcher& Dispatcher,
                        TRegistry& Registry);
// The one message for a sensor that arrived but could not be opened (Error: the
// device's LastError), naming the cause and, for a USB sensor, the udev step of
// README.md.
std::string SensorOpenFailureText(const std::string& Path, int Error);
