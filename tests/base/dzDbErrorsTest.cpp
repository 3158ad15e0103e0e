// How the SQL layer tells the user of a full, read-only, locked or damaged
// database: in German, the statement only in the log; a locked one lets him
// try again.
#include "base/dzDbErrors.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

TEST(DzDbErrors, KindFromTheDriversCodeOrText)
{
    struct Case { const char* Code; const char* Text; TDatabaseErrorKind Want; };
    const Case Cases[] = {
        {"13", "database or disk is full", TDatabaseErrorKind::Full},
        {"8", "attempt to write a readonly database", TDatabaseErrorKind::ReadOnly},
        {"1032", "attempt to write a readonly database", TDatabaseErrorKind::ReadOnly},  // extended: the file moved
        {"5", "database is locked", TDatabaseErrorKind::Locked},
        {"6", "database table is locked", TDatabaseErrorKind::Locked},
        {"11", "database disk image is malformed", TDatabaseErrorKind::Malformed},
        {"26", "file is not a database", TDatabaseErrorKind::Malformed},
        {"1", "near \"updat\": syntax error", TDatabaseErrorKind::Other},
        {"19", "UNIQUE constraint failed", TDatabaseErrorKind::Other},
        {"1021", "Disk full; waiting for someone to free some space", TDatabaseErrorKind::Full},
        {"1114", "The table 'times' is full", TDatabaseErrorKind::Full},
        {"1290", "The MariaDB server is running with the --read-only option", TDatabaseErrorKind::ReadOnly},
        {"1792", "Cannot execute statement in a READ ONLY transaction", TDatabaseErrorKind::ReadOnly},
        {"1205", "Lock wait timeout exceeded", TDatabaseErrorKind::Locked},
        {"1194", "Table 'times' is marked as crashed", TDatabaseErrorKind::Malformed},
        {"1146", "Table 'x' doesn't exist", TDatabaseErrorKind::Other},
        {"2006", "MySQL server has gone away", TDatabaseErrorKind::Other},
        {"", "database or disk is full", TDatabaseErrorKind::Full},
        {"", "Keine Datenbankverbindung", TDatabaseErrorKind::Other},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DatabaseErrorKind(QString::fromLatin1(C.Code), QString::fromLatin1(C.Text)), C.Want) << C.Code << " " << C.Text;
    for (auto K : {TDatabaseErrorKind::Full, TDatabaseErrorKind::ReadOnly, TDatabaseErrorKind::Locked, TDatabaseErrorKind::Malformed})
        EXPECT_FALSE(IsNetworkError(DatabaseErrorKindText(K))) << "a known kind never offers the reconnect window";
}

namespace {

// An ADO connection of the test's own to the database, with a short wait
// for another program's lock (a second; on a server under the client's two
// for an answer).
std::unique_ptr<TADOConnection> ShortWaitConnection(const kl::test::TestDatabase& Db)
{
    auto C = std::make_unique<TADOConnection>();
    C->SetConnectionString(Db.ConnectionString());
    C->CommandTimeout = Db.Kind() == TestDbKind::MySQL ? 2 : 1;
    C->LoginPrompt = false;
    C->Open();
    return C;
}

} // namespace

class DzDbErrorsTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        Conn->Execute("create table items (items_nr varchar(38) primary key, name varchar(200))");
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }
    // The database takes no more writes on Conn.
    void RefuseWrites()
    {
        if (GetParam() == TestDbKind::SQLite)
            Conn->Execute("pragma query_only = 1");
        else
            Conn->Execute("set session transaction read only");
    }
    static const QString Insert;
};

const QString DzDbErrorsTest::Insert = QStringLiteral("insert into items (items_nr, name) values ('{1}', 'Rohbau')");

TEST_P(DzDbErrorsTest, AFailedWriteIsShownInGermanWithTheStatementOnlyInTheLog)
{
    RefuseWrites();
    TStringList Log;
    DialogRecorder Dialogs;
    EXPECT_FALSE(ExecSQL(Insert, true, &Log));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    EXPECT_EQ(Dialogs.Requests[0].Content, DatabaseErrorKindText(TDatabaseErrorKind::ReadOnly));
    EXPECT_FALSE(Dialogs.Requests[0].Content.contains(QStringLiteral("insert"), Qt::CaseInsensitive));
    EXPECT_TRUE(Log.Text().contains(QStringLiteral("KOMMANDO: ")));
    EXPECT_TRUE(Log.Text().contains(QStringLiteral("insert into items"), Qt::CaseInsensitive));

    // An error of no known kind keeps its statement in the message.
    Dialogs.Requests.clear();
    EXPECT_FALSE(ExecSQL(QStringLiteral("updat items set name = 1"), true));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith(QStringLiteral("FEHLER: ")));
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains(QStringLiteral("KOMMANDO: ")));
}

TEST_P(DzDbErrorsTest, AFullDatabaseIsToldAsSuch)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "the page limit is SQLite's";
    // No page more than the file has: the next row finds no room.
    QSqlQuery Q(Conn->Database());
    ASSERT_TRUE(Q.exec(QStringLiteral("pragma page_count")) && Q.next());
    const int Count = Q.value(0).toInt();
    Q.finish();
    ASSERT_TRUE(Q.exec(QStringLiteral("pragma max_page_count = %1").arg(Count)));
    Q.finish();
    DialogRecorder Dialogs;
    EXPECT_FALSE(ExecSQL(QStringLiteral("insert into items (items_nr, name) values ('{2}', ?)"), true, nullptr, nullptr,
                         {QString(200000, u'x')}));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Content, DatabaseErrorKindText(TDatabaseErrorKind::Full));
}

// Another program holds the database with a write transaction: on SQLite
// the file, on a server the table's rows. Mine waits a second for it.
TEST_P(DzDbErrorsTest, ALockedDatabaseAsksToTryAgainOrToGiveUp)
{
    const bool Server = GetParam() == TestDbKind::MySQL;
    Conn->Execute("insert into items (items_nr, name) values ('{0}', 'Keller')");
    auto Mine = ShortWaitConnection(*Db);
    MainConnection = Mine.get();
    QSqlDatabase Other;
    std::unique_ptr<TADOConnection> OtherServer;
    if (Server) {
        OtherServer = Db->Connect();
    } else {
        Other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
        Other.setDatabaseName(Db->Name());
        ASSERT_TRUE(Other.open());
    }
    auto Lock = [&] {
        if (Server) {
            OtherServer->BeginTrans();
            OtherServer->Execute("update items set name = name");
        } else {
            ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("begin exclusive")));
        }
    };
    auto Release = [&] {
        if (!Server)
            QSqlQuery(Other).exec(QStringLiteral("rollback"));
        else if (OtherServer->InTransaction())
            OtherServer->RollbackTrans();
    };

    struct Case { const char* Name; int Answer; bool Ran; };
    for (const Case& C : {Case{"Wiederholen", 4, true}, Case{"Abbrechen", 2, false}}) {
        SCOPED_TRACE(C.Name);
        Lock();
        std::vector<TTaskDialogRequest> Seen;
        TTaskDialogHandler Saved = TaskDialogHandler;
        TaskDialogHandler = [&](const TTaskDialogRequest& R) {
            Seen.push_back(R);
            if (Seen.size() == 1 && C.Answer == 4)
                Release();
            return C.Answer;
        };
        const bool Ran = ExecSQL(QStringLiteral("insert into items (items_nr, name) values (?, 'x')"), true, nullptr, nullptr,
                                 {QString::fromLatin1(C.Name)});
        TaskDialogHandler = Saved;
        Release();
        EXPECT_EQ(Ran, C.Ran);
        ASSERT_EQ(Seen.size(), 1u) << "one question, no error message after it";
        EXPECT_EQ(Seen[0].Instruction, QStringLiteral("Datenbank gesperrt"));
        EXPECT_EQ(Seen[0].CommonButtons, TCommonButtons(cbRetry | cbCancel));
        EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select count(*) as n from items where items_nr = ?"), QStringLiteral("n"), -1, false,
                                    Conn.get(), {QString::fromLatin1(C.Name)})
                      .toInt(),
                  C.Ran ? 1 : 0);
    }

    // The start's try: not while the lock is held, and the connection's own
    // wait stays as it was.
    Lock();
    EXPECT_FALSE(DatabaseTakesWrites(Mine.get(), 500, QStringLiteral("items")));
    if (Server)
        EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select @@session.innodb_lock_wait_timeout as w"), QStringLiteral("w"), 0).toInt(), 1);
    // A query given up is raised to its caller, told once (a server's plain
    // read takes no lock: its locking read); a statement that shows no
    // errors asks nothing either.
    {
        DialogRecorder Dialogs(4);
        EXPECT_FALSE(ExecSQL(Insert, false));
        EXPECT_TRUE(Dialogs.Requests.empty());
    }
    {
        DialogRecorder Dialogs(2);
        EXPECT_THROW(OpenSQL(Server ? QStringLiteral("select * from items for update") : QStringLiteral("select * from items"), true),
                     EDatabaseError);
        EXPECT_EQ(Dialogs.Requests.size(), 1u);
    }
    // Inside a transaction nothing is asked: the whole transaction is given up.
    {
        DialogRecorder Dialogs(4);
        Mine->BeginTrans();
        EXPECT_FALSE(ExecSQL(Insert, true));
        Mine->RollbackTrans();
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
        EXPECT_EQ(Dialogs.Requests[0].Content, DatabaseErrorKindText(TDatabaseErrorKind::Locked));
    }
    Release();
    EXPECT_TRUE(DatabaseTakesWrites(Mine.get(), 500, QStringLiteral("items")));
    if (!Server) {
        Other.close();
        Other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
    }
    MainConnection = Conn.get();
}

KL_INSTANTIATE_DB_TESTS(DzDbErrorsTest);
