// An invoice of 500 items opened, every item changed and saved (one
// transaction), on SQLite and, when KL_TEST_MYSQL names a test server, on
// MariaDB; against bound single-row UPDATE statements writing the same rows
// and the header in one transaction on the same connection. Prints both
// times and their ratio (target: at most 3).
//
//   kl_invoice_bench [items] [rounds]

#include "records/KLFuncsInvoice.h"
#include "BenchTimer.h"

#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "rtl/Variants.h"
#include "support/TestDatabases.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Measures how long the invoice class needs to open, change and save an invoice, compared with
// handwritten statements. Run prepares the database and the global connection, then has
// MakeInvoice store one invoice whose key both timed functions receive. In each round Editor goes
// first and Plain then overwrites the same item rows and the header. An empty key or a negative
// time reports a failure and ends the run.
QString MakeInvoice(int Items)
{
    TKLInvoice Inv;
    Inv.New(NumberedGUID(1), QString(), NumberedGUID(1));
    // Each item gets its own amount: 10.5 for the first, 509.5 for the last of 500.
    for (int i = 0; i < Items; ++i)
        Inv.AddItem(QString(), QStringLiteral("Posten %1").arg(i), 0, Currency::FromDouble(10.5 + i), 1.5, 19);
    return Inv.Save() == TKLInvoice::srSaved ? Inv.Header.invoice_nr : QString();
}

// Opened, every item's quantity changed, saved.
double Editor(const QString& Invoice_nr, int Round)
{
    // The clock starts before Open, because Plain's time includes its select as well.
    const auto Start = Clock::now();
    TKLInvoice Inv;
    if (!Inv.Open(Invoice_nr))
        return -1;
    // The value differs from what is stored: Editor writes 2, 3, 4 and so on, Plain 2.5, 3.5, 4.5.
    // Each round therefore really changes the rows instead of writing equal values.
    for (TInvoiceItemRec& I : Inv.Items)
        I.quantity = 2 + Round;
    Inv.Modified = true;
    if (Inv.Save() != TKLInvoice::srSaved)
        return -1;
    return Seconds(Start);
}

// The same rows written by hand: the read, one bound UPDATE per item and the header.
double Plain(TADOConnection& C, const QString& Invoice_nr, int Round)
{
    const auto Start = Clock::now();
    // Keys and Prices run in parallel: entry i of both belongs to the same item.
    QStringList Keys;
    std::vector<Currency> Prices;
    {
        // Sorted by orderpos, so writing i + 1 back as the position below keeps the items in their
        // order.
        const auto DS = OpenSQL(QStringLiteral("select invoiceitem_nr, price from invoiceitems where invoice_nr = ? and "
                                               "storniert is null order by orderpos"),
                                true, &C, {Invoice_nr});
        for (; !DS->Eof(); DS->Next()) {
            Keys << DS->Fields(0)->AsString();
            Prices.push_back(DS->Fields(1)->AsCurrency());
        }
    }
    // One transaction for all items and the header means one commit. A commit per statement would
    // make the baseline far slower, above all on SQLite.
    C.BeginTrans();
    Currency Net, VAT;
    for (int i = 0; i < Keys.size(); ++i) {
        const Currency Total = InvoiceItemTotal(Prices[size_t(i)], 2.5 + Round);
        const Currency V = InvoiceItemVAT(Total, 19, true);
        // The header sums add up the very amounts written to the items, so header and items agree.
        Net += Total;
        VAT += V;
        C.Execute(QStringLiteral("update invoiceitems set quantity = ?, total = ?, vat = ?, orderpos = ?, lastchange = ? "
                                 "where invoiceitem_nr = ?"),
                  {2.5 + Round, QVariant::fromValue(Total), QVariant::fromValue(V), i + 1, VarFromDateTime(NowUTC()),
                   Keys[i]});
    }
    // Comes last because both sums are complete only after the loop.
    C.Execute(QStringLiteral("update invoices set total = ?, vat = ?, lastchange = ? where invoice_nr = ?"),
              {QVariant::fromValue(Net), QVariant::fromValue(VAT), VarFromDateTime(NowUTC()), Invoice_nr});
    C.CommitTrans();
    return Seconds(Start);
}

bool Run(const char* Name, TestDbKind Kind, int Items, int Rounds)
{
    // Declared before Conn and so destroyed after it: the connection goes first.
    TestDatabase Db(Kind);
    auto Conn = Db.Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    if (!UpdateDatabaseStructure(nullptr, false)) {
        std::fprintf(stderr, "%s: the database did not reach the patch level\n", Name);
        return false;
    }
    CurrentUserNr = NumberedGUID(1);
    const QString Invoice = MakeInvoice(Items);
    if (Invoice.isEmpty())
        return false;
    double BestEditor = 0, BestPlain = 0;
    for (int R = 0; R < Rounds; ++R) {
        const double E = Editor(Invoice, R);
        const double P = Plain(*Conn, Invoice, R);
        if (E < 0 || P < 0)
            return false;
        // The first round sets the best time; a minimum against the initial 0 would stay 0.
        BestEditor = R == 0 ? E : std::min(BestEditor, E);
        BestPlain = R == 0 ? P : std::min(BestPlain, P);
    }
    std::printf("%-8s invoice of %d items opened, changed and saved: %.3f s, bound single-row statements %.3f s, "
                "ratio %.2f (target <= 3, best of %d)\n",
                Name, Items, BestEditor, BestPlain, BestEditor / BestPlain, Rounds);
    // The global only borrows the pointer, so it is cleared before Conn is destroyed on return.
    MainConnection = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A value already
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Answers dialogs in code, so the benchmark does not wait for a user; their text goes to
    // stderr.
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return R.IsChoice ? R.DefaultButton : 1;
    };
    SysConfiguration.invoice_prefix = QStringLiteral("RE-");
    SysConfiguration.invoice_leading_zeros = 5;
    bool Ok = Run("SQLite", TestDbKind::SQLite, Items, Rounds);
    // Run stands left of &&, so MariaDB is measured even after SQLite failed, and the failure
    // still counts.
    if (!qEnvironmentVariableIsEmpty("KL_TEST_MYSQL"))
        Ok = Run("MariaDB", TestDbKind::MySQL, Items, Rounds) && Ok;
    else
        std::printf("MariaDB  skipped: KL_TEST_MYSQL is not set\n");
    return Ok ? 0 : 1;
}
