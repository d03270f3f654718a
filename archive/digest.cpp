#include "archive/digest.h"

#include <array>
#include <cstring>

#include "platform/sha256.h"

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
    DownloadDigest row = *this;
    row.word(0x776F72);
    row_ = row.fold();
}

std::string DownloadDigest::rowDigest(const StoredDownload& d) {
    return DownloadDigest(d).row_;
}

void DownloadDigest::word(std::uint64_t w) noexcept {
    // Each step is one to one on the lane: no change of the word is lost. The lanes take
    // turns, so their multiplications overlap.
    static constexpr std::uint64_t kOdd[2] = {0x9E3779B97F4A7C15U, 0xC2B2AE3D27D4EB4FU};
    std::uint64_t& lane = lanes_[next_];
    lane ^= w;
    lane = (lane << 29 | lane >> 35) * kOdd[next_];
    next_ ^= 1;
}

void DownloadDigest::put(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Eight bytes a word, the last one filled up with its length.
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        word(w);
    }
    std::uint64_t last = n;
    for (std::size_t i = 0; i < n; ++i) {
        last |= std::uint64_t{p[i]} << (8 * (i + 1));
    }
    word(last);
}

void DownloadDigest::putNumber(std::int64_t v) {
    word(static_cast<std::uint64_t>(v));
}

void DownloadDigest::putText(const std::string& s) {
    putNumber(static_cast<std::int64_t>(s.size()));
    put(s.data(), s.size());
}

void DownloadDigest::putOptional(const std::optional<logger::Minutes>& v) {
    word(v ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(*v)) | std::uint64_t{1} << 32
           : 0);
}

void DownloadDigest::add(const StoredRecord& r) {
    // A record is three words: its 21 bytes, its verdict, and whether it has an earlier
    // place (two words more when it has). Its position is its place in the order.
    std::uint8_t b[24];
    std::memcpy(b, r.record.bytes.data(), logger::kRecordSize);
    b[21] = static_cast<std::uint8_t>(r.state);
    b[22] = r.earlier ? 1 : 0;
    b[23] = 0x5A;
    std::uint64_t w[3];
    std::memcpy(w, b, sizeof b);
    word(w[0]);
    word(w[1]);
    word(w[2]);
    if (r.earlier) {
        word(static_cast<std::uint64_t>(r.earlier->download));
        word(static_cast<std::uint64_t>(r.earlier->position));
    }
    outOfPlace_ = outOfPlace_ || r.position != records_;
    ++records_;
}

std::string DownloadDigest::finish() {
    putNumber(records_);
    word(outOfPlace_ ? 1 : 0);
    word(0);
    return row_ + fold();
}

std::string DownloadDigest::fold() const {
    // Each lane mixed on its own and with the other, so every bit of both reaches each.
    const auto mix = [](std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDU;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53U;
        x ^= x >> 33;
        return x;
    };
    const std::uint64_t a = mix(lanes_[0] ^ mix(lanes_[1]));
    const std::uint64_t b = mix(lanes_[1] + a);
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 8; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    return platform::hexText(out);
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
    // As every listing shows a serial number, so a station is named alike everywhere.
    return shownStation(stored);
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
    if (d.digest.empty()) {
        return "it has no digest";
    }
    if (d.digest.size() != 64 || d.digest.compare(0, 32, DownloadDigest::rowDigest(d)) != 0) {
        return "its row does not match its digest";
    }
    if (d.records < 0 || d.records > kMostRecords || d.withoutTime < 0 ||
        d.withoutTime > d.records) {
        return "its record count " + std::to_string(d.records) + " is none a download can have";
    }
    return std::nullopt;
}

void digestAll(Store& store) {
    const auto records = store.records(Store::Reading::InImport);
    for (SeriesInfo& s : store.series()) {
        for (StoredDownload& d : store.downloadsOf(s.id)) {
            DownloadDigest digest(d);
            records->openDownload(d.id);
            StoredRecord r;
            while (records->next(r)) {
                digest.add(r);
            }
            // A digest there already is one of this version: an archive whose version
            // number was damaged would otherwise have its damage digested as sound.
            const std::string made = digest.finish();
            if (!d.digest.empty() && d.digest != made) {
                throw damaged(store.location(), downloadPlace(s.station, d) +
                                                    ": its records do not match their digest");
            }
            store.setDigest(d.id, made);
        }
        const std::string made = seriesDigest(s);
        if (!s.digest.empty() && s.digest != made) {
            throw damaged(store.location(), "station " + shownText(s.station) +
                                                ": its series' figures do not match their digest");
        }
        store.setSeriesDigest(s.id, made);
    }
}

}  // namespace archive
