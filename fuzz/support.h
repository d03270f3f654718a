// What the fuzz targets share: a failed invariant stops the run, one folder per process for
// the files the readers and writers need, and the shape of the text tables.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "logger/scan.h"

namespace fz {

namespace fs = std::filesystem;

// The fuzzer reports an abort with the input that caused it; an exception could be taken
// for a reader's expected refusal.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Shows nothing, but a percent outside 0..100 is a fault of the gauge's arithmetic.
class CheckedView : public logger::ScanView {
  public:
    void setPercent(int p) override { check(p >= 0 && p <= 100, "a percent outside 0..100"); }
};

// Made once per process and reused: a folder per input would cost more than the work.
// Memory-backed where the system has it, since every input is written as a file. Removed
// when the run ends normally; after a crash it stays for a look.
inline const fs::path& workDir() {
    struct Dir {
        fs::path path;
        Dir() {
            const fs::path base =
                fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
            path = base / ("quillognt-fuzz-" + std::to_string(::getpid()));
            fs::create_directories(path);
        }
        ~Dir() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

// The calendar and decimal separator a conversion of this input uses. One pair per input,
// not all four: a conversion's fixed cost outweighs its rows at these sizes, so four pairs
// would cost four times the inputs. The pair follows from the length, so an input always
// meets the same one and the fuzzer's changes of length reach every pair.
struct Variant {
    logger::CalendarFormat calendar;
    const char* decimalSeparator;
};
inline Variant variantOf(std::size_t size) {
    return {size % 2 == 0 ? logger::CalendarFormat::Standard : logger::CalendarFormat::Iso,
            size / 2 % 2 == 0 ? "." : ","};
}

inline void writeFile(const fs::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(f.good(), "the fuzzer's own file could not be written");
}

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Two downloads of one station cut from one input, written as a.log and b.log in the work
// folder: the first `cut` bytes, and the same header followed by the bytes after the cut,
// so the second overlaps, repeats or contradicts the first as the fuzzer likes. The last
// byte places the cut, so the fuzzer moves it without rewriting the records. None for an
// input too short to cut.
struct Downloads {
    fs::path a;
    fs::path b;
};
inline std::optional<Downloads> cutDownloads(const std::uint8_t* data, std::size_t size) {
    if (size < 60) {
        return std::nullopt;
    }
    const Downloads d{workDir() / "a.log", workDir() / "b.log"};
    const std::size_t cut = 58 + data[size - 1] % (size - 58);
    writeFile(d.a, data, cut);
    std::string second(reinterpret_cast<const char*>(data), 58);
    second.append(reinterpret_cast<const char*>(data) + cut, size - cut);
    writeFile(d.b, reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    return d;
}

// Rows of a CSV file: records end with CR LF outside quotes; every record has exactly
// seven separators outside quotes; no CR or LF stands alone outside quotes.
inline std::size_t csvRows(const std::string& s) {
    std::size_t rows = 0;
    int separators = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            ++separators;
        } else if (c == '\r') {
            check(i + 1 < s.size() && s[i + 1] == '\n', "CR without LF");
            check(separators == 7, "a CSV line without seven separators");
            separators = 0;
            ++rows;
            ++i;
        } else {
            check(c != '\n', "LF without CR");
        }
    }
    check(!quoted && separators == 0, "CSV does not end with CR LF");
    return rows;
}

}  // namespace fz
