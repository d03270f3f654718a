/*
 * Words the outcome of one import as a single line, either naming the stored download it repeats
 * or giving the counts of its records.
 */
#include "archive/importline.h"

namespace archive {

std::string importLine(const std::string& name, const ImportResult& result) {
    const ImportEntry& e = result.entry;
    if (result.repeated()) {
        return '"' + name + "\" is already in the archive as \"" + e.sameAs + "\" (" +
               shownStation(result.station) + "): nothing added";
    }
    // Only a count of exactly 1 takes the singular, so 0 reads "0 duplicates".
    return "imported \"" + name + "\" into " + shownStation(result.station) + ": " +
           std::to_string(e.read) + " read, " + std::to_string(e.added) + " new, " +
           std::to_string(e.duplicates) + (e.duplicates == 1 ? " duplicate, " : " duplicates, ") +
           std::to_string(e.conflicts) + (e.conflicts == 1 ? " conflict" : " conflicts");
}

}  // namespace archive
