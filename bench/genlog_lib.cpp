#include "genlog_lib.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "zktools/ioerror.h"
#include "zktools/platform.h"

namespace bench {

namespace {

constexpr std::chrono::sys_days kStart = std::chrono::year{2024} / std::chrono::January / 1;

std::uint8_t bcd(unsigned v) {
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putCount(std::vector<std::uint8_t>& b, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(bcd(static_cast<unsigned>(v % 100)));
        v /= 100;
    }
}

}  // namespace

void writeLog(const std::filesystem::path& path, const GenOptions& o) {
    errno = 0;
    std::FILE* f = zktools::platform::openFile(path, zktools::platform::OpenMode::Create);
    if (f == nullptr) {
        throw zktools::IoError::fromErrno("Cannot create", path, errno != 0 ? errno : EIO);
    }
    std::vector<std::uint8_t> b;
    const std::string base = "10234-56";
    const std::string ext = o.extension ? "20345-67" : "";
    for (std::size_t i = 0; i < 16; ++i) {
        b.push_back(i < base.size() ? static_cast<std::uint8_t>(base[i]) : 0);
    }
    b.insert(b.end(), 2, 0);
    for (std::size_t i = 0; i < 16; ++i) {
        b.push_back(i < ext.size() ? static_cast<std::uint8_t>(ext[i]) : 0x20);
    }
    b.insert(b.end(), 3, 0);
    b.push_back(o.baseType);
    b.push_back(0);
    b.push_back(o.extType);
    b.insert(b.end(), 2, 0);
    b.push_back(o.baseScale);
    b.push_back(0);
    b.push_back(o.extScale);
    b.insert(b.end(), 13, 0);

    std::uint64_t minute = 0;
    for (std::uint64_t r = 0; r < o.records; ++r) {
        // A real calendar from 1.1.2024, so the clock has no steps but the ones asked for.
        const std::chrono::year_month_day date{
            kStart + std::chrono::days{static_cast<std::int64_t>(minute / 1440)}};
        b.push_back(bcd(static_cast<unsigned>(date.day())));
        b.push_back(bcd(static_cast<unsigned>(date.month())));
        b.push_back(bcd(static_cast<unsigned>(static_cast<int>(date.year()) % 100)));
        b.push_back(bcd(static_cast<unsigned>((minute / 60) % 24)));
        b.push_back(bcd(static_cast<unsigned>(minute % 60)));
        putCount(b, r * 7 + 1);
        put16(b, static_cast<unsigned>((r * 37) % 65536));
        put16(b, static_cast<unsigned>(150 + (r % 200)));
        putCount(b, r * 3);
        put16(b, static_cast<unsigned>((r * 101 + 5) % 65536));
        put16(b, static_cast<unsigned>(-50 + static_cast<int>(r % 400)) & 0xFFFF);
        if (o.backEvery != 0 && (r + 1) % o.backEvery == 0 && minute >= o.backMinutes) {
            minute -= o.backMinutes;
        } else if (o.gapEvery != 0 && (r + 1) % o.gapEvery == 0) {
            minute += o.gapMinutes;
        } else {
            minute += o.interval;
        }
        if (b.size() >= 1 << 20) {
            errno = 0;
            if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
                const int err = errno != 0 ? errno : EIO;
                std::fclose(f);
                throw zktools::IoError::fromErrno("Cannot write", path, err);
            }
            b.clear();
        }
    }
    errno = 0;
    if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
        const int err = errno != 0 ? errno : EIO;
        std::fclose(f);
        throw zktools::IoError::fromErrno("Cannot write", path, err);
    }
    if (std::fclose(f) != 0) {
        throw zktools::IoError::fromErrno("Cannot close", path, errno != 0 ? errno : EIO);
    }
}

const std::filesystem::path& gappedLog(const std::string& name) {
    static const std::filesystem::path p = [&name] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        GenOptions o;
        o.records = 1'000'000;
        o.gapEvery = 5000;
        o.backEvery = 20000;
        writeLog(path, o);
        return path;
    }();
    return p;
}

}  // namespace bench
