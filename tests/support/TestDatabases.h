#pragma once
// Databases for tests: a temporary SQLite file, and a fresh database on the
// MariaDB test server named by KL_TEST_MYSQL ("host:port:user:password",
// set by scripts/test). Without KL_TEST_MYSQL the MariaDB tests skip;
// with KL_TEST_REQUIRE_MYSQL=1 (scripts/test) a missing server fails them.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kl {
class TADOConnection;
}

namespace kl::test {

enum class TestDbKind { SQLite, MySQL };

std::string DbKindName(const testing::TestParamInfo<TestDbKind>& Info);

// An empty database of one kind; dropped (or deleted) when it goes.
class TestDatabase {
public:
    explicit TestDatabase(TestDbKind Kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    TestDbKind Kind() const { return FKind; }
    // An ADO connection string that platform/ado maps to the database.
    QString ConnectionString() const { return FConnectionString; }
    // A new, open connection to it (the caller owns it).
    std::unique_ptr<TADOConnection> Connect() const;
    QString Name() const { return FName; }       // database (MariaDB) or file path (SQLite)

    static bool MySQLConfigured();
    // The server's host, port, user and password from KL_TEST_MYSQL.
    struct Server { QString Host; int Port = 3306; QString User; QString Password; };
    static Server MySQLServer();

private:
    TestDbKind FKind;
    QString FName;
    QString FConnectionString;
    std::unique_ptr<QTemporaryDir> FDir;
};

// In a test: skip (or fail under scripts/test) when no MariaDB server is configured.
#define KL_REQUIRE_DB(kind)                                                        \
    do {                                                                            \
        if ((kind) == ::kl::test::TestDbKind::MySQL && !::kl::test::TestDatabase::MySQLConfigured()) { \
            if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))               \
                FAIL() << "KL_TEST_MYSQL is not set but a MariaDB server is required"; \
            GTEST_SKIP() << "no MariaDB test server (KL_TEST_MYSQL)";               \
        }                                                                           \
    } while (0)

// Parameterised fixture: each test runs on SQLite and on MariaDB.
class DatabaseTest : public testing::TestWithParam<TestDbKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
};

#define KL_INSTANTIATE_DB_TESTS(Fixture)                                            \
    INSTANTIATE_TEST_SUITE_P(Db, Fixture,                                           \
        testing::Values(::kl::test::TestDbKind::SQLite, ::kl::test::TestDbKind::MySQL), \
        ::kl::test::DbKindName)

} // namespace kl::test
