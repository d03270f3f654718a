#include "convert/workbook.h"
#include "platform/ioerror.h"

namespace convert {

bool workbookSupported() {
    return false;
}

logger::TimeValidity writeWorkbook(const ConvertJob& job, const logger::LogHeader&,
                                   const NextRecord&, std::span<const std::filesystem::path>,
                                   logger::Progress&, std::uint32_t) {
    throw platform::IoError("Cannot write", job.output,
                            "this build of QuilLogNT writes no workbooks (.xlsx)");
}

logger::TimeValidity writeWorkbook(const ConvertJob& job, logger::LogReader&,
                                   const logger::LogHeader&, logger::Progress&, std::uint32_t) {
    throw platform::IoError("Cannot write", job.output,
                            "this build of QuilLogNT writes no workbooks (.xlsx)");
}

}  // namespace convert
