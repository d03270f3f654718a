// What the command line does with whatever a user hands it: every case checks the
// message, the exit status and that no byte of the input or of an existing output was lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "clirun.h"
#include "convert/workbook.h"
#include "support/fixtures.h"

namespace {

// Stands for a table left by an earlier run. Failed runs must leave exactly these bytes, so an
// output that was emptied, cut or replaced shows up as a difference.
const std::string kOld = "the table from last week\r\n";

// The records keep the defaults of fx::Rec except for baseValue. The count must not be negative,
// since the cast would turn it into a huge size.
std::string goodLog(int records) {
    std::vector<fx::Rec> recs(static_cast<std::size_t>(records));
    for (auto& r : recs) {
        r.baseValue = 4321;
    }
    return fx::logFile({}, recs);
}

// GoogleTest builds a new fixture object for each test, so every case starts in a folder of its
// own.
struct BadInput : ::testing::Test {
    fx::TempDir dir;

    // Converts `input` into out.csv, where an older table already stands.
    CliRun convertOver(const std::string& input, std::vector<std::string> extra = {}) {
        // Written afresh on each call, so the cases of a loop all start from the same old table,
        // whatever the case before did.
        fx::writeFile(dir / "out.csv", kOld);
        std::vector<std::string> args = {"-q", "-o", "out.csv"};
        // The extra options go in before the input, which stays the last argument.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(input);
        return run(dir, args);
    }
    void expectOldOutput() { EXPECT_EQ(fx::readFile(dir / "out.csv"), kOld); }
    void expectNoTemporary() {
        for (const auto& name : dir.entries()) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
};

}  // namespace

TEST_F(BadInput, ShortFilesFailAndKeepEverything) {
    // The header takes 58 bytes, so 57 is the longest file that is still too short, and 0 has a
    // message of its own.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "quillognt-convert: \"short.log\" is empty"},
        {57,
         "quillognt-convert: \"short.log\" is 57 bytes: too short for a logger file, whose "
         "header alone is 58 bytes"},
    };
    for (const auto& [size, message] : cases) {
        // The bytes are the start of a valid header, so only the length can be the reason for the
        // failure.
        const std::string bytes = fx::header().substr(0, size);
        fx::writeFile(dir / "short.log", bytes);
        const CliRun r = convertOver("short.log");
        EXPECT_EQ(r.status, 1) << size;
        // The comparison ends at the first CR or LF, which makes it the same for both kinds of
        // line end and leaves later lines unchecked.
        EXPECT_EQ(r.err.substr(0, r.err.find_first_of("\r\n")), message);
        EXPECT_EQ(fx::readFile(dir / "short.log"), bytes);
        expectOldOutput();
        expectNoTemporary();
    }
}

TEST_F(BadInput, HeaderWithoutCompleteRecordGivesAnEmptyTable) {
    // A record takes 21 bytes, so 20 is the longest tail that still holds no complete one: 58 + 20
    // = 78 bytes give the same table as 58.
    for (const std::size_t extra : {0u, 20u}) {
        fx::writeFile(dir / "h.log", fx::header() + std::string(extra, '\x33'));
        const CliRun r = convertOver("h.log");
        EXPECT_EQ(r.status, 0) << r.err;
        // Two heading lines and no data line. The literal is broken after \xB0 because a hex
        // escape takes in every hex digit that follows, and C is one.
        EXPECT_EQ(fx::readFile(dir / "out.csv"),
                  ";;BaseNr.;12345-67;;;;\r\nDate;Time;pH;\xB0"
                  "C;;;;\r\n");
    }
}

// The system's words for what opening `path` meets, in this process: on Windows the
// system's own message in the user's language, elsewhere the C library's.
std::string causeOfOpening(const std::filesystem::path& path) {
    // Cleared first, so that a value left by an earlier call is not taken for the cause of this
    // failure.
    errno = 0;
    if (std::FILE* f = platform::os::openFile(path, platform::os::OpenMode::Read)) {
        std::fclose(f);
        // A text that no message contains. An empty string would be found in every message and let
        // the case pass.
        return "(opened)";
    }
    return platform::IoError::fromErrno("", path, platform::errnoOrEio()).cause();
}

TEST_F(BadInput, InputsThatCannotBeRead) {
    std::filesystem::create_directory(dir / "folder.log");
    // 304 characters in one name, more than the 255 that common file systems allow.
    const std::string longName = std::string(300, 'x') + ".log";
    // The causes are worked out at run time because their words depend on the system and, on
    // Windows, on its language. The folder has a fixed text of the program's own.
    const std::tuple<std::string, std::string> cases[] = {
        {"folder.log", "is a folder, not a logger file"},
        {"missing.log", causeOfOpening(dir / "missing.log")},
        {longName, causeOfOpening(dir / longName)},
    };
    // Where the words are known they are pinned, so the test does not rest on causeOfOpening
    // alone.
    if (!fx::kWindows) {
        EXPECT_EQ(std::get<1>(cases[1]), "No such file or directory");
        EXPECT_EQ(std::get<1>(cases[2]), "File name too long");
    }
    for (const auto& [input, cause] : cases) {
        const CliRun r = convertOver(input);
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
        expectOldOutput();
    }
    // One look after the loop is enough, since a temporary file left by an earlier case would
    // still be in the folder.
    expectNoTemporary();
}

TEST_F(BadInput, UnreadableInput) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows keeps read access in access-control lists, not in mode bits";
    }
    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    fx::writeFile(dir / "locked.log", goodLog(2));
    // The rights are taken away only after the bytes are written. Deleting the file later needs
    // rights on its folder, not on the file.
    std::filesystem::permissions(dir / "locked.log", std::filesystem::perms::none);
    const CliRun r = convertOver("locked.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    expectOldOutput();
}

TEST_F(BadInput, OutputFolderMissingIsMadeAndSaid) {
    const std::string bytes = goodLog(2);
    fx::writeFile(dir / "in.log", bytes);
    // Two levels are missing here, so both reports and 2024 have to be made.
    const CliRun r = run(dir, {"-q", "-O", "reports/2024", "in.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The note appears in spite of -q, once for the whole path and with the system's own
    // separators. Comparing the full text also rules out any other message.
    EXPECT_EQ(r.err, std::string("quillognt-convert: created the folder \"") +
                         (fx::kWindows ? "reports\\2024" : "reports/2024") + "\"" + fx::kEol);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "reports" / "2024" / "in.csv"));
    EXPECT_EQ(fx::readFile(dir / "in.log"), bytes);

    // A file where the folder should be is no folder to write into.
    fx::writeFile(dir / "taken", "x");
    const CliRun taken = run(dir, {"-q", "-O", "taken/sub", "in.log"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("Cannot create the folder"), std::string::npos) << taken.err;
}

// A run that has no file to convert makes no folder for its tables: a wildcard that
// matches nothing (on Windows the program says so; a POSIX shell hands it on as it is) or
// names that do not exist.
TEST_F(BadInput, OutputFolderNotMadeWithoutAnInput) {
    fx::writeFile(dir / "in.log", goodLog(2));
    const std::vector<std::vector<std::string>> cases = {
        {"*.txt"}, {"missing.log"}, {"*.txt", "gone/*.log", "missing.log"}};
    for (const auto& inputs : cases) {
        std::vector<std::string> args = {"-q", "-O", "out"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 1) << inputs.front();
        EXPECT_EQ(r.err.find("created the folder"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(inputs.front()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out")) << inputs.front();
    }
    // One file that is there is enough.
    const CliRun r = run(dir, {"-q", "-O", "out", "*.txt", "in.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "in.csv"));
}

// A folder that cannot be made names what is in the way, never the library's "Not a
// directory" or, for a drive that does not exist, "File name too long".
TEST_F(BadInput, OutputFolderThatCannotBeMadeSaysWhy) {
    fx::writeFile(dir / "in.log", goodLog(2));
    fx::writeFile(dir / "station1.log", goodLog(2));
    const char* sep = fx::kWindows ? "\\" : "/";
    // The file in the way is the folder asked for, then its parent, then a parent further down. In
    // the last two the message names both the folder asked for and the path up to the file that
    // blocks it.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"station1.log", "\"station1.log\": a file of that name is in the way"},
        {"station1.log/sub",
         std::string("\"station1.log") + sep + "sub\": the file \"station1.log\" is in the way"},
        {"a/station1.log/b", std::string("\"a") + sep + "station1.log" + sep + "b\": the file \"a" +
                                 sep + "station1.log\" is in the way"},
    };
    // The list above holds only texts. This folder and the file in it must exist before the loop
    // runs the third case.
    fs::create_directory(dir / "a");
    fx::writeFile(dir / "a" / "station1.log", "x");
    // Added only where a drive letter without a drive was found.
    if (const auto drive = fx::missingDrive()) {
        cases.emplace_back(*drive + ":\\Berichte",
                           "\"" + *drive + ":\\Berichte\": " + fx::missingDriveWords());
    }
    for (const auto& [folder, said] : cases) {
        const CliRun r = run(dir, {"-q", "-O", folder, "in.log"});
        EXPECT_EQ(r.status, 1) << folder;
        EXPECT_EQ(r.err, "quillognt-convert: Cannot create the folder " + said + fx::kEol)
            << folder;
        EXPECT_EQ(r.out, "") << folder;
    }
    // A run whose folder fails must not put the table beside the input instead.
    EXPECT_FALSE(fs::exists(dir / "in.csv"));
}

TEST_F(BadInput, OutputFolderNotWritable) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows keeps write access in access-control lists, not in mode bits";
    }
    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root writes into folders without write permission";
    }
    fx::writeFile(dir / "in.log", goodLog(2));
    std::filesystem::create_directory(dir / "ro");
    fx::writeFile(dir / "ro" / "in.csv", kOld);
    // Without write permission no file can be created in or renamed into the folder, while read
    // and execute still let the test reach in.csv. The mode is set last, because the old table has
    // to be written first.
    std::filesystem::permissions(
        dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const CliRun r = run(dir, {"-q", "-O", "ro", "in.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(fx::readFile(dir / "ro" / "in.csv"), kOld);
}

TEST_F(BadInput, OutputThatIsTheInput) {
    const std::string bytes = goodLog(3);
    fx::writeFile(dir / "in.log", bytes);
    // A hard link is the same file under an unrelated name, so comparing paths cannot find it out;
    // the files themselves have to be compared.
    std::filesystem::create_hard_link(dir / "in.log", dir / "hard.csv");
    std::vector<std::string> outs = {"in.log", "hard.csv", "./in.log"};
    // Kept in name order for the comparison at the end; soft.csv, added last, fits that order.
    std::vector<std::string> entries = {"hard.csv", "in.log"};
    // Windows grants symbolic links only with a privilege, which Wine does not have.
    if (!fx::kWindows) {
        std::filesystem::create_symlink("in.log", dir / "soft.csv");
        outs.push_back("soft.csv");
        entries.push_back("soft.csv");
    }
    for (const auto& out : outs) {
        // The refusal must come before any output is opened, in the one format as in the other.
        for (const char* format : {"csv", "htm"}) {
            const CliRun r = run(dir, {"-q", "-f", format, "-o", out, "in.log"});
            EXPECT_EQ(r.status, 1) << out;
            EXPECT_NE(r.err.find("logger file"), std::string::npos) << r.err;
            EXPECT_EQ(fx::readFile(dir / "in.log"), bytes) << out;
        }
    }
    EXPECT_EQ(dir.entries(), entries);
}

TEST_F(BadInput, WriteFailurePartWay) {
    if (!kPosixShell) {
        GTEST_SKIP() << "needs a shell's file size limit or /dev/full; Windows has neither";
    }
    // The input is 58 + 20000 * 21 = 420058 bytes. The test writes it itself, outside the shell
    // that sets the limit, so it is not cut.
    fx::writeFile(dir / "big.log", goodLog(20000));
    // The shell caps files at 64 KiB: the table's writes fail part-way, as on a full disk.
    // The message names the output asked for, not the temporary file it was written as.
    std::vector<std::string> formats = {"csv", "htm"};
    if (convert::workbookSupported()) {
        formats.push_back("xlsx");
    }
    for (const std::string& format : formats) {
        // The name stays out.csv in every format, since -f decides the format and not the ending.
        fx::writeFile(dir / "out.csv", kOld);
        const CliRun r =
            run(dir, {"-q", "-f", format, "-o", "out.csv", "big.log"}, "ulimit -f 64;");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("\"out.csv\""), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;
        // Passing the limit raises SIGXFSZ, which by default ends the process. This message can
        // appear only if the signal is ignored and the write returns an error instead.
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        expectOldOutput();
        expectNoTemporary();
    }
    // Writes to this device fail as on a full disk. It has no earlier content, so only the status
    // and the message are checked.
    if (std::filesystem::exists("/dev/full")) {
        const CliRun r = run(dir, {"-q", "-o", "/dev/full", "big.log"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

TEST_F(BadInput, LongPathsAndUnusualNames) {
    const std::string name = "Messung Größe Ähre ñ é.log";
    fx::writeFile(dir / fx::u8path(name), goodLog(2));
    // Without -o the table takes the input's name with the ending of the format, so the letters
    // must survive on the way in and out.
    CliRun r = run(dir, {"-q", "-f", "htm", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / fx::u8path("Messung Größe Ähre ñ é.htm")));

    if (fx::kWindows) {
        // Wine knows no 260-character limit; a pass here would say nothing of Windows.
        GTEST_SKIP() << "paths beyond 260 characters are not checked on Windows";
    }
    // A deep folder whose path is long but legal.
    std::filesystem::path deep = dir.path();
    std::string rel;
    // Twelve names of 200 characters with 11 separators make 2411 characters. Each name stays
    // below the usual limit of 255, and the whole below Linux's 4096.
    for (int i = 0; i < 12; ++i) {
        const std::string part = std::string(200, static_cast<char>('a' + i));
        deep /= part;
        rel += (rel.empty() ? "" : "/") + part;
    }
    std::filesystem::create_directories(deep);
    fx::writeFile(deep / "in.log", goodLog(2));
    // The program gets the path relative to the test folder, so the argument itself is 2418
    // characters long.
    r = run(dir, {"-q", rel + "/in.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(deep / "in.csv"));
}
