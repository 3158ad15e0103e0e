/*
 * Checks the date and time helpers against dates worked out in advance and, for ISO weeks, against
 * Qt's calendar day by day. Expected values are built with D and DT and mostly compared as text
 * through EXPECT_SAME_TIME; a few checks compare the raw number. Display settings, clock and time
 * zone are global, so the fixture sets or resets them around each test. A test whose result
 * depends on the current date calls SetToday first, and one may change FormatSettings freely
 * because TearDown puts the German ones back.
 */
#include "base/dzDateTime.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace kl;

namespace {

TDateTime D(int Year, int Month, int Day)
{
    return EncodeDate(Year, Month, Day);
}

TDateTime DT(int Year, int Month, int Day, int Hour, int Min, int Sec = 0, int MSec = 0)
{
    return EncodeDateTime(Year, Month, Day, Hour, Min, Sec, MSec);
}

// Writes a moment down to the millisecond. The text serves both as the form that is compared and
// as the label in failure messages.
QString Text(TDateTime Value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Value);
}

// A TDateTime is a floating-point count of days, so two ways to reach the same moment can differ
// in the last bits; comparing the text hides that. Both sides are formatted with the same
// settings, so the check still holds after a test has changed the separators.
#define EXPECT_SAME_TIME(actual, expected) EXPECT_EQ(Text(actual), Text(expected))

// German settings, a fixed clock and a fixed zone for every test; restored after.
class DateTimeTest : public ::testing::Test {
protected:
    // The expected texts are German, and the daylight saving dates below are those of Berlin, so
    // neither may depend on the machine that runs the tests.
    void SetUp() override
    {
        FormatSettings = GermanFormatSettings();
        TTimeZone::SetLocalZoneId("Europe/Berlin");
    }
    // These settings outlive the fixture object. A clock or separator left behind would change the
    // results of whichever test runs next.
    void TearDown() override
    {
        FormatSettings = GermanFormatSettings();
        SetNowOverride({});
        TTimeZone::SetLocalZoneId({});
    }
    static void SetToday(TDateTime Value)
    {
        // The lambda holds its own copy of the value, so the fixed clock stays valid after
        // SetToday has returned.
        SetNowOverride([Value] { return Value; });
    }
};

// ---------------------------------------------------------------- ISO weeks

TEST_F(DateTimeTest, WeekNumbersAroundNewYear)
{
    struct Case { TDateTime date; int week; };
    for (const Case& c : {
             // A week belongs to the year that holds its Thursday. 29 December 2014 is a Monday
             // whose Thursday is 1 January 2015, hence week 1; 1 January 2016 is a Friday whose
             // Thursday is 31 December 2015, hence week 53.
             Case{D(2014, 12, 29), 1},  Case{D(2016, 1, 1), 53}, Case{D(2012, 12, 31), 1},
             Case{D(2012, 1, 1), 52},   Case{D(2015, 12, 31), 53}, Case{D(2010, 1, 3), 53},
             Case{D(2010, 1, 4), 1},    Case{D(2021, 1, 3), 53},
             // the time of day never moves a Sunday into the next week
             Case{DT(2014, 12, 28, 23, 59, 59, 999), 52},
         }) {
        EXPECT_EQ(WeekOfDate(c.date), c.week) << Text(c.date).toStdString();
        EXPECT_EQ(WeekNumber(c.date), c.week);
    }
}

TEST_F(DateTimeTest, WeeksOfYear)
{
    struct Case { int year; int weeks; };
    // A year has 53 weeks when it starts on a Thursday, as 2015 and 2009 do, or when it is a leap
    // year that starts on a Wednesday, as 2020 does. 2012 is a leap year too but starts on a
    // Sunday, so it has 52.
    for (const Case& c : {Case{2015, 53}, Case{2014, 52}, Case{2020, 53}, Case{2004, 53},
                          Case{2010, 52}, Case{2009, 53}, Case{2012, 52}})
        EXPECT_EQ(WeeksOfYear(c.year), c.weeks) << c.year;
}

TEST_F(DateTimeTest, WeekDatesOfTheEdgeCases)
{
    // The arguments are week year, week and weekday, with 1 for Monday and 7 for Sunday. The week
    // year may differ from the year of the result at both ends: the last day of week 53 of 2015
    // lies in 2016, and the first day of 2013's week 1 lies in 2012.
    EXPECT_SAME_TIME(DateOfWeekDay(2015, 53, 7), D(2016, 1, 3));
    EXPECT_SAME_TIME(DateOfWeekDay(2013, 1, 1), D(2012, 12, 31));
    EXPECT_SAME_TIME(MondayOfWeek(D(2012, 1, 1)), D(2011, 12, 26));
    EXPECT_SAME_TIME(MondayOfWeek(DT(2014, 12, 31, 18, 0)), D(2014, 12, 29));
    // 1 January 2016 still counts to week year 2015, so the answer is the Monday that opens 2015's
    // week 1, more than a year earlier.
    EXPECT_SAME_TIME(FirstMondayOfWeekYear(D(2016, 1, 1)), D(2014, 12, 29));
    // late December in week 1 of the next year belongs to that year's week 1
    EXPECT_SAME_TIME(FirstMondayOfWeekYear(DT(2014, 12, 31, 12, 0)), D(2014, 12, 29));
    EXPECT_SAME_TIME(FirstMondayOfWeekYear(D(2014, 12, 28)), D(2013, 12, 30));
}

// Every day of 30 years against Qt's own ISO week rules.
TEST_F(DateTimeTest, WeeksAgreeWithQtForEveryDay)
{
    for (QDate day(2000, 1, 1); day.year() <= 2030; day = day.addDays(1)) {
        // The added 0.75 makes it 18:00, so a helper that rounds to the nearest day instead of
        // cutting off the time fails here.
        const TDateTime date = QDateToDateTime(day) + 0.75;
        int isoYear = 0;
        // isoYear receives the week year, which differs from day.year() around New Year.
        // DateOfWeekDay and WeeksOfYear below need this one: 1 January 2016 must be looked up as
        // week 53 of 2015.
        const int week = day.weekNumber(&isoYear);
        ASSERT_EQ(WeekOfDate(date), week) << day.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(WeekdayNumber(date), day.dayOfWeek());
        // For a Sunday, day 7, this goes back six days; for a Monday it stays put.
        ASSERT_EQ(DateTimeToQDate(MondayOfWeek(date)), day.addDays(1 - day.dayOfWeek()));
        ASSERT_EQ(DateTimeToQDate(DateOfWeekDay(isoYear, week, day.dayOfWeek())), day);
        const QDate firstMonday = DateTimeToQDate(FirstMondayOfWeekYear(date));
        ASSERT_EQ(firstMonday.weekNumber(), 1);
        ASSERT_EQ(firstMonday.dayOfWeek(), 1);
        ASSERT_LE(firstMonday, day);
        // Together with the check before it, this places the day inside its own week year: the
        // first Monday plus 52 or 53 weeks is the start of the next one.
        ASSERT_GT(firstMonday.addDays(7 * WeeksOfYear(isoYear)), day);
    }
}

// ---------------------------------------------------------------- calendar

TEST_F(DateTimeTest, MonthLengthsAndLeapYears)
{
    EXPECT_TRUE(LeapYear(2000));
    EXPECT_TRUE(LeapYear(2012));
    // Full centuries are leap years only when divisible by 400, so 1900 and 2100 are not, while
    // 2000 is.
    EXPECT_FALSE(LeapYear(1900));
    EXPECT_FALSE(LeapYear(2011));
    EXPECT_EQ(DaysOfMonth(2012, 2), 29);
    EXPECT_EQ(DaysOfMonth(1900, 2), 28);
    EXPECT_EQ(DaysOfMonth(2011, 4), 30);
    EXPECT_EQ(DaysOfMonth(2011, 12), 31);
    EXPECT_EQ(DaysOfYear(2012), 366);
    EXPECT_EQ(DaysOfYear(2100), 365);
    EXPECT_THROW(DaysOfMonth(2011, 0), ERangeError);
    EXPECT_THROW(DaysOfMonth(2011, 13), ERangeError);
}

TEST_F(DateTimeTest, DayOfYearToDate)
{
    struct Case { int year; int number; TDateTime date; };
    // Numbers outside the year run over into its neighbours: 0 is the last day of the year before
    // and -30 its 1 December. Day 730 of 2011 is 730 - 365 = 365, the last day but one of the leap
    // year 2012.
    for (const Case& c : {Case{2012, 366, D(2012, 12, 31)}, Case{2011, 366, D(2012, 1, 1)},
                          Case{2012, 0, D(2011, 12, 31)},  Case{2012, -30, D(2011, 12, 1)},
                          Case{2012, 60, D(2012, 2, 29)},  Case{2011, 60, D(2011, 3, 1)},
                          Case{2011, 1, D(2011, 1, 1)},    Case{2011, 730, D(2012, 12, 30)}})
        EXPECT_SAME_TIME(DayOfYearToDate(c.year, c.number), c.date) << c.year << "/" << c.number;
    // -31 would be 30 November of the year before; the way back ends at 1 December.
    EXPECT_THROW(DayOfYearToDate(2012, -31), EConvertError);
    // far past the next year: an error, not a month 13 or a crash
    EXPECT_THROW(DayOfYearToDate(2011, 800), EConvertError);
}

TEST_F(DateTimeTest, PartsAndAbbreviations)
{
    const TDateTime t = DT(2013, 3, 4, 13, 5, 9, 500);  // a Monday
    EXPECT_EQ(YearOfDate(t), 2013);
    EXPECT_EQ(MonthOfDate(t), 3);
    EXPECT_EQ(DayOfDate(t), 4);
    EXPECT_EQ(HourOfTime(t), 13);
    EXPECT_EQ(MinuteOfTime(t), 5);
    EXPECT_EQ(SecondOfTime(t), 9);
    EXPECT_EQ(WeekdayAbbreviation(t), QStringLiteral("Mo."));
    EXPECT_EQ(WeekdayAbbreviation(D(2013, 3, 10)), QStringLiteral("So."));
    EXPECT_EQ(MonthAbbreviation(3), QStringLiteral("März"));
    EXPECT_EQ(MonthAbbreviation(9), QStringLiteral("Sept."));
    // A month outside 1 to 12 gives an empty text here, whereas DaysOfMonth throws for it.
    EXPECT_EQ(MonthAbbreviation(0), QString());
    EXPECT_EQ(MonthAbbreviation(13), QString());
}

// A language file replaces the built-in texts.
TEST_F(DateTimeTest, AbbreviationsAreTranslatable)
{
    class English : public QTranslator {
    public:
        QString translate(const char* Context, const char* Source, const char*, int) const override
        {
            // A null string tells Qt that this translator has no entry, and the source text is
            // used instead.
            if (qstrcmp(Context, "dzDateTime") != 0)
                return {};
            // The source text arrives as UTF-8 bytes, so the one with an umlaut is decoded before
            // comparing; plain ASCII can be compared directly.
            if (QString::fromUtf8(Source) == QStringLiteral("März"))
                return QStringLiteral("Mar");
            if (qstrcmp(Source, "Mo.") == 0)
                return QStringLiteral("Mon");
            return {};
        }
        // A QTranslator that has loaded no file reports itself as empty. This one answers from
        // code, so it has to say that it holds texts.
        bool isEmpty() const override { return false; }
    } english;
    QCoreApplication::installTranslator(&english);
    // The texts are fetched while the translator is installed and compared only after its removal.
    // January has no entry and so must come back in its built-in form.
    const QString month = MonthAbbreviation(3);
    const QString day = WeekdayAbbreviation(D(2013, 3, 4));
    const QString untouched = MonthAbbreviation(1);
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(month, QStringLiteral("Mar"));
    EXPECT_EQ(day, QStringLiteral("Mon"));
    EXPECT_EQ(untouched, QStringLiteral("Jan."));
}

TEST_F(DateTimeTest, CountWeekendDays)
{
    const TDateTime saturday = D(2013, 3, 9);
    EXPECT_EQ(CountWeekendDays(saturday, saturday + 1), 2);
    // Both ends count, so Saturday to Sunday gives 2 and a single Saturday gives 1; a range that
    // runs backwards gives 0.
    EXPECT_EQ(CountWeekendDays(saturday + 1, saturday), 0);
    EXPECT_EQ(CountWeekendDays(saturday, saturday + 8), 4);
    EXPECT_EQ(CountWeekendDays(saturday, saturday), 1);
    EXPECT_EQ(CountWeekendDays(saturday + 2, saturday + 6), 0);  // Monday to Friday
    // whole days count, whatever the times
    EXPECT_EQ(CountWeekendDays(saturday + 0.9, saturday + 1.1), 2);
    EXPECT_EQ(CountWeekendDays(D(2013, 3, 4), D(2013, 3, 31)), 8);  // four full weeks
    // 2013 starts and ends on a Tuesday: 52 full weeks with 104 weekend days, plus one working
    // day.
    EXPECT_EQ(CountWeekendDays(D(2013, 1, 1), D(2013, 12, 31)), 104);
}

TEST_F(DateTimeTest, SubtractMonths)
{
    // A day that the target month lacks is lowered to that month's last day.
    EXPECT_SAME_TIME(SubtractMonths(1, D(2011, 3, 31)), D(2011, 2, 28));
    EXPECT_SAME_TIME(SubtractMonths(3, D(2012, 1, 15)), D(2011, 10, 15));
    EXPECT_SAME_TIME(SubtractMonths(12, D(2012, 2, 29)), D(2011, 2, 28));
    // 25 months are two years and one month, so January 2012 becomes December 2009. The time of
    // day is dropped.
    EXPECT_SAME_TIME(SubtractMonths(25, DT(2012, 1, 15, 10, 30)), D(2009, 12, 15));
    // A negative count moves forward, but not past December: the next call would need January of
    // the following year and throws.
    EXPECT_SAME_TIME(SubtractMonths(-1, D(2012, 1, 31)), D(2012, 2, 29));
    EXPECT_THROW(SubtractMonths(-1, D(2012, 12, 15)), EConvertError);
}

TEST_F(DateTimeTest, PeriodsOverlap)
{
    // An end of 0 stands for a period without an end. It must not be compared as a date, since it
    // would then lie before every start used here.
    const TDateTime a = D(2013, 1, 1), b = D(2013, 1, 10), c = D(2013, 1, 20), d = D(2013, 1, 30);
    struct Case { TDateTime s1, e1, s2, e2; bool overlap; };
    for (const Case& t : {
             Case{a, 0, c, d, true},   // open end reaches any later period
             Case{c, d, a, 0, true},
             Case{c, 0, a, b, false},  // an open period that starts after the other ends
             Case{a, 0, b, 0, true},
             Case{a, b, b, c, true},   // touching at one instant
             Case{b, c, a, b, true},
             Case{a, b, c, d, false},
             Case{c, d, a, b, false},
             Case{a, d, b, c, true},   // one inside the other
             Case{b, c, a, d, true},
         })
        EXPECT_EQ(PeriodsOverlap(t.s1, t.e1, t.s2, t.e2), t.overlap)
            << Text(t.s1).toStdString() << " " << Text(t.e1).toStdString() << " / "
            << Text(t.s2).toStdString() << " " << Text(t.e2).toStdString();
}

// ---------------------------------------------------------------- times

TEST_F(DateTimeTest, AddSecondsCarriesDaysAndKeepsMilliseconds)
{
    EXPECT_SAME_TIME(AddSeconds(3600, DT(2013, 3, 9, 23, 30)), DT(2013, 3, 10, 0, 30));
    EXPECT_SAME_TIME(AddSeconds(90, DT(2013, 3, 9, 10, 0, 0, 250)), DT(2013, 3, 9, 10, 1, 30, 250));
    // The sum is two days, one minute and one second, so it crosses the year as well as the day.
    EXPECT_SAME_TIME(AddSeconds(2 * 86400 + 61, DT(2012, 12, 31, 12, 0)), DT(2013, 1, 2, 12, 1, 1));
    // Going back may reach midnight of the same day but not pass it; one second more throws.
    EXPECT_SAME_TIME(AddSeconds(-60, DT(2013, 3, 9, 0, 1)), D(2013, 3, 9));
    EXPECT_THROW(AddSeconds(-61, DT(2013, 3, 9, 0, 1)), ERangeError);
    EXPECT_SAME_TIME(AddMinutes(90, DT(2013, 3, 9, 23, 0)), DT(2013, 3, 10, 0, 30));
    EXPECT_SAME_TIME(TruncSeconds(DT(2013, 3, 9, 10, 5, 59, 999)), DT(2013, 3, 9, 10, 5));
}

// The cut to the minute is the very value the recoding of the time gives,
// down to the last bit (lists compare and sort by it), also where the
// milliseconds round into the next day; before 1899 the recoding itself.
TEST_F(DateTimeTest, TruncSecondsIsTheRecodedMinute)
{
    // The fraction 0.99999999999 lies less than a microsecond before midnight, so rounding to
    // milliseconds carries it into the next day. The negative values lie before day 0, 30 December
    // 1899.
    const TDateTime Cases[] = {DT(2026, 12, 18, 8, 0), DT(2026, 12, 18, 8, 0, 0, 1), DT(2013, 3, 9, 10, 5, 59, 999),
                               DT(2026, 3, 29, 23, 59, 59, 999), D(2026, 1, 1) + 0.99999999999, DT(1900, 1, 1, 0, 0, 30),
                               D(1899, 12, 30) + 0.5, 0.1 / 86400, -1.25, -700000.75, 45000.123456789, 1e6 + 0.3};
    for (const TDateTime V : Cases) {
        int h, m, s, ms;
        DecodeTime(V, h, m, s, ms);
        // Compares the numbers themselves, as EXPECT_SAME_TIME would hide a difference in the last
        // bits.
        EXPECT_EQ(TruncSeconds(V), RecodeTime(V, h, m, 0, 0)) << V;
    }
}

TEST_F(DateTimeTest, MinutesAndTimes)
{
    EXPECT_SAME_TIME(MinutesToTime(90), EncodeTime(1, 30, 0, 0));
    EXPECT_SAME_TIME(MinutesToTime(1439), EncodeTime(23, 59, 0, 0));
    EXPECT_EQ(MinutesToTime(0), 0.0);
    // Negative minutes become 0, but 1440 throws, since 23:59 is the last minute a time of day can
    // hold.
    EXPECT_EQ(MinutesToTime(-5), 0.0);
    EXPECT_THROW(MinutesToTime(1440), EConvertError);
    // Seconds are cut off, not rounded: 01:30:59.999 is still minute 90. The date part does not
    // count either.
    EXPECT_EQ(TimeToMinutes(EncodeTime(1, 30, 59, 999)), 90);
    EXPECT_EQ(TimeToMinutes(DT(2013, 3, 9, 23, 59, 30)), 23 * 60 + 59);
    EXPECT_EQ(TimeToMinutes(0), 0);
    EXPECT_EQ(TimeToMinutes(-0.5), 0);
}

TEST_F(DateTimeTest, LocalAndUtcAcrossDaylightSaving)
{
    EXPECT_SAME_TIME(LocalToUTC(DT(2021, 1, 15, 12, 0)), DT(2021, 1, 15, 11, 0));
    EXPECT_SAME_TIME(LocalToUTC(DT(2021, 7, 15, 12, 0)), DT(2021, 7, 15, 10, 0));
    EXPECT_SAME_TIME(UTCToLocal(DT(2021, 7, 15, 23, 30)), DT(2021, 7, 16, 1, 30));
    // spring forward on 28 March 2021 at 02:00, back on 31 October at 03:00
    EXPECT_SAME_TIME(UTCToLocal(DT(2021, 3, 28, 0, 59)), DT(2021, 3, 28, 1, 59));
    EXPECT_SAME_TIME(UTCToLocal(DT(2021, 3, 28, 1, 0)), DT(2021, 3, 28, 3, 0));
    // On this night 02:30 comes twice, first in summer time at 00:30 UTC and again in winter time
    // at 01:30 UTC. Both moments give the same local text.
    EXPECT_SAME_TIME(UTCToLocal(DT(2021, 10, 31, 0, 30)), DT(2021, 10, 31, 2, 30));
    EXPECT_SAME_TIME(UTCToLocal(DT(2021, 10, 31, 1, 30)), DT(2021, 10, 31, 2, 30));
    for (const TDateTime day : {D(2021, 3, 28), D(2021, 10, 31)})
        for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
            if (day == D(2021, 3, 28) && minutes >= 120 && minutes < 180)
                continue;  // 02:00 to 03:00 does not exist that day
            const TDateTime local = day + minutes * OneMinute;
            EXPECT_SAME_TIME(UTCToLocal(LocalToUTC(local)), local);
        }
    // every UTC moment of the change days survives the way back
    for (const TDateTime day : {D(2021, 3, 27), D(2021, 10, 30)})
        for (int minutes = 0; minutes < 48 * 60; minutes += 15) {
            const TDateTime utc = day + minutes * OneMinute;
            // LocalToUTC reads a doubled local time as the later one, so 00:30 UTC shows as 02:30
            // and would come back as 01:30 UTC.
            if (day == D(2021, 10, 30) && utc >= DT(2021, 10, 31, 0, 0) && utc < DT(2021, 10, 31, 1, 0))
                continue;  // the first 02:xx of the night: its local text is taken as the second
            EXPECT_SAME_TIME(LocalToUTC(UTCToLocal(utc)), utc);
        }
    // Zero and negative values give 0 and are not shifted by the zone.
    EXPECT_EQ(LocalToUTC(0), 0.0);
    EXPECT_EQ(UTCToLocal(-1), 0.0);
}

TEST_F(DateTimeTest, NowUTCFollowsTheClock)
{
    SetToday(DT(2021, 7, 15, 12, 0, 0, 0));
    EXPECT_SAME_TIME(NowUTC(), DT(2021, 7, 15, 10, 0));
    // The fixed clock is local time. In winter one hour is taken off, which leads from 00:30 to
    // the evening before.
    SetToday(DT(2021, 12, 15, 0, 30));
    EXPECT_SAME_TIME(NowUTC(), DT(2021, 12, 14, 23, 30));
}

// ---------------------------------------------------------------- texts

TEST_F(DateTimeTest, XMLText)
{
    const TDateTime t = DT(2012, 1, 2, 13, 5, 9, 450);
    EXPECT_EQ(DateTimeToXMLText(0, t), QStringLiteral("2012-01-02T13:05:09+00:00"));
    // The offset is only written behind the time in whole hours and does not shift it.
    // Milliseconds are dropped.
    EXPECT_EQ(DateTimeToXMLText(-5, t), QStringLiteral("2012-01-02T13:05:09-05:00"));
    EXPECT_EQ(DateTimeToXMLText(10, t), QStringLiteral("2012-01-02T13:05:09+10:00"));
    // the text of files and of the web does not follow the user's separators
    FormatSettings.TimeSeparator = u'.';
    FormatSettings.DateSeparator = u'/';
    FormatSettings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    EXPECT_EQ(DateTimeToXMLText(2, t), QStringLiteral("2012-01-02T13:05:09+02:00"));

    // No text here carries the offset 99, so a call that left the variable untouched would be
    // noticed.
    int offset = 99;
    EXPECT_SAME_TIME(XMLTextToDateTime(QStringLiteral("2012-01-02T13:05:09-05:00"), offset),
                     DT(2012, 1, 2, 13, 5, 9));
    EXPECT_EQ(offset, -5);
    EXPECT_SAME_TIME(XMLTextToDateTime(DateTimeToXMLText(11, t), offset), DT(2012, 1, 2, 13, 5, 9));
    EXPECT_EQ(offset, 11);
    EXPECT_THROW(XMLTextToDateTime(QStringLiteral("2012-13-02T13:05:09+00:00"), offset), EConvertError);
}

TEST_F(DateTimeTest, CompactAndFixedPositionTexts)
{
    EXPECT_SAME_TIME(ISOTextToDateTime(QStringLiteral("2011-11-05T12:30:45.123")),
                     DT(2011, 11, 5, 12, 30, 45, 123));
    EXPECT_SAME_TIME(ISOTextToDateTime(QStringLiteral("20111105T123045")), DT(2011, 11, 5, 12, 30, 45));
    EXPECT_SAME_TIME(ISOTextToDateTime(QStringLiteral("2011-11-05")), D(2011, 11, 5));
    // An unreadable hour counts as 0 and the rest of the time is kept, while an unreadable part of
    // the date throws. A text too short for a date gives 0.
    EXPECT_SAME_TIME(ISOTextToDateTime(QStringLiteral("2011-11-05Txx:30:45")), DT(2011, 11, 5, 0, 30, 45));
    EXPECT_EQ(ISOTextToDateTime(QStringLiteral("2011-11")), 0.0);
    EXPECT_THROW(ISOTextToDateTime(QStringLiteral("2011-1x-05")), EConvertError);

    // The seconds of this form are ignored.
    EXPECT_SAME_TIME(ParseDateTimeDMY(QStringLiteral("05.11.2011 12:30:45")), DT(2011, 11, 5, 12, 30));
    EXPECT_SAME_TIME(ParseDateTimeDMY(QStringLiteral("05.11.2011")), D(2011, 11, 5));
    EXPECT_SAME_TIME(ParseDateTimeDMY(QStringLiteral("05.11.2011 xx:30")), DT(2011, 11, 5, 0, 30));
    EXPECT_EQ(ParseDateTimeDMY(QStringLiteral("05.11.201")), 0.0);
    EXPECT_THROW(ParseDateTimeDMY(QStringLiteral("xx.11.2011")), EConvertError);
}

TEST_F(DateTimeTest, DurationToText)
{
    struct Case { TDateTime duration; const char* text; };
    // Only two units are shown, and the rest is cut: 2:15:40 loses its seconds, and a day with
    // 5:59 hours shows 5 hours.
    for (const Case& c : {Case{90 * OneSecond, "01m:30s"}, Case{0, "00m:00s"},
                          Case{EncodeTime(2, 15, 40, 0), "02h:15m"},
                          Case{1 + EncodeTime(5, 59, 0, 0), "01d 05h"},
                          Case{123 + EncodeTime(23, 0, 0, 0), "123d 23h"}})
        EXPECT_EQ(DurationToText(c.duration), QString::fromUtf8(c.text));
}

TEST_F(DateTimeTest, CompleteDateInput)
{
    SetToday(DT(2013, 2, 10, 15, 0));
    struct Case { const char* typed; bool century1900; const char* completed; };
    // Missing parts come from the clock, 10 February 2013, and too large ones are lowered: month
    // 13 to 12, then the day to the month's last. With century1900 set, 30 becomes 1930 but 25
    // still becomes 2025. A four-digit year leaves the text as typed, without padding.
    for (const Case& c : {
             Case{"5", false, "05.02.2013"},       Case{"31.2", false, "28.02.2013"},
             Case{"31.4", false, "30.04.2013"},    Case{"5.13", false, "05.12.2013"},
             Case{"1.2.3", false, "01.02.2003"},   Case{"1.2.30", true, "01.02.1930"},
             Case{"1.2.25", true, "01.02.2025"},   Case{"1.2.30", false, "01.02.2030"},
             Case{"31.2.99", true, "28.02.1999"},  Case{"1.2.2011", false, "1.2.2011"},
             Case{"", false, "10.02.2013"},        Case{"abc", false, "10.02.2013"},
             Case{"0.5", false, "0.5"},            Case{"05.02.2013 10:00", false, "05.02.2013"},
         })
        EXPECT_EQ(CompleteDateInput(QString::fromUtf8(c.typed), c.century1900), QString::fromUtf8(c.completed))
            << c.typed;
    SetToday(D(2012, 2, 1));
    EXPECT_EQ(CompleteDateInput(QStringLiteral("31"), false), QStringLiteral("29.02.2012"));
    // A month of 0 is replaced by the clock's month, and the typed year gives way to the clock's
    // year as well.
    EXPECT_EQ(CompleteDateInput(QStringLiteral("1.0.3"), false), QStringLiteral("01.02.2012"));
    EXPECT_THROW(CompleteDateInput(QStringLiteral("1.-1.3"), false), EConvertError);
    EXPECT_THROW(CompleteDateInput(QStringLiteral("0.2.3"), false), EConvertError);
}

TEST_F(DateTimeTest, CompleteTimeInput)
{
    struct Case { const char* typed; const char* completed; };
    // Hour and minute are limited separately, so 25:70 becomes 23:59. An unreadable hour counts as
    // 0, but a negative one throws.
    for (const Case& c : {Case{"9", "09:00"}, Case{"25:70", "23:59"}, Case{"9:5", "09:05"},
                          Case{"", "00:00"}, Case{"14:30:59", "14:30"}, Case{"x:15", "00:15"}})
        EXPECT_EQ(CompleteTimeInput(QString::fromUtf8(c.typed)), QString::fromUtf8(c.completed)) << c.typed;
    EXPECT_THROW(CompleteTimeInput(QStringLiteral("-1")), EConvertError);
}

TEST_F(DateTimeTest, CompleteTimeInputWithAmPm)
{
    FormatSettings.TimeAMString = QStringLiteral("AM");
    FormatSettings.TimePMString = QStringLiteral("PM");
    struct Case { const char* typed; const char* completed; };
    // Once the two marks are set, the result is in 12-hour form. Input without a mark is still
    // read as 24-hour time, so 13 becomes 01:00 PM.
    for (const Case& c : {Case{"9", "09:00 AM"}, Case{"9pm", "09:00 PM"}, Case{"9:30 pm", "09:30 PM"},
                          Case{"13", "01:00 PM"}, Case{"11:59PM", "11:59 PM"}})
        EXPECT_EQ(CompleteTimeInput(QString::fromUtf8(c.typed)), QString::fromUtf8(c.completed)) << c.typed;
}

TEST_F(DateTimeTest, CompleteDateTimeInput)
{
    SetToday(DT(2013, 2, 10, 15, 0));
    EXPECT_EQ(CompleteDateTimeInput(QStringLiteral("05.02.2013 9:30")), QStringLiteral("05.02.2013 09:30"));
    // A missing time becomes midnight and is not taken from the clock, which stands at 15:00,
    // although month and year are.
    EXPECT_EQ(CompleteDateTimeInput(QStringLiteral("5")), QStringLiteral("05.02.2013 00:00"));
}

} // namespace
