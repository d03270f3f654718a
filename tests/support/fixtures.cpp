/*
 * Builds logger files in memory and gives tests a scratch folder, raw file access and a few facts
 * about the platform. The record helpers fill Rec values whose date and time bytes are packed BCD;
 * header and record pass their fields to the logger's encoders, and logFile joins one header and
 * the records in the order given. The resulting bytes reach the disk through writeFile, for
 * example below a TempDir, which removes its folder when it goes out of scope.
 */
#include "support/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fx {

std::uint8_t bcd(int v) {
    // Tens go into the high four bits and units into the low: 45 becomes 4 << 4 | 5, which is
    // 0x45.
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

Rec recordAt(int day, int hour, int minute) {
    Rec r;
    r.day = bcd(day);
    r.month = 0x01;
    r.year = 0x24;
    r.hour = bcd(hour);
    r.minute = bcd(minute);
    // The value counts hundredths of a pH unit here: 700 is pH 7.
    r.baseValue = 700;
    return r;
}

Rec recordWithTime(std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t hour,
                   std::uint8_t minute) {
    Rec r;
    r.day = day;
    r.month = month;
    r.year = year;
    r.hour = hour;
    r.minute = minute;
    r.baseValue = 1;
    return r;
}

Rec recordOn(const std::string& when) {
    // Fields are cut out by position and the separators are not looked at; std::stoi throws where
    // a field does not begin with a number.
    const auto n = [&when](std::size_t at, std::size_t size) {
        return std::stoi(when.substr(at, size));
    };
    // The year byte holds two digits: 2025 is stored as 0x25.
    return recordWithTime(bcd(n(8, 2)), bcd(n(5, 2)), bcd(n(0, 4) - 2000), bcd(n(11, 2)),
                          bcd(n(14, 2)));
}

std::vector<Rec> recordsEvery(const std::string& when, int minutes, int count) {
    namespace chr = std::chrono;
    const Rec first = recordOn(when);
    const auto num = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 15); };
    // The logger's clock knows no zone, so its time is counted as if it were UTC: steps cross
    // midnight and month ends correctly and no hour is skipped or repeated.
    chr::sys_time<chr::minutes> t =
        chr::sys_days{chr::year{2000 + num(first.year)} / num(first.month) / num(first.day)} +
        chr::hours{num(first.hour)} + chr::minutes{num(first.minute)};
    std::vector<Rec> out;
    for (int i = 0; i < count; ++i, t += chr::minutes{minutes}) {
        // Splits the time into its day and the minutes since midnight: 165 minutes become 2:45.
        const chr::sys_days day = chr::floor<chr::days>(t);
        const chr::year_month_day ymd{day};
        const auto minute = static_cast<int>((t - day).count());
        out.push_back(recordWithTime(bcd(static_cast<int>(static_cast<unsigned>(ymd.day()))),
                                     bcd(static_cast<int>(static_cast<unsigned>(ymd.month()))),
                                     bcd(static_cast<int>(ymd.year()) - 2000), bcd(minute / 60),
                                     bcd(minute % 60)));
    }
    return out;
}

namespace fs = std::filesystem;

namespace {

template <std::size_t N>
std::string bytesOf(const std::array<std::uint8_t, N>& bytes) {
    // The length is passed along because the bytes may hold zeros, at which a C string would end.
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

}  // namespace

std::string header(const Header& h) {
    return bytesOf(logger::encodeHeader({.baseNr = h.baseNr,
                                         .extNr = h.extNr,
                                         .baseType = h.baseType,
                                         .extType = h.extType,
                                         .baseScale = h.baseScale,
                                         .extScale = h.extScale})
                       .bytes);
}

std::string record(const Rec& r) {
    return bytesOf(logger::encodeRecord(r).bytes);
}

std::string zeros(std::size_t n) {
    return std::string(n, '\0');
}

std::string logFile(const Header& h, const std::vector<Rec>& records) {
    std::string b = header(h);
    for (const auto& r : records) {
        b += record(r);
    }
    return b;
}

std::string phLog() {
    Rec a;
    a.baseValue = 700;
    a.baseTemp = 231;
    Rec b;
    // The last minute of 2024, written directly as BCD, and below it a temperature under zero:
    // values at the edges of their fields.
    b.day = 0x31, b.month = 0x12, b.year = 0x24, b.hour = 0x23, b.minute = 0x59;
    b.baseValue = 1234;
    b.baseTemp = -10;
    return logFile({}, {a, b});
}

convert::ConvertJob phJob(const std::filesystem::path& log, const std::filesystem::path& out,
                          convert::OutputFormat format) {
    // The serial and the count must agree with what phLog() writes: Header's default number and
    // two records.
    return convert::ConvertJob{.logFile = log,
                               .output = out,
                               .baseSerial = "12345-67",
                               .recordCount = 2,
                               .format = format,
                               .calendar = logger::CalendarFormat::Standard,
                               .decimalSeparator = "."};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps Windows from turning LF into CR LF, which would shift the bytes of a
    // record.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.good()) {
        throw std::runtime_error("cannot write fixture " + p.string());
    }
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) {
        throw std::runtime_error("cannot read " + p.string());
    }
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("quillognt-test-" + std::to_string(rd()));
        // False means that the name is taken, so another number is tried; other failures throw.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overloads are used throughout because a destructor must not throw; what
    // cannot be removed stays behind silently.
    std::error_code ec;
    // Folders made unwritable by a test must become writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Setting permissions follows links, so links are left out: their targets may lie outside
        // this folder. The iterator enters a folder only on the next increment, after its
        // permissions have been added.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) {
        const auto u8 = e.path().filename().u8string();
        names.emplace_back(u8.begin(), u8.end());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool runningAsRoot() {
#ifdef _WIN32
    return false;
#else
    // Root may write where permissions forbid it to others, so tests that expect a refusal need to
    // know.
    return ::geteuid() == 0;
#endif
}

std::optional<std::string> missingDrive() {
    if (!kWindows) {
        return std::nullopt;
    }
    for (const char letter : std::string("QRSTUVWXY")) {
        std::error_code ec;
        const std::string drive(1, letter);
        // A drive whose lookup fails counts as missing too, since exists() then returns false.
        if (!fs::exists(platform::os::pathFromUtf8(drive + ":\\"), ec)) {
            return drive;
        }
    }
    return std::nullopt;
}

std::string missingDriveWords() {
    // Windows hands the environment over in its ANSI code page.
    const char* words = std::getenv("QUILLOGNT_EXPECT_NO_DRIVE");
    return words != nullptr && *words != '\0' ? platform::os::systemAnsiToUtf8(words)
                                              : "Invalid drive.";
}

fs::path u8path(const std::string& utf8) {
    return platform::os::pathFromUtf8(utf8);
}

void RecordingView::setState(logger::ProgressState s) {
    // Kept twice: by kind in states, and in events, where states and percentages stand in the
    // order they came.
    states.push_back(s);
    events.push_back(s == logger::ProgressState::Running ? "running" : "finished");
}

void RecordingView::setPercent(int p) {
    progress.push_back(p);
    events.push_back("p:" + std::to_string(p));
}

}  // namespace fx
