/*
 * Writes a byte string to the path OutputTarget hands out and commits it only after the write,
 * flush and close have all succeeded.
 */
#include "convert/bytefile.h"

#include <cerrno>
#include <cstdio>

#include "convert/outputtarget.h"
#include "zktools/ioerror.h"
#include "zktools/platform.h"

namespace convert {

void saveBytes(const std::filesystem::path& target, const std::filesystem::path& loggerFile,
               std::string_view bytes) {
    OutputTarget out(target, loggerFile);
    errno = 0;
    std::FILE* f =
        zktools::platform::openFile(out.writePath(), zktools::platform::OpenMode::Create);
    if (f == nullptr) {
        throw zktools::IoError::fromErrno("Cannot create", target, errno != 0 ? errno : EIO);
    }
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    // Kept before fclose, which may change errno. The file is closed even after a failed write, so
    // the handle is not leaked.
    const int writeErr = errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    if (!written) {
        throw zktools::IoError::fromErrno("Cannot write", target, writeErr != 0 ? writeErr : EIO);
    }
    if (!closed) {
        throw zktools::IoError::fromErrno("Cannot close", target, errno != 0 ? errno : EIO);
    }
    // Each throw above skips this, and the destructor of `out` then removes the temporary file.
    out.commit();
}

}  // namespace convert
