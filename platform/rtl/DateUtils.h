#pragma once
// TDateTime and the calendar routines of the Delphi run-time.
//
// A TDateTime is a double: the whole part counts days since 1899-12-30, the
// fraction is the time of day. Before that day the whole part is negative
// while the fraction still counts forward (-1.25 is 1899-12-29 06:00), as in
// Delphi. The *Between and Inc* routines work on a linear millisecond scale so
// that they are right on both sides of zero.

#include <QtGlobal>

#include <functional>

class QDate;
class QDateTime;
class QTimeZone;

namespace kl {

using TDateTime = double;
using TDate = double;
using TTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
constexpr double OneHour = 1.0 / HoursPerDay;
constexpr double OneMinute = 1.0 / MinsPerDay;
constexpr double OneSecond = 1.0 / SecsPerDay;
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Encoding; the Encode* forms raise EConvertError on an invalid date or time.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec,
                       TDateTime& Value);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec);

// The clock. Tests may replace it; an empty function restores the system clock.
using TNowFunc = std::function<TDateTime()>;
void SetNowOverride(TNowFunc Func);
TDateTime Now();
TDateTime Date();
TDateTime Time();

TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);
int YearOf(TDateTime Value);
int MonthOf(TDateTime Value);
int DayOf(TDateTime Value);
int HourOf(TDateTime Value);
int MinuteOf(TDateTime Value);
int SecondOf(TDateTime Value);
int MilliSecondOf(TDateTime Value);
int DayOfWeek(TDateTime Value);     // Sunday 1 ... Saturday 7
int DayOfTheWeek(TDateTime Value);  // Monday 1 ... Sunday 7
int CurrentYear();

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
int DaysInMonth(TDateTime Value);
bool IsValidDate(int Year, int Month, int Day);

TDateTime IncMilliSecond(TDateTime Value, qint64 Number = 1);
TDateTime IncSecond(TDateTime Value, qint64 Number = 1);
TDateTime IncMinute(TDateTime Value, qint64 Number = 1);
TDateTime IncHour(TDateTime Value, qint64 Number = 1);
TDateTime IncDay(TDateTime Value, int Number = 1);
TDateTime IncWeek(TDateTime Value, int Number = 1);
TDateTime IncMonth(TDateTime Value, int Number = 1);
TDateTime IncYear(TDateTime Value, int Number = 1);

TDateTime StartOfTheDay(TDateTime Value);
TDateTime EndOfTheDay(TDateTime Value);      // 23:59:59.999
TDateTime StartOfTheMonth(TDateTime Value);
TDateTime EndOfTheMonth(TDateTime Value);
TDateTime StartOfTheYear(TDateTime Value);
TDateTime EndOfTheYear(TDateTime Value);

// Whole units between two moments, always >= 0, truncated: 23 hours are 0 days.
qint64 MilliSecondsBetween(TDateTime Now, TDateTime Then);
qint64 SecondsBetween(TDateTime Now, TDateTime Then);
qint64 MinutesBetween(TDateTime Now, TDateTime Then);
qint64 HoursBetween(TDateTime Now, TDateTime Then);
int DaysBetween(TDateTime Now, TDateTime Then);

// -1, 0, 1 after rounding both to the millisecond.
int CompareDateTime(TDateTime A, TDateTime B);
bool SameDateTime(TDateTime A, TDateTime B);
int CompareDate(TDateTime A, TDateTime B);
bool SameDate(TDateTime A, TDateTime B);

TDateTime RecodeDate(TDateTime Value, int Year, int Month, int Day);
TDateTime RecodeTime(TDateTime Value, int Hour, int Min, int Sec, int MSec);

// The millisecond scale (0 = 1899-12-30 00:00) used by the routines above.
qint64 DateTimeToMilliseconds(TDateTime Value);
TDateTime MillisecondsToDateTime(qint64 MSecs);

// Bridges to Qt. TDateTime is local wall-clock time. A value in the hour
// skipped in spring gives a QDateTime that Qt calls invalid but whose date()
// and time() hold the value; QDateTimeToDateTime reads it back unchanged.
QDateTime DateTimeToQDateTime(TDateTime Value);
// A local QDateTime by its date and time; another spec is converted to local time first.
TDateTime QDateTimeToDateTime(const QDateTime& Value);
QDate DateTimeToQDate(TDateTime Value);
TDateTime QDateToDateTime(const QDate& Value);

class TTimeZone {
public:
    // The system zone (TZ, else /etc/localtime), unless tests set another.
    static const TTimeZone& Local();
    // Tests: make Local() use this IANA zone; an empty id returns to the system zone.
    static void SetLocalZoneId(const QByteArray& IanaId);

    // Local wall time to UTC. A local time that occurs twice (autumn) is
    // taken as standard time; one that does not exist (spring) uses the
    // offset in force before the change.
    TDateTime ToUniversalTime(TDateTime Local) const;
    TDateTime ToLocalTime(TDateTime Utc) const;
    qint64 UtcOffsetSeconds(TDateTime Local) const;

    TTimeZone();
    explicit TTimeZone(const QByteArray& IanaId);
    ~TTimeZone();
    TTimeZone(const TTimeZone&);
    TTimeZone& operator=(const TTimeZone&);

private:
    QTimeZone* FZone;  // owned
};

// Lets the C library read the local time zone once for the process. With
// TZ unset, glibc looks at /etc/localtime again at every local-time
// conversion (a stat per date-time read from MariaDB); naming that file in
// TZ reads it once, so a change of the system's zone is seen at the next
// start. Leaves a TZ that is set alone. Call before any thread starts.
void PinLocalTimeZone();

} // namespace kl
