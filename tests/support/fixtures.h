#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "logger/encode.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "platform/platform.h"

// For a test that reads zones' rules, which a build without the date library lacks:
// skipped there, saying why.
#define FX_SKIP_WITHOUT_ZONES()                           \
    if (!logger::zoneRulesAvailable()) {                  \
        GTEST_SKIP() << "this build reads no zone rules"; \
    }

// Logger files built byte by byte in the tests, and a scratch folder per test.
namespace fx {

struct Header {
    std::string baseNr = "12345-67";  // raw bytes of the 16-byte field, zero-padded
    std::string extNr{};              // likewise; empty: all zero bytes
    std::uint8_t baseType = 0x33;
    std::uint8_t extType = 0x00;
    std::uint8_t baseScale = 0;
    std::uint8_t extScale = 0;
};

// A record of 5.3.2023 7:05 unless a test sets other fields.
struct Rec : logger::RecordFields {
    Rec()
        : logger::RecordFields{
              .day = 0x05, .month = 0x03, .year = 0x23, .hour = 0x07, .minute = 0x05} {}
};

// Packed BCD of 0 to 99.
std::uint8_t bcd(int v);
// A record at day.1.2024 hour:minute with a pH reading of 7.
Rec recordAt(int day, int hour, int minute);
// A record whose date and time bytes are as given, valid or not, with a reading of 1.
Rec recordWithTime(std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t hour,
                   std::uint8_t minute);
// A record at a logger time "YYYY-MM-DD HH:MM" (years 2000 to 2099), with a reading of 1.
Rec recordOn(const std::string& when);
// `count` records every `minutes` minutes of the logger's clock from `when` on.
std::vector<Rec> recordsEvery(const std::string& when, int minutes, int count);

std::string header(const Header& h = {});
std::string record(const Rec& r = {});
std::string zeros(std::size_t n);
std::string logFile(const Header& h, const std::vector<Rec>& records);

// A pH base device, no extension, two records: the small file the conversion's and the
// output file's tests write.
std::string phLog();
// The job a scan of phLog() gives, for `log` into `out`.
convert::ConvertJob phJob(const std::filesystem::path& log, const std::filesystem::path& out,
                          convert::OutputFormat format = convert::OutputFormat::Csv);

void writeFile(const std::filesystem::path& p, const std::string& bytes);
// A pass over one logger file, named by its file name.
inline std::unique_ptr<logger::RecordSource> source(const std::filesystem::path& p) {
    return logger::openSeries({{p, p.filename().string()}});
}
std::string readFile(const std::filesystem::path& p);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // Every entry of the folder, by name: shows leftover temporary files.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

bool runningAsRoot();

// A drive letter that names no drive on this Windows ("Q"); none elsewhere.
std::optional<std::string> missingDrive();
// The system's words for a drive that does not exist, as the user's Windows says them:
// QUILLOGNT_EXPECT_NO_DRIVE where CTest runs a test under another language, else the
// English of the Windows the tests run on: Wine's ("The system cannot find the drive
// specified." on a Windows of Microsoft's).
std::string missingDriveWords();

// Per-platform expectations: where the system's own words or conversions differ.
#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr const char* kNullDevice = "NUL";
inline constexpr const char* kEol = "\r\n";  // ends of lines in text files and consoles
#else
inline constexpr bool kWindows = false;
inline constexpr const char* kNullDevice = "/dev/null";
inline constexpr const char* kEol = "\n";
#endif

// The head of every HTML page the conversion writes, byte for byte, as held by the tests.
inline const std::string kHtmlHead =
    "<!doctype html public \"-//w3c//dtd html 4.0 transitional//en\">\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
    "  <meta name=\"Author\" content=\"Vanteril\">\r\n"
    "  <meta name=\"GENERATOR\" content=\"Vanteril UXE-HTML-Generator\">\r\n"
    "  <title>ORVI UXE Monitor</title>\r\n"
    "</head>\r\n"
    "<body text=\"#000000\" bgcolor=\"#BBBBBB\" link=\"#0000EE\" vlink=\"#551A8B\" "
    "alink=\"#FF0000\">\r\n";

// A path from UTF-8 text, as the programs take file names.
std::filesystem::path u8path(const std::string& utf8);

// Records what a scan or a conversion shows, in order.
class RecordingView : public logger::ScanView {
  public:
    void setState(logger::ProgressState s) override;
    void setPercent(int p) override;
    void showBaseSerial(const std::string& t) override { baseNr = t; }
    void showExtSerial(const std::string& t) override { extNr = t; }
    void showStart(const std::string& t) override { start = t; }
    void showCount(const std::string& t) override { count = t; }
    void showCompleted() override { completed = true; }

    std::string baseNr = "-", extNr = "-", start = "-", count = "-";
    bool completed = false;
    std::vector<int> progress;
    std::vector<logger::ProgressState> states;
    std::vector<std::string> events;  // "running", "finished", "p:NN" in order
};

}  // namespace fx
