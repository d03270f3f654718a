#pragma once

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

// The one error type of every file step: what was being done, to which file, and the
// system's own words for why it failed.
class IoError : public std::runtime_error {
  public:
    IoError(std::string action, const std::filesystem::path& file, std::string cause);

    // Builds the error from an errno value, in the system's wording.
    static IoError fromErrno(std::string action, const std::filesystem::path& file, int errnum);

    // An error that says what the file is, where no system step failed: the message is
    // the quoted name followed by `statement` ("\"a.log\" is empty").
    static IoError about(const std::filesystem::path& file, std::string statement);

    // An error of a place that is no file, such as an archive server's address, named as
    // given: as a path its slashes would read as backslashes on Windows. file() is empty.
    static IoError at(std::string action, const std::string& place, std::string cause);
    // about() of such a place.
    static IoError aboutPlace(const std::string& place, std::string statement);
    // The same after words that say what the place is: "the archive \"x.sqlite\" is ...".
    static IoError aboutPlace(const std::string& what, const std::string& place,
                              std::string statement);

    const std::filesystem::path& file() const noexcept { return file_; }
    const std::string& cause() const noexcept { return cause_; }
    // The parts of the message apart, for a window that says it in its own language:
    // what was being done ("Cannot create"; empty for an about()), the file or place as
    // named in the message, and cause() (the system's words, or the program's statement).
    const std::string& action() const noexcept { return action_; }
    const std::string& place() const noexcept { return place_; }

  private:
    IoError(std::string action, const std::filesystem::path& file, std::string place,
            std::string cause, std::string message);

    std::filesystem::path file_;
    std::string cause_;
    std::string action_;
    std::string place_;
};

// errno after a failed file step, or EIO when the C library left it at zero: a failure
// must never read as "Success".
inline int errnoOrEio() noexcept {
    return errno != 0 ? errno : EIO;
}

// The text of a path as UTF-8, for messages.
std::string pathText(const std::filesystem::path& p);

}  // namespace platform
