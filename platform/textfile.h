#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// What ends every line of an output file, on every system.
inline constexpr std::string_view kLineEnd = "\r\n";

// Output text file: UTF-8 in, the 8-bit code page out, CR LF after every line, no
// byte-order mark. Lines are gathered in a large buffer and written in blocks; every
// write and the close are checked, and a failure throws IoError naming the file.
class TextFile {
  public:
    // Creates the file, or empties an existing one; with `emptyFileMadeForIt` the file is
    // one just created empty for this output, and is written as it is. `shownAs` names it
    // in messages when it is a stand-in (a temporary file for the output the user named).
    explicit TextFile(const std::filesystem::path& path, bool emptyFileMadeForIt = false,
                      const std::filesystem::path& shownAs = {});
    // Writes into a stream the caller owns (standard output); close() then flushes and
    // checks, and leaves the stream open. `name` stands for it in messages.
    TextFile(std::FILE* stream, const std::filesystem::path& name);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void writeLine(std::string_view utf8);
    // A line known to be ASCII, the same bytes in every code page: no conversion.
    void writeAsciiLine(std::string_view ascii);
    // Bytes that go out as they are, with no line end. A piece of a block or more is
    // written at once, without passing through the buffer.
    void writeBytes(std::string_view bytes);

    // Writes what is buffered and closes the file; throws if either fails. A file that
    // is destroyed without close() (an error is on its way) is closed without a word.
    void close();

    // The name messages give: the output the user named.
    const std::filesystem::path& path() const noexcept { return shown_; }

  private:
    void flushBuffer();
    void put(std::string_view bytes);

    std::filesystem::path shown_;
    std::FILE* file_ = nullptr;
    bool owned_ = true;
    std::string buffer_;
    std::uint64_t written_ = 0;     // bytes handed to the system
    std::uint64_t writtenOut_ = 0;  // of those, bytes already asked to go on to the disk
};

}  // namespace platform
