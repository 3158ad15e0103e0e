/*
 * Covers date and time values stored as a day count from 30 December 1899, with the time of day as
 * the fraction. Encoding and decoding come first, then calendar arithmetic and differences, then
 * text in both directions and the conversions to Qt types. Values before day 0 run through many of
 * these groups, because there the fraction is subtracted from the number although the time still
 * runs forward. Tests that depend on the current time replace the clock, and those that change the
 * global settings do so under a guard.
 */
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include "RtlTestUtil.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::U;

namespace {

// Tuesday, 5 March 2024, 14:07:09.045
const TDateTime Sample = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

} // namespace

TEST(EncodeDate, DayNumbersAndInvalidParts)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Before 1899-12-30 the fraction still counts forward from midnight.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    int y, m, d, h, n, s, z;
    // The whole part, -1, selects 29 December, and the size of the fraction, 0.25, gives 6:00.
    DecodeDateTime(-1.25, y, m, d, h, n, s, z);
    EXPECT_EQ(QString::asprintf("%d-%d-%d %d:%d", y, m, d, h, n), QStringLiteral("1899-12-29 6:0"));

    struct Bad { int y, m, d; };
    for (const Bad& b : {Bad{2023, 2, 29}, Bad{2024, 2, 30}, Bad{2024, 13, 1}, Bad{2024, 0, 1},
                         Bad{2024, 4, 31}, Bad{0, 1, 1}, Bad{10000, 1, 1}}) {
        // The preset 123 shows that a failed call leaves the output untouched.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, out)) << b.y << "-" << b.m << "-" << b.d;
        EXPECT_EQ(out, 123);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    TDateTime leapDay;
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, leapDay));
    // 24:00 is not accepted as another way to write the end of a day.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DecodeDate, RoundTripOverManyDays)
{
    // Every 7th day over 300 years, with a time of day, on both sides of zero.
    for (int day = -40000; day < 70000; day += 7) {
        // The fraction takes the sign of the day so that both branches mean 18:00. For day -2 this
        // gives -2.75, 18:00 on 28 December 1899; adding 0.75 would give -1.25, which is 6:00 on
        // the 29th.
        const TDateTime v = day >= 0 ? day + 0.75 : day - 0.75;
        int y, m, d, h, n, s, z;
        DecodeDateTime(v, y, m, d, h, n, s, z);
        // 0.75 is exact in binary, so the values can be compared without a tolerance.
        ASSERT_EQ(EncodeDateTime(y, m, d, h, n, s, z), v) << day;
        ASSERT_EQ(h, 18);
    }
}

TEST(DateParts, WeekdaysLeapYearsMonths)
{
    EXPECT_EQ(YearOf(Sample), 2024);
    EXPECT_EQ(MonthOf(Sample), 3);
    EXPECT_EQ(DayOf(Sample), 5);
    EXPECT_EQ(HourOf(Sample), 14);
    EXPECT_EQ(MinuteOf(Sample), 7);
    EXPECT_EQ(SecondOf(Sample), 9);
    EXPECT_EQ(MilliSecondOf(Sample), 45);
    EXPECT_EQ(DayOfWeek(Sample), 3);     // Sunday = 1
    EXPECT_EQ(DayOfTheWeek(Sample), 2);  // Monday = 1
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 3)), 7);
    // This is day -7. The % operator keeps the sign of a negative operand in C++, so a weekday
    // taken from a plain remainder would go wrong here.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 23)), 7);  // a Saturday before day 0
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(Sample), 31);
    EXPECT_EQ(DateOf(Sample), EncodeDate(2024, 3, 5));
    EXPECT_EQ(TimeOf(Sample), EncodeTime(14, 7, 9, 45));
    // The day is cut toward zero, not rounded down: flooring -1.25 would give -2, a day too early.
    // The time part comes back positive.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
}

TEST(IncAndBounds, CalendarArithmetic)
{
    struct Case { TDateTime actual, expected; const char* what; };
    // Month and year steps keep the day of the month where they can and otherwise take the last
    // day of the target month, so 31 January 2024 plus one month is 29 February. Steps across day
    // 0 can't simply add fractions: 0:10 on day 0 minus 20 minutes would give about -0.007, which
    // reads as 0:10 on day 0 again, while the right value for 23:50 the day before is about
    // -1.993.
    const Case cases[] = {
        {IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29), "end of January + 1 month"},
        {IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29), "end of March - 1 month"},
        {IncMonth(EncodeDate(2024, 11, 15), 3), EncodeDate(2025, 2, 15), "over the year"},
        {IncMonth(EncodeDate(2024, 1, 15), -13), EncodeDate(2022, 12, 15), "back over a year"},
        {IncMonth(Sample, 1), EncodeDateTime(2024, 4, 5, 14, 7, 9, 45), "keeps the time"},
        {IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28), "leap day + 1 year"},
        {IncDay(Sample, -1), EncodeDateTime(2024, 3, 4, 14, 7, 9, 45), "day"},
        {IncWeek(EncodeDate(2024, 12, 30)), EncodeDate(2025, 1, 6), "week"},
        {IncHour(EncodeDateTime(2024, 3, 5, 23, 30, 0, 0)), EncodeDateTime(2024, 3, 6, 0, 30, 0, 0), "hour"},
        {IncMinute(EncodeDateTime(1899, 12, 30, 0, 10, 0, 0), -20), EncodeDateTime(1899, 12, 29, 23, 50, 0, 0),
         "minute over zero"},
        {IncSecond(Sample, 51), EncodeDateTime(2024, 3, 5, 14, 8, 0, 45), "second"},
        {IncMilliSecond(Sample, 955), EncodeDateTime(2024, 3, 5, 14, 7, 10, 0), "millisecond"},
        {StartOfTheDay(Sample), EncodeDate(2024, 3, 5), "start of day"},
        {EndOfTheDay(Sample), EncodeDateTime(2024, 3, 5, 23, 59, 59, 999), "end of day"},
        {StartOfTheMonth(Sample), EncodeDate(2024, 3, 1), "start of month"},
        {EndOfTheMonth(EncodeDate(2024, 2, 10)), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), "end of month"},
        {StartOfTheYear(Sample), EncodeDate(2024, 1, 1), "start of year"},
        {EndOfTheYear(Sample), EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), "end of year"},
        {RecodeDate(Sample, 2020, 1, 2), EncodeDateTime(2020, 1, 2, 14, 7, 9, 45), "recode date"},
        {RecodeTime(Sample, 1, 2, 3, 4), EncodeDateTime(2024, 3, 5, 1, 2, 3, 4), "recode time"},
    };
    // SameDateTime absorbs the tiny rounding errors that adding day fractions leaves behind; an
    // exact comparison could fail on equal times.
    for (const Case& c : cases)
        EXPECT_TRUE(SameDateTime(c.actual, c.expected))
            << c.what << ": " << FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), c.actual).toStdString();
}

TEST(Between, WholeUnitsTruncated)
{
    // One hour before midnight, so that a change of calendar date alone can be told apart from a
    // full 24 hours.
    const TDateTime t0 = EncodeDateTime(2024, 3, 4, 23, 0, 0, 0);
    struct Case { qint64 actual, expected; const char* what; };
    // Only completed units count, and the order of the arguments doesn't matter. The difference of
    // two day fractions can land just below a whole unit, so cutting it off directly could turn
    // 10:00 to 10:01 into 0 minutes.
    const Case cases[] = {
        {DaysBetween(t0, EncodeDateTime(2024, 3, 5, 1, 0, 0, 0)), 0, "two hours are no day"},
        {DaysBetween(t0, EncodeDateTime(2024, 3, 5, 23, 0, 0, 0)), 1, "exactly one day"},
        {DaysBetween(EncodeDateTime(2024, 3, 5, 23, 0, 0, 0), t0), 1, "symmetric"},
        {HoursBetween(EncodeTime(10, 0, 0, 0), EncodeTime(11, 59, 59, 999)), 1, "hours"},
        {MinutesBetween(EncodeTime(10, 0, 0, 0), EncodeTime(10, 1, 0, 0)), 1, "one minute, not 0.9999"},
        {MinutesBetween(EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 59, 999)), 0, "59.999 s"},
        {MinutesBetween(EncodeTime(8, 0, 0, 0), EncodeTime(16, 30, 0, 0)), 510, "a work day"},
        {SecondsBetween(EncodeTime(0, 0, 0, 0), EncodeTime(0, 0, 1, 999)), 1, "seconds"},
        {MilliSecondsBetween(Sample, IncMilliSecond(Sample, 1)), 1, "milliseconds"},
        // 29 Dec 1899 18:00 to 30 Dec 1899 06:00 is 12 hours, though the values differ by 2.
        {HoursBetween(-1.75, 0.25), 12, "over day zero"},
        {DaysBetween(-1.75, 0.25), 0, "over day zero, days"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(CompareDateTime(Sample, IncMilliSecond(Sample, 1)), -1);
    // 1e-10 days is about 0.009 milliseconds, far below the one millisecond that made the values
    // differ above.
    EXPECT_EQ(CompareDateTime(Sample, Sample + 1e-10), 0);
    EXPECT_TRUE(SameDate(Sample, EncodeDate(2024, 3, 5)));
}

TEST(Clock, OverrideIsUsedByNowDateAndTime)
{
    kl::test::SettingsGuard guard;
    // Sample has static storage, so the lambda can read it without a capture. The one override
    // drives Now, Date and Time alike.
    SetNowOverride([] { return Sample; });
    EXPECT_EQ(Now(), Sample);
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Time(), EncodeTime(14, 7, 9, 45));
    // A null override brings the system clock back.
    SetNowOverride(nullptr);
    const TDateTime real = QDateTimeToDateTime(QDateTime::currentDateTime());
    // The two clock readings happen at different moments, so a few seconds of difference are
    // allowed.
    EXPECT_LT(SecondsBetween(Now(), real), 5);
}

TEST(FormatDateTime, Patterns)
{
    struct Case { const char* fmt; TDateTime value; const char* expected; };
    const TDateTime night = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
    // The meaning of m depends on what came before it: after an hour it is minutes, even with
    // quoted text in between, otherwise the month. An am/pm marker stands after the hour but
    // switches it to the 12-hour clock, so it must be known before the hour is written: 0:30
    // becomes 12:30 am. The marker's case follows the pattern. A single z is not padded, so 45 ms
    // prints as 45, not 045. The c pattern, like an empty one, gives date and time but drops the
    // time at midnight.
    const Case cases[] = {
        {"dd.mm.yyyy hh:nn:ss", Sample, "05.03.2024 14:07:09"},
        {"d.m.yy", Sample, "5.3.24"},
        {"y", Sample, "24"},
        {"hh:mm", Sample, "14:07"},           // m after h means minutes
        {"h:m", Sample, "14:7"},
        {"hh:mm dd.mm.", Sample, "14:07 05.03."},  // after a day, m is the month again
        {"hh 'Uhr' mm", Sample, "14 Uhr 07"},
        {"mm/dd/yyyy", Sample, "03.05.2024"},   // "/" is the date separator
        {"hh:nn:ss.zzz", Sample, "14:07:09.045"},
        {"h:n:s.z", Sample, "14:7:9.45"},
        {"ddd dddd", Sample, "Di Dienstag"},
        {"mmm mmmm", Sample, "Mrz März"},
        {"ddddd", Sample, "05.03.2024"},
        {"dddddd", Sample, "Dienstag, 5. März 2024"},
        {"c", Sample, "05.03.2024 14:07:09"},
        {"c", EncodeDate(2024, 3, 5), "05.03.2024"},
        {"", Sample, "05.03.2024 14:07:09"},
        {"t", Sample, "14:07"},
        {"tt", Sample, "14:07:09"},
        {"h:nn am/pm", Sample, "2:07 pm"},
        {"hh AM/PM", Sample, "02 PM"},
        {"h a/p", Sample, "2 p"},
        {"h:nn am/pm", night, "12:30 am"},
        {"hh:nn", night, "00:30"},
        {"ampm", Sample, ""},                   // German settings have no AM/PM texts
        {"'Heute ist' dddd", Sample, "Heute ist Dienstag"},
        {"\"KW dd\" yyyy", Sample, "KW dd 2024"},
        {"yyyy-mm-dd\"T\"hh:nn:ss", Sample, "2024-03-05T14:07:09"},
        {"yyyy mm", Sample, "2024 03"},
        {"mmmm yyyy", Sample, "März 2024"},
        {"dd.mm.yyyy", EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), "29.12.1899"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(U(c.fmt), c.value), U(c.expected)) << c.fmt;
}

TEST(FormatDateTime, SettingsAreSwitchable)
{
    kl::test::SettingsGuard guard;
    TFormatSettings us = GermanFormatSettings();
    us.DateSeparator = u'/';
    us.ShortDateFormat = QStringLiteral("m/d/yyyy");
    // The ampm specifier prints the two texts set below, which the German settings leave empty.
    us.LongTimeFormat = QStringLiteral("h:nn:ss ampm");
    us.TimeAMString = QStringLiteral("AM");
    us.TimePMString = QStringLiteral("PM");
    // The short date format and the long time format are joined with a space.
    EXPECT_EQ(DateTimeToStr(Sample, us), QStringLiteral("3/5/2024 2:07:09 PM"));
    // Calls without a settings argument read this global, and so does the ddddd specifier, which
    // expands to its short date format.
    FormatSettings = us;
    EXPECT_EQ(DateToStr(Sample), QStringLiteral("3/5/2024"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), Sample), QStringLiteral("3/5/2024"));
}

TEST(StrToDate, ParsesByShortDateFormat)
{
    kl::test::SettingsGuard guard;
    // Fixing the clock in 2024 keeps the cases with a missing or two-digit year from changing as
    // real years pass.
    SetNowOverride([] { return Sample; });
    struct Case { const char* text; bool ok; TDateTime expected; };
    // With 2024 as the current year the window starts at 2024 - 50 = 1974, so 74 stays in 1974
    // while 73 moves on to 2073. Blanks around the parts are accepted, but a trailing separator,
    // leftover text or a separator other than the configured one makes the whole text fail.
    const Case cases[] = {
        {"05.03.2024", true, EncodeDate(2024, 3, 5)},
        {"5.3.2024", true, EncodeDate(2024, 3, 5)},
        {" 5 . 3 . 2024 ", true, EncodeDate(2024, 3, 5)},
        {"5.3", true, EncodeDate(2024, 3, 5)},      // the current year
        {"1.1.24", true, EncodeDate(2024, 1, 1)},   // two-digit years: window of 50 years
        {"1.1.74", true, EncodeDate(1974, 1, 1)},
        {"1.1.73", true, EncodeDate(2073, 1, 1)},
        {"1.1.0024", true, EncodeDate(24, 1, 1)},   // four digits are taken as they are
        {"29.02.2024", true, EncodeDate(2024, 2, 29)},
        {"29.02.2023", false, 0},
        {"31.04.2024", false, 0},
        {"1.13.2024", false, 0},
        {"0.1.2024", false, 0},
        {"5.3.", false, 0},
        {"5", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"5.3.2024x", false, 0},
        {"5.3.2024 10:00", false, 0},
        {"5/3/2024", false, 0},
    };
    for (const Case& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDate(U(c.text), v), c.ok) << c.text;
        // The value is compared only after a success; these cases say nothing about v after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
    EXPECT_THROW(StrToDate(QStringLiteral("31.02.2024")), EConvertError);
    EXPECT_EQ(StrToDateDef(QStringLiteral("x"), 7), 7);

    TFormatSettings iso = GermanFormatSettings();
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    iso.DateSeparator = u'-';
    // The order of the parts comes from ShortDateFormat, so here the year is read first.
    EXPECT_EQ(StrToDate(QStringLiteral("2011-11-05"), iso), EncodeDate(2011, 11, 5));
    TFormatSettings us = GermanFormatSettings();
    us.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    us.DateSeparator = u'/';
    // Month first makes this 5 March. One digit is enough although the format has mm and dd.
    EXPECT_EQ(StrToDate(QStringLiteral("3/5/2024"), us), EncodeDate(2024, 3, 5));
}

TEST(StrToTime, AndDateTime)
{
    struct Case { const char* text; bool ok; TDateTime expected; };
    // A lone number is the hour, and digits after the comma are milliseconds. With AM or PM the
    // hour must fit the 12-hour clock: 12:15 am is 0:15, and 13:00 PM is refused rather than read
    // as 13:00.
    const Case times[] = {
        {"14:07:09", true, EncodeTime(14, 7, 9, 0)},
        {"14:07", true, EncodeTime(14, 7, 0, 0)},
        {"9", true, EncodeTime(9, 0, 0, 0)},
        {"14:07:09,045", true, EncodeTime(14, 7, 9, 45)},
        {"2:30 PM", true, EncodeTime(14, 30, 0, 0)},
        {"12:15 am", true, EncodeTime(0, 15, 0, 0)},
        {"13:00 PM", false, 0},
        {"25:00", false, 0},
        {"10:60", false, 0},
        {"10:", false, 0},
        {"", false, 0},
        {"10:00 x", false, 0},
    };
    for (const Case& c : times) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToTime(U(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
    // Either half may be missing. A date alone means midnight, and a time alone lands on day 0 and
    // is a pure fraction. When both are present, a bad time fails the whole text instead of
    // leaving just the date.
    const Case dateTimes[] = {
        {"05.03.2024 14:07:09", true, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
        {"05.03.2024 14:07", true, EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
        {"05.03.2024", true, EncodeDate(2024, 3, 5)},
        {"14:07", true, EncodeTime(14, 7, 0, 0)},
        {"29.12.1899 06:00", true, -1.25},
        {"05.03.2024 25:00", false, 0},
        {"05.03.2024 x", false, 0},
        {"x", false, 0},
    };
    for (const Case& c : dateTimes) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDateTime(U(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
    EXPECT_THROW(StrToDateTime(QStringLiteral("x")), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(StrToDateTimeDef(QStringLiteral("x"), 3), 3);
    // Round trip through the text.
    const TDateTime v = EncodeDateTime(2024, 12, 31, 23, 59, 58, 0);
    // The value was chosen with 0 milliseconds because the default long time format stops at
    // seconds; 45 ms, as in Sample, would be lost on the way through the text.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
    EXPECT_EQ(StrToTime(TimeToStr(v)), TimeOf(v));
}

TEST(QtBridges, RoundTrip)
{
    const QDateTime q = DateTimeToQDateTime(Sample);
    EXPECT_EQ(q.date(), QDate(2024, 3, 5));
    EXPECT_EQ(q.time(), QTime(14, 7, 9, 45));
    EXPECT_EQ(q.timeSpec(), Qt::LocalTime);
    // Sample has whole milliseconds, the resolution of QTime, so nothing is lost on the way back.
    EXPECT_EQ(QDateTimeToDateTime(q), Sample);
    EXPECT_EQ(DateTimeToQDate(Sample), QDate(2024, 3, 5));
    EXPECT_EQ(QDateToDateTime(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(QDateToDateTime(QDate(1899, 12, 29)), -1);
    // The negative fraction must become 6:00 here too, not 18:00 counted back from midnight.
    EXPECT_EQ(DateTimeToQDateTime(-1.25).time(), QTime(6, 0));
    // An invalid QDateTime becomes 0, the same value as 30 December 1899 at midnight, so a caller
    // can't tell the two apart afterwards.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    // A UTC value is turned into local wall time.
    const QDateTime utc(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
    // Comparing with Qt's own local conversion keeps the expectation independent of the machine's
    // time zone.
    EXPECT_EQ(QDateTimeToDateTime(utc), QDateTimeToDateTime(utc.toLocalTime()));
}
