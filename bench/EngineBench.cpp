// The recording engine on SQLite and (when KL_TEST_MYSQL names a test
// server) on MariaDB:
//  1. start/switch/stop cycles (start A, switch to B, stop) against the same
//     number of bare single-row statements on the same connection;
//  2. ReadProjects of 1,000 projects (100,000 stamps of 20 users in the
//     database) against a forward-only QSqlQuery over the same rows;
//  3. the time bar's sums (day of a project, day, week, month, year).
//
//   kl_engine_bench [cycles] [--index]
//
// With --index the bench first adds indexes on times (user_nr, fromtime) and
// (user_nr, tilltime); the schema has the second since patch level 83
// (timesusertilltimeIndex) and since level 84 the sums' covering index
// (timesusersumsIndex) in place of the first. Since level 85 the rows of
// userprojects are found by user and project together.
#include "timing/KLClasses.h"
#include "BenchTimer.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsPatchlevel.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;
using kl::bench::SqlText;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Cycles of bare single-row statements: a read of one row by key and a
// write of one row by key in turn, each prepared as the data layer does.
// Every write stores a new value: a write of the value the row already holds
// changes nothing, and the server then skips the work a real write costs.
double BareStatements(QSqlDatabase Db, int Count, const QString& UserNr, const QString& ProjectNr)
{
    const QDateTime Base = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto Start = Clock::now();
    for (int i = 0; i < Count; ++i) {
        QSqlQuery Q(Db);
        Q.setForwardOnly(true);
        if (i % 2 == 0) {
            Q.prepare(QStringLiteral("select minutesneeded, projectname from projects where project_nr = ?"));
            Q.addBindValue(ProjectNr);
            Q.exec();
            while (Q.next())
                (void)Q.value(0);
        } else {
            Q.prepare(QStringLiteral("update users set lastchange = ? where user_nr = ?"));
            Q.addBindValue(SqlText(Base.addSecs(i)));
            Q.addBindValue(UserNr);
            Q.exec();
        }
    }
    return Seconds(Start);
}

// The statement ReadProjects sends for the user's own projects.
QString OwnProjectsSQL()
{
    QString SQL = QStringLiteral("SELECT up.MenuItem as Menuitem, up.TimeActivated as TimeActivated, up.MinutesNeeded as MinutesNeeded, up.Shortcut as Shortcut,  pt.icon,  pp.projectname as mainprojectname, pp.billingunit as billingunitMP, c.clientname, c.clientid, c.active as ClientActive,  pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP,  p.*  FROM projects p  INNER JOIN userprojects up ON p.Project_Nr = up.project_nr  INNER JOIN projects pp ON p.parent_project_nr = pp.Project_Nr  INNER JOIN projecttypes pt ON p.projecttype_nr = pt.projecttype_nr  LEFT JOIN clients c ON p.client_nr = c.client_nr  WHERE p.storniert is null and up.storniert is null  and (c.active <> 0 or c.client_nr = ?)  and p.archived is null ");
    SQL = AddWhereCondition(SQL, QStringLiteral("up.user_nr = ? "));
    return ReplaceOrderBy(SQL, SQLNameOrder("c.clientname") + QStringLiteral(", c.client_nr, c.clientid, ")
                                  + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder, p.project_nr "));
}

double PlainRead(QSqlDatabase Db, const QString& UserNr, int& Rows)
{
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    Q.prepare(OwnProjectsSQL());
    Q.addBindValue(UserNr);
    Q.addBindValue(NumberedGUID(1));
    Q.exec();
    Rows = 0;
    const int Columns = Q.record().count();
    while (Q.next()) {
        for (int c = 0; c < Columns; ++c)
            (void)Q.value(c);
        ++Rows;
    }
    return Seconds(Start);
}

bool Run(const char* Name, TestDbKind Kind, int Cycles, bool WithIndex)
{
    const auto PatchStart = Clock::now();
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 1000, 100000, Data))
        return false;
    TADOConnection* Conn = Data.Conn.get();
    const QStringList& Users = Data.Users;
    const QStringList& Projects = Data.Projects;
    if (WithIndex
        && (!QSqlQuery(Conn->Database()).exec(QStringLiteral("create index timesuserfromIndex on times (user_nr, fromtime)"))
            || !QSqlQuery(Conn->Database()).exec(QStringLiteral("create index timesusertillIndex on times (user_nr, tilltime)"))))
        return false;
    std::printf("%-8s database ready in %.1f s (1,000 projects, 100,000 stamps of 20 users%s)\n", Name, Seconds(PatchStart),
                WithIndex ? ", indexes on times (user_nr, fromtime) and (user_nr, tilltime)" : "");

    // Today, so that the sums find the stamps of the last year.
    TDateTime Now = DateOf(kl::Now()) + EncodeTime(7, 0, 0, 0);
    SetNowOverride([&Now] { return Now; });
    auto PL = std::make_unique<TProjectList>();
    PL->FinishProject = false;
    PL->SetUsername(QStringLiteral("BENCH0"));
    if (PL->User_Nr() != Users[0]) {
        std::fprintf(stderr, "%s: login failed\n", Name);
        return false;
    }
    Configuration->UseBalloonHint = false;

    // ReadProjects against the plain query, best of five.
    double Engine = 1e9, Plain = 1e9, DataSet = 1e9;
    int Rows = 0;
    for (int r = 0; r < 5; ++r) {
        auto Start = Clock::now();
        if (!PL->ReadProjects(false, QString(), false))
            return false;
        Engine = std::min(Engine, Seconds(Start));
        Plain = std::min(Plain, PlainRead(Conn->Database(), Users[0], Rows));
        // The data layer's share: the same rows opened as a dataset, nothing else.
        Start = Clock::now();
        auto D = OpenSQL(OwnProjectsSQL(), false, nullptr, {Users[0], NumberedGUID(1)});
        DataSet = std::min(DataSet, Seconds(Start));
    }
    std::printf("%-8s ReadProjects: %d projects in %.1f ms, forward-only QSqlQuery %d rows in %.1f ms: ratio %.2f (target <= 2)\n",
                Name, PL->Count(), Engine * 1000, Rows, Plain * 1000, Engine / Plain);
    std::printf("%-8s   of which the dataset open of the same rows alone: %.1f ms (ratio %.2f)\n", Name, DataSet * 1000,
                DataSet / Plain);

    // The time bar's sums, each one statement.
    {
        const qint64 Before = EngineStatementCount;
        auto Start = Clock::now();
        const int Sums = PL->ProjektSummeTag(Projects[0], Users[0]) + PL->GesamtSummeTag() + PL->GesamtSumme(stTag)
            + PL->GesamtSumme(stWoche) + PL->GesamtSumme(stMonat) + PL->GesamtSumme(stJahr);
        const double T = Seconds(Start);
        std::printf("%-8s time bar sums: 6 sums in %lld statements, %.1f ms together (target < 100 ms; total %d)\n",
                    Name, static_cast<long long>(EngineStatementCount - Before), T * 1000, Sums);
    }

    // Cycles: start A, switch to B, stop; each stamp booked (the clock moves 7 minutes a step).
    TProject* A = PL->FindByNr(Projects[1]);
    TProject* B = PL->FindByNr(Projects[2]);
    const qint64 Before = EngineStatementCount;
    auto Start = Clock::now();
    for (int i = 0; i < Cycles; ++i) {
        PL->SetActiveProject(A);
        Now = IncMinute(Now, 7);
        PL->SetActiveProject(B);
        Now = IncMinute(Now, 7);
        PL->Stop();
        Now = IncMinute(Now, 7);
    }
    const double CycleTime = Seconds(Start);
    const double PerCycle = double(EngineStatementCount - Before) / Cycles;
    const int BareCount = int(PerCycle * Cycles + 0.5);
    const double Bare = BareStatements(Conn->Database(), BareCount, Users[5], Projects[3]);
    std::printf("%-8s %d cycles: %.2f ms and %.1f statements per cycle; %d bare statements %.2f ms per cycle: ratio %.2f (target <= 1.5)\n",
                Name, Cycles, CycleTime * 1000 / Cycles, PerCycle, BareCount, Bare * 1000 / Cycles, CycleTime / Bare);
    const int Minutes = OpenSQLFieldValue(QStringLiteral("select minutesneeded from projects where project_nr = ?"),
                                          QStringLiteral("minutesneeded"), 0, false, nullptr, {Projects[1]}).toInt();
    const int StampSum = OpenSQLFieldValue(QStringLiteral("select sum(minutesneeded) as s from times where project_nr = ? and storniert is null"),
                                           QStringLiteral("s"), 0, false, nullptr, {Projects[1]}).toInt();
    if (Minutes != StampSum) {
        std::fprintf(stderr, "%s: the total %d of A differs from its stamps %d\n", Name, Minutes, StampSum);
        return false;
    }
    PL.reset();
    SetNowOverride(nullptr);
    MainConnection = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    int Cycles = 1000;
    bool WithIndex = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--index")
            WithIndex = true;
        else
            Cycles = std::max(1, std::atoi(argv[i]));
    }
    // Nobody answers: messages are counted as closed.
    TaskDialogHandler = [](const TTaskDialogRequest& R) { return R.IsChoice ? R.DefaultButton : 1; };
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite, Cycles, WithIndex);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL, Cycles, WithIndex) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
