// Recording when the database refuses its writes (a full disk, a removed or
// read-only file, another program's lock) and when the clock is set back:
// the engine stays what the database holds, the user is told once, no stamp
// is lost or booked to a project for time shown as another's.
#include "EngineFixture.h"

#include "ado/ADOErrors.h"
#include "controls/dzTaskDialog.h"
#include "core/KLLogbook.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kl;
using namespace kl::test;

// Runs the engine against a database that turns read-only, a second connection that holds the
// write lock, and a clock that jumps backwards. Each test records time on the projects made in
// SetUp, provokes the failure, then compares three things: the engine's active project, the stamps
// in the tables and the dialogs shown. The refusal applies to the fixture's own connection and
// lasts until it is lifted, so a test must lift it before it expects a write to succeed.
class WriteFailureTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before projects are made.
        if (IsSkipped() || HasFatalFailure())
            return;
        A = MakeProject({.Name = "Innenausbau"});
        B = MakeProject({.Name = "Rohbau"});
        ASSERT_TRUE(Load());
    }
    // The database takes no more writes (as on a full disk or a removed file).
    void RefuseWrites(bool Refuse)
    {
        // Both settings block writes on this connection only and leave reads working, so the tests
        // can still query the stamps while writes are refused. Neither is a write itself, so the
        // refusal can be lifted the same way.
        if (GetParam() == TestDbKind::SQLite)
            Exec(Refuse ? QStringLiteral("pragma query_only = 1") : QStringLiteral("pragma query_only = 0"));
        else
            Exec(Refuse ? QStringLiteral("set session transaction read only") : QStringLiteral("set session transaction read write"));
    }
    int StampsOf(const QString& Nr) { return Stamps(Nr); }
    QString A, B;
};

TEST_P(WriteFailureTest, ASwitchOrStopThatCannotBeWrittenLeavesTheRunningProject)
{
    At(9, 0);
    SetActiveProject(A);
    ASSERT_EQ(PL->ActiveProject(), P(A));
    RefuseWrites(true);

    struct Step { const char* Name; std::function<void()> Run; };
    const Step Steps[] = {
        {"switch", [&] { SetActiveProject(B); }},
        {"stop", [&] { PL->Stop(); }},
        {"pause", [&] { PL->Pause(false); }},
    };
    // The steps share one state: each must leave A running, because the next one starts from
    // there.
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.Name);
        At(9, 10);
        Dialogs.clear();
        S.Run();
        EXPECT_EQ(PL->ActiveProject(), P(A)) << "the bar and the tray show what the database holds";
        EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
        // A refused pause must not leave A remembered as a project on hold while its stamp is
        // still open.
        EXPECT_EQ(PL->ActiveProjectOnHold(), nullptr);
        EXPECT_EQ(OpenStampProject(), A);
        EXPECT_EQ(StampsOf(B), 0);
        ASSERT_EQ(Dialogs.size(), 1u) << "one message";
        EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Zeiterfassung nicht gespeichert"));
        EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("Die Zeiterfassung läuft für das Projekt \"Innenausbau\" weiter.")))
            << Dialogs[0].Content.toStdString();
        EXPECT_TRUE(Dialogs[0].Content.contains(DatabaseErrorKindText(TDatabaseErrorKind::ReadOnly)));
        EXPECT_FALSE(Dialogs[0].Content.contains(QStringLiteral("update"), Qt::CaseInsensitive)) << "no statement";
    }

    // Writable again: the stamp runs on and is booked to its own project.
    RefuseWrites(false);
    Dialogs.clear();
    At(9, 40);
    SetActiveProject(B);
    EXPECT_EQ(PL->ActiveProject(), P(B));
    // The stamp opened at 09:00 and the refused tries at 09:10 did not cut it, so the switch at
    // 09:40 books 40 minutes to A.
    EXPECT_EQ(StampMinutes(A), 40);
    EXPECT_EQ(OpenStampProject(), B);
    EXPECT_TRUE(Dialogs.empty());
    ExpectTotalsMatchStamps();
}

TEST_P(WriteFailureTest, AStartThatCannotBeWrittenRecordsNothing)
{
    At(9, 0);
    RefuseWrites(true);
    SetActiveProject(B);
    RefuseWrites(false);
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.startsWith(QStringLiteral("Das Projekt \"Rohbau\" konnte nicht gestartet werden.")));
    EXPECT_TRUE(Dialogs[0].Content.endsWith(QStringLiteral("Es wird zurzeit keine Zeit erfasst.")));
    // The refused start must leave no activation time on the user's row either, not just no stamp.
    EXPECT_EQ(Value(QStringLiteral("select timeactivated from userprojects where project_nr = ?"), {B}), QVariant());
    ExpectTotalsMatchStamps();
}

TEST_P(WriteFailureTest, AStampHeldByAnotherProgramsLockIsClosedOnRetry)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "another program's lock on the file is SQLite's";
    At(9, 0);
    SetActiveProject(A);
    Conn->Close();
    // Set while the connection is closed, so the reopened one starts with the short timeout and
    // the test does not wait long on the lock.
    Conn->CommandTimeout = 1;
    Conn->Open();
    QSqlDatabase Other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
    Other.setDatabaseName(Db->Name());
    ASSERT_TRUE(Other.open());
    // "begin immediate" takes SQLite's write lock at once instead of at the first write. Readers
    // are still let in, so the checks below can query the stamps.
    ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("begin immediate")));

    // Given up: the project runs on.
    Answer = 2;
    At(9, 30);
    PL->Stop();
    EXPECT_EQ(PL->ActiveProject(), P(A));
    EXPECT_EQ(OpenStampProject(), A);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.contains(DatabaseErrorKindText(TDatabaseErrorKind::Locked)));
    EXPECT_EQ(Dialogs[0].Buttons, QStringList({CommonButtonCaption(tdrCancel), CommonButtonCaption(tdrRetry)}));

    // Tried again once the other program let go.
    Dialogs.clear();
    DialogResponder = [&](TdzTaskDialog& D, const QString&) {
        Dialogs.push_back({D.Instruction, D.Content, {}, {}});
        // The lock is released before the dialog is answered, so the repeated write finds the file
        // free. Releasing it after PL->Stop() would be too late.
        QSqlQuery(Other).exec(QStringLiteral("rollback"));
        return 4;
    };
    PL->Stop();
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    // The clock still stands at 09:30 from the first try, so the stamp that began at 09:00 has 30
    // minutes.
    EXPECT_EQ(StampMinutes(A), 30);
    ExpectTotalsMatchStamps();
    Other.close();
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so the handle is
    // emptied first.
    Other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
}

TEST_P(WriteFailureTest, AClockSetBackKeepsTheStampAndTellsOfIt)
{
    TKLLogbook Book;
    ASSERT_TRUE(Book.Initialize());
    Logbook = &Book;
    // Resets the globals on every way out, including a failed ASSERT, which returns early.
    // Declared after Book, it is destroyed before it, so Logbook does not point to a dead object.
    struct TLogbookBack {
        TKLLogbook& B;
        ~TLogbookBack() { Logbook = nullptr; ApplicationOnException = B.OldOnException; }
    } Back{Book};
    struct Case { const char* Name; bool Seen; int Minutes; };
    for (const Case& C : {Case{"the clock was seen running to 09:30", true, 30}, Case{"the change was not seen", false, 0}}) {
        SCOPED_TRACE(C.Name);
        Dialogs.clear();
        Exec(QStringLiteral("delete from times"));
        Exec(QStringLiteral("update projects set minutesneeded = 0"));
        Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
        // The loaded project keeps its own total beside the tables. It has to be zeroed with them,
        // or the first case's 30 minutes would upset the totals check in the second.
        P(A)->MinutesNeeded = 0;
        At(9, 0);
        SetActiveProject(A);
        if (C.Seen) {
            At(9, 30, 20);
            // Lets the engine note 09:30:20 as a time it has seen. From the start at 09:00 that
            // makes 30 whole minutes; without this call nothing later than the start is known and
            // the stamp gets 0.
            PL->NoteClock();
        }
        At(8, 50);   // the clock set back an hour at 09:50
        PL->Stop();
        EXPECT_EQ(PL->ActiveProject(), nullptr);
        EXPECT_EQ(StampsOf(A), 1) << "the stamp is kept";
        EXPECT_EQ(OpenStamps(), 0);
        // The end may not lie before the start, so 08:50 is not used. In the first case the stamp
        // still carries 30 minutes although both its times are 09:00, so the minutes do not come
        // from the difference of the two.
        EXPECT_EQ(Dt(QStringLiteral("select tilltime from times where project_nr = ?"), {A}), DateOf(Clock) + EncodeTime(9, 0, 0, 0))
            << "closed at its start";
        EXPECT_EQ(StampMinutes(A), C.Minutes);
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Uhr zurückgestellt"));
        EXPECT_TRUE(Dialogs[0].Content.contains(Format(QStringLiteral("mit %d Minuten"), C.Minutes))) << Dialogs[0].Content.toStdString();
        // The logbook is not emptied between the cases, but the texts differ in their minutes (30
        // and 0), so each is found once.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from logbook where logtext = ?"), {Dialogs[0].Content}), 1);
        ExpectTotalsMatchStamps();
    }

    // A real stamp under a minute is still dropped.
    Dialogs.clear();
    At(10, 0, 5);
    SetActiveProject(B);
    // 35 seconds after the start with the clock running forwards: the stamp goes and no message
    // appears, unlike the 0-minute stamp above.
    At(10, 0, 40);
    PL->Stop();
    EXPECT_EQ(StampsOf(B), 0);
    EXPECT_TRUE(Dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(Db, WriteFailureTest,
                         testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);
