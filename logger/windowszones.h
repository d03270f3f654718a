#pragma once

#include <string_view>

namespace logger {

// The IANA zone that Windows' own name of a zone stands for ("W. Europe Standard Time":
// "Europe/Berlin"), the case of the letters aside; empty for a name Windows does not use.
std::string_view ianaZoneOfWindowsName(std::string_view name);

}  // namespace logger
