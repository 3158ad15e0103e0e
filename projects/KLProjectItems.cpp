/*
 * Reads, fills and stores project items, and parses and formats the amounts typed for them. A
 * date-range item gets its figures from time stamps: DateRangeStampsCondition decides which stamps
 * count, and both the preview in CalcDateRangePrices and the linking in BindDateRangeStamps use
 * that one condition, so they agree on the set. SaveProjectItem links the stamps first, prices
 * what is linked, then writes the row, all before one commit. Failed writes surface as exceptions
 * from Run, which the saving and deleting functions turn into false.
 */
#include "projects/KLProjectItems.h"

#include "base/dzDateTime.h" // NowUTC
#include "base/dzNumbers.h"  // RoundCurrency
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "timing/KLClasses.h"   // TProjectList::BerechneKosten
#include "timing/KLEngineSQL.h"

#include "ado/DB.h"
#include "rtl/SysUtils.h"

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace kl {

using namespace projectitems;

bool HasItemRight(const char* Right)
{
    return HasRight(QString::fromLatin1(Right));
}

QString ProjectItemsStatusCondition(TdzKLTreeProjectItemsFilterStatus Status)
{
    // The "is not null" matters for the open state: in SQL, NOT IN against a list holding a null
    // is never true, so a single invoice line without an item would empty the result.
    static const QString OnInvoice = QStringLiteral(
        "(select projectitem_nr from invoiceitems where storniert is null and projectitem_nr is not null)");
    switch (Status) {
    case klpisOpen:
        return QStringLiteral("pi.projectitem_nr not in ") + OnInvoice + QStringLiteral(" and pi.accountable <> 0");
    case klpisInvoiced:
        return QStringLiteral("pi.projectitem_nr in ") + OnInvoice + QStringLiteral(" and pi.accountable <> 0");
    case klpisNotAccountable:
        return QStringLiteral("pi.accountable = 0");
    case klpisAll:
        break;
    }
    return QString();
}

// ------------------------------------------------------------ money

const QString MoneyOutOfRangeText = QStringLiteral(
    "Der Wert ist zu groß: Beträge, Mengen und Summen müssen unter 100.000.000.000 bleiben.");

// The bound itself is refused, and so is NaN, since a comparison with NaN is false.
bool MoneyInRange(long double Value)
{
    return std::fabs(Value) < (long double)MoneyLimit;
}

// Checking the factors is not enough: a price of 50,000,000,000 and a quantity of 2 are each in
// range, but their product hits the limit and is refused.
bool MoneyProductInRange(Currency Price, double Quantity)
{
    return MoneyInRange(Price) && MoneyInRange((long double)Quantity)
        && MoneyInRange((long double)Price.Raw() / Currency::Scale * (long double)Quantity);
}

// Works on the text in steps: drop grouping, split off the sign, check the digits, then build the
// raw ten-thousandths with integers so that no floating-point error enters. Value is set to 0
// first and gets the amount only at the end, so every refusal leaves 0.
bool MoneyFromText(const QString& Text, Currency& Value, bool* TooLarge)
{
    Value = Currency();
    if (TooLarge)
        *TooLarge = false;
    QString S = Text.trimmed();
    if (S.isEmpty())
        return true;
    const QChar Dec = FormatSettings.DecimalSeparator;
    const QChar Th = FormatSettings.ThousandSeparator;
    // With a decimal separator present, thousands separators can be dropped wherever they stand:
    // with comma and point, "1.234,5" becomes "1234,5".
    if (S.contains(Dec))
        S.remove(Th);
    else if (Dec != QLatin1Char('.') && S.contains(QLatin1Char('.'))) {
        // "1.234" groups thousands; "12.5" is typed with a point for the comma.
        static const QRegularExpression Groups(QStringLiteral("^[-+]?\\d{1,3}(\\.\\d{3})+$"));
        // Only full groups of three after one to three digits count as grouping, so "1234.567"
        // does not match and is read as "1234,567".
        if (Groups.match(S).hasMatch())
            S.remove(QLatin1Char('.'));
        else
            S.replace(QLatin1Char('.'), Dec);
    }
    bool Negative = false;
    if (S.startsWith(QLatin1Char('-')) || S.startsWith(QLatin1Char('+'))) {
        Negative = S.startsWith(QLatin1Char('-'));
        S.remove(0, 1);
    }
    const int P = S.indexOf(Dec);
    const QString Whole = P < 0 ? S : S.left(P);
    const QString Frac = P < 0 ? QString() : S.mid(P + 1);
    // A lone sign or separator is no amount, but one empty side is accepted: ",5" and "5," both
    // pass.
    if (Whole.isEmpty() && Frac.isEmpty())
        return false;
    auto Digits = [](const QString& D) {
        for (QChar C : D)
            if (C < QLatin1Char('0') || C > QLatin1Char('9'))
                return false;
        return true;
    };
    // A second decimal separator or a second sign is still in one of the two parts here and fails
    // this test. The conversions below rely on plain ASCII digits.
    if (!Digits(Whole) || !Digits(Frac))
        return false;
    // Leading zeros do not count towards the length, so "0000000000005" is still 5. At most 11
    // significant digits keep the multiplication by the scale far inside qint64.
    QString Significant = Whole;
    while (Significant.startsWith(QLatin1Char('0')))
        Significant.remove(0, 1);
    if (Significant.size() > 11) {
        if (TooLarge)
            *TooLarge = true;
        return false;
    }
    qint64 Raw = Whole.isEmpty() ? 0 : Whole.toLongLong() * Currency::Scale;
    // Unit is the value of the current decimal place: 1000, 100, 10, 1. For ",25" the loop adds 2
    // × 1000 and 5 × 100, giving 2500 raw.
    qint64 Unit = Currency::Scale / 10;
    for (int i = 0; i < Frac.size() && i < 4; ++i, Unit /= 10)
        Raw += (Frac[i].unicode() - '0') * Unit;
    if (Frac.size() > 4 && Frac[4] >= QLatin1Char('5'))
        ++Raw; // half away from zero at the fourth decimal
    // Needed after the digit count because rounding can carry up to the limit: "99999999999,99995"
    // becomes exactly 100,000,000,000 and is refused.
    if (!MoneyInRange(Currency::FromRaw(Raw))) {
        if (TooLarge)
            *TooLarge = true;
        return false;
    }
    // The sign is applied after rounding, which makes the rounding symmetric: "0,00005" gives 1
    // raw and "-0,00005" gives -1.
    Value = Currency::FromRaw(Negative ? -Raw : Raw);
    return true;
}

// Rounds the absolute value to cents, halves away from zero: raw 12350 (1.2350) shows as 1,24 with
// a decimal comma. The minus sign is left out when nothing remains after rounding, so raw -49
// shows as 0,00 and raw -50 as -0,01.
QString MoneyText(Currency Value)
{
    const qint64 Raw = Value.Raw();
    const qint64 Abs = Raw < 0 ? -Raw : Raw;
    const qint64 Cents = (Abs + 50) / 100;
    return (Raw < 0 && Cents ? QStringLiteral("-") : QString()) + QString::number(Cents / 100)
        + FormatSettings.DecimalSeparator + QStringLiteral("%1").arg(Cents % 100, 2, 10, QLatin1Char('0'));
}

// ------------------------------------------------------------ item rows

namespace {

QVariant ItemMoney(Currency C)
{
    return QVariant::fromValue(C);
}

QVariant ItemTextOrNull(const QString& S)
{
    return S.isEmpty() ? QVariant() : QVariant(S);
}

void Run(const QString& SQL, const QVariantList& Params)
{
    // Only a negative result counts as a failure; a statement that touches no row passes. The
    // exception makes the caller leave its transaction before Commit.
    if (engine::ExecRows(SQL, Params) < 0)
        throw Exception(QStringLiteral("Die Projektleistung konnte nicht gespeichert werden."));
}

} // namespace

// Row is filled only once a live row is found; on false it keeps what the caller had in it.
bool ReadProjectItem(const QString& ProjectItem_nr, TProjectItemRow& Row)
{
    auto D = DataOpenSQL(QStringLiteral("select * from projectitems where projectitem_nr = ? and storniert is null"),
                         {ProjectItem_nr});
    if (!D || D->Eof())
        return false;
    auto S = [&](const char* F) { return D->FieldByName(QLatin1String(F))->AsString(); };
    // A null date becomes 0, the value the rest of the code treats as "not set" through its "> 0"
    // tests.
    auto T = [&](const char* F) {
        TField* Fl = D->FieldByName(QLatin1String(F));
        return Fl->IsNull() ? TDateTime(0) : Fl->AsDateTime();
    };
    Row.projectitem_nr = S("projectitem_nr");
    Row.project_nr = S("project_nr");
    Row.user_nr = S("user_nr");
    Row.catalogitem_nr = S("catalogitem_nr");
    Row.itemunit_nr = S("itemunit_nr");
    Row.itemdate = T("itemdate");
    Row.projectitemname = S("projectitemname");
    Row.comment = S("comment");
    Row.location = S("location");
    Row.accountable = D->FieldByName(QStringLiteral("accountable"))->AsInteger() != 0;
    Row.quantity = D->FieldByName(QStringLiteral("quantity"))->AsFloat();
    Row.price_accountable = D->FieldByName(QStringLiteral("price_accountable"))->AsCurrency();
    Row.price_payable = D->FieldByName(QStringLiteral("price_payable"))->AsCurrency();
    Row.daterange_from = T("daterange_from");
    Row.daterange_till = T("daterange_till");
    Row.daterange_minutesneeded = D->FieldByName(QStringLiteral("daterange_minutesneeded"))->AsInteger();
    Row.date_created = T("date_created");
    Row.creator_nr = S("creator_nr");
    return true;
}

void WriteProjectItem(const TProjectItemRow& Row, bool IsNew)
{
    // The order of this list must match the column order of both statements below, as the values
    // are bound by position. Insert and update share these columns and each appends its own
    // remaining values, so a new column has to go into the list and both texts at the same place.
    const QVariantList Values = {
        Row.project_nr, Row.user_nr.isEmpty() ? QString::fromLatin1(NoneKey) : Row.user_nr, Row.catalogitem_nr,
        Row.itemunit_nr, engine::DateOrNullParam(Row.itemdate), Row.projectitemname, ItemTextOrNull(Row.comment),
        ItemTextOrNull(Row.location), Row.accountable ? 1 : 0, Row.quantity, ItemMoney(Row.price_accountable),
        ItemMoney(Row.price_payable), engine::DateOrNullParam(Row.daterange_from),
        engine::DateOrNullParam(Row.daterange_till), Row.daterange_minutesneeded,
        engine::DateParam(NowUTC())};
    // The creation date and creator are written only here; an update leaves them alone. Missing
    // ones fall back to the current time and the current user.
    if (IsNew) {
        Run(QStringLiteral("insert into projectitems (project_nr,user_nr,catalogitem_nr,itemunit_nr,itemdate,"
                           "projectitemname,comment,location,accountable,quantity,price_accountable,price_payable,"
                           "daterange_from,daterange_till,daterange_minutesneeded,lastchange,projectitem_nr,"
                           "date_created,creator_nr) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            Values + QVariantList{Row.projectitem_nr, engine::DateOrNullParam(Row.date_created > 0 ? Row.date_created : Now()),
                                  Row.creator_nr.isEmpty() ? CurrentUserNr : Row.creator_nr});
        return;
    }
    Run(QStringLiteral("update projectitems set project_nr = ?,user_nr = ?,catalogitem_nr = ?,itemunit_nr = ?,"
                       "itemdate = ?,projectitemname = ?,comment = ?,location = ?,accountable = ?,quantity = ?,"
                       "price_accountable = ?,price_payable = ?,daterange_from = ?,daterange_till = ?,"
                       "daterange_minutesneeded = ?,lastchange = ? where projectitem_nr = ?"),
        Values + QVariantList{Row.projectitem_nr});
}

// Filters by key only, so an inactive template is returned too and the caller has to look at
// T.active.
bool ReadCatalogTemplate(const QString& CatalogItem_nr, TCatalogTemplate& T)
{
    auto D = DataOpenSQL(QStringLiteral("select * from catalogitems where catalogitem_nr = ?"), {CatalogItem_nr});
    if (!D || D->Eof())
        return false;
    T.catalogitem_nr = D->FieldByName(QStringLiteral("catalogitem_nr"))->AsString();
    T.itemname = D->FieldByName(QStringLiteral("itemname"))->AsString();
    T.comment = D->FieldByName(QStringLiteral("comment"))->AsString();
    T.itemunit_nr = D->FieldByName(QStringLiteral("itemunit_nr"))->AsString();
    T.quantity = D->FieldByName(QStringLiteral("quantity"))->AsFloat();
    T.price_payable = D->FieldByName(QStringLiteral("price_payable"))->AsCurrency();
    T.price_accountable = D->FieldByName(QStringLiteral("price_accountable"))->AsCurrency();
    T.accountable = D->FieldByName(QStringLiteral("accountable"))->AsInteger() != 0;
    T.active = D->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
    T.itemnumber = D->FieldByName(QStringLiteral("itemnumber"))->AsInteger();
    return true;
}

Currency ProjectFlatRatePrice(const QString& Project_nr)
{
    auto D = DataOpenSQL(QStringLiteral("select FlatRatePrice from projects where project_nr = ? "), {Project_nr});
    if (!D || D->Eof())
        return Currency();
    return D->FieldByName(QStringLiteral("FlatRatePrice"))->AsCurrency();
}

// Row.project_nr must be set before the call, because the flat-price case looks up that project's
// price. User, dates and location are not touched. WholeQuantity rounds halves away from zero, so
// 2.5 becomes 3.
void FillItemFromTemplate(TProjectItemRow& Row, const TCatalogTemplate& T, bool FlatPriceRule, bool WholeQuantity)
{
    Row.catalogitem_nr = T.catalogitem_nr;
    Row.projectitemname = T.itemname;
    Row.comment = T.comment;
    Row.quantity = WholeQuantity ? std::round(T.quantity) : T.quantity;
    Row.price_payable = T.price_payable;
    Row.accountable = T.accountable;
    Row.itemunit_nr = T.itemunit_nr;
    Row.price_accountable = FlatPriceRule && T.catalogitem_nr.compare(QLatin1String(FlatPriceTemplate), Qt::CaseInsensitive) == 0
        ? ProjectFlatRatePrice(Row.project_nr)
        : T.price_accountable;
}

bool DeleteProjectItem(const QString& ProjectItem_nr)
{
    try {
        engine::Transaction Tr;
        // Has to be read before the update below: the query accepts only live rows, and once the
        // item is cancelled it would find no template key and the stamps would stay linked.
        const bool DateRange = engine::FieldText(
            QStringLiteral("select catalogitem_nr from projectitems where projectitem_nr = ? and storniert is null"),
            QStringLiteral("catalogitem_nr"), {ProjectItem_nr}).compare(QLatin1String(TimestampTemplate), Qt::CaseInsensitive) == 0;
        Run(QStringLiteral("update projectitems set storniert = :now , LastChange = :utcnow where ProjectItem_nr = ? "
                           "and storniert is null"), {ProjectItem_nr});
        // Only the link is cleared here; the stamps' state is not written.
        if (DateRange)
            Run(QStringLiteral("update times set projectitem_nr = null, LastChange = :utcnow where projectitem_nr = ? "
                               "and storniert is null"), {ProjectItem_nr});
        Tr.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ------------------------------------------------------------ date-range items

const QString DateRangeStampsChangedText = QStringLiteral(
    "Die Zeitstempel des Abrechnungszeitraums wurden inzwischen geändert oder anderweitig abgerechnet. "
    "Die Summen wurden neu berechnet; bitte prüfen Sie sie und speichern Sie erneut.");

// Builds the text and appends one value to Params for each question mark, in the order they occur.
// A new condition must add its text and its values at the same point, and a caller that puts other
// marks before this text must put their values first. An empty project or user, or a date of 0,
// drops that restriction.
QString DateRangeStampsCondition(const TDateRangeStamps& S, QVariantList& Params)
{
    QString C = QStringLiteral("times.storniert is null and times.project_nr in (select pr.project_nr from projects pr "
                               "where pr.storniert is null and pr.accountmode <> 0");
    if (!S.Project_nr.isEmpty()) {
        C += QStringLiteral(" and (pr.parent_project_nr = ? or pr.project_nr = ?)");
        Params << S.Project_nr << S.Project_nr;
    }
    C += QStringLiteral(") and times.user_nr in (select us.user_nr from users us)");
    if (!S.User_nr.isEmpty()) {
        C += QStringLiteral(" and times.user_nr = ?");
        Params << S.User_nr;
    }
    if (S.DateFrom > 0) {
        C += QStringLiteral(" and times.itemdate >= ?");
        Params << engine::DateParam(DateOf(S.DateFrom));
    }
    // The end day counts in full: the time of day is cut off and the next midnight is excluded. A
    // DateTill of 31.03. 14:00 gives "before 01.04. 00:00".
    if (S.DateTill > 0) {
        C += QStringLiteral(" and times.itemdate < ?");
        Params << engine::DateParam(DateOf(S.DateTill) + 1);
    }
    // Without OnlyOpen, stamps already marked as accounted count as well; just those set to
    // kltssDontAccount are left out.
    if (!S.OnlyOpen) {
        C += QStringLiteral(" and times.state <> %1").arg(int(kltssDontAccount));
    } else if (S.OwnItem_nr.isEmpty()) {
        C += QStringLiteral(" and times.state = %1").arg(int(kltssAccountNormal));
    } else {
        // The stamps this item marked billed are still its own when it is saved again.
        C += QStringLiteral(" and (times.state = %1 or (times.state = %2 and times.projectitem_nr = ?))")
                 .arg(int(kltssAccountNormal))
                 .arg(int(kltssIsAccounted));
        Params << S.OwnItem_nr;
    }
    // Stamps another live item bills stay where they are.
    C += QStringLiteral(" and (times.projectitem_nr is null or times.projectitem_nr = '' or times.projectitem_nr = ?"
                        " or times.projectitem_nr not in (select pi2.projectitem_nr from projectitems pi2"
                        " where pi2.storniert is null))"
                        " and (times.invoiceitem_nr is null or times.invoiceitem_nr = ''"
                        " or times.invoiceitem_nr not in (select ii2.invoiceitem_nr from invoiceitems ii2"
                        " where ii2.storniert is null and (ii2.projectitem_nr is null or ii2.projectitem_nr <> ?)))");
    // Both marks take this item's key: a link to the item itself does not exclude a stamp, nor
    // does an invoice line that bills this very item. That keeps the item's stamps covered when it
    // is saved again.
    Params << S.OwnItem_nr << S.OwnItem_nr;
    return C;
}

namespace {

// The prices of the stamps (alias times) that pass Condition; raises on a
// database error.
TDateRangePrices PricesOfStamps(const QString& Condition, const QVariantList& Params)
{
    // Minutes are summed per project and user rate before pricing, so BerechneKosten sees the
    // group's total and not single stamps: 20 and 40 minutes on one project at the same rates are
    // priced once as 60. Users with identical rates fall into the same group.
    TDateRangePrices R;
    const QString SQL = QStringLiteral(
        "SELECT projects.accountmode, projects.PricePerBillingUnit, projects.BillingUnit, "
        "projects.AccountPartialBillingUnit, projects.GetPriceFrom, projects.Parent_Project_Nr, times.project_nr, "
        "users.PricePerBillingUnitInternal as PricePerBillingUnitInternalUser, "
        "users.PricePerBillingUnit as PricePerBillingUnitUser, users.BillingUnit as BillingUnitUser, "
        "SUM(times.MinutesNeeded) as MinutesNeededS FROM times, projects, users "
        "WHERE times.project_nr = projects.project_nr AND times.user_nr = users.user_nr AND ")
        + Condition
        + QStringLiteral(" GROUP BY projects.client_nr, projects.Parent_Project_Nr, times.project_nr, "
                         "projects.PricePerBillingUnit, projects.BillingUnit, projects.AccountPartialBillingUnit, "
                         "projects.GetPriceFrom, users.PricePerBillingUnit, users.PricePerBillingUnitInternal, "
                         "users.BillingUnit, projects.accountmode "
                         "ORDER BY projects.client_nr, projects.Parent_Project_Nr, times.project_nr");
    const std::unique_ptr<TDataSet> D = engine::Open(SQL, Params);
    if (!D)
        throw Exception(QStringLiteral("Die Zeitstempel konnten nicht gelesen werden."));
    // Without the global list a temporary one is created. Own frees it on return or exception,
    // while the global list is merely borrowed.
    std::unique_ptr<TProjectList> Own;
    const TProjectList* PL = GlobalProjectList;
    if (!PL) {
        Own = std::make_unique<TProjectList>();
        PL = Own.get();
    }
    for (; !D->Eof(); D->Next()) {
        const int Minutes = D->FieldByName(QStringLiteral("MinutesNeededS"))->AsInteger();
        // Groups without positive minutes add neither cost nor minutes.
        if (Minutes <= 0)
            continue;
        const int UnitUser = D->FieldByName(QStringLiteral("BillingUnitUser"))->AsInteger();
        const Currency Internal = D->FieldByName(QStringLiteral("PricePerBillingUnitInternalUser"))->AsCurrency();
        const Currency PriceUser = D->FieldByName(QStringLiteral("PricePerBillingUnitUser"))->AsCurrency();
        const bool Partial = D->FieldByName(QStringLiteral("AccountPartialBillingUnit"))->AsInteger() != 0;
        const QString Parent = D->FieldByName(QStringLiteral("Parent_Project_Nr"))->AsString();
        // The user's internal price and unit are passed both as the project rate and as the user
        // rate, with gpmUser as the source, so the project's own price plays no part in the
        // purchase cost.
        R.PurchaseTotal += PL->BerechneKosten(Minutes, UnitUser, Internal, Partial, gpmUser, Internal, UnitUser, 100,
                                              Parent, rmmOff);
        R.PurchaseMinutes += Minutes;
        // Projects kept for the internal calculation only cost; they bill nothing.
        if (D->FieldByName(QStringLiteral("accountmode"))->AsInteger() != klamInternalAndExternal)
            continue;
        R.SaleTotal += PL->BerechneKosten(
            Minutes, D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger(),
            D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency(), Partial,
            TKLGetPriceFromMode(D->FieldByName(QStringLiteral("GetPriceFrom"))->AsInteger()), PriceUser, UnitUser, 100,
            Parent, rmmOff);
        // Reached only for externally billed projects. With 60 minutes on such a project and 30 on
        // an internal one, SaleMinutes ends at 60 and PurchaseMinutes at 90.
        R.SaleMinutes += Minutes;
    }
    return R;
}

// The prices of the live stamps linked to the item.
TDateRangePrices PricesOfLinkedStamps(const QString& ProjectItem_nr)
{
    // Period, user and state are not tested again: BindDateRangeStamps has already settled which
    // stamps carry the link, and the link alone selects them here.
    return PricesOfStamps(QStringLiteral("times.storniert is null and times.projectitem_nr = ? and times.project_nr in "
                                         "(select pr.project_nr from projects pr where pr.storniert is null and "
                                         "pr.accountmode <> 0)"),
                          {ProjectItem_nr});
}

// Thrown inside the save when the linked stamps no longer give the figures shown.
struct EStampsChanged {};

} // namespace

bool CalcDateRangePrices(const TDateRangeStamps& S, TDateRangePrices& R)
{
    // Cleared first, so a failed query leaves zeros and not the figures of an earlier call.
    R = TDateRangePrices();
    try {
        QVariantList Params;
        const QString C = DateRangeStampsCondition(S, Params);
        R = PricesOfStamps(C, Params);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// With only an end date the leading blank is trimmed off, giving "- 31.03.2026 | Caption"; with
// only a start date the result is "01.03.2026 | Caption".
QString DateRangeItemName(TDateTime From, TDateTime Till, const QString& ProjectCaption)
{
    QString N;
    if (From > 0)
        N = DateToStr(From);
    if (Till > 0)
        N += QStringLiteral(" - ") + DateToStr(Till);
    if (From > 0 || Till > 0)
        N += QStringLiteral(" | ");
    return (N + ProjectCaption).trimmed();
}

void BindDateRangeStamps(const QString& ProjectItem_nr, const TDateRangeStamps& S, bool MarkAccounted)
{
    // The copy sets OwnItem_nr to the item being bound whatever the caller passed, so that stamps
    // it already holds count as covered.
    TDateRangeStamps Own = S;
    Own.OwnItem_nr = ProjectItem_nr;
    QVariantList Params;
    const QString Covered = DateRangeStampsCondition(Own, Params);
    // Stamps this item held that fall outside its period now are free again.
    QVariantList ReleaseParams{ProjectItem_nr};
    // The item's key comes first because its mark precedes the condition's marks in the statement.
    // The same condition text and values serve the linking update below.
    ReleaseParams += Params;
    Run(QStringLiteral("update times set projectitem_nr = null, LastChange = :utcnow where projectitem_nr = ? "
                       "and storniert is null and times_nr not in (select times_nr from (select times.times_nr from "
                       "times where ") + Covered + QStringLiteral(") covered)"),
        ReleaseParams);
    QString SQL = QStringLiteral("update times set projectitem_nr = ?, LastChange = :utcnow ");
    // Without MarkAccounted the state of the linked stamps stays as it was.
    if (MarkAccounted)
        SQL += QStringLiteral(",state = %1 ").arg(int(kltssIsAccounted));
    // MariaDB refuses a subquery on the table being updated; the covered keys
    // go through a derived table, which it materialises first.
    SQL += QStringLiteral("where times_nr in (select times_nr from (select times.times_nr from times where ") + Covered
        + QStringLiteral(") covered)");
    Run(SQL, QVariantList{ProjectItem_nr} + Params);
}

bool SaveProjectItem(TProjectItemRow& Row, bool IsNew, const TDateRangeStamps* Stamps, bool MarkAccounted,
                     const TDateRangePrices* Shown, bool* StampsChanged)
{
    if (StampsChanged)
        *StampsChanged = false;
    // All changes go to a copy, so after a failure Row still holds what the caller passed in.
    TProjectItemRow Stored = Row;
    try {
        engine::Transaction Tr;
        if (Stamps) {
            // The stamps first: the row takes the figures of exactly the
            // stamps now linked to it.
            BindDateRangeStamps(Stored.projectitem_nr, *Stamps, MarkAccounted);
            const TDateRangePrices P = PricesOfLinkedStamps(Stored.projectitem_nr);
            // Compares the sale minutes exactly and the purchase total to the cent, so 123.4567
            // and 123.4600 count as equal. The sale total is not part of the test. Throwing here
            // skips the row and the commit, so the new links are not kept either.
            if (Shown && (P.SaleMinutes != Shown->SaleMinutes
                          || RoundCurrency(P.PurchaseTotal, 2) != RoundCurrency(Shown->PurchaseTotal, 2)))
                throw EStampsChanged();
            // With Shown, the figures already in the row are stored unchanged, including a sale
            // price that differs from the calculated one.
            if (!Shown) {
                Stored.daterange_minutesneeded = P.SaleMinutes;
                Stored.price_payable = P.PurchaseTotal;
                Stored.price_accountable = P.SaleTotal;
            }
        }
        WriteProjectItem(Stored, IsNew);
        Tr.Commit();
    } catch (const EStampsChanged&) {
        // EStampsChanged does not derive from std::exception, so it needs its own handler; this is
        // the one failure that sets the flag, which lets the caller tell it from a database error.
        if (StampsChanged)
            *StampsChanged = true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Handed back only after the commit, so Row never shows figures that were not stored.
    Row = Stored;
    return true;
}

} // namespace kl
