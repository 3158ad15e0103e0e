// The time-stamp list over 100,000 stamps of 20 users on 200 projects over
// four years, grouped by user and project with sums, on SQLite and (when
// KL_TEST_MYSQL names a test server) on MariaDB, all years and one year (the
// filter "last year"), each read in the foreground and by the background
// reader. Prints for each read its time (for all years against 1.0 s on
// SQLite and 1.5 s on MariaDB), its ratio to the bare aggregate
// "select user_nr, project_nr, sum(minutesneeded) ... group by" of the same
// rows run by the database's own client program on the same database in
// the same run (target <= 3; the process and the client program run on one
// processor), the process's peak memory over its state before the read
// (target <= 60 MiB on SQLite; the first read of the process starts from a
// fresh heap, the later ones reuse what the earlier ones freed) and what
// the list keeps once read, and checks every user and project group sum
// against SQL aggregates of the same rows. Also prints the machine's load,
// the CPU time of the process (both threads) and of the client program,
// which a busy machine stretches less than the wall-clock time (on SQLite
// also their ratio), and for the foreground reads
// their phases: the statement until its first row, reading the rows,
// building the nodes, and sorting, expanding and reselecting.
//
//   kl_timestamps_bench
#include "trees/dzKLTreeTimestamps.h"
#include "BenchTimer.h"
#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h" // SQLDateLiteral
#include "core/KLFuncsSession.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

double CpuSeconds()
{
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// The CPU time of the finished child processes (the client programs).
double ChildrenCpuSeconds()
{
    rusage U{};
    getrusage(RUSAGE_CHILDREN, &U);
    return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// The group sums of the stamps that pass Where (a condition on times); on
// SQLite NotIndexed reads the table without its indexes.
QString BareAggregate(const QString& Where, bool NotIndexed = false)
{
    return QStringLiteral("select user_nr, project_nr, sum(minutesneeded) from times%1 where storniert is null%2 "
                          "group by user_nr, project_nr")
        .arg(NotIndexed ? QStringLiteral(" not indexed") : QString(),
             Where.isEmpty() ? QString() : QStringLiteral(" and ") + Where);
}

// The bare aggregate through the database's own client program (sqlite3 on
// the same file, mariadb on the same database), best of three; 0 when the
// program is missing or fails. On SQLite the aggregate is also run without
// the indexes, which the planner may choose for a date range and then look
// up every row: the faster of the two counts.
double BareAggregateSeconds(const TestDatabase& Db, TestDbKind Kind, const QString& Where, double& BestCpu)
{
    BestCpu = 0;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    std::vector<std::pair<QString, QStringList>> Runs;
    if (Kind == TestDbKind::SQLite) {
        for (const bool NotIndexed : {false, true})
            Runs.push_back({QStringLiteral("sqlite3"), {Db.Name(), BareAggregate(Where, NotIndexed)}});
    } else {
        const TestDatabase::Server S = TestDatabase::MySQLServer();
        Runs.push_back({QStringLiteral("mariadb"),
                        {QStringLiteral("-h"), S.Host, QStringLiteral("-P"), QString::number(S.Port), QStringLiteral("-u"),
                         S.User, Db.Name(), QStringLiteral("-e"), BareAggregate(Where)}});
        Env.insert(QStringLiteral("MYSQL_PWD"), S.Password);
    }
    double Best = 0;
    for (const auto& [Program, Args] : Runs)
        for (int r = 0; r < 3; ++r) {
            QProcess P;
            P.setStandardOutputFile(QProcess::nullDevice());
            P.setProcessEnvironment(Env);
            const double ChildCpu = ChildrenCpuSeconds();
            const auto Start = Clock::now();
            P.start(Program, Args);
            if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
                return 0;
            const double S = Seconds(Start);
            const double Cpu = ChildrenCpuSeconds() - ChildCpu;
            Best = Best == 0 ? S : std::min(Best, S);
            BestCpu = BestCpu == 0 ? Cpu : std::min(BestCpu, Cpu);
        }
    return Best;
}

// The resident memory of the process in MiB, now and at its peak since the
// last ResetPeakMemory.
double StatusMiB(const char* Key)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(qsizetype(qstrlen(Key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void ResetPeakMemory()
{
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

// Every user group and every project group under it against the SQL sums
// of the stamps that pass Where; the number of groups that differ (-1 when
// nothing was grouped).
int CheckSums(const TdzKLTreeTimestamps& T, QSqlDatabase Db, const QString& Where)
{
    QHash<QString, int> ByUser, ByUserProject;
    QSqlQuery Q(Db);
    if (!Q.exec(BareAggregate(Where)))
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

// The stamps that pass Where (a condition on times).
int StampCount(QSqlDatabase Db, const QString& Where)
{
    QSqlQuery Q(Db);
    const QString SQL = QStringLiteral("select count(*) from times where storniert is null")
        + (Where.isEmpty() ? QString() : QStringLiteral(" and ") + Where);
    return Q.exec(SQL) && Q.next() ? Q.value(0).toInt() : -1;
}

QString LoadAverage()
{
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) ? QString::fromLatin1(F.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// The stamps' condition of a date filter, as the list's statement has it.
QString DateCondition(TdzKLTreeTimestampsFilterDate Filter)
{
    TdzKLTreeTimestamps T;
    T.SetFilterDate(Filter);
    QStringList C;
    if (T.FilterDateFrom != 0)
        C << QStringLiteral("itemdate >= ") + SQLDateLiteral(DateOf(T.FilterDateFrom));
    if (T.FilterDateTill != 0)
        C << QStringLiteral("itemdate < ") + SQLDateLiteral(DateOf(T.FilterDateTill) + 1);
    return C.join(QStringLiteral(" and "));
}

bool Run(const char* Name, TestDbKind Kind)
{
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 200, 100000, Data, 4 * 365 + 1))
        return false;
    TADOConnection* Conn = Data.Conn.get();
    const QStringList& Users = Data.Users;
    CurrentUserNr = Users[0];
    CurrentUserIsAdmin = true;
    const bool OnSQLite = Kind == TestDbKind::SQLite;
    const double TimeTarget = OnSQLite ? 1.0 : 1.5;
    struct TRange {
        const char* Name;
        TdzKLTreeTimestampsFilterDate Filter;
    };
    bool Ok = true;
    for (const TRange& Range : {TRange{"all years", klfdDateAll}, TRange{"one year", klfdDateLastYear}}) {
        const QString Where = DateCondition(Range.Filter);
        const int Want = StampCount(Conn->Database(), Where);
        double BareCpu = 0;
        const double Bare = BareAggregateSeconds(*Data.Db, Kind, Where, BareCpu);
        if (Bare > 0)
            std::printf("%-8s %-9s bare aggregate of %d stamps through the %s program: %.3f s, cpu %.3f s (load %s)\n",
                        Name, Range.Name, Want, OnSQLite ? "sqlite3" : "mariadb", Bare, BareCpu, qPrintable(LoadAverage()));
        else
            std::printf("%-8s %-9s bare aggregate: the client program could not run it\n", Name, Range.Name);
        for (int Background = 0; Background < 2; ++Background) {
            TdzKLTreeTimestamps T;
            T.SetDisplayDataWithoutMaster(true);
            T.SetGroupBy(klgbtsProject);
            T.GroupByUser = true;
            T.SetFilterDate(Range.Filter);
            // Foreground phases, taken from the read's progress calls.
            Clock::time_point FirstRow{}, LastRow{}, Built{};
            T.OnReadProgress = [&](QObject*, int, int, bool&, TdzKLReadProgress Step) {
                const auto Now = Clock::now();
                if (Step == rpProgress) {
                    if (FirstRow == Clock::time_point{})
                        FirstRow = Now;
                    LastRow = Now;
                } else if (Step == rpFinished) {
                    Built = Now;
                }
            };
            // Whatever the last read left is freed before this one's peak is taken.
            QCoreApplication::processEvents();
            const double Before = StatusMiB("VmRSS:");
            ResetPeakMemory();
            const double Cpu = CpuSeconds();
            const auto Start = Clock::now();
            if (Background) {
                T.ReadThread(QString());
                while (T.IsReading)
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            } else {
                T.Read(QString());
            }
            const double S = Seconds(Start);
            const double CpuS = CpuSeconds() - Cpu;
            const auto End = Clock::now();
            const double Peak = StatusMiB("VmHWM:");
            const double Kept = StatusMiB("VmRSS:") - Before;
            const int Bad = CheckSums(T, Conn->Database(), Where);
            const QString Time = Range.Filter == klfdDateAll ? QStringLiteral(" (target <= %1 s)").arg(TimeTarget, 0, 'f', 1)
                                                              : QString();
            std::printf("%-8s %-9s %-10s %6d entries in %.2f s%s, ratio to the bare aggregate %.2f (target <= 3), "
                        "peak %.0f MiB over the state before%s, the list keeps %.0f MiB, group sums %s\n",
                        Name, Range.Name, Background ? "background" : "foreground", T.Count(), S, qPrintable(Time),
                        Bare > 0 ? S / Bare : 0.0, Peak - Before, OnSQLite ? " (target <= 60)" : "", Kept,
                        Bad == 0 ? "equal to SQL" : Bad < 0 ? "missing" : "DIFFER");
            auto Span = [](Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double>(B - A).count(); };
            // On SQLite the engine works in each process, so their CPU times
            // compare the work apart from the waits for the processor.
            const QString CpuRatio = OnSQLite && BareCpu > 0
                ? QStringLiteral(" (%1 times the client program's)").arg(CpuS / BareCpu, 0, 'f', 2)
                : QString();
            if (!Background && FirstRow != Clock::time_point{} && Built != Clock::time_point{})
                std::printf("%-8s %-9s %-10s cpu %.2f s%s; statement %.2f s, rows %.2f s, nodes %.2f s, sort and rest %.2f s\n",
                            "", "", "", CpuS, qPrintable(CpuRatio), Span(Start, FirstRow), Span(FirstRow, LastRow),
                            Span(LastRow, Built), Span(Built, End));
            else
                std::printf("%-8s %-9s %-10s cpu %.2f s%s\n", "", "", "", CpuS, qPrintable(CpuRatio));
            Ok = Ok && Bad == 0 && Want > 0 && T.Count() == Want;
        }
    }
    MainConnection = nullptr;
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The list and the client program's aggregate on the same processor.
    const int Cpu = kl::bench::PinToOneProcessor();
    std::printf("all reads and aggregates on processor %d\n", Cpu);
    // As the program does at its start.
    PinLocalTimeZone();
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
