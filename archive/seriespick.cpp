/*
 * Narrows an archive's series to the one a station name and an optional number pick, and words the
 * messages around that choice. pickSeries gathers the matches in the order archive.series() gives
 * them. That order also numbers them, so the list in its error and the number a caller passes back
 * agree. deviceText supplies the device wording of that list, and leftOutWarning is separate,
 * asking the archive for a count.
 */
#include "archive/seriespick.h"

#include <stdexcept>
#include <vector>

#include "logger/decoders.h"

namespace archive {

SeriesInfo pickSeries(Archive& archive, const std::string& station, std::int64_t series) {
    std::vector<SeriesInfo> found;
    for (auto& s : archive.series()) {
        // Named as it is shown, or by its bytes.
        if (s.station == station || shownStation(s.station) == station) {
            found.push_back(std::move(s));
        }
    }
    if (found.empty()) {
        throw std::runtime_error("the archive \"" + archive.location() + "\" holds no station \"" +
                                 shownStation(station) + "\"");
    }
    // Zero and negative numbers both fall through to the case where no series was picked.
    if (series > 0) {
        if (static_cast<std::size_t>(series) > found.size()) {
            throw std::runtime_error("station \"" + shownStation(station) + "\" has " +
                                     std::to_string(found.size()) + " series, no series " +
                                     std::to_string(series));
        }
        // Numbers count from 1, so series 2 of three is found[1]; the check above keeps the index
        // in range.
        return found[static_cast<std::size_t>(series - 1)];
    }
    if (found.size() == 1) {
        return found.front();
    }
    std::string list;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& h = found[i].header;
        const std::int64_t n = found[i].downloads;
        list += "\n  --series " + std::to_string(i + 1) + ": base " +
                deviceText(h.BaseType(), h.BaseScale()) + ", extension " +
                (found[i].extension.empty() ? std::string("none")
                                            : shownStation(found[i].extension) + " " +
                                                  deviceText(h.ExtType(), h.ExtScale())) +
                ", " + std::to_string(n) + (n == 1 ? " download" : " downloads");
    }
    throw std::runtime_error("station \"" + shownStation(station) + "\" has " +
                             std::to_string(found.size()) +
                             " series (other devices or scales); pick one:" + list);
}

std::optional<std::string> leftOutWarning(Archive& archive, const SeriesInfo& series,
                                          const Period& period) {
    if (period.whole()) {
        return std::nullopt;
    }
    // A whole period returned before this count, since it filters no record by time.
    const std::int64_t left = archive.recordsWithoutTime(series.id);
    if (left == 0) {
        return std::nullopt;
    }
    return "warning: " + std::to_string(left) +
           " records without a valid date and time are left out of the period";
}

std::string deviceText(int type, int scale) {
    // The mask keeps the index within 0 to 15, whatever the higher bits of the type hold.
    const std::string_view channel = logger::ChannelNames[static_cast<std::size_t>(type & 15)];
    if (channel.empty()) {
        return "none";
    }
    const std::string_view unit = logger::unitName(type, scale);
    return std::string(channel) + (unit.empty() ? "" : " (" + std::string(unit) + ")");
}

}  // namespace archive
