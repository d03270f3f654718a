// quillognt-archive `import FILES`: logger files into the archive, one line each.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importline.h"
#include "archive/seriespick.h"
#include "cli/batch.h"
#include "convert/conversion.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/platform.h"

namespace cli {

namespace {

int importFiles(const ArchiveOptions& o) {
    int failures = 0;
    std::vector<std::string> inputs;
    for (const auto& name : o.files) {
        try {
            for (auto& file : platform::os::expandFileArguments({name})) {
                inputs.push_back(std::move(file));
            }
        } catch (const std::exception& e) {
            fail(e);
            ++failures;
        }
    }
    std::unique_ptr<archive::Archive> a;
    try {
        a = archive::openArchive(options::archiveLocation(o.db), true);
        // A new archive is said, so that a mistyped name does not start one quietly.
        if (a->created()) {
            std::cerr << kArchiveProgram << ": created the archive \"" << a->location() << "\"\n";
        }
    } catch (const std::exception& e) {
        // Every file is told why it was not imported, as when the archive fails later.
        for (const auto& name : inputs) {
            fail(std::runtime_error(archive::notImported(name, e)));
        }
        if (inputs.empty()) {
            fail(e);
        }
        return kExitFailure;
    }
    for (const auto& name : inputs) {
        try {
            const archive::ImportResult r =
                a->importLoggerFile({platform::os::pathFromUtf8(name), name});
            std::cout << archive::importLine(name, r) << '\n';
            std::cout.flush();
        } catch (const std::exception& e) {
            fail(e);
            ++failures;
        }
    }
    return finish(exitStatus(failures));
}

}  // namespace

const ArchiveCommand kImportCommand{
    "import", "import logger files into the archive",
    [](CLI::App& c, ArchiveOptions& o) { options::addFileArguments(c, o.files, "logger files"); },
    importFiles};

}  // namespace cli
