#include "cli/archive_verify.h"

#include <ostream>

namespace cli {

int verifyArchive(archive::Archive& archive, const std::string& station, std::ostream& out) {
    const std::string where = "the archive \"" + archive.location() + "\"";
    const archive::VerifyFigures f = archive.verify(station, [&](const std::string& finding) {
        out << where << " is damaged: " << finding << '\n';
        out.flush();
    });
    const auto plural = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const std::string read = plural(f.series, "series", "series") + ", " +
                             plural(f.downloads, "download", "downloads") + ", " +
                             plural(f.records, "record", "records");
    if (f.findings > 0) {
        out << "damage found in " << where << ": " << plural(f.findings, "finding", "findings")
            << " in " << read << '\n';
        return 1;
    }
    out << "no damage found in " << where << ": " << read << " checked\n";
    return 0;
}

}  // namespace cli
