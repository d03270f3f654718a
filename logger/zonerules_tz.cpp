#include <date/tz.h>

#include <exception>

#include "logger/zonerules.h"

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

}  // namespace

bool zoneRulesAvailable() {
    return true;
}

std::shared_ptr<const ZoneRules> findZone(std::string_view name) {
    try {
        return std::make_shared<TzRules>(date::locate_zone(name));
    } catch (const std::exception&) {
        // An unknown name, or no database to look in: either way no such zone here.
        return nullptr;
    }
}

}  // namespace logger
