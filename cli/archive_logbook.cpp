// quillognt-archive `note`, `notes` and `withdraw`: a station's log book. An entry is kept
// for good with who wrote it and when; a withdrawn one stays in the list.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "cli/batch.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"

namespace cli {

namespace {

// --flag as given: 1, 3 or 4.
std::optional<int> flagOf(const std::string& word) {
    // An empty word means that no flag was given: the entry is then a plain note, listed with
    // "flag: none".
    if (word.empty()) {
        return std::nullopt;
    }
    // Compares the whole word, so "03" or "3 " is refused. What remains is a single digit, and '3'
    // - '0' gives 3 below.
    if (word != "1" && word != "3" && word != "4") {
        throw CLI::ValidationError("--flag", "a flag is 1, 3 or 4, not \"" + word + "\"");
    }
    return word[0] - '0';
}

// Checks everything the command line can get wrong before the archive is opened for writing: the
// three needed options, the period, then the flag.
int addNote(const ArchiveOptions& o) {
    for (const auto& [given, name] :
         {std::pair{&o.choice.from, "--from"}, std::pair{&o.choice.to, "--to"},
          std::pair{&o.text, "--text"}}) {
        // The first one missing is named, in the order --from, --to, --text. The bounds are
        // optional for other commands but not here, because both ends of the period are read below
        // without a further test.
        if (given->empty()) {
            return options::usageError(kArchiveUsage, std::string("note: give ") + name);
        }
    }
    const archive::Period period = options::periodOf(o.choice);
    archive::LogNote note{.from = *period.from,
                          .to = *period.to,
                          .quantity = o.quantity,
                          .flag = flagOf(o.flag),
                          .text = o.text};
    // With false, unlike import and copy, a missing archive is not to be created: a note needs a
    // series that is already there.
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    try {
        const std::int64_t number = a->addLogEntry(s.id, note);
        std::cout << "note " << number << " added to " << archive::shownStation(s.station) << '\n';
    } catch (const archive::LogBookRefusal& e) {
        // Caught here to count as a mistake on the command line; main has no case for this type
        // and would report it as a plain failure.
        return options::usageError(kArchiveUsage, std::string("note: ") + e.what());
    }
    return finish(0);
}

// Prints the entry as it was written, then the withdrawal if there is one. The writer, the text
// and the reason go through shownStation as station names do.
void printEntry(const archive::LogEntry& e, logger::CalendarFormat c) {
    std::cout << "note: " << e.number << '\n'
              << "by: " << archive::shownStation(e.by) << '\n'
              << "at: " << e.at << '\n'
              << "period: " << logger::instantText(e.note.from, c) << " -> "
              << logger::instantText(e.note.to, c) << '\n'
              << "quantity: " << e.note.quantity << '\n'
              << "flag: " << (e.note.flag ? std::to_string(*e.note.flag) : "none") << '\n'
              << "text: " << archive::shownStation(e.note.text) << '\n';
    if (e.withdrawal) {
        std::cout << "withdrawn by: " << archive::shownStation(e.withdrawal->by) << '\n'
                  << "withdrawn at: " << e.withdrawal->at << '\n'
                  << "withdrawn because: " << archive::shownStation(e.withdrawal->why) << '\n';
    }
}

int listNotes(const ArchiveOptions& o) {
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    const std::vector<archive::LogEntry> book = a->logBook(s.id);
    // An empty book is an answer and not an error: the sentence is printed, the loop below has
    // nothing to do and the status stays 0.
    if (book.empty()) {
        std::cout << "The log book of " << archive::shownStation(s.station)
                  << " has no entry yet.\n";
    }
    for (const archive::LogEntry& e : book) {
        printEntry(e, o.calendar);
        std::cout << '\n';
    }
    return finish(0);
}

// Takes no station: the entry's number alone finds it in the archive. The reason is demanded
// before the archive is opened.
int withdrawNote(const ArchiveOptions& o) {
    if (o.text.empty()) {
        return options::usageError(kArchiveUsage, "withdraw: give --text, why it is withdrawn");
    }
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    try {
        // The withdrawal is done here; the search that follows only finds the station's name for
        // the message.
        const archive::LogEntry e = a->withdraw(o.number, o.text);
        std::string station;
        // Goes through all series and keeps the name already found when an id does not match. With
        // ids 4, 7 and 9 and an entry of series 7, the name is set at 7 and survives 9.
        for (const archive::SeriesInfo& s : a->series()) {
            station = s.id == e.series ? archive::shownStation(s.station) : station;
        }
        std::cout << "note " << e.number << " of " << station << " withdrawn\n";
    } catch (const archive::LogBookRefusal& e) {
        return options::usageError(kArchiveUsage, std::string("withdraw: ") + e.what());
    }
    return finish(0);
}

}  // namespace

const ArchiveCommand kNoteCommand{
    "note", "add an entry to a station's log book: a note on a period, or a flag by hand",
    [](CLI::App& c, ArchiveOptions& o) {
        // Adds the station and the period options, which serve here as the span the note covers.
        options::addSeriesOptions(c, o.choice);
        c.add_option("--quantity", o.quantity,
                     "base.value, base.temperature, base.counter, extension.value, "
                     "extension.temperature, extension.counter or all (the default)");
        c.add_option("--flag", o.flag,
                     "1 (good), 3 (suspect) or 4 (fail): the flag of the period's values");
        // Not marked required, since addNote itself refuses an empty text and so covers both a
        // missing option and an empty one.
        c.add_option("--text", o.text, "what happened");
    },
    addNote};

const ArchiveCommand kNotesCommand{
    "notes", "list a station's log book, withdrawn entries too",
    [](CLI::App& c, ArchiveOptions& o) {
        // Declared one by one instead of through addSeriesOptions, because the list takes no
        // period: listNotes shows the whole book.
        c.add_option("STATION", o.choice.station, "the station's serial number")->required();
        c.add_option("--series", o.choice.series, "which of the station's series, from 1");
        options::addCalendarOption(c, o.calendar);
    },
    listNotes};

const ArchiveCommand kWithdrawCommand{
    "withdraw", "withdraw a log-book entry: it stays in the list and has no further effect",
    [](CLI::App& c, ArchiveOptions& o) {
        // Parsing refuses 0 and negative numbers, so the default of 0 in ArchiveOptions does not
        // reach withdrawNote.
        c.add_option("N", o.number, "the entry's number, as notes lists it")
            ->required()
            ->check(CLI::PositiveNumber);
        c.add_option("--text", o.text, "why it is withdrawn");
    },
    withdrawNote};

}  // namespace cli
