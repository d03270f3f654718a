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
    // One per thread: files of a batch are written at once.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    auto v = engine();
    for (int i = 0; i < 8; ++i, v >>= 4) {
        s.push_back(kHex[v & 0xF]);
    }
    return s;
}

// Creates a new empty file beside `final` and returns its name. Created exclusively, with
// the permissions a plain create gives (0666 less the umask); a name that is taken is
// simply tried again with another suffix. The name is put together as a path, so it keeps
// every character of the final name's.
fs::path createBeside(const fs::path& final, const fs::path& target) {
    const fs::path folder = final.has_parent_path() ? final.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = ".";
        name += final.filename();
        name += ".";
        name += randomSuffix();
        name += ".tmp";
        const fs::path candidate = folder / name;
        errno = 0;
        std::FILE* f = platform::os::openFile(candidate, platform::os::OpenMode::CreateExclusive);
        if (f != nullptr) {
            if (std::fclose(f) != 0) {
                const int err = platform::errnoOrEio();
                std::error_code ec;
                fs::remove(candidate, ec);
                throw IoError::fromErrno("Cannot create", target, err);
            }
            return candidate;
        }
        if (errno != EEXIST) {
            throw IoError::fromErrno("Cannot create", target, platform::errnoOrEio());
        }
    }
    throw IoError::fromErrno("Cannot create", target, EEXIST);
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

    writePath_ = createBeside(final_, target_);
    temporary_ = true;
}

OutputTarget::~OutputTarget() {
    if (temporary_ && !committed_) {
        std::error_code ec;
        fs::remove(writePath_, ec);
    }
}

void OutputTarget::commit() {
    if (temporary_) {
        platform::os::replaceFile(writePath_, final_, target_);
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
    text_.emplace(target_->writePath(), !target_->direct(), target);
}

void Output::finish() {
    text_->close();
    if (target_) {
        target_->commit();
    }
}

void saveBytes(const fs::path& target, const fs::path& loggerFile, std::string_view bytes) {
    saveBytes(target, std::span<const fs::path>(&loggerFile, 1), bytes);
}

void saveBytes(const fs::path& target, std::span<const fs::path> loggerFiles,
               std::string_view bytes) {
    Output out(target, loggerFiles);
    out.file().writeBytes(bytes);
    out.finish();
}

}  // namespace convert

namespace convert {

WholeFileOutput::WholeFileOutput(const fs::path& target, const fs::path& loggerFile)
    : WholeFileOutput(target, std::span<const fs::path>(&loggerFile, 1)) {}

WholeFileOutput::WholeFileOutput(const fs::path& target, std::span<const fs::path> loggerFiles)
    : name_(target), loggerFiles_(loggerFiles.begin(), loggerFiles.end()) {
    if (target != "-") {
        target_.emplace(target, loggerFiles);
        if (!target_->direct()) {
            return;
        }
        target_.reset();
    }
    // Standard output and devices cannot be sought back in, as a zip writer does: the
    // file is made in the system's temporary folder and copied over at the end.
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) {
        throw IoError("Cannot create", target, ec.message());
    }
    scratch_ = createBeside(folder / "quillognt-output", target);
}

WholeFileOutput::~WholeFileOutput() {
    if (!scratch_.empty()) {
        std::error_code ec;
        fs::remove(scratch_, ec);
    }
}

const fs::path& WholeFileOutput::writePath() const noexcept {
    return target_ ? target_->writePath() : scratch_;
}

void WholeFileOutput::finish() {
    if (target_) {
        target_->commit();
        return;
    }
    Output out(name_, loggerFiles_);
    std::FILE* in = platform::os::openFile(scratch_, platform::os::OpenMode::Read);
    if (in == nullptr) {
        throw IoError::fromErrno("Cannot read", scratch_, platform::errnoOrEio());
    }
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n > 0) {
            try {
                out.file().writeBytes({chunk.data(), n});
            } catch (...) {
                std::fclose(in);
                throw;
            }
        }
        if (n < chunk.size()) {
            break;
        }
    }
    const bool readFailed = std::ferror(in) != 0;
    const int err = platform::errnoOrEio();
    std::fclose(in);
    if (readFailed) {
        throw IoError::fromErrno("Cannot read", scratch_, err);
    }
    out.finish();
}

}  // namespace convert
