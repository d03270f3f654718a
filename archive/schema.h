#pragma once

#include <string>

namespace archive {

// The version this program writes; an archive of a later one is refused, an earlier one
// brought up to date.
inline constexpr int kSchemaVersion = 1;
// "QLNT": marks an SQLite file as an archive of this program.
inline constexpr int kApplicationId = 0x514C4E54;

// The SQL that makes an empty archive of kSchemaVersion, tables and views.
std::string schemaSql();

}  // namespace archive
