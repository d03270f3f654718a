/*
 * Pulls a logger file through one block buffer, where pos_ to end_ marks the bytes not yet handed
 * out. refill() replaces the block, read() copies across block borders, and the header and record
 * methods build on both. The stream is never rewound, so the whole header must be read before the
 * first next(), or its bytes would be taken for a record.
 */
#include "logger/logreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/blocksize.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace logger {

using platform::IoError;

LogReader::LogReader(const std::filesystem::path& path) : path_(path) {
    // Opening a folder fails with a bare "Permission denied" on Windows and reads fail
    // with "Is a directory" elsewhere; neither tells the user what is wrong.
    std::error_code folderError;
    if (std::filesystem::is_directory(path_, folderError)) {
        throw IoError::about(path_, "is a folder, not a logger file");
    }
    errno = 0;
    file_ = platform::os::openFile(path, platform::os::OpenMode::Read);
    if (file_ == nullptr) {
        throw IoError::fromErrno("Cannot open", path_, platform::errnoOrEio());
    }
    // buffer_ does the buffering, so the stream's own is switched off; setvbuf has to come before
    // the first read.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // A small file needs no large block; the size is only a hint for the buffer.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    // The extra byte makes the first fread of a file that fits come back short, which sets eof_
    // without another call: 5000 bytes get a block of 5001, if kBlockSize allows it.
    const std::size_t block =
        ec ? platform::kBlockSize : std::clamp<std::size_t>(size + 1, 4096, platform::kBlockSize);
    buffer_.resize(block);
}

LogReader::LogReader(std::FILE* adopted, const std::filesystem::path& path)
    : path_(path), file_(adopted) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.resize(4096);
}

LogReader::~LogReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool LogReader::refill() {
    // The bytes that arrived before the failure are used up by now, so the stored error is due.
    if (pendingError_ != 0) {
        throw IoError::fromErrno("Cannot read", path_, pendingError_);
    }
    if (eof_) {
        return false;
    }
    errno = 0;
    const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    end_ = n;
    if (n < buffer_.size()) {
        if (std::ferror(file_)) {
            // Hand out what did arrive first; the failure counts only where it is needed.
            pendingError_ = platform::errnoOrEio();
            if (n == 0) {
                throw IoError::fromErrno("Cannot read", path_, pendingError_);
            }
        } else {
            eof_ = true;
        }
    }
    return n > 0;
}

std::size_t LogReader::read(std::uint8_t* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        // Only an empty block may be refilled, since refill() overwrites it from the start.
        if (pos_ == end_ && !refill()) {
            break;
        }
        const std::size_t take = std::min(n - got, end_ - pos_);
        std::memcpy(dst + got, buffer_.data() + pos_, take);
        pos_ += take;
        got += take;
    }
    return got;
}

void LogReader::readHeaderPart(std::uint8_t* dst, std::size_t n) {
    const std::size_t got = read(dst, n);
    // Summed over both header parts, so a file of 40 bytes is reported as 40 (34 and then 6).
    headerBytes_ += got;
    if (got != n) {
        // The header is read from the start of the file: what arrived is all it holds.
        if (headerBytes_ == 0) {
            throw IoError::about(path_, "is empty");
        }
        throw IoError::about(path_, "is " + std::to_string(headerBytes_) +
                                        (headerBytes_ == 1 ? " byte" : " bytes") +
                                        ": too short for a logger file, whose header alone is " +
                                        std::to_string(kHeaderSize) + " bytes");
    }
}

void LogReader::readSerialPart(LogHeader& h) {
    readHeaderPart(h.bytes.data(), hdr::kSerialPartSize);
}

void LogReader::readRestOfHeader(LogHeader& h) {
    readHeaderPart(h.bytes.data() + hdr::kSerialPartSize, kHeaderSize - hdr::kSerialPartSize);
}

LogHeader LogReader::readHeader() {
    LogHeader h;
    readSerialPart(h);
    readRestOfHeader(h);
    return h;
}

bool LogReader::next() {
    if (ended_) {
        return false;
    }
    std::size_t got = kRecordSize;
    if (end_ - pos_ >= kRecordSize) {
        std::memcpy(record_.bytes.data(), buffer_.data() + pos_, kRecordSize);
        pos_ += kRecordSize;
    } else {
        // The record crosses a block border or the file ends. With a 4096-byte block, the header
        // and 192 records fill 4090 bytes, so the next record takes 6 here and 15 after a refill.
        // Zeroing first keeps the previous record's bytes out of a short one.
        record_.bytes.fill(0);
        got = read(record_.bytes.data(), kRecordSize);
    }
    const bool first = recordsRead_ == 0;
    ++recordsRead_;
    if (got < kRecordSize || (!first && record_.allZero())) {
        ended_ = true;
        return false;
    }
    return true;
}

void LogReader::close() {
    std::FILE* f = file_;
    // Cleared before the close, so the destructor cannot close the stream again, even when this
    // throws.
    file_ = nullptr;
    if (f != nullptr && std::fclose(f) != 0) {
        throw IoError::fromErrno("Cannot close", path_, platform::errnoOrEio());
    }
}

}  // namespace logger
