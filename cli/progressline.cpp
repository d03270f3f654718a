/*
 * Shows one file's progress on standard error, each new figure drawn over the last by a carriage
 * return. setPercent stores the figure even when drawing is off, so lastLine can still give it
 * after a silent run.
 */
#include "cli/progressline.h"

#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace cli {

bool progressWanted(bool quiet) {
    return !quiet && platform::os::isTerminal(stderr);
}

ProgressLine::ProgressLine(bool enabled, std::string label, const char* step)
    : enabled_(enabled), label_(std::move(label)), step_(step) {}

ProgressLine::~ProgressLine() {
    // Only a drawn line needs ending; a silent run prints nothing here.
    if (dirty_) {
        std::fputc('\n', stderr);
    }
}

void ProgressLine::setPercent(int percent) {
    percent_ = percent;
    if (enabled_) {
        std::fprintf(stderr, "\r%s", line().c_str());
        std::fflush(stderr);
        dirty_ = true;
    }
}

void ProgressLine::setState(logger::ProgressState state) {
    // The count behind a conversion's figure is the file size's estimate, which a file
    // ending in zero records exceeds.
    if (state == logger::ProgressState::Finished && percent_ != 100) {
        setPercent(100);
    }
}

std::string ProgressLine::lastLine() const {
    return percent_ < 0 ? std::string() : line() + "\n";
}

std::string ProgressLine::line() const {
    // "100%" takes four characters and the terminator; snprintf cuts anything beyond seven.
    char figure[8];
    std::snprintf(figure, sizeof figure, "%3d%%", percent_);
    return label_ + " " + step_ + ": " + figure;
}

}  // namespace cli
