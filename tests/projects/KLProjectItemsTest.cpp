// Project item data: the date-range calculation and the binding of exactly
// the counted stamps, deleting an item, the item states, filling from a
// template and the money input.
#include "ItemsFixture.h"

#include "rtl/SysUtils.h"

using namespace kl;
using namespace kl::test;

namespace {

// Main, Sub, User, the lettered stamps and LiveItem come from ItemsTest, and the expected values
// below are tied to the minutes, dates and owners set up there.
class ProjectItemsDataTest : public ItemsTest {};

// One selection of stamps with what it must come to. The sale side is what the client pays at the
// project's rates, the purchase side what the persons cost at their internal rates.
struct TRangeCase {
    const char* Why;
    int SubAccountmode;
    int SubGetPriceFrom;
    // Chooses Sub itself as the item's project. Otherwise it is Main, whose selection takes in the
    // stamps of its sub-project too.
    bool OwnProjectIsSub;
    bool UserGiven;
    // Whole days, with 0 for an open end. Till includes its own day up to midnight.
    TDateTime From, Till;
    // Leaves out stamps already billed, such as E. A stamp marked as not to be billed (F) stays
    // out either way.
    bool OnlyOpen;
    const char* Stamps;       // the stamps counted and linked
    qint64 Sale, Purchase;    // ten-thousandths
    // The two differ when a project is accounted for internally only: its minutes cost money but
    // are not sold.
    int SaleMinutes, PurchaseMinutes;
};

TDateTime D(int M, int Day) { return EncodeDate(2026, M, Day); }

} // namespace

// Rates: main project 100 per 60 min, sub-project 20 per 15 min; user
// "User" 40 internal / 70 per 60 min, "Other" 30 internal / 90 per 15 min.
// G is billed by another live item, I by a live invoice item, H by a
// cancelled item (free), F is "not to be billed", E billed already, J on a
// foreign project.
TEST_P(ProjectItemsDataTest, DateRangeItemCountsAndLinksExactlyTheCoveredStamps)
{
    // The totals can be rebuilt from a few parts. A, B and H are 100 minutes of User on Main:
    // 1666667 sale, 666667 purchase. C is 45 minutes of Other on Main: 750000 and 900000. D is 90
    // minutes of User on Sub: 1200000 and 600000. E is 15 minutes of Other on Sub: 200000 and
    // 300000. The first row is A, B, H, C and D together: 3616667 and 2166667.
    const TRangeCase Cases[] = {
        {"everything open", klamInternalAndExternal, gpmProject, false, false, 0, 0, true, "A,B,C,D,H",
         3616667, 2166667, 235, 235},
        {"billed stamps too", klamInternalAndExternal, gpmProject, false, false, 0, 0, false, "A,B,C,D,E,H",
         3816667, 2466667, 250, 250},
        {"one user", klamInternalAndExternal, gpmProject, false, true, 0, 0, true, "A,B,D,H", 2866667, 1266667, 190, 190},
        {"from 01.04.", klamInternalAndExternal, gpmProject, false, false, D(4, 1), 0, true, "C", 750000, 900000, 45, 45},
        {"till 31.03. 23:59 counts", klamInternalAndExternal, gpmProject, false, false, 0, D(3, 31), true, "A,B,D,H",
         2866667, 1266667, 190, 190},
        {"March", klamInternalAndExternal, gpmProject, false, false, D(3, 1), D(3, 31), true, "A,B,D,H", 2866667,
         1266667, 190, 190},
        {"sub internal only", klamInternalOnly, gpmProject, false, false, 0, 0, true, "A,B,C,D,H", 2416667, 2166667,
         145, 235},
        {"sub not billed", klamNone, gpmProject, false, false, 0, 0, true, "A,B,C,H", 2416667, 1566667, 145, 145},
        {"sub priced by main", klamInternalAndExternal, gpmMainProject, false, false, 0, 0, true, "A,B,C,D,H",
         3916667, 2166667, 235, 235},
        {"sub priced by user", klamInternalAndExternal, gpmUser, false, false, 0, 0, true, "A,B,C,D,H", 3466667,
         2166667, 235, 235},
        {"two users on the sub", klamInternalAndExternal, gpmUser, false, false, 0, 0, false, "A,B,C,D,E,H", 4366667,
         2466667, 250, 250},
        {"the sub-project alone", klamInternalAndExternal, gpmProject, true, false, 0, 0, true, "D", 1200000, 600000,
         90, 90},
    };
    for (const TRangeCase& C : Cases) {
        SCOPED_TRACE(C.Why);
        // Both settings are written anew for each case, so none inherits those of the case before.
        // The price source moves only D and E: D's 90 minutes sell for 120.00 at Sub's own rate,
        // 150.00 at Main's and 105.00 at User's.
        Exec(QStringLiteral("update projects set accountmode = ?, getpricefrom = ? where project_nr = ?"),
             {C.SubAccountmode, C.SubGetPriceFrom, Sub});
        TDateRangeStamps S;
        S.Project_nr = C.OwnProjectIsSub ? Sub : Main;
        S.User_nr = C.UserGiven ? User : QString();
        S.DateFrom = C.From;
        S.DateTill = C.Till;
        S.OnlyOpen = C.OnlyOpen;
        TDateRangePrices P;
        // Calculating only reads. The same S goes to SaveProjectItem below, which has to pick the
        // same stamps again, or the item's price would not match what is linked to it.
        ASSERT_TRUE(CalcDateRangePrices(S, P));
        EXPECT_EQ(P.SaleTotal, Raw(C.Sale));
        EXPECT_EQ(P.PurchaseTotal, Raw(C.Purchase));
        EXPECT_EQ(P.SaleMinutes, C.SaleMinutes);
        // With Sub internal only, D's 90 minutes are in the 235 purchase minutes but not in the
        // 145 sale minutes. With Sub not accounted for at all they are in neither.
        EXPECT_EQ(P.PurchaseMinutes, C.PurchaseMinutes);

        TProjectItemRow R;
        R.projectitem_nr = NewGUIDString();
        R.project_nr = S.Project_nr;
        R.catalogitem_nr = QString::fromLatin1(projectitems::TimestampTemplate);
        R.itemunit_nr = QString::fromLatin1(projectitems::HoursUnit);
        R.itemdate = DateOf(Clock);
        R.price_accountable = P.SaleTotal;
        R.price_payable = P.PurchaseTotal;
        // The item keeps the sale minutes, not those of all its linked stamps.
        R.daterange_minutesneeded = P.SaleMinutes;
        R.projectitemname = DateRangeItemName(C.From, C.Till, QStringLiteral("Haupt"));
        // The second argument inserts a new item instead of updating one. The last one, false
        // here, leaves the state of the linked stamps alone.
        ASSERT_TRUE(SaveProjectItem(R, true, &S, false));
        EXPECT_EQ(Names(Linked(R.projectitem_nr)), QString::fromLatin1(C.Stamps));
        // The linked stamps add up to the purchase minutes, since stamps that only cost money are
        // bound to the item as well.
        EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from times where projectitem_nr = ?"), {R.projectitem_nr}),
                  C.PurchaseMinutes);
        EXPECT_EQ(Int(QStringLiteral("select daterange_minutesneeded from projectitems where projectitem_nr = ?"),
                      {R.projectitem_nr}), C.SaleMinutes);
        // The sale minutes can be found again later from the links alone, by counting only stamps
        // on projects with accountmode 2.
        EXPECT_EQ(Int(QStringLiteral("select sum(t.minutesneeded) from times t, projects p where t.project_nr = p.project_nr "
                                     "and p.accountmode = 2 and t.projectitem_nr = ?"), {R.projectitem_nr}),
                  C.SaleMinutes);
        // Nothing else moved: G keeps its item, I its invoice item, no state changed.
        EXPECT_EQ(Linked(LiveItem), QStringList{QStringLiteral("G")});
        // The one stamp in state 2 is E, billed from the outset.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times where state = 2")), 1);
        // Deleting frees the stamps for the next case. Left linked to a live item they would be
        // passed over there, as G is.
        ASSERT_TRUE(DeleteProjectItem(R.projectitem_nr));
        EXPECT_TRUE(Linked(R.projectitem_nr).isEmpty());
    }
}

// A date of 0 is left out. With only a start there is no dash, with only an end the name begins
// with one, and without dates the project's name stands alone, without the separator.
TEST_P(ProjectItemsDataTest, ItemNameShowsTheSetDatesAndTheProject)
{
    struct C { TDateTime F, T; const char* Name; };
    for (const C& c : {C{D(3, 1), D(3, 31), "01.03.2026 - 31.03.2026 | Haupt"}, C{D(3, 1), 0, "01.03.2026 | Haupt"},
                       C{0, D(3, 31), "- 31.03.2026 | Haupt"}, C{0, 0, "Haupt"}})
        EXPECT_EQ(DateRangeItemName(c.F, c.T, QStringLiteral("Haupt")), QString::fromUtf8(c.Name));
}

// Marked billed, an edit of the period releases what fell out; deleting the
// item releases the rest, which stays billed (green).
TEST_P(ProjectItemsDataTest, MarkedStampsStayBilledWhenTheItemGoes)
{
    TDateRangeStamps S;
    S.Project_nr = Main;
    S.DateFrom = D(3, 1);
    S.DateTill = D(3, 31);
    TProjectItemRow R;
    R.projectitem_nr = NewGUIDString();
    R.project_nr = Main;
    R.catalogitem_nr = QString::fromLatin1(projectitems::TimestampTemplate);
    // The last argument marks the linked stamps as billed, so A, B, D and H are in state 2 from
    // here on.
    ASSERT_TRUE(SaveProjectItem(R, true, &S, true));
    EXPECT_EQ(Names(Linked(R.projectitem_nr)), QStringLiteral("A,B,D,H"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where state = 2 and projectitem_nr = ?"), {R.projectitem_nr}), 4);
    // Saved again as it stands, it keeps them, and counts them as before.
    TDateRangePrices Again;
    // OwnItem_nr tells the selection which links are the item's own. Without it the four stamps
    // would look billed and taken by another item, and OnlyOpen would leave nothing to count.
    S.OwnItem_nr = R.projectitem_nr;
    ASSERT_TRUE(CalcDateRangePrices(S, Again));
    EXPECT_EQ(Again.SaleTotal, Raw(2866667));
    ASSERT_TRUE(SaveProjectItem(R, false, &S, false));
    EXPECT_EQ(Names(Linked(R.projectitem_nr)), QStringLiteral("A,B,D,H"));

    // Edited to the 15th to the end of March, with every stamp but "not to be billed".
    S.DateFrom = D(3, 15);
    // E comes in now although it was billed before, and H drops out because it lies before the
    // 15th. C is from April and stays outside the period.
    S.OnlyOpen = false;
    ASSERT_TRUE(SaveProjectItem(R, false, &S, false));
    EXPECT_EQ(Names(Linked(R.projectitem_nr)), QStringLiteral("A,B,D,E"));
    // A stamp that falls out of the period loses its link in the same save, so that another item
    // can take it.
    EXPECT_EQ(Value(QStringLiteral("select projectitem_nr from times where times_nr = ?"), {Stamp["H"]}), QVariant());

    ASSERT_TRUE(DeleteProjectItem(R.projectitem_nr));
    EXPECT_TRUE(Linked(R.projectitem_nr).isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select state from times where times_nr = ?"), {Stamp["A"]}), 2);
    // The query accepts either way of deleting, a row that is gone or one with storniert set.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where projectitem_nr = ? and storniert is null"),
                  {R.projectitem_nr}), 0);
    // An ordinary item's deletion touches no stamp.
    ASSERT_TRUE(DeleteProjectItem(LiveItem));
    EXPECT_EQ(Linked(LiveItem), QStringList{QStringLiteral("G")});
}

// Saving writes the item and then links its stamps. When the second step fails the first must be
// undone too, or an item with a price but no stamps would remain.
TEST_P(ProjectItemsDataTest, AFailedBindingLeavesNoItem)
{
    // The two databases need their own trigger syntax. In SQLite raise(abort) undoes only the
    // refused statement and leaves the transaction open, so the item disappears only if
    // SaveProjectItem rolls back itself.
    if (GetParam() == TestDbKind::SQLite)
        Exec(QStringLiteral("create trigger refuse before update on times begin select raise(abort, 'refused'); end"));
    else
        Exec(QStringLiteral("create trigger refuse before update on times for each row signal sqlstate '45000' "
                            "set message_text = 'refused'"));
    TDateRangeStamps S;
    S.Project_nr = Main;
    TProjectItemRow R;
    R.projectitem_nr = NewGUIDString();
    R.project_nr = Main;
    R.catalogitem_nr = QString::fromLatin1(projectitems::TimestampTemplate);
    EXPECT_FALSE(SaveProjectItem(R, true, &S, true));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where projectitem_nr = ?"), {R.projectitem_nr}), 0);
    // The checks above are EXPECTs and let the test run on after a failure, so the trigger is
    // dropped in either case.
    Exec(QStringLiteral("drop trigger refuse"));
}

// A live item falls into one of three groups: not accountable, invoiced through a live invoice
// item, or open.
TEST_P(ProjectItemsDataTest, StatesSplitTheLiveItems)
{
    const QString Open = AddItem(Main, QStringLiteral("offen"));
    const QString Billed = AddItem(Main, QStringLiteral("abgerechnet"));
    const QString Free = AddItem(Main, QStringLiteral("nicht verrechenbar"), false);
    // Its only invoice item is cancelled, which makes it open again.
    const QString OnCancelledInvoice = AddItem(Main, QStringLiteral("Rechnung storniert"));
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, itemdate) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(")"), {NewGUIDString(), NewGUIDString(), Billed});
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, itemdate, storniert) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(Clock) + QStringLiteral(")"),
             {NewGUIDString(), NewGUIDString(), OnCancelledInvoice});
    // This item has a live invoice item but is not accountable, and being not accountable goes
    // first: it must not turn up among the invoiced ones.
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, itemdate) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(")"), {NewGUIDString(), NewGUIDString(), Free});
    auto Listed = [&](TdzKLTreeProjectItemsFilterStatus St) {
        const QString C = ProjectItemsStatusCondition(St);
        // The condition may be empty, so the "and" is added only when something follows it.
        auto Q = OpenSQL(QStringLiteral("select pi.projectitemname from projectitems pi where pi.storniert is null")
                             + (C.isEmpty() ? QString() : QStringLiteral(" and ") + C), false, Conn.get());
        QStringList L;
        for (; !Q->Eof(); Q->Next())
            L << Q->Fields(0)->AsString();
        // Without regard to case "offen" sorts before "Rechnung storniert". A plain sort would put
        // the capital R first and break the comparison.
        L.sort(Qt::CaseInsensitive);
        return L;
    };
    EXPECT_EQ(Listed(klpisOpen), (QStringList{"Fremde Abrechnung", "offen", "Rechnung storniert"}));
    EXPECT_EQ(Listed(klpisInvoiced), QStringList{"abgerechnet"});
    EXPECT_EQ(Listed(klpisNotAccountable), QStringList{"nicht verrechenbar"});
    // The four items made here and "Fremde Abrechnung", which was there before.
    EXPECT_EQ(Listed(klpisAll).size(), 5);
    ASSERT_TRUE(DeleteProjectItem(Open));
    EXPECT_EQ(Listed(klpisOpen), (QStringList{"Fremde Abrechnung", "Rechnung storniert"}));
}

TEST_P(ProjectItemsDataTest, TemplatesFillTheItemAndTheFlatPriceComesFromTheProject)
{
    Exec(QStringLiteral("update projects set flatrateprice = ? where project_nr = ?"), {Money(1500), Main});
    TCatalogTemplate T;
    ASSERT_TRUE(ReadCatalogTemplate(QString::fromLatin1(projectitems::FlatPriceTemplate), T));
    EXPECT_EQ(T.itemname, QStringLiteral("PROJEKTPAUSCHALPREIS"));
    TProjectItemRow R;
    R.project_nr = Main;
    // With the third argument true, the flat price template takes its sale price from the
    // project's flatrateprice instead of the catalogue.
    FillItemFromTemplate(R, T, true, false);
    EXPECT_EQ(R.price_accountable, Currency(1500));
    R.project_nr = Sub;
    FillItemFromTemplate(R, T, true, false);
    // The main project's 1500 is not passed down to its sub-project.
    EXPECT_EQ(R.price_accountable, Currency(0));
    R.project_nr = Main;
    // With the third argument false the catalogue's price stands, even though Main has a flat
    // price of its own.
    FillItemFromTemplate(R, T, false, false);
    EXPECT_EQ(R.price_accountable, T.price_accountable);

    const QString Own = NewGUIDString();
    Exec(QStringLiteral("insert into catalogitems (catalogitem_nr, itemname, itemnumber, comment, itemunit_nr, accountable, active, "
                        "price_payable, price_accountable, quantity) values (?, 'Anfahrt', 12, 'Pauschal', ?, 0, 1, ?, ?, 2.6)"),
         {Own, NumberedGUID(1), QVariant::fromValue(Raw(123456)), QVariant::fromValue(Raw(234567))});
    ASSERT_TRUE(ReadCatalogTemplate(Own, T));
    FillItemFromTemplate(R, T, true, true);
    EXPECT_EQ(R.catalogitem_nr, Own);
    EXPECT_EQ(R.projectitemname, QStringLiteral("Anfahrt"));
    EXPECT_EQ(R.comment, QStringLiteral("Pauschal"));
    // The 2.6 of the catalogue arrives as 3, rounded to a whole number and not cut off to 2.
    EXPECT_EQ(R.quantity, 3.0);
    EXPECT_EQ(R.price_payable, Raw(123456));
    EXPECT_EQ(R.price_accountable, Raw(234567));
    EXPECT_FALSE(R.accountable);
}

// The comma is the decimal sign. A point counts as a thousands separator when three digits follow,
// so "1.234" is 1234, but as a decimal sign in "12.5". Halves round up here, unlike in
// AddRoundedShare: "0,00005" becomes 1. The limit is tested after rounding, which is why
// "99999999999,99995" is refused. Empty text is a valid 0, and sums are not worked out.
TEST(ProjectItemsMoney, TypedAmountsBecomeExactTenThousandths)
{
    struct C { const char* Text; bool Ok; qint64 Raw; };
    for (const C& c : {C{"12,50", true, 125000}, C{"1.234,56", true, 12345600}, C{"0,1", true, 1000},
                       C{"12.5", true, 125000}, C{"1.234", true, 12340000}, C{"0,00005", true, 1},
                       C{"0,00004", true, 0}, C{"-3,2", true, -32000}, C{"", true, 0}, C{"12a", false, 0},
                       C{"0,1+0,2", false, 0}, C{"19999999,99", true, 199999999900},
                       // Only the digits 0 to 9 count, not those of other scripts.
                       // Below the money limit of 100.000.000.000 only.
                       C{"99.999.999.999,9999", true, 999999999999999}, C{"100000000000", false, 0},
                       C{"99999999999,99995", false, 0}, C{"-100000000000", false, 0}, C{"00012,5", true, 125000},
                       C{"1,\u0665", false, 0}, C{"\u0661\u0662\u0663", false, 0}, C{"\uff11\uff12", false, 0}}) {
        Currency V;
        EXPECT_EQ(MoneyFromText(QString::fromUtf8(c.Text), V), c.Ok) << c.Text;
        EXPECT_EQ(V.Raw(), c.Raw) << c.Text;
    }
    Currency V;
    // The flag tells an amount over the limit from text that is no number. It is still true when
    // "12a" is read, so the call has to reset it itself.
    bool TooLarge = false;
    EXPECT_FALSE(MoneyFromText(QStringLiteral("123456789012,5"), V, &TooLarge));
    EXPECT_TRUE(TooLarge);
    EXPECT_FALSE(MoneyFromText(QStringLiteral("12a"), V, &TooLarge));
    EXPECT_FALSE(TooLarge);
    // 99999 x 1,000,000 is 99,999,000,000 and stays just under the limit of 100,000,000,000.
    EXPECT_TRUE(MoneyProductInRange(Currency(99999), 1e6));
    EXPECT_FALSE(MoneyProductInRange(Currency::FromRaw(9999999900), 1e9)); // 999999,99 × 1e9
    EXPECT_EQ(MoneyText(Currency::FromRaw(125000)), QStringLiteral("12,50"));
    // An amount that rounds to nothing is shown without a minus sign.
    EXPECT_EQ(MoneyText(Currency::FromRaw(-5)), QStringLiteral("0,00"));
    EXPECT_EQ(MoneyText(Currency::FromRaw(123456)), QStringLiteral("12,35"));
}

KL_INSTANTIATE_DB_TESTS(ProjectItemsDataTest);
