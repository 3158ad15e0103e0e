#include "BenchFill.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "support/CoreFixtures.h"

#include <QHash>
#include <QSqlError>
#include <QSqlRecord>

#include <chrono>
#include <cstdio>

namespace kl::bench {

namespace {

// InnoDB recounts a table's statistics in the background once a tenth of it
// has changed; right after a bulk load the optimizer still plans with the
// counts of the nearly empty tables (the month sum then scans every stamp
// per row), or not, depending on whether the
// background count has run yet. Counted here, the statements run with the
// statistics any live database has.
bool Analyze(QSqlDatabase Db, std::initializer_list<const char*> Tables)
{
    if (Db.driverName() != QLatin1String("QMYSQL"))
        return true;
    QSqlQuery S(Db);
    for (const char* Table : Tables)
        if (!Exec(S, QStringLiteral("analyze table %1").arg(QLatin1String(Table))))
            return false;
    return true;
}

// A server that holds a million stamps keeps them in memory, as one set up
// for such a table would: InnoDB's default pool of 128 MiB holds a tenth of
// it, and then every row of a period that its index finds is read from the
// disk (the bare aggregate of one year of 1,000,000 stamps took 2.2 s
// against 0.14 s of 100,000, and the fill a quarter of an hour). Before a
// fill of more than 100,000 stamps the pool grows to about 2 KiB a stamp,
// in whole 128 MiB; it never shrinks.
bool SizeBufferPool(QSqlDatabase Db, int Stamps)
{
    if (Db.driverName() != QLatin1String("QMYSQL") || Stamps <= 100000)
        return true;
    constexpr qint64 Chunk = qint64(128) << 20;
    const qint64 Want = (qint64(Stamps) * 2048 + Chunk - 1) / Chunk * Chunk;
    QSqlQuery Q(Db);
    if (!Exec(Q, QStringLiteral("select @@innodb_buffer_pool_size")) || !Q.next())
        return false;
    const qint64 Has = Q.value(0).toLongLong();
    if (Has >= Want)
        return true;
    std::printf("the server's buffer pool grows from %lld to %lld MiB for %d stamps\n", Has >> 20, Want >> 20, Stamps);
    return Exec(Q, QStringLiteral("set global innodb_buffer_pool_size = %1").arg(Want));
}

} // namespace

QString SqlText(const QDateTime& T)
{
    return T.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool Exec(QSqlQuery& Q)
{
    if (Q.exec())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(Q.lastQuery().left(60)), qPrintable(Q.lastError().text()));
    return false;
}

bool Exec(QSqlQuery& Q, const QString& SQL)
{
    if (Q.exec(SQL))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(SQL.left(60)), qPrintable(Q.lastError().text()));
    return false;
}

double BareRead(QSqlDatabase Db, const QString& SQL, const QVariantList& Params, int& Rows)
{
    const auto Start = std::chrono::steady_clock::now();
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    Q.prepare(SQL);
    for (const QVariant& V : Params)
        Q.addBindValue(V);
    Rows = 0;
    if (!Q.exec())
        return -1;
    const int Columns = Q.record().count();
    while (Q.next()) {
        for (int c = 0; c < Columns; ++c)
            (void)Q.value(c);
        ++Rows;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

bool Fill(QSqlDatabase Db, const QStringList& Users, QStringList& Projects, int ProjectCount, int Stamps, int Days)
{
    Db.transaction();
    QSqlQuery U(Db);
    U.prepare(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, isloggedin) values (?, ?, 'Bench', ?, 1, 0, 0)"));
    for (int i = 0; i < Users.size(); ++i) {
        U.addBindValue(Users[i]);
        U.addBindValue(QStringLiteral("BENCH%1").arg(i));
        U.addBindValue(QStringLiteral("Nutzer %1").arg(i));
        if (!Exec(U))
            return false;
    }
    QSqlQuery P(Db), UP(Db);
    P.prepare(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, menuitem, minutesneeded, billingunit) values (?, ?, ?, ?, ?, ?, '{2B242451-160F-4B8A-820D-FFA0D418A570}', '{11111111-1111-1111-1111-111111111111}', 0, 1, 2, 1, 0, 60)"));
    UP.prepare(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"));
    QString Main;
    for (int i = 0; i < ProjectCount; ++i) {
        const QString Nr = NewGUIDString();
        const bool IsMain = i % 5 == 0;
        if (IsMain)
            Main = Nr;
        P.addBindValue(Nr);
        P.addBindValue(IsMain ? Nr : Main);
        P.addBindValue(IsMain ? 0 : i % 5);
        P.addBindValue(QStringLiteral("Projekt %1").arg(i, 4, 10, QLatin1Char('0')));
        P.addBindValue(Users[0]);
        P.addBindValue(Users[0]);
        if (!Exec(P))
            return false;
        for (const QString& User : {Users[0], Users[1 + i % (Users.size() - 1)]}) {
            UP.addBindValue(NewGUIDString());
            UP.addBindValue(Nr);
            UP.addBindValue(User);
            if (!Exec(UP))
                return false;
        }
        Projects << Nr;
    }
    // The stamps in statements of Batch rows each (a round trip per stamp
    // makes a million of them take half an hour on a busy server), their
    // totals counted on the way.
    constexpr int Batch = 100;
    const QString Row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0, 0)");
    auto Insert = [&](int Rows) {
        QStringList Values;
        for (int r = 0; r < Rows; ++r)
            Values << Row;
        return QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, itemdate, manualentry, state) values ")
            + Values.join(QStringLiteral(", "));
    };
    QSqlQuery T(Db);
    T.prepare(Insert(Batch));
    QHash<QString, qint64> ProjectMinutes, PairMinutes;
    const QDateTime Base(QDate::currentDate().addDays(-Days), QTime(8, 0));
    for (int i = 0; i < Stamps; ++i) {
        if (i % Batch == 0 && Stamps - i < Batch)
            T.prepare(Insert(Stamps - i));
        const QDateTime From = Base.addSecs(qint64(i % Days) * 86400 + (i % 9) * 3600);
        const int Minutes = 15 + i % 90;
        const QString& Project = Projects[i % Projects.size()];
        const QString& User = Users[i % Users.size()];
        T.addBindValue(NewGUIDString());
        T.addBindValue(Project);
        T.addBindValue(User);
        T.addBindValue(SqlText(From));
        T.addBindValue(SqlText(From.addSecs(Minutes * 60)));
        T.addBindValue(Minutes);
        T.addBindValue(SqlText(QDateTime(From.date(), QTime(0, 0))));
        ProjectMinutes[Project] += Minutes;
        PairMinutes[Project + User] += Minutes;
        if ((i + 1) % Batch == 0 || i + 1 == Stamps) {
            if (!Exec(T))
                return false;
        }
    }
    // The totals as the stamps give them (the totals start at 0).
    QSqlQuery PT(Db), UT(Db);
    PT.prepare(QStringLiteral("update projects set minutesneeded = ? where project_nr = ?"));
    UT.prepare(QStringLiteral("update userprojects set minutesneeded = ? where project_nr = ? and user_nr = ?"));
    for (const QString& Project : Projects) {
        PT.addBindValue(ProjectMinutes.value(Project));
        PT.addBindValue(Project);
        if (!Exec(PT))
            return false;
        for (const QString& User : Users) {
            const auto It = PairMinutes.constFind(Project + User);
            if (It == PairMinutes.constEnd())
                continue;
            UT.addBindValue(*It);
            UT.addBindValue(Project);
            UT.addBindValue(User);
            if (!Exec(UT))
                return false;
        }
    }
    if (!Db.commit()) {
        std::fprintf(stderr, "commit: %s\n", qPrintable(Db.lastError().text()));
        return false;
    }
    return Analyze(Db, {"times", "projects", "userprojects", "users"});
}

bool OpenFilledDatabase(const char* Name, kl::test::TestDbKind Kind, int ProjectCount, int Stamps,
                        TBenchDatabase& Out, int Days)
{
    if (!kl::test::EnsurePatchedDatabase(Out.Db, Kind)) {
        std::fprintf(stderr, "%s: the database could not be patched\n", Name);
        return false;
    }
    Out.Conn = Out.Db->Connect();
    MainConnection = Out.Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Out.Conn.get());
    for (int i = 0; i < 20; ++i)
        Out.Users << NewGUIDString();
    if (!SizeBufferPool(Out.Conn->Database(), Stamps))
        return false;
    return Fill(Out.Conn->Database(), Out.Users, Out.Projects, ProjectCount, Stamps, Days);
}

} // namespace kl::bench
