#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logger/decoders.h"
#include "logger/layout.h"

namespace logger {

enum class Device { Base, Extension };

// One of the eight columns of the table: what its cells hold, its heading, and how a
// record's bytes become its cell. The table writers, the chart and its readout all go
// through this, so a column means the same everywhere.
struct TableColumn {
    enum class Kind { Empty, Date, Time, Reading, Temperature, Counter };

    Kind kind = Kind::Empty;
    Device device = Device::Base;
    std::string_view heading;  // the heading row's cell, UTF-8
    int type = 0;              // readings: the channel type byte and the scale code
    int scale = 0;
    int divider = 1;  // readings: readingDivider(type, scale)

    bool numeric() const {
        return kind == Kind::Reading || kind == Kind::Temperature || kind == Kind::Counter;
    }
    // The number a record holds in a numeric column: a reading after its sign rule, a
    // temperature in tenths, a counter's decimal sum.
    std::int32_t number(const LogRecord& r) const;
    // What one unit of number() is worth in the column's unit.
    double factor() const;
    // The cell text of number(), as the table writes it, at p; returns the end.
    char* putNumber(char* p, std::int32_t n, std::string_view dec) const;
    std::string numberText(std::int32_t n, std::string_view dec) const;
};

// Which of the eight columns a logger file's table has and what each holds. A file
// without an extension device leaves the extension's three columns empty, whatever
// types its header names.
class ColumnPlan {
  public:
    static constexpr std::size_t kColumns = 8;

    ColumnPlan(const LogHeader& header, bool hasExtension);

    const TableColumn& operator[](std::size_t i) const { return columns_[i]; }
    const std::array<TableColumn, kColumns>& columns() const { return columns_; }
    bool hasExtension() const { return hasExtension_; }

    // The first header row's cells for the two serial numbers.
    std::array<std::string_view, kColumns> serialRow(std::string_view baseSerial,
                                                     std::string_view extSerial) const;
    std::array<std::string_view, kColumns> headingRow() const;

    // Writes cell i of a record at p and returns the end. Room needed: kMaxField bytes
    // plus twice the separator's size. Inline: it runs for every cell of a table.
    char* putCell(char* p, std::size_t i, const LogRecord& r, CalendarFormat calendar,
                  std::string_view dec) const;

  private:
    std::array<TableColumn, kColumns> columns_{};
    bool hasExtension_ = false;
};

inline char* ColumnPlan::putCell(char* p, std::size_t i, const LogRecord& r,
                                 CalendarFormat calendar, std::string_view dec) const {
    const TableColumn& c = columns_[i];
    switch (c.kind) {
        case TableColumn::Kind::Empty:
            return p;
        case TableColumn::Kind::Date:
            return putDate(p, r.Day(), r.Month(), r.Year(), calendar);
        case TableColumn::Kind::Time:
            return putTime(p, r.Hour(), r.Minute());
        case TableColumn::Kind::Reading:
            return putScaled(
                p, signedReading(c.device == Device::Base ? r.BaseValue() : r.ExtValue(), c.type),
                c.divider, dec);
        case TableColumn::Kind::Temperature:
            return putTemp(p, c.device == Device::Base ? r.BaseTemp() : r.ExtTemp(), dec);
        case TableColumn::Kind::Counter:
            return putCount(p, c.device == Device::Base ? r.BaseCount() : r.ExtCount());
    }
    return p;
}

}  // namespace logger
