/*
 * Decides what each of a table's eight columns holds and converts between a record, its plain
 * integer and its cell text. The ColumnPlan constructor works out kinds, headings and dividers
 * from the header once. After that a TableColumn needs nothing but its own fields: number()
 * extracts an undivided integer, and factor() and putNumber() both interpret that integer by the
 * same kind and divider.
 */
#include "logger/columns.h"

namespace logger {

std::int32_t TableColumn::number(const LogRecord& r) const {
    const bool base = device == Device::Base;
    switch (kind) {
        case Kind::Reading:
            return signedReading(base ? r.BaseValue() : r.ExtValue(), type);
        case Kind::Temperature:
            return base ? r.BaseTemp() : r.ExtTemp();
        case Kind::Counter:
            return counterValue(base ? r.BaseCount() : r.ExtCount());
        default:
            return 0;
    }
}

double TableColumn::factor() const {
    switch (kind) {
        case Kind::Reading:
            // The 1.0 forces floating-point division. With divider 100 the factor is 0.01, so a
            // stored 723 plots as 7.23.
            return 1.0 / divider;
        case Kind::Temperature:
            return 0.1;
        default:
            return 1.0;
    }
}

char* TableColumn::putNumber(char* p, std::int32_t n, std::string_view dec) const {
    switch (kind) {
        case Kind::Reading:
            return putScaled(p, n, divider, dec);
        case Kind::Temperature:
            return putTemp(p, n, dec);
        case Kind::Counter:
            return putCounterValue(p, n);
        default:
            return p;
    }
}

std::string TableColumn::numberText(std::int32_t n, std::string_view dec) const {
    // putNumber writes through a bare pointer, so the string starts at the widest size a cell can
    // need and is then cut to the end it returns.
    std::string s(kMaxField + 2 * dec.size(), '\0');
    s.resize(static_cast<std::size_t>(putNumber(s.data(), n, dec) - s.data()));
    return s;
}

// Columns not assigned here keep Kind::Empty and an empty heading, so the positions of the others
// never shift.
ColumnPlan::ColumnPlan(const LogHeader& header, bool hasExtension) : hasExtension_(hasExtension) {
    using Kind = TableColumn::Kind;
    const int baseType = header.BaseType();
    const int extType = header.ExtType();
    columns_[0] = {.kind = Kind::Date, .heading = "Date"};
    columns_[1] = {.kind = Kind::Time, .heading = "Time"};
    columns_[2] = {.kind = Kind::Reading,
                   .heading = unitName(baseType, header.BaseScale()),
                   .type = baseType,
                   .scale = header.BaseScale(),
                   .divider = readingDivider(baseType, header.BaseScale())};
    columns_[3] = {.kind = Kind::Temperature, .heading = "°C"};
    if (isFlow(header.BaseType())) {
        columns_[4] = {.kind = Kind::Counter, .heading = "Volume"};
    }
    if (hasExtension) {
        const Device ext = Device::Extension;
        // The mask keeps the index within 0 to 15 whatever the type byte: 0x36 picks entry 6.
        columns_[5] = {.kind = Kind::Reading,
                       .device = ext,
                       .heading = ChannelNames[extType & 0x0F],
                       .type = extType,
                       .scale = header.ExtScale(),
                       .divider = readingDivider(extType, header.ExtScale())};
        columns_[6] = {.kind = Kind::Temperature, .device = ext, .heading = "°C"};
        if (isFlow(header.ExtType())) {
            columns_[7] = {.kind = Kind::Counter, .device = ext, .heading = "Volume"};
        }
    }
}

// The cells only view the serials' characters, so the caller's strings must outlive the row.
// Without an extension the label goes, but extSerial is still passed through as given.
std::array<std::string_view, ColumnPlan::kColumns> ColumnPlan::serialRow(
    std::string_view baseSerial, std::string_view extSerial) const {
    return {"", "", "BaseNr.", baseSerial, "", hasExtension_ ? "ExtNr." : "", extSerial, ""};
}

std::array<std::string_view, ColumnPlan::kColumns> ColumnPlan::headingRow() const {
    std::array<std::string_view, kColumns> cells;
    for (std::size_t i = 0; i < kColumns; ++i) {
        cells[i] = columns_[i].heading;
    }
    return cells;
}

}  // namespace logger
