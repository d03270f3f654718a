// Two downloads of one station cut from arbitrary bytes as the join's target cuts them,
// imported into a fresh archive in either order: the archive's series must be the join of
// the same downloads, record for record, with the same conflicts and figures, and its
// table the join's byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/core.h"
#include "fuzz/support.h"

namespace {

// A pass as one text: every record, its download, whether it is a conflict; the figures.
std::string passOf(logger::RecordSource& s) {
    std::string text;
    while (s.next()) {
        text.append(reinterpret_cast<const char*>(s.record().bytes.data()),
                    s.record().bytes.size());
        text += static_cast<char>(s.file());
        text += s.conflict() ? 'c' : '-';
    }
    const auto f = s.joinFigures();
    fz::check(f.has_value(), "no join figures");
    text += std::to_string(f->read) + "/" + std::to_string(f->duplicates);
    for (const auto& n : f->names) {
        text += " " + n;
    }
    for (const auto& k : f->conflicts) {
        text += " " + std::to_string(k.time) + k.name + k.earlierName;
        text.append(reinterpret_cast<const char*>(k.earlier.bytes.data()), k.earlier.bytes.size());
    }
    s.close();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    const auto cut = cutDownloads(data, size);
    if (!cut) {
        return 0;
    }
    const fs::path& a = cut->a;
    const fs::path& b = cut->b;
    static const fs::path db = workDir() / "archive.sqlite";

    for (const auto& order : {std::vector{a, b}, std::vector{b, a}}) {
        // The same bytes twice are one download to the archive; the join reads them twice.
        std::vector<std::filesystem::path> kept{order[0]};
        if (slurp(order[1]) != slurp(order[0])) {
            kept.push_back(order[1]);
        }
        auto archived = archiveOf(db, order);
        const auto fromArchive = archivedSeries(*archived);
        std::vector<logger::SourceFile> files;
        for (const auto& f : kept) {
            files.push_back({f, f.filename().string()});
        }
        Joined join(files);
        check(passOf(*fromArchive) == passOf(join), "the archive's series is not the join");

        const auto again = archivedSeries(*archived);
        Joined joinAgain(files);
        CheckedView view;
        convertSeries(*again, workDir() / "archive.csv", convert::OutputFormat::Csv, view);
        convertSeries(joinAgain, workDir() / "join.csv", convert::OutputFormat::Csv, view);
        check(slurp(workDir() / "archive.csv") == slurp(workDir() / "join.csv"),
              "the archive's table is not the join's");
    }
    return 0;
}
