/*
 * Checks the functions that turn a logger's raw bytes and readings into text, units and dividers.
 * Tables of examples pin down the rules and the odd cases, and sweeps over whole ranges compare
 * the results with separate calculations: a plain sum of digit pairs for counters, and rounding on
 * decimal digit strings for values and temperatures. A sweep reports its first ten mismatches one
 * by one and then checks the total, so a broken rule does not flood the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "logger/bcd.h"
#include "logger/decoders.h"

using namespace logger;

namespace {

// putScaled writes into a buffer the caller provides and returns the end of the text, from which
// the string is cut to length. The buffer grows with the separator, which may take several bytes.
std::string scaled(int value, int divider, std::string_view dec = ".") {
    std::string s(kMaxField + 2 * dec.size(), '\0');
    s.resize(static_cast<std::size_t>(putScaled(s.data(), value, divider, dec) - s.data()));
    return s;
}

// Decimal arithmetic on the exact value of the double: glibc prints every digit of its
// binary value, and the rounding below works on those digits alone. Shares nothing with
// the code under test.
std::string referenceRound(double q, int decimals, int sigDigits = 4) {
    // The smallest quotient used, 0.001, has 62 binary places and so at most 62 decimal ones; 80
    // places therefore print every double here exactly. Five whole digits, the point and the
    // terminator still fit in the buffer.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.80f", std::fabs(q));
    std::string s(buf);
    const auto point = s.find('.');
    std::string intPart = s.substr(0, point);
    std::string frac = s.substr(point + 1);
    // The digits come from the absolute value, so rounding goes by magnitude and the sign is put
    // back at the end. Zero gets none.
    const bool negative = q < 0;
    std::string sign = negative ? "-" : "";

    auto roundUp = [](std::string& digits) {  // adds one to a decimal digit string
        int i = static_cast<int>(digits.size()) - 1;
        // Nines turn to zero and pass the carry to the left, as in 1299 to 1300.
        while (i >= 0 && digits[i] == '9') {
            digits[i--] = '0';
        }
        // If all digits were nines the string grows by one, 999 to 1000, and the callers below
        // have to allow for that.
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i];
        }
    };

    // Five or more whole digits, that is 10000 and up. For 12345 the first four are 1234, the
    // exponent is 4 and the next digit 5 rounds up, giving 1.235E004.
    if (intPart.size() > 4) {  // scientific: four significant digits
        std::string digits = intPart.substr(0, 4);
        int exponent = static_cast<int>(intPart.size()) - 1;
        if (intPart[4] >= '5') {
            roundUp(digits);
            // A carry out of 9999 gives 10000; dropping its last zero and raising the exponent
            // keeps four digits.
            if (digits.size() > 4) {
                digits.pop_back();
                ++exponent;
            }
        }
        std::string mant = digits.substr(0, 1);
        std::string rest = digits.substr(1);
        // Trailing zeros go, and the point with them when nothing is left: 12300 gives 1.23E004
        // and 10000 gives 1E004.
        while (!rest.empty() && rest.back() == '0') {
            rest.pop_back();
        }
        if (!rest.empty()) {
            mant += "." + rest;
        }
        char e[16];
        std::snprintf(e, sizeof e, "E%03d", exponent);
        return sign + mant + e;
    }
    // A lone leading zero is not a significant digit, so values below 1 keep all their decimals.
    const int intDigits = intPart == "0" ? 0 : static_cast<int>(intPart.size());
    // The whole digits use up the four significant ones first. 123.45 has three, so one decimal is
    // kept; 1234.5 has four, so none is.
    const int keep = std::min(decimals, std::max(0, sigDigits - intDigits));
    // Whole and decimal digits are joined so that a carry can run across the point: 999.95 becomes
    // 9999, then 10000, and is split again as 1000 and 0.
    std::string digits = intPart + frac.substr(0, keep);
    if (frac[keep] >= '5') {
        roundUp(digits);
    }
    // Split from the right, since a carry may have added a digit on the left.
    std::string whole = digits.substr(0, digits.size() - keep);
    std::string dec = digits.substr(digits.size() - keep);
    // Places lost to rounding are filled with zeros, so 12.35 is shown as 12.350.
    dec.resize(decimals, '0');
    if (whole.size() > 4) {
        return "carry";  // would need the scientific form; not reachable with these inputs
    }
    return sign + whole + "." + dec;
}

}  // namespace

TEST(Bcd, TakesTheHalvesAsTheyCome) {
    // The high half counts ten times and the low half once, with no check that either is a decimal
    // digit: 0xA5 is 10 * 10 + 5 = 105.
    const std::pair<std::uint8_t, int> cases[] = {{0x00, 0},   {0x59, 59},  {0x99, 99},
                                                  {0xA0, 100}, {0xA5, 105}, {0xFF, 165}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(bcdToInt(in), out) << std::hex << int(in);
    }
}

TEST(DateText, BothCalendarFormats) {
    struct Case {
        int d, m, y;
        const char* standard;
        const char* iso;
    };
    // The year pair is added to 2000, and no part is checked or padded: 0xFF reads as 165 and
    // gives 2165, and month 13 stays 13.
    const Case cases[] = {
        {0x05, 0x03, 0x23, "5.3.2023", "2023-3-5"},
        {0x01, 0x01, 0x24, "1.1.2024", "2024-1-1"},
        {0x31, 0x12, 0x99, "31.12.2099", "2099-12-31"},
        {0x00, 0x00, 0x00, "0.0.2000", "2000-0-0"},
        {0x01, 0x13, 0xFF, "1.13.2165", "2165-13-1"},
        {0x105, 0x103, 0x123, "5.3.2023", "2023-3-5"},  // only the low eight bits count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateText(c.d, c.m, c.y, CalendarFormat::Standard), c.standard);
        EXPECT_EQ(dateText(c.d, c.m, c.y, CalendarFormat::Iso), c.iso);
    }
}

TEST(TimeText, PadsTheMinuteOnly) {
    // The minute is padded to at least two digits but not cut: 0xA0 reads as 100 and gives 7:100,
    // while 0x7A is 70 + 10 = 80.
    const std::tuple<int, int, const char*> cases[] = {
        {0x07, 0x05, "7:05"}, {0x07, 0x10, "7:10"},  {0x13, 0x45, "13:45"},
        {0x00, 0x00, "0:00"}, {0x07, 0xA0, "7:100"}, {0x25, 0x7A, "25:80"},
    };
    for (const auto& [h, m, text] : cases) {
        EXPECT_EQ(timeText(h, m), text);
    }
}

TEST(CounterText, LowestPairFirst) {
    EXPECT_EQ(counterText(0x78, 0x56, 0x34, 0x12), "12345678");
    EXPECT_EQ(counterText(0x34, 0x12, 0x00, 0x00), "1234");
    EXPECT_EQ(counterText(0x01, 0x00, 0x00, 0x00), "1");
    EXPECT_EQ(counterText(0, 0, 0, 0), "0");
    EXPECT_EQ(counterText(0x99, 0x99, 0x99, 0x99), "99999999");
    // Pairs above 99 carry into the next one, so four bytes can give nine digits, here 166666665.
    EXPECT_EQ(counterText(0xFF, 0xFF, 0xFF, 0xFF),
              std::to_string(((165 * 100 + 165) * 100 + 165) * 100 + 165));
}

// Every byte at every place, beside digits and bytes that are none, against the sum of
// the pairs.
TEST(CounterText, EveryByteAtEveryPlaceIsTheSumOfThePairs) {
    // The neighbours cover zero, a leading zero, a full pair, and bytes whose high or low half is
    // no decimal digit, so both dropped leading zeros and carries between pairs are met.
    const std::uint8_t others[] = {0x00, 0x07, 0x99, 0xA0, 0x3F};
    int mismatches = 0;
    for (int place = 0; place < 4; ++place) {
        for (int b = 0; b < 256; ++b) {
            for (const std::uint8_t x : others) {
                for (const std::uint8_t y : others) {
                    std::uint8_t c[4] = {x, y, x, y};
                    c[place] = static_cast<std::uint8_t>(b);
                    std::int64_t sum = 0;
                    // Starts at the last byte, which is the highest pair.
                    for (int i = 3; i >= 0; --i) {
                        sum = sum * 100 + (c[i] >> 4) * 10 + (c[i] & 15);
                    }
                    // The count goes up only on a mismatch, because && skips the increment when
                    // the texts agree.
                    if (counterText(c[0], c[1], c[2], c[3]) != std::to_string(sum) &&
                        ++mismatches <= 10) {
                        ADD_FAILURE() << place << " " << b << " " << int{x} << " " << int{y};
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ValueText, ResultsTable) {
    // Values are rounded to four significant digits and then filled up to three decimals, so
    // 655.35 becomes 655.400. From 10000 up the form with an exponent takes over.
    const std::tuple<int, int, const char*> cases[] = {
        {0, 1000, "0.000"},
        {0, 1, "0.000"},
        {5, 1000, "0.005"},
        {1234, 1000, "1.234"},
        {9999, 1000, "9.999"},
        {12345, 1000, "12.350"},
        {65535, 1000, "65.530"},
        {10005, 100, "100.000"},
        {12345, 100, "123.500"},
        {65535, 100, "655.400"},
        {9999, 10, "999.900"},
        {12345, 10, "1235.000"},
        {65535, 10, "6554.000"},
        {7, 1, "7.000"},
        {9999, 1, "9999.000"},
        {12345, 1, "1.235E004"},
        {-1, 1000, "-0.001"},
        {-1, 1, "-1.000"},
        {-12345, 1000, "-12.350"},
        {-32767, 10, "-3277.000"},
        {-32767, 1, "-3.277E004"},
        {10000, 1, "1E004"},
        {12300, 1, "1.23E004"},
        {65535, 1, "6.554E004"},
        // Halfway is judged on the double: 10.035 is stored a little above, 10.045 below.
        {10035, 1000, "10.040"},
        {10045, 1000, "10.040"},
    };
    for (const auto& [value, divider, text] : cases) {
        EXPECT_EQ(scaled(value, divider), text) << value << " / " << divider;
    }
}

TEST(ValueText, RedoxIsSignedButKeeps32768) {
    // Readings above 32768 have 65536 taken off, so 65535 is -1 and 32769 is -32767. 32768 itself
    // stays positive.
    EXPECT_EQ(valueText(65535, 0x34, 0, "."), "-1.000");
    EXPECT_EQ(valueText(32769, 0x34, 0, "."), "-3.277E004");
    EXPECT_EQ(valueText(32768, 0x34, 0, "."), "3.277E004");
    EXPECT_EQ(valueText(100, 0x34, 0, "."), "100.000");
    // 0x44 is in no table but its channel type number is Redox: signed, divider 1.
    EXPECT_EQ(valueText(65535, 0x44, 0, "."), "-1.000");
    EXPECT_EQ(unitName(0x44, 0), "???");
    EXPECT_EQ(ChannelNames[0x44 & 0x0F], "Redox");
    // Other types are never signed.
    EXPECT_EQ(valueText(65535, 0x31, 1, "."), "6.554E004");
}

TEST(ValueText, ScalesByTheDividerTable) {
    EXPECT_EQ(valueText(1234, 0x32, 1, "."), "1.234");
    EXPECT_EQ(valueText(12345, 0x32, 1, "."), "12.350");
    EXPECT_EQ(valueText(0, 0x32, 1, "."), "0.000");
    EXPECT_EQ(valueText(1234, 0x31, 0, "."), "1234.000");  // no divider: unscaled
    EXPECT_EQ(valueText(1234, 0x31, 8, "."), "1234.000");
    EXPECT_EQ(valueText(1234, 0x3D, 4, "."), "1234.000");
    // Turbidity at scale 0 has a divider of 1000 although its unit is empty; the value is scaled
    // all the same.
    EXPECT_EQ(valueText(1234, 0x3D, 0, "."), "1.234");
    EXPECT_EQ(valueText(1234, 0x3F, 0x42, "."), "12.340");
    // The divider of pH does not depend on the scale, so 100 applies even to code 7, which has no
    // unit.
    EXPECT_EQ(valueText(1234, 0x33, 7, "."), "12.340");
}

TEST(ValueText, UsesTheGivenDecimalSeparatorOnly) {
    EXPECT_EQ(valueText(1234, 0x32, 1, ","), "1,234");
    EXPECT_EQ(valueText(12345, 0x34, 0, ","), "1,235E004");
    EXPECT_EQ(temperatureText(231, ","), "23,1");
    EXPECT_EQ(valueText(1234, 0x32, 1, "٫"), "1٫234");  // a separator of more than one byte
}

TEST(TemperatureText, Examples) {
    // Only the low 16 bits count, as a signed number: 0xFFF6 is -10 and gives -1.0. Unlike a Redox
    // reading, 0x8000 is negative here. From 1000 degrees up no decimal is kept, so 1000.5 becomes
    // 1001.0.
    const std::pair<int, const char*> cases[] = {
        {231, "23.1"},    {-10, "-1.0"},       {-5, "-0.5"},       {0, "0.0"},
        {9999, "999.9"},  {12345, "1235.0"},   {32767, "3277.0"},  {-32768, "-3277.0"},
        {0xFFF6, "-1.0"}, {0x8000, "-3277.0"}, {0x7FFF, "3277.0"}, {10005, "1001.0"},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(temperatureText(raw, "."), text) << raw;
    }
}

TEST(ValueText, EveryReadingAndDividerMatchesExactDecimalRounding) {
    int mismatches = 0;
    for (const int divider : {1, 10, 100, 1000}) {
        // Covers both signed and unsigned readings. The lowest is -32767, since a Redox reading of
        // 32768 is not made negative.
        for (int value = -32767; value <= 65535; ++value) {
            const std::string got = scaled(value, divider);
            // The reference rounds the same double quotient, not the exact fraction. 10045 / 1000
            // lies just below the halfway point as a double, so both must give 10.040.
            const std::string want = referenceRound(static_cast<double>(value) / divider, 3);
            if (got != want && ++mismatches <= 10) {
                ADD_FAILURE() << value << " / " << divider << ": " << got << " != " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(TemperatureText, EveryTemperatureMatchesExactDecimalRounding) {
    int mismatches = 0;
    for (int t = -32768; t <= 32767; ++t) {
        const std::string got = temperatureText(t, ".");
        // One decimal at most. No temperature reaches five whole digits, so the exponent form does
        // not occur.
        const std::string want = referenceRound(static_cast<double>(t) / 10, 1);
        if (got != want && ++mismatches <= 10) {
            ADD_FAILURE() << t << ": " << got << " != " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(UnitAndDivider, TablesAsTheDevicesDefineThem) {
    struct Case {
        int type, scale;
        const char* unit;
        int divider;
    };
    const Case cases[] = {
        {0x31, 1, "Ohm", 1},
        {0x31, 2, "kOhm", 1000},
        {0x31, 4, "kOhm", 10},
        {0x31, 5, "MOhm", 1000},
        {0x31, 7, "MOhm", 10},
        {0x31, 0, "", 0},
        {0x31, 8, "", 0},
        {0x32, 1, "µS", 1000},
        {0x32, 3, "µS", 10},
        {0x32, 4, "mS", 1000},
        {0x32, 5, "mS", 100},
        {0x32, 6, "", 0},
        {0x33, 0, "pH", 100},
        {0x33, 7, "", 100},
        {0x33, 255, "", 100},
        {0x34, 0, "mV", 1},
        {0x34, 1, "", 0},
        {0x35, 0, "??", 1},
        {0x36, 0, "m³/h", 1000},
        {0x36, 10, "m³/h", 100},
        {0x36, 20, "m³/h", 10},
        {0x36, 30, "m³/h", 1},
        {0x36, 31, "m³/h", 1},
        {0x36, 40, "m³/s", 1000},
        {0x36, 50, "m³/s", 100},
        {0x36, 1, "", 0},
        {0x37, 0, "??", 1},
        {0x38, 1, "mS", 1000},
        {0x38, 4, "mS", 1},
        {0x38, 0, "", 0},
        {0x39, 3, "%", 10},
        {0x39, 0, "", 0},
        {0x3A, 0, "%", 100},
        {0x3B, 0, "%", 100},
        {0x3C, 0, "??", 1},
        {0x3E, 0, "??", 1},
        // Turbidity: the NTU dividers sit one scale code below the NTU units.
        {0x3D, 0, "", 1000},
        {0x3D, 1, "NTU", 100},
        {0x3D, 3, "NTU", 1},
        {0x3D, 4, "NTU", 0},
        {0x3D, 0x11, "FAU", 1000},
        {0x3D, 0x14, "FAU", 1},
        {0x3D, 0x21, "mg/l", 1000},
        {0x3D, 0x24, "mg/l", 1},
        {0x3D, 0x31, "g/l", 1000},
        {0x3D, 0x42, "FNU", 100},
        {0x3D, 0x44, "FNU", 1},
        {0x3D, 0x10, "", 0},
        {0x3D, 0x45, "", 0},
        {0x3F, 0, "", 1000},
        {0x3F, 4, "NTU", 0},
        {0x3F, 0x42, "FNU", 100},
        {0x3F, 0x33, "g/l", 10},
        {0x00, 0, "???", 1},
        {0x30, 3, "???", 1},
        {0x40, 0, "???", 1},
        {0xFF, 255, "???", 1},
    };
    for (const auto& c : cases) {
        // Units are compared as UTF-8; the code page plays no part at this level.
        EXPECT_EQ(unitName(c.type, c.scale), c.unit) << std::hex << c.type << " " << c.scale;
        EXPECT_EQ(scaleDivider(c.type, c.scale), c.divider) << std::hex << c.type << " " << c.scale;
    }
}

TEST(ChannelNames, ByTheLowFourBits) {
    // The mask keeps the index between 0 and 15 and drops the upper half of the type, so 0x36 and
    // 0x46 share a name, and 0x30 and 0x40 both get the empty first entry.
    EXPECT_EQ(ChannelNames[0], "");
    EXPECT_EQ(ChannelNames[0x32 & 0x0F], "Conductance");
    EXPECT_EQ(ChannelNames[0x36 & 0x0F], "Flow");
    EXPECT_EQ(ChannelNames[0x3E & 0x0F], "Resistance 740KQ");
    EXPECT_EQ(ChannelNames[0x3F & 0x0F], "583");
    EXPECT_EQ(ChannelNames[0x30 & 0x0F], "");
    EXPECT_EQ(ChannelNames[0x40 & 0x0F], "");
}
