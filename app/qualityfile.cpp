/*
 * Turns quality settings into file text and back into the tests for one series, and flags a
 * chart's records with them. settingsText() writes the form that parseSettings() reads, which the
 * dialog relies on when it checks its fields. qualityOfText() and qualityOfFile() parse settings
 * and fit them to a column plan, collecting warnings. ChartFlags joins the test pass with the log
 * book's entries and tallies the flags as records go through next().
 */
#include "app/qualityfile.h"

#include "archive/logbookflags.h"

namespace {

// Lays the log book's flags over `pass`: the quantities then judged, those with a test or an
// entry, as the check counts them.
std::array<bool, quality::kQuantities> withEntries(quality::FlagPass& pass,
                                                   const std::vector<quality::ManualEntry>& entries,
                                                   const logger::ColumnPlan& plan) {
    if (!entries.empty()) {
        archive::overlayEntries(pass, entries, plan);
    }
    // Asked only after the overlay, so that a quantity with an entry but no test is included.
    return pass.judged();
}

std::string number(std::int64_t thousandths) {
    return quality::thousandthsText(thousandths);
}

// Gives the pair as "[low, high]", both ends in the text form of thousandths.
std::string bounds(const quality::Bounds& b) {
    return '[' + number(b.low) + ", " + number(b.high) + ']';
}

// "{ suspect = A, fail = B }", the levels that are given, suspect first as the settings'
// example writes them.
template <typename Level>
std::string levels(const std::optional<Level>& suspect, const std::optional<Level>& fail,
                   std::string (*text)(const Level&)) {
    std::string s = "{ ";
    if (suspect) {
        s += "suspect = " + text(*suspect);
    }
    if (fail) {
        // The separator is made a std::string because two character literals cannot be joined with
        // +.
        s += std::string(suspect ? ", " : "") + "fail = " + text(*fail);
    }
    // The closing brace is left to the caller, which lets the flat test add its tolerance first.
    // That test needs at least one level, or its comma would follow the opening brace directly.
    return s;
}

std::string thresholdText(const std::int64_t& v) {
    return number(v);
}
// Thresholds and counts share one integer type, so the function passed to levels() alone decides
// the meaning: 5 is five records here, but 0.005 in thresholdText().
std::string countText(const std::int64_t& v) {
    return std::to_string(v);
}
std::string boundsText(const quality::Bounds& b) {
    return bounds(b);
}

}  // namespace

// Sections follow the quantities' index order and tests a fixed order, so equal settings give
// equal text.
std::string settingsText(const quality::Settings& settings) {
    std::string s;
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        const auto& tests = settings.quantities[q];
        if (!tests) {
            continue;
        }
        // A blank line separates sections; the first one has none before it.
        if (!s.empty()) {
            s += '\n';
        }
        s += '[' + std::string(quality::quantityKey(q)) + "]\n";
        if (tests->range) {
            s += "range = " + levels(tests->range->suspect, tests->range->fail, &boundsText) +
                 " }\n";
        }
        if (tests->spike) {
            s += "spike = " + levels(tests->spike->suspect, tests->spike->fail, &thresholdText) +
                 " }\n";
        }
        if (tests->rate) {
            s += "rate = " + levels(tests->rate->suspect, tests->rate->fail, &thresholdText) +
                 " }\n";
        }
        if (tests->flat) {
            s += "flat = " + levels(tests->flat->suspect, tests->flat->fail, &countText) +
                 ", tolerance = " + number(tests->flat->tolerance) + " }\n";
        }
        if (tests->back) {
            // Only levels that are true are written; a false one is left out.
            std::string b = "{ ";
            if (tests->back->suspect) {
                b += "suspect = true";
            }
            if (tests->back->fail) {
                b += std::string(tests->back->suspect ? ", " : "") + "fail = true";
            }
            s += "back = " + b + " }\n";
        }
    }
    return s;
}

// `name` is used for the parser's messages, for the fitting to the series and as the result's
// label.
SeriesQuality qualityOfText(const std::string& text, const std::string& name,
                            const logger::ColumnPlan& plan, std::vector<std::string>& warnings) {
    return {name, quality::forSeries(quality::parseSettings(text, name), plan, name, warnings)};
}

// Works as qualityOfText() does, but reads from `path`, while messages still use `name`.
SeriesQuality qualityOfFile(const std::filesystem::path& path, const std::string& name,
                            const logger::ColumnPlan& plan, std::vector<std::string>& warnings) {
    return {name, quality::forSeries(quality::readSettings(path, name), plan, name, warnings)};
}

// Each member depends on the one before: the entries are laid over pass_ before judged_ is taken,
// and tally_ is built from judged_. Members are initialised in the order of their declaration, so
// the class has to declare them in this order.
ChartFlags::ChartFlags(const quality::Settings& settings, const logger::ColumnPlan& plan,
                       const quality::PassOpener& open, const quality::SeriesTiming& timing,
                       const std::vector<quality::ManualEntry>& entries)
    : pass_(settings, plan, open, timing),
      judged_(withEntries(pass_, entries, plan)),
      tally_(judged_) {}

// Call once per record, since each call advances the pass and adds to the tally. The six chart
// flags are returned by value, in quantity order.
std::array<std::uint16_t, 6> ChartFlags::next(const logger::LogRecord& r, bool conflict) {
    const quality::RecordFlags& flags = pass_.next(r, conflict);
    tally_.add(r, flags);
    std::array<std::uint16_t, 6> out{};
    for (std::size_t q = 0; q < out.size(); ++q) {
        out[q] = chartFlag(flags[q]);
    }
    return out;
}
