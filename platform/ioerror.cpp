/*
 * Builds the one exception type for failed file steps, keeping the finished message beside the
 * parts it was made from. The public constructor, at() and fromErrno() word it as action, quoted
 * name and cause; about() and aboutPlace() as a quoted name followed by a statement. The static
 * functions that need another wording or a place that is no path compose the text first and pass
 * it to the private constructor.
 */
#include "platform/ioerror.h"

#include <string_view>

#include "platform/platform.h"

namespace platform {

// make_preferred() changes the path it is called on, hence the copy. The bytes are then copied one
// by one, as u8string() yields char8_t text from C++20 on.
std::string pathText(const std::filesystem::path& p) {
    // As the system writes paths: with backslashes on Windows.
    const auto u8 = std::filesystem::path(p).make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

namespace {

std::string message(const std::string& action, const std::string& name, const std::string& cause) {
    std::string m;
    // The fixed punctuation takes 5 characters, a space, two quotes, a colon and a space, so the 8
    // spare ones cover it without a second allocation.
    m.reserve(action.size() + name.size() + cause.size() + 8);
    m.append(action).append(" \"").append(name).append("\": ").append(cause);
    return m;
}

// "\"a.log\" is empty": the quoted name, then what is said of it.
std::string statementText(std::string_view name, const std::string& statement) {
    std::string text;
    text.append(1, '"').append(name).append("\" ").append(statement);
    return text;
}

}  // namespace

// The base class is initialized before the members, so message() still reads `action` and `cause`
// whole; only afterwards are they moved into their fields.
IoError::IoError(std::string action, const std::filesystem::path& file, std::string cause)
    : std::runtime_error(message(action, pathText(file), cause)),
      file_(file),
      cause_(std::move(cause)),
      action_(std::move(action)),
      place_(pathText(file)) {}

IoError::IoError(std::string action, const std::filesystem::path& file, std::string place,
                 std::string cause, std::string message)
    : std::runtime_error(message),
      file_(file),
      cause_(std::move(cause)),
      action_(std::move(action)),
      place_(std::move(place)) {}

// The message must be composed before `name` and `statement` are moved away. The empty action
// marks an error in which no step failed.
IoError IoError::about(const std::filesystem::path& file, std::string statement) {
    std::string name = pathText(file);
    std::string message = statementText(name, statement);
    return IoError({}, file, std::move(name), std::move(statement), std::move(message));
}

IoError IoError::aboutPlace(const std::string& place, std::string statement) {
    std::string message = statementText(place, statement);
    return IoError({}, {}, place, std::move(statement), std::move(message));
}

IoError IoError::aboutPlace(const std::string& what, const std::string& place,
                            std::string statement) {
    std::string message = what + " " + statementText(place, statement);
    return IoError({}, {}, place, std::move(statement), std::move(message));
}

IoError IoError::at(std::string action, const std::string& place, std::string cause) {
    std::string text = message(action, place, cause);
    return IoError(std::move(action), {}, place, std::move(cause), std::move(text));
}

IoError IoError::fromErrno(std::string action, const std::filesystem::path& file, int errnum) {
    return IoError(std::move(action), file, os::errorText(errnum));
}

}  // namespace platform
