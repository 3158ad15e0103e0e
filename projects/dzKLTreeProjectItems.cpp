/*
 * Shows the items booked on projects as a tree: project nodes, their items below them, and one
 * total row at the end. Read turns the master keys and filters into SQL, builds the nodes from the
 * ordered rows while it sums them, and then marks the items that appear on invoices. The NodeXxx
 * methods derive text, colour, font and order from the TProjectItemRec held in each node. Menus
 * and tool bar carry a command number in their tags and lead to ExecutePopupmenuCommand, which
 * asks CheckEnabled first and then runs the matching action. Actions that change data outside the
 * tree read it again, while a deletion takes the node out directly.
 */
#include "projects/dzKLTreeProjectItems.h"

#include "projects/FormCatalogItems.h"
#include "projects/FormProjectItemEdit.h"

#include "trees/FormDZKLPickerProject.h"
#include "trees/dzKLTreeClients.h" // LikeContains
#include "trees/dzKLTreesExt.h"    // ShowInvoiceEditHook

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/FormReportOptions.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineSQL.h"

#include "ado/DB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QMouseEvent>
#include <QSet>

#include <cmath>

namespace kl {

using namespace projectitems;

namespace {

QColor BGR(quint32 V)
{
    // The lowest byte is red and the third byte is blue, the reverse of the usual RRGGBB notation.
    // So 0x800000 gives red 0, green 0, blue 128, a dark blue, and 0xDDFFEE gives red 0xEE, green
    // 0xFF, blue 0xDD.
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

QString Money2(Currency V)
{
    return Format(QStringLiteral("%.2m"), V.ToDouble());
}

bool IsDateRangeItem(const TProjectItemRec* R)
{
    // Items made from this one template are measured in minutes, so NodeText shows hours for them
    // and leaves their unit prices blank. A null record counts as an ordinary one.
    return R && R->catalogitem_nr.compare(QLatin1String(TimestampTemplate), Qt::CaseInsensitive) == 0;
}

Currency Total(Currency Price, double Quantity)
{
    return Price * Quantity;
}

// Column i shows the ColumnsAvailable member of this table.
constexpr TdzKLTreeProjectItemsColumn ColumnMember[] = {
    klpiProjectItemname, klpiDate, klpiDateAccounted, klpiUsername, klpiPricePayable,
    klpiPriceAccountable, klpiQuantity, klpiTotalPayable, klpiTotalAccountable};

} // namespace

TdzKLTreeProjectItems::TdzKLTreeProjectItems(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    // The checkbox bit is cleared before the header is built. CreateHeader, called from a
    // constructor, resolves to the version of this class, not to one in a derived class.
    setObjectName(QStringLiteral("vtvProjectItems"));
    fOptions &= ~TreeOptionBit(klOpCheckboxSupport);
    CreateHeader();
}

TdzKLTreeProjectItems::~TdzKLTreeProjectItems() = default;

void TdzKLTreeProjectItems::SetColumnsAvailable(TdzKLTreeProjectItemsColumns Value)
{
    // The header is rebuilt from scratch on a change, so an unchanged value returns early and
    // leaves the user's column widths and sorting alone.
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

void TdzKLTreeProjectItems::SetMasterClient_Nr(const QString& Value)
{
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    // The selected key is passed along so that the same item can be found again after the reload.
    // Without FRereadOnMasterChanged the new master takes effect at the next Read, which lets a
    // caller set several values and load once.
    if (FRereadOnMasterChanged)
        Read(SelectedProjectItem_Nr());
}

void TdzKLTreeProjectItems::SetMasterProject_Nr(const QString& Value)
{
    if (Value == FMasterProject_Nr)
        return;
    FMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedProjectItem_Nr());
}

TProjectItemRec* TdzKLTreeProjectItems::Rec(const QModelIndex& Index) const
{
    // The record hangs on the node and not on a cell, hence the step to column 0. The pointer form
    // of any_cast yields null for another type instead of throwing. The result points into the
    // node itself, so it must not be used after that node is removed or the tree is rebuilt.
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TProjectItemRec>(&I->Data) : nullptr;
}

QString TdzKLTreeProjectItems::NodeKey(const QModelIndex& Index) const
{
    const TProjectItemRec* R = Rec(Index);
    // Project nodes and the total row give an empty key. The other methods use this as their test
    // for a real item: counting, selection, double click and the enabling of commands all depend
    // on it.
    return R && R->Nodetype == ntProjectItem ? R->ProjectItem_Nr : QString();
}

bool TdzKLTreeProjectItems::NodeFocusable(const QModelIndex& Index) const
{
    // Project nodes and the total can take the focus too, although they have no key of their own.
    return Index.isValid();
}

int TdzKLTreeProjectItems::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) { N += NodeKey(I).isEmpty() ? 0 : 1; });
    return N;
}

QString TdzKLTreeProjectItems::SelectedProjectItem_Nr() const
{
    return NodeKey(FocusedNode());
}

// OnSelectionChanged runs even when the key is not found or is already focused. FocusChanged
// relies on this: by the time it calls here the node usually has the focus, and the callback is
// all that is left to do. NoEvents is raised around the focus move so that the move is not
// reported a second time.
void TdzKLTreeProjectItems::SetSelectedProjectItem_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode()) {
        NoEvents = true;
        SetFocusedNode(N);
        NoEvents = false;
    }
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

QString TdzKLTreeProjectItems::SelectedListProjectItem_Nr() const
{
    QStringList Keys;
    // Rows without a key are skipped, so a selected project node contributes nothing. The keys are
    // joined with semicolons, the same separator that ExecuteActionNewFromCatalog splits on.
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const QString K = NodeKey(I); !K.isEmpty() && !Keys.contains(K))
            Keys << K;
    return Keys.join(QLatin1Char(';'));
}

void TdzKLTreeProjectItems::FocusChanged(const QModelIndex& Current)
{
    // Moving onto a project node or the total row does not reach SetSelectedProjectItem_Nr, so no
    // selection callback is raised for them.
    const QString K = NodeKey(Current);
    if (!K.isEmpty())
        SetSelectedProjectItem_Nr(K);
}

void TdzKLTreeProjectItems::mouseDoubleClickEvent(QMouseEvent* Event)
{
    const QModelIndex I = indexAt(Event->position().toPoint());
    if (!NodeKey(I).isEmpty()) {
        // The focus has to move first, because ExecuteActionEdit with an empty key edits the
        // focused item. Double clicks on rows without a key go to the base class.
        SetFocusedNode(I);
        ExecuteActionEdit(QString());
        return;
    }
    TdzKLCustomTree::mouseDoubleClickEvent(Event);
}

TProjectItemRec* TdzKLTreeProjectItems::FindByNr(const QString& ProjectItem_nr) const
{
    const QModelIndex N = FindNode(ProjectItem_nr);
    return N.isValid() ? Rec(N) : nullptr;
}

// ------------------------------------------------------------ header and display

void TdzKLTreeProjectItems::CreateHeader()
{
    // The flag covers the whole rebuild, since adding, hiding and sorting columns passes through
    // states that are not the final layout.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    struct C { const char* Caption; int Width, Min, Max; bool Right; };
    const C Cols[] = {{"Leistung", 250, 100, 600, false},       {"Datum", 80, 60, 0, false},
                      {"Abrechnungsdatum", 90, 60, 0, false},   {"Mitarbeiter", 100, 50, 200, false},
                      {"Einkaufspreis", 80, 60, 0, true},       {"Verkaufspreis", 80, 60, 0, true},
                      {"Menge", 70, 50, 0, true},               {"Gesamt(EK)", 80, 60, 0, true},
                      {"Gesamt(VK)", 80, 60, 0, true}};
    int First = -1;
    // All nine columns are created, also the hidden ones, so a column number means the same thing
    // in NodeText, NodeLess and ColumnMember whatever FColumnsAvailable contains. A new column
    // needs an entry in both tables, the new loop bound and a case in those methods.
    for (int i = 0; i < 9; ++i) {
        TdzKLTreeColumn Col{QString::fromUtf8(Cols[i].Caption), Cols[i].Width, Cols[i].Min, Cols[i].Max, true};
        Col.Alignment = (Cols[i].Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        AddColumn(Col);
        const bool Visible = (FColumnsAvailable & (1u << ColumnMember[i])) != 0;
        Header()->SetColumnVisible(i, Visible);
        if (Visible && First < 0)
            First = i;
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // Sorting starts on the first visible column, so the sort mark is not placed on a hidden one.
    // If no column is visible, column 0 is taken.
    Header()->SetSortColumn(First < 0 ? 0 : First);
    CreatingHeader = false;
}

QVariant TdzKLTreeProjectItems::NodeText(const QModelIndex& Index, int Column) const
{
    const TProjectItemRec* R = Rec(Index);
    if (!R)
        return {};
    auto Blank = [](Currency V) { return V == Currency() ? QString() : Money2(V); };
    // Project nodes carry sums in the two price fields, not unit prices, which is why the fields
    // appear in columns 7 and 8 here and are not multiplied. A purchase sum of zero is left blank,
    // but a sales sum of zero is shown.
    if (R->Nodetype == ntProjekt) {
        switch (Column) {
        case 0: return R->nodetext;
        case 7: return Blank(R->PricePayable);
        case 8: return Money2(R->PriceAccountable);
        default: return QString();
        }
    }
    if (R->Nodetype == ntProjectItemSum) {
        // The label goes into the first visible column, because column 0 may be hidden. The
        // amounts are tested before the label, so if column 7 or 8 is itself the first visible
        // one, it shows its amount.
        int FirstVisible = 0;
        for (int i = 0; i < Header()->ColumnCount(); ++i)
            if (Header()->ColumnVisible(i)) {
                FirstVisible = i;
                break;
            }
        if (Column == 7)
            return Blank(R->PricePayable);
        if (Column == 8)
            return Money2(R->PriceAccountable);
        return Column == FirstVisible ? QStringLiteral("Gesamtsumme:") : QStringLiteral(" ");
    }
    const bool D = IsDateRangeItem(R);
    switch (Column) {
    case 0: return R->nodetext;
    // A date of 0 stands for NULL in the database, see the helper T in Read, and is shown as
    // blank.
    case 1: return R->itemdate > 0 ? DateToStr(R->itemdate) : QString();
    case 2: return R->date_accounted > 0 ? DateToStr(R->date_accounted) : QStringLiteral(" ");
    case 3: return R->username.trimmed().isEmpty() ? QStringLiteral(" ") : R->username;
    case 4: return D ? QStringLiteral(" ") : Money2(R->PricePayable);
    case 5: return D || !R->accountable ? QStringLiteral(" ") : Money2(R->PriceAccountable);
    case 6: {
        // Dividing by 60.0 keeps the fraction: 90 minutes become 1.50 hours, where an integer
        // division would give 1. Other items show their stored quantity. The unit follows after a
        // space if there is one.
        const QString Q = D ? Format(QStringLiteral("%.2f"), R->daterange_minutesneeded / 60.0)
                            : Format(QStringLiteral("%f"), R->quantity);
        return R->itemunit.isEmpty() ? Q : Q + QLatin1Char(' ') + R->itemunit;
    }
    case 7: return Money2(Total(R->PricePayable, R->quantity));
    case 8: return R->accountable ? Money2(Total(R->PriceAccountable, R->quantity)) : QStringLiteral(" ");
    default: return QString();
    }
}

QVariant TdzKLTreeProjectItems::NodeHint(const QModelIndex& Index, int) const
{
    const TProjectItemRec* R = Rec(Index);
    return R && !R->nodecomment.isEmpty() ? QVariant(R->nodecomment) : QVariant();
}

QVariant TdzKLTreeProjectItems::NodeForeground(const QModelIndex& Index, int Column) const
{
    const TProjectItemRec* R = Rec(Index);
    if (!R)
        return {};
    const bool Selected = selectionModel()->isRowSelected(Index.row(), Index.parent());
    if (R->Nodetype == ntProjekt)
        return Column == 7 || Column == 8 ? BGR(0x808080) : BGR(0x800000);
    if (R->Nodetype != ntProjectItem)
        return {};
    // BGR(0x808080) is a middle grey, which sets the unit prices back behind the totals. An empty
    // result leaves the colour to the view.
    if (Column == 4 || Column == 5)
        return BGR(0x808080);
    if (Column == 8 && !R->accountable)
        return Selected ? BGR(0x808080) : BGR(0xC0C0C0);
    return {};
}

QVariant TdzKLTreeProjectItems::NodeFont(const QModelIndex& Index, int Column) const
{
    const TProjectItemRec* R = Rec(Index);
    // Bold remains for the captions of the project nodes and for the whole total row. Items and
    // the two sums of a project node keep the normal font.
    if (!R || R->Nodetype == ntProjectItem || (R->Nodetype == ntProjekt && (Column == 7 || Column == 8)))
        return {};
    QFont F = font();
    F.setBold(true);
    return F;
}

QVariant TdzKLTreeProjectItems::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TProjectItemRec* R = Rec(Index);
    // The tint marks items found on an invoice. MarkAccounted sets the flag after the tree is
    // built, so it must report each changed node for the tint to appear.
    if (R && R->Nodetype == ntProjectItem && R->accounted)
        return BGR(0xDDFFEE);
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

// Rows are compared by kind first. The total sorts behind everything else, and two totals count as
// equal. Two project nodes, or a project node and an item, also count as equal, so sorting a
// column orders the items and gives no order to the projects. Nodes without a record count as
// equal to any other.
bool TdzKLTreeProjectItems::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TProjectItemRec* RA = std::any_cast<TProjectItemRec>(&A->Data);
    const TProjectItemRec* RB = std::any_cast<TProjectItemRec>(&B->Data);
    if (!RA || !RB)
        return false;
    // The total stays last.
    if (RA->Nodetype == ntProjectItemSum || RB->Nodetype == ntProjectItemSum)
        return RB->Nodetype == ntProjectItemSum && RA->Nodetype != ntProjectItemSum;
    if (RA->Nodetype != ntProjectItem || RB->Nodetype != ntProjectItem)
        return false;
    auto Num = [](double D) { return std::trunc(D) < 0; };
    switch (Column) {
    case 0: return CompareNames(RA->projectitemname, RB->projectitemname) < 0;
    case 1: return Num(RA->itemdate - RB->itemdate);
    case 2: return Num(RA->date_accounted - RB->date_accounted);
    case 3: return CompareNames(RA->username, RB->username) < 0;
    case 4: return Num((RA->PricePayable - RB->PricePayable).ToDouble());
    case 5: return Num((RA->PriceAccountable - RB->PriceAccountable).ToDouble());
    case 6: return Num(RA->quantity - RB->quantity);
    case 7: return Num((Total(RA->PricePayable, RA->quantity) - Total(RB->PricePayable, RB->quantity)).ToDouble());
    case 8:
        return Num((Total(RA->PriceAccountable, RA->quantity) - Total(RB->PriceAccountable, RB->quantity)).ToDouble());
    default: return false;
    }
}

// ------------------------------------------------------------ reading

void TdzKLTreeProjectItems::BuildSQL(QString& SQL, QVariantList& Params) const
{
    // The tables are joined by equality, so an item drops out when its project, parent project,
    // project type, unit or user has no matching row. A top project must therefore name itself as
    // its parent, and Read recognises top projects by exactly that.
    SQL = QStringLiteral("SELECT pi.*,p.projectname,p.parent_project_nr, p.state, pp.projectname as mainprojectname, "
                         "p.projectnumber, pt.icon, iu.shortcut as itemunitname,  ")
        + SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
        + QStringLiteral(" as username  FROM projects p, projects pp, projecttypes pt, projectitems pi, itemunits iu, users u "
                         " WHERE p.storniert is null and pp.storniert is null and pi.storniert is null "
                         "  and p.parent_project_nr = pp.project_nr "
                         "  and p.projecttype_nr = pt.projecttype_nr "
                         "  and p.project_nr = pi.project_nr "
                         "  and iu.itemunit_nr = pi.itemunit_nr "
                         "  and u.user_nr = pi.user_nr ");
    Params.clear();
    // The brackets are needed because some conditions contain an "or", which binds more weakly
    // than the "and" in front and would otherwise cancel the other filters. Text and values are
    // appended together, which keeps the question marks and the parameters in the same order.
    auto Add = [&](const QString& C, const QVariantList& V = {}) {
        SQL += QStringLiteral(" and (") + C + QStringLiteral(")");
        Params += V;
    };
    if (!FMasterClient_Nr.isEmpty())
        Add(QStringLiteral("p.client_nr = ? or pp.client_nr = ? "), {FMasterClient_Nr, FMasterClient_Nr});
    // This takes the project itself and its direct sub projects. The key is bound twice, once for
    // each question mark.
    if (!FMasterProject_Nr.isEmpty())
        Add(QStringLiteral("p.parent_project_nr = ? or p.project_nr = ? "), {FMasterProject_Nr, FMasterProject_Nr});
    if (!FilterUser_Nr.isEmpty())
        Add(QStringLiteral("pi.user_nr = ? "), {FilterUser_Nr});
    // The statement declares '!' as the escape character, so LikeContains has to escape with the
    // same one.
    if (!FilterText.isEmpty())
        Add(QStringLiteral("pi.ProjectItemName like ? escape '!' "), {LikeContains(FilterText)});
    if (FilterDateFrom > 0)
        Add(QStringLiteral("pi.itemdate >= ?"), {engine::DateParam(DateOf(FilterDateFrom))});
    // The end day is included in full: with a limit of 5 March the condition becomes "before 6
    // March", so an item stamped 5 March 17:30 still belongs to the range. The time part of
    // FilterDateTill is cut off first.
    if (FilterDateTill > 0)
        Add(QStringLiteral("pi.itemdate < ?"), {engine::DateParam(DateOf(FilterDateTill) + 1)});
    if (const QString C = ProjectItemsStatusCondition(FilterStatus); !C.isEmpty())
        Add(C);
    // AddRow starts a new node whenever the project changes from one row to the next, so all rows
    // of a project must arrive together. Parent key and project key are in the order as well,
    // because two projects with the same name would otherwise be mixed.
    SQL += QStringLiteral(" ORDER BY p.client_nr,") + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, ")
           + SQLNameOrder("p.projectname") + QStringLiteral(", p.project_nr, pi.itemdate");
}

bool TdzKLTreeProjectItems::Read(const QString& ProjectItem_nr)
{
    // The lambdas of the plan hold the local variables below by reference, so RunRead has to be
    // done with them before this method returns.
    TReadPlan Plan;
    QSet<QString> Expanded;
    // Expanded nodes are noted by key, because the indexes lose their meaning when the nodes are
    // rebuilt. Finish opens the nodes whose keys come back.
    ForEachNode([&](const QModelIndex& I) {
        if (const TProjectItemRec* R = Rec(I); R && isExpanded(I))
            Expanded << (!R->project_nr.isEmpty() && R->Nodetype == ntProjekt ? R->project_nr : R->ProjectItem_Nr);
    });
    QString LastProject, LastParent;
    QModelIndex Parent, Group;
    Currency GroupEK, GroupVK, SumEK, SumVK;
    QStringList Keys;
    // The sums of a project are known only after its last row, so they are written into the node
    // when the next project begins or the data ends. On the first row there is no group yet, Rec
    // gives null and nothing happens.
    auto CloseGroup = [&] {
        if (TProjectItemRec* G = Rec(Group)) {
            G->PricePayable = GroupEK;
            G->PriceAccountable = GroupVK;
        }
    };
    Plan.HasMaster = [this] { return IsGUID(FMasterClient_Nr) || IsGUID(FMasterProject_Nr); };
    // BeginBuild is matched by EndBuild in Finish, and the rows are added between the two.
    // SQL_params keeps a copy of the values that belong to this statement.
    Plan.BeforeSQL = [&] {
        BuildSQL(Plan.SQL, Plan.Params);
        SQL_params = Plan.Params;
        FModel->BeginBuild();
    };
    Plan.AddRow = [&](TDataSet* Q) {
        auto S = [&](const char* F) { return Q->FieldByName(QLatin1String(F))->AsString(); };
        auto T = [&](const char* F) {
            TField* Fl = Q->FieldByName(QLatin1String(F));
            return Fl->IsNull() ? TDateTime(0) : Fl->AsDateTime();
        };
        const QString Project = S("project_nr"), ParentNr = S("parent_project_nr");
        // The first row opens a group in any case. Keys are compared without regard to case, since
        // GUID text may come in either form.
        if (!Group.isValid() || Project.compare(LastProject, Qt::CaseInsensitive) != 0) {
            CloseGroup();
            const bool IsSub = Project.compare(ParentNr, Qt::CaseInsensitive) != 0;
            // A sub project goes below its main project if that node came earlier. Take main
            // project M with sub projects A and Z, in the order A, M, Z: A stands at the top
            // level, M does too and becomes Parent, and Z has the same parent key as the last
            // group and is added under M. A main project without items of its own has no node, so
            // its sub projects stay at the top level.
            if (!IsSub || ParentNr.compare(LastParent, Qt::CaseInsensitive) != 0)
                Parent = QModelIndex();
            TProjectItemRec G;
            G.Nodetype = ntProjekt;
            G.project_nr = Project;
            G.parent_project_nr = ParentNr;
            G.projectname = S("projectname");
            FormatProjectCaption(QString(), S("mainprojectname"), G.projectname, G.nodetext, 0, S("projectnumber"));
            G.nodeimageindex = Q->FieldByName(QStringLiteral("icon"))->AsInteger();
            Group = FModel->AddNode(Parent, std::move(G), false);
            if (!IsSub)
                Parent = Group;
            // The group sums restart for each project, so a main project's node shows its own
            // items and not those of its sub projects. SumEK and SumVK run on over all rows.
            GroupEK = GroupVK = Currency();
            LastProject = Project;
            LastParent = ParentNr;
        }
        TProjectItemRec R;
        R.Nodetype = ntProjectItem;
        R.nodeimageindex = 59;
        R.project_nr = Project;
        R.parent_project_nr = ParentNr;
        R.nodetext = R.projectitemname = S("projectitemname");
        R.projectname = S("projectname");
        R.nodecomment = S("comment");
        R.ProjectItem_Nr = S("projectitem_nr");
        R.itemunit_nr = S("itemunit_nr");
        R.catalogitem_nr = S("catalogitem_nr");
        R.PricePayable = Q->FieldByName(QStringLiteral("price_payable"))->AsCurrency();
        R.PriceAccountable = Q->FieldByName(QStringLiteral("price_accountable"))->AsCurrency();
        R.itemdate = T("itemdate");
        R.accountable = Q->FieldByName(QStringLiteral("accountable"))->AsInteger() != 0;
        R.quantity = Q->FieldByName(QStringLiteral("quantity"))->AsFloat();
        R.itemunit = S("itemunitname");
        R.username = S("username").trimmed();
        R.user_nr = S("user_nr");
        R.daterange_from = T("daterange_from");
        R.daterange_till = T("daterange_till");
        R.daterange_minutesneeded = Q->FieldByName(QStringLiteral("daterange_minutesneeded"))->AsInteger();
        const Currency EK = Total(R.PricePayable, R.quantity);
        // The purchase side counts for every item, the sales side only for accountable ones. With
        // prices 10 and 15 and quantity 2, a non-accountable item adds 20 to the purchase sum and
        // 0 to the sales sum.
        const Currency VK = R.accountable ? Total(R.PriceAccountable, R.quantity) : Currency();
        GroupEK += EK;
        SumEK += EK;
        GroupVK += VK;
        SumVK += VK;
        // The key has to be copied before the next line moves the record into the node.
        Keys << R.ProjectItem_Nr;
        FModel->AddNode(Group, std::move(R), false);
    };
    Plan.Finish = [&] {
        // The last project has no following row that would close it.
        CloseGroup();
        // An empty result gets no total row, so the row count stays 0 and CheckEnabled can use it
        // to see that there is nothing to print or expand.
        if (FModel->rowCount() > 0) {
            TProjectItemRec Sum;
            Sum.Nodetype = ntProjectItemSum;
            Sum.nodetext = QStringLiteral("Summe:");
            Sum.nodeimageindex = -1;
            Sum.PricePayable = SumEK;
            Sum.PriceAccountable = SumVK;
            FModel->AddNode(QModelIndex(), std::move(Sum), false);
        }
        FModel->EndBuild();
        // This follows EndBuild because it walks the finished nodes and reports changes on them.
        // The lookup is a separate query, so an item on several invoice lines does not appear
        // several times in the tree.
        MarkAccounted(Keys);
        ForEachNode([&](const QModelIndex& I) {
            if (const TProjectItemRec* R = Rec(I);
                R && (Expanded.contains(R->Nodetype == ntProjekt ? R->project_nr : R->ProjectItem_Nr)))
                expand(I);
        });
        // The count covers the top level including the total, so fewer than 3 means at most one
        // project there, which is opened at once. With a text filter everything is opened so that
        // the matches can be seen.
        if (FModel->rowCount() < 3 || !FilterText.isEmpty())
            expandAll();
    };
    // The current key is fetched here, while the old nodes still exist. An empty argument
    // therefore means "keep the selection" and not "select nothing".
    const QString Keep = ProjectItem_nr.isEmpty() ? SelectedProjectItem_Nr() : ProjectItem_nr;
    return RunRead(Keep, Plan);
}

void TdzKLTreeProjectItems::MarkAccounted(const QStringList& Keys)
{
    if (Keys.isEmpty())
        return;
    QHash<QString, TDateTime> Billed;
    // In chunks, so that no statement grows past what a server takes.
    for (int i = 0; i < Keys.size(); i += 500) {
        // For 1200 keys the parts hold 500, 500 and 200 entries, since mid stops at the end of the
        // list. Each key gets its own question mark and parameter.
        const QStringList Part = Keys.mid(i, 500);
        QStringList Marks;
        QVariantList Params;
        for (const QString& K : Part) {
            Marks << QStringLiteral("?");
            Params << K;
        }
        auto D = DataOpenSQL(QStringLiteral("select projectitem_nr,itemdate from invoiceitems where storniert is null and projectitem_nr in (")
                                 + Marks.join(QLatin1Char(',')) + QStringLiteral(")"), Params);
        for (; D && !D->Eof(); D->Next()) {
            TField* F = D->FieldByName(QStringLiteral("itemdate"));
            // Upper case on both sides makes the hash lookup independent of how the GUID is
            // written. If an item stands on several invoice lines, the row read last supplies the
            // date.
            Billed.insert(D->FieldByName(QStringLiteral("projectitem_nr"))->AsString().toUpper(),
                          F->IsNull() ? TDateTime(0) : F->AsDateTime());
        }
    }
    if (Billed.isEmpty())
        return;
    ForEachNode([&](const QModelIndex& I) {
        TProjectItemRec* R = Rec(I);
        if (!R || R->Nodetype != ntProjectItem)
            return;
        auto It = Billed.constFind(R->ProjectItem_Nr.toUpper());
        if (It == Billed.constEnd())
            return;
        R->accounted = true;
        // An invoice line without a date gives 0: the item is still tinted as accounted, but its
        // accounting date column stays blank.
        R->date_accounted = *It;
        FModel->NodeChanged(I);
    });
}

// ------------------------------------------------------------ commands

QString TdzKLTreeProjectItems::TargetProject() const
{
    // A fixed master project takes precedence over the selection. The result may be empty, and the
    // callers then fall back on the client or on the project picker.
    if (!FMasterProject_Nr.isEmpty())
        return FMasterProject_Nr;
    const TProjectItemRec* R = SelectedData();
    return R ? R->project_nr : QString();
}

bool TdzKLTreeProjectItems::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if (!isEnabled())
        return false;
    // An empty key stands for the selected item, as it does in the action methods.
    const QString Key = guid_nr.isEmpty() ? SelectedProjectItem_Nr() : guid_nr;
    const bool Nodes = FModel->rowCount() > 0;
    switch (pmcmd) {
    case pmcpiNew:
    case pmcpiNewFromCatalog:
        if (!HasItemRight(RightItemNew) || HasOption(klOpActionDisabledNew) || FReadOnly)
            return false;
        // A client alone is enough for new items: ExecuteActionNew passes it to the editor, and
        // the catalog command lets the user pick one of its projects.
        return !TargetProject().isEmpty() || !FMasterClient_Nr.isEmpty();
    case pmcpiEdit:
        // The right to create items also opens the editor for existing ones.
        return (HasItemRight(RightItemNew) || HasItemRight(RightItemEdit)) && !HasOption(klOpActionDisabledEdit)
            && !Key.isEmpty() && !FReadOnly;
    case pmcpiDelete:
        return HasItemRight(RightItemDelete) && !HasOption(klOpActionDisabledDelete) && !Key.isEmpty() && !FReadOnly;
    case pmcpiPrint:
        return (HasItemRight(RightItemView) || HasItemRight(RightItemNew) || HasItemRight(RightItemEdit))
            && !SQL_data.isEmpty() && Nodes;
    case pmcpiInvoice:
        // Until the invoice editor registers itself, there is nothing to bill into.
        return HasItemRight(RightInvoiceNew) && !SQL_data.isEmpty() && Nodes && bool(ShowInvoiceEditHook);
    case pmcpiCollapseAll:
    case pmcpiExpandAll: return Nodes;
    // The filter commands and the buttons that merely open a menu land here and stay enabled.
    default: return true;
    }
}

QString TdzKLTreeProjectItems::ExecutePopupmenuCommand(int pmcmd, const QString&)
{
    // Key is a local copy that the commands for new items may change through their reference.
    // OnAfterExecuteCommand receives it in its final state.
    QString Key = SelectedProjectItem_Nr();
    if (!CheckEnabled(pmcmd, Key))
        return QString();
    auto Filter = [this](TdzKLTreeProjectItemsFilterStatus S) {
        // The new status is stored before the callback runs, so the owner sees it there. The
        // reading comes last and therefore also uses anything the callback changes in the filters.
        FilterStatus = S;
        if (OnFilterStatusChanged)
            OnFilterStatusChanged(this);
        Read(QString());
    };
    switch (pmcmd) {
    case pmcpiNew: ExecuteActionNew(Key); break;
    case pmcpiNewFromCatalog: ExecuteActionNewFromCatalog(Key); break;
    case pmcpiEdit: ExecuteActionEdit(Key); break;
    case pmcpiDelete: ExecuteActionDelete(Key); break;
    case pmcpiPrint: ExecuteActionPrint(Key); break;
    case pmcpiCollapseAll: collapseAll(); break;
    case pmcpiExpandAll: expandAll(); break;
    case pmcpiFilterStatusShowAll: Filter(klpisAll); break;
    case pmcpiFilterStatusOpen: Filter(klpisOpen); break;
    case pmcpiFilterStatusInvoiced: Filter(klpisInvoiced); break;
    case pmcpiFilterStatusNotAccountable: Filter(klpisNotAccountable); break;
    case pmcpiInvoice: {
        QString Invoice;
        // Reading again brings in the marks of the items just billed and applies the status filter
        // to them.
        if (ShowInvoiceEditHook(window(), Invoice, FMasterClient_Nr, QString(), true, false))
            Read(QString());
        break;
    }
    default: break;
    }
    // This also runs when the user cancelled the command, as the results of the actions are not
    // looked at. A command refused by CheckEnabled does not get this far.
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return QString();
}

bool TdzKLTreeProjectItems::ExecuteActionNew(QString& guid_nr)
{
    if (!HasItemRight(RightItemNew) || HasOption(klOpActionDisabledNew) || FReadOnly)
        return false;
    // A key left in the caller's variable would look like the new item's key, so it is emptied
    // first. A handler can fill it; the built-in path leaves it empty.
    guid_nr.clear();
    // An assigned handler replaces the built-in editor altogether, including the reload. If
    // RunActionHandler yields no value, the action counts as not done.
    if (OnActionNewClicked)
        return RunActionHandler(OnActionNewClicked, guid_nr).value_or(false);
    if (!ShowProjectItemEdit(window(), QString(), TargetProject(), QString(), FMasterClient_Nr))
        return false;
    Read(QString());
    return true;
}

bool TdzKLTreeProjectItems::ExecuteActionEdit(const QString& guid_nr)
{
    if ((!HasItemRight(RightItemEdit) && !HasItemRight(RightItemNew)) || HasOption(klOpActionDisabledEdit) || FReadOnly)
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedProjectItem_Nr() : guid_nr;
    if (OnActionEditClicked)
        return RunActionHandler(OnActionEditClicked, Key).value_or(false);
    // The built-in editor needs a key, because ShowProjectItemEdit is called with an empty one to
    // create an item. The handler above is called even without a key.
    if (Key.isEmpty() || !ShowProjectItemEdit(window(), Key))
        return false;
    Read(Key);
    return true;
}

bool TdzKLTreeProjectItems::ExecuteActionDelete(const QString& guid_nr)
{
    if (!HasItemRight(RightItemDelete) || HasOption(klOpActionDisabledDelete) || FReadOnly)
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedProjectItem_Nr() : guid_nr;
    if (OnActionDeleteClicked)
        return RunActionHandler(OnActionDeleteClicked, Key).value_or(false);
    // The built-in way asks the user first. DeleteByNr also copes with a key that is not in the
    // tree and returns false.
    return DeleteByNr(Key, true);
}

bool TdzKLTreeProjectItems::ExecuteActionPrint(const QString& guid_nr)
{
    if (OnActionPrintClicked)
        return RunActionHandler(OnActionPrintClicked, guid_nr).value_or(false);
    return Print(guid_nr, true);
}

bool TdzKLTreeProjectItems::ExecuteActionNewFromCatalog(QString& guid_nr)
{
    QString Project = TargetProject();
    QString User;
    // Without a project from the master or the selection the user must choose one, with the picker
    // given the current client. Closing it, or leaving it without a project, ends the command
    // before anything is written.
    if (Project.isEmpty()) {
        QString Client = FMasterClient_Nr;
        if (!ShowProjectPicker(window(), Project, User,
                               {QStringLiteral("Bitte wählen Sie ein Projekt für das Sie eine Leistung erfassen möchten.")},
                               QStringLiteral("Projekt für Zuordnung wählen"), QString(),
                               (1u << dopShowClientname) | (1u << dopShowParentProjectname)
                                   | (1u << dopShowProjectnumber) | (1u << dopFilterByClient),
                               QString(), Client)
            || Project.isEmpty())
            return false;
    }
    QString Templates;
    if (!ShowCatalogItems(window(), Templates, QString(), true))
        return false;
    bool Any = false;
    try {
        // All chosen templates are written under one transaction. If one fails with an exception,
        // Commit is not reached, the method returns false and the tree is not read again.
        engine::Transaction Tr;
        for (const QString& Key : Templates.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            TCatalogTemplate T;
            // A template that cannot be read is skipped and does not stop the others. If none can
            // be read, the method returns false although the tree is still reloaded.
            if (!ReadCatalogTemplate(Key, T))
                continue;
            TProjectItemRow R;
            R.projectitem_nr = NewGUIDString();
            R.project_nr = Project;
            // User can only be filled by the picker; otherwise the item is booked on NoneKey. The
            // query in BuildSQL joins the users table, so such an item shows up only if that key
            // has a row there.
            R.user_nr = User.isEmpty() ? QString::fromLatin1(NoneKey) : User;
            R.itemdate = Date();
            R.creator_nr = CurrentUserNr;
            FillItemFromTemplate(R, T, false, true);
            WriteProjectItem(R, true);
            Any = true;
        }
        Tr.Commit();
    } catch (const std::exception&) {
        return false;
    }
    guid_nr.clear();
    Read(QString());
    return Any;
}

bool TdzKLTreeProjectItems::DeleteByNrInDB(const QString& guid_nr)
{
    return DeleteProjectItem(guid_nr);
}

bool TdzKLTreeProjectItems::DeleteByNr(const QString& ProjectItem_nr, bool ask)
{
    // The node must be in the tree, since the question quotes its name and its project's caption.
    // R points into the node and must not be used once the node is removed further down.
    const QModelIndex N = FindNode(ProjectItem_nr);
    const TProjectItemRec* R = Rec(N);
    if (!R)
        return false;
    const TProjectItemRec* G = Rec(N.parent());
    if (ask
        && !AskYesNoIcon(QStringLiteral("Wollen Sie die Projektleistung\r\n\r\n\"%1\"\r\n\r\naus dem Projekt\r\n\r\n\"%2\"\r\n\r\nwirklich löschen?")
                             .arg(R->projectitemname, G ? G->nodetext : QString()),
                         QStringLiteral("Projektleistung löschen"), QString(), 0, QStringLiteral("icoDelete"), window()))
        return false;
    // The database comes first: if the deletion fails there, the node stays and the tree still
    // matches the data.
    if (!DeleteByNrInDB(ProjectItem_nr))
        return false;
    const QModelIndex Parent = N.parent();
    // When the item is the only child, its project node goes too and takes the item with it. A
    // node that still holds other items or sub projects has at least two children and stays.
    if (Parent.isValid() && FModel->rowCount(Parent) < 2)
        FModel->RemoveNode(Parent);
    else
        FModel->RemoveNode(N);
    // After the last item only the total row could remain, so the tree is emptied completely.
    if (Count() == 0)
        ClearNodes();
    DisplayStatus();
    return true;
}

bool TdzKLTreeProjectItems::DeleteSelected(bool ask)
{
    return DeleteByNr(SelectedProjectItem_Nr(), ask);
}

// ------------------------------------------------------------ menus and tool bar

void TdzKLTreeProjectItems::FillNewMenu(QMenu* Menu)
{
    // The menu is filled anew each time it opens, so that its entries follow the current rights,
    // selection and master keys.
    Menu->clear();
    for (auto [Caption, Cmd] : {std::pair{"&Neue Projektleistung", pmcpiNew},
                                std::pair{"Mehrfacherfassung aus Leistungskatalog", pmcpiNewFromCatalog}})
        AddTreeMenuItem(Menu, nullptr, QString::fromUtf8(Caption),
                        [this](QAction* A) { ExecutePopupmenuCommand(TreeTag(A), QString()); }, Cmd, -1,
                        CheckEnabled(Cmd, QString()), true, false, 0, false);
}

void TdzKLTreeProjectItems::FillStatusMenu(QMenu* Menu)
{
    // The entry matching FilterStatus is marked. Choosing any of them goes through
    // ExecutePopupmenuCommand, which stores the status and reads the tree again.
    auto Item = [&](const char* Caption, int Cmd, TdzKLTreeProjectItemsFilterStatus S) {
        AddTreeMenuItem(Menu, nullptr, QString::fromUtf8(Caption),
                        [this](QAction* A) { ExecutePopupmenuCommand(TreeTag(A), QString()); }, Cmd, -1, true, true,
                        FilterStatus == S, 1, FilterStatus == S);
    };
    Item("Alle anzeigen", pmcpiFilterStatusShowAll, klpisAll);
    Menu->addSeparator();
    Item("Offene", pmcpiFilterStatusOpen, klpisOpen);
    Item("Abgerechnete", pmcpiFilterStatusInvoiced, klpisInvoiced);
    Item("Nicht verrechenbar", pmcpiFilterStatusNotAccountable, klpisNotAccountable);
}

void TdzKLTreeProjectItems::ToolbuttonDropdownPopup(QMenu* Sender)
{
    if (!Sender || !FToolbar)
        return;
    TToolButton* New = FindToolbarButton(FToolbar, pmcpiNewOpenPopupmenu);
    TToolButton* Status = FindToolbarButton(FToolbar, pmcpiFilterStatusOpenPopupmenu);
    // Both drop-down buttons share this handler, so the opening menu is compared with the menu of
    // each button to tell which one it is.
    if (New && New->menu() == Sender) {
        FillNewMenu(Sender);
    } else if (Status && Status->menu() == Sender) {
        Sender->clear();
        // With icons only, the button does not say what it filters, so a disabled first entry
        // serves as the heading.
        if (FToolbar->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            Sender->addAction(QStringLiteral("Filter nach Status"))->setEnabled(false);
            Sender->addSeparator();
        }
        FillStatusMenu(Sender);
    }
}

void TdzKLTreeProjectItems::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    // All plain buttons share this handler and are told apart by the command in Tag. A sender of
    // another type is ignored.
    const auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString());
    };
    const auto Popup = [this](QObject* Sender) { ToolbuttonDropdownPopup(qobject_cast<QMenu*>(Sender)); };
    auto Button = [&](const char* Caption, int Command, int Image, const char* Hint, TToolButtonStyle Style = tbsButton) {
        TToolButton* B = AddToolbarButton(FToolbar, QString::fromUtf8(Caption).remove(QLatin1Char('&')), Command, Image,
                                          QString::fromUtf8(Hint), true, Click, Style,
                                          Style == tbsDropDown ? TNotifyEvent(Popup) : nullptr);
        SetTreeTag(B->Action(), Command);
        return B;
    };
    auto Separator = [&](const char* Name) {
        TToolButton* B = AddToolbarButton(FToolbar, QStringLiteral("-"), 0, -1, QString(), true, nullptr);
        // The negative tag keeps separators out of the enabling loop in DisplayStatus. The object
        // name is what SetToolbarControlVisible uses there to show or hide them.
        B->Tag = -1;
        B->setObjectName(QLatin1String(Name));
        SetTreeTag(B->Action(), 1000);
    };
    // In read-only mode these buttons are not created at all, so clearing FReadOnly later has no
    // effect on them until the tool bar is created again.
    if (!FReadOnly) {
        Button("&Neu", pmcpiNewOpenPopupmenu, 0, "Neue Leistung erfassen", tbsDropDown);
        Button("&Löschen", pmcpiDelete, 1, "Leistung löschen");
        Button("&Bearbeiten", pmcpiEdit, 2, "Leistung bearbeiten");
    }
    Button("&Drucken", pmcpiPrint, 3, "Leistungen drucken");
    Separator("sepFilterStatus");
    Button("Filter nach Status", pmcpiFilterStatusOpenPopupmenu, 35, "Nach Leistungsstatus filtern", tbsDropDown);
    Separator("sepInvoice");
    Button("Abrechnen", pmcpiInvoice, 19, "Offene Leistungen abrechnen");
    // This comes last, because it sets the state of the buttons created above.
    DisplayStatus();
}

void TdzKLTreeProjectItems::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    // All separators are shown first; the lines below then hide those whose buttons are not
    // offered.
    ShowAllSeparators(FToolbar);
    // The button that opens the menu for new items is checked as pmcpiNew. CheckEnabled has no
    // case for its own command and would leave it enabled without the right to create items.
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag == pmcpiNewOpenPopupmenu ? pmcpiNew : B->Tag, QString()));
    // A different image shows that a status filter is active and that the list may be incomplete.
    SetToolbarButtonImage(FToolbar, pmcpiFilterStatusOpenPopupmenu, FilterStatus != klpisAll ? 110 : 35);
    const bool Invoice = HasItemRight(RightInvoiceNew) && !FReadOnly && SysConfiguration.ModuleActiveInvoice;
    // The button and its separator are switched together, so no stray line is left. Visibility
    // depends on rights and modules, while enabling, set above, depends on the present rows and
    // selection.
    SetToolbarButtonVisible(FToolbar, pmcpiInvoice, Invoice);
    SetToolbarControlVisible(FToolbar, QStringLiteral("sepInvoice"), Invoice);
    const bool Status = (OptionsExt & (1u << oepiShowFilterStatus)) != 0;
    SetToolbarButtonVisible(FToolbar, pmcpiFilterStatusOpenPopupmenu, Status);
    SetToolbarControlVisible(FToolbar, QStringLiteral("sepFilterStatus"), Status);
    const bool New = HasItemRight(RightItemNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly;
    SetToolbarButtonVisible(FToolbar, pmcpiNewOpenPopupmenu, New);
    SetToolbarButtonVisible(FToolbar, pmcpiEdit, HasItemRight(RightItemEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcpiDelete,
                            HasItemRight(RightItemDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcpiPrint, HasItemRight(RightItemView) && !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeProjectItems::PopupmenuPopup()
{
    TdzKLCustomTree::PopupmenuPopup();
    QMenu* M = PopupMenu();
    if (!M)
        return;
    const auto Click = [this](QAction* A) { ExecutePopupmenuCommand(TreeTag(A), QString()); };
    // An entry can be hidden or merely disabled: Visible covers what the user may not do here, and
    // CheckEnabled what is not possible at the moment.
    auto Item = [&](const char* Caption, int Cmd, int Image, bool Visible) {
        AddTreeMenuItem(M, nullptr, QString::fromUtf8(Caption), Click, Cmd, Image, CheckEnabled(Cmd, QString()), Visible,
                        Cmd == pmcpiEdit, 0, false);
    };
    // The base class may have put entries into the menu already, and the line is needed only to
    // set them apart.
    if (!M->isEmpty())
        M->addSeparator();
    Item("&Bearbeiten", pmcpiEdit, 2, (HasItemRight(RightItemEdit) || HasItemRight(RightItemNew)) && !FReadOnly);
    M->addSeparator();
    Item("&Neue Projektleistung", pmcpiNew, 0, HasItemRight(RightItemNew) && !FReadOnly);
    Item("&Löschen", pmcpiDelete, 1, HasItemRight(RightItemDelete) && !FReadOnly);
    M->addSeparator();
    Item("Alles zuklappen", pmcpiCollapseAll, 66, true);
    Item("Alles aufklappen", pmcpiExpandAll, 67, true);
    // Without a tool bar the menu is the place where the status filter can be reached.
    if (!FToolbar) {
        M->addSeparator();
        QMenu* Sub = M->addMenu(QStringLiteral("Filter nach Status"));
        FillStatusMenu(Sub);
    }
    M->addSeparator();
    Item("Liste &drucken", pmcpiPrint, 3, !HasOption(klOpActionDisabledPrint));
}

bool TdzKLTreeProjectItems::ReadUserparams(const QString&)
{
    // The layout belongs to one tree and one user, so without either identifier nothing is loaded
    // and the header keeps its defaults.
    if (fTreeguid.isEmpty() || CurrentUserNr.isEmpty())
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeProjectItems::WriteUserparams(const QString&)
{
    // The same condition as in ReadUserparams keeps a layout from being stored where it could not
    // be read back.
    if (fTreeguid.isEmpty() || CurrentUserNr.isEmpty())
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

} // namespace kl
