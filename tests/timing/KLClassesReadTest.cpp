// Loading the list and the time sums on a real database.
#include "EngineFixture.h"

#include "base/dzDateTime.h"
#include "core/KLSysConfiguration.h"

using namespace kl;
using namespace kl::test;

namespace {

// Adds a way to put finished stamps straight into the times table, past the engine, so that the
// sums under test meet rows with a chosen start, length and user. The tests write their rows first
// and then call Load, because Load is what turns rows into list items. P looks an item up by its
// key, so it has to be asked again after a reload.
class ReadTest : public EngineTest {
public:
    // Books Minutes from From onwards, for the fixture's own user unless UserNr is given. The end
    // is computed, so 23:30 with 100 minutes ends at 01:10 on the next day. The totals in projects
    // and userprojects stay as they are; only times gets a row.
    void Stamp(const QString& ProjectNr, TDateTime From, int Minutes, const QString& UserNr = {})
    {
        // The two dates go into the statement as text while the other four values are bound, so
        // the bound list must keep the order key, project, user, minutes.
        Exec("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, "
                 + SQLDateTime(From) + ", " + SQLDateTime(AddMinutes(Minutes, From)) + ", ?, 0, 0)",
             {NewGUIDString(), ProjectNr, UserNr.isEmpty() ? User : UserNr, Minutes});
    }
};

} // namespace

// The rows store values that the load has to correct, replace or renumber, so what is expected
// below often differs from what is written here.
TEST_P(ReadTest, RowsBecomeProjectsByTheirRules)
{
    const QString Icon3 = NewGUIDString();
    Exec("insert into projecttypes (projecttype_nr, typename, icon) values (?, 'Drei', 3)", {Icon3});
    const QString Main = MakeProject({.Name = "Haupt", .ProjectType = Icon3, .MinutesNeeded = 90, .MinutesEstimated = 300});
    // The main project is stored with 5 and its sub-project with 0, an order that would put the
    // sub-project first. The load numbers them anew, 0 for the main project and 1 for the
    // sub-project.
    Exec("update projects set subprojectorder = 5 where project_nr = ?", {Main});
    const QString Sub = MakeProject({.Name = "Unter", .Parent = Main});
    Exec("update projects set subprojectorder = 0 where project_nr = ?", {Sub});
    const QString NoAccount = MakeProject({.Name = "Ohne Konto", .Timeaccount = false, .MinutesNeeded = 50, .MinutesEstimated = 70});
    // Asks for a menu entry, but the finished state overrides that wish when the item is read.
    const QString Finished = MakeProject({.Name = "Fertig", .State = psFinished, .MenuItem = 1});
    const QString Negative = MakeProject({.Name = "Negativ"});
    Exec("update userprojects set minutesneeded = -5 where project_nr = ?", {Negative});
    const QString Responsible = MakeProject({.Name = "Fremd verantwortet", .Responsible = "{00000000-0000-0000-0000-00000000ABCD}"});
    Exec("update userprojects set minutesneeded = 33 where project_nr = ?", {Main});  // the user's own minutes win

    ASSERT_TRUE(Load());
    ASSERT_EQ(PL->Count(), 6);
    EXPECT_EQ(P(Main)->SubprojectOrder, 0);
    EXPECT_EQ(P(Sub)->SubprojectOrder, 1);
    EXPECT_EQ(P(Main)->Icon, 10);
    EXPECT_EQ(P(Sub)->Icon, 26);
    EXPECT_EQ(P(Main)->MinutesNeeded, 33);
    // Without a time account the stored 50 and 70 minutes are both read as 0.
    EXPECT_EQ(P(NoAccount)->MinutesNeeded, 0);
    EXPECT_EQ(P(NoAccount)->MinutesEstimated(), 0);
    // A stored total below zero is read as 0, here from -5.
    EXPECT_EQ(P(Negative)->MinutesNeeded, 0);
    EXPECT_FALSE(P(Finished)->MenuItem());
    EXPECT_TRUE(P(Main)->MenuItem());
    EXPECT_EQ(P(Main)->Verantwortlicher, "Tea Tester");
    EXPECT_EQ(P(Responsible)->Verantwortlicher, "<unbekannter Mitarbeiter>");
    EXPECT_EQ(P(Sub)->User_Nr, User);
    EXPECT_TRUE(P(Sub)->ClientActive);
    // A project without a client still counts as having an active one, as the line above expects.
    EXPECT_TRUE(P(Sub)->Client_Nr().isEmpty());
    // Order: by main project, then by the stored sub-project order.
    EXPECT_EQ(std::abs(PL->IndexOf(P(Sub)) - PL->IndexOf(P(Main))), 1);
    // Quick-menu projects of the user.
    EXPECT_EQ(PL->MenuItemsCount(), 5);
    // The main project with its sub-project.
    P(Sub)->MinutesNeeded = 7;
    // The 7 minutes were set on the list item only, so this sum comes from the loaded items and
    // not from the database. With true the main project's own minutes are included, 33 + 7 = 40;
    // with false the sub-project's 7 remain.
    EXPECT_EQ(PL->ProjektSumme(Main, true), 40);
    EXPECT_EQ(PL->ProjektSumme(Main, false), 7);
}

// None of the first three projects is assigned, so a project has to qualify in another way. The
// one of another user shows up when it is a team project and stays hidden otherwise.
TEST_P(ReadTest, TheAllProjectsViewShowsWhatTheUserMaySee)
{
    const QString Own = MakeProject({.Name = "Eigen", .Assigned = false});
    const QString Team = MakeProject({.Name = "Team", .Assigned = false, .Responsible = Other, .Teamproject = true, .Creator = Other});
    const QString Foreign = MakeProject({.Name = "Fremd", .Assigned = false, .Responsible = Other, .Creator = Other});
    ASSERT_TRUE(Load(true));
    EXPECT_NE(P(Own), nullptr);
    EXPECT_NE(P(Team), nullptr);
    EXPECT_EQ(P(Foreign), nullptr);
    // An administrator with a filter user sees that user's responsible or assigned projects.
    Exec("update users set admin = 1 where user_nr = ?", {User});
    // The user is set again after the row has changed, and the flag is asserted before going on,
    // because the expectations below hold for an administrator only.
    PL->SetUsername("TESTER");
    ASSERT_TRUE(PL->UserIsAdmin());
    const QString Assigned = MakeProject({.Name = "Zugewiesen", .Assigned = false, .Creator = User});
    Exec("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 0)", {NewGUIDString(), Assigned, Other});
    ASSERT_TRUE(Load(true, Other));
    // The filter replaces the administrator's own view: this project has no tie to the other user,
    // while Team and Foreign name that user as responsible and Assigned has a userprojects row for
    // them.
    EXPECT_EQ(P(Own), nullptr);
    EXPECT_NE(P(Team), nullptr);
    EXPECT_NE(P(Foreign), nullptr);
    ASSERT_NE(P(Assigned), nullptr);
    EXPECT_EQ(P(Assigned)->User_Nr, Other);
}

// A reload replaces the items, so the list has to find its references again by project key. The
// comparisons call P after Load and therefore expect the new items.
TEST_P(ReadTest, ReloadKeepsTheReferencesOnLiveItems)
{
    const QString A = MakeProject({.Name = "A"});
    const QString B = MakeProject({.Name = "B"});
    ASSERT_TRUE(Load());
    SetActiveProject(A);
    At(8, 30);
    SetActiveProject(B);
    PL->SelectedProject = P(A);
    ASSERT_TRUE(Load());
    EXPECT_EQ(PL->ActiveProject(), P(B));
    EXPECT_EQ(PL->LastActiveProject, P(A));
    EXPECT_EQ(PL->SelectedProject, P(A));
    // The running stamp is neither closed nor doubled by the reload.
    EXPECT_EQ(OpenStamps(), 1);
    // A pause in force loses its project at a reload; nothing points at a freed item.
    At(9, 0);
    PL->Pause(false);
    // Asserted first, since the null expected after the reload would prove nothing if no project
    // had been on hold.
    ASSERT_NE(PL->ActiveProjectOnHold(), nullptr);
    ASSERT_TRUE(Load());
    EXPECT_EQ(PL->ActiveProjectOnHold(), nullptr);
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(PL->LastActiveProject, P(A));  // as the user's row names it
    // Deleting the running item clears the reference.
    SetActiveProject(A);
    PL->DeleteProject(PL->IndexOf(P(A)));
    EXPECT_EQ(PL->ActiveProject(), nullptr);
}

TEST_P(ReadTest, SelectnextSkipsItemsWithoutMenuOrTimeAccount)
{
    const QString A = MakeProject({.Name = "A"});
    MakeProject({.Name = "B ohne Menü", .MenuItem = 0});
    MakeProject({.Name = "C ohne Konto", .Timeaccount = false});
    const QString D = MakeProject({.Name = "D"});
    ASSERT_TRUE(Load());
    // Stepping follows the order of the list, so sorting by name fixes the sequence A, B, C, D and
    // puts both unusable projects between the two usable ones.
    PL->SortByProjectname();
    SetActiveProject(A);
    At(8, 10);
    PL->Selectnext();
    EXPECT_EQ(PL->ActiveProject(), P(D));
    At(8, 20);
    PL->Selectnext();  // the last one: nothing happens
    EXPECT_EQ(PL->ActiveProject(), P(D));
    PL->SelectPrevious();
    EXPECT_EQ(PL->ActiveProject(), P(A));
}

// The minutes of the billable stamps are mostly different powers of ten, so the digits of a sum
// show which stamps went into it: 1110 is 10 + 100 + 1000.
TEST_P(ReadTest, TimeSumsCountStampsOnTheDayTheyBegan)
{
    const QString A = MakeProject({.Name = "Abrechenbar"});
    const QString N = MakeProject({.Name = "Intern", .Accountmode = klamNone});
    At(2026, 6, 21, 12, 0);  // a Sunday
    Stamp(A, EncodeDateTime(2026, 6, 14, 10, 0, 0, 0), 1);     // the Sunday before
    Stamp(A, EncodeDateTime(2026, 6, 15, 0, 0, 0, 0), 10);     // Monday 00:00
    Stamp(A, EncodeDateTime(2026, 6, 20, 23, 30, 0, 0), 100);  // over midnight into Sunday
    Stamp(A, EncodeDateTime(2026, 6, 21, 9, 0, 0, 0), 1000);   // today
    Stamp(N, EncodeDateTime(2026, 6, 21, 10, 0, 0, 0), 5000);  // not billable
    // Lies after the current day and outside its week, but inside the same month, so the month and
    // year sums include it.
    Stamp(A, EncodeDateTime(2026, 6, 22, 0, 0, 0, 0), 10000);  // the next Monday
    Stamp(A, EncodeDateTime(2026, 6, 21, 11, 0, 0, 0), 3, Other);
    // Runs on into January 2026, yet belongs to 2025 by its start and is missing from the year
    // sum.
    Stamp(A, EncodeDateTime(2025, 12, 31, 23, 0, 0, 0), 20000);
    ASSERT_TRUE(Load());
    EXPECT_EQ(PL->ProjektSummeTag(A, User), 1000);
    EXPECT_EQ(PL->ProjektSummeTag(N, User), 5000);
    // Leaves out the 5000 minutes of the project that is not billable, although that project's own
    // day sum has them, and the 3 minutes of the other user.
    EXPECT_EQ(PL->GesamtSummeTag(), 1000);
    EXPECT_EQ(PL->GesamtSumme(stTag), 1000);
    EXPECT_EQ(PL->GesamtSumme(stWoche), 1110);
    EXPECT_EQ(PL->GesamtSumme(stMonat), 11111);
    EXPECT_EQ(PL->GesamtSumme(stJahr), 11111);
    // Moving the clock is enough to ask for another day. Saturday gets the full 100 minutes of the
    // stamp that ran past midnight.
    At(2026, 6, 20, 12, 0);
    EXPECT_EQ(PL->GesamtSummeTag(), 100);
}

// The day sums kept across this program's own bookings are the sums SQL
// gives after every step, and once kept they are answered without a read.
TEST_P(ReadTest, KeptDaySumsFollowTheBookingsExactly)
{
    const QString A = MakeProject({.Name = "Abrechenbar"});
    const QString N = MakeProject({.Name = "Intern", .Accountmode = klamNone});
    const QString R = MakeProject({.Name = "Gerundet", .Round = rmm15min});
    At(2026, 6, 15, 8, 0);
    Stamp(A, EncodeDateTime(2026, 6, 15, 6, 0, 0, 0), 30);
    Stamp(A, EncodeDateTime(2026, 6, 14, 23, 0, 0, 0), 500);  // yesterday
    ASSERT_TRUE(Load());
    // Works out the same sums by plain SQL over the half-open day from 15 June to 16 June. The day
    // is fixed, so the clock must stay within it; the two rounds take 50 minutes from 08:00.
    const auto ExpectSql = [&](const char* Step) {
        const QString Day = " and t.fromtime >= " + SQLDateTime(EncodeDate(2026, 6, 15)) + " and t.fromtime < " + SQLDateTime(EncodeDate(2026, 6, 16));
        for (const QString& Nr : {A, N, R})
            EXPECT_EQ(PL->ProjektSummeTag(Nr, User),
                      Int("select sum(t.minutesneeded) from times t where t.storniert is null and t.user_nr = ? and t.project_nr = ?" + Day, {User, Nr}))
                << Step;
        EXPECT_EQ(PL->GesamtSummeTag(),
                  Int("select sum(t.minutesneeded) from times t, projects p where t.storniert is null and t.user_nr = ? and t.project_nr = p.project_nr and p.accountmode > 0" + Day,
                      {User}))
            << Step;
    };
    ExpectSql("loaded");
    // Start A, switch to N, to R, stop; twice, the second time from kept sums.
    for (int Round = 0; Round < 2; ++Round) {
        SetActiveProject(A);
        ExpectSql("A started");
        Clock = IncMinute(Clock, 7);
        SetActiveProject(N);
        ExpectSql("switched to N");
        Clock = IncMinute(Clock, 11);
        SetActiveProject(R);
        ExpectSql("switched to R");
        Clock = IncMinute(Clock, 4);  // booked as 15
        PL->Stop();
        // Taken after the stop and before the four sums. ExpectSql runs statements of its own, so
        // it can follow only once the counter has been compared.
        const qint64 Statements = EngineStatementCount;
        const int Kept = PL->ProjektSummeTag(A, User) + PL->ProjektSummeTag(N, User) + PL->ProjektSummeTag(R, User) + PL->GesamtSummeTag();
        EXPECT_EQ(EngineStatementCount, Statements) << "the sums were read again";
        // The first four terms are the sums of A, N and R, the rest is the billable total without
        // N. After the first round that is 37 + 11 + 15 + 52 = 115, after the second 44 + 22 + 30
        // + 74 = 170.
        EXPECT_EQ(Kept, 30 + 7 * (Round + 1) + 11 * (Round + 1) + 15 * (Round + 1) + 30 + 7 * (Round + 1) + 15 * (Round + 1));
        ExpectSql("stopped");
        Clock = IncMinute(Clock, 3);
    }
    // A change this program does not know the effect of: the sums are read again.
    Exec("update times set minutesneeded = minutesneeded + 100 where project_nr = ? and minutesneeded = 30", {A});
    // The update touched only the 30-minute stamp of A, as the booked ones have 7 each. The table
    // now holds 130 + 7 + 7 = 144 for A, where 44 had been kept.
    StampsChanged();
    ExpectSql("changed elsewhere");
}

// If the percent sign worked as a wildcard, 100% would find both titles beginning with 100 and
// give 2 instead of 1. The filter with quotes would match every title if it became part of the
// condition; as plain text it finds none.
TEST_P(ReadTest, DocumentFilterWordsAreTakenLiterally)
{
    const QString A = MakeProject({.Name = "Dokumente"});
    for (const char* Title : {"100% fertig", "1000 fertig", "Plan_2"}) {
        const QString Doc = NewGUIDString();
        Exec("insert into documents (document_nr, title, securitylevel, projectglobal) values (?, ?, 1, 0)", {Doc, QString::fromUtf8(Title)});
        Exec("insert into documentprojects (documentproject_nr, project_nr, document_nr, parent_project_nr) values (?, ?, ?, ?)", {NewGUIDString(), A, Doc, A});
    }
    ASSERT_TRUE(Load());
    struct Case { const char* Filter; int Count; };
    for (const Case& C : {Case{"", 3}, Case{"100%", 1}, Case{"fertig", 2}, Case{"Plan_", 1}, Case{"n_2", 1}, Case{"x' or '1'='1", 0}}) {
        P(A)->DocumentCountReread(C.Filter);
        EXPECT_EQ(P(A)->DocumentCount, C.Count) << C.Filter;
    }
}

// Runs each test once per database, so SQL written in the tests has to be understood by both.
INSTANTIATE_TEST_SUITE_P(Db, ReadTest, testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);
