#pragma once
#include "math/TGUID.h"

#include <functional>
#include <string>
#include <vector>

// One origin of devices for TDeviceNotifier: watched socket folders here; USB
// through libusb hot-plug beside it. Everything a source reports reaches the
// main thread through the dispatcher and stops when the source is destroyed.
class TDeviceSource {
public:
    struct TSink {
        // A device of Class arrived (true) or went away (false).
        std::function<void(bool Arrival, const TGUID& Class, const std::string& Path)> Changed;
        // A device file that cannot be used (errno value); reported again only after Forget.
        std::function<void(const std::string& Path, int Error)> Problem;
        // The file of Path went away: a later problem with it is new.
        std::function<void(const std::string& Path)> Forget;
    };
    struct TProblem {
        std::string path;
        int error;
    };

    virtual ~TDeviceSource() = default;
    // Starts watching; 0 or an errno value.
    virtual int Start(TSink Sink) = 0;
    // The present devices of Class in enumeration order, and the unusable ones.
    virtual void Enumerate(const TGUID& Class, std::vector<std::string>& Paths,
                           std::vector<TProblem>& Problems) = 0;
};
