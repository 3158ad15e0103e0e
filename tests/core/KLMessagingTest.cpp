/*
 * Plays two running programs on one database and checks how messaging commands are posted, polled
 * and completed. The code under test takes its connection and its user from globals, so RunAs
 * switches both before a program acts. A posted command becomes one row per addressee, an inbox
 * returns the rows still open for a user, and completing a row ends its delivery. A second fixture
 * has no messaging table and checks what a failed insert leaves behind.
 */
#include "core/KLFuncsMessaging.h"

#include "core/KLFuncsPatchlevel.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "rtl/DateUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <map>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

const QString KLMessagingUserA = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
const QString KLMessagingUserB = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");
const QString Inactive = QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000003}");
const QString Cancelled = QStringLiteral("{DDDDDDDD-0000-0000-0000-000000000004}");

// Two running programs on one database: each with its own connection,
// logged-in user and inbox; each test starts with an empty messaging table.
class MessagingTest : public kl::test::PatchedDatabaseTest {
protected:
    // Connection is borrowed: Conn or Conn2 owns it, so a Program must not be used after its
    // connection is gone. Inbox has to be separate for each program, because it remembers which
    // rows without an addressee it has already handed out.
    struct Program {
        TADOConnection* Connection;
        QString UserNr;
        TKLMessagingInbox Inbox;
    };
    std::unique_ptr<TADOConnection> Conn2;
    std::unique_ptr<Program> A, B;
    // The MessagingCurrentUserNr handler reads Me at the time of each call, so changing Me is
    // enough to change the logged-in user.
    QString Me, Admin;
    DialogRecorder Dialogs;

    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A return from the base SetUp does not end this one; after a skip or a fatal failure
        // there may be no connection to work with.
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn2 = Db().Connect();
        Conn->Execute("delete from messaging");
        // Users left by an earlier test would collide with the inserts below, so they go first.
        Conn->Execute("delete from users where user_nr in (?, ?, ?, ?)", {KLMessagingUserA, KLMessagingUserB, Inactive, Cancelled});
        Conn->Execute("insert into users (user_nr, shortcut, active) values (?, 'A', 1)", {KLMessagingUserA});
        // B gets no value for active, and the test for everybody still expects B among the
        // addressees: only an explicit 0 shuts a user out.
        Conn->Execute("insert into users (user_nr, shortcut) values (?, 'B')", {KLMessagingUserB});
        Conn->Execute("insert into users (user_nr, shortcut, active) values (?, 'C', 0)", {Inactive});
        // This user is active, so only the date in storniert can keep the row from being
        // addressed.
        Conn->Execute("insert into users (user_nr, shortcut, active, storniert) "
                      "values (?, 'D', 1, '2020-01-01 00:00:00')", {Cancelled});
        Admin = OpenSQLFieldValue("select user_nr from users where shortcut = 'KLADMIN'", "user_nr", QString(),
                                  true, Conn.get()).toString();
        A.reset(new Program{Conn.get(), KLMessagingUserA, {}});
        B.reset(new Program{Conn2.get(), KLMessagingUserB, {}});
        MessagingActive = true;
        // The handler captures this fixture, so it must be removed before the fixture is
        // destroyed.
        MessagingCurrentUserNr = [this] { return Me; };
        RunAs(*A);
    }
    void TearDown() override
    {
        // Also runs when SetUp returned early; resetting the empty pointers then does nothing. The
        // globals are cleared before the connections they point to are closed.
        MessagingActive = false;
        MessagingCurrentUserNr = nullptr;
        MainConnection = nullptr;
        A.reset();
        B.reset();
        Conn2.reset();
        PatchedDatabaseTest::TearDown();
    }
    // Call this before acting for a program. Changing only one of the two globals would send a
    // command over one program's connection in the other user's name.
    void RunAs(Program& P)
    {
        MainConnection = P.Connection;
        Me = P.UserNr;
    }
    // Where is pasted into the statement, so pass fixed text only. The count is read through Conn,
    // whichever program is running.
    int Count(const QString& Where = "1 = 1")
    {
        return OpenSQLFieldValue("select count(*) as anzahl from messaging where " + Where, "anzahl", 0,
                                 true, Conn.get()).toInt();
    }
    std::unique_ptr<TADODataSet> Row(const QString& Key)
    {
        auto D = OpenSQL("select * from messaging where messaging_nr = ?", true, Conn.get(), {Key});
        EXPECT_FALSE(D->IsEmpty()) << Key.toStdString();
        return D;
    }
    QStringList Keys(const QList<TKLMessagingCommand>& L)
    {
        QStringList R;
        for (const auto& C : L)
            R << C.MessagingNr;
        return R;
    }
};

TEST_P(MessagingTest, TwoProgramsSendEachOtherCommandsThatAreCarriedOutAndCompletedOnce)
{
    // The apostrophe would end an SQL literal early if the key were written into a statement
    // unescaped.
    const QString Task = QStringLiteral("{it's-a-task}");
    QString ToB, ToA;
    PostMessagingCommand(klmcNewTask, KLMessagingUserB, Task, QString(), 0, ToB);
    // The sender is whoever is logged in while posting, so the switch makes B the creator of the
    // second command.
    RunAs(*B);
    PostMessagingCommand(klmcTaskDone, KLMessagingUserA, Task, QString(), 0, ToA);
    ASSERT_TRUE(IsGUID(ToB));
    ASSERT_TRUE(IsGUID(ToA));
    EXPECT_NE(ToA, ToB);

    // Each program polls, carries out what it finds and completes it.
    struct Expect { Program* P; QString Key; int Command; QString Sender; };
    for (const Expect& E : {Expect{B.get(), ToB, klmcNewTask, KLMessagingUserA}, Expect{A.get(), ToA, klmcTaskDone, KLMessagingUserB}}) {
        RunAs(*E.P);
        const auto Found = E.P->Inbox.PendingCommands(E.P->UserNr);
        ASSERT_EQ(Found.size(), 1);
        EXPECT_EQ(Found[0].MessagingNr, E.Key);
        EXPECT_EQ(Found[0].Command, E.Command);
        EXPECT_EQ(Found[0].ObjectNr, Task);
        EXPECT_EQ(Found[0].UserNr, E.P->UserNr);
        EXPECT_TRUE(CompleteMessagingCommand(Found[0].MessagingNr, 1));
        // The second poll comes after completion, so it must find nothing.
        EXPECT_TRUE(E.P->Inbox.PendingCommands(E.P->UserNr).isEmpty());

        auto D = Row(E.Key);
        EXPECT_EQ(D->FieldByName("creator_nr")->AsString(), E.Sender);
        EXPECT_EQ(D->FieldByName("messagetype")->AsInteger(), 0);
        EXPECT_EQ(D->FieldByName("notificationobject_nr")->AsString(), Task);
        // An empty parameter and a validity of 0 are stored as null, not as an empty text or a
        // zero date.
        EXPECT_TRUE(D->FieldByName("parameter")->IsNull());
        EXPECT_TRUE(D->FieldByName("date_valid_till")->IsNull());
        EXPECT_EQ(DateOf(D->FieldByName("date_created")->AsDateTime()), Date());
        EXPECT_FALSE(D->FieldByName("date_done")->IsNull());
        EXPECT_EQ(D->FieldByName("result")->AsInteger(), 1);
    }

    // Completing again keeps the first time and result.
    const QString DoneBefore = Row(ToB)->FieldByName("date_done")->AsString();
    // With the clock a day ahead and a result of 5 instead of 1, an overwritten row would show in
    // either field.
    const TDateTime Later = IncDay(Now(), 1);
    SetNowOverride([Later] { return Later; });
    EXPECT_TRUE(CompleteMessagingCommand(ToB, 5));
    SetNowOverride(nullptr);
    auto D = Row(ToB);
    EXPECT_EQ(D->FieldByName("date_done")->AsString(), DoneBefore);
    EXPECT_EQ(D->FieldByName("result")->AsInteger(), 1);
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(MessagingTest, NothingIsWrittenWhenSwitchedOffOrAddressedToTheOwnUser)
{
    // The old value shows that a refused post clears the key rather than leaving it untouched.
    QString Key = "stale";
    MessagingActive = false;
    PostMessagingCommand(klmcNewTask, KLMessagingUserB, QString(), QString(), 0, Key);
    EXPECT_TRUE(Key.isEmpty());
    PostMessagingCommand(klmcTerminate, QString(), QString(), QString(), 0, Key);
    EXPECT_TRUE(Key.isEmpty());
    // Posting is switched off, so the row is inserted directly. Completing it must fail and leave
    // date_done null, hence the count of 1.
    Conn->Execute("insert into messaging (messaging_nr, user_nr, command) values ('{X}', ?, 7)", {KLMessagingUserB});
    EXPECT_FALSE(CompleteMessagingCommand("{X}", 1));
    EXPECT_EQ(Count("date_done is null"), 1);

    MessagingActive = true;
    Key = "stale";
    PostMessagingCommand(klmcNewTask, KLMessagingUserA, QString(), QString(), 0, Key);   // A is logged in
    EXPECT_TRUE(Key.isEmpty());
    EXPECT_FALSE(CompleteMessagingCommand(QString(), 1));
    EXPECT_EQ(Count(), 1);
}

TEST_P(MessagingTest, ACommandForEverybodyIsOneRowPerActiveUser)
{
    QString First;
    QStringList All;
    // An empty user number addresses everybody. First receives the key of the first row, All the
    // keys of all rows.
    PostMessagingCommand(klmcTerminate, QString(), QString(), QString(), 0, First, &All);
    ASSERT_EQ(All.size(), 3);
    EXPECT_EQ(First, All[0]);
    EXPECT_EQ(Count("user_nr is null"), 0);
    QStringList Addressees;
    for (const QString& K : All)
        Addressees << Row(K)->FieldByName("user_nr")->AsString();
    Addressees.sort();
    QStringList Active{Admin, KLMessagingUserA, KLMessagingUserB};   // not the inactive, cancelled or placeholder users
    Active.sort();
    EXPECT_EQ(Addressees, Active);

    // Each program completes its own row; the other's stays open until it does.
    RunAs(*B);
    const auto Found = B->Inbox.PendingCommands(KLMessagingUserB);
    ASSERT_EQ(Found.size(), 1);
    EXPECT_EQ(Found[0].Command, klmcTerminate);
    EXPECT_TRUE(CompleteMessagingCommand(Found[0].MessagingNr, 1));
    // Three rows were written and B completed one, so two remain open.
    EXPECT_EQ(Count("date_done is null"), 2);
    EXPECT_EQ(A->Inbox.PendingCommands(KLMessagingUserA).size(), 1);
}

TEST_P(MessagingTest, ARowForNobodyIsCarriedOutOncePerProgramAndExpiredRowsNever)
{
    // Three rows are inserted by hand: one for nobody without expiry, and two that expired
    // yesterday, one for B and one for nobody. Only the first may ever be delivered.
    const TDateTime Yesterday = IncDay(Now(), -1), Tomorrow = IncDay(Now(), 1);
    Conn->Execute("insert into messaging (messaging_nr, command, date_created) values ('{NOBODY}', 1, "
                  + SQLDateTime(Now()) + ")");
    Conn->Execute("insert into messaging (messaging_nr, user_nr, command, date_valid_till) values "
                  "('{OLD}', ?, 3, " + SQLDateTime(Yesterday) + ")", {KLMessagingUserB});
    Conn->Execute("insert into messaging (messaging_nr, command, date_valid_till) values "
                  "('{OLDNOBODY}', 1, " + SQLDateTime(Yesterday) + ")");
    RunAs(*A);
    QString Update;
    PostMessagingCommand(klmcInstallUpdate, KLMessagingUserB, QString(), "8-0;9-30", Tomorrow, Update);
    auto D = Row(Update);
    EXPECT_EQ(D->FieldByName("parameter")->AsString(), "8-0;9-30");
    EXPECT_EQ(SQLDateTime(D->FieldByName("date_valid_till")->AsDateTime()), SQLDateTime(Tomorrow));

    RunAs(*B);
    auto Found = Keys(B->Inbox.PendingCommands(KLMessagingUserB));
    // The order of delivery is not part of the check, so both lists are sorted.
    QStringList Expected{"{NOBODY}", Update};
    Found.sort();
    Expected.sort();
    EXPECT_EQ(Found, Expected);
    // The first poll used up {NOBODY} for this inbox, while the addressed row keeps coming until
    // it is completed.
    EXPECT_EQ(Keys(B->Inbox.PendingCommands(KLMessagingUserB)), QStringList{Update});   // still open, not done
    // Another running program has not carried it out yet.
    RunAs(*A);
    // A's inbox has not seen {NOBODY} yet and gets it once; the update is addressed to B and stays
    // out.
    EXPECT_EQ(Keys(A->Inbox.PendingCommands(KLMessagingUserA)), QStringList{"{NOBODY}"});
    EXPECT_TRUE(A->Inbox.PendingCommands(KLMessagingUserA).isEmpty());
}

// A database without the messaging table.
class MessagingFailureTest : public kl::test::DatabaseTest {};

TEST_P(MessagingFailureTest, AFailedInsertGivesNoKeyAndShowsTheError)
{
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    // The users table exists with two active users, so addressees are found and the failure comes
    // from the insert into messaging.
    Conn->Execute("create table users (user_nr varchar(38) primary key, storniert datetime, active integer)");
    Conn->Execute("insert into users (user_nr, active) values (?, 1), (?, 1)", {KLMessagingUserA, KLMessagingUserB});
    MessagingActive = true;
    DialogRecorder Dialogs;
    QString Key = "stale";
    QStringList All;
    PostMessagingCommand(klmcTerminate, QString(), QString(), QString(), 0, Key, &All);
    EXPECT_TRUE(Key.isEmpty());
    EXPECT_TRUE(All.isEmpty());
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiError);
    // The failed post must not leave a transaction open on the caller's connection.
    EXPECT_FALSE(Conn->InTransaction());
    MessagingActive = false;
    MainConnection = nullptr;
}

KL_INSTANTIATE_DB_TESTS(MessagingTest);
KL_INSTANTIATE_DB_TESTS(MessagingFailureTest);

} // namespace
