#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The settings file model: keys and values in the text form of a registry export
// ("Windows Registry Editor Version 5.00", [key] lines, "Name"=dword:..., "Name"=hex:...).
// Qt-free so that the parser can be fuzzed with the sensor stack.
//
// Values of types the program does not use (strings, hex(N):, ...) are kept as their
// raw text so that writing the file back never loses them.
struct TRegValue {
    enum TKind { rkDword, rkBinary, rkOther };
    std::string name;
    TKind kind = rkOther;
    uint32_t dword = 0;
    std::vector<uint8_t> binary;
    std::string raw; // rkOther: the text after '=' exactly as read
};

struct TRegKey {
    std::string path; // full path as written between the brackets
    std::vector<TRegValue> values;

    TRegValue* Find(const std::string& name);
    const TRegValue* Find(const std::string& name) const;
};

class TRegFile {
public:
    static constexpr const char* Header = "Windows Registry Editor Version 5.00";

    // Parses a whole file; nullopt when the text is not a registry export or any
    // line is malformed (a truncated or foreign file is refused as a whole).
    static std::optional<TRegFile> Parse(const std::string& text);
    std::string Serialize() const;

    // Key paths compare case-insensitively, as registry keys do.
    TRegKey* FindKey(const std::string& path);
    const TRegKey* FindKey(const std::string& path) const;
    TRegKey& AddKey(const std::string& path);

    std::vector<TRegKey> keys;
};
