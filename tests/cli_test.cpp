/*
 * Runs the built converter, the log generator and a console probe as separate processes and checks
 * what a user would see: exit status, standard output, standard error and the files left behind. A
 * test builds logger files in memory with sampleLog or the fx helpers, writes them into a TempDir
 * and starts the program there through run or runProgram, which hand back a CliRun. Expected bytes
 * are spelled out, taken from another run, or produced by coreBytes, which converts the same file
 * inside the test process. For the converter, status 1 means an input failed and 2 that the
 * arguments were refused. Several tests make more than one run in the same folder, so later steps
 * can rely on files from earlier ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "clirun.h"
#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/scan.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace {

// The same arguments give the same bytes, and a different baseNr gives a different file, so tests
// can tell whose table they are reading. Record times are left as fx::Rec sets them. The count
// must not be negative, as it is cast to an unsigned size.
std::string sampleLog(const std::string& baseNr, int records) {
    const fx::Header h{
        .baseNr = baseNr,
        .extNr = "EXT-1",
        .extType = 0x32,
        .extScale = 1,
    };
    std::vector<fx::Rec> recs(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        recs[static_cast<std::size_t>(i)].baseValue = static_cast<std::uint16_t>(700 + i);
        // The product is cut to 16 bits, so it wraps from record 54 on: 1234 * 54 = 66636 is
        // stored as 1100. That does no harm, as the tests need repeatable values, not rising ones.
        recs[static_cast<std::size_t>(i)].extValue = static_cast<std::uint16_t>(1234 * i);
    }
    return fx::logFile(h, recs);
}

// What the window's core writes for the same file.
std::string coreBytes(const fs::path& log, const fs::path& out, convert::OutputFormat format) {
    // One view serves both calls: the scan comes first because the job is built from its result,
    // and the conversion then gets the same view.
    fx::RecordingView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    // Calendar and decimal separator are fixed here, so a run whose text table is compared with
    // this one has to pass "-d ." and keep the standard calendar.
    convert::convertFile(
        convert::jobAfterScan(scan, log, out, format, logger::CalendarFormat::Standard, "."), view);
    return fx::readFile(out);
}

}  // namespace

TEST(Cli, WritesTheSameBytesAsTheCore) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", sampleLog("111-1", 25));
    // Each entry holds the value for -f, the matching format for the core, and the extension the
    // program is expected to give the table.
    std::vector<std::tuple<const char*, convert::OutputFormat, const char*>> formats = {
        {"csv", convert::OutputFormat::Csv, ".csv"}, {"htm", convert::OutputFormat::Htm, ".htm"}};
    if (convert::workbookSupported()) {
        // A workbook holds no clock time, so two runs compare equal byte for byte.
        formats.emplace_back("xlsx", convert::OutputFormat::Xlsx, ".xlsx");
    }
    for (const auto& [flag, format, ext] : formats) {
        // Without -o the table is named after its input and lands in the folder of the run, so
        // a.log gives a.csv. The core writes to core.csv beside it, so neither overwrites the
        // other.
        const CliRun r = run(dir, {"-q", "-d", ".", "-f", flag, "a.log"});
        // ASSERT rather than EXPECT: after a failed run there may be no table to read below.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fx::readFile(dir / (std::string("a") + ext)),
                  coreBytes(dir / "a.log", dir / (std::string("core") + ext), format));

        // "-o -" sends the table to standard output. There is no -q here, so the comparison also
        // shows that nothing else is printed there, and that the table's CR LF line ends are not
        // widened by a text stream on Windows.
        const CliRun piped = run(dir, {"-d", ".", "-f", flag, "-o", "-", "a.log"});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, fx::readFile(dir / (std::string("a") + ext)));
    }
}

TEST(Cli, OptionsReachTheConversion) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", sampleLog("111-1", 1));
    // Three options at once, each visible in the expected bytes: "iso" in the date 2023-3-5, the
    // comma in 7,000, and x.csv in the name of the file that is read back.
    const CliRun r = run(dir, {"-c", "iso", "-d", ",", "-o", "x.csv", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The table is in the ANSI code page, where the degree sign is the single byte B0. The literal
    // is broken after \xB0 because C is a hex digit and would be read as part of the escape. The
    // one record has base value 700, shown as 7,000, and extension value 0.
    EXPECT_EQ(fx::readFile(dir / "x.csv"),
              ";;BaseNr.;111-1;;ExtNr.;EXT-1;\r\n"
              "Date;Time;pH;\xB0"
              "C;;Conductance;\xB0"
              "C;\r\n"
              "2023-3-5;7:05;7,000;0,0;;0,000;0,0;\r\n");
}

// Names outside the ANSI code page reach the program whole (it takes its arguments as
// UTF-16 on Windows), name its outputs and temporary files, and come back as UTF-8.
TEST(Cli, FileNamesOfAnyCharacter) {
    fx::TempDir dir;
    // The euro sign does exist in Windows-1252, as byte 80, while the Japanese name has no
    // character there at all, so both kinds of name are covered.
    for (const std::string stem : {"Preis 5€", "Ωmega", "日本語"}) {
        const std::string log = stem + ".log";
        fx::writeFile(dir / fx::u8path(log), sampleLog("111-1", 3));
        CliRun r = run(dir, {"-q", "-d", ".", log});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fx::readFile(dir / fx::u8path(stem + ".csv")),
                  coreBytes(dir / fx::u8path(log), dir / "core.csv", convert::OutputFormat::Csv));

        // Over an existing file, so through a temporary file named after it.
        const std::string htm = stem + " ∑.htm";
        fx::writeFile(dir / fx::u8path(htm), "old");
        // This name needs the sum sign as well as the stem, so the output name is tested apart
        // from the input name.
        r = run(dir, {"-q", "-d", ".", "-f", "htm", "-o", htm, log});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fx::readFile(dir / fx::u8path(htm)),
                  coreBytes(dir / fx::u8path(log), dir / "core.htm", convert::OutputFormat::Htm));

        // The workbook's library opens files by a narrow name.
        if (convert::workbookSupported()) {
            r = run(dir, {"-q", "-f", "xlsx", log});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(
                fx::readFile(dir / fx::u8path(stem + ".xlsx")),
                coreBytes(dir / fx::u8path(log), dir / "core.xlsx", convert::OutputFormat::Xlsx));
        }

        r = run(dir, {"--summary", log});
        ASSERT_EQ(r.status, 0) << r.err;
        // Cutting at the first CR or LF leaves the bare first line whichever line end the system
        // uses.
        EXPECT_EQ(r.out.substr(0, r.out.find_first_of("\r\n")), "file: " + log);

        // No such file was written. The message must quote the name as typed, in UTF-8, and the
        // status is 1 rather than 2 because the arguments themselves are well formed.
        r = run(dir, {"-q", "missing " + log});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\"missing " + log + "\""), std::string::npos) << r.err;
    }
    fs::create_directory(dir / fx::u8path("Ωut"));
    // Uses the log that the last round of the loop left in the folder, so this has to stay after
    // the loop and keep one of its stems.
    const CliRun r = run(dir, {"-q", "-O", "Ωut", "日本語.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / fx::u8path("Ωut/日本語.csv")));
    // Looks through the folder after all the runs above, the failed ones included, for temporary
    // files left behind.
    for (const auto& name : dir.entries()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST(Cli, DecimalSeparatorOutsideAscii) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", sampleLog("111-1", 1));
    // The separator may be one character that takes several bytes: the euro sign is three bytes in
    // UTF-8, yet it is accepted, while "ab" is refused as a usage error further down.
    const CliRun r = run(dir, {"-d", "€", "-o", "x.csv", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // In the table the separator is the single byte 80, so 700 reads as 7, byte 80, 000. The
    // literals are split because the zeros that follow are hex digits and would join the escape.
    EXPECT_NE(fx::readFile(dir / "x.csv")
                  .find(";7\x80"
                        "000;0\x80"
                        "0;;"),
              std::string::npos);
}

// A device is written in place: nothing is created beside it, and nothing is renamed.
TEST(Cli, NullDeviceTakesTheTable) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", sampleLog("111-1", 30));
    for (const char* format : {"csv", "htm"}) {
        const CliRun r = run(dir, {"-q", "-f", format, "-o", fx::kNullDevice, "a.log"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // runProgram removes its own capture files before it returns, so the input must be the one
    // entry left.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.log"});
}

TEST(Cli, BatchGoesOnPastABadFile) {
    fx::TempDir dir;
    fs::create_directory(dir / "out");
    fx::writeFile(dir / "one.log", sampleLog("1", 3));
    // One byte short of the 58-byte header, the longest file that cannot hold one.
    fx::writeFile(dir / "bad.log", std::string(57, 'x'));
    fx::writeFile(dir / "two.log", sampleLog("2", 3));
    const CliRun r = run(dir, {"-O", "out", "one.log", "bad.log", "two.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.log"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is 57 bytes: too short"), std::string::npos) << r.err;
    // Exactly one line on standard error: the bad file is reported once, and the two good ones add
    // nothing even without -q. Counting LF works for CR LF line ends too.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::vector<std::string> outputs;
    for (const auto& e : fs::directory_iterator(dir / "out")) {
        outputs.push_back(e.path().filename().string());
    }
    // A directory iterator gives its entries in no set order, so the names are sorted before they
    // are compared.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"one.csv", "two.csv"}));
}

TEST(Cli, SummaryConvertsNothing) {
    fx::TempDir dir;
    // The space in the number is deliberate: the summary below shows it as 12345-67.
    fx::writeFile(dir / "a.log", sampleLog("12 345-67", 4));
    const CliRun r = run(dir, {"--summary", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Text for a reader: lines end as the system's text files end theirs.
    const std::string nl = fx::kWindows ? "\r\n" : "\n";
    // A blank line closes the block of a file, hence the two line ends after the record count.
    EXPECT_EQ(r.out, "file: a.log" + nl + "base: 12345-67" + nl + "extension: EXT-1" + nl +
                         "start: 5.3.2023 7:05" + nl + "records: 4" + nl + nl);
    EXPECT_FALSE(fs::exists(dir / "a.csv"));
}

TEST(Cli, NeverWritesOverAnInput) {
    fx::TempDir dir;
    const std::string bytes = sampleLog("1", 2);
    fx::writeFile(dir / "data.csv", bytes);  // a logger file that happens to end in .csv
    // The table's default name is the input's name with .csv, here the input itself, so converting
    // would destroy the readings.
    const CliRun r = run(dir, {"data.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("logger file"), std::string::npos) << r.err;
    EXPECT_EQ(fx::readFile(dir / "data.csv"), bytes);

    // Another input of the batch is protected too.
    fx::writeFile(dir / "b.log", bytes);
    // The table for data.csv would go into "." and so be the same file as the input, though one is
    // named through a folder and the other is not. The options also stand between the two files
    // here.
    const CliRun both = run(dir, {"b.log", "-O", ".", "data.csv"});
    EXPECT_EQ(fx::readFile(dir / "data.csv"), bytes);
    EXPECT_EQ(both.status, 1);
}

TEST(Cli, UsageErrorsExitWithTwo) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", sampleLog("1", 1));
    fx::writeFile(dir / "b.log", sampleLog("2", 1));
    // In order: no file, an unknown option, an unknown format, an unknown calendar, a separator of
    // two characters, one output name for two inputs, and -o together with -O. Both logs exist, so
    // a refusal cannot come from a missing input.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "a.log"},
        {"-f", "xml", "a.log"},
        {"-c", "julian", "a.log"},
        {"-d", "ab", "a.log"},
        {"-o", "x.csv", "a.log", "b.log"},
        {"-o", "x.csv", "-O", "out", "a.log"},
    };
    for (const auto& args : cases) {
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    // The mistake named is the one made, not the file then missing.
    const std::pair<std::vector<std::string>, const char*> named[] = {
        {{"--bogus"}, "quillognt-convert: The following argument was not expected: --bogus"},
        {{}, "quillognt-convert: FILE.log is required"},
        {{"--bogus", "a.log"},
         "quillognt-convert: The following argument was not expected: --bogus"},
    };
    for (const auto& [args, message] : named) {
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.err.substr(0, r.err.find_first_of("\r\n")), message);
    }
    // Help and version succeed without an input file, although a plain run without one is a usage
    // error.
    EXPECT_EQ(run(dir, {"--help"}).status, 0);
    const CliRun v = run(dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.out.find("quillognt-convert"), std::string::npos);
}

TEST(Cli, AFileThatIsNoLoggerFileIsConvertedWithAWarning) {
    fx::TempDir dir;
    // Text renamed ".log": a header's worth of letters, then records of text.
    std::string text;
    while (text.size() < 58 + 21 * 10) {
        text += "Measurements were taken every morning at the plant. ";
    }
    // The loop above stops past the wanted size, at 312 bytes. Cutting to 268 leaves a 58-byte
    // header and exactly ten 21-byte records, which gives the "10 of 10" in the warning.
    text.resize(58 + 21 * 10);
    fx::writeFile(dir / "notes.log", text);
    fx::writeFile(dir / "real.log", sampleLog("1", 10));
    // A real file whose records lost their times but for a few stays unflagged when its
    // first record and most records are valid.
    std::vector<fx::Rec> mostlyValid(10);
    // One impossible date among ten records, and not in the first of them, so the file must pass
    // without a warning.
    mostlyValid[3] = fx::recordWithTime(0x31, 0x02, 0x24, 0x10, 0x00);  // 31 February
    fx::writeFile(dir / "gaps.log", fx::logFile({}, mostlyValid));

    // Being unlike a logger file is no failure: the table is written and the status stays 0. The
    // warning still comes with -q.
    const CliRun notes = run(dir, {"-q", "-d", ".", "notes.log"});
    EXPECT_EQ(notes.status, 0) << notes.err;
    EXPECT_TRUE(fs::exists(dir / "notes.csv"));
    EXPECT_NE(notes.err.find("quillognt-convert: warning: \"notes.log\" does not look like a "
                             "logger file (10 of 10 records have no valid date and time)"),
              std::string::npos)
        << notes.err;
    const CliRun summary = run(dir, {"--summary", "notes.log"});
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.err.find("does not look like a logger file"), std::string::npos);

    for (const char* good : {"real.log", "gaps.log"}) {
        const CliRun r = run(dir, {"-q", "-d", ".", good});
        EXPECT_EQ(r.status, 0) << good;
        EXPECT_EQ(r.err, "") << good;
    }
}

TEST(Cli, WildcardsOnWindows) {
    if (!fx::kWindows) {
        GTEST_SKIP() << "POSIX shells expand wildcards before the program runs";
    }
    fx::TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    // "c.logger" must not be matched by *.log. Where Windows keeps short 8.3 names, its own file
    // search can match a longer extension by its first three letters.
    for (const char* name : {"b.log", "A.log", "c.log", "c.logger", "note.txt"}) {
        fx::writeFile(dir / "in" / name, sampleLog(name, 2));
    }
    const CliRun r = run(dir, {"--summary", "in\\*.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (std::size_t at = r.out.find("file: "); at != std::string::npos;
         at = r.out.find("file: ", at + 1)) {
        // Takes the text between "file: ", six characters long, and the end of that line.
        files.push_back(r.out.substr(at + 6, r.out.find_first_of("\r\n", at) - at - 6));
    }
    // The matches come sorted by name, not in the order they were created, and keep the folder
    // typed before the wildcard.
    EXPECT_EQ(files, (std::vector<std::string>{"in\\A.log", "in\\b.log", "in\\c.log"}));

    const CliRun q = run(dir, {"-q", "-O", "out", "in\\?.log"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "A.csv"));
    EXPECT_TRUE(fs::exists(dir / "out" / "c.csv"));

    // A pattern that matches nothing counts as a failed input, status 1, not as a usage error.
    const CliRun none = run(dir, {"-q", "-O", "out", "*.dat", "in\\b.log"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.substr(0, none.err.find_first_of("\r\n")),
              "quillognt-convert: Cannot find \"*.dat\": no file matches this name");
    EXPECT_TRUE(fs::exists(dir / "out" / "b.csv")) << "the other files are converted";

    // A wildcard in a folder part is named as such, never read as an invalid argument;
    // the "?" of the system's long-path prefix is none.
    const std::string absolute = platform::pathText(fs::absolute(dir / "in" / "b.log"));
    // Each path is paired with its expected status. The wildcard stands in a folder part in the
    // first three, once behind ".."; the last is an absolute path, as the long-path prefix
    // demands.
    const std::pair<std::string, int> folders[] = {
        {"i*\\b.log", 1}, {"i?\\*.log", 1}, {"in\\..\\i?\\b.log", 1}, {"\\\\?\\" + absolute, 0}};
    for (const auto& [name, status] : folders) {
        const CliRun f = run(dir, {"-q", "-O", "out", name});
        EXPECT_EQ(f.status, status) << name << "\n" << f.err;
        if (status != 0) {
            EXPECT_EQ(f.err, "quillognt-convert: Cannot open \"" + name +
                                 "\": * and ? are wildcards in the file name only, not in the "
                                 "folders before it\r\n");
        }
    }
}

TEST(Genlog, UsageErrorsWriteNothing) {
    fx::TempDir dir;
    // "many" is no record count; --then takes pairs of hex digits, so "0g" has a bad digit and
    // "000" half a byte; 256 does not fit the one byte of a type.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus"},
        {"-x", "10"},
        {"out.log", "--frobnicate"},
        {"out.log", "many"},
        {"out.log", "--then", "0g"},
        {"out.log", "--then", "000"},
        {"out.log", "--base-type", "256"},
    };
    for (const auto& args : cases) {
        const CliRun r = runProgram(QUILLOGNT_GENLOG_BIN, dir, args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        // Holds as long as nothing has been written to this folder, so the successful runs have to
        // come after the loop.
        EXPECT_TRUE(dir.entries().empty()) << testing::PrintToString(args);
    }
    const CliRun help = runProgram(QUILLOGNT_GENLOG_BIN, dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--no-ext"), std::string::npos) << help.out;

    EXPECT_EQ(runProgram(QUILLOGNT_GENLOG_BIN, dir, {"a.log", "3", "--no-ext"}).status, 0);
    // A header of 58 bytes and three records of 21, 121 in all: --no-ext does not make the records
    // shorter.
    EXPECT_EQ(fs::file_size(dir / "a.log"), 58u + 3 * 21);

    const CliRun wide = runProgram(QUILLOGNT_GENLOG_BIN, dir, {"Ωmega 日本語 €.log", "2"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(fs::file_size(dir / fx::u8path("Ωmega 日本語 €.log")), 58u + 2 * 21);
}

// The fuzzer's seeds are files of any shape: a header of our choosing, bytes after the
// records, a cut.
TEST(Genlog, HeaderTailAndCutOfOurChoosing) {
    fx::TempDir dir;
    // With no records the tail follows the header directly. Numbers are accepted in decimal and in
    // hex, as 70 and 0x0a show, and hex digits in either case, as in "fF".
    const CliRun r = runProgram(
        QUILLOGNT_GENLOG_BIN, dir,
        {"a.log", "0", "--base-nr", "AB", "--ext-nr", "CD", "--base-type", "0x36", "--ext-type",
         "70", "--base-scale", "0x0a", "--ext-scale", "2", "--then", "0102fF"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The short extension number is expected padded with spaces to 16 characters. The tail is
    // appended as a C string, so it could not contain a zero byte, which would end it early.
    EXPECT_EQ(fx::readFile(dir / "a.log"), fx::header({.baseNr = "AB",
                                                       .extNr = "CD" + std::string(14, ' '),
                                                       .baseType = 0x36,
                                                       .extType = 70,
                                                       .baseScale = 10,
                                                       .extScale = 2}) +
                                               "\x01\x02\xFF");

    // Five records would make 163 bytes; --size cuts the file inside its header, one byte before
    // the end.
    ASSERT_EQ(runProgram(QUILLOGNT_GENLOG_BIN, dir, {"b.log", "5", "--size", "57"}).status, 0);
    EXPECT_EQ(fs::file_size(dir / "b.log"), 57u);
}

// Files converted at once print what they print one at a time, in the order given, and
// write the same tables.
TEST(Cli, FilesAtOnceReportAsOneAfterTheOther) {
    fx::TempDir dir;
    std::string text(58 + 21 * 5, 'x');
    fx::writeFile(dir / "notes.log", text);
    fx::writeFile(dir / "short.log", std::string(30, 'x'));
    // Good files are mixed with one too short, one that is never written and one that draws a
    // warning, so there are messages to keep in order between the inputs that convert quietly.
    const std::vector<std::string> names = {"a.log",     "short.log", "b.log", "missing.log",
                                            "notes.log", "c.log",     "d.log"};
    fx::writeFile(dir / "a.log", sampleLog("1", 3));
    // Far larger than its neighbours, so with several jobs the files after it are likely to finish
    // first, and output printed as each file finishes would come out of order.
    fx::writeFile(dir / "b.log", sampleLog("2", 30000));
    fx::writeFile(dir / "c.log", sampleLog("3", 1));
    fx::writeFile(dir / "d.log", sampleLog("4", 5000));

    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, std::vector<std::string>{"--summary"},
          std::vector<std::string>{"-f", "htm"}}) {
        CliRun runs[2];
        // The first run does one file at a time and is the reference; the second does up to four
        // at once. Each has a folder of its own, so their tables can be compared.
        for (int i = 0; i < 2; ++i) {
            const std::string folder = "out" + std::to_string(i);
            fs::create_directory(dir / folder);
            std::vector<std::string> args = {"-j", i == 0 ? "1" : "4", "-d", ".", "-O", folder};
            args.insert(args.end(), mode.begin(), mode.end());
            args.insert(args.end(), names.begin(), names.end());
            runs[i] = run(dir, args);
        }
        const std::string m = testing::PrintToString(mode);
        EXPECT_EQ(runs[1].status, runs[0].status) << m;
        EXPECT_EQ(runs[0].status, 1) << m;
        EXPECT_EQ(runs[1].out, runs[0].out) << m;
        EXPECT_EQ(runs[1].err, runs[0].err) << m;
        // Messages in the order of the inputs.
        EXPECT_LT(runs[1].err.find("short.log"), runs[1].err.find("missing.log")) << runs[1].err;
        EXPECT_LT(runs[1].err.find("missing.log"), runs[1].err.find("notes.log")) << runs[1].err;
        // In summary mode no tables are written, so this loop has nothing to compare.
        for (const auto& e : fs::directory_iterator(dir / "out0")) {
            EXPECT_EQ(fx::readFile(dir / "out1" / e.path().filename()), fx::readFile(e.path()))
                << e.path();
        }
        // The next mode uses the same folder names and would otherwise find the tables of this one
        // among its own.
        fs::remove_all(dir / "out0");
        fs::remove_all(dir / "out1");
    }
}

// Two inputs whose tables have one name: the later one is refused and the first table
// stays, however many files are converted at once and in every format; a table that was
// there before the run is replaced as always.
TEST(Cli, ABatchNeverReplacesATableItWrote) {
    const std::vector<std::vector<std::string>> modes = {
        {"-j", "1"}, {"-j", "2"}, {"-j", "2", "-f", "htm"}, {"-j", "1", "-f", "xlsx"}};
    for (const auto& mode : modes) {
        const std::string m = testing::PrintToString(mode);
        if (mode.back() == "xlsx" && !convert::workbookSupported()) {
            continue;
        }
        // The last word of a mode is a format only when -f is given; for {"-j", "2"} it is the
        // number of jobs, and the default, csv, applies.
        const std::string ext = mode.size() > 2 ? mode.back() : "csv";
        fx::TempDir dir;
        fs::create_directories(dir / "x");
        fs::create_directories(dir / "y");
        fs::create_directories(dir / "out");
        // The first input is the long one and the second has two records. With two jobs the second
        // would probably be done first, yet the order given, not the order of finishing, decides
        // which table stays.
        fx::writeFile(dir / "x" / "s.log", sampleLog("1", 30000));
        fx::writeFile(dir / "y" / "s.log", sampleLog("2", 2));
        fx::writeFile(dir / "x" / "t.log", sampleLog("3", 2));
        fx::writeFile(dir / "out" / ("t." + ext), "there before");
        std::vector<std::string> args = {"-q", "-d", ".", "-O", "out"};
        args.insert(args.end(), mode.begin(), mode.end());
        for (const char* in : {"x/s.log", "y/s.log", "x/t.log"}) {
            args.push_back(platform::pathText(platform::os::pathFromUtf8(in)));
        }
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 1) << m;
        const std::string out = platform::pathText(fs::path("out") / ("s." + ext));
        // The inputs are the last three arguments: size - 3 is x/s.log, whose table stays, and
        // size - 2 is y/s.log, which is refused. x/t.log comes last and is still converted.
        EXPECT_NE(r.err.find("\"" + args[args.size() - 2] + "\" not converted: its table \"" + out +
                             "\" would replace the one just written for \"" +
                             args[args.size() - 3] + "\""),
                  std::string::npos)
            << m << r.err;
        // The first station's table, as a run of its own writes it.
        const CliRun alone =
            run(dir, {"-q", "-d", ".", "-f", ext, "-o", "alone." + ext, args[args.size() - 3]});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(fx::readFile(dir / "out" / ("s." + ext)), fx::readFile(dir / ("alone." + ext)))
            << m;
        EXPECT_NE(fx::readFile(dir / "out" / ("t." + ext)), "there before") << m;
    }
}

// Typed in a console, `probe` is the console companion probe.com, which runs the window
// program probe.exe as a console program runs: the console waits for it, shows what it
// writes, and %ERRORLEVEL% is its exit status. Without it cmd.exe would start the window
// program, go on at once with status 0 and show nothing.
TEST(ConsoleCompanion, RunsTheWindowProgramAsAConsoleProgram) {
#if defined(QUILLOGNT_CONSOLE_PROBE_BIN) && defined(QUILLOGNT_CONSOLE_COMPANION_BIN)
    fx::TempDir dir;
    // Both copies share the name probe and differ in extension, which is how the companion finds
    // its window program.
    fs::copy_file(platform::os::pathFromUtf8(programPath(QUILLOGNT_CONSOLE_PROBE_BIN)),
                  dir / "probe.exe");
    fs::copy_file(platform::os::pathFromUtf8(programPath(QUILLOGNT_CONSOLE_COMPANION_BIN)),
                  dir / "probe.com");
    const std::string err = "probe: on standard error\r\n";
    // Arguments, exit status and expected output. The first argument is the status the probe ends
    // with, and it prints each argument in brackets on its own line, so spaces, backslashes,
    // quotes and letters outside the code page show whether the companion passes them on
    // unchanged.
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"3"}, 3, "[3]\r\n"},
        {{"0", "--report", "Q:\\a b\\r.pdf", "Ωmega.log", "say \"hi\""},
         0,
         "[0]\r\n[--report]\r\n[Q:\\a b\\r.pdf]\r\n[Ωmega.log]\r\n[say \"hi\"]\r\n"},
        {{"1", "--help"}, 1, "[1]\r\n[--help]\r\n"},
    };
    for (const auto& [args, status, out] : cases) {
        // The name is given without an extension, so cmd.exe chooses: by its usual PATHEXT order,
        // .COM comes before .EXE.
        const CliRun r = runProgram("probe", dir, args);
        EXPECT_EQ(r.status, status) << args.back();
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
    }

    // Without its window program beside it, the companion says so and fails.
    fs::remove(dir / "probe.exe");
    const CliRun missing = runProgram("probe", dir, {"0"});
    EXPECT_EQ(missing.status, 1);
    // rfind with position 0 can match at the start alone, so this checks that the message begins
    // with these words.
    EXPECT_EQ(missing.err.rfind("probe: Cannot start \"", 0), 0u) << missing.err;
    EXPECT_NE(missing.err.find("probe.exe\": "), std::string::npos) << missing.err;
#else
    GTEST_SKIP() << "only Windows starts window programs apart from the console";
#endif
}
