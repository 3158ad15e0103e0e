// Time-stamp operations on a real database: split, cancel, join, delete,
// move and the rebuild of the totals. After every path both totals equal
// the stamps, and RecalcProjectMinutes finds nothing to change.
#include "EngineFixture.h"

#include "timing/KLTimestampOps.h"

#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"

using namespace kl;
using namespace kl::test;

namespace {

// Rights are entered into UserRights as this key followed by '='. The key alone permits cancelling
// own stamps, while another user's stamp is still refused with it.
const char* const RightDelete = "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}";
const char* const RightDeleteOthers = "{C5BB8406-C60C-47AE-98AB-19E35C372FB3}";

// The tests drive the engine through a scripted input dialog: Input is the answer, Prompts
// collects what the dialog was offered. Stamps are written straight to the database by AddStamp,
// which also keeps both totals in step, so a test starts from a consistent state and can check
// what one operation changes.
class TimestampOpsTest : public EngineTest {
public:
    QString Prj;
    // Holds the value the dialog was pre-filled with, not the prompt text. Tests that index it
    // clear it first.
    std::vector<QString> Prompts;
    QString Input;            // what the input dialog answers; empty: cancelled

    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or skip in the base only leaves the base's own SetUp, so it has to be
        // asked for here before PL is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        GlobalProjectList = PL.get();
        Prj = MakeProject({.Name = QStringLiteral("Alpha")});
        // Gives the second user a row for the project. AddStamp only updates userprojects, so
        // without this row that user's minutes would be lost. The total starts at 0 rather than
        // null because null plus a number stays null in SQL.
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Prj, Other});
        ASSERT_TRUE(Load());
        // The lambda captures this, so it must not outlive the fixture; TearDown removes it.
        KLInputQueryHook = [this](const QString&, const QString& Prompt, QString& Value, int) {
            // Taken before Value is overwritten below, so this is the proposal and not the answer.
            Prompts.push_back(Value);
            Q_UNUSED(Prompt);
            // Returning false stands for Cancel and leaves Value alone. An empty text confirmed
            // with OK can therefore not be simulated.
            if (Input.isEmpty())
                return false;
            Value = Input;
            return true;
        };
        UserRights.Clear();
        // Tests start with the right to cancel own stamps but not those of others.
        UserRights.Add(QLatin1String(RightDelete) + QLatin1Char('='));
    }
    void TearDown() override
    {
        KLInputQueryHook = nullptr;
        UserRights.Clear();
        GlobalProjectList = nullptr;
        EngineTest::TearDown();
    }

    // A finished stamp, booked into both totals as recording would.
    QString AddStamp(TDateTime From, TDateTime Till, int Minutes, const QString& Comment = {}, const QString& Who = {},
                     int State = kltssAccountNormal, const QString& Project = {})
    {
        // An empty Who means the fixture's User and an empty Project means Prj. Minutes is stored
        // as given and not worked out from From and Till, which lets a test create a rounded
        // stamp.
        const QString Nr = NewGUIDString();
        const QString U = Who.isEmpty() ? User : Who;
        const QString P = Project.isEmpty() ? Prj : Project;
        // The day in itemdate is the day of From, also for a stamp that runs over midnight. An
        // empty comment is stored as null.
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(Till) + QStringLiteral(", ?, ") + SQLDateTime(DateOf(From))
                 + QStringLiteral(", ?, 0, ?)"),
             {Nr, U, P, Minutes, State, Comment.isEmpty() ? QVariant() : QVariant(Comment)});
        // Only the database is raised; the project object held in PL does not learn of these
        // minutes.
        Exec(QStringLiteral("update projects set minutesneeded = minutesneeded + ? where project_nr = ?"), {Minutes, P});
        Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ? where project_nr = ? and user_nr = ?"), {Minutes, P, U});
        return Nr;
    }
    // Day, hour and minute in June 2026, so T(15, 8, 0) is 15.06.2026 08:00.
    TDateTime T(int d, int h, int n) { return EncodeDateTime(2026, 6, d, h, n, 0, 0); }
    TDateTime Field(const QString& Nr, const char* F)
    {
        // The column name goes into the SQL text because a placeholder can only stand for a value.
        // F must therefore be a plain column name from the test itself.
        return Dt(QStringLiteral("select %1 from times where times_nr = ?").arg(QLatin1String(F)), {Nr});
    }
    int Minutes(const QString& Nr) { return Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Nr}); }
    // Both totals equal the stamps, and a rebuild leaves every total as it is.
    void ExpectConsistent()
    {
        // Has to run before the rebuild: RecalcProjectMinutes would repair a wrong total, and the
        // comparison would then pass for a faulty operation.
        ExpectTotalsMatchStamps();
        const int Before = ProjectTotal(Prj), BeforeUser = UserTotal(Prj);
        EXPECT_TRUE(RecalcProjectMinutes(Prj));
        EXPECT_EQ(ProjectTotal(Prj), Before);
        EXPECT_EQ(UserTotal(Prj), BeforeUser);
    }
};

} // namespace

// Each row runs on emptied stamps and zeroed totals. It checks the proposed moment, the minutes of
// both parts, what the new part inherits, and that the totals follow the sum of the parts.
TEST_P(TimestampOpsTest, SplitClosedStamps)
{
    struct Case {
        const char* Name;
        TDateTime From, Till;
        int Stored;                    // minutes the stamp holds (rounded when above the real time)
        // The text the dialog should offer; At is what is typed instead, and the two differ in
        // some rows.
        const char* Proposal;
        const char* At;
        int First, Second;
        // The day expected in itemdate of the second part. In these rows it is the day of Till:
        // the two-day stamp split at 14.06.2026 10:00 expects the 15th, although its second part
        // begins on the 14th.
        TDateTime SecondDay;
    };
    // The proposal is the middle for a stamp within one day (08:00 to 12:00 gives 10:00) and the
    // last midnight for a longer one. Parts count real minutes: in the autumn night 01:00 to 03:00
    // is 180, as one hour runs twice, and in spring 01:00 to 03:00 is 60. The spring middle,
    // 02:30, does not exist, so 03:00 is expected. Both nights need a time zone with these
    // changeovers.
    const Case Cases[] = {
        {"middle of the day", T(15, 8, 0), T(15, 12, 0), 240, "15.06.2026 10:00", "15.06.2026 10:00", 120, 120, T(15, 0, 0)},
        {"over midnight proposes midnight", T(15, 22, 0), T(16, 2, 0), 240, "16.06.2026 00:00", "16.06.2026 00:00", 120, 120, T(16, 0, 0)},
        {"over two days counts whole days", T(13, 10, 0), T(15, 10, 0), 2880, "15.06.2026 00:00", "14.06.2026 10:00", 1440, 1440, T(15, 0, 0)},
        {"a rounded stamp books the real parts", T(15, 8, 0), T(15, 8, 16), 30, "15.06.2026 08:08", "15.06.2026 08:10", 10, 6, T(15, 0, 0)},
        {"the night the clock goes forward", EncodeDateTime(2024, 3, 31, 1, 0, 0, 0), EncodeDateTime(2024, 3, 31, 4, 0, 0, 0), 120,
         "31.03.2024 03:00", "31.03.2024 03:00", 60, 60, EncodeDate(2024, 3, 31)},
        {"the night the clock goes back", EncodeDateTime(2025, 10, 26, 1, 0, 0, 0), EncodeDateTime(2025, 10, 26, 4, 0, 0, 0), 240,
         "26.10.2025 02:30", "26.10.2025 03:00", 180, 60, EncodeDate(2025, 10, 26)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // AddStamp adds to the totals, so stamps and both totals have to be reset together, or the
        // previous row's minutes would count here too.
        Exec(QStringLiteral("delete from times"));
        Exec(QStringLiteral("update projects set minutesneeded = 0"));
        Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
        // A comment and a state other than the default are set so that their copy on the second
        // part can be told from default values.
        const QString Nr = AddStamp(C.From, C.Till, C.Stored, QStringLiteral("Notiz"), {}, kltssIsAccounted);
        Prompts.clear();
        Input = QString::fromUtf8(C.At);
        QString NewNr;
        SplitTimestamp(Nr, NewNr);
        // Fatal because the next line reads the first element.
        ASSERT_EQ(Prompts.size(), 1u);
        EXPECT_EQ(Prompts[0], QString::fromUtf8(C.Proposal));
        ASSERT_FALSE(NewNr.isEmpty());
        EXPECT_EQ(Minutes(Nr), C.First);
        EXPECT_EQ(Minutes(NewNr), C.Second);
        // Both parts are compared with the same parsed input, so they must meet without gap or
        // overlap.
        EXPECT_EQ(Field(Nr, "tilltime"), StrToDateTime(Input));
        EXPECT_EQ(Field(NewNr, "fromtime"), StrToDateTime(Input));
        EXPECT_EQ(Field(NewNr, "tilltime"), C.Till);
        EXPECT_EQ(Field(NewNr, "itemdate"), C.SecondDay);
        EXPECT_EQ(Value(QStringLiteral("select comment from times where times_nr = ?"), {NewNr}).toString(), QStringLiteral("Notiz"));
        EXPECT_EQ(Int(QStringLiteral("select state from times where times_nr = ?"), {NewNr}), int(kltssIsAccounted));
        EXPECT_EQ(Value(QStringLiteral("select user_nr from times where times_nr = ?"), {NewNr}).toString(), User);
        // For the rounded stamp this is 10 + 6 = 16 where 30 was booked, so the split has to take
        // 14 minutes off the totals as well.
        EXPECT_EQ(ProjectTotal(Prj), C.First + C.Second);
        ExpectConsistent();
    }
}

// Covers moments outside the stamp or not on the clock, unreadable text, a cancelled dialog and a
// foreign stamp. The three stamps made here must still be the only ones after each row.
TEST_P(TimestampOpsTest, SplitRefusalsChangeNothing)
{
    const QString Nr = AddStamp(T(15, 8, 0), T(15, 12, 0), 240);
    const QString Theirs = AddStamp(T(15, 8, 0), T(15, 9, 0), 60, {}, Other);
    // The night the clock goes forward: 01:00 to 04:00 are two hours.
    const QString Spring = AddStamp(EncodeDateTime(2024, 3, 31, 1, 0, 0, 0), EncodeDateTime(2024, 3, 31, 4, 0, 0, 0), 120);
    // A null Content means that no message may appear at all.
    struct Case { const char* Name; QString Key; const char* Input; const char* Content; };
    // Both ends are excluded, and 08:00:30 is refused like 08:00 itself although it lies after the
    // start: the first part would not reach a full minute.
    const Case Cases[] = {
        {"at the start", Nr, "15.06.2026 08:00", "Der Trennzeitpunkt muss zwischen\r\n\r\n15.06.2026 08:00 und 15.06.2026 12:00\r\n\r\nliegen."},
        {"inside the first minute", Nr, "15.06.2026 08:00:30", "Der Trennzeitpunkt muss zwischen\r\n\r\n15.06.2026 08:00 und 15.06.2026 12:00\r\n\r\nliegen."},
        {"inside the skipped hour", Spring, "31.03.2024 02:30",
         "Die Uhrzeit 02:30 gibt es am 31.03.2024 nicht (Umstellung auf Sommerzeit).\r\n\r\nBitte geben Sie eine gültige Zeit ein."},
        {"at the end", Nr, "15.06.2026 12:00", "Der Trennzeitpunkt muss zwischen\r\n\r\n15.06.2026 08:00 und 15.06.2026 12:00\r\n\r\nliegen."},
        {"not a moment", Nr, "morgen", "'morgen' is not a valid date and time"},
        {"cancelled input", Nr, "", nullptr},
        {"another user's stamp", Theirs, "15.06.2026 08:30", "Sie können nur eigene Zeitstempel splitten."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Dialogs.clear();
        Input = QString::fromUtf8(C.Input);
        // Preset to a non-empty value so that the check below proves a refusal clears the output,
        // even when the input was merely cancelled.
        QString NewNr = QStringLiteral("x");
        SplitTimestamp(C.Key, NewNr);
        EXPECT_TRUE(NewNr.isEmpty());
        if (C.Content) {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].Content, QString::fromUtf8(C.Content));
        } else {
            EXPECT_TRUE(Dialogs.empty());
        }
        // A split adds one row, so a fourth stamp would show that something was written despite
        // the refusal.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times")), 3);
        EXPECT_EQ(Minutes(Nr), 240);
        EXPECT_EQ(Minutes(Spring), 120);
    }
    ExpectConsistent();
}

// Splitting an open stamp closes and books the first part, while the second stays open and becomes
// the recording one. The later stop must then count from the split moment only.
TEST_P(TimestampOpsTest, SplitTheRunningStampBooksTheFirstPartAndRecordsOn)
{
    At(8, 0);
    SetActiveProject(Prj);
    QString Open;
    GetOpenTimesNr(Open);
    ASSERT_FALSE(Open.isEmpty());
    At(11, 0);
    Prompts.clear();
    Input = QStringLiteral("15.06.2026 10:00");
    QString NewNr;
    SplitTimestamp(Open, NewNr);
    ASSERT_FALSE(NewNr.isEmpty());
    // For a running stamp the proposal is the present moment, not the middle, which would be 09:30
    // here.
    EXPECT_EQ(Prompts[0], QStringLiteral("15.06.2026 11:00"));
    EXPECT_EQ(Minutes(Open), 120);
    EXPECT_EQ(Field(Open, "tilltime"), T(15, 10, 0));
    // Only the closed part, 08:00 to 10:00, is booked; the open part adds nothing until the stop.
    EXPECT_EQ(ProjectTotal(Prj), 120);
    EXPECT_EQ(UserTotal(Prj), 120);
    // The activation time has to move along with the split, or it would still name 08:00, a time
    // that now belongs to the first part.
    EXPECT_EQ(Dt(QStringLiteral("select timeactivated from userprojects where project_nr = ? and user_nr = ?"), {Prj, User}), T(15, 10, 0));
    // Open is overwritten here and from now on names the second part.
    GetOpenTimesNr(Open);
    EXPECT_EQ(Open, NewNr);
    ExpectConsistent();

    // The stop closes the second part from the split moment.
    PL->Stop();
    // 10:00 to 11:00 is 60. Counting from the first start would give 180 and book the first two
    // hours twice.
    EXPECT_EQ(Minutes(NewNr), 60);
    EXPECT_EQ(ProjectTotal(Prj), 180);
    EXPECT_EQ(OpenStamps(), 0);
    ExpectConsistent();

    // A moment after now is refused while the stamp runs.
    At(12, 0);
    SetActiveProject(Prj);
    GetOpenTimesNr(Open);
    // The clock stands at 12:00, so 12:30 has not been reached; the stamp must stay open and
    // whole.
    Input = QStringLiteral("15.06.2026 12:30");
    SplitTimestamp(Open, NewNr);
    EXPECT_TRUE(NewNr.isEmpty());
    EXPECT_EQ(OpenStamps(), 1);
}

TEST_P(TimestampOpsTest, CancelLowersBothTotalsAndCancelsTheHistory)
{
    const QString Keep = AddStamp(T(15, 7, 0), T(15, 7, 30), 30);
    const QString Nr = AddStamp(T(15, 8, 0), T(15, 8, 45), 45);
    // One history entry per stamp, so that the checks can tell cancelling the matching entry from
    // cancelling the project's whole history.
    ASSERT_TRUE(AddHistoryEntry(Prj, QStringLiteral("gemacht"), T(15, 8, 0), false, Nr, User));
    ASSERT_TRUE(AddHistoryEntry(Prj, QStringLiteral("anderes"), T(15, 7, 0), false, Keep, User));
    // AddStamp does not touch the object in memory, so its total is brought to 30 + 45 by hand.
    // The cancellation is then expected to lower it to 30 like the database.
    PL->FindByNr(Prj)->MinutesNeeded = 75;
    Answer = mrYes;
    EXPECT_TRUE(CancelTimestamp(nullptr, Nr, P(Prj)));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie den gewählten Zeitstempel wirklich stornieren?"));
    EXPECT_EQ(ProjectTotal(Prj), 30);
    EXPECT_EQ(UserTotal(Prj), 30);
    EXPECT_EQ(P(Prj)->MinutesNeeded, 30);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where times_nr = ? and storniert is not null"), {Nr}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where times_nr = ? and storniert is null"), {Keep}), 1);
    EXPECT_EQ(CountNotices(klitTimestamp), 1);
    // Cancelled twice: nothing more is taken off.
    EXPECT_FALSE(CancelTimestamp(nullptr, Nr, nullptr));
    EXPECT_EQ(ProjectTotal(Prj), 30);
    ExpectConsistent();
}

// Each refusal must leave both stamps uncancelled and show exactly one dialog. In the first two
// rows that is a message, in the last the question itself, answered with No.
TEST_P(TimestampOpsTest, CancelRefusals)
{
    const QString Mine = AddStamp(T(15, 8, 0), T(15, 9, 0), 60);
    const QString Theirs = AddStamp(T(15, 8, 0), T(15, 9, 0), 60, {}, Other);
    struct Case { const char* Name; QString Key; QStringList Rights; int Answer; const char* Content; };
    const Case Cases[] = {
        {"another user's without the right", Theirs, {QLatin1String(RightDelete)}, mrOk, "Sie können keine Zeitstempel anderer Mitarbeiter löschen."},
        {"no right to delete", Mine, {}, mrOk, "Sie haben keine Rechte um Zeitstempel zu löschen."},
        {"answered No", Mine, {QLatin1String(RightDelete)}, mrNo, "Wollen Sie den gewählten Zeitstempel wirklich stornieren?"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Rights are built anew for each row, as otherwise the right from one row would still hold
        // in the next.
        UserRights.Clear();
        for (const QString& R : C.Rights)
            UserRights.Add(R + QLatin1Char('='));
        Dialogs.clear();
        Answer = C.Answer;
        EXPECT_FALSE(CancelTimestamp(nullptr, C.Key, nullptr));
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Content, QString::fromUtf8(C.Content));
        // Cancelling marks the row in storniert and does not remove it, so the unmarked rows are
        // counted.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times where storniert is null")), 2);
    }
    // With the right, another user's stamp goes.
    UserRights.Add(QLatin1String(RightDeleteOthers) + QLatin1Char('='));
    UserRights.Add(QLatin1String(RightDelete) + QLatin1Char('='));
    Answer = mrYes;
    EXPECT_TRUE(CancelTimestamp(nullptr, Theirs, nullptr));
    // The 60 minutes must leave the total of the stamp's owner, not that of the user who cancels.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Prj, Other}), 0);
    ExpectConsistent();
}

// The running stamp is stopped first, which books 08:00 to 08:45, and then cancelled, which takes
// the same 45 minutes off. The totals return to the 60 of the earlier stamp.
TEST_P(TimestampOpsTest, CancellingTheOwnRunningStampTakesOffWhatTheStopBooked)
{
    AddStamp(T(15, 6, 0), T(15, 7, 0), 60);
    At(8, 0);
    SetActiveProject(Prj);
    QString Open;
    GetOpenTimesNr(Open);
    At(8, 45);
    Answer = mrYes;
    EXPECT_TRUE(CancelTimestamp(nullptr, Open, P(Prj)));
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    // The cancelled stamp keeps its minutes; it drops out of the totals through storniert, not by
    // being set to zero.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Open}), 45);
    EXPECT_FALSE(Value(QStringLiteral("select storniert from times where times_nr = ?"), {Open}).isNull());
    EXPECT_EQ(ProjectTotal(Prj), 60);
    EXPECT_EQ(UserTotal(Prj), 60);
    ExpectConsistent();
}

// The rebuild is started on the sub-project alone, yet the main project's totals must be right
// afterwards too.
TEST_P(TimestampOpsTest, RecalcRebuildsOwnStampsAndTheMainProject)
{
    const QString Sub = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Prj});
    AddStamp(T(15, 8, 0), T(15, 8, 30), 30);
    AddStamp(T(15, 9, 0), T(15, 10, 0), 60, {}, {}, kltssAccountNormal, Sub);
    AddStamp(T(15, 9, 0), T(15, 9, 20), 20, {}, Other);
    const QString Gone = AddStamp(T(15, 11, 0), T(15, 11, 10), 10);
    // Cancelled directly in the table, so its 10 minutes are still booked. The rebuild has to
    // leave them out.
    Exec(QStringLiteral("update times set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where times_nr = ?"), {Gone});
    // Totals left wrong by a crash.
    Exec(QStringLiteral("update projects set minutesneeded = 500"));
    // Null rather than a wrong number: a rebuild that only added a difference would stay null, so
    // it must write the sum itself.
    Exec(QStringLiteral("update userprojects set minutesneeded = null"));
    EXPECT_TRUE(RecalcProjectMinutes(Sub));
    EXPECT_EQ(ProjectTotal(Sub), 60);
    EXPECT_EQ(UserTotal(Sub), 60);
    EXPECT_EQ(ProjectTotal(Prj), 50);   // its own stamps, not the sub-project's
    EXPECT_EQ(UserTotal(Prj), 30);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Prj, Other}), 20);
    ExpectTotalsMatchStamps();
    // Refused keys: an empty one, a project name, a GUID whose last group has ten digits instead
    // of twelve, and one of full length without braces.
    for (const char* Bad : {"", "Alpha", "{12345678-1234-1234-1234-1234567890}", "12345678-1234-1234-1234-123456789012"})
        EXPECT_FALSE(RecalcProjectMinutes(QString::fromUtf8(Bad))) << Bad;
}

// The caller decides on span, minutes and comment; the join writes them to the kept entry, cancels
// the other and books the difference to the old sum. Which of the two is kept must not change the
// totals.
TEST_P(TimestampOpsTest, JoinWritesTheKeptEntryAndBooksTheDifference)
{
    struct Case { const char* Name; bool KeepFirst; TDateTime Till; int Minutes; int Total; };
    // The stamps hold 60 + 30 = 90 minutes with a gap from 09:00 to 09:30. Taking the gap in gives
    // 08:00 to 10:00, 120 minutes, so 30 more are booked. Removing it moves the end to 09:30, and
    // the total stays at 90.
    const Case Cases[] = {
        {"gap taken, first kept", true, T(15, 10, 0), 120, 120},
        {"gap taken, second kept", false, T(15, 10, 0), 120, 120},
        {"gap removed, first kept", true, T(15, 9, 30), 90, 90},
        {"gap removed, second kept", false, T(15, 9, 30), 90, 90},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Exec(QStringLiteral("delete from times"));
        Exec(QStringLiteral("update projects set minutesneeded = 0"));
        Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
        const QString A = AddStamp(T(15, 8, 0), T(15, 9, 0), 60, QStringLiteral("eins"));
        const QString B = AddStamp(T(15, 9, 30), T(15, 10, 0), 30, QStringLiteral("zwei"));
        const QString Kept = C.KeepFirst ? A : B, Gone = C.KeepFirst ? B : A;
        ASSERT_TRUE(JoinTimestampsInDB({A, B}, Kept, T(15, 8, 0), C.Till, C.Minutes, QStringLiteral("eins\r\nzwei")));
        EXPECT_EQ(Field(Kept, "fromtime"), T(15, 8, 0));
        EXPECT_EQ(Field(Kept, "tilltime"), C.Till);
        EXPECT_EQ(Minutes(Kept), C.Minutes);
        // AddStamp stores 0 here, so the 1 comes from the join.
        EXPECT_EQ(Int(QStringLiteral("select manualentry from times where times_nr = ?"), {Kept}), 1);
        EXPECT_EQ(Value(QStringLiteral("select comment from times where times_nr = ?"), {Kept}).toString(), QStringLiteral("eins\r\nzwei"));
        EXPECT_TRUE(Value(QStringLiteral("select storniert from times where times_nr = ?"), {Kept}).isNull());
        EXPECT_FALSE(Value(QStringLiteral("select storniert from times where times_nr = ?"), {Gone}).isNull());
        EXPECT_EQ(ProjectTotal(Prj), C.Total);
        EXPECT_EQ(UserTotal(Prj), C.Total);
        ExpectConsistent();
    }
}

// One unsuitable entry must stop the whole join, with the valid stamp left as it was.
TEST_P(TimestampOpsTest, JoinWithARunningOrCancelledEntryChangesNothing)
{
    const QString A = AddStamp(T(15, 7, 0), T(15, 8, 0), 60);
    At(8, 0);
    SetActiveProject(Prj);
    QString Open;
    GetOpenTimesNr(Open);
    At(9, 0);
    // The running stamp is tried both as the entry to give up and as the one to keep.
    EXPECT_FALSE(JoinTimestampsInDB({A, Open}, A, T(15, 7, 0), T(15, 9, 0), 120, {}));
    EXPECT_FALSE(JoinTimestampsInDB({A, Open}, Open, T(15, 7, 0), T(15, 9, 0), 120, {}));
    EXPECT_EQ(Minutes(A), 60);
    EXPECT_EQ(OpenStamps(), 1);
    PL->Stop();
    const QString B = AddStamp(T(15, 10, 0), T(15, 11, 0), 60);
    // Fatal, because the join below proves nothing about cancelled entries unless B really is
    // cancelled.
    ASSERT_TRUE(DeleteTimestampInDB(B));
    EXPECT_FALSE(JoinTimestampsInDB({A, B}, A, T(15, 7, 0), T(15, 11, 0), 240, {}));
    EXPECT_EQ(Field(A, "tilltime"), T(15, 8, 0));
    ExpectConsistent();
}

TEST_P(TimestampOpsTest, DeleteAndMoveKeepTheTotals)
{
    const QString Target = MakeProject({.Name = QStringLiteral("Ziel")});
    const QString A = AddStamp(T(15, 8, 0), T(15, 9, 0), 60);
    const QString B = AddStamp(T(15, 9, 0), T(15, 9, 40), 40);
    // B's 40 minutes must leave one project and arrive at the other: 100 becomes 60 here, and the
    // target goes from 0 to 40, for the project and the user alike.
    EXPECT_TRUE(MoveTimestampToProject(B, Target));
    EXPECT_EQ(ProjectTotal(Prj), 60);
    EXPECT_EQ(ProjectTotal(Target), 40);
    EXPECT_EQ(UserTotal(Target), 40);
    EXPECT_TRUE(DeleteTimestampInDB(A));
    EXPECT_FALSE(DeleteTimestampInDB(A));          // already cancelled: nothing taken off twice
    // A cancelled stamp no longer counts in its project, so moving it would take off and add
    // minutes that are not booked.
    EXPECT_FALSE(MoveTimestampToProject(A, Target));
    EXPECT_EQ(ProjectTotal(Prj), 0);
    EXPECT_EQ(ProjectTotal(Target), 40);
    // A running stamp is neither deleted nor moved.
    At(10, 0);
    SetActiveProject(Prj);
    QString Open;
    GetOpenTimesNr(Open);
    EXPECT_FALSE(DeleteTimestampInDB(Open));
    EXPECT_FALSE(MoveTimestampToProject(Open, Target));
    EXPECT_EQ(OpenStamps(), 1);
    EXPECT_TRUE(SetTimestampState(B, kltssIsAccounted));
    // The apostrophe and the percent sign must come back unchanged, which would fail if the text
    // were put into the SQL or a format string unescaped.
    EXPECT_TRUE(SetTimestampComment(B, QStringLiteral("it's 100%")));
    EXPECT_EQ(Value(QStringLiteral("select comment from times where times_nr = ?"), {B}).toString(), QStringLiteral("it's 100%"));
    EXPECT_EQ(Int(QStringLiteral("select state from times where times_nr = ?"), {B}), int(kltssIsAccounted));
    ExpectTotalsMatchStamps();
    // ExpectConsistent rebuilds only Prj, so the target's rebuild is checked separately.
    EXPECT_TRUE(RecalcProjectMinutes(Target));
    EXPECT_EQ(ProjectTotal(Target), 40);
}

// The tests above are parameterised and run only through an instantiation such as this one.
KL_INSTANTIATE_DB_TESTS(TimestampOpsTest);
