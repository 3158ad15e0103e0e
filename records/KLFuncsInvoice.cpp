/*
 * Loads, edits and saves an invoice with its items, and holds the money rules that both the sums
 * and the stored amounts use. Open or New fills Header and Items; edits then change only memory
 * until Save writes header and items in one transaction. Time stamps and item rows that are
 * written ahead of Save are journalled in FStamps and FRows, so that Discard can put the database
 * back. FStoredKeys tells Save which items already have a row and need an update instead of an
 * insert. A successful Save, like Open and New, empties the journal, after which there is nothing
 * left to discard.
 */
#include "records/KLFuncsInvoice.h"

#include "projects/KLProjectItems.h" // the money limit

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <cmath>

namespace kl {

const QString TimestampCatalogItem_Nr = QStringLiteral("{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}");
const QString HoursItemUnit_Nr = QStringLiteral("{194A12FC-A93C-4F52-B550-D778ED9C02C8}");

namespace {

const QString sDuplicateNumber =
    QStringLiteral("Die Rechnungsnummer \"%1\" wurde bereits vergeben. Bitte wählen Sie eine andere.");
const QString sDuplicateNumberTitle = QStringLiteral("Rechnungsnummer bereits vergeben");

// Value (in hundredths, possibly fractional) rounded half away from zero.
// The binary noise of a product such as 10.05 × 0.1 is cut off first, so
// that an exact half rounds as a half.
Currency CentsToCurrency(long double Cents)
{
    // Six decimals of a cent are kept. 0.05 × 0.7 comes out a hair below 3.5 cents, as 0.7 has no
    // exact binary form; cleaned to 3.5 it rounds to 4 cents, where it would otherwise fall to 3.
    const long double Clean = std::round(Cents * 1e6L) / 1e6L;
    // The raw value counts ten-thousandths, so a whole cent is 100 raw units: 101 cents become raw
    // 10100, which is 1.01.
    return Currency::FromRaw(qint64(std::llround(Clean)) * 100);
}

// A date of 0 stands for "no date" in memory and is written as null; Open and ReadItemRow turn
// null back into 0.
QVariant InvoiceDateOrNull(TDateTime D) { return D == 0 ? QVariant() : VarFromDateTime(D); }

QVariant TextOrNull(const QString& S) { return S.isEmpty() ? QVariant() : QVariant(S); }

// Keys go into FStoredKeys, FStamps and FRows in upper case, because those lookups are
// case-sensitive while the spelling of a GUID may differ.
QString Upper(const QString& S) { return S.toUpper(); }

// The order here must match the values built by ItemValues. SaveItems also splits this text at ",
// " to build its update, so the separator must stay exactly that.
const QString ItemColumns = QStringLiteral(
    "invoice_nr, itemtext, comment, itemdate, orderpos, price, total, vat, quantity, vatpercentage, itemunit_nr, "
    "projectitem_nr, catalogitem_nr, daterange_from, daterange_till, daterange_minutesneeded, lastchange");

} // namespace

// ------------------------------------------------------------------ money rules

Currency InvoiceItemTotal(Currency Price, double Quantity)
{
    // Raw / 100 gives cents. Price 10.05 (raw 100500) × 0.1 is 100.5 cents, rounded to 101, hence
    // 1.01.
    return CentsToCurrency((long double)Price.Raw() * (long double)Quantity / 100.0L);
}

Currency InvoiceItemVAT(Currency Total, double Rate, bool HasVAT)
{
    if (!HasVAT)
        return Currency();
    return CentsToCurrency((long double)Total.Raw() * (long double)Rate / 10000.0L);
}

Currency InvoiceGrandTotal(Currency Net, Currency VAT)
{
    return RoundCurrency(Net + VAT, 2);
}

// The first word that reads as a number decides, and later ones are not looked at. "14 Tage netto"
// gives 14; "2,5 % 10 Tage" gives 0, since 2.5 is a number but not a whole one. Results are held
// within 0 to 365, and text without a number gives 0.
int PaymentTermsDays(const QString& Terms)
{
    for (QString Part : Terms.split(u' ', Qt::SkipEmptyParts)) {
        bool IsNumber = false;
        // The replacement changes Part itself, so a decimal comma counts as a number here and the
        // toInt below sees the point.
        Part.replace(u',', u'.').toDouble(&IsNumber);
        if (!IsNumber)
            continue;
        bool IsInt = false;
        const int Days = Part.toInt(&IsInt);
        return IsInt ? qBound(0, Days, 365) : 0;
    }
    return 0;
}

// A carriage return becomes the two characters backslash and r in the node text, while line feeds
// stay as they are. NodeTextToItem turns them back before the text is stored.
QString ItemTextToNode(const QString& Text)
{
    QString S = Text;
    S.replace(u'\r', QStringLiteral("\\r"));
    return S;
}

QString NodeTextToItem(const QString& Text)
{
    QString S = Text;
    S.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    return S;
}

// Either mark is enough: the catalogue entry or the hours unit. SaveItems relies on this to decide
// whether a deleted item's time stamps are released.
bool IsTimestampItem(const TInvoiceItemRec& Item)
{
    return Item.catalogitem_nr.compare(TimestampCatalogItem_Nr, Qt::CaseInsensitive) == 0
        || Item.itemunit_nr.compare(HoursItemUnit_Nr, Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------- invoice

TKLInvoice::TKLInvoice(TADOConnection* Connection) : FConnection(Connection) {}

// Looked up at each call, so an invoice made without its own connection follows whatever
// MainConnection is at that moment.
TADOConnection* TKLInvoice::Conn() const
{
    return FConnection ? FConnection : MainConnection;
}

// Returns false before anything is changed when the invoice is not found, so the object keeps its
// former content. On success it replaces header and items and drops the journal; call Discard
// first if stamps or rows written ahead should be undone.
bool TKLInvoice::Open(const QString& Invoice_nr)
{
    const auto DS = OpenSQL(QStringLiteral("select * from invoices where invoice_nr = ? "), true, Conn(), {Invoice_nr});
    if (!DS->Active() || DS->Eof())
        return false;
    auto Str = [&](const char* F) { return DS->FieldByName(QString::fromLatin1(F))->AsString(); };
    auto Dt = [&](const char* F) {
        const TField* Fld = DS->FieldByName(QString::fromLatin1(F));
        return Fld->IsNull() ? TDateTime(0) : Fld->AsDateTime();
    };
    Header = TKLInvoiceHeader();
    Header.invoice_nr = Str("invoice_nr");
    Header.client_nr = Str("client_nr");
    Header.project_nr = Str("project_nr");
    // The numbered GUIDs 0 and 1 both mean "no project" and become an empty key in memory;
    // SaveHeader writes an empty key back as number 0.
    if (Header.project_nr == NumberedGUID(0) || Header.project_nr == NumberedGUID(1))
        Header.project_nr.clear();
    Header.contact_nr = Str("contact_nr");
    Header.invoicenumber = Str("invoicenumber");
    Header.invoicename = Str("invoicename");
    Header.paymentterms = Str("paymentterms");
    Header.templatename = Str("templatename");
    Header.invoicecomment = Str("invoicecomment");
    Header.creator_nr = Str("creator_nr");
    Header.invoicedate = Dt("invoicedate");
    Header.date_due = Dt("date_due");
    Header.date_printed = Dt("date_printed");
    Header.date_payed = Dt("date_payed");
    Header.hasvat = DS->FieldByName(QStringLiteral("hasvat"))->AsInteger() != 0;
    FIsNew = false;
    ProposedNumber.clear();

    Items.clear();
    const auto Rows = OpenSQL(QStringLiteral("SELECT ii.*, iu.shortcut FROM invoiceitems ii "
                                             "LEFT JOIN itemunits iu ON ii.itemunit_nr = iu.itemunit_nr "
                                             "WHERE ii.storniert is null and ii.invoice_nr = ? ORDER BY ii.orderpos"),
                              true, Conn(), {Header.invoice_nr});
    // The column need not exist in the database. The flag decides whether ItemValues and SaveItems
    // include it, and both must follow the same flag or the values no longer fit the placeholders.
    FHasHideHours = Rows->FindField(QStringLiteral("daterange_hidehours")) != nullptr;
    for (; !Rows->Eof(); Rows->Next()) {
        TInvoiceItemRec Item;
        ReadItemRow(Item, *Rows);
        Items.push_back(Item);
    }
    // The live rows are exactly the items just read.
    FStoredKeys.clear();
    for (const TInvoiceItemRec& I : Items)
        FStoredKeys.insert(Upper(I.invoiceitem_nr));
    FStamps.clear();
    FRows.clear();
    Modified = false;
    return true;
}

// Nothing is written yet: the key is made here so that items can refer to the invoice before its
// first save. FStoredKeys stays empty, hence items added afterwards are inserted.
void TKLInvoice::New(const QString& Client_nr, const QString& Project_nr, const QString& Contact_nr)
{
    Header = TKLInvoiceHeader();
    Header.invoice_nr = NewGUIDString();
    Header.client_nr = Client_nr;
    Header.project_nr = (Project_nr == NumberedGUID(0) || Project_nr == NumberedGUID(1)) ? QString() : Project_nr;
    Header.contact_nr = Contact_nr;
    Header.creator_nr = CurrentUserNr;
    Header.invoicedate = Date();
    Header.date_due = Date();
    // Only a proposal. Save compares it with the header: if the user left it alone, the number is
    // taken afresh inside the transaction, as another user may have used it by then.
    ProposedNumber = GetNextInvoiceNumber(SysConfiguration.invoice_prefix, SysConfiguration.invoice_leading_zeros);
    Header.invoicenumber = ProposedNumber;
    Header.hasvat = OpenSQLFieldValue(QStringLiteral("select hasvat from clients where client_nr = ? "),
                                      QStringLiteral("hasvat"), 1, false, Conn(), {Client_nr})
                        .toInt()
        != 0;
    Header.templatename = SysConfiguration.invoice_template;
    Items.clear();
    FStoredKeys.clear();
    FStamps.clear();
    FRows.clear();
    FIsNew = true;
    FHasHideHours = TableHasField(QStringLiteral("invoiceitems"), QStringLiteral("daterange_hidehours"));
    Modified = true;
}

// Fields are sought by name, and a missing column gives empty text, zero or no date instead of
// failing. The amounts are taken as stored; NetSum and VATSum do not use them but calculate from
// price and quantity. ItemColumns has no daterange_project_nr, so an update by SaveItems leaves
// that column as it is.
void TKLInvoice::ReadItemRow(TInvoiceItemRec& Item, TDataSet& DS) const
{
    auto F = [&](const char* Name) { return DS.FindField(QString::fromLatin1(Name)); };
    auto Str = [&](const char* Name) { const TField* Fld = F(Name); return Fld ? Fld->AsString() : QString(); };
    auto Dt = [&](const char* Name) {
        const TField* Fld = F(Name);
        return !Fld || Fld->IsNull() ? TDateTime(0) : Fld->AsDateTime();
    };
    auto Money = [&](const char* Name) {
        const TField* Fld = F(Name);
        return !Fld || Fld->IsNull() ? Currency() : Fld->AsCurrency();
    };
    Item.Nodetype = ntInvoiceItem;
    Item.nodedeleted = false;
    Item.invoiceitem_nr = Str("invoiceitem_nr");
    Item.invoice_nr = Str("invoice_nr");
    Item.nodetext = ItemTextToNode(Str("itemtext"));
    Item.nodecomment = Str("comment");
    Item.itemdate = Dt("itemdate");
    Item.orderpos = F("orderpos") ? F("orderpos")->AsInteger() : 0;
    Item.price = Money("price");
    Item.total = RoundCurrency(Money("total"), 2);
    Item.vat = RoundCurrency(Money("vat"), 2);
    Item.quantity = F("quantity") && !F("quantity")->IsNull() ? F("quantity")->AsFloat() : 0;
    Item.vatpercentage = F("vatpercentage") && !F("vatpercentage")->IsNull() ? F("vatpercentage")->AsFloat() : 0;
    // A stored rate of -1 means "use the default" and is replaced by the configured rate. From
    // then on the item carries the actual rate, which the next save writes.
    if (Item.vatpercentage == -1)
        Item.vatpercentage = SysConfiguration.invoice_default_vat.ToDouble();
    Item.unitname = Str("shortcut");
    Item.itemunit_nr = Str("itemunit_nr");
    Item.projectitem_nr = Str("projectitem_nr");
    Item.catalogitem_nr = Str("catalogitem_nr");
    Item.daterange_project_nr = Str("daterange_project_nr");
    Item.daterange_minutesneeded = F("daterange_minutesneeded") ? F("daterange_minutesneeded")->AsInteger() : 0;
    Item.daterange_from = Dt("daterange_from");
    Item.daterange_till = Dt("daterange_till");
    Item.daterange_hidehours = F("daterange_hidehours") && F("daterange_hidehours")->AsInteger() != 0;
}

// ------------------------------------------------------------------------ items

TInvoiceItemRec& TKLInvoice::AddItem(const QString& Key, const QString& Text, TDateTime ItemDate, Currency Price,
                                     double Quantity, double VATPercentage)
{
    TInvoiceItemRec Item;
    Item.Nodetype = ntInvoiceItem;
    Item.invoice_nr = Header.invoice_nr;
    Item.invoiceitem_nr = Key.isEmpty() ? NewGUIDString() : Key;
    Item.orderpos = CountLiveItems() + 1;
    Item.nodetext = Text;
    Item.price = Price;
    Item.quantity = Quantity;
    Item.itemdate = ItemDate == 0 ? Date() : ItemDate;
    // A rate of 0 is kept as a real rate; -1 or less picks the configured default.
    Item.vatpercentage = VATPercentage > -1 ? VATPercentage : SysConfiguration.invoice_default_vat.ToDouble();
    Item.itemunit_nr = NumberedGUID(1);
    Compute(Item);
    Items.push_back(Item);
    Modified = true;
    return Items.back();
}

// Fetches a live row from the database into the entry at Index, or appends it when Index is
// outside the list. An entry that is replaced keeps its position in the invoice, whatever orderpos
// the row holds. Returns false, with nothing changed, for an empty key or when no live row is
// found.
bool TKLInvoice::LoadItem(const QString& InvoiceItem_nr, int Index)
{
    if (InvoiceItem_nr.isEmpty())
        return false;
    const auto DS = OpenSQL(QStringLiteral("SELECT ii.*, iu.shortcut FROM invoiceitems ii "
                                           "LEFT JOIN itemunits iu ON ii.itemunit_nr = iu.itemunit_nr "
                                           "WHERE ii.storniert is null and ii.invoiceitem_nr = ?"),
                            true, Conn(), {InvoiceItem_nr});
    if (!DS->Active() || DS->Eof())
        return false;
    // Written by another window (the date-range dialog): the save updates it.
    FStoredKeys.insert(Upper(InvoiceItem_nr));
    if (Index >= 0 && Index < int(Items.size())) {
        // ReadItemRow overwrites orderpos, so the current position is saved first and put back
        // afterwards.
        const int Pos = Items[size_t(Index)].orderpos;
        ReadItemRow(Items[size_t(Index)], *DS);
        Items[size_t(Index)].orderpos = Pos;
    } else {
        TInvoiceItemRec Item;
        ReadItemRow(Item, *DS);
        Item.orderpos = CountLiveItems() + 1;
        Items.push_back(Item);
    }
    Modified = true;
    return true;
}

// Live items get 1 to n in list order, and deleted ones keep their old number without using one
// up: with B deleted from A, B, C, the positions become A 1 and C 2.
int TKLInvoice::Renumber()
{
    int N = 0;
    for (TInvoiceItemRec& I : Items)
        if (!I.nodedeleted)
            I.orderpos = ++N;
    return N;
}

int TKLInvoice::CountLiveItems() const
{
    return int(std::count_if(Items.begin(), Items.end(), [](const TInvoiceItemRec& I) { return !I.nodedeleted; }));
}

// Items marked as deleted count here too, until Save removes them from the list.
bool TKLInvoice::HasTimestampItems() const
{
    return std::any_of(Items.begin(), Items.end(), [](const TInvoiceItemRec& I) { return IsTimestampItem(I); });
}

int TKLInvoice::IndexOf(const QString& InvoiceItem_nr) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].invoiceitem_nr.compare(InvoiceItem_nr, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// To is the index the item has afterwards. Moving 0 to 2 in A, B, C removes A and inserts it at 2
// of the remaining B, C, which gives B, C, A. Equal or invalid indexes do nothing and leave
// Modified alone.
void TKLInvoice::MoveItem(int From, int To)
{
    if (From < 0 || To < 0 || From >= int(Items.size()) || To >= int(Items.size()) || From == To)
        return;
    // A copy, not a reference: the erase below shifts the following items into this place.
    const TInvoiceItemRec Item = Items[size_t(From)];
    Items.erase(Items.begin() + From);
    Items.insert(Items.begin() + To, Item);
    Renumber();
    Modified = true;
}

// The entry stays in the list, so other indexes remain valid and SaveItems can still cancel its
// row; Save drops it after the commit. The sums and the numbering skip it at once.
void TKLInvoice::MarkDeleted(int Index)
{
    if (Index < 0 || Index >= int(Items.size()))
        return;
    Items[size_t(Index)].nodedeleted = true;
    Renumber();
    Modified = true;
}

// The rate that goes into the database: 0 for an invoice without VAT. The item in memory keeps its
// own rate, so switching VAT back on before the invoice is read again restores it.
double TKLInvoice::EffectiveRate(const TInvoiceItemRec& Item) const
{
    return Header.hasvat ? Item.vatpercentage : 0.0;
}

void TKLInvoice::Compute(TInvoiceItemRec& Item) const
{
    Item.total = InvoiceItemTotal(Item.price, Item.quantity);
    Item.vat = InvoiceItemVAT(Item.total, Item.vatpercentage, Header.hasvat);
}

// Each item is rounded to cents before it is added, so the sum agrees with the printed lines.
// Three items of 0.335 count 0.34 each and give 1.02, whereas the unrounded sum of 1.005 would
// give 1.01.
Currency TKLInvoice::NetSum() const
{
    Currency Sum;
    for (const TInvoiceItemRec& I : Items)
        if (!I.nodedeleted)
            Sum += InvoiceItemTotal(I.price, I.quantity);
    return Sum;
}

// VAT is rounded per item as well. Three totals of 0.10 at 5 % give 0.5 cents each, rounded to
// 0.01, so 0.03 altogether, not the 0.02 that 5 % of 0.30 would give.
Currency TKLInvoice::VATSum() const
{
    Currency Sum;
    for (const TInvoiceItemRec& I : Items)
        if (!I.nodedeleted)
            Sum += InvoiceItemVAT(InvoiceItemTotal(I.price, I.quantity), I.vatpercentage, Header.hasvat);
    return Sum;
}

// With lets a caller judge an edited item before it is accepted: it is counted in place of the
// entry Replace points to. Replace is compared by address, so it must point into Items; otherwise
// With is not counted at all. Without arguments the list is judged as it stands, which is what
// Save does.
bool TKLInvoice::AmountsInRange(const TInvoiceItemRec* Replace, const TInvoiceItemRec* With) const
{
    // In long double, so that no product overflows before it is judged.
    long double Net = 0, VAT = 0;
    for (const TInvoiceItemRec& Stored : Items) {
        const TInvoiceItemRec& I = &Stored == Replace && With ? *With : Stored;
        if (I.nodedeleted)
            continue;
        if (!MoneyProductInRange(I.price, I.quantity))
            return false;
        const long double Total = (long double)I.price.Raw() / Currency::Scale * (long double)I.quantity;
        const long double ItemVAT = Header.hasvat ? Total * (long double)I.vatpercentage / 100.0L : 0.0L;
        if (!MoneyInRange(ItemVAT))
            return false;
        Net += Total;
        VAT += ItemVAT;
    }
    // Net and VAT are also judged together, because InvoiceGrandTotal adds them and the sum can
    // leave the range when neither part does.
    return MoneyInRange(Net) && MoneyInRange(VAT) && MoneyInRange(Net + VAT);
}

// An existing subject is never replaced. Otherwise the first live item's text is used, without its
// carriage return marks; SaveHeader later cuts it to 80 characters.
void TKLInvoice::FillSubjectFromFirstItem()
{
    if (!Header.invoicename.trimmed().isEmpty())
        return;
    for (const TInvoiceItemRec& I : Items)
        if (!I.nodedeleted) {
            Header.invoicename = QString(I.nodetext).remove(QStringLiteral("\\r"));
            return;
        }
}

// ---------------------------------------------------------------- journalled writes

void TKLInvoice::JournalItemRow(const QString& InvoiceItem_nr)
{
    const QString Key = Upper(InvoiceItem_nr);
    if (Key.isEmpty() || FRows.contains(Key))
        return;
    QVariantMap Row;
    const auto DS = OpenSQL(QStringLiteral("select * from invoiceitems where invoiceitem_nr = ?"), true, Conn(),
                            {InvoiceItem_nr});
    if (DS->Active() && !DS->Eof())
        for (int i = 0; i < DS->FieldCount(); ++i)
            Row.insert(DS->Fields(i)->FieldName(), DS->Fields(i)->Value());
    FRows.insert(Key, Row);
}

// Binds the stamps to the item in one transaction and returns how many rows were changed, or -1
// after an error it has shown. With AllFree given it is all or nothing: one stamp that is not free
// rolls everything back, sets AllFree to false and returns 0. Without it such stamps are passed
// over. AllFree can still be true when -1 is returned, so test the result first.
int TKLInvoice::BindStamps(const QStringList& Times_nr, const QString& InvoiceItem_nr, int NewState, bool* AllFree)
{
    TADOConnection* C = Conn();
    int Bound = 0;
    bool Began = false;
    if (AllFree)
        *AllFree = true;
    try {
        C->BeginTrans();
        Began = true;
        // Free: not bound, bound to this item, or to an item that is no longer live.
        const QString Free = QStringLiteral(
            " and storniert is null and (invoiceitem_nr is null or invoiceitem_nr = ? or invoiceitem_nr not in "
            "(select invoiceitem_nr from invoiceitems where storniert is null and invoiceitem_nr is not null))");
        QMap<QString, TStampState> Former;
        for (const QString& Key : Times_nr) {
            // The subquery inside Free leaves out null keys, because in SQL a "not in" against a
            // list containing null is never true, and no stamp of a cancelled item would count as
            // free.
            const auto DS = OpenSQL(QStringLiteral("select invoiceitem_nr, state from times where times_nr = ?") + Free,
                                    false, C, {Key, InvoiceItem_nr});
            if (!DS->Active())
                throw EDatabaseError(QStringLiteral("Zeitstempel konnten nicht gelesen werden."));
            if (DS->Eof()) {
                if (!AllFree)
                    continue;
                *AllFree = false;
                // Cleared before the rollback, so that an exception from it does not lead the
                // handler to roll back a second time.
                Began = false;
                C->RollbackTrans();
                return 0;
            }
            Former.insert(Upper(Key), {DS->Fields(0)->Value(), DS->Fields(1)->AsInteger()});
            // A negative NewState leaves the state column untouched.
            const QString Set = NewState >= 0 ? QStringLiteral(", state = %1").arg(NewState) : QString();
            // The update repeats the condition of the select, so a stamp that was bound to another
            // live item in between is not overwritten and is not counted.
            Bound += C->Execute(QStringLiteral("update times set invoiceitem_nr = ?, lastchange = ?") + Set
                                    + QStringLiteral(" where times_nr = ?") + Free,
                                {InvoiceItem_nr, VarFromDateTime(NowUTC()), Key, InvoiceItem_nr});
        }
        Began = false;
        C->CommitTrans();
        // The journal is filled only after the commit, so a rolled back attempt leaves no trace in
        // it. A stamp already recorded keeps its first entry, as Discard has to return to the
        // state before the first binding.
        for (auto It = Former.begin(); It != Former.end(); ++It)
            if (!FStamps.contains(It.key()))
                FStamps.insert(It.key(), It.value());
        return Bound;
    } catch (const Exception& E) {
        if (Began)
            C->RollbackTrans();
        ShowErrorDialog(E.Message(), QStringLiteral("Zeitstempel verknüpfen"));
        return -1;
    }
}

// Passes no AllFree, so stamps bound to another live item are skipped, and -1 as the state, so
// their state stays as it is. Returns what BindStamps returns.
int TKLInvoice::BindProjectItemStamps(const QString& ProjectItem_nr, const QString& InvoiceItem_nr)
{
    QStringList Keys;
    const auto DS = OpenSQL(QStringLiteral("select times_nr from times where projectitem_nr = ? and storniert is null"),
                            true, Conn(), {ProjectItem_nr});
    for (; !DS->Eof(); DS->Next())
        Keys << DS->Fields(0)->AsString();
    return BindStamps(Keys, InvoiceItem_nr, -1);
}

// ------------------------------------------------------------------------- save

QVariantList TKLInvoice::ItemValues(const TInvoiceItemRec& Item) const
{
    const Currency Total = InvoiceItemTotal(Item.price, Item.quantity);
    QVariantList V{Header.invoice_nr,
                   TextOrNull(NodeTextToItem(Item.nodetext).left(200)),
                   TextOrNull(NodeTextToItem(Item.nodecomment)),
                   InvoiceDateOrNull(Item.itemdate),
                   Item.orderpos,
                   QVariant::fromValue(Item.price),
                   QVariant::fromValue(Total),
                   QVariant::fromValue(InvoiceItemVAT(Total, Item.vatpercentage, Header.hasvat)),
                   Item.quantity,
                   EffectiveRate(Item),
                   Item.itemunit_nr.isEmpty() ? NumberedGUID(1) : Item.itemunit_nr,
                   Item.projectitem_nr.isEmpty() ? NumberedGUID(0) : Item.projectitem_nr,
                   Item.catalogitem_nr.isEmpty() ? NumberedGUID(1) : Item.catalogitem_nr,
                   InvoiceDateOrNull(Item.daterange_from),
                   InvoiceDateOrNull(Item.daterange_till),
                   Item.daterange_minutesneeded,
                   VarFromDateTime(NowUTC())};
    if (FHasHideHours)
        V << (Item.daterange_hidehours ? 1 : 0);
    return V;
}

void TKLInvoice::SaveHeader()
{
    TADOConnection* C = Conn();
    // invoice_nr must stay last: it is the final column of the insert and the parameter of the
    // where clause in the update. The insert adds two more values, creator and creation date,
    // which an update never touches.
    const QVariantList V{Header.client_nr,
                         Header.project_nr.isEmpty() ? NumberedGUID(0) : Header.project_nr,
                         Header.contact_nr,
                         Header.invoicenumber,
                         TextOrNull(Header.invoicename.left(80)),
                         InvoiceDateOrNull(Header.invoicedate),
                         InvoiceDateOrNull(Header.date_due),
                         InvoiceDateOrNull(Header.date_printed),
                         InvoiceDateOrNull(Header.date_payed),
                         Header.hasvat ? 1 : 0,
                         TextOrNull(Header.paymentterms.left(50)),
                         TextOrNull(Header.templatename.left(50)),
                         TextOrNull(Header.invoicecomment),
                         QVariant::fromValue(RoundCurrency(NetSum(), 2)),
                         QVariant::fromValue(RoundCurrency(VATSum(), 2)),
                         VarFromDateTime(NowUTC()),
                         Header.invoice_nr};
    const QString Cols = QStringLiteral(
        "client_nr, project_nr, contact_nr, invoicenumber, invoicename, invoicedate, date_due, date_printed, "
        "date_payed, hasvat, paymentterms, templatename, invoicecomment, total, vat, lastchange, invoice_nr");
    if (FIsNew) {
        QVariantList Ins = V;
        Ins << Header.creator_nr << VarFromDateTime(Date());
        C->Execute(QStringLiteral("insert into invoices (") + Cols
                       + QStringLiteral(", creator_nr, date_created) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   Ins);
        return;
    }
    // The update matches only a live invoice. Any count other than 1 raises an exception, so that
    // Save rolls back instead of writing items to an invoice that has been cancelled.
    if (C->Execute(QStringLiteral("update invoices set client_nr = ?, project_nr = ?, contact_nr = ?, invoicenumber = ?, "
                                  "invoicename = ?, invoicedate = ?, date_due = ?, date_printed = ?, date_payed = ?, "
                                  "hasvat = ?, paymentterms = ?, templatename = ?, invoicecomment = ?, total = ?, vat = ?, "
                                  "lastchange = ? where invoice_nr = ? and storniert is null"),
                   V)
        != 1)
        throw EDatabaseError(QStringLiteral("Die Rechnung wurde inzwischen gelöscht."));
}

// Needs the open transaction of Save. Items marked as deleted are cancelled by setting storniert,
// not removed; the others are updated or inserted depending on FStoredKeys. The keys of cancelled
// items are added to Released.
void TKLInvoice::SaveItems(QStringList& Released)
{
    TADOConnection* C = Conn();
    const QString HideCol = FHasHideHours ? QStringLiteral(", daterange_hidehours") : QString();
    // 17 placeholders for ItemColumns, one more with the optional column, then three for key,
    // creation date and creator. A new column needs a change here, in ItemColumns and in
    // ItemValues.
    const QString InsertSQL = QStringLiteral("insert into invoiceitems (") + ItemColumns + HideCol
        + QStringLiteral(", invoiceitem_nr, date_created, creator_nr) values (")
        + QStringLiteral("?,").repeated(17 + (FHasHideHours ? 1 : 0)) + QStringLiteral("?,?,?)");
    QString UpdateSQL = QStringLiteral("update invoiceitems set ");
    const QStringList Names = (ItemColumns + HideCol).split(QStringLiteral(", "));
    for (int i = 0; i < Names.size(); ++i)
        UpdateSQL += (i ? QStringLiteral(", ") : QString()) + Names[i] + QStringLiteral(" = ?");
    UpdateSQL += QStringLiteral(" where invoiceitem_nr = ? and storniert is null");

    for (const TInvoiceItemRec& Item : Items) {
        const bool Stored = FStoredKeys.contains(Upper(Item.invoiceitem_nr));
        if (Item.nodedeleted) {
            // Added and deleted again before any save: there is no row to cancel.
            if (!Stored)
                continue;
            C->Execute(QStringLiteral("update invoiceitems set storniert = ?, lastchange = ? where invoiceitem_nr = ? "
                                      "and storniert is null"),
                       {VarFromDateTime(Now()), VarFromDateTime(NowUTC()), Item.invoiceitem_nr});
            // Other items keep the link from their stamps, but BindStamps treats a stamp on a
            // cancelled item as free.
            if (IsTimestampItem(Item))
                C->Execute(QStringLiteral("update times set invoiceitem_nr = null, lastchange = ? where invoiceitem_nr = ? "
                                          "and storniert is null"),
                           {VarFromDateTime(NowUTC()), Item.invoiceitem_nr});
            Released << Item.invoiceitem_nr;
            continue;
        }
        QVariantList V = ItemValues(Item);
        V << Item.invoiceitem_nr;
        if (Stored) {
            C->Execute(UpdateSQL, V);
        } else {
            V << VarFromDateTime(Date()) << CurrentUserNr;
            C->Execute(InsertSQL, V);
        }
    }
}

// Checks the number and the amounts before it opens the transaction, then writes number, header
// and items together. On failure the database is rolled back and the journal kept, so the user can
// correct and save again, or discard. The subject and positions filled in beforehand stay in
// memory even then.
TKLInvoice::TSaveResult TKLInvoice::Save()
{
    TADOConnection* C = Conn();
    Header.invoicenumber = Header.invoicenumber.trimmed();
    // True only for a new invoice whose proposed number was left as it is. A number typed by the
    // user, or that of an invoice saved before, is checked for duplicates instead.
    const bool TakeNumber = FIsNew && Header.invoicenumber == ProposedNumber;
    if (!TakeNumber && InvoiceNumberExists(Header.invoicenumber, Header.invoice_nr)) {
        ShowInfoOwner(nullptr, sDuplicateNumber.arg(Header.invoicenumber), sDuplicateNumberTitle, QString(), QString());
        return srDuplicateNumber;
    }
    // Must come before the sums are formed in SaveHeader, as those work in Currency and could
    // overflow.
    if (!AmountsInRange()) {
        ShowInfoOwner(nullptr, MoneyOutOfRangeText, QStringLiteral("Rechnung speichern"), QString(), QString());
        return srFailed;
    }
    FillSubjectFromFirstItem();
    Header.invoicename = Header.invoicename.trimmed();
    Renumber();
    const QString FormerNumber = Header.invoicenumber;
    QStringList Released;
    bool Began = false;
    bool NoNumber = false;
    try {
        C->BeginTrans();
        Began = true;
        if (TakeNumber) {
            const QString Taken = TakeNextInvoiceNumber(SysConfiguration.invoice_prefix,
                                                       SysConfiguration.invoice_leading_zeros, C);
            if (Taken.isEmpty()) {
                NoNumber = true;
                throw EDatabaseError(QString());
            }
            Header.invoicenumber = Taken;
        } else if (FIsNew) {
            // A new invoice with a number of the user's own moves the counter on as well.
            C->Execute(QStringLiteral("update system set invoice_next_number = invoice_next_number + 1"));
        }
        SaveHeader();
        SaveItems(Released);
        // Cleared before the commit, so a commit that fails is not followed by a rollback of a
        // transaction that may already have ended.
        Began = false;
        C->CommitTrans();
    } catch (const Exception& E) {
        if (Began) {
            try {
                // An error from the rollback is swallowed, so that the user sees the one that made
                // the save fail.
                C->RollbackTrans();
            } catch (const Exception&) {
            }
        }
        // Puts the proposed number back. Otherwise the next attempt would no longer equal
        // ProposedNumber and would treat the lost number as typed by the user.
        Header.invoicenumber = FormerNumber;
        if (NoNumber)  // shown by the numbering
            return srFailed;
        // The unique index refuses a number another user saved meanwhile.
        if (InvoiceNumberExists(Header.invoicenumber, Header.invoice_nr)) {
            ShowInfoOwner(nullptr, sDuplicateNumber.arg(Header.invoicenumber), sDuplicateNumberTitle, QString(),
                          QString());
            return srDuplicateNumber;
        }
        ShowErrorDialog(E.Message(), QStringLiteral("Rechnung speichern"));
        return srFailed;
    }
    FIsNew = false;
    ProposedNumber.clear();
    // Deleted entries are dropped only now, after the commit; a failed save still needs them to
    // cancel their rows next time.
    Items.erase(std::remove_if(Items.begin(), Items.end(), [](const TInvoiceItemRec& I) { return I.nodedeleted; }),
                Items.end());
    FStoredKeys.clear();
    for (TInvoiceItemRec& I : Items) {
        I.invoice_nr = Header.invoice_nr;
        Compute(I);
        FStoredKeys.insert(Upper(I.invoiceitem_nr));
    }
    // The bindings and rows written ahead now belong to the saved invoice, so a later Discard must
    // not undo them.
    FStamps.clear();
    FRows.clear();
    Modified = false;
    return srSaved;
}

// ---------------------------------------------------------------------- discard

bool TKLInvoice::Discard()
{
    if (!HasJournal())
        return true;
    TADOConnection* C = Conn();
    bool Began = false;
    try {
        C->BeginTrans();
        Began = true;
        for (auto It = FStamps.begin(); It != FStamps.end(); ++It)
            C->Execute(QStringLiteral("update times set invoiceitem_nr = ?, state = ?, lastchange = ? where times_nr = ?"),
                       {It->invoiceitem_nr, It->state, VarFromDateTime(NowUTC()), It.key()});
        for (auto It = FRows.begin(); It != FRows.end(); ++It) {
            // An empty map marks a row that did not exist when it was journalled. For an invoice
            // already saved it is cancelled like any deleted item.
            if (It->isEmpty()) {
                // Written for an invoice that was never saved: nothing refers to it.
                if (FIsNew)
                    C->Execute(QStringLiteral("delete from invoiceitems where invoiceitem_nr = ?"), {It.key()});
                else
                    C->Execute(QStringLiteral("update invoiceitems set storniert = ?, lastchange = ? where "
                                              "invoiceitem_nr = ? and storniert is null"),
                               {VarFromDateTime(Now()), VarFromDateTime(NowUTC()), It.key()});
                continue;
            }
            QString SQL = QStringLiteral("update invoiceitems set ");
            QVariantList V;
            bool First = true;
            // Writes back every recorded column but the key, lastchange included, so the row reads
            // as it did before the first change.
            for (auto Col = It->begin(); Col != It->end(); ++Col) {
                if (Col.key().compare(QStringLiteral("invoiceitem_nr"), Qt::CaseInsensitive) == 0)
                    continue;
                SQL += (First ? QString() : QStringLiteral(", ")) + Col.key() + QStringLiteral(" = ?");
                V << Col.value();
                First = false;
            }
            SQL += QStringLiteral(" where invoiceitem_nr = ?");
            V << It.key();
            C->Execute(SQL, V);
        }
        Began = false;
        C->CommitTrans();
    } catch (const Exception& E) {
        if (Began) {
            try {
                C->RollbackTrans();
            } catch (const Exception&) {
            }
        }
        ShowErrorDialog(E.Message(), QStringLiteral("Änderungen verwerfen"));
        return false;
    }
    // Only after the commit, since until then the entries are the sole record of the former
    // values.
    FStamps.clear();
    FRows.clear();
    return true;
}

} // namespace kl
