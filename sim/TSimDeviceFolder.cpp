#include "sim/TSimDeviceFolder.h"

#include "transport/TDeviceFolder.h"

std::string SimDeviceFolder(std::string& error) {
    // The same folder, with the same checks, as the program's notifier watches.
    const std::string folder = SharedDeviceFolder();
    if (!PrepareDeviceFolder(folder, error)) return {};
    return folder + "/";
}
