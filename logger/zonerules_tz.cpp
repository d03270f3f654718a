#include <date/tz.h>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "logger/recordtime.h"
#include "logger/zonerules.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace logger {

namespace {

// 1 January 2000, 0:00, on the library's clocks.
constexpr std::int64_t kEpoch2000 = kEpochUnixSeconds;
// No zone changes its offset by a day or more, so a local time a day inside a period of
// one offset cannot be read with a neighbouring one.
constexpr std::int64_t kMargin = 86'400;

class TzRules final : public ZoneRules {
  public:
    explicit TzRules(const date::time_zone* zone) : zone_(zone) {}

    Offsets offsetsAt(std::int64_t localSeconds, Span* span) const override {
        const date::local_seconds local{std::chrono::seconds{localSeconds + kEpoch2000}};
        const date::local_info info = zone_->get_info(local);
        Offsets o;
        switch (info.result) {
            case date::local_info::nonexistent:
                break;
            case date::local_info::ambiguous:
                // The earlier instant is the one read with the larger offset.
                o.seconds = {static_cast<std::int32_t>(info.first.offset.count()),
                             static_cast<std::int32_t>(info.second.offset.count())};
                if (o.seconds[0] < o.seconds[1]) {
                    std::swap(o.seconds[0], o.seconds[1]);
                }
                o.count = 2;
                break;
            default:
                o.seconds[0] = static_cast<std::int32_t>(info.first.offset.count());
                o.count = 1;
                if (span != nullptr) {
                    const std::int64_t offset = info.first.offset.count();
                    span->from =
                        info.first.begin.time_since_epoch().count() - kEpoch2000 + offset + kMargin;
                    span->to =
                        info.first.end.time_since_epoch().count() - kEpoch2000 + offset - kMargin;
                    span->seconds = o.seconds[0];
                }
        }
        return o;
    }

  private:
    const date::time_zone* zone_;
};

constexpr const char* kCannotRead = "Cannot read the zone rules";

// A zone's file, read whole: a few kilobytes for a zone's binary file, a few hundred for
// a continent's text. One of more than 4 MiB is no zone file.
std::string wholeFile(const std::filesystem::path& file) {
    std::FILE* f = platform::os::openFile(file, platform::os::OpenMode::Read);
    if (f == nullptr) {
        throw platform::IoError::fromErrno(kCannotRead, file, platform::errnoOrEio());
    }
    constexpr std::size_t kMost = 4 << 20;
    std::string bytes;
    char chunk[8192];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMost) {
        bytes.append(chunk, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int cause = platform::errnoOrEio();
    std::fclose(f);
    if (failed) {
        throw platform::IoError::fromErrno(kCannotRead, file, cause);
    }
    if (bytes.size() > kMost) {
        throw platform::IoError(kCannotRead, file, "too large for a zone file");
    }
    return bytes;
}

#if USE_OS_TZDB

// The system's zoneinfo, where the library finds the zones by their files' names.
std::filesystem::path zoneFolder() {
    return "/usr/share/zoneinfo";
}

const date::tzdb& loadDatabase() {
    return date::get_tzdb();
}

#else

// Where the system keeps no zoneinfo (Windows), the database ships with the program as the
// IANA text files, in a folder "tzdata" beside it (tools/tzdata-windows).
std::filesystem::path zoneFolder() {
    return platform::os::programFile().parent_path() / "tzdata";
}

const date::tzdb& loadDatabase() {
    // The library passes over a file it cannot open without a word, which would leave its
    // zones unknown; each must be there and readable. The table of Windows' zone names is
    // loaded with the database on Windows.
    constexpr std::array<const char*, 11> kFiles = {
        "version",  "africa",       "antarctica",   "asia",     "australasia",     "europe",
        "backward", "northamerica", "southamerica", "etcetera", "windowsZones.xml"};
    const std::filesystem::path folder = zoneFolder();
    for (const char* name : kFiles) {
        const std::filesystem::path file = folder / name;
        const std::string text = wholeFile(file);
        // The library stops the program on some damage to a rule; such a file is refused
        // first, by its name and line.
        if (const std::string mistake = zoneTextMistake(text); !mistake.empty()) {
            throw platform::IoError(kCannotRead, file, mistake);
        }
    }
    // The library opens its files by narrow names.
    date::set_install(platform::os::narrowFileName(folder));
    return date::get_tzdb();
}

#endif

// The database, read by the first caller; a read that failed is tried again by the next.
const date::tzdb& database() {
    try {
        static const date::tzdb& db = loadDatabase();
        return db;
    } catch (const platform::IoError&) {
        throw;
    } catch (const std::exception& e) {
        throw platform::IoError(kCannotRead, zoneFolder(), e.what());
    }
}

std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The database's names of zones and links by their small letters, so that "europe/berlin"
// finds "Europe/Berlin": names that differ only in case are none of the database's.
const std::unordered_map<std::string, std::string>& nameIndex(const date::tzdb& db) {
    static const std::unordered_map<std::string, std::string> index = [&db] {
        std::unordered_map<std::string, std::string> names;
        for (const date::time_zone& z : db.zones) {
            names.emplace(lowerCase(z.name()), std::string(z.name()));
        }
#if !USE_OS_TZDB
        for (const date::time_zone_link& l : db.links) {
            names.emplace(lowerCase(l.name()), std::string(l.name()));
        }
#endif
        return names;
    }();
    return index;
}

#if USE_OS_TZDB

// The library reads a zone's file trusting every count in it and stops the program on a
// damaged one (an assertion, or reads beyond what it holds); such a file is refused first.
void precheckZoneFile(const std::filesystem::path& file) {
    const std::string mistake = zoneFileMistake(wholeFile(file));
    if (!mistake.empty()) {
        throw platform::IoError(kCannotRead, file, "no zone file the program can read: " + mistake);
    }
}

#else

// The text files were read whole with the database.
void precheckZoneFile(const std::filesystem::path&) {}

#endif

}  // namespace

bool zoneRulesAvailable() {
    return true;
}

std::shared_ptr<const ZoneRules> findZone(std::string_view name, std::string& canonical) {
    const date::tzdb& db = database();  // read, or an error that says why not
    const auto it = nameIndex(db).find(lowerCase(name));
    if (it == nameIndex(db).end()) {
        return nullptr;  // a name the database does not hold
    }
    canonical = it->second;
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(canonical);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    const std::filesystem::path file = zoneFolder() / canonical;
    precheckZoneFile(file);
    // The library reads a zone's own rules when they are first asked for (from the zone's
    // file, with the system's zoneinfo): here, so that a file it cannot read is an error of
    // the basis, not of a record.
    try {
        zone->get_info(date::sys_seconds{});
    } catch (const std::exception& e) {
        throw platform::IoError(kCannotRead, file, e.what());
    }
    return std::make_shared<TzRules>(zone);
}

}  // namespace logger
