#pragma once
#include <cstdint>
#include <string_view>

constexpr uint16_t LANG_DEFAULT = 0;
constexpr uint16_t LANG_RUSSIAN = 1049;

// Language id for a locale name such as "ru_RU.UTF-8": 1049 for Russian,
// 0 (the default texts) for anything else.
uint16_t LangIdFromLocaleName(std::string_view name);

// The system's default language id, from the user's locale.
uint16_t GetSystemDefaultLangID();
