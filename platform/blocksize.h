#pragma once

#include <cstddef>

namespace platform {

// Bytes per read of a logger file and per write of an output file, so that a conversion
// makes few system calls.
inline constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace platform
