#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ioerror.h"
#include "platform/platform.h"
#include "support/fixtures.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace os = platform::os;

#ifndef _WIN32
namespace {

// Sets the locale variables for one case and puts the old ones back.
class LocaleEnv {
  public:
    explicit LocaleEnv(const char* lcAll) {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LC_ALL", lcAll, 1);
    }
    ~LocaleEnv() {
        for (const auto& [name, v] : saved_) {
            v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

bool installed(const char* locale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool ok = std::setlocale(LC_NUMERIC, locale) != nullptr;
    std::setlocale(LC_NUMERIC, before.c_str());
    return ok;
}

}  // namespace

TEST(Platform, DecimalSeparatorFollowsTheNumericLocale) {
    {
        LocaleEnv env("C");
        EXPECT_EQ(platform::os::userDecimalSeparator(), ".");
    }
    {
        // A locale that is not installed counts as ".", as the C library sees it.
        LocaleEnv env("de_QQ.UTF-8");
        EXPECT_EQ(platform::os::userDecimalSeparator(), ".");
    }
    for (const char* german : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (installed(german)) {
            LocaleEnv env(german);
            EXPECT_EQ(platform::os::userDecimalSeparator(), ",");
        }
    }
    // The look-up leaves the process's own numeric locale as it was.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
#endif

// Messages name paths as the system writes them, however the path was put together.
TEST(Platform, MessagesWritePathsAsTheSystemDoes) {
    // As Qt hands paths over on every system: with forward slashes.
    const std::filesystem::path path("data/station/a.log");
    const platform::IoError e("Cannot open", path, "cause");
    EXPECT_EQ(std::string(e.what()), fx::kWindows ? "Cannot open \"data\\station\\a.log\": cause"
                                                  : "Cannot open \"data/station/a.log\": cause");
    EXPECT_EQ(
        std::string(platform::IoError::about(std::filesystem::path("d/e.log"), "is empty").what()),
        fx::kWindows ? "\"d\\e.log\" is empty" : "\"d/e.log\" is empty");
    // A place that is no file, after the words that say what it is: said once, as written.
    const auto damaged =
        platform::IoError::aboutPlace("the archive", "d/a.sqlite", "is damaged: x");
    EXPECT_EQ(std::string(damaged.what()), "the archive \"d/a.sqlite\" is damaged: x");
    EXPECT_EQ(damaged.action(), "");
    EXPECT_EQ(damaged.place(), "d/a.sqlite");
    EXPECT_EQ(damaged.cause(), "is damaged: x");
    EXPECT_TRUE(damaged.file().empty());
}

// Text files as the system's programs expect them.
TEST(Platform, TextFilesEndLinesAsTheSystemDoes) {
    EXPECT_EQ(platform::os::withSystemLineEnds("a\nb\n\n"),
              fx::kWindows ? "a\r\nb\r\n\r\n" : "a\nb\n\n");
    EXPECT_EQ(platform::os::withSystemLineEnds(""), "");
}

TEST(Platform, OpenModes) {
    fx::TempDir dir;
    const auto taken = dir / fx::u8path("taken Ω日本.log");
    const auto fresh = dir / fx::u8path("fresh €.log");
    const struct {
        os::OpenMode mode;
        bool onTaken;       // opened when the file exists
        std::string after;  // what the existing file then holds, after writing "new"
        bool onMissing;     // opened (and so created) when it does not
    } cases[] = {
        {os::OpenMode::Read, true, "old", false},
        {os::OpenMode::Create, true, "new", true},
        // The C runtime on Windows ignores "x" in "wbx" and would empty the file.
        {os::OpenMode::CreateExclusive, false, "old", true},
        {os::OpenMode::AppendExisting, true, "oldnew", false},
    };
    for (const auto& c : cases) {
        const int mode = static_cast<int>(c.mode);
        fx::writeFile(taken, "old");
        errno = 0;
        std::FILE* f = os::openFile(taken, c.mode);
        ASSERT_EQ(f != nullptr, c.onTaken) << mode;
        if (f != nullptr) {
            if (c.mode != os::OpenMode::Read) {
                EXPECT_EQ(std::fwrite("new", 1, 3, f), 3u) << mode;
            }
            EXPECT_EQ(std::fclose(f), 0) << mode;
        } else {
            EXPECT_EQ(errno, EEXIST) << mode;
        }
        EXPECT_EQ(fx::readFile(taken), c.after) << mode;

        std::filesystem::remove(fresh);
        errno = 0;
        f = os::openFile(fresh, c.mode);
        ASSERT_EQ(f != nullptr, c.onMissing) << mode;
        if (f != nullptr) {
            EXPECT_EQ(std::fclose(f), 0) << mode;
        } else {
            EXPECT_EQ(errno, ENOENT) << mode;
        }
        EXPECT_EQ(std::filesystem::exists(fresh), c.onMissing) << mode;
    }
}

TEST(Platform, SpecialFiles) {
    fx::TempDir dir;
    fx::writeFile(dir / "plain.csv", "x");
    EXPECT_TRUE(os::isSpecialFile(fx::kNullDevice));
    EXPECT_TRUE(os::isSpecialFile(dir.path()));
    EXPECT_FALSE(os::isSpecialFile(dir / "plain.csv"));
    EXPECT_FALSE(os::isSpecialFile(dir / "missing.csv"));
}

// What ships beside the program (the zones' rules on Windows) is found from its own file.
TEST(Platform, ProgramFileIsTheRunningProgram) {
    const std::filesystem::path self = os::programFile();
    EXPECT_EQ(self.stem(), "quillognt_core_tests");
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_TRUE(std::filesystem::is_regular_file(self)) << self;
}

// A file and the null device are no terminal, though the C runtime on Windows says yes
// for every character device.
TEST(Platform, NoTerminalWhereThereIsNone) {
    fx::TempDir dir;
    for (const std::filesystem::path& p :
         {dir / "plain.txt", std::filesystem::path(fx::kNullDevice)}) {
        std::FILE* f = os::openFile(p, os::OpenMode::Create);
        ASSERT_NE(f, nullptr) << p;
        EXPECT_FALSE(os::isTerminal(f)) << p;
        std::fclose(f);
    }
}

TEST(Platform, PathsFromUtf8KeepEveryCharacter) {
    const auto p = os::pathFromUtf8("Preis 5€ Ωmega 日本語.log");
    EXPECT_EQ(platform::pathText(p), "Preis 5€ Ωmega 日本語.log");
#ifdef _WIN32
    EXPECT_EQ(p.native(), L"Preis 5\u20AC \u03A9mega \u65E5\u672C\u8A9E.log");
#endif
    EXPECT_EQ(p.extension(), ".log");
}

// Libraries that open files by a narrow name write where they are asked to, also among many
// folders of similar names (as the tests' own are), where short names that a file system
// makes up as it is asked for can repeat.
TEST(Platform, SimilarFoldersHaveNarrowNamesOfTheirOwn) {
    const fx::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        const std::filesystem::path folder =
            dir / ("quillognt-test-" + std::to_string(3000000 + i));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string name = os::narrowFileName(folder / "a.xlsx");
        EXPECT_TRUE(names.insert(name).second) << name << " names two folders";
    }
}

#ifdef _WIN32
namespace {

// Sets the user's own decimal separator for one case and puts the old one back.
class UserDecimal {
  public:
    explicit UserDecimal(const wchar_t* sep) {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 8);
        ok_ = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep) != 0;
    }
    ~UserDecimal() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_); }
    bool ok() const { return ok_; }

  private:
    wchar_t saved_[8] = {};
    bool ok_ = false;
};

}  // namespace

// The C runtime's locale knows nothing of what the user set in the regional settings.
TEST(Platform, DecimalSeparatorFollowsTheUsersRegionalSettings) {
    for (const auto& [wide, utf8] : {std::pair{L",", ","}, std::pair{L"\u00B7", "·"}}) {
        UserDecimal user(wide);
        ASSERT_TRUE(user.ok());
        EXPECT_EQ(os::userDecimalSeparator(), utf8);
    }
}

namespace {

// CTest gives a test no console; make test-windows runs the console cases once more on
// a pseudo-terminal, where Wine gives them one, and says so by this variable.
bool consoleOrSkip() {
    if (GetConsoleOutputCP() != 0) {
        return true;
    }
    const char* expected = std::getenv("QUILLOGNT_EXPECT_CONSOLE");
    EXPECT_TRUE(expected == nullptr || *expected == '\0') << "no console, though one is expected";
    return false;
}

}  // namespace

TEST(Platform, ConsoleSpeaksUtf8WhileTheProgramRuns) {
    if (!consoleOrSkip()) {
        GTEST_SKIP() << "no console";
    }
    const UINT before = GetConsoleOutputCP();
    {
        const os::ConsoleSetup console;
        EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    }
    EXPECT_EQ(GetConsoleOutputCP(), before);
}

TEST(Platform, ConsoleIsATerminal) {
    if (!consoleOrSkip()) {
        GTEST_SKIP() << "no console";
    }
    EXPECT_TRUE(os::isTerminal(stderr));
    std::FILE* f = _wfopen(L"CONOUT$", L"r+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(os::isTerminal(f));
    std::fclose(f);
}
#endif

// A table that cannot be renamed into place says why in the system's words, in the user's
// language on Windows (CTest runs this under an English and a German Windows), not the C
// runtime's English.
TEST(SystemMessages, AFailedReplaceInTheSystemsWords) {
    std::string expected = "No such file or directory";
    if (fx::kWindows) {
        const char* words = std::getenv("QUILLOGNT_EXPECT_NOT_FOUND");
        if (words == nullptr) {
            GTEST_SKIP() << "run by CTest with the words of a Windows locale";
        }
        expected = words;
    }
    fx::TempDir dir;
    try {
        platform::os::replaceFile(dir / ".out.csv.tmp", dir / "out.csv", dir / "out.csv");
        FAIL();
    } catch (const platform::IoError& e) {
        EXPECT_EQ(e.cause(), expected);
        EXPECT_EQ(e.what(),
                  "Cannot replace \"" + platform::pathText(dir / "out.csv") + "\": " + expected);
    }
    // A replace that works takes the file's place.
    fx::writeFile(dir / "out.csv", "old");
    fx::writeFile(dir / ".out.csv.tmp", "new");
    platform::os::replaceFile(dir / ".out.csv.tmp", dir / "out.csv", dir / "out.csv");
    EXPECT_EQ(fx::readFile(dir / "out.csv"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / ".out.csv.tmp"));
}
