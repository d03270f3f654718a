#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <optional>

#include "cli/qualityrun.h"
#include "convert/rows.h"
#include "logger/decoders.h"
#include "options/options.h"

namespace cli {

// --join: the files as one series. With `check` one block (the join lines, then the
// record-time check), with `summary` the joined summary block, otherwise the joined table
// into `output` ("-": standard output). Nothing is written when the files are not of one
// station or one cannot be read; the error goes to `err`. Returns the exit status.
struct JoinRequest {
    std::vector<std::string> inputs;
    std::string output;
    bool check = false;
    bool summary = false;
    convert::OutputFormat format = convert::OutputFormat::Csv;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    options::TimeBasisOptions time;
    options::PeriodChoice periods;  // the period table instead of the record table
    // --qc: the flag columns in the table, the quality lines in the check.
    std::optional<QualitySettings> qc;
};

int joinFiles(const JoinRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cli
