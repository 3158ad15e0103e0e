// The project manager's tree over 200 clients with 2,000 and with 10,000
// projects (every fifth a main project), on SQLite and (when KL_TEST_MYSQL
// names a test server) on MariaDB. Prints the time of re-reading and
// rebuilding the tree against a forward-only QSqlQuery of the engine's
// statement reading every column of every row (target <= 3), and the mean
// time of DisplayStatus over 10,000 calls (target under 1 ms).
//
//   kl_projectmanager_bench
#include "projects/KLProjectTree.h"
#include "BenchTimer.h"
#include "projects/projectmanager.h"

#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// The statement ReadProjects sends for the user's own projects.
QString OwnProjectsSQL()
{
    // A project without a client has nulls in the c columns, fails the test on c.active and drops
    // out despite the left join, so Run must give every project an active client to have them all
    // counted.
    QString SQL = QStringLiteral("SELECT up.MenuItem as Menuitem, up.TimeActivated as TimeActivated, up.MinutesNeeded as MinutesNeeded, up.Shortcut as Shortcut,  pt.icon,  pp.projectname as mainprojectname, pp.billingunit as billingunitMP, c.clientname, c.clientid, c.active as ClientActive,  pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP,  p.*  FROM projects p  INNER JOIN userprojects up ON p.Project_Nr = up.project_nr  INNER JOIN projects pp ON p.parent_project_nr = pp.Project_Nr  INNER JOIN projecttypes pt ON p.projecttype_nr = pt.projecttype_nr  LEFT JOIN clients c ON p.client_nr = c.client_nr  WHERE p.storniert is null and up.storniert is null  and (c.active <> 0 or c.client_nr = ?)  and p.archived is null ");
    SQL = AddWhereCondition(SQL, QStringLiteral("up.user_nr = ? "));
    // The number behind each name keeps two clients or two main projects of the same name apart,
    // so their rows do not mix.
    return ReplaceOrderBy(SQL, SQLNameOrder("c.clientname") + QStringLiteral(", c.client_nr, c.clientid, ")
                                  + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder, p.project_nr "));
}

// Returns the seconds taken, or -1 when the statement fails. Rows is then left at 0, which Run's
// comparison with the project count reports as WRONG.
double BareRead(QSqlDatabase Db, const QString& UserNr, int& Rows)
{
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    // Must be set before the statement runs; it spares the driver from keeping rows already
    // passed, which makes this the cheapest read to compare with.
    Q.setForwardOnly(true);
    Q.prepare(OwnProjectsSQL());
    Q.addBindValue(UserNr);
    Q.addBindValue(NumberedGUID(1));
    Rows = 0;
    if (!Q.exec())
        return -1;
    const int Columns = Q.record().count();
    while (Q.next()) {
        // The values are thrown away, but fetching each one makes the driver deliver it, as the
        // tree's reading has to.
        for (int c = 0; c < Columns; ++c)
            (void)Q.value(c);
        ++Rows;
    }
    return Seconds(Start);
}

bool Run(const char* Name, TestDbKind Kind, int ProjectCount)
{
    // Declared first and so destroyed last: the queries, the project list and the window below all
    // end before the database does.
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, ProjectCount, 2000, Data))
        return false;
    QSqlDatabase Db = Data.Conn->Database();
    // 200 clients; a main project and its sub-projects share their client.
    Db.transaction();
    QStringList Clients;
    QSqlQuery C(Db);
    C.prepare(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"));
    for (int i = 0; i < 200; ++i) {
        Clients << NewGUIDString();
        C.addBindValue(Clients.last());
        // Padding to three digits ("Kunde 007") makes the order by name the same as the order by
        // number.
        C.addBindValue(QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')));
        C.addBindValue(1000 + i);
        if (!kl::bench::Exec(C))
            return false;
    }
    QSqlQuery U(Db);
    U.prepare(QStringLiteral("update projects set client_nr = ? where project_nr = ?"));
    for (int i = 0; i < Data.Projects.size(); ++i) {
        // Blocks of five projects, a main project with its sub-projects, go to the clients in
        // turn. Project 1003 is in block 200, and 200 % 200 leads back to client 0. With 2,000
        // projects each client gets two blocks, with 10,000 it gets ten.
        U.addBindValue(Clients[(i / 5) % 200]);
        U.addBindValue(Data.Projects[i]);
        if (!kl::bench::Exec(U))
            return false;
    }
    Db.commit();

    auto PL = std::make_unique<TProjectList>();
    PL->FinishProject = false;
    PL->SetUsername(QStringLiteral("BENCH0"));
    // The bare read is bound to Users[0]; with another user logged in, the tree and the statement
    // would read different rows and the ratio would mean nothing.
    if (PL->User_Nr() != Data.Users[0]) {
        std::fprintf(stderr, "%s: login failed\n", Name);
        return false;
    }
    GlobalProjectList = PL.get();
    CurrentUserIsAdmin = true;
    bool Ok = true;
    {
        // The inner block destroys the window while the project list and the connection still
        // exist.
        TfrmProjectmanager PM;
        PM.cbFilterStatus->setCurrentIndex(0);
        std::vector<double> Tree, Bare;
        int Rows = 0, Nodes = 0;
        // Tree and bare read alternate, so a change in the machine's load touches both. After
        // sorting, index 1 of the three times is the median, which a slow first round cannot move
        // far.
        for (int Round = 0; Round < 3; ++Round) {
            const auto Start = Clock::now();
            PM.RefreshProjects(QString(), true, false, QString());
            Tree.push_back(Seconds(Start));
            Bare.push_back(BareRead(Db, Data.Users[0], Rows));
        }
        Nodes = PM.MainProjectCount + PM.SubProjectCount;
        std::sort(Tree.begin(), Tree.end());
        std::sort(Bare.begin(), Bare.end());
        const auto Start = Clock::now();
        for (int i = 0; i < 10000; ++i)
            PM.DisplayStatus();
        // Seconds for all calls, divided by their number and turned into milliseconds: 0.5 s in
        // total gives 0.05 ms per call.
        const double Status = Seconds(Start) / 10000 * 1000;
        // The nodes must match both the rows of the last bare read and the number filled in. Only
        // this decides the result; a missed time target is printed but does not fail the run.
        const bool Right = Nodes == Rows && Rows == ProjectCount;
        std::printf("%-8s %5d projects, %3d clients: tree %.3f s, bare %.3f s (medians of 3), ratio %.2f (target <= 3); "
                    "DisplayStatus %.3f ms (target < 1)%s\n",
                    Name, Nodes, PM.ClientCount, Tree[1], Bare[1], Tree[1] / Bare[1], Status, Right ? "" : " WRONG");
        Ok = Right;
    }
    // Both globals point to objects that end with this function, so they are cleared before it
    // returns.
    GlobalProjectList = nullptr;
    MainConnection = nullptr;
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, which picks the platform plugin. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = true;
    for (int Count : {2000, 10000}) {
        // Run stands left of &&, so it is carried out even after an earlier run has failed.
        Ok = Run("SQLite", TestDbKind::SQLite, Count) && Ok;
        if (TestDatabase::MySQLConfigured())
            Ok = Run("MariaDB", TestDbKind::MySQL, Count) && Ok;
        else
            std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    }
    return Ok ? 0 : 1;
}
