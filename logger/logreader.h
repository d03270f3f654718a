#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "logger/layout.h"

namespace logger {

// The one way a logger file is read: opened read-only, the header in full, then R1,
// R2, ... up to the end of the data, one record held at a time, no seeking. Reads go
// through a block buffer, so a record costs no system call of its own.
//
// End of data: a record the file no longer holds in full, or, from R2 on, a record of 21
// zero bytes. R1 is a data record whenever it is complete. Nothing behind the end is used.
class LogReader {
  public:
    explicit LogReader(const std::filesystem::path& path);
    // Reads from a stream that is already open and takes it over; `path` names it in
    // messages. Lets a test hand in a stream whose reads fail on purpose.
    LogReader(std::FILE* adopted, const std::filesystem::path& path);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // The header may be read in its two pieces (the summary shows the serial numbers
    // before it reads the rest) or at once. A file too short for the header throws an
    // error that says so (empty, or how many bytes it holds).
    void readSerialPart(LogHeader& h);
    void readRestOfHeader(LogHeader& h);
    LogHeader readHeader();

    // Reads the next record; true while it is a data record. Once it returns false it
    // reads nothing more. The record buffer keeps what a short R1 delivered, the rest zero.
    bool next();
    const LogRecord& record() const noexcept { return record_; }
    // The bytes of the record after the current one when the block already holds them in
    // full, else null; whether it is a data record is for next() to say. Reads nothing.
    const std::uint8_t* upcoming() const noexcept {
        return !ended_ && end_ - pos_ >= kRecordSize ? buffer_.data() + pos_ : nullptr;
    }

    // Closes the file, checking the close.
    void close();

    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::size_t read(std::uint8_t* dst, std::size_t n);
    void readHeaderPart(std::uint8_t* dst, std::size_t n);
    bool refill();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    int pendingError_ = 0;
    std::size_t headerBytes_ = 0;
    std::size_t recordsRead_ = 0;
    bool ended_ = false;
    LogRecord record_{};
};

}  // namespace logger
