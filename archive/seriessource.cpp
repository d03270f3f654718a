/*
 * Streams the stored records of a series as one pass, checking them on the way. The constructor
 * sorts the downloads and keeps those the period needs; next() then walks them one after the
 * other, feeding each record to the current download's digest before it filters anything. The
 * counters and conflicts gathered there serve the check at the end of the pass and joinFigures(),
 * whose figures are therefore complete only once next() has returned false.
 */
#include "archive/seriessource.h"

#include <algorithm>
#include <utility>

#include "archive/digest.h"

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace archive {

ArchiveSeriesSource::ArchiveSeriesSource(const logger::LogHeader& header,
                                         std::vector<StoredDownload> downloads,
                                         const Period& period,
                                         const std::filesystem::path& archivePath,
                                         std::unique_ptr<StoredRecords> records, Checks checks)
    : header_(header), checks_(std::move(checks)), period_(period), records_(std::move(records)) {
    // Sorted before files_ and downloads_ are filled, so both follow join order whatever order the
    // caller gave.
    std::sort(downloads.begin(), downloads.end(), joinsBefore);
    // A record with a valid time in the period can only equal or meet records of the
    // downloads whose valid times reach into it: the others are not read at all.
    for (auto& d : downloads) {
        // Every row, read or not: a damaged valid time would leave a download out.
        if (const auto damage = downloadRowDamage(d)) {
            throw damaged(checks_.location, downloadPlace(checks_.station, d) + ": " + *damage);
        }
        if (period.whole() || d.overlaps(period)) {
            // Filled in step with downloads_, so the index file() returns fits both lists; the
            // archive's own file goes in after the loop and shifts none of them.
            files_.push_back({platform::os::pathFromUtf8(d.path), d.name});
            // Counts the download's records before duplicates and times outside the period are
            // dropped, so it is an upper bound and not the exact number.
            sizeBound_ += d.records;
            downloads_.push_back(std::move(d));
        }
    }
    if (!archivePath.empty()) {
        files_.push_back({archivePath, platform::pathText(archivePath.filename())});
    }
}

ArchiveSeriesSource::~ArchiveSeriesSource() = default;

bool ArchiveSeriesSource::next() {
    for (;;) {
        // After close() the pass simply yields nothing more, and the checks not yet reached do not
        // run.
        if (!records_) {
            return false;
        }
        if (download_ >= downloads_.size()) {
            endOfPass();
            return false;
        }
        // Opening waits until the download's turn comes, and each download starts with a fresh
        // digest.
        if (!opened_) {
            records_->openDownload(downloads_[download_].id);
            digest_ = std::make_unique<DownloadDigest>(downloads_[download_]);
            opened_ = true;
        }
        // The digest is checked before download_ moves on, because endOfDownload() looks the
        // download up by that index. A download without records passes through here too.
        if (!records_->next(current_)) {
            endOfDownload();
            ++download_;
            opened_ = false;
            continue;
        }
        // The digest covers the download's records as stored, so those outside the period and the
        // duplicates must go in as well; filtering first would make a sound download fail its
        // check.
        digest_->add(current_);
        std::optional<logger::Minutes> time;
        // Over a whole period a record without a valid time is kept; over a limited one it is
        // dropped, as it cannot be placed.
        if (!period_.whole()) {
            time = logger::recordInstant(current_.record);
            if (!time || !period_.contains(*time)) {
                continue;
            }
        }
        // Counts duplicates too, but not records outside the period: 100 records in the period
        // with 10 duplicates give read_ 100 and 90 records returned.
        ++read_;
        if (current_.state == State::Duplicate) {
            ++duplicates_;
            continue;
        }
        // A conflict whose earlier record is not given is still returned and marked, but enters no
        // figures.
        if (current_.state == State::Conflict && current_.earlier) {
            if (!time) {
                time = logger::recordInstant(current_.record);
            }
            conflicts_.push_back({.time = time.value_or(0),
                                  .download = download_,
                                  .earlier = *current_.earlier,
                                  .record = current_.record,
                                  .earlierRecord = records_->recordAt(*current_.earlier)});
        }
        return true;
    }
}

// Compares the digest made from the records just read with the one in the download's row. An empty
// stored digest is refused as well, with its own message.
void ArchiveSeriesSource::endOfDownload() {
    const StoredDownload& d = downloads_[download_];
    if (digest_->finish() != d.digest) {
        throw damaged(checks_.location,
                      downloadPlace(checks_.station, d) +
                          (d.digest.empty() ? ": it has no digest"
                                            : ": its records do not match their digest"));
    }
}

void ArchiveSeriesSource::endOfPass() {
    // The totals are compared once; a further next() after the end finds the flag set and just
    // returns false.
    if (std::exchange(ended_, true)) {
        return;
    }
    const std::int64_t taken = read_ - duplicates_;
    const auto conflicts = static_cast<std::int64_t>(conflicts_.size());
    // A count that was not given is not checked. With 100 read and 10 duplicates, a row that
    // counts 91 records is damage, as 90 were taken.
    if ((checks_.records && *checks_.records != taken) ||
        (checks_.conflicts && *checks_.conflicts != conflicts)) {
        throw damaged(checks_.location,
                      "station " + shownText(checks_.station) + ": its series counts " +
                          std::to_string(checks_.records.value_or(taken)) + " records and " +
                          std::to_string(checks_.conflicts.value_or(conflicts)) +
                          " conflicts, but its downloads hold " + std::to_string(taken) + " and " +
                          std::to_string(conflicts));
    }
}

std::optional<logger::JoinFigures> ArchiveSeriesSource::joinFigures() const {
    logger::JoinFigures f;
    for (const auto& d : downloads_) {
        f.names.push_back(d.name);
    }
    f.read = read_;
    f.duplicates = duplicates_;
    // The two downloads of a conflict are held differently: the later one as an index into
    // downloads_, the earlier one as the archive's id, which has to be searched for. An id that is
    // not found leaves the name empty.
    for (const Conflict& k : conflicts_) {
        // The earlier record's download is earlier in join order, so in this pass too.
        const auto earlier = std::find_if(downloads_.begin(), downloads_.end(), [&](const auto& d) {
            return d.id == k.earlier.download;
        });
        f.conflicts.push_back({.time = k.time,
                               .name = downloads_[k.download].name,
                               .earlierName = earlier != downloads_.end() ? earlier->name : "",
                               .record = k.record,
                               .earlier = k.earlierRecord});
    }
    return f;
}

}  // namespace archive
