// The floor of a workbook's cost: the cells of a conversion written with libxlsxwriter
// directly, in its constant-memory mode, with one fixed number format per column and none
// of the conversion's checks. BM_convert/xlsx runs beside it in the same run.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "logger/bcd.h"
#include "logger/columns.h"
#include "logger/logreader.h"

namespace fs = std::filesystem;

namespace bench {
const fs::path& logOf(std::int64_t records);
}

namespace {

void BM_workbookFloor(benchmark::State& state) {
    // Fetched before the loop, so the timed part starts with a log that is already there.
    const fs::path& log = bench::logOf(state.range(0));
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-floor.xlsx";
    for (auto _ : state) {
        // Zeroed first, so the options not set here keep the library's defaults.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "floor");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "d.m.yyyy");
        lxw_format* time = workbook_add_format(book);
        format_set_num_format(time, "h:mm");
        lxw_format* number = workbook_add_format(book);
        format_set_num_format(number, "0.000");

        logger::LogReader reader(log);
        const logger::LogHeader header = reader.readHeader();
        const logger::ColumnPlan plan(header, true);
        for (lxw_col_t c = 0; c < logger::ColumnPlan::kColumns; ++c) {
            worksheet_write_string(sheet, 0, c, "serial", nullptr);
            worksheet_write_string(sheet, 1, c, "heading", nullptr);
        }
        lxw_row_t row = 2;
        while (reader.next()) {
            const logger::LogRecord& r = reader.record();
            // Only the day of the month varies: day 7 gives 45007. The cell costs as much as a
            // real date but does not show the record's own.
            worksheet_write_number(sheet, row, 0, 45000.0 + logger::bcdToInt(r.Day()), date);
            // A time of day is stored as a fraction of a day: 06:30 is 390 / 1440, about 0.27.
            worksheet_write_number(
                sheet, row, 1,
                (logger::bcdToInt(r.Hour()) * 60 + logger::bcdToInt(r.Minute())) / 1440.0, time);
            for (lxw_col_t c = 2; c < logger::ColumnPlan::kColumns; ++c) {
                const logger::TableColumn& column = plan[c];
                // Columns without a number get no cell at all, so they add nothing to the measured
                // cost.
                if (column.numeric()) {
                    worksheet_write_number(sheet, row, c, column.number(r) * column.factor(),
                                           number);
                }
            }
            ++row;
        }
        // Closing assembles the .xlsx file and frees the book with its sheet and formats, so it
        // belongs inside the timed loop. None of these pointers may be used afterwards.
        workbook_close(book);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Each iteration writes the same cells to the same path, so the size of the last file stands
    // for all of them. It must be read before the file is removed.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
    fs::remove(out);
}
// The argument is the number of records: it selects the log and also scales the items processed.
BENCHMARK(BM_workbookFloor)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
