/*
 * Checks the conversion between local time and UTC, and the bridges to QDateTime and QVariant,
 * around the changes to and from summer time. Tests that depend on the local zone run under a
 * fixture that points TZ at Europe/Berlin and restores it afterwards; the others name their zones
 * or save TZ themselves. TZ belongs to the whole process, so these tests must not run in parallel
 * threads, and each change of it needs a tzset() before the C library is sure to notice.
 */
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

using namespace kl;

namespace {

// Runs the test in Europe/Berlin and restores the previous zone afterwards.
class BerlinZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv gives an empty value both for an unset and for an empty variable, so this flag
        // is needed to restore the right one of the two.
        FHadTz = qEnvironmentVariableIsSet("TZ");
        FOldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override
    {
        if (FHadTz)
            qputenv("TZ", FOldTz);
        else
            qunsetenv("TZ");
        tzset();
        // An empty id drops a zone that the test has set by name, so the local zone follows the
        // system again. This comes after TZ is restored.
        TTimeZone::SetLocalZoneId(QByteArray());
    }

private:
    bool FHadTz = false;
    QByteArray FOldTz;
};

TDateTime DT(int y, int m, int d, int h, int n) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

} // namespace

TEST_F(BerlinZone, SystemZoneFollowsTz)
{
    const TTimeZone zone;  // made after TZ was set
    EXPECT_EQ(zone.UtcOffsetSeconds(DT(2024, 1, 15, 12, 0)), 3600);
    EXPECT_EQ(zone.UtcOffsetSeconds(DT(2024, 7, 15, 12, 0)), 7200);
    TTimeZone::SetLocalZoneId(QByteArray());
    EXPECT_EQ(TTimeZone::Local().UtcOffsetSeconds(DT(2024, 7, 15, 12, 0)), 7200);
}

TEST_F(BerlinZone, ConversionsAcrossDaylightSavingChanges)
{
    TTimeZone::SetLocalZoneId("Europe/Berlin");
    const TTimeZone& zone = TTimeZone::Local();
    struct Case { TDateTime local, utc; const char* what; };
    // Clocks change at 01:00 UTC on both days. In spring 03:30 is already summer time, two hours
    // ahead, giving 01:30 UTC; in autumn 01:30 is still summer time and falls on the day before in
    // UTC.
    const Case cases[] = {
        {DT(2024, 3, 31, 1, 30), DT(2024, 3, 31, 0, 30), "before the spring change"},
        {DT(2024, 3, 31, 3, 30), DT(2024, 3, 31, 1, 30), "after the spring change"},
        {DT(2024, 10, 27, 1, 30), DT(2024, 10, 26, 23, 30), "before the autumn change"},
        {DT(2024, 10, 27, 3, 30), DT(2024, 10, 27, 2, 30), "after the autumn change"},
        {DT(2024, 12, 31, 23, 30), DT(2024, 12, 31, 22, 30), "over the year, winter"},
        {DT(2024, 8, 1, 0, 30), DT(2024, 7, 31, 22, 30), "over the day, summer"},
    };
    for (const Case& c : cases) {
        // A TDateTime is a floating-point count of days, and adding an offset may round, so the
        // results are not compared with ==.
        EXPECT_TRUE(SameDateTime(zone.ToUniversalTime(c.local), c.utc)) << c.what;
        EXPECT_TRUE(SameDateTime(zone.ToLocalTime(c.utc), c.local)) << c.what;
    }
    // 02:30 on 27 October happens twice: taken as standard time.
    EXPECT_TRUE(SameDateTime(zone.ToUniversalTime(DT(2024, 10, 27, 2, 30)), DT(2024, 10, 27, 1, 30)));
    // Both UTC instants show as 02:30 local.
    EXPECT_TRUE(SameDateTime(zone.ToLocalTime(DT(2024, 10, 27, 0, 30)), DT(2024, 10, 27, 2, 30)));
    // 00:30 UTC plus two hours and 01:30 UTC plus one hour both give 02:30. Only the second
    // survives the way back.
    EXPECT_TRUE(SameDateTime(zone.ToLocalTime(DT(2024, 10, 27, 1, 30)), DT(2024, 10, 27, 2, 30)));
    // 02:30 on 31 March does not exist: the offset before the change applies.
    EXPECT_TRUE(SameDateTime(zone.ToUniversalTime(DT(2024, 3, 31, 2, 30)), DT(2024, 3, 31, 1, 30)));
    // The last minute before the change and the first one after it: the offset must switch exactly
    // between them.
    EXPECT_EQ(zone.UtcOffsetSeconds(DT(2024, 3, 31, 1, 59)), 3600);
    EXPECT_EQ(zone.UtcOffsetSeconds(DT(2024, 3, 31, 3, 0)), 7200);
}

TEST_F(BerlinZone, LocalTimeBridgeAgreesWithTheZone)
{
    const QDateTime q = DateTimeToQDateTime(DT(2024, 7, 15, 12, 0));
    EXPECT_EQ(q.offsetFromUtc(), 7200);
    EXPECT_EQ(q.toUTC().time(), QTime(10, 0));
}

TEST_F(BerlinZone, ValuesInTheSkippedHourSurviveTheBridges)
{
    // A UTC time stamp of 02:30 on 31 March is real, but not as a local time.
    const TDateTime gap = DT(2024, 3, 31, 2, 30);
    // The exact comparison is intended: a bridge that let Qt move the missing hour would return a
    // value one hour off.
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(gap)), gap);
    EXPECT_EQ(VarToDateTime(VarFromDateTime(gap)), gap);
    const TDateTime twice = DT(2024, 10, 27, 2, 30);
    EXPECT_EQ(VarToDateTime(VarFromDateTime(twice)), twice);
}

TEST(TimeZone, OtherZonesAndCopies)
{
    const TTimeZone utc("UTC");
    EXPECT_EQ(utc.UtcOffsetSeconds(DT(2024, 7, 1, 12, 0)), 0);
    const TTimeZone ny("America/New_York");
    // The copy is reassigned below while ny is used again in the last check, so the two may not
    // share a state that assignment changes.
    TTimeZone copy = ny;
    EXPECT_EQ(copy.UtcOffsetSeconds(DT(2024, 1, 15, 12, 0)), -5 * 3600);
    copy = utc;
    EXPECT_EQ(copy.UtcOffsetSeconds(DT(2024, 1, 15, 12, 0)), 0);
    EXPECT_TRUE(SameDateTime(ny.ToUniversalTime(DT(2024, 7, 1, 20, 0)), DT(2024, 7, 2, 0, 0)));
}

TEST(PinLocalTimeZone, NamesTheDefaultZoneFileOnlyWhenTzIsUnset)
{
    // The skip leaves the function at once, so it has to stand before TZ is touched.
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
        GTEST_SKIP() << "no /etc/localtime on this machine";
    const bool HadTz = qEnvironmentVariableIsSet("TZ");
    const QByteArray OldTz = qgetenv("TZ");
    qunsetenv("TZ");
    tzset();
    // Read while TZ is unset and before pinning, as the value to compare with afterwards.
    const QByteArray SystemZone = QTimeZone::systemTimeZoneId();

    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    // Qt and the C library still see the system's own zone.
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), SystemZone);
    const QDateTime Local(QDate(2026, 7, 1), QTime(12, 0));
    EXPECT_EQ(Local.offsetFromUtc(), QTimeZone(SystemZone).offsetFromUtc(Local));

    // A zone chosen by the user must win: with TZ set, the call changes nothing.
    qputenv("TZ", "Europe/Berlin");
    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin"));

    // Reached even after a failed check because the test uses EXPECT throughout; an ASSERT would
    // return early and leave TZ changed for later tests.
    if (HadTz)
        qputenv("TZ", OldTz);
    else
        qunsetenv("TZ");
    tzset();
}
