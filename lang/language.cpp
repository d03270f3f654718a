/*
 * Reduces a locale name to a language code and maps a code to its index in the caption entries. A
 * code without captions gives -1, which must not be used as an index.
 */
#include "lang/language.h"

#include <algorithm>

#include "platform/platform.h"

namespace language {

int startLanguage(std::string_view code) {
    constexpr std::pair<std::string_view, int> kStarts[] = {
        {"de", German}, {"en", English}, {"fr", French}, {"es", Spanish}};
    for (const auto& [c, lang] : kStarts) {
        if (c == code) {
            return lang;
        }
    }
    return -1;
}

std::string languageCodeOf(std::string_view localeName) {
    std::string code(localeName.substr(0, localeName.find_first_of("_.@-")));
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    // "C.UTF-8" has already been cut and lowered to "c" here, so these two comparisons cover the
    // suffixed forms too.
    return code == "c" || code == "posix" ? std::string() : code;
}

std::string systemLanguageCode() {
    return languageCodeOf(platform::os::systemLocaleName());
}

}  // namespace language
