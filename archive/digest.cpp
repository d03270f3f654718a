#include "archive/digest.h"

#include <cstring>

#include "archive/store.h"
#include "logger/timebasis.h"

namespace archive {

namespace {

// The largest record count a download can have: a file of 21 TB. A count beyond it is
// damage, and the sum of every download's stays far from an overflow.
constexpr std::int64_t kMostRecords = std::int64_t{1} << 40;

// A zone's name as the IANA database writes them: letters, digits, "/_+-", none empty.
bool zoneNameLike(const std::string& s) {
    if (s.empty() || s.size() > 64 || s.front() == '/' || s.back() == '/') {
        return false;
    }
    for (const char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '+' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return s.find("//") == std::string::npos;
}

std::optional<std::string> basisDamage(const std::string& basis) {
    if (basis == "local" || basis == "UTC") {
        return std::nullopt;
    }
    if (basis.starts_with("UTC+") || basis.starts_with("UTC-")) {
        try {
            logger::TimeBasis::parse(basis);
            return std::nullopt;
        } catch (const logger::TimeBasisError&) {
            return "its time basis \"" + shownText(basis) + "\" no longer reads as one";
        }
    }
    if (!zoneNameLike(basis)) {
        return "its time basis \"" + shownText(basis) + "\" no longer reads as one";
    }
    return std::nullopt;
}

}  // namespace

DownloadDigest::DownloadDigest(const char* tag, std::size_t size) {
    put(tag, size);
}

DownloadDigest::DownloadDigest(const StoredDownload& d)
    : DownloadDigest("QuilLogNT download 1", sizeof "QuilLogNT download 1") {
    putNumber(d.id);
    putNumber(d.series);
    putText(d.name);
    putText(d.path);
    putNumber(d.size);
    putText(d.sha256);
    putNumber(d.records);
    putOptional(d.first);
    putOptional(d.minValid);
    putOptional(d.maxValid);
    putNumber(d.withoutTime);
}

void DownloadDigest::flush() {
    sha_.update(std::span(buffer_.data(), used_));
    used_ = 0;
}

void DownloadDigest::put(const void* bytes, std::size_t n) {
    if (used_ + n > buffer_.size()) {
        flush();
    }
    if (n > buffer_.size()) {
        sha_.update(std::span(static_cast<const std::uint8_t*>(bytes), n));
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes, n);
    used_ += n;
}

void DownloadDigest::putNumber(std::int64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
    }
    put(b, sizeof b);
}

void DownloadDigest::putText(const std::string& s) {
    putNumber(static_cast<std::int64_t>(s.size()));
    put(s.data(), s.size());
}

void DownloadDigest::putOptional(const std::optional<logger::Minutes>& v) {
    const std::uint8_t has = v ? 1 : 0;
    put(&has, 1);
    putNumber(v.value_or(0));
}

void DownloadDigest::add(const StoredRecord& r) {
    // Position, bytes, verdict and earlier place in one piece: one copy a record.
    std::uint8_t b[8 + logger::kRecordSize + 2 + 16];
    std::size_t n = 0;
    const auto number = [&](std::int64_t v) {
        for (int i = 0; i < 8; ++i) {
            b[n++] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
        }
    };
    number(r.position);
    std::memcpy(b + n, r.record.bytes.data(), logger::kRecordSize);
    n += logger::kRecordSize;
    b[n++] = static_cast<std::uint8_t>(r.state);
    b[n++] = r.earlier ? 1 : 0;
    if (r.earlier) {
        number(r.earlier->download);
        number(r.earlier->position);
    }
    put(b, n);
    ++records_;
}

std::string DownloadDigest::finish() {
    putNumber(records_);
    flush();
    return sha_.hexDigest();
}

std::string seriesDigest(const SeriesInfo& s) {
    static constexpr char kTag[] = "QuilLogNT series 1";
    DownloadDigest d(kTag, sizeof kTag);
    d.putNumber(s.id);
    d.put(s.header.bytes.data(), s.header.bytes.size());
    d.putText(s.station);
    d.putText(s.extension);
    d.putNumber(s.records);
    d.putNumber(s.conflicts);
    d.putNumber(s.downloads);
    d.putOptional(s.first);
    d.putOptional(s.last);
    return d.finish();
}

platform::IoError damaged(const std::string& location, const std::string& what) {
    return platform::IoError::aboutPlace("the archive", location, "is damaged: " + what);
}

std::string shownText(const std::string& stored) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : stored) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string downloadPlace(const std::string& station, const StoredDownload& d) {
    return "station " + shownText(station) + ", download " + std::to_string(d.id) + " (\"" +
           shownText(d.name) + "\")";
}

std::optional<std::string> seriesDamage(const SeriesInfo& s) {
    const std::string place = "station " + shownText(s.station);
    if (s.digest != seriesDigest(s)) {
        return place + ": its series' figures do not match their digest";
    }
    if (const auto b = basisDamage(s.basis)) {
        return place + ": " + *b;
    }
    for (const std::string& check : s.clockChecks) {
        try {
            logger::parseClockCheck(check);
        } catch (const logger::TimeBasisError&) {
            return place + ": its clock check \"" + shownText(check) + "\" no longer reads as one";
        }
    }
    return std::nullopt;
}

std::optional<std::string> downloadRowDamage(const StoredDownload& d) {
    if (d.records < 0 || d.records > kMostRecords || d.withoutTime < 0 ||
        d.withoutTime > d.records) {
        return "its record count " + std::to_string(d.records) + " is none a download can have";
    }
    return std::nullopt;
}

void digestAll(Store& store) {
    const auto records = store.records(false);
    for (SeriesInfo& s : store.series()) {
        for (StoredDownload& d : store.downloadsOf(s.id)) {
            DownloadDigest digest(d);
            records->openDownload(d.id);
            StoredRecord r;
            while (records->next(r)) {
                digest.add(r);
            }
            store.setDigest(d.id, digest.finish());
        }
        store.setSeriesDigest(s.id, seriesDigest(s));
    }
}

}  // namespace archive
