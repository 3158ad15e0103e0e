#include "support/TestDatabases.h"

#include "ado/ADODB.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kl::test {

std::string DbKindName(const testing::TestParamInfo<TestDbKind>& Info)
{
    return Info.param == TestDbKind::SQLite ? "SQLite" : "MariaDB";
}

bool TestDatabase::MySQLConfigured()
{
    return !qEnvironmentVariableIsEmpty("KL_TEST_MYSQL");
}

TestDatabase::Server TestDatabase::MySQLServer()
{
    const QStringList p = qEnvironmentVariable("KL_TEST_MYSQL").split(':');
    Server s;
    s.Host = p.value(0, "127.0.0.1");
    s.Port = p.value(1, "3306").toInt();
    s.User = p.value(2);
    s.Password = p.value(3);
    return s;
}

namespace {

// Runs one statement on the server without a database selected.
void ServerExec(const QString& SQL)
{
    const auto s = TestDatabase::MySQLServer();
    const QString name = "kl_test_admin_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(s.Host);
        db.setPort(s.Port);
        db.setUserName(s.User);
        db.setPassword(s.Password);
        if (!db.open())
            throw std::runtime_error(("MariaDB test server: " + db.lastError().text()).toStdString());
        QSqlQuery q(db);
        if (!q.exec(SQL))
            throw std::runtime_error(("MariaDB test server: " + q.lastError().text()).toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

TestDatabase::TestDatabase(TestDbKind Kind) : FKind(Kind)
{
    if (Kind == TestDbKind::SQLite) {
        FDir = std::make_unique<QTemporaryDir>();
        FName = FDir->filePath("test.db");
        FConnectionString = "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + FName + ";";
        return;
    }
    static int counter = 0;
    FName = QString("kltest_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    ServerExec("DROP DATABASE IF EXISTS " + FName);
    ServerExec("CREATE DATABASE " + FName + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    const auto s = MySQLServer();
    FConnectionString = QString("Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=%1;Port=%2;"
                                "Database=%3;User=%4;Password=%5;Option=3;")
                            .arg(s.Host).arg(s.Port).arg(FName, s.User, s.Password);
}

TestDatabase::~TestDatabase()
{
    if (FKind == TestDbKind::MySQL) {
        try {
            ServerExec("DROP DATABASE IF EXISTS " + FName);
        } catch (...) {
        }
    }
}

std::unique_ptr<TADOConnection> TestDatabase::Connect() const
{
    auto c = std::make_unique<TADOConnection>();
    c->SetConnectionString(FConnectionString);
    c->Open();
    return c;
}

void DatabaseTest::SetUp()
{
    KL_REQUIRE_DB(GetParam());
    Db = std::make_unique<TestDatabase>(GetParam());
    Conn = Db->Connect();
}

void DatabaseTest::TearDown()
{
    Conn.reset();
    Db.reset();
}

} // namespace kl::test
