// Every input the fuzzer once failed on, converted again in every variant. Built with the
// sanitizers (make test-sanitize), a fault of the same kind stops the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/scan.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryStoredInputConvertsCleanly) {
    fx::TempDir dir;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(QUILLOGNT_FUZZ_REGRESSIONS)) {
        ++inputs;
        const fs::path log = entry.path();
        for (const auto calendar :
             {logger::CalendarFormat::Standard, logger::CalendarFormat::Iso}) {
            fx::RecordingView view;
            const auto scan = logger::scanSummary(log, calendar, view);
            for (const char* dec : {".", ","}) {
                std::vector<convert::OutputFormat> formats = {convert::OutputFormat::Csv,
                                                              convert::OutputFormat::Htm};
                if (convert::workbookSupported()) {
                    formats.push_back(convert::OutputFormat::Xlsx);
                }
                for (const auto format : formats) {
                    const auto job =
                        convert::jobAfterScan(scan, log, dir / "out", format, calendar, dec);
                    ASSERT_NO_THROW(convert::convertFile(job, view)) << log;
                }
            }
        }
    }
    EXPECT_GT(inputs, 0);
}

// The first finding: a reading of 0 with three decimals shifted its digits through a
// pointer computed from a wrapped-around unsigned offset.
TEST(FuzzRegressions, ZeroFirstRecordDecimalShift) {
    fx::TempDir dir;
    fx::writeFile(dir / "z.log", fx::readFile(fs::path(QUILLOGNT_FUZZ_REGRESSIONS) /
                                              "zero-first-record-decimal-shift"));
    fx::RecordingView view;
    const auto scan = logger::scanSummary(dir / "z.log", logger::CalendarFormat::Standard, view);
    convert::convertFile(
        {dir / "z.log", dir / "out.csv", scan.baseSerial, scan.extSerial, scan.recordCount,
         convert::OutputFormat::Csv, logger::CalendarFormat::Standard, ","},
        view);
    EXPECT_EQ(fx::readFile(dir / "out.csv"),
              ";;BaseNr.;12345-67;;;;\r\nDate;Time;pH;\xB0"
              "C;;;;\r\n"
              "0.0.2000;0:00;0,000;0,0;;;;\r\n");
}
