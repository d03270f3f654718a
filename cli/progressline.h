#pragma once

#include <string>

#include "logger/scan.h"

namespace cli {

// Whether a command-line program draws its progress: never with --quiet, and only when
// standard error is a terminal, where a redrawn line reads as one.
bool progressWanted(bool quiet);

// The progress of one file on standard error, one line redrawn when the figure changes:
// "LABEL STEP: NN%". Silent when not enabled; the line is ended when the object goes.
class ProgressLine final : public logger::ScanView {
  public:
    // `step` names the work ("convert", "scan") and must outlive the line.
    ProgressLine(bool enabled, std::string label, const char* step);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() override;

    void setPercent(int percent) override;
    void setState(logger::ProgressState state) override;

    // The line the figure ended on, for a run whose figure was not shown as it went (a
    // file converted beside others): empty when no figure was reached.
    std::string lastLine() const;

  private:
    std::string line() const;

    bool enabled_;
    std::string label_;
    const char* step_;
    int percent_ = -1;
    bool dirty_ = false;
};

}  // namespace cli
