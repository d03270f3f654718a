#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What differs between operating systems lives behind these functions; the rest of the
// program never asks which system it runs on. Text is UTF-8 on both sides of this line.
namespace platform::os {

// The decimal separator of the user's own regional settings, one character as UTF-8.
// The window and the command line both take it from here, so they write the same bytes.
// "." when the settings name none (for example a locale that is not installed).
std::string userDecimalSeparator();

// The system's 8-bit code page: on Windows the ANSI code page and the system's own
// conversion; elsewhere Windows-1252 as platform::windows1252ToUtf8 reads it.
std::string systemAnsiToUtf8(std::string_view bytes);
void appendUtf8AsSystemAnsi(std::string& out, std::string_view utf8);

// The name of the system's default locale: on Windows the system's own ("de-DE"),
// elsewhere LC_ALL, else LC_MESSAGES, else LANG ("de_DE.UTF-8"); empty when none is set.
std::string systemLocaleName();

// A path from UTF-8 text, whatever characters it holds; on Windows the file system's
// UTF-16, elsewhere the bytes as given.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// A path in the form in which two names of one file compare equal as this system compares
// file names: absolute and normalized, and on Windows with its case folded.
std::filesystem::path comparablePath(const std::filesystem::path& path);

// The program's arguments as UTF-8, argv[0] included. Windows hands `argv` over in the
// ANSI code page, which cannot hold every file name, so there they come from the UTF-16
// command line instead.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The same, ready for an argument parser that takes argc and argv.
class Arguments {
  public:
    Arguments(int argc, char** argv) : text_(utf8Arguments(argc, argv)) {
        for (const auto& a : text_) {
            pointers_.push_back(a.c_str());
        }
        pointers_.push_back(nullptr);
    }
    int argc() const noexcept { return static_cast<int>(text_.size()); }
    const char* const* argv() const noexcept { return pointers_.data(); }

  private:
    std::vector<std::string> text_;
    std::vector<const char*> pointers_;
};

// The file arguments a user meant: on Windows, where programs and not shells expand
// wildcards, a name holding * or ? stands for the files of its folder that match it, in
// name order, written with the folder part as given; a pattern that matches nothing
// throws IoError naming it, and so does a * or ? in a folder part of the name, which no
// folder's name can hold. Elsewhere the shell has expanded them, and every name is taken
// as it is.
std::vector<std::string> expandFileArguments(const std::vector<std::string>& names);

// Makes the folder and any folders above it that are missing; true when it made one.
// Throws IoError ("Cannot create the folder") with the cause a user can act on: the file
// that stands where a folder should be, the drive or folder that does not exist (in the
// system's own words on Windows, in the user's language), the system's words otherwise.
bool makeFolders(const std::filesystem::path& folder);

// The system's words for an errno value of the file step that just failed: on Windows
// the system's own message, in the user's language, where the C runtime kept the
// system's error; elsewhere (and otherwise) the C library's.
std::string errorText(int errnum);

// The system's words for an error code as the system's own calls report it (errno on POSIX,
// GetLastError on Windows, in the user's language), as libraries such as SQLite hand it on.
std::string systemErrorText(long code);

// Why this user may not write the file or the folder (make files in it), in the system's
// words (on Windows in the user's language: a read-only file, a folder it may not write, a
// write-protected medium); empty when it may. Nothing stays behind.
std::string whyNotWritable(const std::filesystem::path& path);

// Text written to a text file the way the system's text files end their lines: CR LF
// on Windows, LF elsewhere. `text` has LF line ends.
std::string withSystemLineEnds(std::string_view text);

enum class OpenMode {
    Read,             // an existing file, read only
    Create,           // create, or empty an existing file
    CreateExclusive,  // create a new file; fails with EEXIST when the name is taken
    AppendExisting,   // write at the end of a file that must exist; nothing is created
};

// Opens a file in binary mode, by a path of any characters, not inherited by child
// processes. nullptr and errno on failure, as fopen. New files get the permissions a
// plain create gives.
std::FILE* openFile(const std::filesystem::path& path, OpenMode mode);

// Asks the system to start writing `length` bytes of an output file from `offset` to disk
// now, without waiting for them. A file replaced by renaming is written out when it is
// renamed; bytes already on their way by then cost the rename nothing. A hint: where the
// system has no such call, or refuses it, nothing happens.
void startWriteOut(std::FILE* file, std::uint64_t offset, std::uint64_t length);

// Renames `from` over `to`, replacing the file there; a failure throws IoError
// ("Cannot replace" `shown`) with the system's own cause, which on Windows is the system's
// message in its language rather than the C runtime's English one.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::filesystem::path& shown);

// Whether the path names something that exists but is not a regular file (a device such
// as /dev/null or NUL, a pipe, a folder): such a target is written in place, never
// replaced.
bool isSpecialFile(const std::filesystem::path& path);

// Whether a window can be shown: always on Windows; elsewhere when an X or Wayland
// display is named, or Qt is told which platform to use (QT_QPA_PLATFORM).
bool displayAvailable();

// The toolkit's window system for drawing without showing a window (a report from the
// command line): on Windows the system's own ("windows"), which needs no visible window
// and draws with the fonts the system has; elsewhere "offscreen", which needs no display.
const char* windowSystemWithoutWindow();

// Whether the stream is an interactive terminal or console.
bool isTerminal(std::FILE* stream);

// Puts the stream into binary mode, so a table's CR LF reaches it unchanged.
void setBinaryMode(std::FILE* stream);

// A write beyond the process's file size limit fails with EFBIG, naming the file, where it
// would otherwise end the process on the spot.
void fileSizeLimitAsWriteError();

// The name of a file as this system's C library takes it in fopen: the bytes as given on
// POSIX, the ANSI code page on Windows. For libraries that open files by a narrow name.
std::string narrowFileName(const std::filesystem::path& path);

// While it lives, the C library writes numbers on this thread the classic way ("1.5",
// never "1,5"), whatever locale the process runs under: a library that prints numbers into
// a file format relies on that, and a window toolkit sets the user's locale.
class ClassicNumbers {
  public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

  private:
    [[maybe_unused]] void* classic_ = nullptr;   // the locale in use while this lives
    [[maybe_unused]] void* previous_ = nullptr;  // the thread's locale before
    [[maybe_unused]] int previousMode_ = 0;
    std::string previousName_{};
};

// An environment variable's value as UTF-8; none where it is not set or empty.
std::optional<std::string> environment(const char* name);

// The running program's own file, for what ships beside it. Throws IoError when the
// system cannot tell.
std::filesystem::path programFile();

// Where libpq looks for this user's server passwords, as the user would write it:
// "~/.pgpass"; "%APPDATA%\postgresql\pgpass.conf" on Windows.
std::string serverPasswordFile();

// The folder where this user's program data lives (created by whoever writes there):
// $XDG_DATA_HOME/quillognt or ~/.local/share/quillognt; %LOCALAPPDATA%\QuilLogNT.
std::filesystem::path userDataFolder();

// The name of the user this program runs as, for what an archive keeps of who changed
// it; "unknown" where the system cannot tell.
std::string userName();

// Sets the console up for the program's UTF-8 messages while it lives, and puts the
// console back as it was when it ends.
class ConsoleSetup {
  public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;

  private:
    [[maybe_unused]] unsigned previousCodePage_ = 0;  // 0: nothing to put back
};

}  // namespace platform::os
