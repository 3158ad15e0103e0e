/*
 * Shows clients, projects, sub-projects and assigned users as one tree and runs the menu, tool
 * bar, mouse and drag commands on them. Read has BuildSQL make the statement, walks its rows and
 * lets AddRow turn them into nodes, with a TGroupState carrying the current client, main project
 * and project from row to row. The records stored in the nodes then feed the text, colour, sort
 * and paint methods as well as CheckEnabled and the commands. Moving, copying and cancelling
 * sub-projects go through replaceable hooks, after which a move or copy reads the tree again.
 * Record pointers stay usable only until the next Read, because it clears the nodes.
 */
#include "trees/dzKLTreeProjects.h"

#include "trees/dzKLTreeClients.h"    // LikeContains
#include "trees/dzKLTreeTimestamps.h" // drops of time stamps

#include "base/KLMenuItemExtended.h"
#include "base/dzDateTime.h"    // NowUTC
#include "base/dzDb.h"          // AddWhereCondition
#include "base/dzNumbers.h"     // IsGUID, NumberedGUID
#include "base/dzWindowFuncs.h" // ScaleColorBrightness
#include "controls/FormKLIcons.h"
#include "controls/KLFuncsWindows.h" // DrawCornerMark
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"        // CancelClient
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h" // GetProjectStateText
#include "core/KLFuncsREST.h"    // RESTUserStatusClient
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"   // FormatMinutes, FormatUserName
#include "core/KLSysConfiguration.h"
#include "timing/KLClasses.h"    // GlobalProjectList

#include "ado/DB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>

#include <cmath>

namespace kl {

// The hooks are variables, so another routine can take their place, and CanDrop and DeleteByNrInDB
// test them for null. These defaults look up GlobalProjectList when they are called, not when they
// are set; without a list the result is false.
TProjectMoveFunc ProjectMoveHook = [](const QString& Project_nr, const QString& Parent_project_nr,
                                      const QString& Client_nr) {
    return GlobalProjectList && GlobalProjectList->MoveProject(Project_nr, Parent_project_nr, Client_nr);
};
TProjectCopyFunc ProjectCopyHook = [](const QString& Project_nr, const QString& Parent_project_nr,
                                      const QString& Client_nr, const QString& NewName) {
    // The result is the key of the new project, which DoDrop passes to Read so that the copy ends
    // up focused. An empty string means that nothing was copied.
    return GlobalProjectList ? GlobalProjectList->CopyProject(Project_nr, Parent_project_nr, Client_nr, NewName)
                             : QString();
};
TProjectDeleteSubFunc ProjectDeleteSubProjectsHook = [](const QString& Parent_project_nr, const QString& User_nr) {
    return GlobalProjectList && GlobalProjectList->DeleteByHauptprojektNr(Parent_project_nr, User_nr);
};
// Tells whether the current user has a running project; CheckEnabled asks it for the stop command.
// With RESTMode set, each call fetches the user's status from the server, so it does not belong in
// a loop or a paint routine.
std::function<bool()> ProjectRunningForUserHook = [] {
    if (RESTMode) {
        // The web server's status of the user names the running project.
        auto& Status = RESTUserStatusClient();
        // The status object is held by reference and outlives the call, so it is emptied first: a
        // failed request then cannot leave the previous answer to be read as the present one.
        Status.clear();
        return Status.get(CurrentUserNr).errorcode == 0 && !Status.klobject->fields.activeproject_nr.trimmed().isEmpty();
    }
    return GlobalProjectList && GlobalProjectList->ActiveProject() != nullptr;
};

namespace {

// Keys passed to HasRight through ProjectsRight. A constant may hold several keys separated by
// semicolons, and it goes to HasRight as that one string.
const char* const RightSeeAllProjects = "{A7668ECE-1613-4022-9A9C-0018AC108697}";
const char* const RightNewProject = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const RightNewProjectCmd =
    "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA};{49D76834-FEAC-4C90-96CB-2367EE07DAEA};{1C2713CF-49D7-47DD-9640-107BC475D322}";
const char* const RightEditProject = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA};{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const RightEditProjectOnly = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const RightDeleteProject = "{33F1480F-C719-4B2E-B0BA-D236B5F18099}";
const char* const RightPrintProjects = "{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}";
const char* const RightProjectItem = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
const char* const RightNachtrag = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightInvoice = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
const char* const ProjectsRightEditClient = "{A894C07D-2741-4709-9FBE-A256DFC8F11E};{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
const char* const RightEditUser = "{8E71043A-90D4-441F-861F-88914BFCF9DC};{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const ProjectsRightDeleteClient = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";
const char* const RightDeleteUser = "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}";

// Format name under which mouseMoveEvent stores the dragged project's key. The drop code here
// decides by the source widget and does not read this data.
const char* const ProjectMime = "application/x-kelvo-project";

bool ProjectsRight(const char* R) { return HasRight(QString::fromLatin1(R)); }

// Colour numbers here are written with blue in the high byte and red in the low byte, the reverse
// of the usual web notation. 0x64C7FC gives red 0xFC, green 0xC7 and blue 0x64, an orange tone and
// not a light blue.
QColor ProjectsBGR(quint32 V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }

// Keys are compared without regard to case throughout, since the same GUID may arrive in upper or
// lower case from different sources.
bool ProjectsSameKey(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The colour as the platform lightens it by half (the luminance raised by
// half of what is left up to white), then scaled in its HSV value.
QColor AdjustedColor(quint32 Bgr, double Factor)
{
    // Example for 0x64C7FC: the channels 252, 199 and 100 give a lightness of 176, and 176 + (255
    // - 176) / 2 makes 215. Hue and saturation stay, so the tone remains recognisable while black
    // text on it stays readable.
    QColor C = ProjectsBGR(Bgr).toHsl();
    const int L = C.lightness();
    C.setHsl(C.hslHue(), C.hslSaturation(), L + (255 - L) / 2);
    C = C.toRgb();
    // A factor of 1.0 returns early and spares the round trip through HSV with its rounding. Other
    // factors scale only the value, so 0.8 darkens the lightened colour by a fifth; the bound
    // keeps a factor above 1 within 255.
    if (Factor == 1.0)
        return C;
    QColor H = C.toHsv();
    H.setHsv(H.hsvHue(), H.hsvSaturation(), qBound(0, int(H.value() * Factor), 255));
    return H.toRgb();
}

// A vertical gradient from C to C × 0.8, relative to the cell it fills.
QBrush CellGradient(const QColor& C)
{
    QLinearGradient G(0, 0, 0, 1);
    // With ObjectBoundingMode the coordinates run from 0 to 1 across the filled rectangle. One
    // brush therefore fits cells of every height, and no cell position has to be known here.
    G.setCoordinateMode(QGradient::ObjectBoundingMode);
    G.setColorAt(0, C);
    QColor D = C.toHsv();
    D.setHsv(D.hsvHue(), D.hsvSaturation(), int(D.value() * 0.8));
    G.setColorAt(1, D.toRgb());
    return QBrush(G);
}

// Zero stands for a state without a colour of its own. NodeBackground tests for it and then falls
// back to the base class, so black cannot be used as a state colour.
quint32 StateColour(TProjectState S)
{
    switch (S) {
    case psPaused: return 0x64C7FC;
    case psCancled: return 0x0000FF;
    case psFinished: return 0x41CE9D;
    case psAccounted: return 0xC19C3E;
    default: return 0;
    }
}

// Paints the project-type images, the progress bars and the comment marks.
class TProjectsDelegate : public QStyledItemDelegate {
public:
    explicit TProjectsDelegate(TdzKLTreeProjects* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

protected:
    // Takes the alignment from the tree's column definitions, so AddColumn is the one place to
    // change it. The image goes into column 0 alone; a negative index from NodeImage or a missing
    // image list leaves the cell without a decoration, and the text then starts further left.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.column() >= 0 && Index.column() < int(FTree->Columns().size()))
            Option->displayAlignment = FTree->Columns()[size_t(Index.column())].Alignment;
        if (Index.column() != 0)
            return;
        const int Image = FTree->NodeImage(Index);
        if (Image >= 0 && frmKLIcons && frmKLIcons->ilProjectTree) {
            Option->icon = frmKLIcons->ilProjectTree->Icon(Image);
            Option->features |= QStyleOptionViewItem::HasDecoration;
            Option->decorationSize = QSize(16, 16);
        }
    }

    // The normal cell is painted first and the extras go on top of it. The record is looked up on
    // every paint, so nothing is cached that a new Read could leave behind.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const TProjectRec* R = FTree->Rec(Index);
        QStyledItemDelegate::paint(Painter, Option, Index);
        if (!R || (R->Nodetype != ntProjekt && R->Nodetype != ntTeilprojekt && R->Nodetype != ntClient))
            return;
        if (Index.column() == 0 && !R->nodecomment.isEmpty())
            DrawCornerMark(Painter, Option.rect);
        // The bar covers the text the base class has just drawn, which is why the percentage is
        // drawn again at the end. Without progress the cell keeps its ordinary look, including the
        // selection colour.
        if (Index.column() == 7 && R->Nodetype != ntClient && R->progress > 0) {
            Painter->save();
            const QRect Cell = Option.rect.adjusted(1, 1, -1, -1);
            Painter->fillRect(Cell, Qt::white);
            Painter->setPen(ProjectsBGR(0x606060));
            Painter->drawRect(Cell.adjusted(0, 0, -1, -1));
            QRect Bar = Cell.adjusted(1, 1, -1, -1);
            // Right minus left is one less than the width in pixels. In a bar area 76 pixels wide
            // the difference is 75: a progress of 50 gives trunc(37.5) = 37 and so 38 filled
            // pixels, and 100 reaches the last pixel exactly.
            Bar.setRight(Bar.left() + int(std::trunc(double(Bar.right() - Bar.left()) / 100.0 * R->progress)));
            Painter->fillRect(Bar, CellGradient(AdjustedColor(0x41CE9D, 0.8)));
            Painter->setPen(Option.palette.color(QPalette::Text));
            Painter->drawText(Cell, Qt::AlignCenter, FTree->NodeText(Index, 7).toString());
            Painter->restore();
        }
    }

private:
    TdzKLTreeProjects* FTree;
};

} // namespace

// The delegate is a child of the tree and goes with it. Both the view and its viewport accept
// drops, as the mouse is over the viewport during a drag. Single selection keeps the focused node
// and the selected row in step for the commands, which work on the focused node.
TdzKLTreeProjects::TdzKLTreeProjects(QWidget* Parent)
    : TdzKLCustomTree(Parent)
{
    FDelegate = new TProjectsDelegate(this);
    setItemDelegate(FDelegate);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    CreateHeader();
}

// Saves the column layout while the header still exists. In a destructor the call reaches this
// class's own WriteUserparams, so an override in a derived class does not take part.
TdzKLTreeProjects::~TdzKLTreeProjects()
{
    WriteUserparams(QString());
}

// ------------------------------------------------------------ properties

void TdzKLTreeProjects::SetMasterClient_Nr(const QString& Value)
{
    // Setting the same value again does nothing, not even a refresh. With FRereadOnMasterChanged
    // off, the new value takes effect only at the next Read, which lets a caller change several
    // filters and read once. The other two master setters follow the same pattern.
    if (Value == fMasterClient_Nr)
        return;
    fMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedProject_Nr());
}

void TdzKLTreeProjects::SetMasterParentProject_Nr(const QString& Value)
{
    if (Value == fMasterParentProject_Nr)
        return;
    fMasterParentProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedProject_Nr());
}

void TdzKLTreeProjects::SetUser_Nr(const QString& Value)
{
    if (Value == fUser_Nr)
        return;
    fUser_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedProject_Nr());
}

void TdzKLTreeProjects::SetColumnsAvailable(TdzKLTreeProjectsColumns Value)
{
    if (Value == fColumnsAvailable)
        return;
    // The header is rebuilt from scratch with all columns, and those not available are merely
    // hidden. The column numbers therefore stay the same whatever is shown.
    fColumnsAvailable = Value;
    CreateHeader();
}

// The record sits in the item of column 0, so an index of any column is first moved there. The
// result is null for an invalid index or for a node holding another type. It points into the node,
// so it must not be kept across a removal or a Read.
TProjectRec* TdzKLTreeProjects::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TProjectRec>(&I->Data) : nullptr;
}

// Works because AddRow and Read store each node's index in its record right after adding it. A
// null record gives an invalid index, so the result of a failed search can be passed straight in.
QModelIndex TdzKLTreeProjects::NodeOf(const TProjectRec* R) const
{
    return R ? QModelIndex(R->node) : QModelIndex();
}

// Counts nodes of every type, with clients, users and the footer among them. For projects alone
// use FTotalProjectCount or SelectedProjectsCount.
int TdzKLTreeProjects::Count() const
{
    int N = 0;
    ForEachNode([&N](const QModelIndex&) { ++N; });
    return N;
}

TProjectRec* TdzKLTreeProjects::SelectedData() const
{
    return Rec(FocusedNode());
}

QString TdzKLTreeProjects::SelectedProject_Nr() const
{
    const TProjectRec* R = Rec(FocusedNode());
    return R ? R->project_nr : QString();
}

// Accepts null, so callers can pass the result of Rec without testing it first. Every access to
// project fields of a node that may be a client, a user or the footer should stand behind this
// test.
static bool IsProjectNode(const TProjectRec* R)
{
    return R && (R->Nodetype == ntProjekt || R->Nodetype == ntTeilprojekt);
}

// Sets or clears the focus under NoEvents and then reports by hand, so that the status and the
// listeners see the finished state. The report also goes out when the node was already focused or
// was not found, which Read relies on to refresh listeners after the nodes have been replaced.
void TdzKLTreeProjects::SelectNode(const QModelIndex& N, bool Clear)
{
    NoEvents = true;
    if (Clear) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
    } else if (N.isValid() && N != FocusedNode()) {
        SetFocusedNode(N);
    }
    NoEvents = false;
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TdzKLTreeProjects::SetSelectedProject_Nr(const QString& Value)
{
    // An empty key clears the selection. A key that is not in the tree is different: NodeOf gives
    // an invalid index, the Clear flag is false and the focus stays where it was.
    SelectNode(Value.isEmpty() ? QModelIndex() : NodeOf(FindByNr(Value)), Value.isEmpty());
}

QString TdzKLTreeProjects::SelectedListProject_Nr() const
{
    // Clients, users and the footer are left out even when their rows are selected. Two selected
    // projects A and B give "A;B", no project gives an empty string.
    QStringList Keys;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TProjectRec* R = Rec(I); IsProjectNode(R))
            Keys << R->project_nr;
    return Keys.join(QLatin1Char(';'));
}

// Filled only while a user node is focused. This is the key of the person; SelectedUserProject_Nr
// gives the key of that person's assignment to the project, and the remove command needs the
// latter.
QString TdzKLTreeProjects::SelectedUser_Nr() const
{
    const TProjectRec* R = Rec(FocusedNode());
    return R && R->Nodetype == ntUser ? R->user_nr : QString();
}

QString TdzKLTreeProjects::SelectedUserProject_Nr() const
{
    const TProjectRec* R = Rec(FocusedNode());
    return R && R->Nodetype == ntUser ? R->userproject_nr : QString();
}

void TdzKLTreeProjects::SetSelectedUserProject_Nr(const QString& Value)
{
    SelectNode(Value.isEmpty() ? QModelIndex() : NodeOf(FindByUserProjectNr(Value)), Value.isEmpty());
}

int TdzKLTreeProjects::SelectedProjectsCount() const
{
    int N = 0;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        N += IsProjectNode(Rec(I)) ? 1 : 0;
    return N;
}

// Walks the whole tree, because ForEachNode has no early end; the test on Found keeps the first
// match. It finds only projects that passed the filters of the last Read, so null does not mean
// that the project does not exist.
TProjectRec* TdzKLTreeProjects::FindByNr(const QString& project_nr) const
{
    TProjectRec* Found = nullptr;
    ForEachNode([&](const QModelIndex& I) {
        TProjectRec* R = Rec(I);
        if (!Found && IsProjectNode(R) && ProjectsSameKey(R->project_nr, project_nr))
            Found = R;
    });
    return Found;
}

// Looks for an assignment and not for a person: a user assigned to three projects has three nodes,
// each with its own userproject_nr. Such nodes exist only when the tree was read with
// klpoShowUsers.
TProjectRec* TdzKLTreeProjects::FindByUserProjectNr(const QString& userproject_nr) const
{
    TProjectRec* Found = nullptr;
    ForEachNode([&](const QModelIndex& I) {
        TProjectRec* R = Rec(I);
        if (!Found && R && R->Nodetype == ntUser && ProjectsSameKey(R->userproject_nr, userproject_nr))
            Found = R;
    });
    return Found;
}

// ------------------------------------------------------------ header

void TdzKLTreeProjects::CreateHeader()
{
    // CreatingHeader is held while columns are added and hidden, and DisplayStatus follows once it
    // is off again.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(true);
    struct TCol {
        const char* Caption;
        int Member, Width, Min, Max;
        Qt::Alignment Align;
    };
    const Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter, C = Qt::AlignCenter, R = Qt::AlignRight | Qt::AlignVCenter;
    // The position in this table is the logical column number that NodeText, NodeLess,
    // NodeBackground and the delegate use as a plain number: 3 is the state, 7 the progress, 9 and
    // 10 the times. A new column belongs at the end, or all those places have to change with it,
    // as does the loop's bound.
    const TCol Cols[] = {
        {"Projektname", klpcProjectname, 250, 200, 500, L}, {"Beschreibung", klpcDescription, 140, 0, 0, L},
        {"Projektnr.", klpcProjectnumber, 100, 40, 100, L}, {"Status", klpcState, 100, 40, 100, L},
        {"Verantwortlich", klpcInCharge, 120, 0, 0, L},     {"Start", klpcStartDate, 80, 0, 0, L},
        {"Ende", klpcEndDate, 80, 0, 0, L},                 {"Fortschritt", klpcProgress, 80, 0, 0, C},
        {"Pauschale", klpcFlatrate, 80, 0, 0, R},           {"Zeit benötigt", klpcMinutesNeeded, 80, 0, 0, R},
        {"Zeit geschätzt", klpcMinutesEstimated, 80, 0, 0, R},
    };
    int First = -1;
    for (int i = 0; i < 11; ++i) {
        TdzKLTreeColumn Col{QString::fromUtf8(Cols[i].Caption), Cols[i].Width, Cols[i].Min, Cols[i].Max, true};
        Col.Alignment = Cols[i].Align;
        Col.HeaderCheckBox = i == 0;
        AddColumn(Col);
        const bool Visible = fColumnsAvailable & ProjectsBit(Cols[i].Member);
        // Hidden columns are added as well, because leaving one out would shift the numbers of
        // those behind it. The first visible column is remembered as the sort column; if none is
        // visible, column 0 takes that role.
        Header()->SetColumnVisible(i, Visible);
        if (Visible && First < 0)
            First = i;
    }
    Header()->SetSortDirection(0);
    Header()->SetSortColumn(First < 0 ? 0 : First);
    CreatingHeader = false;
    DisplayStatus();
}

// ------------------------------------------------------------ reading

void TdzKLTreeProjects::BuildSQL(const QString& guid_nr, QString& SQL, QVariantList& Params) const
{
    // The statement is put together in two stages: the fixed text with the state and text
    // conditions, whose values are appended in reading order, then the optional conditions, whose
    // values go in front. Conditions and values must be changed together, as the placeholders are
    // matched by position alone.
    Params.clear();
    const bool Users = HasOptionExt(klpoShowUsers);
    const bool UserRestricted = IsGUID(fUser_Nr);
    // fpsArchived lists the archived projects of every state.
    const int State = FilterStatus == fpsArchived ? 0 : int(FilterStatus);
    QString Text;
    // The main project is searched along with the project itself, so the sub-projects of a match
    // are listed too. Names match on a part of the text, with ! as the escape character
    // LikeContains has to agree with, whereas project numbers must match in full.
    if (!FilterText.isEmpty())
        Text = QStringLiteral("  and (p.projectname like ? escape '!' or pp.projectname like ? escape '!' "
                              "or p.projectnumber = ? or pp.projectnumber = ?) ");
    if (Users) {
        SQL = QStringLiteral(
            "SELECT p.*,pp.projectname as mainprojectname, pt.icon, c.clientname, c.info as clientcomment, p.user_nr as "
            "incharge_nr,  c.clientid, u.firstname, u.lastname,u.user_nr as assigneduser_nr,up.userproject_nr, "
            "up.minutesneeded as minutesneededuser,  uic.firstname as firstname_incharge, uic.lastname as "
            "lastname_incharge  FROM clients c,projects p, projects pp, projecttypes pt, users u, userprojects up, users "
            "uic  WHERE p.parent_project_nr = pp.project_nr   and c.client_nr = p.client_nr   and up.user_nr = u.user_nr "
            "  and p.user_nr = uic.user_nr   and up.project_nr = p.project_nr   and p.projecttype_nr = "
            "pt.projecttype_nr   and (? = 0 or p.state = ?)   and up.storniert is null and u.storniert is null ");
        SQL += Text;
        // AddRow compares a row only with the one before it, so the rows of a client, and within
        // it those of a main project, must lie together. The keys behind the names see to that:
        // two clients of the same name would otherwise be mixed row by row.
        SQL += QStringLiteral("ORDER BY ") + SQLNameOrder("c.clientname") + QStringLiteral(", c.client_nr, ")
               + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder,")
               + SQLNameOrder("u.firstname") + u',' + SQLNameOrder("u.lastname");
    } else {
        SQL = QStringLiteral(
            "SELECT p.*,pp.projectname as mainprojectname, pt.icon, c.clientname, c.info as clientcomment, c.clientid,   "
            "p.user_nr as incharge_nr, uic.firstname as firstname_incharge, uic.lastname as lastname_incharge  FROM "
            "clients c,projects p, projects pp, projecttypes pt, users uic ");
        // The table is only named here. Its join condition is added further down under the same
        // flag; without that condition every project would appear once for each assignment in the
        // table.
        if (UserRestricted)
            SQL += QStringLiteral(",userprojects up");
        SQL += QStringLiteral(" WHERE p.parent_project_nr = pp.project_nr   and p.user_nr = uic.user_nr   and "
                              "c.client_nr = p.client_nr   and p.projecttype_nr = pt.projecttype_nr   and (? = 0 or "
                              "p.state = ?) ");
        SQL += Text;
        SQL += QStringLiteral("ORDER BY ") + SQLNameOrder("c.clientname") + QStringLiteral(", c.client_nr, ")
               + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder");
    }
    // FilterStatus counts from 1 for the first state, while the database counts from 0. A filter
    // value of 3 binds 3 and 2, so only rows with state 2 match; 0 binds 0 and -1, and the first
    // half of the condition lets every state through.
    Params << State << State - 1;
    if (!Text.isEmpty()) {
        const QString Like = LikeContains(FilterText);
        Params << Like << Like << FilterText << FilterText;
    }
    if (!GetSQLSortOrder().isEmpty())
        SQL = ReplaceOrderBy(SQL, GetSQLSortOrder());
    // AddWhereCondition puts each new condition in front of the others, so
    // its values go in front of theirs.
    auto Add = [&SQL, &Params](const QString& Condition, const QVariantList& Values = {}) {
        // Example with master client K, single project P and no state filter: the list starts as
        // 0, -1, becomes K, K, 0, -1 and ends as P, K, K, 0, -1. That is the order in which the
        // placeholders stand in the finished statement.
        SQL = AddWhereCondition(SQL, Condition);
        Params = Values + Params;
    };
    // The second half also brings in sub-projects whose main project belongs to the client
    // although they carry another client themselves.
    if (IsGUID(fMasterClient_Nr))
        Add(QStringLiteral("p.client_nr = ? or pp.client_nr = ? "), {fMasterClient_Nr, fMasterClient_Nr});
    // A main project is its own parent, so this condition lists it together with its sub-projects.
    // IsMasterMainProjectFocused exists for that one extra row.
    if (IsGUID(fMasterParentProject_Nr))
        Add(QStringLiteral("p.parent_project_nr = ? "), {fMasterParentProject_Nr});
    // In the users mode "up" is the users' join: the tree then shows that
    // user's node only.
    if (UserRestricted)
        Add(QStringLiteral("p.project_nr  = up.project_nr and up.user_nr = ? and up.storniert is null "), {fUser_Nr});
    else if (!ProjectsRight(RightSeeAllProjects) && !CurrentUserNr.isEmpty())
        Add(QStringLiteral("p.project_nr in (select project_nr from userprojects where user_nr = ? and storniert is null) "),
            {CurrentUserNr});
    // There are three cases: archived projects only, none of them, or both kinds together when
    // klpoShowArchivedProjects is set, where no condition is added. In the second case the main
    // project is tested too, so a sub-project disappears with its archived main project.
    if (HasOptionExt(klpoShowArchivedProjectsOnly) || FilterStatus == fpsArchived)
        Add(QStringLiteral("p.archived is not null "));
    else if (!HasOptionExt(klpoShowArchivedProjects))
        Add(QStringLiteral("p.archived is null and pp.archived is null "));
    // Cancelled rows stay in the table with a time stamp in storniert. The normal list leaves them
    // out, and with them the sub-projects of a cancelled main project.
    if (HasOptionExt(klpoShowStornierteProjectsOnly))
        Add(QStringLiteral("p.storniert is not null "));
    else
        Add(QStringLiteral("p.storniert is null and pp.storniert is null "));
    // FilterSQL brings no values of its own, so it must be complete without placeholders; a
    // further ? would shift the values of all conditions behind it.
    if (!FilterSQL.isEmpty())
        Add(FilterSQL);
    if (!guid_nr.isEmpty())
        Add(QStringLiteral("p.project_nr = ? "), {guid_nr});
}

namespace {

// The fields of a projects row, looked up once per read.
struct TProjectFields {
    TField *project_nr, *parent_project_nr, *client_nr, *projectname, *mainprojectname, *projectnumber, *teamproject,
        *icon, *comment, *state, *accountmode, *startdate, *enddate, *progress, *minutesneeded, *minutesestimated,
        *timeaccount, *priceperbillingunit, *flatrateprice, *incharge_nr, *firstname_incharge, *lastname_incharge,
        *clientname, *clientcomment, *projecttype_nr;
    TField *assigneduser_nr = nullptr, *userproject_nr = nullptr, *minutesneededuser = nullptr, *firstname = nullptr,
           *lastname = nullptr;
    // The pointers belong to the dataset and move with its current row, so one lookup serves the
    // whole loop. They must not be used once the dataset is gone.
    explicit TProjectFields(TDataSet* Q)
    {
        auto F = [Q](const char* N) { return Q->FieldByName(QLatin1String(N)); };
        project_nr = F("project_nr");
        parent_project_nr = F("parent_project_nr");
        client_nr = F("client_nr");
        projectname = F("projectname");
        mainprojectname = F("mainprojectname");
        projectnumber = F("projectnumber");
        teamproject = F("teamproject");
        icon = F("icon");
        comment = F("comment");
        state = F("state");
        accountmode = F("accountmode");
        startdate = F("startdate");
        enddate = F("enddate");
        progress = F("progress");
        minutesneeded = F("minutesneeded");
        minutesestimated = F("minutesestimated");
        timeaccount = F("timeaccount");
        priceperbillingunit = F("priceperbillingunit");
        flatrateprice = F("flatrateprice");
        incharge_nr = F("incharge_nr");
        firstname_incharge = F("firstname_incharge");
        lastname_incharge = F("lastname_incharge");
        clientname = F("clientname");
        clientcomment = F("clientcomment");
        projecttype_nr = F("projecttype_nr");
        // Only the statement of the users mode has these columns. Otherwise the five pointers stay
        // null, and AddRow touches them only when klpoShowUsers is set, so that option must not
        // change between BuildSQL and the last row.
        if (Q->FindField(QStringLiteral("assigneduser_nr"))) {
            assigneduser_nr = F("assigneduser_nr");
            userproject_nr = F("userproject_nr");
            minutesneededuser = F("minutesneededuser");
            firstname = F("firstname");
            lastname = F("lastname");
        }
    }
};

// Set by Read for the length of its loop and reset before the dataset is released. AddRow
// dereferences it without a test and can therefore be called only from within that loop. Being
// thread-local, it is not shared between threads that read at the same time.
thread_local std::unique_ptr<TProjectFields> CurrentFields;

} // namespace

// Turns one row into nodes. A row whose project differs from the one before adds the project,
// preceded by a client node where the client changes. In the users mode the following rows of the
// same project add one user each. S holds persistent indexes, which stay correct while nodes are
// added.
void TdzKLTreeProjects::AddRow(TDataSet*, TGroupState& S)
{
    const TProjectFields& F = *CurrentFields;
    const bool Users = HasOptionExt(klpoShowUsers);
    const QString Project_nr = F.project_nr->AsString();
    const QString Parent_nr = F.parent_project_nr->AsString();
    if (!ProjectsSameKey(Project_nr, S.CurrentProject_Nr)) {
        // A main project carries its own key as parent_project_nr. Its row drops the previous
        // ParentRoot at once, so that the new node is placed under the client and not under the
        // main project read before.
        const bool IsMain = ProjectsSameKey(Project_nr, Parent_nr);
        if (IsMain) {
            S.ParentRoot = QPersistentModelIndex();
            ++FTotalParentProjectCount;
        }
        const QString Client_nr = F.client_nr->AsString();
        // With a master client set, all rows belong to one context, so no client node is made and
        // main projects stand at the top level.
        if (!fMasterClient_Nr.isEmpty()) {
            S.NodeClient = QPersistentModelIndex();
        } else if (Client_nr.isEmpty() || ProjectsSameKey(Client_nr, NumberedGUID(1))) {
            // Projects without a client stand at the top level, not under
            // the client read before them.
            S.NodeClient = QPersistentModelIndex();
            // The parent is dropped only when the group without a client begins. Dropping it on
            // every row would tear the sub-projects of such a main project away from it.
            if (!ProjectsSameKey(Client_nr, S.CurrentClient_Nr))
                S.ParentRoot = QPersistentModelIndex();
            S.CurrentClient_Nr = Client_nr;
        } else if (!ProjectsSameKey(Client_nr, S.CurrentClient_Nr)) {
            TProjectRec C;
            C.Nodetype = ntClient;
            C.client_nr = Client_nr;
            C.clientname = F.clientname->AsString();
            C.nodecomment = F.clientcomment->AsString();
            C.nodeimageindex = 105;
            C.nodecolor = 0x800000;
            C.nodefontstyle = TFontStyles(1) << int(fsBold);
            const QModelIndex N = FModel->AddNode(QModelIndex(), std::move(C), HasOption(klOpCheckboxSupport));
            // The record is moved into the model before its index is known, so the index is
            // written into the stored copy afterwards. NodeOf and CanDrop depend on this step; it
            // is needed after every AddNode.
            Rec(N)->node = N;
            ++FTotalClientCount;
            S.NodeClient = N;
            S.CurrentClient_Nr = Client_nr;
            // A main project of the client read before is no parent here.
            S.ParentRoot = QPersistentModelIndex();
        }
        // A sub-project whose main project is not listed stands under its
        // client, not under the main project read before it.
        if (!IsMain && S.ParentRoot.isValid() && !ProjectsSameKey(Rec(S.ParentRoot)->project_nr, Parent_nr))
            S.ParentRoot = QPersistentModelIndex();
        const QModelIndex Under = S.ParentRoot.isValid() ? QModelIndex(S.ParentRoot) : QModelIndex(S.NodeClient);
        TProjectRec R;
        R.projectname = F.projectname->AsString();
        // A sub-project standing without its main project shows both names, for example "House »
        // Roof" for the sub-project "Roof" of "House". This happens when a filter has removed the
        // main project.
        if (!IsMain && !S.ParentRoot.isValid())
            R.projectname = F.mainprojectname->AsString() + QStringLiteral(" » ") + R.projectname;
        R.client_nr = Client_nr;
        R.project_nr = Project_nr;
        R.parent_project_nr = Parent_nr;
        if (!F.projectnumber->IsNull())
            R.projectnumber = F.projectnumber->AsString();
        if (F.teamproject->AsInteger() != 0)
            R.projectname += QStringLiteral(" (") + QStringLiteral("Team") + QStringLiteral(")");
        R.nodeimageindex = F.icon->AsInteger();
        R.noParent = !S.ParentRoot.isValid();
        R.Nodetype = ntProjekt;
        R.nodecomment = F.comment->AsString();
        R.description = R.nodecomment;
        R.nodefontstyle = 0;
        // The bound keeps a number outside 0 to 5 in the database from becoming an enum value that
        // the state methods do not know: 9 becomes 5 and -1 becomes 0.
        R.state = TProjectState(qBound(0, F.state->AsInteger(), 5));
        R.accountmode = TKLAccountMode(F.accountmode->AsInteger());
        R.StartDate = F.startdate->AsDateTime();
        R.EndDate = F.enddate->AsDateTime();
        R.progress = F.progress->AsInteger();
        // In the users mode the project starts at zero and gains its minutes from the user rows
        // below. Starting with the stored total would count the same time twice.
        R.minutesneeded = Users ? 0 : F.minutesneeded->AsInteger();
        R.minutesestimated = F.minutesestimated->AsInteger();
        R.Timeaccount = F.timeaccount->AsInteger() != 0;
        R.PricePerBillingUnit = F.priceperbillingunit->AsCurrency();
        R.FlatratePrice = F.flatrateprice->AsCurrency();
        R.incharge_nr = F.incharge_nr->AsString();
        R.username_incharge = FormatUserName(F.firstname_incharge->AsString(), F.lastname_incharge->AsString(), 0);
        // A main project's node carries its own minutes plus those of its listed sub-projects: an
        // estimate of 60 with a sub-project of 30 shows 90. OwnMinutesNeeded and
        // OwnMinutesEstimated take the children off again, so a change to this sum has to be made
        // there too.
        if (S.ParentRoot.isValid()) {
            TProjectRec* P = Rec(S.ParentRoot);
            if (!Users)
                P->minutesneeded += R.minutesneeded;
            P->minutesestimated += R.minutesestimated;
        }
        const QModelIndex N = FModel->AddNode(Under, std::move(R), HasOption(klOpCheckboxSupport));
        Rec(N)->node = N;
        S.NodeProject = N;
        // From here on the following sub-project rows find their parent. A main project has to
        // come before its sub-projects in the result; one read earlier than its main project is
        // placed beside it.
        if (IsMain)
            S.ParentRoot = N;
        fslGuidlist << Project_nr;
        S.CurrentProject_Nr = Project_nr;
        ++FTotalProjectCount;
    }
    // Runs for the first row of a project as well as for its further rows, since each row of the
    // users mode carries one assignment.
    if (Users && S.NodeProject.isValid()) {
        TProjectRec* P = Rec(S.NodeProject);
        const int Minutes = F.minutesneededuser->AsInteger();
        // Only projects with a time account show their users as nodes. The minutes below are added
        // in either case, so the project's total does not depend on whether users are shown.
        if (P->Timeaccount) {
            TProjectRec U;
            U.Nodetype = ntUser;
            U.user_nr = F.assigneduser_nr->AsString();
            U.userproject_nr = F.userproject_nr->AsString();
            U.minutesneededuser = Minutes;
            U.client_nr = P->client_nr;
            U.project_nr = P->project_nr;
            U.parent_project_nr = P->parent_project_nr;
            U.username = FormatUserName(F.firstname->AsString(), F.lastname->AsString(), 0);
            // The person in charge is recognised among the assigned users and gets another image,
            // bold type and a hint text. A person in charge who is not assigned to the project
            // gets no node of their own.
            if (ProjectsSameKey(P->incharge_nr, U.user_nr)) {
                U.nodeimageindex = 112;
                U.nodefontstyle = TFontStyles(1) << int(fsBold);
                U.nodecomment = QStringLiteral("Verantwortlicher");
            } else {
                U.nodeimageindex = 111;
            }
            const QModelIndex N = FModel->AddNode(S.NodeProject, std::move(U), HasOption(klOpCheckboxSupport));
            Rec(N)->node = N;
            // The project's record is looked up again after a child has been added, so the sum
            // below does not rely on the old pointer surviving the insertion.
            P = Rec(S.NodeProject);
        }
        P->minutesneeded += Minutes;
        // A main project is its own parent node: its users count once.
        if (S.ParentRoot.isValid() && S.ParentRoot != S.NodeProject)
            Rec(S.ParentRoot)->minutesneeded += Minutes;
    }
}

// Reads everything again and puts focus and expansion back. Project_nr names the project to focus
// afterwards; empty keeps the current one. The result tells whether the query could be opened, so
// it is also true after a cancelled read, which fReadingAborted reports, and for an empty list.
bool TdzKLTreeProjects::Read(const QString& Project_nr)
{
    fReadingAborted = false;
    if (OnBeforeRead)
        OnBeforeRead(this);
    // Taken before the nodes are cleared, because the focus is lost with them. The expansion state
    // is saved ahead of ClearNodes for the same reason.
    const QString Key = Project_nr.isEmpty() ? SelectedProject_Nr() : Project_nr;
    fslGuidlist.clear();
    // Without a master client, a master project or permission to show all data, the tree is
    // emptied and no query runs. NoEvents keeps the clearing from being reported as a change of
    // selection.
    if (!IsGUID(fMasterClient_Nr) && !IsGUID(fMasterParentProject_Nr) && !FDisplayDataWithoutMaster) {
        NoEvents = true;
        ClearNodes();
        NoEvents = false;
        return false;
    }
    QStringList Expanded;
    SaveExpansionState(Expanded);
    setUpdatesEnabled(false);
    BeginWait();
    // Ends the wait state and turns painting on again on every way out, also when a handler or the
    // query throws. It runs last, so the tree is painted once in its final state.
    struct Release {
        TdzKLTreeProjects* T;
        ~Release() { EndWait(); T->setUpdatesEnabled(true); }
    } Guard{this};
    NoEvents = true;
    ClearNodes();
    NoEvents = false;
    FTotalProjectCount = FTotalClientCount = FTotalParentProjectCount = 0;
    QString SQL;
    QVariantList Params;
    BuildSQL(QString(), SQL, Params);
    // The statement and its values are kept together after the read; CheckEnabled allows printing
    // only when SQL_data is filled.
    SQL_data = SQL;
    SQL_params = Params;
    bool Abort = false;
    if (OnReadProgress)
        OnReadProgress(this, 0, 0, Abort, rpStart);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params);
    int Counter = 0;
    TGroupState S;
    NoEvents = true;
    if (Q && Q->Active()) {
        CurrentFields = std::make_unique<TProjectFields>(Q.get());
        const bool TypeFilter = IsGUID(FilterProjectType_Nr);
        for (; !Q->Eof(); Q->Next()) {
            // The user and the progress handler can both stop the loop. The rows read up to then
            // stay in the tree, the footer sums up just those, and the focus is still restored.
            if (ReadCancelled(Counter))
                Abort = true;
            ++Counter;
            if (OnReadProgress)
                OnReadProgress(this, Counter, Q->RecordCount(), Abort, rpProgress);
            if (Abort)
                break;
            // Project type and team are tested here and not in the statement, so Counter and the
            // progress include rows that never become nodes. If a main project is skipped, its
            // sub-projects appear directly under the client with both names.
            if (TypeFilter && !ProjectsSameKey(CurrentFields->projecttype_nr->AsString(), FilterProjectType_Nr))
                continue;
            const bool Team = CurrentFields->teamproject->AsInteger() != 0;
            if ((FilterTeam == klftNoTeam && Team) || (FilterTeam == klftTeamOnly && !Team))
                continue;
            AddRow(Q.get(), S);
        }
        // The field pointers are given up before the dataset they point into is released a few
        // lines below.
        CurrentFields.reset();
    }
    NoEvents = false;
    const bool Opened = Q != nullptr;
    Q.reset();
    // An empty list gets no total row. The footer is added last at the top level, has no check box
    // and is filled from the finished nodes; a repaint is not needed, since painting is still
    // switched off.
    if (FModel->rowCount() > 0 && HasOptionExt(klpoShowFooter)) {
        TProjectRec Footer;
        Footer.Nodetype = ntProjectTotal;
        Footer.nodeimageindex = -1;
        const QModelIndex N = FModel->AddNode(QModelIndex(), std::move(Footer), false);
        Rec(N)->node = N;
        RecalcFooterTotal(false);
    }
    if (OnReadProgress)
        OnReadProgress(this, Counter, Counter, Abort, rpFinished);
    fReadingAborted = Abort;
    // The focus is set before the expansion is restored, and the row is scrolled into view only
    // after that, when its final position is known. If the project is no longer listed, nothing is
    // focused.
    SetSelectedProject_Nr(Key);
    RestoreExpansionState(Expanded);
    // The count covers top-level nodes including the footer, so a single client with a footer
    // makes 2 and is opened. With a text filter everything is opened, as matches would otherwise
    // stay hidden in closed branches.
    if (FModel->rowCount() < 3 || !FilterText.isEmpty())
        expandAll();
    if (FocusedNode().isValid()) {
        selectionModel()->select(FocusedNode(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(FocusedNode(), QAbstractItemView::EnsureVisible);
    }
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return Opened;
}

QModelIndex TdzKLTreeProjects::AddProjectEntry(const QString& project_nr, bool ReSort, bool ClearSel)
{
    // A full read places the node as the grouping of all rows says; the
    // single refresh reads again and keeps the view's state.
    Read(ClearSel ? QString() : project_nr);
    // Sorting follows the read because Read leaves the nodes in the order of the statement. The
    // returned index is invalid when the filters exclude the project, for example one just saved
    // with another state.
    if (ReSort)
        Sort();
    if (ClearSel)
        SetSelectedProject_Nr(QString());
    return NodeOf(FindByNr(project_nr));
}

// Writes the keys of expanded projects and clients into one list; a project record also carries a
// client key, so its project key is taken first. The focused project is added even when it is
// closed and is therefore open after the next read.
void TdzKLTreeProjects::SaveExpansionState(QStringList& sl) const
{
    const QModelIndex Focused = FocusedNode();
    ForEachNode([&](const QModelIndex& I) {
        const TProjectRec* R = Rec(I);
        if (!R)
            return;
        const QString K = !R->project_nr.isEmpty() ? R->project_nr : R->client_nr;
        if (isExpanded(I) && !K.isEmpty() && R->Nodetype != ntUser)
            sl << K;
        else if (I == Focused && IsProjectNode(R) && !R->project_nr.isEmpty())
            sl << R->project_nr;
    });
}

void TdzKLTreeProjects::RestoreExpansionState(const QStringList& sl)
{
    if (sl.isEmpty())
        return;
    ForEachNode([&](const QModelIndex& I) {
        const TProjectRec* R = Rec(I);
        if (!R || R->Nodetype == ntUser)
            return;
        const QString K = !R->project_nr.isEmpty() ? R->project_nr : R->client_nr;
        // Nodes are matched by key, as the old indexes are gone by now. A node whose key is not in
        // the list is left untouched, so new projects start closed.
        if (!K.isEmpty() && sl.contains(K, Qt::CaseInsensitive))
            expand(I);
    });
}

// Takes off what AddRow added for sub-projects. A main project showing 90 minutes with one
// sub-project of 30 gives 60. Only direct project children are subtracted; user nodes are skipped,
// since their minutes are part of the project's own time.
int TdzKLTreeProjects::OwnMinutesNeeded(const QModelIndex& Index) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return 0;
    int M = R->minutesneeded;
    const QModelIndex N = Index.siblingAtColumn(0);
    for (int i = 0; i < FModel->rowCount(N); ++i)
        if (const TProjectRec* C = Rec(FModel->index(i, 0, N)); IsProjectNode(C))
            M -= C->minutesneeded;
    return M;
}

int TdzKLTreeProjects::OwnMinutesEstimated(const QModelIndex& Index) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return 0;
    int M = R->minutesestimated;
    const QModelIndex N = Index.siblingAtColumn(0);
    for (int i = 0; i < FModel->rowCount(N); ++i)
        if (const TProjectRec* C = Rec(FModel->index(i, 0, N)); IsProjectNode(C))
            M -= C->minutesestimated;
    return M;
}

// Sums the own minutes of projects with a time account. A main project showing 90 and its
// sub-project with 30 add 60 + 30 = 90 and not 120. Without a footer node the result is dropped.
void TdzKLTreeProjects::RecalcFooterTotal(bool refreshtree)
{
    TProjectRec* Footer = nullptr;
    int Needed = 0, Estimated = 0;
    // Each project counts its own minutes once, also where its main
    // project's node carries them again.
    ForEachNode([&](const QModelIndex& I) {
        TProjectRec* R = Rec(I);
        if (R && R->Nodetype == ntProjectTotal)
            Footer = R;
        else if (IsProjectNode(R) && R->Timeaccount) {
            Needed += OwnMinutesNeeded(I);
            Estimated += OwnMinutesEstimated(I);
        }
    });
    if (!Footer)
        return;
    Footer->minutesneeded = Needed;
    Footer->minutesestimated = Estimated;
    if (refreshtree)
        viewport()->update();
}

// ------------------------------------------------------------ display

QString TdzKLTreeProjects::NodeKey(const QModelIndex& Index) const
{
    const TProjectRec* R = Rec(Index);
    return IsProjectNode(R) ? R->project_nr : QString();
}

// Keeps the total row from getting the focus by a mouse click, since no command applies to it.
bool TdzKLTreeProjects::NodeFocusable(const QModelIndex& Index) const
{
    const TProjectRec* R = Rec(Index);
    return R && R->Nodetype != ntProjectTotal;
}

// Column is the logical number fixed in CreateHeader, not the position on screen. Client, user and
// footer nodes are dealt with first; what follows the first switch can rely on a project record.
QVariant TdzKLTreeProjects::NodeText(const QModelIndex& Index, int Column) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return {};
    switch (R->Nodetype) {
    case ntClient:
        return Column == 0 ? R->clientname : QString();
    case ntUser:
        if (Column == 0)
            return R->username;
        if (Column == 9 && R->minutesneededuser > 0)
            return FormatMinutes(R->minutesneededuser);
        return QString();
    case ntProjectTotal: {
        if (Column == 9 || Column == 10) {
            const int M = Column == 9 ? R->minutesneeded : R->minutesestimated;
            return M != 0 ? FormatMinutes(M) : QStringLiteral(" ");
        }
        // The label goes into whichever column stands leftmost, so the visual order is walked and
        // turned into logical numbers. If a time column is leftmost, its sum has already been
        // returned and the label is left out.
        int First = -1;
        for (int i = 0; i < Header()->count() && First < 0; ++i) {
            const int L = Header()->logicalIndex(i);
            if (Header()->ColumnVisible(L))
                First = L;
        }
        return Column == First ? QStringLiteral("Gesamtsumme:") : QString();
    }
    default:
        break;
    }
    switch (Column) {
    case 0: return R->projectname;
    case 1: return R->description;
    case 2: return R->projectnumber;
    case 3: {
        const QString S = GetProjectStateText(R->state, true);
        return S.isEmpty() ? QStringLiteral(" ") : S;
    }
    case 4: return R->username_incharge;
    case 5:
    case 6: {
        // For a main project that is in the global list, both dates are handed to CalcStartEndDate
        // and one of them is picked afterwards. Sorting uses the dates of the record instead. A
        // date of 0 means not set and shows as empty.
        TDateTime Start = R->StartDate, End = R->EndDate;
        if (GlobalProjectList && ProjectsSameKey(R->project_nr, R->parent_project_nr))
            if (const TProject* P = GlobalProjectList->FindByNr(R->project_nr))
                P->CalcStartEndDate(Start, End);
        const TDateTime D = Column == 5 ? Start : End;
        return D > 0 ? DateToStr(D) : QString();
    }
    // Only %1 is replaced and the last percent sign stays, so 40 gives "40%". Zero shows nothing,
    // in line with the delegate, which draws no bar then.
    case 7: return R->progress > 0 ? QStringLiteral("%1%").arg(R->progress) : QString();
    case 8: return R->FlatratePrice.ToDouble() > 0 ? Format(QStringLiteral("%.2m"), R->FlatratePrice.ToDouble()) : QString();
    case 9: return R->minutesneeded > 0 ? FormatMinutes(R->minutesneeded) : QString();
    case 10: return R->minutesestimated > 0 ? FormatMinutes(R->minutesestimated) : QString();
    default: return QString();
    }
}

QVariant TdzKLTreeProjects::NodeHint(const QModelIndex& Index, int) const
{
    const TProjectRec* R = Rec(Index);
    return R ? QVariant(R->nodecomment) : QVariant();
}

int TdzKLTreeProjects::NodeImage(const QModelIndex& Index) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return -1;
    if (R->Nodetype == ntClient)
        return R->nodeimageindex;
    // Small image numbers of projects count as no image. The user images 111 and 112 pass this
    // test; a client's image is returned above without it.
    return R->nodeimageindex > 10 ? R->nodeimageindex : -1;
}

QVariant TdzKLTreeProjects::NodeForeground(const QModelIndex& Index, int Column) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return {};
    const QColor Grey = ProjectsBGR(0x808080), Silver = ProjectsBGR(0xC0C0C0);
    switch (R->Nodetype) {
    case ntProjectTotal: return Grey;
    case ntUser: return Column == 9 ? QVariant(Grey) : QVariant();
    case ntClient: return ProjectsBGR(quint32(R->nodecolor));
    default: break;
    }
    // An inactive project is silver, but the darker grey is used on a selected row, where silver
    // would be hard to read. This test comes first, so it wins over the grey for projects without
    // accounting.
    if (R->state == psInactive)
        return selectionModel()->isRowSelected(Index.row(), Index.parent()) ? Grey : Silver;
    if (R->accountmode == klamNone)
        return Grey;
    return {};
}

QVariant TdzKLTreeProjects::NodeFont(const QModelIndex& Index, int Column) const
{
    const TProjectRec* R = Rec(Index);
    if (!R)
        return {};
    // The flag set in AddRow marks clients and the person in charge. For the latter the time in
    // column 9 stays in normal type, so that the times of all users look alike.
    const bool Bold = R->Nodetype == ntProjectTotal
        || ((R->nodefontstyle & (TFontStyles(1) << int(fsBold))) && !(R->Nodetype == ntUser && Column == 9));
    if (!Bold)
        return {};
    QFont F = font();
    F.setBold(true);
    return F;
}

QVariant TdzKLTreeProjects::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TProjectRec* R = Rec(Index);
    if (IsProjectNode(R)) {
        if (Column == 3 && StateColour(R->state))
            return CellGradient(AdjustedColor(StateColour(R->state), 1.0));
        // Marks a project that has used more time than estimated, for example 130 of 120 minutes.
        // Without an estimate there is nothing to exceed. On a main project both numbers include
        // the sub-projects.
        if (Column == 9 && R->minutesestimated > 0 && R->minutesneeded > R->minutesestimated)
            return CellGradient(AdjustedColor(0x64C7FC, 0.8));
    }
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

bool TdzKLTreeProjects::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TProjectRec* RA = std::any_cast<TProjectRec>(&A->Data);
    const TProjectRec* RB = std::any_cast<TProjectRec>(&B->Data);
    if (!RA || !RB)
        return false;
    // The footer ends the list in either direction: the base sorts
    // descending by swapping the two nodes.
    const bool Descending = Header()->SortDirection() != 0;
    if (RA->Nodetype == ntProjectTotal || RB->Nodetype == ntProjectTotal) {
        if (RA->Nodetype == RB->Nodetype)
            return false;
        // Ascending, a project is less than the footer. Descending, the footer counts as the
        // least, and the swapped comparison turns that into the last place. Two footers compare as
        // equal, which the sort needs for a consistent order.
        return Descending ? RA->Nodetype == ntProjectTotal : RB->Nodetype == ntProjectTotal;
    }
    switch (Column) {
    case 0: {
        // Siblings can be of different types, such as clients beside projects without a client, so
        // each side takes its name from the field its own type uses.
        const QString TA = RA->Nodetype == ntClient ? RA->clientname : RA->Nodetype == ntUser ? RA->username : RA->projectname;
        const QString TB = RB->Nodetype == ntClient ? RB->clientname : RB->Nodetype == ntUser ? RB->username : RB->projectname;
        return CompareNames(TA, TB) < 0;
    }
    case 2: return RA->projectnumber.compare(RB->projectnumber, Qt::CaseInsensitive) < 0;
    case 3: return RA->state < RB->state;
    case 7: return RA->progress < RB->progress;
    case 9: return RA->minutesneeded < RB->minutesneeded;
    case 10: return RA->minutesestimated < RB->minutesestimated;
    // TDateTime holds the time of day as its fraction; floor removes it, so two dates on the same
    // day count as equal. The same is done for the end date.
    case 5: return std::floor(RA->StartDate) < std::floor(RB->StartDate);
    case 6: return std::floor(RA->EndDate) < std::floor(RB->EndDate);
    default: return false;
    }
}

// ------------------------------------------------------------ focus and mouse

void TdzKLTreeProjects::FocusChanged(const QModelIndex& Current)
{
    const TProjectRec* R = Rec(Current);
    if (!R) {
        DisplayStatus();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
        return;
    }
    if (IsProjectNode(R) && !R->project_nr.isEmpty()) {
        DisplayStatus();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    } else if (R->Nodetype == ntClient) {
        // The client's key is kept when the focus later moves on to a project or a user. It
        // therefore means the client focused last and not the client of the focused node, which
        // the enabling of the client commands builds on.
        FSelectedClient_Nr = R->client_nr;
        DisplayStatus();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    } else {
        // User nodes and the footer refresh the tool bar but do not raise OnSelectionChanged, so
        // listeners keep showing the project they had.
        DisplayStatus();
    }
}

void TdzKLTreeProjects::mousePressEvent(QMouseEvent* Event)
{
    const QModelIndex At = indexAt(Event->pos());
    // Place and node of the press are kept for mouseMoveEvent, which decides from them whether a
    // drag begins. A click on empty space clears the selection, so that the commands find no key;
    // a click on the footer changes nothing here.
    FPressPos = Event->pos();
    FPressIndex = At.siblingAtColumn(0);
    TdzKLCustomTree::mousePressEvent(Event);
    if (At.isValid() && NodeFocusable(At))
        SetFocusedNode(At);
    else if (!At.isValid()) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
    }
}

void TdzKLTreeProjects::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // QTreeView is called directly, so the base tree's own double-click handling does not run in
    // addition. The type of the focused node picks the editor, and the empty key makes
    // ExecuteActionEdit take the focused project.
    QTreeView::mouseDoubleClickEvent(Event);
    const TProjectRec* R = SelectedData();
    if (R && R->Nodetype == ntUser)
        ExecuteActionEditUser(QString());
    else if (IsProjectNode(R))
        ExecuteActionEdit(QString());
    else
        ExecuteActionEditClient(QString());
}

void TdzKLTreeProjects::keyReleaseEvent(QKeyEvent* Event)
{
    // The Delete key deletes only what the menu and tool bar would.
    if (Event->key() == Qt::Key_Delete && !Event->isAutoRepeat()) {
        // Goes past the base tree for the same reason as the double click: deletion is handled
        // here and must not be started twice. Events repeated by a key held down do not delete.
        QTreeView::keyReleaseEvent(Event);
        if (CheckEnabled(pmcprDelete, QString()))
            ExecuteActionDelete(QString());
        return;
    }
    TdzKLCustomTree::keyReleaseEvent(Event);
}

// ------------------------------------------------------------ commands
QString TdzKLTreeProjects::CommandKey(const QString& guid_nr) const
{
    if (!guid_nr.isEmpty())
        return guid_nr;
    const TProjectRec* R = SelectedData();
    if (IsProjectNode(R))
        return R->project_nr;
    if (R && R->Nodetype == ntUser)
        return R->userproject_nr;
    if (R && R->Nodetype == ntClient)
        return FSelectedClient_Nr;
    return SelectedProject_Nr();
}

// When the list is bound to one main project, that project is the context and not an entry.
// CheckEnabled uses this to switch off editing and deleting for it, while its sub-projects stay
// available.
bool TdzKLTreeProjects::IsMasterMainProjectFocused() const
{
    return IsGUID(fMasterParentProject_Nr) && IsProjectNode(SelectedData())
        && ProjectsSameKey(SelectedProject_Nr(), fMasterParentProject_Nr);
}

// The single place that decides whether a command can be used now. It combines the right, the
// tree's options, the read-only state and the presence of a key; menu, tool bar and Delete key all
// ask here. A command not listed is enabled as long as the tree itself is.
bool TdzKLTreeProjects::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    const QString Key = CommandKey(guid_nr);
    const TProjectRec* R = SelectedData();
    const bool HasKey = !Key.isEmpty();
    bool E = true;
    switch (pmcmd) {
    case pmcprNew:
        E = ProjectsRight(RightNewProjectCmd) && !HasOption(klOpActionDisabledNew) && !FReadOnly;
        break;
    case pmcprEdit:
        E = ProjectsRight(RightEditProject) && !HasOption(klOpActionDisabledEdit) && HasKey && !FReadOnly
            && !IsMasterMainProjectFocused();
        break;
    case pmcprDelete:
        // A project only (not the assignment or client a focused user or
        // client node stands for), and only with the sub-project routine.
        E = ProjectsRight(RightDeleteProject) && !HasOption(klOpActionDisabledDelete) && HasKey && !FReadOnly
            && !IsMasterMainProjectFocused() && (!guid_nr.isEmpty() || IsProjectNode(R))
            && bool(ProjectDeleteSubProjectsHook);
        break;
    case pmcprPrint:
        // Printing repeats the last statement, so a Read must have run and left at least one node.
        // It is allowed in a read-only tree.
        E = !SQL_data.isEmpty() && FModel->rowCount() > 0 && ProjectsRight(RightPrintProjects);
        break;
    case pmcprNewProjectItem:
    case pmcprNewProjectItemFromCatalog:
        E = ProjectsRight(RightProjectItem) && !FReadOnly;
        break;
    case pmcprStartProject:
        // Time can be recorded only on projects with a time account. A focused client or user does
        // not offer the start command through its key alone.
        E = HasKey && !FReadOnly && R && R->Timeaccount;
        break;
    case pmcprStopProject:
        E = ProjectRunningForUserHook && ProjectRunningForUserHook() && !FReadOnly;
        break;
    case pmcprNachtrag:
        E = ProjectsRight(RightNachtrag) && !FReadOnly && HasKey && R && (R->Timeaccount || R->Nodetype == ntUser);
        break;
    case pmcprInvoiceProject:
        E = ProjectsRight(RightInvoice) && !FReadOnly && HasKey && SysConfiguration.ModuleActiveInvoice;
        break;
    case pmcprEditClient:
        // The client the list is bound to cannot be edited from inside the list. The user commands
        // and the deletion of a client apply the same rule to their own master values.
        E = ProjectsRight(ProjectsRightEditClient) && !HasOption(klOpActionDisabledEdit) && (HasKey || !FSelectedClient_Nr.isEmpty())
            && !FReadOnly && !(IsGUID(fMasterClient_Nr) && ProjectsSameKey(FSelectedClient_Nr, fMasterClient_Nr));
        break;
    case pmcprEditUser:
        E = ProjectsRight(RightEditUser) && !HasOption(klOpActionDisabledEdit) && (HasKey || !SelectedUser_Nr().isEmpty())
            && !FReadOnly && !(IsGUID(fUser_Nr) && ProjectsSameKey(SelectedUser_Nr(), fUser_Nr));
        break;
    case pmcprCollapseAll:
    case pmcprExpandAll:
        E = Count() > 1;
        break;
    case pmcprDeleteClient:
        E = ProjectsRight(ProjectsRightDeleteClient) && !HasOption(klOpActionDisabledDelete) && (HasKey || !FSelectedClient_Nr.isEmpty())
            && !FReadOnly && !(IsGUID(fMasterClient_Nr) && ProjectsSameKey(FSelectedClient_Nr, fMasterClient_Nr));
        break;
    case pmcprDeleteUser:
        E = ProjectsRight(RightDeleteUser) && !HasOption(klOpActionDisabledDelete) && (HasKey || !SelectedUser_Nr().isEmpty())
            && !FReadOnly && !(IsGUID(fUser_Nr) && ProjectsSameKey(SelectedUser_Nr(), fUser_Nr));
        break;
    default:
        break;
    }
    return E && isEnabled();
}

QString TdzKLTreeProjects::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // Key is a copy that can be changed: ExecuteActionNew takes it by reference and clears it, so
    // OnAfterExecuteCommand gets what the action left there. That event also follows when a
    // question was answered with no.
    QString Key = CommandKey(guid_nr);
    switch (pmcmd) {
    case pmcprNew: ExecuteActionNew(Key); break;
    case pmcprEdit: ExecuteActionEdit(Key); break;
    case pmcprDelete: ExecuteActionDelete(Key); break;
    case pmcprPrint: ExecuteActionPrint(Key); break;
    case pmcprNewProjectItem: ExecuteActionNewProjectitem(Key); break;
    // Starting and stopping go out as notifications; the tree does not touch the time stamps
    // itself. Stopping needs no key, because it concerns whatever is running for the user.
    case pmcprStartProject: NotifyItemChanged(klitStartProject, klicsNone, Key, QString()); break;
    case pmcprStopProject: NotifyItemChanged(klitStopProject, klicsNone, QString(), QString()); break;
    case pmcprEditClient: ExecuteActionEditClient(Key); break;
    case pmcprEditUser: ExecuteActionEditUser(Key); break;
    case pmcprCollapseAll: collapseAll(); break;
    case pmcprExpandAll: expandAll(); break;
    case pmcprDeleteClient: {
        const TProjectRec* R = SelectedData();
        // The type is tested before Key is used, since only a focused client node makes it a
        // client key. The node is removed only after the database has accepted the change.
        if (!R || R->Nodetype != ntClient)
            break;
        if (!AskYesNoOwner(window(), QStringLiteral("Wollen Sie den Kunden \"%1\" wirklich löschen?").arg(R->clientname),
                           QStringLiteral("Kunde löschen"), QString(), 3, QStringLiteral("icoDelete")))
            break;
        if (DeleteClientByNrInDB(Key))
            FModel->RemoveNode(FocusedNode());
        break;
    }
    case pmcprDeleteUser: {
        const TProjectRec* R = SelectedData();
        if (!R || R->Nodetype != ntUser)
            break;
        if (!AskYesNoOwner(window(),
                           QStringLiteral("Wollen Sie den Mitarbeiter \"%1\" wirklich aus dem Projekt entfernen?").arg(R->username),
                           QStringLiteral("Mitarbeiter aus Projekt entfernen"), QString(), 3, QStringLiteral("icoDelete")))
            break;
        // For a user node Key is the assignment's key, so only the link to this project is
        // cancelled and the person stays in other projects.
        if (DeleteUserProjectByNrInDB(Key))
            FModel->RemoveNode(FocusedNode());
        break;
    }
    default:
        break;
    }
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return QString();
}

bool TdzKLTreeProjects::ExecuteActionNew(QString& guid_nr)
{
    // The right is tested again, because the method can also be called directly and not only
    // through a command CheckEnabled has cleared. Without a handler the result is false and
    // nothing is created.
    if (!ProjectsRight(RightNewProject) || HasOption(klOpActionDisabledNew))
        return false;
    guid_nr.clear();
    return RunActionHandler(OnActionNewClicked, guid_nr).value_or(false);
}

bool TdzKLTreeProjects::ExecuteActionEdit(const QString& guid_nr)
{
    if (!ProjectsRight(RightEditProject) || HasOption(klOpActionDisabledEdit))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedProject_Nr() : guid_nr;
    return RunActionHandler(OnActionEditClicked, Key).value_or(false);
}

bool TdzKLTreeProjects::ExecuteActionDelete(const QString& guid_nr)
{
    if (!ProjectsRight(RightDeleteProject) || HasOption(klOpActionDisabledDelete))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedProject_Nr() : guid_nr;
    // An empty optional means that no handler took over, and the built-in deletion with its
    // question runs. A handler's result is returned as it is, even false, so the built-in way does
    // not run after it.
    if (const std::optional<bool> Reread = RunActionHandler(OnActionDeleteClicked, Key))
        return *Reread;
    return DeleteByNr(Key, true);
}

bool TdzKLTreeProjects::ExecuteActionPrint(const QString& guid_nr)
{
    // Uses the full CheckEnabled test, unlike the other actions, because printing also needs the
    // statement of an earlier Read.
    if (!CheckEnabled(pmcprPrint, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedProject_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionPrintClicked, Key))
        return *Reread;
    return Print(Key, true);
}

// These actions have no built-in behaviour here and report that nothing was done, although the
// menu and the double click lead to them.
bool TdzKLTreeProjects::ExecuteActionNewProjectitem(QString&) { return false; }
bool TdzKLTreeProjects::ExecuteActionEditClient(const QString&) { return false; }
bool TdzKLTreeProjects::ExecuteActionNewClient(QString&) { return false; }
bool TdzKLTreeProjects::ExecuteActionEditUser(const QString&) { return false; }

bool TdzKLTreeProjects::DeleteSelected(bool ask)
{
    return DeleteByNr(SelectedProject_Nr(), ask);
}

// Works only for a project that is in the tree, as its name is needed for the question. The steps
// run from the database to the node, the footer and the notification, so a refusal by the database
// leaves the display unchanged and listeners are told last.
bool TdzKLTreeProjects::DeleteByNr(const QString& project_nr, bool ask)
{
    const TProjectRec* R = FindByNr(project_nr);
    if (!R)
        return false;
    const QModelIndex N = NodeOf(R);
    // Copied because the record, and the string in it, go away with the node, while the
    // notification still needs the key.
    const QString Key = R->project_nr;
    if (ask && !AskYesNoOwner(window(), QStringLiteral("Wollen Sie das Projekt \"%1\" wirklich löschen?").arg(R->projectname),
                              QStringLiteral("Projekt löschen"), QString(), 3, QStringLiteral("icoDelete")))
        return false;
    if (!DeleteByNrInDB(Key))
        return false;
    FModel->RemoveNode(N);
    RecalcFooterTotal(true);
    NotifyItemChanged(klitProject, klicsDelete, Key, QString());
    return true;
}

// A project is cancelled by a time stamp and not removed from the table. It needs a real GUID and
// the sub-project hook, as sub-projects would otherwise remain under a cancelled main project.
bool TdzKLTreeProjects::DeleteByNrInDB(const QString& guid_nr)
{
    if (!IsGUID(guid_nr) || !ProjectDeleteSubProjectsHook)
        return false;
    // Another user's running stamp on the project or a sub-project would
    // lose its time: such a project stays.
    std::unique_ptr<TDataSet> Running = DataOpenSQL(
        QStringLiteral("select u.firstname, u.lastname from times t, users u, projects p where t.tilltime is null and "
                       "t.storniert is null and t.user_nr = u.user_nr and t.project_nr = p.project_nr and "
                       "(p.project_nr = ? or p.parent_project_nr = ?) and t.user_nr <> ?"),
        {guid_nr, guid_nr, CurrentUserNr});
    // One such stamp is enough, and its owner is named in the message. The current user's own
    // running stamp is left out of the query and does not block the deletion.
    if (Running && !Running->Eof()) {
        ShowInfoMessage(QStringLiteral("Das Projekt kann nicht gelöscht werden, solange %1 darauf einen Zeitstempel "
                                       "laufen hat.")
                            .arg(FormatUserName(Running->FieldByName(QStringLiteral("firstname"))->AsString(),
                                                Running->FieldByName(QStringLiteral("lastname"))->AsString(), 0)),
                        QStringLiteral("Projekt löschen"));
        return false;
    }
    // The dates are written as literals in the notation of the current database, while the key is
    // bound. storniert gets local time and LastChange UTC. The condition on storniert keeps the
    // time of an earlier cancellation from being overwritten.
    if (!DataExecSQL(QStringLiteral("update projects set storniert = ") + DataSQLDateTimeLiteral(CurrentDatabaseType, Now())
                         + QStringLiteral(" , LastChange = ") + DataSQLDateTimeLiteral(CurrentDatabaseType, NowUTC())
                         + QStringLiteral(" where project_nr = ? and storniert is null"),
                     true, nullptr, nullptr, {guid_nr}))
        return false;
    // The sub-projects follow only after the main project has been cancelled, so a failed update
    // leaves them as they are.
    ProjectDeleteSubProjectsHook(guid_nr, CurrentUserNr);
    return true;
}

bool TdzKLTreeProjects::DeleteClientByNrInDB(const QString& client_nr)
{
    return CancelClient(client_nr);
}

bool TdzKLTreeProjects::DeleteUserProjectByNrInDB(const QString& userproject_nr)
{
    // Cancels the assignment in the same way as a project is cancelled; the row in the users table
    // is not touched.
    return DataExecSQL(QStringLiteral("update userprojects set storniert = ") + DataSQLDateTimeLiteral(CurrentDatabaseType, Now())
                           + QStringLiteral(" , LastChange = ") + DataSQLDateTimeLiteral(CurrentDatabaseType, NowUTC())
                           + QStringLiteral(" where userproject_nr = ? and storniert is null"),
                       true, nullptr, nullptr, {userproject_nr});
}

// ------------------------------------------------------------ menu and tool bar

void TdzKLTreeProjects::AddMenuItem(QMenu* Menu, const QString& Caption, int Command, int ImageIndex, bool Visible,
                                    bool Default, bool EnabledAlt)
{
    // The command number is attached to the action and read back by PopupmenuItemClick. Visible
    // and enabled are separate: callers hide what rights or options rule out, while CheckEnabled
    // greys out what does not fit the moment. EnabledAlt lets a caller enable an item by a second
    // test.
    AddTreeMenuItem(Menu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command, ImageIndex,
                    CheckEnabled(Command, QString()) || EnabledAlt, Visible, Default, 0, false);
}

void TdzKLTreeProjects::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    QMenu* M = FPopupMenu;
    // The base class fills the menu first, and a separator is set only if it left something there.
    // The entries below depend on the focused node and are therefore built anew each time the menu
    // opens.
    if (!M->actions().isEmpty())
        AddTreeMenuSeparator(M, nullptr);
    const TProjectRec* R = SelectedData();
    const bool EditHidden = HasOption(klOpActionDisabledEdit) || FReadOnly;
    const bool DeleteHidden = HasOption(klOpActionDisabledDelete) || FReadOnly;
    if (R) {
        // Each node type gets its own edit command under the same caption, marked as the default
        // entry. That matches what a double click on the node runs.
        if (IsProjectNode(R))
            AddMenuItem(M, QStringLiteral("&Bearbeiten"), pmcprEdit, 2, ProjectsRight(RightEditProject) && !EditHidden, true);
        else if (R->Nodetype == ntUser)
            AddMenuItem(M, QStringLiteral("&Bearbeiten"), pmcprEditUser, 2, ProjectsRight(RightEditUser) && !EditHidden, true);
        else if (R->Nodetype == ntClient)
            AddMenuItem(M, QStringLiteral("&Bearbeiten"), pmcprEditClient, 2, ProjectsRight(ProjectsRightEditClient) && !EditHidden, true);
        AddTreeMenuSeparator(M, nullptr);
    }
    AddMenuItem(M, QStringLiteral("Neues Projekt"), pmcprNew, 0,
                ProjectsRight(RightNewProject) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    // Without a focused node the menu ends with the entry for a new project. Everything below may
    // use R without testing it.
    if (!R)
        return;
    if (IsProjectNode(R))
        AddMenuItem(M, QStringLiteral("Projekt löschen"), pmcprDelete, 1, ProjectsRight(RightDeleteProject) && !DeleteHidden);
    else if (R->Nodetype == ntUser)
        AddMenuItem(M, QStringLiteral("Mitarbeiter aus Projekt entfernen"), pmcprDeleteUser, 1,
                    ProjectsRight(RightDeleteUser) && !DeleteHidden);
    else if (R->Nodetype == ntClient)
        AddMenuItem(M, QStringLiteral("Kunde löschen"), pmcprDeleteClient, 1, ProjectsRight(ProjectsRightDeleteClient) && !DeleteHidden);
    if (HasOptionExt(klpoCanStartStopProject) && !HasOption(klOpActionDisabledEdit) && IsProjectNode(R)) {
        AddTreeMenuSeparator(M, nullptr);
        AddMenuItem(M, QStringLiteral("Start"), pmcprStartProject, 14, true);
        AddMenuItem(M, QStringLiteral("Stopp"), pmcprStopProject, 59, true);
    }
    AddTreeMenuSeparator(M, nullptr);
    if (IsProjectNode(R) || R->Nodetype == ntUser)
        AddMenuItem(M, QStringLiteral("Nachtrag"), pmcprNachtrag, 63, ProjectsRight(RightNachtrag) && !FReadOnly, false,
                    CheckEnabled(pmcprNachtrag, SelectedUser_Nr()));
    if (SysConfiguration.ModuleActiveProjectItems && IsProjectNode(R) && !RESTMode) {
        AddTreeMenuSeparator(M, nullptr);
        AddMenuItem(M, QStringLiteral("Neue Projektleistung erfassen"), pmcprNewProjectItem, 38,
                    ProjectsRight(RightProjectItem) && !FReadOnly);
    }
    if (SysConfiguration.ModuleActiveInvoice && SysConfiguration.ModuleActiveClients && !R->client_nr.isEmpty()
        && !RESTMode) {
        AddTreeMenuSeparator(M, nullptr);
        AddMenuItem(M, QStringLiteral("Projekt abrechnen"), pmcprInvoiceProject, 19, ProjectsRight(RightInvoice) && !FReadOnly);
    }
    AddTreeMenuSeparator(M, nullptr);
    AddMenuItem(M, QStringLiteral("Alles zuklappen"), pmcprCollapseAll, 66, true);
    AddMenuItem(M, QStringLiteral("Alles aufklappen"), pmcprExpandAll, 67, true);
    AddTreeMenuSeparator(M, nullptr);
    AddMenuItem(M, QStringLiteral("Liste &drucken"), pmcprPrint, 3,
                !HasOption(klOpActionDisabledPrint) && ProjectsRight(RightPrintProjects));
}

void TdzKLTreeProjects::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

void TdzKLTreeProjects::ToolbuttonClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

void TdzKLTreeProjects::AddToolButton(const QString& Name, const QString& Caption, int Command, int ImageIndex,
                                      const QString& Hint)
{
    // The tool bar owns the action, and the object name is what DisplayStatus later uses to find
    // its visibility rule. A button with a new name and no rule there is always visible.
    auto* A = new QAction(Caption, FToolbar);
    A->setObjectName(Name);
    SetTreeTag(A, Command);
    A->setToolTip(Hint);
    if (ImageIndex >= 0 && frmKLIcons && frmKLIcons->ilButtons)
        A->setIcon(frmKLIcons->ilButtons->Icon(ImageIndex));
    connect(A, &QAction::triggered, this, [this, A] { ToolbuttonClick(A); });
    FToolbar->addAction(A);
}

void TdzKLTreeProjects::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    AddToolButton(QStringLiteral("tbNew"), QStringLiteral("Neu"), pmcprNew, 0, QStringLiteral("Neues Projekt"));
    // Three delete buttons share one caption. DisplayStatus shows the one that suits the focused
    // node, so to the user it looks like a single button with a changing effect.
    AddToolButton(QStringLiteral("tbDeleteUser"), QStringLiteral("Löschen"), pmcprDeleteUser, 1,
                  QStringLiteral("Mitarbeiter aus Projekt entfernen"));
    AddToolButton(QStringLiteral("tbDeleteClient"), QStringLiteral("Löschen"), pmcprDeleteClient, 1,
                  QStringLiteral("Kunde löschen"));
    AddToolButton(QStringLiteral("tbDelete"), QStringLiteral("Löschen"), pmcprDelete, 1, QStringLiteral("Projekt löschen"));
    AddToolButton(QStringLiteral("tbEdit"), QStringLiteral("Bearbeiten"), pmcprEdit, 2, QStringLiteral("Bearbeiten"));
    AddToolButton(QStringLiteral("tbPrint"), QStringLiteral("Drucken"), pmcprPrint, 3, QStringLiteral("Drucken"));
    QAction* Sep = FToolbar->addSeparator();
    Sep->setObjectName(QStringLiteral("sepNachtrag"));
    // The numbers 1000 and 1001 are not commands. They only give the separators a tag that is not
    // negative, because DisplayStatus skips actions without one and would then never hide them.
    SetTreeTag(Sep, 1000);
    AddToolButton(QStringLiteral("tbNachtrag"), QStringLiteral("Nachtrag"), pmcprNachtrag, 63,
                  QStringLiteral("Zeitstempel nachtragen"));
    Sep = FToolbar->addSeparator();
    Sep->setObjectName(QStringLiteral("sepCollapse"));
    SetTreeTag(Sep, 1001);
    AddToolButton(QStringLiteral("tbExpandAll"), QString(), pmcprExpandAll, 67, QStringLiteral("Alles aufklappen"));
    AddToolButton(QStringLiteral("tbCollapseAll"), QString(), pmcprCollapseAll, 66, QStringLiteral("Alles zuklappen"));
    DisplayStatus();
}

// Brings the tool bar in line with the focus, the rights and the options. It is called after every
// change of focus and after each read, and OnDisplaystatus is raised even when there is no tool
// bar.
void TdzKLTreeProjects::DisplayStatus()
{
    if (OnDisplaystatus)
        OnDisplaystatus(this);
    if (!FToolbar)
        return;
    const TProjectRec* R = SelectedData();
    bool Leading = true;
    for (QAction* A : FToolbar->actions()) {
        const int Cmd = TreeTag(A);
        if (Cmd < 0)
            continue;
        const QString N = A->objectName();
        bool Visible = true;
        if (N == QLatin1String("tbNachtrag") || N == QLatin1String("sepNachtrag"))
            Visible = ProjectsRight(RightNachtrag) && !FReadOnly;
        else if (N == QLatin1String("tbNew"))
            Visible = ProjectsRight(RightNewProject) && !HasOption(klOpActionDisabledNew) && !FReadOnly;
        else if (N == QLatin1String("tbEdit"))
            Visible = ProjectsRight(RightEditProjectOnly) && !HasOption(klOpActionDisabledEdit) && !FReadOnly;
        else if (N == QLatin1String("tbDelete"))
            Visible = ProjectsRight(RightDeleteProject) && !HasOption(klOpActionDisabledDelete) && !FReadOnly && IsProjectNode(R);
        else if (N == QLatin1String("tbDeleteClient"))
            Visible = ProjectsRight(ProjectsRightDeleteClient) && !HasOption(klOpActionDisabledDelete) && !FReadOnly && R
                && R->Nodetype == ntClient;
        else if (N == QLatin1String("tbDeleteUser"))
            Visible = ProjectsRight(RightDeleteUser) && !HasOption(klOpActionDisabledDelete) && !FReadOnly && R
                && R->Nodetype == ntUser;
        else if (N == QLatin1String("tbPrint"))
            Visible = ProjectsRight(RightPrintProjects) && !HasOption(klOpActionDisabledPrint);
        if (A->isSeparator()) {
            // A separator is hidden while no visible button stands before it, so the bar does not
            // begin with a line. Leading turns false at the first visible button and stays so.
            A->setVisible(Visible && !Leading);
            continue;
        }
        A->setVisible(Visible);
        A->setEnabled(CheckEnabled(Cmd, QString()));
        if (Visible)
            Leading = false;
    }
}

// ------------------------------------------------------------ drag and drop

const TProjectRec* TdzKLTreeProjects::DraggedProject(QObject* Source) const
{
    // The source widget is asked for its focused project, so this also works between two trees of
    // this kind. The pointer leads into the source tree's node and is lost when that tree is read
    // again.
    const auto* Tree = qobject_cast<const TdzKLTreeProjects*>(Source);
    if (!Tree)
        return nullptr;
    const TProjectRec* R = Tree->SelectedData();
    return IsProjectNode(R) ? R : nullptr;
}

// The one test for dragMoveEvent, dropEvent and DoDrop. With RESTMode set nothing is accepted.
// Time stamps need a project node as target; projects can go to a project, a client or, under a
// condition, to empty space.
bool TdzKLTreeProjects::CanDrop(QObject* Source, const QModelIndex& Target, bool OnItem) const
{
    if (RESTMode || !Source)
        return false;
    const TProjectRec* T = Rec(Target);
    if (qobject_cast<const TdzKLTreeTimestamps*>(Source))
        return OnItem && IsProjectNode(T);
    const TProjectRec* D = DraggedProject(Source);
    if (!D || (!ProjectMoveHook && !ProjectCopyHook))
        return false;
    if (!Target.isValid()) {
        // On empty space the project becomes a main project of its client.
        const auto* Tree = static_cast<const TdzKLTreeProjects*>(Source);
        // DraggedProject has already established that the source is such a tree, so the
        // static_cast holds. The parent is looked up in the source tree, whose record D is.
        const TProjectRec* P = Tree->Rec(QModelIndex(D->node).parent());
        return P && P->Nodetype == ntClient && bool(ProjectMoveHook);
    }
    if (!OnItem || !T)
        return false;
    // Within one tree a project cannot be dropped on itself. User nodes and the footer fall
    // through to the last line and are refused there.
    if (Source == this && ProjectsSameKey(T->project_nr, D->project_nr) && IsProjectNode(T))
        return false;
    return IsProjectNode(T) || T->Nodetype == ntClient;
}

void TdzKLTreeProjects::DoDrop(QObject* Source, const QModelIndex& Target, Qt::KeyboardModifiers Modifiers)
{
    if (!CanDrop(Source, Target, true))
        return;
    if (auto* Stamps = qobject_cast<TdzKLTreeTimestamps*>(Source)) {
        if (const TProjectRec* T = Rec(Target))
            Stamps->MoveSelectedNodesToAnotherProject(T->project_nr, prmNone);
        return;
    }
    const TProjectRec* D = DraggedProject(Source);
    if (!D)
        return;
    // The key is copied because Read replaces the nodes, and D would then point to a record that
    // no longer exists. T is copied as a whole further down for the same reason.
    const QString Dragged = D->project_nr;
    if (!Target.isValid()) {
        if (ProjectMoveHook && ProjectMoveHook(Dragged, QString(), QString()))
            Read(Dragged);
        return;
    }
    const TProjectRec T = *Rec(Target);
    int Choice;
    // Shift moves and Ctrl copies without a question, and Shift wins when both are held. Otherwise
    // the user chooses; the third answer matches neither branch below, so nothing happens.
    if (Modifiers & Qt::ShiftModifier)
        Choice = 0;
    else if (Modifiers & Qt::ControlModifier)
        Choice = 1;
    else
        Choice = ShowTaskChoiceIcon(QStringLiteral("Wollen Sie das gewählte Projekt verschieben oder kopieren?"),
                                    QStringLiteral("Projekt verschieben/kopieren"), QStringLiteral("icoCopy"),
                                    {QStringLiteral("Verschieben"), QStringLiteral("Kopieren"), QStringLiteral("Abbrechen")},
                                    0);
    if (Choice == 0 && ProjectMoveHook) {
        // The new parent is the target's main project. Dropped on sub-project S of M, the project
        // goes under M; dropped on M itself it also goes under M, as M is its own parent. A client
        // node has no parent key, so only the client is handed over.
        if (ProjectMoveHook(Dragged, T.parent_project_nr, T.client_nr))
            Read(Dragged);
    } else if (Choice == 1 && ProjectCopyHook) {
        const QString New = ProjectCopyHook(Dragged, T.project_nr, T.client_nr, QString());
        if (!New.isEmpty())
            Read(New);
    }
}

void TdzKLTreeProjects::dragEnterEvent(QDragEnterEvent* Event)
{
    // Only the kind of source is tested on entering, because the node under the mouse changes on
    // the way. dragMoveEvent then decides for each position.
    if (qobject_cast<TdzKLTreeProjects*>(Event->source()) || qobject_cast<TdzKLTreeTimestamps*>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeProjects::dragMoveEvent(QDragMoveEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    if (CanDrop(Event->source(), At, DropsOnNode(this, At, Pos)))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeProjects::dropEvent(QDropEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    // Tested once more with the position of the drop itself, because DoDrop assumes a hit on the
    // node and passes true for that.
    if (!CanDrop(Event->source(), At, DropsOnNode(this, At, Pos))) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    DoDrop(Event->source(), At, Event->modifiers());
}

void TdzKLTreeProjects::mouseMoveEvent(QMouseEvent* Event)
{
    // A project node dragged with the left button starts a drag of its own
    // kind; the trees that take it read the dragged project from the source.
    if (!RESTMode && (Event->buttons() & Qt::LeftButton) && FPressIndex.isValid()
        && (Event->pos() - FPressPos).manhattanLength() >= QApplication::startDragDistance()
        && IsProjectNode(Rec(FPressIndex))) {
        auto* Drag = new QDrag(this);
        auto* Data = new QMimeData;
        Data->setData(QString::fromLatin1(ProjectMime), Rec(FPressIndex)->project_nr.toUtf8());
        Drag->setMimeData(Data);
        // Cleared before exec, which runs its own event loop until the drop is over. Mouse moves
        // arriving later then find no pressed node and cannot start a second drag from the same
        // press.
        FPressIndex = QPersistentModelIndex();
        Drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        return;
    }
    TdzKLCustomTree::mouseMoveEvent(Event);
}

// ------------------------------------------------------------ user parameters

bool TdzKLTreeProjects::ReadUserparams(const QString&)
{
    // Without a tree key or a store there is nothing to load, and the layout built by CreateHeader
    // stays. The parameter is not used; the layout is filed under fTreeguid.
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeProjects::WriteUserparams(const QString&)
{
    // Also requires IsInitialized, so a tree destroyed before it was set up does not overwrite the
    // stored layout with the default one.
    if (fTreeguid.isEmpty() || !UserParamStore || !IsInitialized)
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

} // namespace kl
