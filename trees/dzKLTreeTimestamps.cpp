/*
 * Shows time entries as a tree, grouped by user, project or period, with minutes and prices summed
 * on each group. BuildSQL turns the masters and filters into a statement; Read runs it at once and
 * ReadThread on a worker, and both pass the result of ReadRows to BuildNodes, which calls AddEntry
 * per row to find the group, work out prices and add sums. Each node carries a TTimestampRec that
 * the display, sorting and editing methods read. Commands write to the database first, then reread
 * the list or refresh single entries through AddTimeStamp. IsReading and NoEvents hold back
 * handlers while nodes are replaced.
 */
#include "trees/dzKLTreeTimestamps.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "trees/dzKLTreeClients.h" // LikeContains
#include "timing/KLClasses.h" // LocalMinutesBetween
#include "timing/KLEngineHooks.h" // ShowEditTime
#include "timing/KLTimestampOps.h"
#include "controls/KLFuncsWindows.h" // AddTreeMenuSeparator

#include "base/KLMenuItemExtended.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzProgressHook.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/ADODB.h"
#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/GrowingArray.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>

namespace kl {

namespace {

const char* const RightPrices = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
const char* const RightSeeOthers = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightView = "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}";
const char* const RightEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
// Two keys in one string, parted by a semicolon. The first is the key of RightEdit, so a change to
// that one has to be made in both places.
const char* const RightEditOrComment = "{C0065FAC-336C-4BC3-B332-0142E7CA2825};{B2494F86-DA10-4332-8075-4BDAE0FB89C0}";
const char* const RightDelete = "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}";
const char* const RightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
const char* const RightDeleteOthers = "{C5BB8406-C60C-47AE-98AB-19E35C372FB3}";
const char* const RightExport = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";
const char* const RightNewProjectItem = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";

// These values are used as column indexes, so their order must stay that of the Col calls in
// CreateHeader. A column added in one place only shifts every later text, visibility switch and
// edit check.
enum { colDate, colMinutes, colPriceIntern, colPriceExtern, colState, colUser, colProject, colPricePerUnit,
       colBillingUnit, colComment };

bool Right(const char* G) { return HasRight(QLatin1String(G)); }

// The lowest byte is red and the third one blue, the reverse of the usual RRGGBB notation.
// 0x800000 therefore gives red 0, green 0, blue 128, a dark blue, and 0xFFEEDD gives 221, 238,
// 255, a light blue.
QColor BGR(quint32 V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }

QString Money(Currency V) { return Format(QStringLiteral("%.2m"), V.ToDouble()); }

// Minutes ÷ unit × price, quotient first, rounded half to even to the 4th decimal.
Currency UnitPrice(int Minutes, int Unit, Currency Price)
{
    // A unit of zero or less gives a price of zero instead of a division by zero. Project units
    // reach this code as they are stored, without a default.
    if (Unit <= 0)
        return Currency();
    // 20 minutes at a unit of 60 and a price of 50 give 0.3333... × 50 = 16.6666..., which is
    // rounded once, at the end, to 16.6667. Rounding the quotient first would carry its error into
    // the product.
    const long double V = (static_cast<long double>(Minutes) / Unit) * (static_cast<long double>(Price.Raw()) / Currency::Scale);
    // Setting the rounding mode is costly, and it nearly always is this one
    // already; llrint rounds in it without saving the floating-point state.
    const int Saved = std::fegetround();
    if (Saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const qint64 Raw = std::llrint(V * Currency::Scale);
    // The rounding mode belongs to the whole thread, so it is put back; otherwise later
    // floating-point work elsewhere would round differently after a price was computed.
    if (Saved != FE_TONEAREST)
        std::fesetround(Saved);
    return Currency::FromRaw(Raw);
}

// An entry's price as its row shows it, to the cent: the sums beside the
// rows are then the sums of the shown rows.
Currency CentPrice(int Minutes, int Unit, Currency Price)
{
    // Three entries of 20 minutes at 50 per 60 minutes show 16.67 each and add up to 50.01, which
    // matches the rows on screen; adding the unrounded 16.6667 would show 50.00 under them.
    return RoundCurrency(UnitPrice(Minutes, Unit, Price), 2);
}

// ReadUserparams and WriteUserparams both build their section name here. A change to the prefix
// makes the settings stored so far unreachable.
QString Sect(const QString& G) { return QStringLiteral("TreeOptions_") + G; }

// Asks for the cache lines of Bytes bytes at P ahead of their use.
void Prefetch(const void* P, size_t Bytes)
{
    // A hint to the processor only: nothing is read into the program, and a bad address does not
    // fault. The step of 64 bytes is the usual size of a cache line.
    for (size_t i = 0; i < Bytes; i += 64)
        __builtin_prefetch(static_cast<const char*>(P) + i);
}

// User nodes count as groups here too, so a caller that treats them apart has to test for nttsUser
// first, as NodeForeground does.
bool IsGroup(TKLTimestampNodeType T) { return T != nttsTimestamp && T != nttsTimestampTotal; }

// The record of a node of the list; nullptr for the root.
TTimestampRec* TimestampItemRec(TdzKLTreeNodeItem* I)
{
    // The pointer form of any_cast gives nullptr instead of throwing when the node holds no
    // record. The result points into the node's own data and is dead once the node is removed or
    // the tree rebuilt.
    return std::any_cast<TTimestampRec>(&I->Data);
}

// Every node below P, parents before their children, walked on the nodes
// themselves (a list of many entries would otherwise make an index per step).
// With ParentsOnly only the nodes that have children: the entries (the
// leaves) are passed over without their records being touched.
template <bool ParentsOnly = false, class TFn>
void WalkTimestampItems(TdzKLTreeNodeItem* P, const TFn& Fn)
{
    // The loop runs over the live child list, so Fn may change records but must not add or remove
    // nodes. Code in this class that deletes nodes first collects persistent indexes and then
    // works through those.
    for (const auto& C : P->Children)
        if (!ParentsOnly || !C->Children.empty()) {
            Fn(C.get());
            WalkTimestampItems<ParentsOnly>(C.get(), Fn);
        }
}

template <bool ParentsOnly = false, class TFn>
void ForEachTimestampItem(const TdzKLTreeModel* M, const TFn& Fn)
{
    // Only the top level is reached through the model's rows; everything below goes through the
    // Children lists in WalkTimestampItems. The rule for ParentsOnly has to be applied in both
    // places.
    for (int i = 0; i < M->rowCount(); ++i)
        if (TdzKLTreeNodeItem* I = M->Item(M->index(i, 0)); I && (!ParentsOnly || !I->Children.empty())) {
            Fn(I);
            WalkTimestampItems<ParentsOnly>(I, Fn);
        }
}

} // namespace

QString GetTimestampStateText(TKLTimeStampState state)
{
    switch (state) {
    case kltssAccountNormal: return QStringLiteral("Verrechnen");
    case kltssDontAccount: return QStringLiteral("Nicht verrechnen");
    case kltssIsAccounted: return QStringLiteral("Bereits verrechnet");
    }
    // The state comes from the database by a plain cast in StampOf and TakeEntry, so a number
    // outside the three known states is possible and ends here with an empty text.
    return {};
}

TdzKLTreeTimestamps::TdzKLTreeTimestamps(QWidget* Parent)
    : TdzKLCustomTree(Parent)
{
    // The set of columns must be complete before CreateHeader at the end, which reads it to decide
    // what is visible. Each bit is 1 shifted by the column's enum value, so several columns fit in
    // one number.
    FColumnsAvailable = (1u << kltsUsername) | (1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsNachtrag)
        | (1u << kltsComment);
    if (Right(RightPrices))
        FColumnsAvailable |= (1u << kltsPriceExtern) | (1u << kltsPricePerUnitExtern) | (1u << kltsBillingUnit);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    CreateHeader();
}

TdzKLTreeTimestamps::~TdzKLTreeTimestamps()
{
    // The worker is waited for before the tree goes away. What it may have queued for the
    // user-interface thread has this tree as its receiver, and Qt drops such calls together with
    // the receiver.
    if (FReader) {
        FReader->wait();
        delete FReader.data();
    }
    // Written while the header still exists, because the column layout is saved along with the
    // filters. Without a tree key or a settings store the call does nothing.
    WriteUserparams(QString());
}

// ------------------------------------------------------------ properties

void TdzKLTreeTimestamps::SetGroupBy(int Value)
{
    // A number outside the groupings is pulled to the nearest valid one. The nodes keep their old
    // grouping until the next read, since nothing is reread here; only the display of the state
    // follows.
    FGroupBy = TdzKLTreeTimestampsGroupBy(std::clamp(Value, 0, int(klgbtsYear)));
    DisplayStatus();
}

void TdzKLTreeTimestamps::SetColumnsAvailable(TdzKLTreeTimestampsColumns Value)
{
    // An unchanged set must not rebuild the header: CreateHeader sets the visibility of every
    // column anew and would undo what the user has shown or hidden since.
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

// The three master setters work alike: an equal value does nothing, a new one is stored and read
// at once only with FRereadOnMasterChanged. With that switch on, setting two masters one after the
// other reads twice, the first time with the other master still at its old value.
void TdzKLTreeTimestamps::SetMasterClient_Nr(const QString& Value)
{
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

void TdzKLTreeTimestamps::SetMasterParent_Project_Nr(const QString& Value)
{
    if (Value == FMasterParent_Project_Nr)
        return;
    FMasterParent_Project_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

void TdzKLTreeTimestamps::SetMasterProject_Nr(const QString& Value)
{
    if (Value == FMasterProject_Nr)
        return;
    FMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

// Turns the chosen filter into a first and a last day, both inclusive, where 0 means no limit on
// that side. The result depends on today's date, and BuildSQL calls this again before each
// statement. Dates put into FilterDateFrom or FilterDateTill by hand therefore last only with
// klfdDateUserdefined, the one choice that leaves them alone.
void TdzKLTreeTimestamps::SetFilterDate(TdzKLTreeTimestampsFilterDate Value)
{
    FFilterDate = Value;
    const TDateTime T = Date();
    const int Y = YearOfDate(T), M = MonthOfDate(T);
    const TDateTime First = EncodeDate(Y, M, 1);
    switch (Value) {
    case klfdDateAll: FilterDateFrom = FilterDateTill = 0; break;
    case klfdDateToday: FilterDateFrom = FilterDateTill = T; break;
    case klfdDateYesterday: FilterDateFrom = FilterDateTill = T - 1; break;
    case klfdDateThisWeek: FilterDateFrom = MondayOfWeek(T); FilterDateTill = FilterDateFrom + 6; break;
    case klfdDateLastWeek: FilterDateFrom = MondayOfWeek(T) - 7; FilterDateTill = FilterDateFrom + 6; break;
    // The last day is the first plus the month's length less one: in a 30-day month, 1 + 30 - 1 =
    // 30.
    case klfdDateThisMonth: FilterDateFrom = First; FilterDateTill = First + DaysOfMonth(Y, M) - 1; break;
    case klfdDateLastMonth:
        // Counted back from the first of the month, a day every month has. On any day of March in
        // a leap year this gives 1 February, and the next line adds 29 - 1 days to reach the 29th.
        FilterDateFrom = SubtractMonths(1, First);
        FilterDateTill = FilterDateFrom + DaysOfMonth(YearOfDate(FilterDateFrom), MonthOfDate(FilterDateFrom)) - 1;
        break;
    case klfdDateThisYear: FilterDateFrom = EncodeDate(Y, 1, 1); FilterDateTill = EncodeDate(Y, 12, 31); break;
    case klfdDateLastYear: FilterDateFrom = EncodeDate(Y - 1, 1, 1); FilterDateTill = EncodeDate(Y - 1, 12, 31); break;
    case klfdDateUserdefined: break;
    }
}

// The reverse of SetFilterDate: finds the predefined filter whose range today equals the two given
// dates. The formulas are the same as there and have to be changed together, or a range set by a
// filter would come back as user-defined.
TdzKLTreeTimestampsFilterDate TdzKLTreeTimestamps::CalcFilterDate(TDateTime DateFrom, TDateTime DateTill)
{
    // Needs the predefined filters to be consecutive values from klfdDateToday to
    // klfdDateLastYear. A new one placed outside that span is never recognised.
    for (int F = klfdDateToday; F <= klfdDateLastYear; ++F) {
        // The range each predefined filter gives today.
        TDateTime From = 0, Till = 0;
        const TDateTime T = Date();
        const int Y = YearOfDate(T), M = MonthOfDate(T);
        const TDateTime First = EncodeDate(Y, M, 1);
        switch (F) {
        case klfdDateToday: From = Till = T; break;
        case klfdDateYesterday: From = Till = T - 1; break;
        case klfdDateThisWeek: From = MondayOfWeek(T); Till = From + 6; break;
        case klfdDateLastWeek: From = MondayOfWeek(T) - 7; Till = From + 6; break;
        case klfdDateThisMonth: From = First; Till = First + DaysOfMonth(Y, M) - 1; break;
        case klfdDateLastMonth:
            From = SubtractMonths(1, First);
            Till = From + DaysOfMonth(YearOfDate(From), MonthOfDate(From)) - 1;
            break;
        case klfdDateThisYear: From = EncodeDate(Y, 1, 1); Till = EncodeDate(Y, 12, 31); break;
        case klfdDateLastYear: From = EncodeDate(Y - 1, 1, 1); Till = EncodeDate(Y - 1, 12, 31); break;
        }
        if (SameDate(From, DateFrom) && SameDate(Till, DateTill))
            return TdzKLTreeTimestampsFilterDate(F);
    }
    // No date at all means no filter; a single limit is enough to make the range user-defined, as
    // half-open ranges match none of the predefined ones.
    return DateFrom != 0 || DateTill != 0 ? klfdDateUserdefined : klfdDateAll;
}

QString TdzKLTreeTimestamps::FilterStatusText() const
{
    switch (FilterStatus) {
    case klfstsNotAccountable: return QStringLiteral("Nicht zu verrechnen");
    case klfstsNotAccounted: return QStringLiteral("Noch nicht verrechnet");
    case klfstsAccounted: return QStringLiteral("Bereits verrechnet");
    default: return {};
    }
}

// The text for a predefined filter is made from today's date and not from FilterDateFrom, so it
// can be asked for before a statement was built. Only the user-defined range reads the stored
// dates, where one missing side gives "ab" or "bis" alone.
QString TdzKLTreeTimestamps::FilterDateText() const
{
    const TDateTime T = Date();
    switch (FFilterDate) {
    case klfdDateAll: return QStringLiteral("Alles");
    case klfdDateToday: return QStringLiteral("Heute: ") + FormatDateTime(QStringLiteral("ddd"), T) + QStringLiteral(". ") + DateToStr(T);
    case klfdDateYesterday:
        return QStringLiteral("Gestern: ") + FormatDateTime(QStringLiteral("ddd"), T - 1) + QStringLiteral(". ") + DateToStr(T - 1);
    case klfdDateThisWeek: return QStringLiteral("Diese Woche: KW %1").arg(WeekOfDate(T));
    // Seven days are taken off the date, not one off the week number: in week 1 the week before is
    // 52 or 53, not 0.
    case klfdDateLastWeek: return QStringLiteral("Letzte Woche: KW %1").arg(WeekOfDate(T - 7));
    case klfdDateThisMonth: return QStringLiteral("Dieser Monat: ") + FormatDateTime(QStringLiteral("mmmm"), T);
    case klfdDateLastMonth: return QStringLiteral("Letzter Monat: ") + FormatDateTime(QStringLiteral("mmmm"), SubtractMonths(1, T));
    case klfdDateThisYear: return QStringLiteral("Dieses Jahr: %1").arg(YearOfDate(T));
    case klfdDateLastYear: return QStringLiteral("Letztes Jahr: %1").arg(YearOfDate(T) - 1);
    case klfdDateUserdefined:
        if (FilterDateFrom != 0 && FilterDateTill != 0)
            return DateToStr(FilterDateFrom) + QStringLiteral(" - ") + DateToStr(FilterDateTill);
        if (FilterDateFrom != 0)
            return QStringLiteral("ab ") + DateToStr(FilterDateFrom);
        if (FilterDateTill != 0)
            return QStringLiteral("bis ") + DateToStr(FilterDateTill);
        return QStringLiteral("Alles");
    }
    return {};
}

void TdzKLTreeTimestamps::SetMarkFullEntry(bool Value)
{
    FMarkFullEntry = Value;
    viewport()->update();
}

// Accepts an index of any column, as the record hangs on the node's first column. Gives nullptr
// when there is no node or no record. The pointer stays good only until the node is removed, so
// values needed after that must be copied first.
TTimestampRec* TdzKLTreeTimestamps::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TTimestampRec>(&I->Data) : nullptr;
}

// Group and total rows have no times_nr, so they give an empty key; callers use that to tell them
// from entries.
QString TdzKLTreeTimestamps::NodeKey(const QModelIndex& Index) const
{
    const TTimestampRec* R = Rec(Index);
    return R ? R->times_nr : QString();
}

QString TdzKLTreeTimestamps::SelectedTimes_Nr() const
{
    // While a worker reads, the nodes on screen are about to be replaced, so none of them counts
    // as selected.
    if (IsReading)
        return {};
    const TTimestampRec* R = Rec(FocusedNode());
    return R ? R->times_nr : QString();
}

// OnSelectionChanged is told even when the key is not in the list or already has the focus, so a
// handler must cope with an unchanged selection. The focus is moved only to a different node; that
// comparison is made on the first column.
void TdzKLTreeTimestamps::SetSelectedTimes_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode().siblingAtColumn(0))
        SetFocusedNode(N);
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

QString TdzKLTreeTimestamps::SelectedListTimes_Nr() const
{
    QStringList L;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && !R->times_nr.isEmpty() && selectionModel()->isSelected(I))
            L << R->times_nr;
    });
    return L.join(QLatin1Char(';'));
}

TTimestampRec* TdzKLTreeTimestamps::SelectedData() const
{
    return IsReading ? nullptr : RecWithNode(FocusedNode());
}

// The record is changed although the method is const, because it belongs to the node and not to
// the tree. The node index stored in it is persistent, so it follows the entry when rows above are
// added or removed.
TTimestampRec* TdzKLTreeTimestamps::RecWithNode(const QModelIndex& Index) const
{
    TTimestampRec* R = Rec(Index);
    if (R)
        R->node = Index;
    return R;
}

int TdzKLTreeTimestamps::Count() const
{
    if (IsReading)
        return 0;
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        if (const TTimestampRec* R = Rec(I); R && !R->times_nr.isEmpty())
            ++N;
    });
    return N;
}

// Walks the whole list on each call, so its cost grows with the number of entries. Selected group
// and total rows are not counted.
int TdzKLTreeTimestamps::SelectedTimestampsCount() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I))
            ++N;
    });
    return N;
}

TTimestampRec* TdzKLTreeTimestamps::FindByNr(const QString& times_nr) const
{
    if (times_nr.isEmpty())
        return nullptr;
    return RecWithNode(FindNode(times_nr));
}

// False for nullptr, which lets callers pass the result of FindByNr without a test of their own.
bool TdzKLTreeTimestamps::IsOwn(const TTimestampRec* R) const
{
    return R && R->user_nr == CurrentUserNr;
}

// ------------------------------------------------------------ statement

QString TdzKLTreeTimestamps::GetSQLSortOrder() const
{
    // The order has to bring the rows of one group together, because AddEntry opens a new group
    // whenever the key differs from the previous row's. Rows in the order A, B, A would make two
    // separate groups for A. For day, week, month and year the start time alone does that.
    QString L;
    switch (FGroupBy) {
    case klgbtsProject: L = QStringLiteral("c.clientname, p.client_nr, pp.projectname, p.parent_project_nr, p.projectname, t.project_nr"); break;
    case klgbtsParentProject: L = QStringLiteral("c.clientname, p.client_nr, pp.projectname, p.parent_project_nr"); break;
    default: L = QStringLiteral("t.FromTime"); break;
    }
    // The user comes first, so each user's entries form one block and the groups below repeat for
    // every user.
    if (CanGroupByUser())
        L = QStringLiteral("u.shortcut, t.user_nr, ") + L;
    if (!L.contains(QLatin1String("t.FromTime")))
        L += QStringLiteral(", t.FromTime");
    // In SQL the direction belongs only to the column it follows, here t.FromTime, the last one.
    // Users and projects stay ascending; ReadRows does the same when it sorts in memory.
    return L + (SortDirection() != 0 ? QStringLiteral(" desc") : QStringLiteral(" asc"));
}

QString TdzKLTreeTimestamps::BuildSQL(const QString& times_nr, QVariantList& Params)
{
    return BuildSQL(times_nr, Params, nullptr);
}

// Builds the full joined statement for the list or, with times_nr, for one entry. Params ends up
// in the order of the question marks. With Filters the same conditions are also handed out in two
// halves, from which StampSQL makes a statement without joins. A side effect: FilterDateFrom and
// FilterDateTill are computed anew.
QString TdzKLTreeTimestamps::BuildSQL(const QString& times_nr, QVariantList& Params, TFilters* Filters)
{
    QString SQL = QStringLiteral(
        "SELECT t.FromTime, t.TillTime, t.MinutesNeeded, t.manualentry, t.Storniert, t.Project_nr, p.Parent_Project_nr, t.state,  t.TillTimeBeforeRounding,t.fulltimestampmode,  t.User_nr, t.times_nr, t.comment, t.itemdate, t.lastchange, t.lastchangeby_nr,  p.ProjectName,pp.ProjectName as mainprojectname, pt.icon,  u.firstname,u.lastname,u.persnr,  p.projectnumber, pp.projectnumber as mainprojectnumber, c.clientname, c.client_nr,  u.PricePerBillingUnitInternal as PricePerBillingUnitInternalUser, u.PricePerBillingUnit as PricePerBillingUnitUser, u.BillingUnit as BillingUnitUser,    p.PricePerBillingUnit as PricePerBillingUnit, p.BillingUnit as BillingUnit,   pp.PricePerBillingUnit as PricePerBillingUnitMP, pp.BillingUnit as BillingUnitMP,  p.accountmode, p.GetPriceFrom, pp.GetPriceFrom as GetPriceFromMP,p.Flatrateprice,pp.flatrateprice as FlatratepriceMP  FROM times t, users u, projects p, projects pp, projecttypes pt, clients c  WHERE t.user_nr = u.user_nr  AND p.projecttype_nr = pt.projecttype_nr  AND p.client_nr = c.client_nr  AND t.project_nr = p.project_nr and p.parent_project_nr = pp.project_nr and t.storniert is null and p.storniert is null");
    SQL = ReplaceOrderBy(SQL, GetSQLSortOrder());
    Params.clear();
    // AddWhereCondition puts each condition first, so its values go first.
    // Filters gets them apart: those on the stamp and those on its project.
    auto Put = [](QStringList& Conditions, QVariantList& To, const QString& Condition, const QVariantList& Values) {
        Conditions.prepend(Condition);
        To = Values + To;
    };
    // OnProject must be true for a condition that uses alias p and false for one on t alone, since
    // the halves are later used in statements that know only one of the two. Adding the project
    // key A and then the user key B gives the values B, A, matching conditions that stand in that
    // same reversed order.
    auto Add = [&](const QString& Condition, const QVariantList& Values = {}, bool OnProject = false) {
        SQL = AddWhereCondition(SQL, Condition);
        Params = Values + Params;
        if (Filters && OnProject)
            Put(Filters->Project, Filters->ProjectValues, Condition, Values);
        else if (Filters)
            Put(Filters->Stamp, Filters->StampValues, Condition, Values);
    };
    // The billing state: one on the stamp and one on its project.
    auto AddState = [&](const QString& OnStamp, const QString& OnProject) {
        // Both parts go into the joined statement as one condition, yet apart into Filters, as
        // neither half could be evaluated in the other's statement. There are no question marks in
        // them, so Params stays as it is.
        SQL = AddWhereCondition(SQL, OnStamp + QStringLiteral(" and ") + OnProject);
        if (Filters) {
            Put(Filters->Stamp, Filters->StampValues, OnStamp, {});
            Put(Filters->Project, Filters->ProjectValues, OnProject, {});
        }
    };
    switch (FilterStatus) {
    case klfstsNotAccountable: AddState(QStringLiteral("t.state = 1"), QStringLiteral("p.accountmode = 2 ")); break;
    case klfstsNotAccounted: AddState(QStringLiteral("t.state = 0"), QStringLiteral("p.accountmode = 2")); break;
    case klfstsAccounted: AddState(QStringLiteral("t.state = 2"), QStringLiteral("p.accountmode = 2")); break;
    default: break;
    }
    const bool AnyMaster = !FMasterClient_Nr.isEmpty() || !FMasterParent_Project_Nr.isEmpty() || !FMasterProject_Nr.isEmpty();
    // The list of projects counts only while no master is set; as soon as one is, the masters
    // alone decide which projects are shown.
    if (FFilterProjectGUIDS.Count() > 0 && !AnyMaster) {
        // Bound keys in lists of at most 500, however many there are.
        QStringList Terms, Marks;
        QVariantList Values;
        for (int i = 0; i < FFilterProjectGUIDS.Count(); ++i) {
            const QString K = FFilterProjectGUIDS[i].trimmed();
            // Entries that are not GUIDs are skipped, so a trailing or empty list item does no
            // harm to the rest.
            if (!IsGUID(K))
                continue;
            Marks << QStringLiteral("?");
            Values << K.toUpper();
            // With 1,200 valid keys this makes lists of 500, 500 and 200, joined by "or". Values
            // keeps all keys in the same order as the question marks.
            if (Marks.size() == 500) {
                Terms << QStringLiteral("p.project_nr in (") + Marks.join(QLatin1Char(',')) + QLatin1Char(')');
                Marks.clear();
            }
        }
        if (!Marks.isEmpty())
            Terms << QStringLiteral("p.project_nr in (") + Marks.join(QLatin1Char(',')) + QLatin1Char(')');
        // When the list had items but none was a valid key, the condition is made impossible.
        // Leaving it out would show the entries of every project instead of none.
        Add(Terms.isEmpty() ? QStringLiteral("1 = 0") : Terms.join(QStringLiteral(" or ")), Values, true);
    } else {
        if (!FMasterClient_Nr.isEmpty())
            Add(QStringLiteral("p.client_nr = ? "), {FMasterClient_Nr}, true);
        if (!FMasterParent_Project_Nr.isEmpty())
            Add(QStringLiteral("p.parent_project_nr = ? "), {FMasterParent_Project_Nr}, true);
        if (!FMasterProject_Nr.isEmpty())
            Add(QStringLiteral("p.project_nr = ? "), {FMasterProject_Nr}, true);
    }
    // Without the right to see others, the statement is bound to the current user and
    // FilterUser_Nr is not even looked at. The order of the two tests is what enforces this.
    if (!Right(RightSeeOthers))
        Add(QStringLiteral("t.user_nr = ? "), {CurrentUserNr});
    else if (!FilterUser_Nr.isEmpty())
        Add(QStringLiteral("t.user_nr = ? "), {FilterUser_Nr});
    // Computed again for each statement, so "today" or "this week" moves on when the program runs
    // past midnight.
    SetFilterDate(FFilterDate);
    if (FilterDateFrom != 0)
        Add(QStringLiteral("t.itemdate >= ") + SQLDateLiteral(DateOf(FilterDateFrom)));
    // The last day is inclusive: the limit is "before the following day", which also takes in
    // values of that day that carry a time.
    if (FilterDateTill != 0)
        Add(QStringLiteral("t.itemdate < ") + SQLDateLiteral(DateOf(FilterDateTill) + 1));
    if (!FilterText.isEmpty())
        Add(QStringLiteral("t.comment like ? escape '!' "), {LikeContains(FilterText)});
    if (!FilterWorkgroup_Nr.isEmpty())
        Add(QStringLiteral("t.user_nr in (select user_nr from workgroupusers where workgroup_nr = ? and storniert is null) "),
            {FilterWorkgroup_Nr});
    if (!FilterProjecttype_Nr.isEmpty())
        Add(QStringLiteral("p.projecttype_nr = ? "), {FilterProjecttype_Nr}, true);
    if (!FilterInvoice_Nr.isEmpty())
        Add(QStringLiteral("t.invoiceitem_nr in (select invoiceitem_nr from invoiceitems where invoice_nr = ? and storniert is null) "),
            {FilterInvoice_Nr});
    // The key is added on top of all other filters. An entry that no longer fits them gives no
    // row, and AddTimeStamp takes that as the sign to remove its node.
    if (!times_nr.isEmpty())
        Add(QStringLiteral("t.times_nr = ? "), {times_nr});
    // One of the two conditions is added each time, so archived and current projects are never
    // listed together.
    Add(HasOptionExt(kltsShowArchivedProjectsOnly) ? QStringLiteral("p.archived is not null ") : QStringLiteral("p.archived is null "),
        {}, true);
    return SQL;
}

// The fields of the statement by name, looked up once; texts that repeat
// from row to row (the user's, the project's and the client's) share the
// previous row's string.
struct TdzKLTreeTimestamps::TRowFields {
    // A column the statement lacks leaves a nullptr here, which ReadRow turns into an empty text
    // or zero. That is why the same reader serves the full statement and the shorter ones for
    // projects and users. The pointers belong to the dataset and must not outlive it.
    explicit TRowFields(TDataSet* Q)
    {
        auto F = [Q](const char* N) { return Q->FindField(QLatin1String(N)); };
        FromTime = F("fromtime"); TillTime = F("tilltime"); itemdate = F("itemdate");
        TillTimeBeforeRounding = F("tilltimebeforerounding"); LastChange = F("lastchange"); storniert = F("storniert");
        MinutesNeeded = F("minutesneeded"); manualentry = F("manualentry");
        project_nr = F("project_nr"); parent_project_nr = F("parent_project_nr"); user_nr = F("user_nr");
        times_nr = F("times_nr"); comment = F("comment"); lastchangeby_nr = F("lastchangeby_nr");
        state = F("state"); fulltimestampmode = F("fulltimestampmode"); icon = F("icon");
        projectname = F("projectname"); mainprojectname = F("mainprojectname"); firstname = F("firstname");
        lastname = F("lastname"); projectnumber = F("projectnumber"); clientname = F("clientname");
        client_nr = F("client_nr");
        PricePerBillingUnitInternalUser = F("PricePerBillingUnitInternalUser");
        PricePerBillingUnitUser = F("PricePerBillingUnitUser"); PricePerBillingUnit = F("PricePerBillingUnit");
        PricePerBillingUnitMP = F("PricePerBillingUnitMP");
        BillingUnitUser = F("BillingUnitUser"); BillingUnit = F("BillingUnit"); BillingUnitMP = F("BillingUnitMP");
        accountmode = F("accountmode"); GetPriceFrom = F("GetPriceFrom"); GetPriceFromMP = F("GetPriceFromMP");
        Flatrateprice = F("Flatrateprice"); FlatratepriceMP = F("FlatratepriceMP");
    }
    TField *FromTime, *TillTime, *itemdate, *TillTimeBeforeRounding, *LastChange, *storniert, *MinutesNeeded, *manualentry,
        *project_nr, *parent_project_nr, *user_nr, *times_nr, *comment, *lastchangeby_nr, *state, *fulltimestampmode,
        *icon, *projectname, *mainprojectname, *firstname, *lastname, *projectnumber, *clientname, *client_nr,
        *PricePerBillingUnitInternalUser, *PricePerBillingUnitUser, *PricePerBillingUnit, *PricePerBillingUnitMP,
        *BillingUnitUser, *BillingUnit, *BillingUnitMP, *accountmode, *GetPriceFrom, *GetPriceFromMP, *Flatrateprice,
        *FlatratepriceMP;
    // The previous row's texts of the repeating columns.
    TTimestampRow Last;
};

// Looks up all fields for a single row. Loops over many rows keep one TRowFields and call the
// other overload, which also lets repeated texts be shared.
TTimestampRow TdzKLTreeTimestamps::ReadRow(TDataSet* Q)
{
    TRowFields F(Q);
    return ReadRow(F);
}

TTimestampRow TdzKLTreeTimestamps::ReadRow(TRowFields& F)
{
    auto S = [](TField* X) { return X ? X->AsString() : QString(); };
    // A text equal to the previous row's takes that one's data.
    auto Shared = [&](TField* X, TSharedString& Last) {
        QString V = S(X);
        // Two QStrings compare equal when one is null and the other empty, so nullness is tested
        // as well; otherwise a NULL could take over the previous row's empty text or the reverse.
        if (V != Last.Text() || V.isNull() != Last.isNull())
            Last = std::move(V);
        return Last;
    };
    // NULL and a missing column both become 0. For dates that is a value with a meaning: an end
    // time of 0 marks an entry that is still running. Fractions are cut, so 2.9 would become 2.
    auto I = [](TField* X) { return X && !X->IsNull() ? int(X->AsFloat()) : 0; };
    auto D = [](TField* X) { return X && !X->IsNull() ? X->AsDateTime() : TDateTime(0); };
    auto C = [](TField* X) { return X && !X->IsNull() ? X->AsCurrency() : Currency(); };
    TTimestampRow& L = F.Last;
    TTimestampRow R;
    R.FromTime = D(F.FromTime); R.TillTime = D(F.TillTime); R.itemdate = D(F.itemdate);
    R.TillTimeBeforeRounding = D(F.TillTimeBeforeRounding); R.LastChange = D(F.LastChange); R.storniert = D(F.storniert);
    R.MinutesNeeded = I(F.MinutesNeeded); R.manualentry = I(F.manualentry) != 0;
    R.project_nr = Shared(F.project_nr, L.project_nr); R.parent_project_nr = Shared(F.parent_project_nr, L.parent_project_nr);
    R.user_nr = Shared(F.user_nr, L.user_nr);
    R.times_nr = S(F.times_nr); R.comment = S(F.comment); R.lastchangeby_nr = Shared(F.lastchangeby_nr, L.lastchangeby_nr);
    R.state = I(F.state); R.fulltimestampmode = I(F.fulltimestampmode); R.icon = I(F.icon);
    R.projectname = Shared(F.projectname, L.projectname); R.mainprojectname = Shared(F.mainprojectname, L.mainprojectname);
    R.firstname = Shared(F.firstname, L.firstname); R.lastname = Shared(F.lastname, L.lastname);
    R.projectnumber = Shared(F.projectnumber, L.projectnumber); R.clientname = Shared(F.clientname, L.clientname);
    R.client_nr = Shared(F.client_nr, L.client_nr);
    R.PricePerBillingUnitInternalUser = C(F.PricePerBillingUnitInternalUser);
    R.PricePerBillingUnitUser = C(F.PricePerBillingUnitUser); R.PricePerBillingUnit = C(F.PricePerBillingUnit);
    R.PricePerBillingUnitMP = C(F.PricePerBillingUnitMP);
    R.BillingUnitUser = I(F.BillingUnitUser); R.BillingUnit = I(F.BillingUnit); R.BillingUnitMP = I(F.BillingUnitMP);
    R.accountmode = I(F.accountmode); R.GetPriceFrom = I(F.GetPriceFrom); R.GetPriceFromMP = I(F.GetPriceFromMP);
    R.Flatrateprice = C(F.Flatrateprice); R.FlatratepriceMP = C(F.FlatratepriceMP);
    return R;
}

// ------------------------------------------------------------ reading

QString TdzKLTreeTimestamps::GroupKey(const TTimestampRec& R) const
{
    // Two entries belong to one group exactly when this text is equal. Project and main-project
    // grouping share the project's key and differ only in the sort order. For periods the key is
    // also what NodeLess sorts by, which is why year comes before month and week.
    switch (FGroupBy) {
    case klgbtsProject:
    case klgbtsParentProject: return R.project_nr;
    // The whole part of a date-time is its day, the fraction its time: 45000.75 and 45000.25 both
    // give "45000".
    case klgbtsDate: return QString::number(qint64(std::floor(R.FromTime)));
    case klgbtsWeek: {
        // A week belongs to the year in which its Thursday lies. When Monday is 30 December, its
        // Thursday is 2 January, and the group gets the new year's number instead of mixing the
        // old year with week 1.
        const TDateTime Thursday = MondayOfWeek(R.FromTime) + 3;
        return Format(QStringLiteral("%d %s"), YearOfDate(Thursday), IntToTextZero(WeekOfDate(R.FromTime), 2));
    }
    case klgbtsMonth: return FormatDateTime(QStringLiteral("yyyy mm"), R.FromTime);
    case klgbtsYear: return FormatDateTime(QStringLiteral("yyyy"), R.FromTime);
    default: return {};
    }
}

// Copies only what the entry's own row holds; names, prices and the group are added by AddEntry.
// TakeEntry fills the same fields directly from a list read, so a new column has to go into both.
TTimestampRec TdzKLTreeTimestamps::StampOf(const TTimestampRow& Row)
{
    TTimestampRec E;
    E.nodetype = nttsTimestamp;
    E.project_nr = Row.project_nr;
    E.user_nr = Row.user_nr;
    E.nodecomment = TrimTrailingBreaks(Row.comment).trimmed();
    E.times_nr = Row.times_nr;
    E.storniert = Row.storniert;
    E.nachtrag = Row.manualentry;
    E.itemdate = Row.itemdate;
    E.MinutesNeeded = Row.MinutesNeeded;
    E.FromTime = Row.FromTime;
    E.TillTime = Row.TillTime;
    E.LastChange = Row.LastChange;
    E.LastChangeBy_Nr = Row.lastchangeby_nr;
    E.TillTimeBeforeRounding = Row.TillTimeBeforeRounding;
    E.fulltimestampmode = TKLRoundMinutesMode(Row.fulltimestampmode);
    E.state = TKLTimeStampState(Row.state);
    return E;
}

// The full statement delivers the project's and the user's columns in the same row, so that row is
// passed for both.
QModelIndex TdzKLTreeTimestamps::AddItem(const TTimestampRow& Row, TGroupState& S, bool SingleItem, bool ClearSel)
{
    return AddEntry(StampOf(Row), Row, Row, S, SingleItem, ClearSel);
}

// P supplies the project's columns and U the user's. S carries the current user node, group, names
// and totals from one call to the next, so rows must come in the order of GetSQLSortOrder. With
// SingleItem no such run exists: S is filled from the nodes already there, and the sums are made
// anew at the end.
QModelIndex TdzKLTreeTimestamps::AddEntry(TTimestampRec E, const TTimestampRow& P, const TTimestampRow& U,
                                          TGroupState& S, bool SingleItem, bool ClearSel)
{
    // Persistent, because nodes may be added before the old one is removed, and a plain index
    // would then point to the wrong row.
    QPersistentModelIndex Existing;
    const QString Key = GroupKey(E);
    if (SingleItem) {
        if (ClearSel)
            clearSelection();
        Existing = FindNode(E.times_nr);
        // Whatever run the state came from is forgotten. The two walks below look for a group and
        // a user node that fit this entry.
        S = TGroupState();
        ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = Rec(I);
            if (!S.GroupNode.isValid() && R && R->nodetype == nttsTimestamp && !Key.isEmpty() && R->groupby == Key
                && R->user_nr == E.user_nr && I.parent().isValid()) {
                S.GroupNode = I.parent();
                S.GroupBy = Key;
            }
        });
        // If the user has no node yet, GroupByUser is cleared again, which makes the user level
        // below create one.
        if (CanGroupByUser()) {
            S.GroupByUser = E.user_nr;
            ForEachNode([&](const QModelIndex& I) {
                const TTimestampRec* R = Rec(I);
                if (!S.UserNode.isValid() && R && R->nodetype == nttsUser && R->groupbyuser == E.user_nr)
                    S.UserNode = I;
            });
            if (!S.UserNode.isValid())
                S.GroupByUser.clear();
        }
    }
    // User level.
    if (CanGroupByUser()) {
        // This one user gets no user node, even while the list is grouped by users.
        static const QString SystemUser = NumberedGUID(1);
        if (E.user_nr == SystemUser) {
            S.UserNode = QPersistentModelIndex();
        } else if (S.GroupByUser != E.user_nr || !S.UserNode.isValid()) {
            S.GroupByUser = E.user_nr;
            TTimestampRec User;
            User.nodetype = nttsUser;
            User.user_nr = E.user_nr;
            User.username = GetUserCaption(E.user_nr, true);
            User.groupbyuser = E.user_nr;
            User.groupbytext = User.username;
            User.nodeimageindex = -1;
            S.UserNode = FModel->AddNode(QModelIndex(), std::move(User), false);
            // The group key is forgotten with every new user. Two users with entries in the same
            // month would otherwise share one key, and the second user's entries would land under
            // the first one's node.
            S.GroupBy.clear();
            S.GroupNode = S.ParentRoot = QPersistentModelIndex();
        }
    } else {
        S.UserNode = QPersistentModelIndex();
    }
    // A main project is stored as its own parent. An entry is therefore on a sub-project when the
    // two keys differ.
    const bool OnSub = E.project_nr != P.parent_project_nr;
    // Group level.
    if (FGroupBy != klgbtsNone && Key != S.GroupBy) {
        TTimestampRec G;
        G.groupby = Key;
        G.user_nr = E.user_nr;
        QModelIndex Parent = S.UserNode;
        if (FGroupBy == klgbtsProject || FGroupBy == klgbtsParentProject) {
            // A sub-project's group goes under its main project's group while
            // that group is current.
            const TTimestampRec* Root = S.ParentRoot.isValid() ? Rec(S.ParentRoot) : nullptr;
            // The remembered main-project group is dropped as soon as an entry of another main
            // project arrives. For the order M, M/A, M/B, N the groups A and B go below M, and N
            // starts at the upper level again.
            if (!OnSub || !Root || Root->project_nr != P.parent_project_nr)
                S.ParentRoot = QPersistentModelIndex();
            if (S.ParentRoot.isValid())
                Parent = S.ParentRoot;
            // The full form is "Client » Main project » [Number] Project". Parts that a set master
            // already makes clear are left out, and the bracket disappears when there is no
            // number.
            QString Name = (P.projectnumber.isEmpty() ? QString() : QLatin1Char('[') + P.projectnumber + QStringLiteral("] "))
                + P.projectname;
            if (OnSub && FMasterParent_Project_Nr.isEmpty())
                Name = P.mainprojectname + QStringLiteral(" » ") + Name;
            if (!P.clientname.isEmpty() && FMasterClient_Nr.isEmpty() && FMasterParent_Project_Nr.isEmpty())
                Name = P.clientname + QStringLiteral(" » ") + Name;
            G.projectname = G.groupbytext = Name;
            G.project_nr = E.project_nr;
            G.parent_project_nr = P.parent_project_nr;
            G.nodeimageindex = P.icon;
            G.nodetype = nttsProjekt;
        } else {
            S.ParentRoot = QPersistentModelIndex();
            G.nodetype = nttsDate;
            G.nodeimageindex = -1;
            // These captions are for reading only. "mmmm yyyy" would sort April before January, so
            // NodeLess compares period groups by their key and not by this text.
            switch (FGroupBy) {
            case klgbtsDate: G.groupbytext = DateToStr(E.FromTime) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), E.FromTime); break;
            case klgbtsWeek:
                G.groupbytext = QStringLiteral("KW %1 / %2").arg(WeekOfDate(E.FromTime)).arg(YearOfDate(MondayOfWeek(E.FromTime) + 3));
                break;
            case klgbtsMonth: G.groupbytext = FormatDateTime(QStringLiteral("mmmm yyyy"), E.FromTime); break;
            default: G.groupbytext = Key; break;
            }
        }
        S.GroupBy = Key;
        S.GroupNode = FModel->AddNode(Parent, std::move(G), false);
        // While the model is being built, BuildNodes sets the group nodes later, after the view's
        // reset. Outside a build the group can be told its node right away.
        if (auto* GR = Rec(S.GroupNode); GR && !FModel->Building())
            GR->node = S.GroupNode;
        // Only the group of a main project itself may take in sub-project groups.
        if ((FGroupBy == klgbtsProject || FGroupBy == klgbtsParentProject) && !OnSub)
            S.ParentRoot = S.GroupNode;
    }
    // Without grouping the entry goes under the user, and without that level too both indexes are
    // invalid, which puts it at the top.
    const QModelIndex Owner = S.GroupNode.isValid() ? QModelIndex(S.GroupNode) : QModelIndex(S.UserNode);
    if (Existing.isValid()) {
        const QModelIndex OldParent = Existing.parent();
        FModel->RemoveNode(Existing);
        if (OldParent.isValid())
            DeleteEmptyGroupNodes(this, OldParent);
    }
    // The entry.
    E.groupby = S.GroupBy;
    E.parent_project_nr = P.parent_project_nr;
    // Rows of the same user come in a run, so the name is put together once and its text shared.
    // An empty key is never taken as "same as before", since unknown users would then inherit a
    // name.
    if (S.NameUser_nr != E.user_nr || S.NameUser_nr.isEmpty()) {
        S.NameUser_nr = E.user_nr;
        S.EntryUsername = (U.firstname.trimmed() + QLatin1Char(' ') + U.lastname.trimmed()).trimmed();
    }
    E.username = S.EntryUsername;
    E.client_nr = P.client_nr;
    E.clientname = P.clientname;
    E.projectnumber = P.projectnumber;
    if (S.NameProject_nr != E.project_nr || S.NameProject_nr.isEmpty()) {
        QString Name = (P.projectnumber.isEmpty() ? QString() : QLatin1Char('[') + P.projectnumber + QStringLiteral("] "))
            + P.projectname;
        if (OnSub && FMasterProject_Nr.isEmpty() && FMasterParent_Project_Nr.isEmpty())
            Name = P.mainprojectname + QStringLiteral(" » ") + Name;
        if (!P.clientname.isEmpty() && FMasterProject_Nr.isEmpty() && FMasterParent_Project_Nr.isEmpty() && FMasterClient_Nr.isEmpty())
            Name = P.clientname + QStringLiteral(" » ") + Name;
        S.NameProject_nr = E.project_nr;
        S.EntryProjectname = Name;
    }
    E.projectname = S.EntryProjectname;
    E.FromTime = TruncSeconds(E.FromTime);
    E.TillTime = TruncSeconds(E.TillTime);
    E.TillTimeBeforeRounding = TruncSeconds(E.TillTimeBeforeRounding);
    // Both end times were cut to seconds just before, so a difference below a second does not make
    // an entry look rounded. With no earlier end, or an equal one, the rounding mode is switched
    // off for display.
    if (E.TillTimeBeforeRounding == 0 || SameDateTime(E.TillTimeBeforeRounding, E.TillTime))
        E.fulltimestampmode = rmmOff;
    E.Accountmode = TKLAccountMode(P.accountmode);
    E.GetPriceFrom = TKLGetPriceFromMode(P.GetPriceFrom);
    // Prices.
    E.BillingUnit = 60;
    // Only entries billed externally get an external price, and its source is the project, the
    // main project or the user. The unit of 60 set above stays for all others. A project's own
    // unit is taken even if it is zero, and then the step below computes no external price.
    if (E.Accountmode == klamInternalAndExternal) {
        auto FromUser = [&] {
            E.BillingUnit = U.BillingUnitUser > 0 ? U.BillingUnitUser : 60;
            E.PricePerBillingUnitExtern = U.PricePerBillingUnitUser;
            E.Flatrateprice = P.Flatrateprice;
        };
        switch (E.GetPriceFrom) {
        case gpmProject:
            E.BillingUnit = P.BillingUnit;
            E.PricePerBillingUnitExtern = P.PricePerBillingUnit;
            E.Flatrateprice = P.Flatrateprice;
            break;
        case gpmMainProject:
            // A main project can itself refer to the user's price. The entry's mode is changed
            // along with it, so the mark NodeStaticText shows behind the price names the real
            // source.
            if (P.GetPriceFromMP == gpmUser) {
                FromUser();
                E.GetPriceFrom = gpmUser;
            } else {
                E.BillingUnit = P.BillingUnitMP;
                E.PricePerBillingUnitExtern = P.PricePerBillingUnitMP;
                E.Flatrateprice = P.FlatratepriceMP;
            }
            break;
        case gpmUser: FromUser(); break;
        }
    }
    // The internal price depends on the user alone, whatever the project says. It is computed from
    // the minutes as recorded, so it must stand before the rounding that follows.
    E.BillingUnitIntern = U.BillingUnitUser > 0 ? U.BillingUnitUser : 60;
    E.PricePerBillingUnitIntern = U.PricePerBillingUnitInternalUser;
    if (E.Accountmode == klamInternalOnly || E.Accountmode == klamInternalAndExternal)
        E.PriceIntern = CentPrice(E.MinutesNeeded, E.BillingUnitIntern, E.PricePerBillingUnitIntern);
    if (E.BillingUnit > 0 && E.Accountmode == klamInternalAndExternal) {
        // Integer arithmetic rounds up to full units: 50 minutes at a unit of 15 give (50 + 14) /
        // 15 = 4, times 15 = 60. The record keeps the rounded value, so the sums use it too, and
        // the recorded minutes can be had back only from the database.
        if (RoundMode == rtsmTimestamp && E.MinutesNeeded > 0)
            E.MinutesNeeded = (E.MinutesNeeded + E.BillingUnit - 1) / E.BillingUnit * E.BillingUnit;
        if (E.state != kltssDontAccount)
            E.PriceExtern = CentPrice(E.MinutesNeeded, E.BillingUnit, E.PricePerBillingUnitExtern);
    }
    // Zero means that no entry has been seen yet. Without the test the smallest start would stay 0
    // forever. The maximum needs none, as a running entry's end of 0 cannot lower it.
    FMinTimestamp = FMinTimestamp == 0 ? E.FromTime : std::min(FMinTimestamp, E.FromTime);
    FMaxTimestamp = std::max(FMaxTimestamp, E.TillTime);
    E.nodeimageindex = (FGroupBy == klgbtsProject || FGroupBy == klgbtsParentProject) ? -1 : P.icon;
    if (E.nodeimageindex <= 9)
        E.nodeimageindex = -1;
    // Has to come after the rule above, which wipes every index up to 9 and would also wipe this 0
    // for running entries.
    if (E.TillTime == 0 && E.storniert == 0)
        E.nodeimageindex = 0;
    // Running sums at every group level above the entry.
    const bool External = E.Accountmode == klamInternalAndExternal && E.state != kltssDontAccount
        && (!S.SumsAsTotals || E.Flatrateprice == Currency());
    // The walk goes up until a node without a record, which is the root, so a sub-project, its
    // main project and the user all receive the amount. Units and unit prices on a group are
    // simply those of the entry added last; only minutes and prices are sums.
    for (TdzKLTreeNodeItem* P = FModel->Item(Owner); P; P = P->Parent) {
        TTimestampRec* G = TimestampItemRec(P);
        if (!G)
            break;
        G->BillingUnit = E.BillingUnit;
        G->BillingUnitIntern = E.BillingUnitIntern;
        G->PricePerBillingUnitExtern = E.PricePerBillingUnitExtern;
        G->PricePerBillingUnitIntern = E.PricePerBillingUnitIntern;
        G->MinutesNeeded += E.MinutesNeeded;
        if (E.Accountmode != klamNone)
            G->PriceIntern += E.PriceIntern;
        if (External)
            G->PriceExtern += E.PriceExtern;
    }
    // The footer is no ancestor of any entry, so its sums are kept beside the tree and put into
    // its row when BuildNodes is done.
    if (S.SumsAsTotals) {
        S.TotalMinutes += E.MinutesNeeded;
        S.TotalIntern += E.PriceIntern;
        if (External)
            S.TotalExtern += E.PriceExtern;
    }
    const QModelIndex N = FModel->AddNode(Owner, std::move(E), false);
    if (TTimestampRec* Stored = Rec(N); Stored && !FModel->Building())
        Stored->node = N;
    if (SingleItem) {
        // One entry replaced another, so the additions above no longer match the contents. The
        // recalculation clears all groups and adds everything up again.
        Sort();
        RecalcGroupSum();
    }
    return N;
}

void TdzKLTreeTimestamps::RecalcGroupSum()
{
    // One walk, parents before their children: each group is cleared before
    // the entries below it add to it; the footer gets the sums of all.
    TTimestampRec* T = nullptr;
    // Held in locals and not in the total row, because that row may be met after some entries have
    // already been counted, and would be cleared then.
    int TotalMinutes = 0;
    Currency TotalIntern, TotalExtern;
    ForEachTimestampItem(FModel, [&](TdzKLTreeNodeItem* I) {
        TTimestampRec* E = TimestampItemRec(I);
        if (!E)
            return;
        if (E->nodetype != nttsTimestamp) {
            if (E->nodetype == nttsTimestampTotal && !T)
                T = E;
            E->MinutesNeeded = 0;
            E->PriceIntern = E->PriceExtern = Currency();
            return;
        }
        // Entries with a flat rate count with their minutes and internal price, but their external
        // price stays out of the sums. Entries marked as not billable are left out as well.
        const bool External = E->Accountmode == klamInternalAndExternal && E->state != kltssDontAccount
            && E->Flatrateprice == Currency();
        // Every group level above the entry.
        for (TdzKLTreeNodeItem* P = I->Parent; P; P = P->Parent)
            if (TTimestampRec* G = TimestampItemRec(P)) {
                G->MinutesNeeded += E->MinutesNeeded;
                G->PriceIntern += E->PriceIntern;
                if (External)
                    G->PriceExtern += E->PriceExtern;
            }
        TotalMinutes += E->MinutesNeeded;
        TotalIntern += E->PriceIntern;
        if (External)
            TotalExtern += E->PriceExtern;
    });
    // Without a total row the three FTotal fields are not touched and keep the values BuildNodes
    // gave them.
    if (T) {
        FTotalMinutesNeeded = T->MinutesNeeded = TotalMinutes;
        FTotalPriceIntern = T->PriceIntern = TotalIntern;
        FTotalPriceExtern = T->PriceExtern = TotalExtern;
    }
    GroupSumsRecalculated();
}

// The common end of both ways to the sums: the full walk of RecalcGroupSum and the adding during a
// read. A listener to OnOnAfterRecalcGroupSum is thus told in either case.
void TdzKLTreeTimestamps::GroupSumsRecalculated()
{
    viewport()->update();
    if (OnOnAfterRecalcGroupSum)
        OnOnAfterRecalcGroupSum(this);
}

// ------------------------------------------------------------ reading many rows

namespace {

// A list read takes the stamps' own columns with the statement's filters;
// the columns of projects, clients and users repeat from row to row and are
// read once per key.
const char* const StampColumns =
    "SELECT t.FromTime, t.TillTime, t.MinutesNeeded, t.manualentry, t.Storniert, t.Project_nr, t.state, "
    "t.TillTimeBeforeRounding, t.fulltimestampmode, t.User_nr, t.times_nr, t.comment, t.itemdate, t.lastchange, "
    "t.lastchangeby_nr";
// The same with the date-times as their text: MariaDB's driver would make a
// local QDateTime of each (most of a long read's time), the text is read as
// it stands.
const char* const StampColumnsDatesAsText =
    "SELECT cast(t.FromTime as char) as FromTime, cast(t.TillTime as char) as TillTime, t.MinutesNeeded, "
    "t.manualentry, t.Storniert, t.Project_nr, t.state, cast(t.TillTimeBeforeRounding as char) as "
    "TillTimeBeforeRounding, t.fulltimestampmode, t.User_nr, t.times_nr, t.comment, cast(t.itemdate as char) as "
    "itemdate, cast(t.lastchange as char) as lastchange, t.lastchangeby_nr";
// The column aliases must be the names TRowFields looks up. The text " from projects p," must also
// stay as written, since ReadProjects inserts a column at that place, and the filters made by
// BuildSQL rely on the aliases p and pp.
const char* const ProjectColumnsSQL =
    "select p.project_nr, p.Parent_Project_nr, p.ProjectName, pp.ProjectName as mainprojectname, pt.icon, "
    "p.projectnumber, c.clientname, c.client_nr, p.PricePerBillingUnit as PricePerBillingUnit, "
    "p.BillingUnit as BillingUnit, pp.PricePerBillingUnit as PricePerBillingUnitMP, pp.BillingUnit as BillingUnitMP, "
    "p.accountmode, p.GetPriceFrom, pp.GetPriceFrom as GetPriceFromMP, p.Flatrateprice, "
    "pp.flatrateprice as FlatratepriceMP "
    "from projects p, projects pp, projecttypes pt, clients c where p.projecttype_nr = pt.projecttype_nr "
    "and p.client_nr = c.client_nr and p.parent_project_nr = pp.project_nr";
const char* const UserColumnsSQL =
    "select user_nr, shortcut, firstname, lastname, PricePerBillingUnitInternal as PricePerBillingUnitInternalUser, "
    "PricePerBillingUnit as PricePerBillingUnitUser, BillingUnit as BillingUnitUser from users";

// Without a connection the statement goes through the general data access; the worker of
// ReadThread passes its own connection, because it may not use the main one.
std::unique_ptr<TDataSet> OpenOn(TADOConnection* Connection, const QString& SQL, const QVariantList& Params = {})
{
    if (Connection)
        return OpenSQL(SQL, false, Connection, Params);
    return DataOpenSQL(SQL, Params);
}

// The rows of SQL as OpenOn opens it, each handed to Row and not kept;
// false when the statement did not open.
bool ReadEachRow(TADOConnection* Connection, const QString& SQL, const QVariantList& Params,
                 const std::function<void(TDataSet*)>& Row)
{
    // A dataset from the data service already holds all its rows, so it is walked here. In the
    // other branch each row is handed over while it is read and then forgotten, which keeps a long
    // list from lying in memory twice.
    if (!Connection && RESTMode) {
        // The data service's datasets hold their rows.
        const std::unique_ptr<TDataSet> D = DataOpenSQL(SQL, Params);
        if (!D || !D->Active())
            return false;
        for (; !D->Eof(); D->Next())
            Row(D.get());
        return true;
    }
    TKLDataSet D(false);
    D.SetConnection(Connection ? Connection : MainConnection);
    D.EachRow = Row;
    try {
        if (Connection)
            OpenDataSetSQL(&D, SQL, Params);
        else
            DataOpenDataSetSQL(&D, SQL, Params);
    } catch (const Exception& E) {
        // A dialog is shown only for a read on the main connection. With a connection of its own
        // the call comes from the worker, where the exception travels on to ReadThread and is
        // reported from there.
        if (!Connection)
            ShowErrorDialog(E.Message(), QStringLiteral("Datenbankfehler"));
        throw;
    }
    return D.Active();
}

// The statement of BuildSQL with the stamps' own columns; without its
// order when the rows are put in order here.
QString StampStatement(const QString& SQL, bool Ordered)
{
    QString S = SQL;
    // Everything from here on, joins and conditions included, is kept; only the list of columns is
    // swapped. The search text must match the statement in BuildSQL, otherwise the full column
    // list stays in place.
    const qsizetype From = S.indexOf(QLatin1String(" FROM times t,"), 0, Qt::CaseInsensitive);
    if (From > 0)
        S = QLatin1String(StampColumns) + S.mid(From);
    if (!Ordered) {
        // Searched from the end, so the order of the statement itself is cut and not one that
        // might stand in an inner select.
        const qsizetype Order = S.lastIndexOf(QLatin1String(" order by "), -1, Qt::CaseInsensitive);
        if (Order > 0)
            S.truncate(Order);
    }
    return S;
}

// The texts of a column whose values repeat from row to row (keys of
// projects and users): each distinct value is made into a QString once, and
// the rows share it. T holds the text and what else is kept with it.
template <class T>
class TTextPool {
public:
    // The entry of the field's current value; New fills a new one's extras.
    template <class TNew>
    T& Of(const TField* F, TNew New)
    {
        QByteArrayView B;
        if (F && F->AsUtf8(B)) {
            // The users and projects of a list are few, and their rows come
            // mixed: each text is first looked for in the slot its last bytes
            // choose, which spares most rows the hash of the whole text.
            TRecent& R = FRecent[SlotOf(B)];
            // The entry is tested first: an unused slot has empty bytes, which would equal an
            // empty text although nothing is stored there. The whole text is compared, so two keys
            // that share a slot cost a further lookup but are never confused.
            if (R.Entry && B == QByteArrayView(R.Bytes))
                return *R.Entry;
            // The key for the search only wraps the field's bytes without a copy. They may change
            // with the next row, so the insertion below makes a real copy for the table.
            auto It = FByBytes.constFind(QByteArray::fromRawData(B.data(), B.size()));
            if (It == FByBytes.constEnd()) {
                // An empty but present value becomes an empty QString that is not null, to keep it
                // apart from a NULL, which goes through the branch at the end.
                T& E = Add(B.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(B), New);
                It = FByBytes.insert(QByteArray(B.data(), B.size()), &E);
            }
            R.Bytes = It.key();
            R.Entry = *It;
            return *R.Entry;
        }
        // NULL, or not held as text.
        const QString S = F ? F->AsString() : QString();
        // A plain search is enough here, as few different values come this way. Nullness is
        // compared too, since a null and an empty QString are otherwise equal.
        auto It = std::find_if(FOthers.begin(), FOthers.end(), [&](const T* E) {
            return E->Text == S && E->Text.isNull() == S.isNull();
        });
        if (It != FOthers.end())
            return **It;
        T& E = Add(S, New);
        FOthers.push_back(&E);
        return E;
    }

private:
    template <class TNew>
    T& Add(const QString& Text, TNew New)
    {
        T& E = FEntries.emplace_back();
        // The text is set before New runs, because the functions passed by ReadRows read it to
        // look up the project or user.
        E.Text = Text;
        New(E);
        return E;
    }
    // A text's slot: its last (at most) eight bytes and its length mixed
    // (keys differ most at their ends).
    static std::size_t SlotOf(QByteArrayView B)
    {
        quint64 X = quint64(B.size());
        const std::size_t N = std::min<std::size_t>(std::size_t(B.size()), sizeof X);
        quint64 Tail = 0;
        // Copied byte by byte because the end of a text need not lie on an eight-byte boundary. A
        // shorter text fills only part of Tail and leaves the rest zero; an empty one skips the
        // copy.
        if (N > 0)
            std::memcpy(&Tail, B.data() + B.size() - qsizetype(N), N);
        X ^= Tail;
        // The multiplication carries differences into the upper bits, and the shift keeps the top
        // 8 of 64. The result is 0 to 255, exactly the range of FRecent.
        return std::size_t((X * 0x9E3779B97F4A7C15ull) >> (64 - RecentBits));
    }
    struct TRecent {
        QByteArray Bytes;                     // the text's bytes (shared with its key)
        T* Entry = nullptr;
    };
    static constexpr int RecentBits = 8;
    std::deque<T> FEntries;                   // stays where it is while more are added
    QHash<QByteArray, T*> FByBytes;
    std::array<TRecent, std::size_t(1) << RecentBits> FRecent;
    std::vector<T*> FOthers;
};

struct TPooledText {
    TSharedString Text;
};

} // namespace

// The rows of one read: the stamps' own columns in a dataset, the columns of
// their projects and users by key, and the order the list takes them in.
struct TdzKLTreeTimestamps::TReadRows {
    // Serves projects and users alike; of Columns only the fields of the respective statement are
    // filled, the others stay empty. Entries point to these objects, so the container must not
    // move them.
    struct TKeyed {
        TTimestampRow Columns;
        int Rank = 0;                         // its place in the statement's order
        bool Passes = true;                   // a project: it passes the filters on projects
    };
    // The largest int places a project or user that was read later behind all ranked ones. It is
    // still positive and fits into the lower half of the combined rank built in ReadRows.
    static constexpr int Unranked = std::numeric_limits<int>::max();
    // A stamp's project or user key as the stamp has it, with the project
    // or user it names (nullptr when not found).
    struct TKeyText {
        TSharedString Text;
        const TKeyed* Keyed = nullptr;
        bool Joins = false;                   // a stamp with it would join its project or user
    };
    // The stamps' own columns.
    struct TStampFields {
        explicit TStampFields(const TDataSet* Q)
        {
            auto F = [Q](const char* N) { return Q->FindField(QLatin1String(N)); };
            FromTime = F("fromtime"); TillTime = F("tilltime"); itemdate = F("itemdate");
            TillTimeBeforeRounding = F("tilltimebeforerounding"); LastChange = F("lastchange");
            storniert = F("storniert"); MinutesNeeded = F("minutesneeded"); manualentry = F("manualentry");
            project_nr = F("project_nr"); user_nr = F("user_nr"); times_nr = F("times_nr"); comment = F("comment");
            lastchangeby_nr = F("lastchangeby_nr"); state = F("state"); fulltimestampmode = F("fulltimestampmode");
        }
        TField *FromTime, *TillTime, *itemdate, *TillTimeBeforeRounding, *LastChange, *storniert, *MinutesNeeded,
            *manualentry, *project_nr, *user_nr, *times_nr, *comment, *lastchangeby_nr, *state, *fulltimestampmode;
    };
    // A listed stamp: its entry with the stamp's own columns (see StampOf),
    // its project and user, and where it goes in the list's order.
    struct TStamp {
        qint64 Rank;
        TDateTime From;
        // Held as a plain pointer so that sorting moves only a small struct and not the whole
        // record. BuildNodes takes it out and leaves nullptr behind.
        TTimestampRec* Entry;                 // owned until the nodes take it
        const TKeyText* Project;
        const TKeyText* User;
        std::size_t Read;                     // its place in the statement's rows
    };
    bool Opened = false;                      // the statement ran
    std::deque<TKeyed> Keyed;                 // stays where it is while more are read
    QHash<QString, const TKeyed*> Projects, Users;
    TGrowingArray<TStamp> Stamps;             // in the list's order once read
    TTextPool<TKeyText> ProjectKeys, UserKeys;
    TTextPool<TPooledText> ChangedBy;
    TADOConnection* Connection = nullptr;
    TReadOrder How;

    TReadRows() = default;
    // Copying would give two owners of the same entries, and both destructors would delete them.
    // The stamps also hold pointers into the pools of this very object.
    TReadRows(const TReadRows&) = delete;
    TReadRows& operator=(const TReadRows&) = delete;
    ~TReadRows()
    {
        // Frees what never became a node, for instance the rest after a cancelled read or a
        // failure halfway. Entries already taken are nullptr here, and deleting that does nothing.
        for (const TStamp& S : Stamps)
            delete S.Entry;
    }

    // Reads the projects (Key empty: all, in the statement's order of its
    // project columns) or the project Key into the lookups.
    void ReadProjects(const QString& Key)
    {
        QString SQL = QLatin1String(ProjectColumnsSQL);
        QVariantList Values;
        if (How.StampsAlone) {
            // Whether the project passes the statement's filters on projects.
            QString Passes = QStringLiteral("p.storniert is null");
            // Each filter gets brackets, as the one for a list of projects may contain "or", which
            // would otherwise bind more weakly than the "AND" between them. The filters become a
            // column and not a condition: a project that fails is still in the lookup, so its
            // entries are dropped without a query by key.
            for (const QString& C : How.ProjectFilters)
                Passes += QStringLiteral(" AND (") + C + QLatin1Char(')');
            SQL.replace(QLatin1String(" from projects p,"),
                        QStringLiteral(", case when %1 then 1 else 0 end as passes from projects p,").arg(Passes));
            // The question marks of the added column stand before the where clause, so these
            // values must come first and the key is appended after them.
            Values = How.ProjectValues;
        }
        if (!Key.isEmpty()) {
            SQL += QStringLiteral(" and p.project_nr = ?");
            Values << Key;
        } else {
            // The place of a project in this result becomes its rank, so the order has to be that
            // of the project columns in GetSQLSortOrder.
            SQL += QStringLiteral(" order by c.clientname, p.client_nr, pp.projectname, p.parent_project_nr, p.projectname, p.project_nr");
        }
        auto D = OpenOn(Connection, SQL, Values);
        if (!D)
            return;
        TRowFields F(D.get());
        const TField* PassesF = How.StampsAlone ? D->FindField(QStringLiteral("passes")) : nullptr;
        // Grouped by main project, the projects of one main project and client rank alike.
        const Qt::CaseSensitivity Case = How.ExactKeys ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QString LastClient, LastParent;
        int Rank = -1, Place = 0;
        for (; !D->Eof(); D->Next(), ++Place) {
            TKeyed& K = Keyed.emplace_back();
            K.Columns = ReadRow(F);
            const TTimestampRow& C = K.Columns;
            // Grouped by project, each project has its own rank. Grouped by main project, three
            // projects with the parents M, M, N get the ranks 0, 0, 2: the entries of the first
            // two are then sorted by start time among each other. The test for a negative rank
            // covers the first row.
            if (How.GroupBy != klgbtsParentProject || Rank < 0 || C.client_nr.compare(LastClient, Case) != 0
                || C.parent_project_nr.compare(LastParent, Case) != 0)
                Rank = Place;
            LastClient = C.client_nr;
            LastParent = C.parent_project_nr;
            // A project read by its key alone is always the first row of its result, which says
            // nothing about its place among the others, so it goes to the end.
            K.Rank = Key.isEmpty() ? Rank : Unranked;
            K.Passes = !PassesF || PassesF->AsInteger() != 0;
            // Stored in upper case whatever the database holds; Find relies on this for its second
            // try.
            Projects.insert(C.project_nr.toUpper(), &K);
        }
    }
    void ReadUsers(const QString& Key)
    {
        QString SQL = QLatin1String(UserColumnsSQL);
        if (!Key.isEmpty())
            SQL += QStringLiteral(" where user_nr = ?");
        else
            SQL += QStringLiteral(" order by shortcut, user_nr");
        auto D = OpenOn(Connection, SQL, Key.isEmpty() ? QVariantList() : QVariantList{Key});
        if (!D)
            return;
        TRowFields F(D.get());
        for (int Place = 0; !D->Eof(); D->Next(), ++Place) {
            TKeyed& K = Keyed.emplace_back();
            K.Columns = ReadRow(F);
            // As with projects, the position in the ordered result is the rank, and a user fetched
            // by key goes behind all others.
            K.Rank = Key.isEmpty() ? Place : Unranked;
            Users.insert(K.Columns.user_nr.toUpper(), &K);
        }
    }
    // The project or user of a stamp; one written after the lookups were
    // read is read by its key.
    const TKeyed* Project(const QString& Key)
    {
        return Find(Projects, Key, [this](const QString& K) { ReadProjects(K); });
    }
    const TKeyed* User(const QString& Key)
    {
        return Find(Users, Key, [this](const QString& K) { ReadUsers(K); });
    }
    template <class TRead>
    static const TKeyed* Find(const QHash<QString, const TKeyed*>& In, const QString& Key, TRead Read)
    {
        // First the key as it is, which is the quick case, then in upper case, and only then a
        // query for that one key. If that finds nothing either, the answer is nullptr. The pools
        // in ReadRows ask once per distinct key, so an unknown one costs one query and not one per
        // entry.
        auto It = In.constFind(Key);
        if (It == In.constEnd()) {
            It = In.constFind(Key.toUpper());
            if (It == In.constEnd()) {
                Read(Key);
                It = In.constFind(Key.toUpper());
            }
        }
        return It == In.constEnd() ? nullptr : *It;
    }
    // The current row of the statement's fields F as a stamp's entry, as
    // StampOf makes it.
    TTimestampRec* TakeEntry(const TStampFields& F, const TKeyText& Project, const TKeyText& User)
    {
        auto I = [](const TField* X) { return X && !X->IsNull() ? int(X->AsFloat()) : 0; };
        auto D = [](const TField* X) { return X && !X->IsNull() ? X->AsDateTime() : TDateTime(0); };
        auto S = [](const TField* X) { return X && !X->IsNull() ? X->AsString() : QString(); };
        // Owned here until the last line, so an exception while a field is read frees the
        // half-filled entry. After release the caller has to store or delete it.
        auto E = std::make_unique<TTimestampRec>();
        E->nodetype = nttsTimestamp;
        E->project_nr = Project.Text;
        E->user_nr = User.Text;
        E->FromTime = D(F.FromTime); E->TillTime = D(F.TillTime); E->itemdate = D(F.itemdate);
        E->TillTimeBeforeRounding = D(F.TillTimeBeforeRounding); E->LastChange = D(F.LastChange);
        E->storniert = D(F.storniert);
        E->MinutesNeeded = I(F.MinutesNeeded); E->nachtrag = I(F.manualentry) != 0;
        // The key goes into the entry as its bytes stand: no text of its own.
        if (QByteArrayView B; F.times_nr && F.times_nr->AsUtf8(B))
            E->times_nr.SetUtf8(B);
        else
            E->times_nr = S(F.times_nr);
        E->nodecomment = TrimTrailingBreaks(S(F.comment)).trimmed();
        // NULL is not put into the pool; the entry's field then just stays empty.
        if (F.lastchangeby_nr && !F.lastchangeby_nr->IsNull())
            E->LastChangeBy_Nr = ChangedBy.Of(F.lastchangeby_nr, [](TPooledText&) {}).Text;
        E->state = TKLTimeStampState(I(F.state));
        E->fulltimestampmode = TKLRoundMinutesMode(I(F.fulltimestampmode));
        return E.release();
    }
};

QString TdzKLTreeTimestamps::StampSQL(const QString& SQL, const QVariantList& Params, const TFilters& Filters,
                                      const TReadOrder& Order, QVariantList& Values)
{
    // With the joined statement the parameters fit as they are, and only the columns are
    // exchanged. Its order is dropped when ReadRows sorts the rows itself.
    if (!Order.StampsAlone) {
        Values = Params;
        return StampStatement(SQL, !Order.InMemory);
    }
    // The joins of BuildSQL look up the user, the project, its main project,
    // type and client for every stamp; each of them by its key, so a stamp
    // joins at most one of each. The same stamps are those whose user is
    // known and whose project passes the filters on projects: both are read
    // once for all stamps (ReadRows), and the statement reads the stamps
    // alone, in one pass over the table.
    QString S = QLatin1String(Order.DatesAsText ? StampColumnsDatesAsText : StampColumns) + QStringLiteral(" FROM times t WHERE ");
    for (const QString& C : Filters.Stamp)
        S += QStringLiteral("(") + C + QStringLiteral(") AND ");
    S += QStringLiteral("t.storniert is null");
    // Only the values of the conditions on the entry are passed here; those on the project go with
    // the statement in ReadProjects. Mixing the two would shift the question marks.
    Values = Filters.StampValues;
    return S;
}

TdzKLTreeTimestamps::TReadOrder TdzKLTreeTimestamps::ReadOrder(bool InMemory, TADODatabaseType DatabaseType,
                                                                const TFilters& Filters) const
{
    // Collects everything the read needs to know about grouping and sorting into one value. A
    // worker can then run ReadRows without touching the tree.
    TReadOrder O;
    O.InMemory = InMemory;
    // SQLite compares texts exactly by default, so a join there fails when two keys differ in
    // case. The in-memory lookup ignores case, and this switch makes ReadRows apply the stricter
    // rule afterwards.
    O.ExactKeys = DatabaseType == adtSQLite;
    O.StampsAlone = InMemory && (DatabaseType == adtSQLite || DatabaseType == adtMySQL);
    O.DatesAsText = O.StampsAlone && DatabaseType == adtMySQL;
    if (O.StampsAlone) {
        O.ProjectFilters = Filters.Project;
        O.ProjectValues = Filters.ProjectValues;
    }
    O.ByUser = CanGroupByUser();
    O.GroupBy = FGroupBy;
    O.Descending = SortDirection() != 0;
    return O;
}

// Produces the same entries in the same order as the joined statement would. Projects and users
// are read first into lookups with ranks, then the entries, each of which is matched, given a
// combined rank and finally sorted. Nothing of the tree is used, so this runs on either thread.
std::unique_ptr<TdzKLTreeTimestamps::TReadRows> TdzKLTreeTimestamps::ReadRows(TADOConnection* Connection,
                                                                              const QString& SQL,
                                                                              const QVariantList& Params,
                                                                              const TReadOrder& Order)
{
    auto Rows = std::make_unique<TReadRows>();
    Rows->Connection = Connection;
    Rows->How = Order;
    TReadRows* R = Rows.get();
    // The statement's order: by the user's shortcut and key, the client, the
    // main project and the project (as the grouping asks), then by start.
    // Each user and project ranks as the database orders them in the
    // statements of ReadProjects and ReadUsers; rows equal in rank and start
    // keep the order they came in.
    const bool ByProject = Order.GroupBy == klgbtsProject || Order.GroupBy == klgbtsParentProject;
    // Read alone, a stamp is listed when its user and its project would
    // join: known, the project passing the filters on projects, and on
    // SQLite with the keys exactly as the stamp has them.
    const auto Joins = [&Order](const QString& Key, const QString& Own, bool Passes) {
        return Passes && (!Order.ExactKeys || Own == Key);
    };
    // The rows go straight into entries: the statement's rows are not kept.
    std::optional<TReadRows::TStampFields> F;
    const auto TakeRow = [&](TDataSet* Q) {
        // The fields exist only once the statement is open, so they are looked up with the first
        // row and then kept for all the others.
        if (!F)
            F.emplace(Q);
        // Each distinct key is looked up once.
        const TReadRows::TKeyText& PK = R->ProjectKeys.Of(F->project_nr, [&](TReadRows::TKeyText& K) {
            K.Keyed = R->Project(K.Text);
            K.Joins = K.Keyed && Joins(K.Text, K.Keyed->Columns.project_nr, K.Keyed->Passes);
        });
        const TReadRows::TKeyText& UK = R->UserKeys.Of(F->user_nr, [&](TReadRows::TKeyText& K) {
            K.Keyed = R->User(K.Text);
            K.Joins = K.Keyed && Joins(K.Text, K.Keyed->Columns.user_nr, true);
        });
        // What an inner join would leave out is dropped here before a record is made for it: an
        // unknown user, an unknown project, or a project that fails the filters.
        if (Order.StampsAlone && !(PK.Joins && UK.Joins))
            return;
        qint64 Rank = 0;
        if (Order.InMemory) {
            const TReadRows::TKeyed* P = PK.Keyed;
            const TReadRows::TKeyed* U = UK.Keyed;
            const qint64 UserRank = !Order.ByUser ? 0 : U ? U->Rank : TReadRows::Unranked;
            const qint64 ProjectRank = !ByProject ? 0 : P ? P->Rank : TReadRows::Unranked;
            // The user's rank fills the upper 32 bits and the project's the lower ones, so one
            // comparison sorts by user first and project second. User 2 and project 5 give 2 ×
            // 4294967296 + 5 = 8589934597. Neither rank may be negative, as its sign bits would
            // spill into the upper half.
            Rank = (UserRank << 32) | ProjectRank;
        }
        TTimestampRec* E = R->TakeEntry(*F, PK, UK);
        R->Stamps.push_back({Rank, E->FromTime, E, &PK, &UK, R->Stamps.size()});
    };
    // Both lookups must be filled before the entries are read, since each entry needs the ranks at
    // once. Filling them later would make every key a query of its own and leave it unranked.
    R->ReadProjects(QString());
    R->ReadUsers(QString());
    Rows->Opened = ReadEachRow(Connection, SQL, Params, TakeRow);
    if (!Rows->Opened)
        return Rows;
    if (Order.InMemory && Rows->Stamps.size() > 1) {
        const bool Desc = Order.Descending;
        // Sorted in place: rows equal in rank and start by the order they came in.
        std::sort(Rows->Stamps.begin(), Rows->Stamps.end(), [Desc](const TReadRows::TStamp& A, const TReadRows::TStamp& B) {
            if (A.Rank != B.Rank)
                return A.Rank < B.Rank;
            // Descending order turns only the start times round. Ranks stay ascending, and rows
            // with equal rank and start keep their reading order in both directions.
            if (A.From != B.From)
                return Desc ? A.From > B.From : A.From < B.From;
            return A.Read < B.Read;
        });
    }
    return Rows;
}

bool TdzKLTreeTimestamps::Read(const QString& times_nr)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    // Without any valid master the list is emptied, unless FDisplayDataWithoutMaster allows a list
    // over everything. This way out returns false and does not call OnAfterRead, although
    // OnBeforeRead was already told.
    if (!IsGUID(FMasterParent_Project_Nr) && !IsGUID(FMasterProject_Nr) && !IsGUID(FMasterClient_Nr)
        && !FDisplayDataWithoutMaster) {
        ClearNodes();
        DisplayStatus();
        return false;
    }
    // The selected key is fetched now, because BuildNodes clears the nodes and then has to find
    // this entry again.
    const QString Key = times_nr.isEmpty() ? SelectedTimes_Nr() : times_nr;
    QVariantList Params, Values;
    TFilters Filters;
    // SQL_data keeps the full joined statement, even where a different one is run below;
    // CheckEnabled uses it to see whether anything was read.
    SQL_data = BuildSQL(QString(), Params, &Filters);
    const TReadOrder Order = ReadOrder(!RESTMode, CurrentDatabaseType, Filters);
    const QString SQL = StampSQL(SQL_data, Params, Filters, Order, Values);
    bool Abort = false;
    if (OnReadProgress)
        OnReadProgress(this, 0, 0, Abort, rpStart);
    std::unique_ptr<TReadRows> Rows;
    {
        BeginWait();
        // Ends the wait state when the block is left, also through an exception from the read;
        // otherwise the wait cursor would stay.
        struct Release { ~Release() { EndWait(); } } Guard;
        Rows = ReadRows(nullptr, SQL, Values, Order);
        BuildNodes(Rows.get(), Key, true);
    }
    return true;
}

// Replaces all nodes and restores what the user had: open groups, sort order and focused entry.
// The steps depend on each other: the open groups are noted before the nodes are cleared, nodes
// are sorted, opened and selected only after EndBuild, when the view knows them. Rows may be
// nullptr after a failed read, which leaves an empty list.
void TdzKLTreeTimestamps::BuildNodes(TReadRows* Rows, const QString& Key, bool Progress)
{
    setUpdatesEnabled(false);
    QStringList Expanded;
    ForEachTimestampItem<true>(FModel, [&](TdzKLTreeNodeItem* I) {
        const TTimestampRec* R = TimestampItemRec(I);
        if (R && isExpanded(FModel->IndexOf(I)))
            Expanded << (R->groupby.isEmpty() ? R->groupbyuser : R->groupby);
    });
    // Clearing and resetting move the focus, and FocusChanged would otherwise report selections
    // from a half-built tree.
    NoEvents = true;
    // The nodes are built apart from the view, which is reset once.
    FModel->BeginBuild();
    ClearNodes();
    FMinTimestamp = FMaxTimestamp = 0;
    FTotalMinutesNeeded = 0;
    FTotalPriceIntern = FTotalPriceExtern = Currency();
    bool Aborted = false;
    int Added = 0;
    TGroupState S;
    if (Rows && Rows->Opened) {
        // Stands in for a project or user that was not found, so the entry is still listed, with
        // empty names and zero prices.
        static const TTimestampRow NoColumns;
        TGrowingArray<TReadRows::TStamp>& Stamps = Rows->Stamps;
        const int Total = int(Stamps.size());
        S.SumsAsTotals = HasOptionExt(kltsShowFooter);
        for (size_t k = 0; k < Stamps.size(); ++k) {
            if (Progress) {
                // A cancelled read keeps the entries added so far, and the footer then shows the
                // sums of just these. The progress handler can cancel as well, as it may set
                // Aborted.
                if (ReadCancelled(Added))
                    Aborted = true;
                if (OnReadProgress)
                    OnReadProgress(this, Added + 1, Total, Aborted, rpProgress);
                if (Aborted)
                    break;
            }
            // The entries are taken in the list's order, not in the order they
            // were read: the memory of those a few steps ahead is asked for now.
            if (k + 8 < Stamps.size())
                Prefetch(Stamps[k + 8].Entry, sizeof(TTimestampRec));
            TReadRows::TStamp& St = Stamps[k];
            // Leaving nullptr in the list hands over ownership: the destructor of TReadRows will
            // not delete this entry again, and the unique_ptr frees the emptied record at the end
            // of the step.
            const std::unique_ptr<TTimestampRec> Entry(std::exchange(St.Entry, nullptr));
            const TTimestampRow& P = St.Project->Keyed ? St.Project->Keyed->Columns : NoColumns;
            const TTimestampRow& U = St.User->Keyed ? St.User->Keyed->Columns : NoColumns;
            AddEntry(std::move(*Entry), P, U, S, false, true);
            ++Added;
        }
    }
    // An empty list gets no total row. AddEntry was told about the footer beforehand, so the sums
    // are ready and no further walk over the entries is needed.
    const bool Footer = Added > 0 && HasOptionExt(kltsShowFooter);
    if (Footer) {
        // The groups' sums were made as RecalcGroupSum makes them, while the
        // entries went in.
        TTimestampRec T;
        T.nodetype = nttsTimestampTotal;
        T.nodeimageindex = -1;
        FTotalMinutesNeeded = T.MinutesNeeded = S.TotalMinutes;
        FTotalPriceIntern = T.PriceIntern = S.TotalIntern;
        FTotalPriceExtern = T.PriceExtern = S.TotalExtern;
        FModel->AddNode(QModelIndex(), std::move(T), false);
    }
    FModel->EndBuild();
    if (Footer)
        GroupSumsRecalculated();
    NoEvents = false;
    if (OnReadProgress)
        OnReadProgress(this, Added, Added, Aborted, rpFinished);
    Sort();
    // Each group knows its node (persistent, so taken after the reset); an
    // entry is given its node when it is looked up (FindByNr, SelectedData):
    // a persistent index for each of many entries costs memory and time. A
    // read makes no group without entries, so only nodes with children are
    // visited.
    ForEachTimestampItem<true>(FModel, [&](TdzKLTreeNodeItem* I) {
        if (TTimestampRec* R = TimestampItemRec(I); R && R->nodetype != nttsTimestamp && R->nodetype != nttsUser && R->nodetype != nttsTimestampTotal)
            R->node = FModel->IndexOf(I);
    });
    if (!Expanded.isEmpty())
        ForEachTimestampItem<true>(FModel, [&](TdzKLTreeNodeItem* I) {
            const TTimestampRec* R = TimestampItemRec(I);
            // Groups are recognised by their key alone. Under several users the same month has the
            // same key, so a month that was open under one user is open under all of them
            // afterwards.
            if (R && (Expanded.contains(R->groupby) || (!R->groupbyuser.isEmpty() && Expanded.contains(R->groupbyuser))))
                expand(FModel->IndexOf(I));
        });
    if (!FilterUser_Nr.isEmpty() || !FilterText.isEmpty()) {
        const int Roots = FModel->rowCount();
        // A text filter opens everything in any case. A user filter does so when a single top node
        // is left, when there are at most two with the footer in use, or when the list is grouped
        // by day.
        if (Roots < 2 || !FilterText.isEmpty() || (Roots <= 2 && HasOptionExt(kltsShowFooter)) || FGroupBy == klgbtsDate)
            expandAll();
    }
    Reselect(Key, false);
    setUpdatesEnabled(true);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
}

bool TdzKLTreeTimestamps::ReadThread(const QString&)
{
    // One read at a time: a call during a running one starts nothing and reports success. FReader
    // is tested too, because it is cleared slightly later than IsReading.
    if (IsReading || FReader)
        return true;
    if (!MainConnection)
        return false;
    // Has to come before IsReading is set, since SelectedTimes_Nr gives an empty key from then on
    // and the selection would be lost.
    const QString Key = SelectedTimes_Nr();
    const bool WasEnabled = isEnabled();
    setEnabled(false);
    IsReading = true;
    QVariantList All, Params;
    TFilters Filters;
    SQL_data = BuildSQL(QString(), All, &Filters);
    const TReadOrder Order = ReadOrder(true, DatabaseTypeOfConnection(MainConnection), Filters);
    const QString SQL = StampSQL(SQL_data, All, Filters, Order, Params);
    // Taken on this thread, as the worker must not touch MainConnection. Everything else it needs
    // is copied into the closure as well.
    const QString ConnectionString = MainConnection->ConnectionString();
    // The read's start is told at once; its end comes with the nodes.
    bool Abort = false;
    if (OnReadProgress)
        OnReadProgress(this, 0, 0, Abort, rpStart);
    QPointer<TdzKLTreeTimestamps> Self(this);
    FReader = QThread::create([Self, SQL, Params, ConnectionString, Key, WasEnabled, Order] {
        // A connection belongs to its thread: the worker opens its own. The
        // rows it read are plain memory and go to the user-interface thread.
        std::shared_ptr<TReadRows> Rows;
        auto Error = std::make_shared<QString>();
        try {
            TADOConnection C;
            C.SetConnectionString(ConnectionString);
            C.Open();
            Rows = ReadRows(&C, SQL, Params, Order);
            // The connection ends with this block while the rows live on, so the pointer to it is
            // removed. Rows of this read can then no longer be completed by a query.
            Rows->Connection = nullptr;
        } catch (const std::exception& E) {
            // Half-read rows are thrown away, so the list never shows a part as if it were the
            // whole.
            Rows.reset();
            *Error = ExceptionText(E);
        }
        if (!Self)
            return;
        QMetaObject::invokeMethod(Self.data(), [Self, Rows, Error, Key, WasEnabled] {
            if (!Self)
                return;
            // Must be cleared before BuildNodes, because while it is set the display methods
            // return nothing and the selection cannot be restored.
            Self->IsReading = false;
            Self->BuildNodes(Rows.get(), Key, false);
            Self->setEnabled(WasEnabled);
            if (Self->FReader) {
                // The worker posted this call as its last step but may not have ended yet. Waiting
                // is short, and only a finished thread may be deleted. Clearing FReader allows the
                // next read.
                Self->FReader->wait();
                Self->FReader->deleteLater();
                Self->FReader = nullptr;
            }
            // The worker cannot show dialogs: a failed read is reported
            // here, so an empty list never stands for a failure.
            if (!Error->isEmpty())
                ShowErrorDialog(*Error, QStringLiteral("Datenbankfehler"));
        }, Qt::QueuedConnection);
    });
    FReader->start();
    return true;
}

// Reads one entry again and puts it where it now belongs. All filters still apply: if no row comes
// back, because the entry was deleted or no longer fits, its node is removed together with groups
// left empty. The result is nullptr in that case.
TTimestampRec* TdzKLTreeTimestamps::AddTimeStamp(const QString& times_nr, bool ReSort, bool ClearSel)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    QVariantList Params;
    const QString SQL = BuildSQL(times_nr, Params);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params);
    QModelIndex N;
    if (Q && !Q->Eof()) {
        TGroupState S;
        N = AddItem(ReadRow(Q.get()), S, true, ClearSel);
    } else if (const QModelIndex Old = FindNode(times_nr); Old.isValid()) {
        DeleteNodeAndEmptyParents(this, Old);
        RecalcGroupSum();
    }
    if (ReSort)
        Sort();
    if (ClearSel)
        clearSelection();
    else
        SetSelectedTimes_Nr(times_nr);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    // Looked up again by key, because sorting may have moved the row since its index was returned.
    return N.isValid() ? Rec(FindNode(times_nr)) : nullptr;
}

// ------------------------------------------------------------ settings

bool TdzKLTreeTimestamps::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    const QString S = Sect(fTreeguid);
    FMarkFullEntry = ReadUserParam(S, QStringLiteral("MarkFullEntry"), false).toBool();
    // Any stored number other than 1 counts as no rounding, so an unknown value cannot get into
    // the enum. The settings below are clamped for the same reason.
    RoundMode = TKLRoundTimestampMode(ReadUserParam(S, QStringLiteral("RoundMode"), int(RoundMode)).toInt() == 1 ? 1 : 0);
    FilterStatus = TdzKLTreeTimestampsFilterStatus(std::clamp(ReadUserParam(S, QStringLiteral("FilterStatus"), int(FilterStatus)).toInt(), 0, 3));
    SetFilterDate(TdzKLTreeTimestampsFilterDate(std::clamp(ReadUserParam(S, QStringLiteral("FilterDate"), int(FFilterDate)).toInt(), 0, 9)));
    FGroupBy = TdzKLTreeTimestampsGroupBy(std::clamp(ReadUserParam(S, QStringLiteral("GroupBy"), int(FGroupBy)).toInt(), 0, 6));
    GroupByUser = ReadUserParam(S, QStringLiteral("GroupByUser"), GroupByUser).toBool();
    // Must follow the loading of the layout: a layout saved while the user had the right to prices
    // would otherwise bring the price columns back.
    if (!Right(RightPrices))
        for (int C : {colPriceIntern, colPriceExtern, colPricePerUnit, colBillingUnit})
            Header()->SetColumnVisible(C, false);
    DisplayStatus();
    return true;
}

bool TdzKLTreeTimestamps::WriteUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    const QString S = Sect(fTreeguid);
    WriteUserParam(S, QStringLiteral("RoundMode"), int(RoundMode));
    WriteUserParam(S, QStringLiteral("FilterStatus"), int(FilterStatus));
    WriteUserParam(S, QStringLiteral("FilterDate"), int(FFilterDate));
    WriteUserParam(S, QStringLiteral("GroupBy"), int(FGroupBy));
    WriteUserParam(S, QStringLiteral("GroupByUser"), GroupByUser);
    WriteUserParam(S, QStringLiteral("MarkFullEntry"), FMarkFullEntry);
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------ display

void TdzKLTreeTimestamps::CreateHeader()
{
    // The flag stays set until the end, so code reacting to changes of the header can tell that it
    // is only being set up.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    const Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;
    auto Col = [&](const char* Caption, int W, int Min, int Max, Qt::Alignment A = Qt::AlignLeft | Qt::AlignVCenter) {
        TdzKLTreeColumn C{QString::fromUtf8(Caption), W, Min, Max, true};
        C.Alignment = A;
        AddColumn(C);
    };
    const bool DateVisible = FColumnsAvailable & ((1u << kltsFrom) | (1u << kltsDate));
    Col("Von / Bis", 160, 80, 0);
    // Without the date column the minutes are normally the first column and carry the tree's
    // lines, so they are aligned to the left.
    Col("Stunden", 55, 0, 0, DateVisible ? R : Qt::AlignLeft | Qt::AlignVCenter);
    Col("Intern", 80, 0, 0, R);
    Col("Preis", 80, 0, 0, R);
    Col("Status", 80, 0, 0);
    Col("Mitarbeiter", 100, 50, 200);
    Col("Projektname", 200, 50, 400);
    Col("Pr./Einheit", 70, 0, 0, R);
    Col("Abr.einheit", 70, 0, 0, R);
    Col("Kommentar", 300, 80, 800);
    // A price column needs both its bit in the set and the right. The set alone does not suffice,
    // as SetColumnsAvailable accepts any bits.
    const bool Prices = Right(RightPrices);
    auto Has = [&](TdzKLTreeTimestampsColumn C) { return (FColumnsAvailable & (1u << C)) != 0; };
    Header()->SetColumnVisible(colDate, DateVisible);
    Header()->SetColumnVisible(colMinutes, Has(kltsMinutes));
    Header()->SetColumnVisible(colPriceIntern, Has(kltsPriceIntern) && Prices);
    Header()->SetColumnVisible(colPriceExtern, Has(kltsPriceExtern) && Prices);
    Header()->SetColumnVisible(colState, Has(kltsTimestampState));
    Header()->SetColumnVisible(colUser, Has(kltsUsername));
    Header()->SetColumnVisible(colProject, Has(kltsProjectname));
    Header()->SetColumnVisible(colPricePerUnit, Has(kltsPricePerUnitExtern) && Prices);
    Header()->SetColumnVisible(colBillingUnit, Has(kltsBillingUnit) && Prices);
    Header()->SetColumnVisible(colComment, Has(kltsComment));
    Header()->SetSortColumn(FirstVisibleColumn());
    DisplayStatus();
    CreatingHeader = false;
}

// Set after the base class has decided, so its answer is overruled: without the right the four
// price columns are not offered for switching on in the header's menu.
void TdzKLTreeTimestamps::HeaderPopupAddItem(int Column, bool& Cmd)
{
    TdzKLCustomTree::HeaderPopupAddItem(Column, Cmd);
    if ((Column == colPriceIntern || Column == colPriceExtern || Column == colPricePerUnit || Column == colBillingUnit)
        && !Right(RightPrices))
        Cmd = false;
}

void TdzKLTreeTimestamps::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    // Grouped by day, the first column shows only times and gets by with 170 instead of 250. The
    // count is tested because the status can be asked for before any column exists.
    if (Header()->ColumnCount() > 0)
        Header()->SetColumnWidth(colDate, FGroupBy == klgbtsDate ? 170 : 250);
    setRootIsDecorated(FGroupBy != klgbtsNone || CanGroupByUser());
    DisplayToolbarStatus();
}

// Columns can be moved, so the one on the far left is found by position and not by index. Group
// captions and sums go into it. When all columns are hidden the answer is 0, which keeps it a
// usable index.
int TdzKLTreeTimestamps::FirstVisibleColumn() const
{
    int Best = -1;
    for (int C = 0; C < Header()->ColumnCount(); ++C)
        if (Header()->ColumnVisible(C) && (Best < 0 || Header()->ColumnPosition(C) < Header()->ColumnPosition(Best)))
            Best = C;
    return std::max(Best, 0);
}

QVariant TdzKLTreeTimestamps::NodeText(const QModelIndex& Index, int Column) const
{
    if (IsReading)
        return {};
    const TTimestampRec* R = Rec(Index);
    if (!R)
        return {};
    QString T;
    const bool Both = R->Accountmode == klamInternalAndExternal;
    const bool Flat = R->Flatrateprice > Currency();
    switch (R->nodetype) {
    case nttsTimestamp: {
        auto Start = [&] {
            if (R->FromTime == 0)
                return QStringLiteral("< Offen >");
            const QString Time = FormatDateTime(ShortTimeFormatText, R->FromTime);
            return FGroupBy == klgbtsDate ? Time : DateToStr(R->FromTime) + QStringLiteral("   ") + Time;
        };
        switch (Column) {
        case colDate:
            // With rounding on, only the start is shown, since the rounded minutes beside it would
            // not match a start and end time. A running entry gets its marker in either form.
            if (RoundMode != rtsmNone) {
                T = Start() + (R->FromTime != 0 && R->TillTime == 0 ? QStringLiteral("< Offen >") : QString());
            } else {
                QString End;
                if (R->TillTime == 0)
                    End = QStringLiteral("< Offen >");
                else if (SameDate(R->FromTime, R->TillTime))
                    End = FormatDateTime(ShortTimeFormatText, R->TillTime);
                else
                    End = DateToStr(R->TillTime) + QLatin1Char(' ') + FormatDateTime(ShortTimeFormatText, R->TillTime);
                T = Start() + QStringLiteral(" - ") + End;
            }
            break;
        case colMinutes: T = R->MinutesNeeded != 0 ? FormatMinutes(R->MinutesNeeded) : QString(); break;
        case colPriceIntern: T = R->Accountmode != klamNone ? Money(R->PriceIntern) : QString(); break;
        // The flat rate is tested first: such an entry has no price of its own to show, even if it
        // is billed externally and a value was computed.
        case colPriceExtern: T = Flat ? QStringLiteral("(Pauschale)") : Both ? Money(R->PriceExtern) : QString(); break;
        case colState: T = Both ? GetTimestampStateText(R->state) : QString(); break;
        case colUser: T = R->username; break;
        case colProject: T = R->projectname; break;
        case colPricePerUnit: T = Flat ? QStringLiteral("(Pauschale)") : Both ? Money(R->PricePerBillingUnitExtern) : QString(); break;
        case colBillingUnit: T = Flat ? QStringLiteral("(Pauschale)") : Both ? QStringLiteral("%1min").arg(R->BillingUnit) : QString(); break;
        // A cell shows one line, so breaks are taken out for display only; the record keeps the
        // full text, which the hint and the clipboard use.
        case colComment: T = QString(R->nodecomment).remove(QStringLiteral("\r\n")); break;
        }
        break;
    }
    case nttsTimestampTotal:
        if (Column == colMinutes)
            T = R->MinutesNeeded != 0 ? FormatMinutes(R->MinutesNeeded) : QString();
        else if (Column == colPriceIntern)
            T = Money(R->PriceIntern);
        else if (Column == colPriceExtern)
            T = Money(R->PriceExtern);
        else if (Column == FirstVisibleColumn())
            T = QStringLiteral("Gesamtsumme:");
        break;
    case nttsUser:
        if (Column == FirstVisibleColumn())
            T = R->username;
        break;
    case nttsProjekt:
    case nttsTeilprojekt:
        if (Column == FirstVisibleColumn())
            T = R->projectname;
        break;
    default:
        if (Column == FirstVisibleColumn())
            T = R->groupbytext;
        break;
    }
    const QString S = NodeStaticText(Index, Column);
    return S.isEmpty() ? T : T + QLatin1Char(' ') + S;
}

// Supplies the short marks that NodeText appends to its text: (N) for a late entry, (R) for
// rounded minutes, and (B), (HP) or (P) for a price from the user, the main project or the
// project. For groups it gives the sums, placed in the first visible column.
QString TdzKLTreeTimestamps::NodeStaticText(const QModelIndex& Index, int Column) const
{
    const TTimestampRec* R = IsReading ? nullptr : Rec(Index);
    if (!R || R->nodetype == nttsTimestampTotal)
        return {};
    const bool Both = R->Accountmode == klamInternalAndExternal;
    if (R->nodetype == nttsTimestamp) {
        if (Column == colDate && R->nachtrag && R->TillTime != 0)
            return QStringLiteral("(N)");
        if (Column == colMinutes && R->TillTime != 0 && ((RoundMode != rtsmNone && Both) || R->fulltimestampmode != rmmOff))
            return QStringLiteral("(R)");
        if ((Column == colPricePerUnit || Column == colBillingUnit) && Both)
            return R->GetPriceFrom == gpmUser ? QStringLiteral("(B)")
                : R->GetPriceFrom == gpmMainProject ? QStringLiteral("(HP)") : QStringLiteral("(P)");
        return {};
    }
    if (Column != FirstVisibleColumn())
        return {};
    QStringList Parts;
    if (R->MinutesNeeded != 0)
        Parts << QLatin1Char('(') + FormatMinutes(R->MinutesNeeded) + QStringLiteral("h)");
    // Sums of prices appear only while their column is visible. As those columns are hidden from
    // users without the right to prices, the group lines do not tell them either.
    const bool I = Header()->ColumnVisible(colPriceIntern) && R->PriceIntern > Currency();
    const bool E = Header()->ColumnVisible(colPriceExtern) && R->PriceExtern > Currency();
    if (I && E)
        Parts << QStringLiteral("(Intern: ") + Money(R->PriceIntern) + QStringLiteral(" / Preis: ") + Money(R->PriceExtern) + QLatin1Char(')');
    else if (I)
        Parts << QStringLiteral("(Intern: ") + Money(R->PriceIntern) + QLatin1Char(')');
    else if (E)
        Parts << QStringLiteral("(Preis: ") + Money(R->PriceExtern) + QLatin1Char(')');
    return Parts.join(QLatin1Char(' '));
}

QVariant TdzKLTreeTimestamps::NodeHint(const QModelIndex& Index, int Column) const
{
    const TTimestampRec* R = IsReading ? nullptr : Rec(Index);
    if (!R)
        return {};
    QStringList L;
    if (Column == colProject && !R->projectname.isEmpty())
        L << QStringLiteral("Projekt: ") + R->projectname + QStringLiteral("  ");
    // With the comment column hidden, the hint shows the comment on every cell; with it visible,
    // only there, as the cell may cut it off.
    if (!R->nodecomment.isEmpty() && (!Header()->ColumnVisible(colComment) || Column == colComment))
        L << QStringLiteral("Kommentar: ") + R->nodecomment;
    // The last change is mentioned only if someone other than the entry's user made it.
    if (!R->LastChangeBy_Nr.isEmpty() && R->LastChangeBy_Nr != R->user_nr) {
        const QString Who = GetUserCaption(R->LastChangeBy_Nr, false);
        L << (Who.isEmpty() ? Format(QStringLiteral("Letzte Änderung am %s"), DateTimeToStr(R->LastChange))
                            : Format(QStringLiteral("Letzte Änderung am %s von %s"), DateTimeToStr(R->LastChange), Who));
    }
    return L.isEmpty() ? QVariant() : QVariant(L.join(QStringLiteral("\n\n")));
}

QVariant TdzKLTreeTimestamps::NodeForeground(const QModelIndex& Index, int) const
{
    const TTimestampRec* R = IsReading ? nullptr : Rec(Index);
    if (!R)
        return {};
    // Must precede the group test, which is true for user nodes as well. With a user level the
    // user is dark blue and the groups below are black; without it the groups take the blue.
    if (R->nodetype == nttsUser)
        return BGR(0x800000);
    if (IsGroup(R->nodetype))
        return CanGroupByUser() ? QColor(Qt::black) : BGR(0x800000);
    if (R->nodetype == nttsTimestampTotal)
        return BGR(0x808080);
    if (R->storniert != 0 || R->state == kltssDontAccount)
        return BGR(0xC0C0C0);
    return {};
}

QVariant TdzKLTreeTimestamps::NodeFont(const QModelIndex& Index, int) const
{
    const TTimestampRec* R = IsReading ? nullptr : Rec(Index);
    if (!R)
        return {};
    QFont F = font();
    if (R->nodetype != nttsTimestamp)
        F.setBold(true);
    else if (R->storniert != 0)
        F.setStrikeOut(true);
    return F;
}

QVariant TdzKLTreeTimestamps::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TTimestampRec* R = IsReading ? nullptr : Rec(Index);
    if (!R || R->nodetype != nttsTimestamp)
        return {};
    // A running entry is tinted light blue before anything else is looked at; entries already
    // billed become light green. All the rest get the base class's colour.
    if (R->TillTime == 0 && R->storniert == 0)
        return BGR(0xFFEEDD);
    if (R->state == kltssIsAccounted)
        return BGR(0xDDFFEE);
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

bool TdzKLTreeTimestamps::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int) const
{
    const auto* RA = std::any_cast<TTimestampRec>(&A->Data);
    const auto* RB = std::any_cast<TTimestampRec>(&B->Data);
    if (!RA || !RB)
        return false;
    // Two total rows must compare as equal, neither less than the other, as sorting requires it.
    // Against any other row the answer depends on the direction, because the caller swaps the
    // operands for descending order.
    const bool Desc = SortDirection() != 0;
    // The totals row ends up last either way (descending swaps the operands).
    if (RA->nodetype == nttsTimestampTotal)
        return RB->nodetype != nttsTimestampTotal && Desc;
    if (RB->nodetype == nttsTimestampTotal)
        return !Desc;
    // The entries of one group share its texts: most comparisons of a
    // sort end at the start times.
    const bool ByProject = FGroupBy == klgbtsProject || FGroupBy == klgbtsParentProject;
    // Projects are compared by their caption, periods by their key, whose year and month or week
    // sort in time order. Entries below a project group carry no caption, so they tie here and are
    // decided by start time.
    const TSharedString& GA = ByProject ? RA->groupbytext : RA->groupby;
    const TSharedString& GB = ByProject ? RB->groupbytext : RB->groupby;
    int C = GA.SharesText(GB) ? 0 : ByProject ? GA.compare(GB, Qt::CaseInsensitive) : GA.compare(GB);
    if (C != 0)
        return C < 0;
    return RA->FromTime < RB->FromTime;
}

bool TdzKLTreeTimestamps::NodeEditable(const QModelIndex& Index) const
{
    const TTimestampRec* R = Rec(Index);
    return R && R->nodetype == nttsTimestamp && Index.column() == colComment && Header()->ColumnVisible(colComment)
        && CheckEnabled(pmctsEdit, R->times_nr);
}

bool TdzKLTreeTimestamps::NodeSetText(const QModelIndex& Index, const QString& Text)
{
    TTimestampRec* R = Rec(Index);
    if (!R || !NodeEditable(Index))
        return false;
    // Only the first line of the input is kept. The database is written first and the record
    // changed only if that worked, so the list does not show a comment that was not stored.
    const QString Line = FirstLine(Text);
    if (!SetTimestampComment(R->times_nr, Line))
        return false;
    R->nodecomment = Line;
    FModel->NodeChanged(Index);
    return true;
}

void TdzKLTreeTimestamps::FocusChanged(const QModelIndex& Current)
{
    // Setting the selection below can move the focus and lead back here; NoEvents ends that circle
    // after one round. It also keeps rebuilds from reporting selections.
    if (IsReading || NoEvents)
        return;
    NoEvents = true;
    SetSelectedTimes_Nr(NodeKey(Current));
    NoEvents = false;
}

void TdzKLTreeTimestamps::keyPressEvent(QKeyEvent* Event)
{
    if (IsReading)
        return;
    TdzKLCustomTree::keyPressEvent(Event);
    // While a cell is being edited, copy and paste belong to the editor and must not reach the
    // whole selection.
    if (state() == QAbstractItemView::EditingState || !(Event->modifiers() & Qt::ControlModifier))
        return;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (Event->key() == Qt::Key_C) {
        // The comment rather than the cell text.
        const TTimestampRec* R = Rec(FocusedNode());
        if (R && R->nodetype == nttsTimestamp && !R->nodecomment.isEmpty())
            Clipboard->setText(R->nodecomment);
        Event->accept();
    } else if (Event->key() == Qt::Key_V) {
        const QString Text = Clipboard->text();
        // The text goes to all selected entries. SetSelectedComments asks first unless exactly one
        // is selected.
        if (!Text.isEmpty())
            SetSelectedComments(Text, true);
        Event->accept();
    }
}

void TdzKLTreeTimestamps::keyReleaseEvent(QKeyEvent* Event)
{
    if (IsReading)
        return;
    TdzKLCustomTree::keyReleaseEvent(Event);
    // F2 opens the comment's editor whichever column has the focus. If the base class has already
    // started one, nothing more is done.
    if (Event->key() == Qt::Key_F2 && state() != QAbstractItemView::EditingState && FocusedNode().isValid())
        edit(FocusedNode().siblingAtColumn(colComment));
    if (Event->key() == Qt::Key_T && (Event->modifiers() & Qt::ControlModifier) && !FReadOnly) {
        ExecutePopupmenuCommand(pmctsNew, QString());
        Event->accept();
    }
}

void TdzKLTreeTimestamps::SetSelectedComments(const QString& text, bool ask)
{
    if (!Right(RightEditOrComment) || FReadOnly)
        return;
    const int Selected = SelectedTimestampsCount();
    // Anything but exactly one selected entry leads to the question. The number in it counts all
    // selected entries, including those of others that the loop below may pass over.
    if (ask && Selected != 1
        && !AskYesNoIcon(QStringLiteral("Wollen Sie wirklich die %1 ausgewählten Zeitstempelkommentare mit\r\r\"%2\"\r\rüberschreiben?")
                             .arg(Selected).arg(text),
                         QStringLiteral("Zeitstempelkommentar überschreiben"),
                         QStringLiteral("{4AA71354-5E4E-4413-9691-4CFCCFAC1E4F}"), 0, QStringLiteral("icoQuestion"), window()))
        return;
    const bool Others = Right(RightChangeOthers);
    ForEachNode([&](const QModelIndex& I) {
        TTimestampRec* R = Rec(I);
        if (!R || R->nodetype != nttsTimestamp || !selectionModel()->isSelected(I) || (!IsOwn(R) && !Others))
            return;
        if (SetTimestampComment(R->times_nr, text)) {
            // Cleaned up in the same way as StampOf does it, so the row looks the same now as
            // after the next read. Entries whose write failed keep their old text.
            R->nodecomment = TrimTrailingBreaks(text).trimmed();
        }
    });
    viewport()->update();
}

// ------------------------------------------------------------ commands

bool TdzKLTreeTimestamps::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if (IsReading || !isEnabled())
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedTimes_Nr() : guid_nr;
    // For a group or an unknown key R is nullptr, and the commands that need an entry are then
    // disabled.
    const TTimestampRec* R = Key.isEmpty() ? nullptr : FindByNr(Key);
    const int Selected = SelectedTimestampsCount();
    const bool Own = IsOwn(R);
    const bool Any = FModel->rowCount() > 0;
    switch (pmcmd) {
    case pmctsNew: return false; // the late entry is offered by the extended list
    case pmctsEdit:
    {
        // Edited only in the extended list (not in the late-entry dialog's),
        // one node at a time: group nodes count as selected too. Counted by
        // the first column (the model's flags of the comment column ask here).
        if (HasOption(klOpActionDisabledEdit) || !R || FReadOnly || R->storniert != 0
            || !dynamic_cast<const TdzKLTreeTimestampsExt*>(this))
            return false;
        int Nodes = 0;
        ForEachNode([&](const QModelIndex& I) { Nodes += selectionModel()->isSelected(I) ? 1 : 0; });
        return Nodes == 1 && ((Own && Right(RightEditOrComment)) || CurrentUserIsAdmin || Right(RightChangeOthers));
    }
    case pmctsDelete:
        // A running entry cannot be deleted: an end time is required. The owner needs the right to
        // delete, anyone else the right for others' entries, and administrators neither.
        return !HasOption(klOpActionDisabledDelete) && R && !FReadOnly && R->storniert == 0 && R->TillTime != 0
            && ((Own && Right(RightDelete)) || CurrentUserIsAdmin || Right(RightDeleteOthers));
    case pmctsPrint: return Right(RightView) && !SQL_data.isEmpty() && Any && Selected <= 1;
    case pmctsSetStateAccountNormal:
    case pmctsSetStateDontAccount:
    case pmctsSetStateIsAccounted:
        // A billing state makes sense only for entries billed externally, so the focused entry has
        // to be one. The other selected entries are not examined here.
        return !HasOption(klOpActionDisabledEdit) && R && !FReadOnly && R->Accountmode == klamInternalAndExternal
            && R->storniert == 0 && Selected >= 1
            && ((Own && Right(RightEdit)) || CurrentUserIsAdmin || Right(RightChangeOthers));
    case pmctsTimestampSplit: return Selected == 1 && R && !FReadOnly && Right(RightEdit);
    case pmctsTimestampJoin: return Selected > 1 && R && !FReadOnly && Right(RightEdit);
    case pmctsCollapseAll:
    case pmctsExpandAll: return Any;
    // Offered only once a spreadsheet writer is registered.
    case pmctsExportToExcel: return Any && Right(RightExport) && ExportSQLToExcelHook;
    case pmctsInvoice:
        return Any && Right(RightNewProjectItem)
            && (!FMasterProject_Nr.isEmpty() || !FMasterParent_Project_Nr.isEmpty() || (R && !R->project_nr.isEmpty()));
    case pmctsGroupByUserOn:
    // With a filter on one user, grouping by users would give a single group, so the switch is not
    // offered.
    case pmctsGroupByUserOff: return FilterUser_Nr.isEmpty();
    // Every command without a rule above is allowed. A new command that needs a right or an entry
    // must get its own case.
    default: return true;
    }
}

QString TdzKLTreeTimestamps::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString&)
{
    if (IsReading)
        return {};
    // Fixed before the command runs, as deleting, joining or rereading changes what is selected.
    // The same key goes to Read and to OnAfterExecuteCommand.
    const QString Key = guid_nr.isEmpty() ? SelectedTimes_Nr() : guid_nr;
    bool Reread = false;
    switch (pmcmd) {
    case pmctsDelete: ExecuteActionDelete(Key); break;
    case pmctsGroupByNone: FGroupBy = klgbtsNone; Reread = true; break;
    case pmctsGroupByProject: FGroupBy = klgbtsProject; Reread = true; break;
    case pmctsGroupByDate: FGroupBy = klgbtsDate; Reread = true; break;
    case pmctsGroupByWeek: FGroupBy = klgbtsWeek; Reread = true; break;
    case pmctsGroupByMonth: FGroupBy = klgbtsMonth; Reread = true; break;
    case pmctsGroupByYear: FGroupBy = klgbtsYear; Reread = true; break;
    case pmctsGroupByUser: GroupByUser = !GroupByUser; Reread = true; break;
    case pmctsGroupByUserOn: GroupByUser = true; Reread = true; break;
    case pmctsGroupByUserOff: GroupByUser = false; Reread = true; break;
    case pmctsSetStateAccountNormal: SetSelectedState(kltssAccountNormal); break;
    case pmctsSetStateDontAccount: SetSelectedState(kltssDontAccount); break;
    case pmctsSetStateIsAccounted: SetSelectedState(kltssIsAccounted); break;
    case pmctsFilterShowAll: FilterStatus = klfstsAll; Reread = true; break;
    case pmctsFilterNotAccounted: FilterStatus = klfstsNotAccounted; Reread = true; break;
    case pmctsFilterAccounted: FilterStatus = klfstsAccounted; Reread = true; break;
    case pmctsFilterNotToBeAccounted: FilterStatus = klfstsNotAccountable; Reread = true; break;
    case pmctsEdit:
        if (CheckEnabled(pmcmd, Key) && !Key.isEmpty() && ShowEditTime(window(), Key, QString(), acpNone, true))
            Reread = true;
        break;
    case pmctsTimestampSplit:
        if (CheckEnabled(pmcmd, Key)) {
            QString NewNr;
            SplitTimestamp(Key, NewNr);
            // A key for the second half exists only if the split was made, so its absence means
            // there is nothing to reread.
            Reread = !NewNr.isEmpty();
        }
        break;
    case pmctsTimestampJoin:
        if (CheckEnabled(pmcmd, Key))
            Reread = JoinSelectedTimestamps(Key);
        break;
    case pmctsCollapseAll: collapseAll(); break;
    case pmctsExpandAll: expandAll(); break;
    case pmctsMarkFullEntryOn: SetMarkFullEntry(true); break;
    case pmctsMarkFullEntryOff: SetMarkFullEntry(false); break;
    // Changing the rounding needs a new read: AddEntry puts the rounded minutes into the records,
    // so the recorded ones are no longer there to compute with.
    case pmctsRoundModeNone: RoundMode = rtsmNone; Reread = true; break;
    case pmctsRoundModeTimestamp: RoundMode = rtsmTimestamp; Reread = true; break;
    case pmctsRoundModeToggle: RoundMode = RoundMode == rtsmNone ? rtsmTimestamp : rtsmNone; Reread = true; break;
    case pmctsGroupByOpenPopupmenu:
    case pmctsFilterStatusOpenPopupmenu:
    case pmctsFilterDateOpenPopupmenu:
        // The drop-down menu of the tool button with this command, under it.
        if (TToolButton* B = FindToolbarButton(FToolbar, pmcmd); B && B->menu())
            B->menu()->popup(B->mapToGlobal(QPoint(0, B->height())));
        break;
    case pmctsExportToExcel:
        if (CheckEnabled(pmcmd, Key)) {
            QString FileName;
            // The workbook is written without a spreadsheet program; only opening it needs one.
            if (ExportToFile(exExcel, FileName, false, false) && !FileName.isEmpty() && IsExcelInstalled())
                ShellOpen(FileName);
        }
        break;
    default:
        // The date commands and the date filters must be listed in the same order without gaps,
        // since the difference from the first command is used directly as the filter.
        if (pmcmd >= pmctsFilterDateAll && pmcmd <= pmctsFilterDateUserDefined) {
            SetFilterDate(TdzKLTreeTimestampsFilterDate(pmcmd - pmctsFilterDateAll));
            if (OnFilterDateChanged)
                OnFilterDateChanged(this);
            Reread = true;
        }
        break;
    }
    // Settings are saved after each command, whether it changed any or not, and before the list is
    // read again.
    WriteUserparams(QString());
    if (Reread)
        Read(Key);
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return {};
}

void TdzKLTreeTimestamps::SetSelectedState(TKLTimeStampState State)
{
    if (!AskYesNoOwner(window(),
                       Format(QStringLiteral("Wollen Sie wirklich den Status der %d gewählten Zeitstempel auf\r\n\r\n\"%s\"\r\n\r\nsetzen?"),
                              SelectedTimestampsCount(), GetTimestampStateText(State)),
                       QStringLiteral("Zeitstempelstatus ändern"), QStringLiteral("{75D9C50F-6165-45AC-8218-BD127FD64045}"), 0, {}))
        return;
    // The keys are gathered first, because AddTimeStamp removes and adds nodes, which would upset
    // a walk still in progress. Others' entries are left out here when the right is missing.
    QStringList Keys;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I) && (IsOwn(R) || Right(RightChangeOthers)))
            Keys << R->times_nr;
    });
    BeginWait();
    // Each changed entry is read again by itself. If a status filter no longer fits the new state,
    // it disappears from the list at this point.
    for (const QString& K : Keys)
        if (SetTimestampState(K, State))
            AddTimeStamp(K, false, false);
    EndWait();
    viewport()->update();
}

// Merges the selected entries into one. All must have the same user, billing state and project, be
// finished and lie on one day; the first breach ends the method with a message and nothing
// changed. Each entry is compared only with the one before it, which is enough for equality across
// the whole list.
bool TdzKLTreeTimestamps::JoinSelectedTimestamps(const QString& times_nr)
{
    const QString Caption = QStringLiteral("Zeitstempel zusammenfassen");
    auto Refuse = [&](const char* Text) {
        ShowInfoOwner(window(), QString::fromUtf8(Text), Caption, {}, QStringLiteral("icoWarning"));
        return false;
    };
    std::vector<const TTimestampRec*> L;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I))
            L.push_back(R);
    });
    if (L.size() < 2)
        return false;
    TDateTime Start = 0, End = 0;
    int Sum = 0;
    QString Comment;
    bool Gap = false;
    const TTimestampRec* Prev = nullptr;
    QStringList Keys;
    for (const TTimestampRec* R : L) {
        if (!IsOwn(R) && !Right(RightChangeOthers))
            return Refuse("Sie können nur eigene Zeitstempel zusammenfassen.");
        if (Prev && R->user_nr != Prev->user_nr)
            return Refuse("Sie können nur Zeitstempel eines einzelnen Mitarbeiters zusammenfassen.");
        if (Prev && R->state != Prev->state)
            return Refuse("Sie können nur Zeitstempel mit gleichem Abrechnungsstatus zusammenfassen.");
        if (Prev && R->project_nr != Prev->project_nr)
            return Refuse("Sie können nur Zeitstempel desselben Projekts zusammenfassen.");
        // A running entry has no end to join.
        if (R->TillTime == 0)
            return Refuse("Laufende Zeitstempel können nicht zusammengefasst werden.");
        Start = Start == 0 ? R->FromTime : std::min(Start, R->FromTime);
        End = std::max(End, R->TillTime);
        // Taken from the database, since the minutes in the record may have been rounded up to
        // billing units for display.
        Sum += TimestampStoredMinutes(R->times_nr);
        // Comments are joined line by line. One that equals the whole text so far is not repeated:
        // "A", "A", "B" become two lines.
        if (!R->nodecomment.isEmpty() && R->nodecomment != Comment)
            Comment = Comment.isEmpty() ? R->nodecomment : Comment + QStringLiteral("\r\n") + R->nodecomment;
        // Neighbours touch when one starts as the other ends, in either direction, because the
        // list may be sorted descending. Comparing the formatted times ignores differences too
        // small to be shown.
        if (Prev && DateTimeToStr(R->FromTime) != DateTimeToStr(Prev->TillTime)
            && DateTimeToStr(R->TillTime) != DateTimeToStr(Prev->FromTime))
            Gap = true;
        Keys << R->times_nr;
        Prev = R;
    }
    if (!SameDate(Start, End))
        return Refuse("Sie können nur Zeitstempel des gleichen Tages zusammenfassen.");
    // For 8:00 to 9:00 and 10:00 to 11:00 the span is 180 minutes, the sum 120 and the gap 60.
    // Keeping the gap stores 180 minutes until 11:00; removing it stores 120 minutes and moves the
    // end to 10:00.
    const int Span = LocalMinutesBetween(Start, End);
    const int GapMinutes = Span - Sum;
    int Minutes = Sum;
    if (Gap) {
        const int Choice = ShowTaskChoiceIcon(
            QStringLiteral("Alle zusammenzufassenden Zeitstempel müssen lückenlos aneinander hängen.\r\rWas wollen Sie mit den vorhandenen Lücken tun?"),
            Caption, QStringLiteral("icoClock"),
            {Format(QStringLiteral("Lücken übernehmen und Gesamtdauer um %d Min. verlängern"), GapMinutes),
             QStringLiteral("Lücken entfernen und Gesamtdauer beibehalten"), QStringLiteral("Abbrechen")},
            0);
        if (Choice == 0) {
            Minutes = Span;
        } else if (Choice == 1) {
            End = LocalAddMinutes(Start, Sum);   // real minutes, also across a change of the clock
        } else {
            return false;
        }
    } else if (!AskYesNoOwner(window(),
                              Format(QStringLiteral("Wollen Sie wirklich die %d gewählten Zeitstempel von\r\n\r\n%s bis %s\r\n\r\nzusammenfassen?"),
                                     int(L.size()), TimeToStr(Start), TimeToStr(End)),
                              Caption, QStringLiteral("{272D7E81-25E1-4653-895F-F94BD674D016}"), 0, {})) {
        return false;
    }
    // The entry the command was called for survives if it is part of the selection, otherwise the
    // first one in the list.
    const QString Kept = Keys.contains(times_nr) ? times_nr : Keys.first();
    const QString Project = L.front()->project_nr;
    if (!JoinTimestampsInDB(Keys, Kept, Start, End, Minutes, Comment))
        return false;
    NotifyItemChanged(klitProject, klicsRereadItem, Project);
    return true;
}

// Only the key is used; the other arguments are there for the signature. The qualified name is
// needed because this method hides the free function of the same name.
bool TdzKLTreeTimestamps::DeleteTimestampInDB(const QString& times_nr, const QString&, int, const QString&)
{
    return kl::DeleteTimestampInDB(times_nr);
}

bool TdzKLTreeTimestamps::DeleteByNrInDB(const QString& guid_nr)
{
    return DeleteTimestampInDB(guid_nr, {}, 0, {});
}

// A handler in OnActionDeleteClicked replaces the built-in deletion. The list is read again only
// if it reports success, and an absent answer counts as no; the method itself returns true as soon
// as a handler exists.
bool TdzKLTreeTimestamps::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmctsDelete, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedTimes_Nr() : guid_nr;
    if (OnActionDeleteClicked) {
        if (RunActionHandler(OnActionDeleteClicked, Key).value_or(false))
            Read(Key);
        return true;
    }
    return DeleteByNr(Key, true);
}

bool TdzKLTreeTimestamps::DeleteSelected(bool ask)
{
    return DeleteByNr(SelectedTimes_Nr(), ask);
}

bool TdzKLTreeTimestamps::DeleteByNr(const QString& times_nr, bool ask)
{
    if (times_nr.isEmpty() || !FindByNr(times_nr))
        return false;
    // Without a selection the given entry alone is meant, hence at least 1. With a larger
    // selection all selected entries are deleted, and the key only has to exist in the list.
    const int N = std::max(SelectedTimestampsCount(), 1);
    const QString Q = N == 1 ? QStringLiteral("Wollen Sie den Zeitstempel wirklich löschen?")
                             : Format(QStringLiteral("Wollen Sie die %d Zeitstempel wirklich löschen?"), N);
    if (ask && !AskYesNoOwner(window(), Q, QStringLiteral("Zeitstempel löschen"), {}, 0, QStringLiteral("icoDelete"))) {
        RecalcGroupSum();
        return false;
    }
    // Persistent indexes follow their rows while others are deleted. Plain ones would point to
    // wrong entries after the first removal.
    std::vector<QPersistentModelIndex> Nodes;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && R->nodetype == nttsTimestamp && (selectionModel()->isSelected(I) || (N == 1 && R->times_nr == times_nr)))
            Nodes.emplace_back(I);
    });
    bool Result = false;
    QPersistentModelIndex Next;
    QStringList Projects;
    for (const QPersistentModelIndex& I : Nodes) {
        const TTimestampRec* R = Rec(I);
        // Running entries are never deleted here.
        if (!R || R->TillTime == 0 || (!IsOwn(R) && !Right(RightDeleteOthers)))
            continue;
        // Copied because the record dies with its node below, while the projects are told about
        // the change only at the end.
        const QString Project = R->project_nr;
        // Noted before the deletion. If that following entry is deleted too, the index becomes
        // invalid by itself, and the focus is then not set.
        Next = I.sibling(I.row() + 1, 0);
        Result = DeleteTimestampInDB(R->times_nr, R->project_nr, R->MinutesNeeded, R->user_nr);
        if (Result) {
            Projects << Project;
            DeleteNodeAndEmptyParents(this, I);
        }
    }
    if (Next.isValid()) {
        clearSelection();
        SetFocusedNode(Next);
    }
    for (const QString& P : Projects)
        NotifyItemChanged(klitProject, klicsRereadItem, P);
    RecalcGroupSum();
    return Result;
}

bool TdzKLTreeTimestamps::MoveSelectedNodesToAnotherProject(const QString& project_nr, TKLProjectRefreshMode RefreshProjects)
{
    if (project_nr.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    NoEvents = true;
    setUpdatesEnabled(false);
    std::vector<QPersistentModelIndex> Nodes;
    ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = Rec(I);
        if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I))
            Nodes.emplace_back(I);
    });
    const int n = int(Nodes.size());
    std::unique_ptr<IDZProgress> Progress;
    // Progress is shown from 11 entries on. Below that the pointer stays empty, which each later
    // use tests for.
    if (n >= 11)
        Progress = StartProgressExBase(QStringLiteral("Fortschritt"), piNone, QString(), QString(), n, 400, false,
                                       QApplication::activeWindow());
    QStringList Moved, Notify{project_nr};
    int Done = 0;
    for (const QPersistentModelIndex& I : Nodes) {
        if (Progress) {
            Progress->SetText(QStringLiteral("Verschiebe Zeitstempel") + QStringLiteral(" %1 / %2 ...").arg(Done).arg(n));
            Progress->SetPosition(Done);
            // Lets the dialog repaint and take a click on cancel. Other events run as well, so a
            // node may be gone afterwards, and the record is fetched only then and tested.
            QCoreApplication::processEvents();
            if (Progress->Cancel())
                break;
        }
        ++Done;
        const TTimestampRec* R = Rec(I);
        if (!R)
            continue;
        // An entry of another user needs the right for others' entries or the one user key given
        // here. The refusal ends the whole move, while the two checks below skip just the entry
        // concerned.
        if (!IsOwn(R) && CurrentUserNr != QLatin1String("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}") && !Right(RightChangeOthers)) {
            ShowInfoOwner(window(), QStringLiteral("Sie müssen als KLADMIN angemeldet sein um Zeitstempel anderer Benutzer verschieben zu können."),
                          QStringLiteral("Rechtesystem"), {}, QStringLiteral("icoKeys"));
            break;
        }
        if (R->TillTime == 0) {
            ShowInfoOwner(window(), QStringLiteral("Der laufende Zeitstempel kann nicht verschoben werden."), QStringLiteral("Hinweis"), {}, {});
            continue;
        }
        // The entry's user must be assigned to the target project, otherwise the entry would
        // belong to someone the project does not know.
        if (!DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from userprojects where project_nr = ? and user_nr = ? and storniert is null"),
                                   {project_nr, R->user_nr.Text()})) {
            ShowInfoOwner(window(), QStringLiteral("Ein oder mehrere Mitarbeiter sind nicht dem Zielprojekt zugeordnet."),
                          QStringLiteral("Keine Mitarbeiterzuordnung"), QStringLiteral("{74246A28-7C7A-4A0E-AB7A-288E1B4D9F43}"), {});
            continue;
        }
        // Both values are copied because removing the node destroys the record they come from.
        const QString Old = R->project_nr, Key = R->times_nr;
        if (MoveTimestampToProject(Key, project_nr)) {
            Moved << Key;
            if (!Notify.contains(Old, Qt::CaseInsensitive))
                Notify << Old;
            DeleteNodeAndEmptyParents(this, I);
        }
    }
    setUpdatesEnabled(true);
    // One entry is just read again and put in its new place, if the filters still show it. For any
    // other number the list is read in full.
    if (n == 1) {
        for (const QString& Key : Moved)
            AddTimeStamp(Key, true, false);
    } else {
        Read(QString());
    }
    if (RefreshProjects != prmNone && GlobalProjectList)
        for (const QString& P : Notify)
            NotifyItemChanged(klitProject, klicsRereadItem, P);
    RecalcGroupSum();
    NoEvents = false;
    if (Progress)
        Progress->Close(0);
    viewport()->update();
    QApplication::restoreOverrideCursor();
    return true;
}

// ------------------------------------------------------------ drag and drop

const char* const TimestampsMime = "application/x-kelvo-timestamps";

void TdzKLTreeTimestamps::startDrag(Qt::DropActions)
{
    // Only entries are dragged; the trees that take them move the source
    // tree's selected entries.
    if (RESTMode || IsReading)
        return;
    const TTimestampRec* R = Rec(currentIndex());
    if (!R || R->nodetype != nttsTimestamp)
        return;
    auto* Drag = new QDrag(this);
    auto* Data = new QMimeData;
    // The keys travel with the drag, but a drop inside these trees does not read them: DoDrop asks
    // the source tree to move its own selection.
    Data->setData(QString::fromLatin1(TimestampsMime), SelectedListTimes_Nr().toUtf8());
    Drag->setMimeData(Data);
    Drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool TdzKLTreeTimestamps::CanDrop(QObject* Source, const QModelIndex& Target, bool OnItem) const
{
    if (RESTMode || IsReading || !OnItem || !qobject_cast<const TdzKLTreeTimestamps*>(Source))
        return false;
    if (FGroupBy != klgbtsProject && FGroupBy != klgbtsParentProject)
        return false;
    const TTimestampRec* T = Rec(Target);
    // User nodes pass this test as well. Their project key is empty, and
    // MoveSelectedNodesToAnotherProject returns at once for an empty target.
    return T && T->nodetype != nttsTimestamp && T->nodetype != nttsTimestampTotal;
}

void TdzKLTreeTimestamps::DoDrop(QObject* Source, const QModelIndex& Target)
{
    if (!CanDrop(Source, Target, true))
        return;
    auto* From = qobject_cast<TdzKLTreeTimestamps*>(Source);
    const QString Focused = From->SelectedTimes_Nr();
    // Copied before the move, because source and target may be the same tree, and the move then
    // removes or rebuilds the nodes.
    const QString Project = Rec(Target)->project_nr;
    From->MoveSelectedNodesToAnotherProject(Project, prmAllUsers);
    if (!Focused.isEmpty())
        From->SetSelectedTimes_Nr(Focused);
}

void TdzKLTreeTimestamps::dragEnterEvent(QDragEnterEvent* Event)
{
    // Any tree of this kind is let in at first; whether the node under the pointer takes the
    // entries is decided with every movement and again on the drop.
    if (!RESTMode && qobject_cast<TdzKLTreeTimestamps*>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeTimestamps::dragMoveEvent(QDragMoveEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    if (CanDrop(Event->source(), At, DropsOnNode(this, At, Pos)))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeTimestamps::dropEvent(QDropEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    if (!CanDrop(Event->source(), At, DropsOnNode(this, At, Pos))) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    DoDrop(Event->source(), At);
}

// ------------------------------------------------------------ menus

void TdzKLTreeTimestamps::AddMenuItem(QMenu* Menu, const QString& Caption, int Command, bool Checked, int Group)
{
    // An item placed directly in the popup menu is passed with nullptr as its parent menu. Whether
    // it is enabled is decided now, for the current selection, so the menu has to be made afresh
    // when that changes.
    AddTreeMenuItem(FPopupMenu, Menu == FPopupMenu ? nullptr : Menu, Caption, [this](QAction* A) { PopupmenuItemClick(A); },
                    Command, -1, CheckEnabled(Command, QString()), true, false, Group, Checked);
}

void TdzKLTreeTimestamps::CreatePopupmenu()
{
    TdzKLCustomTree::CreatePopupmenu();
}

namespace {

// At most 40 characters of Text on one line, with "..." when cut.
QString MenuExcerpt(const QString& Text)
{
    // The cut comes first, so removing the line breaks can leave fewer than 40 characters. A text
    // of blanks or breaks gives an empty result, by which callers recognise that there is nothing
    // to offer.
    QString L = ReplaceAllNoCase(Text.left(40), QStringLiteral("\r\n"), QString()).trimmed();
    if (!L.isEmpty() && Text.length() > 40)
        L += QStringLiteral("...");
    return L;
}

} // namespace

void TdzKLTreeTimestamps::BuildCommentPopupmenu()
{
    // Items of the previous opening are thrown out first. The list returned by actions() is a
    // copy, so the menu can be changed during the loop.
    for (QAction* A : FPopupMenu->actions())
        if (qobject_cast<TMenuItemExtended*>(A)) {
            FPopupMenu->removeAction(A);
            delete A;
        }
    const auto Click = [this](QAction* A) { ApplyCommentMenuItemClick(A); };
    AddTreeMenuItem(FPopupMenu, nullptr, QStringLiteral("Kommentar ersetzen"), nullptr, -1, -1, false, true, true, 0, false);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    // This item has no String2, and that empty text makes ApplyCommentMenuItemClick open the input
    // box.
    AddTreeMenuItem(FPopupMenu, nullptr, QStringLiteral("Freien Text eingeben"), Click, -1, 2, true, true, false, 0, false);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    const QString Clip = QGuiApplication::clipboard()->text();
    if (const QString Head = MenuExcerpt(Clip); !Head.isEmpty()) {
        TMenuItemExtended* I = AddTreeMenuItem(FPopupMenu, nullptr, QStringLiteral("Aus Zwischenablage: \"") + Head + QLatin1Char('"'),
                                               Click, -1, 103, true, true, false, 0, false);
        // The caption is only an excerpt; the full text that will be stored travels in String2.
        I->String2 = Clip.trimmed();
        AddTreeMenuSeparator(FPopupMenu, nullptr);
    }
    auto* Phrases = new QMenu(QStringLiteral("Textbausteine"), FPopupMenu);
    auto* PhrasesItem = new TMenuItemExtended(QStringLiteral("Textbausteine"), FPopupMenu);
    PhrasesItem->setMenu(Phrases);
    int n = 0;
    if (auto Q = DataOpenSQL(QStringLiteral("select textphrase_nr, shortcut, textphrase from textphrases where storniert is null "
                                            "and ((groupid is null or groupid = 0) or (groupid = 3 and (creator_nr = ? or isglobal <> 0))) "
                                            "order by ") + SQLNameOrder("textphrase"),
                             {CurrentUserNr})) {
        while (Q->Active() && !Q->Eof()) {
            const QString Stored = Q->Fields(2)->AsString();
            const QString Plain = RtfToPlainText(Stored);
            if (const QString Head = MenuExcerpt(Plain); !Head.isEmpty()) {
                TMenuItemExtended* I = AddTreeMenuItem(FPopupMenu, Phrases, QString::number(++n) + QStringLiteral(". ") + Head,
                                                       Click, -1, -1, true, true, false, 0, false);
                I->Guid_Nr = Q->Fields(0)->AsString();
                I->String1 = Q->Fields(1)->AsString();
                I->String2 = Stored;
            }
            Q->Next();
        }
    }
    // The submenu is added only if it has items. An action without a place in the menu would be
    // left over, so it is deleted.
    if (n > 0)
        FPopupMenu->addAction(PhrasesItem);
    else
        delete PhrasesItem;
    // With several entries selected, the comments they already have are offered, each once, so one
    // of them can be applied to all.
    if (SelectedTimestampsCount() > 1) {
        QStringList Comments;
        ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = Rec(I);
            if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I) && !R->nodecomment.trimmed().isEmpty())
                Comments << R->nodecomment.trimmed();
        });
        Comments.sort();
        Comments.removeDuplicates();
        if (n > 0 && !Comments.isEmpty())
            AddTreeMenuSeparator(FPopupMenu, nullptr);
        for (const QString& C : Comments) {
            const QString Plain = RtfToPlainText(C);
            TMenuItemExtended* I = AddTreeMenuItem(FPopupMenu, nullptr, QLatin1Char('"') + MenuExcerpt(Plain) + QLatin1Char('"'),
                                                   Click, -1, -1, true, true, false, 0, false);
            I->String2 = TrimTrailingBreaks(Plain);
        }
    }
}

void TdzKLTreeTimestamps::ApplyCommentMenuItemClick(QAction* Sender)
{
    const auto* Item = qobject_cast<TMenuItemExtended*>(Sender);
    if (!Item || !Right(RightEditOrComment))
        return;
    QString Text = TrimTrailingBreaks(Item->String2.trimmed()).trimmed();
    // An item without a text asks for one and needs no further question, as the user has just
    // typed it. A ready-made text is applied only after the question in SetSelectedComments.
    if (Text.isEmpty()) {
        if (!InputQueryMemo(window(), QStringLiteral("Kommentar eingeben"), QStringLiteral("Text"), Text, 350, 48))
            return;
        SetSelectedComments(Text, false);
    } else {
        SetSelectedComments(Text, true);
    }
}

void TdzKLTreeTimestamps::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

void TdzKLTreeTimestamps::ToolbuttonClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

} // namespace kl
