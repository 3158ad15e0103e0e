#pragma once
// Databases for tests: a temporary SQLite file (in /dev/shm where it has
// room, else in the temporary folder), and a fresh database on the
// MariaDB test server named by KL_TEST_MYSQL ("host:port:user:password",
// set by scripts/test). Without KL_TEST_MYSQL the MariaDB tests skip;
// with KL_TEST_REQUIRE_MYSQL=1 (scripts/test) a missing server fails them.
//
// Template databases: a database that takes seconds to build (a patched one)
// is built once per kind and test run, by the first test process that asks
// for it, while the others wait on a lock file, and then cloned for every
// test: on SQLite by copying the file, on MariaDB by a new database made from
// the template's tables (with their keys, indexes and foreign keys) and rows.
// The templates of a run live in the folder KL_TEST_TEMPLATES (scripts/test
// sets a fresh one per run); without it, in a folder beside the test program
// named after the program's build, so that a rebuilt program makes new ones.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kl {
class TADOConnection;
}

namespace kl::test {

enum class TestDbKind { SQLite, MySQL };

std::string DbKindName(const testing::TestParamInfo<TestDbKind>& Info);

class TestDatabase;

// How a template is built and how each clone is made a database of its own.
struct TemplateRecipe {
    // Names the template within a run: change it when Make builds something else.
    QString Key;
    // Builds the template in an empty database; throws on failure.
    std::function<void(const TestDatabase& Db)> Make;
    // Runs on each new clone (e.g. gives it its own identity); may be empty.
    std::function<void(const TestDatabase& Db)> Renew;
};

// Lists Recipe among the templates that a test program builds when started
// with --kl-make-templates (scripts/test does so before the tests run, so
// that no test waits for a template); returns true.
bool ListTemplate(const TemplateRecipe& Recipe);
// Builds the listed templates of every configured kind; the exit code of
// the program (0 when all are there), failures on stderr.
int MakeListedTemplates();

// An empty database of one kind; dropped (or deleted) when it goes.
class TestDatabase {
public:
    explicit TestDatabase(TestDbKind Kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // A new database equal to the template of Recipe (built first when the
    // run has none yet). Throws std::runtime_error when it cannot be made.
    static std::unique_ptr<TestDatabase> CloneOf(TestDbKind Kind, const TemplateRecipe& Recipe);
    // The template itself, for tests that only read it; it stays when the
    // object goes. Never write to it.
    static std::unique_ptr<TestDatabase> TemplateOf(TestDbKind Kind, const TemplateRecipe& Recipe);
    // An existing database of Kind (a file path on SQLite); it stays when
    // the object goes.
    static std::unique_ptr<TestDatabase> Attach(TestDbKind Kind, const QString& Name);
    // The folder of this run's templates.
    static QString TemplateFolder();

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
    TestDatabase(TestDbKind Kind, const QString& Name, bool Owned);
    void SetConnectionString();

    TestDbKind FKind;
    QString FName;
    QString FConnectionString;
    bool FOwned = true;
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
