#include "convert/conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "convert/htmlframe.h"
#include "convert/outputtarget.h"
#include "convert/rowblocks.h"
#include "convert/workbook.h"
#include "logger/columns.h"
#include "logger/recordsource.h"
#include "platform/codepage.h"
#include "platform/ioerror.h"
#include "platform/textfile.h"

namespace convert {

using logger::ProgressState;
using platform::TextFile;

namespace {

void writeRow(TextFile& out, std::string& line, OutputFormat format, RowKind kind,
              const RowCells& cells) {
    line.clear();
    appendRow(line, format, kind, cells);
    out.writeLine(line);
}

// The flag columns' cells of the two header rows: "QC" over the first, and "Flag " before
// the heading of each column judged ("Flag" alone under an empty heading).
struct FlagHeadings {
    explicit FlagHeadings(const logger::ColumnPlan& plan) {
        for (std::size_t q = 0; q < kFlagColumns; ++q) {
            const std::string_view heading = plan[quality::columnOf(q)].heading;
            headings[q] = heading.empty() ? "Flag" : "Flag " + std::string(heading);
            headingRow[q] = headings[q];
        }
        numberRow[0] = "QC";
    }
    std::array<std::string, kFlagColumns> headings;
    FlagCells numberRow{};
    FlagCells headingRow{};
};

// Records per block of rows: a few hundred kilobytes of text, enough that handing a block
// to another thread costs little beside formatting it.
std::size_t blockRecords(OutputFormat format) {
    return format == OutputFormat::Htm ? 2048 : 8192;
}

// Turns records into the bytes their data rows have in the output file. format() keeps
// no state between calls, so several threads may run it at once.
class RowFormatter {
  public:
    // `clock`: the series' instants, for a ninth column; none for the eight alone.
    // `flags`: the quality flags' pass, for the six flag columns; none without them.
    RowFormatter(const ConvertJob& job, const logger::ColumnPlan& plan,
                 const logger::SeriesClock* clock, const quality::FlagPass* flags)
        : plan_(plan),
          clock_(clock),
          pass_(flags),
          flags_(flags != nullptr),
          format_(job.format),
          calendar_(job.calendar),
          dec_(job.decimalSeparator) {
        // Data cells hold only digits, signs and the decimal separator. With a plain ASCII
        // separator that needs no quoting or escaping, a row is built in one buffer and
        // goes out as it is; any other separator takes the general row writer.
        plainSeparator_ =
            dec_.size() <= 4 &&
            std::all_of(dec_.begin(), dec_.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
            dec_.find_first_of(format_ == OutputFormat::Csv ? ";\"\r\n" : "&<>\"") ==
                std::string_view::npos;
    }

    void format(RowBlock& block) const {
        if (flags_ && block.flags.size() != block.records.size()) {
            pass_->flagBlock(block.records, block.flagContext, block.flags);
        }
        BlockState state(*this, block);
        for (std::size_t n = 0; n < block.records.size(); ++n) {
            block.validity.add(block.records[n]);
            if (plainSeparator_) {
                appendPlainRow(state, block, n);
            } else {
                appendQuotedRow(state, block, n);
            }
        }
    }

  private:
    // What formatting a block carries from one record to the next.
    struct BlockState {
        BlockState(const RowFormatter& f, const RowBlock& block)
            : builder(f.format_),
              row(f.rowBytes(), '\0'),
              previous(block.previousInstant),
              flagCells(
                  f.flags_ ? DataRowBuilder::kPieces + kFlagColumns * quality::kMaxFlagText : 0,
                  '\0') {}
        DataRowBuilder builder;
        std::string row;
        std::string line;
        logger::SeriesClock::Cursor cursor;
        std::optional<logger::UtcSeconds> previous;
        logger::UtcTextWriter utc;
        // The last record's flag cells, with the pieces between them.
        std::string flagCells;
        std::size_t flagCellsSize = 0;
    };

    // The record's true instant, or nothing for a record without one.
    char* putInstant(BlockState& state, char* p, const logger::LogRecord& r) const {
        const auto t = clock_->instantAfter(r, state.previous, state.cursor);
        if (!t) {
            return p;
        }
        state.previous = t;
        return state.utc.put(p, clock_->corrected(*t));
    }

    // Successive records mostly have the same flags: their cells are copied whole from the
    // last record's.
    char* putFlagCells(BlockState& state, char* p, const RowBlock& block, std::size_t n) const {
        const quality::RecordFlags& f = block.flags[n];
        if (n > 0 && f == block.flags[n - 1]) {
            std::memcpy(p, state.flagCells.data(), state.flagCellsSize);
            return p + state.flagCellsSize;
        }
        char* const start = p;
        for (std::size_t q = 0; q < kFlagColumns; ++q) {
            p = state.builder.nextAt(p, kFirstFlagSlot + q);
            if (judged_[q]) {
                p = quality::putFlagText(p, f[q]);
            }
        }
        state.flagCellsSize = static_cast<std::size_t>(p - start);
        std::memcpy(state.flagCells.data(), start, state.flagCellsSize);
        return p;
    }

    // A row whose cells need no quoting, built in one buffer.
    void appendPlainRow(BlockState& state, RowBlock& block, std::size_t n) const {
        const logger::LogRecord& r = block.records[n];
        char* p = state.builder.begin(state.row.data());
        for (std::size_t i = 0; i < logger::ColumnPlan::kColumns; ++i) {
            if (i > 0) {
                p = state.builder.next(p);
            }
            p = plan_.putCell(p, i, r, calendar_, dec_);
        }
        if (clock_ != nullptr) {
            p = state.builder.next(p);
            p = putInstant(state, p, r);
        }
        if (flags_) {
            p = putFlagCells(state, p, block, n);
        }
        p = state.builder.end(p);
        p = rowpieces::put(p, platform::kLineEnd);
        block.text.append(state.row.data(), static_cast<std::size_t>(p - state.row.data()));
    }

    // A row through the general row writer, for a decimal separator that needs quoting.
    void appendQuotedRow(BlockState& state, RowBlock& block, std::size_t n) const {
        const logger::LogRecord& r = block.records[n];
        Cells cells;
        char* p = state.row.data();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            char* const end = plan_.putCell(p, i, r, calendar_, dec_);
            cells[i] = {p, static_cast<std::size_t>(end - p)};
            p = end;
        }
        std::optional<std::string_view> ninth;
        if (clock_ != nullptr) {
            char* const end = putInstant(state, p, r);
            ninth = std::string_view(p, static_cast<std::size_t>(end - p));
            p = end;
        }
        std::optional<FlagCells> flagCells;
        if (flags_) {
            flagCells.emplace();
            for (std::size_t q = 0; q < kFlagColumns; ++q) {
                if (judged_[q]) {
                    char* const end = quality::putFlagText(p, block.flags[n][q]);
                    (*flagCells)[q] = {p, static_cast<std::size_t>(end - p)};
                    p = end;
                }
            }
        }
        state.line.clear();
        appendRow(state.line, format_, RowKind::Data, RowCells(cells, ninth, flagCells));
        platform::appendUtf8AsAnsi(block.text, state.line);
        block.text.append(platform::kLineEnd);
    }

    // The most a data row may take, its line end included.
    std::size_t rowBytes() const {
        return DataRowBuilder::kPieces +
               logger::ColumnPlan::kColumns * (logger::kMaxField + 2 * dec_.size()) +
               logger::kUtcTextSize + platform::kLineEnd.size() +
               kFlagColumns * quality::kMaxFlagText;
    }

    const logger::ColumnPlan& plan_;
    const logger::SeriesClock* clock_;
    const quality::FlagPass* pass_;
    bool flags_ = false;
    // Which flag columns judge a column the table has; the others stay empty.
    std::array<bool, kFlagColumns> judged_ = [this] {
        std::array<bool, kFlagColumns> judged{};
        for (std::size_t q = 0; q < kFlagColumns; ++q) {
            judged[q] = quality::hasQuantity(plan_, q);
        }
        return judged;
    }();
    OutputFormat format_;
    logger::CalendarFormat calendar_;
    std::string_view dec_;
    bool plainSeparator_ = false;
};

// A flagged table's blocks, read record by record: a record's flags need to know whether it
// is a conflict. They are found in series order where a thread finds them, else on the
// thread that formats the block, from what is read of it here in order.
class FlaggedBlocks {
  public:
    FlaggedBlocks(logger::RecordSource& source, quality::FlagPass& flags, std::size_t perBlock)
        : source_(source), flags_(flags), perBlock_(perBlock) {
        if (!flags_.findingOnThread()) {
            flags_.followBlocks();
        }
    }

    // Fills `block`; returns whether more records may follow.
    bool read(RowBlock& block) {
        conflicts_.assign(pendingConflicts_.begin(), pendingConflicts_.end());
        block.records.assign(pending_.begin(), pending_.end());
        pending_.clear();
        pendingConflicts_.clear();
        while (!ended_ && block.records.size() < perBlock_) {
            if (!source_.next()) {
                ended_ = true;
                break;
            }
            block.records.push_back(source_.record());
            conflicts_.push_back(source_.conflict() ? 1 : 0);
        }
        if (flags_.findingOnThread()) {
            block.flags.reserve(block.records.size());
            for (std::size_t i = 0; i < block.records.size(); ++i) {
                block.flags.push_back(flags_.next(block.records[i], conflicts_[i] != 0));
            }
        } else {
            prepare(block);
        }
        return !ended_ || !pending_.empty();
    }

  private:
    // The block's context for its thread, with the records the flags read past it.
    void prepare(RowBlock& block) {
        flags_.prepareBlock(block.records, conflicts_, block.flagContext);
        while (flags_.needsAfter() && !ended_ && pending_.size() < perBlock_) {
            if (!source_.next()) {
                ended_ = true;
                break;
            }
            pending_.push_back(source_.record());
            pendingConflicts_.push_back(source_.conflict() ? 1 : 0);
            flags_.follow(pending_.back(), pendingConflicts_.back() != 0, block.flagContext);
        }
        if (flags_.needsAfter()) {
            if (ended_) {
                flags_.seriesEnded();
            } else {
                flags_.afterByPass(block.flagContext);
            }
        }
    }

    logger::RecordSource& source_;
    quality::FlagPass& flags_;
    std::size_t perBlock_;
    std::vector<std::uint8_t> conflicts_;
    // What the flags read past a block (FlagPass::follow), the next block's first records.
    std::vector<logger::LogRecord> pending_;
    std::vector<std::uint8_t> pendingConflicts_;
    bool ended_ = false;
};

// Everything after the page frame: the header rows, one row per data record, and the
// closing lines of a page. Progress as the window shows it.
logger::TimeValidity writeTable(const ConvertJob& job, logger::RecordSource& source, TextFile& out,
                                logger::Progress& progress, quality::FlagPass* flags) {
    const logger::ColumnPlan plan(source.header(), !job.extSerial.empty());
    progress.setState(ProgressState::Running);

    std::optional<logger::SeriesClock> clock = seriesClock(job);
    const auto ninth = [&clock](std::string_view cell) {
        return clock ? std::optional<std::string_view>(cell) : std::nullopt;
    };
    const FlagHeadings flagHeadings(plan);
    const auto flagCells = [flags](const FlagCells& cells) {
        return flags ? std::optional<FlagCells>(cells) : std::nullopt;
    };
    std::string line;
    writeRow(out, line, job.format, RowKind::Number,
             RowCells(plan.serialRow(job.baseSerial, job.extSerial), ninth(job.basis.text()),
                      flagCells(flagHeadings.numberRow)));
    writeRow(out, line, job.format, RowKind::Heading,
             RowCells(plan.headingRow(), ninth("UTC"), flagCells(flagHeadings.headingRow)));

    RowProgress rowProgress(progress, job.recordCount);
    const RowFormatter formatter(job, plan, clock ? &*clock : nullptr, flags);
    // The one sequential part of the instants: each block is read after the last instant of
    // the blocks before it (an ambiguous time depends on it), and the series' first instant
    // is fixed before any block is formatted.
    logger::SeriesClock::Cursor cursor;
    std::optional<logger::UtcSeconds> previous;
    const std::size_t perBlock = blockRecords(job.format);
    logger::TimeValidity validity;
    std::optional<FlaggedBlocks> flagged;
    if (flags) {
        flagged.emplace(source, *flags, perBlock);
    }
    runBlocks(
        rowThreads(job.recordCount, job.threads),
        [&](RowBlock& block) {
            block.records.reserve(perBlock);
            const bool more = flagged ? flagged->read(block)
                                      : source.nextBlock(block.records, perBlock) == perBlock;
            if (clock) {
                block.previousInstant = previous;
                for (std::size_t i = 0; !clock->anchored() && i < block.records.size(); ++i) {
                    if (const auto t = clock->instantAfter(block.records[i], previous, cursor)) {
                        clock->anchor(*t);
                    }
                }
                previous = clock->lastInstant(block.records, previous, cursor);
            }
            return more;
        },
        [&formatter](RowBlock& block) { formatter.format(block); },
        [&](RowBlock& block) {
            out.writeBytes(block.text);
            validity.add(block.validity);
            rowProgress.rowsWritten(static_cast<std::int64_t>(block.records.size()));
        });
    progress.setState(ProgressState::Finished);
    if (job.format == OutputFormat::Htm) {
        out.writeLine("</table>");
        out.writeLine("</body>");
        out.writeLine("</html>");
    }
    return validity;
}

std::string pageHeading() {
    std::string heading;
    appendHtmlEscaped(heading, kPageHeading);
    return heading;
}

logger::TimeValidity writeText(const ConvertJob& job, logger::RecordSource& source,
                               logger::Progress& progress, quality::FlagPass* flags) {
    Output out(job.output, sourcePaths(source));
    if (job.format == OutputFormat::Htm) {
        writeHtmlHead(out.file());
        writeHtmlTableStart(out.file(), pageHeading(), "");
    }
    const logger::TimeValidity validity = writeTable(job, source, out.file(), progress, flags);
    source.close();
    if (flags) {
        flags->close();
    }
    out.finish();
    return validity;
}

}  // namespace

logger::TimeValidity convertSeries(const ConvertJob& job, logger::RecordSource& source,
                                   logger::Progress& progress, quality::FlagPass* flags) {
    if (job.format == OutputFormat::Xlsx) {
        return writeWorkbook(job, source, progress, kSheetRows, flags);
    }
    return writeText(job, source, progress, flags);
}

logger::TimeValidity convertFile(const ConvertJob& job, logger::Progress& progress) {
    logger::LogFileSource source({job.logFile, platform::pathText(job.logFile)});
    return convertSeries(job, source, progress);
}

logger::TimeValidity convertPeriods(const ConvertJob& job, const PeriodOptions& options,
                                    logger::RecordSource& first, const PassOpener& again,
                                    logger::Progress& progress) {
    progress.setState(logger::ProgressState::Running);
    PeriodGauge gauge(progress, job.recordCount);
    const PeriodPlan plan = planPeriods(first, job, options.every, &gauge);
    const std::unique_ptr<logger::RecordSource> source = again();
    if (job.format == OutputFormat::Xlsx) {
        return writePeriodWorkbook(job, options, plan, *source, progress, gauge);
    }
    return writePeriodText(job, options, plan, *source, progress, gauge);
}

}  // namespace convert
