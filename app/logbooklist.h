#pragma once

// The archive window's list of a series' log book: every entry, withdrawn ones too.

#include <QTableWidget>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "logger/decoders.h"

class LogBookList : public QTableWidget {
    Q_OBJECT
  public:
    explicit LogBookList(QWidget* parent);
    void setLanguage(int lang);
    // The entries of series `id` of the archive at `location`, read at once; none for id
    // 0. What went wrong reading them, or an empty text (the list is then empty).
    QString showSeries(const std::string& location, std::int64_t id,
                       logger::CalendarFormat calendar);
    // The same for entries at hand.
    void showEntries(const std::vector<archive::LogEntry>& book, logger::CalendarFormat calendar);

  private:
    int lang_ = 0;
    std::vector<archive::LogEntry> book_;
    logger::CalendarFormat calendar_ = logger::CalendarFormat::Standard;
};
