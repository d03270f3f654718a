#pragma once

// The time basis, clock checks and quality settings of the window's current series. The
// main window owns them, set with the series (MainWindow::setCurrentSeries); the chart
// window is handed the same object with the series and reads it there, so the two never
// hold different ones, and a basis or settings chosen in the chart are the current
// series' at once.

#include <optional>
#include <string>
#include <vector>

#include "logger/timebasis.h"
#include "quality/settings.h"

// The quality tests in force: the settings as forSeries() left them for the series, and
// the name they are known by (the file as the window names it), for the notes and the
// report's "qc:" line.
struct SeriesQuality {
    std::string name;
    quality::Settings settings;
};

struct SeriesTime {
    logger::TimeBasis basis;  // local: the logger's own times
    std::vector<logger::ClockCheck> clockChecks;
    // None: no flags (a file opened starts without; an archive series may bring its own).
    std::optional<SeriesQuality> quality;
};
