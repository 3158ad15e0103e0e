/*
 * Turns calendar dates and clock times into day-count doubles and back, and builds date
 * arithmetic, comparison, Qt conversion and time-zone shifts on that. Split rounds a value to a
 * whole day and the milliseconds of that day, and Combine joins the two again. Fixed-length steps
 * and differences go through one linear millisecond count, because the doubles do not rise
 * steadily with time below zero. The clock override and the chosen local zone are shared by all
 * threads, each behind its own mutex.
 */
#include "rtl/DateUtils.h"

#include "rtl/SysUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kl {

namespace {

constexpr qint64 JulianDayOfZero = 2415019;  // 1899-12-30
constexpr qint64 UnixEpochDay = 25569;       // 1970-01-01
constexpr qint64 MSecsPerDay64 = MSecsPerDay;

// Days since 1899-12-30 of a proleptic Gregorian date and back
// (the civil-calendar algorithms of H. Hinnant).
qint64 DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so the leap day comes last and shifts no other month. For
    // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 is 0, and the final 25569 makes it the day number.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, which keeps yoe
    // within 0..399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(qint64 z, int& y, int& m, int& d)
{
    // Moves the origin to 0000-03-01, where a 400-year era starts. Day 0 becomes 693899, then era
    // 4, doe 109511, yoe 299, doy 304 and mp 9, which is 1899-12-30.
    z += 719468 - 25569;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they get the next calendar year.
    y = int(yoe + era * 400 + (m <= 2));
}

// The whole day (truncated towards zero, as Delphi) and the milliseconds of
// the time of day, rounded to the millisecond.
void Split(TDateTime v, qint64& day, int& msOfDay)
{
    // NaN and infinities have no usable llround result; they become midnight of day 0.
    if (!std::isfinite(v)) {
        day = 0;
        msOfDay = 0;
        return;
    }
    // The total is rounded before it is divided, so a time just short of midnight carries into the
    // next day: 1.9999999999 gives day 2 and 0 ms, and msOfDay stays below 86400000.
    const qint64 t = std::llround(v * MSecsPerDay64);
    day = t / MSecsPerDay64;
    // The remainder takes the sign of t. For -1.25, t is -108000000, giving day -1 and 21600000
    // ms, or 06:00. Values between -1 and 0 fall on day 0, so -0.25 and 0.25 are the same moment.
    msOfDay = int(std::llabs(t % MSecsPerDay64));
}

// Undoes Split. Below day 0 the time must be subtracted: day -1 with 21600000 ms is -1.25, while
// adding would give -0.75, which Split reads as 18:00 on day 0.
TDateTime Combine(qint64 day, int msOfDay)
{
    const double t = double(msOfDay) / MSecsPerDay;
    return day >= 0 ? double(day) + t : double(day) - t;
}

[[noreturn]] void InvalidArgument()
{
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
}

std::mutex NowMutex;
TNowFunc NowOverride;

} // namespace

// ------------------------------------------------------------------ encoding

bool IsLeapYear(int Year)
{
    return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0));
}

int DaysInAMonth(int Year, int Month)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An impossible month gives 0 days rather than an index outside the table.
    if (Month < 1 || Month > 12)
        return 0;
    return Days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}

bool IsValidDate(int Year, int Month, int Day)
{
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1
        && Day <= DaysInAMonth(Year, Month);
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date)
{
    // On failure Date keeps the value it had; the other TryEncode functions leave their result
    // alone in the same way.
    if (!IsValidDate(Year, Month, Day))
        return false;
    Date = double(DaysFromCivil(Year, Month, Day));
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time)
{
    // Hour 24 and second 60 are refused, so an encoded time is always below one whole day.
    if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= MinsPerHour || Sec < 0
        || Sec >= SecsPerMin || MSec < 0 || MSec >= MSecsPerSec)
        return false;
    Time = double(((qint64(Hour) * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec)
         / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec,
                       TDateTime& Value)
{
    TDateTime d, t;
    if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Min, Sec, MSec, t))
        return false;
    // Same sign rule as Combine: 1899-12-29 06:00 is d = -1 and t = 0.25, stored as -1.25.
    Value = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime r;
    if (!TryEncodeDate(Year, Month, Day, r))
        InvalidArgument();
    return r;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime r;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, r))
        InvalidArgument();
    return r;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec)
{
    TDateTime r;
    if (!TryEncodeDateTime(Year, Month, Day, Hour, Min, Sec, MSec, r))
        InvalidArgument();
    return r;
}

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day)
{
    qint64 day;
    int ms;
    Split(Date, day, ms);
    CivilFromDays(day, Year, Month, Day);
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec)
{
    qint64 day;
    int ms;
    Split(Time, day, ms);
    // Units are peeled off from the smallest up. 45296789 ms leaves 789 ms, then 45296 s leaves 56
    // s, then 754 min leaves 34 min and 12 hours.
    MSec = ms % MSecsPerSec;
    ms /= MSecsPerSec;
    Sec = ms % SecsPerMin;
    ms /= SecsPerMin;
    Min = ms % MinsPerHour;
    Hour = ms / MinsPerHour;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec)
{
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Min, Sec, MSec);
}

// --------------------------------------------------------------------- clock

void SetNowOverride(TNowFunc Func)
{
    std::lock_guard<std::mutex> lock(NowMutex);
    NowOverride = std::move(Func);
}

TDateTime Now()
{
    // The function is copied under the lock but called after it is released, so an override may
    // itself call Now() or SetNowOverride() without deadlock.
    TNowFunc func;
    {
        std::lock_guard<std::mutex> lock(NowMutex);
        func = NowOverride;
    }
    if (func)
        return func();
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Date() and Time() each read the clock, so a pair of calls can fall on either side of midnight.
// Call Now() once and split it when both parts must belong together.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
int CurrentYear() { return YearOf(Now()); }

// --------------------------------------------------------------------- parts

TDateTime DateOf(TDateTime Value)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    return double(day);
}

TDateTime TimeOf(TDateTime Value)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    // The result is never negative, even for dates before day 0: TimeOf(-1.25) is 0.25.
    return double(ms) / MSecsPerDay;
}

int YearOf(TDateTime Value) { int y, m, d; DecodeDate(Value, y, m, d); return y; }
int MonthOf(TDateTime Value) { int y, m, d; DecodeDate(Value, y, m, d); return m; }
int DayOf(TDateTime Value) { int y, m, d; DecodeDate(Value, y, m, d); return d; }
int HourOf(TDateTime Value) { int h, n, s, z; DecodeTime(Value, h, n, s, z); return h; }
int MinuteOf(TDateTime Value) { int h, n, s, z; DecodeTime(Value, h, n, s, z); return n; }
int SecondOf(TDateTime Value) { int h, n, s, z; DecodeTime(Value, h, n, s, z); return s; }
int MilliSecondOf(TDateTime Value) { int h, n, s, z; DecodeTime(Value, h, n, s, z); return z; }

int DayOfTheWeek(TDateTime Value)
{
    // Adding 7 after the first remainder keeps days before zero in range: day -6 gives -1, then 6,
    // which is Sunday.
    qint64 day;
    int ms;
    Split(Value, day, ms);
    // 1899-12-30 was a Saturday (6).
    const qint64 r = ((day + 5) % 7 + 7) % 7;  // 0 = Monday
    return int(r) + 1;
}

int DayOfWeek(TDateTime Value)
{
    return DayOfTheWeek(Value) % 7 + 1;
}

int DaysInMonth(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return DaysInAMonth(y, m);
}

// -------------------------------------------------------------- millisecond scale

qint64 DateTimeToMilliseconds(TDateTime Value)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    // Here the time is added whatever the sign of the day, so the count rises steadily with time:
    // -1.25 becomes -86400000 + 21600000 = -64800000.
    return day * MSecsPerDay64 + ms;
}

TDateTime MillisecondsToDateTime(qint64 MSecs)
{
    qint64 day = MSecs / MSecsPerDay64;
    qint64 rem = MSecs % MSecsPerDay64;
    // Division truncates towards zero, so a negative remainder borrows a day. -64800000 gives day
    // 0 and that remainder, then day -1 and 21600000 ms, which Combine turns back into -1.25.
    if (rem < 0) {
        rem += MSecsPerDay64;
        --day;
    }
    return Combine(day, int(rem));
}

TDateTime IncMilliSecond(TDateTime Value, qint64 Number)
{
    return MillisecondsToDateTime(DateTimeToMilliseconds(Value) + Number);
}
TDateTime IncSecond(TDateTime Value, qint64 Number) { return IncMilliSecond(Value, Number * MSecsPerSec); }
TDateTime IncMinute(TDateTime Value, qint64 Number) { return IncMilliSecond(Value, Number * 60000); }
TDateTime IncHour(TDateTime Value, qint64 Number) { return IncMilliSecond(Value, Number * 3600000); }
TDateTime IncDay(TDateTime Value, int Number) { return IncMilliSecond(Value, qint64(Number) * MSecsPerDay64); }
TDateTime IncWeek(TDateTime Value, int Number) { return IncDay(Value, Number * 7); }

TDateTime IncMonth(TDateTime Value, int Number)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    int y, m, d;
    CivilFromDays(day, y, m, d);
    // Months are counted from year 0 with January as 0. 2023-01-31 plus one month is 24277, which
    // splits into year 2023 and month 2. The subtraction of 11 on the next line rounds negative
    // counts down, so m stays within 1..12.
    qint64 months = qint64(y) * 12 + (m - 1) + Number;
    y = int(months >= 0 ? months / 12 : (months - 11) / 12);
    m = int(months - qint64(y) * 12) + 1;
    // The day is cut to the length of the target month, so 31 January goes to 28 or 29 February.
    // The cut is not undone later: two steps of one month can end on 28 March where one step of
    // two months gives 31 March.
    d = qMin(d, DaysInAMonth(y, m));
    if (y < 1 || y > 9999)
        InvalidArgument();
    return Combine(DaysFromCivil(y, m, d), ms);
}

TDateTime IncYear(TDateTime Value, int Number)
{
    // Goes by months, so 29 February moves to 28 February when the target year is not a leap year.
    return IncMonth(Value, Number * 12);
}

TDateTime StartOfTheDay(TDateTime Value) { return DateOf(Value); }

TDateTime EndOfTheDay(TDateTime Value)
{
    return RecodeTime(Value, 23, 59, 59, 999);
}

TDateTime StartOfTheMonth(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return EncodeDateTime(y, m, DaysInAMonth(y, m), 23, 59, 59, 999);
}

TDateTime StartOfTheYear(TDateTime Value) { return EncodeDate(YearOf(Value), 1, 1); }
TDateTime EndOfTheYear(TDateTime Value) { return EncodeDateTime(YearOf(Value), 12, 31, 23, 59, 59, 999); }

qint64 MilliSecondsBetween(TDateTime Now, TDateTime Then)
{
    // Subtracting the doubles would be wrong across zero: -1.25 and 0.25 differ by 1.5, yet both
    // are at 06:00 and one day apart, which the linear count gives as 86400000 ms.
    return std::llabs(DateTimeToMilliseconds(Now) - DateTimeToMilliseconds(Then));
}
qint64 SecondsBetween(TDateTime Now, TDateTime Then) { return MilliSecondsBetween(Now, Then) / MSecsPerSec; }
qint64 MinutesBetween(TDateTime Now, TDateTime Then) { return MilliSecondsBetween(Now, Then) / 60000; }
qint64 HoursBetween(TDateTime Now, TDateTime Then) { return MilliSecondsBetween(Now, Then) / 3600000; }
int DaysBetween(TDateTime Now, TDateTime Then) { return int(MilliSecondsBetween(Now, Then) / MSecsPerDay64); }

int CompareDateTime(TDateTime A, TDateTime B)
{
    // The raw doubles sort backwards within a day before zero: -1.75 is 18:00 and later than
    // -1.25, which is 06:00.
    const qint64 a = DateTimeToMilliseconds(A), b = DateTimeToMilliseconds(B);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool SameDateTime(TDateTime A, TDateTime B) { return CompareDateTime(A, B) == 0; }

int CompareDate(TDateTime A, TDateTime B)
{
    const double a = DateOf(A), b = DateOf(B);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool SameDate(TDateTime A, TDateTime B) { return CompareDate(A, B) == 0; }

TDateTime RecodeDate(TDateTime Value, int Year, int Month, int Day)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    if (!IsValidDate(Year, Month, Day))
        InvalidArgument();
    // The time of day is kept as milliseconds and joined afresh, so its sign is right even when
    // the new date lies on the other side of day 0.
    return Combine(DaysFromCivil(Year, Month, Day), ms);
}

TDateTime RecodeTime(TDateTime Value, int Hour, int Min, int Sec, int MSec)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    TDateTime t;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t))
        InvalidArgument();
    // Rounding recovers the whole milliseconds; truncation could lose one when the stored fraction
    // lies just below the exact value.
    return Combine(day, int(std::llround(t * MSecsPerDay64)));
}

// ------------------------------------------------------------------- bridges

QDateTime DateTimeToQDateTime(TDateTime Value)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    return QDateTime(QDate::fromJulianDay(day + JulianDayOfZero),
                     QTime::fromMSecsSinceStartOfDay(ms), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& Value)
{
    // A local time in the hour skipped in spring is invalid for Qt, yet it
    // keeps its date and time: read them, so that no value is lost.
    if (Value.timeSpec() == Qt::LocalTime && Value.date().isValid() && Value.time().isValid())
        return Combine(Value.date().toJulianDay() - JulianDayOfZero, Value.time().msecsSinceStartOfDay());
    // An invalid input gives 0, which is also midnight of 1899-12-30, so callers who must tell
    // them apart have to check first.
    if (!Value.isValid())
        return 0;
    const QDateTime local = Value.toLocalTime();
    return Combine(local.date().toJulianDay() - JulianDayOfZero, local.time().msecsSinceStartOfDay());
}

QDate DateTimeToQDate(TDateTime Value)
{
    qint64 day;
    int ms;
    Split(Value, day, ms);
    return QDate::fromJulianDay(day + JulianDayOfZero);
}

TDateTime QDateToDateTime(const QDate& Value)
{
    if (!Value.isValid())
        return 0;
    return double(Value.toJulianDay() - JulianDayOfZero);
}

// ----------------------------------------------------------------- time zone

namespace {

std::mutex ZoneMutex;
QByteArray LocalZoneId;  // empty: the system zone

// Shifts the linear count, which starts at 1899-12-30, to milliseconds since 1970-01-01 as Qt
// expects.
qint64 ToUnixMs(qint64 ms) { return ms - UnixEpochDay * MSecsPerDay64; }

} // namespace

TTimeZone::TTimeZone() : FZone(new QTimeZone(QTimeZone::systemTimeZone())) {}

TTimeZone::TTimeZone(const QByteArray& IanaId) : FZone(new QTimeZone(IanaId)) {}

TTimeZone::~TTimeZone() { delete FZone; }

// Each object owns its own QTimeZone; sharing the pointer would make two destructors delete it.
TTimeZone::TTimeZone(const TTimeZone& Other) : FZone(new QTimeZone(*Other.FZone)) {}

TTimeZone& TTimeZone::operator=(const TTimeZone& Other)
{
    if (this != &Other)
        *FZone = *Other.FZone;
    return *this;
}

const TTimeZone& TTimeZone::Local()
{
    static TTimeZone* zone = nullptr;
    static QByteArray zoneId;
    // The lock covers the chosen id and both statics, so two threads cannot build the zone at
    // once.
    std::lock_guard<std::mutex> lock(ZoneMutex);
    if (!zone || zoneId != LocalZoneId) {
        // The previous object stays alive: callers may still hold a reference.
        zone = LocalZoneId.isEmpty() ? new TTimeZone() : new TTimeZone(LocalZoneId);
        zoneId = LocalZoneId;
    }
    return *zone;
}

void TTimeZone::SetLocalZoneId(const QByteArray& IanaId)
{
    std::lock_guard<std::mutex> lock(ZoneMutex);
    // Only the id is stored. The next Local() call builds the new zone, while references obtained
    // earlier keep the old one.
    LocalZoneId = IanaId;
}

qint64 TTimeZone::UtcOffsetSeconds(TDateTime Local) const
{
    const qint64 local = DateTimeToMilliseconds(Local);
    const qint64 utc = DateTimeToMilliseconds(ToUniversalTime(Local));
    // Positive east of Greenwich. The instant comes from ToUniversalTime, so repeated and skipped
    // hours are settled by the same rules.
    return (local - utc) / MSecsPerSec;
}

TDateTime TTimeZone::ToUniversalTime(TDateTime Local) const
{
    const qint64 local = DateTimeToMilliseconds(Local);
    auto offsetAt = [this](qint64 utcMs) {
        return qint64(FZone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ToUnixMs(utcMs), Qt::UTC)))
             * MSecsPerSec;
    };
    // Offsets in force a day before and a day after; zones change at most once in between.
    const qint64 before = offsetAt(local - MSecsPerDay64);
    // The probes treat local time as if it were UTC. Offsets are shorter than a day, so one day
    // either way is enough to lie on both sides of the true instant.
    const qint64 after = offsetAt(local + MSecsPerDay64);
    const qint64 u1 = local - before, u2 = local - after;
    // A candidate holds only if the zone really has the assumed offset at that instant. Away from
    // a change both candidates are equal and the first is taken.
    const bool ok1 = offsetAt(u1) == before;
    const bool ok2 = offsetAt(u2) == after;
    qint64 utc;
    // Take a zone going from +2 to +1 at 01:00 UTC. Local 02:30 fits both 00:30 UTC in summer time
    // and 01:30 UTC in standard time; the second is chosen.
    if (ok1 && ok2 && u1 != u2) {
        // Ambiguous: take standard time.
        const bool dst1 = FZone->isDaylightTime(QDateTime::fromMSecsSinceEpoch(ToUnixMs(u1), Qt::UTC));
        utc = dst1 ? u2 : u1;
    } else if (ok1) {
        utc = u1;
    } else if (ok2) {
        utc = u2;
    } else {
        // Going from +1 to +2 at 01:00 UTC, local 02:30 gives 01:30 and 00:30 UTC, and neither has
        // its assumed offset. The result is 01:30 UTC, which ToLocalTime shows as 03:30.
        utc = u1;  // in the gap: the offset before the change
    }
    return MillisecondsToDateTime(utc);
}

TDateTime TTimeZone::ToLocalTime(TDateTime Utc) const
{
    // An instant has just one offset, so a single lookup is enough. The way back is not always
    // exact: the summer-time pass of a repeated hour returns from ToUniversalTime one hour later.
    const qint64 utc = DateTimeToMilliseconds(Utc);
    const qint64 offset =
        qint64(FZone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ToUnixMs(utc), Qt::UTC))) * MSecsPerSec;
    return MillisecondsToDateTime(utc + offset);
}

void PinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    // Makes the C library take up the new TZ value now rather than at a later conversion.
    tzset();
}

} // namespace kl
