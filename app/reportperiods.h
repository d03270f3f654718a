#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;
struct ReportInput;

// The report's daily values: for a series longer than two days, on pages after the lists,
// a table of its days for each value and counter (the converter's --every day of the
// series, in its time basis), and for a counter a bar chart of its daily consumption.
class DailyValues {
  public:
    // Reads the series again through `in.pass` when it runs over more than two days;
    // nothing to print otherwise.
    explicit DailyValues(const ReportInput& in);

    bool empty() const { return quantities_.empty(); }

    // What the pages give the daily values: where to write, the room of a page's body, and
    // a new page. Without a painter the values are only laid out, for the count of pages.
    struct Page {
        std::function<void(double x, double top, const QString& s, const QFont& font)> put;
        std::function<void()> newPage;
        QPainter* painter = nullptr;
        QPaintDevice* device = nullptr;  // whose resolution the texts are measured in
        double left = 0;
        double top = 0;
        double width = 0;
        double height = 0;
    };
    // Lays the values out from a new page on; returns the pages they take (none when empty).
    int write(const Page& page) const;

  private:
    struct Quantity {
        QString title;
        bool counter = false;
        std::vector<QStringList> cells;   // per day: mean, min, max; or consumption, set back
        std::vector<double> consumption;  // per day, for the bars; 0 where none
    };
    int language_ = 0;
    bool utc_ = false;
    QStringList dates_;
    QStringList records_;
    QStringList complete_;
    std::vector<Quantity> quantities_;

    void drawBars(const Page& page, const Quantity& q, double top, double height) const;
};
