#include "platform/TRegFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits into logical lines: hex data broken after a comma continues on the next
// line when the line ends in a backslash, as registry exports write long values.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    bool continuing = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        cur = continuing ? cur + line : line;
        // Only value data continues; a comment or key line never does.
        continuing = cur.size() >= 2 && cur.back() == '\\' && cur[cur.size() - 2] == ',' &&
                     cur[0] != ';' && cur[0] != '[';
        if (continuing) {
            cur.pop_back();
        } else {
            lines.push_back(cur);
        }
    }
    if (continuing) lines.push_back(cur);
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
        if (c == '\\') {
            if (i >= s.size()) return false;
            c = s[i++];
        }
        out += c;
    }
    return false;
}

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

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

bool ParseValue(const std::string& line, TRegValue& v) {
    size_t i = 0;
    if (line[0] == '@') {
        v.name.clear();
        i = 1;
    } else if (!ParseQuoted(line, i, v.name)) {
        return false;
    }
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i >= line.size() || line[i] != '=') return false;
    std::string data = Trim(line.substr(i + 1));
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
        return ParseHexBytes(data.substr(4), v.binary);
    }
    // Strings, deletions and other typed hex values: keep them as written.
    bool known = (data.size() >= 2 && data.front() == '"' && data.back() == '"') || data == "-" ||
                 data.rfind("hex(", 0) == 0;
    if (!known) return false;
    v.kind = TRegValue::rkOther;
    v.raw = data;
    return true;
}

std::string FormatValue(const TRegValue& v) {
    std::string out = v.name.empty() ? "@" : Quote(v.name);
    out += '=';
    char buf[16];
    switch (v.kind) {
    case TRegValue::rkDword:
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        out += buf;
        break;
    case TRegValue::rkBinary:
        out += "hex:";
        for (size_t i = 0; i < v.binary.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.binary[i]);
            out += buf;
        }
        break;
    case TRegValue::rkOther:
        out += v.raw;
        break;
    }
    return out;
}

} // namespace

TRegValue* TRegKey::Find(const std::string& name) {
    for (auto& v : values)
        if (SameText(v.name, name)) return &v;
    return nullptr;
}

const TRegValue* TRegKey::Find(const std::string& name) const {
    return const_cast<TRegKey*>(this)->Find(name);
}

TRegKey* TRegFile::FindKey(const std::string& path) {
    for (auto& k : keys)
        if (SameText(k.path, path)) return &k;
    return nullptr;
}

const TRegKey* TRegFile::FindKey(const std::string& path) const {
    return const_cast<TRegFile*>(this)->FindKey(path);
}

TRegKey& TRegFile::AddKey(const std::string& path) {
    if (TRegKey* k = FindKey(path)) return *k;
    keys.push_back(TRegKey{path, {}});
    return keys.back();
}

std::optional<TRegFile> TRegFile::Parse(const std::string& text) {
    std::string body = text;
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    auto lines = LogicalLines(body);
    size_t n = 0;
    while (n < lines.size() && Trim(lines[n]).empty())
        ++n;
    if (n == lines.size() || Trim(lines[n]) != Header) return std::nullopt;
    TRegFile file;
    TRegKey* key = nullptr;
    for (++n; n < lines.size(); ++n) {
        std::string line = Trim(lines[n]);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) return std::nullopt;
            key = &file.AddKey(line.substr(1, line.size() - 2));
            continue;
        }
        TRegValue v;
        if (!key || !ParseValue(line, v)) return std::nullopt;
        if (TRegValue* old = key->Find(v.name))
            *old = v;
        else
            key->values.push_back(v);
    }
    return file;
}

std::string TRegFile::Serialize() const {
    std::string out = std::string(Header) + "\n";
    for (const auto& k : keys) {
        out += "\n[" + k.path + "]\n";
        for (const auto& v : k.values)
            out += FormatValue(v) + "\n";
    }
    return out;
}
