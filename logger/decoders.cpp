#include "logger/decoders.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "zktools/bcd.h"

namespace logger {

using zktools::BcdToInt;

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

bool inTables(int typ) {
    return typ >= kFirstType && typ < kFirstType + kTypes;
}

// --- Number formatting -------------------------------------------------------------
// Every writer puts its text at p and returns the end; the caller provides room for
// kMaxField bytes plus the decimal separator.

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> a{};
    for (int i = 0; i < 100; ++i) {
        a[2 * i] = static_cast<char>('0' + i / 10);
        a[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return a;
}();

// Two digits at a time from the right: this runs for nearly every cell.
char* putInt(char* p, std::uint64_t v) {
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v >= 10'000'000'000ULL) {
        return std::to_chars(p, p + 20, v).ptr;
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

char* putText(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000};

// a * 10^s rounded to an integer, halfway away from zero, judged on the exact binary
// value of `a` (a >= 0, a < 2^16, s in 0..3). With a = M * 2^-k exactly, the integer
// part of 2 * a * 10^s is odd exactly when the fraction of a * 10^s is at least one half.
std::uint64_t roundScaled(double a, int s) {
    if (a == 0.0) {
        return 0;
    }
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const std::uint64_t mant = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int k = 1075 - static_cast<int>((bits >> 52) & 0x7FF);  // a = mant * 2^-k, k > 36
    const std::uint64_t twice = mant * kPow10[s] * 2;             // < 2^53 * 2000 < 2^64
    const std::uint64_t floorTwice = k >= 64 ? 0 : twice >> k;
    return (floorTwice + 1) >> 1;
}

// Writes r / 10^s with `decimals` places (s <= decimals), zeros filling what the rounding
// cleared.
char* putFixed(char* p, bool negative, std::uint64_t r, int s, int decimals, std::string_view dec) {
    if (negative) {
        *p++ = '-';
    }
    // All digits of r in place, at least s + 1 of them (0.005 is r = 5 with s = 3)...
    const auto us = static_cast<std::size_t>(s);
    char* end = putInt(p, r);
    const auto n = static_cast<std::size_t>(end - p);
    if (n <= us) {
        const std::size_t pad = us + 1 - n;
        for (std::size_t i = n; i-- > 0;) {
            p[i + pad] = p[i];
        }
        for (std::size_t i = 0; i < pad; ++i) {
            p[i] = '0';
        }
        end += pad;
    }
    // ...then the separator slid in before the last s of them.
    const auto d = static_cast<std::ptrdiff_t>(dec.size());
    const auto last = static_cast<std::ptrdiff_t>(s);
    for (std::ptrdiff_t i = 1; i <= last; ++i) {
        end[d - i] = end[-i];
    }
    for (std::ptrdiff_t i = 0; i < d; ++i) {
        end[i - last] = dec[static_cast<std::size_t>(i)];
    }
    end += d;
    for (int i = s; i < decimals; ++i) {
        *end++ = '0';
    }
    return end;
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

// Runs a writer into a buffer large enough for any separator and appends the result.
template <typename Writer>
void appendVia(std::string& out, std::size_t decSize, Writer write) {
    if (decSize <= 16) {
        char buf[kMaxField + 16];
        out.append(buf, write(buf));
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + kMaxField + decSize);
    char* end = write(out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

char* putDatum(char* p, int tag, int mon, int jahr, CalendarFormat format) {
    const unsigned day = BcdToInt(static_cast<std::uint8_t>(tag & 0xFF));
    const unsigned month = BcdToInt(static_cast<std::uint8_t>(mon & 0xFF));
    const unsigned year = BcdToInt(static_cast<std::uint8_t>(jahr & 0xFF)) + 2000u;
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

char* putZeit(char* p, int std, int min) {
    p = putInt(p, BcdToInt(static_cast<std::uint8_t>(std & 0xFF)));
    *p++ = ':';
    const unsigned minute = BcdToInt(static_cast<std::uint8_t>(min & 0xFF));
    if (minute < 10) {
        *p++ = '0';
    }
    return putInt(p, minute);
}

char* putCount(char* p, const std::uint8_t* c) {
    std::uint64_t sum = BcdToInt(c[3]);
    sum = sum * 100 + BcdToInt(c[2]);
    sum = sum * 100 + BcdToInt(c[1]);
    sum = sum * 100 + BcdToInt(c[0]);
    return putInt(p, sum);
}

char* putValue(char* p, int wert, int typ, int scale, std::string_view dec) {
    int divider = teiler(typ, scale);
    if (divider == 0) {
        divider = 1;
    }
    // Redox readings are signed, but 32768 itself stays positive.
    int value = wert;
    if ((typ & 0x0F) == 4 && wert > 0x8000) {
        value = wert - 65536;
    }
    return putScaled(p, value, divider, dec);
}

char* putScaled(char* p, int value, int divider, std::string_view dec) {
    const double quotient = static_cast<double>(value) / divider;
    const bool negative = quotient < 0;
    const double a = std::fabs(quotient);
    if (a >= 10000) {
        // Only an undivided reading gets here, so the quotient is a whole number.
        return putScientific(p, negative, static_cast<std::uint64_t>(a), dec);
    }
    // Three decimals, or four significant digits from 10 up where that keeps fewer.
    const int s = a < 10 ? 3 : a < 100 ? 2 : a < 1000 ? 1 : 0;
    const std::uint64_t r = roundScaled(a, s);
    if (s == 0 && r >= 10000) {
        return putScientific(p, negative, r, dec);
    }
    return putFixed(p, negative, r, s, 3, dec);
}

char* putTemp(char* p, int wert, std::string_view dec) {
    const auto t = static_cast<std::int16_t>(wert);
    const double quotient = static_cast<double>(t) / 10;
    const double a = std::fabs(quotient);
    // One decimal, or four significant digits from 1000 up.
    const int s = a < 1000 ? 1 : 0;
    return putFixed(p, quotient < 0, roundScaled(a, s), s, 1, dec);
}

void appendDatum(std::string& out, int tag, int mon, int jahr, CalendarFormat format) {
    appendVia(out, 0, [&](char* p) { return putDatum(p, tag, mon, jahr, format); });
}

void appendZeit(std::string& out, int std, int min) {
    appendVia(out, 0, [&](char* p) { return putZeit(p, std, min); });
}

void appendCount(std::string& out, const std::uint8_t* c) {
    appendVia(out, 0, [&](char* p) { return putCount(p, c); });
}

void appendValue(std::string& out, int wert, int typ, int scale, std::string_view dec) {
    appendVia(out, 2 * dec.size(), [&](char* p) { return putValue(p, wert, typ, scale, dec); });
}

void appendScaled(std::string& out, int value, int divider, std::string_view dec) {
    appendVia(out, 2 * dec.size(), [&](char* p) { return putScaled(p, value, divider, dec); });
}

void appendTemp(std::string& out, int wert, std::string_view dec) {
    appendVia(out, dec.size(), [&](char* p) { return putTemp(p, wert, dec); });
}

std::string makedatum(int tag, int mon, int jahr, CalendarFormat format) {
    std::string s;
    appendDatum(s, tag, mon, jahr, format);
    return s;
}

std::string makezeit(int std, int min) {
    std::string s;
    appendZeit(s, std, min);
    return s;
}

std::string makecount(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
    const std::uint8_t c[4] = {c0, c1, c2, c3};
    std::string s;
    appendCount(s, c);
    return s;
}

int teiler(int typ, int scale) {
    if (!inTables(typ)) {
        return 1;
    }
    return kLookup.divider[typ - kFirstType][scale & 0xFF];
}

std::string einheit(int typ, int scale) {
    if (!inTables(typ)) {
        return "???";
    }
    const int index = kLookup.unit[typ - kFirstType][scale & 0xFF];
    return index == 0 ? std::string() : std::string(kUnitTable[index - 1].unit);
}

std::string makevalue(int wert, int typ, int scale, std::string_view decimalSeparator) {
    std::string s;
    appendValue(s, wert, typ, scale, decimalSeparator);
    return s;
}

std::string maketemp(int wert, std::string_view decimalSeparator) {
    std::string s;
    appendTemp(s, wert, decimalSeparator);
    return s;
}

}  // namespace logger
