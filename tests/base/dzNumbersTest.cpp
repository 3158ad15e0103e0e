/*
 * Pins down how numbers, sizes, durations, currency amounts and GUIDs are turned into text and
 * back, mostly through tables of inputs and expected results. Many of the functions read the
 * global FormatSettings, so the fixture puts the German settings in place before and after each
 * test. Several tests switch the decimal separator to a point midway, to show which functions
 * follow it and which do not.
 */
#include "base/dzNumbers.h"
#include "rtl/SysUtils.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace kl {
// GoogleTest finds this printer through argument-dependent lookup, so it has to be in the
// namespace of Currency. Failed comparisons then show the amount instead of raw bytes.
static void PrintTo(const Currency& C, std::ostream* Os)
{
    *Os << C.ToDouble();
}
} // namespace kl

using namespace kl;

namespace {

class NumbersTest : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings = GermanFormatSettings(); }
    // Resetting here as well keeps a changed separator from reaching tests outside this fixture.
    void TearDown() override { FormatSettings = GermanFormatSettings(); }
};

// Decodes as UTF-8, so a character such as the euro sign in a literal becomes one character of the
// text.
QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// ---------------------------------------------------------------- numbers as text

TEST_F(NumbersTest, IntToStrZero)
{
    struct Case { qint64 number; int width; const char* text; };
    // The sign counts towards the width: -5 at width 4 gives "-005". A width that is too small
    // never cuts digits. The smallest qint64 has no positive counterpart in its type, so its sign
    // needs care.
    for (const Case& c : {Case{7, 3, "007"}, Case{1234, 2, "1234"}, Case{-5, 4, "-005"},
                          Case{-5, 1, "-5"}, Case{0, 3, "000"}, Case{42, 0, "42"},
                          Case{std::numeric_limits<qint64>::min(), 2, "-9223372036854775808"}}) {
        EXPECT_EQ(IntToStrZero(c.number, c.width), S(c.text)) << c.number << "/" << c.width;
        EXPECT_EQ(IntToTextZero(c.number, c.width), S(c.text));
    }
}

TEST_F(NumbersTest, MinutesToHoursText)
{
    struct Case { int minutes; bool decimal; const char* text; };
    // The decimal form is minutes / 60 with two places: 90 gives 1,50 and 1 gives 0.0167, rounded
    // to 0,02. A negative duration has a single sign in front of the hours.
    for (const Case& c : {Case{90, false, "1:30"}, Case{90, true, "1,50"}, Case{5, false, "0:05"},
                          Case{600, false, "10:00"}, Case{-90, false, "-1:30"}, Case{-90, true, "-1,50"},
                          Case{1, true, "0,02"}, Case{0, false, "0:00"}})
        EXPECT_EQ(MinutesToHoursText(c.minutes, c.decimal), S(c.text)) << c.minutes;
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(MinutesToHoursText(90, true), S("1.50"));
}

TEST_F(NumbersTest, FloatToTextPoint)
{
    // The point is expected although the German separator is in force, so this output does not
    // depend on the settings.
    EXPECT_EQ(FloatToTextPoint(1.5), S("1.5"));
    EXPECT_EQ(FloatToTextPoint(-1234.25), S("-1234.25"));
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(FloatToTextPoint(1.5), S("1.5"));
}

TEST_F(NumbersTest, ByteSizes)
{
    struct Case { qint64 bytes; const char* fileSize; };
    // A unit starts exactly at its limit: 1023 is still in bytes and 1024 is 1,0 KB. GB is the
    // largest unit, so 5 * 2^40 bytes become 5120,0 GB, and negative sizes stay in bytes.
    for (const Case& c : {Case{0, "0 Byte"}, Case{1023, "1023 Byte"}, Case{-5, "-5 Byte"},
                          Case{1024, "1,0 KB"}, Case{1536, "1,5 KB"}, Case{1 << 20, "1,0 MB"},
                          Case{qint64(1) << 30, "1,0 GB"}, Case{qint64(5) << 40, "5120,0 GB"}})
        EXPECT_EQ(FormatFileSize(c.bytes), S(c.fileSize)) << c.bytes;

    struct Case32 { qint32 bytes; const char* byteCount; };
    // Unlike FormatFileSize, this one changes the unit only above the limit: 1024 stays in bytes
    // and 1025 becomes 1,0 KB. The largest qint32 is just under 2 GB and rounds up to 2,0.
    for (const Case32& c : {Case32{1024, "1024 Byte"}, Case32{-1, "-1 Byte"}, Case32{1025, "1,0 KB"},
                            Case32{1 << 20, "1024,0 KB"}, Case32{(1 << 20) + 1, "1,0 MB"},
                            Case32{1 << 30, "1024,0 MB"},
                            Case32{std::numeric_limits<qint32>::max(), "2,0 GB"}})
        EXPECT_EQ(FormatByteCount(c.bytes), S(c.byteCount)) << c.bytes;
}

// ---------------------------------------------------------------- texts as numbers

TEST_F(NumbersTest, StrToFloatAny)
{
    EXPECT_DOUBLE_EQ(StrToFloatAny(S("  3.5 "), -1), 3.5);
    EXPECT_DOUBLE_EQ(StrToFloatAny(S("3,5"), -1), 3.5);
    // Point and comma each work as decimal separator, but a text with both is unreadable and gives
    // the default in the second argument.
    EXPECT_DOUBLE_EQ(StrToFloatAny(S("1.234,5"), -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatAny(S("abc"), -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatAny(S(""), 7), 7);
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloatAny(S("3,5"), -1), 3.5);
}

TEST_F(NumbersTest, TextTests)
{
    // Keeps digits, minus signs and the current decimal separator. The same text therefore gives
    // -12,3 with a comma and -1.23 with a point.
    EXPECT_EQ(FilterNumericChars(S("a-1.2,3 €b")), S("-12,3"));
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(FilterNumericChars(S("a-1.2,3 €b")), S("-1.23"));
    // IsNumeric follows the separator, so the comma must be back before the next checks.
    FormatSettings = GermanFormatSettings();

    for (const char* yes : {"12", "-3", "1,5", "1E3"})
        EXPECT_TRUE(IsNumeric(S(yes))) << yes;
    for (const char* no : {"", "abc", "1.5", "1,5x"})
        EXPECT_FALSE(IsNumeric(S(no))) << no;

    for (const char* yes : {"01.02.2013", "01.02.2013 10:00"})
        EXPECT_TRUE(IsDateTimeText(S(yes))) << yes;
    // The calendar and the clock are checked too: 31 February and 25:00 have the right shape but
    // are refused.
    for (const char* no : {"", "x", "31.02.2013", "01.02.2013 25:00"})
        EXPECT_FALSE(IsDateTimeText(S(no))) << no;

    EXPECT_TRUE(ContainsAtSign(S("a@b")));
    EXPECT_FALSE(ContainsAtSign(S("a(at)b")));
}

TEST_F(NumbersTest, ParseDurationText)
{
    // A bare number means hours, and its fraction is converted: 2,25 is 2 hours and 0.25 * 60 = 15
    // minutes. Minutes above 59 carry over, so "1:90" gives 2 and 30. For a negative duration both
    // parts are negative.
    struct Case { const char* text; int hours; int minutes; };
    const Case cases[] = {
        {"1:30", 1, 30},     {"1,5", 1, 30},          {"1.5", 1, 30},       {"2h 15m", 2, 15},
        {"2 Std.", 2, 0},    {"45 min.", 0, 45},      {"90m", 1, 30},       {"25,5", 25, 30},
        {"1:90", 2, 30},     {"-1,5", -1, -30},       {"2 Stunden", 2, 0},  {"45 Minuten", 0, 45},
        {"1 h 30 min.", 1, 30}, {"2,25 h", 2, 15},    {"2 H", 2, 0},        {" 3 ", 3, 0},
        {"abc", 0, 0},       {"", 0, 0},              {"x:y", 0, 0},        {"1e300", 0, 0},
    };
    auto check = [](const Case& c) {
        // Unreadable or huge texts still return true and must set both outputs to 0, which the
        // start value -99 makes visible.
        int hours = -99, minutes = -99;
        EXPECT_TRUE(ParseDurationText(S(c.text), hours, minutes));
        EXPECT_EQ(hours, c.hours) << c.text;
        EXPECT_EQ(minutes, c.minutes) << c.text;
    };
    for (const Case& c : cases)
        check(c);
    FormatSettings.DecimalSeparator = u'.';
    for (const Case& c : {Case{"1,5", 1, 30}, Case{"1.5", 1, 30}, Case{"2:05", 2, 5}})
        check(c);
}

TEST_F(NumbersTest, RoundCurrency)
{
    struct Case { double value; int digits; double rounded; };
    // Halves go away from zero: -2.345 gives -2.35. Negative digits round left of the decimal
    // point, so -3 turns 1500 into 2000 and -1499.99 into -1000. Currency has four decimals, so 4
    // or more digits change nothing.
    for (const Case& c : {Case{2.345, 2, 2.35}, Case{-2.345, 2, -2.35}, Case{1234.5, -2, 1200},
                          Case{12.5, 0, 13}, Case{-12.5, 0, -13}, Case{12.4999, 0, 12},
                          Case{1500, -3, 2000}, Case{-1499.99, -3, -1000}, Case{0.05, 1, 0.1},
                          Case{1.2345, 3, 1.235}, Case{1.2345, 4, 1.2345}, Case{1.2345, 9, 1.2345}})
        EXPECT_EQ(RoundCurrency(Currency::FromDouble(c.value), c.digits), Currency::FromDouble(c.rounded))
            << c.value << "/" << c.digits;
    // A zero amount comes back as zero even with -7 digits, although -4 digits raise for a
    // non-zero amount below.
    EXPECT_EQ(RoundCurrency(Currency(), -7), Currency());

    // Caught by hand because the message text is checked as well as the type.
    try {
        RoundCurrency(Currency(5), -4);
        ADD_FAILURE() << "no error for -4 digits";
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), S("RoundCurrency(,-4): invalid arg"));
    }
    // The raw value counts ten-thousandths. Ten below the maximum ends in 5797, so rounding to a
    // whole number goes up and past the range; the minimum mirrors this.
    EXPECT_THROW(RoundCurrency(Currency::FromRaw(std::numeric_limits<qint64>::max() - 10), 0), EIntOverflow);
    EXPECT_THROW(RoundCurrency(Currency::FromRaw(std::numeric_limits<qint64>::min() + 10), 0), EIntOverflow);
}

// ---------------------------------------------------------------- GUID texts

TEST_F(NumbersTest, NewGUIDString)
{
    // The set drops duplicates, so a size of 100 means that no key came twice.
    QSet<QString> keys;
    for (int i = 0; i < 100; ++i) {
        const QString key = NewGUIDString();
        EXPECT_TRUE(IsGUID(key)) << key.toStdString();
        EXPECT_EQ(key, key.toUpper());
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 100);
}

TEST_F(NumbersTest, IsGUID)
{
    // plain is the result of the strict check, which wants braces and hyphens. normalized is the
    // result with the second argument true, which also takes the forms without braces or without
    // both. Lower case passes, but a shifted hyphen, a trailing blank or a missing digit fails
    // either way.
    struct Case { const char* text; bool plain; bool normalized; };
    for (const Case& c : {
             Case{"", false, false},
             Case{"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", true, true},
             Case{"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", true, true},
             Case{"0F1E2D3C4B5A69788796A5B4C3D2E1F0", false, true},
             Case{"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", false, true},
             Case{"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG}", false, false},
             Case{"{0F1E2D3C4-B5A-6978-8796-A5B4C3D2E1F0}", false, false},
             Case{"(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0)", false, false},
             Case{"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0} ", false, false},
             Case{"0F1E2D3C4B5A69788796A5B4C3D2E1F", false, false},
         }) {
        EXPECT_EQ(IsGUID(S(c.text)), c.plain) << c.text;
        EXPECT_EQ(IsGUID(S(c.text), true), c.normalized) << c.text;
    }
}

TEST_F(NumbersTest, GUIDForms)
{
    const QString key = S("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(NormalizeGUIDText(S("0F1E2D3C4B5A69788796A5B4C3D2E1F0")), key);
    EXPECT_EQ(NormalizeGUIDText(S("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")), key);
    EXPECT_EQ(NormalizeGUIDText(key), key);
    // A text that is no GUID comes back unchanged instead of raising.
    EXPECT_EQ(NormalizeGUIDText(S("abc")), S("abc"));
    EXPECT_EQ(GuidToPlainText(key), S("0F1E2D3C4B5A69788796A5B4C3D2E1F0"));
    EXPECT_EQ(GUIDToPlainHex(key), S("0F1E2D3C4B5A69788796A5B4C3D2E1F0"));

    // Numbers 1 to 9 fill all places with their digit, and 0 or less gives the zero GUID. From 10
    // on the result is no valid GUID, as the last check shows for 10.
    EXPECT_EQ(NumberedGUID(0), S("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(NumberedGUID(-3), S("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(NumberedGUID(1), S("{11111111-1111-1111-1111-111111111111}"));
    EXPECT_EQ(NumberedGUID(9), S("{99999999-9999-9999-9999-999999999999}"));
    EXPECT_FALSE(IsGUID(NumberedGUID(10)));
}

} // namespace
