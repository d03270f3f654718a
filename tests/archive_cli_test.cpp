#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "clirun.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

const auto at = &fx::recordAt;

// The archive program on the archive at `location` (a file, or a server's address).
CliRun archiveAt(const fx::TempDir& dir, const std::string& location, std::vector<std::string> args,
                 const std::string& shellPrefix = "") {
    args.insert(args.begin(), {"--db", location});
    return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args, shellPrefix);
}

CliRun archiveRun(const fx::TempDir& dir, std::vector<std::string> args,
                  const std::string& shellPrefix = "") {
    return archiveAt(dir, "station.sqlite", std::move(args), shellPrefix);
}

// One value of a query on the archive, read by SQLite itself.
std::string ask(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string value = "(no answer)";
    if (sqlite3_open_v2(platform::pathText(db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(q, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            value = sqlite3_errmsg(h);
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(h);
    return value;
}

}  // namespace

TEST(CliArchive, ImportsListsChecksAndExportsAsTheJoin) {
    const fx::TempDir dir;
    writeStation(dir);
    const CliRun imported = archiveRun(dir, {"import", "c.log", "b.log", "a.log", "b.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(unixLines(imported.out),
              "imported \"c.log\" into 12345-67: 3 read, 3 new, 0 duplicates, 0 conflicts\n"
              "imported \"b.log\" into 12345-67: 2 read, 1 new, 1 duplicates, 0 conflicts\n"
              "imported \"a.log\" into 12345-67: 4 read, 2 new, 2 duplicates, 1 conflicts\n"
              "\"b.log\" is already in the archive as \"b.log\" (12345-67): nothing added\n");

    const CliRun stations = archiveRun(dir, {"stations"});
    ASSERT_EQ(stations.status, 0) << stations.err;
    EXPECT_EQ(unixLines(stations.out),
              "station: 12345-67\nextension: \nrecords: 6\nfirst: 1.1.2024 0:00\n"
              "last: 1.1.2024 1:00\ndownloads: 3\nconflicts: 1\n\n");

    const CliRun check = archiveRun(dir, {"check", "12345-67"});
    const CliRun joinCheck = run(dir, {"--join", "--check", "a.log", "b.log", "c.log"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, joinCheck.out);

    for (const std::string format : {"csv", "htm", "xlsx"}) {
        const CliRun exported =
            archiveRun(dir, {"export", "12345-67", "-f", format, "-o", "archive." + format});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const CliRun joined =
            run(dir, {"--join", "-f", format, "-o", "join." + format, "c.log", "a.log", "b.log"});
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(fx::readFile(dir / ("archive." + format)), fx::readFile(dir / ("join." + format)))
            << format;
    }
    // Everyone else reads it without this program.
    EXPECT_EQ(ask(dir / "station.sqlite",
                  "SELECT group_concat(time || ' ' || base_reading, '; ') FROM (SELECT * FROM "
                  "record_value WHERE state <> 'duplicate' ORDER BY join_order, position)"),
              "2024-01-01 00:00 7.0; 2024-01-01 00:05 7.0; 2024-01-01 00:10 7.0; "
              "2024-01-01 00:15 7.0; 2024-01-01 00:15 9.0; 2024-01-01 01:00 7.0");
    EXPECT_EQ(ask(dir / "station.sqlite", "PRAGMA integrity_check"), "ok");
}

// A period: the records with a valid time inside, a warning for those without one.
TEST(CliArchive, APeriodIsItsRecordsAndNamesThoseLeftOut) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log",
                  fx::logFile({}, {at(1, 0, 0), at(1, 23, 55), at(2, 0, 0),
                                   fx::recordWithTime(0x00, 0x13, 0x24, 0, 0), at(3, 0, 0)}));
    ASSERT_EQ(archiveRun(dir, {"import", "a.log"}).status, 0);
    const CliRun day = archiveRun(dir, {"export", "12345-67", "--from", "2024-01-01 23:55", "--to",
                                        "2024-01-03", "-c", "iso", "-o", "-"});
    ASSERT_EQ(day.status, 0) << day.err;
    EXPECT_NE(day.out.find("2024-1-1;23:55;"), std::string::npos) << day.out;
    EXPECT_NE(day.out.find("2024-1-2;0:00;"), std::string::npos) << day.out;
    EXPECT_EQ(day.out.find("2024-1-3"), std::string::npos) << day.out;
    EXPECT_NE(day.err.find("warning: 1 records without a valid date and time are left out"),
              std::string::npos)
        << day.err;
}

TEST(CliArchive, MistakesAndMissingStationsAreSaid) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "scaled.log", fx::logFile({.baseScale = 1}, {at(2, 0, 0)}));
    struct Mistake {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    for (const Mistake& m : std::vector<Mistake>{
             {{}, 2, "A subcommand is required"},
             {{"stations"}, 1, "is no archive: there is no such file"},
             {{"import", "a.log", "scaled.log", "missing.log"}, 1, "missing.log"},
             {{"export", "12345-67", "-o", "x.csv", "--from", "2024-02-30"}, 2, "is no date"},
             {{"export", "12345-67", "-o", "x.csv", "--from", "2024-02-02", "--to", "2024-02-01"},
              2,
              "ends before it starts"},
             {{"check", "99999-99"}, 1, "holds no station \"99999-99\""},
             {{"check", "12345-67"}, 1, "has 2 series (other devices or scales); pick one"},
             {{"check", "12345-67", "--series", "3"}, 1, "no series 3"},
             {{"export", "12345-67", "--series", "1", "-o", "a.log"}, 1, "a.log"},
         }) {
        const CliRun r = archiveRun(dir, m.args);
        EXPECT_EQ(r.status, m.status) << m.says << ": " << r.err;
        EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
    }
    // The one import that failed left the others in.
    const CliRun picked = archiveRun(dir, {"check", "12345-67", "--series", "2"});
    EXPECT_EQ(picked.status, 0) << picked.err;
    EXPECT_NE(unixLines(picked.out).find("files: scaled.log\n"), std::string::npos) << picked.out;
    EXPECT_EQ(fx::readFile(dir / "a.log"),
              fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)}));
}

// A server that cannot be had is named as the user wrote it, slashes and all on Windows
// too, without its password, with libpq's own reason.
TEST(CliArchive, AServerThatCannotBeHadIsNamedAsWritten) {
    const fx::TempDir dir;
    if (!fx::freshArchive(dir, fx::Engine::Server)) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const CliRun r =
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                   {"--db", "postgresql://nobody:secret@127.0.0.1:1/none", "stations"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot open the archive \"postgresql://nobody@127.0.0.1:1/none\": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("127.0.0.1"), r.err.rfind("127.0.0.1")) << "libpq's reason: " << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
}

// An archive of a later version, or one whose copy is asked for onto an existing file, is
// refused; a backup is a sound archive of its own.
TEST(CliArchive, NewerArchivesAreRefusedAndBackupsAreWhole) {
    const fx::TempDir dir;
    writeStation(dir);
    ASSERT_EQ(archiveRun(dir, {"import", "a.log", "b.log"}).status, 0);
    const CliRun backup = archiveRun(dir, {"backup", "copy.sqlite"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(ask(dir / "copy.sqlite", "SELECT records FROM series"), "4");
    EXPECT_EQ(archiveRun(dir, {"backup", "copy.sqlite"}).status, 1);

    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(platform::pathText(dir / "station.sqlite").c_str(), &h), SQLITE_OK);
    sqlite3_exec(h, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    const std::string before = fx::readFile(dir / "station.sqlite");
    const CliRun newer = archiveRun(dir, {"import", "c.log"});
    EXPECT_EQ(newer.status, 1);
    EXPECT_NE(newer.err.find("is an archive of a newer version (7) than this program reads (3)"),
              std::string::npos)
        << newer.err;
    EXPECT_EQ(fx::readFile(dir / "station.sqlite"), before);
}

// One technician's archive joins another (the network's): what the other has already is
// not added twice, and the series come out the same.
TEST(CliArchive, ACopyJoinsAnotherArchiveByTheImportsRules) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "scaled.log", fx::logFile({.baseScale = 1}, {at(2, 0, 0), at(2, 0, 5)}));
    ASSERT_EQ(archiveRun(dir, {"import", "c.log", "scaled.log", "a.log"}).status, 0);
    for (const fx::Engine engine : fx::kEngines) {
        const auto target = fx::freshArchive(dir, engine);
        if (!target) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto other = [&](std::vector<std::string> args) {
            return archiveAt(dir, *target, std::move(args));
        };
        ASSERT_EQ(other({"import", "b.log", "a.log"}).status, 0);
        const CliRun copied = archiveRun(dir, {"copy", "--to", *target});
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_EQ(
            unixLines(copied.out),
            "imported \"c.log\" into 12345-67: 3 read, 2 new, 1 duplicates, 1 conflicts\n"
            "\"a.log\" is already in the archive as \"a.log\" (12345-67): nothing added\n"
            "imported \"scaled.log\" into 12345-67: 2 read, 2 new, 0 duplicates, 0 conflicts\n");
        const CliRun again = archiveRun(dir, {"copy", "--to", *target});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(unixLines(again.out).find("imported"), std::string::npos) << again.out;
        // Each series as the join of its downloads.
        for (const auto& [series, files] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"1", {"a.log", "b.log", "c.log"}}, {"2", {"scaled.log"}}}) {
            const CliRun exported =
                other({"export", "12345-67", "--series", series, "-o", "copied.csv"});
            ASSERT_EQ(exported.status, 0) << exported.err;
            std::vector<std::string> join{"--join", "-o", "join.csv"};
            join.insert(join.end(), files.begin(), files.end());
            ASSERT_EQ(run(dir, join).status, 0);
            EXPECT_EQ(fx::readFile(dir / "copied.csv"), fx::readFile(dir / "join.csv")) << series;
        }
    }
}

// A copy brings a series' time basis and clock checks along to an archive whose series is
// in the logger's own times, and every output there reads the times so; a series there
// with a basis of its own keeps it, and the copy says so.
TEST(CliArchive, ACopyBringsTheTimeBasisAlong) {
    const fx::TempDir dir;
    writeStation(dir);
    ASSERT_EQ(archiveRun(dir, {"import", "c.log", "a.log"}).status, 0);
    ASSERT_EQ(archiveRun(dir, {"basis", "12345-67", "UTC+01:00"}).status, 0);
    ASSERT_EQ(archiveRun(dir, {"clock", "12345-67", "2024-01-01 00:10=30"}).status, 0);
    ASSERT_EQ(archiveRun(dir, {"export", "12345-67", "-o", "here.csv"}).status, 0);
    for (const fx::Engine engine : fx::kEngines) {
        const auto target = fx::freshArchive(dir, engine);
        const auto own = fx::freshArchive(dir, engine);
        if (!target || !own) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        // One with b.log in the logger's own times, one with it in UTC.
        ASSERT_EQ(archiveAt(dir, *target, {"import", "b.log"}).status, 0);
        ASSERT_EQ(archiveAt(dir, *own, {"import", "b.log"}).status, 0);
        ASSERT_EQ(archiveAt(dir, *own, {"basis", "12345-67", "UTC"}).status, 0);

        const CliRun copied = archiveRun(dir, {"copy", "--to", *target});
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_NE(unixLines(copied.out)
                      .find("basis of 12345-67: UTC+01:00\n"
                            "clock of 12345-67: 2024-01-01 00:10=30\n"),
                  std::string::npos)
            << copied.out;
        EXPECT_EQ(copied.err, "");
        const std::string stations = unixLines(archiveAt(dir, *target, {"stations"}).out);
        EXPECT_NE(stations.find("basis: UTC+01:00\nclock: 2024-01-01 00:10=30\n"),
                  std::string::npos)
            << stations;
        ASSERT_EQ(archiveAt(dir, *target, {"export", "12345-67", "-o", "there.csv"}).status, 0);
        EXPECT_EQ(fx::readFile(dir / "there.csv"), fx::readFile(dir / "here.csv"));
        // Copied again: nothing more to bring.
        const CliRun again = archiveRun(dir, {"copy", "--to", *target});
        EXPECT_EQ(unixLines(again.out).find("basis of"), std::string::npos) << again.out;
        EXPECT_EQ(unixLines(archiveAt(dir, *target, {"stations"}).out), stations);

        const CliRun kept = archiveRun(dir, {"copy", "--to", *own});
        ASSERT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(unixLines(kept.out).find("basis of"), std::string::npos) << kept.out;
        EXPECT_NE(kept.err.find("warning: 12345-67 keeps its own time basis and clock checks in "),
                  std::string::npos)
            << kept.err;
        EXPECT_NE(kept.err.find("here: UTC+01:00, 2024-01-01 00:10=30"), std::string::npos)
            << kept.err;
        const std::string ownStations = unixLines(archiveAt(dir, *own, {"stations"}).out);
        EXPECT_NE(ownStations.find("basis: UTC\n"), std::string::npos) << ownStations;
        EXPECT_EQ(ownStations.find("clock:"), std::string::npos) << ownStations;
    }
}

#ifndef _WIN32

namespace {

// A download big enough that an import takes a while.
void writeBig(const fx::TempDir& dir, const std::string& name, const std::string& records) {
    const std::string cmd = "'" QUILLOGNT_GENLOG_BIN "' '" + platform::pathText(dir / name) + "' " +
                            records + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// A shell line in the test's folder, for programs that run beside each other.
int shell(const fx::TempDir& dir, const std::string& line) {
    const std::string cmd = "cd '" + platform::pathText(dir.path()) + "' && (" + line + ")";
    return std::system(cmd.c_str());
}

const std::string kArchive = "'" QUILLOGNT_ARCHIVE_BIN "' --db station.sqlite";

std::string stationRecords(const fx::TempDir& dir) {
    return ask(dir / "station.sqlite", "SELECT coalesce(sum(records), 0) FROM series");
}

}  // namespace

// Killed at any moment, an import leaves all of its download or none of it, and a sound
// archive; the next import of the same file completes it.
TEST(CliArchive, AKilledImportLeavesAllOrNothing) {
    const fx::TempDir dir;
    writeBig(dir, "big.log", "200000");
    writeStation(dir);
    ASSERT_EQ(archiveRun(dir, {"import", "a.log"}).status, 0);
    for (const char* delay : {"0.05", "0.15", "0.3", "0.6"}) {
        shell(dir, kArchive + " import big.log >/dev/null 2>&1 & pid=$!; sleep " + delay +
                       "; kill -9 $pid; wait");
        const std::string records = stationRecords(dir);
        EXPECT_TRUE(records == "4" || records == "200004") << delay << " s: " << records;
        EXPECT_EQ(ask(dir / "station.sqlite", "PRAGMA integrity_check"), "ok") << delay;
        EXPECT_EQ(ask(dir / "station.sqlite", "SELECT count(*) FROM download"),
                  records == "4" ? "1" : "2");
        if (records != "4") {
            break;
        }
    }
    ASSERT_EQ(archiveRun(dir, {"import", "big.log"}).status, 0);
    EXPECT_EQ(stationRecords(dir), "200004");
}

// The records of the archive's series as `stations` says them, summed.
std::int64_t recordsSaid(const fx::TempDir& dir, const std::string& location) {
    const CliRun r = runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", location, "stations"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::int64_t sum = 0;
    for (std::size_t at = r.out.find("\nrecords: "); at != std::string::npos;
         at = r.out.find("\nrecords: ", at + 1)) {
        sum += std::stoll(r.out.substr(at + 10));
    }
    return sum;
}

// Imports at once from several programs give the union, as one join of everything, on
// every engine.
TEST(CliArchive, ImportsAtOnceGiveTheUnion) {
    const fx::TempDir dir;
    writeBig(dir, "all.log", "4000");
    const std::string all = fx::readFile(dir / "all.log");
    const std::string head = all.substr(0, 58);
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("part" + std::to_string(i) + ".log");
        fx::writeFile(dir / names.back(),
                      head + all.substr(58 + static_cast<std::size_t>(i) * 500 * 21, 1000 * 21));
    }
    std::vector<std::string> join{"--join", "-o", "join.csv"};
    join.insert(join.end(), names.begin(), names.end());
    ASSERT_EQ(run(dir, join).status, 0);
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const std::string archive = "'" QUILLOGNT_ARCHIVE_BIN "' --db " + quote(*location);
        std::string line = archive + " import part0.log";
        for (std::size_t i = 1; i < names.size(); ++i) {
            // Each a program of its own, started together.
            line += " & " + archive + " import " + names[i];
        }
        ASSERT_EQ(shell(dir, "(" + line + "; wait) >/dev/null 2>errors.txt"), 0);
        EXPECT_EQ(fx::readFile(dir / "errors.txt"), "");
        EXPECT_EQ(recordsSaid(dir, *location), 3500);
        const CliRun exported =
            runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                       {"--db", *location, "export", "10234-56", "-o", "archive.csv"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(fx::readFile(dir / "archive.csv"), fx::readFile(dir / "join.csv"));
    }
}

// A server stopped in the middle of an import keeps none of it; the program says which
// server failed, and the next import of the same file succeeds. The server is one of the
// test's own, since it is stopped while other tests may use theirs.
TEST(CliArchive, AServerStoppedMidImportKeepsNoneOfIt) {
    const fx::TempDir dir;
    if (!fx::freshArchive(dir, fx::Engine::Server)) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    writeBig(dir, "big.log", "300000");
    writeStation(dir);
    const std::string archive = "'" QUILLOGNT_ARCHIVE_BIN "' --db \"$QUILLOGNT_TEST_PG\"";
    // The server stops while the second import waits for the import log, which another
    // session holds: every record of that import is sent by then, none committed. Each wait
    // for the server to show a state gives up after half a minute.
    const std::string until = "for i in $(seq 600); do [ \"$(psql \"$QUILLOGNT_TEST_PG\" -Atc ";
    const std::string done = ")\" = 1 ] && break; sleep 0.05; done; ";
    const std::string script =
        archive +
        " import a.log >/dev/null; "
        "psql \"$QUILLOGNT_TEST_PG\" -qc 'BEGIN; LOCK TABLE import_log; SELECT pg_sleep(60)' "
        ">/dev/null 2>&1 & " +
        until +
        "\"SELECT count(*) FROM pg_locks WHERE relation = 'import_log'::regclass AND granted "
        "AND mode = 'AccessExclusiveLock'\"" +
        done + archive + " import big.log >/dev/null 2>err.txt & pid=$!; " + until +
        "\"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
        "AND query LIKE 'INSERT INTO import_log%'\"" +
        done +
        "sh -c \"$QUILLOGNT_TEST_PG_CTL stop -m immediate\" >/dev/null 2>&1; wait $pid; "
        "echo $? >status.txt; sh -c \"$QUILLOGNT_TEST_PG_CTL start\" >/dev/null 2>&1; " +
        archive + " stations >before.txt; " + archive + " import big.log >/dev/null 2>&1; " +
        archive + " stations >after.txt";
    ASSERT_EQ(shell(dir, "'" QUILLOGNT_SOURCE_DIR "/tools/with-postgres' sh -c " + quote(script) +
                             " 2>/dev/null"),
              0);
    EXPECT_EQ(fx::readFile(dir / "status.txt"), "1\n");
    const std::string err = fx::readFile(dir / "err.txt");
    EXPECT_NE(err.find("Lost the archive server \"postgresql://quillognt@127.0.0.1:"),
              std::string::npos)
        << err;
    // Another station's download was there before: it stays, and the stopped one is not.
    const std::string before = fx::readFile(dir / "before.txt");
    EXPECT_NE(before.find("records: 4\n"), std::string::npos) << before;
    EXPECT_EQ(before.find("10234-56"), std::string::npos) << before;
    const std::string after = fx::readFile(dir / "after.txt");
    EXPECT_NE(after.find("station: 10234-56\nextension: 20345-67\nrecords: 300000\n"),
              std::string::npos)
        << after;
}

// The schema made by hand from the SQL file an administrator is given, with the two roles
// its end describes: the one that imports imports (verdicts of stored records changed and
// conflicts kept) and sets a series' basis; the one that only reads exports and checks,
// and can change nothing.
TEST(CliArchive, TheSchemaMadeByHandServesItsTwoRoles) {
    const fx::TempDir dir;
    const auto location = fx::freshArchive(dir, fx::Engine::Server);
    if (!location) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const std::string schemaSql = fx::readFile(QUILLOGNT_SOURCE_DIR "/archive/pgschema.sql");
    ASSERT_EQ(fx::onServer(*location, schemaSql), "");

    // The roles as its end gives them, named for this test (roles are the server's own),
    // with the use of the test's schema that a database's own schema would not need.
    const std::string schema = location->substr(location->rfind("%3D") + 3);
    const std::string importer = "import_" + schema;
    const std::string reader = "read_" + schema;
    std::string roles;
    std::istringstream lines(schemaSql.substr(schemaSql.find("-- CREATE ROLE quillognt_import")));
    for (std::string line; std::getline(lines, line);) {
        line = line.rfind("-- ", 0) == 0 ? line.substr(3) : std::string();
        if (line.find("anna") != std::string::npos) {
            continue;
        }
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"quillognt_import", importer},
              {"quillognt_read", reader}}) {
            for (std::size_t at; (at = line.find(from)) != std::string::npos;) {
                line.replace(at, from.size(), to);
            }
        }
        roles += line + "\n";
    }
    roles += "GRANT USAGE ON SCHEMA " + schema + " TO " + importer + ", " + reader + "; ";
    roles += "CREATE ROLE " + importer + "_anna LOGIN IN ROLE " + importer + "; ";
    roles += "CREATE ROLE " + reader + "_otto LOGIN IN ROLE " + reader + ";";
    ASSERT_EQ(fx::onServer(*location, roles), "") << roles;
    const auto as = [&](const std::string& role) {
        std::string uri = *location;
        return uri.replace(uri.find("quillognt@"), 9, role);
    };
    const std::string anna = as(importer + "_anna");
    const std::string otto = as(reader + "_otto");

    // a, then b over a's second half and beyond, then one earlier than both that repeats a's
    // start with one reading of its own.
    const std::vector<fx::Rec> a = fx::recordsEvery("2024-01-01 00:00", 5, 2000);
    std::vector<fx::Rec> b(a.begin() + 1000, a.end());
    const auto beyond = fx::recordsEvery("2024-01-07 22:40", 5, 500);
    b.insert(b.end(), beyond.begin(), beyond.end());
    std::vector<fx::Rec> early = fx::recordsEvery("2023-12-31 23:55", 5, 1300);
    early[100].baseValue = 321;
    fx::writeFile(dir / "a.log", fx::logFile({}, a));
    fx::writeFile(dir / "b.log", fx::logFile({}, b));
    fx::writeFile(dir / "early.log", fx::logFile({}, early));
    const CliRun imported = archiveAt(dir, anna, {"import", "a.log", "b.log", "early.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("1 conflicts"), std::string::npos) << imported.out;
    const CliRun basis = archiveAt(dir, anna, {"basis", "12345-67", "UTC"});
    EXPECT_EQ(basis.status, 0) << basis.err;

    const CliRun checked = archiveAt(dir, otto, {"check", "12345-67"});
    ASSERT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(
        checked.out,
        run(dir, {"--join", "--check", "--time-basis", "UTC", "a.log", "b.log", "early.log"}).out);
    const CliRun exported = archiveAt(dir, otto, {"export", "12345-67", "-o", "series.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(
        run(dir, {"--join", "--time-basis", "UTC", "-o", "join.csv", "a.log", "b.log", "early.log"})
            .status,
        0);
    EXPECT_EQ(fx::readFile(dir / "series.csv"), fx::readFile(dir / "join.csv"));
    fx::writeFile(dir / "c.log", fx::logFile({}, fx::recordsEvery("2024-02-01 00:00", 5, 10)));
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"import", "c.log"}, {"basis", "12345-67", "Europe/Berlin"}}) {
        const CliRun refused = archiveAt(dir, otto, change);
        EXPECT_EQ(refused.status, 1) << change.front();
        EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;
    }
}

// A full disk (here: the process's file size limit) or an archive that may not be written
// fails the import and leaves the archive as it was.
TEST(CliArchive, AFullDiskOrAnArchiveNotWritableChangesNothing) {
    const fx::TempDir dir;
    writeBig(dir, "big.log", "100000");
    writeStation(dir);
    ASSERT_EQ(archiveRun(dir, {"import", "a.log"}).status, 0);
    const CliRun full = archiveRun(dir, {"import", "big.log"}, "ulimit -f 2000 &&");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("station.sqlite"), std::string::npos) << full.err;
    EXPECT_EQ(stationRecords(dir), "4");
    EXPECT_EQ(ask(dir / "station.sqlite", "PRAGMA integrity_check"), "ok");

    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root writes whatever the permissions say";
    }
    fs::permissions(dir / "station.sqlite", fs::perms::owner_read | fs::perms::group_read);
    const CliRun readOnly = archiveRun(dir, {"import", "b.log"});
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_NE(readOnly.err.find("readonly"), std::string::npos) << readOnly.err;
    EXPECT_EQ(stationRecords(dir), "4");
}

#endif

// A server archive's records a row each, as archives before version 3 kept them, made from
// the blocks they are in now: `downloadKey` is what the table says of a record's download
// (version 1 checked it against its row), and `partitioned` splits it by download, as
// version 2 did.
std::string recordsInRows(const std::string& downloadKey, bool partitioned) {
    return "CREATE TABLE plain (download BIGINT NOT NULL " + downloadKey +
           ", position INTEGER NOT NULL, bytes BYTEA NOT NULL, state SMALLINT NOT NULL, "
           "earlier_download BIGINT, earlier_position INTEGER, "
           "CONSTRAINT record_pkey PRIMARY KEY (download, position))" +
           (partitioned ? " PARTITION BY HASH (download); "
                          "CREATE TABLE record_0 PARTITION OF plain "
                          "FOR VALUES WITH (MODULUS 2, REMAINDER 0); "
                          "CREATE TABLE record_1 PARTITION OF plain "
                          "FOR VALUES WITH (MODULUS 2, REMAINDER 1); "
                        : std::string("; ")) +
           "INSERT INTO plain SELECT * FROM record; DROP VIEW record_value; DROP VIEW record; "
           "DROP TABLE record_block; DROP TABLE record_earlier; "
           "ALTER TABLE plain RENAME TO record; "
           "CREATE VIEW record_value AS SELECT * FROM record; ";
}

// Whether a server archive keeps its `count` records in blocks, the rows of before gone.
std::string recordsAreInBlocks(int count) {
    return "DO $$ BEGIN "
           "IF (SELECT relkind FROM pg_class WHERE oid = 'record'::regclass) <> 'v' "
           "THEN RAISE 'the records are still rows'; END IF; "
           "IF to_regclass('record_old') IS NOT NULL THEN RAISE 'the old rows are left'; END IF; "
           "IF EXISTS (SELECT FROM pg_constraint WHERE conrelid = 'record_block'::regclass "
           "AND contype = 'f') THEN RAISE 'a foreign key is left'; END IF; "
           "IF (SELECT count(*) FROM record_value) <> " +
           std::to_string(count) +
           " THEN RAISE 'records lost'; END IF; "
           "IF (SELECT value FROM archive_meta WHERE name = 'schema_version') <> '4' "
           "THEN RAISE 'not version 4'; END IF; END $$";
}

// A server archive of version 2 is brought up to date on first use: its records, a row
// each, move into blocks, and every output from it is as before, a conflict's earlier
// record included; imports go on as ever.
TEST(CliArchive, AServerArchiveOfRecordsInRowsMovesIntoBlocks) {
    const fx::TempDir dir;
    const auto location = fx::freshArchive(dir, fx::Engine::Server);
    if (!location) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const auto archive = [&](std::vector<std::string> args) {
        return archiveAt(dir, *location, std::move(args));
    };
    // Three blocks, and a later download over the last thousand of its records and beyond,
    // with one record of its own at a time the first one has.
    const std::vector<fx::Rec> first = fx::recordsEvery("2024-01-01 00:00", 5, 3000);
    std::vector<fx::Rec> second(first.begin() + 2000, first.end());
    const auto beyond = fx::recordsEvery("2024-01-11 10:00", 5, 500);
    second.insert(second.end(), beyond.begin(), beyond.end());
    second[1500 - 1000].baseValue = 123;
    fx::writeFile(dir / "a.log", fx::logFile({}, first));
    fx::writeFile(dir / "b.log", fx::logFile({}, second));
    ASSERT_EQ(archive({"import", "a.log", "b.log"}).status, 0);
    const auto outputs = [&] {
        std::vector<std::string> out{archive({"stations"}).out, archive({"check", "12345-67"}).out};
        EXPECT_EQ(archive({"export", "12345-67", "-o", "series.csv"}).status, 0);
        out.push_back(fx::readFile(dir / "series.csv"));
        return out;
    };
    const std::vector<std::string> before = outputs();
    ASSERT_NE(unixLines(before[1]).find("conflicts: 1\n"), std::string::npos) << before[1];

    ASSERT_EQ(
        fx::onServer(*location, recordsInRows("", true) + "UPDATE archive_meta SET value = '2' "
                                                          "WHERE name = 'schema_version'"),
        "");
    EXPECT_EQ(outputs(), before);
    EXPECT_EQ(fx::onServer(*location, recordsAreInBlocks(4500)), "");

    // A download earlier in join order changes stored verdicts across blocks: the first
    // download's records it repeats become duplicates, and the conflict's earlier record
    // is now its own.
    fx::writeFile(dir / "early.log",
                  fx::logFile({}, fx::recordsEvery("2023-12-31 23:55", 5, 2601)));
    ASSERT_EQ(archive({"import", "early.log"}).status, 0);
    const CliRun joined = run(dir, {"--join", "--check", "a.log", "b.log", "early.log"});
    const CliRun checked = archive({"check", "12345-67"});
    EXPECT_EQ(checked.out, joined.out);
    EXPECT_EQ(archive({"export", "12345-67", "-o", "series.csv"}).status, 0);
    EXPECT_EQ(run(dir, {"--join", "-o", "join.csv", "a.log", "b.log", "early.log"}).status, 0);
    EXPECT_EQ(fx::readFile(dir / "series.csv"), fx::readFile(dir / "join.csv"));
}

// A series keeps its time basis and clock checks: `stations` shows them and every output
// from the archive reads its times so, as quillognt-convert does with the same options. An
// archive of version 1 is brought up to date on first use, its series local.
TEST(CliArchive, ASeriesKeepsItsTimeBasisAndClockChecks) {
    FX_SKIP_WITHOUT_ZONES();
    const fx::TempDir dir;
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 88);
    recs.insert(recs.end(), again.begin(), again.end());
    fx::writeFile(dir / "autumn.log", fx::logFile({}, recs));
    const std::string check = "2025-10-27 00:00=90";
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "autumn.log"}).status, 0);
        const std::string plainStations = archive({"stations"}).out;
        // Back to version 1, as an archive made before series had a time basis.
        if (engine == fx::Engine::File) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(location->c_str(), &h), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(h,
                                   "DROP TABLE series_time; DROP TABLE clock_check; "
                                   "PRAGMA user_version = 1",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(h);
        } else {
            // Version 1 kept the records in one table, a row each, each checked against its
            // download.
            EXPECT_EQ(fx::onServer(*location, "DROP TABLE series_time; DROP TABLE clock_check; " +
                                                  recordsInRows("REFERENCES download(id)", "") +
                                                  "UPDATE archive_meta SET value = '1' "
                                                  "WHERE name = 'schema_version'"),
                      "");
        }
        const CliRun upgraded = archive({"stations"});
        ASSERT_EQ(upgraded.status, 0) << upgraded.err;
        EXPECT_EQ(upgraded.out, plainStations);
        if (engine == fx::Engine::File) {
            EXPECT_EQ(ask(*location, "PRAGMA user_version"), "3");
        } else {
            EXPECT_EQ(fx::onServer(*location, recordsAreInBlocks(100)), "");
        }

        // Words that name no basis, or a check the basis cannot have, change nothing.
        for (const auto& [args, message] :
             std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{"basis", "12345-67", "Europe/Berln"}, "unknown time zone \"Europe/Berln\""},
                 {{"clock", "12345-67", "2025-10-27=90"}, "malformed clock check"},
                 {{"clock", "12345-67", check}, "--clock-off needs a --time-basis"},
             }) {
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 2) << message;
            EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        }
        EXPECT_EQ(archive({"stations"}).out, plainStations);

        CliRun r = archive({"basis", "12345-67", "Europe/Berlin"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.out), "basis of 12345-67: Europe/Berlin\n");
        r = archive({"clock", "12345-67", "2025-03-30 02:30=5"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("names a time that Europe/Berlin skips"), std::string::npos) << r.err;
        r = archive({"clock", "12345-67", check});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.out), "clock of 12345-67: " + check + "\n");

        const std::string stations = unixLines(archive({"stations"}).out);
        EXPECT_TRUE(
            stations.ends_with("conflicts: 0\nbasis: Europe/Berlin\nclock: " + check + "\n\n"))
            << stations;
        const CliRun checked = archive({"check", "12345-67"});
        ASSERT_EQ(checked.status, 0) << checked.err;
        EXPECT_TRUE(unixLines(checked.out).starts_with("basis: Europe/Berlin\nfiles: autumn.log\n"))
            << checked.out;
        EXPECT_NE(unixLines(checked.out).find("back: 0\n"), std::string::npos) << checked.out;
        for (const std::string format : {"csv", "htm"}) {
            ASSERT_EQ(
                archive({"export", "12345-67", "-f", format, "-o", "archive." + format}).status, 0);
            ASSERT_EQ(run(dir, {"--join", "-f", format, "-o", "join." + format, "--time-basis",
                                "Europe/Berlin", "--clock-off", check, "autumn.log"})
                          .status,
                      0);
            EXPECT_EQ(fx::readFile(dir / ("archive." + format)),
                      fx::readFile(dir / ("join." + format)));
        }
        EXPECT_NE(fx::readFile(dir / "archive.csv").find(";;;;;Europe/Berlin\r\n"),
                  std::string::npos);
    }
}

namespace {

// Runs `sql` on an archive of either engine; the error, or empty.
std::string onArchive(fx::Engine engine, const std::string& location, const std::string& sql) {
    if (engine == fx::Engine::Server) {
        return fx::onServer(location, sql);
    }
    sqlite3* h = nullptr;
    std::string error;
    if (sqlite3_open(location.c_str(), &h) != SQLITE_OK ||
        sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(h);
    }
    sqlite3_close(h);
    return error;
}

// Damage done to an archive of a.log, b.log and c.log (writeStation): the SQL of each
// engine, what the message says, and whether `stations`, which reads no records, finds it.
struct Damage {
    const char* name;
    std::string sqlite;
    std::string server;
    std::string says;
    bool inRows;
};

const std::string kFirst = "(SELECT id FROM download WHERE name = 'a.log')";
const std::string kThird = "(SELECT id FROM download WHERE name = 'c.log')";

const std::vector<Damage> kDamages = {
    {"a reading's byte",
     "UPDATE record SET bytes = substr(bytes, 1, 9) || x'7F' || substr(bytes, 11) "
     "WHERE download = " +
         kFirst + " AND position = 3",
     "UPDATE record_block SET records = set_byte(records, 3 * 21 + 9, 127) "
     "WHERE download = " +
         kFirst,
     "(\"a.log\"): its records do not match their digest", false},
    {"a reading's byte, and the version number back to before digests",
     "UPDATE record SET bytes = substr(bytes, 1, 9) || x'7F' || substr(bytes, 11) "
     "WHERE download = " +
         kFirst + " AND position = 3; PRAGMA user_version = 2",
     "UPDATE record_block SET records = set_byte(records, 3 * 21 + 9, 127) "
     "WHERE download = " +
         kFirst +
         "; UPDATE archive_meta SET value = '3' "
         "WHERE name = 'schema_version'",
     "(\"a.log\"): its records do not match their digest", true},
    {"the version number below any", "PRAGMA user_version = -1",
     "UPDATE archive_meta SET value = '-1' WHERE name = 'schema_version'",
     "its version -1 is none this program made", true},
    {"a record's verdict",
     "UPDATE record SET state = 1 WHERE download = " + kFirst + " AND position = 2",
     "UPDATE record_block SET states = set_byte(states, 2, 1) WHERE download = " + kFirst,
     "(\"a.log\"): its records do not match their digest", false},
    {"a record lost", "DELETE FROM record WHERE download = " + kFirst + " AND position = 3",
     "UPDATE record_block SET records = substring(records FROM 1 FOR 63), "
     "states = substring(states FROM 1 FOR 3) WHERE download = " +
         kFirst,
     "(\"a.log\"): its records do not match their digest", false},
    {"a conflict's earlier place",
     "UPDATE record SET earlier_position = 1 WHERE earlier_download IS NOT NULL",
     "UPDATE record_earlier SET earlier_position = 1",
     "(\"c.log\"): its records do not match their digest", false},
    {"a download's first time, its place in join order",
     "UPDATE download SET first_valid = first_valid + 20 WHERE name = 'c.log'",
     "UPDATE download SET first_valid = first_valid + 20 WHERE name = 'c.log'",
     "(\"c.log\"): its row does not match its digest", false},
    {"a download's earliest valid time, which a period goes by",
     "UPDATE download SET min_valid = 237136654645 WHERE name = 'c.log'",
     "UPDATE download SET min_valid = 2000000000 WHERE name = 'c.log'",
     "(\"c.log\"): its row does not match its digest", false},
    {"a download's record count near 2^63",
     "UPDATE download SET records = 9223372036854775000 WHERE name = 'c.log'",
     "UPDATE download SET records = 9223372036854775000 WHERE name = 'c.log'",
     "(\"c.log\"): its row does not match its digest", false},
    {"the series' record count", "UPDATE series SET records = records + 1",
     "UPDATE series SET records = records + 1",
     "station 12345-67: its series' figures do not match their digest", true},
    {"the series' conflict count", "UPDATE series SET conflicts = 0",
     "UPDATE series SET conflicts = 0",
     "station 12345-67: its series' figures do not match their digest", true},
    {"a time basis with a NUL byte",
     "INSERT INTO series_time (series, basis) SELECT id, 'UTC+01' || char(0) || ':00' "
     "FROM series",
     "INSERT INTO series_time (series, basis) SELECT id, 'UTC+01' || chr(10) || ':00' "
     "FROM series",
     "its time basis \"UTC+01\\x", true},
    {"a clock check that no longer reads",
     "INSERT INTO clock_check (series, check_text) SELECT id, '2025-13-45 99:99=x' FROM series",
     "INSERT INTO clock_check (series, check_text) SELECT id, '2025-13-45 99:99=x' FROM series",
     "its clock check \"2025-13-45 99:99=x\" no longer reads as one", true},
};

}  // namespace

// A damaged archive never gives figures with success: every command that reads what was
// damaged says so, exit 1, the archive and the download named, and writes nothing; verify
// lists it. A sound archive verifies as such.
TEST(CliArchive, DamageIsSaidAndNothingIsWritten) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "d.log", fx::logFile({}, {at(2, 0, 0), at(2, 0, 5)}));
    for (const fx::Engine engine : fx::kEngines) {
        for (const Damage& d : kDamages) {
            const auto location = fx::freshArchive(dir, engine);
            if (!location) {
                continue;
            }
            SCOPED_TRACE(std::string(fx::engineName(engine)) + ": " + d.name);
            const auto archive = [&](std::vector<std::string> args) {
                return archiveAt(dir, *location, std::move(args));
            };
            ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log"}).status, 0);
            CliRun sound = archive({"verify"});
            EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
            EXPECT_TRUE(unixLines(sound.out).starts_with("no damage found in the archive \""))
                << sound.out;
            EXPECT_TRUE(
                unixLines(sound.out).ends_with("\": 1 series, 3 downloads, 9 records checked\n"))
                << sound.out;

            ASSERT_EQ(
                onArchive(engine, *location, engine == fx::Engine::File ? d.sqlite : d.server), "");
            const std::string damaged = "\" is damaged: ";
            std::vector<std::vector<std::string>> commands{
                {"export", "12345-67", "-o", "out.csv"},
                {"export", "12345-67", "-o", "-"},
                {"check", "12345-67"},
            };
            if (d.inRows) {
                commands.push_back({"stations"});
                commands.push_back({"import", "d.log"});
            }
            for (const auto& args : commands) {
                const CliRun r = archive(args);
                EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out << r.err;
                EXPECT_NE(r.err.find(damaged), std::string::npos) << args[0] << ": " << r.err;
                EXPECT_NE(r.err.find(d.says), std::string::npos) << args[0] << ": " << r.err;
                EXPECT_EQ(r.err.find("--help"), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find('\0'), std::string::npos);
                if (args[0] != "check") {
                    EXPECT_EQ(r.out, "") << args[0];
                }
            }
            EXPECT_FALSE(fs::exists(dir / "out.csv"));
            // A finding a line; damage that keeps the archive from being opened at all (its
            // version) is the one error line instead.
            const CliRun verified = archive({"verify", "12345-67"});
            EXPECT_EQ(verified.status, 1) << verified.out << verified.err;
            const std::string said = verified.out + verified.err;
            EXPECT_NE(said.find(damaged), std::string::npos) << said;
            EXPECT_NE(said.find(d.says), std::string::npos) << said;
            if (verified.err.empty()) {
                EXPECT_NE(unixLines(verified.out).find("\ndamage found in the archive \""),
                          std::string::npos)
                    << verified.out;
            }
        }
    }
}

// An archive of the version before digests gets them on first use, and then verifies as
// sound; SQLite's own check is part of verify.
TEST(CliArchive, AnArchiveBeforeDigestsGetsThemOnUpgrade) {
    const fx::TempDir dir;
    writeStation(dir);
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log", "c.log"}).status, 0);
        const std::string before = archive({"check", "12345-67"}).out;
        ASSERT_EQ(onArchive(engine, *location,
                            engine == fx::Engine::File
                                ? "ALTER TABLE download DROP COLUMN digest; "
                                  "ALTER TABLE series DROP COLUMN digest; PRAGMA user_version = 2"
                                : "ALTER TABLE download DROP COLUMN digest; "
                                  "ALTER TABLE series DROP COLUMN digest; "
                                  "UPDATE archive_meta SET value = '3' "
                                  "WHERE name = 'schema_version'"),
                  "");
        const CliRun verified = archive({"verify"});
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        EXPECT_NE(verified.out.find("no damage found"), std::string::npos) << verified.out;
        EXPECT_EQ(archive({"check", "12345-67"}).out, before);
        // A later import changes a stored verdict: the digests follow it.
        ASSERT_EQ(archive({"import", "b.log"}).status, 0);
        EXPECT_EQ(archive({"verify"}).status, 0);
        EXPECT_EQ(archive({"export", "12345-67", "-o", "out.csv"}).status, 0);
    }
}

// A period reads only the downloads that reach into it, and checks only those: damage in
// another month stops the whole series' export, not the period's, which is as before.
TEST(CliArchive, APeriodChecksTheDownloadsItReads) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "d.log", fx::logFile({}, {at(5, 0, 0), at(5, 0, 5)}));
    fx::writeFile(dir / "e.log", fx::logFile({}, {at(3, 0, 0), at(3, 0, 5)}));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log", "d.log", "e.log"}).status, 0);
        const std::vector<std::string> period{"export", "12345-67",   "--from", "2024-01-01",
                                              "--to",   "2024-01-02", "-o",     "-"};
        const CliRun sound = archive(period);
        ASSERT_EQ(sound.status, 0) << sound.err;
        const std::string d = "(SELECT id FROM download WHERE name = 'd.log')";
        ASSERT_EQ(onArchive(engine, *location,
                            engine == fx::Engine::File
                                ? "UPDATE record SET state = 1 WHERE download = " + d +
                                      " AND position = 1"
                                : "UPDATE record_block SET states = set_byte(states, 1, 1) "
                                  "WHERE download = " +
                                      d),
                  "");
        const CliRun again = archive(period);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, sound.out);
        const CliRun whole = archive({"export", "12345-67", "-o", "-"});
        EXPECT_EQ(whole.status, 1);
        EXPECT_NE(whole.err.find("(\"d.log\"): its records do not match their digest"),
                  std::string::npos)
            << whole.err;
        // Whether a download reaches into a period is its row's to say: every row is checked,
        // here one that now says it reaches into the period.
        ASSERT_EQ(
            onArchive(engine, *location,
                      "UPDATE download SET min_valid = min_valid - 2000 WHERE name = 'e.log'"),
            "");
        const CliRun reaching = archive(period);
        EXPECT_EQ(reaching.status, 1);
        EXPECT_NE(reaching.err.find("(\"e.log\"): its row does not match its digest"),
                  std::string::npos)
            << reaching.err;
    }
}

// An import finds its series by the identity its header gives: a damaged identity is said,
// rather than a second series of the same devices made beside the first.
TEST(CliArchive, AnImportOverADamagedSeriesIdentityIsRefused) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "d.log", fx::logFile({}, {at(2, 0, 0), at(2, 0, 5)}));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        ASSERT_EQ(onArchive(engine, *location,
                            engine == fx::Engine::File ? "UPDATE series SET identity = x'00'"
                                                       : "UPDATE series SET identity = '\\x00'"),
                  "");
        const CliRun r = archive({"import", "d.log"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("station 12345-67: its series' identity does not match its header"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(unixLines(archive({"stations"}).out).find("downloads: 1\n") != std::string::npos,
                  true);
    }
}
