// Feeds the simulator's request handler: the input is a sequence of control
// messages, each led by a length byte, against one sensor per preset chosen by
// the first byte; frames are made in between so state changes reach the writer.
#include "sim/TSimDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto& presets = SimPresets();
    TSimDevice device(presets[data[0] % presets.size()], 1);
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        device.HandleControl(data + at + 1, n);
        at += 1 + n;
        if (device.Sensor().Started()) device.Sensor().NextFrame();
    }
    return 0;
}
