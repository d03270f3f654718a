#include "logger/zonerules.h"

namespace logger {

bool zoneRulesAvailable() {
    return false;
}

// A build without the zone library reads UTC and fixed offsets only.
std::shared_ptr<const ZoneRules> findZone(std::string_view, std::string&) {
    return nullptr;
}

}  // namespace logger
