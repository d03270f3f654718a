// The archive's schema on both engines, and what a series keeps beside its records: its
// quality settings and its log book, driven from the command line on each engine.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/schema.h"
#include "clirun.h"
#include "logger/encode.h"
#include "logger/recordtime.h"
#include "platform/platform.h"
#include "quality/settings.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

CliRun archiveAt(const fx::TempDir& dir, const std::string& location,
                 std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", location});
    return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
}

// The rows of a query on a file archive, each its values joined by '|'.
std::vector<std::string> fileRows(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(h));
        sqlite3_close(h);
        return rows;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(h));
    } else {
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(q); ++i) {
                const auto* text = sqlite3_column_text(q, i);
                if (i > 0) {
                    row += '|';
                }
                row += text ? reinterpret_cast<const char*>(text) : "";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(h);
    return rows;
}

std::vector<std::string> rowsOf(fx::Engine engine, const std::string& location,
                                const std::string& sql) {
    return engine == fx::Engine::File ? fileRows(location, sql) : fx::serverRows(location, sql);
}

// A table's or view's columns as both engines name their kinds: "name type notnull" for a
// table's, the name alone for a view's (SQLite gives a view's columns no type).
std::string typeClass(std::string type) {
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (type.find("int") != std::string::npos) {
        return "integer";
    }
    if (type == "blob" || type == "bytea") {
        return "bytes";
    }
    return type;
}

// Every table and view of the archive with its columns in order, from the engine's own
// catalogue: kind|name -> columns.
using Catalogue = std::map<std::string, std::vector<std::string>>;

Catalogue catalogueOf(fx::Engine engine, const std::string& location) {
    const std::string sql =
        engine == fx::Engine::File
            ? "SELECT m.type, m.name, p.name, p.type, p.\"notnull\" OR p.pk > 0 "
              "FROM sqlite_master m, pragma_table_info(m.name) p "
              "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite_%' "
              "ORDER BY m.name, p.cid"
            // Partitions are the server's way of keeping one table, not tables of their own.
            : "SELECT CASE c.relkind WHEN 'v' THEN 'view' ELSE 'table' END, c.relname, "
              "a.attname, format_type(a.atttypid, NULL), CASE WHEN a.attnotnull THEN 1 ELSE 0 "
              "END FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
              "WHERE c.relnamespace = current_schema()::regnamespace "
              "AND c.relkind IN ('r', 'p', 'v') AND NOT c.relispartition "
              "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum";
    Catalogue out;
    for (const std::string& row : rowsOf(engine, location, sql)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) {
            f.push_back(row.substr(at, bar - at));
        }
        f.push_back(row.substr(at));
        if (f.size() != 5) {
            ADD_FAILURE() << row;
            continue;
        }
        out[f[0] + " " + f[1]].push_back(f[0] == "view" ? f[2]
                                                        : f[2] + " " + typeClass(f[3]) + " " +
                                                              (f[4] == "1" ? "not null" : "null"));
    }
    return out;
}

// Both engines' archives hold the same tables and views with the same columns, in the same
// order, as each engine's catalogue says, made new and brought up from the first version
// alike; what differs is the server's own and listed here.
TEST(ArchiveSchema, BothEnginesHoldTheSameTablesViewsAndColumns) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 5, 3)));
    std::map<fx::Engine, Catalogue> seen;
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            GTEST_SKIP() << "no test server (tools/with-postgres)";
        }
        ASSERT_EQ(archiveAt(dir, *location, {"import", "a.log"}).status, 0);
        seen[engine] = catalogueOf(engine, *location);
    }
    Catalogue file = seen[fx::Engine::File];
    Catalogue server = seen[fx::Engine::Server];
    // The server's own: its schema's version as a row, its records in blocks (shown a row
    // each by the view `record`, the table of a file archive).
    for (const char* own : {"table archive_meta", "table record_block", "table record_earlier"}) {
        EXPECT_EQ(server.erase(own), 1u) << own;
    }
    ASSERT_TRUE(file.contains("table record"));
    std::vector<std::string> recordColumns;
    for (const std::string& c : file["table record"]) {
        recordColumns.push_back(c.substr(0, c.find(' ')));
    }
    EXPECT_EQ(server["view record"], recordColumns);
    file.erase("table record");
    server.erase("view record");
    // The server made download_order before downloads had digests, and a view there keeps
    // the columns its `d.*` had then.
    ASSERT_TRUE(file.contains("view download_order"));
    auto& order = file["view download_order"];
    order.erase(std::remove(order.begin(), order.end(), "digest"), order.end());
    EXPECT_GE(file.size(), 10u);
    EXPECT_EQ(file, server);
    EXPECT_TRUE(file.contains("table quality_history"));
    EXPECT_TRUE(file.contains("table log_entry"));
    EXPECT_TRUE(file.contains("table log_withdrawal"));
}

// The view record_value decodes the records in each engine's own SQL: both give the same
// values of the same records, at the edges of each decoder (a redox reading's sign, a
// temperature below zero, a counter's eight digits, bytes that are no valid time).
TEST(ArchiveSchema, BothEnginesDecodeTheRecordsAlike) {
    const fx::TempDir dir;
    // Enough valid ones after them that the import takes the file as a logger's.
    std::vector<fx::Rec> recs = fx::recordsEvery("2024-01-01 00:00", 5, 20);
    const std::uint16_t values[] = {0, 1, 32767, 32768, 32769, 65535, 2, 40000, 12345};
    const std::int16_t temps[] = {0, -1, -55, 250, -32768, 32767, 5, -5, 1000};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        recs[i].baseValue = values[i];
        recs[i].extValue = values[8 - i];
        recs[i].baseTemp = temps[i];
        recs[i].extTemp = temps[8 - i];
        recs[i].baseCount = logger::countToBcd(12345678 * i % 100000000);
        recs[i].extCount = logger::countToBcd(99999999 - i);
    }
    // Bytes that are no valid instant, as the logger's own rule has it: a month 13, an hour
    // 24 (with minutes, and without), a 30 February, a minute that is no decimal.
    recs[2].month = 0x13;
    recs[3].hour = 0x24;
    recs[4].hour = 0x24;
    recs[4].minute = 0x00;
    recs[5].day = 0x30;
    recs[5].month = 0x02;
    recs[6].minute = 0x1A;
    std::vector<std::string> times;
    for (const fx::Rec& r : recs) {
        const logger::LogRecord bytes = logger::encodeRecord(r);
        char text[32] = "";
        if (logger::hasValidInstant(bytes)) {
            std::snprintf(text, sizeof text, "20%02X-%02X-%02X %02X:%02X", r.year, r.month, r.day,
                          r.hour, r.minute);
        }
        times.emplace_back(text);
    }
    // A redox base device with a flow extension, and a flow base device alone at a scale.
    fx::writeFile(dir / "redox.log", fx::logFile({.baseNr = "11111-11",
                                                  .extNr = "22222-22",
                                                  .baseType = 0x04,
                                                  .extType = 0x06,
                                                  .baseScale = 0,
                                                  .extScale = 1},
                                                 recs));
    fx::writeFile(dir / "flow.log",
                  fx::logFile({.baseNr = "33333-33", .baseType = 0x16, .baseScale = 2}, recs));
    const std::string columns =
        "station, join_order, position, state, @time, base_unit, @base_reading, "
        "@base_temperature, base_counter, ext_unit, @ext_reading, @ext_temperature, "
        "ext_counter FROM record_value ORDER BY station, join_order, position";
    std::map<fx::Engine, std::vector<std::string>> seen;
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            GTEST_SKIP() << "no test server (tools/with-postgres)";
        }
        const CliRun imported = archiveAt(dir, *location, {"import", "redox.log", "flow.log"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        // Numbers compared in thousandths, times as minutes: each engine writes them its way.
        std::string sql = "SELECT " + columns;
        const auto put = [&](const std::string& name, const std::string& file,
                             const std::string& server) {
            const std::size_t at = sql.find("@" + name);
            sql.replace(at, name.size() + 1, engine == fx::Engine::File ? file : server);
        };
        for (const std::string n :
             {"base_reading", "base_temperature", "ext_reading", "ext_temperature"}) {
            put(n, "CAST(round(" + n + " * 1000) AS INTEGER)", "round(" + n + " * 1000)::BIGINT");
        }
        put("time", "time", "to_char(time, 'YYYY-MM-DD HH24:MI')");
        seen[engine] = rowsOf(engine, *location, sql);
    }
    ASSERT_EQ(seen[fx::Engine::File].size(), 40u) << seen[fx::Engine::File].front();
    EXPECT_EQ(seen[fx::Engine::File], seen[fx::Engine::Server]);
    for (std::size_t i = 0; i < seen[fx::Engine::File].size(); ++i) {
        const std::string& row = seen[fx::Engine::File][i];
        const std::size_t time = row.find('|', row.find("|taken|") + 1) + 1;
        EXPECT_EQ(row.substr(time, row.find('|', time) - time), times[i % 20]) << row;
    }
}

// One version number and one list of steps for both engines: each step names the version
// it brings an archive to, in order, up to this program's; a file archive's numbers of
// before read as the versions they meant, and none is read as two.
TEST(ArchiveSchema, OneListOfStepsAndOneVersionNumber) {
    int last = 1;
    for (const archive::SchemaStep& step : archive::kSchemaSteps) {
        EXPECT_EQ(step.version, last + 1) << step.what;
        last = step.version;
        if (step.onFile) {
            EXPECT_NE(step.fileNumber, 0) << step.what;
            EXPECT_EQ(archive::fileSchemaVersion(step.fileNumber), step.version) << step.what;
            EXPECT_FALSE(archive::fileStepSql(step.version).empty()) << step.what;
        }
        const std::string schema = fx::readFile(QUILLOGNT_SOURCE_DIR "/archive/pgschema.sql");
        EXPECT_FALSE(archive::serverStepSql(schema, step.version).empty()) << step.what;
    }
    EXPECT_EQ(last, archive::kSchemaVersion);
    EXPECT_EQ(archive::fileUserVersion(archive::kSchemaVersion), archive::kSchemaVersion);
    EXPECT_EQ(archive::fileSchemaVersion(3), 4);
    EXPECT_EQ(archive::fileSchemaVersion(5), std::nullopt);
    EXPECT_EQ(archive::fileSchemaVersion(7), 7);
    EXPECT_EQ(archive::stepsAfter(archive::kSchemaVersion).size(), 0u);
}

// Who changes an archive: the system's user for a file, the server's for a server (the test
// server's URI names it).
std::string userOf(fx::Engine engine) {
    return engine == fx::Engine::File ? platform::os::userName() : std::string("quillognt");
}

// The lines of `text` that start with `key`, the key left out.
std::vector<std::string> linesOf(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (line.ends_with('\r')) {  // the programs' lines on Windows
            line.pop_back();
        }
        if (line.rfind(key, 0) == 0) {
            out.push_back(line.substr(key.size()));
        }
        at = end + 1;
    }
    return out;
}

// A station of 2024-01-01 0:00 to 8:15, a record every five minutes, with a pH channel and
// its temperature (no counter, no extension).
void writeDay(const fx::TempDir& dir) {
    fx::writeFile(dir / "day.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 5, 100)));
}

// A series' quality settings: kept as the file's name and text, changed, cleared, every
// change in the history with who and when; a file that cannot be read changes nothing.
TEST(ArchiveQuality, SettingsAreKeptChangedAndClearedWithTheirHistory) {
    const fx::TempDir dir;
    writeDay(dir);
    fx::writeFile(dir / "ph.toml", "[base.value]\nrange.fail = [0, 14]\n");
    fx::writeFile(dir / "strict.toml",
                  "[base.value]\nrange = { fail = [0, 14], suspect = [6, 9] }");
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "day.log"}).status, 0);
        const CliRun none = archive({"qc", "12345-67"});
        ASSERT_EQ(none.status, 0) << none.err;
        EXPECT_EQ(unixLines(none.out), "station: 12345-67\nqc: none\n");

        const CliRun set = archive({"qc", "12345-67", "ph.toml"});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(unixLines(set.out), "quality settings of 12345-67: ph.toml\n");
        const CliRun missing = archive({"qc", "12345-67", "gone.toml"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(missing.err.find("Cannot read \"gone.toml\""), std::string::npos) << missing.err;
        ASSERT_EQ(archive({"qc", "12345-67", "strict.toml"}).status, 0);

        const std::string shown = unixLines(archive({"qc", "12345-67"}).out);
        EXPECT_EQ(linesOf(shown, "qc: "), std::vector<std::string>{"strict.toml"});
        EXPECT_EQ(linesOf(shown, "set by: "), std::vector<std::string>{userOf(engine)});
        const std::vector<std::string> changes = linesOf(shown, "change: ");
        ASSERT_EQ(changes.size(), 2u) << shown;
        EXPECT_NE(changes[0].find(" set ph.toml by " + userOf(engine)), std::string::npos);
        EXPECT_NE(changes[1].find(" set strict.toml by " + userOf(engine)), std::string::npos);
        // The text as it was given, a line end added where it had none.
        EXPECT_NE(shown.find("\n\n[base.value]\nrange = { fail = [0, 14], suspect = [6, 9] }\n"),
                  std::string::npos)
            << shown;

        const CliRun cleared = archive({"qc", "12345-67", "--clear"});
        ASSERT_EQ(cleared.status, 0) << cleared.err;
        EXPECT_EQ(unixLines(cleared.out), "quality settings of 12345-67 cleared: strict.toml\n");
        EXPECT_EQ(unixLines(archive({"qc", "12345-67", "--clear"}).out),
                  "quality settings of 12345-67 cleared: there were none\n");
        const std::string after = unixLines(archive({"qc", "12345-67"}).out);
        EXPECT_EQ(linesOf(after, "qc: "), std::vector<std::string>{"none"});
        const std::vector<std::string> all = linesOf(after, "change: ");
        ASSERT_EQ(all.size(), 3u) << after;
        EXPECT_NE(all[2].find(" clear strict.toml by "), std::string::npos) << all[2];
        EXPECT_EQ(archive({"qc", "99999-99", "ph.toml"}).status, 1);
    }
}

// The log book: entries added with who and when, on a quantity or all, with a flag or
// none; what is refused stores nothing and says why; a withdrawn entry stays in the list.
TEST(ArchiveLogBook, EntriesAreAddedListedWithdrawnAndRefused) {
    const fx::TempDir dir;
    writeDay(dir);
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "day.log"}).status, 0);
        EXPECT_EQ(unixLines(archive({"notes", "12345-67"}).out),
                  "The log book of 12345-67 has no entry yet.\n");
        const std::vector<std::string> period = {"--from", "2024-01-01 01:00", "--to",
                                                 "2024-01-01 02:00"};
        const auto note = [&](std::vector<std::string> more) {
            std::vector<std::string> args = {"note", "12345-67"};
            args.insert(args.end(), period.begin(), period.end());
            args.insert(args.end(), more.begin(), more.end());
            return archive(args);
        };
        const CliRun first = note({"--flag", "4", "--text", "probe out for cleaning"});
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string number = linesOf(first.out, "note ")[0];
        EXPECT_EQ(unixLines(first.out),
                  "note " + number.substr(0, number.find(' ')) + " added to 12345-67\n");
        const CliRun second = note({"--quantity", "base.temperature", "--text", "sun on the box"});
        ASSERT_EQ(second.status, 0) << second.err;
        // A period at the series' very end: its last record at 8:15 is inside.
        ASSERT_EQ(archive({"note", "12345-67", "--from", "2024-01-01 08:15", "--to",
                           "2024-01-01 08:16", "--flag", "1", "--text", "last"})
                      .status,
                  0);

        const std::string before = archive({"notes", "12345-67"}).out;
        struct Refusal {
            std::vector<std::string> args;
            std::string says;
        };
        const std::vector<Refusal> refusals = {
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00"},
             "give --text"},
            {{"note", "12345-67", "--to", "2024-01-01 02:00", "--text", "x"}, "give --from"},
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--text", "x"}, "give --to"},
            {{"note", "12345-67", "--from", "2024-01-01 02:00", "--to", "2024-01-01 02:00",
              "--text", "x"},
             "--to"},
            {{"note", "12345-67", "--from", "2024-01-01 02:00", "--to", "2024-01-01 01:00",
              "--text", "x"},
             "--to"},
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00",
              "--flag", "2", "--text", "x"},
             "a flag is 1, 3 or 4"},
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00",
              "--quantity", "base.pressure", "--text", "x"},
             "unknown quantity \"base.pressure\""},
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00",
              "--quantity", "extension.value", "--text", "x"},
             "the series of 12345-67 has no extension.value"},
            {{"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00",
              "--quantity", "base.counter", "--text", "x"},
             "has no base.counter"},
            // Just after the last record, and a day with none.
            {{"note", "12345-67", "--from", "2024-01-01 08:16", "--to", "2024-01-01 09:00",
              "--text", "x"},
             "holds no record in that period"},
            {{"note", "12345-67", "--from", "2024-01-03 00:00", "--to", "2024-01-04 00:00",
              "--text", "x"},
             "holds no record in that period"},
            {{"withdraw", "999", "--text", "x"}, "no log-book entry 999"},
            {{"withdraw", number.substr(0, number.find(' '))}, "give --text"},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.says);
            const CliRun refused = archive(r.args);
            EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
            EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
        }
        EXPECT_EQ(archive({"notes", "12345-67"}).out, before);

        const std::string n = number.substr(0, number.find(' '));
        const CliRun withdrawn = archive({"withdraw", n, "--text", "it was the other probe"});
        ASSERT_EQ(withdrawn.status, 0) << withdrawn.err;
        EXPECT_EQ(unixLines(withdrawn.out), "note " + n + " of 12345-67 withdrawn\n");
        const CliRun again = archive({"withdraw", n, "--text", "twice"});
        EXPECT_EQ(again.status, 2);
        EXPECT_NE(again.err.find("was withdrawn on"), std::string::npos) << again.err;

        const std::string book = unixLines(archive({"notes", "12345-67"}).out);
        EXPECT_EQ(linesOf(book, "note: ").size(), 3u) << book;
        EXPECT_EQ(linesOf(book, "by: "), std::vector<std::string>(3, userOf(engine)));
        EXPECT_EQ(linesOf(book, "period: "),
                  (std::vector<std::string>{"1.1.2024 1:00 -> 1.1.2024 2:00",
                                            "1.1.2024 1:00 -> 1.1.2024 2:00",
                                            "1.1.2024 8:15 -> 1.1.2024 8:16"}));
        EXPECT_EQ(linesOf(book, "quantity: "),
                  (std::vector<std::string>{"all", "base.temperature", "all"}));
        EXPECT_EQ(linesOf(book, "flag: "), (std::vector<std::string>{"4", "none", "1"}));
        EXPECT_EQ(linesOf(book, "text: "),
                  (std::vector<std::string>{"probe out for cleaning", "sun on the box", "last"}));
        EXPECT_EQ(linesOf(book, "withdrawn by: "), std::vector<std::string>{userOf(engine)});
        EXPECT_EQ(linesOf(book, "withdrawn because: "),
                  std::vector<std::string>{"it was the other probe"});
        for (const std::string& at : linesOf(book, "at: ")) {
            EXPECT_EQ(at.size(), 20u) << at;
            EXPECT_EQ(at.back(), 'Z') << at;
        }
    }
}

// A series has exactly the quantities of the table's columns 3 to 8 that its devices use:
// a counter only on a flow channel, the extension's only with an extension device.
TEST(ArchiveLogBook, AQuantityIsOneOfTheSeriesColumns) {
    struct Case {
        const char* name;
        fx::Header header;
        std::vector<std::string> has;
    };
    const std::vector<Case> cases = {
        {"pH alone", {}, {"base.value", "base.temperature"}},
        {"flow alone", {.baseType = 0x06}, {"base.value", "base.temperature", "base.counter"}},
        {"pH and conductance",
         {.extNr = "20345-67", .extType = 0x02},
         {"base.value", "base.temperature", "extension.value", "extension.temperature"}},
        {"flow and flow",
         {.extNr = "20345-67", .baseType = 0x06, .extType = 0x06},
         {"base.value", "base.temperature", "base.counter", "extension.value",
          "extension.temperature", "extension.counter"}},
        // A header that names an extension's type but no extension device has none.
        {"an extension type without a device",
         {.extType = 0x06},
         {"base.value", "base.temperature"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        archive::SeriesInfo s;
        const std::string file = fx::logFile(c.header, {});
        std::copy_n(file.begin(), s.header.bytes.size(), s.header.bytes.begin());
        s.extension = c.header.extNr;
        std::vector<std::string> has;
        for (std::size_t q = 0; q < quality::kQuantities; ++q) {
            const std::string key(quality::quantityKey(q));
            if (archive::hasQuantity(s, key)) {
                has.push_back(key);
            }
        }
        EXPECT_EQ(has, c.has);
        EXPECT_TRUE(archive::hasQuantity(s, "all"));
        EXPECT_FALSE(archive::hasQuantity(s, "base.pressure"));
    }
}

// An archive of the version before quality settings and the log book is brought up to
// date on first use, in one transaction, and then keeps both.
TEST(ArchiveLogBook, AnArchiveOfTheVersionBeforeIsBroughtUpToDate) {
    const fx::TempDir dir;
    writeDay(dir);
    fx::writeFile(dir / "ph.toml", "[base.value]\nrange.fail = [0, 14]\n");
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "day.log"}).status, 0);
        const std::string stations = archive({"stations"}).out;
        const std::string back =
            "DROP TABLE log_withdrawal; DROP TABLE log_entry; DROP TABLE quality_history; ";
        if (engine == fx::Engine::File) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(location->c_str(), &h), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(h, (back + "PRAGMA user_version = 4").c_str(), nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            sqlite3_close(h);
        } else {
            EXPECT_EQ(fx::onServer(*location, back + "UPDATE archive_meta SET value = '5' "
                                                     "WHERE name = 'schema_version'"),
                      "");
        }
        ASSERT_EQ(archive({"qc", "12345-67", "ph.toml"}).status, 0);
        EXPECT_EQ(archive({"stations"}).out, stations);
        const std::string version =
            engine == fx::Engine::File
                ? fileRows(*location, "PRAGMA user_version").at(0)
                : fx::serverRows(*location,
                                 "SELECT value FROM archive_meta WHERE name = 'schema_version'")
                      .at(0);
        EXPECT_EQ(version, std::to_string(archive::kSchemaVersion));
        ASSERT_EQ(archive({"note", "12345-67", "--from", "2024-01-01 01:00", "--to",
                           "2024-01-01 02:00", "--text", "after the upgrade"})
                      .status,
                  0);
        EXPECT_EQ(linesOf(unixLines(archive({"notes", "12345-67"}).out), "text: "),
                  std::vector<std::string>{"after the upgrade"});
    }
}

// `copy --to` brings a series' settings' history and log book along with their authors and
// times, a withdrawal with its entry, and a second copy adds nothing.
TEST(ArchiveLogBook, ACopyBringsTheBookAlongOnce) {
    const fx::TempDir dir;
    writeDay(dir);
    fx::writeFile(dir / "ph.toml", "[base.value]\nrange.fail = [0, 14]\n");
    for (const fx::Engine from : fx::kEngines) {
        for (const fx::Engine to : fx::kEngines) {
            const auto source = fx::freshArchive(dir, from);
            const auto target = fx::freshArchive(dir, to);
            if (!source || !target) {
                continue;
            }
            SCOPED_TRACE(std::string(fx::engineName(from)) + " to " + fx::engineName(to));
            const auto archive = [&](const std::string& at, std::vector<std::string> args) {
                return archiveAt(dir, at, std::move(args));
            };
            ASSERT_EQ(archive(*source, {"import", "day.log"}).status, 0);
            ASSERT_EQ(archive(*source, {"qc", "12345-67", "ph.toml"}).status, 0);
            ASSERT_EQ(archive(*source, {"qc", "12345-67", "--clear"}).status, 0);
            ASSERT_EQ(archive(*source, {"qc", "12345-67", "ph.toml"}).status, 0);
            for (const char* text : {"calibration", "wrong period"}) {
                ASSERT_EQ(
                    archive(*source, {"note", "12345-67", "--from", "2024-01-01 01:00", "--to",
                                      "2024-01-01 02:00", "--flag", "3", "--text", text})
                        .status,
                    0);
            }
            const std::string last =
                linesOf(archive(*source, {"notes", "12345-67"}).out, "note: ").back();
            ASSERT_EQ(archive(*source, {"withdraw", last, "--text", "typo"}).status, 0);

            const auto without = [](std::string text, const char* key) {
                std::string out;
                for (const std::string& line : linesOf(text, "")) {
                    out += line.rfind(key, 0) == 0 ? "" : line + "\n";
                }
                return out;
            };
            const std::string book = unixLines(archive(*source, {"notes", "12345-67"}).out);
            const std::string settings = unixLines(archive(*source, {"qc", "12345-67"}).out);
            for (int copy = 0; copy < 2; ++copy) {
                SCOPED_TRACE(copy == 0 ? "first copy" : "second copy");
                const CliRun copied = archive(*source, {"copy", "--to", *target});
                ASSERT_EQ(copied.status, 0) << copied.err;
                EXPECT_EQ(linesOf(unixLines(copied.out), "log book of "),
                          copy == 0 ? std::vector<std::string>{"12345-67: 2 entries, 1 "
                                                               "withdrawal, 3 changes of its "
                                                               "quality settings"}
                                    : std::vector<std::string>{});
                // The numbers are the target's own; the rest as it was written.
                EXPECT_EQ(without(unixLines(archive(*target, {"notes", "12345-67"}).out), "note: "),
                          without(book, "note: "));
                EXPECT_EQ(unixLines(archive(*target, {"qc", "12345-67"}).out), settings);
            }
        }
    }
}

}  // namespace
