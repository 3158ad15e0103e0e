// The projects tree over 2,000 projects of 200 clients (every fifth a main
// project, each project assigned to two users), plain and in the users
// mode, on SQLite and (when KL_TEST_MYSQL names a test server) on MariaDB.
// Prints each read's time and its ratio to a forward-only QSqlQuery of the
// same statement reading every column of every row (target <= 3), and
// checks the tree's project count and footer against SQL.
//
//   kl_projects_bench
#include "trees/dzKLTreeProjects.h"
#include "BenchTimer.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

using kl::bench::BareRead;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

bool Run(const char* Name, TestDbKind Kind)
{
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 2000, 20000, Data))
        return false;
    QSqlDatabase Db = Data.Conn->Database();
    // 200 clients, each with two main projects and their sub-projects.
    Db.transaction();
    QStringList Clients;
    QSqlQuery C(Db);
    C.prepare(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"));
    for (int i = 0; i < 200; ++i) {
        Clients << NewGUIDString();
        C.addBindValue(Clients.last());
        C.addBindValue(QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')));
        C.addBindValue(1000 + i);
        if (!kl::bench::Exec(C))
            return false;
    }
    QSqlQuery U(Db);
    U.prepare(QStringLiteral("update projects set client_nr = ?, minutesestimated = ? where project_nr = ?"));
    for (int i = 0; i < Data.Projects.size(); ++i) {
        U.addBindValue(Clients[(i / 5) % 200]);
        U.addBindValue(600);
        U.addBindValue(Data.Projects[i]);
        if (!kl::bench::Exec(U))
            return false;
    }
    Db.commit();
    CurrentUserNr = Data.Users[0];
    CurrentUserIsAdmin = true;
    QSqlQuery S(Db);
    S.exec(QStringLiteral("select sum(minutesneeded) from projects"));
    S.next();
    const int SqlTotal = S.value(0).toInt();
    bool Ok = true;
    for (int Users = 0; Users < 2; ++Users) {
        std::vector<double> Tree, Bare;
        int Rows = 0, Projects = 0, Footer = 0;
        for (int Round = 0; Round < 3; ++Round) {
            TdzKLTreeProjects T;
            T.SetDisplayDataWithoutMaster(true);
            T.SetOptionsExt(ProjectsBit(klpoShowFooter) | (Users ? ProjectsBit(klpoShowUsers) : 0));
            const auto Start = Clock::now();
            T.Read(QString());
            Tree.push_back(Seconds(Start));
            Projects = T.TotalProjectCount();
            const QModelIndex F = T.Model()->index(T.Model()->rowCount() - 1, 0);
            Footer = T.Rec(F) ? T.Rec(F)->minutesneeded : -1;
            Bare.push_back(BareRead(Db, T.SQL_data, T.SQL_params, Rows));
        }
        std::sort(Tree.begin(), Tree.end());
        std::sort(Bare.begin(), Bare.end());
        const double Ratio = Tree[1] / Bare[1];
        // In the users mode a project's minutes are those of its users.
        const bool Right = Projects == 2000 && (Users || Footer == SqlTotal);
        std::printf("%-8s %-6s %5d rows, %4d projects: tree %.3f s, bare %.3f s (medians of 3), ratio %.2f "
                    "(target <= 3), footer %d%s\n",
                    Name, Users ? "users" : "plain", Rows, Projects, Tree[1], Bare[1], Ratio, Footer,
                    Right ? "" : " WRONG");
        Ok = Ok && Right;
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
