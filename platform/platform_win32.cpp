#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>
#include <shlobj.h>

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <system_error>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace platform::os {

namespace {

std::wstring toWide(std::string_view s, UINT codePage) {
    if (s.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string fromWide(std::wstring_view w, UINT codePage) {
    if (w.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// The system's own message for a system error code, in the user's language; empty when
// the system has none.
std::string systemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n != 0 && text != nullptr) {
        std::wstring_view w(text, n);
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) {
            w.remove_suffix(1);
        }
        message = fromWide(w, CP_UTF8);
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return message;
}

}  // namespace

std::string userDecimalSeparator() {
    // The user's own regional setting, which the C runtime's locale does not follow.
    wchar_t wide[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, wide, 8);
    if (n <= 1) {
        return ".";
    }
    return fromWide(std::wstring_view(wide, static_cast<std::size_t>(n - 1)), CP_UTF8);
}

std::string systemAnsiToUtf8(std::string_view bytes) {
    return fromWide(toWide(bytes, CP_ACP), CP_UTF8);
}

void appendUtf8AsSystemAnsi(std::string& out, std::string_view utf8) {
    out += fromWide(toWide(utf8, CP_UTF8), CP_ACP);
}

std::string systemLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) {
        return {};  // no name: the window starts in its own language
    }
    return fromWide(name, CP_UTF8);
}

namespace {

// Whether `name` matches `pattern` of * and ?, ignoring case as the file system does.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == L'?' || std::towlower(pattern[p]) == std::towlower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> expandOne(const std::string& name) {
    const std::size_t cut = name.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    // The system's own prefixes of long and device paths hold a "?" that is no wildcard.
    const std::size_t prefix =
        folder.starts_with("\\\\?\\") || folder.starts_with("\\\\.\\") ? 4 : 0;
    if (folder.find_first_of("*?", prefix) != std::string::npos) {
        throw IoError("Cannot open", pathFromUtf8(name),
                      "* and ? are wildcards in the file name only, not in the folders before it");
    }
    const std::wstring pattern = toWide(name.substr(folder.size()), CP_UTF8);
    if (pattern.find_first_of(L"*?") == std::wstring::npos) {
        return {name};
    }
    // The system's search also matches short 8.3 names ("*.log" would find "a.logger");
    // each long name is matched against the pattern again.
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(toWide(name, CP_UTF8).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                matches(pattern, entry.cFileName)) {
                found.emplace_back(entry.cFileName);
            }
        } while (FindNextFileW(search, &entry) != FALSE);
        FindClose(search);
    }
    if (found.empty()) {
        throw IoError("Cannot find", pathFromUtf8(name), "no file matches this name");
    }
    std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::vector<std::string> names;
    for (const auto& f : found) {
        names.push_back(folder + fromWide(f, CP_UTF8));
    }
    return names;
}

// The errno value the C runtime gives a system error, for the errors a file step meets.
int errnoOf(unsigned long systemError) {
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        default:
            return 0;
    }
}

}  // namespace

bool displayAvailable() {
    return true;
}

const char* windowSystemWithoutWindow() {
    // The offscreen one looks for a fonts folder that a Windows download has not got, and
    // a report drawn so shows every letter as a box.
    return "windows";
}

std::vector<std::string> expandFileArguments(const std::vector<std::string>& names) {
    std::vector<std::string> all;
    for (const auto& name : names) {
        for (auto& n : expandOne(name)) {
            all.push_back(std::move(n));
        }
    }
    return all;
}

std::string errorText(int errnum) {
    // The C runtime keeps the system's code of its last failed call beside errno; it is
    // this failure's only when the two agree.
    const unsigned long code = _doserrno;
    if (code != 0 && errnoOf(code) == errnum) {
        std::string message = systemMessage(code);
        if (!message.empty()) {
            return message;
        }
    }
    return std::generic_category().message(errnum);
}

std::string serverPasswordFile() {
    return "%APPDATA%\\postgresql\\pgpass.conf";
}

std::string systemErrorText(long code) {
    std::string words = systemMessage(static_cast<unsigned long>(code));
    return words.empty() ? "system error " + std::to_string(code) : words;
}

std::string whyNotWritable(const std::filesystem::path& path) {
    // The file system's attributes do not tell a folder's permissions: an attempt does. A
    // file is opened for writing and closed; in a folder a file is made that goes when
    // closed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    HANDLE h = INVALID_HANDLE_VALUE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        const std::filesystem::path probe =
            path / (L"quillognt-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
        h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    } else {
        h = CreateFileW(path.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return {};
    }
    const DWORD code = GetLastError();
    std::string words = systemMessage(code);
    return words.empty() ? "system error " + std::to_string(code) : words;
}

bool makeFolders(const std::filesystem::path& folder) {
    const auto fail = [&](std::string cause) {
        return IoError("Cannot create the folder", folder, std::move(cause));
    };
    const auto systemWords = [](unsigned long code) {
        std::string words = systemMessage(code);
        return words.empty() ? "system error " + std::to_string(code) : words;
    };
    // The C runtime's and the library's own wording ("File name too long" for a drive
    // that does not exist) never reaches the user: each step is the system's.
    const std::filesystem::path drive = folder.root_name();
    if (const std::wstring& d = drive.native();
        d.size() == 2 && d[1] == L':' && GetDriveTypeW((d + L"\\").c_str()) == DRIVE_NO_ROOT_DIR) {
        throw fail(systemWords(ERROR_INVALID_DRIVE));
    }
    bool made = false;
    std::filesystem::path step;
    for (const auto& part : folder) {
        step /= part;
        if (!step.has_relative_path()) {
            continue;  // the drive and the root are no folders to make
        }
        const DWORD attributes = GetFileAttributesW(step.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                continue;
            }
            throw fail(step == folder ? "a file of that name is in the way"
                                      : "the file \"" + pathText(step) + "\" is in the way");
        }
        if (CreateDirectoryW(step.c_str(), nullptr) == FALSE) {
            const DWORD code = GetLastError();
            const DWORD now = GetFileAttributesW(step.c_str());
            if (code == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
                (now & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                continue;  // made by someone else in the meantime
            }
            throw fail(systemWords(code));
        }
        made = true;
    }
    return made;
}

std::string withSystemLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(toWide(utf8, CP_UTF8));
}

std::filesystem::path comparablePath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::wstring name = (ec ? path : absolute).lexically_normal().wstring();
    // File names compare as the file system does: without regard to case, the invariant
    // way, whatever the user's language.
    if (!name.empty()) {
        std::wstring upper(name.size(), L'\0');
        const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(),
                                    static_cast<int>(name.size()), upper.data(),
                                    static_cast<int>(upper.size()), nullptr, nullptr, 0);
        if (n > 0) {
            upper.resize(static_cast<std::size_t>(n));
            name = std::move(upper);
        }
    }
    return std::filesystem::path(name);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        args.push_back(fromWide(wide[i], CP_UTF8));
    }
    LocalFree(wide);
    return args;
}

std::FILE* openFile(const std::filesystem::path& path, OpenMode mode) {
    // _wsopen_s honours _O_EXCL, which the C runtime's fopen ignores in "wbx".
    int flags = _O_BINARY | _O_NOINHERIT;
    const wchar_t* fmode = L"wb";
    switch (mode) {
        case OpenMode::Read:
            flags |= _O_RDONLY;
            fmode = L"rb";
            break;
        case OpenMode::Create:
            flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
            break;
        case OpenMode::CreateExclusive:
            flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
            break;
        case OpenMode::AppendExisting:
            flags |= _O_WRONLY | _O_APPEND;
            fmode = L"ab";
            break;
    }
    int fd = -1;
    _doserrno = 0;  // errorText takes the system's code only from this call
    const errno_t err = _wsopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (err != 0) {
        errno = err;
        return nullptr;
    }
    std::FILE* f = _wfdopen(fd, fmode);
    if (f == nullptr) {
        const int saved = errno;
        _close(fd);
        errno = saved;
    }
    return f;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::filesystem::path& shown) {
    // As the C++ library renames, but with the system's own words for a failure.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) ==
        FALSE) {
        const DWORD code = GetLastError();
        std::string cause = systemMessage(code);
        throw IoError("Cannot replace", shown,
                      cause.empty() ? "system error " + std::to_string(code) : std::move(cause));
    }
}

void startWriteOut(std::FILE*, std::uint64_t, std::uint64_t) {
    // Windows writes a renamed file out in its own time: nothing to start.
}

bool isSpecialFile(const std::filesystem::path& path) {
    // Devices such as NUL have no entry in a folder, so the file system's status cannot
    // tell them; the handle's type can.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            return true;
        }
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool isTerminal(std::FILE* stream) {
    // _isatty says yes for every character device, NUL included; only a console has a
    // console mode.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD consoleMode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &consoleMode) != 0;
}

void setBinaryMode(std::FILE* stream) {
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
}

void fileSizeLimitAsWriteError() {}

ConsoleSetup::ConsoleSetup() {
    const UINT current = GetConsoleOutputCP();
    if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        previousCodePage_ = current;
    }
}

ConsoleSetup::~ConsoleSetup() {
    if (previousCodePage_ != 0) {
        SetConsoleOutputCP(previousCodePage_);
    }
}

std::string narrowFileName(const std::filesystem::path& path) {
    // The name itself where the ANSI code page holds every character of it (it comes back
    // whole). A short name names the same file only as long as no other name in its folder
    // has the same one: file systems that make short names up as they are asked for
    // (Wine's) can give two folders of similar names the same.
    const std::string narrow = fromWide(path.native(), CP_ACP);
    if (toWide(narrow, CP_ACP) == path.native()) {
        return narrow;
    }
    // Else the short name where the file system keeps one: it is ASCII, whatever the long
    // name holds. A file that does not exist yet has none, so its folder's short name is used.
    const auto shortName = [](const std::wstring& wide) {
        std::wstring out(MAX_PATH, L'\0');
        const DWORD n = GetShortPathNameW(wide.c_str(), out.data(), MAX_PATH);
        out.resize(n > 0 && n < MAX_PATH ? n : 0);
        return out;
    };
    std::wstring wide = shortName(path.native());
    if (wide.empty() && path.has_parent_path()) {
        const std::wstring folder = shortName(path.parent_path().native());
        if (!folder.empty()) {
            wide = (std::filesystem::path(folder) / path.filename()).native();
        }
    }
    if (wide.empty()) {
        wide = path.native();
    }
    return fromWide(wide, CP_ACP);
}

ClassicNumbers::ClassicNumbers() : previousMode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    previousName_ = name != nullptr ? name : "C";
    std::setlocale(LC_NUMERIC, "C");
}

ClassicNumbers::~ClassicNumbers() {
    std::setlocale(LC_NUMERIC, previousName_.c_str());
    _configthreadlocale(previousMode_);
}

std::optional<std::string> environment(const char* name) {
    const std::wstring wide = toWide(name, CP_UTF8);
    const wchar_t* value = _wgetenv(wide.c_str());
    if (!value || *value == L'\0') {
        return std::nullopt;
    }
    return fromWide(value, CP_UTF8);
}

std::filesystem::path programFile() {
    // The name is cut to the buffer, without an error on older systems: grown until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            throw IoError("Cannot find the file of", L"this program",
                          systemMessage(GetLastError()));
        }
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path userDataFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path local;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        local = std::filesystem::path(folder);
    } else if (const auto env = environment("LOCALAPPDATA")) {
        local = pathFromUtf8(*env);
    } else {
        local = std::filesystem::path(L".");
    }
    CoTaskMemFree(folder);
    return local / L"QuilLogNT";
}

std::string userName() {
    wchar_t name[257];
    DWORD size = 257;
    if (GetUserNameW(name, &size) && size > 1) {
        return fromWide(std::wstring_view(name, size - 1), CP_UTF8);
    }
    return environment("USERNAME").value_or("unknown");
}

}  // namespace platform::os
