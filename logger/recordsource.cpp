/*
 * Hands out logger records one by one or in blocks and turns the count of records read into a
 * progress percentage. A single-file source reads its header as it is built, in two steps with an
 * optional callback between them. Afterwards next() and nextBlock() advance the same reader and
 * the same count, so calls to them can be mixed.
 */
#include "logger/recordsource.h"

#include <algorithm>
#include <system_error>

#include "platform/ioerror.h"

namespace logger {

std::size_t RecordSource::nextBlock(std::vector<LogRecord>& out, std::size_t n) {
    std::size_t added = 0;
    while (added < n && next()) {
        out.push_back(record());
        ++added;
    }
    return added;
}

int RecordSource::scanPercent(std::int64_t) const noexcept {
    const std::int64_t bound = sizeBound();
    // Goes by read(), not by the argument: 50 records of a bound of 200 give 25. A bound of 0
    // counts as full, which also avoids dividing by it.
    return bound > 0 ? static_cast<int>(std::min<std::int64_t>(read() * 100 / bound, 100)) : 100;
}

std::int64_t recordsBySize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Stopping here at a bare header keeps the unsigned subtraction below from wrapping.
    if (ec || size <= kHeaderSize) {
        return 0;
    }
    return static_cast<std::int64_t>((size - kHeaderSize) / kRecordSize);
}

LogFileSource::LogFileSource(SourceFile file,
                             const std::function<void(const LogHeader&)>& serialsRead)
    : reader_(std::make_unique<LogReader>(file.path)) {
    // Has to come before the move below, which takes the path out of `file`.
    sizeBound_ = recordsBySize(file.path);
    files_.push_back(std::move(file));
    readHeader(serialsRead);
}

LogFileSource::LogFileSource(std::unique_ptr<LogReader> reader,
                             const std::function<void(const LogHeader&)>& serialsRead)
    : reader_(std::move(reader)) {
    files_.push_back({reader_->path(), platform::pathText(reader_->path())});
    readHeader(serialsRead);
}

void LogFileSource::readHeader(const std::function<void(const LogHeader&)>& serialsRead) {
    reader_->readSerialPart(header_);
    if (serialsRead) {
        serialsRead(header_);
    }
    reader_->readRestOfHeader(header_);
}

bool LogFileSource::next() {
    if (!reader_->next()) {
        return false;
    }
    ++read_;
    return true;
}

std::size_t LogFileSource::nextBlock(std::vector<LogRecord>& out, std::size_t n) {
    LogReader& reader = *reader_;
    std::size_t added = 0;
    while (added < n && reader.next()) {
        out.push_back(reader.record());
        ++added;
    }
    read_ += static_cast<std::int64_t>(added);
    return added;
}

int LogFileSource::scanPercent(std::int64_t taken) const noexcept {
    // One percent for every 20 records: the gauge is full from 2000 on.
    return static_cast<int>(std::min<std::int64_t>(taken / 20, 100));
}

}  // namespace logger
