// The year page of the statistics window over 100,000 stamps (1,000
// projects, 20 users, all users shown) in time mode and in cost mode,
// against the bare SQL aggregate of the same period (minutes per project and
// month in one statement, read with a forward-only QSqlQuery), on SQLite and
// (when KL_TEST_MYSQL names a test server) on MariaDB. Given a larger count,
// the same again on a database of that many stamps at the same density (so
// the year holds the same stamps, and the rest lies in earlier years): the
// page has to follow the period, not the table.
//
//   kl_statistik_bench [runs] [stamps]   (5 runs when not given, the best is
//                                         the result; e.g. 5 1000000)
//
// Targets: time mode at most 5 times, cost mode at most 10 times the
// aggregate (on MariaDB at most 5); on the larger database each mode within
// 1.5 times its time on 100,000 stamps and within 2 times the aggregate of
// the same rows. The year's hours of every run are checked against SQL.
//
// On MariaDB it also times the program's own writes of stamps on each
// database: late entries (the stamp and both totals in one transaction) and
// moves of a stamp to another project, in turns with the indexes by start as
// they stood before the index that covers the statistics' read and with it,
// and checks that every project's total grew by the stamps written to it.
#include "reports/FormStatistikCalc.h"
#include "BenchTimer.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzListView.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"
#include "core/KLFuncsSession.h"
#include "timing/KLClasses.h"
#include "timing/KLTimestampOps.h"

#include "BenchFill.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QDate>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::LoadAverage;
using kl::bench::Seconds;

double Best(std::vector<double> V)
{
    return *std::min_element(V.begin(), V.end());
}

double BareAggregate(QSqlDatabase Db, int Year, int& Rows)
{
    const bool SQLite = Db.driverName() == QLatin1String("QSQLITE");
    const QString Month = SQLite ? QStringLiteral("strftime('%m', fromtime)") : QStringLiteral("month(fromtime)");
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    Q.prepare(QStringLiteral("select project_nr, %1, sum(minutesneeded) from times where storniert is null "
                             "and fromtime >= ? and fromtime < ? group by project_nr, %1").arg(Month));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year + 1));
    Q.exec();
    Rows = 0;
    while (Q.next()) {
        (void)Q.value(2);
        ++Rows;
    }
    return Seconds(Start);
}

double YearPage(const TProjectList& PL, int Year, int Mode, int& Rows, QString* Total = nullptr)
{
    TdzListView lv;
    TStatistikState S;
    S.DisplayMode = Mode;
    S.CostKind = 1;
    TStatistikResult R;
    const auto Start = Clock::now();
    BerechneStatistik(&lv, EncodeDate(Year, 1, 1), stYear, QString(), QString(), QString(), 0, S, &PL, R);
    const double Took = Seconds(Start);
    Rows = lv.ItemCount();
    if (Total && Rows > 0)
        *Total = lv.Item(Rows - 1)->SubItems().value(0);
    return Took;
}

// The year's minutes by SQL, as the sum row shows them.
QString YearMinutes(QSqlDatabase Db, int Year)
{
    QSqlQuery Q(Db);
    Q.prepare(QStringLiteral("select sum(minutesneeded) from times where storniert is null and fromtime >= ? and fromtime < ?"));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year + 1));
    return Q.exec() && Q.next() ? MinutesToHoursText(Q.value(0).toInt(), false) : QString();
}

// The indexes of times by start: the plain one, or the one that also holds
// the other columns the statistics read.
bool IndexesByStart(QSqlDatabase Db, bool Covering)
{
    QSqlQuery Q(Db);
    return Covering ? kl::bench::Exec(Q, QStringLiteral("create index timesperiodsumsIndex on times "
                                                         "(fromtime, project_nr, user_nr, minutesneeded, storniert)"))
                          && kl::bench::Exec(Q, QStringLiteral("drop index timesfromtimeIndex on times"))
                    : kl::bench::Exec(Q, QStringLiteral("create index timesfromtimeIndex on times (fromtime)"))
                          && kl::bench::Exec(Q, QStringLiteral("drop index timesperiodsumsIndex on times"));
}

// Count late entries of the logged-in user on the projects in turn, 40 a day
// of a quarter hour from 06:00 on in Year, then each moved to the next
// project; the seconds of each kind.
bool TimeWrites(TProjectList& PL, const QStringList& Projects, int Year, int Count, double& Entries, double& Moves)
{
    auto Start = Clock::now();
    for (int i = 0; i < Count; ++i) {
        TProject* P = PL.FindByNr(Projects[i % Projects.size()]);
        const TDateTime From = EncodeTime(6 + (i % 40) / 4, (i % 4) * 15, 0, 0);
        if (!P || !P->Nachtrag(0, 15, EncodeDate(Year, 1, 1) + i / 40, nullptr, QString(), 0, From, CurrentUserNr, false,
                               kltssAccountNormal)) {
            std::fprintf(stderr, "late entry %d was not written\n", i);
            return false;
        }
    }
    Entries = Seconds(Start);
    QHash<QString, int> Place;
    for (int i = 0; i < Projects.size(); ++i)
        Place.insert(Projects[i], i);
    std::vector<std::pair<QString, QString>> Written;
    QSqlQuery Q(MainConnection->Database());
    Q.prepare(QStringLiteral("select times_nr, project_nr from times where fromtime >= ? and fromtime < ?"));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year));
    Q.addBindValue(QStringLiteral("%1-01-01 00:00:00").arg(Year + 1));
    if (!kl::bench::Exec(Q))
        return false;
    while (Q.next())
        Written.emplace_back(Q.value(0).toString(), Projects[(Place.value(Q.value(1).toString()) + 1) % Projects.size()]);
    if (int(Written.size()) != Count) {
        std::fprintf(stderr, "%zu late entries found of %d\n", Written.size(), Count);
        return false;
    }
    Start = Clock::now();
    for (const auto& [Times_Nr, Project_Nr] : Written)
        if (!MoveTimestampToProject(Times_Nr, Project_Nr)) {
            std::fprintf(stderr, "stamp %s was not moved\n", qPrintable(Times_Nr));
            return false;
        }
    Moves = Seconds(Start);
    return true;
}

// Every project's total.
QHash<QString, qint64> ProjectTotals(QSqlDatabase Db)
{
    QHash<QString, qint64> Totals;
    QSqlQuery Q(Db);
    if (kl::bench::Exec(Q, QStringLiteral("select project_nr, minutesneeded from projects")))
        while (Q.next())
            Totals.insert(Q.value(0).toString(), Q.value(1).toLongLong());
    return Totals;
}

// The projects whose total grew by other than the live stamps written from
// 2001 to 2004 (all stamps of those years), -1 when it could not be counted.
// A check of every total against all stamps would outlast the connection's
// read time-out on a million stamps.
int TotalsOffTheWrites(QSqlDatabase Db, const QHash<QString, qint64>& Before)
{
    QHash<QString, qint64> Written;
    QSqlQuery Q(Db);
    if (!kl::bench::Exec(Q, QStringLiteral("select project_nr, sum(minutesneeded) from times where storniert is null "
                                           "and fromtime >= '2001-01-01 00:00:00' and fromtime < '2005-01-01 00:00:00' "
                                           "group by project_nr")))
        return -1;
    while (Q.next())
        Written.insert(Q.value(0).toString(), Q.value(1).toLongLong());
    const QHash<QString, qint64> After = ProjectTotals(Db);
    if (After.isEmpty() || After.size() != Before.size())
        return -1;
    int Off = 0;
    for (auto It = After.constBegin(); It != After.constEnd(); ++It)
        Off += It.value() - Before.value(It.key()) != Written.value(It.key()) ? 1 : 0;
    return Off;
}

// The writes on MariaDB in four turns of Count entries and moves each, without
// and with the covering index; prints each turn and the ratios of the sums.
bool WriteCost(const char* Name, const kl::bench::TBenchDatabase& Data, int Stamps, int Count)
{
    TProjectList PL;
    PL.FinishProject = false;
    PL.SetUsername(QStringLiteral("BENCH0"));
    CurrentUserIsAdmin = true;   // late entries for past days
    if (PL.User_Nr() != Data.Users[0] || !PL.ReadProjects(false, QString(), false)) {
        std::fprintf(stderr, "%s: login or projects failed\n", Name);
        return false;
    }
    const QHash<QString, qint64> Before = ProjectTotals(Data.Conn->Database());
    double Sum[2][2] = {{0, 0}, {0, 0}};   // [covering][entries, moves]
    bool Ok = true;
    for (int Turn = 0; Turn < 4 && Ok; ++Turn) {
        const bool Covering = Turn % 2 == 1;
        double Entries = 0, Moves = 0;
        // The last turn leaves the index that the database was patched with.
        Ok = IndexesByStart(Data.Conn->Database(), Covering) && TimeWrites(PL, Data.Projects, 2001 + Turn, Count, Entries, Moves);
        Sum[Covering][0] += Entries;
        Sum[Covering][1] += Moves;
        std::printf("%-8s %d stamps, writes with the index by start %s: %d late entries in %.2f s (%.2f ms each), "
                    "%d moves in %.2f s (%.2f ms each), load %s\n",
                    Name, Stamps, Covering ? "that covers the statistics" : "alone", Count, Entries, Entries * 1000 / Count,
                    Count, Moves, Moves * 1000 / Count, qPrintable(LoadAverage()));
    }
    const int Off = TotalsOffTheWrites(Data.Conn->Database(), Before);
    std::printf("%-8s %d stamps, writes with the covering index against without: late entries %.2f, moves %.2f; "
                "project totals %s\n",
                Name, Stamps, Sum[1][0] / Sum[0][0], Sum[1][1] / Sum[0][1],
                Off == 0 ? "grew by their written stamps" : Off < 0 ? "NOT COUNTED" : "DIFFER from their written stamps");
    return Ok && Off == 0;
}

// The best times of one database: the aggregate and the page in both modes.
struct TBest {
    double Aggregate = 0, Time = 0, Cost = 0;
};

// Small: the best times on 100,000 stamps, for the runs on a larger database.
bool Run(const char* Name, TestDbKind Kind, int Runs, int Stamps, TBest& Out, const TBest* Small = nullptr)
{
    const auto FillStart = Clock::now();
    kl::bench::TBenchDatabase Data;
    // The same stamps a day as with 100,000 over a year.
    const int Days = int(365LL * Stamps / 100000);
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 1000, Stamps, Data, Days))
        return false;
    // Prices: the sub-projects take theirs from the main project.
    QSqlQuery U(Data.Conn->Database());
    if (!kl::bench::Exec(U, QStringLiteral("update projects set priceperbillingunit = 80, getpricefrom = case when project_nr = parent_project_nr then 0 else 1 end")))
        return false;
    std::printf("%-8s database ready in %.1f s (1,000 projects, %d stamps of 20 users over %d days)\n", Name,
                Seconds(FillStart), Stamps, Days);
    TProjectList PL;
    const int Year = QDate::currentDate().year();
    int AggRows = 0, TimeRows = 0, CostRows = 0;
    std::vector<double> Agg, Time, Cost;
    const QString Want = YearMinutes(Data.Conn->Database(), Year);
    bool SumsEqual = true;
    for (int i = 0; i < Runs; ++i) {
        Agg.push_back(BareAggregate(Data.Conn->Database(), Year, AggRows));
        QString Total;
        Time.push_back(YearPage(PL, Year, 0, TimeRows, &Total));
        SumsEqual = SumsEqual && !Want.isEmpty() && Total == Want;
        Cost.push_back(YearPage(PL, Year, 1, CostRows));
        const QString Growth = Small ? QStringLiteral(", against the best on 100000 stamps: time %1, costs %2 (targets <= 1.5)")
                                           .arg(Time.back() / Small->Time, 0, 'f', 2)
                                           .arg(Cost.back() / Small->Cost, 0, 'f', 2)
                                     : QString();
        std::printf("%-8s run %d: aggregate %.1f ms, time %.1f ms (ratio %.2f), costs %.1f ms (ratio %.2f)%s, load %s\n",
                    Name, i + 1, Agg.back() * 1000, Time.back() * 1000, Time.back() / Agg.back(), Cost.back() * 1000,
                    Cost.back() / Agg.back(), qPrintable(Growth), qPrintable(LoadAverage()));
    }
    Out = {Best(Agg), Best(Time), Best(Cost)};
    const bool My = Kind == TestDbKind::MySQL;
    std::printf("%-8s %d stamps, bare aggregate: %d rows in %.1f ms; the year's hours in every run %s (%s)\n", Name,
                Stamps, AggRows, Out.Aggregate * 1000, SumsEqual ? "equal to SQL" : "DIFFER from SQL", qPrintable(Want));
    std::printf("%-8s %d stamps, year page, time: %d rows in %.1f ms: ratio %.2f (target <= 5)\n", Name, Stamps,
                TimeRows, Out.Time * 1000, Out.Time / Out.Aggregate);
    std::printf("%-8s %d stamps, year page, costs: %d rows in %.1f ms: ratio %.2f (target <= %d)\n", Name, Stamps,
                CostRows, Out.Cost * 1000, Out.Cost / Out.Aggregate, My ? 5 : 10);
    const bool Written = !My || WriteCost(Name, Data, Stamps, 2500);
    MainConnection = nullptr;
    return SumsEqual && Written;
}

// The larger database against the one of 100,000 stamps.
void PrintGrowth(const char* Name, int Stamps, const TBest& Small, const TBest& Large)
{
    std::printf("%-8s %d against 100000 stamps: time %.2f, costs %.2f, aggregate %.2f (targets <= 1.5); "
                "against the aggregate of the same rows: time %.2f, costs %.2f (targets <= 2), load %s\n",
                Name, Stamps, Large.Time / Small.Time, Large.Cost / Small.Cost, Large.Aggregate / Small.Aggregate,
                Large.Time / Large.Aggregate, Large.Cost / Large.Aggregate, qPrintable(LoadAverage()));
}

bool RunKind(const char* Name, TestDbKind Kind, int Runs, int Stamps)
{
    TBest Small, Large;
    if (!Run(Name, Kind, Runs, 100000, Small))
        return false;
    if (Stamps <= 100000)
        return true;
    if (!Run(Name, Kind, Runs, Stamps, Large, &Small))
        return false;
    PrintGrowth(Name, Stamps, Small, Large);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TaskDialogHandler = [](const TTaskDialogRequest& R) { return R.IsChoice ? R.DefaultButton : 1; };
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    const int Stamps = argc > 2 ? std::max(100000, std::atoi(argv[2])) : 100000;
    bool Ok = RunKind("SQLite", TestDbKind::SQLite, Runs, Stamps);
    if (TestDatabase::MySQLConfigured())
        Ok = RunKind("MariaDB", TestDbKind::MySQL, Runs, Stamps) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
