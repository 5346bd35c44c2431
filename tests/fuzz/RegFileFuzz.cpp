#include "platform/TRegFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any settings file text: parsing never crashes, and what parses serializes to a
// text that parses to the same serialization.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto file = TRegFile::Parse(text);
    if (file) {
        std::string once = file->Serialize();
        auto again = TRegFile::Parse(once);
        if (!again || again->Serialize() != once) __builtin_trap();
    }
    return 0;
}
