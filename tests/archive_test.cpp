#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/groupverdict.h"
#include "archive/importfacts.h"
#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "platform/sha256.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
const auto at = &fx::recordAt;

struct Download {
    std::string name;
    fx::Header header;
    std::vector<fx::Rec> records;
};

// The name also becomes part of the test's name, so two cases must differ in letters or digits,
// not in punctuation alone.
struct ImportCase {
    const char* name;
    std::vector<Download> downloads;
};

// Same time, other value: such a record conflicts with the one at() gives for that minute, where
// equal bytes would make a duplicate.
fx::Rec with(fx::Rec r, std::uint16_t value) {
    r.baseValue = value;
    return r;
}

std::vector<fx::Rec> minutes(int day, int hour, int from, int to, int step = 5) {
    // The end is left out: minutes(1, 0, 0, 40) gives 0, 5 and so on to 35, eight records.
    std::vector<fx::Rec> out;
    for (int m = from; m < to; m += step) {
        out.push_back(at(day, hour, m));
    }
    return out;
}

std::vector<fx::Rec> operator+(std::vector<fx::Rec> a, const std::vector<fx::Rec>& b) {
    // Appends in the given order and sorts nothing, so that a case can put a clock set back (0:25
    // followed by 0:10) into one file.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Downloads with this header form a series of their own beside those with the default header,
// since the scale differs.
const fx::Header kOtherScale{.baseNr = "12345-67", .baseScale = 1};
// Two different records without a valid time, so a case can hold both repeated ones and ones that
// differ.
const fx::Rec kNoTime = fx::recordWithTime(0x00, 0x13, 0x24, 0x07, 0x00);
const fx::Rec kOtherNoTime = fx::recordWithTime(0x31, 0x02, 0x24, 0x25, 0x00);

// Sets of downloads of one station, each imported in every order.
const std::vector<ImportCase> kImportCases = {
    {"overlapping by half",
     {{"a.log", {}, minutes(1, 0, 0, 40)}, {"b.log", {}, minutes(1, 0, 20, 60)}}},
    {"one download repeated whole under another name",
     {{"a.log", {}, minutes(1, 0, 0, 30)},
      {"copy.log", {}, minutes(1, 0, 0, 30)},
      {"b.log", {}, minutes(1, 0, 25, 50)}}},
    {"a conflict inside the overlap",
     {{"a.log", {}, minutes(1, 0, 0, 30)},
      {"b.log",
       {},
       minutes(1, 0, 10, 20) + std::vector{with(at(1, 0, 20), 901)} + minutes(1, 0, 25, 45)},
      {"c.log", {}, std::vector{with(at(1, 0, 20), 902)} + minutes(1, 0, 40, 50)}}},
    {"a clock set back inside a download",
     {{"a.log", {}, minutes(1, 0, 0, 30) + minutes(1, 0, 10, 20)},
      {"b.log", {}, minutes(1, 0, 10, 40)}}},
    {"another configuration of the same serial number",
     {{"a.log", {}, minutes(1, 0, 0, 30)},
      {"scaled.log", kOtherScale, minutes(1, 0, 0, 30)},
      {"b.log", {}, minutes(1, 0, 20, 45)},
      {"scaled2.log", kOtherScale, minutes(1, 0, 25, 50)}}},
    {"records without a valid time, and a download without any",
     {{"a.log", {}, std::vector{kNoTime} + minutes(1, 0, 0, 20) + std::vector{kOtherNoTime}},
      {"none.log", {}, {kNoTime, kNoTime, kOtherNoTime}},
      {"b.log", {}, minutes(1, 0, 10, 30) + std::vector{kNoTime}}}},
    {"equal first times: import order decides",
     {{"a.log", {}, minutes(1, 0, 0, 20)},
      {"b.log",
       {},
       std::vector{at(1, 0, 0)} + std::vector{with(at(1, 0, 5), 903)} + minutes(1, 0, 20, 30)}}},
    {"a stuck clock: one minute throughout",
     {{"a.log", {}, {with(at(1, 0, 0), 1), with(at(1, 0, 0), 2), with(at(1, 0, 0), 3)}},
      {"b.log", {}, {with(at(1, 0, 0), 2), with(at(1, 0, 0), 4), with(at(1, 0, 0), 4)}}}},
};

// What a pass hands out, record by record, and what it found.
struct Pass {
    std::vector<std::string> rows;  // record bytes, its file's name, conflict or not
    std::vector<std::string> names;
    std::int64_t read = 0;
    std::int64_t duplicates = 0;
    std::vector<std::string> conflicts;
    friend bool operator==(const Pass&, const Pass&) = default;
};

// GoogleTest finds this function by its name and prints a Pass with it when a comparison fails.
// Rows are given as a count, conflicts in full.
void PrintTo(const Pass& p, std::ostream* os) {
    *os << p.rows.size() << " rows, files";
    for (const auto& n : p.names) {
        *os << ' ' << n;
    }
    *os << ", read " << p.read << ", duplicates " << p.duplicates << ", conflicts";
    for (const auto& c : p.conflicts) {
        *os << ' ' << c;
    }
}

std::string hex(const logger::LogRecord& r) {
    return platform::hexText(r.bytes);
}

std::string rowOf(const logger::RecordSource& source) {
    return hex(source.record()) + " " + source.files()[source.file()].name +
           (source.conflict() ? " conflict" : "");
}

Pass passOf(logger::RecordSource& source, const archive::Period& period = {}) {
    Pass p;
    while (source.next()) {
        const auto t = logger::recordInstant(source.record());
        if (!period.whole() && (!t || !period.contains(*t))) {
            continue;
        }
        p.rows.push_back(rowOf(source));
    }
    const auto f = source.joinFigures();
    EXPECT_TRUE(f.has_value());
    if (f) {
        p.names = f->names;
        p.read = f->read;
        p.duplicates = f->duplicates;
        for (const auto& k : f->conflicts) {
            p.conflicts.push_back(std::to_string(k.time) + " " + k.name + " against " +
                                  k.earlierName + " " + hex(k.record) + " " + hex(k.earlier));
        }
    }
    source.close();
    return p;
}

std::vector<std::uint8_t> identityOf(const fx::Header& h) {
    logger::LogHeader header;
    // seriesIdentity() wants a logger::LogHeader, so the bytes of the test header are copied into
    // one. They must fit into header.bytes, as std::copy goes by the source's length.
    const std::string bytes = fx::header(h);
    std::copy(bytes.begin(), bytes.end(), header.bytes.begin());
    return archive::seriesIdentity(header);
}

// The downloads of one configuration in import order, without those whose bytes an earlier
// one had: what the archive keeps of a series.
std::vector<logger::SourceFile> keptOf(const fx::TempDir& dir, const std::vector<Download>& order,
                                       const fx::Header& config) {
    std::vector<logger::SourceFile> files;
    std::vector<std::string> seen;
    for (const Download& d : order) {
        const std::string bytes = fx::logFile(d.header, d.records);
        // A download drops out when it belongs to another series or repeats bytes seen earlier.
        // With copy.log imported before a.log the series keeps copy.log, so the name depends on
        // the import order.
        if (identityOf(d.header) != identityOf(config) ||
            std::find(seen.begin(), seen.end(), bytes) != seen.end()) {
            continue;
        }
        seen.push_back(bytes);
        files.push_back({dir / d.name, d.name});
    }
    return files;
}

std::string tableOf(logger::RecordSource& source, const fs::path& out, convert::OutputFormat format,
                    logger::CalendarFormat calendar) {
    // Both the join and the archive go through this same job, so a difference between two tables
    // can only come from what the source hands out.
    convert::ConvertJob job = convert::jobAfterScan(logger::headerSummary(source.header()), {}, out,
                                                    format, calendar, ",");
    job.recordCount = static_cast<std::int32_t>(source.sizeBound());
    logger::Progress silent;
    convert::convertSeries(job, source, silent);
    source.close();
    return fx::readFile(out);
}

// A fresh archive of the engine; the test is skipped where that engine is not at hand.
#define FRESH_ARCHIVE(name, dir, engine)                                                    \
    const auto name##Location = fx::freshArchive(dir, engine);                              \
    if (!name##Location) {                                                                  \
        GTEST_SKIP() << fx::engineName(engine) << ": no test server (tools/with-postgres)"; \
    }                                                                                       \
    auto name = archive::openArchive(*name##Location, true)

void writeDownloads(const fx::TempDir& dir, const ImportCase& c) {
    for (const Download& d : c.downloads) {
        fx::writeFile(dir / d.name, fx::logFile(d.header, d.records));
    }
}

void importAll(archive::Archive& a, const fx::TempDir& dir, const std::vector<Download>& order) {
    for (const Download& d : order) {
        a.importFile({dir / d.name, d.name});
    }
}

class ArchiveImport : public ::testing::TestWithParam<std::tuple<ImportCase, fx::Engine>> {};
class ArchiveOf : public ::testing::TestWithParam<fx::Engine> {};

}  // namespace

// Whatever order the downloads come in, each series of the archive is the join of its
// downloads: the same records in the same order from the same downloads, the same
// conflicts against the same earlier downloads, the same figures.
TEST_P(ArchiveImport, EveryImportOrderGivesTheJoin) {
    const auto& [c, engine] = GetParam();
    const fx::TempDir dir;
    writeDownloads(dir, c);
    std::vector<std::size_t> order(c.downloads.size());
    // Starting from sorted indices, next_permutation walks through all orders once: 6 for three
    // downloads, 24 for four.
    std::iota(order.begin(), order.end(), 0);
    do {
        std::vector<Download> imported;
        for (const std::size_t i : order) {
            imported.push_back(c.downloads[i]);
        }
        // The macro declares its variables here, so each order gets an archive of its own. Its
        // skip returns from the test body, which a helper function could not do.
        FRESH_ARCHIVE(a, dir, engine);
        importAll(*a, dir, imported);
        for (const archive::SeriesInfo& s : a->series()) {
            fx::Header config;
            // Finds the header that made this series, for keptOf() to choose its files by. One
            // archive may hold two series of the station, as in the case with another
            // configuration.
            for (const Download& d : c.downloads) {
                if (identityOf(d.header) == archive::seriesIdentity(s.header)) {
                    config = d.header;
                }
            }
            const auto kept = keptOf(dir, imported, config);
            SCOPED_TRACE("import order from " + imported.front().name + ", series of " +
                         kept.front().name);
            // The join gets the files in import order, since that order decides between downloads
            // with equal first times.
            logger::JoinedSeries join(kept);
            const Pass expected = passOf(join);
            const auto source = a->openSeries(s.id, {});
            EXPECT_EQ(passOf(*source), expected);
            // Every record read is either kept or a duplicate; conflicting ones are kept. The case
            // with a conflict inside the overlap reads 6 + 7 + 3 = 16, finds 4 duplicates and so
            // keeps 12.
            EXPECT_EQ(s.records, expected.read - expected.duplicates);
            EXPECT_EQ(s.conflicts, static_cast<std::int64_t>(expected.conflicts.size()));
            EXPECT_EQ(s.downloads, static_cast<std::int64_t>(kept.size()));
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Whichever download is taken out again, each series is then the join of the downloads
// left of it, its figures those of that join; a series left without downloads is gone.
TEST_P(ArchiveImport, RemovingADownloadLeavesTheJoinOfTheOthers) {
    const auto& [c, engine] = GetParam();
    const fx::TempDir dir;
    writeDownloads(dir, c);
    for (const Download& gone : c.downloads) {
        FRESH_ARCHIVE(a, dir, engine);
        importAll(*a, dir, c.downloads);
        std::optional<std::pair<std::int64_t, std::int64_t>> place;
        for (const archive::SeriesInfo& s : a->series()) {
            for (const archive::ImportEntry& e : a->importLog(s.id)) {
                if (e.name == gone.name && e.sameAs.empty()) {
                    place = {s.id, e.download};
                }
            }
        }
        if (!place) {
            continue;  // the same bytes as a download before it: never kept
        }
        SCOPED_TRACE("removing " + gone.name);
        const archive::ImportEntry removed = a->removeDownload(place->first, place->second);
        EXPECT_TRUE(removed.removed);
        EXPECT_EQ(removed.name, gone.name);
        const std::string goneBytes = fx::logFile(gone.header, gone.records);
        std::vector<Download> rest;
        std::vector<std::vector<std::uint8_t>> configurations;
        for (const Download& d : c.downloads) {
            if (fx::logFile(d.header, d.records) != goneBytes) {
                rest.push_back(d);
                const auto identity = identityOf(d.header);
                if (std::find(configurations.begin(), configurations.end(), identity) ==
                    configurations.end()) {
                    configurations.push_back(identity);
                }
            }
        }
        const std::vector<archive::SeriesInfo> all = a->series();
        EXPECT_EQ(all.size(), configurations.size());
        for (const archive::SeriesInfo& s : all) {
            fx::Header config;
            for (const Download& d : rest) {
                if (identityOf(d.header) == archive::seriesIdentity(s.header)) {
                    config = d.header;
                }
            }
            const auto kept = keptOf(dir, rest, config);
            ASSERT_FALSE(kept.empty());
            logger::JoinedSeries join(kept);
            const Pass expected = passOf(join);
            const auto source = a->openSeries(s.id, {});
            EXPECT_EQ(passOf(*source), expected);
            EXPECT_EQ(s.records, expected.read - expected.duplicates);
            EXPECT_EQ(s.conflicts, static_cast<std::int64_t>(expected.conflicts.size()));
            EXPECT_EQ(s.downloads, static_cast<std::int64_t>(kept.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveImport,
                         ::testing::Combine(::testing::ValuesIn(kImportCases),
                                            ::testing::ValuesIn(fx::kEngines)),
                         [](const auto& info) {
                             std::string n = std::string(fx::engineName(std::get<1>(info.param))) +
                                             "_" + std::get<0>(info.param).name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "overlapping by half" ends as overlapping_by_half behind the
                             // engine's name.
                             std::replace_if(
                                 n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); },
                                 '_');
                             return n;
                         });

// The tables are byte for byte the join's, in every format and both calendars.
TEST_P(ArchiveOf, ExportIsTheJoinsTableInEveryFormat) {
    const fx::TempDir dir;
    // The case with conflicts, taken by its place in the list as in the tests below; a case put in
    // ahead of it would shift it and break their figures.
    const ImportCase& c = kImportCases[2];
    writeDownloads(dir, c);
    FRESH_ARCHIVE(a, dir, GetParam());
    // Imported last to first, while the join below gets the files first to last. Their first times
    // differ (0:00, 0:10, 0:20), so both orders must give one table.
    importAll(*a, dir, {c.downloads.rbegin(), c.downloads.rend()});
    const auto files = keptOf(dir, c.downloads, {});
    const std::int64_t series = a->series().front().id;
    for (const auto format :
         {convert::OutputFormat::Csv, convert::OutputFormat::Htm, convert::OutputFormat::Xlsx}) {
        if (format == convert::OutputFormat::Xlsx && !convert::workbookSupported()) {
            continue;
        }
        for (const auto calendar :
             {logger::CalendarFormat::Standard, logger::CalendarFormat::Iso}) {
            SCOPED_TRACE(std::string(convert::outputExtension(format)));
            logger::JoinedSeries join(files);
            const std::string expected = tableOf(join, dir / "join.out", format, calendar);
            const auto source = a->openSeries(series, {});
            EXPECT_EQ(tableOf(*source, dir / "archive.out", format, calendar), expected);
        }
    }
}

// A period is the join's records with a valid time inside it, in series order, from the
// downloads that reach into it; its figures count those records alone.
TEST_P(ArchiveOf, APeriodTakesTheRecordsWithAValidTimeInside) {
    const fx::TempDir dir;
    const ImportCase& c = kImportCases[2];
    writeDownloads(dir, c);
    FRESH_ARCHIVE(a, dir, GetParam());
    importAll(*a, dir, c.downloads);
    const std::int64_t series = a->series().front().id;
    // The periods are counted in minutes from day 1 at 0:00, and their end is not part of them.
    const logger::Minutes day1 = *logger::recordInstant(logger::encodeRecord(at(1, 0, 0)));
    struct PeriodCase {
        archive::Period period;
        std::size_t rows;
        std::size_t conflicts;
    };
    // The series runs from 0:00 to 0:45 with three records at 0:20. From 20 to 21 gives those
    // three, two of them conflicts; from 30 on gives 30, 35, 40 and 45; up to 10 gives 0 and 5;
    // 100 to 200 lies behind the last record.
    for (const PeriodCase& p : std::vector<PeriodCase>{
             {{day1 + 20, day1 + 21}, 3, 2},  // the minute of the conflicts alone
             {{day1 + 30, std::nullopt}, 4, 0},
             {{std::nullopt, day1 + 10}, 2, 0},
             {{day1 + 100, day1 + 200}, 0, 0}}) {
        const auto source = a->openSeries(series, p.period);
        const Pass got = passOf(*source);
        logger::JoinedSeries join(keptOf(dir, c.downloads, {}));
        const Pass all = passOf(join, p.period);
        EXPECT_EQ(got.rows, all.rows);
        EXPECT_EQ(got.rows.size(), p.rows);
        EXPECT_EQ(got.conflicts.size(), p.conflicts);
        EXPECT_EQ(got.read - got.duplicates, static_cast<std::int64_t>(got.rows.size()));
    }
}

// The same bytes are the same download, under any name: nothing is added twice, and the
// attempt is in the import log.
TEST_P(ArchiveOf, ARepeatedDownloadAddsNothingAndIsLogged) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, minutes(1, 0, 0, 30)));
    fx::writeFile(dir / "again.log", fx::logFile({}, minutes(1, 0, 0, 30)));
    FRESH_ARCHIVE(a, dir, GetParam());
    const auto first = a->importFile({dir / "a.log", "a.log"});
    EXPECT_FALSE(first.repeated());
    EXPECT_EQ(first.entry.read, 6);
    EXPECT_EQ(first.entry.added, 6);
    const auto second = a->importFile({dir / "again.log", "again.log"});
    EXPECT_TRUE(second.repeated());
    EXPECT_EQ(second.entry.sameAs, "a.log");
    EXPECT_EQ(second.entry.added, 0);
    const auto s = a->series().front();
    EXPECT_EQ(s.downloads, 1);
    EXPECT_EQ(s.records, 6);
    // The log keeps both attempts though the series counts one download. Their digests are equal,
    // since they are taken from the bytes and not from the name.
    const auto log = a->importLog(s.id);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].name, "again.log");
    EXPECT_EQ(log[1].sameAs, "a.log");
    EXPECT_EQ(log[0].sha256, log[1].sha256);
    EXPECT_EQ(log[0].sha256.size(), 64u);
}

// The figures of each import line: what the series gains.
TEST_P(ArchiveOf, ImportFiguresCountWhatTheSeriesGains) {
    const fx::TempDir dir;
    const ImportCase& c = kImportCases[2];
    writeDownloads(dir, c);
    FRESH_ARCHIVE(a, dir, GetParam());
    std::int64_t added = 0;
    std::int64_t conflicts = 0;
    for (const Download& d : c.downloads) {
        const auto r = a->importFile({dir / d.name, d.name});
        // a.log adds 6 of 6, b.log 4 of 7 and c.log 2 of 3, in sum 12. The two records at 0:20
        // with other values count as added and as conflicts at once.
        EXPECT_EQ(r.entry.added + r.entry.duplicates, r.entry.read);
        added += r.entry.added;
        conflicts += r.entry.conflicts;
    }
    const auto s = a->series().front();
    EXPECT_EQ(added, s.records);
    EXPECT_EQ(conflicts, s.conflicts);
    EXPECT_EQ(conflicts, 2);
}

// What the archive refuses, and that a refusal leaves it as it was.
TEST(Archive, RefusalsLeaveTheArchiveAsItWas) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, minutes(1, 0, 0, 30)));
    const fs::path db = dir / "a.sqlite";
    {
        auto a = archive::openArchive(platform::pathText(db), true);
        a->importFile({dir / "a.log", "a.log"});
        // The archive is no logger file, and a file that is no logger file adds nothing.
        EXPECT_THROW(a->importFile({db, "a.sqlite"}), platform::IoError);
        fx::writeFile(dir / "short.log", "abc");
        EXPECT_THROW(a->importFile({dir / "short.log", "short.log"}), platform::IoError);
        EXPECT_THROW(a->importFile({dir / "missing.log", "missing.log"}), platform::IoError);
        // Three imports have failed by now, and neither the series nor the import log may show
        // them.
        EXPECT_EQ(a->series().size(), 1u);
        EXPECT_EQ(a->importLog(a->series().front().id).size(), 1u);
    }
    // No archive there: refused, and not made, unless the command makes one.
    EXPECT_THROW(archive::openArchive(platform::pathText(dir / "none.sqlite"), false),
                 platform::IoError);
    EXPECT_FALSE(fs::exists(dir / "none.sqlite"));
    // A file that is no archive is neither read as one nor written.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"text.sqlite", "this is a text file, not a database\n"},
             {"log.sqlite", fx::logFile({}, minutes(1, 0, 0, 10))}}) {
        fx::writeFile(dir / name, bytes);
        // A try block rather than EXPECT_THROW, because the message has to name the file. The
        // bytes are compared afterwards, as opening with true may create an archive and must not
        // do so over a file of another kind.
        try {
            archive::openArchive(platform::pathText(dir / name), true);
            ADD_FAILURE() << name << " was opened";
        } catch (const platform::IoError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_EQ(fx::readFile(dir / name), bytes);
    }
}

// One verdict for the join of files and the archive's: a repeat of the same bytes is left
// out whatever they hold; a time an earlier download had is a conflict only where it is a
// valid time, so records of one invalid time are all kept, as the join of files keeps them.
TEST(ArchiveMerge, TheJoinsVerdictIsOneForFilesAndArchive) {
    using logger::EarlierHold;
    using logger::JoinVerdict;
    const logger::LogRecord valid = logger::encodeRecord(at(1, 0, 0));
    const logger::LogRecord invalid =
        logger::encodeRecord(fx::recordWithTime(0x31, 0x02, 0x24, 0, 0));
    struct Case {
        EarlierHold earlier;
        const logger::LogRecord* record;
        JoinVerdict want;
    };
    for (const Case& c : {Case{EarlierHold::Nothing, &valid, JoinVerdict::Taken},
                          Case{EarlierHold::SameTime, &valid, JoinVerdict::Conflict},
                          Case{EarlierHold::Same, &valid, JoinVerdict::Duplicate},
                          Case{EarlierHold::Nothing, &invalid, JoinVerdict::Taken},
                          Case{EarlierHold::SameTime, &invalid, JoinVerdict::Taken},
                          Case{EarlierHold::Same, &invalid, JoinVerdict::Duplicate}}) {
        EXPECT_EQ(logger::joinVerdict(c.earlier, *c.record), c.want)
            << static_cast<int>(c.earlier) << " " << (c.record == &valid ? "valid" : "invalid");
    }
    // The archive's group of an invalid time: the later download's other record is taken,
    // its repeat left out.
    std::vector<archive::GroupMember> group;
    for (const auto& [order, value] :
         {std::pair<std::size_t, std::uint16_t>{0, 1}, {1, 2}, {1, 1}}) {
        const fx::Rec r = with(fx::recordWithTime(0x31, 0x02, 0x24, 0, 0), value);
        group.push_back(
            {.order = order,
             .place = {static_cast<std::int64_t>(order), static_cast<std::int64_t>(group.size())},
             .record = logger::encodeRecord(r),
             .state = archive::State::Taken,
             .earlier = {}});
    }
    archive::settleGroup(group);
    EXPECT_EQ(group[1].state, archive::State::Taken);
    EXPECT_FALSE(group[1].earlier);
    EXPECT_EQ(group[2].state, archive::State::Duplicate);
}

// A series whose downloads stand apart is settled download by download: the verdicts of
// a group depend on join order alone.
TEST(ArchiveMerge, AGroupIsSettledByJoinOrder) {
    // All members share one minute, which makes them one group, and differ by value. place holds
    // the download's number, here order + 10, and the position in it.
    const auto member = [](std::size_t order, std::int64_t position, std::uint16_t value) {
        return archive::GroupMember{.order = order,
                                    .place = {static_cast<std::int64_t>(order) + 10, position},
                                    .record = logger::encodeRecord(with(at(1, 0, 0), value)),
                                    .state = archive::State::Taken,
                                    .earlier = {}};
    };
    // Download 1 has 5 and 3 (3 twice); download 0 has 3 and 7; download 2 has 3 and 9.
    std::vector<archive::GroupMember> group{member(1, 0, 5), member(2, 0, 3), member(1, 1, 3),
                                            member(0, 0, 7), member(0, 1, 3), member(1, 2, 3),
                                            member(2, 1, 9)};
    // Sorts the group too: the verdicts come out by order and position, though the members went in
    // mixed. Both records of download 0 stay as taken (0). In the later downloads 3 is known and
    // gets 1, while 5 and 9 are new at this minute and get 2, with position 1 as the earlier
    // record.
    archive::settleGroup(group);
    std::vector<std::string> verdicts;
    for (const auto& m : group) {
        verdicts.push_back(std::to_string(m.order) + ":" + std::to_string(m.place.position) + "=" +
                           std::to_string(static_cast<int>(m.state)) +
                           (m.earlier ? "@" + std::to_string(m.earlier->position) : ""));
    }
    // The earlier record of every conflict is download 0's least one (3, at position 1).
    EXPECT_EQ(verdicts, (std::vector<std::string>{"0:0=0", "0:1=0", "1:0=2@1", "1:1=1", "1:2=1",
                                                  "2:0=1", "2:1=2@1"}));
}

// A pass ends with close(); two may be open at once (a chart beside a table being written),
// and the figures, the conflicts' earlier records included, outlive the pass.
TEST_P(ArchiveOf, PassesNestAndTheirFiguresOutliveThem) {
    const fx::TempDir dir;
    const ImportCase& c = kImportCases[2];
    writeDownloads(dir, c);
    FRESH_ARCHIVE(a, dir, GetParam());
    importAll(*a, dir, c.downloads);
    const std::int64_t series = a->series().front().id;
    // The outer pass stands at its first record while the inner one runs from start to end;
    // neither may move the other.
    const auto outer = a->openSeries(series, {});
    ASSERT_TRUE(outer->next());
    const auto inner = a->openSeries(series, {});
    const Pass whole = passOf(*inner);
    while (outer->next()) {
    }
    outer->close();
    EXPECT_FALSE(outer->next());
    logger::JoinedSeries join(keptOf(dir, c.downloads, {}));
    EXPECT_EQ(whole, passOf(join));
    const auto f = outer->joinFigures();
    ASSERT_TRUE(f && f->conflicts.size() == 2);
    // The earlier record is a.log's at 0:20 with the default value, read from the outer source
    // after its close().
    EXPECT_EQ(f->conflicts[0].earlier.bytes, logger::encodeRecord(at(1, 0, 20)).bytes);
    // The archive takes the next import once the passes are over.
    fx::writeFile(dir / "d.log", fx::logFile({}, minutes(2, 0, 0, 10)));
    EXPECT_EQ(a->importFile({dir / "d.log", "d.log"}).entry.added, 2);
}

// Two passes over series longer than a server hands out at once, read in turns: each reads
// its blocks while the other's next one may be on its way, and the conflicts' earlier
// records are looked up in between.
TEST_P(ArchiveOf, LongPassesReadInTurnsGiveTheJoin) {
    const fx::TempDir dir;
    std::vector<fx::Rec> later = fx::recordsEvery("2024-01-20 00:00", 1, 50000);
    for (const int i : {0, 7, 20001, 22000}) {
        later[i] = with(later[i], 900);
    }
    const ImportCase c{
        "long",
        {{"a.log", {}, fx::recordsEvery("2024-01-01 00:00", 1, 50000)}, {"b.log", {}, later}}};
    writeDownloads(dir, c);
    FRESH_ARCHIVE(a, dir, GetParam());
    importAll(*a, dir, c.downloads);
    const std::int64_t series = a->series().front().id;
    logger::JoinedSeries join(keptOf(dir, c.downloads, {}));
    const Pass expected = passOf(join);
    ASSERT_EQ(expected.conflicts.size(), 4U);

    const auto first = a->openSeries(series, {});
    const auto second = a->openSeries(series, {});
    std::vector<std::string> rows[2];
    for (bool more[2] = {true, true}; more[0] || more[1];) {
        for (int k = 0; k < 2; ++k) {
            logger::RecordSource& s = k == 0 ? *first : *second;
            // The second reads three records to the first's one, so their blocks interleave.
            for (int step = 0; more[k] && step < (k == 0 ? 1 : 3); ++step) {
                if ((more[k] = s.next())) {
                    rows[k].push_back(rowOf(s));
                }
            }
        }
    }
    EXPECT_EQ(rows[0], expected.rows);
    EXPECT_EQ(rows[1], expected.rows);
    first->close();
    second->close();
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveOf, ::testing::ValuesIn(fx::kEngines),
                         [](const auto& info) { return std::string(fx::engineName(info.param)); });

// Wherever a server's address is shown, its password is not, in whichever part of the
// address it stands; a file is shown as it is, whatever its name holds.
TEST(ArchiveLocation, AServersPasswordIsNeverShown) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://anna:secret@db.example.org:5432/stations",
         "postgresql://anna@db.example.org:5432/stations"},
        {"postgres://anna:s:e@c@db/stations?sslmode=require",
         "postgres://anna@db/stations?sslmode=require"},
        {"postgresql://db/stations?password=secret&sslmode=require",
         "postgresql://db/stations?sslmode=require"},
        {"postgresql://anna@db/stations?sslmode=require&password=secret",
         "postgresql://anna@db/stations?sslmode=require"},
        {"postgresql://db?password=secret", "postgresql://db"},
        {"postgresql://anna@db:5432/stations", "postgresql://anna@db:5432/stations"},
        {"postgresql:///stations", "postgresql:///stations"},
        {"postgresql://", "postgresql://"},
        {"C:/Daten/anna:secret@pc.sqlite", "C:/Daten/anna:secret@pc.sqlite"},
        {"/home/anna/archive.sqlite?password=x", "/home/anna/archive.sqlite?password=x"},
        // libpq's "keyword = value" form, quoted values and spaces around '=' included.
        {"host=db.example.org user=tech password=geheim dbname=stations",
         "host=db.example.org user=tech dbname=stations"},
        {"  password = 'a b\\' c'   host=db", "host=db"},
        {"dbname=stations password=x\\ y", "dbname=stations"},
        {"service=archive", "service=archive"},
        {"host=::1 port=5432 password=s dbname=x", "host=::1 port=5432 dbname=x"},
        {"host=/var/run/postgresql dbname=x", "host=/var/run/postgresql dbname=x"},
        // IPv6 hosts, socket folders and several hosts stay as they were written.
        {"postgresql://tech:geheim@[::1]:5432/x", "postgresql://tech@[::1]:5432/x"},
        {"postgresql://tech@[fe80::1%25eth0]/x?password=s", "postgresql://tech@[fe80::1%25eth0]/x"},
        {"postgresql://tech:s@h1:5432,h2:5433,[::1]/x",
         "postgresql://tech@h1:5432,h2:5433,[::1]/x"},
        {"postgresql://%2Fvar%2Frun%2Fpostgresql/x", "postgresql://%2Fvar%2Frun%2Fpostgresql/x"},
        {"postgresql:///x?host=/var/run/postgresql&password=s",
         "postgresql:///x?host=/var/run/postgresql"},
        // Files that only look like settings.
        {"archive=x.sqlite", "archive=x.sqlite"},
        {"C:\\Daten\\host=x.sqlite", "C:\\Daten\\host=x.sqlite"},
        {"host", "host"},
    };
    for (const auto& [location, shown] : cases) {
        EXPECT_EQ(archive::shownLocation(location), shown) << location;
    }
}

// An import that failed for the archive's sake names the file, the reason first in words a
// technician acts on, the engine's own words after it; the failures the command line's
// tests cannot wait for (a lock held past SQLite's 30 s) included.
TEST(ArchiveFailure, EveryFailureNamesTheFileAndItsReason) {
    using platform::IoError;
    const std::pair<IoError, std::string> cases[] = {
        {IoError(std::string("Cannot use the archive"), fs::path("a.sqlite"), "database is locked"),
         "\"A.log\" not imported: the archive was locked by another program for too long "
         "(Cannot use the archive \"a.sqlite\": database is locked)"},
        {IoError(std::string("Cannot use the archive"), fs::path("a.sqlite"),
                 "database or disk is full"),
         "\"A.log\" not imported: the archive's disk is full (Cannot use the archive "
         "\"a.sqlite\": database or disk is full)"},
        {IoError(std::string("Cannot use the archive"), fs::path("a.sqlite"),
                 "attempt to write a readonly database"),
         "\"A.log\" not imported: this user may not write to the archive (Cannot use the "
         "archive \"a.sqlite\": attempt to write a readonly database)"},
        {IoError::at("Lost the archive server", "postgresql://db/x",
                     "server closed the connection"),
         "\"A.log\" not imported: the connection to the archive server was lost (Lost the "
         "archive server \"postgresql://db/x\": server closed the connection)"},
        {IoError::at("Cannot use the archive", "postgresql://db/x",
                     "could not extend file \"base/1/2\": No space left on device"),
         "\"A.log\" not imported: the archive server's disk is full (Cannot use the archive "
         "\"postgresql://db/x\": could not extend file \"base/1/2\": No space left on device)"},
        {IoError::about("a.sqlite", "is a database, but no archive of this program"),
         "\"A.log\" not imported: \"a.sqlite\" is a database, but no archive of this program"},
        // libpq's words run over lines, one for each address it tried: the file's line
        // stays one.
        {IoError::at("Cannot open the archive", "postgresql://db/x",
                     "connection to server at \"db\" (10.0.0.1), port 5432 failed: Connection "
                     "refused\n\tIs the server running on that host and accepting TCP/IP "
                     "connections?\n"),
         "\"A.log\" not imported: the archive server cannot be reached (Cannot open the archive "
         "\"postgresql://db/x\": connection to server at \"db\" (10.0.0.1), port 5432 failed: "
         "Connection refused; Is the server running on that host and accepting TCP/IP "
         "connections?)"},
        {IoError::at(
             "Cannot open the archive", "postgresql://db/x",
             "could not translate host name \"db\" to address: Name or service not known\n"),
         "\"A.log\" not imported: the archive server cannot be reached (Cannot open the archive "
         "\"postgresql://db/x\": could not translate host name \"db\" to address: Name or "
         "service not known)"},
        {IoError::at("Cannot open the archive", "postgresql://tech@db/x",
                     "connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  no "
                     "pg_hba.conf entry for host \"10.0.0.2\", user \"tech\", database \"x\", SSL "
                     "encryption\nconnection to server at \"db\" (10.0.0.1), port 5432 failed: "
                     "FATAL:  no pg_hba.conf entry for host \"10.0.0.2\", user \"tech\", database "
                     "\"x\", no encryption\n"),
         "\"A.log\" not imported: the archive server does not let this user in (Cannot open the "
         "archive \"postgresql://tech@db/x\": connection to server at \"db\" (10.0.0.1), port "
         "5432 failed: FATAL:  no pg_hba.conf entry for host \"10.0.0.2\", user \"tech\", "
         "database \"x\", SSL encryption; connection to server at \"db\" (10.0.0.1), port 5432 "
         "failed: FATAL:  no pg_hba.conf entry for host \"10.0.0.2\", user \"tech\", database "
         "\"x\", no encryption)"},
    };
    for (const auto& [error, line] : cases) {
        EXPECT_EQ(archive::notImported("A.log", error), line);
    }
}

// Whatever form libpq reads as a connection is a server, never a file named after it.
TEST(ArchiveLocation, EveryFormOfAConnectionIsAServer) {
    const std::pair<std::string, bool> cases[] = {
        {"postgresql://db/x", true},
        {"postgres://db/x", true},
        {"host=db user=tech password=geheim", true},
        {"dbname = x", true},
        {"service=archive", true},
        {"host='a b' port=5432", true},
        {"archive.sqlite", false},
        {"archive=x.sqlite", false},
        {"host", false},
        {"host=", true},
        {"host='unclosed", false},
        {"/data/host=x.sqlite", false},
    };
    for (const auto& [location, server] : cases) {
        EXPECT_EQ(archive::isServerLocation(location), server) << location;
    }
}
