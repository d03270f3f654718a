#pragma once

#include <string>

// What differs between operating systems lives behind these functions; the rest of the
// program never asks which system it runs on.
namespace zktools::platform {

// The decimal separator of the user's own regional settings, one character as UTF-8.
// The window and the command line both take it from here, so they write the same bytes.
// "." when the settings name none (for example a locale that is not installed).
std::string userDecimalSeparator();

}  // namespace zktools::platform
