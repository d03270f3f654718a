#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/fixtures.h"

using namespace platform;

TEST(CodePage, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToAnsi(ansiToUtf8(byte)), byte) << b;
    }
}

TEST(CodePage, KnownCharacters) {
    EXPECT_EQ(utf8ToAnsi("°C"),
              "\xB0"
              "C");
    EXPECT_EQ(utf8ToAnsi("µS"),
              "\xB5"
              "S");
    EXPECT_EQ(utf8ToAnsi("m³/h"), "m\xB3/h");
    EXPECT_EQ(utf8ToAnsi("€"), "\x80");
    EXPECT_EQ(ansiToUtf8("\x80\x9F\xFF"), "€Ÿÿ");
}

// Windows's own conversion decides there: it takes a near letter where it knows one, and
// gives a "?" per UTF-16 unit or per bad byte.
TEST(CodePage, WhatItLacksBecomesAQuestionMark) {
    const struct {
        const char* utf8;
        const char* elsewhere;
        const char* windows;
    } cases[] = {
        {"Ω", "?", "O"},         {"a😀b", "a?b", "a??b"}, {"\xC3", "?", "?"},  // cut sequence
        {"\xC0\xAF", "?", "??"},                                              // overlong
        {"\xFFx", "?x", "?x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToAnsi(c.utf8), fx::kWindows ? c.windows : c.elsewhere) << c.utf8;
    }
}

// The table this program uses for the code page on every system but Windows.
TEST(CodePage, Windows1252OnEverySystem) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        std::string back;
        appendUtf8AsWindows1252(back, windows1252ToUtf8(byte));
        EXPECT_EQ(back, byte) << b;
    }
    EXPECT_EQ(windows1252ToUtf8("\x80\x81\x9F"), "€\u0081Ÿ");
    std::string lacking;
    appendUtf8AsWindows1252(lacking, "Ω😀");
    EXPECT_EQ(lacking, "??");
}
