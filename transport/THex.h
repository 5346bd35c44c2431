#pragma once
#include <cstdint>
#include <string>

// Hexadecimal text helpers shared by the text forms of serial numbers and requests.

// Appends the two upper-case hex digits of x.
void AppendHex(std::string& s, uint8_t x);
// The value of one hex digit, or -1; lower-case digits count only when allowed.
int HexDigitValue(char c, bool AllowLowerCase = true);
// count hex pairs of s from `from` into out[0..count-1]; false (out partly written)
// on any other character or when s is too short.
bool ParseHexPairs(const std::string& s, size_t from, size_t count, uint8_t* out,
                   bool AllowLowerCase = true);
