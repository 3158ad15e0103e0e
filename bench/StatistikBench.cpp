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
#include "timing/KLClasses.h"

#include "BenchFill.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QDate>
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

// The best times of one database: the aggregate and the page in both modes.
struct TBest {
    double Aggregate = 0, Time = 0, Cost = 0;
};

bool Run(const char* Name, TestDbKind Kind, int Runs, int Stamps, TBest& Out)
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
        std::printf("%-8s run %d: aggregate %.1f ms, time %.1f ms (ratio %.2f), costs %.1f ms (ratio %.2f), load %s\n",
                    Name, i + 1, Agg.back() * 1000, Time.back() * 1000, Time.back() / Agg.back(), Cost.back() * 1000,
                    Cost.back() / Agg.back(), qPrintable(LoadAverage()));
    }
    Out = {Best(Agg), Best(Time), Best(Cost)};
    const bool My = Kind == TestDbKind::MySQL;
    std::printf("%-8s %d stamps, bare aggregate: %d rows in %.1f ms; the year's hours in every run %s (%s)\n", Name,
                Stamps, AggRows, Out.Aggregate * 1000, SumsEqual ? "equal to SQL" : "DIFFER from SQL", qPrintable(Want));
    std::printf("%-8s %d stamps, year page, time: %d rows in %.1f ms: ratio %.2f (target <= 5)\n", Name, Stamps,
                TimeRows, Out.Time * 1000, Out.Time / Out.Aggregate);
    std::printf("%-8s %d stamps, year page, costs: %d rows in %.1f ms: ratio %.2f (target <= %d)\n", Name, Stamps,
                CostRows, Out.Cost * 1000, Out.Cost / Out.Aggregate, My ? 5 : 10);
    MainConnection = nullptr;
    return SumsEqual;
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
    if (!Run(Name, Kind, Runs, Stamps, Large))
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
