// The time-stamp list over 100,000 stamps of 20 users on 200 projects over
// four years, grouped by user and project with sums, on SQLite and (when
// KL_TEST_MYSQL names a test server) on MariaDB, all years and one year (the
// filter "last year"), each read in the foreground and by the background
// reader. Each read is made in trials (5 unless given): the bare aggregate
// "select user_nr, project_nr, sum(minutesneeded) ... group by" of the same
// rows run by the database's own client program on the same database (best
// of three), then right after it the read in a process of its own started
// from this program, so that every read starts from a fresh heap as the
// program's first read does, and both sides of a trial meet the machine as
// it is at that moment (a shared host's processor changes speed from one
// second to the next: single reads of 0.2 s differ by half). All run on one
// processor. Prints for each read the medians of its trials: its time (for
// all years against 1.0 s on SQLite and 1.5 s on MariaDB), the bare
// aggregate's and their ratio (target <= 3), with every trial's ratio; the
// highest peak of the process's memory over its state before the read
// (target <= 60 MiB on SQLite) and what the list keeps once read; and checks
// every user and project group sum of every trial against SQL aggregates of
// the same rows. Also prints the machine's load, the CPU time of the reading
// process (both threads), on SQLite its ratio to the client program's (the
// engine works in each process), and for the foreground reads their phases:
// the statement until its first row, reading the rows, building the nodes,
// and sorting, expanding and reselecting.
//
// Given a larger count of stamps, the one-year reads again on a database of
// that many stamps at the same density (the year holds the same stamps, the
// rest lies in earlier years), with each read's median against its median on
// 100,000 stamps (target <= 1.5) and the ratio to the bare aggregate (target
// <= 2): the year's list has to follow the period, not the table.
//
//   kl_timestamps_bench [trials] [stamps] [sqlite|mariadb]   (e.g. 5 1000000 mariadb: that database alone)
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

#include <algorithm>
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
using kl::bench::LoadAverage;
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

// What one read of the list gave.
struct TReadResult {
    double Seconds = 0, Cpu = 0, PeakMiB = 0, KeptMiB = 0;
    double Statement = 0, Rows = 0, Nodes = 0, Rest = 0; // the foreground read's phases
    int Count = 0;
    int Bad = -1;                             // groups whose sums differ from SQL (-1: none grouped)
};

// Reads the list of the stamps that pass Filter (foreground, or by the background
// reader) grouped by user and project, on the program's main connection
// Conn, and checks its sums.
TReadResult ReadOnce(TADOConnection* Conn, TdzKLTreeTimestampsFilterDate Filter, bool Background)
{
    TReadResult Out;
    TdzKLTreeTimestamps T;
    T.SetDisplayDataWithoutMaster(true);
    T.SetGroupBy(klgbtsProject);
    T.GroupByUser = true;
    T.SetFilterDate(Filter);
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
    Out.Seconds = Seconds(Start);
    Out.Cpu = CpuSeconds() - Cpu;
    const auto End = Clock::now();
    Out.PeakMiB = StatusMiB("VmHWM:") - Before;
    Out.KeptMiB = StatusMiB("VmRSS:") - Before;
    auto Span = [](Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double>(B - A).count(); };
    if (!Background && FirstRow != Clock::time_point{} && Built != Clock::time_point{}) {
        Out.Statement = Span(Start, FirstRow);
        Out.Rows = Span(FirstRow, LastRow);
        Out.Nodes = Span(LastRow, Built);
        Out.Rest = Span(Built, End);
    }
    Out.Count = T.Count();
    Out.Bad = CheckSums(T, Conn->Database(), DateCondition(Filter));
    return Out;
}

const char* const ReadOption = "--read";

// The child's side: one read of the filled database Name of Kind as the
// user UserNr, printed as one line for the parent.
int ReadInChild(const QStringList& A)
{
    if (A.size() < 5)
        return 2;
    const TestDbKind Kind = A[0] == QLatin1String("mysql") ? TestDbKind::MySQL : TestDbKind::SQLite;
    const std::unique_ptr<TestDatabase> Db = TestDatabase::Attach(Kind, A[1]);
    const std::unique_ptr<TADOConnection> Conn = Db->Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    CurrentUserNr = A[2];
    CurrentUserIsAdmin = true;
    const TReadResult R = ReadOnce(Conn.get(), TdzKLTreeTimestampsFilterDate(A[3].toInt()), A[4] == QLatin1String("1"));
    std::printf("read %.6f %.6f %.3f %.3f %.6f %.6f %.6f %.6f %d %d\n", R.Seconds, R.Cpu, R.PeakMiB, R.KeptMiB,
                R.Statement, R.Rows, R.Nodes, R.Rest, R.Count, R.Bad);
    MainConnection = nullptr;
    return 0;
}

// One read in a process of its own started from this program (so that it
// starts from a fresh heap, as the program's first read does); false when
// the child failed.
bool ReadInProcess(const TestDatabase& Db, TestDbKind Kind, const QString& UserNr, TdzKLTreeTimestampsFilterDate Filter,
                   bool Background, TReadResult& Out)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    P.start(QCoreApplication::applicationFilePath(),
            {QLatin1String(ReadOption), Kind == TestDbKind::MySQL ? QStringLiteral("mysql") : QStringLiteral("sqlite"),
             Db.Name(), UserNr, QString::number(int(Filter)), Background ? QStringLiteral("1") : QStringLiteral("0")});
    if (!P.waitForFinished(300000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return false;
    for (const QByteArray& Line : P.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> F = Line.split(' ');
        if (F.size() == 11 && F[0] == "read") {
            Out = {F[1].toDouble(), F[2].toDouble(), F[3].toDouble(), F[4].toDouble(), F[5].toDouble(),
                   F[6].toDouble(), F[7].toDouble(), F[8].toDouble(), F[9].toInt(), F[10].toInt()};
            return true;
        }
    }
    return false;
}

double Median(std::vector<double> V)
{
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const std::size_t M = V.size() / 2;
    return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

// The median of one figure of the reads.
template <class T>
double MedianOf(const std::vector<T>& Reads, double T::*Figure)
{
    std::vector<double> V;
    for (const T& R : Reads)
        V.push_back(R.*Figure);
    return Median(std::move(V));
}

QString Joined(const std::vector<double>& V)
{
    QStringList L;
    for (const double X : V)
        L << QString::number(X, 'f', 2);
    return L.join(QStringLiteral(" "));
}

// The trials of one read: what each read gave, and the bare aggregate's
// seconds and CPU seconds right before it (0 when the client program failed).
struct TTrials {
    std::vector<TReadResult> Reads;
    std::vector<double> Bares, BareCpus;
};

// The medians of the trials, every trial's ratio, the highest peak and the
// check of the sums.
void PrintTrials(const char* Name, const char* Range, bool Background, bool OnSQLite, const QString& TimeTarget,
                 double TrialTarget, const TTrials& T)
{
    std::vector<double> Ratios, CpuRatios;
    double Peak = 0, Kept = 0;
    int Bad = 0;
    for (std::size_t i = 0; i < T.Reads.size(); ++i) {
        const TReadResult& R = T.Reads[i];
        if (T.Bares[i] > 0)
            Ratios.push_back(R.Seconds / T.Bares[i]);
        // On SQLite the engine works in each process, so their CPU times
        // compare the work apart from the waits for the processor.
        if (OnSQLite && T.BareCpus[i] > 0)
            CpuRatios.push_back(R.Cpu / T.BareCpus[i]);
        Peak = std::max(Peak, R.PeakMiB);
        Kept = std::max(Kept, R.KeptMiB);
        Bad = R.Bad != 0 ? R.Bad : Bad;
    }
    const char* Kind = Background ? "background" : "foreground";
    std::printf("%-8s %-9s %-10s %6d entries in %.2f s%s against the bare aggregate through the %s program in "
                "%.3f s (medians of %zu trials, load %s)\n",
                Name, Range, Kind, T.Reads.back().Count, MedianOf(T.Reads, &TReadResult::Seconds), qPrintable(TimeTarget),
                OnSQLite ? "sqlite3" : "mariadb", Median(T.Bares), T.Reads.size(), qPrintable(LoadAverage()));
    const QString Ratio = Ratios.empty()
        ? QStringLiteral("no ratio (the client program could not run the bare aggregate)")
        : QStringLiteral("ratio to the bare aggregate %1 (target <= 3; the trials' %2%3)")
              .arg(Median(Ratios), 0, 'f', 2)
              .arg(Joined(Ratios))
              .arg(TrialTarget > 0 ? QStringLiteral(", target <= %1 in each").arg(TrialTarget, 0, 'f', 1) : QString());
    std::printf("%-8s %-9s %-10s %s, peak %.0f MiB over the state before%s, the list keeps %.0f MiB, group sums %s\n",
                "", "", "", qPrintable(Ratio), Peak, OnSQLite ? " (target <= 60)" : "", Kept,
                Bad == 0 ? "equal to SQL" : Bad < 0 ? "missing" : "DIFFER");
    const QString CpuRatio = CpuRatios.empty()
        ? QString()
        : QStringLiteral(" (%1 times the client program's; the trials' %2)").arg(Median(CpuRatios), 0, 'f', 2).arg(Joined(CpuRatios));
    if (!Background)
        std::printf("%-8s %-9s %-10s cpu %.2f s%s; statement %.2f s, rows %.2f s, nodes %.2f s, sort and rest %.2f s\n",
                    "", "", "", MedianOf(T.Reads, &TReadResult::Cpu), qPrintable(CpuRatio),
                    MedianOf(T.Reads, &TReadResult::Statement), MedianOf(T.Reads, &TReadResult::Rows),
                    MedianOf(T.Reads, &TReadResult::Nodes), MedianOf(T.Reads, &TReadResult::Rest));
    else
        std::printf("%-8s %-9s %-10s cpu %.2f s%s\n", "", "", "", MedianOf(T.Reads, &TReadResult::Cpu), qPrintable(CpuRatio));
}

// The medians of the one-year reads, foreground [0] and background [1]:
// the read's seconds and the bare aggregate's.
struct TYearMedians {
    double Read[2] = {0, 0}, Bare[2] = {0, 0};
};

// The reads on a database of Stamps stamps over four years at the density of
// 100,000; AllYears false: only the one-year reads.
bool Run(const char* Name, TestDbKind Kind, int Trials, int Stamps, bool AllYears, TYearMedians& Year)
{
    kl::bench::TBenchDatabase Data;
    const int Days = int((4 * 365 + 1) * qint64(Stamps) / 100000);
    const auto FillStart = Clock::now();
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 200, Stamps, Data, Days))
        return false;
    std::printf("%-8s %d stamps over %d days, filled in %.0f s\n", Name, Stamps, Days, Seconds(FillStart));
    std::fflush(stdout);
    TADOConnection* Conn = Data.Conn.get();
    const QString User = Data.Users[0];
    const bool OnSQLite = Kind == TestDbKind::SQLite;
    const QString TimeTarget = QStringLiteral(" (target <= %1 s)").arg(OnSQLite ? 1.0 : 1.5, 0, 'f', 1);
    struct TRange {
        const char* Name;
        TdzKLTreeTimestampsFilterDate Filter;
    };
    std::vector<TRange> Ranges{TRange{"one year", klfdDateLastYear}};
    if (AllYears)
        Ranges.insert(Ranges.begin(), TRange{"all years", klfdDateAll});
    bool Ok = true;
    for (const TRange& Range : Ranges) {
        const QString Where = DateCondition(Range.Filter);
        const int Want = StampCount(Conn->Database(), Where);
        for (const bool Background : {false, true}) {
            // Each trial: the bare aggregate, then right after it one read in
            // a fresh process, so that both meet the machine as it is then.
            TTrials T;
            for (int t = 0; t < Trials; ++t) {
                double BareCpu = 0;
                T.Bares.push_back(BareAggregateSeconds(*Data.Db, Kind, Where, BareCpu));
                T.BareCpus.push_back(BareCpu);
                TReadResult R;
                if (!ReadInProcess(*Data.Db, Kind, User, Range.Filter, Background, R)) {
                    std::printf("%-8s %-9s %-10s the read in its own process failed\n", Name, Range.Name,
                                Background ? "background" : "foreground");
                    return false;
                }
                T.Reads.push_back(R);
                Ok = Ok && R.Bad == 0 && Want > 0 && R.Count == Want;
            }
            // All years on SQLite: every trial within 2.5 of the bare aggregate.
            const bool AllOnSQLite = Range.Filter == klfdDateAll && OnSQLite;
            PrintTrials(Name, Range.Name, Background, OnSQLite, Range.Filter == klfdDateAll ? TimeTarget : QString(),
                        AllOnSQLite ? 2.5 : 0, T);
            std::fflush(stdout);
            if (Range.Filter == klfdDateLastYear) {
                Year.Read[Background] = MedianOf(T.Reads, &TReadResult::Seconds);
                Year.Bare[Background] = Median(T.Bares);
            }
        }
    }
    MainConnection = nullptr;
    return Ok;
}

// The one-year reads of the larger database against those of 100,000 stamps.
void PrintGrowth(const char* Name, int Stamps, const TYearMedians& Small, const TYearMedians& Large)
{
    for (const bool Background : {false, true})
        std::printf("%-8s one year   %-10s %d against 100000 stamps: %.2f (target <= 1.5); against the bare aggregate "
                    "of the same rows %.2f (target <= 2), load %s\n",
                    Name, Background ? "background" : "foreground", Stamps,
                    Large.Read[Background] / Small.Read[Background],
                    Large.Bare[Background] > 0 ? Large.Read[Background] / Large.Bare[Background] : 0.0,
                    qPrintable(LoadAverage()));
}

bool RunKind(const char* Name, TestDbKind Kind, int Trials, int Stamps)
{
    TYearMedians Small, Large;
    if (!Run(Name, Kind, Trials, 100000, true, Small))
        return false;
    if (Stamps <= 100000)
        return true;
    const bool Ok = Run(Name, Kind, Trials, Stamps, false, Large);
    PrintGrowth(Name, Stamps, Small, Large);
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The list and the client program's aggregate on the same processor.
    const int Cpu = kl::bench::PinToOneProcessor();
    if (argc < 2 || qstrcmp(argv[1], ReadOption) != 0)
        std::printf("all reads and aggregates on processor %d\n", Cpu);
    // As the program does at its start.
    PinLocalTimeZone();
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    const QStringList Args = App.arguments().mid(1);
    if (!Args.isEmpty() && Args[0] == QLatin1String(ReadOption))
        return ReadInChild(Args.mid(1));
    const int Trials = Args.isEmpty() ? 5 : std::max(1, Args[0].toInt());
    const int Stamps = Args.size() > 1 ? std::max(100000, Args[1].toInt()) : 100000;
    const QString Only = Args.value(2);
    bool Ok = true;
    if (Only != QLatin1String("mariadb"))
        Ok = RunKind("SQLite", TestDbKind::SQLite, Trials, Stamps);
    if (Only != QLatin1String("sqlite")) {
        if (TestDatabase::MySQLConfigured())
            Ok = RunKind("MariaDB", TestDbKind::MySQL, Trials, Stamps) && Ok;
        else
            std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    }
    return Ok ? 0 : 1;
}
