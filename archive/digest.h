#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/stored.h"
#include "platform/ioerror.h"

namespace archive {

class Store;

// What decides a download's part of every figure, as one digest: its row (where it stands
// in join order, what it counts) and each of its records with the join's verdict on it and
// a conflict's earlier place, in their order. A pass reads a download whole, so a period
// checks the downloads it reads and no others. Stored beside the download; a verdict
// changed by a later import is a changed digest.
//
// 128 bits in two lanes, each word folded in by steps that cannot lose a change (XOR, a
// rotation, a multiplication by an odd number): a change of any one word always changes
// the digest, several at once leave it alike by chance about once in 2^64. A pass reads
// records faster than SHA-256 takes them, and the digest finds damage, not a forgery: who
// may write the archive may write its digests.
class DownloadDigest {
  public:
    explicit DownloadDigest(const StoredDownload& d);
    void add(const StoredRecord& r);
    // 64 hex digits: the row's digest alone, which a pass checks of every download, read or
    // not (a damaged valid time would leave one out of a period), then the row's and the
    // records'. Takes no more records after it.
    std::string finish();
    // The first half of finish(), of the row alone.
    static std::string rowDigest(const StoredDownload& d);

  private:
    friend std::string seriesDigest(const SeriesInfo& s);
    // The framing alone, under a tag of its own.
    DownloadDigest(const char* tag, std::size_t size);
    void word(std::uint64_t w) noexcept;
    void put(const void* bytes, std::size_t n);
    void putNumber(std::int64_t v);
    void putText(const std::string& s);
    void putOptional(const std::optional<logger::Minutes>& v);
    // 32 hex digits of the words so far.
    std::string fold() const;

    std::uint64_t lanes_[2] = {0x243F6A8885A308D3U, 0x13198A2E03707344U};
    unsigned next_ = 0;  // the lane of the next word
    std::int64_t records_ = 0;
    bool outOfPlace_ = false;  // a record whose position is not its place in the order
    std::string row_;          // the row's digest
};

// The same of a series' row: its header, names and the figures `stations` shows.
std::string seriesDigest(const SeriesInfo& s);

// "the archive "LOCATION" is damaged: WHAT", the one error for damage, exit 1.
platform::IoError damaged(const std::string& location, const std::string& what);

// Text kept in the archive as it may be shown: bytes below a space and DEL as \xNN, so a
// NUL or a line break cannot cut or split a message.
std::string shownText(const std::string& stored);

// "station 12345-67, download 3 ("a.log")": where damage was found.
std::string downloadPlace(const std::string& station, const StoredDownload& d);

// What is wrong with a series' row as it was read: its digest (its figures), a time basis
// or a clock check that no longer reads as one; none when nothing is. A zone name this
// system does not know is no damage: another may know it.
std::optional<std::string> seriesDamage(const SeriesInfo& s);

// A download's row that does not match its digest, or whose figures no download can have (a
// record count beyond any file, which a pass would take as its size); none when sound.
std::optional<std::string> downloadRowDamage(const StoredDownload& d);

// Gives every series and download of the store its digest, as they stand: an archive of a
// version before digests, in the transaction that brings it up to date. One that has a
// digest already is checked against it instead: throws the damage found.
void digestAll(Store& store);

}  // namespace archive
