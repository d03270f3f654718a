/*
 * Refuses workbook output: the support query returns false, and both writers throw at once, before
 * any record is read or output file created.
 */
#include "convert/workbook.h"
#include "platform/ioerror.h"

namespace convert {

bool workbookSupported() {
    return false;
}

// A caller that asks workbookSupported() first avoids this exception.
logger::TimeValidity writeWorkbook(const ConvertJob& job, logger::RecordSource&, logger::Progress&,
                                   std::uint32_t, quality::FlagPass*) {
    throw platform::IoError("Cannot write", job.output,
                            "this build of QuilLogNT writes no workbooks (.xlsx)");
}

// The gauge and progress stay untouched, as the throw is the whole body.
logger::TimeValidity writePeriodWorkbook(const ConvertJob& job, const PeriodOptions&,
                                         const PeriodPlan&, logger::RecordSource&,
                                         logger::Progress&, PeriodGauge&) {
    throw platform::IoError("Cannot write", job.output,
                            "this build of QuilLogNT writes no workbooks (.xlsx)");
}

}  // namespace convert
