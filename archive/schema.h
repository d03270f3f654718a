#pragma once

#include <string>

namespace archive {

// The version this program writes; an archive of a later one is refused, an earlier one
// brought up to date.
inline constexpr int kSchemaVersion = 4;
// "QLNT": marks an SQLite file as an archive of this program.
inline constexpr int kApplicationId = 0x514C4E54;

// The SQL that makes an empty archive of version 2, tables and views; the steps after it
// follow, for a new archive as for an old one.
std::string schemaSql();
// What version 2 adds to version 1: each series' time basis and its clock checks. Run in
// the transaction that brings an archive of version 1 up to date.
std::string timeBasisSql();
// What version 3 adds to version 2: a download may be taken out again, the import log
// keeping that it was, by whom and when, and each series' clock checks keep their history.
// The import log loses its key to the download, whose row goes; every entry carries the
// download's number and period itself.
std::string removalSql();
// What version 4 adds: a digest of each download's records and of each series' figures
// (archive/digest.h), which the upgrade then computes; an archive made new takes it too.
std::string digestSql();

}  // namespace archive
