#include "platform/textfile.h"

#include <cerrno>

#include "platform/blocksize.h"
#include "platform/codepage.h"
#include "platform/ioerror.h"

#include "platform/platform.h"

namespace platform {

TextFile::TextFile(const std::filesystem::path& path) : path_(path) {
    errno = 0;
    file_ = os::openFile(path, os::OpenMode::Create);
    if (file_ == nullptr) {
        throw IoError::fromErrno("Cannot open", path_, errnoOrEio());
    }
    // Our own buffer does the blocking; a second one in the C library would only copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(4096);  // grows up to one block with what is written
}

TextFile::TextFile(std::FILE* stream, const std::filesystem::path& name)
    : path_(name), file_(stream), owned_(false) {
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
        throw IoError::fromErrno("Cannot write", path_, errnoOrEio());
    }
}

void TextFile::close() {
    flushBuffer();
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (!owned_) {
        if (std::fflush(f) != 0 || std::ferror(f)) {
            throw IoError::fromErrno("Cannot write", path_, errnoOrEio());
        }
        return;
    }
    if (std::fclose(f) != 0) {
        throw IoError::fromErrno("Cannot close", path_, errnoOrEio());
    }
}

}  // namespace platform
