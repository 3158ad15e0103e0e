/*
 * Exercises a fixed-point money type whose raw qint64 counts ten-thousandths, so 1.5 is raw 15000.
 * Results are rounded to four places, and overflow or division by zero throws instead of giving a
 * wrong amount. Text uses a decimal comma.
 */
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

#include "RtlTestUtil.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace kl;

TEST(Currency, RoundsHalfAwayFromZeroToFourPlaces)
{
    struct Case { double value; qint64 raw; };
    const Case cases[] = {
        {1.5, 15000},
        {0.00005, 1},
        {-0.00005, -1},
        {0.00004, 0},
        {0.00025, 3},
        {-0.00025, -3},
        {1234.56789, 12345679},
        {0.1, 1000},
        {-12.3456, -123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
    // Scaled by 10000 this is 1e20, above the qint64 maximum of about 9.2e18.
    EXPECT_THROW(Currency::FromDouble(1e16), ERangeError);
    EXPECT_DOUBLE_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
}

TEST(Currency, ArithmeticIsExact)
{
    Currency sum;
    // Summing 0.1 ten times as a double misses 1 slightly; here each step adds raw 1000 and ends
    // at exactly 10000.
    for (int i = 0; i < 10; ++i)
        sum += Currency::FromDouble(0.1);
    EXPECT_EQ(sum, Currency(1));
    EXPECT_EQ(sum, 1);
    EXPECT_TRUE(sum > 0.99);

    const Currency a = Currency::FromDouble(1.5);
    EXPECT_EQ(a + 1, Currency::FromDouble(2.5));
    EXPECT_EQ(2 - a, Currency::FromDouble(0.5));
    EXPECT_EQ(a * 3, Currency::FromDouble(4.5));
    EXPECT_EQ(a * a, Currency::FromDouble(2.25));
    EXPECT_EQ(a * 0.5, Currency::FromDouble(0.75));
    EXPECT_EQ(a / 2, Currency::FromDouble(0.75));
    // 10000 / 3 is 3333.33 and drops to 3333, while 20000 / 3 below is 6666.67 and rises to 6667.
    EXPECT_EQ(Currency(1) / 3, Currency::FromRaw(3333));
    EXPECT_EQ(Currency(2) / 3, Currency::FromRaw(6667));
    // 0.015 * 0.01 = 0.00015: half away from zero.
    EXPECT_EQ(Currency::FromRaw(150) * Currency::FromRaw(100), Currency::FromRaw(2));
    EXPECT_EQ(Currency::FromRaw(-150) * Currency::FromRaw(100), Currency::FromRaw(-2));
    EXPECT_EQ(-a, Currency::FromDouble(-1.5));
    EXPECT_TRUE(a < Currency(2));
    EXPECT_TRUE(a >= 1);
    EXPECT_TRUE(a != 1.25);

    EXPECT_THROW(a / Currency(), EZeroDivide);
    EXPECT_THROW(a / 0, EZeroDivide);
    EXPECT_THROW(Currency::FromRaw(std::numeric_limits<qint64>::max()) + 1, EIntOverflow);
    EXPECT_THROW(Currency::FromRaw(std::numeric_limits<qint64>::max() / 2) * 3, EIntOverflow);
}

TEST(Currency, TextAndVariant)
{
    EXPECT_EQ(Currency::FromDouble(1.5).ToString(), QStringLiteral("1,5"));
    EXPECT_EQ(Currency::FromDouble(-1234.5678).ToString(), QStringLiteral("-1234,5678"));
    EXPECT_EQ(Currency().ToString(), QStringLiteral("0"));
    EXPECT_EQ(StrToCurr(QStringLiteral("12,345")), Currency::FromRaw(123450));
    // A dot is neither skipped as a thousands separator nor taken as the decimal one.
    EXPECT_THROW(StrToCurr(QStringLiteral("12.345")), EConvertError);

    const QVariant v = QVariant::fromValue(Currency::FromRaw(123));
    EXPECT_EQ(v.value<Currency>(), Currency::FromRaw(123));
}
