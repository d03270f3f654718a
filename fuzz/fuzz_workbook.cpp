// Arbitrary bytes as a logger file, converted to a workbook through the same output path a
// user's conversion takes. The result must be a zip file, and neither the library's
// temporary files nor the output's are left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/workbook.h"
#include "fuzz/core.h"
#include "fuzz/support.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    if (!convert::workbookSupported()) {
        return 0;
    }
    static const fs::path log = workDir() / "in.log";
    static const fs::path out = workDir() / "out.xlsx";
    CheckedView view;
    const auto in = scanInput(log, data, size, view);
    if (!in) {
        return 0;
    }
    convertOne(convert::jobAfterScan(in->scan, log, out, convert::OutputFormat::Xlsx,
                                     in->variant.calendar, in->variant.decimalSeparator),
               view);
    check(slurp(out).starts_with("PK\x03\x04"), "a workbook that is no zip file");
    for (const auto& e : fs::directory_iterator(workDir())) {
        const fs::path name = e.path().filename();
        check(name == log.filename() || name == out.filename(),
              "a temporary file left beside the workbook");
    }
    return 0;
}
