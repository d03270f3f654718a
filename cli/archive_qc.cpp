// quillognt-archive `qc STATION FILE`, `qc STATION` and `qc STATION --clear`: a series'
// quality settings, kept in the archive as their file's name and text, every change with
// who and when.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli/batch.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "quality/settings.h"

namespace cli {

namespace {

// A settings file is a page of text; anything far larger is no settings file, and is not
// read into memory whole.
constexpr std::size_t kLargestSettings = 1 << 20;

std::string readSettingsFile(const std::filesystem::path& path) {
    constexpr const char* kAction = "Cannot read";
    const auto cause = [] { return errno != 0 ? errno : EIO; };
    errno = 0;
    std::FILE* f = platform::os::openFile(path, platform::os::OpenMode::Read);
    if (!f) {
        throw platform::IoError::fromErrno(kAction, path, cause());
    }
    std::string text;
    char block[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0 && text.size() <= kLargestSettings) {
        text.append(block, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int err = cause();
    if (std::fclose(f) != 0 || failed) {
        throw platform::IoError::fromErrno(kAction, path, failed ? err : cause());
    }
    if (text.size() > kLargestSettings) {
        throw platform::IoError::about(path, "is too large for a settings file (over 1 MB)");
    }
    return text;
}

// Where the quality floor's parser checks a settings file before the archive keeps it: what
// it refuses (a usage error naming the file and the key) is never stored. The archive
// itself keeps the text as it is and reads nothing into it.
// Tests of quantities the series lacks are only warned of, as the converter warns of them.
void checkQualitySettings(const std::string& name, const std::string& text,
                          const archive::SeriesInfo& s) {
    std::vector<std::string> warnings;
    quality::forSeries(quality::parseSettings(text, name), quality::planOf(s.header), name,
                       warnings);
    for (const std::string& w : warnings) {
        std::cerr << kArchiveProgram << ": warning: " << w << '\n';
    }
}

void printChange(const archive::QualityChange& c) {
    std::cout << "change: " << c.settings.at << ' ' << (c.cleared ? "clear " : "set ")
              << archive::shownStation(c.settings.name) << " by "
              << archive::shownStation(c.settings.by) << '\n';
}

int showSettings(archive::Archive& a, const archive::SeriesInfo& s) {
    const std::vector<archive::QualityChange> history = a.qualityHistory(s.id);
    const std::optional<archive::QualitySettings> now = a.qualitySettings(s.id);
    std::cout << "station: " << archive::shownStation(s.station) << '\n';
    std::cout << "qc: " << (now ? archive::shownStation(now->name) : std::string("none")) << '\n';
    if (now) {
        std::cout << "set at: " << now->at << '\n'
                  << "set by: " << archive::shownStation(now->by) << '\n';
    }
    for (const archive::QualityChange& c : history) {
        printChange(c);
    }
    if (now) {
        // The settings as they were given, so they can be read, or saved and changed.
        std::cout << '\n' << now->text;
        if (!now->text.empty() && now->text.back() != '\n') {
            std::cout << '\n';
        }
    }
    return finish(0);
}

int keepSettings(const ArchiveOptions& o) {
    if (o.word.empty() && !o.clear) {
        const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
        return showSettings(*a, options::pickSeries(*a, o.choice));
    }
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    const std::string station = archive::shownStation(s.station);
    if (o.clear) {
        const auto ended = a->clearQualitySettings(s.id);
        std::cout << "quality settings of " << station << " cleared: "
                  << (ended ? archive::shownStation(ended->name) : std::string("there were none"))
                  << '\n';
        return finish(0);
    }
    const std::filesystem::path file = platform::os::pathFromUtf8(o.word);
    const std::string text = readSettingsFile(file);
    // The name without its folder: the folder is the one PC's, the name is the settings'.
    const std::string name = platform::pathText(file.filename());
    try {
        checkQualitySettings(o.word, text, s);
    } catch (const quality::SettingsError& e) {
        return options::usageError(kArchiveUsage, e.what());
    }
    a->setQualitySettings(s.id, name, text);
    std::cout << "quality settings of " << station << ": " << archive::shownStation(name) << '\n';
    return finish(0);
}

}  // namespace

const ArchiveCommand kQcCommand{
    "qc",
    "keep a station's quality settings (a settings file), show them and their history, or "
    "clear them",
    [](CLI::App& c, ArchiveOptions& o) {
        c.add_option("STATION", o.choice.station, "the station's serial number")->required();
        auto* file = c.add_option("FILE", o.word,
                                  "the settings file to keep; without it, the settings in "
                                  "force and their history are shown");
        auto* clear = c.add_flag("--clear", o.clear, "end the settings in force");
        file->excludes(clear);
        c.add_option("--series", o.choice.series, "which of the station's series, from 1");
    },
    keepSettings};

}  // namespace cli
