/*
 * Finds the primary language id of the system: an id the platform reports is taken as it is,
 * otherwise the language part of the locale name is looked up in a table. Territory and encoding
 * play no part, so "de_CH" and "de_AT" both give 0x07.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "lang/language.h"
#include "platform/platform.h"

namespace language {

namespace {

// ISO 639-1 codes and the primary language ids Windows gives them.
constexpr std::pair<std::string_view, unsigned> kPrimaryIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
    {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29},
    {"vi", 0x2A}, {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37},
    {"hi", 0x39}, {"mt", 0x3A}, {"ga", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41},
    {"gl", 0x56}, {"cy", 0x52},
};

}  // namespace

unsigned langIdFromLocaleName(std::string_view locale) {
    const auto end = locale.find_first_of("_.@-");
    std::string code(locale.substr(0, end));
    // Setting bit 0x20 turns ASCII capitals into small letters, so "DE" meets the table's "de".
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    for (const auto& [iso, id] : kPrimaryIds) {
        if (iso == code) {
            return id;
        }
    }
    // Zero stands for no match, as with an empty name or "C".
    return 0;
}

unsigned systemDefaultLangId() {
    const auto system = platform::os::systemLanguage();
    // The test is for presence, not value: a reported id of 0 would still win over the locale
    // name.
    return system.langId ? *system.langId : langIdFromLocaleName(system.localeName);
}

}  // namespace language
