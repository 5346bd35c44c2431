#pragma once
#include "transport/TUsbIds.h"

#include <string>
#include <vector>

class TRegistry;
class TDeviceNotifier;
class TMainThreadDispatcher;

// The USB ids the program looks for: the built-in table and the ids the user
// added as dword values 0xVVVVPPPP under the subkey "UsbIds" of the program's key
// (names are free; other types and ids with a zero half are ignored). Read from
// the file of Settings; the key Settings has open is left alone.
std::vector<TUsbId> ReadUsbIds(const TRegistry& Settings);
// Adds the libusb hot-plug source with those ids to the notifier; before its
// first AddInterface.
bool AddUsbSensorSource(TDeviceNotifier& Notifier, TMainThreadDispatcher& Dispatcher,
                        const TRegistry& Settings);
// The one message for a sensor that arrived but could not be opened (Error: the
// device's LastError), naming the cause and, for a USB sensor, the udev step of
// README.md.
std::string SensorOpenFailureText(const std::string& Path, int Error);
