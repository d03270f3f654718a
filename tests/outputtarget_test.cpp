// The safe output file (convert/outputtarget.h), through a conversion and saveBytes: never
// the logger file, a complete file or none, links followed, devices written in place.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "convert/conversion.h"
#include "convert/outputtarget.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace convert;
namespace fs = std::filesystem;

// Each name in outs leads to the same file on disk, so a refusal based on comparing path text
// would miss some of them. Every attempt must throw, leave the log's bytes as they were and add
// nothing to the folder.
TEST(OutputTarget, NeverWritesTheLoggerFile) {
    fx::TempDir dir;
    const std::string bytes = fx::phLog();
    fx::writeFile(dir / "ph.log", bytes);
    // A hard link is a second name for the same file, with no link to resolve. Only the identity
    // of the file gives it away.
    fs::create_hard_link(dir / "ph.log", dir / "hard.csv");
    // The folder has to exist, or the path through "sub/.." below would not resolve on POSIX
    // systems.
    fs::create_directory(dir / "sub");
    std::vector<fs::path> outs = {dir / "ph.log", dir / "hard.csv", dir / "sub" / ".." / "ph.log"};
    std::vector<std::string> entries = {"hard.csv", "ph.log", "sub"};
    // Windows grants symbolic links only with a privilege, which Wine does not have.
    if (!fx::kWindows) {
        fs::create_symlink(dir / "ph.log", dir / "soft.csv");
        outs.push_back(dir / "soft.csv");
        entries = {"hard.csv", "ph.log", "soft.csv", "sub"};
    }
    for (const fs::path& out : outs) {
        for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
            fx::RecordingView view;
            try {
                convertFile(fx::phJob(dir / "ph.log", out, format), view);
                // FAIL returns from the test, so the first output that is wrongly accepted ends
                // it.
                FAIL() << out;
            } catch (const platform::IoError& e) {
                // The wording separates the refusal from another IoError, such as a failed open,
                // which would also land here.
                EXPECT_NE(std::string(e.what()).find("logger file"), std::string::npos) << e.what();
            }
            // Read again after each attempt, so that a damaged log is reported with the attempt
            // that did it.
            EXPECT_EQ(fx::readFile(dir / "ph.log"), bytes);
        }
    }
    EXPECT_EQ(dir.entries(), entries);
}

TEST(OutputTarget, ReplacesAnExistingFileWholeAndFollowsLinks) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows grants symbolic links only with a privilege";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    fx::writeFile(dir / "real.csv", std::string(100000, 'x'));
    // The target is relative and counts from the link's folder. Resolving it against the working
    // directory would put the table in the wrong place.
    fs::create_symlink("real.csv", dir / "link.csv");
    fx::RecordingView view;
    convertFile(fx::phJob(dir / "ph.log", dir / "link.csv"), view);
    // symlink_status does not follow the link, so this asks about link.csv itself. Renaming a
    // finished file onto the link would have turned it into a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
    EXPECT_EQ(fx::readFile(dir / "real.csv").substr(0, 9), ";;BaseNr.");
    EXPECT_EQ(fx::readFile(dir / "real.csv").size(), fx::readFile(dir / "link.csv").size());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.csv", "ph.log", "real.csv"}));
}

#ifndef _WIN32
// A temporary file made by mkstemp has mode 0600, and a rename keeps that. The finished table must
// instead have the mode of a file created in the ordinary way.
TEST(OutputTarget, NewFileGetsPlainCreatePermissions) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    // The mask belongs to the whole process, so the old one is kept and put back after the
    // conversion. With 022 an ordinary create gives 0666 & ~022 = 0644.
    const mode_t old = ::umask(022);
    fx::RecordingView view;
    convertFile(fx::phJob(dir / "ph.log", dir / "out.csv"), view);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

#endif

// A device cannot be swapped for a finished file as a regular output can: the bytes have to go to
// the device itself, in both formats.
TEST(OutputTarget, DeviceIsWrittenDirectly) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    fx::RecordingView view;
    for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
        EXPECT_NO_THROW(convertFile(fx::phJob(dir / "ph.log", fx::kNullDevice, format), view));
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ph.log"});
    if (fx::kWindows) {
        return;  // under Wine the host's /dev would show through drive Z:
    }
    // With enough rights, a rename onto the null device would have left a regular file in its
    // place.
    EXPECT_TRUE(fs::is_character_file(fx::kNullDevice));
    if (fs::exists("/dev/full")) {
        try {
            // Opening /dev/full works but writing to it fails with ENOSPC. The error therefore has
            // to be caught on the way out, flush and close included, and must name the device.
            convertFile(fx::phJob(dir / "ph.log", "/dev/full"), view);
            FAIL();
        } catch (const platform::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
        }
    }
}

#ifndef _WIN32
TEST(OutputTarget, WriteFailurePartWayLeavesTheOldFileAndNoTemporary) {
    fx::TempDir dir;
    // Enough rows to pass the limit: even at 3 bytes a row the table would have 90000 bytes,
    // against 65536 allowed.
    std::vector<fx::Rec> recs(30000);
    for (auto& r : recs) {
        r.baseValue = 1234;
    }
    // Both files are written before the limit is set, because it holds for every file this process
    // writes.
    fx::writeFile(dir / "big.log", fx::logFile({}, recs));
    fx::writeFile(dir / "out.csv", "the old table\r\n");

    // The system refuses writes past 64 KiB, as a full disk would part-way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with EFBIG
    // instead and the converter can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
        fx::RecordingView view;
        try {
            convertFile(fx::phJob(dir / "big.log", dir / "out.csv", format), view);
            // Unlike FAIL this does not return, so the limit and the signal handler are still
            // restored after the loop.
            ADD_FAILURE() << "no error";
        } catch (const platform::IoError& e) {
            // The closing quote shows that the path in the message ends at out.csv. The user is
            // told of the file they asked for, not of a temporary one.
            EXPECT_NE(std::string(e.what()).find("out.csv\""), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(".tmp"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
        // A failed conversion must not have reported Finished to the view.
        EXPECT_EQ(view.states.back(), logger::ProgressState::Running);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(fx::readFile(dir / "out.csv"), "the old table\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.log", "out.csv"}));
}

TEST(OutputTarget, OutputFolderMissingOrNotWritable) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    fx::RecordingView view;
    EXPECT_THROW(convertFile(fx::phJob(dir / "ph.log", dir / "nowhere" / "out.csv"), view),
                 platform::IoError);
    // The skip comes after the missing folder check, which holds for root too.
    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root writes into folders without write permission";
    }
    fs::create_directory(dir / "ro");
    // The folder can still be listed and entered, but no entry can be created in it.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    try {
        convertFile(fx::phJob(dir / "ph.log", dir / "ro" / "out.csv"), view);
        FAIL();
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
}
#endif

TEST(SaveBytes, WritesTheWholeFileAndNeverTheLoggerFile) {
    fx::TempDir dir;
    fx::writeFile(dir / "in.log", fx::logFile({}, {fx::Rec{}}));
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // after 8 of the 10. The line ends among them would also show a file written in text mode on
    // Windows.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\1", 10);
    convert::saveBytes(dir / "out.png", dir / "in.log", bytes);
    EXPECT_EQ(fx::readFile(dir / "out.png"), bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.log", "out.png"}));

    const std::string before = fx::readFile(dir / "in.log");
    // Output and logger file are the same path here, so the call must throw before it touches the
    // file.
    EXPECT_THROW(convert::saveBytes(dir / "in.log", dir / "in.log", bytes), platform::IoError);
    EXPECT_EQ(fx::readFile(dir / "in.log"), before);
    EXPECT_THROW(convert::saveBytes(dir / "nofolder" / "x.png", dir / "in.log", bytes),
                 platform::IoError);
}
