// MariaDB: a session the server kills, and ODBC data sources.
#include "ado/ADODB.h"
#include "support/TestDatabases.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// Runs TADOConnection against a MariaDB server, natively and through ODBC, with TestDatabase
// supplying the database and its login. This helper reads the server's number for the current
// session, so that a second connection can kill it and a reopened one can be recognised as new.
// The tests rely on Close and Open as the way to a fresh session, and check which settings and
// errors come with it.
int ConnectionId(TADOConnection& Conn)
{
    TADODataSet ds;
    ds.SetConnection(&Conn);
    ds.SetCommandText("select connection_id()");
    ds.Open();
    return ds.Fields(0)->AsInteger();
}

TEST(MariaDBConnection, AKilledSessionFailsWithTheDriversTextUntilCloseAndOpen)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    TestDatabase db(TestDbKind::MySQL);
    auto conn = db.Connect();
    auto admin = db.Connect();
    // Read before the kill, since the dead session can no longer be asked.
    const int id = ConnectionId(*conn);
    admin->Execute(QString("KILL %1").arg(id));

    try {
        conn->Execute("select 1");
        FAIL() << "no error after the session was killed";
    } catch (const EADOError& e) {
        const QString m = e.Message();
        // Which of the two errors comes depends on when the client notices the closed socket: 2013
        // while waiting for the answer, 2006 when sending.
        EXPECT_TRUE(m.contains("Lost connection") || m.contains("gone away", Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_TRUE(e.NativeCode() == "2013" || e.NativeCode() == "2006") << e.NativeCode().toStdString();
    }
    // No silent reconnect: the next statement fails too.
    EXPECT_THROW(conn->Execute("select 1"), EADOError);
    // Datasets are checked besides Execute, so that neither way of running a statement reconnects
    // by itself.
    TADODataSet ds;
    ds.SetConnection(conn.get());
    ds.SetCommandText("select 1");
    EXPECT_THROW(ds.Open(), EADOError);

    conn->Close();
    conn->Open();
    EXPECT_NE(ConnectionId(*conn), id);
    EXPECT_EQ(conn->Execute("create table t (a int)"), 0);
}

// The open stamp is found by user and end alone: the server does not read the
// whole range of a second index to intersect with it, in every session.
TEST(MariaDBConnection, SessionsIntersectNoIndexes)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    TestDatabase db(TestDbKind::MySQL);
    auto conn = db.Connect();
    // Opens a new dataset on each call, so the value comes from the session that is current then.
    auto Switches = [&] {
        TADODataSet ds;
        ds.SetConnection(conn.get());
        ds.SetCommandText("select @@session.optimizer_switch as s");
        ds.Open();
        return ds.Fields(0)->AsString();
    };
    EXPECT_TRUE(Switches().contains("index_merge_intersection=off")) << Switches().toStdString();
    // Session variables end with their session, so the switch has to be set again on every Open,
    // not just the first.
    conn->Close();
    conn->Open();
    EXPECT_TRUE(Switches().contains("index_merge_intersection=off")) << Switches().toStdString();
}

TEST(MariaDBConnection, AWrongPasswordIsTheServersError)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    TestDatabase db(TestDbKind::MySQL);
    TADOConnection conn;
    conn.SetConnectionString(db.ConnectionString());
    conn.SetPassword("falsch");   // wins over the string's password
    try {
        conn.Open();
        FAIL();
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains("Access denied")) << e.Message().toStdString();
        // The server's own code, 1045 for a refused login, must come through the driver unchanged.
        EXPECT_EQ(e.NativeCode(), "1045");
    }
    EXPECT_FALSE(conn.Connected());
}

// A "DSN=" string goes through unixODBC; here with the MariaDB ODBC driver.
TEST(MariaDBConnection, AnOdbcDataSourceConnects)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    TestDatabase db(TestDbKind::MySQL);
    const auto server = TestDatabase::MySQLServer();
    QTemporaryDir dir;
    const QString ini = dir.filePath("odbc.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section name must match the DSN= below, and unixODBC must know a driver by the name
    // "MariaDB Unicode".
    f.write(QString("[kltest]\nDriver=MariaDB Unicode\nServer=%1\nPort=%2\n").arg(server.Host).arg(server.Port).toUtf8());
    f.close();
    // The variable belongs to the whole process, so its old value is kept to be put back for later
    // tests.
    const QByteArray oldIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toLocal8Bit());

    TADOConnection conn;
    conn.SetConnectionString(QString("DSN=kltest;Database=%1;UID=%2").arg(db.Name(), server.User));
    conn.SetPassword(server.Password);
    // A failed Open is recorded, not fatal, so that the steps restoring ODBCINI at the end still
    // run.
    try {
        conn.Open();
    } catch (const EADOError& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    if (conn.Connected()) {
        EXPECT_EQ(conn.DriverName(), "QODBC");
        // Texts arrive without the NUL that Qt's ODBC driver would append.
        const QString text = QString::fromUtf8("Grüße");
        conn.Execute("create table notes (note_nr varchar(38) primary key, text varchar(40))");
        EXPECT_EQ(conn.Execute("insert into notes values (?, ?)", {"{1}", text}), 1);
        // The table must survive this: the reads and the insert below still use it.
        EXPECT_THROW(conn.Execute("select 1; drop table notes"), EADOError);   // one statement per text here too
        TADODataSet ds;
        ds.SetConnection(&conn);
        ds.SetCommandText("select * from notes");
        ds.Open();
        EXPECT_EQ(ds.FieldByName("text")->AsString(), text);
        ds.Append();
        ds.FieldByName("note_nr")->SetAsString("{2}");
        ds.FieldByName("text")->SetAsString(text);
        ds.Post();
        // The new text takes effect with the Close and Open that follow. char_length counts
        // characters: "Grüße" has 5, so two rows give 10, and a NUL stored with each would give
        // 12.
        ds.SetCommandText("select database() as db, sum(char_length(text)) as n from notes");
        ds.Close();
        ds.Open();
        // Shows that the Database= part of the text reached the driver, since the ini file names
        // no database.
        EXPECT_EQ(ds.FieldByName("db")->AsString(), db.Name());
        EXPECT_EQ(ds.FieldByName("n")->AsInteger(), 10);
    }
    conn.Close();
    // qgetenv gives a null array for an unset variable; writing that back would leave it set but
    // empty.
    if (oldIni.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", oldIni);
}

} // namespace
