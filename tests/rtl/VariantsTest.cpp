/*
 * Checks how a QVariant is made to behave like a Delphi Variant: which type code it reports, how
 * it turns into text or a date, and which conversions succeed or raise EVariantError. Most tests
 * walk a table of values and print the Qt type name on failure. Two distinctions run through them:
 * an empty variant differs from Null, and numbers and dates in text follow German notation.
 */
#include "rtl/Variants.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

#include "RtlTestUtil.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace kl;

TEST(VarType, MapsQtTypes)
{
    struct Case { QVariant value; int type; };
    // fromValue keeps the narrow C++ type. QVariant(short(1)) would choose the int constructor and
    // report varInteger instead of varSmallint.
    const Case cases[] = {
        {QVariant(), varEmpty},
        {VarNull(), varNull},
        {QVariant(QMetaType::fromType<int>()), varNull},  // a NULL column value
        {QVariant::fromValue(short(1)), varSmallint},
        {QVariant(1), varInteger},
        {QVariant(1.5f), varSingle},
        {QVariant(1.5), varDouble},
        {QVariant::fromValue(Currency(1)), varCurrency},
        {QVariant(QDateTime::currentDateTime()), varDate},
        {QVariant(QDate(2024, 1, 1)), varDate},
        {QVariant(QTime(1, 2)), varDate},
        {QVariant(true), varBoolean},
        {QVariant::fromValue<signed char>(-1), varShortInt},
        {QVariant::fromValue<uchar>(1), varByte},
        {QVariant::fromValue<ushort>(1), varWord},
        {QVariant(1u), varLongWord},
        {QVariant(qlonglong(1)), varInt64},
        {QVariant(qulonglong(1)), varUInt64},
        {QVariant(QByteArray("x")), varString},
        {QVariant(QStringLiteral("x")), varUString},
        {QVariant(QString()), varUString},  // an empty text is not NULL
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarType(c.value), c.type) << c.value.typeName();
}

TEST(VarType, Predicates)
{
    EXPECT_TRUE(VarIsNull(VarNull()));
    // QVariant().isNull() is true in Qt, so VarIsNull cannot simply pass that answer on: empty and
    // Null must stay apart.
    EXPECT_FALSE(VarIsNull(QVariant()));
    EXPECT_TRUE(VarIsEmpty(QVariant()));
    EXPECT_TRUE(VarIsClear(QVariant()));
    EXPECT_FALSE(VarIsEmpty(VarNull()));
    EXPECT_TRUE(VarIsNumeric(QVariant(1)));
    EXPECT_TRUE(VarIsNumeric(QVariant(true)));
    EXPECT_TRUE(VarIsNumeric(QVariant::fromValue(Currency(1))));
    EXPECT_FALSE(VarIsNumeric(QVariant(QStringLiteral("1"))));
    // A date is not numeric here, although a TDateTime is itself a count of days.
    EXPECT_FALSE(VarIsNumeric(VarFromDateTime(1)));
    EXPECT_TRUE(VarIsStr(QVariant(QStringLiteral("1"))));
    EXPECT_TRUE(VarIsStr(QVariant(QByteArray("1"))));
    EXPECT_FALSE(VarIsStr(VarNull()));
}

TEST(VarToStr, AsDelphiWritesThem)
{
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    struct Case { QVariant value; const char* expected; };
    // The Single 0.1f must be written with its own precision, as widened to double it would show
    // digits such as 0,10000000149. The raw Currency value counts ten-thousandths, so 12345 reads
    // 1,2345. A QDate is written without a time.
    const Case cases[] = {
        {VarNull(), ""},
        {QVariant(), ""},
        {QVariant(42), "42"},
        {QVariant(qlonglong(-5)), "-5"},
        {QVariant(1.5), "1,5"},
        {QVariant(0.1f), "0,1"},
        {QVariant(true), "True"},
        {QVariant(false), "False"},
        {QVariant::fromValue(Currency::FromRaw(12345)), "1,2345"},
        {VarFromDateTime(t), "05.03.2024 14:07:09"},
        {QVariant(QDate(2024, 3, 5)), "05.03.2024"},
        {QVariant(QStringLiteral("text")), "text"},
        {QVariant(QByteArray("\xC3\xA4")), "ä"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarToStr(c.value), QString::fromUtf8(c.expected)) << c.value.typeName();
    EXPECT_EQ(VarToStrDef(VarNull(), QStringLiteral("-")), QStringLiteral("-"));
}

TEST(VarDates, FromAndTo)
{
    // The 45 milliseconds make sure that the way through QDateTime does not cut the value to whole
    // seconds.
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const QVariant v = VarFromDateTime(t);
    EXPECT_EQ(v.metaType(), QMetaType::fromType<QDateTime>());
    EXPECT_EQ(VarToDateTime(v), t);
    EXPECT_EQ(VarToDateTime(QVariant(QDate(2024, 3, 5))), EncodeDate(2024, 3, 5));
    // The time alone is a fraction of a day: 6 of 24 hours is 0.25.
    EXPECT_DOUBLE_EQ(VarToDateTime(QVariant(QTime(6, 0))), 0.25);
    // A plain number is taken as the day count itself; 45356.5 is noon on 5 March 2024.
    EXPECT_EQ(VarToDateTime(QVariant(45356.5)), 45356.5);
    EXPECT_EQ(VarToDateTime(QVariant(QStringLiteral("05.03.2024 14:07"))), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    // Empty converts to 0, but Null raises. Callers with database values must test for NULL first.
    EXPECT_EQ(VarToDateTime(QVariant()), 0);
    EXPECT_THROW(VarToDateTime(VarNull()), EVariantError);
    EXPECT_THROW(VarToDateTime(QVariant(QStringLiteral("kein Datum"))), EVariantError);
}

TEST(VarAsType, ConvertsOrRaises)
{
    EXPECT_EQ(VarAsType(QVariant(QStringLiteral("1,5")), varDouble), QVariant(1.5));
    EXPECT_EQ(VarAsType(QVariant(QStringLiteral("42")), varInteger), QVariant(42));
    EXPECT_EQ(VarAsType(QVariant(2.5), varInteger), QVariant(2));  // half to even, as Delphi
    EXPECT_EQ(VarAsType(QVariant(3.5), varInteger), QVariant(4));
    EXPECT_EQ(VarAsType(QVariant(-2.5), varInteger), QVariant(-2));
    // True becomes -1, the Variant convention, and not 1 as in C++.
    EXPECT_EQ(VarAsType(QVariant(true), varInteger), QVariant(-1));
    EXPECT_EQ(VarAsType(QVariant(0), varBoolean), QVariant(false));
    EXPECT_EQ(VarAsType(QVariant(QStringLiteral("true")), varBoolean), QVariant(true));
    EXPECT_EQ(VarAsType(QVariant(1.5), varUString), QVariant(QStringLiteral("1,5")));
    EXPECT_EQ(VarAsType(QVariant(true), varUString), QVariant(QStringLiteral("True")));
    EXPECT_EQ(VarAsType(QVariant(200), varByte), QVariant::fromValue<uchar>(200));
    // An empty variant takes the zero value of the target type: 0 here and an empty text below.
    EXPECT_EQ(VarAsType(QVariant(), varInteger), QVariant(0));
    EXPECT_EQ(VarAsType(QVariant(), varUString), QVariant(QString()));
    EXPECT_TRUE(VarIsNull(VarAsType(QVariant(5), varNull)));
    // Currency keeps four decimals, so 1,23456 is rounded to 1,2346, which is 12346 in raw units.
    EXPECT_EQ(VarAsType(QVariant(QStringLiteral("1,23456")), varCurrency).value<Currency>(), Currency::FromRaw(12346));
    EXPECT_EQ(VarAsType(QVariant(7), varCurrency).value<Currency>(), Currency(7));
    // Raw 25000 is 2.5, and the half goes to the even neighbour 2, the same rule as for a double.
    EXPECT_EQ(VarAsType(QVariant::fromValue(Currency::FromRaw(25000)), varInteger), QVariant(2));
    EXPECT_EQ(VarToDateTime(VarAsType(QVariant(QStringLiteral("05.03.2024")), varDate)), EncodeDate(2024, 3, 5));

    struct Bad { QVariant value; int type; };
    // Each entry must raise instead of giving a changed value. "1.5" fails because the decimal
    // sign is the comma; 300 exceeds the 255 of a byte, -1 is below the range of a word and 3e10
    // is above 2147483647. Null has no value in any of the types tried here.
    const Bad bad[] = {
        {QVariant(QStringLiteral("abc")), varInteger},
        {QVariant(QStringLiteral("1.5")), varDouble},
        {VarNull(), varUString},
        {VarNull(), varInteger},
        {QVariant(300), varByte},
        {QVariant(-1), varWord},
        {QVariant(3e10), varInteger},
        {QVariant(QStringLiteral("vielleicht")), varBoolean},
        {QVariant(1), varDispatch},
    };
    for (const Bad& b : bad)
        EXPECT_THROW(VarAsType(b.value, b.type), EVariantError) << b.value.typeName() << " " << b.type;
    try {
        VarAsType(VarNull(), varDouble);
    } catch (const EVariantError& e) {
        // The message names the source type first and the target second, in words and not as type
        // codes.
        EXPECT_EQ(e.Message(), QStringLiteral("Could not convert variant of type (Null) into type (Double)"));
    }
}
