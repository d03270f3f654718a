#pragma once

#include <string>
#include <vector>

// `quillognt --report OUT.pdf [-c standard|iso] [-d CHAR] FILE.log`: the report of the
// whole period, written without a window, for scheduled reports.
bool isReportCommand(const std::vector<std::string>& args);

// Runs it (a QApplication must exist); errors on standard error as the converter writes
// them. Returns the exit status: 0 written, 1 failed, 2 a mistake in the options.
int runReportCommand(const std::vector<std::string>& args);

// `quillognt --help` (or -h) without --report: the window program's usage, so that a
// user who asks is answered on the terminal instead of by a window.
bool isHelpRequest(const std::vector<std::string>& args);
std::string windowUsage();
