#pragma once

#include <string>

#include "archive/archive.h"
#include "archive/store.h"

// What the files of the archive's rules share (storearchive.cpp, storeimport.cpp,
// storelogbook.cpp); no engine needs it.
namespace archive {

// Now, in UTC to the second (ISO 8601): when an import, a removal or a clock change was.
std::string nowText();

// Every change the archive's rules make is one transaction of its engine.
template <typename F>
auto Archive::inTransaction(F&& change) {
    store_->beginImport();
    try {
        auto result = change();
        store_->commit();
        return result;
    } catch (...) {
        store_->rollback();
        throw;
    }
}

}  // namespace archive
