#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/groupverdict.h"
#include "archive/pq.h"
#include "archive/store.h"

// The server's record storage: each stored block is one row of a download's records' bytes
// and their states, a conflict's earlier place a row of its own beside it. Blocks go in by
// COPY in the server's binary format and come back a fetch at a time, the next one made by
// the server while the last is read.
namespace archive::pgblocks {

// Records a stored block holds; the last of a download may hold fewer.
inline constexpr std::int64_t kBlockRecords = 1024;

std::unique_ptr<StoredRecords> readBlocks(pq::Connection& c, Store::Reading reading);
// Stores every record `each` hands out, in their order, with its verdict.
void copyIn(pq::Connection& c, std::int64_t download,
            const std::function<void(const Store::Records&)>& each);
void setVerdicts(pq::Connection& c, const std::vector<GroupMember>& changed);

}  // namespace archive::pgblocks
