#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/qualityrun.h"
#include "logger/decoders.h"
#include "logger/timecheck.h"
#include "options/options.h"

namespace cli {

// --check: one block per file on `out`, in the form of logger::checkReport; a file that
// cannot be read gets one line on `err` and the others are still checked. Returns the
// exit status: 0 when every file could be read, 1 otherwise. Gaps are findings, not
// failures. With `qc`, each block ends with the quality lines.
int checkFiles(const std::vector<std::string>& files, logger::CalendarFormat calendar,
               const options::TimeBasisOptions& time, std::ostream& out, std::ostream& err,
               const std::optional<QualitySettings>& qc = std::nullopt);

}  // namespace cli
