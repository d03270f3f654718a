#include "lang/language.h"

namespace language {

int startLanguage(unsigned langId) {
    switch (langId & 0xFF) {
        case 0x07:
            return German;
        case 0x09:
            return English;
        case 0x0C:
            return French;
        case 0x0A:
            return Spanish;
        default:
            return -1;
    }
}

}  // namespace language
