#pragma once
// The product's date routines on top of rtl/DateUtils: calendar arithmetic,
// ISO-8601 weeks, German weekday and month abbreviations, local time and UTC,
// the date texts of files and of the web protocol, short duration texts and
// the completion of partly typed dates and times.
//
// Errors: building a date or time from invalid parts raises EConvertError;
// AddSeconds below the start of the day raises ERangeError.

#include "rtl/DateUtils.h"

#include <QString>
#include <QtGlobal>

namespace kl {

// --- calendar ------------------------------------------------------------------

bool LeapYear(int Year);
// Month is 1..12; any other month raises ERangeError.
int DaysOfMonth(int Year, int Month);
int DaysOfYear(int Year);
// The DayNumber-th day of Year. A number past the end of the year moves into
// the next year (once); 0 is 31 December of the year before, -30 is 1 December.
TDateTime DayOfYearToDate(int Year, int DayNumber);

int YearOfDate(TDateTime Date);
int MonthOfDate(TDateTime Date);
int DayOfDate(TDateTime Date);
int HourOfTime(TDateTime DateTime);
int MinuteOfTime(TDateTime DateTime);
int SecondOfTime(TDateTime DateTime);

// 1 Monday ... 7 Sunday.
int WeekdayNumber(TDateTime Date);
// "Mo." ... "So." (translatable texts).
QString WeekdayAbbreviation(TDateTime Date);
// "Jan." ... "Dez." (translatable texts); empty outside 1..12.
QString MonthAbbreviation(int Month);

// Saturdays and Sundays from the day of FromDate to the day of ToDate, both
// included; 0 when ToDate lies before FromDate.
int CountWeekendDays(TDateTime FromDate, TDateTime ToDate);
// The same day Months months earlier (cut to the month's length), as a whole date.
TDateTime SubtractMonths(int Months, TDateTime Date);
// True when either period touches the other, bounds included; an end of 0
// means the period has no end.
bool PeriodsOverlap(TDateTime Start1, TDateTime End1, TDateTime Start2, TDateTime End2);

// --- ISO weeks -----------------------------------------------------------------

// The Monday that starts week 1 of the week-based year in which Date lies.
TDateTime FirstMondayOfWeekYear(TDateTime Date);
// ISO week number 1..53.
int WeekOfDate(TDateTime Date);
quint16 WeekNumber(TDateTime Date);
// 52 or 53.
int WeeksOfYear(int Year);
// The date of ISO weekday Day (1 Monday ... 7 Sunday) in week Week of Year.
TDateTime DateOfWeekDay(int Year, int Week, int Day);
// The Monday of the ISO week that holds Date, as a whole date.
TDateTime MondayOfWeek(TDateTime Date);

// --- times and zones -------------------------------------------------------------

TDateTime AddMinutes(int Minutes, TDateTime DateTime);
// The time of day plus Seconds, whole days carried into the date; the
// milliseconds stay.
TDateTime AddSeconds(int Seconds, TDateTime DateTime);
// Seconds and milliseconds set to zero.
TDateTime TruncSeconds(TDateTime DateTime);
// 0 for Minutes of 0 or less; 1440 minutes or more raise EConvertError.
TDateTime MinutesToTime(int Minutes);
// Hours * 60 + minutes of the time of day; 0 for a value of 0 or less.
int TimeToMinutes(TDateTime Time);
// By the system's zone rules (daylight saving included); 0 stays 0.
TDateTime LocalToUTC(TDateTime DateTime);
TDateTime UTCToLocal(TDateTime DateTime);
// The current time in UTC; every change time written to the database.
TDateTime NowUTC();

// --- texts -------------------------------------------------------------------------

// yyyy-mm-ddThh:nn:ss followed by the zone, e.g. "2012-01-02T13:05:09+00:00".
// The value is written as it is; the offset is only the label.
QString DateTimeToXMLText(int OffsetHours, TDateTime DateTime);
// The inverse; OffsetHours receives the zone's hours, which are not applied.
TDateTime XMLTextToDateTime(const QString& Text, int& OffsetHours);
// "2011-11-05T12:30:45.123" or "20111105T123045"; 0 for fewer than 8 digits.
TDateTime ISOTextToDateTime(const QString& Text);
// "dd.mm.yyyy hh:nn" read at fixed positions; 0 for a text shorter than 10.
TDateTime ParseDateTimeDMY(const QString& Text);
// "01d 05h", "02h:15m" or "05m:30s".
QString DurationToText(TDateTime Duration);

// The completed text of a partly typed date ("5" -> the 5th of this month),
// time ("9" -> "09:00") or both, in the format settings' short formats.
QString CompleteDateInput(const QString& Text, bool Century1900);
QString CompleteTimeInput(const QString& Text);
QString CompleteDateTimeInput(const QString& Text);

} // namespace kl
