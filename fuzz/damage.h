// What the targets of a damaged archive share: a sound archive made once per process (three
// downloads of one station that repeat and contradict each other), what every command gives
// on it, and the commands again on a damaged copy. A damaged copy may fail any command, but
// never crash or hang, and an export, a check or a period's export that succeeds gives what
// it gave on the sound archive: damage never reads as other figures.
//
// Not in the oracle: a series' time basis and clock checks are kept as words, checked for
// being well-formed but without a digest, so the archive made here has none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "convert/conversion.h"
#include "fuzz/core.h"
#include "fuzz/support.h"
#include "genlog_lib.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "platform/ioerror.h"

namespace fz {

// What the commands give; none where one failed.
struct Outputs {
    std::optional<std::string> table;
    std::optional<std::string> check;
    std::optional<std::string> period;
    std::optional<std::string> afterImport;  // the table again after an import into it
};

inline std::optional<std::string> tableOf(archive::Archive& a, std::int64_t series,
                                          const archive::Period& period, const fs::path& out) {
    try {
        const auto source = a.openSeries(series, period);
        CheckedView view;
        fz::convertSeries(*source, out, convert::OutputFormat::Csv, view);
        return slurp(out);
    } catch (const std::exception&) {
        // A table that failed is not left behind, nor an old one of the same name kept.
        check(!fs::exists(out), "a failed export left a table");
        return std::nullopt;
    }
}

// The sound series' first valid time: 2024-01-01 00:10, as genlog's clock starts.
inline constexpr logger::Minutes kFirst = 12'623'050;

// Every command the archive program has, on the archive at `db`: stations, downloads,
// export (whole and a period), check, verify, and an import into it.
inline Outputs runCommands(const fs::path& db, const fs::path& newLog) {
    Outputs o;
    std::unique_ptr<archive::Archive> a;
    try {
        a = archive::openArchive(db.string(), false);
    } catch (const std::exception&) {
        return o;
    }
    const auto guarded = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception&) {
            // Damage found, or the engine's refusal: what a command may do.
        }
    };
    std::optional<std::int64_t> series;
    guarded([&] {
        for (const archive::SeriesInfo& s : a->series()) {
            a->importLog(s.id);
            if (s.station == "10234-56" && s.extension == "20345-67") {
                series = s.id;
            }
        }
    });
    guarded([&] { a->verify("", [](const std::string&) {}); });
    if (series) {
        const fs::path out = workDir() / "out.csv";
        fs::remove(out);
        o.table = tableOf(*a, *series, {}, out);
        fs::remove(out);
        // Two hours inside the series, by its first time as the sound archive has it.
        o.period = tableOf(*a, *series, {.from = kFirst + 30, .to = kFirst + 150}, out);
        guarded([&] {
            const auto source = a->openSeries(*series, {});
            const logger::TimeCheck c = logger::checkRecords(*source);
            o.check = logger::joinReport(*source->joinFigures(), c, logger::CalendarFormat::Iso);
        });
        guarded([&] { a->recordsWithoutTime(*series); });
    }
    guarded([&] {
        a->importFile({newLog, "new.log"});
        if (series) {
            const fs::path out = workDir() / "out.csv";
            fs::remove(out);
            o.afterImport = tableOf(*a, *series, {}, out);
        }
    });
    return o;
}

struct Fixture {
    fs::path dir;
    std::string bytes;  // the sound archive's file
    Outputs sound;
    fs::path newLog;
};

// Made once: three downloads of 300, 150 and 100 records, the second repeating the end of
// the first, the third at other minutes' readings over the same times (conflicts); the one
// imported into it starts before them all, so it changes stored verdicts.
inline const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture x;
        x.dir = workDir() / "fixture";
        fs::create_directories(x.dir);
        const fs::path db = x.dir / "sound.sqlite";
        bench::writeLog(x.dir / "a.log", {.records = 300, .first = 10});
        bench::writeLog(x.dir / "b.log", {.records = 150, .first = 160});
        bench::writeLog(x.dir / "c.log", {.records = 100, .first = 17, .interval = 2});
        bench::writeLog(x.dir / "new.log", {.records = 60});
        {
            auto a = archive::openArchive(db.string(), true);
            for (const char* name : {"a.log", "b.log", "c.log"}) {
                a->importFile({x.dir / name, name});
            }
        }
        x.bytes = slurp(db);
        check(!fs::exists(db.string() + "-wal") || fs::file_size(db.string() + "-wal") == 0,
              "the sound archive left a log of its writes");
        x.newLog = x.dir / "new.log";
        // The commands on a copy: the import changes it.
        const fs::path copy = x.dir / "copy.sqlite";
        writeFile(copy, reinterpret_cast<const std::uint8_t*>(x.bytes.data()), x.bytes.size());
        x.sound = runCommands(copy, x.newLog);
        check(x.sound.table && x.sound.check && x.sound.period && x.sound.afterImport,
              "the sound archive fails");
        check(x.sound.period->size() > 1000 && *x.sound.afterImport != *x.sound.table,
              "the sound archive's period or import is empty");
        return x;
    }();
    return f;
}

// The damaged copy at `db`, made by `damage` from the sound bytes, read by every command.
inline void readDamaged(const std::function<void(const fs::path& db)>& damage) {
    const Fixture& f = fixture();
    const fs::path db = workDir() / "damaged.sqlite";
    for (const char* tail : {"", "-wal", "-shm"}) {
        fs::remove(db.string() + tail);
    }
    writeFile(db, reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size());
    damage(db);
    const Outputs got = runCommands(db, f.newLog);
    check(!got.table || *got.table == *f.sound.table, "a damaged archive exported other figures");
    check(!got.check || *got.check == *f.sound.check, "a damaged archive checked other figures");
    check(!got.period || *got.period == *f.sound.period,
          "a damaged archive exported another period");
    check(!got.afterImport || *got.afterImport == *f.sound.afterImport,
          "an import into a damaged archive gave other figures");
}

}  // namespace fz
