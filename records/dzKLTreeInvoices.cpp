/*
 * Shows invoices as a flat list with a sum row and carries out the commands on them, from creating
 * and marking as paid to exporting and printing. The client, the project and the filter fields
 * feed BuildSQL; Read runs that statement, stores one TInvoiceRec per node and keeps the statement
 * in SQL_data, without which printing and exporting refuse to start. Changing a filter field has
 * no effect on the list until Read runs again. Menu and tool bar entries carry a command number to
 * ExecutePopupmenuCommand, while CheckEnabled decides what is allowed, both for display and again
 * before the work.
 */
#include "records/dzKLTreeInvoices.h"

#include "records/FormInvoiceEdit.h"
#include "records/KLFuncsFRInvoice.h"
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/FormKLIcons.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/KLInputDateQuery.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QMenu>
#include <QToolBar>

namespace kl {

namespace {

// Keys passed to HasRight. CheckEnabled combines them per command, and the menus and DisplayStatus
// use them to decide what is visible.
const char* const InvoicesRightCreate = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
const char* const InvoicesRightEdit = "{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}";
const char* const InvoicesRightDelete = "{47E08F7B-3DEE-41B4-B275-705919828F34}";
const char* const InvoicesRightShow = "{E0D7D63F-7E23-4493-BA22-742B7A39F839}";
const char* const RightPrint = "{55E0DF89-BFBA-4A01-A50D-654E91D47892}";

bool InvoicesRight(const char* R) { return HasRight(QString::fromLatin1(R)); }

// The conversion to double is for display only; the sums in Read are added up as Currency.
QString InvoicesMoney(Currency V) { return Format(QStringLiteral("%.2m"), {V.ToDouble()}); }
// A date of 0 stands for "not set", which is what Read stores for a null field, so such a cell
// stays blank instead of showing the calendar's zero day.
QString DateText(TDateTime D) { return D == 0 ? QString() : DateToStr(D); }

// Which column shows which kind, in header order.
const TdzKLTreeInvoicesColumn ColumnKinds[] = {klicInvoicedate, klicInvoicenumber, klicClientname, klicInvoicename,
                                                klicTotal, klicVAT, klicPrintDate, klicDueDate, klicDatePayed};

} // namespace

// A virtual call inside a constructor does not reach an override in a derived class, so a subclass
// with a header of its own has to build it itself.
TdzKLTreeInvoices::TdzKLTreeInvoices(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    setRootIsDecorated(false);
    CreateHeader();
}

TdzKLTreeInvoices::~TdzKLTreeInvoices() = default;

// An unchanged value causes no database access. With FRereadOnMasterChanged off, the list keeps
// showing the old client's invoices until the caller runs Read. With it on, setting client and
// project one after the other reads twice.
void TdzKLTreeInvoices::SetMasterClient_Nr(const QString& Value)
{
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

void TdzKLTreeInvoices::SetMasterProject_Nr(const QString& Value)
{
    if (Value == FMasterProject_Nr)
        return;
    FMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

// Rebuilds the whole header, because visibility is worked out per column in CreateHeader. The rows
// are not read again; their records hold the values of hidden columns too.
void TdzKLTreeInvoices::SetColumnsAvailable(TdzKLTreeInvoicesColumns Value)
{
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

// The record hangs on the item of column 0, so an index from another column is first moved there.
// The result points into the node itself: it is nullptr when the node holds another type, and it
// must not be used after Read or ClearNodes has removed the node.
TInvoiceRec* TdzKLTreeInvoices::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TInvoiceRec>(&I->Data) : nullptr;
}

// The sum row is created without an invoice_nr and so has an empty key. Selection, counting and
// the commands rely on this to tell it from an invoice.
QString TdzKLTreeInvoices::NodeKey(const QModelIndex& Index) const
{
    const TInvoiceRec* R = Rec(Index);
    return R ? R->invoice_nr : QString();
}

// ------------------------------------------------------------------ header

void TdzKLTreeInvoices::CreateHeader()
{
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    struct C { const char* Caption; int Width, Min, Max; bool Right; };
    // The position in this table is the column number used throughout the class. ColumnKinds, the
    // expressions in GetSQLSortOrder, the cases in NodeText and NodeLess and the column numbers in
    // Print follow the same order, so a new or moved column has to be changed in each of them,
    // along with the loop bound of 9.
    const C Cols[] = {{"Rechnungsdatum", 120, 90, 140, false}, {"Rech.Nr.", 100, 40, 0, false},
                      {"Kunde", 150, 70, 0, false},             {"Betreff", 150, 70, 0, false},
                      {"Betrag", 100, 60, 0, true},             {"Mwst.", 100, 60, 0, true},
                      {"Gedruckt am", 90, 90, 0, false},        {"Fällig am", 90, 90, 0, false},
                      {"Bezahlt am", 90, 90, 0, false}};
    for (int i = 0; i < 9; ++i) {
        TdzKLTreeColumn Col{QString::fromUtf8(Cols[i].Caption), Cols[i].Width, Cols[i].Min, Cols[i].Max, true};
        Col.Alignment = Cols[i].Right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        AddColumn(Col);
        // FColumnsAvailable has one bit per column kind, not per position: for i = 4 the bit
        // tested is the one numbered klicTotal. Unavailable columns are still added and merely
        // hidden, which keeps the column numbers stable.
        Header()->SetColumnVisible(i, (FColumnsAvailable & (1u << ColumnKinds[i])) != 0);
    }
    CreatingHeader = false;
}

// ------------------------------------------------------------------ reading

QString TdzKLTreeInvoices::GetSQLSortOrder() const
{
    // The sort expression is picked from this fixed table by column number, so no caption or user
    // text gets into the ORDER BY.
    static const char* const Exprs[] = {"iv.invoicedate", "iv.invoicenumber", "c.clientname", "iv.invoicename",
                                        "iv.total", "iv.vat", "iv.date_printed", "iv.date_due", "iv.date_payed"};
    const int C = Header()->SortColumn();
    // With no sort column, or one outside 0 to 8, the list is ordered by invoice date.
    const int Column = C >= 0 && C < 9 ? C : 0;
    const QString Expr = QString::fromLatin1(Exprs[Column]);
    // The client's and the invoice's names.
    const QString E = Column == 2 || Column == 3 ? SQLNameOrder(Expr) : Expr;
    // Direction 1 means descending, as in NodeLess. Sorting by column 4 with direction 1 gives
    // "iv.total desc ".
    return E + (Header()->SortDirection() == 1 ? QStringLiteral(" desc ") : QStringLiteral(" asc "));
}

// Returns the statement with a question mark per bound value and fills Params in the same order.
// Read and Print both use it, so the printed list follows the same filters and sort order as the
// tree. Cancelled invoices, those with storniert set, are left out here.
QString TdzKLTreeInvoices::BuildSQL(QVariantList& Params) const
{
    QString SQL = QStringLiteral("SELECT iv.*, c.clientname FROM invoices iv, clients c WHERE iv.storniert is null and "
                                 "iv.client_nr = c.client_nr");
    // Appends a condition together with its values, which keeps the placeholders and Params in
    // step. With a client set and "12" as FilterText, Params ends up as the client key, the LIKE
    // pattern for 12, and 12 itself, matching the three question marks from left to right.
    auto Cond = [&](const QString& C, const QVariantList& P = {}) {
        SQL += QStringLiteral(" AND ") + C;
        Params << P;
    };
    if (!FMasterClient_Nr.isEmpty())
        Cond(QStringLiteral("iv.client_nr = ?"), {FMasterClient_Nr});
    if (!FMasterProject_Nr.isEmpty())
        Cond(QStringLiteral("iv.project_nr = ?"), {FMasterProject_Nr});
    // FilterText finds part of the name or the exact number. While it is set, FilterInvoicenumber
    // is ignored; the latter matches part of the number.
    if (!FilterText.isEmpty())
        Cond(QStringLiteral("(iv.invoicename like ? escape '!' or iv.invoicenumber = ?)"),
             {LikeContains(FilterText), FilterText});
    else if (!FilterInvoicenumber.isEmpty())
        Cond(QStringLiteral("iv.invoicenumber like ? escape '!'"), {LikeContains(FilterInvoicenumber)});
    // Both bounds are cut to whole days, and 0 means no bound. The upper one becomes "before the
    // next day", so that a time of day does not exclude an invoice: with 31 March as the last day
    // the test is earlier than 1 April, and an invoice of 31 March, 15:00, is still found.
    if (FilterDateFrom != 0)
        Cond(QStringLiteral("iv.invoicedate >= ") + SQLDateTime(DateOf(FilterDateFrom)));
    if (FilterDateTill != 0)
        Cond(QStringLiteral("iv.invoicedate < ") + SQLDateTime(DateOf(FilterDateTill) + 1));
    switch (FilterInvoiceState) {
    case isAll: break;
    case isUnpayed: Cond(QStringLiteral("iv.date_payed is null")); break;
    // Due means unpaid with a due date of today or earlier. An invoice without a due date does not
    // match, because in SQL a comparison with null is not true.
    case isDue: Cond(QStringLiteral("iv.date_payed is null and iv.date_due <= ") + SQLDateTime(Date())); break;
    case isPayed: Cond(QStringLiteral("iv.date_payed is not null")); break;
    case isUnprinted: Cond(QStringLiteral("iv.date_printed is null")); break;
    case isPrinted: Cond(QStringLiteral("iv.date_printed is not null")); break;
    }
    return SQL + QStringLiteral(" ORDER BY ") + GetSQLSortOrder();
}

// Reads the list anew and then selects Guid_Nr or, if that is empty, the invoice that was focused
// before. Returns false only when there is no client to read for; an empty result still counts as
// read.
bool TdzKLTreeInvoices::Read(const QString& Guid_Nr)
{
    // Called before the statement is built, so filter changes made by the handler already take
    // effect in this read.
    if (OnBeforeRead)
        OnBeforeRead(this);
    // Has to be fetched before ClearNodes, because the focused node and its record are gone
    // afterwards.
    const QString Keep = Guid_Nr.isEmpty() ? SelectedInvoice_Nr() : Guid_Nr;
    // A project alone is not enough here: without a well-formed client key the tree shows nothing
    // unless FDisplayDataWithoutMaster is set. Emptying SQL_data also disables printing and
    // exporting, and OnAfterRead is not called on this path.
    if (!IsGUID(FMasterClient_Nr) && !FDisplayDataWithoutMaster) {
        ClearNodes();
        SQL_data.clear();
        DisplayStatus();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    ClearNodes();
    // The loop below adds to these two fields, so they must start from zero on each read.
    FTotal = Currency();
    FVAT = Currency();
    QVariantList Params;
    const QString SQL = BuildSQL(Params);
    // The list's statement with its values in place, for the printed list.
    SQL_data = SQL;
    for (const QVariant& P : Params)
        SQL_data.replace(SQL_data.indexOf(u'?'), 1, QStringLiteral("'") + P.toString().replace(u'\'', QStringLiteral("''")) + u'\'');
    const auto DS = DataOpenSQL(SQL, Params);
    for (; DS && !DS->Eof(); DS->Next()) {
        auto Str = [&](const char* F) { return DS->FieldByName(QString::fromLatin1(F))->AsString(); };
        // Turns a null date into 0, the value that DateText, NodeBackground and CheckEnabled take
        // as "not set".
        auto Dt = [&](const char* F) {
            const TField* X = DS->FieldByName(QString::fromLatin1(F));
            return X->IsNull() ? TDateTime(0) : X->AsDateTime();
        };
        TInvoiceRec R;
        R.Nodetype = ntInvoice;
        R.nodeimageindex = 81;
        R.invoice_nr = Str("invoice_nr");
        R.client_nr = Str("client_nr");
        R.project_nr = Str("project_nr");
        // These two keys count as "no project". Clearing them keeps them from being handed to the
        // invoice dialog as a project when a new invoice is based on the focused one.
        if (R.project_nr == NumberedGUID(0) || R.project_nr == NumberedGUID(1))
            R.project_nr.clear();
        R.invoicename = Str("invoicename");
        R.nodecomment = Str("invoicecomment");
        R.total = DS->FieldByName(QStringLiteral("total"))->AsCurrency();
        R.vat = DS->FieldByName(QStringLiteral("vat"))->AsCurrency();
        R.invoicedate = Dt("invoicedate");
        R.invoicenumber = Str("invoicenumber");
        R.date_printed = Dt("date_printed");
        R.date_payed = Dt("date_payed");
        R.date_due = Dt("date_due");
        R.clientname = Str("clientname");
        // The amounts are added before the record is moved into its node; after the move R must no
        // longer be read.
        FTotal += R.total;
        FVAT += R.vat;
        FModel->AddNode(QModelIndex(), std::move(R), HasOption(klOpCheckboxSupport));
    }
    // An empty list gets no sum row. The row carries the totals in the same fields as an invoice
    // but has no key and no check box; NodeText and NodeLess recognise it by its Nodetype.
    if (FModel->rowCount() > 0) {
        TInvoiceRec Sum;
        Sum.Nodetype = ntInvoiceItemSumTotal;
        Sum.nodeimageindex = -1;
        Sum.nodetext = QStringLiteral("Summe");
        Sum.total = FTotal;
        Sum.vat = FVAT;
        FModel->AddNode(QModelIndex(), std::move(Sum), false);
    }
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    Reselect(Keep, true);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return true;
}

// ------------------------------------------------------------------ nodes

QVariant TdzKLTreeInvoices::NodeText(const QModelIndex& Index, int Column) const
{
    const TInvoiceRec* R = Rec(Index);
    if (!R)
        return {};
    if (R->Nodetype == ntInvoiceItemSumTotal) {
        // The label goes into the first visible column, since the user can hide columns: with
        // columns 0 and 1 hidden it stands in column 2. The label is tested before the amounts, so
        // if column 4 is the first visible one it shows the label and not the total. With no
        // visible column First ends at 9 and matches nothing.
        int First = 0;
        while (First < 9 && !Header()->ColumnVisible(First))
            ++First;
        if (Column == First)
            return QStringLiteral("Gesamtsumme:");
        if (Column == 4)
            return InvoicesMoney(R->total);
        // In the sum row a VAT total of zero stays blank, whereas an invoice row does show its
        // zero.
        if (Column == 5)
            return R->vat == Currency() ? QString() : InvoicesMoney(R->vat);
        return QString();
    }
    switch (Column) {
    case 0: return DateText(R->invoicedate);
    case 1: return R->invoicenumber;
    case 2: return R->clientname;
    case 3: return R->invoicename;
    case 4: return InvoicesMoney(R->total);
    case 5: return InvoicesMoney(R->vat);
    case 6: return DateText(R->date_printed);
    case 7: return DateText(R->date_due);
    case 8: return DateText(R->date_payed);
    }
    return {};
}

// Shows the invoice's comment whichever column is pointed at. The sum row has no hint.
QVariant TdzKLTreeInvoices::NodeHint(const QModelIndex& Index, int) const
{
    const TInvoiceRec* R = Rec(Index);
    return R && R->Nodetype == ntInvoice ? QVariant(R->nodecomment) : QVariant();
}

// Bold type is used for the whole sum row and, in invoice rows, for the name in column 3. Other
// cells return an empty value and so ask for no font of their own.
QVariant TdzKLTreeInvoices::NodeFont(const QModelIndex& Index, int Column) const
{
    const TInvoiceRec* R = Rec(Index);
    if (!R || (R->Nodetype != ntInvoiceItemSumTotal && Column != 3))
        return {};
    QFont F = font();
    F.setBold(true);
    return F;
}

// A paid invoice is coloured across the whole row. In an open one only the due-date cell can be
// marked, and only once the invoice is printed. If today is day 45000, a due date of 45000 gets
// the first colour, 44990 or a missing date (0) gets the second, and 45001 is left to the base
// class.
QVariant TdzKLTreeInvoices::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TInvoiceRec* R = Rec(Index);
    if (R && R->Nodetype == ntInvoice && R->date_payed != 0)
        return QColor(0xEE, 0xFF, 0xDD);
    // Printed, unpaid and due: the due-date cell is marked.
    if (R && R->Nodetype == ntInvoice && Column == 7 && R->date_printed != 0 && R->date_payed == 0
        && (R->date_due == 0 || R->date_due <= Date()))
        return R->date_due == Date() ? QColor(0xF7, 0x79, 0x24) : QColor(0xF9, 0x9D, 0x42);
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

// Gives the order for sorting in the tree, on columns numbered as in the header. Two records that
// are not less than each other either way count as equal, which is also the outcome when a node
// holds no invoice record.
bool TdzKLTreeInvoices::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TInvoiceRec* RA = std::any_cast<TInvoiceRec>(&A->Data);
    const TInvoiceRec* RB = std::any_cast<TInvoiceRec>(&B->Data);
    if (!RA || !RB)
        return false;
    // The sum row stays last whatever the direction.
    const bool Desc = Header()->SortDirection() == 1;
    // In descending order the comparison has to give the opposite answer for the sum row to end up
    // last. Ascending, with A an invoice and B the sum, the result is true: the invoice is less.
    // Descending, it is true when A is the sum and B an invoice. Two rows of the same kind never
    // satisfy the last test, so a sum row is not less than itself.
    if (RA->Nodetype == ntInvoiceItemSumTotal || RB->Nodetype == ntInvoiceItemSumTotal)
        return (RB->Nodetype == ntInvoiceItemSumTotal) != Desc && RA->Nodetype != RB->Nodetype;
    switch (Column) {
    case 1: return RA->invoicenumber.compare(RB->invoicenumber, Qt::CaseInsensitive) < 0;
    case 2: return RA->clientname.compare(RB->clientname, Qt::CaseInsensitive) < 0;
    case 3: return RA->invoicename.compare(RB->invoicename, Qt::CaseInsensitive) < 0;
    // Integer division drops the fraction: raw values of 123000 and 129000 both become 12 and
    // count as equal.
    case 4: return RA->total.Raw() / 10000 < RB->total.Raw() / 10000;
    case 5: return RA->vat.Raw() / 10000 < RB->vat.Raw() / 10000;
    // The cast to int compares calendar days and ignores the time of day. Invoices without the
    // date have 0 and therefore come before dated ones in ascending order.
    case 6: return int(RA->date_printed) < int(RB->date_printed);
    case 7: return int(RA->date_due) < int(RB->date_due);
    case 8: return int(RA->date_payed) < int(RB->date_payed);
    default: return int(RA->invoicedate) < int(RB->invoicedate);
    }
}

// The sum row can take the focus too. SelectedInvoice_Nr is then empty, and the commands that need
// an invoice are disabled.
bool TdzKLTreeInvoices::NodeFocusable(const QModelIndex& Index) const
{
    return Index.isValid();
}

// The buttons are brought up to date first, so a handler of OnSelectionChanged already finds them
// matching the new focus.
void TdzKLTreeInvoices::FocusChanged(const QModelIndex& Current)
{
    Q_UNUSED(Current);
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

QString TdzKLTreeInvoices::SelectedInvoice_Nr() const
{
    const TInvoiceRec* R = SelectedData();
    return R ? R->invoice_nr : QString();
}

// An unknown key leaves the focus where it was. The tool bar is refreshed in either case.
void TdzKLTreeInvoices::SetSelectedInvoice_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode()) {
        SetFocusedNode(N);
        scrollTo(N);
    }
    DisplayStatus();
}

// Keys of the selected rows, separated by semicolons. The sum row is skipped, so the result is
// empty when nothing else is selected.
QString TdzKLTreeInvoices::SelectedListInvoice_Nr() const
{
    QStringList Keys;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TInvoiceRec* R = Rec(I); R && !R->invoice_nr.isEmpty())
            Keys << R->invoice_nr;
    return Keys.join(u';');
}

// Counts invoices, not rows: a list of three invoices has four rows because of the sum, and the
// result is 3.
int TdzKLTreeInvoices::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        if (const TInvoiceRec* R = Rec(I); R && !R->invoice_nr.isEmpty())
            ++N;
    });
    return N;
}

TInvoiceRec* TdzKLTreeInvoices::FindByNr(const QString& invoice_nr) const
{
    return Rec(FindNode(invoice_nr));
}

// ------------------------------------------------------------------ commands

bool TdzKLTreeInvoices::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    // The one place that decides whether a command may run; menus and tool bar ask it for their
    // state, and most commands ask it again before acting, since they can also be called directly.
    // A disabled tree refuses everything, including the commands that the default branch would
    // allow.
    if (!isEnabled())
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedInvoice_Nr() : guid_nr;
    // An empty guid_nr means the focused invoice. R is nullptr when the key is not among the rows
    // read, which rules out marking as paid and reminding; the other commands look only at the
    // key.
    const TInvoiceRec* R = Key.isEmpty() ? nullptr : FindByNr(Key);
    switch (pmcmd) {
    case pmciNew:
    case pmciNewFromDateRange:
    case pmciNewFromProjectItems:
        // The test of ShowInvoiceEditHook belongs to the rule: ExecuteActionNew and the two "new
        // from" commands call the hook without testing it themselves and rely on this line.
        return InvoicesRight(InvoicesRightCreate) && !HasOption(klOpActionDisabledNew) && !FReadOnly
            && (!FMasterClient_Nr.isEmpty() || FDisplayDataWithoutMaster) && bool(ShowInvoiceEditHook);
    case pmciEdit:
        // The right to create also permits editing. The edit hook is not checked here but in
        // ExecuteActionEdit.
        return (InvoicesRight(InvoicesRightCreate) || InvoicesRight(InvoicesRightEdit)) && !HasOption(klOpActionDisabledEdit) && !Key.isEmpty()
            && !FReadOnly;
    case pmciDelete:
        return InvoicesRight(InvoicesRightDelete) && !HasOption(klOpActionDisabledDelete) && !Key.isEmpty() && !FReadOnly;
    case pmciPreview: return (InvoicesRight(InvoicesRightShow) || InvoicesRight(RightPrint)) && !Key.isEmpty();
    case pmciMarkPayed:
        return (InvoicesRight(InvoicesRightEdit) || InvoicesRight(InvoicesRightCreate)) && !Key.isEmpty() && !FReadOnly && R && R->date_payed == 0;
    // Needs an unpaid invoice that is due today or earlier. A missing due date is 0 and thus
    // passes the comparison.
    case pmciReminder:
        return (InvoicesRight(InvoicesRightShow) || InvoicesRight(InvoicesRightCreate)) && !Key.isEmpty() && !FReadOnly && R && R->date_payed == 0
            && Date() >= R->date_due;
    case pmciPrint:
        // Printing concerns the list and not one invoice, so it needs rows and a statement from
        // the last Read instead of a key.
        return (InvoicesRight(InvoicesRightShow) || InvoicesRight(InvoicesRightCreate) || InvoicesRight(InvoicesRightEdit)) && !SQL_data.isEmpty() && Count() > 0;
    default: return true;
    }
}

void TdzKLTreeInvoices::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // Resolved once at the start, because a later Read may move the focus. The same key goes to
    // OnAfterExecuteCommand at the end.
    const QString Key = guid_nr.isEmpty() ? SelectedInvoice_Nr() : guid_nr;
    // Set by the branches that change data or the filter without reading themselves. New, edit and
    // delete do their own reading and leave it false.
    bool Reread = false;
    QString NewKey;
    switch (pmcmd) {
    case pmciNew: {
        QString K;
        ExecuteActionNew(K);
        break;
    }
    case pmciEdit: ExecuteActionEdit(Key); break;
    case pmciDelete: ExecuteActionDelete(Key); break;
    case pmciPrint: ExecuteActionPrint(Key); break;
    case pmciPreview:
        if (CheckEnabled(pmciPreview, Key))
            PrintInvoice(window(), Key, true, false, false, QString(), false);
        break;
    case pmciMarkPayed: {
        if (!CheckEnabled(pmciMarkPayed, Key))
            break;
        // The dialog starts with today's date. If it is cancelled nothing is written, and if the
        // update fails the list is not read again.
        TDateTime Payed = Date();
        if (InputDateQuery(window(), QStringLiteral("Rechnung bezahlt"), QStringLiteral("Bezahlt am"), Payed))
            Reread = MarkPayed(Key, Payed);
        break;
    }
    case pmciReminder: {
        QString Text;
        // The order matters: the text is asked for only when the command is allowed, and
        // cancelling the dialog ends it without an entry. An empty text is saved as null.
        if (!CheckEnabled(pmciReminder, Key)
            || !InputQueryMemo(window(), QStringLiteral("Rechnung merken"), QStringLiteral("Begründung"), Text, 350, 48))
            break;
        ExecSQL(QStringLiteral("insert into reminders (reminder_nr, tablename, date_created, lastchange, creator_nr, "
                               "guid_nr, comment) values (?, 'invoices', ?, ?, ?, ?, ?)"),
                true, nullptr, nullptr,
                {NewGUIDString(), VarFromDateTime(Date()), VarFromDateTime(NowUTC()), CurrentUserNr, Key,
                 Text.isEmpty() ? QVariant() : QVariant(Text)});
        break;
    }
    case pmciNewFromDateRange:
    case pmciNewFromProjectItems: {
        if (!CheckEnabled(pmcmd, QString()))
            break;
        // The project of the focused invoice is passed on as the preset; it is empty when there is
        // no focus or the sum row has it. On success NewKey, filled in by the dialog, makes the
        // new invoice the selected one.
        const TInvoiceRec* R = SelectedData();
        if (ShowInvoiceEditHook(window(), NewKey, FMasterClient_Nr, R ? R->project_nr : QString(),
                                pmcmd == pmciNewFromProjectItems, pmcmd == pmciNewFromDateRange)) {
            Reread = true;
        }
        break;
    }
    case pmciNewOpenPopupmenu:
    case pmciFilterStatusOpenPopupmenu: DropDownToolbarMenu(pmcmd); break;
    case pmciFilterStatusShowAll:
    case pmciFilterStatusUnpayed:
    case pmciFilterStatusDue:
    case pmciFilterStatusPayed:
    case pmciFilterStatusUnprinted:
    case pmciFilterStatusPrinted:
        // Works by distance from the first filter command, so these commands must be consecutive
        // and in the order of TKLInvoiceState: ShowAll + 3 gives state 3. FillStatusMenu numbers
        // its entries the same way.
        FilterInvoiceState = TKLInvoiceState(pmcmd - pmciFilterStatusShowAll);
        if (OnFilterStatusChanged)
            OnFilterStatusChanged(this);
        Reread = true;
        break;
    default: break;
    }
    // A newly created invoice takes precedence; otherwise the one the command was given is
    // selected again.
    if (Reread)
        Read(NewKey.isEmpty() ? Key : NewKey);
    // Also called when the command was refused or cancelled, so a handler cannot take it as proof
    // of success. Key is the invoice chosen at the start, not a newly created one.
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
}

// Only writes to the database; checking the rights, asking for the date and reading the list again
// are done in ExecutePopupmenuCommand. The change time is stored in UTC, the payment date as
// entered.
bool TdzKLTreeInvoices::MarkPayed(const QString& invoice_nr, TDateTime DatePayed)
{
    return ExecSQL(QStringLiteral("update invoices set date_payed = ?, lastchange = ? where invoice_nr = ?"), true,
                   nullptr, nullptr, {VarFromDateTime(DatePayed), VarFromDateTime(NowUTC()), invoice_nr});
}

// guid_nr is purely an output: it is cleared first and then filled by the handler or the dialog.
// If it stays empty, Read returns to the invoice that was focused before.
bool TdzKLTreeInvoices::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmciNew, QString()))
        return false;
    guid_nr.clear();
    // A result without a value means that no handler took over, and the built-in dialog follows.
    // With a value the action is done, and the value itself says whether to read the list again.
    // Edit and delete follow the same pattern.
    if (const auto R = RunActionHandler(OnActionNewClicked, guid_nr)) {
        if (*R)
            Read(guid_nr);
        return true;
    }
    ShowInvoiceEditHook(window(), guid_nr, FMasterClient_Nr, FMasterProject_Nr, false, false);
    Read(guid_nr);
    return true;
}

bool TdzKLTreeInvoices::ExecuteActionEdit(const QString& guid_nr)
{
    if (!CheckEnabled(pmciEdit, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedInvoice_Nr() : guid_nr;
    if (const auto R = RunActionHandler(OnActionEditClicked, Key)) {
        if (*R)
            Read(Key);
        return true;
    }
    // The hook takes the key by reference and may change it, hence the copy; reading afterwards
    // uses the key it leaves behind. The return value true means the action was handled, even if
    // the dialog was cancelled.
    QString K = Key;
    if (ShowInvoiceEditHook && ShowInvoiceEditHook(window(), K, QString(), QString(), false, false))
        Read(K);
    return true;
}

bool TdzKLTreeInvoices::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmciDelete, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedInvoice_Nr() : guid_nr;
    if (const auto R = RunActionHandler(OnActionDeleteClicked, Key)) {
        if (*R)
            Read(QString());
        return true;
    }
    return DeleteByNr(Key, true);
}

bool TdzKLTreeInvoices::ExecuteActionPrint(const QString& guid_nr)
{
    // A handler replaces the built-in printing completely, and its result is not looked at because
    // printing does not change the list.
    if (const auto R = RunActionHandler(OnActionPrintClicked, guid_nr))
        return true;
    return Print(guid_nr, true);
}

bool TdzKLTreeInvoices::DeleteSelected(bool ask)
{
    return DeleteByNr(SelectedInvoice_Nr(), ask);
}

// Works only for an invoice that is in the list, since the question names it from its record. The
// text is copied into Name beforehand, as the record does not survive the final Read. With number
// 17 and name Repair the question shows "17 - Repair", and without a name just the number.
bool TdzKLTreeInvoices::DeleteByNr(const QString& invoice_nr, bool ask)
{
    const TInvoiceRec* R = FindByNr(invoice_nr);
    if (!R || invoice_nr.isEmpty())
        return false;
    const QString Name = R->invoicename.isEmpty() ? R->invoicenumber : R->invoicenumber + QStringLiteral(" - ") + R->invoicename;
    if (ask && !AskYesNoOwner(window(), QStringLiteral("Wollen Sie die Rechnung\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Name),
                              QStringLiteral("Rechnung löschen"), QString(), 0, QStringLiteral("icoDelete")))
        return false;
    if (!DeleteByNrInDB(invoice_nr))
        return false;
    Read(QString());
    return true;
}

// Does not remove rows but sets storniert on the invoice and its items, which takes the invoice
// out of BuildSQL's result. All three updates run in one transaction, so an error in one of them
// leaves none of them in effect. The error text is shown here and callers just get false.
bool TdzKLTreeInvoices::DeleteByNrInDB(const QString& guid_nr)
{
    TADOConnection* C = MainConnection;
    bool Began = false;
    try {
        C->BeginTrans();
        // Set only after BeginTrans has succeeded, so that the handler does not roll back a
        // transaction that was never opened.
        Began = true;
        const QVariant Now_ = VarFromDateTime(Now()), Utc = VarFromDateTime(NowUTC());
        // The count tells whether the invoice was still there: if someone else has cancelled it in
        // the meantime, no row matches, and the exception ends the work before times and items are
        // touched.
        if (C->Execute(QStringLiteral("update invoices set storniert = ?, lastchange = ? where invoice_nr = ? and "
                                      "storniert is null"),
                       {Now_, Utc, guid_nr})
            != 1)
            throw EDatabaseError(QStringLiteral("Die Rechnung ist nicht mehr vorhanden."));
        // Must come before the items are cancelled. The subquery looks for items whose storniert
        // is still null; after the next update it would find none, and the times would stay tied
        // to a cancelled invoice instead of being free again.
        C->Execute(QStringLiteral("update times set invoiceitem_nr = null, lastchange = ? where storniert is null and "
                                  "invoiceitem_nr in (select invoiceitem_nr from invoiceitems where invoice_nr = ? and "
                                  "storniert is null)"),
                   {Utc, guid_nr});
        C->Execute(QStringLiteral("update invoiceitems set storniert = ?, lastchange = ? where invoice_nr = ? and "
                                  "storniert is null"),
                   {Now_, Utc, guid_nr});
        Began = false;
        C->CommitTrans();
        return true;
    } catch (const Exception& E) {
        if (Began)
            C->RollbackTrans();
        ShowErrorDialog(E.Message(), QStringLiteral("Rechnung löschen"));
        return false;
    }
}

// Exports the rows in the tree by their keys and does not evaluate the filters again, so later
// changes to the filter fields do not matter. The sum row drops out because its key is empty.
bool TdzKLTreeInvoices::ExportToFile(TKLExportmode exportmode, QString& filename)
{
    if (SQL_data.isEmpty())
        return false;
    QStringList Conditions;
    ForEachNode([&](const QModelIndex& I) {
        const TInvoiceRec* R = Rec(I);
        // Keys come from the database; only well-formed ones reach the statement.
        if (R && IsGUID(R->invoice_nr))
            Conditions << QStringLiteral(" (iv.invoice_nr = '%1') ").arg(R->invoice_nr);
    });
    if (Conditions.isEmpty())
        return false;
    static const char* const Kinds[] = {"CSV", "XML", "Excel"};
    // Has to stand before the question, because Kinds is indexed by exportmode and has no entry
    // for the clipboard.
    if (exportmode == exClipboard)
        return false;
    if (!AskYesNoOwner(window(),
                       QStringLiteral("Wollen Sie wirklich die %1 angezeigten Rechnungen nach %2 exportieren?")
                           .arg(Conditions.size())
                           .arg(QString::fromLatin1(Kinds[exportmode])),
                       QStringLiteral("Rechnungsexport"), QStringLiteral("{CB53478A-48DF-4FD6-A341-C465C4136279}"), 1,
                       QString()))
        return false;
    const QString SQL = QStringLiteral(
        "select c.CLIENTNAME, c.CLIENTID, iv.INVOICEDATE, iv.INVOICENUMBER, iv.INVOICENAME, iv.DATE_CREATED, "
        "iv.DATE_DUE, iv.date_printed, iv.date_reminder, iv.total, iv.vat, iv.hasvat, iv.paymentterms, ct.DESCRIPTION, "
        "ct.NAME, ct.PHONE1, ct.FAX, ct.MOBILE, ct.EMAIL1, ct.ADDRESS1, ct.ADDRESS2, ct.ZIP, ct.CITY, ct.COUNTRY "
        "from invoices iv, clients c, contacts ct where iv.client_nr = c.client_nr and c.storniert is null and "
        "ct.contact_nr = iv.contact_nr and iv.storniert is null and (")
        + Conditions.join(QStringLiteral(" OR ")) + u')';
    // The exporting itself is done by hooks. If the one for the chosen format is not set, the
    // result is false and no file is named.
    switch (exportmode) {
    case exCSV:
        return ExportSQLToCSVHook && ExportSQLToCSVHook(window(), QStringLiteral("invoices"), SQL, false, false, true,
                                                        QStringLiteral(","), filename);
    case exXML:
        return ExportSQLToXMLHook && ExportSQLToXMLHook(window(), QStringLiteral("invoices"), SQL, filename);
    case exExcel:
        return ExportSQLToExcelHook
            && ExportSQLToExcelHook(window(), QStringLiteral("invoices"), SQL, false, false,
                                    QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kltemplate.xlt")),
                                    filename);
    default: return false;
    }
}

// Prints the whole list, whatever guid_nr and Preview say. SQL_data only serves as a check that
// something was read; the data come from a fresh BuildSQL with the current filters and sort order.
bool TdzKLTreeInvoices::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.reportname = QStringLiteral("Invoices");
    Options.reporttitle = QStringLiteral("Rechnungen");
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(window(), QStringLiteral("Invoices"), Options))
        return false;
    QVariantList Params;
    const QString SQL = BuildSQL(Params);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The report works on this dataset through a plain pointer. Data is declared before Report and
    // is therefore destroyed after it, an order that has to be kept.
    const auto Data = DataOpenSQL(SQL, Params);
    if (!Data) {
        QApplication::restoreOverrideCursor();
        return false;
    }
    QString ClientName, ProjectName;
    // A project takes precedence over the client and also supplies the client's name, so the
    // heading names both. Without either, both names stay empty.
    if (!FMasterProject_Nr.isEmpty()) {
        ProjectName = SelectSingleValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                        QStringLiteral("projectname"), QString(), {FMasterProject_Nr}).toString();
        ClientName = SelectSingleValue(QStringLiteral("select clientname from clients c, projects p where p.project_nr = ? "
                                                      "and c.client_nr = p.client_nr"),
                                       QStringLiteral("clientname"), QString(), {FMasterProject_Nr}).toString();
    } else if (!FMasterClient_Nr.isEmpty()) {
        ClientName = SelectSingleValue(QStringLiteral("select clientname from clients c where c.client_nr = ?"),
                                       QStringLiteral("clientname"), QString(), {FMasterClient_Nr}).toString();
    }
    QString Range;
    GetDateRangeText(false, drdmStandard, Range, FilterDateFrom, FilterDateTill);
    // Indexed by FilterInvoiceState, so the order must match the enumeration. The first entry is
    // empty because an unfiltered list needs no remark in the heading.
    static const char* const States[] = {"", "Unbezahlt", "Fällig", "Bezahlt", "Noch nicht gedruckt / verschickt",
                                         "Gedruckt / Verschickt"};
    auto Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientName, ProjectName, {}, {},
                                   Range, QString::fromUtf8(States[FilterInvoiceState]), Options.showheader,
                                   Options.orientation, Options.showsignaturefield, {}, Data.get());
    TfrxReportPage* Page = GetReportPage(Report.get());
    TfrxBand* Head = AddColumnHeaderBand(Page, 0.6);
    TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 2, 0.5, Data.get(),
                                         QStringLiteral("MasterData"));
    MD->Font.Size = 9;
    MD->Stretched = true;
    struct Col { int Column; const char* Caption; double Width; const char* Field; bool Right; const char* Format; };
    // The first number is the column in the tree, while the order here is the one on paper: VAT
    // and total come last, and VAT stands before the total.
    const Col Cols[] = {{0, "Datum", 2.2, "invoicedate", false, ""},   {1, "Rech.Nr.", 3.0, "invoicenumber", false, ""},
                        {2, "Kunde", 5.0, "clientname", false, ""},     {3, "Bezeichnung", 12.0, "invoicename", false, ""},
                        {6, "Gedruckt", 2.5, "date_printed", false, ""}, {7, "Fällig", 2.5, "date_due", false, ""},
                        {8, "Bezahlt", 2.5, "date_payed", false, ""},   {5, "Mwst.", 2.5, "vat", true, "%2.2m"},
                        {4, "Summe", 2.5, "total", true, "%2.2m"}};
    // Widths and the data memos' left edge in centimetres, the header memos' left edge in report units.
    double Left = 0;
    // The report shows the columns that are visible in the tree, plus the date, which is printed
    // even when hidden. Left grows only for printed columns, so hidden ones leave no gap: without
    // "Rech.Nr." the date starts at 0, the client at 2.2 and the name at 7.2.
    for (const Col& C : Cols) {
        if (C.Column != 0 && !Header()->ColumnVisible(C.Column))
            continue;
        const double W = C.Width;
        AddColumnHeaderMemo(Head, QString::fromUtf8(C.Caption), C.Right ? haRight : haLeft, W, Left * ReportUnitsPerCm,
                            baNone, 2, 0);
        TfrxMemoView* M = AddDataMemo(MD, QStringLiteral("[sqlquery.\"%1\"]").arg(QString::fromLatin1(C.Field)),
                                      C.Right ? haRight : haLeft, W, Left, baNone, 2, QString::fromLatin1(C.Format), 0,
                                      false, 9);
        if (C.Column == 7)
            M->Name = QStringLiteral("memDueDate");
        // Columns 6 to 8 are the dates that may be missing, and those are to stay blank on paper
        // as they do in the tree.
        if (C.Column >= 6)
            M->HideZeros = true;
        Left += W;
    }
    QApplication::restoreOverrideCursor();
    QString FileName;
    // The suggested file name is made of client, project and period, each of the first two
    // followed by an underscore and left out when empty. The period is requested a second time
    // with true as the first argument, for use in the file name.
    if (!ClientName.isEmpty())
        FileName += ClientName + u'_';
    if (!ProjectName.isEmpty())
        FileName += ProjectName + u'_';
    QString RangeFile;
    GetDateRangeText(true, drdmStandard, RangeFile, FilterDateFrom, FilterDateTill);
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle, FileName + RangeFile);
}

// The header layout is stored under the tree's own key; without that key or a parameter store
// nothing is loaded. WriteUserparams has the same conditions, and the two must pass the same
// arguments for the layout to be found again.
bool TdzKLTreeInvoices::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeInvoices::WriteUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------------ menus

void TdzKLTreeInvoices::FillNewMenu(QMenu* Menu)
{
    // Filled afresh on each opening, so that the entries' enabled state fits the current client
    // and rights. An entry carries its command as a tag, which the shared handler reads back.
    Menu->clear();
    struct Item { const char* Caption; int Command, Image; bool Visible; };
    for (const Item& I : {Item{"&Neue Rechnung", pmciNew, 0, true},
                          Item{"Neu aus offenen Projektleistungposten", pmciNewFromProjectItems, 38,
                               SysConfiguration.ModuleActiveProjectItems},
                          Item{"Neu aus Abrechnungszeitraum", pmciNewFromDateRange, 74, true}})
        AddTreeMenuItem(Menu, nullptr, QString::fromUtf8(I.Caption),
                        [this](QAction* A) { ExecutePopupmenuCommand(TreeTag(A), QString()); }, I.Command, I.Image,
                        CheckEnabled(I.Command, QString()), I.Visible, false, 0, false);
}

// Appends to the menu without clearing it, because the tool bar may have put a heading in first;
// clearing is up to the caller. The names stand in the order of TKLInvoiceState, since the index
// serves both as the state to compare and as the distance to the command.
void TdzKLTreeInvoices::FillStatusMenu(QMenu* Menu)
{
    static const char* const Names[] = {"Alle anzeigen", "Offene", "Fällige", "Bezahlte", "Nicht gedruckte",
                                        "Gedruckte"};
    for (int i = 0; i < 6; ++i) {
        const bool Current = FilterInvoiceState == i;
        AddTreeMenuItem(Menu, nullptr, QString::fromUtf8(Names[i]),
                        [this](QAction* A) { ExecutePopupmenuCommand(TreeTag(A), QString()); },
                        pmciFilterStatusShowAll + i, -1, true, true, Current, 1, Current);
        if (i == 0)
            Menu->addSeparator();
    }
}

void TdzKLTreeInvoices::DropDownToolbarMenu(int Command)
{
    if (!FToolbar)
        return;
    // Command is the number of the button itself. The menu opens at the button's lower left
    // corner, and not at all if the button is hidden or disabled.
    if (TToolButton* B = FindToolbarButton(FToolbar, Command); B && B->menu() && B->IsVisible() && B->isEnabled())
        B->menu()->popup(B->mapToGlobal(QPoint(0, B->height())));
}

void TdzKLTreeInvoices::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    const bool Selected = !SelectedInvoice_Nr().isEmpty();
    auto Add = [this](const QString& Caption, int Command, int Image, bool Enabled, bool Visible, bool Default = false) {
        AddTreeMenuItem(FPopupMenu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command, Image,
                        Enabled, Visible, Default, 0, false);
    };
    // Decides which entries are visible, while CheckEnabled decides whether they can be clicked. A
    // user with neither right does not see the entries at all instead of finding them greyed out.
    const bool EditOrCreate = (InvoicesRight(InvoicesRightEdit) || InvoicesRight(InvoicesRightCreate)) && !FReadOnly;
    Add(QStringLiteral("&Bearbeiten"), pmciEdit, 2, Selected && !FReadOnly, EditOrCreate, true);
    Add(QStringLiteral("&Anzeigen"), pmciPreview, 18, Selected && !FReadOnly, InvoicesRight(InvoicesRightShow));
    FPopupMenu->addSeparator();
    Add(QStringLiteral("&Neue Rechnung"), pmciNew, 0, CheckEnabled(pmciNew, QString()), EditOrCreate);
    // With a tool bar these two are in the drop-down of its "Neue Rechnung" button.
    Add(QStringLiteral("Neu aus offenen Projektleistungposten"), pmciNewFromProjectItems, 38,
        CheckEnabled(pmciNewFromProjectItems, QString()),
        !FToolbar && EditOrCreate && SysConfiguration.ModuleActiveProjectItems);
    Add(QStringLiteral("Neu aus Abrechnungszeitraum"), pmciNewFromDateRange, 74,
        CheckEnabled(pmciNewFromDateRange, QString()), !FToolbar && EditOrCreate);
    Add(QStringLiteral("&Löschen"), pmciDelete, 1, CheckEnabled(pmciDelete, QString()), InvoicesRight(InvoicesRightDelete) && !FReadOnly);
    FPopupMenu->addSeparator();
    Add(QStringLiteral("Rechnung merken"), pmciReminder, 48, CheckEnabled(pmciReminder, QString()), false);
    Add(QStringLiteral("Als Bezahlt markieren"), pmciMarkPayed, 23, CheckEnabled(pmciMarkPayed, QString()), EditOrCreate);
    Add(QStringLiteral("Mahnung verschicken"), pmciSendInvoiceReminder, 24, false, false);
    // The tool bar has its own button for the status filter, so the submenu is needed only in a
    // tree without one.
    if (!FToolbar) {
        FPopupMenu->addSeparator();
        QMenu* States = FPopupMenu->addMenu(QStringLiteral("Filter nach Status"));
        if (frmKLIcons && frmKLIcons->ilButtons)
            States->setIcon(frmKLIcons->ilButtons->Icon(35));
        FillStatusMenu(States);
    }
    FPopupMenu->addSeparator();
    Add(QStringLiteral("Liste &drucken"), pmciPrint, 3, CheckEnabled(pmciPrint, QString()),
        !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeInvoices::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

// ------------------------------------------------------------------ tool bar

void TdzKLTreeInvoices::ToolbuttonClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

// One handler serves both drop-downs and tells them apart by comparing the menu with the one
// attached to each button. The contents are built at the moment of opening and so reflect the
// current filter and rights.
void TdzKLTreeInvoices::ToolbuttonDropdownPopup(QMenu* Sender)
{
    if (!Sender || !FToolbar)
        return;
    TToolButton* New = FindToolbarButton(FToolbar, pmciNewOpenPopupmenu);
    TToolButton* Status = FindToolbarButton(FToolbar, pmciFilterStatusOpenPopupmenu);
    if (New && New->menu() == Sender) {
        FillNewMenu(Sender);
    } else if (Status && Status->menu() == Sender) {
        Sender->clear();
        // With icons only, the button does not say what it filters, so a disabled entry serves as
        // a heading. It has to be added after clear and before the states.
        if (FToolbar->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            QAction* Title = Sender->addAction(QStringLiteral("Filter nach Status"));
            Title->setEnabled(false);
            Sender->setDefaultAction(Title);
            Sender->addSeparator();
        }
        FillStatusMenu(Sender);
    }
}

void TdzKLTreeInvoices::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    const auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString());
    };
    const auto Popup = [this](QObject* Sender) { ToolbuttonDropdownPopup(qobject_cast<QMenu*>(Sender)); };
    auto Button = [&](const char* Caption, int Command, int Image, const char* Hint, TToolButtonStyle Style = tbsButton) {
        TToolButton* B = AddToolbarButton(FToolbar, QString::fromUtf8(Caption), Command, Image, QString::fromUtf8(Hint),
                                          true, Click, Style, Style == tbsDropDown ? TNotifyEvent(Popup) : nullptr);
        SetTreeTag(B->Action(), Command);
    };
    // The tag -1 keeps separators out of the enabling loop in DisplayStatus. The object name is
    // needed there as well, to hide "sepFilterStatus" along with its button.
    auto Separator = [&](const char* Name) {
        TToolButton* B = AddToolbarButton(FToolbar, QStringLiteral("-"), 0, -1, QString(), true, nullptr);
        B->Tag = -1;
        B->setObjectName(QLatin1String(Name));
        SetTreeTag(B->Action(), 1000);
    };
    Button("Filter nach Status", pmciFilterStatusOpenPopupmenu, 35, "Nach Rechnungsstatus filtern", tbsDropDown);
    Separator("sepFilterStatus");
    Button("Als Bezahlt markieren", pmciMarkPayed, 23, "Rechnung als \"bezahlt\" markieren");
    Button("&Anzeigen", pmciPreview, 18, "Rechnung ansehen");
    Separator("sepPreview");
    Button("Liste &drucken", pmciPrint, 3, "Rechnungsliste drucken");
    // Evaluated when the tool bar is built: if FReadOnly changes later, these buttons appear or
    // disappear only after CreateToolbar has run again.
    if (!FReadOnly) {
        Button("&Bearbeiten", pmciEdit, 2, "Rechnung bearbeiten");
        Button("&Löschen", pmciDelete, 1, "Rechnung löschen");
        Button("&Neue Rechnung", pmciNewOpenPopupmenu, 0, "Neue Rechnung erstellen", tbsDropDown);
    }
    DisplayStatus();
}

void TdzKLTreeInvoices::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    // The separators are all shown first and the leading one is hidden last, because which one
    // leads depends on the buttons made visible or hidden in between.
    ShowAllSeparators(FToolbar);
    // The "new" button is checked as pmciNew, because its own number only opens the menu and
    // CheckEnabled would answer true for it by default.
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag == pmciNewOpenPopupmenu ? pmciNew : B->Tag, QString()));
    // A different picture shows that a status filter is active and the list may be incomplete.
    SetToolbarButtonImage(FToolbar, pmciFilterStatusOpenPopupmenu, FilterInvoiceState != isAll ? 110 : 35);
    const bool Status = (OptionsExt & (1u << oeivShowFilterStatus)) != 0;
    SetToolbarButtonVisible(FToolbar, pmciFilterStatusOpenPopupmenu, Status);
    SetToolbarControlVisible(FToolbar, QStringLiteral("sepFilterStatus"), Status);
    SetToolbarButtonVisible(FToolbar, pmciMarkPayed,
                            InvoicesRight(InvoicesRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmciPreview, InvoicesRight(InvoicesRightEdit) || InvoicesRight(InvoicesRightCreate) || InvoicesRight(InvoicesRightShow));
    SetToolbarButtonVisible(FToolbar, pmciPrint, InvoicesRight(InvoicesRightShow) && !HasOption(klOpActionDisabledPrint));
    SetToolbarButtonVisible(FToolbar, pmciEdit, InvoicesRight(InvoicesRightEdit) && !HasOption(klOpActionDisabledEdit));
    SetToolbarButtonVisible(FToolbar, pmciDelete, InvoicesRight(InvoicesRightDelete) && !HasOption(klOpActionDisabledDelete));
    SetToolbarButtonVisible(FToolbar, pmciNewOpenPopupmenu, InvoicesRight(InvoicesRightCreate) && !HasOption(klOpActionDisabledNew));
    HideLeadingSeparator(FToolbar);
}

} // namespace kl
