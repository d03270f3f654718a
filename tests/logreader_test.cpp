/*
 * Tests the reading of logger files: a header of 58 bytes, then records of 21 bytes, handed out by
 * next() until it returns false. Most tests build the bytes with the fixtures, write them to a
 * temporary folder and read the header before the records. The others cover files that cannot be
 * opened or read, the text of serial numbers, and streams that break off in the middle, which are
 * made with a glibc extension and exist only there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "logger/logreader.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

using namespace logger;
namespace fs = std::filesystem;

namespace {

int countRecords(const fs::path& p) {
    LogReader r(p);
    // The header has to be read first, as it stands in front of the first record.
    r.readHeader();
    int n = 0;
    while (r.next()) {
        ++n;
    }
    r.close();
    return n;
}

fx::Rec recordWithValue(std::uint16_t v) {
    fx::Rec r;
    r.baseValue = v;
    return r;
}

}  // namespace

TEST(LogReader, EndOfDataRule) {
    fx::TempDir dir;
    const std::string h = fx::header();
    const std::string r = fx::record(recordWithValue(1));
    struct Case {
        const char* what;
        std::string bytes;
        int records;
    };
    // A record of zeros ends the data, except as the first record: 42 zero bytes are one record
    // and then the end. What lies behind the end is not counted, nor is an incomplete record at
    // the tail. One byte other than zero, first or last, is enough to make a record.
    const Case cases[] = {
        {"header only", h, 0},
        {"header and 20 bytes", h + std::string(20, '\x11'), 0},
        {"an all-zero R1 is data", h + fx::zeros(21), 1},
        {"zero R1 then zero R2", h + fx::zeros(42), 1},
        {"three records, a zero record, more behind it", h + r + r + r + fx::zeros(21) + r + r, 3},
        {"trailing partial record", h + r + r + std::string(10, '\x01'), 2},
        {"a single non-zero byte makes a record", h + r + fx::zeros(20) + "\x01", 2},
        {"one non-zero byte first", h + r + "\x01" + fx::zeros(20), 2},
    };
    for (const auto& c : cases) {
        const auto p = dir / "case.log";
        fx::writeFile(p, c.bytes);
        EXPECT_EQ(countRecords(p), c.records) << c.what;
    }
}

TEST(LogReader, ManyRecordsCrossBufferBoundaries) {
    fx::TempDir dir;
    std::string bytes = fx::header();
    for (int i = 0; i < 10000; ++i) {
        // Numbered from 1, so no record is all zeros and a lost or repeated one shows at once. The
        // file comes to 58 + 10000 * 21 = 210058 bytes.
        bytes += fx::record(recordWithValue(static_cast<std::uint16_t>(i + 1)));
    }
    fx::writeFile(dir / "big.log", bytes);
    LogReader r(dir / "big.log");
    r.readHeader();
    int n = 0;
    while (r.next()) {
        // Stops at the first wrong record, since one slip would make the thousands after it fail
        // too.
        ASSERT_EQ(r.record().BaseValue(), n + 1);
        ++n;
    }
    EXPECT_EQ(n, 10000);
}

TEST(LogReader, FieldsAreLittleEndianAtTheirOffsets) {
    fx::TempDir dir;
    fx::Rec rec;
    rec.baseCount = {0x78, 0x56, 0x34, 0x12};
    rec.baseValue = 0xBEEF;
    rec.baseTemp = -10;
    rec.extCount = {0x01, 0x02, 0x03, 0x04};
    rec.extValue = 0x1234;
    rec.extTemp = 231;
    const fx::Header hd{
        .baseType = 0x36,
        .extType = 0x46,
        .baseScale = 10,
        .extScale = 20,
    };
    fx::writeFile(dir / "f.log", fx::logFile(hd, {rec}));
    // The fixtures write through the layout table the reader uses; these bytes, written
    // out by hand, keep both honest.
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. The header adds up to
    // 8 + 29 + 8 + 13 = 58 bytes and the record to 21. The value 0xBEEF lies as EF BE, and the
    // temperature -10 as F6 FF.
    EXPECT_EQ(fx::readFile(dir / "f.log"), "12345-67"s + std::string(29, '\0') +
                                               "\x36\0\x46\0\0\x0A\0\x14"s + std::string(13, '\0') +
                                               "\x05\x03\x23\x07\x05\x78\x56\x34\x12"s +
                                               "\xEF\xBE\xF6\xFF\x01\x02\x03\x04\x34\x12\xE7\0"s);
    // Two decimal digits go into each byte, the lowest pair first: 78, 56, 34, 12.
    EXPECT_EQ(logger::countToBcd(12345678), (std::array<std::uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
    LogReader r(dir / "f.log");
    const LogHeader h = r.readHeader();
    EXPECT_EQ(h.BaseType(), 0x36);
    EXPECT_EQ(h.ExtType(), 0x46);
    EXPECT_EQ(h.BaseScale(), 10);
    EXPECT_EQ(h.ExtScale(), 20);
    ASSERT_TRUE(r.next());
    const LogRecord& x = r.record();
    EXPECT_EQ(x.Day(), 0x05);
    EXPECT_EQ(x.Minute(), 0x05);
    EXPECT_EQ(x.BaseCount()[0], 0x78);
    EXPECT_EQ(x.BaseCount()[3], 0x12);
    EXPECT_EQ(x.BaseValue(), 0xBEEF);
    // The bytes F6 FF must be read as a signed number; unsigned they would give 65526.
    EXPECT_EQ(x.BaseTemp(), -10);
    EXPECT_EQ(x.ExtCount()[3], 0x04);
    EXPECT_EQ(x.ExtValue(), 0x1234);
    EXPECT_EQ(x.ExtTemp(), 231);
    EXPECT_FALSE(r.next());
    EXPECT_FALSE(r.next());  // stays at the end
}

TEST(LogReader, FilesTooShortForAHeaderSaySo) {
    fx::TempDir dir;
    const auto p = dir / "short.log";
    const std::string quoted = '"' + platform::pathText(p) + '"';
    const std::pair<std::size_t, std::string> cases[] = {
        {0, quoted + " is empty"},
        {1, quoted + " is 1 byte: too short for a logger file, whose header alone is 58 bytes"},
        {30, quoted + " is 30 bytes: too short for a logger file, whose header alone is 58 bytes"},
        {33, quoted + " is 33 bytes: too short for a logger file, whose header alone is 58 bytes"},
        {34, quoted + " is 34 bytes: too short for a logger file, whose header alone is 58 bytes"},
        {57, quoted + " is 57 bytes: too short for a logger file, whose header alone is 58 bytes"},
    };
    for (const auto& [size, message] : cases) {
        fx::writeFile(p, fx::header().substr(0, size));
        // Stands outside the try block: opening a file that is too short has to succeed, and the
        // complaint has to come from readHeader.
        LogReader r(p);
        try {
            r.readHeader();
            FAIL() << size << " bytes were taken as a header";
        } catch (const platform::IoError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(LogReader, AFolderIsNoLoggerFile) {
    fx::TempDir dir;
    fs::create_directory(dir / "station.log");
    try {
        LogReader r(dir / "station.log");
        FAIL() << "a folder was opened as a logger file";
    } catch (const platform::IoError& e) {
        EXPECT_EQ(e.what(), '"' + platform::pathText(dir / "station.log") +
                                "\" is a folder, not a logger file");
    }
}

// The system's words for a missing file: on Windows the system's own message in the
// user's language (CTest runs this under an English and a German Windows), not the C
// runtime's English; elsewhere the C library's.
TEST(SystemMessages, AMissingFileInTheSystemsWords) {
    std::string expected = "No such file or directory";
    if (fx::kWindows) {
        // The expected words depend on the language of the system and so come from outside the
        // program. Without them there is nothing to compare, and the test is skipped.
        const char* words = std::getenv("QUILLOGNT_EXPECT_NOT_FOUND");
        if (words == nullptr) {
            GTEST_SKIP() << "run by CTest with the words of a Windows locale";
        }
        expected = words;
    }
    fx::TempDir dir;
    try {
        LogReader r(dir / "missing.log");
        FAIL();
    } catch (const platform::IoError& e) {
        // cause() holds the system's words alone; what() sets them behind the action and the path.
        EXPECT_EQ(e.cause(), expected);
        EXPECT_EQ(e.what(),
                  "Cannot open \"" + platform::pathText(dir / "missing.log") + "\": " + expected);
    }
}

TEST(LogReader, FilesThatCannotBeReadNameFileAndCause) {
    fx::TempDir dir;
    const auto missing = dir / "missing.log";
    try {
        LogReader r(missing);
        FAIL();
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.log"), std::string::npos);
        // The wording differs between systems, so here it is enough that a cause is given.
        EXPECT_FALSE(e.cause().empty());
    }

    // A folder opens on some systems; its first read fails then.
    fs::create_directory(dir / "folder.log");
    // Opening and reading stand in one block, so the error may come from either.
    EXPECT_THROW(
        {
            LogReader r(dir / "folder.log");
            r.readHeader();
        },
        platform::IoError);
}

TEST(LogReader, UnreadableFile) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows keeps read access in access-control lists, not in mode bits";
    }
    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    fx::TempDir dir;
    const auto p = dir / "locked.log";
    fx::writeFile(p, fx::logFile({}, {fx::Rec{}}));
    // Taken away after writing, which needs the permission itself. The folder keeps its own
    // rights.
    fs::permissions(p, fs::perms::none);
    try {
        LogReader r(p);
        FAIL();
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
}

TEST(SerialNumber, CutAtZeroSpacesRemovedCodePage) {
    // Spaces go from the middle as well as from the ends: two spaces, 12, a space and 345-67
    // become 12345-67.
    EXPECT_EQ(serialNumber(std::string("\x20\x20\x31\x32\x20\x33\x34\x35\x2D\x36\x37") +
                           std::string(5, ' ')),
              "12345-67");
    // The explicit length of 16 carries the zero byte and the letters behind it into the string;
    // without it the string would end at the zero and the cut would go untested.
    EXPECT_EQ(serialNumber(std::string("1234\0zzzzzzzzzzz", 16)), "1234");
    EXPECT_EQ(serialNumber(std::string(16, ' ')), "");
    EXPECT_EQ(serialNumber(std::string(16, '\0')), "");
    // Byte B5 becomes the micro sign and 80 the euro sign, as in Windows code page 1252. Byte 81
    // has no character there and comes out as U+0081, in UTF-8 C2 81.
    EXPECT_EQ(serialNumber("\xB5S-\x80\x81 1"),
              "µS-€\xC2\x81"
              "1");
}

#ifdef __GLIBC__
namespace {

// A stream that delivers `good` bytes of a logger file, then fails as a failing disk does.
struct FailingSource {
    std::string bytes;
    // Counted from the start of the file, header included.
    std::size_t good;
    std::size_t at = 0;
};

// Read function of the stream. It hands out bytes up to the limit, then returns -1 with errno set
// to EIO, from which the words "Input/output error" come.
ssize_t failingRead(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<FailingSource*>(cookie);
    if (s->at >= s->good) {
        errno = EIO;
        return -1;
    }
    // Never goes past the limit, so the last good bytes arrive as a short read and the failure
    // follows on the next call.
    const std::size_t n = std::min(size, s->good - s->at);
    std::memcpy(buf, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}

// A logger file of `records` non-zero records whose reads fail 5 bytes into the record
// after the first `whole` ones.
FailingSource failingAfter(std::size_t records, std::size_t whole) {
    std::vector<fx::Rec> recs(records);
    for (auto& r : recs) {
        // A second record of zeros would count as the end of the data, and the reading would stop
        // before it reached the failure.
        r.baseValue = 1;
    }
    // For 4 whole records the limit is 58 + 4 * 21 + 5 = 147 bytes.
    return {fx::logFile({}, recs), 58 + whole * 21 + 5};
}

// The stream keeps a pointer to the source, so the source must outlive it; the tests therefore
// declare it first.
std::FILE* openFailing(FailingSource& source) {
    const cookie_io_functions_t io{failingRead, nullptr, nullptr, nullptr};
    return fopencookie(&source, "r", io);
}

}  // namespace

TEST(LogReader, ReadFailingPartWayIsAnErrorWhereItIsNeeded) {
    // The failure comes after four whole records: those are handed out first.
    FailingSource source = failingAfter(10, 4);
    std::FILE* f = openFailing(source);
    ASSERT_NE(f, nullptr);
    LogReader r(f, "failing.log");
    r.readHeader();
    int n = 0;
    try {
        while (r.next()) {
            ++n;
        }
        FAIL() << "the failure went unnoticed";
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("failing.log"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
    }
    // The fifth call of next() must throw, not report a quiet end of data.
    EXPECT_EQ(n, 4);
}

TEST(Scan, ReadFailingDuringTheCountLeavesThePreviousFigure) {
    // R1 to R40 are whole; reading R41 fails. The 40th pass reads R41 before it counts,
    // so the gauge keeps the figure of 39 records (1 %), not that of 40 (2 %).
    FailingSource source = failingAfter(60, 40);
    std::FILE* f = openFailing(source);
    ASSERT_NE(f, nullptr);
    fx::RecordingView view;
    logger::LogFileSource series(std::make_unique<LogReader>(f, "failing.log"),
                                 logger::serialsShownIn(view));
    EXPECT_THROW(logger::scanSummary(series, logger::CalendarFormat::Standard, view),
                 platform::IoError);
    ASSERT_FALSE(view.progress.empty());
    // After the failure the view stays as it was: the state still Running, no count shown, the
    // scan not completed.
    EXPECT_EQ(view.progress.back(), 1);
    EXPECT_EQ(view.states.back(), logger::ProgressState::Running);
    EXPECT_EQ(view.count, "-");
    EXPECT_FALSE(view.completed);
}
#endif
