#include "logger/join.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>

#include "logger/logreader.h"
#include "logger/serial.h"
#include "platform/ioerror.h"

namespace logger {

using platform::IoError;

namespace {

constexpr const char* kJoinAction = "Cannot join";

std::uint64_t recordHash(const LogRecord& r) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::memcpy(&a, r.bytes.data(), 8);
    std::memcpy(&b, r.bytes.data() + 8, 8);
    std::memcpy(&c, r.bytes.data() + kRecordSize - 8, 8);
    std::uint64_t h = a * 0x9E3779B97F4A7C15ULL;
    h ^= std::rotl(b * 0xC2B2AE3D27D4EB4FULL, 29);
    h ^= std::rotl(c * 0x165667B19E3779F9ULL, 47);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
}

std::int64_t recordsBySize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size <= kHeaderSize) {
        return 0;
    }
    return static_cast<std::int64_t>((size - kHeaderSize) / kRecordSize);
}

}  // namespace

// Slots: 0 empty, else the record's 36-bit hash above its series number plus one. A
// record's home slot is the top bits of its hash, so the table doubles from what it holds,
// without the records; and a hash match among 2^36 values is rare enough to verify by
// reading the record again.
class JoinedSeries::Table {
  public:
    static constexpr int kNumberBits = 28;
    static constexpr std::uint32_t kMaxNumber = (std::uint32_t{1} << kNumberBits) - 2;

    Table() : slots_(std::size_t{1} << bits_, 0) {}

    struct Probe {
        std::size_t slot = 0;
        std::uint64_t hash = 0;  // 36 bits
    };

    Probe start(std::uint64_t hash) const {
        const std::uint64_t h = hash >> (64 - kHashBits);
        return {static_cast<std::size_t>(h >> (kHashBits - bits_)), h};
    }
    bool empty(const Probe& p) const { return slots_[p.slot] == 0; }
    // The slot a later look-up starts at is asked of the memory ahead of time: the table
    // is far larger than the caches, and its slots are met in no order.
    void prefetch(std::uint64_t hash) const {
        __builtin_prefetch(slots_.data() + start(hash).slot);
    }
    // The series number in the probe's slot when its hash matches; moves the probe on.
    std::optional<std::uint32_t> candidate(Probe& p) const {
        const std::uint64_t s = slots_[p.slot];
        p.slot = (p.slot + 1) & (slots_.size() - 1);
        if (s >> kNumberBits == p.hash) {
            return static_cast<std::uint32_t>(s & kNumberMask) - 1;
        }
        return std::nullopt;
    }
    // Puts the record at the empty slot its probe ended on.
    void insert(const Probe& p, std::uint32_t number) {
        slots_[p.slot] = p.hash << kNumberBits | (std::uint64_t{number} + 1);
        ++used_;
    }
    bool full() const { return (used_ + 1) * 4 > slots_.size() * 3; }
    void grow() {
        std::vector<std::uint64_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        ++bits_;
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t s : old) {
            if (s != 0) {
                auto at = static_cast<std::size_t>((s >> kNumberBits) >> (kHashBits - bits_));
                while (slots_[at] != 0) {
                    at = (at + 1) & mask;
                }
                slots_[at] = s;
            }
        }
    }
    std::size_t bytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

  private:
    static constexpr int kHashBits = 64 - kNumberBits;
    static constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << kNumberBits) - 1;
    int bits_ = 10;
    std::vector<std::uint64_t> slots_;
    std::size_t used_ = 0;
};

// One bit per minute, in pages made on first use: no more than the minutes of a century.
class JoinedSeries::MinuteSet {
  public:
    static constexpr int kPageBits = 12;
    using Page = std::array<std::uint64_t, (1 << kPageBits) / 64>;

    void add(Minutes t) {
        const auto page = static_cast<std::size_t>(t) >> kPageBits;
        if (page >= pages_.size()) {
            pages_.resize(page + 1);
        }
        if (!pages_[page]) {
            pages_[page] = std::make_unique<Page>();
        }
        const auto bit = static_cast<std::size_t>(t) & ((1 << kPageBits) - 1);
        (*pages_[page])[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    bool contains(Minutes t) const {
        const auto page = static_cast<std::size_t>(t) >> kPageBits;
        if (page >= pages_.size() || !pages_[page]) {
            return false;
        }
        const auto bit = static_cast<std::size_t>(t) & ((1 << kPageBits) - 1);
        return ((*pages_[page])[bit / 64] >> (bit % 64) & 1) != 0;
    }
    std::size_t bytes() const {
        std::size_t n = pages_.capacity() * sizeof(pages_[0]);
        for (const auto& p : pages_) {
            n += p ? sizeof(Page) : 0;
        }
        return n;
    }

  private:
    std::vector<std::unique_ptr<Page>> pages_;
};

// Reads a record of the series again by its number, from its file, forward; a few
// records read last are kept, since a run of repeats asks for the same ones.
class JoinedSeries::Verifier {
  public:
    const LogRecord& fetch(std::uint32_t number, const std::vector<JoinFile>& files,
                           const std::vector<std::uint32_t>& starts) {
        // Following a run: the reader's record, or the one after it in the same file.
        const bool inFile = reader_ && number >= starts[file_] &&
                            (file_ + 1 == starts.size() || number < starts[file_ + 1]);
        if (inFile && next_ > 0 && number - starts[file_] == next_ - 1) {
            return reader_->record();
        }
        if (inFile && number - starts[file_] == next_) {
            if (!reader_->next()) {
                throw IoError(kJoinAction, files[file_].path, "the file changed while it was read");
            }
            ++next_;
            return reader_->record();
        }
        Cached& c = cache_[number % cache_.size()];
        if (c.number == number + std::uint64_t{1}) {
            return c.record;
        }
        const auto it = std::upper_bound(starts.begin(), starts.end(), number);
        const auto file = static_cast<std::size_t>(it - starts.begin()) - 1;
        const std::uint32_t position = number - starts[file];
        if (!reader_ || file != file_ || position < next_) {
            reader_ = std::make_unique<LogReader>(files[file].path);
            reader_->readHeader();
            file_ = file;
            next_ = 0;
        }
        while (next_ <= position) {
            if (!reader_->next()) {
                throw IoError(kJoinAction, files[file].path, "the file changed while it was read");
            }
            ++next_;
        }
        c.number = number + std::uint64_t{1};
        c.record = reader_->record();
        return c.record;
    }
    void close() {
        if (reader_) {
            reader_->close();
            reader_.reset();
        }
    }
    std::size_t bytes() const { return sizeof(*this); }

  private:
    struct Cached {
        std::uint64_t number = 0;  // plus one; 0: nothing
        LogRecord record{};
    };
    std::array<Cached, 64> cache_{};
    std::unique_ptr<LogReader> reader_;
    std::size_t file_ = 0;
    std::uint32_t next_ = 0;
};

std::string stationDifference(const LogHeader& a, const std::string& aName, const LogHeader& b) {
    const std::string tail = " as in " + aName;
    const auto serial = [](std::string_view field) {
        std::string s = serialNumber(field);
        return s.empty() ? std::string("none") : s;
    };
    if (a.BaseSerialText() != b.BaseSerialText()) {
        return "base device " + serial(b.BaseSerialText()) + ", not " + serial(a.BaseSerialText()) +
               tail;
    }
    if (a.ExtSerialText() != b.ExtSerialText()) {
        return "extension device " + serial(b.ExtSerialText()) + ", not " +
               serial(a.ExtSerialText()) + tail;
    }
    const auto number = [&](const char* what, std::uint8_t x, std::uint8_t y) {
        return std::string(what) + ' ' + std::to_string(y) + ", not " + std::to_string(x) + tail;
    };
    if (a.BaseType() != b.BaseType()) {
        return number("base device type", a.BaseType(), b.BaseType());
    }
    if (a.ExtType() != b.ExtType()) {
        return number("extension device type", a.ExtType(), b.ExtType());
    }
    if (a.BaseScale() != b.BaseScale()) {
        return number("base scale", a.BaseScale(), b.BaseScale());
    }
    if (a.ExtScale() != b.ExtScale()) {
        return number("extension scale", a.ExtScale(), b.ExtScale());
    }
    return {};
}

JoinedSeries::JoinedSeries(std::vector<JoinFile> files)
    : table_(std::make_unique<Table>()),
      earlierTimes_(std::make_unique<MinuteSet>()),
      verifier_(std::make_unique<Verifier>()) {
    // Each file's header and its first valid time: a short forward read of each.
    struct Found {
        std::optional<Minutes> first;
        std::size_t given = 0;
    };
    std::vector<Found> found;
    std::vector<LogHeader> headers;
    for (std::size_t i = 0; i < files.size(); ++i) {
        LogReader reader(files[i].path);
        const LogHeader h = reader.readHeader();
        Found f{.first = std::nullopt, .given = i};
        while (reader.next()) {
            if (const auto t = recordInstant(reader.record())) {
                f.first = t;
                break;
            }
        }
        reader.close();
        if (!headers.empty()) {
            const std::string difference = stationDifference(headers.front(), files[0].name, h);
            if (!difference.empty()) {
                throw IoError(kJoinAction, files[i].path, difference);
            }
        }
        headers.push_back(h);
        found.push_back(f);
        sizeBound_ += recordsBySize(files[i].path);
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.first && b.first) {
            return *a.first < *b.first;
        }
        return a.first.has_value() && !b.first.has_value();
    });
    for (const Found& f : found) {
        files_.push_back(std::move(files[f.given]));
    }
    if (!headers.empty()) {
        header_ = headers.front();
    }
}

JoinedSeries::~JoinedSeries() = default;

void JoinedSeries::openNext() {
    reader_ = std::make_unique<LogReader>(files_[file_].path);
    const LogHeader h = reader_->readHeader();
    // The file was checked before; one replaced since then must not slip in.
    if (!stationDifference(header_, files_.front().name, h).empty()) {
        throw IoError(kJoinAction, files_[file_].path, "the file changed while it was read");
    }
    starts_.push_back(static_cast<std::uint32_t>(read_));
}

void JoinedSeries::finishFile() {
    reader_->close();
    reader_.reset();
    for (const Minutes t : pendingTimes_) {
        earlierTimes_->add(t);
    }
    pendingTimes_.clear();
    runFrom_.reset();
    ++file_;
}

bool JoinedSeries::next() {
    if (ended_) {
        return false;
    }
    for (;;) {
        if (!reader_) {
            if (file_ >= files_.size()) {
                ended_ = true;
                return false;
            }
            openNext();
        }
        if (!reader_->next()) {
            finishFile();
            continue;
        }
        if (read_ > Table::kMaxNumber) {
            throw IoError(kJoinAction, files_[file_].path, "too many records to join");
        }
        const LogRecord& r = reader_->record();
        const auto number = static_cast<std::uint32_t>(read_);
        ++read_;

        // Downloads overlap in runs: after a duplicate, the record after the one it
        // repeated is the likely match, and equal to any record of an earlier file means
        // equal to one taken from it (a record not taken repeats one taken before it).
        if (runFrom_ && *runFrom_ + 1 < runEnd_ &&
            verifier_->fetch(*runFrom_ + 1, files_, starts_).bytes == r.bytes) {
            ++*runFrom_;
            ++duplicates_;
            continue;
        }
        runFrom_.reset();

        if (table_->full()) {
            table_->grow();
        }
        Table::Probe probe = table_->start(recordHash(r));
        std::optional<std::uint32_t> equal;
        while (!table_->empty(probe)) {
            if (const auto n = table_->candidate(probe)) {
                if (verifier_->fetch(*n, files_, starts_).bytes == r.bytes) {
                    equal = n;
                    break;
                }
            }
        }
        if (equal && *equal < starts_.back()) {
            ++duplicates_;
            runFrom_ = equal;
            const auto next = std::upper_bound(starts_.begin(), starts_.end(), *equal);
            runEnd_ = next == starts_.end() ? static_cast<std::uint32_t>(read_) : *next;
            continue;
        }
        // An equal record of this same file stands for this one already.
        if (!equal) {
            table_->insert(probe, number);
        }
        record_ = r;
        conflict_ = false;
        if (const auto t = recordInstant(r)) {
            if (file_ > 0 && earlierTimes_->contains(*t)) {
                conflict_ = true;
                conflicts_.push_back({*t, file_});
            }
            pendingTimes_.push_back(*t);
        }
        if (const std::uint8_t* after = reader_->upcoming()) {
            LogRecord upcoming;
            std::memcpy(upcoming.bytes.data(), after, kRecordSize);
            table_->prefetch(recordHash(upcoming));
        }
        return true;
    }
}

void JoinedSeries::close() {
    if (reader_) {
        reader_->close();
        reader_.reset();
    }
    verifier_->close();
}

std::size_t JoinedSeries::bytesHeld() const {
    return table_->bytes() + earlierTimes_->bytes() + verifier_->bytes() +
           pendingTimes_.capacity() * sizeof(Minutes) +
           conflicts_.capacity() * sizeof(JoinConflict) +
           starts_.capacity() * sizeof(std::uint32_t);
}

JoinFigures joinFigures(const JoinedSeries& series) {
    JoinFigures f;
    for (const auto& file : series.files()) {
        f.names.push_back(file.name);
    }
    f.read = series.read();
    f.duplicates = series.duplicates();
    for (const JoinConflict& k : series.conflicts()) {
        f.conflicts.emplace_back(k.time, series.files()[k.file].name);
    }
    return f;
}

std::string joinLines(const JoinFigures& join) {
    std::string s = "files: ";
    for (std::size_t i = 0; i < join.names.size(); ++i) {
        s += i > 0 ? ", " : "";
        s += join.names[i];
    }
    s += '\n';
    s += "read: " + std::to_string(join.read) + '\n';
    s += "duplicates: " + std::to_string(join.duplicates) + '\n';
    s += "conflicts: " + std::to_string(join.conflicts.size()) + '\n';
    return s;
}

std::string joinReport(const JoinFigures& join, const TimeCheck& c, CalendarFormat calendar,
                       bool listInvalid) {
    std::string conflicts;
    for (const auto& [time, name] : join.conflicts) {
        conflicts += "conflict: " + instantText(time, calendar) + " in " + name + '\n';
    }
    return joinLines(join) + checkLines(c, calendar, listInvalid, conflicts);
}

ScanResult scanJoined(JoinedSeries& series, CalendarFormat calendar, ScanView& view) {
    ScanResult result = headerSummary(series.header());
    view.showBaseSerial(result.baseSerial);
    view.showExtSerial(result.extSerial);
    view.setState(ProgressState::Running);
    const std::int64_t bound = series.sizeBound();
    TimeValidity validity;
    int shown = -1;
    while (series.next()) {
        const LogRecord& r = series.record();
        if (series.taken() == 1) {
            result.start = dateText(r.Day(), r.Month(), r.Year(), calendar) + ' ' +
                           timeText(r.Hour(), r.Minute());
            view.showStart(result.start);
        }
        validity.add(r);
        const int percent =
            bound > 0 ? static_cast<int>(std::min<std::int64_t>(series.read() * 100 / bound, 100))
                      : 100;
        if (percent != shown) {
            view.setPercent(percent);
            shown = percent;
        }
    }
    series.close();
    result.recordCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(series.taken(), std::numeric_limits<std::int32_t>::max()));
    result.looksLikeLoggerFile = validity.looksLikeLoggerFile();
    view.showCount(std::to_string(result.recordCount));
    view.setPercent(100);
    view.setState(ProgressState::Finished);
    view.showCompleted();
    return result;
}

TimeCheck checkJoined(JoinedSeries& series) {
    RecordTimes times;
    while (series.next()) {
        times.add(series.record());
    }
    series.close();
    return checkTimes(times);
}

}  // namespace logger
