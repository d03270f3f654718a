/*
 * Turns field values into the stored bytes of a log header or record, each placed at the offset
 * its layout entry gives. The two encoders fill a local result through small helpers for texts,
 * 16-bit numbers and counters, and check no value.
 */
#include "logger/encode.h"

#include <algorithm>

namespace logger {

namespace {

template <std::size_t N>
void putText(std::array<std::uint8_t, N>& bytes, const Field& f, std::string_view text, char pad) {
    // A longer text loses its tail silently; one that fills the field leaves no room for padding.
    const std::size_t n = std::min(text.size(), f.size);
    std::copy_n(text.begin(), n, bytes.begin() + f.offset);
    std::fill_n(bytes.begin() + f.offset + n, f.size - n, static_cast<std::uint8_t>(pad));
}

template <std::size_t N>
void put16(std::array<std::uint8_t, N>& bytes, const Field& f, std::uint16_t v) {
    // Shifts fix the order as low byte first on any host: 0x1234 is stored as 34 12.
    bytes[f.offset] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[f.offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

template <std::size_t N>
void putCount(std::array<std::uint8_t, N>& bytes, const Field& f,
              const std::array<std::uint8_t, 4>& count) {
    std::copy(count.begin(), count.end(), bytes.begin() + f.offset);
}

}  // namespace

LogHeader encodeHeader(const HeaderFields& h) {
    LogHeader out;
    putText(out.bytes, hdr::BaseSerialText, h.baseNr, h.basePad);
    putText(out.bytes, hdr::ExtSerialText, h.extNr, h.extPad);
    out.bytes[hdr::BaseType.offset] = h.baseType;
    out.bytes[hdr::ExtType.offset] = h.extType;
    out.bytes[hdr::BaseScale.offset] = h.baseScale;
    out.bytes[hdr::ExtScale.offset] = h.extScale;
    return out;
}

// Date and time bytes go in unconverted, so the caller passes day 31 as 0x31, as IntToBcd gives
// it.
LogRecord encodeRecord(const RecordFields& r) {
    LogRecord out;
    out.bytes[rec::Day.offset] = r.day;
    out.bytes[rec::Month.offset] = r.month;
    out.bytes[rec::Year.offset] = r.year;
    out.bytes[rec::Hour.offset] = r.hour;
    out.bytes[rec::Minute.offset] = r.minute;
    putCount(out.bytes, rec::BaseCount, r.baseCount);
    put16(out.bytes, rec::BaseValue, r.baseValue);
    // The cast keeps the two's complement bits: -5 becomes 0xFFFB, stored as FB FF.
    put16(out.bytes, rec::BaseTemp, static_cast<std::uint16_t>(r.baseTemp));
    putCount(out.bytes, rec::ExtCount, r.extCount);
    put16(out.bytes, rec::ExtValue, r.extValue);
    put16(out.bytes, rec::ExtTemp, static_cast<std::uint16_t>(r.extTemp));
    return out;
}

std::array<std::uint8_t, 4> countToBcd(std::uint64_t v) {
    std::array<std::uint8_t, 4> digits{};
    // 12345678 gives 78 56 34 12; digits above the eighth are dropped, so 123456789 gives 89 67 45
    // 23.
    for (auto& pair : digits) {
        pair = IntToBcd(static_cast<unsigned>(v % 100));
        v /= 100;
    }
    return digits;
}

}  // namespace logger
