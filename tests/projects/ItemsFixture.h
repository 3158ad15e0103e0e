/*
 * Sets up a fixed stock of projects, rates, project items and ten named time stamps, and gives
 * derived tests the helpers to add more and to see which item holds which stamp. SetUp works in
 * the order of the keys: projects, then rates and items, then stamps, and last the links from
 * stamps to items. The map Stamp is the shared state: SetUp fills it with the key of each letter,
 * and Linked goes through it to turn keys back into letters.
 */
#pragma once
// Project items on a real database: a main project with a sub-project, two
// users with different rates, and stamps of March and April 2026 in every
// billing state, some already billed by another item or an invoice item.
#include "trees/TreesFixture.h"

#include "projects/KLProjectItems.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"

#include <map>

namespace kl::test {

class ItemsTest : public TreesTest {
public:
    // Foreign lies outside the family of Main and Sub; its stamp J tells whether a selection
    // strays beyond that family.
    QString Main, Sub, Foreign;
    std::map<QString, QString> Stamp; // name -> times_nr
    QString LiveItem, CancelledItem, LiveInvoiceItem;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base class ends only the base's SetUp. Without this
        // check the statements below would run on a fixture that isn't ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        Main = MakeProject({.Name = QStringLiteral("Haupt"), .BillingUnit = 60});
        // Needs the key of Main as its parent, so Main has to be created first.
        Sub = MakeProject({.Name = QStringLiteral("Teil"), .BillingUnit = 15, .Parent = Main});
        Foreign = MakeProject({.Name = QStringLiteral("Fremd"), .BillingUnit = 60});
        Exec(QStringLiteral("update projects set priceperbillingunit = ? where project_nr = ?"), {Money(100), Main});
        Exec(QStringLiteral("update projects set priceperbillingunit = ? where project_nr = ?"), {Money(20), Sub});
        Exec(QStringLiteral("update projects set priceperbillingunit = ? where project_nr = ?"), {Money(100), Foreign});
        Exec(QStringLiteral("update users set PricePerBillingUnitInternal = ?, PricePerBillingUnit = ?, BillingUnit = 60 where user_nr = ?"),
             {Money(40), Money(70), User});
        // The users differ in unit length as well as in rate, 70 per 60 minutes against 90 per 15,
        // so mixing them up shows in the sums.
        Exec(QStringLiteral("update users set PricePerBillingUnitInternal = ?, PricePerBillingUnit = ?, BillingUnit = 15 where user_nr = ?"),
             {Money(30), Money(90), Other});
        LiveItem = AddItem(Main, QStringLiteral("Fremde Abrechnung"));
        CancelledItem = AddItem(Main, QStringLiteral("Storniert"));
        Exec(QStringLiteral("update projectitems set storniert = ") + SQLDateTime(Clock)
                 + QStringLiteral(" where projectitem_nr = ?"), {CancelledItem});
        LiveInvoiceItem = NewGUIDString();
        Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, itemdate) values (?, ?, NULL, ")
                 + SQLDateTime(Clock) + QStringLiteral(")"), {LiveInvoiceItem, NewGUIDString()});
        struct S { const char* Name; QString Project; QString Who; int M, D, h, n, Minutes, State; };
        // A to D and J are open and unlinked. B and C sit on the turn of the month: B starts on 31
        // March at 23:59 and runs 30 minutes to 00:29 in April, C starts at midnight on 1 April. E
        // and F carry the states 2 and 1.
        for (const S& s : {S{"A", Main, User, 3, 15, 10, 0, 60, 0}, S{"B", Main, User, 3, 31, 23, 59, 30, 0},
                           S{"C", Main, Other, 4, 1, 0, 0, 45, 0}, S{"D", Sub, User, 3, 20, 9, 0, 90, 0},
                           S{"E", Sub, Other, 3, 21, 9, 0, 15, 2}, S{"F", Main, User, 3, 22, 9, 0, 20, 1},
                           S{"G", Main, Other, 3, 10, 9, 0, 120, 0}, S{"H", Main, User, 3, 11, 9, 0, 10, 0},
                           S{"I", Main, Other, 3, 12, 9, 0, 25, 0}, S{"J", Foreign, User, 3, 15, 9, 0, 60, 0}})
            Stamp[QString::fromLatin1(s.Name)] = AddStampOn(s.Project, s.Who, s.M, s.D, s.h, s.n, s.Minutes, s.State);
        Exec(QStringLiteral("update times set projectitem_nr = ? where times_nr = ?"), {LiveItem, Stamp["G"]});
        Exec(QStringLiteral("update times set projectitem_nr = ? where times_nr = ?"), {CancelledItem, Stamp["H"]});
        Exec(QStringLiteral("update times set invoiceitem_nr = ? where times_nr = ?"), {LiveInvoiceItem, Stamp["I"]});
    }

    // Reads the first column of the first row. No row gives a zero amount, which can't be told
    // from a stored zero.
    Currency MoneyOf(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        return D->Eof() ? Currency() : D->Fields(0)->AsCurrency();
    }
    static QVariant Money(int Units) { return QVariant::fromValue(Currency(Units)); }
    static Currency Raw(qint64 R) { return Currency::FromRaw(R); }

    QString AddItem(const QString& Project, const QString& Name, bool Accountable = true, int Quantity = 1,
                    int PriceVK = 10, int PriceEK = 4, TDateTime Date = 0, const QString& Who = {})
    {
        TProjectItemRow R;
        R.projectitem_nr = NewGUIDString();
        R.project_nr = Project;
        R.projectitemname = Name;
        R.accountable = Accountable;
        R.quantity = Quantity;
        R.price_accountable = Currency(PriceVK);
        R.price_payable = Currency(PriceEK);
        // A Date of 0 stands for the day of the fixture's clock.
        R.itemdate = Date > 0 ? Date : DateOf(Clock);
        if (!Who.isEmpty())
            R.user_nr = Who;
        WriteProjectItem(R, true);
        return R.projectitem_nr;
    }
    // Books a stamp in 2026. The end is worked out from the start plus Minutes, so the span and
    // the stored minutes agree, and the item date is the day of the start even if the stamp runs
    // past midnight. The times are written into the SQL text, so only five values are bound.
    QString AddStampOn(const QString& Project, const QString& Who, int M, int D, int h, int n, int Minutes, int State)
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = EncodeDateTime(2026, M, D, h, n, 0, 0);
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From))
                 + QStringLiteral(", ?, ") + SQLDateTime(DateOf(From)) + QStringLiteral(", ?, 0)"),
             {Nr, Who, Project, Minutes, State});
        return Nr;
    }
    // The names of the stamps linked to Item, sorted.
    QStringList Linked(const QString& Item)
    {
        QStringList L;
        // The map is ordered by name, which gives the sorted result. A stamp that a test adds by
        // AddStampOn is missing here unless the test enters it in Stamp.
        for (const auto& [Name, Nr] : Stamp)
            if (Value(QStringLiteral("select projectitem_nr from times where times_nr = ?"), {Nr}).toString() == Item)
                L << Name;
        return L;
    }
    // Makes a list comparable with a short literal such as "A,B".
    QString Names(const QStringList& L) { return L.join(QLatin1Char(',')); }
};

} // namespace kl::test
