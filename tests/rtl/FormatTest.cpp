/*
 * Checks the conversions between values and text: formatting through Format, FloatToStr,
 * FormatFloat and their relatives, and parsing through StrToFloat, StrToInt and StrToBool. Tables
 * pair an input with its exact result, and U() decodes the UTF-8 literals so that texts such as
 * "€" compare correctly. Calls without a settings argument follow the global FormatSettings, so
 * the expected decimal commas and thousands dots depend on it being German when a test starts. A
 * test that changes this global holds a SettingsGuard, which puts the old settings back for the
 * tests that follow.
 */
#include "rtl/SysUtils.h"
#include "rtl/Currency.h"
#include "rtl/Variants.h"

#include "RtlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kl;
using kl::test::U;

// The number after the dot depends on the specifier: a minimum of digits for %d and %x (-42 with
// %.4d gives -0042, the sign not counted), a maximum length for %s, decimals for %f, %n and %m,
// and significant digits for %e, so %.3e turns -1234.5 into -1,23E+003.
TEST(Format, Specifiers)
{
    struct Case { const char* fmt; QVariantList args; const char* expected; };
    // With %u and %x a negative int shows its 32-bit pattern, so -1 becomes 4294967295 or
    // FFFFFFFF. An explicit index also moves the position for the next specifier: "%2:s %s" takes
    // arguments 2 and 3 and gives "c d". A star takes its number from the argument before the
    // value, so {5, 42} pads 42 to five places. A negative value that rounds to zero loses its
    // sign, as -0.001 does with %.2f.
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.4d", {42}, "0042"},
        {"%.4d", {-42}, "-0042"},
        {"%d", {qint64(1000000000000)}, "1000000000000"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%.2s", {QStringLiteral("abc")}, "ab"},
        {"%5s|", {QStringLiteral("ab")}, "   ab|"},
        {"%-5s|", {QStringLiteral("ab")}, "ab   |"},
        {"%s", {QVariant::fromValue(QChar(u'x'))}, "x"},
        {"%f", {1.5}, "1,50"},
        {"%.1f", {2.25}, "2,3"},   // half away from zero, not to even
        {"%.2f", {0.125}, "0,13"},
        {"%.0f", {2.5}, "3"},
        {"%.2f", {-0.001}, "0,00"},
        {"%.2f", {90.0 / 60}, "1,50"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {-1234567.5}, "-1.234.568"},
        {"%m", {1234.5}, "1.234,50 €"},
        {"%m", {-1234.5}, "-1.234,50 €"},
        {"%m", {QVariant::fromValue(Currency::FromRaw(123456789))}, "12.345,68 €"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-1234.5}, "-1,23E+003"},
        {"%g", {1234.5}, "1234,5"},
        {"%g", {0.5}, "0,5"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%2:s %s", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, "c d"},
        {"%*d|", {5, 42}, "   42|"},
        {"%-*d|", {4, 7}, "7   |"},
        {"%.*f", {1, 1.25}, "1,3"},
        {"%d%%", {50}, "50%"},
        {"Projektfortschritt: %d%%", {75}, "Projektfortschritt: 75%"},
        {"%sm:%ss", {QStringLiteral("05"), QStringLiteral("30")}, "05m:30s"},
        {"no args", {}, "no args"},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the streamed
    // format string names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(Format(U(c.fmt), c.args), U(c.expected)) << c.fmt;
}

// Arguments are passed here as plain C++ values of mixed types, not as a ready QVariantList.
TEST(Format, VariadicForm)
{
    // The narrow format literal holds UTF-8, so the umlauts must come through decoded and not byte
    // by byte.
    EXPECT_EQ(Format("Dateipfad ist länger als %d Zeichen (\"%s\")", 260, QStringLiteral("/x")),
              U("Dateipfad ist länger als 260 Zeichen (\"/x\")"));
    EXPECT_EQ(Format("%d.%d.%d Build %s", 1, 2, 3, "004"), QStringLiteral("1.2.3 Build 004"));
    EXPECT_EQ(Format("%.1f MB", 1.25), QStringLiteral("1,3 MB"));
    EXPECT_EQ(Format("%d", qint64(-5)), QStringLiteral("-5"));
}

TEST(Format, UsesGivenOrGlobalSettings)
{
    // Must exist before FormatSettings is changed below, because it saves the settings in its
    // constructor.
    kl::test::SettingsGuard guard;
    TFormatSettings us = GermanFormatSettings();
    us.DecimalSeparator = u'.';
    us.ThousandSeparator = u',';
    // The passed settings win over the global ones, which are still German at this point.
    EXPECT_EQ(Format(QStringLiteral("%n"), {1234.5}, us), QStringLiteral("1,234.50"));
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(Format("%.2f", 1.5), QStringLiteral("1.50"));
}

// Format does not convert between kinds of argument: %f refuses the integer 5, %d refuses 1.5 and
// true, and %s refuses 5 as well as null and invalid variants. Running out of arguments, an index
// past the end, an unknown type letter, a lone % at the end and a star width that is not a number
// raise the same exception.
TEST(Format, WrongOrMissingArgumentsRaise)
{
    struct Case { const char* fmt; QVariantList args; };
    const Case cases[] = {
        {"%d", {QStringLiteral("abc")}},
        {"%d", {1.5}},
        {"%d", {true}},
        {"%s", {5}},
        {"%f", {5}},
        {"%s", {VarNull()}},
        {"%s", {QVariant()}},
        {"%d", {}},
        {"%d %d", {1}},
        {"%3:d", {1}},
        {"%y", {1}},
        {"abc %", {1}},
        {"%*d", {QStringLiteral("x"), 1}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Format(U(c.fmt), c.args), EConvertError) << c.fmt;
    // EXPECT_THROW checks only the type, so the message is read in a handler. It quotes the format
    // string, and what() carries the same text as Message().
    try {
        Format(QStringLiteral("%d"), {QStringLiteral("x")});
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%d' invalid or incompatible with argument"));
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
}

TEST(FloatToStr, GeneralFormatWithFifteenDigits)
{
    struct Case { double value; const char* expected; };
    // Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 as a
    // double and prints as 0,3. Plain notation holds up to 15 integer digits and down to 0.0001;
    // 1e15 and 1e-5 are the first rows beyond and switch to an exponent, written without plus sign
    // or padding.
    const Case cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {100, "100"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1234567.125, "1234567,125"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-2.5e20, "-2,5E20"},
        {0.0001, "0,0001"},
        {1e-5, "1E-5"},
        {1.23e-10, "1,23E-10"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), U(c.expected)) << c.value;
}

TEST(FloatToStr, FollowsTheDecimalSeparator)
{
    kl::test::SettingsGuard guard;
    TFormatSettings point = GermanFormatSettings();
    point.DecimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1.5, point), QStringLiteral("1.5"));
    // The settings passed on the line before applied to that call alone.
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(FloatToStr(2.5e-7), QStringLiteral("2.5E-7"));
}

TEST(FloatToStrF, Formats)
{
    // The meaning of digits changes with the format: decimals for ffFixed, ffNumber and
    // ffCurrency, but the minimum number of exponent digits for ffExponent, where 2 gives E+03 and
    // 0 gives E-4.
    struct Case { double value; TFloatFormat format; int precision, digits; const char* expected; };
    // With ffGeneral the precision also decides the notation. At precision 4, 1234.5678 fits its
    // four integer digits and gives 1235, while 123456 needs six and becomes 1,235E5.
    const Case cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234,57"},
        {1234.5678, ffFixed, 15, 0, "1235"},
        {-0.5, ffFixed, 15, 0, "-1"},
        {1234.5678, ffNumber, 15, 2, "1.234,57"},
        {1234567.0, ffNumber, 15, 0, "1.234.567"},
        {1234.5678, ffCurrency, 15, 2, "1.234,57 €"},
        {-5, ffCurrency, 15, 2, "-5,00 €"},
        {1234.5678, ffExponent, 4, 2, "1,235E+03"},
        {0.00012, ffExponent, 3, 0, "1,20E-4"},
        {1234.5678, ffGeneral, 4, 0, "1235"},
        {123456, ffGeneral, 4, 0, "1,235E5"},
        {0.5, ffGeneral, 15, 0, "0,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), U(c.expected))
            << c.value << " " << c.format;
}

// A 0 in the mask forces a digit and a # shows one only when needed, so 0 with "#" gives an empty
// text and 0.5 with "#.##" gives ",5". Too few integer places never cut the number: 123.45 with
// "00.0" gives 123,5. The mask is written with a dot for decimals and a comma for grouping,
// whatever separators the output uses.
TEST(FormatFloat, Masks)
{
    struct Case { const char* mask; double value; const char* expected; };
    // Sections stand for positive, negative and zero values. The zero section is chosen after
    // rounding, so -0.001 with two decimals gives "null". An empty negative section falls back to
    // the first one with a minus sign, so -1 gives -1,00. Quoted text is copied as it is, even a
    // semicolon, and a percent sign does not multiply the value.
    const Case cases[] = {
        {"0.00", 1.5, "1,50"},
        {"0.00", 0.125, "0,13"},
        {"0.00", -0.125, "-0,13"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", -0.4, "0"},
        {"000", 7, "007"},
        {"00.0", 123.45, "123,5"},
        {"#", 0, ""},
        {"#.##", 0.5, ",5"},
        {"0.##", 5, "5"},
        {"0.##", 5.1, "5,1"},
        {"0.0#", 5.125, "5,13"},
        {"#,##0", 999, "999"},
        {"#,##0", 1000, "1.000"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E-00", 0.00012345, "1,23E-04"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00;(0.00)", -5, "(5,00)"},
        {"0.00;(0.00)", 5, "5,00"},
        {"0.00;(0.00);'null'", 0, "null"},
        {"0.00;;'null'", -0.001, "null"},
        {"0.00;;'null'", -1, "-1,00"},
        {"'Nr. '0", 5, "Nr. 5"},
        {"\"a;b\" 0", 5, "a;b 5"},
        {"0 %", 15, "15 %"},
        {"0.0 h", 1.25, "1,3 h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(U(c.mask), c.value), U(c.expected)) << c.mask << " " << c.value;
}

TEST(StrToFloat, UsesTheDecimalSeparatorOnly)
{
    struct Case { const char* text; bool ok; double value; };
    // Blanks around the number are accepted, thousands separators are not. Digits may be absent on
    // one side of the comma but not on both: ",5" is 0.5 and "5," is 5, while "," alone fails. An
    // exponent letter needs digits after it.
    const Case cases[] = {
        {"1,5", true, 1.5},
        {" 2,5 ", true, 2.5},
        {"-3", true, -3},
        {"+3", true, 3},
        {",5", true, 0.5},
        {"5,", true, 5},
        {"1e3", true, 1000},
        {"1,5E-2", true, 0.015},
        {"1.5", false, 0},
        {"1.000,5", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1,5x", false, 0},
        {"1e", false, 0},
        {",", false, 0},
    };
    for (const Case& c : cases) {
        // A start value that no row expects, so a call that reports success without storing a
        // result is noticed.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(U(c.text), v), c.ok) << c.text;
        // The content of v after a failed parse is deliberately not checked.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToFloat(QStringLiteral("1.5")), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("x"), 7), 7);
    TFormatSettings point = GermanFormatSettings();
    point.DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5"), point), 1.5);
}

TEST(StrToInt, DelphiRules)
{
    struct Case { const char* text; bool ok; int value; };
    // Leading blanks are skipped but a trailing one is an error. Hexadecimal input may fill all 32
    // bits, so $FFFFFFFF is -1, whereas decimal input must fit the signed range and 2147483648
    // fails.
    const Case cases[] = {
        {"42", true, 42},
        {"-42", true, -42},
        {"+7", true, 7},
        {" 12", true, 12},
        {"$FF", true, 255},
        {"0x1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483648", false, 0},
        {"12 ", false, 0},
        {"1,5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(U(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 3), 3);
    // The largest 64-bit value parses; one more must raise and not wrap round.
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
}

TEST(IntText, HexBoolAndCurrency)
{
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    // The second argument is a minimum width, so a longer value keeps all its digits.
    EXPECT_EQ(IntToHex(0x1234ABCD, 2), QStringLiteral("1234ABCD"));
    // The value is widened to 64 bits first, hence sixteen digits, where %x in Format gives eight
    // for the same -1.
    EXPECT_EQ(IntToHex(-1, 1), QStringLiteral("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(IntToStr(-5), QStringLiteral("-5"));
    EXPECT_EQ(IntToStr(qint64(1) << 40), QStringLiteral("1099511627776"));
    EXPECT_EQ(BoolToStr(true, false), QStringLiteral("-1"));
    EXPECT_EQ(BoolToStr(false, false), QStringLiteral("0"));
    EXPECT_EQ(BoolToStr(true, true), QStringLiteral("True"));
    EXPECT_EQ(BoolToStr(false, true), QStringLiteral("False"));
    struct BoolCase { const char* text; bool ok, value; };
    for (const BoolCase& c : {BoolCase{"True", true, true}, BoolCase{" false ", true, false},
                              BoolCase{"-1", true, true}, BoolCase{"0", true, false},
                              BoolCase{"ja", false, false}, BoolCase{"", false, false}}) {
        // Starts as the opposite of the expected value, so an untouched result fails the
        // comparison below.
        bool b = !c.value;
        EXPECT_EQ(TryStrToBool(U(c.text), b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToBool(QStringLiteral("ja")), EConvertError);
    // A raw Currency counts ten-thousandths: 15000 is 1.5 and -1 is -0.0001. The constructor
    // further down takes whole units instead.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(15000)), QStringLiteral("1,5"));
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), QStringLiteral("-0,0001"));
    EXPECT_EQ(CurrToStr(Currency(1234567)), QStringLiteral("1234567"));
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345), ffFixed, 2), QStringLiteral("1,23"));
    // 12350 is 1.2350, a tie at two decimals, which goes up to 1,24; 12345 lies below the tie and
    // gives 1,23.
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(12350), ffFixed, 2), QStringLiteral("1,24"));
}
