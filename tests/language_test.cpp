#include <gtest/gtest.h>

#include <cstdlib>

#include "lang/language.h"

using namespace language;

TEST(Language, StartRuleTakesTheLowEightBits) {
    const std::pair<unsigned, int> cases[] = {
        {0x0807, German}, {0x0407, German}, {0x0809, English}, {0x0409, English},
        {0x0C0C, French}, {0x040C, French}, {0x080A, Spanish}, {0x0C0A, Spanish},
        {0x07, German},   {0x09, English},  {0x0C, French},    {0x0A, Spanish},
        {0x0410, -1},     {0x0000, -1},     {0x0107, German},  {0x0013, -1},
    };
    for (const auto& [id, lang] : cases) {
        EXPECT_EQ(startLanguage(id), lang) << std::hex << id;
    }
}

TEST(Language, LocaleNamesMapToWindowsPrimaryIds) {
    const std::pair<const char*, unsigned> cases[] = {
        {"de_DE.UTF-8", 0x07},
        {"de_CH", 0x07},
        {"en_GB.UTF-8", 0x09},
        {"fr_CA.UTF-8", 0x0C},
        {"es_MX.UTF-8", 0x0A},
        {"it_IT.UTF-8", 0x10},
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"", 0},
        {"DE_de", 0x07},
        {"nl_NL@euro", 0x13},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(langIdFromLocaleName(name), id) << name;
    }
}

#ifndef _WIN32
TEST(Language, SystemIdFollowsLcAllThenLcMessagesThenLang) {
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    ::setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
    ::setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(systemDefaultLangId(), 0x0Au);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(systemDefaultLangId(), 0x07u);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(systemDefaultLangId(), 0x0Cu);
}
#endif

TEST(Language, CaptionTableInSwitchOrder) {
    ASSERT_EQ(kCaptions.size(), 10u);
    const char* order[] = {"openButton",   "saveButton",       "closeButton", "fileGroup",
                           "dataGroup",    "calendarGroup",    "formatGroup", "startCaption",
                           "countCaption", "conversionCaption"};
    for (std::size_t i = 0; i < kCaptions.size(); ++i) {
        EXPECT_EQ(kCaptions[i].control, order[i]);
    }
    EXPECT_EQ(kCaptions[0].text[German], "Öffnen");
    EXPECT_EQ(kCaptions[1].text[French], "Enregistrer");
    EXPECT_EQ(kCaptions[7].text[French], "Date début:");
    EXPECT_EQ(kCaptions[9].text[Spanish], "Conversión");
}
