#include "support/TestDatabases.h"

#include "ado/ADODB.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStorageInfo>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <stdexcept>
#include <vector>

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

[[noreturn]] void Fail(const QString& Text)
{
    throw std::runtime_error(Text.toStdString());
}

// A connection to the MariaDB test server without a database selected.
class ServerConnection {
public:
    ServerConnection() : FName("kl_test_admin_" + QUuid::createUuid().toString(QUuid::Id128))
    {
        const auto s = TestDatabase::MySQLServer();
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", FName);
        db.setHostName(s.Host);
        db.setPort(s.Port);
        db.setUserName(s.User);
        db.setPassword(s.Password);
        if (!db.open())
            Fail("MariaDB test server: " + db.lastError().text());
    }
    ~ServerConnection()
    {
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    void Exec(const QString& SQL) { Query(SQL); }
    // The rows of a statement, each a list of its values.
    QList<QVariantList> Query(const QString& SQL, const QVariantList& Params = {})
    {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        bool ok = q.prepare(SQL);
        for (const QVariant& p : Params)
            q.addBindValue(p);
        ok = ok && q.exec();
        if (!ok)
            Fail("MariaDB test server: " + q.lastError().text() + "\n" + SQL.left(500));
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    bool HasDatabase(const QString& Name)
    {
        return !Query("select schema_name from information_schema.schemata where schema_name = ?", {Name}).isEmpty();
    }

private:
    QString FName;
};

QString Quoted(const QString& Name)
{
    return '`' + QString(Name).replace('`', "``") + '`';
}

// A short file and database name for a template key of this run.
QString KeyHash(const QString& Key)
{
    const QByteArray Text = (TestDatabase::TemplateFolder() + '|' + Key).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(Text, QCryptographicHash::Sha1).toHex().left(16));
}

// Holds the lock file Path; waits while another test process holds it (a
// lock of a process that died is taken over). It looks again every 20 ms:
// QLockFile's own wait doubles its pause up to seconds, so that a process
// that came while the template was built slept on long after it was done.
class TemplateLock {
public:
    explicit TemplateLock(const QString& Path) : FLock(Path)
    {
        FLock.setStaleLockTime(0);  // only a dead owner makes it stale: building may take long
        QElapsedTimer Waited;
        Waited.start();
        while (!FLock.tryLock(0)) {
            if (FLock.error() != QLockFile::LockFailedError)
                Fail("test template: cannot take the lock " + Path);
            if (Waited.hasExpired(15 * 60 * 1000))
                Fail("test template: the lock " + Path + " stays taken");
            QThread::msleep(20);
        }
    }

private:
    QLockFile FLock;
};

// The names of the base tables of a MariaDB database; throws when it holds
// objects that a clone would not copy.
QStringList TablesOf(ServerConnection& S, const QString& Db)
{
    QStringList Tables;
    for (const QVariantList& R : S.Query("select table_name, table_type from information_schema.tables"
                                         " where table_schema = ? order by table_name", {Db})) {
        if (R[1].toString() != "BASE TABLE")
            Fail("test template " + Db + ": " + R[0].toString() + " is a " + R[1].toString() +
                 ", which a clone does not copy");
        Tables << R[0].toString();
    }
    const auto Others = S.Query("select (select count(*) from information_schema.triggers where trigger_schema = ?)"
                                " + (select count(*) from information_schema.routines where routine_schema = ?)",
                                {Db, Db});
    if (!Others.isEmpty() && Others[0][0].toInt() > 0)
        Fail("test template " + Db + " holds triggers or routines, which a clone does not copy");
    return Tables;
}

void WriteMarker(const QString& Path, const QByteArray& Text)
{
    QSaveFile F(Path);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size() || !F.commit())
        Fail("test template: cannot write " + Path);
}

// A template on the MariaDB test server: its name, and the definitions of
// its tables in the order they are made.
struct MySQLTemplate {
    QString Name;
    QStringList Tables;
    QStringList Definitions;
};

// The definitions of the tables of Name, as a copy makes them. References to
// tables of the same database carry no database name, so that the copy's
// foreign keys point into the copy.
MySQLTemplate ReadMySQLTemplate(ServerConnection& S, const QString& Name)
{
    MySQLTemplate T{Name, TablesOf(S, Name), {}};
    for (const QString& Table : T.Tables) {
        const auto Create = S.Query("show create table " + Quoted(Name) + '.' + Quoted(Table));
        if (Create.isEmpty() || Create[0].size() < 2)
            Fail("test template: no definition of " + Table);
        T.Definitions << Create[0][1].toString();
    }
    return T;
}

// The template of Recipe on the MariaDB test server, built when this run has
// none. The marker file beside the lock says that it is complete and holds
// its table definitions, so that a clone needs no look-up of them.
MySQLTemplate EnsureMySQLTemplate(ServerConnection& S, const TemplateRecipe& Recipe)
{
    const auto s = TestDatabase::MySQLServer();
    const QString Hash = KeyHash(Recipe.Key);
    const QString Name = "kltpl_" + Hash;
    const QString Base = TestDatabase::TemplateFolder() + QString("/mysql-%1-%2-").arg(s.Host).arg(s.Port) + Hash;
    auto ReadMarker = [&](MySQLTemplate& T) {
        QFile F(Base + ".ready");
        if (!F.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject O = QJsonDocument::fromJson(F.readAll()).object();
        T.Name = O.value("name").toString();
        T.Tables = O.value("tables").toVariant().toStringList();
        T.Definitions = O.value("definitions").toVariant().toStringList();
        // The server may have been started anew since (then the database is missing).
        return T.Name == Name && !T.Tables.isEmpty() && T.Tables.size() == T.Definitions.size() &&
               S.HasDatabase(Name);
    };
    MySQLTemplate T;
    if (ReadMarker(T))
        return T;
    TemplateLock Lock(Base + ".lock");
    if (ReadMarker(T))
        return T;
    QFile::remove(Base + ".ready");
    S.Exec("drop database if exists " + Quoted(Name));
    S.Exec("create database " + Quoted(Name) + " character set utf8mb4 collate utf8mb4_unicode_ci");
    try {
        Recipe.Make(*TestDatabase::Attach(TestDbKind::MySQL, Name));
        T = ReadMySQLTemplate(S, Name);
        if (T.Tables.isEmpty())
            Fail("test template " + Name + " holds no table");
    } catch (...) {
        S.Exec("drop database if exists " + Quoted(Name));
        throw;
    }
    QJsonObject O;
    O.insert("name", Name);
    O.insert("tables", QJsonArray::fromStringList(T.Tables));
    O.insert("definitions", QJsonArray::fromStringList(T.Definitions));
    WriteMarker(Base + ".ready", QJsonDocument(O).toJson());
    return T;
}

// The template file of Recipe, built when this run has none.
QString EnsureSQLiteTemplate(const TemplateRecipe& Recipe)
{
    const QString Base = TestDatabase::TemplateFolder() + "/sqlite-" + KeyHash(Recipe.Key);
    const QString File = Base + ".db";
    if (QFile::exists(File))
        return File;
    TemplateLock Lock(Base + ".lock");
    if (QFile::exists(File))
        return File;
    {
        TestDatabase Db(TestDbKind::SQLite);
        Recipe.Make(Db);
        const QString Part = File + ".part";
        QFile::remove(Part);
        // Renamed only when complete, so that nobody copies half a file.
        if (!QFile::copy(Db.Name(), Part) || !QFile::rename(Part, File))
            Fail("test template: cannot write " + File);
    }
    return File;
}

// The tables, keys, indexes, foreign keys and rows of the template into the
// empty database To.
void CopyMySQLDatabase(ServerConnection& S, const MySQLTemplate& From, const QString& To)
{
    S.Exec("set session foreign_key_checks = 0");
    S.Exec("use " + Quoted(To));
    for (const QString& Definition : From.Definitions)
        S.Exec(Definition);
    for (const QString& T : From.Tables)
        S.Exec("insert into " + Quoted(T) + " select * from " + Quoted(From.Name) + '.' + Quoted(T));
    S.Exec("set session foreign_key_checks = 1");
}

// Where the SQLite test databases go: in memory (/dev/shm) where it has room,
// since every commit of a file on disk waits for the disk (a patch run took
// 2.5 times as long there); else in the temporary folder. The folder is
// named after the temporary folder, not the home folder, which tests change.
QString SQLiteFolder()
{
    static const QString Folder = [] {
        const QString Shm = QStringLiteral("/dev/shm");
        const QStorageInfo Info(Shm);
        if (QFileInfo(Shm).isWritable() && Info.isValid() && Info.bytesAvailable() > (qint64(1) << 30)) {
            const QString F = Shm + "/kelvo-tests-" + QString::fromLatin1(
                QCryptographicHash::hash(QDir::tempPath().toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
            if (QDir().mkpath(F) && QFileInfo(F).isWritable())
                return F;
        }
        return QDir::tempPath();
    }();
    return Folder;
}

} // namespace

QString TestDatabase::TemplateFolder()
{
    static const QString Folder = [] {
        QString F = qEnvironmentVariable("KL_TEST_TEMPLATES");
        if (F.isEmpty()) {
            // Named after the program's build: a rebuilt program (other
            // patch steps, another schema) gets new templates.
            const QFileInfo Exe(QCoreApplication::applicationFilePath());
            const QByteArray Id = Exe.absoluteFilePath().toUtf8() + '|' + QByteArray::number(Exe.size()) + '|' +
                                  QByteArray::number(Exe.lastModified().toMSecsSinceEpoch());
            const QString Root = Exe.absolutePath() + "/test-templates";
            F = Root + '/' + QString::fromLatin1(QCryptographicHash::hash(Id, QCryptographicHash::Sha1).toHex().left(12));
            // The templates of earlier builds of the program are no longer used.
            if (!QFileInfo::exists(F)) {
                const QDateTime Old = QDateTime::currentDateTime().addSecs(-3600);
                for (const QFileInfo& I : QDir(Root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (I.lastModified() < Old)
                        QDir(I.absoluteFilePath()).removeRecursively();
            }
        }
        if (!QDir().mkpath(F))
            Fail("test template: cannot make the folder " + F);
        return QDir(F).absolutePath();
    }();
    return Folder;
}

TestDatabase::TestDatabase(TestDbKind Kind) : FKind(Kind)
{
    if (Kind == TestDbKind::SQLite) {
        FDir = std::make_unique<QTemporaryDir>(SQLiteFolder() + "/kltest-XXXXXX");
        if (!FDir->isValid())
            Fail("test database: cannot make a folder in " + SQLiteFolder());
        FName = FDir->filePath("test.db");
        SetConnectionString();
        return;
    }
    static int counter = 0;
    FName = QString("kltest_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    ServerConnection S;
    S.Exec("drop database if exists " + Quoted(FName));
    S.Exec("create database " + Quoted(FName) + " character set utf8mb4 collate utf8mb4_unicode_ci");
    SetConnectionString();
}

TestDatabase::TestDatabase(TestDbKind Kind, const QString& Name, bool Owned)
    : FKind(Kind), FName(Name), FOwned(Owned)
{
    SetConnectionString();
}

void TestDatabase::SetConnectionString()
{
    if (FKind == TestDbKind::SQLite) {
        FConnectionString = "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + FName + ";";
        return;
    }
    const auto s = MySQLServer();
    FConnectionString = QString("Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=%1;Port=%2;"
                                "Database=%3;User=%4;Password=%5;Option=3;")
                            .arg(s.Host).arg(s.Port).arg(FName, s.User, s.Password);
}

TestDatabase::~TestDatabase()
{
    if (FKind == TestDbKind::MySQL && FOwned) {
        try {
            ServerConnection S;
            S.Exec("drop database if exists " + Quoted(FName));
        } catch (...) {
        }
    }
}

std::unique_ptr<TestDatabase> TestDatabase::Attach(TestDbKind Kind, const QString& Name)
{
    return std::unique_ptr<TestDatabase>(new TestDatabase(Kind, Name, false));
}

std::unique_ptr<TestDatabase> TestDatabase::TemplateOf(TestDbKind Kind, const TemplateRecipe& Recipe)
{
    if (Kind == TestDbKind::SQLite)
        return Attach(Kind, EnsureSQLiteTemplate(Recipe));
    ServerConnection S;
    return Attach(Kind, EnsureMySQLTemplate(S, Recipe).Name);
}

std::unique_ptr<TestDatabase> TestDatabase::CloneOf(TestDbKind Kind, const TemplateRecipe& Recipe)
{
    std::unique_ptr<TestDatabase> Db;
    if (Kind == TestDbKind::SQLite) {
        const QString File = EnsureSQLiteTemplate(Recipe);
        Db = std::make_unique<TestDatabase>(Kind);
        if (!QFile::copy(File, Db->Name()))
            Fail("test template: cannot copy " + File + " to " + Db->Name());
    } else {
        ServerConnection S;
        const MySQLTemplate Template = EnsureMySQLTemplate(S, Recipe);
        Db = std::make_unique<TestDatabase>(Kind);
        CopyMySQLDatabase(S, Template, Db->Name());
    }
    if (Recipe.Renew)
        Recipe.Renew(*Db);
    return Db;
}

namespace {

std::vector<const TemplateRecipe*>& ListedTemplates()
{
    static std::vector<const TemplateRecipe*> List;
    return List;
}

} // namespace

bool ListTemplate(const TemplateRecipe& Recipe)
{
    ListedTemplates().push_back(&Recipe);
    return true;
}

int MakeListedTemplates()
{
    int Failed = 0;
    for (const TemplateRecipe* Recipe : ListedTemplates())
        for (TestDbKind Kind : {TestDbKind::SQLite, TestDbKind::MySQL}) {
            if (Kind == TestDbKind::MySQL && !TestDatabase::MySQLConfigured())
                continue;
            try {
                TestDatabase::TemplateOf(Kind, *Recipe);
            } catch (const std::exception& E) {
                std::fprintf(stderr, "test template %s (%s): %s\n", qPrintable(Recipe->Key),
                             Kind == TestDbKind::SQLite ? "SQLite" : "MariaDB", E.what());
                ++Failed;
            }
        }
    return Failed == 0 ? 0 : 1;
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
