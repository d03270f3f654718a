#include "platform/textfile.h"

#include <cerrno>

#include "platform/blocksize.h"
#include "platform/codepage.h"
#include "platform/ioerror.h"

#include "platform/platform.h"

namespace platform {

TextFile::TextFile(const std::filesystem::path& path, bool emptyFileMadeForIt,
                   const std::filesystem::path& shownAs)
    : shown_(shownAs.empty() ? path : shownAs) {
    errno = 0;
    // Emptying a file that is empty already is not free: some file systems (ext4) take a
    // file emptied on opening for one being replaced in place, and write it out to disk
    // at its close while the program waits.
    file_ = os::openFile(path,
                         emptyFileMadeForIt ? os::OpenMode::AppendExisting : os::OpenMode::Create);
    if (file_ == nullptr) {
        throw IoError::fromErrno("Cannot open", shown_, errnoOrEio());
    }
    // Our own buffer does the blocking; a second one in the C library would only copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(4096);  // grows up to one block with what is written
}

TextFile::TextFile(std::FILE* stream, const std::filesystem::path& name)
    : shown_(name), file_(stream), owned_(false) {
    buffer_.reserve(4096);
}

TextFile::~TextFile() {
    if (file_ != nullptr && owned_) {
        std::fclose(file_);
    }
}

void TextFile::writeLine(std::string_view utf8) {
    appendUtf8AsAnsi(buffer_, utf8);
    buffer_ += kLineEnd;
    if (buffer_.size() >= kBlockSize) {
        flushBuffer();
    }
}

void TextFile::writeAsciiLine(std::string_view ascii) {
    buffer_.append(ascii);
    buffer_ += kLineEnd;
    if (buffer_.size() >= kBlockSize) {
        flushBuffer();
    }
}

void TextFile::writeBytes(std::string_view bytes) {
    if (bytes.size() >= kBlockSize) {
        flushBuffer();
        put(bytes);
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kBlockSize) {
        flushBuffer();
    }
}

void TextFile::flushBuffer() {
    if (buffer_.empty()) {
        return;
    }
    put(buffer_);
    buffer_.clear();
}

void TextFile::put(std::string_view bytes) {
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (written != bytes.size()) {
        throw IoError::fromErrno("Cannot write", shown_, errnoOrEio());
    }
    // What is written goes on to the disk while the rest is still being made, rather
    // than all at once when the finished file is renamed into place.
    written_ += written;
    constexpr std::uint64_t kWriteOutStep = 8 << 20;
    if (owned_ && written_ - writtenOut_ >= kWriteOutStep) {
        os::startWriteOut(file_, writtenOut_, written_ - writtenOut_);
        writtenOut_ = written_;
    }
}

void TextFile::close() {
    flushBuffer();
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (!owned_) {
        if (std::fflush(f) != 0 || std::ferror(f)) {
            throw IoError::fromErrno("Cannot write", shown_, errnoOrEio());
        }
        return;
    }
    if (std::fclose(f) != 0) {
        throw IoError::fromErrno("Cannot close", shown_, errnoOrEio());
    }
}

}  // namespace platform
