// Prepared statements kept per connection and text, on SQLite and MariaDB:
// reused with new values, never handed out twice at once, not kept after
// an error, and gone with the session and with a schema change.
#include "ado/ADODB.h"
#include "support/TestDatabases.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::DatabaseTest;
using kl::test::TestDbKind;

namespace {

const QString Insert = "insert into stamps (stamp_nr, minutes) values (?, ?)";
const QString AtLeast = "select stamp_nr, minutes from stamps where minutes >= ? order by minutes";

class KeptStatements : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn->Execute("create table stamps (stamp_nr varchar(38) primary key, minutes int)");
    }
    bool My() const { return GetParam() == TestDbKind::MySQL; }

    // The server's count of prepares on this session (MariaDB only).
    int ServerPrepares()
    {
        QSqlQuery Q(Conn->Database());
        Q.exec("show session status like 'Com_stmt_prepare'");
        return Q.next() ? Q.value(1).toInt() : -1;
    }
    // The rows of a kept or fresh run of AtLeast, read to the end.
    static QStringList Rest(TExecutedQuery& Run)
    {
        QStringList Keys;
        while (Run->next())
            Keys << Run->value(0).toString();
        return Keys;
    }
    QStringList Keys(int Minutes)
    {
        TADODataSet D;
        D.SetConnection(Conn.get());
        D.SetCommandText(AtLeast);
        D.Parameters().AddValues({Minutes});
        D.Open();
        QStringList K;
        for (; !D.Eof(); D.Next())
            K << D.Fields(0)->AsString();
        return K;
    }
};

TEST_P(KeptStatements, ATextIsPreparedOnceAndRunsWithEachRunsValues)
{
    const qint64 Prepares = Conn->KeptPrepareCount();
    const int ServerBefore = My() ? ServerPrepares() : 0;
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(Conn->Execute(Insert, {QString("k%1").arg(i), i * 10}), 1);
    EXPECT_EQ(Conn->KeptPrepareCount(), Prepares + 1);
    EXPECT_EQ(Conn->KeptStatementCount(), 1);
    if (My()) {   // the server's own count: one prepare for the four runs
        EXPECT_EQ(ServerPrepares() - ServerBefore, 1);
    }

    // Each run sees its own values, the later runs of the reading text too.
    EXPECT_EQ(Keys(25), QStringList({"k3", "k4"}));
    EXPECT_EQ(Keys(0), QStringList({"k1", "k2", "k3", "k4"}));
    EXPECT_EQ(Keys(41), QStringList());
    // A NULL where a value stood last time.
    EXPECT_EQ(Conn->Execute(Insert, {QString("k5"), QVariant()}), 1);
    TADODataSet D;
    D.SetConnection(Conn.get());
    D.SetCommandText("select count(*) as n from stamps where minutes is null");
    D.Open();
    EXPECT_EQ(D.Fields(0)->AsInteger(), 1);

    // At most MaxKeptStatements texts, the least recently used go first.
    for (int i = 0; i < TADOConnection::MaxKeptStatements + 6; ++i)
        Conn->Execute(QString("update stamps set minutes = minutes where minutes = ? and %1 = %1").arg(i), {1});
    EXPECT_EQ(Conn->KeptStatementCount(), TADOConnection::MaxKeptStatements);
}

// A kept statement whose rows are still being read is not run again under
// them: the second run of the same text gets a query of its own.
TEST_P(KeptStatements, ANestedRunOfTheSameTextGetsAFreshQuery)
{
    for (int i = 1; i <= 4; ++i)
        Conn->Execute(Insert, {QString("k%1").arg(i), i});
    const qint64 Prepares = Conn->KeptPrepareCount();
    {
        TExecutedQuery Outer = Conn->ExecQuery(AtLeast, {1});
        ASSERT_TRUE(Outer->next());
        EXPECT_EQ(Outer->value(0).toString(), "k1");
        {
            TExecutedQuery Inner = Conn->ExecQuery(AtLeast, {3});
            EXPECT_TRUE(Outer.Kept());
            EXPECT_FALSE(Inner.Kept());
            EXPECT_EQ(Rest(Inner), QStringList({"k3", "k4"}));
        }
        EXPECT_EQ(Rest(Outer), QStringList({"k2", "k3", "k4"}));
    }
    // Both gone: the kept one serves again, without a new prepare.
    TExecutedQuery Again = Conn->ExecQuery(AtLeast, {4});
    EXPECT_TRUE(Again.Kept());
    EXPECT_EQ(Rest(Again), QStringList({"k4"}));
    EXPECT_EQ(Conn->KeptPrepareCount(), Prepares + 1);
}

TEST_P(KeptStatements, AFailedRunIsNotKeptAndTheNextRunWorks)
{
    Conn->Execute(Insert, {QString("k1"), 1});
    const qint64 Prepares = Conn->KeptPrepareCount();
    EXPECT_THROW(Conn->Execute(Insert, {QString("k1"), 2}), EADOError);   // the key is taken
    EXPECT_EQ(Conn->KeptStatementCount(), 0);
    EXPECT_EQ(Conn->Execute(Insert, {QString("k2"), 2}), 1);
    EXPECT_EQ(Conn->KeptPrepareCount(), Prepares + 1);
    EXPECT_EQ(Conn->Execute(Insert, {QString("k3"), 3}), 1);
    EXPECT_EQ(Keys(0), QStringList({"k1", "k2", "k3"}));

    // Inside a transaction the error leaves the others' work to the caller.
    Conn->BeginTrans();
    Conn->Execute(Insert, {QString("k4"), 4});
    EXPECT_THROW(Conn->Execute(Insert, {QString("k4"), 5}), EADOError);
    Conn->Execute(Insert, {QString("k5"), 5});
    Conn->CommitTrans();
    EXPECT_EQ(Keys(4), QStringList({"k4", "k5"}));
}

// Close and Open, as the reconnect does them, and a change of the table:
// nothing of the old session or the old columns is used again.
TEST_P(KeptStatements, CloseOpenAndSchemaChangesDropThem)
{
    Conn->Execute(Insert, {QString("k1"), 1});
    EXPECT_EQ(Keys(0), QStringList({"k1"}));
    EXPECT_GT(Conn->KeptStatementCount(), 0);
    Conn->Close();
    EXPECT_EQ(Conn->KeptStatementCount(), 0);
    Conn->Open();
    EXPECT_EQ(Conn->Execute(Insert, {QString("k2"), 2}), 1);
    EXPECT_EQ(Keys(0), QStringList({"k1", "k2"}));

    const QString All = "select * from stamps where stamp_nr = ?";
    EXPECT_EQ(Conn->ExecQuery(All, {QString("k1")})->record().count(), 2);
    Conn->Execute("alter table stamps add column note varchar(10)");
    EXPECT_EQ(Conn->KeptStatementCount(), 0);
    TExecutedQuery Run = Conn->ExecQuery(All, {QString("k1")});
    EXPECT_EQ(Run->record().count(), 3);
    ASSERT_TRUE(Run->next());
    EXPECT_EQ(Run->value(0).toString(), "k1");
}

// SQLite's dataset reads go straight through sqlite3 and keep their own
// statements: reused with each read's values, and right after a change of
// the table that did not pass through the connection.
TEST_P(KeptStatements, SQLiteDatasetReadsAreKeptToo)
{
    if (My())
        GTEST_SKIP() << "MariaDB's dataset reads are the kept statements of ExecQuery";
    for (int i = 1; i <= 4; ++i)
        Conn->Execute(Insert, {QString("k%1").arg(i), i * 10});
    EXPECT_EQ(Keys(25), QStringList({"k3", "k4"}));
    EXPECT_EQ(Keys(0), QStringList({"k1", "k2", "k3", "k4"}));
    EXPECT_EQ(Keys(41), QStringList());
    EXPECT_EQ(Conn->KeptReadCount(), 1);

    // Too few values: refused, and the next read of the text works.
    TADODataSet Bad;
    Bad.SetConnection(Conn.get());
    Bad.SetCommandText("select stamp_nr from stamps where minutes >= ? and minutes <= ?");
    Bad.Parameters().AddValues({10});
    EXPECT_ANY_THROW(Bad.Open());
    EXPECT_EQ(Keys(40), QStringList({"k4"}));

    // A column added behind the connection's back: the kept statement is
    // prepared again by SQLite and its fields follow.
    auto Row = [&] {
        TADODataSet D;
        D.SetConnection(Conn.get());
        D.SetCommandText("select * from stamps where stamp_nr = ?");
        D.Parameters().AddValues({QString("k2")});
        D.Open();
        QStringList Fields;
        for (int i = 0; i < D.FieldCount(); ++i)
            Fields << D.Fields(i)->FieldName() + "=" + D.Fields(i)->AsString();
        return Fields;
    };
    EXPECT_EQ(Row(), QStringList({"stamp_nr=k2", "minutes=20"}));
    ASSERT_TRUE(QSqlQuery(Conn->Database()).exec("alter table stamps add column note varchar(10) default 'x'"));
    EXPECT_EQ(Row(), QStringList({"stamp_nr=k2", "minutes=20", "note=x"}));

    Conn->Close();
    EXPECT_EQ(Conn->KeptReadCount(), 0);
    Conn->Open();
    EXPECT_EQ(Keys(30), QStringList({"k3", "k4"}));
}

KL_INSTANTIATE_DB_TESTS(KeptStatements);

// A session the server killed: the kept statement fails with the driver's
// text (which the reconnect looks for), and after Close and Open it is
// prepared again on the new session.
TEST(KeptStatementsMariaDB, AKilledSessionsStatementsAreNotUsedAfterTheReconnect)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    kl::test::TestDatabase Db(TestDbKind::MySQL);
    auto Conn = Db.Connect();
    auto Admin = Db.Connect();
    Conn->Execute("create table stamps (stamp_nr varchar(38) primary key, minutes int)");
    Conn->Execute(Insert, {QString("k1"), 1});
    QString Session;
    {
        TExecutedQuery Id = Conn->ExecQuery("select connection_id()", {});
        ASSERT_TRUE(Id->next());
        Session = Id->value(0).toString();
    }
    Admin->Execute("KILL " + Session);
    try {
        Conn->Execute(Insert, {QString("k2"), 2});
        FAIL() << "no error after the session was killed";
    } catch (const EADOError& E) {
        EXPECT_TRUE(E.NativeCode() == "2013" || E.NativeCode() == "2006") << E.Message().toStdString();
    }
    Conn->Close();
    Conn->Open();
    EXPECT_EQ(Conn->Execute(Insert, {QString("k2"), 2}), 1);
    EXPECT_EQ(Conn->Execute(Insert, {QString("k3"), 3}), 1);
    TExecutedQuery Count = Conn->ExecQuery("select count(*) from stamps where minutes >= ?", {1});
    ASSERT_TRUE(Count->next());
    EXPECT_EQ(Count->value(0).toInt(), 3);
}

} // namespace
