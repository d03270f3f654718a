/*
 * Implements the platform functions for POSIX systems, mostly as thin wrappers over the C library
 * and system calls. Failures reach the caller in the form each function promises: an IoError built
 * from errno, a null stream with errno left set, or a plain fallback value. Several functions
 * depend on state of the whole process or thread, namely the locale, the environment and signal
 * handling, so when and on which thread they run matters.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/codepage.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace platform::os {

std::string userDecimalSeparator() {
    // The C library's numeric locale is set from the environment only for this look-up
    // and put back, so no other formatting in the process ever follows it.
    std::string sep = ".";
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale() returns may be overwritten by the next call, so the name is copied
    // before the locale is changed.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const std::lconv* lc = std::localeconv();
        if (lc != nullptr && lc->decimal_point != nullptr && *lc->decimal_point != '\0') {
            sep = lc->decimal_point;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return sep;
}

std::string systemAnsiToUtf8(std::string_view bytes) {
    return windows1252ToUtf8(bytes);
}

void appendUtf8AsSystemAnsi(std::string& out, std::string_view utf8) {
    appendUtf8AsWindows1252(out, utf8);
}

std::string systemLocaleName() {
    // The order is the precedence POSIX gives these variables, and one that is set but empty
    // counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

const char* windowSystemWithoutWindow() {
    return "offscreen";
}

// Walks the path from the top, one part at a time: for "a/b/c" with only "a" present, it passes
// "a", makes "a/b", then "a/b/c", and returns true. Folders made before a later part fails are
// left in place.
bool makeFolders(const std::filesystem::path& folder) {
    bool made = false;
    std::filesystem::path step;
    for (const auto& part : folder) {
        step /= part;
        if (!step.has_relative_path()) {
            continue;  // the root is no folder to make
        }
        struct stat st {};
        // stat() follows symbolic links, so a link to a folder counts as a folder.
        if (::stat(step.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                continue;
            }
            // The library's "Not a directory" would not say which file is in the way.
            throw IoError("Cannot create the folder", folder,
                          step == folder ? "a file of that name is in the way"
                                         : "the file \"" + pathText(step) + "\" is in the way");
        }
        // The first test reads the errno of stat(); mkdir() is tried only when the name is
        // missing, and then sets errno anew for the EEXIST test. If stat() failed for another
        // reason, such as EACCES, that reason goes into the error.
        if (errno == ENOENT && ::mkdir(step.c_str(), 0777) == 0) {
            made = true;
        } else if (errno != EEXIST) {  // EEXIST: made by someone else in the meantime
            throw IoError::fromErrno("Cannot create the folder", folder, errnoOrEio());
        }
    }
    return made;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::filesystem::path& shown) {
    // rename() swaps the name in one step, so a reader finds either the old file or the new one.
    // It works only within one file system; across two it fails with EXDEV.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw IoError::fromErrno("Cannot replace", shown, errnoOrEio());
    }
}

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

std::vector<std::string> expandFileArguments(const std::vector<std::string>& names) {
    return names;
}

std::string errorText(int errnum) {
    return std::generic_category().message(errnum);
}

std::string serverPasswordFile() {
    return "~/.pgpass";
}

std::string systemErrorText(long code) {
    return errorText(static_cast<int>(code));
}

std::string whyNotWritable(const std::filesystem::path& path) {
    // access() asks as the real user, who is the user here, and a read-only mount says
    // so (EROFS) even to root.
    if (::access(path.c_str(), W_OK) == 0) {
        return {};
    }
    return errorText(errnoOrEio());
}

std::string withSystemLineEnds(std::string_view text) {
    return std::string(text);
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

// Case is kept, as names differing in case are taken as different files here. Normalizing works on
// the text alone: "a/../b" becomes "b" without asking the disk, so symbolic links are not
// resolved. If no absolute path can be had, the path as given is normalized.
std::filesystem::path comparablePath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* openFile(const std::filesystem::path& path, OpenMode mode) {
    // Setting close-on-exec within open() itself leaves no moment in which another thread could
    // start a child that inherits the descriptor.
    int flags = O_CLOEXEC;
    // fdopen() neither creates nor empties a file, whatever its mode says; `flags` alone decides
    // that. The mode only has to agree with the access the descriptor was opened for.
    const char* fmode = "wb";
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            fmode = "rb";
            break;
        case OpenMode::Create:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenMode::CreateExclusive:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        case OpenMode::AppendExisting:
            // No O_CREAT: a missing file is an error, never a new empty one.
            flags |= O_WRONLY | O_APPEND;
            fmode = "ab";
            break;
    }
    // The process's umask takes its bits off 0666: with a umask of 022 a new file gets 0644.
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, fmode);
    if (f == nullptr) {
        // close() may change errno, and the caller is to see why fdopen() failed. Without the
        // close the descriptor would leak, as no stream owns it.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

void startWriteOut(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(::fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)file, (void)offset, (void)length;
#endif
}

bool isSpecialFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A path that is missing or cannot be examined yields false, since exists() is false for both
    // states. Links are followed, so a link to a regular file is no special file.
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void setBinaryMode(std::FILE*) {}

void fileSizeLimitAsWriteError() {
    // With the signal ignored, write() returns EFBIG instead. The setting holds for the whole
    // process and is inherited by programs it starts.
    std::signal(SIGXFSZ, SIG_IGN);
}

ConsoleSetup::ConsoleSetup() = default;
ConsoleSetup::~ConsoleSetup() = default;

std::string narrowFileName(const std::filesystem::path& path) {
    return path.native();
}

// uselocale() with a null argument only asks for the current locale. That one is duplicated
// because newlocale() takes over the `base` it is given; when newlocale() fails, `base` is still
// ours and is freed here. On failure `classic_` stays null, which tells the destructor to do
// nothing.
ClassicNumbers::ClassicNumbers() {
    // Only the thread's numeric category changes; characters stay as the process has them.
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    const locale_t classic = base != nullptr ? newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
    if (classic == nullptr) {
        if (base != nullptr) {
            freelocale(base);
        }
        return;  // the process's own locale stays; it is "C" unless a toolkit changed it
    }
    classic_ = classic;
    previous_ = uselocale(classic);
}

// Must run on the thread that ran the constructor, since uselocale() acts on the calling thread
// only. The previous locale goes back first, because a locale still in use must not be freed.
// `previous_` is merely borrowed and is not freed.
ClassicNumbers::~ClassicNumbers() {
    if (classic_ != nullptr) {
        uselocale(static_cast<locale_t>(previous_));
        freelocale(static_cast<locale_t>(classic_));
    }
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::filesystem::path programFile() {
    std::error_code ec;
    // On Linux this link leads to the running executable, so the result does not depend on argv[0]
    // or the current folder.
    auto file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw IoError("Cannot read", std::filesystem::path("/proc/self/exe"), ec.message());
    }
    return file;
}

std::filesystem::path userDataFolder() {
    if (const auto data = environment("XDG_DATA_HOME")) {
        return std::filesystem::path(*data) / "quillognt";
    }
    const auto home = environment("HOME");
    // Without HOME the folder is taken relative to the current one: "./.local/share/quillognt".
    return std::filesystem::path(home ? *home : ".") / ".local" / "share" / "quillognt";
}

std::string userName() {
    // The account itself, not what the environment claims (sudo keeps $USER).
    if (const passwd* p = getpwuid(geteuid()); p && p->pw_name && *p->pw_name) {
        return p->pw_name;
    }
    return environment("USER").value_or("unknown");
}

}  // namespace platform::os
