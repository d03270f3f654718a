#pragma once

// The log book of an archive series in the chart: its entries placed on the chart's axis
// (logger::ChartData::notes), drawn as bands over their quantities' panes, and said in the
// readout. The chart window and the report read them alike.

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/seriesref.h"
#include "logger/chartdata.h"
#include "quality/manual.h"

class QPainter;

// The quantity a pane's column is, as the log book names it ("base.value", ...).
std::string quantityOf(const logger::TableColumn& c);
// Whether an entry is drawn over the pane of `s`.
bool coversPane(const logger::ChartNote& n, const logger::Series& s);

// The entry as the chart keeps it, placed on the logger's axis of `d`.
logger::ChartNote chartNoteOf(const archive::LogEntry& e, const logger::ChartData& d);

// The active entries of `book` that reach into the records of `d`, placed on its axis:
// the logger's, or UTC as `times` reads it (the clock's correction anchored at the series'
// first valid time `seriesFirst`). Withdrawn entries are left out.
void setLogBookNotes(logger::ChartData& d, const std::vector<archive::LogEntry>& book,
                     const logger::ChartTimes& times, std::optional<logger::Minutes> seriesFirst);
// The same with the log book read from the archive of an archive series; a file series
// has none. Throws IoError as the archive does.
void loadLogBook(logger::ChartData& d, const archive::SeriesRef& series,
                 const logger::ChartTimes& times);

// Draws the bands behind the lines: `pane(i)` is pane i's frame, `xOf` the place of a time
// of the axis, [left, right] the plot's width.
void drawLogBookBands(QPainter& p, const logger::ChartData& d,
                      const std::function<QRectF(std::size_t)>& pane,
                      const std::function<double(double)>& xOf, double left, double right);

// What the readout adds for the entries over the axis' time `t` in pane `pane` (-1: any
// pane): "   #7: text" each; empty outside every band.
// The flags an archive series' log book lays over its tests' flags (none for files).
std::vector<quality::ManualEntry> logBookFlags(const archive::SeriesRef& series);
QString logBookReadout(const logger::ChartData& d, double t, int pane);

// The texts the archive window and the report show of an entry.
QString logBookPeriodText(const archive::LogNote& n, logger::CalendarFormat calendar,
                          bool readable);
QString logBookFlagText(const std::optional<int>& flag, int lang);
QString logBookQuantityText(const std::string& quantity, int lang);
QString logBookText(const char* key, int lang);
