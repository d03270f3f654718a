#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/textfile.h"

namespace convert {

// Where a conversion writes, chosen so that a failure costs the user nothing:
// - the output is refused, before anything is created, when it is the logger file
//   itself (same file also through a hard or a symbolic link);
// - a regular or new file is written as a temporary file beside it and renamed over it
//   only by commit(); until then an existing file of that name stays as it was, and a
//   temporary file that is not committed is removed;
// - a symbolic link is followed: the file it points to is replaced, the link stays;
// - an existing target that is not a regular file (a device, a pipe) is written directly.
class OutputTarget {
  public:
    OutputTarget(const std::filesystem::path& target, const std::filesystem::path& loggerFile);
    // A joined series: the output is refused when it is any of its files.
    OutputTarget(const std::filesystem::path& target,
                 std::span<const std::filesystem::path> loggerFiles);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    const std::filesystem::path& writePath() const noexcept { return writePath_; }
    // Whether the target itself is written (a device, a pipe), not a file renamed over it.
    bool direct() const noexcept { return !temporary_; }
    void commit();

  private:
    std::filesystem::path target_;     // as the user named it, for messages
    std::filesystem::path final_;      // the file that ends up holding the output
    std::filesystem::path writePath_;  // the temporary file, or final_ when direct
    bool temporary_ = false;
    bool committed_ = false;
};

// The one place a conversion or an export writes to: the name "-" is standard output,
// any other name a file through OutputTarget.
class Output {
  public:
    Output(const std::filesystem::path& target, const std::filesystem::path& loggerFile);
    Output(const std::filesystem::path& target, std::span<const std::filesystem::path> loggerFiles);

    platform::TextFile& file() noexcept { return *text_; }
    // Writes what is left and closes; only then does a file replace the target. Without
    // finish() a temporary file is removed and the target stays as it was.
    void finish();

  private:
    std::optional<OutputTarget> target_;  // none for standard output
    std::optional<platform::TextFile> text_;
};

// The same safety for a file that a library makes whole under a name of its own (the
// workbook): a regular or new target is written as a temporary file beside it and renamed
// by finish(); standard output ("-") and devices get a file in the system's temporary
// folder that finish() copies to them. Without finish() nothing is left behind.
class WholeFileOutput {
  public:
    WholeFileOutput(const std::filesystem::path& target, const std::filesystem::path& loggerFile);
    // The output of several logger files (a joined series): never onto any of them.
    WholeFileOutput(const std::filesystem::path& target,
                    std::span<const std::filesystem::path> loggerFiles);
    ~WholeFileOutput();
    WholeFileOutput(const WholeFileOutput&) = delete;
    WholeFileOutput& operator=(const WholeFileOutput&) = delete;

    // Where the library writes the file, complete, before finish().
    const std::filesystem::path& writePath() const noexcept;
    void finish();

  private:
    std::filesystem::path name_;
    std::vector<std::filesystem::path> loggerFiles_;
    std::optional<OutputTarget> target_;  // a file renamed into place
    std::filesystem::path scratch_;       // or one copied to standard output or a device
};

// Writes `bytes` as the whole file `target` through Output: never onto the logger file,
// and an existing file is replaced only when every byte is written and the file closed.
void saveBytes(const std::filesystem::path& target, const std::filesystem::path& loggerFile,
               std::string_view bytes);
// The same for the output of a series: never onto any of its files.
void saveBytes(const std::filesystem::path& target,
               std::span<const std::filesystem::path> loggerFiles, std::string_view bytes);

}  // namespace convert
