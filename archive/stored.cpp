/*
 * Ranks downloads by a strict order without ties between different ids, so sorting always gives
 * one sequence.
 */
#include "archive/stored.h"

namespace archive {

bool joinsBefore(const StoredDownload& a, const StoredDownload& b) {
    if (a.first.has_value() != b.first.has_value()) {
        return a.first.has_value();
    }
    if (a.first && *a.first != *b.first) {
        return *a.first < *b.first;
    }
    return a.id < b.id;
}

}  // namespace archive
