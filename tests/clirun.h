#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

// Runs the built programs as a user would, from a shell in the test's folder.
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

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

// Runs a built program as a user would, in the given folder, LC_ALL=C so the default
// decimal separator is known.
CliRun runProgram(const std::string& program, const fx::TempDir& dir,
                  const std::vector<std::string>& args, const std::string& shellPrefix = "") {
    std::string cmd =
        "cd " + quote(dir.path().string()) + " && " + shellPrefix + " LC_ALL=C " + program;
    for (const auto& a : args) {
        cmd.append(" ").append(quote(a));
    }
    const fs::path out = dir.path() / ".stdout";
    const fs::path err = dir.path() / ".stderr";
    cmd.append(" >").append(quote(out.string())).append(" 2>").append(quote(err.string()));
    cmd.append(" </dev/null");
    const int raw = std::system(cmd.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = fx::readFile(out);
    r.err = fx::readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

CliRun run(const fx::TempDir& dir, const std::vector<std::string>& args,
           const std::string& shellPrefix = "") {
    return runProgram(QUILLOGNT_CONVERT_BIN, dir, args, shellPrefix);
}

}  // namespace
