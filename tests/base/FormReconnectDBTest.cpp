/*
 * Tests the window that restores a lost database connection, and how queries and statements behave
 * when their session has died. The fixture routes waiting and message dialogs through shared hooks
 * that record instead of blocking, and takes timings from an ini file in a temporary folder.
 * Window tests set ReconnectDBShowModal to a lambda, which drives the window while ShowReconnectDB
 * is still running; what the call returned is checked afterwards. The MariaDB tests produce a real
 * loss by killing the main session from a second connection, then look at the result, the
 * connection state and the stored rows.
 */
#include "base/FormReconnectDB.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

class ReconnectTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(Dir.isValid());
        // Only the path is set. The file does not exist until WriteIni creates it, so a test that
        // never calls it runs on the default timings.
        ReconnectIniFile = Dir.filePath("Kelvo.ini");
        // Records the requested milliseconds and returns at once, so tests can check the pauses
        // without spending them.
        ReconnectDBWait = [this](int Ms) { Waits.push_back(Ms); };
        // Answers every dialog immediately and keeps its text, so a test can also prove that no
        // dialog appeared.
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Dialogs << R.Content;
            return 1;
        };
        ConnectionLost = false;
    }
    // The hooks outlive the fixture, and the lambdas capture it or a test's locals. Left in place,
    // they would reach into destroyed objects during the next test. MainConnection is reset for
    // the same reason, since it points at the connection Conn owns.
    void TearDown() override
    {
        ReconnectIniFile.clear();
        ReconnectDBWait = nullptr;
        ReconnectDBShowModal = nullptr;
        ShowReconnectDBHook = nullptr;
        TaskDialogHandler = nullptr;
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        ConnectionLost = false;
    }
    // Opening with WriteOnly truncates, so each call replaces all earlier settings. The section
    // header is added here; the caller supplies the line ends.
    void WriteIni(const QString& Lines)
    {
        QFile F(ReconnectIniFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(("[DBConnectionCheck]\r\n" + Lines).toUtf8());
    }
    // A database with the table the window's test query reads.
    void OpenDatabase(TestDbKind Kind)
    {
        Db = std::make_unique<TestDatabase>(Kind);
        Conn = Db->Connect();
        Conn->Execute("create table system (system_nr varchar(38) primary key, patchlevel integer)");
        Conn->Execute("create table items (items_nr varchar(38) primary key, name varchar(50))");
        // These two rows are the baseline for the later counts: 2 means that nothing was added.
        Conn->Execute("insert into items (items_nr, name) values ('{00000000-0000-0000-0000-000000000001}', 'a'), "
                      "('{00000000-0000-0000-0000-000000000002}', 'b')");
        // A borrowed pointer: Conn keeps ownership and has to stay alive while MainConnection is
        // set.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    // CONNECTION_ID() is a MySQL and MariaDB function, so this helper cannot be used in the SQLite
    // tests.
    QString SessionId()
    {
        return OpenSQL("select CONNECTION_ID() as id", false)->FieldByName("id")->AsString();
    }
    // Ends the main connection's session from a second connection, as a
    // server restart or a broken network would.
    void KillMainSession()
    {
        // The id has to be read over the main connection before the second one opens, because
        // CONNECTION_ID() names the session that asks.
        const QString Id = SessionId();
        Db->Connect()->Execute("KILL " + Id);
    }
    // One status display gives three entries: the message, a line with a single space, and the
    // countdown to the next attempt.
    static QStringList MemoLines(const TfrmReconnectDB& F)
    {
        return F.memStatus->toPlainText().split(u'\n');
    }

    QTemporaryDir Dir;
    std::vector<int> Waits;
    QStringList Dialogs;
    // Declared before Conn so that it is destroyed after it: the connection goes first, then the
    // database it belongs to.
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
};

// Counts hidden windows too, so one that was closed but not yet deleted would still show up.
int OpenReconnectWindows()
{
    int N = 0;
    for (QWidget* W : QApplication::topLevelWidgets())
        N += qobject_cast<TfrmReconnectDB*>(W) != nullptr;
    return N;
}

} // namespace

TEST_F(ReconnectTest, TimingsComeFromTheIniFileWithTheirDefaults)
{
    struct Case { const char* Key; int Default; int Set; };
    // The 0 for ReconnectPingDelay checks that an explicit zero is kept and not taken for a
    // missing value.
    const Case Cases[] = {
        {"InitialDelay", 100, 7},     {"ReconnectDelay", 5000, 20}, {"PingTimeout", 1000, 250},
        {"ReconnectPingCount", 2, 5}, {"ReconnectPingDelay", 2000, 0},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ReadDBConnectionCheck(C.Key), C.Default) << C.Key;  // no file yet
    WriteIni("ReconnectDelay=20\r\n");
    // The file exists now but lacks this key, so the default must apply key by key.
    EXPECT_EQ(ReadDBConnectionCheck("PingTimeout"), 1000);
    EXPECT_EQ(ReadDBConnectionCheck("ReconnectDelay"), 20);
    QString Lines;
    for (const Case& C : Cases)
        Lines += QString("%1=%2\r\n").arg(C.Key).arg(C.Set);
    WriteIni(Lines);
    for (const Case& C : Cases)
        EXPECT_EQ(ReadDBConnectionCheck(C.Key), C.Set) << C.Key;
}

// The return from standby: quick first attempt, the server asked first; an
// unreachable server keeps the window open and schedules the next attempt.
TEST_F(ReconnectTest, RetriesOnTheTimerUntilTheConnectionWorks)
{
    OpenDatabase(TestDbKind::SQLite);
    int Shown = 0;
    ReconnectDBShowModal = [&](TfrmReconnectDB& F) {
        ++Shown;
        F.show();
        EXPECT_EQ(ReconnectWindow(), &F);
        EXPECT_EQ(F.aADOConnection, MainConnection);
        EXPECT_EQ(F.lbTitel->text(), QString("Rückkehr aus Ruhezustand"));
        EXPECT_EQ(F.lbComment->text(), QString("Bitte warten"));
        QStringList L = MemoLines(F);
        ASSERT_EQ(L.size(), 3);
        EXPECT_TRUE(L[0].endsWith(": kein Fehler")) << L[0].toStdString();
        EXPECT_EQ(L[1], " ");
        // The countdown shows whole seconds: 100 ms appears as 0, and the later 5000 ms as 5.
        EXPECT_TRUE(L[2].endsWith(": Teste Verbindung erneut in 0 Sekunden ...")) << L[2].toStdString();
        EXPECT_TRUE(F.TimerButtonClick->isActive());
        EXPECT_EQ(F.TimerButtonClick->interval(), 100);  // InitialDelay by default

        // A second network error meanwhile gets no window of its own.
        EXPECT_FALSE(FormReconnectDB::ShowReconnectDB("x", "", "", false, nullptr, "", nullptr));
        EXPECT_EQ(OpenReconnectWindows(), 1);

        // 0.0.0.0 is what a name that cannot be resolved gives: no echo.
        F.TimerButtonClickTimer();
        EXPECT_EQ(Waits, std::vector<int>{1000});
        L = MemoLines(F);
        ASSERT_EQ(L.size(), 3);
        EXPECT_TRUE(L[0].endsWith(": Server nicht erreichbar: 0.0.0.0")) << L[0].toStdString();
        EXPECT_TRUE(L[2].endsWith(": Teste Verbindung erneut in 5 Sekunden ...")) << L[2].toStdString();
        // Only the first attempt uses InitialDelay; after a failure the interval changes to
        // ReconnectDelay.
        EXPECT_EQ(F.TimerButtonClick->interval(), 5000);
        EXPECT_TRUE(F.TimerButtonClick->isActive());
        EXPECT_TRUE(F.btnConnect->isEnabled() && F.btnMinimize->isEnabled() && F.btnTerminate->isEnabled());
        EXPECT_NE(F.result(), mrOk);
        EXPECT_TRUE(ConnectionLost);

        // Without an address nothing is pinged.
        F.aServerIP.clear();
        F.TimerButtonClickTimer();
        const QString Text = F.memStatus->toPlainText();
        EXPECT_FALSE(Text.contains("Prüfe Serververfügbarkeit unter:")) << Text.toStdString();
        EXPECT_TRUE(Text.endsWith(": Die Verbindung zur Datenbank wurde wieder hergestellt")) << Text.toStdString();
        // Waits adds up over both attempts: 1000 comes from the failed ping, and the second
        // attempt adds only 2000.
        EXPECT_EQ(Waits, (std::vector<int>{1000, 2000}));  // the success message stays 2 s
        EXPECT_EQ(F.result(), mrOk);
        EXPECT_FALSE(F.TimerButtonClick->isActive());
    };
    ConnectionLost = true;
    EXPECT_TRUE(FormReconnectDB::ShowReconnectDB("kein Fehler", "Rückkehr aus Ruhezustand", "Bitte warten", true,
                                                 nullptr, "0.0.0.0", nullptr));
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(ConnectionLost);
    EXPECT_EQ(ReconnectWindow(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(OpenReconnectWindows(), 0);
}

TEST_F(ReconnectTest, AFailedAttemptShowsItsCauseAndTheWindowStays)
{
    WriteIni("ReconnectDelay=3000\r\n");
    TADOConnection Broken;
    // SQLite creates a missing file but not missing folders, so opening this path is bound to
    // fail.
    Broken.SetConnectionString("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" +
                               Dir.filePath("missing/folder/x.db") + ";");
    ReconnectDBShowModal = [&](TfrmReconnectDB& F) {
        F.show();
        EXPECT_EQ(F.lbTitel->text(), QString("Datenbankverbindung unterbrochen"));  // no title given
        // With false as the fourth argument the first attempt already waits ReconnectDelay, not
        // InitialDelay as after standby.
        EXPECT_EQ(F.TimerButtonClick->interval(), 3000);
        F.btnConnect->click();
        const QStringList L = MemoLines(F);
        ASSERT_EQ(L.size(), 3);
        EXPECT_FALSE(L[0].contains("wieder hergestellt"));
        EXPECT_GT(L[0].size(), 10) << "the error message stands in the memo";
        EXPECT_TRUE(L[2].endsWith(": Teste Verbindung erneut in 3 Sekunden ..."));
        EXPECT_TRUE(F.TimerButtonClick->isActive());
        EXPECT_TRUE(F.isVisible());
        // No address means no ping, and the pause for the success message is not reached.
        EXPECT_TRUE(Waits.empty());
        F.close();  // the user closes the window
    };
    EXPECT_FALSE(FormReconnectDB::ShowReconnectDB("Network", "", "", false, nullptr, "", &Broken));
}

// ---------------------------------------------------------------- on MariaDB

TEST_F(ReconnectTest, AQueryMeetingAKilledSessionRunsAgainAfterTheWindowReconnected)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    OpenDatabase(TestDbKind::MySQL);
    // The window's own timer and modal loop, with short timings.
    WriteIni("ReconnectDelay=20\r\nReconnectPingDelay=0\r\n");
    // Removes the recorder set in SetUp, so the waits are real here; the ini values above keep
    // them short.
    ReconnectDBWait = nullptr;
    InstallReconnectDB();
    QTimer Guard;  // never leave a test hanging in the window
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [] {
        if (TfrmReconnectDB* W = ReconnectWindow())
            W->done(mrCancel);
    });
    Guard.start(10000);

    const QString Before = SessionId();
    KillMainSession();
    auto D = OpenSQL("select name from items order by items_nr", true);
    ASSERT_TRUE(D);
    ASSERT_EQ(D->RecordCount(), 2);
    D->First();
    EXPECT_EQ(D->FieldByName("name")->AsString(), "a");
    // A single-shot timer turns inactive once it fires, so an active one proves that the guard did
    // not end the window.
    EXPECT_TRUE(Guard.isActive()) << "the window did not close by itself";
    EXPECT_FALSE(ConnectionLost);
    // A new id proves that the connection was rebuilt, and that the kill had really hit the old
    // session.
    EXPECT_NE(SessionId(), Before);
    EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join('\n').toStdString();
}

// Unlike a query, a statement changes data, and repeating it could store the change twice. The
// connection is restored, but the call returns false and leaves a retry to the caller.
TEST_F(ReconnectTest, AStatementMeetingAKilledSessionIsNotRepeated)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    OpenDatabase(TestDbKind::MySQL);
    InstallReconnectDB();
    int Shown = 0;
    ReconnectDBShowModal = [&](TfrmReconnectDB& F) {
        ++Shown;
        F.show();
        EXPECT_EQ(F.lbTitel->text(), QString("Datenbankverbindung unterbrochen"));
        EXPECT_EQ(F.aADOConnection, MainConnection);
        EXPECT_TRUE(F.aServerIP.isEmpty());
        EXPECT_FALSE(F.areconnect);
        EXPECT_EQ(F.TimerButtonClick->interval(), 5000);
        EXPECT_TRUE(ConnectionLost);
        F.btnConnect->click();
    };
    KillMainSession();
    int Rows = -1;
    EXPECT_FALSE(ExecSQLRows("insert into items (items_nr, name) values ('{00000000-0000-0000-0000-000000000003}', 'c')",
                             Rows));
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(ConnectionLost);
    EXPECT_EQ(Waits, std::vector<int>{2000});
    // Still the two rows from OpenDatabase: the insert was neither carried out nor repeated.
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from items", "anzahl", 0).toInt(), 2);
    EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join('\n').toStdString();
}

// A killed session takes its open transaction with it: nothing may run on in
// autocommit. The statements fail without a window, the commit fails, nothing
// is stored; the next query after the transaction reconnects as usual.
TEST_F(ReconnectTest, ASessionKilledInsideATransactionFailsTheWholeTransaction)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    OpenDatabase(TestDbKind::MySQL);
    int Shown = 0;
    // Stands in for the whole window: it counts the calls and reopens the connection itself.
    // Returning true reports the connection as restored, which lets the interrupted query run
    // again.
    ShowReconnectDBHook = [&](const QString&, const QString&, const QString&, TADOConnection* C, const QString&,
                              QObject*, bool) {
        ++Shown;
        C->Open();
        return true;
    };
    // A separate session is unaffected by the kill and sees only committed rows, so it can count
    // while the main connection is dead.
    auto Other = Db->Connect();
    auto CountItems = [&] {
        return OpenSQLFieldValue("select count(*) as anzahl from items", "anzahl", 0, false, Other.get()).toInt();
    };
    const QString Insert = "insert into items (items_nr, name) values (?, 'c')";

    Conn->BeginTrans();
    int Rows = -1;
    // This row is written but not committed, so it must vanish together with the session.
    ASSERT_TRUE(ExecSQLRows(Insert, Rows, nullptr, {"{00000000-0000-0000-0000-000000000003}"}));
    KillMainSession();
    // Passes only if the call raises EDatabaseError with the lost-transaction text at its start;
    // returning normally counts as a failure.
    const auto ExpectLost = [](const std::function<void()>& F) {
        try {
            F();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& E) {
            EXPECT_TRUE(E.Message().startsWith(sTransactionLost)) << E.Message().toStdString();
        }
    };
    ExpectLost([&] { OpenSQL("select name from items", false); });
    ExpectLost([&] { ExecSQLRows(Insert, Rows, nullptr, {"{00000000-0000-0000-0000-000000000004}"}); });
    // The never-raising form reports it and says false.
    EXPECT_FALSE(ExecSQL(Insert, true, nullptr, nullptr, {"{00000000-0000-0000-0000-000000000005}"}));
    // One dialog only: the two calls before raised their error instead of showing it.
    ASSERT_EQ(Dialogs.size(), 1);
    EXPECT_TRUE(Dialogs[0].contains(sTransactionLost));
    EXPECT_EQ(Shown, 0);
    EXPECT_TRUE(ConnectionLost);
    // The connection still counts as inside the transaction although the server has dropped it.
    // The state lasts until the commit fails, and until then no statement may reconnect and run on
    // its own.
    EXPECT_TRUE(Conn->InTransaction());
    EXPECT_THROW(Conn->CommitTrans(), EDatabaseError);
    EXPECT_EQ(CountItems(), 2);

    // Outside the transaction the window rebuilds the connection and the query runs.
    auto D = OpenSQL("select name from items order by items_nr", false);
    EXPECT_EQ(D->RecordCount(), 2);
    EXPECT_EQ(Shown, 1);
    ASSERT_TRUE(ExecSQLRows(Insert, Rows, nullptr, {"{00000000-0000-0000-0000-000000000006}"}));
    // 2 + 1: only the last insert was stored, and the other session sees it, so it was committed
    // without an explicit transaction.
    EXPECT_EQ(CountItems(), 3);
}
