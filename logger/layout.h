#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace logger {

// Where a field sits in the header or in a record: byte offset and size.
struct Field {
    std::string_view name;  // empty for bytes the program does not use
    std::size_t offset;
    std::size_t size;
};

inline constexpr std::size_t kHeaderSize = 58;
inline constexpr std::size_t kRecordSize = 21;

// The 58-byte header, field by field, as the logger lays it out.
namespace hdr {
inline constexpr Field BaseSerialText{"BaseSerialText", 0, 16};
inline constexpr Field Gap1{"", 16, 2};
inline constexpr Field ExtSerialText{"ExtSerialText", 18, 16};
inline constexpr Field Gap2{"", 34, 3};
inline constexpr Field BaseType{"BaseType", 37, 1};
inline constexpr Field Gap3{"", 38, 1};
inline constexpr Field ExtType{"ExtType", 39, 1};
inline constexpr Field Gap4{"", 40, 2};
inline constexpr Field BaseScale{"BaseScale", 42, 1};
inline constexpr Field Gap5{"", 43, 1};
inline constexpr Field ExtScale{"ExtScale", 44, 1};
inline constexpr Field Gap6{"", 45, 13};
inline constexpr std::array kAll{BaseSerialText, Gap1, ExtSerialText, Gap2, BaseType, Gap3,
                                 ExtType,        Gap4, BaseScale,     Gap5, ExtScale, Gap6};
// The serial numbers come first; the summary shows them before the rest is read.
inline constexpr std::size_t kSerialPartSize = ExtSerialText.offset + ExtSerialText.size;
}  // namespace hdr

// The 21-byte record, one per logging instant. Counters are eight packed-BCD digits,
// lowest pair first; values are unsigned and temperatures signed, both little-endian.
namespace rec {
inline constexpr Field Day{"Day", 0, 1};
inline constexpr Field Month{"Month", 1, 1};
inline constexpr Field Year{"Year", 2, 1};
inline constexpr Field Hour{"Hour", 3, 1};
inline constexpr Field Minute{"Minute", 4, 1};
inline constexpr Field BaseCount{"BaseCount", 5, 4};
inline constexpr Field BaseValue{"BaseValue", 9, 2};
inline constexpr Field BaseTemp{"BaseTemp", 11, 2};
inline constexpr Field ExtCount{"ExtCount", 13, 4};
inline constexpr Field ExtValue{"ExtValue", 17, 2};
inline constexpr Field ExtTemp{"ExtTemp", 19, 2};
inline constexpr std::array kAll{Day,       Month,    Year,     Hour,     Minute, BaseCount,
                                 BaseValue, BaseTemp, ExtCount, ExtValue, ExtTemp};
}  // namespace rec

template <std::size_t N>
constexpr bool contiguous(const std::array<Field, N>& fields, std::size_t total) {
    std::size_t at = 0;
    for (const auto& f : fields) {
        if (f.offset != at) {
            return false;
        }
        at += f.size;
    }
    return at == total;
}
static_assert(contiguous(hdr::kAll, kHeaderSize), "header fields must tile 58 bytes");
static_assert(contiguous(rec::kAll, kRecordSize), "record fields must tile 21 bytes");

struct LogHeader {
    std::array<std::uint8_t, kHeaderSize> bytes{};

    std::string_view text(const Field& f) const {
        return {reinterpret_cast<const char*>(bytes.data()) + f.offset, f.size};
    }
    std::uint8_t byte(const Field& f) const { return bytes[f.offset]; }

    std::string_view BaseSerialText() const { return text(hdr::BaseSerialText); }
    std::string_view ExtSerialText() const { return text(hdr::ExtSerialText); }
    std::uint8_t BaseType() const { return byte(hdr::BaseType); }
    std::uint8_t ExtType() const { return byte(hdr::ExtType); }
    std::uint8_t BaseScale() const { return byte(hdr::BaseScale); }
    std::uint8_t ExtScale() const { return byte(hdr::ExtScale); }
};

struct LogRecord {
    std::array<std::uint8_t, kRecordSize> bytes{};

    std::uint8_t byte(const Field& f) const { return bytes[f.offset]; }
    std::uint16_t u16(const Field& f) const {
        return static_cast<std::uint16_t>(bytes[f.offset] | (bytes[f.offset + 1] << 8));
    }
    const std::uint8_t* at(const Field& f) const { return bytes.data() + f.offset; }

    std::uint8_t Day() const { return byte(rec::Day); }
    std::uint8_t Month() const { return byte(rec::Month); }
    std::uint8_t Year() const { return byte(rec::Year); }
    std::uint8_t Hour() const { return byte(rec::Hour); }
    std::uint8_t Minute() const { return byte(rec::Minute); }
    const std::uint8_t* BaseCount() const { return at(rec::BaseCount); }
    std::uint16_t BaseValue() const { return u16(rec::BaseValue); }
    std::int16_t BaseTemp() const { return static_cast<std::int16_t>(u16(rec::BaseTemp)); }
    const std::uint8_t* ExtCount() const { return at(rec::ExtCount); }
    std::uint16_t ExtValue() const { return u16(rec::ExtValue); }
    std::int16_t ExtTemp() const { return static_cast<std::int16_t>(u16(rec::ExtTemp)); }

    bool allZero() const {
        // Three overlapping word loads (0-7, 5-12, 13-20): this runs for every record of
        // every pass, on a record just copied in as bytes 0-15 and 13-20. Each load lies
        // within one of those two stores, so it is served from them; a load of 8-15 would
        // straddle both and wait for them to reach the cache.
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::uint64_t c = 0;
        std::memcpy(&a, bytes.data(), 8);
        std::memcpy(&b, bytes.data() + 5, 8);
        std::memcpy(&c, bytes.data() + kRecordSize - 8, 8);
        return (a | b | c) == 0;
    }
};

// A flow channel (channel type number 6) is the only kind that carries a volume counter.
constexpr bool isFlow(std::uint8_t type) {
    return (type & 0x0F) == 6;
}

}  // namespace logger
