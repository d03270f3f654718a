#include "logger/decoders.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "logger/bcd.h"
#include "logger/recordtime.h"

namespace logger {

namespace {

// --- Unit and divider tables -------------------------------------------------------
// The rows are the type bytes 0x31 to 0x3F. The two tables are separate on purpose:
// they do not list the same scale codes in every row (pH, turbidity, TOR NaCl), and
// each is used on its own.

constexpr int kFirstType = 0x31;
constexpr int kTypes = 15;

constexpr std::uint16_t T(int type) {
    return static_cast<std::uint16_t>(1u << (type - kFirstType));
}

struct Span {
    int from;
    int to;
};

struct UnitRow {
    std::uint16_t types;
    Span scales;
    std::string_view unit;
};

constexpr UnitRow kUnitTable[] = {
    {T(0x31), {1, 1}, "Ohm"},
    {T(0x31), {2, 4}, "kOhm"},
    {T(0x31), {5, 7}, "MOhm"},
    {T(0x32), {1, 3}, "µS"},
    {T(0x32), {4, 5}, "mS"},
    {T(0x33), {0, 0}, "pH"},
    {T(0x34), {0, 0}, "mV"},
    {T(0x35), {0, 0}, "??"},
    {T(0x36), {0, 0}, "m³/h"},
    {T(0x36), {10, 10}, "m³/h"},
    {T(0x36), {20, 20}, "m³/h"},
    {T(0x36), {30, 31}, "m³/h"},
    {T(0x36), {40, 40}, "m³/s"},
    {T(0x36), {50, 50}, "m³/s"},
    {T(0x37), {0, 0}, "??"},
    {T(0x38), {1, 4}, "mS"},
    {T(0x39), {3, 3}, "%"},
    {T(0x3A), {0, 0}, "%"},
    {T(0x3B), {0, 0}, "%"},
    {T(0x3C), {0, 0}, "??"},
    {T(0x3E), {0, 0}, "??"},
    {T(0x3D) | T(0x3F), {1, 4}, "NTU"},
    {T(0x3D) | T(0x3F), {0x11, 0x14}, "FAU"},
    {T(0x3D) | T(0x3F), {0x21, 0x24}, "mg/l"},
    {T(0x3D) | T(0x3F), {0x31, 0x34}, "g/l"},
    {T(0x3D) | T(0x3F), {0x41, 0x44}, "FNU"},
};

struct DividerRow {
    std::uint16_t types;
    Span scales;
    std::uint16_t divider;
};

constexpr std::uint16_t kTurbidity = T(0x3D) | T(0x3F);

constexpr DividerRow kDividerTable[] = {
    {T(0x31), {1, 1}, 1},
    {T(0x31), {2, 2}, 1000},
    {T(0x31), {3, 3}, 100},
    {T(0x31), {4, 4}, 10},
    {T(0x31), {5, 5}, 1000},
    {T(0x31), {6, 6}, 100},
    {T(0x31), {7, 7}, 10},
    {T(0x32), {1, 1}, 1000},
    {T(0x32), {2, 2}, 100},
    {T(0x32), {3, 3}, 10},
    {T(0x32), {4, 4}, 1000},
    {T(0x32), {5, 5}, 100},
    {T(0x33), {0, 255}, 100},
    {T(0x34) | T(0x35) | T(0x37) | T(0x3C) | T(0x3E), {0, 0}, 1},
    {T(0x36), {0, 0}, 1000},
    {T(0x36), {10, 10}, 100},
    {T(0x36), {20, 20}, 10},
    {T(0x36), {30, 31}, 1},
    {T(0x36), {40, 40}, 1000},
    {T(0x36), {50, 50}, 100},
    {T(0x38), {1, 1}, 1000},
    {T(0x38), {2, 2}, 100},
    {T(0x38), {3, 3}, 10},
    {T(0x38), {4, 4}, 1},
    {T(0x39), {3, 3}, 10},
    {T(0x3A) | T(0x3B), {0, 0}, 100},
    {kTurbidity, {0, 0}, 1000},
    {kTurbidity, {1, 1}, 100},
    {kTurbidity, {2, 2}, 10},
    {kTurbidity, {3, 3}, 1},
    {kTurbidity, {0x11, 0x11}, 1000},
    {kTurbidity, {0x21, 0x21}, 1000},
    {kTurbidity, {0x31, 0x31}, 1000},
    {kTurbidity, {0x41, 0x41}, 1000},
    {kTurbidity, {0x12, 0x12}, 100},
    {kTurbidity, {0x22, 0x22}, 100},
    {kTurbidity, {0x32, 0x32}, 100},
    {kTurbidity, {0x42, 0x42}, 100},
    {kTurbidity, {0x13, 0x13}, 10},
    {kTurbidity, {0x23, 0x23}, 10},
    {kTurbidity, {0x33, 0x33}, 10},
    {kTurbidity, {0x43, 0x43}, 10},
    {kTurbidity, {0x14, 0x14}, 1},
    {kTurbidity, {0x24, 0x24}, 1},
    {kTurbidity, {0x34, 0x34}, 1},
    {kTurbidity, {0x44, 0x44}, 1},
};

// Direct lookups by (type row, scale code), derived once from the tables above so a
// conversion pays one index per value.
struct Lookup {
    std::uint16_t divider[kTypes][256]{};
    std::uint8_t unit[kTypes][256]{};  // index into kUnitTable plus one; 0 = empty text
};

constexpr Lookup buildLookup() {
    Lookup l{};
    for (int t = 0; t < kTypes; ++t) {
        const auto bit = static_cast<std::uint16_t>(1u << t);
        for (const auto& row : kDividerTable) {
            if (row.types & bit) {
                for (int s = row.scales.from; s <= row.scales.to; ++s) {
                    l.divider[t][s] = row.divider;
                }
            }
        }
        int index = 0;
        for (const auto& row : kUnitTable) {
            ++index;
            if (row.types & bit) {
                for (int s = row.scales.from; s <= row.scales.to; ++s) {
                    l.unit[t][s] = static_cast<std::uint8_t>(index);
                }
            }
        }
    }
    return l;
}

constexpr Lookup kLookup = buildLookup();

bool inTables(int type) {
    return type >= kFirstType && type < kFirstType + kTypes;
}

// --- Number formatting -------------------------------------------------------------
// Buffer contract: every writer puts its text at p and returns the end. The caller
// provides kMaxField bytes plus twice the decimal separator's size; the static_asserts
// below hold each writer to that.

// Widest texts: a 64-bit integer has 20 digits; "-9999" + separator + "000" and
// "-6.554E004" are the widest readings, "165.165.2165" the widest date.
constexpr std::size_t kMaxIntDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;
static_assert(kMaxField >= kMaxIntDigits + 1);
static_assert(kMaxField >= std::string_view("-6.554E004").size());
static_assert(kMaxField >= std::string_view("165.165.2165").size());

// Writes v in decimal, at most kMaxIntDigits bytes. Two digits at a time from the right,
// straight into their final places: this runs for nearly every cell.
char* putInt(char* p, std::uint64_t v) {
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v >= 10'000'000'000ULL) {
        return std::to_chars(p, p + kMaxIntDigits, v).ptr;
    }
    int n = 2;
    for (std::uint64_t t = v / 100; t != 0; t /= 10) {
        ++n;
    }
    char* const end = p + n;
    char* q = end;
    while (v >= 100) {
        q -= 2;
        std::memcpy(q, &kDigitPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (v >= 10) {
        std::memcpy(q - 2, &kDigitPairs[2 * v], 2);
    } else {
        q[-1] = static_cast<char>('0' + v);
    }
    return end;
}

// Writes exactly n digits of v (v < 10^n), with leading zeros.
char* putPadded(char* p, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p + n;
}

char* putText(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000};

// IEEE-754 binary64, taken apart by the rounding below.
static_assert(std::numeric_limits<double>::is_iec559);
constexpr int kMantissaBits = 52;  // stored fraction bits; the leading 1 is implied
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kExponentMask = 0x7FF;
constexpr std::uint64_t kImpliedOne = std::uint64_t{1} << kMantissaBits;

// a * 10^s rounded to an integer, halfway away from zero, judged on the exact binary
// value of `a` (a >= 0, a < 2^16, s in 0..3). Rounding the decimal text of a double, or
// adding 0.5 in floating point, would misjudge values such as 0.0005 that lie just below
// or above a half: with a = M * 2^-k exactly, the integer part of 2 * a * 10^s is odd
// exactly when the fraction of a * 10^s is at least one half.
std::uint64_t roundScaled(double a, int s) {
    if (a == 0.0) {
        return 0;
    }
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const std::uint64_t mant = (bits & (kImpliedOne - 1)) | kImpliedOne;
    const int exponent = static_cast<int>((bits >> kMantissaBits) & kExponentMask);
    const int k = kExponentBias + kMantissaBits - exponent;  // a = mant * 2^-k; a < 2^16: k > 36
    const std::uint64_t twice = mant * kPow10[s] * 2;        // < 2^53 * 2000 < 2^64
    const std::uint64_t floorTwice = k >= 64 ? 0 : twice >> k;
    return (floorTwice + 1) >> 1;
}

// r / 10^s and r % 10^s, s in 0..3, each by a constant so that no division runs.
std::pair<std::uint64_t, std::uint64_t> splitPow10(std::uint64_t r, int s) {
    switch (s) {
        case 0:
            return {r, 0};
        case 1:
            return {r / 10, r % 10};
        case 2:
            return {r / 100, r % 100};
        default:
            return {r / 1000, r % 1000};
    }
}

// Writes r / 10^s with `decimals` places (s <= decimals <= 3), zeros filling what the
// rounding cleared: the whole part, the separator, then s digits with leading zeros.
char* putFixed(char* p, bool negative, std::uint64_t r, int s, int decimals, std::string_view dec) {
    if (negative) {
        *p++ = '-';
    }
    const auto [whole, part] = splitPow10(r, s);
    p = putInt(p, whole);
    p = putText(p, dec);
    p = putPadded(p, part, s);
    for (int i = s; i < decimals; ++i) {
        *p++ = '0';
    }
    return p;
}

// Four significant digits in scientific form: 1E004, 1.23E004, 6.554E004.
char* putScientific(char* p, bool negative, std::uint64_t integral, std::string_view dec) {
    int exponent = 3;
    std::uint64_t scaled = integral;
    while (scaled >= 10000) {
        scaled = (scaled + 5) / 10;  // integers: halfway is exactly 5
        ++exponent;
    }
    if (negative) {
        *p++ = '-';
    }
    char digits[8];
    std::size_t n = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    *p++ = digits[0];
    while (n > 1 && digits[n - 1] == '0') {
        --n;
    }
    if (n > 1) {
        p = putText(p, dec);
        p = putText(p, {digits + 1, n - 1});
    }
    *p++ = 'E';
    if (exponent < 100) {
        *p++ = '0';
    }
    if (exponent < 10) {
        *p++ = '0';
    }
    return putInt(p, static_cast<std::uint64_t>(exponent));
}

// Runs a writer into a buffer that keeps the contract above and returns its text.
template <typename Writer>
std::string viaBuffer(std::string_view dec, Writer write) {
    constexpr std::size_t kSmallSeparator = 16;
    if (dec.size() <= kSmallSeparator) {
        char buf[kMaxField + 2 * kSmallSeparator];
        return std::string(buf, write(buf));
    }
    std::string s(kMaxField + 2 * dec.size(), '\0');
    s.resize(static_cast<std::size_t>(write(s.data()) - s.data()));
    return s;
}

}  // namespace

char* putDate(char* p, int dayByte, int monthByte, int yearByte, CalendarFormat format) {
    const unsigned day = bcdToInt(static_cast<std::uint8_t>(dayByte & 0xFF));
    const unsigned month = bcdToInt(static_cast<std::uint8_t>(monthByte & 0xFF));
    const unsigned year = bcdToInt(static_cast<std::uint8_t>(yearByte & 0xFF)) + 2000u;
    if (format == CalendarFormat::Standard) {
        p = putInt(p, day);
        *p++ = '.';
        p = putInt(p, month);
        *p++ = '.';
        return putInt(p, year);
    }
    p = putInt(p, year);
    *p++ = '-';
    p = putInt(p, month);
    *p++ = '-';
    return putInt(p, day);
}

char* putTime(char* p, int hour, int minute) {
    p = putInt(p, bcdToInt(static_cast<std::uint8_t>(hour & 0xFF)));
    *p++ = ':';
    const unsigned minutes = bcdToInt(static_cast<std::uint8_t>(minute & 0xFF));
    if (minutes < 10) {
        *p++ = '0';
    }
    return putInt(p, minutes);
}

std::int32_t counterValue(const std::uint8_t* digits) {
    std::int32_t sum = 0;
    for (int i = 3; i >= 0; --i) {
        sum = sum * 100 + bcdToInt(digits[i]);
    }
    return sum;
}

char* putCounterValue(char* p, std::int32_t value) {
    return putInt(p, static_cast<std::uint64_t>(value));
}

char* putCount(char* p, const std::uint8_t* c) {
    // Eight decimal digits, the highest pair last: written as they stand, from the first
    // that is not zero. A half that is no decimal digit takes the sum's way.
    const std::uint32_t digits = static_cast<std::uint32_t>(c[0]) | std::uint32_t{c[1]} << 8 |
                                 std::uint32_t{c[2]} << 16 | std::uint32_t{c[3]} << 24;
    if ((digits >> 3 & (digits >> 2 | digits >> 1) & 0x11111111u) != 0) {
        return putCounterValue(p, counterValue(c));
    }
    if (digits == 0) {
        *p = '0';
        return p + 1;
    }
    for (int shift = 28 - std::countl_zero(digits) / 4 * 4; shift >= 0; shift -= 4) {
        *p++ = static_cast<char>('0' + (digits >> shift & 0xF));
    }
    return p;
}

char* putValue(char* p, int raw, int type, int scale, std::string_view dec) {
    return putScaled(p, signedReading(raw, type), readingDivider(type, scale), dec);
}

char* putScaled(char* p, int value, int divider, std::string_view dec) {
    // Three decimals, or four significant digits from 10 up where that keeps fewer, the
    // quotient rounded on its binary value; from 10000 up in scientific form. Worked out
    // on the integers: the same text, without a floating-point division per cell.
    // Only an undivided reading reaches 10000, so that quotient is a whole number.
    const bool negative = value < 0;
    const std::uint64_t v = negative
                                ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                : static_cast<std::uint64_t>(value);
    const auto d = static_cast<std::uint64_t>(divider);
    if (v >= 10000 * d) {
        return putScientific(p, negative, v / d, dec);
    }
    const int s = v < 10 * d ? 3 : v < 100 * d ? 2 : v < 1000 * d ? 1 : 0;
    const int places = divider == 1 ? 0 : divider == 10 ? 1 : divider == 100 ? 2 : 3;
    std::uint64_t r = 0;
    if (s >= places) {
        r = v * kPow10[s - places];  // no digit is cut off
    } else {
        const int cut = places - s;
        const auto [kept, rest] = splitPow10(v, cut);
        const std::uint64_t half = kPow10[cut] / 2;
        // Halfway in decimals: the binary value of the quotient decides.
        r = rest == half ? roundScaled(std::fabs(static_cast<double>(value) / divider), s)
                         : kept + (rest > half ? 1 : 0);
    }
    if (s == 0 && r >= 10000) {
        return putScientific(p, negative, r, dec);
    }
    return putFixed(p, negative, r, s, 3, dec);
}

char* putTemp(char* p, int raw, std::string_view dec) {
    const auto t = static_cast<std::int16_t>(raw);
    const bool negative = t < 0;
    const auto tenths = static_cast<std::uint64_t>(negative ? -t : t);
    // One decimal, or four significant digits from 1000 up. Tenths are the raw value
    // itself; whole degrees round it half away from zero, as its quotient by 10 does
    // (a half is exact in binary).
    if (tenths < 10000) {
        return putFixed(p, negative, tenths, 1, 1, dec);
    }
    return putFixed(p, negative, (tenths + 5) / 10, 0, 1, dec);
}

std::string dateText(int day, int month, int year, CalendarFormat format) {
    return viaBuffer({}, [&](char* p) { return putDate(p, day, month, year, format); });
}

std::string timeText(int hour, int minute) {
    return viaBuffer({}, [&](char* p) { return putTime(p, hour, minute); });
}

std::string counterText(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
    const std::uint8_t c[4] = {c0, c1, c2, c3};
    return viaBuffer({}, [&](char* p) { return putCount(p, c); });
}

int scaleDivider(int type, int scale) {
    if (!inTables(type)) {
        return 1;
    }
    return kLookup.divider[type - kFirstType][scale & 0xFF];
}

int readingDivider(int type, int scale) {
    const int divider = scaleDivider(type, scale);
    return divider == 0 ? 1 : divider;
}

std::string_view unitName(int type, int scale) {
    if (!inTables(type)) {
        return "???";
    }
    const int index = kLookup.unit[type - kFirstType][scale & 0xFF];
    return index == 0 ? std::string_view() : kUnitTable[index - 1].unit;
}

std::string valueText(int raw, int type, int scale, std::string_view decimalSeparator) {
    return viaBuffer(decimalSeparator,
                     [&](char* p) { return putValue(p, raw, type, scale, decimalSeparator); });
}

std::string temperatureText(int raw, std::string_view decimalSeparator) {
    return viaBuffer(decimalSeparator, [&](char* p) { return putTemp(p, raw, decimalSeparator); });
}

}  // namespace logger
