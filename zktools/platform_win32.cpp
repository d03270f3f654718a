#include <windows.h>

#include "zktools/platform.h"

namespace zktools::platform {

std::string userDecimalSeparator() {
    // The user's own regional setting, which the C runtime's locale does not follow.
    wchar_t wide[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, wide, 8);
    if (n <= 1) {
        return ".";
    }
    char utf8[32] = {};
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n - 1, utf8, sizeof utf8, nullptr, nullptr);
    return m > 0 ? std::string(utf8, static_cast<std::size_t>(m)) : std::string(".");
}

}  // namespace zktools::platform
