#include <clocale>

#include "zktools/platform.h"

namespace zktools::platform {

std::string userDecimalSeparator() {
    // The C library's numeric locale is set from the environment only for this look-up
    // and put back, so no other formatting in the process ever follows it.
    std::string sep = ".";
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const std::lconv* lc = std::localeconv();
        if (lc != nullptr && lc->decimal_point != nullptr && *lc->decimal_point != '\0') {
            sep = lc->decimal_point;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return sep;
}

}  // namespace zktools::platform
