// The money rules, numbering, saving and discarding of an invoice.
#include "records/InvoiceFixture.h"

#include "projects/KLProjectItems.h"

#include "rtl/Variants.h"

#include <QProcess>
#include <QCoreApplication>

namespace kl::test {
namespace {

Currency KLFuncsInvoiceC(const char* Text)
{
    return Currency::FromDouble(QString::fromLatin1(Text).toDouble());
}

// Pins the rounding of single items: price times quantity is rounded to cents, with halves going
// away from zero, and VAT is then taken from that rounded total and rounded again.
TEST(InvoiceMoney, ItemTotalsAndVAT)
{
    struct Case { const char* Price; double Quantity; double Rate; const char* Total; const char* VAT; };
    // 10.05 x 0.1 is 1.005 and must give 1.01, although binary floating point puts the product
    // close to the half cent. 1.2345 x 3 is 3.7035, so the total is 3.70; its VAT at 19 percent is
    // 0.703, which gives 0.70.
    for (const Case& c : {Case{"10.005", 1, 19, "10.01", "1.90"}, Case{"-10.005", 1, 19, "-10.01", "-1.90"},
                          Case{"333.33", 9999.99, 0, "3333296.67", "0"}, Case{"1000", 0.125, 7, "125", "8.75"},
                          Case{"0.25", 1, 19, "0.25", "0.05"}, Case{"10.05", 0.1, 0, "1.01", "0"},
                          Case{"1.2345", 3, 19, "3.70", "0.70"}}) {
        const Currency Total = InvoiceItemTotal(KLFuncsInvoiceC(c.Price), c.Quantity);
        EXPECT_EQ(Total, KLFuncsInvoiceC(c.Total)) << c.Price << " x " << c.Quantity;
        EXPECT_EQ(InvoiceItemVAT(Total, c.Rate, true), KLFuncsInvoiceC(c.VAT)) << c.Price << " x " << c.Quantity;
        // With the last argument false the VAT is zero whatever the rate of the item is.
        EXPECT_EQ(InvoiceItemVAT(Total, c.Rate, false), Currency());
    }
    EXPECT_EQ(InvoiceGrandTotal(KLFuncsInvoiceC("0.75"), KLFuncsInvoiceC("0.15")), KLFuncsInvoiceC("0.90"));
}

TEST(InvoiceMoney, PaymentTermsDays)
{
    struct Case { const char* Terms; int Days; };
    // 900 days are capped at 365, and a text without a usable number of days gives 0. The text
    // with "2,5 Wochen" also has to give 0, even though "14 Tage" follows later in it.
    for (const Case& c : {Case{"Zahlbar innerhalb 30 Tagen", 30}, Case{"siehe Bemerkung", 0},
                          Case{"Zahlbar in 900 Tagen", 365}, Case{"Sofort fällig ohne Abzug", 0},
                          Case{"binnen 2,5 Wochen 14 Tage", 0}, Case{"", 0}})
        EXPECT_EQ(PaymentTermsDays(QString::fromUtf8(c.Terms)), c.Days) << c.Terms;
}

TEST(InvoiceMoney, ItemTextLineBreaks)
{
    // The node form holds a backslash and the letter r as two characters, the item form a real
    // carriage return. The two functions must undo each other, otherwise line breaks change on the
    // way to the database and back.
    EXPECT_EQ(NodeTextToItem(QStringLiteral("Zeile 1\\rZeile 2")), QStringLiteral("Zeile 1\rZeile 2"));
    EXPECT_EQ(ItemTextToNode(QStringLiteral("Zeile 1\rZeile 2")), QStringLiteral("Zeile 1\\rZeile 2"));
}

// Adds nothing to the fixture, but gives these tests a suite name of their own, which the
// instantiation at the end of the file refers to.
class InvoiceSave : public InvoiceTest {};

// What is stored is exactly what the rules give, on both databases.
TEST_P(InvoiceSave, StoredAmountsAreExact)
{
    struct Case {
        const char* Name;
        // Each item is price, quantity and VAT rate in that order; a rate of -1 asks for the
        // default, which the checks below expect to be 19.
        std::vector<TItem> Items;
        bool HasVAT;
        const char* Net;
        const char* VAT;
    };
    // VAT is rounded for each item and then added up. Three items of 0.25 give 3 x 0.05 = 0.15,
    // while 19 percent of the sum 0.75 would be 0.1425 and so 0.14. With mixed rates, 7.00 and
    // 9.50 make 16.50.
    const std::vector<Case> Cases{
        {"half cent", {{KLFuncsInvoiceC("10.005"), 1, 19}}, true, "10.01", "1.90"},
        {"negative half cent", {{KLFuncsInvoiceC("-10.005"), 1, 19}}, true, "-10.01", "-1.90"},
        {"three quarters", {{KLFuncsInvoiceC("0.25"), 1, 19}, {KLFuncsInvoiceC("0.25"), 1, 19}, {KLFuncsInvoiceC("0.25"), 1, 19}}, true, "0.75", "0.15"},
        {"large", {{KLFuncsInvoiceC("333.33"), 9999.99, 19}}, true, "3333296.67", "633326.37"},
        {"no VAT", {{KLFuncsInvoiceC("100"), 2, 19}}, false, "200", "0"},
        {"default rate", {{KLFuncsInvoiceC("100"), 1, -1}}, true, "100", "19"},
        {"mixed rates", {{KLFuncsInvoiceC("100"), 1, 7}, {KLFuncsInvoiceC("50"), 1, 19}}, true, "150", "16.50"},
    };
    for (const Case& c : Cases) {
        const QString Nr = SaveNew(c.Items, c.HasVAT);
        EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Nr}), KLFuncsInvoiceC(c.Net)) << c.Name;
        EXPECT_EQ(Money(QStringLiteral("select vat from invoices where invoice_nr = ?"), {Nr}), KLFuncsInvoiceC(c.VAT)) << c.Name;
        // A second object loads the invoice again, so the checks below see what was stored and not
        // what the saving object still held in memory.
        TKLInvoice Back(Conn.get());
        ASSERT_TRUE(Back.Open(Nr));
        EXPECT_EQ(Back.GrandTotal(), InvoiceGrandTotal(KLFuncsInvoiceC(c.Net), KLFuncsInvoiceC(c.VAT))) << c.Name;
        // Must stop the test on a mismatch, because the loop below indexes Back.Items by the
        // number of items in the case.
        ASSERT_EQ(Back.Items.size(), c.Items.size());
        for (size_t i = 0; i < c.Items.size(); ++i) {
            const TInvoiceItemRec& I = Back.Items[i];
            // Without VAT the stored percentage is 0, even though the item was given 19; with VAT,
            // -1 has become 19.
            const double Rate = c.HasVAT ? (c.Items[i].Rate == -1 ? 19 : c.Items[i].Rate) : 0;
            EXPECT_EQ(I.vatpercentage, Rate) << c.Name;
            EXPECT_EQ(I.total, InvoiceItemTotal(c.Items[i].Price, c.Items[i].Quantity)) << c.Name;
            EXPECT_EQ(I.orderpos, int(i) + 1);
        }
    }
    // The three quarters: the gross amount is 0.90.
    const QString Q = SaveNew({{KLFuncsInvoiceC("0.25"), 1, 19}, {KLFuncsInvoiceC("0.25"), 1, 19}, {KLFuncsInvoiceC("0.25"), 1, 19}});
    TKLInvoice Back(Conn.get());
    ASSERT_TRUE(Back.Open(Q));
    EXPECT_EQ(Back.GrandTotal(), KLFuncsInvoiceC("0.90"));
}

// The money columns are floating point: an amount, a quantity or a sum at or
// beyond the money limit is refused and nothing stored; below it every
// amount reads back exactly.
TEST_P(InvoiceSave, AmountsBeyondTheMoneyLimitAreRefused)
{
    struct Case {
        const char* Name;
        std::vector<TItem> Items;
        bool HasVAT;
        bool Saved;
    };
    // Each refused case crosses the limit in another place. 90,000,000,000 alone would fit, but 19
    // percent VAT lifts it to 107,100,000,000; two items of 60,000,000,000 fit singly but not as a
    // sum. In the last case the total is only 100,000,000, and it is the quantity of 1e12 that is
    // refused.
    const std::vector<Case> Cases{
        {"price times a billion", {{KLFuncsInvoiceC("999999.99"), 1e9, 19}}, true, false},
        {"the largest amount", {{KLFuncsInvoiceC("99999999999.99"), 1, 19}}, false, true},
        {"its VAT beyond", {{KLFuncsInvoiceC("90000000000"), 1, 19}}, true, false},
        {"two items beyond", {{KLFuncsInvoiceC("60000000000"), 1, 0}, {KLFuncsInvoiceC("60000000000"), 1, 0}}, false, false},
        {"a huge quantity", {{KLFuncsInvoiceC("0.0001"), 1e12, 0}}, false, false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        TKLInvoice Inv(Conn.get());
        Inv.New(Client, QString(), Contact);
        Inv.Header.hasvat = c.HasVAT;
        for (const TItem& I : c.Items)
            Inv.AddItem(QString(), QStringLiteral("Posten"), 0, I.Price, I.Quantity, I.Rate);
        // Messages of earlier cases must go, since a refusal is expected to add exactly one.
        Dialogs.clear();
        EXPECT_EQ(Inv.Save(), c.Saved ? TKLInvoice::srSaved : TKLInvoice::srFailed);
        // The invoice key is already set before saving, so it can be looked up after a refusal
        // too. The bool compares as 1 or 0 rows.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}), c.Saved);
        if (c.Saved) {
            // Comparing the total with the price works only because the one saved case has a
            // single item with quantity 1 and no VAT.
            EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}),
                      c.Items[0].Price);
            EXPECT_EQ(Money(QStringLiteral("select price from invoiceitems where invoice_nr = ?"), {Inv.Header.invoice_nr}),
                      c.Items[0].Price);
        } else {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].Content, MoneyOutOfRangeText);
        }
    }
}

TEST_P(InvoiceSave, FourDecimalPriceAndQuantitySurviveReopening)
{
    // The price keeps its four decimals while the item total is rounded to cents: 1.2345 x 3 is
    // stored as 3.70, and the net sum is 125 + 3.70 = 128.70.
    const QString Nr = SaveNew({{KLFuncsInvoiceC("1000"), 0.125, 19}, {KLFuncsInvoiceC("1.2345"), 3, 19}});
    TKLInvoice Back(Conn.get());
    ASSERT_TRUE(Back.Open(Nr));
    ASSERT_EQ(Back.Items.size(), 2u);
    EXPECT_EQ(Back.Items[0].quantity, 0.125);
    EXPECT_EQ(Back.Items[0].total, KLFuncsInvoiceC("125"));
    EXPECT_EQ(Back.Items[1].price, KLFuncsInvoiceC("1.2345"));
    EXPECT_EQ(Back.Items[1].total, KLFuncsInvoiceC("3.70"));
    EXPECT_EQ(Back.NetSum(), KLFuncsInvoiceC("128.70"));
    EXPECT_EQ(Money(QStringLiteral("select price from invoiceitems where invoice_nr = ? and orderpos = 2"), {Nr}),
              KLFuncsInvoiceC("1.2345"));
}

TEST_P(InvoiceSave, SixtyItemsInOneSave)
{
    std::vector<TItem> Items(60, TItem{KLFuncsInvoiceC("1.11"), 1, 19});
    const QString Nr = SaveNew(Items);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ? and storniert is null"), {Nr}), 60);
    EXPECT_EQ(Int(QStringLiteral("select max(orderpos) from invoiceitems where invoice_nr = ?"), {Nr}), 60);
    EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Nr}), KLFuncsInvoiceC("66.60"));
    // 19 percent of 1.11 is 0.2109, so each item carries 0.21 and sixty of them 12.60. VAT on the
    // sum of 66.60 would come to 12.65, so this also catches a change to rounding by invoice.
    EXPECT_EQ(Money(QStringLiteral("select vat from invoices where invoice_nr = ?"), {Nr}), KLFuncsInvoiceC("12.60"));
}

TEST_P(InvoiceSave, TextsClientAndSubject)
{
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, NumberedGUID(0), Contact);
    // The invoice name isn't set here. After saving it holds the text of this item with the line
    // break dropped, while the item row gets a real carriage return.
    Inv.AddItem(QString(), QStringLiteral("Beratung\\rVor Ort"), 0, KLFuncsInvoiceC("10"), 1, 19);
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    const QString Nr = Inv.Header.invoice_nr;
    EXPECT_EQ(Value(QStringLiteral("select itemtext from invoiceitems where invoice_nr = ?"), {Nr}).toString(),
              QStringLiteral("Beratung\rVor Ort"));
    EXPECT_EQ(Value(QStringLiteral("select invoicename from invoices where invoice_nr = ?"), {Nr}).toString(),
              QStringLiteral("BeratungVor Ort"));
    EXPECT_EQ(Value(QStringLiteral("select project_nr from invoices where invoice_nr = ?"), {Nr}).toString(),
              NumberedGUID(0));
    // A change of client is written, a subject is cut to 80 characters.
    const QString Other = AddClient(QStringLiteral("Andere AG"), 0);
    Inv.Header.client_nr = Other;
    Inv.Header.invoicename = QString(100, u'x');
    // Saving the same object again updates the row already stored, so the queries below use the
    // same key.
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_EQ(Value(QStringLiteral("select client_nr from invoices where invoice_nr = ?"), {Nr}).toString(), Other);
    EXPECT_EQ(Value(QStringLiteral("select invoicename from invoices where invoice_nr = ?"), {Nr}).toString().size(), 80);
    TKLInvoice Back(Conn.get());
    ASSERT_TRUE(Back.Open(Nr));
    EXPECT_EQ(Back.Items[0].nodetext, QStringLiteral("Beratung\\rVor Ort"));
}

// ------------------------------------------------------------------ numbering

TEST_P(InvoiceSave, NumbersArePaddedSkipLiveOnesAndAdvanceOnce)
{
    Exec(QStringLiteral("insert into invoices (invoice_nr, client_nr, invoicenumber) values (?, ?, 'RE-00001')"),
         {NewGUIDString(), Client});
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, QString(), Contact);
    // The row above was inserted directly, past the counter, so RE-00001 is in use without the
    // counter knowing. The proposal has to look at the existing invoices and move on to RE-00002.
    EXPECT_EQ(Inv.ProposedNumber, QStringLiteral("RE-00002"));
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_EQ(Inv.Header.invoicenumber, QStringLiteral("RE-00002"));
    // Read after the first save, as that one may move the counter. The second save keeps the
    // number the invoice already has and must leave the counter alone.
    const int Counter = Int(QStringLiteral("select invoice_next_number from system"));
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_EQ(Int(QStringLiteral("select invoice_next_number from system")), Counter);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}), 1);
}

TEST_P(InvoiceSave, ProposalTakenByAnotherUserMeanwhileGivesTheNextNumber)
{
    // New only proposes a number and doesn't reserve it, so both objects show the same one. The
    // number is settled in Save: A gets the proposal, and B, whose number nobody typed, moves on
    // to RE-00002 without a message.
    TKLInvoice A(Conn.get()), B(Conn.get());
    A.New(Client, QString(), Contact);
    B.New(Client, QString(), Contact);
    EXPECT_EQ(A.ProposedNumber, B.ProposedNumber);
    ASSERT_EQ(A.Save(), TKLInvoice::srSaved);
    ASSERT_EQ(B.Save(), TKLInvoice::srSaved);
    EXPECT_NE(A.Header.invoicenumber, B.Header.invoicenumber);
    EXPECT_EQ(B.Header.invoicenumber, QStringLiteral("RE-00002"));
}

TEST_P(InvoiceSave, TypedDuplicateIsRefusedAndNothingSaved)
{
    const QString First = SaveNew({{KLFuncsInvoiceC("1"), 1, 19}});
    const QString Number = Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {First}).toString();
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, QString(), Contact);
    // The leading blank must not make the number count as a different one. The message below is
    // expected to show the number without it.
    Inv.Header.invoicenumber = QStringLiteral(" ") + Number;
    Inv.AddItem(QString(), QStringLiteral("x"), 0, KLFuncsInvoiceC("5"), 1, 19);
    Dialogs.clear();
    EXPECT_EQ(Inv.Save(), TKLInvoice::srDuplicateNumber);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Rechnungsnummer bereits vergeben"));
    EXPECT_EQ(Dialogs[0].Content,
              QStringLiteral("Die Rechnungsnummer \"%1\" wurde bereits vergeben. Bitte wählen Sie eine andere.").arg(Number));
    // Only the first invoice is there: the refusal comes without leaving a header or an item row
    // behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ?"), {Inv.Header.invoice_nr}), 0);
    // A typed number of its own is kept.
    Inv.Header.invoicenumber = QStringLiteral("2026-A");
    // A refused invoice stays usable; the same object can be saved once its number has been
    // changed.
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_EQ(Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}).toString(),
              QStringLiteral("2026-A"));
}

// Another process saves invoices at the same time (the worker test below,
// started by ParallelSavesGetDistinctNumbers).
TEST(InvoiceNumberWorker, SaveHundred)
{
    // The parent test passes the database through the environment. In an ordinary run the variable
    // is empty and the test skips itself.
    const QString Connection = qEnvironmentVariable("KL_INVOICE_WORKER_DB");
    if (Connection.isEmpty())
        GTEST_SKIP() << "started only by ParallelSavesGetDistinctNumbers";
    // Inside this test the name means the connection and hides the helper function at the top,
    // which is why the price below is built with Currency(1).
    TADOConnection KLFuncsInvoiceC;
    KLFuncsInvoiceC.SetConnectionString(Connection);
    KLFuncsInvoiceC.Open();
    // This test has no fixture, so it sets the connection, the database type and the numbering
    // options itself. The global pointer refers to a local object and therefore has to be cleared
    // before the test ends.
    MainConnection = &KLFuncsInvoiceC;
    CurrentDatabaseType = DatabaseTypeOfConnection(&KLFuncsInvoiceC);
    // Both workers use the same prefix and padding, so they compete for the same numbers.
    SysConfiguration.invoice_prefix = QStringLiteral("P-");
    SysConfiguration.invoice_leading_zeros = 4;
    const QString Client = qEnvironmentVariable("KL_INVOICE_WORKER_CLIENT");
    int Saved = 0;
    for (int i = 0; i < 100; ++i) {
        TKLInvoice Inv(&KLFuncsInvoiceC);
        Inv.New(Client, QString(), QString());
        Inv.AddItem(QString(), QStringLiteral("Posten"), 0, Currency(1), 1, 19);
        // Adds 1 for each successful save. A failed one doesn't end the loop, it shows up in the
        // count at the end.
        Saved += Inv.Save() == TKLInvoice::srSaved;
    }
    MainConnection = nullptr;
    EXPECT_EQ(Saved, 100);
}

TEST_P(InvoiceSave, ParallelSavesGetDistinctNumbers)
{
    if (GetParam() != TestDbKind::MySQL)
        GTEST_SKIP() << "two writers at once: on the MariaDB server";
    std::vector<std::unique_ptr<QProcess>> Workers;
    // Both processes are started before either is waited for; waiting inside this loop would run
    // them one after the other and test nothing in parallel.
    for (int w = 0; w < 2; ++w) {
        auto P = std::make_unique<QProcess>();
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("KL_INVOICE_WORKER_DB"), Db->ConnectionString());
        Env.insert(QStringLiteral("KL_INVOICE_WORKER_CLIENT"), Client);
        P->setProcessEnvironment(Env);
        // Puts error output and normal output into one stream, so that readAll below shows both
        // when a worker fails.
        P->setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again, with a filter that admits only the worker suite;
        // without it the child would run the whole set of tests, this one included.
        P->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InvoiceNumberWorker.*")});
        Workers.push_back(std::move(P));
    }
    for (auto& P : Workers) {
        // Waits up to four minutes for each worker. If the test stops here, destroying the
        // QProcess objects ends any worker still running.
        ASSERT_TRUE(P->waitForFinished(240000));
        EXPECT_EQ(P->exitCode(), 0) << P->readAll().toStdString();
    }
    // Two workers with 100 invoices each make 200 live ones, which assumes that the test starts
    // with none. The same count of distinct numbers then proves that none was given out twice.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices where storniert is null")), 200);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct invoicenumber) from invoices where storniert is null")), 200);
}

// ------------------------------------------------------------- stamps, discarding

TEST_P(InvoiceSave, DiscardPutsBackBoundStampsAndWrittenRows)
{
    const QString P = ClientProject(QStringLiteral("Website"));
    // The last argument is the state the stamp starts with: 0 for Free and Elsewhere, 2 for
    // Billed. The different values show later whether a discard restores the old state or merely
    // resets it.
    const QString Free = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 60, 0);
    const QString Billed = AddStamp(P, EncodeDateTime(2026, 5, 5, 9, 0, 0, 0), 30, 2);
    const QString Elsewhere = AddStamp(P, EncodeDateTime(2026, 5, 6, 9, 0, 0, 0), 30, 0);
    // Bound to a live item of another invoice: never taken.
    const QString OtherInv = SaveNew({{KLFuncsInvoiceC("1"), 1, 19}});
    const QString OtherItem = Value(QStringLiteral("select invoiceitem_nr from invoiceitems where invoice_nr = ?"), {OtherInv}).toString();
    Exec(QStringLiteral("update times set invoiceitem_nr = ? where times_nr = ?"), {OtherItem, Elsewhere});

    TKLInvoice Inv(Conn.get());
    Inv.New(Client, P, Contact);
    const QString Item = NewGUIDString();
    // The journal entry comes before the row is written. Discard relies on it to find rows that
    // were put into the database outside Save, like the one inserted next.
    Inv.JournalItemRow(Item);
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, price, total, quantity, catalogitem_nr, "
                        "itemunit_nr, orderpos) values (?, ?, 10, 10, 1, ?, ?, 1)"),
         {Item, Inv.Header.invoice_nr, TimestampCatalogItem_Nr, HoursItemUnit_Nr});
    // Three stamps are offered and two are bound. Elsewhere belongs to a live item of another
    // invoice and is skipped without failing the call. The last argument is the state the bound
    // stamps receive.
    EXPECT_EQ(Inv.BindStamps({Free, Billed, Elsewhere}, Item, 2), 2);
    EXPECT_EQ(StampItem(Free), Item);
    EXPECT_EQ(StampState(Free), 2);
    EXPECT_EQ(StampItem(Elsewhere), OtherItem);

    ASSERT_TRUE(Inv.Discard());
    EXPECT_EQ(StampItem(Free), QString());
    EXPECT_EQ(StampState(Free), 0);
    EXPECT_EQ(StampItem(Billed), QString());
    // Billed had state 2 before it was bound and must return to 2, not to 0 like Free.
    EXPECT_EQ(StampState(Billed), 2);
    EXPECT_EQ(StampItem(Elsewhere), OtherItem);
    // This invoice was never saved, so its item row is deleted outright and not just marked as
    // cancelled.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ?"), {Inv.Header.invoice_nr}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}), 0);
}

// Differs from the previous test in that the invoice is already stored: a discard has to bring
// back the old contents of its rows, not remove them.
TEST_P(InvoiceSave, DiscardOfAStoredInvoiceRestoresItsRowsAndCancelsNewOnes)
{
    const QString P = ClientProject(QStringLiteral("Website"));
    const QString S1 = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 60, 0);
    const QString Nr = SaveNew({{KLFuncsInvoiceC("5"), 2, 19}});
    TKLInvoice Inv(Conn.get());
    ASSERT_TRUE(Inv.Open(Nr));
    const QString Kept = Inv.Items[0].invoiceitem_nr;
    // The date-range dialog changes a stored row and writes a new one.
    Inv.JournalItemRow(Kept);
    // The row was journaled just before this update, while it still held price 5 and text
    // "Posten". Journaling it afterwards would record the new values, and the discard would have
    // nothing to go back to.
    Exec(QStringLiteral("update invoiceitems set price = 99, itemtext = 'neu' where invoiceitem_nr = ?"), {Kept});
    const QString Added = NewGUIDString();
    Inv.JournalItemRow(Added);
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, price, total, quantity, orderpos) values (?, ?, 1, 1, 1, 2)"),
         {Added, Nr});
    ASSERT_EQ(Inv.BindStamps({S1}, Added, -1), 1);
    ASSERT_TRUE(Inv.Discard());
    EXPECT_EQ(Money(QStringLiteral("select price from invoiceitems where invoiceitem_nr = ?"), {Kept}), KLFuncsInvoiceC("5"));
    EXPECT_EQ(Value(QStringLiteral("select itemtext from invoiceitems where invoiceitem_nr = ?"), {Kept}).toString(),
              QStringLiteral("Posten"));
    // On a stored invoice the added row stays in the table with storniert set, unlike the row of a
    // never saved invoice, which disappears.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from invoiceitems where invoiceitem_nr = ?"), {Added}).isNull());
    EXPECT_EQ(StampItem(S1), QString());
    EXPECT_EQ(StampState(S1), 0);
}

TEST_P(InvoiceSave, SavingADeletedTimestampItemReleasesItsStampsKeepingTheirState)
{
    const QString P = ClientProject(QStringLiteral("Website"));
    const QString S1 = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 60, 0);
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, P, Contact);
    TInvoiceItemRec& Item = Inv.AddItem(QString(), QStringLiteral("Zeit"), 0, KLFuncsInvoiceC("60"), 1, 19);
    Item.catalogitem_nr = TimestampCatalogItem_Nr;
    Item.itemunit_nr = HoursItemUnit_Nr;
    // The number is copied because it is still needed for the queries after the item has left
    // Inv.Items.
    const QString ItemNr = Item.invoiceitem_nr;
    ASSERT_EQ(Inv.BindStamps({S1}, ItemNr, 2), 1);
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    // Saved: a discard now changes nothing.
    ASSERT_TRUE(Inv.Discard());
    // Save has made the binding final, so the Discard above reports success but leaves the stamp
    // with its item.
    EXPECT_EQ(StampItem(S1), ItemNr);
    Inv.AddItem(QString(), QStringLiteral("Frei"), 0, KLFuncsInvoiceC("1"), 1, 19);
    Inv.MarkDeleted(Inv.IndexOf(ItemNr));
    // A deleted item keeps its place in Items until the next save, so the remaining one is still
    // at index 1. Its position has already moved up to 1.
    EXPECT_EQ(Inv.Items[1].orderpos, 1);
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_FALSE(Value(QStringLiteral("select storniert from invoiceitems where invoiceitem_nr = ?"), {ItemNr}).isNull());
    EXPECT_EQ(StampItem(S1), QString());
    // The stamp started with state 0 and got 2 when it was bound. Saving the deletion frees it but
    // leaves 2 in place, whereas Discard would have put back 0.
    EXPECT_EQ(StampState(S1), 2);
    // Only now is the deleted item gone from the list, and the stored total below counts just the
    // remaining item.
    EXPECT_EQ(Inv.Items.size(), 1u);
    EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}), KLFuncsInvoiceC("1"));
}

TEST_P(InvoiceSave, ProjectItemStampsBoundAtOnce)
{
    const QString P = ClientProject(QStringLiteral("Website"));
    const QString PI = NewGUIDString();
    const QString S1 = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 60, 2);
    // Ties the stamp to a project item. The bind call below is given only that key, not a list of
    // stamps, and has to find the stamp through this column.
    Exec(QStringLiteral("update times set projectitem_nr = ? where times_nr = ?"), {PI, S1});
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, P, Contact);
    const QString ItemNr = NewGUIDString();
    EXPECT_EQ(Inv.BindProjectItemStamps(PI, ItemNr), 1);
    EXPECT_EQ(StampItem(S1), ItemNr);
    // Stamps bound through a project item are undone by Discard just like those bound by their own
    // keys.
    ASSERT_TRUE(Inv.Discard());
    EXPECT_EQ(StampItem(S1), QString());
}

// Parameterized tests run only for a suite that is instantiated, so another fixture class in this
// file would need a line of its own. The plain TEST cases above don't depend on it.
KL_INSTANTIATE_DB_TESTS(InvoiceSave);

} // namespace
} // namespace kl::test
