#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "logger/recordsource.h"
#include "quality/flags.h"
#include "quality/settings.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using convert::OutputFormat;

// pH 7.00, 7.00, 15.00 (out of range and a spike), 7.00, ten minutes apart; the fourth
// record's temperature 0.1 °C.
std::vector<fx::Rec> phRecords() {
    std::vector<fx::Rec> records;
    for (int i = 0; i < 4; ++i) {
        fx::Rec r = fx::recordAt(1, 0, i * 10);
        r.baseValue = i == 2 ? 1500 : 700;
        r.baseTemp = i == 3 ? 1 : 0;
        records.push_back(r);
    }
    return records;
}

constexpr const char* kSettings =
    "[base.value]\nrange.fail = [0, 14]\nspike.suspect = 1\n"
    "[base.temperature]\nrange.suspect = [0, 0]\n";

// The table of `log` with the flags of kSettings, in `format`, on `threads` threads.
std::string flaggedTable(const fx::TempDir& dir, const fs::path& log, OutputFormat format,
                         unsigned threads = 1, const std::string& basis = "") {
    const quality::PassOpener open = [&log] { return fx::source(log); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    convert::ConvertJob job = fx::phJob(log, dir / "out", format);
    job.threads = threads;
    job.recordCount = static_cast<std::int32_t>(source->sizeBound());
    quality::SeriesTiming timing;
    if (!basis.empty()) {
        job.basis = logger::TimeBasis::parse(basis);
        timing.basis = job.basis;
    }
    quality::FlagPass flags(quality::parseSettings(kSettings, "s.toml"), plan, open, timing);
    logger::Progress silent;
    convert::convertSeries(job, *source, silent, &flags);
    return fx::readFile(dir / "out");
}

TEST(FlaggedTable, CsvEndsWithTheSixFlagColumns) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, phRecords()));
    EXPECT_EQ(flaggedTable(dir, dir / "a.log", OutputFormat::Csv),
              ";;BaseNr.;12345-67;;;;;QC;;;;;\r\n"
              "Date;Time;pH;\xB0"
              "C;;;;;Flag pH;Flag \xB0"
              "C;Flag;Flag;Flag;Flag\r\n"
              "1.1.2024;0:00;7.000;0.0;;;;;1;1;;;;\r\n"
              "1.1.2024;0:10;7.000;0.0;;;;;1;1;;;;\r\n"
              "1.1.2024;0:20;15.000;0.0;;;;;4 range;1;;;;\r\n"
              "1.1.2024;0:30;7.000;0.1;;;;;1;3 range;;;;\r\n");
}

TEST(FlaggedTable, AfterTheInstantsInATimeBasis) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, phRecords()));
    const std::string table = flaggedTable(dir, dir / "a.log", OutputFormat::Csv, 1, "UTC");
    EXPECT_NE(table.find(";;BaseNr.;12345-67;;;;;UTC;QC;;;;;\r\n"), std::string::npos) << table;
    EXPECT_NE(table.find("1.1.2024;0:20;15.000;0.0;;;;;2024-01-01T00:20:00Z;4 range;1;;;;\r\n"),
              std::string::npos)
        << table;
}

TEST(FlaggedTable, PageCellsTakeTheJudgedColumnsColour) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, phRecords()));
    const std::string page = flaggedTable(dir, dir / "a.log", OutputFormat::Htm);
    EXPECT_NE(page.find("<td><font color=\"#333366\"></font></td>"
                        "<td><font color=\"#336633\">4 range</font></td>"
                        "<td><font color=\"#336633\">1</font></td>"
                        "<td><font color=\"#336633\"></font></td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td><b><font color=\"#336633\">QC</b></td>"), std::string::npos);
    EXPECT_NE(page.find("<td><b><font color=\"#333366\">Flag</b></td></font></tr>"),
              std::string::npos);
}

// The rows are formatted on several threads; the flags, found in series order, go with them.
TEST(FlaggedTable, TheSameOnEveryThread) {
    const fx::TempDir dir;
    std::vector<fx::Rec> records = fx::recordsEvery("2024-01-01 00:00", 1, 50'000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].baseValue = static_cast<std::uint16_t>(i % 997 == 0 ? 1500 : 700 + i % 3);
    }
    fx::writeFile(dir / "big.log", fx::logFile({}, records));
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Htm}) {
        const std::string one = flaggedTable(dir, dir / "big.log", format, 1);
        EXPECT_EQ(flaggedTable(dir, dir / "big.log", format, 4), one);
        EXPECT_NE(one.find("4 range"), std::string::npos);
    }
}

}  // namespace

namespace {

// The flag cells of `columns` flag columns from the first of them, row by row, of a table
// of base device columns converted on four threads with `pass`.
std::vector<std::string> convertedFlags(const fx::TempDir& dir, logger::RecordSource& source,
                                        std::size_t records, quality::FlagPass& pass, int columns) {
    convert::ConvertJob job = fx::phJob(dir / "s.log", dir / "out.csv", OutputFormat::Csv);
    job.threads = 4;
    job.recordCount = static_cast<std::int32_t>(records);
    logger::Progress silent;
    convert::convertSeries(job, source, silent, &pass);
    std::vector<std::string> got;
    const std::string table = fx::readFile(dir / "out.csv");
    for (std::size_t at = table.find('\n', table.find('\n') + 1) + 1; at < table.size();) {
        const std::size_t end = table.find("\r\n", at);
        const std::string row = table.substr(at, end - at);
        std::size_t cell = 0;
        for (int column = 0; column < 8; ++column) {
            cell = row.find(';', cell) + 1;
        }
        std::size_t last = cell;
        for (int column = 0; column < columns; ++column) {
            last = row.find(';', last) + (column + 1 < columns ? 1 : 0);
        }
        got.push_back(row.substr(cell, last - cell));
        at = end + 2;
    }
    return got;
}

// The flags found block by block on several threads, or on a thread of their own, are
// those of the pass in series order: a series with gaps, steps back, records without time
// and every test, the flat windows reaching back over several blocks.
TEST(FlaggedTable, BlocksGiveTheFlagsInSeriesOrder) {
    const fx::TempDir dir;
    std::vector<fx::Rec> records = fx::recordsEvery("2024-01-01 00:00", 1, 60'000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        fx::Rec& r = records[i];
        r.baseValue = static_cast<std::uint16_t>(i % 25'000 < 23'000 ? 700 : 700 + i * 7 % 13);
        r.baseTemp = static_cast<std::int16_t>(i % 30'011 == 0 ? 400 : 100);
        if (i % 25'000 == 100) {
            r.day = 0;  // no valid time
        }
        if (i % 25'000 == 24'000) {
            std::swap(records[i].minute, records[i - 1].minute);  // a step back
        }
    }
    fx::writeFile(dir / "s.log", fx::logFile({}, records));
    const std::string toml =
        "[base.value]\nrange.suspect = [7, 7.1]\nspike.suspect = 0.05\nrate.fail = 0.1\n"
        "flat = { suspect = 3, fail = 10000 }\n"
        "[base.temperature]\nspike.fail = 1\nflat.suspect = 9000\n";
    const quality::PassOpener open = [&dir] { return fx::source(dir / "s.log"); };
    const quality::Settings settings = quality::parseSettings(toml, "s.toml");
    // The flag columns as the pass in series order gives them.
    std::vector<std::string> expected;
    {
        const auto source = open();
        const logger::ColumnPlan plan = quality::planOf(source->header());
        quality::FlagPass pass(settings, plan, open, {});
        while (source->next()) {
            const quality::RecordFlags& f = pass.next(source->record(), source->conflict());
            expected.push_back(quality::flagText(f[0]) + ";" + quality::flagText(f[1]));
        }
    }
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const std::string& f) { return f.starts_with("4 flat;"); }));
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const std::string& f) { return f.ends_with(";3 flat"); }));
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const std::string& f) { return f.ends_with(";4 spike"); }));
    for (const bool onThread : {false, true}) {
        const auto source = open();
        const logger::ColumnPlan plan = quality::planOf(source->header());
        quality::FlagPass pass(settings, plan, open, {});
        if (onThread) {
            pass.findOnThread(open);
        }
        EXPECT_EQ(convertedFlags(dir, *source, records.size(), pass, 2), expected) << onThread;
    }
}

// A block's flat windows start from the earlier blocks' last values, as far back as they
// stay within the tolerance: stretches of one value with a jitter inside the tolerance, of
// every length up to more than a block, broken by jumps and by records without time (the
// step over one is irregular), the table on several threads against the rule worked out
// record by record.
TEST(FlaggedTable, FlatWindowsAcrossBlocksAsTheRuleSays) {
    const fx::TempDir dir;
    std::vector<fx::Rec> records = fx::recordsEvery("2024-01-01 00:00", 1, 30'000);
    unsigned seed = 4711;
    const auto random = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int level = 700;
    std::size_t stretch = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (stretch == 0) {
            level = 600 + static_cast<int>(random(200));
            stretch = 1 + random(random(4) == 0 ? 12'000 : 400);
        }
        --stretch;
        records[i].baseValue = static_cast<std::uint16_t>(level + static_cast<int>(random(2)));
        if (i % 7'001 == 7'000) {
            records[i].day = 0;
        }
    }
    fx::writeFile(dir / "s.log", fx::logFile({}, records));
    constexpr int kSuspect = 40;
    constexpr int kFail = 3'000;
    const std::string toml =
        "[base.value]\nflat = { suspect = 40, fail = 3000, tolerance = 0.01 }\n";
    std::vector<int> values;  // of the time sequence, in hundredths
    std::vector<std::string> expected;
    int run = 0;
    for (const fx::Rec& r : records) {
        if (r.day == 0) {
            expected.emplace_back("2");
            run = -1;  // the step over it is irregular
            continue;
        }
        run = values.empty() || run < 0 ? 0 : run + 1;
        values.push_back(r.baseValue);
        const std::size_t n = values.size() - 1;
        const auto flat = [&values, n](int before) {
            const auto [lo, hi] = std::minmax_element(
                values.begin() + static_cast<std::ptrdiff_t>(n) - before, values.end());
            return *hi - *lo <= 1;
        };
        std::string flag = "2";
        if (run >= kFail) {
            flag = flat(kFail) ? "4 flat" : "1";
        }
        if (flag != "4 flat" && run >= kSuspect) {
            flag = flat(kSuspect) ? "3 flat" : "1";
        }
        expected.push_back(flag);
    }
    for (const char* f : {"1", "3 flat", "4 flat"}) {
        EXPECT_GT(std::count(expected.begin(), expected.end(), f), 100) << f;
    }
    const quality::PassOpener open = [&dir] { return fx::source(dir / "s.log"); };
    const auto source = open();
    quality::FlagPass pass(quality::parseSettings(toml, "s.toml"),
                           quality::planOf(source->header()), open, {});
    EXPECT_EQ(convertedFlags(dir, *source, records.size(), pass, 1), expected);
}

}  // namespace

namespace {

// A block's last record takes its spike from the time sequence's next record, which the
// reader finds by reading on past the block: a run of records without time after a block
// (a few, or more than a block, where the pass ahead finds it), the series ending with a
// block, and a time basis, whose clock reads each record once.
TEST(FlaggedTable, TheRecordAfterABlockOverRecordsWithoutTime) {
    constexpr std::size_t kBlock = 8192;  // the table's records per block
    struct Case {
        std::size_t spikeAt;  // a block's last record
        std::size_t withoutTime;
        const char* basis;
    };
    for (const Case& c :
         {Case{kBlock - 1, 3, ""}, Case{kBlock - 1, kBlock + 800, ""},
          Case{2 * kBlock - 1, 1, "UTC+01:00"}, Case{kBlock - 1, kBlock + 5, "UTC+01:00"}}) {
        const fx::TempDir dir;
        std::vector<fx::Rec> records = fx::recordsEvery("2024-01-01 00:00", 1, 3 * kBlock);
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].baseValue = static_cast<std::uint16_t>(i == c.spikeAt ? 900 : 700);
        }
        fx::Rec none = records[c.spikeAt];
        none.day = 0;  // no valid time
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(c.spikeAt) + 1, c.withoutTime,
                       none);
        // The series ends with a block.
        records.resize(records.size() / kBlock * kBlock);
        fx::writeFile(dir / "s.log", fx::logFile({}, records));
        const quality::PassOpener open = [&dir] { return fx::source(dir / "s.log"); };
        const quality::Settings settings = quality::parseSettings(
            "[base.value]\nspike.suspect = 0.5\nrange.suspect = [7, 7]\n", "s.toml");
        quality::SeriesTiming timing;
        if (*c.basis != 0) {
            timing.basis = logger::TimeBasis::parse(c.basis);
        }
        std::string expected;
        {
            const auto source = open();
            quality::FlagPass pass(settings, quality::planOf(source->header()), open, timing);
            while (source->next()) {
                expected += quality::flagText(pass.next(source->record(), false)[0]) + '\n';
            }
        }
        EXPECT_NE(expected.find("3 range+spike"), std::string::npos) << c.spikeAt;
        const auto source = open();
        quality::FlagPass pass(settings, quality::planOf(source->header()), open, timing);
        convert::ConvertJob job = fx::phJob(dir / "s.log", dir / "out.csv", OutputFormat::Csv);
        job.threads = 4;
        job.basis = timing.basis;
        job.recordCount = static_cast<std::int32_t>(records.size());
        logger::Progress silent;
        convert::convertSeries(job, *source, silent, &pass);
        std::string got;
        const std::string table = fx::readFile(dir / "out.csv");
        for (std::size_t at = table.find('\n', table.find('\n') + 1) + 1; at < table.size();) {
            const std::size_t end = table.find("\r\n", at);
            const std::string row = table.substr(at, end - at);
            std::size_t cell = 0;
            // The eight columns, and the ninth of a time basis.
            for (int column = 0; column < (*c.basis != 0 ? 9 : 8); ++column) {
                cell = row.find(';', cell) + 1;
            }
            got += row.substr(cell, row.find(';', cell) - cell) + '\n';
            at = end + 2;
        }
        EXPECT_EQ(got, expected) << c.spikeAt << ' ' << c.withoutTime << ' ' << c.basis;
    }
}

}  // namespace
