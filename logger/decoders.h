#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace logger {

// Field decoders: raw values of a logger file to the texts the program shows and writes.
// None of them fails; every input yields a text. Numbers never depend on the C locale:
// the decimal separator is handed in.

enum class CalendarFormat {
    Standard = 0,  // day.month.year
    Iso = 1,       // year-month-day
};

std::string dateText(int day, int month, int year, CalendarFormat format);
std::string timeText(int hour, int minute);
std::string counterText(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3);
// The divider and unit tables as they stand; a divider of 0 marks a scale the table
// does not list.
int scaleDivider(int type, int scale);
std::string_view unitName(int type, int scale);
// The divider a reading is divided by: the table's, 1 where the table has none.
int readingDivider(int type, int scale);
// Raw reading to the number it stands for: redox readings above 32768 are negative,
// 32768 itself stays positive.
constexpr std::int32_t signedReading(std::int32_t raw, int type) {
    return (type & 0x0F) == 4 && raw > 0x8000 ? raw - 65536 : raw;
}
// The decimal value of a counter's eight packed-BCD digits, lowest pair first.
std::int32_t counterValue(const std::uint8_t* digits);
std::string valueText(int raw, int type, int scale, std::string_view decimalSeparator);
std::string temperatureText(int raw, std::string_view decimalSeparator);

// The same texts written at p, returning the end: the conversion builds whole rows in
// one buffer. Room needed: kMaxField bytes plus twice the separator's size.
inline constexpr std::size_t kMaxField = 32;
char* putDate(char* p, int day, int month, int year, CalendarFormat format);
char* putTime(char* p, int hour, int minute);
char* putCount(char* p, const std::uint8_t* c);
char* putCounterValue(char* p, std::int32_t value);
char* putValue(char* p, int raw, int type, int scale, std::string_view dec);
// The number part of putValue: value / divider (divider 1, 10, 100 or 1000) rounded and
// written with three decimals, or in scientific form from 10000 up.
char* putScaled(char* p, int value, int divider, std::string_view dec);
char* putTemp(char* p, int raw, std::string_view dec);

// Measurement names by channel type number, the low four bits of the type byte.
inline constexpr std::array<std::string_view, 16> ChannelNames = {
    "",         "Resistance", "Conductance", "pH",        "Redox",
    "Oxigen",   "Flow",       "Clorine",     "TOR S",     "TOR NaCl",
    "TOR NaOH", "TOR HCL",    "TOR H2SO4",   "Turbidity", "Resistance 740KQ",
    "583",
};

}  // namespace logger
