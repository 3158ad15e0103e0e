// The task list over 5,000 tasks of 20 users on 200 projects, grouped by
// project with the category level, on SQLite and (when KL_TEST_MYSQL names
// a test server) on MariaDB. Prints the time of the list's read, the time
// of a forward-only QSqlQuery reading every column of the same statement
// with the same bound values, and their ratio (target <= 3); checks that
// every task is listed and that each top group counts every task below it.
//
//   kl_todotree_bench
#include "trees/dzKLTreeTodo.h"
#include "BenchTimer.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Run compares both the tree's task count and the plain query's row count with this number, so the
// fill has to insert exactly this many rows.
constexpr int TaskCount = 5000;

// Appends the key of each inserted category to Categories and spreads the tasks over users,
// projects and categories by remainders of the task index. Users and Projects must not be empty,
// because their sizes are divisors. With 20 users and 200 projects, tasks 5 and 205 both get
// project 5 and user 5, so all 25 tasks of a project belong to one user.
bool FillTasks(QSqlDatabase Db, const QStringList& Users, const QStringList& Projects, QStringList& Categories)
{
    // One transaction around all inserts spares a commit for each row.
    Db.transaction();
    QSqlQuery C(Db);
    C.prepare(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, ?, ?, 1)"));
    for (int i = 0; i < 6; ++i) {
        const QString Nr = NewGUIDString();
        C.addBindValue(Nr);
        C.addBindValue(QStringLiteral("Bench-Kategorie %1").arg(i));
        // The product is formed before the mask. The sixth category gets 0x204080 * 6 = 0xC18300,
        // which still fits 24 bits; the mask would first cut something off at an eighth category.
        C.addBindValue(0x204080 * (i + 1) & 0xFFFFFF);
        if (!bench::Exec(C))
            return false;
        Categories << Nr;
    }
    QSqlQuery T(Db);
    T.prepare(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, comment, priority, taskstate, todonumber, progress, date_created, tobedonetill, readdate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate Today = QDate::currentDate();
    for (int i = 0; i < TaskCount; ++i) {
        T.addBindValue(NewGUIDString());
        T.addBindValue(Projects[i % Projects.size()]);
        T.addBindValue(Users[i % Users.size()]);
        // The creator changes only every seven tasks while the assigned user changes with each
        // one: task 15 goes to user 15 and is created by user 2.
        T.addBindValue(Users[(i / 7) % Users.size()]);
        // Every seventh task without a category.
        T.addBindValue(i % 7 == 0 ? NumberedGUID(1) : Categories[i % Categories.size()]);
        T.addBindValue(QStringLiteral("Aufgabe %1").arg(i));
        T.addBindValue(i % 3 == 0 ? QVariant(QStringLiteral("Beschreibung der Aufgabe %1").arg(i)) : QVariant());
        // Priority and state take the same value from 0 to 5, so they rise and fall together in
        // this data.
        T.addBindValue(i % 6);
        T.addBindValue(i % 6);
        T.addBindValue(i + 1);
        T.addBindValue((i * 10) % 100);
        T.addBindValue(bench::SqlText(QDateTime(Today.addDays(-(i % 200)), QTime(0, 0))));
        // Only every fourth task has a due date. It runs from 10 days ago to 18 days ahead: task 4
        // gives 4 - 10 = -6 days, task 28 gives 28 - 10 = 18.
        T.addBindValue(i % 4 == 0 ? QVariant(bench::SqlText(QDateTime(Today.addDays(i % 30 - 10), QTime(0, 0)))) : QVariant());
        T.addBindValue(i % 5 == 0 ? QVariant() : QVariant(bench::SqlText(QDateTime(Today.addDays(-300), QTime(0, 0)))));
        if (!bench::Exec(T))
            return false;
    }
    if (!Db.commit()) {
        std::fprintf(stderr, "commit: %s\n", qPrintable(Db.lastError().text()));
        return false;
    }
    // Runs after the commit so that the planner's statistics describe the filled tables. SQLite's
    // bare analyze covers the whole database, while MariaDB needs the tables named.
    QSqlQuery A(Db);
    if (Db.driverName().contains(QLatin1String("SQLITE")))
        return bench::Exec(A, QStringLiteral("analyze"));
    return bench::Exec(A, QStringLiteral("analyze table todo, todocategory, users, projects"));
}

// The same statement read forward-only, every column of every row.
double PlainRead(QSqlDatabase Db, const QString& SQL, const QVariantList& Params, int& Rows)
{
    // The clock starts before prepare, so the time covers preparing, binding, executing and
    // fetching.
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    // Has to be set before the query is executed; it lets the driver hand out rows without caching
    // them for moving back.
    Q.setForwardOnly(true);
    Q.prepare(SQL);
    for (const QVariant& V : Params)
        Q.addBindValue(V);
    // Cleared before exec, so a failed query leaves 0 rows and Run's comparison with TaskCount
    // fails.
    Rows = 0;
    if (!Q.exec()) {
        std::fprintf(stderr, "plain read: %s\n", qPrintable(Q.lastError().text()));
        return -1;
    }
    const int Columns = Q.record().count();
    // Adding up the text lengths uses every converted value, so the reads cannot be dropped as
    // having no effect. The sum does not go below zero, so the print after the loop is there only
    // to make Sink observable.
    qint64 Sink = 0;
    while (Q.next()) {
        for (int c = 0; c < Columns; ++c)
            Sink += Q.value(c).toString().size();
        ++Rows;
    }
    if (Sink < 0)
        std::printf("%lld\n", Sink);
    return Seconds(Start);
}

// Each top group counts every task below it; the number of groups that do not.
int CheckCounts(const TdzKLTreeTodo& T)
{
    int Bad = 0;
    for (int i = 0; i < T.Model()->rowCount(); ++i) {
        const QModelIndex G = T.Model()->index(i, 0);
        const TTodoRec* R = T.Rec(G);
        // A task directly at the top level is not a group and has no count to compare.
        if (R->Nodetype == nttdTodo)
            continue;
        int Below = 0;
        // A std::function because the lambda has to call itself by name. It adds to the Below of
        // the current group, which starts at 0 for each one.
        std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& P) {
            for (int r = 0; r < T.Model()->rowCount(P); ++r) {
                const QModelIndex C = T.Model()->index(r, 0, P);
                if (T.Rec(C)->Nodetype == nttdTodo)
                    ++Below;
                // Descends below every node, so category levels are passed through without being
                // counted, and tasks nested under other tasks are counted too.
                Walk(C);
            }
        };
        Walk(G);
        Bad += R->totalcount != Below ? 1 : 0;
    }
    return Bad;
}

// The result depends on the counts alone; a ratio above the target is printed but does not make
// the run fail.
bool Run(const char* Name, TestDbKind Kind)
{
    bench::TBenchDatabase Data;
    if (!bench::OpenFilledDatabase(Name, Kind, 200, 0, Data))
        return false;
    QStringList Categories;
    if (!FillTasks(Data.Conn->Database(), Data.Users, Data.Projects, Categories))
        return false;
    CurrentUserNr = Data.Users[0];
    CurrentUserIsAdmin = true;
    bool Ok = true;
    std::vector<double> Ratios;
    for (int Run = 0; Run < 3; ++Run) {
        // A fresh tree for each round, so that no round finds nodes left by the one before.
        TdzKLTreeTodo T;
        T.SetDisplayDataWithoutMaster(true);
        T.GroupBy = klgbtdProject;
        T.GroupByCategory = true;
        T.FilterState = klfstdAll;
        const auto Start = Clock::now();
        T.Read(QString());
        const double Tree = Seconds(Start);
        QVariantList Params;
        // Built from the same tree with the same argument as Read, so grouping and filter settings
        // match. It comes after the tree's time has been taken and fills Params with the values
        // PlainRead binds in order.
        const QString SQL = T.BuildSQL(QString(), Params);
        int Rows = 0;
        const double Plain = PlainRead(Data.Conn->Database(), SQL, Params, Rows);
        const int Bad = CheckCounts(T);
        // A failed plain read returns -1 and gives the ratio 0 instead of a negative one.
        const double Ratio = Plain > 0 ? Tree / Plain : 0;
        Ratios.push_back(Ratio);
        std::printf("%-8s run %d: %d tasks in %d top groups, tree %.3f s, forward-only query %.3f s (%d rows), ratio %.2f, group counts %s\n",
                    Name, Run + 1, T.Count(), T.Model()->rowCount(), Tree, Plain, Rows, Ratio,
                    Bad == 0 ? "right" : "WRONG");
        Ok = Ok && Bad == 0 && T.Count() == TaskCount && Rows == TaskCount;
    }
    // Index 1 is the median only because there are three rounds: 2.9, 2.1 and 2.4 sort to 2.1,
    // 2.4, 2.9 and give 2.4. Another number of rounds needs another index.
    std::sort(Ratios.begin(), Ratios.end());
    std::printf("%-8s median ratio %.2f (target <= 3)\n", Name, Ratios[1]);
    // Data is destroyed on return, so the global pointer is cleared before that.
    MainConnection = nullptr;
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // Answers dialogs without a user: the default button if there is one, otherwise code 1.
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
