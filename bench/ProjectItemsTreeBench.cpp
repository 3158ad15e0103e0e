// The project items tree over 10,000 items of 200 clients (1,000 projects,
// ten items each, every seventh not to be charged), on SQLite and (when
// KL_TEST_MYSQL names a test server) on MariaDB. Prints each read's time
// and its ratio to a forward-only QSqlQuery of the same statement reading
// every column of every row (target <= 3), and checks the item count and
// the grand totals against SQL sums.
//
//   kl_projectitems_bench
#include "projects/dzKLTreeProjectItems.h"
#include "BenchTimer.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"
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

// Measures reading the project items tree and proves its totals at the same time. Run adds clients
// and items to a database already filled with projects and users, then takes the expected sums
// straight from SQL. Three rounds follow, each with a new tree and a bare read of the statement
// that tree used. The result depends on the item count and the totals; the time ratio is only
// printed.
bool Run(const char* Name, TestDbKind Kind)
{
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 1000, 0, Data))
        return false;
    QSqlDatabase Db = Data.Conn->Database();
    // All rows go into one transaction, committed after the last insert. Otherwise SQLite would
    // commit more than 10,000 statements one by one.
    Db.transaction();
    QStringList Clients;
    QSqlQuery C(Db);
    C.prepare(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"));
    for (int i = 0; i < 200; ++i) {
        Clients << NewGUIDString();
        C.addBindValue(Clients.last());
        // Padded to three digits (Kunde 007), so sorting by text gives the numeric order.
        C.addBindValue(QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')));
        C.addBindValue(1000 + i);
        if (!kl::bench::Exec(C))
            return false;
    }
    QSqlQuery U(Db);
    U.prepare(QStringLiteral("update projects set client_nr = ? where project_nr = ?"));
    for (int i = 0; i < Data.Projects.size(); ++i) {
        // Five neighbouring projects share a client: projects 0 to 4 get client 0, project 12 gets
        // client 2. With 1,000 projects each of the 200 clients has five.
        U.addBindValue(Clients[(i / 5) % 200]);
        U.addBindValue(Data.Projects[i]);
        if (!kl::bench::Exec(U))
            return false;
    }
    QSqlQuery I(Db);
    I.prepare(QStringLiteral("insert into projectitems (projectitem_nr, project_nr, user_nr, catalogitem_nr, itemunit_nr, itemdate, "
                             "projectitemname, accountable, quantity, price_accountable, price_payable, daterange_minutesneeded) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
    const QString None = NumberedGUID(1);
    for (int n = 0; n < 10000; ++n) {
        I.addBindValue(NewGUIDString());
        // Deals the items out in turn: project 7 gets items 7, 1007, 2007 and so on, ten in all.
        I.addBindValue(Data.Projects[n % Data.Projects.size()]);
        I.addBindValue(n % 3 ? Data.Users[n % Data.Users.size()] : None);
        I.addBindValue(None);
        I.addBindValue(None);
        I.addBindValue(kl::bench::SqlText(QDateTime(QDate(2026, 1, 1).addDays(n % 300), QTime(0, 0))));
        I.addBindValue(QStringLiteral("Leistung %1").arg(n));
        // Items 0, 7, 14 and so on are not accountable, 1,429 of the 10,000, so the two totals
        // cover different sets of items.
        I.addBindValue(n % 7 ? 1 : 0);
        I.addBindValue(double(1 + n % 4));
        // Prices end in .25 or .5 and quantities are whole, which binary floating point holds
        // exactly. The SQL sums thus pick up no rounding error and can be compared for equality.
        // Item 9 has quantity 2 at 19.25 and 14.5, adding 38.5 and 29.
        I.addBindValue(double(10 + n % 90) + 0.25);
        I.addBindValue(double(5 + n % 40) + 0.5);
        if (!kl::bench::Exec(I))
            return false;
    }
    Db.commit();
    CurrentUserNr = Data.Users[0];
    CurrentUserIsAdmin = true;
    QSqlQuery S(Db);
    S.exec(QStringLiteral("select sum(price_payable * quantity), sum(case when accountable <> 0 then price_accountable * quantity else 0 end) "
                          "from projectitems where storniert is null"));
    S.next();
    // Scaled to whole ten-thousandths to match Currency's Raw(): 38.5 becomes 385000.
    const qint64 SqlEK = qRound64(S.value(0).toDouble() * 10000), SqlVK = qRound64(S.value(1).toDouble() * 10000);
    std::vector<double> Tree, Bare;
    int Rows = 0, Items = 0;
    qint64 EK = 0, VK = 0;
    for (int Round = 0; Round < 3; ++Round) {
        TdzKLTreeProjectItems T;
        T.SetDisplayDataWithoutMaster(true);
        // Only Read is timed; building the tree and fetching its totals stay outside.
        const auto Start = Clock::now();
        T.Read(QString());
        Tree.push_back(Seconds(Start));
        Items = T.Count();
        // The grand totals are taken from the last top-level row. If it carries no record in the
        // first round, the sums stay 0 and the check fails.
        const QModelIndex F = T.Model()->index(T.Model()->rowCount() - 1, 0);
        if (const TProjectItemRec* R = T.Rec(F)) {
            EK = R->PricePayable.Raw();
            VK = R->PriceAccountable.Raw();
        }
        // Must follow Read, since it repeats the statement and parameters found in the tree
        // afterwards.
        Bare.push_back(BareRead(Db, T.SQL_data, T.SQL_params, Rows));
    }
    // Once sorted, element 1 of the three times is the median.
    std::sort(Tree.begin(), Tree.end());
    std::sort(Bare.begin(), Bare.end());
    const bool Right = Items == 10000 && EK == SqlEK && VK == SqlVK;
    std::printf("%-8s %5d rows, %5d items: tree %.3f s, bare %.3f s (medians of 3), ratio %.2f (target <= 3), "
                "totals %lld/%lld%s\n",
                Name, Rows, Items, Tree[1], Bare[1], Tree[1] / Bare[1], qlonglong(EK), qlonglong(VK),
                Right ? "" : " WRONG");
    // Cleared before Data goes out of scope on return.
    MainConnection = nullptr;
    return Right;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // Answers each dialog with its default button, or with 1 where it has none, so nothing waits
    // for input.
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
