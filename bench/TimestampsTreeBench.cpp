// The time-stamp list over 100,000 stamps of 20 users on 200 projects,
// grouped by user and project with sums, on SQLite and (when KL_TEST_MYSQL
// names a test server) on MariaDB, read in the foreground and by the
// background reader. Prints each time and its ratio to 3 s (target <= 1)
// and checks every user and project group sum against SQL aggregates.
//
//   kl_timestamps_bench
#include "trees/dzKLTreeTimestamps.h"
#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <cstdio>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

QString SqlText(const QDateTime& T)
{
    return T.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool Exec(QSqlQuery& Q)
{
    if (Q.exec())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(Q.lastError().text()));
    return false;
}

// 20 users, projects of user 0 (all assigned to it), Stamps stamps spread
// over the users, the projects and the last year.
bool Fill(QSqlDatabase Db, const QStringList& Users, QStringList& Projects, int ProjectCount, int Stamps)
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
    QSqlQuery T(Db);
    T.prepare(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, itemdate, manualentry, state) values (?, ?, ?, ?, ?, ?, ?, 0, 0)"));
    const QDateTime Base(QDate::currentDate().addDays(-365), QTime(8, 0));
    for (int i = 0; i < Stamps; ++i) {
        const QDateTime From = Base.addSecs(qint64(i % 365) * 86400 + (i % 9) * 3600);
        const int Minutes = 15 + i % 90;
        T.addBindValue(NewGUIDString());
        T.addBindValue(Projects[i % Projects.size()]);
        T.addBindValue(Users[i % Users.size()]);
        T.addBindValue(SqlText(From));
        T.addBindValue(SqlText(From.addSecs(Minutes * 60)));
        T.addBindValue(Minutes);
        T.addBindValue(SqlText(QDateTime(From.date(), QTime(0, 0))));
        if (!Exec(T))
            return false;
    }
    // The totals as the stamps give them.
    QSqlQuery S(Db);
    if (!S.exec(QStringLiteral("update projects set minutesneeded = (select coalesce(sum(t.minutesneeded),0) from times t where t.project_nr = projects.project_nr and t.storniert is null)"))
        || !S.exec(QStringLiteral("update userprojects set minutesneeded = (select coalesce(sum(t.minutesneeded),0) from times t where t.project_nr = userprojects.project_nr and t.user_nr = userprojects.user_nr and t.storniert is null)")))
        return false;
    if (!Db.commit())
        return false;
    return true;
}

// Every user group and every project group under it against the SQL sums;
// the number of groups that differ (-1 when nothing was grouped).
int CheckSums(const TdzKLTreeTimestamps& T, QSqlDatabase Db)
{
    QHash<QString, int> ByUser, ByUserProject;
    QSqlQuery Q(Db);
    if (!Q.exec(QStringLiteral("select user_nr, project_nr, sum(minutesneeded) from times where storniert is null group by user_nr, project_nr")))
        return -1;
    while (Q.next()) {
        ByUser[Q.value(0).toString()] += Q.value(2).toInt();
        ByUserProject[Q.value(0).toString() + Q.value(1).toString()] += Q.value(2).toInt();
    }
    int Bad = 0, Groups = 0;
    T.ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = T.Rec(I);
        if (R->nodetype == nttsUser) {
            ++Groups;
            Bad += R->MinutesNeeded != ByUser.value(R->user_nr) ? 1 : 0;
        } else if (R->nodetype == nttsProjekt && !I.parent().parent().isValid()) {
            // A sub-project group sits under its main project's group; only the
            // groups right under a user are checked against the project's own sum
            // plus those of the sub-project groups below it.
            int Want = ByUserProject.value(R->user_nr + R->project_nr);
            for (int i = 0; i < T.Model()->rowCount(I); ++i)
                if (const TTimestampRec* C = T.Rec(T.Model()->index(i, 0, I)); C->nodetype == nttsProjekt)
                    Want += ByUserProject.value(C->user_nr + C->project_nr);
            ++Groups;
            Bad += R->MinutesNeeded != Want ? 1 : 0;
        } else if (R->nodetype == nttsProjekt) {
            ++Groups;
            Bad += R->MinutesNeeded != ByUserProject.value(R->user_nr + R->project_nr) ? 1 : 0;
        }
    });
    return Groups == 0 ? -1 : Bad;
}

bool Run(const char* Name, TestDbKind Kind)
{
    std::unique_ptr<TestDatabase> Db;
    if (!kl::test::EnsurePatchedDatabase(Db, Kind)) {
        std::fprintf(stderr, "%s: the database could not be patched\n", Name);
        return false;
    }
    auto Conn = Db->Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    QStringList Users;
    for (int i = 0; i < 20; ++i)
        Users << NewGUIDString();
    QStringList Projects;
    if (!Fill(Conn->Database(), Users, Projects, 200, 100000))
        return false;
    if (Kind == TestDbKind::MySQL)
        for (const char* T : {"times", "projects", "userprojects", "users"})
            QSqlQuery(Conn->Database()).exec(QStringLiteral("analyze table ") + QLatin1String(T));
    CurrentUserNr = Users[0];
    CurrentUserIsAdmin = true;
    bool Ok = true;
    for (int Background = 0; Background < 2; ++Background) {
        TdzKLTreeTimestamps T;
        T.SetDisplayDataWithoutMaster(true);
        T.SetGroupBy(klgbtsProject);
        T.GroupByUser = true;
        T.SetFilterDate(klfdDateAll);
        const auto Start = Clock::now();
        if (Background) {
            T.ReadThread(QString());
            while (T.IsReading)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            T.Read(QString());
        }
        const double S = Seconds(Start);
        const int Bad = CheckSums(T, Conn->Database());
        std::printf("%-8s %-10s %6d entries in %.2f s, ratio to 3 s %.2f, group sums %s\n", Name,
                    Background ? "background" : "foreground", T.Count(), S, S / 3.0,
                    Bad == 0 ? "equal to SQL" : Bad < 0 ? "missing" : "DIFFER");
        Ok = Ok && Bad == 0 && T.Count() == 100000;
    }
    MainConnection = nullptr;
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
