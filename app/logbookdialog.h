#pragma once

// The chart window's command that gives a stretch of an archive series a log-book entry:
// a note, or a flag that overrides the automatic ones, stored at once.

#include <QDialog>
#include <optional>

#include "archive/archive.h"
#include "archive/seriesref.h"
#include "logger/chartdata.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class WindowServices;

// The dialog: the quantity (the series' own and "all"), the flag (none, 1, 3 or 4) and the
// text, over a period it names.
class LogBookDialog : public QDialog {
    Q_OBJECT
  public:
    LogBookDialog(QWidget* parent, const logger::ChartData& data, const QString& period, int lang);
    // What the user gave, over [from, to).
    archive::LogNote note(logger::Minutes from, logger::Minutes to) const;

  private:
    QComboBox* quantity_;
    QComboBox* flag_;
    QLineEdit* text_;
    QPushButton* ok_;
};

// The period of the records the chart shows between the axis' times `start` and `end`, in
// the logger's times: from the first to just after the last; [start, end] rounded out when
// none is there, for the archive to refuse.
std::pair<logger::Minutes, logger::Minutes> stretchPeriod(const logger::ChartData& d, double start,
                                                          double end);

// Asks for an entry over the stretch and adds it to the archive series' log book; returns
// the entry as stored, or none when the user cancelled or the archive refused it (the
// refusal shown in the error box).
std::optional<archive::LogEntry> addLogEntryOver(QWidget* parent, WindowServices& services,
                                                 const archive::ArchivedSeries& series,
                                                 const logger::ChartData& d, double start,
                                                 double end, logger::CalendarFormat calendar,
                                                 int lang);
