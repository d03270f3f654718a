/*
 * Checks how the start language is found: environment variables give a locale name, the name is
 * cut down to a language code, and the code selects a language or -1.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lang/language.h"

using namespace language;

TEST(Language, StartRuleOnTheLanguageCode) {
    // The code must match as a whole: both "deu" and "d" give -1.
    const std::pair<const char*, int> cases[] = {
        {"de", German}, {"en", English}, {"fr", French}, {"es", Spanish},
        {"it", -1},     {"", -1},        {"deu", -1},    {"d", -1},
    };
    for (const auto& [code, lang] : cases) {
        EXPECT_EQ(startLanguage(code), lang) << code;
    }
}

TEST(Language, LanguageCodeOfLocaleNamesOfBothSystems) {
    // The name ends at the first underscore, hyphen, point or at sign and is put in lower case. C
    // and POSIX name no language and give an empty code.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"}, {"de_CH", "de"},   {"de-CH", "de"},   {"en_GB.UTF-8", "en"},
        {"en-US", "en"},       {"fr_CA", "fr"},   {"es-MX", "es"},   {"it_IT.UTF-8", "it"},
        {"DE_de", "de"},       {"nl@euro", "nl"}, {"C", ""},         {"POSIX", ""},
        {"C.UTF-8", ""},       {"", ""},          {"fil-PH", "fil"},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(languageCodeOf(name), code) << name;
    }
}

#ifndef _WIN32
TEST(Language, SystemLanguageFollowsLcAllThenLcMessagesThenLang) {
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    ::setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
    ::setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(systemLanguageCode(), "es");
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(systemLanguageCode(), "de");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // With both LC variables gone, LANG from the start of the test decides.
    EXPECT_EQ(systemLanguageCode(), "fr");
}
#endif
