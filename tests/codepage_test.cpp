#include <gtest/gtest.h>

#include "zktools/codepage.h"

using namespace zktools;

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

TEST(CodePage, WhatItLacksBecomesAQuestionMark) {
    EXPECT_EQ(utf8ToAnsi("Ω"), "?");
    EXPECT_EQ(utf8ToAnsi("a😀b"), "a?b");
    EXPECT_EQ(utf8ToAnsi("\xC3"), "?");      // cut sequence
    EXPECT_EQ(utf8ToAnsi("\xC0\xAF"), "?");  // overlong
    EXPECT_EQ(utf8ToAnsi("\xFFx"), "?x");
}
