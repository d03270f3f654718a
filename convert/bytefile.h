#pragma once

#include <filesystem>
#include <string_view>

namespace convert {

// Writes `bytes` as the whole file `target` by the same safe path as a conversion: never
// onto the logger file, through a temporary file beside the target that replaces it only
// when every byte is written and the file is closed. Throws IoError naming the file.
void saveBytes(const std::filesystem::path& target, const std::filesystem::path& loggerFile,
               std::string_view bytes);

}  // namespace convert
