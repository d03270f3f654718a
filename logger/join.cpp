#include "logger/join.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "logger/decoders.h"
#include "logger/joinverdict.h"
#include "logger/logreader.h"
#include "logger/serial.h"
#include "logger/timebasis.h"
#include "platform/ioerror.h"

namespace logger {

using platform::IoError;

namespace {

constexpr const char* kJoinAction = "Cannot join";
constexpr std::size_t kMaxDownloads = 65535;

}  // namespace

// The taken records of the earlier downloads, whole, each as 21 bytes with its date and
// time first, year to minute: packed BCD digits order as their numbers, so for records with
// a valid time the bytes order as the times do, and a record's equals and the records of
// its minute lie together. A download's taken records are appended behind them as they
// come and merged in when it ends; a look-up starts from where the last one ended, since
// downloads run forward in time.
class JoinedSeries::Index {
  public:
    // The record's 21 bytes, then the number of the download it came from (two bytes,
    // little-endian), kept for naming where a conflicting time was first seen.
    struct Entry {
        std::array<std::uint8_t, kRecordSize + 2> bytes;
    };
    // A record's 21 bytes in the index's order as three numbers, bytes 0-7, 5-12 and
    // 13-20, which compare as the bytes do: a look-up works on them in registers. A
    // 21-byte copy, as the reader makes of each record, stores bytes 0-15 and 13-20; each
    // of these loads lies within one of the two, so it is served from them without waiting.
    struct Key {
        std::uint64_t w0 = 0;
        std::uint64_t w1 = 0;
        std::uint64_t w2 = 0;
    };

    static Key keyOf(const LogRecord& r) {
        Key k = keyOf(r.bytes.data());
        // Day and year change places: the record leads with the day.
        static_assert(rec::Day.offset == 0 && rec::Year.offset == 2);
        const std::uint64_t swap = ((k.w0 >> 56) ^ (k.w0 >> 40)) & 0xFF;
        k.w0 ^= swap << 56 | swap << 40;
        return k;
    }

    // Whether a taken record of an earlier download equals `k`, or else has its date and
    // time bytes.
    EarlierHold find(const Key& k) {
        // In a repeated stretch, the record after the last one repeated.
        if (finger_ + 1 < earlier_ && equal(keyAt(finger_ + 1), k)) {
            ++finger_;
            return EarlierHold::Same;
        }
        const std::size_t p = lowerBound(k);
        if (p < earlier_) {
            const Key there = keyAt(p);
            if (equal(there, k)) {
                return EarlierHold::Same;
            }
            if (sameTime(there, k)) {
                return EarlierHold::SameTime;
            }
        }
        return p > 0 && sameTime(keyAt(p - 1), k) ? EarlierHold::SameTime : EarlierHold::Nothing;
    }

    // After find said SameTime for `k`: the record of that time from the first download in
    // join order that has one, and that download's number. The records of one time lie
    // together around the last look-up; a clock stuck on one minute makes every record of
    // a download a conflict of that minute, so the last answer is kept for the next.
    std::pair<LogRecord, std::size_t> firstOfTime(const Key& k) {
        if (!haveFirst_ || !sameTime(firstKey_, k)) {
            std::size_t lo = std::min(finger_, earlier_);
            while (lo > 0 && sameTime(keyAt(lo - 1), k)) {
                --lo;
            }
            std::size_t best = earlier_;
            for (std::size_t i = lo; i < earlier_ && sameTime(keyAt(i), k); ++i) {
                if (best == earlier_ || downloadAt(i) < downloadAt(best)) {
                    best = i;
                }
            }
            std::memcpy(first_.bytes.data(), at(best).bytes.data(), kRecordSize);
            std::swap(first_.bytes[rec::Day.offset], first_.bytes[rec::Year.offset]);
            firstDownload_ = downloadAt(best);
            firstKey_ = k;
            haveFirst_ = true;
        }
        return {first_, firstDownload_};
    }

    void add(const Key& k, std::size_t download) {
        if (size_ == chunks_.size() * kChunk) {
            chunks_.push_back(std::make_unique_for_overwrite<Entry[]>(kChunk));
        }
        if (size_ > earlier_ && less(k, last_)) {
            tailSorted_ = false;
        }
        // Word by word: a copy of the whole key would load it back from the stack in one
        // piece, which waits for the separate stores that put it there.
        last_.w0 = k.w0;
        last_.w1 = k.w1;
        last_.w2 = k.w2;
        std::uint8_t* to = at(size_++).bytes.data();
        const std::uint64_t words[3] = {bigEndian(k.w0), bigEndian(k.w1), bigEndian(k.w2)};
        std::memcpy(to, &words[0], 8);
        std::memcpy(to + 5, &words[1], 8);
        std::memcpy(to + kRecordSize - 8, &words[2], 8);
        to[kRecordSize] = static_cast<std::uint8_t>(download);
        to[kRecordSize + 1] = static_cast<std::uint8_t>(download >> 8);
    }

    // The download's taken records become earlier ones.
    void endDownload() {
        haveFirst_ = false;
        const std::size_t n = earlier_;
        earlier_ = size_;
        if (!tailSorted_) {
            std::sort(Cursor(this, n), Cursor(this, size_), entryLess);
            tailSorted_ = true;
        }
        if (n == 0 || n == size_ || !entryLess(at(n), at(n - 1))) {
            return;
        }
        // Only the earlier records after the download's first and the download's records
        // before the earlier last change places; the shorter side waits aside.
        const std::size_t from = static_cast<std::size_t>(
            std::upper_bound(Cursor(this, 0), Cursor(this, n), at(n), entryLess) - Cursor(this, 0));
        const std::size_t to = static_cast<std::size_t>(
            std::upper_bound(Cursor(this, n), Cursor(this, size_), at(n - 1), entryLess) -
            Cursor(this, 0));
        std::vector<Entry> aside;
        if (n - from <= to - n) {
            aside.assign(Cursor(this, from), Cursor(this, n));
            std::size_t i = 0;
            std::size_t j = n;
            std::size_t w = from;
            while (i < aside.size() && j < to) {
                at(w++) = entryLess(at(j), aside[i]) ? at(j++) : aside[i++];
            }
            std::copy(aside.begin() + static_cast<std::ptrdiff_t>(i), aside.end(), Cursor(this, w));
        } else {
            aside.assign(Cursor(this, n), Cursor(this, to));
            std::size_t i = n;
            std::size_t j = aside.size();
            std::size_t w = to;
            while (j > 0 && i > from) {
                at(--w) = entryLess(aside[j - 1], at(i - 1)) ? at(--i) : aside[--j];
            }
            std::copy_backward(aside.begin(), aside.begin() + static_cast<std::ptrdiff_t>(j),
                               Cursor(this, w));
        }
        finger_ = from;
    }

    std::size_t bytes() const {
        return chunks_.size() * kChunk * sizeof(Entry) +
               chunks_.capacity() * sizeof(chunks_.front());
    }

  private:
    static constexpr std::size_t kTimeBytes = 5;
    static constexpr int kChunkBits = 10;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    static std::uint64_t bigEndian(std::uint64_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            return __builtin_bswap64(v);
        }
        return v;
    }
    static Key keyOf(const std::uint8_t* bytes) {
        std::uint64_t w[3];
        std::memcpy(&w[0], bytes, 8);
        std::memcpy(&w[1], bytes + 5, 8);
        std::memcpy(&w[2], bytes + kRecordSize - 8, 8);
        return {bigEndian(w[0]), bigEndian(w[1]), bigEndian(w[2])};
    }
    static bool less(const Key& a, const Key& b) {
        if (a.w0 != b.w0) {
            return a.w0 < b.w0;
        }
        if (a.w1 != b.w1) {
            return a.w1 < b.w1;
        }
        return a.w2 < b.w2;
    }
    static bool equal(const Key& a, const Key& b) {
        return ((a.w0 ^ b.w0) | (a.w1 ^ b.w1) | (a.w2 ^ b.w2)) == 0;
    }
    static bool sameTime(const Key& a, const Key& b) {
        return (a.w0 ^ b.w0) >> (8 * (8 - kTimeBytes)) == 0;
    }
    static bool entryLess(const Entry& a, const Entry& b) {
        return less(keyOf(a.bytes.data()), keyOf(b.bytes.data()));
    }
    Key keyAt(std::size_t i) { return keyOf(at(i).bytes.data()); }
    std::size_t downloadAt(std::size_t i) {
        const auto& b = at(i).bytes;
        return static_cast<std::size_t>(b[kRecordSize] | b[kRecordSize + 1] << 8);
    }

    Entry& at(std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }

    // The first earlier record not less than `k`: galloping from the last answer, so a
    // look-up near it costs a few comparisons.
    std::size_t lowerBound(const Key& k) {
        const std::size_t n = earlier_;
        std::size_t first = 0;
        std::size_t last = 0;  // the answer is in [first, last]
        if (finger_ < n && less(keyAt(finger_), k)) {
            std::size_t below = finger_;
            std::size_t step = 1;
            for (;;) {
                last = below + step;
                if (last >= n) {
                    last = n;
                    break;
                }
                if (!less(keyAt(last), k)) {
                    break;
                }
                below = last;
                step *= 2;
            }
            first = below + 1;
        } else if (finger_ > 0 && !less(keyAt(finger_ - 1), k)) {
            last = finger_ - 1;
            std::size_t step = 1;
            for (;;) {
                if (last < step) {
                    first = 0;
                    break;
                }
                const std::size_t below = last - step;
                if (less(keyAt(below), k)) {
                    first = below + 1;
                    break;
                }
                last = below;
                step *= 2;
            }
        } else {
            return finger_;
        }
        while (first < last) {
            const std::size_t mid = first + (last - first) / 2;
            if (less(keyAt(mid), k)) {
                first = mid + 1;
            } else {
                last = mid;
            }
        }
        finger_ = first;
        return first;
    }

    // A position in the blocks, for the standard sort and search.
    class Cursor {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        Cursor() = default;
        Cursor(Index* index, std::size_t i) : index_(index), i_(static_cast<std::ptrdiff_t>(i)) {}
        reference operator*() const { return index_->at(static_cast<std::size_t>(i_)); }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        Cursor& operator++() {
            ++i_;
            return *this;
        }
        Cursor operator++(int) {
            Cursor c = *this;
            ++i_;
            return c;
        }
        Cursor& operator--() {
            --i_;
            return *this;
        }
        Cursor operator--(int) {
            Cursor c = *this;
            --i_;
            return c;
        }
        Cursor& operator+=(difference_type n) {
            i_ += n;
            return *this;
        }
        Cursor& operator-=(difference_type n) {
            i_ -= n;
            return *this;
        }
        friend Cursor operator+(Cursor c, difference_type n) { return c += n; }
        friend Cursor operator+(difference_type n, Cursor c) { return c += n; }
        friend Cursor operator-(Cursor c, difference_type n) { return c -= n; }
        friend difference_type operator-(const Cursor& a, const Cursor& b) { return a.i_ - b.i_; }
        friend bool operator==(const Cursor& a, const Cursor& b) { return a.i_ == b.i_; }
        friend std::strong_ordering operator<=>(const Cursor& a, const Cursor& b) {
            return a.i_ <=> b.i_;
        }

      private:
        Index* index_ = nullptr;
        std::ptrdiff_t i_ = 0;
    };

    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::size_t size_ = 0;
    std::size_t earlier_ = 0;  // [0, earlier_) sorted: the earlier downloads' records
    bool tailSorted_ = true;
    Key last_;  // the last record added
    std::size_t finger_ = 0;
    // The last answer of firstOfTime, for the records of one minute that follow.
    bool haveFirst_ = false;
    Key firstKey_;
    LogRecord first_;
    std::size_t firstDownload_ = 0;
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
    // In the words the table's heading row uses, the raw byte beside each.
    const auto named = [](std::string_view name) {
        return name.empty() ? std::string("none") : std::string(name);
    };
    const auto channel = [&](const char* device, int x, int y) {
        const auto one = [&](int type) {
            return named(ChannelNames[static_cast<std::size_t>(type & 0x0F)]) + " (type byte " +
                   std::to_string(type) + ")";
        };
        return std::string(device) + " channel " + one(y) + ", not " + one(x) + tail;
    };
    const auto unit = [&](const char* device, int type, int x, int y) {
        const auto one = [&](int scale) {
            return named(unitName(type, scale)) + " (scale byte " + std::to_string(scale) + ")";
        };
        return std::string(device) + " unit " + one(y) + ", not " + one(x) + tail;
    };
    if (a.BaseType() != b.BaseType()) {
        return channel("base", a.BaseType(), b.BaseType());
    }
    if (a.ExtType() != b.ExtType()) {
        return channel("extension", a.ExtType(), b.ExtType());
    }
    if (a.BaseScale() != b.BaseScale()) {
        return unit("base", a.BaseType(), a.BaseScale(), b.BaseScale());
    }
    if (a.ExtScale() != b.ExtScale()) {
        return unit("extension", a.ExtType(), a.ExtScale(), b.ExtScale());
    }
    return {};
}

JoinedSeries::JoinedSeries(std::vector<SourceFile> files) : index_(std::make_unique<Index>()) {
    // Each file's header and its first valid time: a short forward read of each.
    struct Found {
        std::optional<Minutes> first;
        std::size_t given = 0;
    };
    // The index numbers each download in two bytes.
    if (files.size() > kMaxDownloads) {
        throw IoError(kJoinAction, files[kMaxDownloads].path,
                      "a join takes at most " + std::to_string(kMaxDownloads) + " downloads");
    }
    files = withoutRepeats(std::move(files));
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

std::vector<SourceFile> JoinedSeries::withoutRepeats(std::vector<SourceFile> files) {
    // Only files of one size can be one file: few pairs are asked about.
    std::vector<std::pair<std::uintmax_t, std::size_t>> bySize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(files[i].path, ec);
        // A file that cannot be measured is left to the reader, which names the fault.
        bySize.emplace_back(ec ? std::numeric_limits<std::uintmax_t>::max() : size, i);
    }
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> repeat(files.size(), false);
    std::vector<std::size_t> sameAs(files.size());
    for (std::size_t a = 0; a < bySize.size(); ++a) {
        const auto [size, i] = bySize[a];
        if (repeat[i] || size == std::numeric_limits<std::uintmax_t>::max()) {
            continue;
        }
        for (std::size_t b = a + 1; b < bySize.size() && bySize[b].first == size; ++b) {
            const std::size_t j = bySize[b].second;
            std::error_code ec;
            if (!repeat[j] && std::filesystem::equivalent(files[i].path, files[j].path, ec)) {
                repeat[std::max(i, j)] = true;
                sameAs[std::max(i, j)] = std::min(i, j);
            }
        }
    }
    std::vector<SourceFile> kept;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (repeat[i]) {
            repeats_.push_back({files[i].name, files[sameAs[i]].name});
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!repeat[i]) {
            kept.push_back(std::move(files[i]));
        }
    }
    return kept;
}

JoinedSeries::~JoinedSeries() = default;

void JoinedSeries::openNext() {
    reader_ = std::make_unique<LogReader>(files_[file_].path);
    const LogHeader h = reader_->readHeader();
    // The file was checked before; one replaced since then must not slip in.
    if (!stationDifference(header_, files_.front().name, h).empty()) {
        throw IoError(kJoinAction, files_[file_].path, "the file changed while it was read");
    }
}

void JoinedSeries::finishFile() {
    reader_->close();
    reader_.reset();
    index_->endDownload();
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
        const LogRecord& r = reader_->record();
        ++read_;
        // Equal to any record of an earlier download means equal to one taken from it: a
        // record not taken repeats one taken before it.
        const Index::Key k = Index::keyOf(r);
        const EarlierHold found = index_->find(k);
        const JoinVerdict verdict = joinVerdict(found, r);
        if (verdict == JoinVerdict::Duplicate) {
            ++duplicates_;
            continue;
        }
        // No download follows the last one to be compared with its records.
        if (file_ + 1 < files_.size()) {
            index_->add(k, file_);
        }
        record_ = r;
        conflict_ = verdict == JoinVerdict::Conflict;
        if (conflict_) {
            const auto [earlier, earlierFile] = index_->firstOfTime(k);
            conflicts_.push_back({.time = *recordInstant(r),
                                  .file = file_,
                                  .earlierFile = earlierFile,
                                  .record = r,
                                  .earlier = earlier});
        }
        return true;
    }
}

void JoinedSeries::close() {
    if (reader_) {
        reader_->close();
        reader_.reset();
    }
}

std::size_t JoinedSeries::bytesHeld() const {
    return index_->bytes() + conflicts_.capacity() * sizeof(JoinConflict);
}

// Here rather than beside RecordSource: a series of several files is a join.
std::unique_ptr<RecordSource> openSeries(std::vector<SourceFile> files,
                                         const std::function<void(const LogHeader&)>& serialsRead) {
    if (files.size() == 1) {
        return std::make_unique<LogFileSource>(std::move(files.front()), serialsRead);
    }
    return std::make_unique<JoinedSeries>(std::move(files));
}

std::optional<JoinFigures> JoinedSeries::joinFigures() const {
    const JoinedSeries& series = *this;
    JoinFigures f;
    for (const auto& file : series.files()) {
        f.names.push_back(file.name);
    }
    f.read = series.read();
    f.duplicates = series.duplicates();
    for (const JoinConflict& k : series.conflicts()) {
        f.conflicts.push_back({.time = k.time,
                               .name = series.files()[k.file].name,
                               .earlierName = series.files()[k.earlierFile].name,
                               .record = k.record,
                               .earlier = k.earlier});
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

std::string conflictNote(const std::optional<TimeBasis>& basis, Minutes loggerTime) {
    return basis && basis->instantsOf(loggerTime).count == 2
               ? " (in the hour " + basis->text() + " repeats)"
               : std::string();
}

std::string joinReport(const JoinFigures& join, const TimeCheck& c, CalendarFormat calendar,
                       bool listInvalid) {
    std::optional<TimeBasis> basis;
    if (!c.basis.empty() && !join.conflicts.empty()) {
        basis = TimeBasis::parse(c.basis);
    }
    std::string conflicts;
    for (const auto& k : join.conflicts) {
        conflicts += "conflict: " + instantText(k.time, calendar) + " in " + k.name + " against " +
                     k.earlierName + conflictNote(basis, k.time) + '\n';
    }
    return basisLine(c) + joinLines(join) + checkLines(c, calendar, listInvalid, conflicts);
}

}  // namespace logger
