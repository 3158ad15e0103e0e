/*
 * Shows the activity history as a tree of day nodes, project nodes under each day and the entries
 * below them. BuildSQL turns the master, the filters and the user's rights into one sorted select;
 * Read passes its rows to AddItem, which opens a new group node whenever the day or the project
 * changes. AddHistoryEntry uses the same pair to refresh a single entry in place. Menu, toolbar
 * and filter commands meet in ExecutePopupmenuCommand, while drops write to the database first and
 * then bring the tree up to date. NoEvents is the shared flag that keeps FocusChanged quiet while
 * nodes are rebuilt.
 */
#include "trees/dzKLTreeHistory.h"

#include "trees/dzKLTreeClients.h" // LikeContains
#include "trees/dzKLTreeTodo.h"
#include "timing/KLEngineSQL.h"     // DateParam
#include "controls/KLFuncsWindows.h" // AddTreeMenuSeparator

#include "base/KLMenuItemExtended.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QThread>
#include <QToolBar>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <cmath>

namespace kl {

// The selected tasks of a task tree.
TTaskTreeDragSourceFunc HistoryTaskDragSourceHook = [](QObject* Source, std::vector<THistoryDropTask>& Tasks) {
    // A source that is not a task tree returns false with Tasks untouched. A task tree returns
    // true even when nothing is selected, so AcceptsDrop can use the result to recognise the kind
    // of source.
    const auto* Todos = qobject_cast<const TdzKLTreeTodo*>(Source);
    if (!Todos)
        return false;
    Tasks.clear();
    // The keys arrive as one string separated by semicolons. Skipping empty parts makes an empty
    // selection give no keys instead of one blank key.
    const QString Keys = Todos->SelectedListTodo_Nr();
    for (const QString& Nr : Keys.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const TTodoRec* R = Todos->FindByNr(Nr))
            Tasks.push_back({R->todo_nr, R->user_nr, R->project_nr, R->subject, R->donedate, R->date_created});
    return true;
};

namespace {

// Several rights in one string are separated by semicolons. The popup menu and CheckEnabled test
// the lists for editing and printing, while the toolbar buttons test the single rights
// RightEditOnly and RightPrintOnly.
const char* const RightSeeAll = "{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}";
const char* const HistoryRightNew = "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}";
const char* const HistoryRightEdit = "{6FB29001-9BFA-49FD-ADF8-83964DCA798F};{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}";
const char* const RightEditOnly = "{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}";
const char* const HistoryRightDelete = "{01BCA05A-2B01-4998-BF96-44F617B6FE07}";
const char* const RightPrint = "{97454784-78A0-45E1-9337-8AB95575CBEE};{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF};{6FB29001-9BFA-49FD-ADF8-83964DCA798F}";
const char* const RightPrintOnly = "{97454784-78A0-45E1-9337-8AB95575CBEE}";
const char* const RightOthers = "{BF5EF980-405D-4E80-82E0-ADA560CF4588}";
const char* const HistoryMime = "application/x-kelvo-history-entries";

bool HistoryRight(const char* G) { return HasRight(QLatin1String(G)); }

// The lowest byte is red and the third one blue, the reverse of the usual RGB notation: 0x800000
// becomes red 0, green 0, blue 128, a dark blue.
QColor HistoryBGR(quint32 V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }

QString HistorySect(const QString& G) { return QStringLiteral("TreeOptions_") + G; }

// Ties the wait state to a scope, so that an early return, a break or an exception still reaches
// EndWait.
struct HistoryWait {
    HistoryWait() { BeginWait(); }
    ~HistoryWait() { EndWait(); }
};

// A column the result does not have reads as an empty string, so callers need no check of their
// own.
QString HistoryS(TDataSet* Q, const char* N)
{
    const TField* F = Q->FindField(QLatin1String(N));
    return F ? F->AsString() : QString();
}

// Entries as high as their wrapped text needs plus 4 pixels, the day and
// project nodes 22 pixels.
class THistoryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The wrapped height is measured for the width left after three indentation steps and 8 pixels
    // of margin. With a viewport of 400 and an indentation of 20 that is 400 - 60 - 8 = 332
    // pixels; a very narrow view is measured at no less than 50. The cast of parent() requires
    // that the delegate was created with a history tree as its parent.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const auto* T = static_cast<const TdzKLTreeHistory*>(parent());
        const THistoryRec* R = T->Rec(Index);
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        if (!R || R->nodetype != nthHistory) {
            S.setHeight(22);
            return S;
        }
        QStyleOptionViewItem O = Option;
        initStyleOption(&O, Index);
        const int Indent = T->indentation() * 3;
        const int Width = std::max(50, T->viewport()->width() - Indent - 8);
        const QRect Text = O.fontMetrics.boundingRect(QRect(0, 0, Width, 100000), Qt::TextWordWrap, R->Text);
        S.setHeight(Text.height() + 4);
        return S;
    }

protected:
    // A group node shows its project type's image from the projects' image list.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        // The base class fills the option first, as it would otherwise overwrite the icon set
        // below. Nodes without children, a negative image index or a missing image list keep the
        // base result.
        QStyledItemDelegate::initStyleOption(Option, Index);
        const auto* T = static_cast<const TdzKLTreeHistory*>(parent());
        const THistoryRec* R = T->Rec(Index);
        if (!R || R->nodeImageIndex < 0 || T->Model()->rowCount(Index.siblingAtColumn(0)) == 0 || !frmKLIcons
            || !frmKLIcons->ilProjectTree)
            return;
        Option->icon = frmKLIcons->ilProjectTree->Icon(R->nodeImageIndex);
        Option->features |= QStyleOptionViewItem::HasDecoration;
        Option->decorationSize = QSize(16, 16);
    }
};

} // namespace

// The delegate must get this tree as its parent because it casts parent() back to it. Uniform row
// heights have to stay off, since the view would otherwise use one height for all rows and cut off
// entries that wrap.
TdzKLTreeHistory::TdzKLTreeHistory(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    setItemDelegate(new THistoryRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    setUniformRowHeights(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    CreateHeader();
}

TdzKLTreeHistory::~TdzKLTreeHistory() = default;

// ------------------------------------------------------------ properties

void TdzKLTreeHistory::SetColumnsAvailable(TdzKLTreeHistoryColumns Value)
{
    if (Value == fColumnsAvailable)
        return;
    fColumnsAvailable = Value;
    CreateHeader();
}

// Rereads with the focused entry's key, so that it is selected again if it belongs to the new
// master too. While FRereadOnMasterChanged is off the new value takes effect only with the next
// Read; while it is on, changing project and client one after the other reads twice.
void TdzKLTreeHistory::SetMasterProject_Nr(const QString& Value)
{
    if (Value == fMasterProject_Nr)
        return;
    fMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedHistory_Nr());
}

void TdzKLTreeHistory::SetMasterClient_Nr(const QString& Value)
{
    if (Value == fMasterClient_Nr)
        return;
    fMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedHistory_Nr());
}

// The record hangs on column 0, so an index of any column is mapped there first. The result points
// into the node itself: it is null for an invalid index or a foreign record type, and it must not
// be used after the node has been removed or the tree reread.
THistoryRec* TdzKLTreeHistory::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<THistoryRec>(&I->Data) : nullptr;
}

// Day and project nodes answer with an empty key, so only entries can be addressed by their
// number.
QString TdzKLTreeHistory::NodeKey(const QModelIndex& Index) const
{
    const THistoryRec* R = Rec(Index);
    return R && R->nodetype == nthHistory ? R->History_Nr : QString();
}

int TdzKLTreeHistory::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex&) { ++N; });
    return N;
}

THistoryRec* TdzKLTreeHistory::SelectedData() const { return Rec(FocusedNode()); }

// AddItem leaves History_Nr empty in group nodes, so a focused day or project gives an empty
// string, just like no focus at all. Callers take empty as "no entry".
QString TdzKLTreeHistory::SelectedHistory_Nr() const
{
    const THistoryRec* R = SelectedData();
    return R ? R->History_Nr : QString();
}

// The node is added to the selection; what was selected before is not cleared here. An unknown key
// leaves focus and selection alone, but the status is refreshed and OnSelectionChanged is called
// all the same.
void TdzKLTreeHistory::SetSelectedHistory_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode().siblingAtColumn(0)) {
        SetFocusedNode(N);
        selectionModel()->select(N, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Collects entries only: a selected day or project node does not stand for the entries below it.
// The indexes are persistent because callers delete nodes while they walk the list, which would
// invalidate plain indexes.
std::vector<QPersistentModelIndex> TdzKLTreeHistory::SelectedEntries() const
{
    std::vector<QPersistentModelIndex> L;
    ForEachNode([&](const QModelIndex& I) {
        const THistoryRec* R = Rec(I);
        if (R && R->nodetype == nthHistory && selectionModel()->isSelected(I))
            L.emplace_back(I);
    });
    return L;
}

QString TdzKLTreeHistory::SelectedListHistory_Nr() const
{
    QStringList L;
    for (const QPersistentModelIndex& I : SelectedEntries())
        if (const THistoryRec* R = Rec(I); R && !R->History_Nr.isEmpty())
            L << R->History_Nr;
    return L.join(QLatin1Char(';'));
}

int TdzKLTreeHistory::SelectedItemsCount() const { return int(SelectedEntries().size()); }

THistoryRec* TdzKLTreeHistory::FindByNr(const QString& History_nr) const
{
    // Group nodes have an empty NodeKey as well, so an empty number is turned away before the
    // search and cannot end at one of them.
    if (History_nr.isEmpty())
        return nullptr;
    return Rec(FindNode(History_nr));
}

// Own entries may be changed, those of others only with the extra right. Keys are compared without
// regard to case, and a null record gives false, so callers can pass the result of Rec directly.
bool TdzKLTreeHistory::MayChangeEntry(const THistoryRec* R)
{
    return R && (R->User_Nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0 || HistoryRight(RightOthers));
}

// ------------------------------------------------------------ statement

void TdzKLTreeHistory::ApplyFilterDate()
{
    // For "all" and "user-defined" the two dates stay as the caller set them. Choosing "all" in
    // the menu therefore clears them in ExecutePopupmenuCommand, not here.
    if (FFilterDate != klfdDateAll && FFilterDate != klfdDateUserdefined) {
        // The time-stamp list computes the same ranges.
        TdzKLTreeTimestamps Calc;
        Calc.SetFilterDate(FFilterDate);
        FilterDateFrom = Calc.FilterDateFrom;
        FilterDateTill = Calc.FilterDateTill;
    }
    // Cuts off the time of day, 45000.75 becoming 45000, so that the limits are whole days. Zero
    // stays zero, which BuildSQL takes as "no limit".
    FilterDateFrom = std::floor(FilterDateFrom);
    FilterDateTill = std::floor(FilterDateTill);
}

QString TdzKLTreeHistory::BuildSQL(const QString& history_nr, QVariantList& Params)
{
    // These are inner joins: an entry appears only if its user, project, project type, client and
    // the project's parent all have a row. A project whose parent_project_nr matches nothing drops
    // out with its entries.
    QString SQL = QStringLiteral("select h.*,p.projectname,pp.projectname as mainprojectname, pt.icon, p.client_nr, c.clientname, ")
        + SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
        + QStringLiteral(" as username  from history h, projects p, projects pp,projecttypes pt, clients c, users u  "
                         "where h.user_nr = u.user_nr  and pt.projecttype_nr = p.projecttype_nr  and p.parent_project_nr = "
                         "pp.project_nr and h.project_nr = p.project_nr and p.client_nr = c.client_nr and p.storniert is null");
    Params.clear();
    // AddWhereCondition puts each condition first, so its values go first.
    auto Add = [&](const QString& Condition, const QVariantList& Values = {}) {
        // Example of the order: after values a, b a second condition with k gives k, a, b, and the
        // key added last gives h, k, a, b. This is the order in which the question marks then
        // stand in the statement. A condition added past this helper would shift the bound values.
        SQL = AddWhereCondition(SQL, Condition);
        Params = Values + Params;
    };
    // C and V grow together: each question mark appended to C needs its value appended to V in the
    // same step, because binding goes by position.
    QString C = QStringLiteral("h.storniert is null ");
    QVariantList V;
    if (!fMasterClient_Nr.isEmpty()) {
        C += QStringLiteral("and ((p.client_nr = ?) or (pp.client_nr = ?))");
        V << fMasterClient_Nr << fMasterClient_Nr;
    }
    // Without the right to see everything the user is fixed to the current one and FilterUser_Nr
    // is ignored, so setting that filter cannot widen the result.
    if (!HistoryRight(RightSeeAll)) {
        C += QStringLiteral("and (h.user_nr = ?) ");
        V << CurrentUserNr;
    } else if (!FilterUser_Nr.isEmpty()) {
        C += QStringLiteral("and (h.user_nr = ?) ");
        V << FilterUser_Nr;
    }
    ApplyFilterDate();
    if (FilterDateFrom != 0) {
        C += QStringLiteral("and (h.itemdate >= ? ) ");
        V << engine::DateParam(FilterDateFrom);
    }
    // The upper limit is the start of the following day, exclusive. With 45006 as the last day the
    // test is < 45007, which still includes an entry at 45006.99; comparing with <= 45006 would
    // lose everything after midnight of that day.
    if (FilterDateTill != 0) {
        C += QStringLiteral("and (h.itemdate < ? ) ");
        V << engine::DateParam(FilterDateTill + 1);
    }
    // The escape character named in the statement has to be the one LikeContains puts in front of
    // wildcards in the search text.
    if (!FilterText.isEmpty()) {
        C += QStringLiteral("and (h.text like ? escape '!') ");
        V << LikeContains(FilterText);
    }
    if (!FilterWorkgroup_Nr.isEmpty()) {
        C += QStringLiteral(" AND (h.user_nr in (select user_nr from workgroupusers where workgroup_nr = ? and storniert is null)) ");
        V << FilterWorkgroup_Nr;
    }
    // Matches the master project and its direct children. Projects further down are not included,
    // since only one parent level is compared.
    if (!fMasterProject_Nr.isEmpty()) {
        C += QStringLiteral("and (p.project_nr = ? or p.parent_project_nr = ?) ");
        V << fMasterProject_Nr << fMasterProject_Nr;
    }
    Add(C, V);
    // The project list counts only when neither a client nor a project is the master; a master
    // takes precedence over it.
    if (fFilterProjectGUIDS.Count() > 0 && fMasterClient_Nr.isEmpty() && fMasterProject_Nr.isEmpty()) {
        // Bound keys in lists of at most 500, however many there are.
        QStringList Terms, Marks;
        QVariantList Keys;
        for (int i = 0; i < fFilterProjectGUIDS.Count(); ++i) {
            const QString K = fFilterProjectGUIDS[i].trimmed();
            // Anything that is not a GUID is skipped. If no key remains, Terms is empty and the
            // condition becomes 1 = 0: a list with unusable keys shows nothing instead of every
            // project.
            if (!IsGUID(K))
                continue;
            Marks << QStringLiteral("?");
            Keys << K.toUpper();
            // With 1200 valid keys this closes a list at 500 and at 1000, and the remaining 200
            // follow after the loop; the three lists are joined with "or" inside one pair of
            // brackets.
            if (Marks.size() == 500) {
                Terms << QStringLiteral("p.project_nr in (") + Marks.join(QLatin1Char(',')) + QLatin1Char(')');
                Marks.clear();
            }
        }
        if (!Marks.isEmpty())
            Terms << QStringLiteral("p.project_nr in (") + Marks.join(QLatin1Char(',')) + QLatin1Char(')');
        Add(Terms.isEmpty() ? QStringLiteral("1 = 0") : QLatin1Char('(') + Terms.join(QStringLiteral(" or ")) + QLatin1Char(')'),
            Keys);
    }
    Add(HasOptionExt(klhtShowArchivedProjectsOnly) ? QStringLiteral("p.archived is not null ") : QStringLiteral("p.archived is null "));
    // AddItem groups only by comparing a row with the one before, so the rows must arrive in date
    // order. Project numbers decide among entries of the same moment and keep those of one project
    // together.
    SQL = ReplaceOrderBy(SQL, QStringLiteral("h.itemdate ") + (SortDirection() != 0 ? QStringLiteral("desc") : QStringLiteral("asc"))
                                  + QStringLiteral(",p.parent_project_nr,h.project_nr "));
    // The single entry is read under all the filters above. One that no longer fits them gives no
    // row, and AddHistoryEntry relies on that to let it disappear from the tree.
    if (!history_nr.isEmpty())
        Add(QStringLiteral("h.history_nr = ? "), {history_nr});
    return SQL;
}

// ------------------------------------------------------------ reading

QModelIndex TdzKLTreeHistory::AddItem(TDataSet* ads, TDateTime& LastDate, QString& LastProject_Nr,
                                      QPersistentModelIndex& parent_rootnode, QPersistentModelIndex& parent_projectnode,
                                      bool SingleItem)
{
    // Adds one row and returns the index of its entry node. The four reference parameters carry
    // the current day and project from row to row during a read, so the caller must pass the same
    // variables each time; with SingleItem they are reset and looked up in the existing tree
    // instead.
    const TField* DF = ads->FindField(QStringLiteral("itemdate"));
    const TDateTime itemdate = DF ? DF->AsDateTime() : 0;
    const TDateTime Day = std::floor(itemdate);
    const QString Project = HistoryS(ads, "project_nr");
    if (SingleItem) {
        // Under the day's node and, when there is one, the project's node of
        // that day (the last of them, where a read would put it).
        LastDate = 0;
        LastProject_Nr.clear();
        parent_rootnode = parent_projectnode = QPersistentModelIndex();
        for (int i = 0; i < FModel->rowCount(); ++i) {
            const QModelIndex D = FModel->index(i, 0);
            const THistoryRec* R = Rec(D);
            if (!R || R->nodetype != nthDate || std::floor(R->itemdate) != Day)
                continue;
            parent_rootnode = D;
            LastDate = Day;
            for (int j = 0; j < FModel->rowCount(D); ++j) {
                const QModelIndex P = FModel->index(j, 0, D);
                if (const THistoryRec* PR = Rec(P); PR && PR->Project_Nr == Project) {
                    parent_projectnode = P;
                    LastProject_Nr = Project;
                }
            }
            break;
        }
    }
    // When the list is filtered to one user the name stays empty, as it would be the same on all
    // entries.
    const QString User = FilterUser_Nr.isEmpty() ? HistoryS(ads, "username") : QString();
    const QString MainName = HistoryS(ads, "mainprojectname"), Name = HistoryS(ads, "projectname");
    // Builds the path from the right: project "B" of main project "A" becomes "A » B", and client
    // "C" makes it "C » A » B". A project with the same name as its main project is shown once,
    // and the client is left out when it is the master.
    QString Caption = Name;
    if (MainName != Name)
        Caption = MainName + QStringLiteral(" » ") + Name;
    const QString Client = HistoryS(ads, "clientname");
    if (fMasterClient_Nr.isEmpty() && !Client.isEmpty())
        Caption = Client + QStringLiteral(" » ") + Caption;
    const QString UserNr = HistoryS(ads, "user_nr");
    // An invalid root node also counts as a new day. That covers the first row of a read and a
    // single entry whose day is not in the tree yet.
    const bool NewDay = Day != LastDate || !parent_rootnode.isValid();
    if (NewDay) {
        THistoryRec D;
        D.nodetype = nthDate;
        D.Text = FormatDateTime(QStringLiteral("ddddd"), itemdate) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), itemdate);
        D.User_Nr = UserNr;
        // The day node carries the project of its first row. CheckEnabled takes the project for a
        // new entry from the focused record, so the command is available on a day node too.
        D.Project_Nr = Project;
        D.Projectname = Name;
        D.nodeImageIndex = -1;
        D.Username = User;
        D.itemdate = itemdate;
        parent_rootnode = FModel->AddNode(QModelIndex(), std::move(D), false);
    }
    // A new day always opens a new project node, even for the same project. Within a day the rows
    // follow the time, so a project can appear more than once: A at 9:00, B at 10:00 and A at
    // 11:00 give three project nodes.
    if (NewDay || Project != LastProject_Nr || !parent_projectnode.isValid()) {
        THistoryRec P;
        P.nodetype = nthProjekt;
        P.Text = Caption;
        P.User_Nr = UserNr;
        P.Project_Nr = Project;
        P.Projectname = Name;
        const TField* IF = ads->FindField(QStringLiteral("icon"));
        // Only values from 11 up are kept as an image index: 14 stays 14, while 3, a null or a
        // missing column become -1, which the delegate treats as no image.
        const int Icon = IF && !IF->IsNull() ? int(IF->AsFloat()) : 0;
        P.nodeImageIndex = Icon >= 11 ? Icon : -1;
        P.Username = User;
        P.itemdate = itemdate;
        parent_projectnode = FModel->AddNode(parent_rootnode, std::move(P), false);
    }
    // The position is stored before the test for a blank text, so a row without text still counts
    // as the current group and the next row of that project uses the same node.
    LastDate = Day;
    LastProject_Nr = Project;
    const QString Text = TrimTrailingBreaks(HistoryS(ads, "text"));
    // A blank text makes no entry node, and the invalid index tells the caller so. The group nodes
    // made above stay in place; AddHistoryEntry removes them if they are empty.
    if (Text.trimmed().isEmpty())
        return {};
    THistoryRec E;
    E.nodetype = nthHistory;
    QString Prefix;
    // A time of exactly midnight is taken as "no time given" and gets no prefix. With the option
    // on, a text "Call" at 9:30 by user "A B" reads "09:30 - Call (A B)", given a short time
    // format of that form.
    if (Configuration && Configuration->HistoryShowTime && TimeOf(itemdate) != 0)
        Prefix = FormatDateTime(ShortTimeFormatText, itemdate) + QStringLiteral(" - ");
    E.Text = Prefix + Text + (FilterUser_Nr.isEmpty() && !User.isEmpty() ? QStringLiteral(" (") + User + QLatin1Char(')') : QString());
    E.User_Nr = UserNr;
    E.Project_Nr = Project;
    E.History_Nr = HistoryS(ads, "history_nr");
    E.Projectname = Name;
    E.clientname = Client;
    E.nodeImageIndex = -1;
    E.Username = User;
    E.itemdate = itemdate;
    return FModel->AddNode(parent_projectnode, std::move(E), false);
}

bool TdzKLTreeHistory::Read(const QString& History_nr)
{
    // The focused key is taken before the nodes are replaced, because afterwards there would be
    // nothing left to restore the selection from.
    QString Key = History_nr.isEmpty() ? SelectedHistory_Nr() : History_nr;
    TDateTime LastDate = 0;
    QString LastProject;
    QPersistentModelIndex Root, ProjectNode;
    TReadPlan Plan;
    Plan.HasMaster = [this] { return !fMasterClient_Nr.isEmpty() || !fMasterProject_Nr.isEmpty(); };
    // The lambdas hold the local variables and Plan itself by reference, so they may only run
    // while this call is active. The statement is built when RunRead asks for it and so uses the
    // filters of that moment.
    Plan.BeforeSQL = [&] { Plan.SQL = BuildSQL(QString(), Plan.Params); };
    Plan.AddRow = [&](TDataSet* Row) { AddItem(Row, LastDate, LastProject, Root, ProjectNode, false); };
    Plan.Finish = [this] { expandAll(); };
    if (!RunRead(Key, Plan)) {
        DisplayStatus();
        return false;
    }
    // If the key is gone, through deletion or a narrower filter, an existing focus is kept;
    // otherwise the first day node gets it.
    if (const QModelIndex N = FindNode(Key); N.isValid())
        SetSelectedHistory_Nr(Key);
    else if (!FocusedNode().isValid() && FModel->rowCount() > 0)
        SetFocusedNode(FModel->index(0, 0));
    if (FocusedNode().isValid()) {
        selectionModel()->select(FocusedNode(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(FocusedNode(), QAbstractItemView::PositionAtCenter);
    }
    viewport()->update();
    return true;
}

// Brings one entry up to date without a full read and returns its record, or null if the entry is
// deleted, has a blank text or is hidden by the filters. ClearSel leaves nothing selected;
// otherwise the entry becomes the selected one.
THistoryRec* TdzKLTreeHistory::AddHistoryEntry(const QString& history_nr, bool ReSort, bool ClearSel)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    QVariantList Params;
    const QString SQL = BuildSQL(history_nr, Params);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params);
    // An entry that changed replaces its node.
    NoEvents = true;
    // The old node goes even if the query returned no row, so an entry that was deleted or moved
    // out of the filter vanishes. Group nodes left without children go with it, and AddItem
    // creates them again where needed.
    if (const QModelIndex Old = FindNode(history_nr); Old.isValid())
        DeleteNodeAndEmptyParents(this, Old);
    QModelIndex N;
    if (Q && Q->Active() && !Q->Eof()) {
        TDateTime LastDate = 0;
        QString LastProject;
        QPersistentModelIndex Root, ProjectNode;
        N = AddItem(Q.get(), LastDate, LastProject, Root, ProjectNode, true);
        // A blank text leaves its group nodes empty.
        if (!N.isValid() && ProjectNode.isValid())
            DeleteEmptyGroupNodes(this, ProjectNode);
        // The entry's parent is the project node and the one above it the day. Both have to be
        // open for the new entry to be visible.
        if (N.isValid())
            expand(N.parent().parent()), expand(N.parent());
    }
    NoEvents = false;
    // A node is inserted without regard to its date, so sorting puts it in its place. A caller
    // that adds many entries can leave this out and sort once at the end.
    if (ReSort)
        Sort();
    if (ClearSel)
        clearSelection();
    else
        SetSelectedHistory_Nr(history_nr);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    // Looked up again by key, so the pointer belongs to the node as it stands after sorting and
    // after the handlers have run.
    return FindByNr(history_nr);
}

// ------------------------------------------------------------ settings

bool TdzKLTreeHistory::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    const QString Sc = HistorySect(fTreeguid);
    // Stored numbers are limited before the cast, so a foreign value cannot produce an undefined
    // enum value: 12 becomes 9 for the date filter, and text that is not a number becomes 0.
    GroupBy = TdzKLTreeHistoryGroupBy(std::clamp(ReadUserParam(Sc, QStringLiteral("GroupBy"), int(GroupBy)).toInt(), 0, 3));
    FFilterDate = TdzKLTreeTimestampsFilterDate(std::clamp(ReadUserParam(Sc, QStringLiteral("FilterDate"), int(FFilterDate)).toInt(), 0, 9));
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    DisplayStatus();
    return true;
}

bool TdzKLTreeHistory::WriteUserparams(const QString&)
{
    // Without a tree id there is no section to write to, and false is returned. Only the kind of
    // date filter is saved, not the two dates, so a user-defined range has to be set again by the
    // caller after loading.
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    const QString Sc = HistorySect(fTreeguid);
    WriteUserParam(Sc, QStringLiteral("GroupBy"), int(GroupBy));
    WriteUserParam(Sc, QStringLiteral("FilterDate"), int(FFilterDate));
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------ display

void TdzKLTreeHistory::CreateHeader()
{
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    setRootIsDecorated(false);
    Header()->SetDragColumns(false);
    TdzKLTreeColumn C{QStringLiteral("Tätigkeit"), 300, 0, 0, false, false, true};
    AddColumn(C);
    Header()->SetSortColumn(0);
    DisplayStatus();
    CreatingHeader = false;
}

QVariant TdzKLTreeHistory::NodeText(const QModelIndex& Index, int) const
{
    const THistoryRec* R = Rec(Index);
    return R ? QVariant(R->Text) : QVariant();
}

QVariant TdzKLTreeHistory::NodeHint(const QModelIndex& Index, int Column) const { return NodeText(Index, Column); }

QVariant TdzKLTreeHistory::NodeForeground(const QModelIndex& Index, int) const
{
    const THistoryRec* R = Rec(Index);
    // The level is read from the children: an entry has none and keeps the default colour, a node
    // whose first child has children of its own is a day and becomes dark blue, and a project node
    // is black.
    if (!R || FModel->rowCount(Index.siblingAtColumn(0)) == 0)
        return {};
    const QModelIndex First = FModel->index(0, 0, Index.siblingAtColumn(0));
    return FModel->rowCount(First) > 0 ? HistoryBGR(0x800000) : QColor(Qt::black);
}

QVariant TdzKLTreeHistory::NodeFont(const QModelIndex& Index, int) const
{
    if (!Rec(Index) || FModel->rowCount(Index.siblingAtColumn(0)) == 0)
        return {};
    QFont F = font();
    F.setBold(true);
    return F;
}

bool TdzKLTreeHistory::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const auto* RA = std::any_cast<THistoryRec>(&A->Data);
    const auto* RB = std::any_cast<THistoryRec>(&B->Data);
    if (!RA || !RB || Column != 0)
        return false;
    // By whole days; within a day by the moment, so that a refreshed node
    // goes back where a read would put it.
    const double DA = std::floor(RA->itemdate), DB = std::floor(RB->itemdate);
    if (DA != DB)
        return DA < DB;
    // Two nodes of the same day are equal as days whatever moment they carry, so 45000.4 and
    // 45000.6 keep their order. Project nodes and entries with these values are ordered by time.
    // Equal nodes must give false both ways, as a sort requires a strict order.
    return RA->nodetype != nthDate && RA->itemdate < RB->itemdate;
}

void TdzKLTreeHistory::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    for (QAction* A : FToolbar->actions()) {
        // A negative tag marks an action that is no command of this tree; its state is left alone.
        const int Tag = TreeTag(A);
        if (Tag < 0)
            continue;
        A->setEnabled(CheckEnabled(Tag, QString()));
        if (Tag == pmchFilterDateOpenPopupmenu) {
            // The filter button's picture shows which kind of range is active: 16 for no filter,
            // 109 for the four ranges that include today, 123 for all others. The number is also
            // kept as a property, even when no image list is loaded.
            int Image = 123;
            switch (FFilterDate) {
            case klfdDateAll: Image = 16; break;
            case klfdDateToday:
            case klfdDateThisWeek:
            case klfdDateThisMonth:
            case klfdDateThisYear: Image = 109; break;
            default: break;
            }
            if (frmKLIcons && frmKLIcons->ilButtons)
                A->setIcon(frmKLIcons->ilButtons->Icon(Image));
            A->setProperty("klImageIndex", Image);
        }
    }
}

void TdzKLTreeHistory::FocusChanged(const QModelIndex& Current)
{
    // SetSelectedHistory_Nr can move the focus and so lead back here. The flag stops that round
    // trip, and it also mutes the handler while nodes are being removed and added. Group nodes end
    // here without a selection event.
    if (NoEvents)
        return;
    const THistoryRec* R = Rec(Current);
    if (!R || R->nodetype != nthHistory || R->History_Nr.isEmpty())
        return;
    NoEvents = true;
    SetSelectedHistory_Nr(R->History_Nr);
    NoEvents = false;
}

void TdzKLTreeHistory::keyPressEvent(QKeyEvent* Event)
{
    if (Event->matches(QKeySequence::Copy) && state() != QAbstractItemView::EditingState) {
        // Copies the focused node's text as displayed, with time and user name, and not the whole
        // selection. It works for day and project nodes too. The key is used up here even when
        // nothing is focused.
        if (const THistoryRec* R = SelectedData()) {
            HistoryWait W;
            QApplication::clipboard()->setText(R->Text);
            QThread::msleep(100);
        }
        return;
    }
    TdzKLCustomTree::keyPressEvent(Event);
}

// The focus moves before the base class handles the press, and for any mouse button, so whatever
// the press sets off already finds the clicked node focused. A click on empty space leaves the
// focus where it is.
void TdzKLTreeHistory::mousePressEvent(QMouseEvent* Event)
{
    const QModelIndex N = indexAt(Event->position().toPoint());
    if (N.isValid())
        SetFocusedNode(N);
    TdzKLCustomTree::mousePressEvent(Event);
}

// Calls QTreeView directly and passes over the handler of TdzKLCustomTree. On a day or project
// node the key is empty, so CheckEnabled refuses and nothing is opened.
void TdzKLTreeHistory::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTreeView::mouseDoubleClickEvent(Event);
    ExecuteActionEdit(QString());
}

// ------------------------------------------------------------ commands

bool TdzKLTreeHistory::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if (!isEnabled())
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    switch (pmcmd) {
    case pmchNew: {
        // A new entry needs a project: that of the focused record, or the master project if
        // nothing is focused. Without either the command is off.
        const THistoryRec* R = SelectedData();
        const QString Project = R ? R->Project_Nr : fMasterProject_Nr;
        return HistoryRight(HistoryRightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly && !Project.isEmpty();
    }
    // Editing and deleting need a key, so both are off on group nodes. Whose entry it is does not
    // matter here; DeleteByNr asks MayChangeEntry for that later.
    case pmchEdit: return HistoryRight(HistoryRightEdit) && !HasOption(klOpActionDisabledEdit) && !Key.isEmpty() && !FReadOnly;
    case pmchDelete: return HistoryRight(HistoryRightDelete) && !HasOption(klOpActionDisabledDelete) && !Key.isEmpty() && !FReadOnly;
    case pmchPrint: return HistoryRight(RightPrint) && !SQL_data.isEmpty() && FModel->rowCount() > 0;
    default: return true;
    }
}

QString TdzKLTreeHistory::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    switch (pmcmd) {
    case pmchNew: {
        // ExecuteActionNew clears its argument, so it gets a copy. OnAfterExecuteCommand below
        // still reports the key the command was started with.
        QString K = Key;
        ExecuteActionNew(K);
        break;
    }
    case pmchEdit: ExecuteActionEdit(Key); break;
    case pmchDelete: ExecuteActionDelete(Key); break;
    case pmchPrint: ExecuteActionPrint(Key); break;
    case pmchShowTime:
        // A checkable menu item has already switched when its click arrives, so its state is the
        // new value; without the item the setting is simply reversed. The time is part of the text
        // AddItem builds, which is why a reread must follow.
        if (Configuration)
            Configuration->HistoryShowTime = miShowTime ? miShowTime->isChecked() : !Configuration->HistoryShowTime;
        Read(Key);
        break;
    case pmchFilterDateOpenPopupmenu:
        if (FToolbar) {
            for (QAction* A : FToolbar->actions())
                if (TreeTag(A) == pmchFilterDateOpenPopupmenu)
                    if (auto* B = qobject_cast<QToolButton*>(FToolbar->widgetForAction(A)))
                        B->showMenu();
        }
        break;
    default:
        // The filter commands and the enum must have the same order without gaps, because the
        // value is the distance from pmchFilterDateAll. BuildFilterDateMenu relies on the same
        // arithmetic for its check marks.
        if (pmcmd >= pmchFilterDateAll && pmcmd <= pmchFilterDateLastYear) {
            FFilterDate = TdzKLTreeTimestampsFilterDate(pmcmd - pmchFilterDateAll);
            // "Alle anzeigen" from the menu shows all, not the range of the last choice.
            if (FFilterDate == klfdDateAll)
                FilterDateFrom = FilterDateTill = 0;
            if (OnFilterDateChanged)
                OnFilterDateChanged(this);
            // The handler has run by now, so dates it sets for the new filter are already in place
            // when Read builds the statement.
            WriteUserparams(QString());
            Read(Key);
        }
        break;
    }
    WriteUserparams(QString());
    DisplayStatus();
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return {};
}

bool TdzKLTreeHistory::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmchNew, QString()))
        return false;
    // The previous key is dropped so that the handler does not take the focused entry for the new
    // one. The result is true only if RunActionHandler yields a value.
    guid_nr.clear();
    return RunActionHandler(OnActionNewClicked, guid_nr).has_value();
}

bool TdzKLTreeHistory::ExecuteActionEdit(const QString& guid_nr)
{
    if (!CheckEnabled(pmchEdit, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    return RunActionHandler(OnActionEditClicked, Key).has_value();
}

bool TdzKLTreeHistory::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmchDelete, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    // An assigned handler takes over the whole deletion, including any question to the user; true
    // then means only that it was called. Without one DeleteByNr does the work.
    if (OnActionDeleteClicked) {
        RunActionHandler(OnActionDeleteClicked, Key);
        return true;
    }
    return DeleteByNr(Key, true);
}

bool TdzKLTreeHistory::ExecuteActionPrint(const QString& guid_nr)
{
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    if (OnActionPrintClicked) {
        RunActionHandler(OnActionPrintClicked, Key);
        return true;
    }
    return Print(Key, true);
}

bool TdzKLTreeHistory::DeleteSelected(bool ask) { return DeleteByNr(SelectedHistory_Nr(), ask); }

bool TdzKLTreeHistory::DeleteByNr(const QString& History_nr, bool ask)
{
    const QModelIndex N = FindNode(History_nr);
    const THistoryRec* R = Rec(N);
    // Group nodes and unknown keys end here, so the code below can count on an entry with a
    // parent.
    if (!R || R->nodetype != nthHistory)
        return false;
    if (!MayChangeEntry(R)) {
        ShowInfoOwner(window(), QStringLiteral("Sie können nur eigene Historieneinträge löschen."),
                      QStringLiteral("Rechtesystem"), {}, QStringLiteral("icoKeys"));
        return false;
    }
    if (ask
        && !AskYesNoOwner(window(),
                          Format(QStringLiteral("Wollen Sie den Eintrag\r\n\r\n\"%s\"\r\n\r\nwirklich löschen?"), R->Text),
                          QStringLiteral("Historieneintrag löschen"), {}, 3, QStringLiteral("icoDelete")))
        return false;
    // The database comes first: if the update fails, the node stays and the tree still matches the
    // table.
    if (!DeleteByNrInDB(History_nr))
        return false;
    // Both indexes are persistent because the removal shifts rows. Next is invalid if the entry
    // was the last of its project, and then no new focus is set here.
    const QPersistentModelIndex Entry(N);
    const QPersistentModelIndex Next = N.sibling(N.row() + 1, 0);
    const QModelIndex Parent = N.parent();
    NoEvents = true;
    // A group does not outlive its last child. If the entry is alone in its project and that
    // project alone in its day, removing the day node takes all three at once; if the day has
    // other projects, only the project node goes.
    if (Parent.isValid() && FModel->rowCount(Parent) < 2) {
        const QModelIndex Grand = Parent.parent();
        if (Grand.isValid() && FModel->rowCount(Grand) < 2)
            FModel->RemoveNode(Grand);
        else
            FModel->RemoveNode(Parent);
    } else {
        FModel->RemoveNode(Entry);
    }
    NoEvents = false;
    if (Next.isValid()) {
        clearSelection();
        SetFocusedNode(Next);
        selectionModel()->select(Next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DisplayStatus();
    return true;
}

bool TdzKLTreeHistory::DeleteByNrInDB(const QString& guid_nr)
{
    // The row is not removed but stamped with the time of deletion, and BuildSQL leaves such rows
    // out. The test for null keeps the first stamp if the entry is deleted a second time.
    // LastChange is written in UTC, storniert in local time.
    return DataExecSQL(QStringLiteral("update history set storniert = ? , LastChange = ? where History_nr = ? and storniert is null"),
                       true, nullptr, nullptr, {engine::DateParam(Now()), engine::DateParam(NowUTC()), guid_nr});
}

bool TdzKLTreeHistory::MoveSelectedNodesToAnotherProject(const QString& project_nr)
{
    if (project_nr.isEmpty())
        return false;
    HistoryWait W;
    NoEvents = true;
    setUpdatesEnabled(false);
    // The list is taken once before the loop, since the nodes and with them the selection change
    // while entries are moved.
    const std::vector<QPersistentModelIndex> Nodes = SelectedEntries();
    const int n = int(Nodes.size());
    std::unique_ptr<IDZProgress> Progress;
    if (n >= 11)
        Progress = StartProgressExBase(QStringLiteral("Fortschritt"), piGears, {}, {}, n, 400, false,
                                       QApplication::activeWindow());
    QStringList Moved;
    int i = 0;
    for (const QPersistentModelIndex& I : Nodes) {
        ++i;
        if (Progress) {
            Progress->SetText(QStringLiteral("Verschiebe Historieneintrag") + Format(QStringLiteral(" %d / %d ..."), i, n));
            Progress->SetPosition(i);
            // Events must be handled here for the window to repaint and for a click on cancel to
            // arrive. Cancelling undoes nothing: what has been moved so far stays moved and is
            // shown below.
            QCoreApplication::processEvents();
            if (Progress->Cancel())
                break;
        }
        const THistoryRec* R = Rec(I);
        if (!R || !MayChangeEntry(R))
            continue;
        // The entry's own user, not the current one, must be assigned to the target project.
        // Otherwise a beep sounds and the entry stays where it is, while the others go on.
        if (!DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from userprojects where project_nr = ? and user_nr = ? and storniert is null"),
                                   {project_nr, R->User_Nr})) {
            QApplication::beep();
            continue;
        }
        // R points into the node that is deleted a few lines below, so the key is copied first.
        const QString Key = R->History_Nr;
        if (DataExecSQL(QStringLiteral("update history set project_nr = ?, LastChange = ? where history_nr = ? "), true, nullptr,
                        nullptr, {project_nr, engine::DateParam(NowUTC()), Key})) {
            DeleteNodeAndEmptyParents(this, I);
            Moved << Key;
        }
    }
    setUpdatesEnabled(true);
    // With ten or more selected entries one full read replaces the single refreshes; with nine, up
    // to nine calls of AddHistoryEntry put the moved ones back. The count is that of the
    // selection, not of the entries actually moved.
    if (n > 9)
        Read(QString());
    else
        for (const QString& K : Moved)
            AddHistoryEntry(K, true, false);
    NoEvents = false;
    Progress.reset();
    if (!Moved.isEmpty())
        SetSelectedHistory_Nr(Moved.last());
    viewport()->update();
    return true;
}

bool TdzKLTreeHistory::MoveSelectedNodesToAnotherDate(TDateTime itemdate)
{
    // Zero stands for "no date" and is refused before anything is changed.
    if (itemdate == 0)
        return false;
    HistoryWait W;
    NoEvents = true;
    const std::vector<QPersistentModelIndex> Nodes = SelectedEntries();
    const int n = int(Nodes.size());
    std::unique_ptr<IDZProgress> Progress;
    if (n > 10)
        Progress = StartProgressExBase(QStringLiteral("Fortschritt"), piGears, {}, {}, n, 400, false,
                                       QApplication::activeWindow());
    int i = 0;
    for (const QPersistentModelIndex& I : Nodes) {
        ++i;
        if (Progress) {
            Progress->SetText(QStringLiteral("Verschiebe Historieneintrag") + Format(QStringLiteral(" %d / %d ..."), i, n));
            Progress->SetPosition(i);
            QCoreApplication::processEvents();
            if (Progress->Cancel())
                break;
        }
        const THistoryRec* R = Rec(I);
        if (!R || !MayChangeEntry(R))
            continue;
        DataExecSQL(QStringLiteral("update history set itemdate = ?, LastChange = ? where history_nr = ? "), true, nullptr,
                    nullptr, {engine::DateParam(itemdate), engine::DateParam(NowUTC()), R->History_Nr});
    }
    NoEvents = false;
    Progress.reset();
    // The loop changes only the table and leaves the nodes alone, so the records stay in place
    // while it runs. The reread then regroups the entries under their new days.
    Read(QString());
    return true;
}

int TdzKLTreeHistory::AddEntriesFromTimestamps(const std::vector<const TTimestampRec*>& Stamps)
{
    int Made = 0;
    HistoryWait W;
    for (const TTimestampRec* T : Stamps) {
        // Only real time stamps with a comment become entries, as the comment is the entry's text.
        // Group nodes, null pointers and blank comments are skipped and not counted.
        if (!T || T->nodetype != nttsTimestamp || T->nodecomment.trimmed().isEmpty())
            continue;
        // The values must keep the order of the column list. The entry belongs to the stamp's user
        // and starts at its FromTime, while the current user is recorded as creator; times_nr
        // keeps the link to the stamp.
        if (DataExecSQL(QStringLiteral("insert into history (history_nr, itemdate, date_created, creator_nr, lastchange, user_nr, "
                                       "project_nr, text, times_nr, system) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                        true, nullptr, nullptr,
                        {NewGUIDString(), engine::DateParam(T->FromTime), engine::DateParam(Date()), CurrentUserNr,
                         engine::DateParam(NowUTC()), T->user_nr.Text(), T->project_nr.Text(), T->nodecomment, T->times_nr.Text()}))
            ++Made;
    }
    return Made;
}

int TdzKLTreeHistory::AddEntriesFromTasks(const std::vector<THistoryDropTask>& Tasks)
{
    int Made = 0;
    HistoryWait W;
    for (const THistoryDropTask& T : Tasks) {
        if (T.subject.trimmed().isEmpty())
            continue;
        if (DataExecSQL(QStringLiteral("insert into history (history_nr, itemdate, date_created, creator_nr, lastchange, user_nr, "
                                       "project_nr, text, todo_nr, system) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                        true, nullptr, nullptr,
                        {NewGUIDString(), engine::DateParam(T.donedate > 0 ? T.donedate : T.date_created),
                         engine::DateParam(Date()), CurrentUserNr, engine::DateParam(NowUTC()), T.user_nr, T.project_nr,
                         T.subject, T.todo_nr}))
            ++Made;
    }
    return Made;
}

// ------------------------------------------------------------ drag and drop

void TdzKLTreeHistory::startDrag(Qt::DropActions)
{
    // In REST mode AcceptsDrop refuses every source, so no drag is started either. The drag object
    // takes over the MIME data. The key list travels with it, but DropFrom works with the source
    // tree's selection.
    if (RESTMode || SelectedItemsCount() == 0)
        return;
    auto* Drag = new QDrag(this);
    auto* Mime = new QMimeData;
    Mime->setData(QLatin1String(HistoryMime), SelectedListHistory_Nr().toUtf8());
    Drag->setMimeData(Mime);
    Drag->exec(Qt::MoveAction);
}

bool TdzKLTreeHistory::AcceptsDrop(QObject* Source, const QModelIndex& Target) const
{
    if (RESTMode || !Source)
        return false;
    // Entries can be dropped on a day, which changes their date, or on a project, but not on
    // another entry. This moves existing entries, so the right to create new ones is asked only
    // for the other sources.
    if (qobject_cast<TdzKLTreeHistory*>(Source)) {
        const THistoryRec* R = Rec(Target);
        return R && (R->nodetype == nthDate || R->nodetype == nthProjekt);
    }
    if (!HistoryRight(HistoryRightNew))
        return false;
    if (qobject_cast<TdzKLTreeTimestamps*>(Source))
        return true;
    std::vector<THistoryDropTask> Tasks;
    return HistoryTaskDragSourceHook && HistoryTaskDragSourceHook(Source, Tasks);
}

void TdzKLTreeHistory::dragEnterEvent(QDragEnterEvent* Event)
{
    // Qt sends no move events to a widget that ignored the enter event. Every source inside the
    // application is therefore let in, even over an unsuitable node, and dragMoveEvent decides for
    // each position. Drags from other programs have no source object and are refused.
    if (AcceptsDrop(Event->source(), indexAt(Event->position().toPoint())) || Event->source())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeHistory::dragMoveEvent(QDragMoveEvent* Event)
{
    if (AcceptsDrop(Event->source(), indexAt(Event->position().toPoint())))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

// The base class is not called, because its own drop handling would work on the model's rows,
// while here the tree follows the database.
void TdzKLTreeHistory::dropEvent(QDropEvent* Event)
{
    const QModelIndex Target = indexAt(Event->position().toPoint());
    if (!DropFrom(Event->source(), Target)) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

bool TdzKLTreeHistory::DropFrom(QObject* Source, const QModelIndex& Target)
{
    if (!AcceptsDrop(Source, Target))
        return false;
    const QString Remembered = SelectedHistory_Nr();
    if (auto* From = qobject_cast<TdzKLTreeHistory*>(Source)) {
        const THistoryRec* R = Rec(Target);
        // Day and project are copied because the move can rebuild this very tree and R would then
        // point to a removed node. Only the node type is still read from R, before the move
        // starts.
        const TDateTime Day = R->itemdate;
        const QString Project = R->Project_Nr;
        // The source's selection is what moves (the same tree or another history tree).
        if (R->nodetype == nthDate)
            From->MoveSelectedNodesToAnotherDate(Day);
        else
            From->MoveSelectedNodesToAnotherProject(Project);
        // The move has refreshed the source tree only, so a different target tree has to be read
        // as well.
        if (From != this)
            Read(QString());
        SetSelectedHistory_Nr(Remembered);
        return true;
    }
    if (auto* Stamps = qobject_cast<TdzKLTreeTimestamps*>(Source)) {
        std::vector<const TTimestampRec*> L;
        Stamps->ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* T = Stamps->Rec(I);
            if (T && T->nodetype == nttsTimestamp && Stamps->selectionModel()->isSelected(I))
                L.push_back(T);
        });
        AddEntriesFromTimestamps(L);
    } else {
        std::vector<THistoryDropTask> Tasks;
        // AcceptsDrop has already called the hook but threw its list away, so the tasks are
        // collected again here.
        if (!HistoryTaskDragSourceHook || !HistoryTaskDragSourceHook(Source, Tasks))
            return false;
        AddEntriesFromTasks(Tasks);
    }
    // Reads with the key that was focused before the drop, so the user's place in the list is kept
    // and the focus does not jump to the new entries.
    Read(Remembered);
    if (FocusedNode().isValid()) {
        scrollTo(FocusedNode());
        selectionModel()->select(FocusedNode(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    setFocus();
    return true;
}

// ------------------------------------------------------------ menus

void TdzKLTreeHistory::CreatePopupmenu() { TdzKLCustomTree::CreatePopupmenu(); }

void TdzKLTreeHistory::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    auto Click = [this](QAction* A) { PopupmenuItemClick(A); };
    auto Item = [&](const QString& Caption, int Command, int Image, bool Visible, bool Default = false) {
        // Rights, options and read-only state decide whether an item is visible; CheckEnabled
        // decides whether it can be used for the focused node.
        return AddTreeMenuItem(FPopupMenu, nullptr, Caption, Click, Command, Image, CheckEnabled(Command, QString()),
                               Visible, Default, 0, false);
    };
    if (!FPopupMenu->actions().isEmpty() && !FPopupMenu->actions().last()->isSeparator())
        AddTreeMenuSeparator(FPopupMenu, nullptr);
    Item(QStringLiteral("&Bearbeiten"), pmchEdit, 2, HistoryRight(HistoryRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly, true);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Item(QStringLiteral("&Neuer Eintrag"), pmchNew, 0, HistoryRight(HistoryRightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    Item(QStringLiteral("&Löschen"), pmchDelete, 1, HistoryRight(HistoryRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Item(QStringLiteral("&Drucken"), pmchPrint, 3, HistoryRight(RightPrint) && !HasOption(klOpActionDisabledPrint));
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    miShowTime = Item(QStringLiteral("&Uhrzeit anzeigen"), pmchShowTime, -1, true);
    miShowTime->setCheckable(true);
    miShowTime->setChecked(Configuration && Configuration->HistoryShowTime);
}

void TdzKLTreeHistory::PopupmenuItemClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

void TdzKLTreeHistory::ToolbuttonClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

void TdzKLTreeHistory::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    auto Button = [this](const QString& Caption, int Command, int Image, const QString& Hint, bool Visible) {
        // The ampersand marks a shortcut letter in menus; on a button it is taken out, so "Liste
        // &drucken" reads "Liste drucken".
        auto* A = new QAction(QString(Caption).remove(QLatin1Char('&')), FToolbar);
        SetTreeTag(A, Command);
        A->setToolTip(Hint);
        A->setVisible(Visible);
        if (Image >= 0 && frmKLIcons && frmKLIcons->ilButtons)
            A->setIcon(frmKLIcons->ilButtons->Icon(Image));
        connect(A, &QAction::triggered, this, [this, A] { ToolbuttonClick(A); });
        FToolbar->addAction(A);
        return A;
    };
    Button(QStringLiteral("Neu"), pmchNew, 0, QStringLiteral("Neuen Historieneintrag anlegen"),
           HistoryRight(HistoryRightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    Button(QStringLiteral("Löschen"), pmchDelete, 1, QStringLiteral("Eintrag löschen"),
           HistoryRight(HistoryRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    Button(QStringLiteral("Bearbeiten"), pmchEdit, 2, QStringLiteral("Eintrag bearbeiten"),
           HistoryRight(RightEditOnly) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    Button(QStringLiteral("Liste &drucken"), pmchPrint, 3, QStringLiteral("Tätigkeitshistorie drucken"),
           HistoryRight(RightPrintOnly) && !HasOption(klOpActionDisabledPrint));
    QAction* Sep = FToolbar->addSeparator();
    SetTreeTag(Sep, 1000);
    QAction* Date = Button(QStringLiteral("Datumsfilter"), pmchFilterDateOpenPopupmenu, 16,
                           QStringLiteral("Filter auf Datumsbereich"), true);
    // The menu is created once and used again when the toolbar is rebuilt. Its items are made each
    // time it opens, so the check mark follows the current filter.
    if (!FFilterDateMenu) {
        FFilterDateMenu = new QMenu(this);
        FFilterDateMenu->setObjectName(QStringLiteral("FilterDateMenu"));
        connect(FFilterDateMenu, &QMenu::aboutToShow, this, [this] { BuildFilterDateMenu(FFilterDateMenu); });
    }
    Date->setMenu(FFilterDateMenu);
    // With this mode only the arrow opens the menu by itself. A click on the button triggers the
    // action, and ExecutePopupmenuCommand then opens the same menu.
    if (auto* B = qobject_cast<QToolButton*>(FToolbar->widgetForAction(Date)))
        B->setPopupMode(QToolButton::MenuButtonPopup);
    // A separator in front of everything is not shown.
    const QList<QAction*> All = FToolbar->actions();
    // Only the first visible action matters: if it is the separator, because rights or options
    // hide all buttons before it, it is hidden, and the loop ends either way.
    for (QAction* A : All) {
        if (!A->isVisible())
            continue;
        if (A->isSeparator())
            A->setVisible(false);
        break;
    }
    DisplayStatus();
}

void TdzKLTreeHistory::BuildFilterDateMenu(QMenu* Menu)
{
    Menu->clear();
    // A toolbar with icons only shows no caption, so the menu starts with a disabled title line
    // instead.
    if (FToolbar && FToolbar->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        QAction* T = Menu->addAction(QStringLiteral("Datumsfilter"));
        T->setEnabled(false);
        Menu->addSeparator();
    }
    auto* Group = new QActionGroup(Menu);
    auto Radio = [&](const char* Caption, int Command) {
        QAction* A = Menu->addAction(QString::fromUtf8(Caption));
        A->setCheckable(true);
        // The reverse of the calculation in ExecutePopupmenuCommand. For a user-defined range no
        // command matches, so no item is checked.
        A->setChecked(int(FFilterDate) == Command - pmchFilterDateAll);
        A->setActionGroup(Group);
        SetTreeTag(A, Command);
        connect(A, &QAction::triggered, this, [this, Command] { ExecutePopupmenuCommand(Command, QString()); });
    };
    Radio("Alle anzeigen", pmchFilterDateAll);
    Menu->addSeparator();
    Radio("Heute", pmchFilterDateToday);
    Radio("Gestern", pmchFilterDateYesterday);
    Radio("Diese Woche", pmchFilterDateThisWeek);
    Radio("Letzte Woche", pmchFilterDateLastWeek);
    Radio("Dieser Monat", pmchFilterDateThisMonth);
    Radio("Letzter Monat", pmchFilterDateLastMonth);
    Menu->addSeparator();
    Radio("Dieses Jahr", pmchFilterDateThisYear);
    Radio("Letztes Jahr", pmchFilterDateLastYear);
}

// ------------------------------------------------------------ engine display

void FillHistoryTree(TdzKLTreeHistory* vtv, const THistoryTreeNodes& Nodes)
{
    if (!vtv)
        return;
    vtv->NoEvents = true;
    vtv->ClearNodes();
    std::vector<QPersistentModelIndex> Made;
    Made.reserve(Nodes.size());
    for (const THistoryTreeNode& N : Nodes) {
        // Parent is a position in the same list and must refer to an earlier element, as Made
        // holds only the nodes created so far. Parents -1, 0, 1, 1 give a day, its project and two
        // entries; a negative or later position puts the node at the top level.
        const bool HasParent = N.Parent >= 0 && size_t(N.Parent) < Made.size();
        Made.emplace_back(vtv->Model()->AddNode(HasParent ? QModelIndex(Made[size_t(N.Parent)]) : QModelIndex(), N.Rec, false));
    }
    vtv->NoEvents = false;
    vtv->expandAll();
    vtv->DisplayStatus();
    vtv->viewport()->update();
}

} // namespace kl
