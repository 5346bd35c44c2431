/*
 * Reads and writes the registry-export text model. Parse drops a leading three-byte marker and
 * joins continued lines with LogicalLines. It checks the header, then files each line under the
 * current key as a parsed dword or hex value, a raw-kept other value, or a verbatim kept line.
 * Serialize writes the header, each key's bracket line or kept header, and each value through
 * FormatValue. Lookups by FindKey and Find ignore case and skip kept entries.
 */
#include "platform/TRegFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// Folds each byte with tolower before comparing. Strings of different length never match.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& s) {
    // Only space, tab and CR are trimmed, and an all-blank line becomes empty.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

struct TLine {
    std::string text; // trimmed, continuation lines joined
    std::string raw;  // the physical lines as read (without their line ends)
};

// Splits into logical lines: hex data broken after a comma continues on the next
// line when the line ends in a backslash, as registry exports write long values.
std::vector<TLine> LogicalLines(const std::string& text) {
    std::vector<TLine> lines;
    TLine cur;
    bool continuing = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string physical = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Stripping CR lets CRLF files read like LF ones. raw holds the line without its end in
        // both cases.
        while (!physical.empty() && physical.back() == '\r')
            physical.pop_back();
        if (continuing) {
            cur.text += Trim(physical);
            cur.raw += "\n" + physical;
        } else {
            cur = TLine{Trim(physical), physical};
        }
        // Only value data continues; a comment or key line never does.
        const std::string& t = cur.text;
        // A line continues only when it ends in ",\" and does not start with ';' or '['. For
        // example, "hex:01,02,\" followed by "  03" gives the text "hex:01,02,03", and its raw
        // holds both physical lines joined by a newline.
        continuing = t.size() >= 2 && t.back() == '\\' && t[t.size() - 2] == ',' && t[0] != ';' &&
                     t[0] != '[';
        if (continuing)
            cur.text.pop_back();
        else
            lines.push_back(cur);
    }
    // A file cut inside a continued value: an empty line after it keeps the next
    // line written back from being read as its continuation.
    if (continuing) {
        cur.raw += "\n";
        lines.push_back(cur);
    }
    return lines;
}

// Reads a quoted name with \" and \\ escapes starting at s[0] == '"'.
bool ParseQuoted(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        // A backslash takes the next character literally. A backslash at the end of the text, or a
        // missing closing quote, returns false.
        if (c == '\\') {
            if (i >= s.size()) return false;
            c = s[i++];
        }
        out += c;
    }
    return false;
}

// Escapes only quote and backslash, the two that ParseQuoted unescapes, so a name round-trips
// unchanged.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Each byte must be exactly two hex digits, separated by commas with optional blanks. "01, ff"
// gives {1, 255}, while "1,ff" and "01," fail. An empty or blank string gives no bytes.
bool ParseHexBytes(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    std::string t = Trim(s);
    if (t.empty()) return true;
    size_t i = 0;
    while (true) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
            ++i;
        unsigned v = 0;
        auto [p, ec] = std::from_chars(t.data() + i, t.data() + std::min(t.size(), i + 2), v, 16);
        if (ec != std::errc() || p != t.data() + i + 2) return false;
        out.push_back(static_cast<uint8_t>(v));
        i += 2;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
            ++i;
        if (i == t.size()) return true;
        if (t[i] != ',') return false;
        ++i;
    }
}

// The value name at the start of a line: "Name" or @ (the default value).
bool ParseName(const std::string& line, size_t& i, std::string& name) {
    i = 0;
    // Reads line[0] without a size check; Parse passes only non-empty lines.
    if (line[0] == '@') {
        name.clear();
        i = 1;
        return true;
    }
    return ParseQuoted(line, i, name);
}

bool ParseValue(const std::string& line, TRegValue& v) {
    size_t i = 0;
    if (!ParseName(line, i, v.name)) return false;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i >= line.size() || line[i] != '=') return false;
    std::string data = Trim(line.substr(i + 1));
    // A dword needs exactly eight hex digits. "dword:0000000a" gives 10, while "dword:a" fails and
    // its line is kept verbatim.
    if (data.rfind("dword:", 0) == 0) {
        std::string hex = data.substr(6);
        if (hex.size() != 8) return false;
        uint32_t d = 0;
        auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), d, 16);
        if (ec != std::errc() || p != hex.data() + hex.size()) return false;
        v.kind = TRegValue::rkDword;
        v.dword = d;
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        v.kind = TRegValue::rkBinary;
        // "hex:" with nothing after it gives an empty byte list.
        return ParseHexBytes(data.substr(4), v.binary);
    }
    // Strings, deletions and other typed hex values: keep them as written.
    bool known = (data.size() >= 2 && data.front() == '"' && data.back() == '"') || data == "-" ||
                 data.rfind("hex(", 0) == 0;
    // Unquoted data such as Name=abc is rejected, so Parse keeps that line verbatim.
    if (!known) return false;
    v.kind = TRegValue::rkOther;
    v.raw = data;
    return true;
}

std::string FormatValue(const TRegValue& v) {
    // An empty name writes @, the form ParseName reads back as empty.
    std::string out = v.name.empty() ? "@" : Quote(v.name);
    out += '=';
    char buf[16];
    switch (v.kind) {
    case TRegValue::rkDword:
        // Lower-case and zero-padded, so 10 writes dword:0000000a.
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        out += buf;
        break;
    case TRegValue::rkBinary:
        out += "hex:";
        for (size_t i = 0; i < v.binary.size(); ++i) {
            // A comma precedes every byte but the first. {1, 255} writes hex:01,ff on a single
            // line, never continued.
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.binary[i]);
            out += buf;
        }
        break;
    case TRegValue::rkOther:
        out += v.raw;
        break;
    case TRegValue::rkKept:
        // raw already holds the whole line with its name, so nothing is prefixed.
        return v.raw;
    }
    return out;
}

} // namespace

TRegValue* TRegKey::Find(const std::string& name) {
    for (auto& v : values)
        if (v.kind != TRegValue::rkKept && SameText(v.name, name)) return &v;
    return nullptr;
}

const TRegValue* TRegKey::Find(const std::string& name) const {
    return const_cast<TRegKey*>(this)->Find(name);
}

void TRegKey::Set(const TRegValue& value) {
    TRegValue* slot = Find(value.name);
    // Falls back to the first named kept line of that name. Replacing it turns the verbatim line
    // into an understood value in the same position.
    for (size_t i = 0; !slot && i < values.size(); ++i)
        if (values[i].kind == TRegValue::rkKept && values[i].named &&
            SameText(values[i].name, value.name))
            slot = &values[i];
    if (slot)
        *slot = value;
    else
        values.push_back(value);
}

TRegKey* TRegFile::FindKey(const std::string& path) {
    // Unreadable sections are never matched, so AddKey always makes a new key rather than merging
    // into one.
    for (auto& k : keys)
        if (k.readable && SameText(k.path, path)) return &k;
    return nullptr;
}

const TRegKey* TRegFile::FindKey(const std::string& path) const {
    return const_cast<TRegFile*>(this)->FindKey(path);
}

TRegKey& TRegFile::AddKey(const std::string& path) {
    if (TRegKey* k = FindKey(path)) return *k;
    // Pushing can reallocate keys and move every TRegKey, so Parse takes its key pointer again
    // after each push.
    keys.push_back(TRegKey{path, true, {}, {}});
    return keys.back();
}

std::optional<TRegFile> TRegFile::Parse(const std::string& text) {
    std::string body = text;
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    auto lines = LogicalLines(body);
    size_t n = 0;
    // Blank lines may precede the header. Any other first line makes Parse return nullopt.
    while (n < lines.size() && lines[n].text.empty())
        ++n;
    if (n == lines.size() || lines[n].text != Header) return std::nullopt;
    TRegFile file;
    TRegKey* key = nullptr;
    for (++n; n < lines.size(); ++n) {
        const std::string& line = lines[n].text;
        if (line.empty()) continue;
        // A key needs at least one character between the brackets. "[]" and "[abc" fall through as
        // broken key lines. A repeated key line returns the earlier key, so its values merge
        // there.
        if (line[0] == '[' && line.back() == ']' && line.size() >= 3) {
            key = &file.AddKey(line.substr(1, line.size() - 2));
            continue;
        }
        if (line[0] == '[' || !key) {
            // What follows a broken key line (or comes before any key) belongs to
            // no known key: it is kept, never read.
            file.keys.push_back(TRegKey{{}, false, line[0] == '[' ? lines[n].raw : "", {}});
            key = &file.keys.back();
            if (line[0] == '[') continue;
        }
        TRegValue v;
        // Comments and every line of an unreadable section skip parsing and are kept.
        if (key->readable && line[0] != ';' && ParseValue(line, v)) {
            // A later line of the same name wins, as in a registry import.
            if (TRegValue* old = key->Find(v.name))
                *old = v;
            else
                key->values.push_back(v);
            continue;
        }
        TRegValue kept;
        kept.kind = TRegValue::rkKept;
        kept.raw = lines[n].raw;
        size_t i = 0;
        // A kept line records its name when it starts with one, so Set can later replace it in
        // place. For example, "Size"=dword:1 is kept and named Size.
        kept.named = key->readable && line[0] != ';' && ParseName(line, i, kept.name);
        key->values.push_back(kept);
    }
    return file;
}

std::string TRegFile::Serialize() const {
    // Output uses LF line ends and puts a blank line before each section. A round trip keeps every
    // line's content but not the original blank lines or CR ends.
    std::string out = std::string(Header) + "\n";
    for (const auto& k : keys) {
        if (k.readable)
            out += "\n[" + k.path + "]\n";
        else if (!k.header.empty())
            out += "\n" + k.header + "\n";
        for (const auto& v : k.values)
            out += FormatValue(v) + "\n";
    }
    return out;
}
