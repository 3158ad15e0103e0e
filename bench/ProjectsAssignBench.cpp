// Assigning 1,000 projects to 5 users at once (one transaction per user,
// re-assigned pairs made live again) against bound single-row INSERTs of the
// same pairs in one transaction; on SQLite and, with KL_TEST_MYSQL, on
// MariaDB. Prints both times and their ratio (target: at most 3).
//
//   kl_projectsassign_bench [projects] [users]

#include "records/FormProjectsAssign.h"
#include "BenchTimer.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// True when every pair was assigned, and also when the database is not available, which counts as
// skipped. The ratio is only printed and does not affect the result.
bool Run(TestDbKind Kind, const char* Name, int Projects, int Users)
{
    std::unique_ptr<TestDatabase> Db;
    try {
        Db = std::make_unique<TestDatabase>(Kind);
    } catch (const std::exception& E) {
        std::printf("%s: no database (%s)\n", Name, E.what());
        return true;
    }
    auto Conn = Db->Connect();
    // AssignProjectsToUser is handed no connection, so the global ones have to be in place before
    // the first call.
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    if (!UpdateDatabaseStructure(nullptr, false)) {
        std::fprintf(stderr, "%s: the database did not reach the patch level\n", Name);
        return false;
    }
    CurrentUserNr = NewGUIDString();
    QStringList P, U;
    // One transaction around the whole fill, so that the single inserts do not each pay for a
    // commit.
    Conn->BeginTrans();
    for (int I = 0; I < Projects; ++I) {
        P << NewGUIDString();
        // The project's own number is also its parent number, which makes each one a main project.
        Conn->Execute("insert into projects (project_nr, parent_project_nr, projectname, state) values (?, ?, ?, 0)",
                      {P.back(), P.back(), QString("Projekt %1").arg(I)});
    }
    for (int I = 0; I < Users; ++I) {
        U << NewGUIDString();
        Conn->Execute("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, ?, 'B', 'B', 1, 0)",
                      {U.back(), QString("BENCH%1").arg(I)});
    }
    Conn->CommitTrans();

    // Both ways run on the same table state: each is measured on its second
    // run, after a first run and a deletion have grown and freed the table's pages.
    auto Inserts = [&] {
        // Emptying the table stays outside the measured time. Each run thus starts without any
        // pairs, and neither way meets rows left by the other.
        Conn->Execute("delete from userprojects");
        const auto Start = Clock::now();
        Conn->BeginTrans();
        // The same order as in Bulk: all projects of one user, then the next user. Making the new
        // numbers is part of the measured time.
        for (const QString& User : U)
            for (const QString& Project : P)
                Conn->Execute("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr,menuitem,minutesneeded,progress) "
                              "values (?, ?, ?, ?, 1, 0, 0)",
                              {NewGUIDString(), User, Project, CurrentUserNr});
        Conn->CommitTrans();
        return Seconds(Start);
    };
    int Assigned = 0;
    auto Bulk = [&] {
        Conn->Execute("delete from userprojects");
        const auto Start = Clock::now();
        // Reset in each run, so that after two runs the count holds the pairs of the last one
        // alone: 1,000 projects and 5 users give 5000, not 10000.
        Assigned = 0;
        for (const QString& User : U)
            Assigned += AssignProjectsToUser(User, P, false);
        return Seconds(Start);
    };
    // These first two runs only bring the table into the state described above; their times are
    // dropped.
    Inserts();
    Bulk();
    const double Insert = Inserts();
    const double BulkTime = Bulk();

    std::printf("%s: %d projects to %d users, %d pairs assigned\n", Name, Projects, Users, Assigned);
    std::printf("%s: bulk assignment: %.3f s\n", Name, BulkTime);
    std::printf("%s: bound INSERTs in one transaction: %.3f s\n", Name, Insert);
    // A time of zero would divide by zero; the ratio is then printed as 0.
    std::printf("%s: ratio: %.2f\n", Name, Insert > 0 ? BulkTime / Insert : 0.0);
    MainConnection = nullptr;
    return Assigned == Projects * Users;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // atoi turns text that is no number into 0, and the run then works with no projects or no
    // users.
    const int Projects = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int Users = argc > 2 ? std::atoi(argv[2]) : 5;
    // Nobody sits at the bench: a dialog is written to stderr and answered at once, so that it
    // cannot block the run.
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return 6;
    };
    bool Ok = Run(TestDbKind::SQLite, "SQLite", Projects, Users);
    if (!qEnvironmentVariableIsEmpty("KL_TEST_MYSQL"))
        Ok = Run(TestDbKind::MySQL, "MariaDB", Projects, Users) && Ok;
    return Ok ? 0 : 1;
}
