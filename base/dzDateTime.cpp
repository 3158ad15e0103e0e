/*
 * Calendar arithmetic, ISO week numbers, time zone shifts and text conversions, all on TDateTime
 * values whose whole part counts days and whose fraction is the time of day. The week functions
 * build on each other: WeekOneMonday finds where a year's week 1 begins, FirstMondayOfWeekYear
 * picks the year a date belongs to, and WeekOfDate counts from there. The completion functions at
 * the end read the global FormatSettings, so their results follow the user's settings, while the
 * XML, ISO and day-month-year parsers work on fixed character positions. Weekdays run from 1 for
 * Monday to 7 for Sunday throughout.
 */
#include "base/dzDateTime.h"

#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kl {

namespace {

// Starts with Monday, so weekday n is entry n - 1. QT_TRANSLATE_NOOP only marks the texts for
// translation; its context must stay equal to the one passed to translate(), or the lookup finds
// nothing.
const char* const WeekdayTexts[7] = {
    QT_TRANSLATE_NOOP("dzDateTime", "Mo."), QT_TRANSLATE_NOOP("dzDateTime", "Di."),
    QT_TRANSLATE_NOOP("dzDateTime", "Mi."), QT_TRANSLATE_NOOP("dzDateTime", "Do."),
    QT_TRANSLATE_NOOP("dzDateTime", "Fr."), QT_TRANSLATE_NOOP("dzDateTime", "Sa."),
    QT_TRANSLATE_NOOP("dzDateTime", "So."),
};

const char* const MonthTexts[12] = {
    QT_TRANSLATE_NOOP("dzDateTime", "Jan."),  QT_TRANSLATE_NOOP("dzDateTime", "Feb."),
    QT_TRANSLATE_NOOP("dzDateTime", "März"),  QT_TRANSLATE_NOOP("dzDateTime", "April"),
    QT_TRANSLATE_NOOP("dzDateTime", "Mai"),   QT_TRANSLATE_NOOP("dzDateTime", "Juni"),
    QT_TRANSLATE_NOOP("dzDateTime", "Juli"),  QT_TRANSLATE_NOOP("dzDateTime", "Aug."),
    QT_TRANSLATE_NOOP("dzDateTime", "Sept."), QT_TRANSLATE_NOOP("dzDateTime", "Okt."),
    QT_TRANSLATE_NOOP("dzDateTime", "Nov."),  QT_TRANSLATE_NOOP("dzDateTime", "Dez."),
};

const int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Whole days between two whole-day values.
qint64 DayDiff(TDateTime Later, TDateTime Earlier)
{
    // Rounded rather than cut, so that a difference a hair below a whole number does not lose a
    // day.
    return std::llround(Later - Earlier);
}

// The day cut to the month's length; an invalid month is left for EncodeDate
// to reject.
int CutDay(int Year, int Month, int Day)
{
    // Tested here because DaysOfMonth would raise its own error for such a month.
    if (Month < 1 || Month > 12)
        return Day;
    return std::min(Day, DaysOfMonth(Year, Month));
}

// Read with the XML date-time pattern whatever the user's settings.
const TFormatSettings& XMLFormatSettings()
{
    // Built once, on the first call, and shared by the later ones.
    static const TFormatSettings Settings = [] {
        TFormatSettings s = GermanFormatSettings();
        s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        s.DateSeparator = u'-';
        s.TimeSeparator = u':';
        return s;
    }();
    return Settings;
}

// The Monday that starts week 1 of Year: the Monday of the week that holds
// 1 January when that is a Monday to Thursday, else the Monday after it.
TDateTime WeekOneMonday(int Year)
{
    // With 1 January on a Friday (5) the result is 3 days later, 4 January; on a Thursday (4) it
    // is 3 days earlier, 29 December of the year before.
    const TDateTime jan1 = EncodeDate(Year, 1, 1);
    const int weekday = DayOfTheWeek(jan1);
    return weekday >= 5 ? jan1 + (8 - weekday) : jan1 - (weekday - 1);
}

QString Zero2(int Value)
{
    return IntToStrZero(Value, 2);
}

// The integer before the first blank of a part of a typed time.
int TimePart(const QString& Part)
{
    return StrToIntDef(Part.section(u' ', 0, 0), 0);
}

} // namespace

// --- calendar ------------------------------------------------------------------

bool LeapYear(int Year)
{
    return IsLeapYear(Year);
}

int DaysOfMonth(int Year, int Month)
{
    if (Month < 1 || Month > 12)
        throw ERangeError(Format("Monat %d außerhalb des Bereichs 1..12", Month));
    return MonthDays[Month - 1] + (Month == 2 && LeapYear(Year) ? 1 : 0);
}

int DaysOfYear(int Year)
{
    return LeapYear(Year) ? 366 : 365;
}

// Accepts day numbers somewhat outside the year, which DateOfWeekDay relies on. Day 366 of a
// 365-day year is 1 January of the next, day 0 is 31 December of the year before and day -2 is 29
// December. The carry reaches one year forward and one December back, no further.
TDateTime DayOfYearToDate(int Year, int DayNumber)
{
    int n = DayNumber;
    if (n > DaysOfYear(Year)) {
        n -= DaysOfYear(Year);
        ++Year;
    }
    if (n <= 0)
        return EncodeDate(Year - 1, 12, n + 31);
    int month = 1;
    while (month <= 12 && n > DaysOfMonth(Year, month)) {
        n -= DaysOfMonth(Year, month);
        ++month;
    }
    return EncodeDate(Year, month, n);  // month 13 (a number far past the year) raises
}

int YearOfDate(TDateTime Date) { return YearOf(Date); }
int MonthOfDate(TDateTime Date) { return MonthOf(Date); }
int DayOfDate(TDateTime Date) { return DayOf(Date); }
int HourOfTime(TDateTime DateTime) { return HourOf(DateTime); }
int MinuteOfTime(TDateTime DateTime) { return MinuteOf(DateTime); }
int SecondOfTime(TDateTime DateTime) { return SecondOf(DateTime); }

int WeekdayNumber(TDateTime Date)
{
    return DayOfTheWeek(Date);
}

QString WeekdayAbbreviation(TDateTime Date)
{
    return QCoreApplication::translate("dzDateTime", WeekdayTexts[WeekdayNumber(Date) - 1]);
}

QString MonthAbbreviation(int Month)
{
    // Unlike DaysOfMonth, an invalid month gives an empty text here and no exception.
    if (Month < 1 || Month > 12)
        return {};
    return QCoreApplication::translate("dzDateTime", MonthTexts[Month - 1]);
}

// Both end dates count, and their times of day are ignored. Each full week adds 2, and only the
// remaining 0 to 6 days are looked at one by one: Friday to the Monday ten days later is 11 days,
// so 2 for the week plus 2 from Friday to Monday makes 4.
int CountWeekendDays(TDateTime FromDate, TDateTime ToDate)
{
    const TDateTime from = DateOf(FromDate);
    const qint64 days = DayDiff(DateOf(ToDate), from) + 1;
    if (days <= 0)
        return 0;
    qint64 count = days / 7 * 2;
    for (qint64 i = days / 7 * 7; i < days; ++i)
        if (DayOfTheWeek(from + double(i)) >= 6)
            ++count;
    return int(count);
}

TDateTime SubtractMonths(int Months, TDateTime Date)
{
    int year, month, day;
    DecodeDate(Date, year, month, day);
    month -= Months;
    // Borrows years until the month is valid: January minus 11 gives -10, which becomes February
    // of the year before. The day is then cut, so 31 January ends on 28 or 29 February. The time
    // of day is dropped.
    while (month <= 0) {
        month += 12;
        --year;
    }
    return EncodeDate(year, month, CutDay(year, month, day));
}

// The ends belong to the periods, so two that merely touch overlap. Testing the start of each
// against the other also finds a period that lies wholly inside the other.
bool PeriodsOverlap(TDateTime Start1, TDateTime End1, TDateTime Start2, TDateTime End2)
{
    // An end of 0 is no point in time but an open end.
    auto within = [](TDateTime Value, TDateTime Start, TDateTime End) {
        return Value >= Start && (End == 0 || Value <= End);
    };
    return within(Start2, Start1, End1) || (End2 != 0 && within(End2, Start1, End1))
        || within(Start1, Start2, End2) || (End1 != 0 && within(End1, Start2, End2));
}

// --- ISO weeks -----------------------------------------------------------------

TDateTime FirstMondayOfWeekYear(TDateTime Date)
{
    const TDateTime day = DateOf(Date);
    const int year = YearOf(day);
    // The last days of December may already lie in week 1 of the next year,
    // the first days of January still in the last week of the year before.
    const TDateTime next = WeekOneMonday(year + 1);
    if (day >= next)
        return next;
    const TDateTime monday = WeekOneMonday(year);
    return day >= monday ? monday : WeekOneMonday(year - 1);
}

int WeekOfDate(TDateTime Date)
{
    // Whole days, so that the time of day never moves a date into the next week.
    const TDateTime day = DateOf(Date);
    // 1 January 2027 is a Friday and belongs to the week year that began on 29 December 2025; 368
    // days / 7 is 52, so it is week 53.
    return int(DayDiff(day, FirstMondayOfWeekYear(day)) / 7 + 1);
}

quint16 WeekNumber(TDateTime Date)
{
    return quint16(WeekOfDate(Date));
}

int WeeksOfYear(int Year)
{
    // 31 December lies in week 52, in week 53 or already in week 1 of the next year; the last case
    // also means 52 weeks.
    return WeekOfDate(EncodeDate(Year, 12, 31)) == 53 ? 53 : 52;
}

TDateTime DateOfWeekDay(int Year, int Week, int Day)
{
    const int jan1Weekday = DayOfTheWeek(EncodeDate(Year, 1, 1));
    // Week 1 holds 1 January when that is a Monday to Thursday, so one week less is added. The
    // test for 53 weeks covers Thursday, as a year that begins on one always has 53. For Monday of
    // week 1 of 2026 (1 January a Thursday) the day number is 1 + 0 - 3 = -2, which is 29 December
    // 2025.
    if (jan1Weekday < 4 || WeeksOfYear(Year) == 53)
        --Week;
    return DayOfYearToDate(Year, Day + 7 * Week - (jan1Weekday - 1));
}

TDateTime MondayOfWeek(TDateTime Date)
{
    return DateOf(Date) - (WeekdayNumber(Date) - 1);
}

// --- times and zones -------------------------------------------------------------

TDateTime AddMinutes(int Minutes, TDateTime DateTime)
{
    // The division must be done in floating point; between integers it would drop every part of a
    // day. 90 minutes add 0.0625.
    return DateTime + Minutes / double(MinsPerDay);
}

TDateTime AddSeconds(int Seconds, TDateTime DateTime)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(DateTime, year, month, day, hour, minute, second, msec);
    // Seconds since midnight. Whole numbers keep the sum exact, and the milliseconds pass through
    // untouched. 23:59:50 plus 15 gives 86405, which is 24 hours and 5 seconds, so 00:00:05 on the
    // next day. Going back is possible only as far as midnight of the same day.
    const qint64 total = qint64(hour) * 3600 + minute * 60 + second + Seconds;
    if (total < 0)
        throw ERangeError(Format("AddSeconds(%d): vor Tagesbeginn", Seconds));
    const qint64 hours = total / 3600;
    const TDateTime newDay = EncodeDate(year, month, day) + double(hours / 24);
    DecodeDate(newDay, year, month, day);
    return EncodeDateTime(year, month, day, int(hours % 24), int(total % 3600 / 60),
                          int(total % 60), msec);
}

// Cuts to the whole minute: seconds and milliseconds both become 0.
TDateTime TruncSeconds(TDateTime DateTime)
{
    if (DateTime == 0)
        return 0;   // no time at all (a running stamp's end): often, and it stays 0
    if (DateTime > 0) {
        // The same instant as the recoding below, from one split of the value
        // (a long list cuts three times of every stamp).
        const qint64 MSecs = DateTimeToMilliseconds(DateTime);
        return MillisecondsToDateTime(MSecs - MSecs % 60000);
    }
    int hour, minute, second, msec;
    DecodeTime(DateTime, hour, minute, second, msec);
    return RecodeTime(DateTime, hour, minute, 0, 0);
}

TDateTime MinutesToTime(int Minutes)
{
    // Minutes up to 1439 fit into one day; from 1440 on, EncodeTime would be given an hour of 24
    // or more.
    if (Minutes <= 0)
        return 0;
    return EncodeTime(Minutes / 60, Minutes % 60, 0, 0);
}

int TimeToMinutes(TDateTime Time)
{
    if (Time <= 0)
        return 0;
    // Whole days and seconds are left out: 1.5 gives 720.
    return HourOf(Time) * 60 + MinuteOf(Time);
}

TDateTime LocalToUTC(TDateTime DateTime)
{
    // 0 stands for no time and must stay 0 instead of being shifted by the zone offset.
    if (DateTime <= 0)
        return 0;
    return TTimeZone::Local().ToUniversalTime(DateTime);
}

TDateTime UTCToLocal(TDateTime DateTime)
{
    if (DateTime <= 0)
        return 0;
    return TTimeZone::Local().ToLocalTime(DateTime);
}

TDateTime NowUTC()
{
    return LocalToUTC(Now());
}

// --- texts -------------------------------------------------------------------------

QString DateTimeToXMLText(int OffsetHours, TDateTime DateTime)
{
    // The separators are quoted: the text is the same whatever the settings.
    const QString zone = (OffsetHours < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + IntToStrZero(std::abs(qint64(OffsetHours)), 2) + QStringLiteral(":00");
    // The zone text goes inside the last quoted part, so its sign and colon are not read as format
    // characters. DateTime itself is not shifted; the offset is only appended, as in
    // 2024-05-01T08:30:00+02:00.
    return FormatDateTime(QStringLiteral("yyyy\"-\"mm\"-\"dd\"T\"hh\":\"nn\":\"ss\"") + zone
                              + QStringLiteral("\""),
                          DateTime);
}

TDateTime XMLTextToDateTime(const QString& Text, int& OffsetHours)
{
    const TFormatSettings& settings = XMLFormatSettings();
    const TDateTime date = StrToDate(Copy(Text, 1, 10), settings);
    const TDateTime time = StrToTime(Copy(Text, 12, 8), settings);
    // The two hour digits are read as a time of day. The offset is handed back separately and not
    // applied to the result.
    OffsetHours = HourOf(StrToTime(Copy(Text, 21, 2) + QStringLiteral(":00"), settings));
    if (Copy(Text, 20, 1) == QLatin1String("-"))
        OffsetHours = -OffsetHours;
    return date + time;
}

TDateTime ISOTextToDateTime(const QString& Text)
{
    QString s = Text;
    // Without dashes and colons the extended and the basic form have the same positions: in
    // 20240501T083015.250 the time starts at 10 and the milliseconds at 17. Under 15 characters
    // only the date is used. Date parts must be numbers, while an unreadable time part counts as
    // 0.
    s.remove(u'-');
    s.remove(u':');
    if (s.length() < 8)
        return 0;
    const int year = StrToInt(Copy(s, 1, 4));
    const int month = StrToInt(Copy(s, 5, 2));
    const int day = StrToInt(Copy(s, 7, 2));
    if (s.length() < 15)
        return EncodeDate(year, month, day);
    return EncodeDateTime(year, month, day, StrToIntDef(Copy(s, 10, 2), 0),
                          StrToIntDef(Copy(s, 12, 2), 0), StrToIntDef(Copy(s, 14, 2), 0),
                          StrToIntDef(Copy(s, 17, 3), 0));
}

TDateTime ParseDateTimeDMY(const QString& Text)
{
    if (Text.length() < 10)
        return 0;
    // The separators at positions 3 and 6 are skipped unread, so any character may stand there.
    const int day = StrToInt(Copy(Text, 1, 2));
    const int month = StrToInt(Copy(Text, 4, 2));
    const int year = StrToInt(Copy(Text, 7, 4));
    if (Text.length() < 16)
        return EncodeDate(year, month, day);
    return EncodeDateTime(year, month, day, StrToIntDef(Copy(Text, 12, 2), 0),
                          StrToIntDef(Copy(Text, 15, 2), 0), 0, 0);
}

QString DurationToText(TDateTime Duration)
{
    int hour, minute, second, msec;
    DecodeTime(Duration, hour, minute, second, msec);
    // Shows the two largest units: 1.25 gives "01d 06h", half a day "12h:00m".
    if (Duration >= 1)
        return IntToStrZero(qint64(std::trunc(Duration)), 2) + QStringLiteral("d ") + Zero2(hour)
            + QStringLiteral("h");
    if (hour == 0)
        return Zero2(minute) + QStringLiteral("m:") + Zero2(second) + QStringLiteral("s");
    return Zero2(hour) + QStringLiteral("h:") + Zero2(minute) + QStringLiteral("m");
}

// Fills in what a typed date lacks: "15" takes the current month and year, "31.2" (with "." as
// separator) the current year and the last day of February. Months above 12 become 12.
QString CompleteDateInput(const QString& Text, bool Century1900)
{
    const QString text = Copy(Text, 1, 10);
    const QChar sep = FormatSettings.DateSeparator;
    const int d = StrToIntDef(TokenAt(text, 1, sep), 0);
    int m = std::min(StrToIntDef(TokenAt(text, 2, sep), 0), 12);
    const int y = StrToIntDef(TokenAt(text, 3, sep), 0);

    int thisYear, thisMonth, thisDay;
    const TDateTime today = Date();
    DecodeDate(today, thisYear, thisMonth, thisDay);

    TDateTime result;
    if (d > 0 && m == 0)
        result = EncodeDate(thisYear, thisMonth, CutDay(thisYear, thisMonth, d));
    else if (d > 0 && m > 0 && y == 0)
        result = EncodeDate(thisYear, m, CutDay(thisYear, m, d));
    else if (y <= 0 || y >= 1000) {
        // A year of four digits is taken as complete and the text returned as typed. Today is used
        // only when no part gives a number.
        if (d != 0 || m != 0 || y != 0)
            return text;
        result = today;
    } else {
        // With Century1900, 26 becomes 1926 and 25 becomes 2025; without it, both fall in the
        // 2000s.
        const int year = Century1900 && y > 25 ? 1900 + y : 2000 + y;
        result = EncodeDate(year, m, CutDay(year, m, d));
    }
    return DateToStr(result);
}

QString CompleteTimeInput(const QString& Text)
{
    QString text = Text;
    const QString am = FormatSettings.TimeAMString;
    const QString pm = FormatSettings.TimePMString;
    const bool withAmPm = !am.isEmpty();
    const QString pattern = withAmPm ? QStringLiteral("hh:nn AM/PM") : QStringLiteral("hh:nn");
    if (withAmPm) {
        const QString blank = QStringLiteral(" ");
        // Puts a blank before the mark, since TimePart reads only up to a blank: "9pm" would
        // otherwise give 0.
        if (!text.contains(blank + am, Qt::CaseInsensitive))
            text = ReplaceAllNoCase(text, am, blank + am);
        if (!pm.isEmpty() && !text.contains(blank + pm, Qt::CaseInsensitive))
            text = ReplaceAllNoCase(text, pm, blank + pm);
    }
    text = Copy(text, 1, pattern.length());

    const QChar sep = FormatSettings.TimeSeparator;
    // Each part is read up to a blank, so that "9 PM" is nine o'clock.
    int hour = std::min(TimePart(TokenAt(text, 1, sep)), 23);
    const int minute = std::min(TimePart(TokenAt(text, 2, sep)), 59);
    const int second = std::min(TimePart(TokenAt(text, 3, sep)), 59);
    // 12 PM stays 12, and 9 PM becomes 21.
    if (withAmPm && !pm.isEmpty() && text.toUpper().contains(pm.toUpper()) && hour < 12)
        hour += 12;
    return FormatDateTime(pattern, EncodeTime(hour, minute, second, 0));
}

QString CompleteDateTimeInput(const QString& Text)
{
    // The date must fill the first 10 characters, since the time is taken from position 12.
    return CompleteDateInput(Text, false) + QStringLiteral(" ") + CompleteTimeInput(Copy(Text, 12, 8));
}

} // namespace kl
