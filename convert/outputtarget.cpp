#include "convert/outputtarget.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace convert {

namespace fs = std::filesystem;
using platform::IoError;

namespace {

// Follows a chain of symbolic links to the path that is finally written, also when
// the last link points to a file that does not exist yet.
fs::path resolveLinks(const fs::path& target) {
    fs::path p = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            return p;
        }
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            throw IoError("Cannot write", target, ec.message());
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    throw IoError::fromErrno("Cannot write", target, ELOOP);
}

std::string randomSuffix() {
    static std::mt19937_64 engine{std::random_device{}()};
    constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    auto v = engine();
    for (int i = 0; i < 8; ++i, v >>= 4) {
        s.push_back(kHex[v & 0xF]);
    }
    return s;
}

}  // namespace

OutputTarget::OutputTarget(const fs::path& target, const fs::path& loggerFile)
    : OutputTarget(target, std::span<const fs::path>(&loggerFile, 1)) {}

OutputTarget::OutputTarget(const fs::path& target, std::span<const fs::path> loggerFiles)
    : target_(target), final_(resolveLinks(target)) {
    std::error_code ec;
    for (const fs::path& loggerFile : loggerFiles) {
        if (fs::exists(final_, ec) && fs::equivalent(final_, loggerFile, ec)) {
            throw IoError("Cannot write", target_,
                          "this is the logger file being converted; choose another name");
        }
    }
    if (platform::os::isSpecialFile(final_)) {
        writePath_ = final_;
        return;
    }

    // Created exclusively, with the permissions a plain create gives (0666 less the
    // umask); a name that is taken is simply tried again with another suffix. The name
    // is put together as a path, so it keeps every character of the target's.
    const fs::path folder = final_.has_parent_path() ? final_.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = ".";
        name += final_.filename();
        name += ".";
        name += randomSuffix();
        name += ".tmp";
        const fs::path candidate = folder / name;
        errno = 0;
        std::FILE* f = platform::os::openFile(candidate, platform::os::OpenMode::CreateExclusive);
        if (f != nullptr) {
            if (std::fclose(f) != 0) {
                const int err = platform::errnoOrEio();
                fs::remove(candidate, ec);
                throw IoError::fromErrno("Cannot create", target_, err);
            }
            writePath_ = candidate;
            temporary_ = true;
            return;
        }
        if (errno != EEXIST) {
            throw IoError::fromErrno("Cannot create", target_, platform::errnoOrEio());
        }
    }
    throw IoError::fromErrno("Cannot create", target_, EEXIST);
}

OutputTarget::~OutputTarget() {
    if (temporary_ && !committed_) {
        std::error_code ec;
        fs::remove(writePath_, ec);
    }
}

void OutputTarget::commit() {
    if (temporary_) {
        std::error_code ec;
        fs::rename(writePath_, final_, ec);
        if (ec) {
            throw IoError("Cannot replace", target_, ec.message());
        }
    }
    committed_ = true;
}

}  // namespace convert

namespace convert {

Output::Output(const fs::path& target, const fs::path& loggerFile)
    : Output(target, std::span<const fs::path>(&loggerFile, 1)) {}

Output::Output(const fs::path& target, std::span<const fs::path> loggerFiles) {
    if (target == "-") {
        std::fflush(stdout);
        platform::os::setBinaryMode(stdout);
        text_.emplace(stdout, "standard output");
        return;
    }
    target_.emplace(target, loggerFiles);
    text_.emplace(target_->writePath());
}

void Output::finish() {
    text_->close();
    if (target_) {
        target_->commit();
    }
}

void saveBytes(const fs::path& target, const fs::path& loggerFile, std::string_view bytes) {
    Output out(target, loggerFile);
    out.file().writeBytes(bytes);
    out.finish();
}

}  // namespace convert
