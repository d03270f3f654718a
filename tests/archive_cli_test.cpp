#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/digest.h"
#include "archive/schema.h"
#include "clirun.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

// Day, hour and minute in January 2024: at(1, 0, 5) is 2024-01-01 00:05.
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
    // Stays only if the file can't be opened. Later failures replace it with SQLite's message, so
    // a failed comparison shows the reason.
    std::string value = "(no answer)";
    if (sqlite3_open_v2(platform::pathText(db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(q, 0);
            // SQL NULL comes back as a null pointer and becomes an empty string. The text is
            // copied here, since finalizing the statement frees it.
            value = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            value = sqlite3_errmsg(h);
        }
        // Finalized first: sqlite3_close refuses a connection that still has statements. Both
        // calls accept null, so failed steps need no branch of their own.
        sqlite3_finalize(q);
    }
    sqlite3_close(h);
    return value;
}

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

}  // namespace

TEST(CliArchive, ImportsListsChecksAndExportsAsTheJoin) {
    const fx::TempDir dir;
    writeStation(dir);
    const CliRun imported = archiveRun(dir, {"import", "c.log", "b.log", "a.log", "b.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(unixLines(imported.out),
              "imported \"c.log\" into 12345-67: 3 read, 3 new, 0 duplicates, 0 conflicts\n"
              "imported \"b.log\" into 12345-67: 2 read, 1 new, 1 duplicate, 0 conflicts\n"
              "imported \"a.log\" into 12345-67: 4 read, 2 new, 2 duplicates, 1 conflict\n"
              "\"b.log\" is already in the archive as \"b.log\" (12345-67): nothing added\n");

    const CliRun stations = archiveRun(dir, {"stations"});
    ASSERT_EQ(stations.status, 0) << stations.err;
    EXPECT_EQ(unixLines(stations.out),
              "station: 12345-67\nextension: \nrecords: 6\nfirst: 1.1.2024 0:00\n"
              "last: 1.1.2024 1:00\nseries: 1\nbase channel: pH (pH)\ndownloads: 3\n"
              "conflicts: 1\n\n");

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
    // Of the five records the period takes two: 23:55 on day 1, since the start belongs to it, and
    // 0:00 on day 2. Day 3 at 0:00 is the end itself and falls outside. The record made by
    // recordWithTime() can't be placed in time, so it is the one the warning counts.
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
    // One wrong command: its arguments, the exit status and a piece of the message on standard
    // error. In the rows below 2 goes with arguments that are wrong in themselves, 1 with a
    // command that fails on its files or the archive.
    struct Mistake {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The rows run in turn on one folder. "stations" must come before the import that creates the
    // archive; that import fails for missing.log but leaves a.log and scaled.log in, which gives
    // the station the two series the later rows need. The last row tries to export over the
    // download a.log.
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
    // The refused export must not have touched the download it named as its output.
    EXPECT_EQ(fx::readFile(dir / "a.log"),
              fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)}));
}

// --from and --to take a calendar date of 2000 to 2100, with or without a time, in digits
// only; anything else is a mistake naming the option, before any work.
TEST(CliArchive, PeriodDatesAreReadStrictly) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, {at(1, 0, 0), at(2, 0, 0)}));
    ASSERT_EQ(archiveRun(dir, {"import", "a.log"}).status, 0);
    struct Case {
        std::string option;
        std::string date;
        bool taken;
    };
    for (const Case& c : std::vector<Case>{
             {"--from", "2000-01-01", true},
             {"--from", "2024-01-02 00:00", true},
             {"--to", "2100-12-31 23:59", true},
             {"--to", "2024-02-29", true},
             {"--from", "9999-01-01", false},
             {"--to", "7000-01-01", false},
             {"--from", "1999-12-31", false},
             {"--to", "2101-01-01", false},
             {"--from", "2023-02-29", false},
             {"--from", "2024-+1-+1", false},
             {"--from", "2024-01-01 +0:+5", false},
             {"--from", " 2024-1-01", false},
             {"--to", "2024-01-01 24:00", false},
             {"--to", "2024-01-01T00:00", false},
             {"--from", "garbage", false},
         }) {
        SCOPED_TRACE(c.option + " " + c.date);
        for (const char* command : {"export", "check", "downloads"}) {
            std::vector<std::string> args = {command, "12345-67", c.option, c.date};
            if (std::string(command) == "export") {
                args.insert(args.end(), {"-o", "-"});
            }
            const CliRun r = archiveRun(dir, args);
            if (c.taken) {
                EXPECT_EQ(r.status, 0) << command << ": " << r.err;
            } else {
                EXPECT_EQ(r.status, 2) << command << ": " << r.out;
                EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("\"" + c.date + "\" is no date"), std::string::npos) << r.err;
                EXPECT_EQ(r.out, "") << command;
            }
        }
    }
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

// A download is kept under its file's name, however the file was named on the command
// line; the whole path is its origin.
TEST(CliArchive, ADownloadIsKeptUnderItsFilesName) {
    const fx::TempDir dir;
    writeStation(dir);
    fs::create_directory(dir / "usb");
    fs::rename(dir / "a.log", dir / "usb" / "a.log");
    const CliRun imported = archiveRun(dir, {"import", "usb/a.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("imported \"usb/a.log\" into"), std::string::npos) << imported.out;
    const CliRun listed = archiveRun(dir, {"downloads", "12345-67"});
    EXPECT_NE(unixLines(listed.out).find("file: a.log\n"), std::string::npos) << listed.out;
    EXPECT_EQ(ask(dir / "station.sqlite", "SELECT path FROM download"),
              platform::pathText(fs::canonical(dir / "usb" / "a.log")));
}

// libpq's "keyword = value" form is a server too: its password is never printed, and no
// file is made under its name.
TEST(CliArchive, ASettingsStringIsAServerNeverAFile) {
    const fx::TempDir dir;
    writeStation(dir);
    const std::string settings = "host=127.0.0.1 port=1 user=tech password=geheim dbname=none";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", "a.log"}, {"stations"}, {"downloads", "12345-67"}}) {
        const CliRun r = archiveAt(dir, settings, command);
        EXPECT_EQ(r.status, 1) << command.front();
        EXPECT_EQ(r.out.find("geheim"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("geheim"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\"host=127.0.0.1 port=1 user=tech dbname=none\""), std::string::npos)
            << r.err;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension(), ".log") << entry.path();
    }
}

// A server that asks for a password it was not given says where the password goes; once
// it is there, the same address works.
TEST(CliArchive, AServerThatAsksForAPasswordSaysWhereItGoes) {
    const fx::TempDir dir;
    const auto location = fx::freshArchive(dir, fx::Engine::Server);
    if (!location) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    std::string asked = *location;
    asked.replace(asked.find("quillognt@"), 9, "quillognt_pw");
    writeStation(dir);
    // The programs find the password file where the test says, on every system.
    const std::string passwordFile = platform::pathText(dir / "pgpass.conf");
#ifdef _WIN32
    _putenv_s("PGPASSWORD", "");
    _putenv_s("PGPASSFILE", passwordFile.c_str());
#else
    ::unsetenv("PGPASSWORD");
    ::setenv("PGPASSFILE", passwordFile.c_str(), 1);
#endif
    const std::string noPassword;
    const CliRun r = archiveAt(dir, asked, {"import", "a.log"}, noPassword);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"a.log\" not imported: Cannot open the archive \"" + asked +
                         "\": the server asks for a password: put it in " +
                         platform::os::serverPasswordFile() + " (or PGPASSWORD)"),
              std::string::npos)
        << r.err;
    fx::writeFile(dir / "pgpass.conf", "127.0.0.1:*:*:quillognt_pw:the-right-one\n");
    fs::permissions(dir / "pgpass.conf", fs::perms::owner_read | fs::perms::owner_write);
    const CliRun mended = archiveAt(dir, asked, {"import", "a.log"}, noPassword);
    EXPECT_EQ(mended.status, 0) << mended.err;
#ifdef _WIN32
    _putenv_s("PGPASSFILE", "");
#else
    ::unsetenv("PGPASSFILE");
#endif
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
    EXPECT_NE(newer.err.find("is an archive of a newer version (7) than this program reads (" +
                             std::to_string(archive::kSchemaVersion) + ")"),
              std::string::npos)
        << newer.err;
    EXPECT_EQ(fx::readFile(dir / "station.sqlite"), before);
}

// A backup into a folder that is not there makes it, as an output's folder is made; one
// that cannot be made or written (no such drive, a file in its way, a folder that may not
// be written) is said of the backup file, in the system's words.
TEST(CliArchive, ABackupIntoAFolderNotWritableOrMissingSaysWhy) {
    const fx::TempDir dir;
    writeStation(dir);
    ASSERT_EQ(archiveRun(dir, {"import", "a.log"}).status, 0);
    const CliRun made = archiveRun(dir, {"backup", "saved/2024/copy.sqlite"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ask(dir / "saved" / "2024" / "copy.sqlite", "SELECT records FROM series"), "4");

    struct Case {
        std::string target;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a.log/copy.sqlite", "a file of that name is in the way"},
    };
    if (const auto drive = fx::missingDrive()) {
        cases.push_back({*drive + ":\\Backup\\copy.sqlite", fx::missingDriveWords()});
    }
    if (!fx::kWindows && !fx::runningAsRoot()) {
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"locked/copy.sqlite", "Permission denied"});
    }
    for (const Case& c : cases) {
        const CliRun r = archiveRun(dir, {"backup", c.target});
        EXPECT_EQ(r.status, 1) << c.target;
        const std::string shownTarget = platform::pathText(platform::os::pathFromUtf8(c.target));
        EXPECT_NE(r.err.find("Cannot back up to \"" + shownTarget + "\": " + c.reason),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("unable to open database"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("station.sqlite"), std::string::npos) << r.err;
    }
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
            "imported \"c.log\" into 12345-67: 3 read, 2 new, 1 duplicate, 1 conflict\n"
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
    // The path is quoted for the shell. ASSERT_EQ leaves by a plain return, so it needs a void
    // function, and it ends this helper, not the calling test.
    const std::string cmd = "'" QUILLOGNT_GENLOG_BIN "' '" + platform::pathText(dir / name) + "' " +
                            records + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// A shell line in the test's folder, for programs that run beside each other.
int shell(const fx::TempDir& dir, const std::string& line) {
    // The parentheses keep the whole line behind cd. Without them "cd x && a & b" would put the cd
    // into the background with a and run b in the old folder.
    const std::string cmd = "cd '" + platform::pathText(dir.path()) + "' && (" + line + ")";
    return std::system(cmd.c_str());
}

const std::string kArchive = "'" QUILLOGNT_ARCHIVE_BIN "' --db station.sqlite";

std::string stationRecords(const fx::TempDir& dir) {
    // sum() over no rows is NULL; coalesce makes that 0.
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
        // The import runs in the background so that its process number can be kept and the kill
        // sent after the delay. wait holds the shell until the process is gone, before the archive
        // is read.
        shell(dir, kArchive + " import big.log >/dev/null 2>&1 & pid=$!; sleep " + delay +
                       "; kill -9 $pid; wait");
        const std::string records = stationRecords(dir);
        EXPECT_TRUE(records == "4" || records == "200004") << delay << " s: " << records;
        EXPECT_EQ(ask(dir / "station.sqlite", "PRAGMA integrity_check"), "ok") << delay;
        EXPECT_EQ(ask(dir / "station.sqlite", "SELECT count(*) FROM download"),
                  records == "4" ? "1" : "2");
        // This import finished before the kill. Another would find the download already there, so
        // longer delays would test nothing.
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
    // The leading line break ties the match to the start of a line. The text sought is 10
    // characters long, so at + 10 is the first digit, and stoll stops at the line's end.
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
        // The one that made the new file says so, and no other.
        EXPECT_EQ(fx::readFile(dir / "errors.txt"),
                  engine == fx::Engine::File
                      ? "quillognt-archive: created the archive \"" + *location + "\"\n"
                      : "");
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
    EXPECT_NE(err.find("\"big.log\" not imported: the connection to the archive server was lost "
                       "(Lost the archive server"),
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
    EXPECT_NE(imported.out.find("1 conflict\n"), std::string::npos) << imported.out;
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
    ASSERT_EQ(archiveAt(dir, anna, {"clock", "12345-67", "2024-01-02 00:00=30"}).status, 0);
    // The log book and the quality settings: the one that imports writes them, the one
    // that reads lists them.
    fx::writeFile(dir / "ph.toml", "[base.value]\nrange.fail = [0, 14]\n");
    ASSERT_EQ(archiveAt(dir, anna, {"qc", "12345-67", "ph.toml"}).status, 0);
    const CliRun noted = archiveAt(dir, anna,
                                   {"note", "12345-67", "--from", "2024-01-01 01:00", "--to",
                                    "2024-01-01 02:00", "--flag", "4", "--text", "cleaning"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    const std::string book = unixLines(archiveAt(dir, otto, {"notes", "12345-67"}).out);
    EXPECT_NE(book.find("by: " + importer + "_anna\n"), std::string::npos) << book;
    const std::string entry = book.substr(6, book.find('\n') - 6);
    EXPECT_NE(unixLines(archiveAt(dir, otto, {"qc", "12345-67"}).out).find("qc: ph.toml\n"),
              std::string::npos);
    // The settings and the flag entry judge the reader's check from now on.
    const std::string judged = archiveAt(dir, otto, {"check", "12345-67"}).out;
    EXPECT_NE(unixLines(judged).find("qc: ph.toml\n"), std::string::npos) << judged;
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"import", "c.log"},
          {"note", "12345-67", "--from", "2024-01-01 01:00", "--to", "2024-01-01 02:00", "--text",
           "x"},
          {"withdraw", entry, "--text", "x"},
          {"qc", "12345-67", "ph.toml"},
          {"qc", "12345-67", "--clear"},
          {"basis", "12345-67", "Europe/Berlin"},
          {"remove", "12345-67", "b.log"},
          {"remove", "12345-67", "--series", "1", "--all"},
          {"clock", "12345-67", "--remove", "2024-01-02 00:00"},
          {"clock", "12345-67", "--clear"}}) {
        const CliRun refused = archiveAt(dir, otto, change);
        EXPECT_EQ(refused.status, 1) << change.front();
        EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(archiveAt(dir, otto, {"check", "12345-67"}).out, judged);
    EXPECT_EQ(unixLines(archiveAt(dir, otto, {"notes", "12345-67"}).out), book);
    ASSERT_EQ(archiveAt(dir, anna, {"withdraw", entry, "--text", "wrong day"}).status, 0);

    // The one that imports takes out what it brought in, and the checks it set.
    const CliRun removed = archiveAt(dir, anna, {"remove", "12345-67", "early.log"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    ASSERT_EQ(archiveAt(dir, anna, {"clock", "12345-67", "--clear"}).status, 0);
    ASSERT_EQ(archiveAt(dir, otto, {"export", "12345-67", "-o", "series.csv"}).status, 0);
    ASSERT_EQ(
        run(dir, {"--join", "--time-basis", "UTC", "-o", "join.csv", "a.log", "b.log"}).status, 0);
    EXPECT_EQ(fx::readFile(dir / "series.csv"), fx::readFile(dir / "join.csv"));
    const std::string log = unixLines(archiveAt(dir, otto, {"downloads", "12345-67"}).out);
    EXPECT_NE(log.find("removed: "), std::string::npos) << log;
    EXPECT_NE(log.find("by: " + importer + "_anna\n"), std::string::npos) << log;
    const std::string stations = archiveAt(dir, otto, {"stations"}).out;
    EXPECT_NE(stations.find("clock cleared: 2024-01-02 00:00=30 (" + importer + "_anna, "),
              std::string::npos)
        << stations;
    ASSERT_EQ(archiveAt(dir, anna, {"remove", "12345-67", "--series", "1", "--all"}).status, 0);
    EXPECT_EQ(unixLines(archiveAt(dir, otto, {"stations"}).out),
              "The archive \"" + otto + "\" holds no station yet.\n");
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
    // The system's reason, not SQLite's "attempt to write a readonly database".
    EXPECT_NE(
        readOnly.err.find("Cannot write to the archive \"station.sqlite\": Permission denied"),
        std::string::npos)
        << readOnly.err;
    EXPECT_EQ(stationRecords(dir), "4");
}

#endif

// An archive this user may only read (the file, its folder or the whole medium read-only,
// or another user's) is read by every command that only reads, and left exactly as it
// was: no write-ahead log or shared-memory file beside it, owned by a reader, that would
// lock its owner out. An import into it says that it cannot write, and why.
#ifndef _WIN32
TEST(CliArchive, AnArchiveNotWritableIsReadAndLeftAsItWas) {
    struct Place {
        const char* name;
        bool seenByRoot;     // root's permissions ignore the mode bits
        std::string prefix;  // the shell's words before the program
        const char* reason;  // what an import then says, if it is refused
    };
    const std::string shelf = "shelf";
    const std::string readOnlyMount = "unshare -rm sh -c 'mount --bind " + shelf + " " + shelf +
                                      " && mount -o remount,ro,bind " + shelf + " " + shelf +
                                      " && exec env \"$0\" \"$@\"'";
    const std::vector<Place> places = {
        {"a read-only file", false, "", "Permission denied"},
        {"a read-only folder", false, "", "may not be written: Permission denied"},
        {"a read-only mount", true, readOnlyMount, "Read-only file system"},
        {"another user's archive", true, "setpriv --reuid=65534 --regid=65534 --clear-groups env",
         "Permission denied"},
    };
    std::vector<std::string> skipped;
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const fx::TempDir dir;
        writeStation(dir);
        fs::create_directory(dir / shelf);
        const std::string db = shelf + "/station.sqlite";
        ASSERT_EQ(archiveAt(dir, db, {"import", "a.log", "b.log"}).status, 0);
        const std::vector<std::vector<std::string>> reads = {
            {"stations"},
            {"downloads", "12345-67"},
            {"export", "12345-67", "-o", "-"},
            {"check", "12345-67"},
        };
        std::vector<std::string> before;
        for (const auto& command : reads) {
            before.push_back(archiveAt(dir, db, command).out);
        }
        const std::string bytes = fx::readFile(dir / db);

        const bool otherUser = place.prefix.rfind("setpriv", 0) == 0;
        if (otherUser || place.prefix.rfind("unshare", 0) == 0) {
            const CliRun probe =
                runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--version"}, place.prefix);
            if (probe.status != 0) {
                skipped.push_back(std::string(place.name) + " (cannot be made here: " + probe.err +
                                  ")");
                continue;
            }
        }
        if (!place.seenByRoot && fx::runningAsRoot()) {
            skipped.push_back(std::string(place.name) +
                              " (root writes whatever the permissions say: make "
                              "test-unprivileged)");
            continue;
        }
        if (std::string(place.name) == "a read-only file") {
            fs::permissions(dir / db, fs::perms::owner_read | fs::perms::group_read);
        } else if (std::string(place.name) == "a read-only folder") {
            fs::permissions(dir / shelf, fs::perms::owner_read | fs::perms::owner_exec);
        } else if (otherUser) {
            // Another user may make files in the folder, as in a shared one.
            fs::permissions(dir.path(), fs::perms::all);
            fs::permissions(dir / shelf, fs::perms::all);
        }
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const CliRun r = archiveAt(dir, db, reads[i], place.prefix);
            EXPECT_EQ(r.status, 0) << reads[i].front() << ": " << r.err;
            EXPECT_EQ(r.out, before[i]) << reads[i].front();
        }
        const CliRun backup = archiveAt(dir, db, {"backup", "copy.sqlite"}, place.prefix);
        EXPECT_EQ(backup.status, 0) << backup.err;
        EXPECT_EQ(ask(dir / "copy.sqlite", "SELECT records FROM series"), "4");
        const CliRun import = archiveAt(dir, db, {"import", "c.log"}, place.prefix);
        EXPECT_EQ(import.status, 1);
        EXPECT_NE(import.err.find("\"c.log\" not imported: this user may not write to the archive "
                                  "(Cannot write to the archive \"" +
                                  db + "\""),
                  std::string::npos)
            << import.err;
        EXPECT_NE(import.err.find(place.reason), std::string::npos) << import.err;

        fs::permissions(dir / shelf, fs::perms::owner_all);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir / shelf)) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"station.sqlite"});
        EXPECT_EQ(fx::readFile(dir / db), bytes);
        // The owner goes on importing.
        fs::permissions(dir / db, fs::perms::owner_read | fs::perms::owner_write);
        const CliRun owner = archiveAt(dir, db, {"import", "c.log"});
        EXPECT_EQ(owner.status, 0) << owner.err;
    }
    for (const std::string& s : skipped) {
        std::cout << "not tried: " << s << '\n';
    }
    if (skipped.size() == places.size()) {
        GTEST_SKIP() << "no case could be tried here";
    }
}
#endif

#ifndef _WIN32
// A disk that fills (a small file system of its own) fails each file that no longer fits
// with a line of its own that names it and says why; what fitted stays.
TEST(CliArchive, AFullDiskNamesEveryFileNotImported) {
    const fx::TempDir dir;
    writeStation(dir);
    for (const char* name : {"big1.log", "big2.log", "big3.log"}) {
        writeBig(dir, name, "60000");
    }
    fs::create_directory(dir / "small");
    const std::string smallDisk =
        "unshare -rm sh -c 'mount -t tmpfs -o size=640k tmpfs small && exec env \"$0\" \"$@\"'";
    const CliRun probe = runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--version"}, smallDisk);
    if (probe.status != 0) {
        GTEST_SKIP() << "no file system of its own can be mounted here: " << probe.err;
    }
    // The archive lives only as long as the mount: the same run lists it.
    const CliRun r = runProgram(
        "sh", dir,
        {"-c",
         "'" QUILLOGNT_ARCHIVE_BIN "' --db small/a.sqlite import a.log big1.log big2.log "
         "big3.log; echo status $?; '" QUILLOGNT_ARCHIVE_BIN "' --db small/a.sqlite stations"},
        smallDisk);
    EXPECT_NE(r.out.find("imported \"a.log\" into 12345-67"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("records: 4\n"), std::string::npos) << r.out;
    std::istringstream lines(r.err);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);) {
        said.push_back(line);
    }
    // The first import made the archive, and said so.
    ASSERT_FALSE(said.empty()) << r.err;
    EXPECT_EQ(said.front(), "quillognt-archive: created the archive \"small/a.sqlite\"");
    said.erase(said.begin());
    ASSERT_EQ(said.size(), 3u) << r.err;
    for (std::size_t i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i].rfind("quillognt-archive: \"big" + std::to_string(i + 1) +
                                    ".log\" not imported: the archive's disk is full (",
                                0),
                  0u)
            << said[i];
        EXPECT_NE(said[i].find("small/a.sqlite"), std::string::npos) << said[i];
    }
}
#endif

// On a server where the user may not create the archive's tables, the server's own reason
// is said for each file, not the aborted transaction that follows it.
TEST(CliArchive, AServerThatRefusesTheSchemaSaysWhy) {
    const fx::TempDir dir;
    const auto location = fx::freshArchive(dir, fx::Engine::Server);
    if (!location) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const std::string schema = location->substr(location->rfind("%3D") + 3);
    const std::string role = "guest_" + schema;
    ASSERT_EQ(fx::onServer(*location, "CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " +
                                          schema + " TO " + role),
              "");
    std::string guest = *location;
    guest.replace(guest.find("quillognt@"), 9, role);
    writeStation(dir);
    const CliRun r = archiveAt(dir, guest, {"import", "a.log", "b.log"});
    EXPECT_EQ(r.status, 1);
    for (const char* name : {"a.log", "b.log"}) {
        EXPECT_NE(r.err.find("\"" + std::string(name) + "\" not imported: "), std::string::npos)
            << r.err;
    }
    EXPECT_NE(r.err.find("permission denied for schema " + schema), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("current transaction is aborted"), std::string::npos) << r.err;
}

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
           "IF (SELECT value FROM archive_meta WHERE name = 'schema_version') <> '" +
           std::to_string(archive::kSchemaVersion) + "' THEN RAISE 'not the current version'; " +
           "END IF; END $$";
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
            EXPECT_EQ(ask(*location, "PRAGMA user_version"),
                      std::to_string(archive::kSchemaVersion));
        } else {
            EXPECT_EQ(fx::onServer(*location, recordsAreInBlocks(100)), "");
        }

        // Words that name no basis, or a check the basis cannot have, change nothing.
        for (const auto& [args, message] :
             std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{"basis", "12345-67", "Europe/Berln"}, "unknown time zone \"Europe/Berln\""},
                 {{"clock", "12345-67", "2025-10-27=90"}, "malformed clock check"},
                 {{"clock", "12345-67", check},
                  "a clock check needs a time basis other than local: set one first with "
                  "\"basis 12345-67 BASIS\""},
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
        EXPECT_TRUE(unixLines(r.err).starts_with(
            "quillognt-archive: the clock check \"2025-03-30 02:30=5\" names a time that "
            "Europe/Berlin skips\n"))
            << r.err;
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

// A database of the test server that takes encrypted connections only: the archive program
// imports into it with each of libpq's modes that ask for TLS (verify-full checks the
// certificate against the root it is given and the server's address against the
// certificate), as it does with libpq's default, which encrypts where the server can. A
// certificate that does not name the address is refused under verify-full, and a
// connection in the clear is refused in the server's own words.
TEST(CliArchive, AServerOfEncryptedConnectionsOnlyIsReachedWithTls) {
    const fx::TempDir dir;
    const auto plain = fx::freshArchive(dir, fx::Engine::Server);
    if (!plain) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const char* tls = std::getenv("QUILLOGNT_TEST_PG_TLS");
    const char* ca = std::getenv("QUILLOGNT_TEST_PG_CA");
    ASSERT_TRUE(tls && *tls && ca && *ca) << "tools/with-postgres gave no database of TLS only";
    // The root certificate's path as the program's system writes it, as a URI's value.
    std::string root;
    for (const unsigned char c : programPath(ca)) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            root += static_cast<char>(c);
        } else {
            constexpr const char* kHex = "0123456789ABCDEF";
            root += '%';
            root += kHex[c >> 4];
            root += kHex[c & 15];
        }
    }
    writeStation(dir);
    const std::string schema = plain->substr(plain->rfind("%3D") + 3) + "_tls";
    const std::string port = std::string(tls).substr(std::string(tls).rfind(':'));
    struct Case {
        std::string host;
        std::string params;
        bool reached;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "sslmode=require", true, ""},
        {"127.0.0.1", "sslmode=verify-ca&sslrootcert=" + root, true, ""},
        {"127.0.0.1", "sslmode=verify-full&sslrootcert=" + root, true, ""},
        {"127.0.0.1", "", true, ""},
        {"localhost", "sslmode=verify-full&sslrootcert=" + root, false,
         "does not match host name \"localhost\""},
        {"127.0.0.1", "sslmode=disable", false,
         "no pg_hba.conf entry for host \"127.0.0.1\", user \"quillognt\", database "
         "\"quillognt_tls\", no encryption"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string server = "postgresql://quillognt@" + c.host + port + "?";
        if (!c.params.empty()) {
            server += c.params + "&";
        }
        const std::string location =
            server + "options=-csearch_path%3D" + schema + "_" + std::to_string(i);
        if (c.reached) {
            ASSERT_EQ(fx::onServer(location, "CREATE SCHEMA " + schema + "_" + std::to_string(i)),
                      "")
                << location;
        }
        const CliRun imported = archiveAt(dir, location, {"import", "a.log"});
        const CliRun stations = archiveAt(dir, location, {"stations"});
        if (c.reached) {
            EXPECT_EQ(imported.status, 0) << location << ": " << imported.err;
            EXPECT_NE(unixLines(stations.out).find("station: 12345-67\nextension: \nrecords: 4\n"),
                      std::string::npos)
                << location << ": " << stations.out << stations.err;
        } else {
            EXPECT_EQ(imported.status, 1) << location;
            EXPECT_NE(imported.err.find(c.said), std::string::npos)
                << location << ": " << imported.err;
            EXPECT_EQ(stations.status, 1) << location;
        }
    }
}

// The archive's clock command checks a new clock check as --clock-off does, against the
// checks the series keeps, and warns where the checks then run the series' times back;
// its check and export warn alike.
TEST(CliArchive, ClockChecksAreCheckedAgainstTheSeries) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-11-01 00:00", 15, 4)));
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
        ASSERT_EQ(archive({"basis", "12345-67", "utc"}).status, 0);
        CliRun r = archive({"clock", "12345-67", "2025-11-01 00:45=3"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string stations = unixLines(archive({"stations"}).out);
        for (const auto& [check, message] : std::vector<std::pair<std::string, std::string>>{
                 {"2025-11-01 00:45=4",
                  "two clock checks at one time: \"2025-11-01 00:45=3\" "
                  "and \"2025-11-01 00:45=4\""},
                 {"2025-11-01 00:30=-604800.5",
                  "the clock check \"2025-11-01 00:30=-604800.5\" is more than a week off"},
             }) {
            r = archive({"clock", "12345-67", check});
            EXPECT_EQ(r.status, 2) << check;
            EXPECT_TRUE(unixLines(r.err).starts_with("quillognt-archive: " + message)) << r.err;
        }
        EXPECT_EQ(unixLines(archive({"stations"}).out), stations);
        EXPECT_NE(stations.find("basis: UTC\nclock: 2025-11-01 00:45=3\n"), std::string::npos)
            << stations;

        const std::string warning =
            "quillognt-archive: warning: the clock checks make the UTC times run back at record "
            "2 (1.11.2025 0:15), between the series' first record and the check "
            "\"2025-11-01 00:15=3600\"\n";
        r = archive({"clock", "12345-67", "2025-11-01 00:15=3600"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.err), warning);
        r = archive({"check", "12345-67"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.err), warning);
        EXPECT_NE(unixLines(r.out).find("corrected back: 1.11.2025 0:00 -> 1.11.2025 0:15\n"),
                  std::string::npos)
            << r.out;
        r = archive({"export", "12345-67", "-o", "a.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(unixLines(r.err).starts_with(warning)) << r.err;

        // A check years before the series is kept, and said to lie far from it.
        r = archive({"clock", "12345-67", "2019-06-01 12:00=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(unixLines(r.err).find("quillognt-archive: warning: the clock check "
                                        "\"2019-06-01 12:00=1\" lies more than the series' "
                                        "length before its first record (1.11.2025 0:00)\n"),
                  std::string::npos)
            << r.err;
    }
}

// A file that is no logger file, or holds no records, is refused with a line naming it;
// the command's other files go in. A serial number's control characters are shown
// escaped, on one line, and name the station as typed.
TEST(CliArchive, WhatIsNoLoggerFileStaysOutAndSerialsStayOnOneLine) {
    const fx::TempDir dir;
    const std::string text =
        "Hello, this is a text file and not what the logger writes at all; it is only long "
        "enough to hold a header and a few records of twenty-one bytes each.\n";
    const std::string readme =
        "# QuilLogNT\n\nQuilLogNT converts the binary .log files of a "
        "water-analysis logger into tables, charts and reports.\n";
    fx::writeFile(dir / "text.log", text);
    fx::writeFile(dir / "README.md", readme);
    fx::writeFile(dir / "empty.log", fx::logFile({}, {}));
    fx::writeFile(dir / "good.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5)}));
    fx::writeFile(dir / "broken.log", fx::logFile({.baseNr = "12\n45-67"}, {at(1, 0, 0)}));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        const CliRun r =
            archive({"import", "text.log", "good.log", "README.md", "empty.log", "broken.log"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(
            unixLines(r.err),
            (engine == fx::Engine::File
                 ? "quillognt-archive: created the archive \"" + *location + "\"\n"
                 : std::string()) +
                "quillognt-archive: \"text.log\" not imported: it does not look like a logger "
                "file (4 of 4 records have no valid date and time)\n"
                "quillognt-archive: \"README.md\" not imported: it does not look like a "
                "logger file (2 of 2 records have no valid date and time)\n"
                "quillognt-archive: \"empty.log\" not imported: it holds no records\n");
        EXPECT_EQ(unixLines(r.out),
                  "imported \"good.log\" into 12345-67: 2 read, 2 new, 0 duplicates, 0 conflicts\n"
                  "imported \"broken.log\" into 12\\x0a45-67: 1 read, 1 new, 0 duplicates, 0 "
                  "conflicts\n");
        const CliRun stations = archive({"stations"});
        EXPECT_EQ(stations.status, 0) << stations.err;
        EXPECT_NE(unixLines(stations.out).find("station: 12\\x0a45-67\n"), std::string::npos)
            << stations.out;
        EXPECT_EQ(stations.out.find("Hello"), std::string::npos) << stations.out;
        EXPECT_EQ(stations.out.find("QuilLogNT"), std::string::npos) << stations.out;
        for (const std::string command : {"downloads", "check", "verify"}) {
            const CliRun shown = archive({command, "12\\x0a45-67"});
            EXPECT_EQ(shown.status, 0) << command << ": " << shown.err;
        }
        const CliRun missing = archive({"check", "1\n2"});
        EXPECT_NE(missing.err.find("holds no station \"1\\x0a2\""), std::string::npos)
            << missing.err;
        // Damage is said of the station as every listing shows it.
        ASSERT_EQ(onArchive(engine, *location,
                            "UPDATE series SET records = records + 1 WHERE station <> '12345-67'"),
                  "");
        const CliRun damaged = archive({"check", "12\\x0a45-67"});
        EXPECT_EQ(damaged.status, 1);
        EXPECT_NE(damaged.err.find("is damaged: station 12\\x0a45-67: "), std::string::npos)
            << damaged.err;
    }
}

namespace {

// Six downloads of one station whose verdicts depend on each other: b repeats a, c
// conflicts with a, early comes before a in join order and turns a's start into a
// duplicate and a conflict, t and u share records without a valid time.
void writeTangledStation(const fx::TempDir& dir) {
    writeStation(dir);
    fx::Rec own = at(1, 0, 0);
    own.baseValue = 333;
    fx::writeFile(dir / "early.log",
                  fx::logFile({}, {fx::recordOn("2023-12-31 23:55"), own, at(1, 0, 5)}));
    const fx::Rec timeless = fx::recordWithTime(0x00, 0x13, 0x24, 0, 0);
    fx::writeFile(dir / "t.log", fx::logFile({}, {at(1, 2, 0), timeless, at(1, 2, 5)}));
    fx::Rec other = timeless;
    other.baseValue = 5;
    fx::writeFile(dir / "u.log", fx::logFile({}, {at(1, 2, 5), timeless, other, at(1, 2, 10)}));
}

const std::vector<std::string> kTangled = {"c.log", "a.log",     "t.log",
                                           "b.log", "early.log", "u.log"};

}  // namespace

// A download taken out leaves exactly the join of the others, whatever it was to them: a
// series of the others' verdicts settled again, its removal kept in the import log with who
// and when. Exports then protect the others' files and no longer its own; it can come back.
TEST(CliArchive, ARemovedDownloadLeavesTheJoinOfTheOthers) {
    const fx::TempDir dir;
    writeTangledStation(dir);
    for (const fx::Engine engine : fx::kEngines) {
        SCOPED_TRACE(fx::engineName(engine));
        for (const std::string& gone : kTangled) {
            SCOPED_TRACE("removing " + gone);
            const auto location = fx::freshArchive(dir, engine);
            if (!location) {
                break;
            }
            const auto archive = [&](std::vector<std::string> args) {
                return archiveAt(dir, *location, std::move(args));
            };
            std::vector<std::string> import = {"import"};
            import.insert(import.end(), kTangled.begin(), kTangled.end());
            const CliRun imported = archive(import);
            ASSERT_EQ(imported.status, 0) << imported.err;
            std::vector<std::string> others;
            for (const std::string& name : kTangled) {
                if (name != gone) {
                    others.push_back(name);
                }
            }
            // By its number for one of them, as `downloads` shows it.
            std::string named = gone;
            if (gone == "a.log") {
                const std::string log = unixLines(archive({"downloads", "12345-67"}).out);
                const std::size_t file = log.find("file: a.log\ndownload: ");
                ASSERT_NE(file, std::string::npos) << log;
                const std::size_t number = file + std::string("file: a.log\ndownload: ").size();
                named = log.substr(number, log.find('\n', number) - number);
            }
            const CliRun removed = archive({"remove", "12345-67", named});
            ASSERT_EQ(removed.status, 0) << removed.err;
            EXPECT_TRUE(unixLines(removed.out).starts_with("removed \"" + gone + "\" (download "))
                << removed.out;

            std::vector<std::string> join = {"--join", "--check"};
            join.insert(join.end(), others.begin(), others.end());
            EXPECT_EQ(archive({"check", "12345-67"}).out, run(dir, join).out);
            ASSERT_EQ(archive({"export", "12345-67", "-o", "series.csv"}).status, 0);
            join = {"--join", "-o", "join.csv"};
            join.insert(join.end(), others.begin(), others.end());
            ASSERT_EQ(run(dir, join).status, 0);
            EXPECT_EQ(fx::readFile(dir / "series.csv"), fx::readFile(dir / "join.csv"));

            // Back again, it is as if it had never left.
            const CliRun again = archive({"import", gone});
            ASSERT_EQ(again.status, 0) << again.err;
            EXPECT_TRUE(unixLines(again.out).starts_with("imported \"" + gone + "\"")) << again.out;
            join = {"--join", "-o", "join.csv"};
            join.insert(join.end(), kTangled.begin(), kTangled.end());
            ASSERT_EQ(run(dir, join).status, 0);
            ASSERT_EQ(archive({"export", "12345-67", "-o", "series.csv"}).status, 0);
            EXPECT_EQ(fx::readFile(dir / "series.csv"), fx::readFile(dir / "join.csv"));
        }

        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log"}).status, 0);
        const CliRun missing = archive({"remove", "12345-67", "x.log"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(unixLines(missing.err)
                      .find("holds no download \"x.log\"; its downloads:\n  1: a.log\n  "
                            "2: b.log\n  3: c.log"),
                  std::string::npos)
            << missing.err;
        const CliRun removed = archive({"remove", "12345-67", "c.log"});
        ASSERT_EQ(removed.status, 0) << removed.err;
        EXPECT_EQ(unixLines(removed.out),
                  "removed \"c.log\" (download 3) from 12345-67: 2 records fewer, 1 conflict "
                  "fewer\n");
        // The import log keeps it, with who and when.
        const std::string user =
            engine == fx::Engine::File ? platform::os::userName() : std::string("quillognt");
        const std::string log = unixLines(archive({"downloads", "12345-67"}).out);
        const std::size_t entry = log.find("removed: ");
        ASSERT_NE(entry, std::string::npos) << log;
        EXPECT_NE(log.find("\nby: " + user +
                               "\nfile: c.log\ndownload: 3\n"
                               "period: 1.1.2024 0:10 to 1.1.2024 1:00\n",
                           entry),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("records: 3\nseries records: -2\nseries conflicts: -1\n", entry),
                  std::string::npos)
            << log;
        EXPECT_EQ(archive({"remove", "12345-67", "c.log"}).status, 1) << "only once";
        // The others' files stay protected, the removed one's is not.
        const std::string aBytes = fx::readFile(dir / "a.log");
        const CliRun over = archive({"export", "12345-67", "-o", "a.log"});
        EXPECT_EQ(over.status, 1);
        EXPECT_EQ(fx::readFile(dir / "a.log"), aBytes);
        EXPECT_EQ(archive({"export", "12345-67", "-o", "c.log"}).status, 0);
        writeStation(dir);
        // A download imported after the last one removed gets a number of its own.
        fx::writeFile(dir / "d.log", fx::logFile({}, {at(2, 0, 0)}));
        ASSERT_EQ(archive({"import", "d.log"}).status, 0);
        EXPECT_NE(
            unixLines(archive({"downloads", "12345-67"}).out).find("file: d.log\ndownload: 4\n"),
            std::string::npos);
    }
}

// A whole series goes after the command has said what it holds; the station's other series
// stays.
TEST(CliArchive, AWholeSeriesIsRemovedAfterSayingWhatItHolds) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "scaled.log", fx::logFile({.baseScale = 1}, {at(2, 0, 0)}));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log", "b.log", "scaled.log"}).status, 0);
        ASSERT_EQ(archive({"basis", "12345-67", "--series", "1", "UTC"}).status, 0);
        ASSERT_EQ(archive({"clock", "12345-67", "--series", "1", "2024-01-01 00:05=3"}).status, 0);
        for (const auto& [args, says] :
             std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{"remove", "12345-67", "--all"}, "--all requires --series"},
                 {{"remove", "12345-67", "a.log", "--series", "1", "--all"}, "excludes"},
                 {{"remove", "12345-67"}, "give DOWNLOAD, or --series N --all"},
             }) {
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 2) << says;
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        }
        const CliRun removed = archive({"remove", "12345-67", "--series", "1", "--all"});
        ASSERT_EQ(removed.status, 0) << removed.err;
        EXPECT_EQ(unixLines(removed.out),
                  "removing the whole series:\nstation: 12345-67\nextension: \nrecords: 4\n"
                  "first: 1.1.2024 0:00\nlast: 1.1.2024 0:15\nseries: 1\n"
                  "base channel: pH (pH)\ndownloads: 2\nconflicts: 0\nbasis: UTC\n"
                  "clock: 2024-01-01 00:05=3\n"
                  "removed series 1 of 12345-67: 2 downloads, 4 records\n");
        const std::string stations = unixLines(archive({"stations"}).out);
        EXPECT_TRUE(stations.starts_with("station: 12345-67\nextension: \nrecords: 1\n"))
            << stations;
        EXPECT_EQ(stations.find("basis:"), std::string::npos) << stations;
        // Its downloads can come back, in the logger's own times again; the series counts
        // from its first download that is there.
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        EXPECT_EQ(archive({"check", "12345-67", "--series", "2"}).out,
                  run(dir, {"--join", "--check", "a.log"}).out);
    }
}

// A clock check given by mistake is taken out again, one by its time or all at once, each
// kept in the series' history with who and when; without checks the series can go back to
// the logger's own times.
TEST(CliArchive, ClockChecksAreTakenBackAndTheHistoryKeepsIt) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 5, 12)));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        const std::string user =
            engine == fx::Engine::File ? platform::os::userName() : std::string("quillognt");
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        const std::string local = archive({"export", "12345-67", "-o", "-"}).out;
        ASSERT_EQ(archive({"basis", "12345-67", "UTC+01:00"}).status, 0);
        for (const std::string check : {"2024-01-01 00:10=30", "2024-01-01 00:40=90"}) {
            ASSERT_EQ(archive({"clock", "12345-67", check}).status, 0);
        }

        struct Mistake {
            std::vector<std::string> args;
            int status;
            std::string says;
        };
        for (const Mistake& m : std::vector<Mistake>{
                 {{"basis", "12345-67", "local"},
                  2,
                  "the series of 12345-67 has clock checks, which need a basis other than "
                  "local: take them out first with \"clock 12345-67 --clear\""},
                 {{"clock", "12345-67", "--remove", "2024-01-01 00:15"},
                  1,
                  "has no clock check at 2024-01-01 00:15; its checks: 2024-01-01 00:10=30, "
                  "2024-01-01 00:40=90"},
                 {{"clock", "12345-67", "--remove", "2024-13-01 00:15"}, 2, "2024-13-01"},
                 {{"clock", "12345-67", "2024-01-01 00:20=5", "--clear"}, 2, "excludes"},
                 {{"clock", "12345-67", "--remove", "2024-01-01 00:10", "--clear"}, 2, "excludes"},
                 {{"clock", "12345-67"}, 2, "give WHEN=SECONDS, --remove WHEN or --clear"},
             }) {
            const CliRun r = archive(m.args);
            EXPECT_EQ(r.status, m.status) << m.says << ": " << r.err;
            EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
        }

        CliRun r = archive({"clock", "12345-67", "--remove", "2024-01-01 00:10"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.out), "clock of 12345-67 removed: 2024-01-01 00:10=30\n");
        // Every output now reads the series with the one check left.
        EXPECT_EQ(archive({"export", "12345-67", "-o", "-"}).out,
                  run(dir, {"--time-basis", "UTC+01:00", "--clock-off", "2024-01-01 00:40=90", "-o",
                            "-", "a.log"})
                      .out);
        std::string stations = unixLines(archive({"stations"}).out);
        EXPECT_NE(stations.find("basis: UTC+01:00\nclock: 2024-01-01 00:40=90\n"
                                "clock removed: 2024-01-01 00:10=30 (" +
                                user + ", "),
                  std::string::npos)
            << stations;

        r = archive({"clock", "12345-67", "--clear"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unixLines(r.out), "clock checks of 12345-67 cleared: 1 check\n");
        r = archive({"basis", "12345-67", "local"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(archive({"export", "12345-67", "-o", "-"}).out, local);
        stations = unixLines(archive({"stations"}).out);
        EXPECT_EQ(stations.find("\nclock: "), std::string::npos) << stations;
        EXPECT_EQ(stations.find("basis:"), std::string::npos) << stations;
        const std::size_t removedLine = stations.find("clock removed: 2024-01-01 00:10=30 (");
        const std::size_t clearedLine = stations.find("clock cleared: 2024-01-01 00:40=90 (");
        ASSERT_NE(removedLine, std::string::npos) << stations;
        ASSERT_NE(clearedLine, std::string::npos) << stations;
        EXPECT_LT(removedLine, clearedLine);
        // "(user, YYYY-MM-DDTHH:MM:SSZ)"
        const std::size_t when = stations.find(", ", clearedLine) + 2;
        EXPECT_EQ(stations.substr(clearedLine, when - clearedLine),
                  "clock cleared: 2024-01-01 00:40=90 (" + user + ", ");
        EXPECT_EQ(stations.substr(when + 19, 3), "Z)\n") << stations;
    }
}

// An archive of the version before removals (SQLite 2, a server 3) is brought up to date on
// first use: its import log keeps every entry, now with each download's number and period,
// and a download can then be taken out and come back.
TEST(CliArchive, AnArchiveOfBeforeRemovalsIsBroughtUpToDate) {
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
        ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log", "b.log"}).status, 0);
        const std::string log = archive({"downloads", "12345-67"}).out;
        const std::string stations = archive({"stations"}).out;
        // Back to the import log of before, with its key to the download, and no history.
        const std::string oldLog =
            "CREATE TABLE old_log AS SELECT id, series, download, name, size, sha256, "
            "imported_at, read, added, duplicates, conflicts, same_as FROM import_log; "
            "DROP TABLE import_log; DROP TABLE clock_history; ";
        if (engine == fx::Engine::File) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(location->c_str(), &h), SQLITE_OK);
            EXPECT_EQ(
                sqlite3_exec(
                    h,
                    (oldLog + "CREATE TABLE import_log (id INTEGER PRIMARY KEY, series INTEGER "
                              "NOT NULL REFERENCES series(id), download INTEGER NOT NULL "
                              "REFERENCES download(id), name TEXT NOT NULL, size INTEGER NOT "
                              "NULL, sha256 TEXT NOT NULL, imported_at TEXT NOT NULL, read "
                              "INTEGER NOT NULL, added INTEGER NOT NULL, duplicates INTEGER NOT "
                              "NULL, conflicts INTEGER NOT NULL, same_as TEXT); "
                              "INSERT INTO import_log SELECT * FROM old_log; DROP TABLE old_log; "
                              "CREATE INDEX import_log_by_series ON import_log(series, id); "
                              "PRAGMA user_version = 2")
                        .c_str(),
                    nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(h);
        } else {
            EXPECT_EQ(fx::onServer(*location,
                                   "ALTER TABLE import_log DROP COLUMN action, DROP COLUMN "
                                   "by_user, DROP COLUMN min_valid, DROP COLUMN max_valid, "
                                   "ADD CONSTRAINT import_log_download_fkey FOREIGN KEY "
                                   "(download) REFERENCES download(id); DROP TABLE "
                                   "clock_history; UPDATE archive_meta SET value = '3' WHERE "
                                   "name = 'schema_version'"),
                      "");
        }
        EXPECT_EQ(archive({"stations"}).out, stations);
        EXPECT_EQ(archive({"downloads", "12345-67"}).out, log);
        if (engine == fx::Engine::File) {
            EXPECT_EQ(ask(*location, "PRAGMA user_version"),
                      std::to_string(archive::kSchemaVersion));
            EXPECT_EQ(ask(*location,
                          "SELECT count(*) FROM pragma_foreign_key_list('import_log') "
                          "WHERE \"table\" = 'download'"),
                      "0");
        } else {
            EXPECT_EQ(fx::onServer(*location,
                                   "DO $$ BEGIN IF EXISTS (SELECT FROM pg_constraint WHERE "
                                   "conrelid = 'import_log'::regclass AND contype = 'f' AND "
                                   "conname LIKE '%download%') THEN RAISE 'the key is left'; "
                                   "END IF; IF (SELECT value FROM archive_meta WHERE name = "
                                   "'schema_version') <> '" +
                                       std::to_string(archive::kSchemaVersion) +
                                       "' THEN RAISE 'not the current version'; END IF; END $$"),
                      "");
        }
        const CliRun removed = archive({"remove", "12345-67", "b.log"});
        ASSERT_EQ(removed.status, 0) << removed.err;
        ASSERT_EQ(archive({"clock", "12345-67", "--clear"}).status, 0);
        EXPECT_EQ(archive({"check", "12345-67"}).out,
                  run(dir, {"--join", "--check", "a.log", "c.log"}).out);
        ASSERT_EQ(archive({"import", "b.log"}).status, 0);
        EXPECT_EQ(archive({"check", "12345-67"}).out,
                  run(dir, {"--join", "--check", "a.log", "b.log", "c.log"}).out);
    }
}

// A new archive is said; a mistyped folder, or a folder given as the archive, is an error
// that makes nothing, except for the user's own data folder, which the first import makes.
// An output is refused over the archive and over the files SQLite keeps beside it.
TEST(CliArchive, NewArchivesAreSaidAndMistypedPlacesRefused) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the data folder is set from a POSIX shell";
    }
    const fx::TempDir dir;
    writeStation(dir);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string db;  // empty: the default location
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string data = platform::pathText(dir / "data");
    const std::string home = data + "/quillognt/archive.sqlite";
    for (const Case& c : std::vector<Case>{
             {"new.sqlite", {"import", "a.log"}, 0, "created the archive \"new.sqlite\"\n"},
             {"new.sqlite", {"import", "b.log"}, 0, ""},
             {"", {"import", "a.log"}, 0, "created the archive \"" + home + "\"\n"},
             {"nonexist/x.sqlite",
              {"import", "a.log"},
              1,
              "Cannot create the archive \"nonexist/x.sqlite\": there is no folder \"nonexist\""},
             {"folder", {"import", "a.log"}, 1, "\"folder\" is a folder, not an archive"},
             {"folder", {"stations"}, 1, "\"folder\" is a folder, not an archive"},
             {"new.sqlite",
              {"export", "12345-67", "-o", "new.sqlite"},
              1,
              "Cannot write \"new.sqlite\": it is the archive itself"},
             {"new.sqlite",
              {"export", "12345-67", "-o", "new.sqlite-wal"},
              1,
              "Cannot write \"new.sqlite-wal\": it is a file of the archive \"new.sqlite\""},
             {"new.sqlite",
              {"export", "12345-67", "-o", "./new.sqlite-shm"},
              1,
              "it is a file of the archive \"new.sqlite\""},
             {"new.sqlite",
              {"export", "12345-67", "-o", "folder/../new.sqlite-journal"},
              1,
              "it is a file of the archive \"new.sqlite\""},
             {"new.sqlite", {"backup", "new.sqlite-wal"}, 1, "it is a file of the archive"},
         }) {
        SCOPED_TRACE((c.db.empty() ? std::string("default") : c.db) + " " + c.args.front());
        std::vector<std::string> args = c.args;
        if (!c.db.empty()) {
            args.insert(args.begin(), {"--db", c.db});
        }
        const CliRun r = runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args,
                                    "env -u QUILLOGNT_ARCHIVE XDG_DATA_HOME=" + quote(data));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "nonexist"));
    EXPECT_TRUE(fs::exists(home));
    for (const char* beside : {"new.sqlite-wal", "new.sqlite-shm", "new.sqlite-journal"}) {
        // SQLite's own files are SQLite's: none of them is an export.
        if (fs::exists(dir / beside)) {
            EXPECT_EQ(fx::readFile(dir / beside).find("Date"), std::string::npos) << beside;
        }
    }
    EXPECT_EQ(ask(dir / "new.sqlite", "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ask(dir / "new.sqlite", "SELECT count(*) FROM download"), "2");

    // A copy into a new file makes it as an import does.
    const CliRun copied = archiveAt(dir, "new.sqlite", {"copy", "--to", "copy.sqlite"});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(unixLines(copied.err), "quillognt-archive: created the archive \"copy.sqlite\"\n");
    EXPECT_EQ(archiveAt(dir, "new.sqlite", {"copy", "--to", "nonexist/copy.sqlite"}).status, 1);

    // An empty archive says so.
    const CliRun empty = archiveAt(dir, "empty.sqlite", {"import", "missing.log"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(unixLines(archiveAt(dir, "empty.sqlite", {"stations"}).out),
              "The archive \"empty.sqlite\" holds no station yet.\n");
}

// `downloads` shows each download's number and period and lists those that reach into
// --from/--to; `stations` and the list of a station's series tell two series of one serial
// number apart by their devices' channels and units.
TEST(CliArchive, DownloadsAndStationsSayEnough) {
    const fx::TempDir dir;
    fx::writeFile(dir / "jan.log", fx::logFile({}, {at(1, 0, 0), at(3, 23, 55)}));
    fx::writeFile(dir / "feb.log", fx::logFile({}, {at(4, 0, 0), at(6, 12, 0)}));
    fx::writeFile(
        dir / "redox.log",
        fx::logFile({.extNr = "EXT-9", .baseType = 0x34, .extType = 0x32}, {at(1, 0, 0)}));
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "jan.log", "feb.log", "redox.log"}).status, 0);
        const auto filesOf = [&](std::vector<std::string> period) {
            std::vector<std::string> args = {"downloads", "12345-67", "--series", "1"};
            args.insert(args.end(), period.begin(), period.end());
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 0) << r.err;
            std::string files;
            const std::string out = unixLines(r.out);
            for (std::size_t at = out.find("file: "); at != std::string::npos;
                 at = out.find("file: ", at + 1)) {
                files += out.substr(at + 6, out.find('\n', at) - at - 6) + " ";
            }
            return files;
        };
        struct Case {
            std::vector<std::string> period;
            std::string files;
        };
        for (const Case& c : std::vector<Case>{
                 {{}, "jan.log feb.log "},
                 {{"--from", "2024-01-03 23:55"}, "jan.log feb.log "},
                 {{"--from", "2024-01-04"}, "feb.log "},
                 {{"--to", "2024-01-04"}, "jan.log "},
                 {{"--to", "2024-01-04 00:01"}, "jan.log feb.log "},
                 {{"--from", "2024-01-02", "--to", "2024-01-03"}, "jan.log "},
                 {{"--from", "2024-02-01"}, ""},
             }) {
            EXPECT_EQ(filesOf(c.period), c.files) << c.period.size();
        }
        const std::string log = unixLines(archive({"downloads", "12345-67", "--series", "1"}).out);
        EXPECT_NE(log.find("file: jan.log\ndownload: 1\nperiod: 1.1.2024 0:00 to 3.1.2024 23:55\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(unixLines(archive({"downloads", "12345-67", "--series", "1", "-c", "iso"}).out)
                      .find("period: 2024-1-1 0:00 to 2024-1-3 23:55\n"),
                  std::string::npos);

        const std::string stations = unixLines(archive({"stations"}).out);
        EXPECT_NE(stations.find("series: 1\nbase channel: pH (pH)\ndownloads: 2\n"),
                  std::string::npos)
            << stations;
        EXPECT_NE(stations.find("extension: EXT-9\nrecords: 1\nfirst: 1.1.2024 0:00\n"
                                "last: 1.1.2024 0:00\nseries: 2\nbase channel: Redox (mV)\n"
                                "extension channel: Conductance\ndownloads: 1\n"),
                  std::string::npos)
            << stations;
        const CliRun one = archive({"export", "12345-67", "--series", "2", "-o", "-"});
        EXPECT_NE(
            unixLines(one.err).find("exported 12345-67: 1 record from 1 download, 0 conflicts\n"),
            std::string::npos)
            << one.err;
        const CliRun pick = archive({"check", "12345-67"});
        EXPECT_EQ(pick.status, 1);
        EXPECT_NE(
            unixLines(pick.err).find("\n  --series 1: base pH (pH), extension none, 2 downloads\n"
                                     "  --series 2: base Redox (mV), extension EXT-9 Conductance, "
                                     "1 download"),
            std::string::npos)
            << pick.err;
    }
}

#ifndef _WIN32
// The guide's pandas example runs as printed and reads exactly one station's period, in
// series order, with the columns it names.
TEST(CliArchive, TheGuidesPandasExampleReadsOneStationsPeriod) {
    if (!kPosixShell || std::system("/usr/bin/python3 -c 'import pandas' 2>/dev/null") != 0) {
        GTEST_SKIP() << "no pandas (tools/install-deps installs it)";
    }
    const fx::TempDir dir;
    // February to April every twelve hours, March again in a second download, which adds
    // nothing, and another station in March.
    fx::writeFile(dir / "all.log", fx::logFile({}, fx::recordsEvery("2024-02-20 00:00", 720, 100)));
    fx::writeFile(dir / "march.log",
                  fx::logFile({}, fx::recordsEvery("2024-03-01 00:00", 720, 62)));
    fx::writeFile(dir / "other.log", fx::logFile({.baseNr = "99999-99"},
                                                 fx::recordsEvery("2024-03-01 00:00", 60, 10)));
    ASSERT_EQ(archiveRun(dir, {"import", "march.log", "all.log", "other.log"}).status, 0);

    const std::string guide = fx::readFile(QUILLOGNT_SOURCE_DIR "/docs/archive.md");
    const std::size_t from = guide.find("```python\n");
    ASSERT_NE(from, std::string::npos);
    std::string script = guide.substr(from + 10, guide.find("```", from + 10) - from - 10);
    const std::size_t name = script.find("\"archive.sqlite\"");
    ASSERT_NE(name, std::string::npos) << script;
    script.replace(name, 16, "\"station.sqlite\"");
    script += "print(list(march.columns))\nprint(march.to_csv(index=False), end='')\n";
    fx::writeFile(dir / "example.py", script);
    ASSERT_EQ(shell(dir, "/usr/bin/python3 example.py >out.txt 2>err.txt"), 0)
        << fx::readFile(dir / "err.txt");

    std::string expected = "['time', 'base_reading', 'base_unit']\ntime,base_reading,base_unit\n";
    for (int day = 1; day <= 31; ++day) {
        for (const char* hour : {"00", "12"}) {
            expected += "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " " +
                        hour + ":00:00,0.01,pH\n";
        }
    }
    EXPECT_EQ(fx::readFile(dir / "out.txt"), expected);
}
#endif

namespace {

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
         kFirst + " AND position = 3; PRAGMA user_version = 3",
     "UPDATE record_block SET records = set_byte(records, 3 * 21 + 9, 127) "
     "WHERE download = " +
         kFirst +
         "; UPDATE archive_meta SET value = '4' "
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
                // Said once, from the archive on: "the archive \"…\" is damaged: …".
                EXPECT_TRUE(r.err.starts_with(args[0] == "import"
                                                  ? "quillognt-archive: \"d.log\" not imported: "
                                                    "the archive \""
                                                  : "quillognt-archive: the archive \""))
                    << args[0] << ": " << r.err;
                EXPECT_NE(r.err.find(d.says), std::string::npos) << args[0] << ": " << r.err;
                // Said once, the archive first: not the statement quoted as a file's name.
                EXPECT_EQ(r.err.find(damaged, r.err.find(damaged) + 1), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find("\"is damaged"), std::string::npos) << r.err;
                if (args[0] != "import") {
                    EXPECT_TRUE(r.err.starts_with("quillognt-archive: the archive \"")) << r.err;
                }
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
                                  "ALTER TABLE series DROP COLUMN digest; PRAGMA user_version = 3"
                                : "ALTER TABLE download DROP COLUMN digest; "
                                  "ALTER TABLE series DROP COLUMN digest; "
                                  "UPDATE archive_meta SET value = '4' "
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

// The series keeps the header of its first download only: once that download is removed,
// the next one's bytes are not rebuilt from it, so a sound archive is never called damaged
// after a removal (here the second download's header differs in a byte the logger leaves
// unused), and the digests follow the verdicts the removal settles again.
TEST(CliArchive, AnArchiveAfterARemovalVerifiesSound) {
    const fx::TempDir dir;
    writeStation(dir);
    std::string other = fx::readFile(dir / "c.log");
    other[57] = '\x01';
    fx::writeFile(dir / "c.log", other);
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log", "c.log", "b.log"}).status, 0);
        const CliRun removed = archive({"remove", "12345-67", "a.log"});
        ASSERT_EQ(removed.status, 0) << removed.err;
        const CliRun verified = archive({"verify"});
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        EXPECT_NE(verified.out.find("no damage found"), std::string::npos) << verified.out;
        ASSERT_EQ(archive({"export", "12345-67", "-o", "left.csv"}).status, 0);
        ASSERT_EQ(run(dir, {"--join", "-o", "join.csv", "c.log", "b.log"}).status, 0);
        EXPECT_EQ(fx::readFile(dir / "left.csv"), fx::readFile(dir / "join.csv"));
    }
}

// A whole series' pass counts what its downloads gave against what the series says it
// holds: a series whose counts were changed together with their digest is damage too.
TEST(CliArchive, AWholePassHoldsTheSeriesToItsCounts) {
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
        ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log"}).status, 0);
        archive::SeriesInfo s = archive::openArchiveToRead(*location)->series().front();
        const std::int64_t taken = s.records;
        const std::int64_t conflicts = s.conflicts;
        s.records += 1;
        ASSERT_EQ(onArchive(engine, *location,
                            "UPDATE series SET records = records + 1, digest = '" +
                                archive::seriesDigest(s) + "'"),
                  "");
        const std::string says = "is damaged: station 12345-67: its series counts " +
                                 std::to_string(taken + 1) + " records and " +
                                 std::to_string(conflicts) + " conflicts, but its downloads hold " +
                                 std::to_string(taken) + " and " + std::to_string(conflicts) + "\n";
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"export", "12345-67", "-o", "out.csv"},
                 {"export", "12345-67", "-o", "-"},
                 {"check", "12345-67"},
             }) {
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
            EXPECT_TRUE(unixLines(r.err).ends_with(says)) << r.err;
            if (args[0] == "export") {
                EXPECT_EQ(r.out, "");
            }
        }
        EXPECT_FALSE(fs::exists(dir / "out.csv"));
    }
}

// A zone's name the archive keeps that this system does not know is no mistake of the
// command line's: the command fails naming the series and its basis, with nothing written,
// and the series can still be listed and given another basis.
TEST(CliArchive, AStoredZoneThisSystemDoesNotKnowIsNoUsageError) {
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
        ASSERT_EQ(archive({"import", "a.log", "b.log"}).status, 0);
        ASSERT_EQ(archive({"basis", "12345-67", "Europe/Berlin"}).status, 0);
        ASSERT_EQ(onArchive(engine, *location, "UPDATE series_time SET basis = 'Mars/Olympus'"),
                  "");
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"export", "12345-67", "-o", "out.csv"},
                 {"check", "12345-67"},
             }) {
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
            EXPECT_EQ(unixLines(r.err),
                      "quillognt-archive: the series of 12345-67 is kept in the time basis "
                      "\"Mars/Olympus\", which this system cannot read (unknown time zone "
                      "\"Mars/Olympus\"): read it where the zone is known, or give it another "
                      "with \"basis 12345-67 ZONE\"\n");
            EXPECT_EQ(r.out, "") << args[0];
        }
        EXPECT_FALSE(fs::exists(dir / "out.csv"));
        EXPECT_NE(archive({"stations"}).out.find("basis: Mars/Olympus"), std::string::npos);
        ASSERT_EQ(archive({"basis", "12345-67", "UTC"}).status, 0);
        EXPECT_EQ(archive({"export", "12345-67", "-o", "out.csv"}).status, 0);
        fs::remove(dir / "out.csv");
    }
}
