/*
 * Converts between Windows code page 1252 bytes and UTF-16 characters in both directions. A single
 * character without a mapping is reported as -1, while a whole string gets a replacement byte in
 * its place, '?' unless the caller passes another.
 */
#include "rtl/CodePage1252.h"

#include <gtest/gtest.h>

using namespace kl;

TEST(CodePage1252, TheWindowsRangeFrom80To9F)
{
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control character of the same number, which lets
    // every byte survive the round trip below.
    const char16_t expected[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int b = 0x80; b <= 0x9F; ++b) {
        EXPECT_EQ(Cp1252ToChar(uchar(b)).unicode(), expected[b - 0x80]) << std::hex << b;
        EXPECT_EQ(CharToCp1252(QChar(expected[b - 0x80])), b) << std::hex << b;
    }
    EXPECT_EQ(Cp1252ToChar(0x41), QChar(u'A'));
    EXPECT_EQ(Cp1252ToChar(0xE4), QChar(u'ä'));
    EXPECT_EQ(Cp1252ToChar(0xFF), QChar(u'ÿ'));
}

TEST(CodePage1252, AllBytesRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = Cp1252ToString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(StringToCp1252(text), all);
}

TEST(CodePage1252, CharactersOutsideAreReplaced)
{
    EXPECT_EQ(CharToCp1252(QChar(0x0100)), -1);
    EXPECT_EQ(CharToCp1252(QChar(0x20AD)), -1);
    // The literal is split because b is a hex digit and would otherwise extend the \x80 escape.
    EXPECT_EQ(StringToCp1252(QString::fromUtf8("a\xC4\x80" "b")), QByteArray("a?b"));
    EXPECT_EQ(StringToCp1252(QString::fromUtf8("a\xC4\x80" "b"), '_'), QByteArray("a_b"));
    // A character outside the BMP is one character: one replacement.
    EXPECT_EQ(StringToCp1252(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    EXPECT_EQ(StringToCp1252(QString::fromUtf8("\xE2\x82\xAC 5")), QByteArray("\x80 5"));
}
