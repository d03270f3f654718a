#include <date/tz.h>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "logger/zonerules.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace logger {

namespace {

// 1 January 2000, 0:00, on the library's clocks.
constexpr std::int64_t kEpoch2000 = 946'684'800;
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
        std::FILE* f = platform::os::openFile(file, platform::os::OpenMode::Read);
        if (f == nullptr) {
            throw platform::IoError::fromErrno(kCannotRead, file, platform::errnoOrEio());
        }
        std::fclose(f);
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

}  // namespace

bool zoneRulesAvailable() {
    return true;
}

std::shared_ptr<const ZoneRules> findZone(std::string_view name) {
    database();  // read, or an error that says why not
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(name);
    } catch (const std::runtime_error&) {
        return nullptr;  // a name the database does not hold
    }
    // The library reads a zone's own rules when they are first asked for (from the zone's
    // file, with the system's zoneinfo): here, so that a file it cannot read is an error of
    // the basis, not of a record.
    try {
        zone->get_info(date::sys_seconds{});
    } catch (const std::exception& e) {
        throw platform::IoError(kCannotRead, zoneFolder() / std::string(name), e.what());
    }
    return std::make_shared<TzRules>(zone);
}

}  // namespace logger
