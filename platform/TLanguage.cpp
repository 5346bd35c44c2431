/*
 * Gives the Russian language id for locale names beginning with the two letters "ru", and the
 * default id for everything else.
 */
#include "platform/TLanguage.h"

#include <QLocale>

uint16_t LangIdFromLocaleName(std::string_view name) {
    // Matches "ru" in either case, alone or followed by '_', '-' or '.'. For example, "RU-ru"
    // gives 1049, while "rus" and "r" give 0.
    const bool russian = name.size() >= 2 && (name[0] == 'r' || name[0] == 'R') &&
                         (name[1] == 'u' || name[1] == 'U') &&
                         (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.');
    return russian ? LANG_RUSSIAN : LANG_DEFAULT;
}

uint16_t GetSystemDefaultLangID() {
    return LangIdFromLocaleName(QLocale::system().name().toStdString());
}
