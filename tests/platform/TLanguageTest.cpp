/*
 * Checks that LangIdFromLocaleName gives 1049 for "ru" alone or followed by "_" or "-", and 0 for
 * anything else, including "rue" and an empty name.
 */
#include "platform/TLanguage.h"

#include <gtest/gtest.h>

TEST(TLanguage, RussianLocalesGive1049AndOthersTheDefault) {
    struct Case {
        const char* name;
        uint16_t id;
    } cases[] = {{"ru_RU.UTF-8", 1049},
                 {"ru", 1049},
                 {"ru-UA", 1049},
                 {"en_US.UTF-8", 0},
                 {"C", 0},
                 {"", 0},
                 {"rue", 0},
                 {"de_DE", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.name), c.id) << c.name;
}
