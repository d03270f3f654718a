#include "platform/ioerror.h"

#include <cstring>
#include <system_error>

namespace platform {

std::string pathText(const std::filesystem::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

namespace {

std::string message(const std::string& action, const std::filesystem::path& file,
                    const std::string& cause) {
    std::string m;
    m.reserve(action.size() + cause.size() + 64);
    m.append(action).append(" \"").append(pathText(file)).append("\": ").append(cause);
    return m;
}

}  // namespace

IoError::IoError(std::string action, const std::filesystem::path& file, std::string cause)
    : std::runtime_error(message(action, file, cause)), file_(file), cause_(std::move(cause)) {}

IoError IoError::fromErrno(std::string action, const std::filesystem::path& file, int errnum) {
    return IoError(std::move(action), file, std::generic_category().message(errnum));
}

}  // namespace platform
