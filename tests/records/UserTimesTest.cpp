// The users' time overviews: which stamps each view counts, the whole year
// of "< Alle >", one refresh for quick year clicks, a day with only an open
// stamp, and the daily target of the user manager's first user.
#include "RecordsFixture.h"

#include "records/KLUserTimes.h"

#include "ado/DB.h"
#include "report/frxClass.h"
#include "core/KLFuncsConfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

// Checks the time overview against a small, fixed set of stamps: minutes counted, title, user name
// and daily target. SetUp stores the stamps, Stamp adds further ones, and Dialog() delivers an
// overview prepared for User and the year 2026. A test chooses view and month first and then calls
// Refresh, because Data, LastTitle and LastMinutesPerDay describe the latest refresh. The expected
// sums follow from the stamps in SetUp, so a change there alters the figures in several tests.
class UserTimesTest : public RecordsTest {
public:
    // Numbers of two projects that differ in their account mode; the second view leaves out the
    // stamps of Internal.
    QString Billed, Internal;

    void SetUp() override
    {
        RecordsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        Billed = MakeProject({.Name = QStringLiteral("Kunde"), .Accountmode = klamInternalAndExternal});
        Internal = MakeProject({.Name = QStringLiteral("Intern"), .Accountmode = klamNone});
        // Different targets, 8 hours here and 6 for Other, show whose value an overview has taken:
        // 480 or 360 minutes.
        Exec(QStringLiteral("update users set hoursday = 8 where user_nr = ?"), {User});
        Exec(QStringLiteral("update users set hoursday = 6 where user_nr = ?"), {Other});
        Stamp(Billed, User, EncodeDateTime(2026, 6, 1, 8, 0, 0, 0), 120);
        Stamp(Internal, User, EncodeDateTime(2026, 6, 1, 13, 0, 0, 0), 60);
        Stamp(Billed, User, EncodeDateTime(2026, 3, 2, 9, 0, 0, 0), 30);
        Stamp(Billed, Other, EncodeDateTime(2026, 6, 2, 9, 0, 0, 0), 90);
    }
    // A TDateTime counts days, so minutes are divided by 1440: 120 minutes from 8:00 end at 10:00.
    // An open stamp gets NULL as its end, while minutesneeded is stored as passed in either case.
    void Stamp(const QString& Project, const QString& U, TDateTime From, int Minutes, bool Open = false)
    {
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + (Open ? QStringLiteral("NULL") : SQLDateTime(From + Minutes / 1440.0))
                 + QStringLiteral(", ") + SQLDateTime(DateOf(From)) + QStringLiteral(", ?)"),
             {NewGUIDString(), Project, U, Minutes});
    }
    // Moves the data set's cursor and leaves it at the end; an empty result gives 0.
    static int Sum(TDataSet& D)
    {
        int S = 0;
        for (D.First(); !D.Eof(); D.Next())
            S += D.FieldByName(QStringLiteral("minutes"))->AsInteger();
        return S;
    }
    std::unique_ptr<TUserTimesOverview> Dialog()
    {
        auto T = std::make_unique<TUserTimesOverview>(nullptr, TUserTimesOverview::tvUserDialog);
        T->Prepare(User, QStringLiteral("Tea"), QStringLiteral("Tester"), 8, true);
        T->edReportFilterYear->setValue(2026);
        return T;
    }
};

TEST_P(UserTimesTest, TheViewsCountTheirStamps)
{
    auto T = Dialog();
    struct Case { int View; int Month; int Minutes; const char* Title; };
    // User has 120 + 60 minutes in June and 30 in March. All of them make 210, the billed ones in
    // June 120, and the billed ones of the year 120 + 30 = 150. The 90 minutes of Other must not
    // appear in any case.
    const Case Cases[] = {
        {0, 0, 210, "Erfasste Zeiten 2026"},                      // every live stamp of the user, whole year
        {1, 6, 120, "Übersicht Kommt / Geht -  Juni 2026"},        // only billed projects, June
        {1, 0, 150, "Übersicht Kommt / Geht -  2026"},             // "< Alle >": the whole year, no month
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Title);
        T->cbReports->setCurrentIndex(C.View);
        T->cbReportFilterMonth->setCurrentIndex(C.Month);
        T->Refresh();
        ASSERT_TRUE(T->Data);
        EXPECT_EQ(Sum(*T->Data), C.Minutes);
        EXPECT_EQ(T->LastTitle, QString::fromUtf8(C.Title));
        EXPECT_EQ(T->LastUsername, QStringLiteral("Tester, Tea"));
        ASSERT_TRUE(T->Report);
        EXPECT_TRUE(T->Report->Errors.isEmpty()) << T->Report->Errors.join(u'\n').toStdString();
    }
    EXPECT_EQ(T->LastMinutesPerDay, 480);
    EXPECT_EQ(T->cbReportFilterMonth->itemText(0), QStringLiteral("< Alle >"));
}

TEST_P(UserTimesTest, QuickYearClicksGiveOneRefresh)
{
    auto T = Dialog();
    // Drops whatever the preparation has counted, so that only the three steps below matter.
    T->Refreshes = 0;
    T->edReportFilterYear->stepUp();
    T->edReportFilterYear->stepDown();
    T->edReportFilterYear->stepUp();
    EXPECT_TRUE(T->TimerRefreshReport->isActive());
    // Keeps the event loop running so that the timer can fire; the wait has to be longer than the
    // timer's interval.
    QTest::qWait(250);
    EXPECT_EQ(T->Refreshes, 1);
    EXPECT_EQ(T->edReportFilterYear->value(), 2027);
}

TEST_P(UserTimesTest, ADayWithOnlyAnOpenStamp)
{
    Stamp(Billed, User, EncodeDateTime(2026, 6, 10, 7, 30, 0, 0), 0, true);
    auto T = Dialog();
    T->cbReports->setCurrentIndex(1);
    T->cbReportFilterMonth->setCurrentIndex(6);
    T->Refresh();
    ASSERT_TRUE(T->Data);
    // Without this flag the test would pass if the day were missing from the result altogether.
    bool Seen = false;
    for (T->Data->First(); !T->Data->Eof(); T->Data->Next())
        if (DateOf(T->Data->FieldByName(QStringLiteral("itemdate"))->AsDateTime()) == EncodeDate(2026, 6, 10)) {
            Seen = true;
            EXPECT_EQ(T->Data->FieldByName(QStringLiteral("FromTime"))->AsDateTime(), EncodeDateTime(2026, 6, 10, 7, 30, 0, 0));
            EXPECT_TRUE(T->Data->FieldByName(QStringLiteral("TillTime"))->IsNull());
        }
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(T->Report && T->Report->Errors.isEmpty());
}

TEST_P(UserTimesTest, TheUserManagerShowsAllUsersOrTheChosenOne)
{
    UserRights.Clear();
    CurrentUserIsAdmin = true;
    auto T = std::make_unique<TUserTimesOverview>(nullptr, TUserTimesOverview::tvUserManager);
    T->Prepare(QString(), QString(), QString(), 0, false);
    EXPECT_EQ(T->cbReportFilterMonth->count(), 12) << "no \"< Alle >\" here";
    T->edReportFilterYear->setValue(2026);
    T->cbReports->setCurrentIndex(1);
    // With no "< Alle >" entry the months start at index 0, so June is 5 here and 6 in the user
    // dialog.
    T->cbReportFilterMonth->setCurrentIndex(5);   // June
    T->Refresh();
    ASSERT_TRUE(T->Data);
    // The billed June stamps of both users, 120 + 90; the 60 internal minutes are left out.
    EXPECT_EQ(Sum(*T->Data), 210);
    EXPECT_EQ(T->LastUsername, QStringLiteral("Alle Mitarbeiter"));
    // The first user of the result (by last name: Other before Tester) gives the daily target.
    EXPECT_EQ(T->LastMinutesPerDay, 360);
    // Narrows the same overview to one user, so both the sum and the daily target must change with
    // the next refresh.
    T->SetFilterUser(User);
    T->Refresh();
    EXPECT_EQ(Sum(*T->Data), 120);
    EXPECT_EQ(T->LastMinutesPerDay, 480);
    CurrentUserIsAdmin = false;
}

TEST_P(UserTimesTest, AnotherUsersTimesNeedTheRight)
{
    UserRights.Clear();
    auto T = std::make_unique<TUserTimesOverview>(nullptr, TUserTimesOverview::tvUserDialog);
    // The current user is User, without administrator status, and asks for the times of Other. The
    // refusal comes with Refresh, which then leaves Data empty.
    T->Prepare(Other, QStringLiteral("Otto"), QStringLiteral("Other"), 6, false);
    T->Refresh();
    EXPECT_FALSE(T->Data);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Sie haben keine Berechtigung die Zeiten dieses Benutzers zu sehen."));
}

} // namespace

KL_INSTANTIATE_DB_TESTS(UserTimesTest);
