#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ioerror.h"
#include "platform/platform.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

// Runs the built programs as a user would, from a shell in the test's folder: sh on
// POSIX systems, cmd.exe on Windows.
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32

// For cmd.exe and the program's own UTF-16 command line: inside double quotes cmd
// takes & | < > literally, and a quote is escaped as CommandLineToArgvW reads it.
std::string quote(const std::string& s) {
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : s) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                q.append(backslashes + 1, '\\');
            }
            backslashes = 0;
        }
        q.push_back(c);
    }
    q.append(backslashes, '\\');
    return q + "\"";
}

// Under Wine the build's paths are the host's; its root is drive Z:.
std::string programPath(const std::string& program) {
    std::string p = program.starts_with('/') ? "Z:" + program : program;
    for (char& c : p) {
        c = c == '/' ? '\\' : c;
    }
    return p;
}

int runShell(const std::string& utf8) {
    // _wsystem, as the narrow system() would squeeze the command into the ANSI code page.
    return _wsystem(platform::os::pathFromUtf8(utf8).c_str());
}

constexpr const char* kNoInput = "NUL";

#else

std::string quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'') {
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    return q + "'";
}

std::string programPath(const std::string& program) {
    return program;
}

int runShell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

constexpr const char* kNoInput = "/dev/null";

#endif

// True where the shell prefix of runProgram is a POSIX shell's.
constexpr bool kPosixShell = kNoInput[0] == '/';

// A run's captured output. Under Wine a finished program's handle on it may linger for a
// moment under load, and the file cannot be opened until it is gone.
std::string readCapture(const fs::path& p) {
    for (int tries = 0; !kPosixShell && tries < 50; ++tries) {
        if (std::ifstream(p, std::ios::binary)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fx::readFile(p);
}

// Runs a built program as a user would, in the given folder. On POSIX systems with
// LC_ALL=C, so the default decimal separator is known, after `shellPrefix` (sh only);
// on Windows the user's own settings stay, so tests that depend on them pass -d.
CliRun runProgram(const std::string& program, const fx::TempDir& dir,
                  const std::vector<std::string>& args, const std::string& shellPrefix = "") {
    const std::string folder = platform::pathText(dir.path());
    std::string cmd = kPosixShell ? "cd " + quote(folder) + " && " + shellPrefix + " LC_ALL=C "
                                  : "cd /d " + quote(folder) + " && ";
    cmd.append(quote(programPath(program)));
    for (const auto& a : args) {
        cmd.append(" ").append(quote(a));
    }
    // Each run captures into files of its own: on Windows a removed file stays "delete
    // pending" while any handle on it lingers (under load, the finished program's), and a
    // second run redirecting into the same name could not create it.
    static int runs = 0;
    CliRun r;
    // Under Wine, cmd now and then cannot start a program under heavy load and says 9009
    // ("Can't recognize ... as an internal or external command"), or cmd itself does not
    // start and makes none of the files it redirects into: the program never ran, so the
    // run is made again, twice at most, into files of its own. No program of ours exits
    // with 9009 or removes its output.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string stem = ".run" + std::to_string(++runs);
        const fs::path out = dir.path() / (stem + ".stdout");
        const fs::path err = dir.path() / (stem + ".stderr");
        const std::string run = cmd + " >" + quote(platform::pathText(out)) + " 2>" +
                                quote(platform::pathText(err)) + " <" + kNoInput;
        r.status = runShell(run);
        if (!kPosixShell && attempt + 1 < kAttempts && !fs::exists(out) && !fs::exists(err)) {
            continue;
        }
        r.out = readCapture(out);
        r.err = readCapture(err);
        fs::remove(out);
        fs::remove(err);
        if (kPosixShell || r.status != 9009) {
            break;
        }
    }
    return r;
}

// Standard output is a text stream on Windows, where every line ends in CR LF.
[[maybe_unused]] std::string unixLines(std::string text) {
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p)) {
        text.erase(p, 1);
    }
    return text;
}

// Three downloads of one station: b repeats the end of a, c holds one reading that differs
// from a's at the same time.
[[maybe_unused]] void writeStation(const fx::TempDir& dir) {
    const auto at = &fx::recordAt;
    fx::writeFile(dir / "a.log",
                  fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)}));
    fx::Rec changed = at(1, 0, 15);
    changed.baseValue = 900;
    fx::writeFile(dir / "c.log", fx::logFile({}, {at(1, 0, 10), changed, at(1, 1, 0)}));
    fx::writeFile(dir / "b.log", fx::logFile({}, {at(1, 0, 5), at(1, 0, 10)}));
}

[[maybe_unused]] CliRun run(const fx::TempDir& dir, const std::vector<std::string>& args,
                            const std::string& shellPrefix = "") {
    return runProgram(QUILLOGNT_CONVERT_BIN, dir, args, shellPrefix);
}

}  // namespace
