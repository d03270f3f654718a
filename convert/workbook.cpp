#include "convert/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include "convert/outputtarget.h"
#include "logger/bcd.h"
#include "logger/columns.h"
#include "logger/logreader.h"
#include "logger/recordsource.h"
#include "logger/recordtime.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "platform/codepage.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace convert {

namespace fs = std::filesystem;
using logger::LogRecord;
using logger::TableColumn;
using platform::IoError;

namespace {

// The document's creation and change date, 2000-01-01 00:00 UTC: the clock's time would
// make every run's bytes differ.
constexpr std::time_t kCreated = logger::kEpochUnixSeconds;

constexpr std::size_t kColumns = logger::ColumnPlan::kColumns;

// A spreadsheet counts days from 1899-12-30; 1 January 2000 is its day 36526.
constexpr double kSerialOf2000 = static_cast<double>(
    (logger::kEpoch - std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30})
        .count());
static_assert(kSerialOf2000 == 36526);

// The date cell's day number, or none when the table's text is no valid date.
std::optional<double> dateSerial(const LogRecord& r) {
    const auto day = logger::recordDay(r);
    return day ? std::optional<double>(kSerialOf2000 + *day) : std::nullopt;
}

// The time cell's fraction of a day, or none when the table's text is no valid time.
std::optional<double> timeSerial(const LogRecord& r) {
    const auto minute = logger::recordMinuteOfDay(r);
    return minute ? std::optional<double>(*minute / 1440.0) : std::nullopt;
}

// Document properties are plain XML text with no escape of their own: what it cannot
// hold becomes U+FFFD.
std::string propertyText(std::string_view utf8) {
    std::string out;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

// Number formats by what a numeric cell's text shows: its decimals and, in scientific
// form, its exponent digits.
struct NumberShape {
    int decimals = 0;
    int exponentDigits = 0;  // 0: fixed form

    std::size_t key() const { return static_cast<std::size_t>(decimals * 8 + exponentDigits); }
    std::string format() const {
        std::string f = "0";
        if (decimals > 0) {
            f += '.';
            f.append(static_cast<std::size_t>(decimals), '0');
        }
        if (exponentDigits > 0) {
            // "E-" shows no sign before a positive exponent, as the table's "1.23E004".
            f += "E-";
            f.append(static_cast<std::size_t>(exponentDigits), '0');
        }
        return f;
    }
};

// The shape of a number's text written with "." as separator, or none when the text is
// no plain decimal number.
std::optional<NumberShape> shapeOf(std::string_view text) {
    const std::size_t e = text.find('E');
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    NumberShape shape;
    shape.decimals =
        dot == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    if (e != std::string_view::npos) {
        shape.exponentDigits = static_cast<int>(text.size() - e - 1);
    }
    if (shape.decimals > 7 || shape.exponentDigits > 7) {
        return std::nullopt;
    }
    return shape;
}

// Text in a page header, where "&" starts a code; the format holds 255 characters.
std::string headerText(std::string_view utf8) {
    std::string text = propertyText(utf8);
    while (platform::utf8Length(text) > 120) {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
            text.pop_back();
        }
        if (!text.empty()) {
            text.pop_back();  // the character's first byte
        }
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != '&') {
            continue;
        }
        out += '&';
        // The library takes "&G" and "&[Picture]" for pictures wherever they stand, an
        // escaped ampersand's second half included, and then refuses the header: an
        // invisible zero-width space keeps such a serial number from reading as one.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == 'G' || next == 'g' || next == '[') {
            out += "\u200B";
        }
    }
    return out;
}

class Book {
  public:
    Book(const fs::path& file, const fs::path& shownName, std::string tmpdir,
         std::int64_t recordCount)
        : shownName_(shownName),
          fileName_(platform::os::narrowFileName(file)),
          tmpdir_(std::move(tmpdir)) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
        // A zip beyond 4 GB needs its 64-bit records. A sheet never comes near that; the
        // whole workbook takes some 40 bytes a record, so only a file of more than 50
        // million records could, and the choice depends on the file alone.
        options.use_zip64 = recordCount > 50'000'000 ? LXW_TRUE : LXW_FALSE;
        book_ = workbook_new_opt(fileName_.c_str(), &options);
        if (book_ == nullptr) {
            throw IoError::fromErrno("Cannot create", shownName_, platform::errnoOrEio());
        }
    }
    // A workbook given up on the way: the library frees it but leaves the sheets'
    // temporary files open, and only closing them removes them.
    ~Book() {
        if (book_ != nullptr) {
            for (lxw_worksheet* sheet : sheets_) {
                if (sheet->optimize_tmpfile != nullptr) {
                    std::fclose(sheet->optimize_tmpfile);
                    sheet->optimize_tmpfile = nullptr;
                    sheet->file = nullptr;
                }
            }
            lxw_workbook_free(book_);
        }
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    lxw_workbook* get() const { return book_; }

    void check(lxw_error e) const {
        if (e != LXW_NO_ERROR) {
            throw IoError("Cannot write", shownName_, lxw_strerror(e));
        }
    }

    lxw_worksheet* addSheet(const std::string& name) {
        errno = 0;
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
        if (sheet == nullptr) {
            // The sheet's temporary file could not be made; names are valid by design.
            throw IoError::fromErrno("Cannot create", shownName_, platform::errnoOrEio());
        }
        sheets_.push_back(sheet);
        return sheet;
    }

    // A record's date or time cell that is no valid date or time: a red text on a pink
    // fill, the colours spreadsheets give a "bad" cell, so its text is never read as one.
    lxw_format* invalidFormat() {
        lxw_format* f = format("");
        format_set_font_color(f, 0x9C0006);
        format_set_bg_color(f, 0xFFC7CE);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        return f;
    }

    lxw_format* format(const std::string& numberFormat, bool bold = false) {
        lxw_format* f = workbook_add_format(book_);
        if (f == nullptr) {
            throw std::bad_alloc();
        }
        if (!numberFormat.empty()) {
            format_set_num_format(f, numberFormat.c_str());
        }
        if (bold) {
            format_set_bold(f);
        }
        return f;
    }

    // Rows go to each sheet's temporary file as they come, and the library does not look
    // at those writes: a full disk must show before the workbook is put together.
    void checkSheetFiles() const {
        for (lxw_worksheet* sheet : sheets_) {
            if (sheet->optimize_tmpfile != nullptr && (std::fflush(sheet->optimize_tmpfile) != 0 ||
                                                       std::ferror(sheet->optimize_tmpfile) != 0)) {
                throw IoError::fromErrno("Cannot write", shownName_, platform::errnoOrEio());
            }
        }
    }

    void close() {
        checkSheetFiles();
        errno = 0;
        const lxw_error e = workbook_close(book_);
        book_ = nullptr;
        if (e == LXW_NO_ERROR) {
            return;
        }
        const int err = errno;
        const bool systemCause = e == LXW_ERROR_CREATING_XLSX_FILE ||
                                 e == LXW_ERROR_CREATING_TMPFILE ||
                                 e == LXW_ERROR_ZIP_FILE_OPERATION;
        if (systemCause && err != 0) {
            throw IoError::fromErrno("Cannot write", shownName_, err);
        }
        throw IoError("Cannot write", shownName_, lxw_strerror(e));
    }

    const std::vector<lxw_worksheet*>& sheets() const { return sheets_; }

    // The two header rows frozen, the filter on the second over `rows` rows in all.
    void filterHeader(lxw_worksheet* sheet, lxw_row_t rows, std::size_t lastColumn) const {
        worksheet_freeze_panes(sheet, 2, 0);
        check(worksheet_autofilter(sheet, 1, 0, rows > 2 ? rows - 1 : 1,
                                   static_cast<lxw_col_t>(lastColumn)));
    }

    // A printed sheet is filed: across, every column on one page width, the header rows on
    // every page, the station and period above and the page number below.
    void printSetup(lxw_worksheet* sheet, const std::string& station,
                    const std::string& period) const {
        worksheet_set_landscape(sheet);
        worksheet_set_paper(sheet, 9);  // A4
        worksheet_fit_to_pages(sheet, 1, 0);
        check(worksheet_repeat_rows(sheet, 0, 1));
        const std::string header = "&L" + headerText(station) + "&R" + headerText(period);
        check(worksheet_set_header(sheet, header.c_str()));
        check(worksheet_set_footer(sheet, "&CPage &P of &N"));
    }

    // The document's title; its time of making is fixed, so the same file gives the same
    // bytes on every run.
    void setTitle(const std::string& title) const {
        std::string safeTitle = propertyText(title);
        lxw_doc_properties properties{};
        properties.title = safeTitle.data();
        properties.created = kCreated;
        check(workbook_set_properties(book_, &properties));
    }

  private:
    fs::path shownName_;
    std::string fileName_;
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
};

// One pass over the records, rows as they come (the library's constant-memory mode takes
// them only in order).
class SheetWriter {
  public:
    // `flags`: the six flag columns after the others.
    SheetWriter(Book& book, const ConvertJob& job, const logger::ColumnPlan& plan,
                std::uint32_t sheetRows, bool flags)
        : book_(book), job_(job), plan_(plan), sheetRows_(sheetRows) {
        // In the ISO calendar a spreadsheet shows ISO 8601 itself; the CSV table keeps its
        // unpadded text, which stored files and scripts read.
        const bool iso = job.calendar == logger::CalendarFormat::Iso;
        dateFormat_ = book_.format(iso ? "yyyy-mm-dd" : "d.m.yyyy");
        timeFormat_ = book_.format(iso ? "hh:mm" : "h:mm");
        headingFormat_ = book_.format("", true);
        invalidFormat_ = book_.invalidFormat();
        for (std::size_t c = 0; c < kColumns; ++c) {
            if (plan[c].kind != TableColumn::Kind::Empty) {
                lastColumn_ = c;
            }
        }
        const Cells serials = plan.serialRow(job.baseSerial, job.extSerial);
        const Cells headings = plan.headingRow();
        std::copy(serials.begin(), serials.end(), serialRow_.begin());
        std::copy(headings.begin(), headings.end(), headingRow_.begin());
        if (!job.basis.local()) {
            columns_ = kMaxColumns;
            lastColumn_ = kInstantColumn;
            serialRow_[kInstantColumn] = job.basis.text();
            headingRow_[kInstantColumn] = "UTC";
            instantFormat_ = book_.format("yyyy-mm-dd hh:mm:ss \"UTC\"");
        }
        if (flags) {
            firstFlag_ = columns_;
            for (std::size_t q = 0; q < kFlagColumns; ++q) {
                const std::string_view heading = plan[quality::columnOf(q)].heading;
                flagHeadings_[q] = heading.empty() ? "Flag" : "Flag " + std::string(heading);
                headingRow_[columns_ + q] = flagHeadings_[q];
            }
            serialRow_[columns_] = "QC";
            columns_ += kFlagColumns;
            lastColumn_ = columns_ - 1;
            fills_[0] = book_.format("");
            format_set_bg_color(fills_[0], kSuspectFill);
            format_set_pattern(fills_[0], LXW_PATTERN_SOLID);
            fills_[1] = book_.format("");
            format_set_bg_color(fills_[1], kFailFill);
            format_set_pattern(fills_[1], LXW_PATTERN_SOLID);
        }
        for (std::size_t c = 0; c < columns_; ++c) {
            width_[c] =
                std::max(platform::utf8Length(serialRow_[c]), platform::utf8Length(headingRow_[c]));
        }
        cell_.resize(logger::kMaxField + 2 * std::max<std::size_t>(job.decimalSeparator.size(), 1));
    }

    // `instant`: the record's true instant in a time basis, none without one; `flags` its
    // quality flags in a table with flag columns.
    void record(const LogRecord& r, std::optional<logger::UtcSeconds> instant,
                const quality::RecordFlags* flags = nullptr) {
        if (sheet_ == nullptr || row_ == sheetRows_) {
            startSheet();
        }
        ++record_;
        for (std::size_t c = 0; c < kColumns; ++c) {
            int fill = 0;
            if (flags != nullptr && c >= quality::columnOf(0) &&
                c < quality::columnOf(kFlagColumns)) {
                const std::uint8_t code = (*flags)[c - quality::columnOf(0)].code;
                fill = code == 3 ? 1 : code == 4 ? 2 : 0;
            }
            cellOf(r, c, fill);
        }
        if (instant) {
            writeNumber(kInstantColumn, kSerialOf2000 + static_cast<double>(*instant) / 86'400.0,
                        instantFormat_);
            note(kInstantColumn, kInstantWidth);
        }
        if (flags != nullptr) {
            for (std::size_t q = 0; q < kFlagColumns; ++q) {
                if (quality::hasQuantity(plan_, q)) {
                    const std::string text = quality::flagText((*flags)[q]);
                    writeText(row_, firstFlag_ + q, text, nullptr);
                    note(firstFlag_ + q, text.size());
                }
            }
        }
        ++row_;
    }

    // The filter, the frozen header rows and the column widths of every sheet; the page
    // header names the station and `period`.
    void finish(const std::string& title, const std::string& station, const std::string& period) {
        if (sheet_ == nullptr) {
            startSheet();
        }
        finishSheet();
        for (lxw_worksheet* sheet : book_.sheets()) {
            for (std::size_t c = 0; c < columns_; ++c) {
                if (width_[c] > 0) {
                    // Room for the filter's button beside the widest text.
                    const double width = static_cast<double>(width_[c] + 3);
                    book_.check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c),
                                                     static_cast<lxw_col_t>(c), width, nullptr));
                }
            }
            book_.printSetup(sheet, station, period);
        }
        book_.setTitle(title);
    }

  private:
    void startSheet() {
        if (sheet_ != nullptr) {
            finishSheet();
        }
        ++part_;
        sheet_ = book_.addSheet(sheetName(job_.baseSerial, part_));
        writeTextRow(0, serialRow_, nullptr);
        writeTextRow(1, headingRow_, headingFormat_);
        row_ = 2;
    }

    void finishSheet() { book_.filterHeader(sheet_, row_, lastColumn_); }

    // A date or time cell that is no valid date or time keeps the table's text, marked, with
    // the record's bytes in a note: "20.1.2024" from a day byte 0x1A is then never taken
    // for a date. Notes are held in memory until the workbook is closed, so a file that is
    // no logger file's gets them on its first records only.
    void markInvalid(const LogRecord& r, std::size_t c) {
        if (notes_ >= kMaxNotes) {
            return;
        }
        ++notes_;
        std::string note = c == 0 ? "No valid date. " : "No valid time. ";
        note += "Record " + std::to_string(record_) + ", its 21 bytes (day, month, year, hour, " +
                "minute first):";
        for (const std::uint8_t b : r.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            note += hex;
        }
        book_.check(worksheet_write_comment(sheet_, row_, static_cast<lxw_col_t>(c), note.c_str()));
    }

    void writeTextRow(lxw_row_t row, const std::array<std::string_view, kSlots>& cells,
                      lxw_format* format) {
        for (std::size_t c = 0; c < columns_; ++c) {
            if (!cells[c].empty()) {
                writeText(row, c, cells[c], format);
            }
        }
    }

    void writeText(lxw_row_t row, std::size_t c, std::string_view text, lxw_format* format) {
        const std::string held = workbookText(text);
        book_.check(
            worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(c), held.c_str(), format));
    }

    void writeNumber(std::size_t c, double value, lxw_format* format) {
        book_.check(worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(c), value, format));
    }

    void note(std::size_t c, std::size_t length) { width_[c] = std::max(width_[c], length); }

    // The cell as the table writes it, as a date, a time or a number where the text is a
    // valid one, else as the same text; `fill` 1 or 2 for a value flagged 3 or 4.
    void cellOf(const LogRecord& r, std::size_t c, int fill) {
        const TableColumn& column = plan_[c];
        if (column.kind == TableColumn::Kind::Empty) {
            return;
        }
        char* const p = cell_.data();
        std::string_view text{
            p, static_cast<std::size_t>(plan_.putCell(p, c, r, job_.calendar, ".") - p)};
        note(c, platform::utf8Length(text));
        std::optional<double> value;
        lxw_format* format = nullptr;
        switch (column.kind) {
            case TableColumn::Kind::Date:
                value = dateSerial(r);
                format = dateFormat_;
                break;
            case TableColumn::Kind::Time:
                value = timeSerial(r);
                format = timeFormat_;
                break;
            default: {
                double v = 0;
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                const std::optional<NumberShape> shape = shapeOf(text);
                if (ec == std::errc() && end == text.data() + text.size() && shape) {
                    value = v;
                    format = numberFormat(*shape, fill);
                } else {
                    // Not a number after all: the table's own text, with the user's separator.
                    text = {p,
                            static_cast<std::size_t>(
                                plan_.putCell(p, c, r, job_.calendar, job_.decimalSeparator) - p)};
                }
            }
        }
        if (value) {
            writeNumber(c, *value, format);
        } else if (column.kind == TableColumn::Kind::Date ||
                   column.kind == TableColumn::Kind::Time) {
            writeText(row_, c, text, invalidFormat_);
            markInvalid(r, c);
        } else {
            writeText(row_, c, text, fill == 0 ? nullptr : fills_[fill - 1]);
        }
    }

    lxw_format* numberFormat(const NumberShape& shape, int fill) {
        lxw_format*& f = numberFormats_[static_cast<std::size_t>(fill)][shape.key()];
        if (f == nullptr) {
            f = book_.format(shape.format());
            if (fill != 0) {
                format_set_bg_color(f, fill == 1 ? kSuspectFill : kFailFill);
                format_set_pattern(f, LXW_PATTERN_SOLID);
            }
        }
        return f;
    }

    Book& book_;
    const ConvertJob& job_;
    const logger::ColumnPlan& plan_;
    std::uint32_t sheetRows_;
    std::size_t columns_ = kColumns;
    std::array<std::string_view, kSlots> serialRow_{};
    std::array<std::string_view, kSlots> headingRow_{};
    std::array<std::size_t, kSlots> width_{};
    // The flag columns: where they start, their headings, the fills of a suspect and a
    // failed value (pale yellow, pale red).
    std::size_t firstFlag_ = 0;
    std::array<std::string, kFlagColumns> flagHeadings_;
    static constexpr lxw_color_t kSuspectFill = 0xFFF2CC;
    static constexpr lxw_color_t kFailFill = 0xFFCCCC;
    std::array<lxw_format*, 2> fills_{};
    lxw_format* instantFormat_ = nullptr;
    // "2025-10-26 01:15:00 UTC", as the instant's format shows it.
    static constexpr std::size_t kInstantWidth = 23;
    std::array<std::array<lxw_format*, 64>, 3> numberFormats_{};  // by fill
    lxw_format* dateFormat_ = nullptr;
    lxw_format* timeFormat_ = nullptr;
    lxw_format* headingFormat_ = nullptr;
    lxw_format* invalidFormat_ = nullptr;
    std::size_t lastColumn_ = 0;
    static constexpr std::int64_t kMaxNotes = 10'000;
    std::int64_t notes_ = 0;
    std::int64_t record_ = 0;
    lxw_worksheet* sheet_ = nullptr;
    lxw_row_t row_ = 0;
    int part_ = 0;
    std::string cell_;
};

// A record's date and time as the printed page shows them: ISO 8601 in the ISO calendar
// when valid, as the date cells show it.
// "Logger 12345-67 / 76543-21": the station as the page header and the title name it.
std::string stationText(const ConvertJob& job) {
    std::string station = "Logger " + job.baseSerial;
    if (!job.extSerial.empty()) {
        station += " / " + job.extSerial;
    }
    return station;
}

std::string printedTimeText(const LogRecord& r, logger::CalendarFormat calendar) {
    const std::optional<logger::Minutes> t = logger::recordInstant(r);
    return t ? logger::readableInstantText(*t, calendar) : logger::recordTimeText(r, calendar);
}

}  // namespace

bool workbookSupported() {
    return true;
}

logger::TimeValidity writeWorkbook(const ConvertJob& job, logger::RecordSource& source,
                                   logger::Progress& progress, std::uint32_t sheetRows,
                                   quality::FlagPass* flags) {
    const logger::LogHeader& header = source.header();
    const std::vector<fs::path> inputs = sourcePaths(source);
    if (sheetRows < 3 || sheetRows > kSheetRows) {
        throw std::invalid_argument("a worksheet holds 3 to 1048576 rows");
    }
    const logger::ColumnPlan plan(header, !job.extSerial.empty());
    WholeFileOutput out(job.output, inputs);
    // The library's own temporary files go where the workbook goes, and vanish with it.
    const fs::path folder = out.writePath().parent_path();
    const platform::os::ClassicNumbers classicNumbers;
    Book book(out.writePath(), job.output,
              folder.empty() ? std::string() : platform::os::narrowFileName(folder),
              job.recordCount);
    SheetWriter writer(book, job, plan, sheetRows, flags != nullptr);
    std::optional<logger::SeriesClock> clock = seriesClock(job);
    progress.setState(logger::ProgressState::Running);
    RowProgress rowProgress(progress, job.recordCount);
    std::string first;
    std::string printedFirst;
    LogRecord last;
    logger::TimeValidity validity;
    while (source.next()) {
        const LogRecord& r = source.record();
        validity.add(r);
        if (rowProgress.rows() == 0) {
            first = logger::recordTimeText(r, job.calendar);
            printedFirst = printedTimeText(r, job.calendar);
        }
        last = r;
        const std::optional<logger::UtcSeconds> instant =
            clock ? clock->trueInstant(r) : std::nullopt;
        if (flags) {
            writer.record(r, instant, &flags->next(r, source.conflict()));
        } else {
            writer.record(r, instant);
        }
        rowProgress.rowsWritten(1);
    }
    source.close();
    if (flags) {
        flags->close();
    }

    const std::string station = stationText(job);
    std::string title = station;
    std::string period;
    if (rowProgress.rows() > 0) {
        title += ", " + first + " \u2013 " + logger::recordTimeText(last, job.calendar);
        period = printedFirst + " \u2013 " + printedTimeText(last, job.calendar);
    }
    writer.finish(title, station, period);
    book.close();
    progress.setState(logger::ProgressState::Finished);
    out.finish();
    return validity;
}

namespace {

// The period table's one sheet: the header rows as text, then a row a period, the widest
// text of each column noted for its width.
class PeriodSheet {
  public:
    PeriodSheet(Book& book, const ConvertJob& job, const PeriodCells& cells)
        : book_(book),
          job_(job),
          cells_(cells),
          sheet_(book.addSheet(sheetName(job.baseSerial, 1))) {
        const bool iso = job.calendar == logger::CalendarFormat::Iso;
        dateFormat_ = book.format(iso ? "yyyy-mm-dd" : "d.m.yyyy");
        timeFormat_ = book.format(iso ? "hh:mm" : "h:mm");
        textRow(0, cells.numberRow(), nullptr);
        const std::vector<std::string> headings = cells.headingRow();
        lastColumn_ = headings.size() - 1;
        textRow(1, headings, book.format("", true));
    }

    void period(const PeriodFigures& f) {
        if (row_ >= kSheetRows) {
            throw IoError("Cannot write", job_.output,
                          "the period table has more rows than a worksheet holds");
        }
        const std::vector<std::string> texts = cells_.dataRow(f, ".");
        const PeriodCells::Start start = cells_.start(f.period);
        const logger::Minutes at =
            static_cast<logger::Minutes>(start.day * 1440 + start.minuteOfDay);
        last_ = logger::readableInstantText(at, job_.calendar);
        if (first_.empty()) {
            first_ = last_;
        }
        book_.check(worksheet_write_number(
            sheet_, row_, 0, kSerialOf2000 + static_cast<double>(start.day), dateFormat_));
        book_.check(
            worksheet_write_number(sheet_, row_, 1, start.minuteOfDay / 1440.0, timeFormat_));
        note(0, platform::utf8Length(texts[0]));
        note(1, platform::utf8Length(texts[1]));
        for (std::size_t c = 2; c < texts.size(); ++c) {
            if (!texts[c].empty()) {
                note(c, platform::utf8Length(texts[c]));
                figure(f, texts[c], c);
            }
        }
        ++row_;
    }

    // The filter, the widths, the print setup and the title, `every` the period's word.
    void finish(PeriodKind every) {
        book_.filterHeader(sheet_, row_, lastColumn_);
        for (std::size_t c = 0; c < width_.size(); ++c) {
            book_.check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c),
                                             static_cast<lxw_col_t>(c),
                                             static_cast<double>(width_[c] + 3), nullptr));
        }
        const std::string station = stationText(job_);
        const std::string period = first_.empty() ? std::string() : first_ + " \u2013 " + last_;
        book_.printSetup(sheet_, station, period);
        book_.setTitle(station + ", every " + std::string(periodWord(every)) +
                       (period.empty() ? std::string() : ", " + period));
    }

  private:
    void note(std::size_t c, std::size_t length) {
        if (width_.size() <= c) {
            width_.resize(c + 1);
        }
        width_[c] = std::max(width_[c], length);
    }

    void textRow(lxw_row_t row, const std::vector<std::string>& texts, lxw_format* format) {
        for (std::size_t c = 0; c < texts.size(); ++c) {
            note(c, platform::utf8Length(texts[c]));
            if (!texts[c].empty()) {
                const std::string held = workbookText(texts[c]);
                book_.check(worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(c),
                                                   held.c_str(), format));
            }
        }
    }

    // A figure as a number whose format shows its text.
    void figure(const PeriodFigures& f, const std::string& text, std::size_t c) {
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        const std::optional<NumberShape> shape = shapeOf(text);
        if (ec != std::errc() || end != text.data() + text.size() || !shape) {
            // No number after all: the table's own text, with the user's separator.
            const std::string held = workbookText(cells_.dataRow(f, job_.decimalSeparator)[c]);
            book_.check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c),
                                               held.c_str(), nullptr));
            return;
        }
        lxw_format*& format = numberFormats_[shape->key()];
        if (format == nullptr) {
            format = book_.format(shape->format());
        }
        book_.check(worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(c), v, format));
    }

    Book& book_;
    const ConvertJob& job_;
    const PeriodCells& cells_;
    lxw_worksheet* sheet_;
    lxw_format* dateFormat_ = nullptr;
    lxw_format* timeFormat_ = nullptr;
    std::array<lxw_format*, 64> numberFormats_{};
    std::vector<std::size_t> width_;
    std::size_t lastColumn_ = 0;
    lxw_row_t row_ = 2;
    std::string first_;
    std::string last_;
};

}  // namespace

logger::TimeValidity writePeriodWorkbook(const ConvertJob& job, const PeriodOptions& options,
                                         const PeriodPlan& plan, logger::RecordSource& source,
                                         logger::Progress& progress, PeriodGauge& gauge) {
    const std::vector<fs::path> inputs = sourcePaths(source);
    const logger::ColumnPlan columns(source.header(), !job.extSerial.empty());
    const PeriodCells cells(columns, job, options, plan.interval);
    WholeFileOutput out(job.output, inputs);
    const fs::path folder = out.writePath().parent_path();
    const platform::os::ClassicNumbers classicNumbers;
    Book book(out.writePath(), job.output,
              folder.empty() ? std::string() : platform::os::narrowFileName(folder), 0);
    PeriodSheet sheet(book, job, cells);
    const logger::TimeValidity validity = readPeriods(
        source, job, options, plan, [&](const PeriodFigures& f) { sheet.period(f); }, &gauge);
    sheet.finish(options.every);
    book.close();
    gauge.finish();
    progress.setState(logger::ProgressState::Finished);
    out.finish();
    return validity;
}

}  // namespace convert
