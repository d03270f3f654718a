#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace archive {

// The version this program writes, the same number on both engines; an archive of a later
// one is refused, an earlier one brought up to date.
inline constexpr int kSchemaVersion = 6;
// "QLNT": marks an SQLite file as an archive of this program.
inline constexpr int kApplicationId = 0x514C4E54;

// One step of the schema: what brings an archive of the version before it to its own. Both
// engines walk the same steps in the same order, each with its own SQL: SQLite's from this
// file, the server's from the part of pgschema.sql that its "-- Version N" line heads.
struct SchemaStep {
    int version;
    // What a file archive's user_version said of this version before the two engines' numbers
    // became one (the server's were one ahead from its records' blocks on); 0 where a file
    // archive had no such step.
    int fileNumber;
    bool onFile;   // whether SQLite takes it: the records' blocks are the server's alone
    bool digests;  // every digest is made once it has run
    const char* what;
};
inline constexpr SchemaStep kSchemaSteps[] = {
    {2, 2, true, false, "a series' time basis and clock checks"},
    {3, 0, false, false, "the server's records in blocks"},
    {4, 3, true, false, "downloads taken out again, the clock checks' history"},
    {5, 4, true, true, "digests"},
    {6, 6, true, false, "quality settings and the log book"},
};

// The steps an archive of `version` still has to take, in their order.
std::span<const SchemaStep> stepsAfter(std::int64_t version);

// A file archive's user_version as a version of the schema: numbers written before the
// engines shared them read as they were meant. None for a number no program wrote (5).
std::optional<std::int64_t> fileSchemaVersion(std::int64_t userVersion);
// What a file archive of `version` writes into its user_version.
std::int64_t fileUserVersion(int version);

// The SQL that makes the tables of a new file archive of version 1 and its view of the
// downloads in join order; every step after it follows, for a new archive as for an old
// one (the records' decoded view is version 6's).
std::string schemaSql();
// SQLite's SQL of a step of kSchemaSteps that it takes (onFile).
std::string fileStepSql(int version);
// The server's SQL of a step: the part of `schema` (pgschema.sql) from its "-- Version N"
// line to the next one, or to where the version's row is written.
std::string serverStepSql(std::string_view schema, int version);

}  // namespace archive
