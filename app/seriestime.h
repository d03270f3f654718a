#pragma once

// The time basis and clock checks of the window's current series. The main window owns
// them, set with the series (MainWindow::setCurrentSeries); the chart window is handed
// the same object with the series and reads it there, so the two never hold different
// ones, and a basis chosen in the chart is the current series' at once.

#include <vector>

#include "logger/timebasis.h"

struct SeriesTime {
    logger::TimeBasis basis;  // local: the logger's own times
    std::vector<logger::ClockCheck> clockChecks;
};
