#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The settings file model: keys and values in the text form of a registry export
// ("Windows Registry Editor Version 5.00", [key] lines, "Name"=dword:..., "Name"=hex:...).
// Qt-free so that the parser can be fuzzed with the sensor stack.
//
// Nothing read is lost when the file is written back: values of types the program
// does not use (strings, hex(N):, ...) keep their raw text, and lines that cannot be
// understood (a short dword, a value cut off at the end of the file, a broken key
// line and what follows it, comments) are kept verbatim where they stood.
struct TRegValue {
    enum TKind { rkDword, rkBinary, rkOther, rkKept };
    std::string name;
    TKind kind = rkOther;
    uint32_t dword = 0;
    std::vector<uint8_t> binary;
    // rkOther: the text after '=' exactly as read. rkKept: the whole line (its
    // continuation lines included) exactly as read.
    std::string raw;
    // rkKept: the line starts with a readable name, so writing that name replaces it.
    bool named = false;
};

struct TRegKey {
    std::string path; // full path as written between the brackets
    // False for the lines before the first key and for a key line that cannot be
    // understood (kept as `header`): such a section is only written back, never read.
    bool readable = true;
    std::string header;
    std::vector<TRegValue> values;

    // Understood values only: a kept line counts as absent.
    TRegValue* Find(const std::string& name);
    const TRegValue* Find(const std::string& name) const;
    // Replaces the value of that name, else a kept line with that name, else appends.
    void Set(const TRegValue& value);
};

class TRegFile {
public:
    static constexpr const char* Header = "Windows Registry Editor Version 5.00";

    // Parses a file line by line; nullopt only when the text is not a registry
    // export at all (its first line is not the header).
    static std::optional<TRegFile> Parse(const std::string& text);
    std::string Serialize() const;

    // Key paths compare case-insensitively, as registry keys do.
    TRegKey* FindKey(const std::string& path);
    const TRegKey* FindKey(const std::string& path) const;
    TRegKey& AddKey(const std::string& path);

    std::vector<TRegKey> keys;
};
