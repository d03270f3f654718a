// What a series keeps beside its records: its quality settings' changes and its log book.
// Both only grow: a change of settings, a clear, an entry and a withdrawal are rows of
// their own, with who and when, so a copy brings them along as they were and the history
// stays whole.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importfacts.h"
#include "archive/store.h"
#include "archive/storearchive.h"
#include "logger/columns.h"
#include "platform/ioerror.h"
#include "quality/settings.h"

namespace archive {

using platform::IoError;

// Keeps a series' quality settings and log book as rows that are added, and works out the present
// state from them. Each writing method opens a transaction and holds the series before it adds
// through store_, so what it read there is still true when it writes. The settings in force are
// not stored apart: inForce takes them from the last change. A log note is checked against the
// columns the series really has, and against its records, before it is written. copyLogBook brings
// both kinds of rows to a series of the same identity in another archive.
bool hasQuantity(const SeriesInfo& s, const std::string& quantity) {
    if (quantity == kAllQuantities) {
        return true;
    }
    const logger::ColumnPlan plan(s.header, !s.extension.empty());
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        if (quantity == quality::quantityKey(q)) {
            // A known quantity whose column is empty gives false, just as an unknown key does
            // below, so addLogEntry checks the key itself first to word the two refusals apart.
            return plan[quality::columnOf(q)].kind != logger::TableColumn::Kind::Empty;
        }
    }
    return false;
}

namespace {

// Only the last change counts, so the history must come oldest first: set A, clear, set B gives B,
// while set A, set B, clear gives nothing.
std::optional<QualitySettings> inForce(const std::vector<QualityChange>& history) {
    if (history.empty() || history.back().cleared) {
        return std::nullopt;
    }
    return history.back().settings;
}

// Leaves out number and series, which differ between archives, and the withdrawal, which may have
// reached only one of the two copies.
bool sameNote(const LogEntry& a, const LogEntry& b) {
    return a.at == b.at && a.by == b.by && a.note.from == b.note.from && a.note.to == b.note.to &&
           a.note.quantity == b.note.quantity && a.note.flag == b.note.flag &&
           a.note.text == b.note.text;
}

// The cleared mark must be compared too, since a clear carries the name and text of the settings
// it ended.
bool sameChange(const QualityChange& a, const QualityChange& b) {
    return a.cleared == b.cleared && a.settings.name == b.settings.name &&
           a.settings.text == b.settings.text && a.settings.at == b.settings.at &&
           a.settings.by == b.settings.by;
}

}  // namespace

void Archive::setQualitySettings(std::int64_t series, const std::string& name,
                                 const std::string& text) {
    inTransaction([&] {
        holdSeries(series);
        store_->logQualityChange(
            series,
            {.cleared = false,
             .settings = {.name = name, .text = text, .at = nowText(), .by = store_->user()}});
        // inTransaction hands on what its callable returns; with nothing to tell, this one returns
        // 0.
        return 0;
    });
}

std::optional<QualitySettings> Archive::clearQualitySettings(std::int64_t series) {
    return inTransaction([&] {
        holdSeries(series);
        std::optional<QualitySettings> ended = inForce(store_->qualityHistory(series));
        // With nothing in force no row is written, so a second clear in a row leaves the history
        // as it is and returns nullopt.
        if (ended) {
            // The clear keeps the name and text of what it ends but takes its own time and user;
            // the caller gets ended with the original ones.
            QualityChange clear{.cleared = true, .settings = *ended};
            clear.settings.at = nowText();
            clear.settings.by = store_->user();
            store_->logQualityChange(series, clear);
        }
        return ended;
    });
}

std::optional<QualitySettings> Archive::qualitySettings(std::int64_t series) {
    return inForce(qualityHistory(series));
}

std::vector<QualityChange> Archive::qualityHistory(std::int64_t series) {
    checkedSeries(series);
    return store_->qualityHistory(series);
}

std::int64_t Archive::addLogEntry(std::int64_t series, const LogNote& note) {
    const SeriesInfo s = checkedSeries(series);
    const std::string station = shownStation(s.station);
    // Equal ends are refused as well: 600 to 600 is no period, 600 to 601 is one.
    if (note.to <= note.from) {
        throw LogBookRefusal("the period's end (--to) must come after its start (--from)");
    }
    if (note.flag && *note.flag != 1 && *note.flag != 3 && *note.flag != 4) {
        throw LogBookRefusal("a flag is 1, 3 or 4, not " + std::to_string(*note.flag));
    }
    bool known = note.quantity == kAllQuantities;
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        known = known || note.quantity == quality::quantityKey(q);
    }
    if (!known) {
        throw LogBookRefusal("unknown quantity \"" + note.quantity +
                             "\": base.value, base.temperature, base.counter, "
                             "extension.value, extension.temperature, extension.counter or all");
    }
    if (!hasQuantity(s, note.quantity)) {
        throw LogBookRefusal("the series of " + station + " has no " + note.quantity);
    }
    {
        // A note on a period the series holds no record of would stand on nothing.
        const auto pass = openSeries(series, Period{.from = note.from, .to = note.to});
        // One record settles it, so the period is not read to its end, and the pass goes out of
        // scope before the transaction opens.
        if (!pass->next()) {
            throw LogBookRefusal("the series of " + station + " holds no record in that period");
        }
    }
    return inTransaction([&] {
        holdSeries(series);
        // The 0 is only a filler: the entry's number is the one the store returns.
        return store_->addLogEntry({.number = 0,
                                    .series = series,
                                    .at = nowText(),
                                    .by = store_->user(),
                                    .note = note,
                                    .withdrawal = std::nullopt});
    });
}

std::vector<LogEntry> Archive::logBook(std::int64_t series) {
    checkedSeries(series);
    return store_->logBook(series);
}

LogEntry Archive::withdraw(std::int64_t number, const std::string& why) {
    return inTransaction([&] {
        // This first read serves to learn which series to hold, as the caller gives only the
        // entry's number.
        std::optional<LogEntry> e = store_->logEntry(number);
        if (!e) {
            throw LogBookRefusal("the archive holds no log-book entry " + std::to_string(number));
        }
        // Read again once its series is held: another withdrawal may have come first.
        holdSeries(e->series);
        e = store_->logEntry(number);
        if (e->withdrawal) {
            throw LogBookRefusal("entry " + std::to_string(number) + " was withdrawn on " +
                                 e->withdrawal->at + " by " + e->withdrawal->by);
        }
        // The same values go into the returned entry and the stored row, so the caller sees the
        // entry as it now stands without a third read.
        e->withdrawal = Withdrawal{.at = nowText(), .by = store_->user(), .why = why};
        store_->addWithdrawal(number, *e->withdrawal);
        return *e;
    });
}

CopiedBook Archive::copyLogBook(const SeriesInfo& s, Archive& target) {
    CopiedBook brought{.station = s.station};
    const std::vector<QualityChange> changes = store_->qualityHistory(s.id);
    const std::vector<LogEntry> entries = store_->logBook(s.id);
    if (changes.empty() && entries.empty()) {
        return brought;
    }
    const std::vector<std::uint8_t> identity = seriesIdentity(s.header);
    for (const SeriesInfo& there : target.series()) {
        if (seriesIdentity(there.header) != identity) {
            continue;
        }
        target.inTransaction([&] {
            target.holdSeries(there.id);
            // Read once the target's series is held; changes found here are skipped, so copying
            // the same book again adds none.
            const std::vector<QualityChange> had = target.store_->qualityHistory(there.id);
            for (const QualityChange& c : changes) {
                if (std::none_of(had.begin(), had.end(),
                                 [&](const QualityChange& h) { return sameChange(h, c); })) {
                    // The change keeps its own time and user, so kQualityHistory sorts it among
                    // the target's changes by when it was made: an older one does not displace
                    // newer settings.
                    target.store_->logQualityChange(there.id, c);
                    ++brought.settingsChanges;
                }
            }
            const std::vector<LogEntry> book = target.store_->logBook(there.id);
            for (const LogEntry& e : entries) {
                const auto met = std::find_if(book.begin(), book.end(),
                                              [&](const LogEntry& b) { return sameNote(b, e); });
                // Stays 0 when the target's entry is already withdrawn, and then its own
                // withdrawal stands. If entry 7 here is withdrawn and the target holds it as 3,
                // not withdrawn, number becomes 3 and the withdrawal is added there.
                std::int64_t number = 0;
                if (met == book.end()) {
                    // Time and user stay those of the source; only the series changes, and the
                    // target gives a new number. The withdrawal follows below as a row of its own.
                    LogEntry copy = e;
                    copy.series = there.id;
                    number = target.store_->addLogEntry(copy);
                    ++brought.entries;
                } else if (!met->withdrawal) {
                    number = met->number;
                }
                if (number != 0 && e.withdrawal) {
                    target.store_->addWithdrawal(number, *e.withdrawal);
                    ++brought.withdrawals;
                }
            }
            return 0;
        });
        // The first series of this identity takes everything; later ones are not looked at.
        return brought;
    }
    return brought;
}

}  // namespace archive
