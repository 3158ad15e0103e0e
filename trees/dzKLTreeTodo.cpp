#include "trees/dzKLTreeTodo.h"

#include "trees/dzKLTreeClients.h" // LikeContains
#include "timing/KLClasses.h"      // GlobalProjectList

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/KLFuncsWindows.h" // DrawCornerMark
#include "controls/dzHint.h"
#include "controls/dzLabel.h"        // DrawGradient
#include "controls/dzRichEditFuncs.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

#include <climits>
#include <cmath>

namespace kl {

namespace {

// Without this right BuildSQL limits the list to the current user and ignores FilterUser_Nr.
const char* const TodoRightSeeOthers = "{FF458781-83B3-48EB-9E93-B6057BE6A808}";
// With this right the assignee condition also lets through tasks held by NoneKey.
// FilterTaskPoolOnly has an effect only together with it.
const char* const RightTaskPool = "{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}";

bool TodoRight(const char* G) { return HasRight(QLatin1String(G)); }
// The key that stands for "none" in the link columns: a task held by this user is in the general
// pool, and a task with this category or project has none. Such a key is not empty, so test
// against NoneKey and not only with isEmpty.
QString NoneKey() { return NumberedGUID(1); }
// Takes a colour with red in the low byte, the TColor order: 0xFFA346 gives red 0x46, green 0xA3
// and blue 0xFF. Written as an RGB value, red and blue would change places.
QColor TodoBGR(quint32 V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }
QString TodoSect(const QString& G) { return QStringLiteral("TreeOptions_") + G; }
// The whole part of a TDateTime is its day number, so flooring drops the time and lets dates be
// compared by calendar day.
int Day(TDateTime D) { return int(std::floor(D)); }
int Today() { return Day(Now()); }

// The column bit of each column index.
const TdzKLTreeTodoColumn ColumnBits[] = {
    kltcCategory, kltcTodoNumber, kltcDoneDate, kltcDueDate, kltcStartDate, kltcDate, kltcUser, kltcCreator,
    kltcTaskstate, kltcProgress, kltcPriority, kltcMinutesEstimated, kltcSubject, kltcText, kltcProjectname};

// Indexed by the task state value, like StateImages below. Both tables must hold an entry for each
// state up to kltdstCurrentlyRunning, because the range checks in the two lookup routines use that
// state as the upper end.
const char* const StateTexts[] = {"Nicht begonnen", "Wird geprüft", "In Bearbeitung", "Zurückgestellt",
                                  "Warte auf Rückmeldung", "Zurückgewiesen", "Erledigt", "Läuft"};
// Image numbers in the same order as StateTexts. Two of them, 2 and 4, are small, which matters
// for the order of the tests in NodeImage.
const int StateImages[] = {96, 48, 2, 97, 98, 82, 4, 14};

QString Weekday(bool Long, TDateTime D) { return FormatDateTime(Long ? QStringLiteral("dddd") : QStringLiteral("ddd"), D); }

// Row access by field name; missing fields read as empty.
struct TRow {
    // Borrowed, not owned: a TRow is made on the spot for the current row and must not outlive the
    // dataset.
    TDataSet* Q;
    TField* F(const char* N) const { return Q->FindField(QLatin1String(N)); }
    QString S(const char* N) const { TField* X = F(N); return X && !X->IsNull() ? X->AsString() : QString(); }
    // Goes through a float, so a fraction is cut off. A null and a missing field both give 0,
    // which callers can't tell from a stored 0.
    int I(const char* N) const { TField* X = F(N); return X && !X->IsNull() ? int(X->AsFloat()) : 0; }
    // A null date becomes 0, and 0 means "no date" in the records and in every test made on them.
    TDateTime D(const char* N) const { TField* X = F(N); return X && !X->IsNull() ? X->AsDateTime() : TDateTime(0); }
};

// A task due today already counts as overdue, since the comparison is by day and includes
// equality. Done tasks and tasks without a due date never do.
bool IsOverdue(const TTodoRec& R)
{
    return R.duedate > 0 && R.donedate == 0 && Today() >= Day(R.duedate);
}

} // namespace

// ------------------------------------------------------------ unit routines

QString FormatDayText(bool WithWeekday, bool Narrow, TDateTime Date)
{
    // Whole days from today, so the time of day in Date has no influence: tonight and this morning
    // both give 0.
    const int d = Day(Date) - Today();
    if (d == 0)
        return QStringLiteral("Heute");
    if (d == 1)
        return QStringLiteral("Morgen");
    if (d == -1)
        return QStringLiteral("Gestern");
    // The words for today and its neighbours win even over Narrow, unlike in FormatDueDateText,
    // where Narrow is tested first.
    if (Narrow)
        return FormatDateTime(QStringLiteral("dd.mm."), Date) + (WithWeekday ? QLatin1Char(' ') + Weekday(false, Date) : QString());
    return DateToStr(Date) + (WithWeekday ? QLatin1Char(' ') + Weekday(true, Date) : QString());
}

QString FormatDueDateText(bool WithWeekday, bool Narrow, TDateTime Date)
{
    const int d = Day(Date) - Today();
    // The shortest form is a signed count of days: "3T" for a date in three days, "0T" for today
    // and "-2T" for the day before yesterday.
    if (Narrow)
        return QString::number(d) + QLatin1Char('T');
    if (d == 0)
        return QStringLiteral("Heute");
    if (d == 1)
        return QStringLiteral("Morgen");
    if (d == -1)
        return QStringLiteral("Gestern");
    // Near dates are counted, later ones are written out: 14 days ahead gives "in 14 Tagen", 15
    // days ahead gives the date itself.
    if (d >= 2 && d <= 14)
        return QStringLiteral("in %1 Tagen").arg(d);
    const QString W = WithWeekday ? QLatin1Char(' ') + Weekday(true, Date) : QString();
    // Yesterday was handled above, so this starts two days back and marks the date as one that has
    // passed.
    if (d < -1)
        return QStringLiteral("seit ") + DateToStr(Date) + W;
    return DateToStr(Date) + W;
}

QString GetTaskstateText(int State, bool ShowNotStarted)
{
    // Only the low seven bits carry the state. A stored 0x86 is read as 6 and gives "Erledigt".
    // The mask also makes a negative value non-negative, so it can't index before the table.
    State &= 0x7F;
    if (State == kltdstNotStarted)
        return ShowNotStarted ? QString::fromUtf8(StateTexts[0]) : QString();
    // A value past the last known state falls through to an empty text instead of reading beyond
    // the table.
    if (State > 0 && State <= kltdstCurrentlyRunning)
        return QString::fromUtf8(StateTexts[State]);
    return {};
}

int GetTaskstateImageIndex(int State)
{
    // Masked as in GetTaskstateText so that text and image agree. An unknown state gives -1, which
    // the painting code treats as no image.
    State &= 0x7F;
    return State >= 0 && State <= kltdstCurrentlyRunning ? StateImages[State] : -1;
}

TColor ColorAdjustLuma(TColor Color, int Delta)
{
    QColor C = TColorToQColor(ColorToRGB(Color));
    float H = 0, S = 0, L = 0;
    C.getHslF(&H, &S, &L);
    // Delta is in steps of a 0 to 240 luma scale. Mid grey 0x808080 has a luma of about 120, so a
    // Delta of 50 gives 170, a lightness of about 0.71. The clamp stops bright colours at white
    // and dark ones at black.
    const int Luma = std::clamp(int(std::lround(L * 240.0)) + Delta, 0, 240);
    // Qt reports a hue of -1 for greys. Since their saturation is 0, replacing it by 0 doesn't
    // change the colour.
    C.setHslF(H < 0 ? 0 : H, S, float(Luma) / 240.0f);
    return QColorToTColor(C);
}

// ------------------------------------------------------------ the tree

TdzKLTreeTodo::TdzKLTreeTodo(QWidget* Parent)
    : TdzKLCustomTree(Parent)
{
    // A bit set by column kind. Start date, estimate and text are left out of the default, so
    // tasks are single-line until the text column is made available and visible.
    FColumnsAvailable = 0;
    for (TdzKLTreeTodoColumn C : {kltcDate, kltcUser, kltcCreator, kltcSubject, kltcPriority, kltcDoneDate,
                                  kltcDueDate, kltcProjectname, kltcTaskstate, kltcProgress, kltcCategory,
                                  kltcTodoNumber})
        FColumnsAvailable |= 1u << C;
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Rows differ in height once the text column is shown, because the delegate's sizeHint then
    // measures the wrapped text.
    setUniformRowHeights(false);
    setItemDelegate(new TdzKLTreeTodoDelegate(this));
    setMouseTracking(true);
    // Replaceable hook that names the running task. Without a project list it gives an empty key,
    // which IsRunning takes as nothing running.
    RunningTodo_Nr = [] { return GlobalProjectList ? GlobalProjectList->ActiveTodo_Nr() : QString(); };
    // Comes last because it reads FColumnsAvailable to decide which columns are visible.
    CreateHeader();
}

TdzKLTreeTodo::~TdzKLTreeTodo()
{
    // The hint is a separate window, so it is taken down first. The settings are written here
    // because the header still exists at this point; the base class parts are destroyed only after
    // this body.
    HidePreviewHintwindow();
    WriteUserparams(QString());
}

// The value is stored before the read, since BuildSQL and AddItem both look at FMasterProject_Nr.
// The key of the selected task is passed along so that the focus returns to it if it is still in
// the list.
void TdzKLTreeTodo::SetMasterProject_Nr(const QString& Value)
{
    if (Value == FMasterProject_Nr)
        return;
    FMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedTodo_Nr());
}

void TdzKLTreeTodo::SetMasterClient_Nr(const QString& Value)
{
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedTodo_Nr());
}

// The header is rebuilt as a whole, which also sets the sort column back to the first visible
// column.
void TdzKLTreeTodo::SetColumnsAvailable(TdzKLTreeTodoColumns Value)
{
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

void TdzKLTreeTodo::SetShowPreviewHint(bool Value)
{
    // Switching the hint on doesn't reload anything. BuildSQL looks at this flag to decide whether
    // to fetch the comments, so records read before keep the text they had until the next read.
    FShowPreviewHint = Value;
    if (!Value)
        HidePreviewHintwindow();
    if (FPreviewControl)
        FPreviewControl->setVisible(Value);
}

void TdzKLTreeTodo::SetPreviewControl(QTextEdit* Value)
{
    FPreviewControl = Value; // a QPointer: cleared when the control goes
}

// The record hangs on column 0, so any cell of the row may be passed. The result is null for an
// invalid index or a node with other data. It points into the node, so don't keep it across Read,
// ClearNodes or the removal of the node.
TTodoRec* TdzKLTreeTodo::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TTodoRec>(&I->Data) : nullptr;
}

QString TdzKLTreeTodo::NodeKey(const QModelIndex& Index) const
{
    const TTodoRec* R = Rec(Index);
    return R ? R->todo_nr : QString();
}

// Group and category nodes have no task key, so only tasks are counted.
int TdzKLTreeTodo::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        if (const TTodoRec* R = Rec(I); R && !R->todo_nr.isEmpty())
            ++N;
    });
    return N;
}

TTodoRec* TdzKLTreeTodo::SelectedData() const { return Rec(FocusedNode()); }

// Empty when a group or category has the focus, or when nothing has.
QString TdzKLTreeTodo::SelectedTodo_Nr() const
{
    const TTodoRec* R = Rec(FocusedNode());
    return R && R->Nodetype == nttdTodo ? R->todo_nr : QString();
}

// Moves the focus if needed, then reloads the preview and tells the listeners. The later steps
// also run when the task isn't in the list or already has the focus, which is how FocusChanged
// uses it.
void TdzKLTreeTodo::SetSelectedTodo_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode().siblingAtColumn(0)) {
        // FocusChanged calls this method itself, so the flag keeps SetFocusedNode from coming back
        // in here. The old value is restored rather than false, because FocusChanged has already
        // set the flag when it calls.
        const bool Saved = NoEvents;
        NoEvents = true;
        SetFocusedNode(N);
        NoEvents = Saved;
    }
    // The comment is fetched from the database for each selection. The records can't supply it:
    // they hold plain text only, and BuildSQL leaves the comment out when neither the text column
    // nor the hint needs it.
    if (FPreviewControl && FPreviewControl->isVisible()) {
        FPreviewControl->clear();
        const QString Nr = SelectedTodo_Nr();
        if (!Nr.isEmpty()) {
            const QString Text = DataOpenSQLFieldValue(QStringLiteral("select comment from todo where todo_nr = ? "),
                                                       QStringLiteral("comment"), QString(), {Nr}).toString();
            SetRichEditContent(Text, FPreviewControl, false);
            FPreviewControl->moveCursor(QTextCursor::Start);
            FPreviewControl->ensureCursorVisible();
        }
    }
    if (OnSelectionChanged)
        OnSelectionChanged(this);
    DisplayStatus();
}

// The keys come in tree order, not in the order of selection. Read relies on this when it takes
// the first part as the topmost selected task. Selected groups are skipped and don't stand for
// their tasks.
QString TdzKLTreeTodo::SelectedListTodo_Nr() const
{
    QStringList L;
    ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* R = Rec(I);
        if (R && R->Nodetype == nttdTodo && selectionModel()->isSelected(I))
            L << R->todo_nr;
    });
    return L.join(QLatin1Char(';'));
}

int TdzKLTreeTodo::SelectedTodosCount() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* R = Rec(I);
        if (R && R->Nodetype == nttdTodo && selectionModel()->isSelected(I))
            ++N;
    });
    return N;
}

TTodoRec* TdzKLTreeTodo::FindByNr(const QString& Todo_Nr) const
{
    return Todo_Nr.isEmpty() ? nullptr : Rec(FindNode(Todo_Nr));
}

bool TdzKLTreeTodo::DeleteByNrInDB(const QString&)
{
    // Deleting tasks belongs to the task commands, not to the list itself.
    return false;
}

// ------------------------------------------------------------ statement

QString TdzKLTreeTodo::GetSQLSortOrder() const
{
    // AddItem opens a new group whenever the key differs from the row before, so rows of one group
    // must arrive together. The group columns therefore lead and the sort column follows. Grouped
    // by priority and sorted by due date descending, the result is "t.priority,t.ToBeDoneTill desc
    // ".
    const auto N = [](const char* Column) { return SQLNameOrder(QLatin1String(Column)); };
    const QString User2 = N("u2.lastname") + QStringLiteral(", ") + N("u2.firstname") + QStringLiteral(", u2.user_nr");
    const QString User1 = N("u1.lastname") + QStringLiteral(", ") + N("u1.firstname") + QStringLiteral(", u1.user_nr");
    const QString Category = N("tdc.categoryname");
    QString G;
    switch (GroupBy) {
    case klgbtdUser: G = User2; break;
    case klgbtdProject:
        // Projects with the same parent are kept together, because MakeGroupNode can nest a
        // sub-project only while its main project's group is the current one.
        G = N("c.clientname") + QStringLiteral(", p.client_nr, ") + N("mp.projectname")
            + QStringLiteral(", p.parent_project_nr, p.subprojectorder, ") + N("p.projectname")
            + QStringLiteral(", t.project_nr, ") + N("u2.lastname") + QStringLiteral(", t.user_nr");
        break;
    case klgbtdDateCreated: G = QStringLiteral("t.date_created"); break;
    case klgbtdDateStart: G = QStringLiteral("t.ToBeDoneFrom"); break;
    case klgbtdDateDue: G = QStringLiteral("t.ToBeDoneTill"); break;
    case klgbtdDateDone: G = QStringLiteral("t.donedate"); break;
    case klgbtdPriority: G = QStringLiteral("t.priority"); break;
    case klgbtdCreator: G = User1; break;
    case klgbtdTaskstate: G = QStringLiteral("t.taskstate"); break;
    default: break;
    }
    const int Column = Header()->SortColumn();
    const QString Dir = Header()->SortDirection() != 0 ? QStringLiteral(" desc") : QStringLiteral(" asc");
    if (GroupByCategory) {
        if (!G.isEmpty())
            G += QLatin1Char(',');
        G += Category;
        // The direction goes here because the category is then already in G, and the test below
        // drops S together with its own direction.
        if (Column == tdcolCategory)
            G += Dir;
    }
    QString S;
    switch (Column) {
    case tdcolCategory: S = Category; break;
    case tdcolNumber: S = QStringLiteral("t.todonumber"); break;
    case tdcolDoneDate: S = QStringLiteral("t.donedate"); break;
    case tdcolDueDate: S = QStringLiteral("t.ToBeDoneTill"); break;
    case tdcolStartDate: S = QStringLiteral("t.ToBeDoneFrom"); break;
    case tdcolCreated: S = QStringLiteral("t.date_created"); break;
    case tdcolUser: S = User2; break;
    case tdcolCreator: S = User1; break;
    case tdcolState: S = QStringLiteral("t.taskstate"); break;
    case tdcolProgress: S = QStringLiteral("t.progress"); break;
    case tdcolPriority: S = QStringLiteral("t.priority"); break;
    case tdcolEstimate: S = QStringLiteral("t.minutesestimated"); break;
    case tdcolSubject: S = N("t.text"); break;
    case tdcolProject: S = N("mp.projectname") + QStringLiteral(", ") + N("p.projectname"); break;
    default: S = QStringLiteral("t.date_created"); break;
    }
    // A sort column that already serves for grouping isn't named a second time.
    if (G.contains(S))
        S.clear();
    else
        S += Dir + QLatin1Char(' ');
    if (G.isEmpty())
        return S;
    return S.isEmpty() ? G : G + QLatin1Char(',') + S;
}

QString TdzKLTreeTodo::BuildSQL(const QString& todo_nr, QVariantList& Params) const
{
    // The comment can be long, so it is fetched only if the text column or the hint will show it.
    // AddItem copes with the missing field.
    const bool WithComment = Header()->ColumnVisible(tdcolText) || (FShowPreviewHint && !FPreviewControl);
    QString SQL = QStringLiteral("select t.Todo_Nr, t.date_created ,t.text, t.creator_nr, t.user_nr, t.priority, t.ToBeDoneFrom, t.ToBeDoneTill,t.project_nr, ");
    if (WithComment)
        SQL += QStringLiteral("t.comment, ");
    SQL += QStringLiteral(" t.DoneDate, t.ReadDate, t.minutesestimated, t.todonumber, t.progress ,t.taskstate, t.taskstatecomment, t.followuptodo_nr,t.todocategory_nr,");
    SQL += QStringLiteral(" c.clientname, p.projectname, p.projectnumber, mp.projectname as mainprojectname, mp.projectnumber as mainprojectnumber, ");
    SQL += QStringLiteral(" pt.icon, p.parent_project_nr as myparent_project_nr, tdc.categoryname, tdc.color as categorycolor, ");
    SQL += SQLConcat({QStringLiteral("u1.firstname"), QStringLiteral("' '"), QStringLiteral("u1.lastname")}) + QStringLiteral(" as creatorname, ");
    SQL += SQLConcat({QStringLiteral("u2.firstname"), QStringLiteral("' '"), QStringLiteral("u2.lastname")}) + QStringLiteral(" as username, u2.activetodo_nr ");
    SQL += QStringLiteral(" from todo t, users u1, users u2, projects p, projects mp, clients c, projecttypes pt, todocategory tdc ");
    // These are inner joins: a task appears only if its creator, assignee, project, parent
    // project, client, project type and category are all found. That is why "none" is stored as a
    // key with a row of its own rather than as null.
    SQL += QStringLiteral(" where t.storniert is null and u1.user_nr = t.creator_nr and u2.user_nr = t.user_nr ");
    SQL += QStringLiteral(" and p.projecttype_nr = pt.projecttype_nr ");
    SQL += QStringLiteral(" and t.todocategory_nr = tdc.todocategory_nr ");
    SQL += QStringLiteral(" and t.project_nr = p.project_nr and p.parent_project_nr = mp.project_nr and p.client_nr = c.client_nr");
    const QString Order = GetSQLSortOrder();
    if (!Order.isEmpty())
        SQL = ReplaceOrderBy(SQL, Order);

    Params.clear();
    // AddWhereCondition puts each condition first, so its values go first.
    auto Add = [&](const QString& Condition, const QVariantList& Values = {}) {
        SQL = AddWhereCondition(SQL, Condition);
        // Takes the master client first and the assignee second as an example: the statement then
        // names the assignee before the client, and Params holds the assignee's key before the
        // client's. Appending instead would bind the values to the wrong conditions.
        Params = Values + Params;
    };
    // Bound keys as "Column in (?, ...)" in lists of at most 500.
    auto InList = [](const QString& Column, const QStringList& Keys) {
        QStringList Terms, Marks;
        for (int i = 0; i < Keys.size(); ++i) {
            Marks << QStringLiteral("?");
            // Closes a list when it is full or the keys run out. 1200 keys give lists of 500, 500
            // and 200 joined by "or", while the values stay in their original order.
            if (Marks.size() == 500 || i == Keys.size() - 1) {
                Terms << Column + QStringLiteral(" in (") + Marks.join(QLatin1Char(',')) + QLatin1Char(')');
                Marks.clear();
            }
        }
        return Terms.join(QStringLiteral(" or "));
    };
    auto Values = [](const QStringList& L) {
        QVariantList V;
        for (const QString& S : L)
            V << S;
        return V;
    };

    if (IsGUID(FMasterClient_Nr))
        Add(QStringLiteral("p.client_nr = ? "), {FMasterClient_Nr});
    // Takes in the project itself and its direct sub-projects, which is why the same key is bound
    // twice.
    if (IsGUID(FMasterProject_Nr))
        Add(QStringLiteral("p.project_nr = ? or p.parent_project_nr = ?"), {FMasterProject_Nr, FMasterProject_Nr});
    const bool Pool = TodoRight(RightTaskPool);
    auto Assignee = [&](const QString& UserNr) {
        if (Pool)
            Add(QStringLiteral("t.user_nr = ? or t.user_nr = ?"), {UserNr, NoneKey()});
        else
            Add(QStringLiteral("t.user_nr = ?"), {UserNr});
    };
    // The order of these cases decides who sees what: the pool filter first, then the limit to the
    // own tasks, then a chosen user. With the right to see others and no user chosen, no assignee
    // condition is added at all.
    if (FilterTaskPoolOnly && Pool)
        Add(QStringLiteral("t.user_nr = ?"), {NoneKey()});
    else if (!TodoRight(TodoRightSeeOthers))
        Assignee(CurrentUserNr);
    else if (IsGUID(FilterUser_Nr))
        Assignee(FilterUser_Nr);

    bool IsNumber = false;
    const int Number = FilterText.trimmed().toInt(&IsNumber);
    // Only the filters in the else branch are skipped, archived projects among them. The master
    // client, master project and assignee conditions added above remain in force. A text such as
    // "12a" doesn't parse as a number and is searched as text.
    if (IsNumber && Number >= 1) {
        // A task number finds that task whatever the other filters say.
        Add(QStringLiteral("(t.todonumber = ?)"), {Number});
    } else {
        if (!FilterText.isEmpty()) {
            const QString L = LikeContains(FilterText);
            Add(QStringLiteral("t.text like ? escape '!' or t.comment like ? escape '!'"), {L, L});
        }
        // While a search text is entered, FilterIgnore can switch the category filter off, and the
        // priority filter below in the same way. Without a search text both apply whatever
        // FilterIgnore holds.
        if (!FilterCategory_Nr.isEmpty() && (FilterText.isEmpty() || !(FilterIgnore & (1u << kligfCategory)))) {
            QStringList Keys;
            // Keys that aren't valid GUIDs are left out. If none remains, no condition is added,
            // so the list isn't filtered rather than empty.
            for (const QString& K : FilterCategory_Nr.split(QLatin1Char(';')))
                if (IsGUID(K.trimmed()))
                    Keys << K.trimmed();
            if (!Keys.isEmpty())
                Add(InList(QStringLiteral("t.todocategory_nr"), Keys), Values(Keys));
        }
        if (FilterPriority != 0 && (FilterText.isEmpty() || !(FilterIgnore & (1u << kligfPriority)))) {
            QStringList Terms;
            // Bit i of FilterPriority stands for priority i, and the chosen ones are joined by OR.
            // A mask of 0 means no filter.
            for (int i = klpriASAP; i <= klpriLowest; ++i)
                if (FilterPriority & (1u << i))
                    Terms << QStringLiteral(" (t.priority = %1) ").arg(i);
            if (!Terms.isEmpty())
                Add(Terms.join(QStringLiteral(" OR ")));
        }
        auto Range = [&](const QString& Column, TDateTime From, TDateTime Till, bool NotNull) {
            if (From > 0)
                Add(Column + QStringLiteral(" >= ") + SQLDateTime(DateOf(From)) + QLatin1Char(' '));
            // The upper bound is the start of the next day, exclusive. With Till on the 10th the
            // condition is "before the 11th", so a task dated the 10th at 17:00 is still found.
            if (Till > 0)
                Add(Column + QStringLiteral(" < ") + SQLDateTime(DateOf(Till) + 1)
                    + (NotNull ? QStringLiteral(" and ") + Column + QStringLiteral(" is not null") : QStringLiteral(" ")));
        };
        Range(QStringLiteral("t.date_created"), FilterDateCreatedFrom, FilterDateCreatedTill, false);
        Range(QStringLiteral("t.ToBeDoneTill"), FilterDateDueFrom, FilterDateDueTill, true);
        Range(QStringLiteral("t.ToBeDoneFrom"), FilterDateStartFrom, FilterDateStartTill, true);
        Range(QStringLiteral("t.donedate"), FilterDateDoneFrom, FilterDateDoneTill, true);

        const TDateTime Today0 = DateOf(Now());
        const TDateTime Monday = MondayOfWeek(Today0);
        auto Due = [&](TDateTime D) {
            // There is no lower bound, so tasks overdue for longer are included as well in the due
            // filters for today, tomorrow, this week and seven days.
            Add(QStringLiteral("t.donedate is null and t.ToBeDoneTill is not null and t.ToBeDoneTill <= ") + SQLDateTime(D) + QLatin1Char(' '));
        };
        auto ToBeDone = [&](TDateTime D) {
            Add(QStringLiteral("t.donedate is null and t.ToBeDoneFrom is not null and t.ToBeDoneFrom <= ") + SQLDateTime(D) + QLatin1Char(' '));
        };
        switch (FilterState) {
        case klfstdAll: break;
        case klfstdDone: Add(QStringLiteral("t.donedate is not null ")); break;
        case klfstdOpen: Add(QStringLiteral("t.donedate is null ")); break;
        case klfstdDueToday: Due(Today0); break;
        case klfstdUnread: Add(QStringLiteral("t.readdate is null and t.donedate is null ")); break;
        // Monday plus 6 is the Sunday of the current week.
        case klfstdDueThisWeek: Due(Monday + 6); break;
        case klfstdDueTomorow: Due(Today0 + 1); break;
        case klfstdDue7Days: Due(Today0 + 6); break;
        case klfstdToBeDoneToday: ToBeDone(Today0); break;
        case klfstdToBeDoneThisWeek: ToBeDone(Monday + 6); break;
        case klfstdToBeDoneTomorow: ToBeDone(Today0 + 1); break;
        case klfstdToBeDone7Days: ToBeDone(Today0 + 6); break;
        case klfstdCreatedToday: Add(QStringLiteral("t.donedate is null and t.date_created = ") + SQLDateTime(Today0) + QLatin1Char(' ')); break;
        case klfstdCreatedThisWeek: Add(QStringLiteral("t.donedate is null and t.date_created >= ") + SQLDateTime(Monday) + QLatin1Char(' ')); break;
        case klfstdCreatedLast7Days: Add(QStringLiteral("t.donedate is null and t.date_created >= ") + SQLDateTime(Today0 - 7) + QLatin1Char(' ')); break;
        }
        // The project keys, however many, as bound keys (with the no-project key).
        if (FFilterProjectGUIDS.Count() > 0 && FMasterClient_Nr.isEmpty() && FMasterProject_Nr.isEmpty()) {
            QStringList Keys{NoneKey()};
            for (int i = 0; i < FFilterProjectGUIDS.Count(); ++i) {
                const QString K = FFilterProjectGUIDS[i].trimmed();
                // Keys are compared without regard to case and stored in upper case, so the same
                // project in two spellings is bound once.
                if (IsGUID(K) && !Keys.contains(K, Qt::CaseInsensitive))
                    Keys << K.toUpper();
            }
            Add(InList(QStringLiteral("p.project_nr"), Keys), Values(Keys));
        }
        // The two cases exclude each other: either archived projects only, or none of them.
        Add(HasOptionExt(kloeShowArchivedProjectsOnly) ? QStringLiteral("p.archived is not null ") : QStringLiteral("p.archived is null "));
    }
    if (!todo_nr.isEmpty())
        Add(QStringLiteral("t.todo_nr = ? "), {todo_nr});
    return SQL;
}

// ------------------------------------------------------------ reading

QString TdzKLTreeTodo::GroupKey(TDataSet* Q) const
{
    const TRow R{Q};
    // Date groups use the day number, so tasks of one day share a group whatever their time. A
    // missing date gives "0", which collects the tasks without a date.
    auto DayKey = [&](const char* F) { return QString::number(Day(R.D(F))); };
    switch (GroupBy) {
    case klgbtdUser: return R.S("user_nr");
    case klgbtdProject: return R.S("project_nr");
    case klgbtdDateCreated: return DayKey("date_created");
    case klgbtdDateStart: return DayKey("tobedonefrom");
    case klgbtdDateDue: return DayKey("tobedonetill");
    case klgbtdDateDone: return DayKey("donedate");
    case klgbtdPriority: return QString::number(R.I("priority"));
    case klgbtdCreator: return R.S("creator_nr");
    case klgbtdTaskstate: return QString::number(R.I("taskstate"));
    default: return {};
    }
}

// Makes the node for a new group from the current row and leaves it in S.GroupNode. For a main
// project it also becomes S.ParentRoot, under which the following sub-projects are placed. Key is
// stored in the node, and SaveExpansionState uses it to recognise the group after a new read.
void TdzKLTreeTodo::MakeGroupNode(TDataSet* Q, TGroupState& S, const QString& Key)
{
    const TRow R{Q};
    TTodoRec G;
    G.groupby = Key;
    G.nodeimageindex = -1;
    QModelIndex Parent;
    // The date goes into the field that belongs to the grouping, passed as a member pointer.
    // NodeForeground, NodeBackground and the delegate later read duedate from due date groups to
    // choose the tint.
    auto DateGroup = [&](TDateTime TTodoRec::*Field, const char* Column, const char* None, bool Due) {
        G.Nodetype = nttdDate;
        const TDateTime D = R.D(Column);
        G.*Field = D;
        G.groupbytext = D == 0 ? QString::fromUtf8(None) : Due ? FormatDueDateText(true, false, D) : FormatDayText(true, false, D);
    };
    switch (GroupBy) {
    case klgbtdUser:
        G.Nodetype = nttdUser;
        G.user_nr = R.S("user_nr");
        // The pool has no real user behind it, so it gets a fixed caption and an image of its own.
        G.username = G.user_nr == NoneKey() ? QStringLiteral("Allgemeiner Aufgabenpool") : R.S("username");
        G.groupbytext = G.username;
        G.nodeimageindex = G.user_nr == NoneKey() ? 117 : 111;
        break;
    case klgbtdCreator:
        G.Nodetype = nttdUser;
        G.user_nr = R.S("creator_nr");
        G.username = G.groupbytext = R.S("creatorname");
        G.nodeimageindex = 111;
        break;
    case klgbtdProject: {
        G.Nodetype = nttdProjekt;
        G.project_nr = R.S("project_nr");
        G.parent_project_nr = R.S("myparent_project_nr");
        const bool Sub = G.project_nr != G.parent_project_nr;
        // A sub-project's group goes under its main project's group while
        // that group is current (the second sub-project as well).
        const TTodoRec* Root = S.ParentRoot.isValid() ? Rec(S.ParentRoot) : nullptr;
        // With rows for main project M and its sub-projects A and B in this order, M becomes the
        // root and both A and B go under it. The next main project isn't a sub-project, so the
        // root is cleared and its group starts at the top level. With a master project set,
        // nothing is nested.
        if (!Sub || !Root || Root->Nodetype != nttdProjekt || Root->project_nr != G.parent_project_nr
            || IsGUID(FMasterProject_Nr))
            S.ParentRoot = QPersistentModelIndex();
        Parent = S.ParentRoot;
        // Names that a master selection already fixes, or that the group above shows, are left out
        // of the caption.
        if (!IsGUID(FMasterClient_Nr) && !IsGUID(FMasterProject_Nr))
            G.clientname = R.S("clientname");
        if (!IsGUID(FMasterProject_Nr) && !S.ParentRoot.isValid())
            G.mainprojectname = R.S("mainprojectname");
        G.projectname = R.S("projectname");
        G.projectnumber = R.S("projectnumber");
        FormatProjectCaption(G.clientname, G.mainprojectname, G.projectname, G.fullprojectname, 0, G.projectnumber);
        G.groupbytext = G.fullprojectname;
        G.nodeimageindex = R.I("icon");
        break;
    }
    case klgbtdDateCreated: DateGroup(&TTodoRec::date_created, "date_created", "- kein Erstellungsdatum -", false); break;
    case klgbtdDateStart: DateGroup(&TTodoRec::startdate, "tobedonefrom", "- kein Starttermin -", false); break;
    case klgbtdDateDue: DateGroup(&TTodoRec::duedate, "tobedonetill", "- kein Endtermin -", true); break;
    case klgbtdDateDone: DateGroup(&TTodoRec::donedate, "donedate", "- Offen -", false); break;
    case klgbtdPriority:
        G.Nodetype = nttdPriority;
        G.priority = TKLPriority(std::clamp(R.I("priority"), 0, int(klpriLowest)));
        G.groupbytext = GetPriorityTextByIndex(R.I("priority"));
        // Priority images run downwards, so a higher priority number gets a lower image number.
        // NodeImage applies the same formula to tasks.
        G.nodeimageindex = 93 - R.I("priority");
        break;
    case klgbtdTaskstate:
        G.Nodetype = nttdTaskstate;
        G.TaskState = TdzKLTreeTodoTaskState(R.I("taskstate") & 0x7F);
        G.groupbytext = GetTaskstateText(R.I("taskstate"), true);
        G.nodeimageindex = GetTaskstateImageIndex(R.I("taskstate"));
        break;
    default: break;
    }
    // Worked out before G is moved into the model, since its strings can't be relied on
    // afterwards.
    const bool MainProject = GroupBy == klgbtdProject && G.project_nr == G.parent_project_nr;
    S.GroupNode = FModel->AddNode(Parent, std::move(G), false);
    // The node's own index is known only after it has been inserted, so it is entered in the
    // stored copy.
    if (TTodoRec* Stored = Rec(S.GroupNode))
        Stored->node = S.GroupNode;
    if (MainProject)
        S.ParentRoot = S.GroupNode;
}

// Adds the task of the current row, creating its group and category nodes where needed. In a full
// read, S carries the current nodes from one row to the next. For a single item there is no
// previous row, so S is first rebuilt from the nodes already in the tree.
QModelIndex TdzKLTreeTodo::AddItem(TDataSet* Q, TGroupState& S, bool SingleItem)
{
    const TRow R{Q};
    const QString Nr = R.S("todo_nr");
    const QString Key = GroupKey(Q);
    const QString Category = R.S("categoryname");
    QPersistentModelIndex Existing;
    if (SingleItem) {
        // Held as a persistent index, because the nodes added below can shift rows.
        Existing = FindNode(Nr);
        S = TGroupState();
        S.GroupBy = Key;
        bool Found = false;
        ForEachNode([&](const QModelIndex& I) {
            const TTodoRec* T = Rec(I);
            // Any task with the same key shows where the group is; the refreshed task itself will
            // do if its key hasn't changed. Its parent is the group, or the category in between,
            // which is then stepped over.
            if (Found || !T || T->Nodetype != nttdTodo || T->groupby != Key)
                return;
            Found = true;
            QModelIndex P = I.parent();
            if (const TTodoRec* PR = Rec(P); PR && PR->Nodetype == nttdCategory)
                P = P.parent();
            S.GroupNode = P;
        });
        // Without a match the key is cleared and the node stays invalid, so the group step below
        // makes a new group.
        if (!Found)
            S.GroupBy.clear();
        if (GroupBy == klgbtdProject) {
            // The main project's group, for a sub-project group made anew.
            const QString Main = R.S("myparent_project_nr");
            ForEachNode([&](const QModelIndex& I) {
                const TTodoRec* T = Rec(I);
                if (!S.ParentRoot.isValid() && T && T->Nodetype == nttdProjekt && T->project_nr == Main
                    && T->project_nr == T->parent_project_nr)
                    S.ParentRoot = I;
            });
        }
        if (GroupByCategory) {
            S.GroupByCategory = Category;
            ForEachNode([&](const QModelIndex& I) {
                const TTodoRec* T = Rec(I);
                // Categories of the same name can occur under several groups, so the one under the
                // group just found is wanted.
                if (!S.CategoryNode.isValid() && T && T->Nodetype == nttdCategory && T->groupbycategory == Category
                    && (!S.GroupNode.isValid() || I.parent() == QModelIndex(S.GroupNode)))
                    S.CategoryNode = I;
            });
            if (!S.CategoryNode.isValid())
                S.GroupByCategory.clear();
        }
    }
    // Group level.
    if (GroupBy == klgbtdNone || GroupBy == klgbtdCategory) {
        // Grouping by category alone is treated like no grouping here. The category nodes come
        // from GroupByCategory in the next step.
        S.GroupNode = QPersistentModelIndex();
    } else if (Key != S.GroupBy || !S.GroupNode.isValid()) {
        S.GroupBy = Key;
        MakeGroupNode(Q, S, Key);
        // The old category node sits under the previous group. Without this reset, a task of the
        // same category in the new group would land in the old one.
        S.CategoryNode = QPersistentModelIndex();
    }
    // Category level.
    if (!GroupByCategory || R.S("todocategory_nr") == NoneKey()) {
        // Tasks without a category go directly under the group, or to the top level, instead of
        // under an empty caption.
        S.CategoryNode = QPersistentModelIndex();
    } else if (Category != S.GroupByCategory || !S.CategoryNode.isValid()) {
        S.GroupByCategory = Category;
        TTodoRec C;
        C.Nodetype = nttdCategory;
        C.nodeimageindex = -1;
        C.todocategory_nr = R.S("todocategory_nr");
        C.categoryname = Category;
        C.categorycolor = TColor(R.I("categorycolor"));
        C.groupbycategory = C.groupbytext = Category;
        S.CategoryNode = FModel->AddNode(S.GroupNode, std::move(C), false);
        if (TTodoRec* Stored = Rec(S.CategoryNode))
            Stored->node = S.CategoryNode;
    }
    // The task.
    TTodoRec T;
    T.Nodetype = nttdTodo;
    T.nodeimageindex = -1;
    // The key of the group, kept in the task as well: the single item search above finds the group
    // by it.
    T.groupby = S.GroupBy;
    T.todo_nr = Nr;
    T.subject = R.S("text");
    // Absent when BuildSQL left the comment out; text then stays empty. Trailing blanks and line
    // breaks are cut, since they would add empty lines to multi-line rows and to the hint.
    if (TField* F = R.F("comment"); F && !F->IsNull()) {
        QString Plain = RtfToPlainText(F->AsString());
        while (!Plain.isEmpty() && (Plain.back() == QLatin1Char(' ') || Plain.back() == QLatin1Char('\r')
                                    || Plain.back() == QLatin1Char('\n') || Plain.back() == QLatin1Char('\t')))
            Plain.chop(1);
        T.text = Plain;
    }
    T.date_created = R.D("date_created");
    T.startdate = R.D("tobedonefrom");
    T.duedate = R.D("tobedonetill");
    T.donedate = R.D("donedate");
    T.Readdate = R.D("readdate");
    // An out-of-range value from the database is pulled to the nearest known priority, so
    // comparisons and the image formula stay within range.
    T.priority = TKLPriority(std::clamp(R.I("priority"), 0, int(klpriLowest)));
    T.project_nr = R.S("project_nr");
    T.parent_project_nr = R.S("myparent_project_nr");
    T.creatorname = R.S("creatorname");
    T.creator_nr = R.S("creator_nr");
    T.username = R.S("username");
    T.user_nr = R.S("user_nr");
    T.todocategory_nr = R.S("todocategory_nr");
    if (IsGUID(T.todocategory_nr)) {
        T.categoryname = Category;
        T.categorycolor = TColor(R.I("categorycolor"));
    }
    T.TaskState = TdzKLTreeTodoTaskState(R.I("taskstate") & 0x7F);
    T.TaskStateComment = R.S("taskstatecomment");
    T.Progress = R.I("progress");
    T.todonumber = R.I("todonumber");
    T.minutesestimated = R.I("minutesestimated");
    T.followuptodo_nr = R.S("followuptodo_nr");
    T.activetodo_nr = R.S("activetodo_nr");
    // Names that are the same for the whole list under the chosen master are left empty, which
    // shortens the caption built from them below.
    if (!IsGUID(FMasterClient_Nr) && !IsGUID(FMasterProject_Nr))
        T.clientname = R.S("clientname");
    if (!IsGUID(FMasterProject_Nr))
        T.mainprojectname = R.S("mainprojectname");
    if (T.project_nr != FMasterProject_Nr)
        T.projectname = R.S("projectname");
    FormatProjectCaption(T.clientname, T.mainprojectname, T.projectname, T.fullprojectname, 0, QString());
    // Taken before T is moved into the model, as it is needed for the check box at the end.
    const bool Done = T.donedate > 0;
    const QModelIndex Owner = S.CategoryNode.isValid() ? QModelIndex(S.CategoryNode) : QModelIndex(S.GroupNode);
    QModelIndex N;
    // Refreshing in place applies only to a task that was and remains at the top level. In any
    // group the task is added again, because its group or category may have changed.
    if (Existing.isValid() && !Owner.isValid() && !Existing.parent().isValid()) {
        // Stays where it is: refresh its record.
        TTodoRec* Old = Rec(Existing);
        T.node = Existing;
        *Old = std::move(T);
        N = Existing;
        FModel->NodeChanged(N);
    } else {
        N = FModel->AddNode(Owner, std::move(T), !FReadOnly);
        if (TTodoRec* Stored = Rec(N))
            Stored->node = N;
        if (Existing.isValid()) {
            // The new node is added before the old one goes. If both belong to the same group,
            // that group is never empty in between and isn't deleted as a leftover. N is kept as a
            // persistent index, since the removals shift rows.
            const QPersistentModelIndex OldParent = Existing.parent();
            const QPersistentModelIndex Keep = N;
            FModel->RemoveNode(Existing);
            if (OldParent.isValid())
                DeleteEmptyGroupNodes(this, OldParent);
            N = Keep;
        }
    }
    // The check mark means "done" and is set from the done date. A read-only list has no check
    // state to set.
    if (!FReadOnly)
        FModel->SetChecked(N, Done);
    return N;
}

// Computes the totals of all groups from the tasks now in the tree. They are never adjusted step
// by step, so call this after any change to the nodes.
void TdzKLTreeTodo::RecountGroupTotals()
{
    ForEachNode([&](const QModelIndex& I) {
        // Zeroing comes first in a pass of its own, because the second pass adds to every ancestor
        // and would otherwise build on the old figures.
        if (TTodoRec* R = Rec(I); R && R->Nodetype != nttdTodo)
            R->totalcount = R->duecount = 0;
    });
    // Every group above a task counts it, however deep the task sits.
    ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* T = Rec(I);
        if (!T || T->Nodetype != nttdTodo)
            return;
        const bool Overdue = IsOverdue(*T);
        // A main project with 2 tasks of its own and a sub-project with 3 shows 5, and the
        // sub-project shows 3.
        for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
            if (TTodoRec* G = Rec(P)) {
                ++G->totalcount;
                if (Overdue)
                    ++G->duecount;
            }
    });
    viewport()->update();
}

// Remembers open nodes by key, since the nodes themselves don't survive a read. Date groups are
// known by day number, users and projects by their database key, categories by name.
QStringList TdzKLTreeTodo::SaveExpansionState() const
{
    QStringList L;
    ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* R = Rec(I);
        // Tasks carry a group key too, but they have no children and are passed over by the row
        // count.
        if (R && isExpanded(I) && FModel->rowCount(I) > 0 && (!R->groupby.isEmpty() || !R->groupbycategory.isEmpty()))
            L << (R->groupby.isEmpty() ? R->groupbycategory : R->groupby);
    });
    return L;
}

// Opens each node whose key is in the list. Category names aren't tied to a group, so a category
// that was open under one group is opened under every group that has it.
void TdzKLTreeTodo::RestoreExpansionState(const QStringList& List)
{
    ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* R = Rec(I);
        if (R && FModel->rowCount(I) > 0
            && ((!R->groupby.isEmpty() && List.contains(R->groupby))
                || (!R->groupbycategory.isEmpty() && List.contains(R->groupbycategory))))
            expand(I);
    });
    // With a single task in the list the focus goes to the last node visited, which is that task
    // and not its group.
    if (Count() == 1) {
        QModelIndex Last;
        ForEachNode([&](const QModelIndex& I) { Last = I; });
        if (Last.isValid())
            SetFocusedNode(Last);
    }
}

// Reloads the whole list and puts focus, selection and open groups back. It returns false only if
// no master is set and the list may not be shown without one; a cancelled read returns true and
// keeps the rows added so far.
bool TdzKLTreeTodo::Read(const QString& Guid_Nr)
{
    // An empty key keeps the selected task over the read: the focused task
    // while it is selected, otherwise the first selected task, and without
    // any the focused one.
    const QString Todo_Nr = [&] {
        if (!Guid_Nr.isEmpty())
            return Guid_Nr;
        const QString Focused = SelectedTodo_Nr();
        if (!Focused.isEmpty() && selectionModel()->isSelected(FocusedNode()))
            return Focused;
        const QString First = SelectedListTodo_Nr().section(QLatin1Char(';'), 0, 0);
        return First.isEmpty() ? Focused : First;
    }();
    // The hint refers to a node that is about to be removed.
    HidePreviewHintwindow();
    if (OnBeforeRead)
        OnBeforeRead(this);
    if (!IsGUID(FMasterProject_Nr) && !IsGUID(FMasterClient_Nr) && !FDisplayDataWithoutMaster) {
        ClearNodes();
        DisplayStatus();
        return false;
    }
    {
        BeginWait();
        // Ends the wait state and turns painting on again however the block is left, also through
        // an exception.
        struct Release {
            TdzKLTreeTodo* T;
            ~Release() { T->setUpdatesEnabled(true); EndWait(); }
        } Guard{this};
        setUpdatesEnabled(false);
        // Has to happen before ClearNodes, as the keys are read from the nodes.
        const QStringList Expanded = SaveExpansionState();
        // Clearing and filling change the focused node, and each change would otherwise reload the
        // preview and notify the listeners.
        NoEvents = true;
        ClearNodes();
        QVariantList Params;
        SQL_data = BuildSQL(QString(), Params);
        bool Abort = false;
        if (OnReadProgress)
            OnReadProgress(this, 0, 0, Abort, rpStart);
        int Rows = 0;
        {
            std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL_data, Params);
            const int Total = Q ? Q->RecordCount() : 0;
            TGroupState S;
            while (Q && Q->Active() && !Q->Eof()) {
                // Either the user's cancel or the progress handler can stop the loop. The test
                // comes before AddItem, so an abort set at rpStart adds no row at all.
                if (ReadCancelled(Rows))
                    Abort = true;
                ++Rows;
                if (OnReadProgress)
                    OnReadProgress(this, Rows, Total, Abort, rpProgress);
                if (Abort)
                    break;
                AddItem(Q.get(), S, false);
                Q->Next();
            }
        }
        if (OnReadProgress)
            OnReadProgress(this, Rows, Rows, Abort, rpFinished);
        Sort();
        // Events are on again before the focus is set, so that the final focus does pass through
        // FocusChanged and loads the preview.
        NoEvents = false;
        if (const QModelIndex N = FindNode(Todo_Nr); N.isValid())
            SetFocusedNode(N);
        RestoreExpansionState(Expanded);
        // Few top level nodes, or a search whose hits would stay hidden in closed groups:
        // everything is opened, whatever was remembered.
        if (FModel->rowCount() < 3 || !FilterText.isEmpty())
            expandAll();
        // If the former task is gone, the first node takes the focus, so a list with rows isn't
        // left without one.
        if (!FocusedNode().isValid() && FModel->rowCount() > 0)
            SetFocusedNode(FModel->index(0, 0));
        if (FocusedNode().isValid()) {
            selectionModel()->select(FocusedNode(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            scrollTo(FocusedNode(), QAbstractItemView::PositionAtCenter);
        }
        RecountGroupTotals();
    }
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return true;
}

// Brings one task up to date after it was created or changed, without reading the whole list. The
// query has all filters plus the key: a row adds or refreshes the node, and no row removes it
// along with groups left empty, for example when a finished task no longer fits a filter for open
// ones.
QModelIndex TdzKLTreeTodo::AddTodoEntry(const QString& todo_nr, bool ReSort, bool ClearSel)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    QVariantList Params;
    QModelIndex N;
    {
        std::unique_ptr<TDataSet> Q = DataOpenSQL(BuildSQL(todo_nr, Params), Params);
        if (Q && Q->Active() && !Q->Eof()) {
            TGroupState S;
            N = AddItem(Q.get(), S, true);
        } else if (const QModelIndex Old = FindNode(todo_nr); Old.isValid()) {
            DeleteNodeAndEmptyParents(this, Old);
        }
    }
    if (ReSort)
        Sort();
    RecountGroupTotals();
    if (ClearSel)
        clearSelection();
    else
        SetSelectedTodo_Nr(todo_nr);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    // Looked up once more, because sorting and the regrouping above can have moved the node.
    // Invalid if the task isn't in the list.
    return FindNode(todo_nr);
}

// ------------------------------------------------------------ settings

bool TdzKLTreeTodo::ReadUserparams(const QString&)
{
    // Settings are kept under the tree's own key, so a tree without one neither loads nor saves.
    // The defaults then stay as they are.
    if (fTreeguid.isEmpty() || !UserParamStore || UserParamStore->Count() == 0)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    const QString S = TodoSect(fTreeguid);
    // Stored numbers are clamped before the cast, so a damaged or foreign value can't give an enum
    // value outside the range. A new grouping or filter added after the last one needs the upper
    // bound moved here.
    GroupBy = TdzKLTreeTodoGroupBy(std::clamp(ReadUserParam(S, QStringLiteral("GroupBy"), int(GroupBy)).toInt(), 0, int(klgbtdCategory)));
    FilterState = TdzKLTreeTodoFilterState(std::clamp(ReadUserParam(S, QStringLiteral("FilterState"), int(FilterState)).toInt(), 0, int(klfstdCreatedLast7Days)));
    FilterCategory_Nr = ReadUserParam(S, QStringLiteral("FilterCategory_Nr"), FilterCategory_Nr).toString();
    GroupByCategory = ReadUserParam(S, QStringLiteral("GroupByCategory"), GroupByCategory).toBool();
    // Set through the method rather than the field, so that an open hint and the preview control
    // follow.
    SetShowPreviewHint(ReadUserParam(S, QStringLiteral("ShowPreviewHint"), true).toBool());
    // Only the six priority bits are kept, here and when writing.
    FilterPriority = TKLPriorities(ReadUserParam(S, QStringLiteral("FilterPriority"), 0).toInt()) & 0x3F;
    DisplayStatus();
    return true;
}

bool TdzKLTreeTodo::WriteUserparams(const QString&)
{
    // The same conditions as in ReadUserparams, so nothing is stored that could not be read back.
    if (fTreeguid.isEmpty() || !UserParamStore || UserParamStore->Count() == 0)
        return false;
    const QString S = TodoSect(fTreeguid);
    WriteUserParam(S, QStringLiteral("GroupBy"), int(GroupBy));
    WriteUserParam(S, QStringLiteral("FilterState"), int(FilterState));
    WriteUserParam(S, QStringLiteral("FilterCategory_Nr"), FilterCategory_Nr);
    WriteUserParam(S, QStringLiteral("GroupByCategory"), GroupByCategory);
    WriteUserParam(S, QStringLiteral("ShowPreviewHint"), FShowPreviewHint);
    WriteUserParam(S, QStringLiteral("FilterPriority"), int(FilterPriority & 0x3F));
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------ header and status

void TdzKLTreeTodo::CreateHeader()
{
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    // Columns are known by the order in which they are added. The calls below must follow the
    // tdcol constants and the ColumnBits table; one out of place would show the right data under
    // the wrong caption.
    auto Col = [&](const char* Caption, int W, int Min = 0, int Max = 0, Qt::Alignment A = Qt::AlignLeft | Qt::AlignVCenter) {
        TdzKLTreeColumn C{QString::fromUtf8(Caption), W, Min, Max, true};
        C.Alignment = A;
        AddColumn(C);
    };
    const Qt::Alignment TodoRight = Qt::AlignRight | Qt::AlignVCenter;
    Col("Kategorie", 100);
    Col("ID", 60, 40);
    Col("Erledigt am", 120);
    Col("Fällig am", 90);
    Col("Erledigen ab", 90);
    Col("Erstellt am", 90);
    Col("Bearbeiter", 100, 80, 200);
    Col("Ersteller", 100, 80, 200);
    Col("Status", 24, 24);
    Col("Fortschritt", 70);
    Col("Priorität", 20, 20);
    Col("Aufwand", 60, 0, 0, TodoRight);
    Col("Betreff", 200, 100, 800);
    Col("Text", 800, 100);
    Col("Projektname", 200, 100, 400);
    // Every column exists even if it isn't available, which keeps the column numbers fixed.
    // Availability only controls visibility.
    for (int i = 0; i < int(std::size(ColumnBits)); ++i)
        Header()->SetColumnVisible(i, (FColumnsAvailable & (1u << ColumnBits[i])) != 0);
    // Comes after the visibility is set, because the first visible column depends on it.
    Header()->SetSortColumn(FirstVisibleColumn());
    RebuildHeaderMenu();
    DisplayStatus();
    CreatingHeader = false;
}

// The first column by its position on screen, not by its number, as the user can move columns.
// Group captions, images and the extra indentation all belong to this column. If nothing is
// visible the result is 0, so it can be used as an index.
int TdzKLTreeTodo::FirstVisibleColumn() const
{
    int Best = -1;
    for (int C = 0; C < Header()->ColumnCount(); ++C)
        if (Header()->ColumnVisible(C) && (Best < 0 || Header()->ColumnPosition(C) < Header()->ColumnPosition(Best)))
            Best = C;
    return std::max(Best, 0);
}

bool TdzKLTreeTodo::IsMultiLine() const
{
    // The count is tested first, because this may be asked before the header has all its columns.
    return Header()->ColumnCount() > tdcolText && Header()->ColumnVisible(tdcolText);
}

void TdzKLTreeTodo::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    DisplayToolbarStatus();
    // While the header is still being filled, the column numbers used below don't exist yet.
    if (Header()->ColumnCount() <= tdcolProject)
        return;
    const bool Grouped = GroupBy != klgbtdNone || GroupByCategory;
    setRootIsDecorated(Grouped);
    // The preview follows the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    const int First = FirstVisibleColumn();
    auto Fix = [&](int C, int W) {
        // A fixed column is never narrower than its caption, which would be cut.
        if (!isHeaderHidden())
            W = std::max(W, Header()->sectionSizeHint(C));
        // Equal limits keep the column at this width, and the layout code and the header agree
        // that it can't be dragged.
        FColumns[size_t(C)].MinWidth = FColumns[size_t(C)].MaxWidth = W;
        FColumns[size_t(C)].Resizable = false;
        Header()->setSectionResizeMode(C, QHeaderView::Fixed);
        Header()->SetColumnWidth(C, W);
    };
    for (int C = 0; C < Header()->ColumnCount(); ++C) {
        if (!Header()->ColumnVisible(C))
            continue;
        if (C == tdcolState || C == tdcolProgress || C == tdcolPriority)
            FColumns[size_t(C)].Alignment = Qt::AlignCenter;
        if (C == tdcolNumber) {
            FColumns[size_t(C)].Alignment = Qt::AlignRight | Qt::AlignVCenter;
            // In a grouped list the first column also holds the tree indentation and the group
            // captions, so it needs more room: 110 instead of 60 for the number, 74 instead of 44
            // or 24 for state and priority.
            Fix(C, C == First && Grouped ? 110 : 60);
        }
        if (C == tdcolState || C == tdcolPriority)
            Fix(C, C == First ? (Grouped ? 74 : 44) : 24);
    }
    // Comes after the loop on purpose: the first column is left-aligned even if it is one of those
    // just centred or right-aligned.
    FColumns[size_t(First)].Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (OnDisplaystatus)
        OnDisplaystatus(this);
}

// ------------------------------------------------------------ display

bool TdzKLTreeTodo::DueFilter() const
{
    // In these views all tasks are due, so marking them red would set none apart. The colour
    // methods ask this before they use the overdue red.
    return FilterState == klfstdDueToday || FilterState == klfstdDueThisWeek || FilterState == klfstdDueTomorow
        || FilterState == klfstdDue7Days;
}

// Counts so that 1 is today: for dates without a time, yesterday gives 0, today 1 and tomorrow 2.
// No date gives INT_MIN, which lies outside every range tested by the callers.
int TdzKLTreeTodo::DueDays(TDateTime DueDate)
{
    if (DueDate <= 0)
        return INT_MIN;
    return int(std::trunc(DueDate - DateOf(Now()) + 1));
}

// Takes the result of DueDays: red for yesterday, blue for today, amber for tomorrow. Other values
// give an invalid colour, so callers check the range first.
QColor TdzKLTreeTodo::DueTint(int e)
{
    switch (e) {
    case 0: return TodoBGR(0x0000FF);
    case 1: return TodoBGR(0xFFA346);
    case 2: return TodoBGR(0x64C7FC);
    default: return {};
    }
}

QColor TdzKLTreeTodo::RunningColor()
{
    return TColorToQColor(ColorAdjustLuma(TColor(0x41CE9D), 50));
}

// The hook is asked on every call, so the running task can change without a read; a repaint is
// enough.
bool TdzKLTreeTodo::IsRunning(const TTodoRec* R) const
{
    if (!R || R->Nodetype != nttdTodo || !RunningTodo_Nr)
        return false;
    const QString Nr = RunningTodo_Nr();
    return !Nr.isEmpty() && Nr == R->todo_nr;
}

QVariant TdzKLTreeTodo::NodeText(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    const QString Blank = QStringLiteral(" ");
    // Groups show their caption in the first visible column only and leave the rest of the row
    // empty.
    if (R->Nodetype != nttdTodo) {
        if (Column != FirstVisibleColumn())
            return QString();
        switch (R->Nodetype) {
        case nttdUser: return R->username;
        case nttdProjekt: return R->fullprojectname.isEmpty() ? QStringLiteral("< ohne Projekt >") : R->fullprojectname;
        default: return R->groupbytext;
        }
    }
    const int Width = Header()->ColumnWidth(Column);
    // The first column loses space to the indentation and the check box, so its thresholds lie 40
    // higher.
    const int Pad = Column == FirstVisibleColumn() ? 40 : 0;
    // At a width of 90 a date is shown in full without the weekday, as 90 is neither above 110 nor
    // below 70. In the first column the limits are 150 and 110, so the same 90 gives the short
    // form.
    auto DayText = [&](TDateTime D) { return D == 0 ? Blank : FormatDayText(Width > Pad + 110, Width < Pad + 70, D); };
    switch (Column) {
    case tdcolCategory: return R->todocategory_nr == NoneKey() || R->categoryname.isEmpty() ? Blank : R->categoryname;
    case tdcolNumber: return R->todonumber == 0 ? Blank : QString::number(R->todonumber);
    case tdcolDoneDate: return DayText(R->donedate);
    case tdcolDueDate: return R->duedate == 0 ? Blank : FormatDueDateText(Width > Pad + 110, Width < Pad + 60, R->duedate);
    case tdcolStartDate: return DayText(R->startdate);
    case tdcolCreated: return DayText(R->date_created);
    case tdcolUser: return R->username;
    case tdcolCreator: return R->creatorname;
    case tdcolState:
    case tdcolPriority: return Blank;
    case tdcolProgress:
        // A progress of 0 is hidden as long as work hasn't begun. In the other states "0 %" is
        // shown, since it then says something.
        return R->Progress == 0 && (R->TaskState == kltdstNotStarted || R->TaskState == kltdstChecking)
            ? Blank : QStringLiteral("%1 %").arg(R->Progress);
    case tdcolEstimate: return R->minutesestimated == 0 ? Blank : FormatDurationWithUnit(R->minutesestimated, true);
    case tdcolSubject: return R->subject;
    case tdcolText: return R->text.isEmpty() ? Blank : QString(R->text).replace(QLatin1Char('\t'), QLatin1Char(' '));
    case tdcolProject: return R->fullprojectname.isEmpty() ? Blank : R->fullprojectname;
    default: return Blank;
    }
}

QString TdzKLTreeTodo::NodeStaticText(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    // The number of tasks below the group, painted in grey after the caption. It is kept by
    // RecountGroupTotals.
    if (R->Nodetype != nttdTodo)
        return Column == FirstVisibleColumn() ? QStringLiteral("/ %1").arg(R->totalcount) : QString();
    // Lower numbers are more urgent, so this covers high and everything above it. The mark stands
    // in for the priority column and is left out when that column is visible.
    if (Column == tdcolSubject && R->priority <= klpriHigh && !Header()->ColumnVisible(tdcolPriority))
        return QStringLiteral("!");
    return {};
}

QVariant TdzKLTreeTodo::NodeStaticForeground(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    if (R->Nodetype == nttdTodo && Column == tdcolSubject && R->priority <= klpriHigh)
        return TodoBGR(0x0000FF);
    return TodoBGR(0x808080);
}

QVariant TdzKLTreeTodo::NodeHint(const QModelIndex&, int) const
{
    // The preview hint takes the place of per-cell hints.
    return {};
}

QVariant TdzKLTreeTodo::NodeForeground(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    // For groups this is meaningful only if they are due date groups, because the others have no
    // duedate.
    const int e = DueDays(R->duedate);
    QColor C;
    if (R->Nodetype != nttdTodo) {
        // The later assignments overrule the earlier ones: dark blue as the base, red if tasks
        // below are overdue, and white on the tinted due date groups, where the other two would be
        // hard to read.
        if (R->Nodetype != nttdCategory)
            C = TodoBGR(0x800000);
        if (R->duecount > 0 && !DueFilter())
            C = TodoBGR(0x0000FF);
        if (R->Nodetype == nttdDate && GroupBy == klgbtdDateDue && R->duedate > 0 && R->donedate == 0 && e >= 0 && e <= 2)
            C = TodoBGR(0xFFFFFF);
    } else {
        const bool Done = R->donedate > 0;
        // Due cells for yesterday and today get a tinted background instead of red text. The
        // category column never turns red either.
        if (!(Column == tdcolDueDate && R->duedate > 0 && !Done && (e == 0 || e == 1))
            && Column != tdcolCategory && IsOverdue(*R) && !DueFilter())
            C = TodoBGR(0x0000FF);
        // Overrules the overdue red set above: a start date that has been reached shows green, the
        // user's own name is faded, and finished tasks are grey.
        if (Column == tdcolStartDate && !Done && Today() >= Day(R->startdate))
            C = TodoBGR(0x008000);
        else if ((Column == tdcolUser && R->user_nr == CurrentUserNr) || (Column == tdcolCreator && R->creator_nr == CurrentUserNr))
            C = TodoBGR(0xC0C0C0);
        else if (R->TaskState == kltdstDone
                 && (Column == tdcolUser || Column == tdcolCreator || Column == tdcolSubject || Column == tdcolProject))
            C = TodoBGR(0x808080);
    }
    // The pale grey would hardly show on the selection colour, so a darker one is used there.
    if (C == TodoBGR(0xC0C0C0) && selectionModel() && selectionModel()->isSelected(Index))
        C = TodoBGR(0x808080);
    return C.isValid() ? QVariant(C) : QVariant();
}

QVariant TdzKLTreeTodo::NodeFont(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    QFont F = font();
    if (R->Nodetype != nttdTodo) {
        F.setBold(true);
        return F;
    }
    const int e = DueDays(R->duedate);
    const bool Done = R->donedate > 0;
    if (IsRunning(R))
        F.setBold(true);
    // The same condition as for the tinted due cell in NodeBackground and paint. Change all of
    // them together.
    if (Column == tdcolDueDate && R->duedate > 0 && !Done && (e == 0 || e == 1))
        F.setBold(true);
    const bool OwnUserCell = (Column == tdcolUser && R->user_nr == CurrentUserNr) || (Column == tdcolCreator && R->creator_nr == CurrentUserNr);
    const bool StartCell = Column == tdcolStartDate && !Done && Today() >= Day(R->startdate);
    // Striking out helps only where done and open tasks are mixed, so it is limited to the
    // unfiltered state view. The cells that have a colour meaning of their own are left out, in
    // line with NodeForeground.
    if (!StartCell && !OwnUserCell && R->TaskState == kltdstDone && FilterState == klfstdAll
        && (Column == tdcolUser || Column == tdcolCreator || Column == tdcolSubject || Column == tdcolProject))
        F.setStrikeOut(true);
    // Unread open tasks are bold in every column, as in a mail list.
    if (R->Readdate == 0 && !Done)
        F.setBold(true);
    return F;
}

QVariant TdzKLTreeTodo::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    const int e = DueDays(R->duedate);
    // The same test as in the delegate's paint, which covers this plain colour with a gradient.
    // NodeForeground relies on it for the white text.
    if (R->Nodetype == nttdDate && GroupBy == klgbtdDateDue && R->duedate > 0 && R->donedate == 0 && e >= 0 && e <= 2)
        return DueTint(e);
    if (R->Nodetype != nttdTodo)
        return {};
    if (IsRunning(R))
        return RunningColor();
    // The tint is lightened by 50 luma steps so that dark text stays readable on it.
    if (Column == tdcolDueDate && R->duedate > 0 && R->donedate == 0 && (e == 0 || e == 1))
        return TColorToQColor(ColorAdjustLuma(QColorToTColor(DueTint(e)), 50));
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

TKLTodoImage TdzKLTreeTodo::NodeImage(const QModelIndex& Index, int Column) const
{
    const TTodoRec* R = Rec(Index);
    if (!R)
        return {};
    const bool First = Column == FirstVisibleColumn();
    if (R->Nodetype == nttdTodo) {
        if (Column == tdcolPriority)
            return {TKLTodoImageList::Buttons, 93 - int(R->priority)};
        // The running task shows the running image whatever state is stored for it. Tasks not
        // started have no image.
        if (Column == tdcolState && R->TaskState != kltdstNotStarted)
            return {TKLTodoImageList::Buttons, IsRunning(R) ? 14 : GetTaskstateImageIndex(R->TaskState)};
        if (First && R->nodeimageindex >= 0)
            return {TKLTodoImageList::ProjectTree, R->nodeimageindex};
        return {};
    }
    if (!First)
        return {};
    // Must come before the limit below: the images of the states "In Bearbeitung" and "Erledigt"
    // are 2 and 4 and would be dropped by it.
    if (R->Nodetype == nttdTaskstate)
        return {TKLTodoImageList::Buttons, GetTaskstateImageIndex(R->TaskState)};
    // Also sorts out the -1 that date and category groups carry. Project icons with a number up to
    // 10 aren't shown.
    if (R->nodeimageindex <= 10)
        return {};
    return {R->Nodetype == nttdPriority ? TKLTodoImageList::Buttons : TKLTodoImageList::ProjectTree, R->nodeimageindex};
}

// Compares by the column, then by priority, then by task state, so equal values still come in a
// useful order. Columns without a case of their own go straight to the tie-breakers. Two nodes
// that agree in everything must give false both ways, or the sort breaks.
bool TdzKLTreeTodo::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const auto* RA = std::any_cast<TTodoRec>(&A->Data);
    const auto* RB = std::any_cast<TTodoRec>(&B->Data);
    if (!RA || !RB)
        return false;
    auto Text = [](const QString& X, const QString& Y) { return CompareNames(X, Y); };
    auto Days = [](TDateTime X, TDateTime Y) { return int(std::trunc(X - Y)); };
    int C = 0;
    switch (Column) {
    case tdcolCategory: C = Text(RA->categoryname, RB->categoryname); break;
    case tdcolUser: C = Text(RA->username, RB->username); break;
    case tdcolCreator: C = Text(RA->creatorname, RB->creatorname); break;
    case tdcolSubject: C = Text(RA->subject, RB->subject); break;
    case tdcolText: C = Text(RA->text, RB->text); break;
    case tdcolProject: C = Text(RA->fullprojectname, RB->fullprojectname); break;
    case tdcolNumber: C = RA->todonumber - RB->todonumber; break;
    case tdcolProgress: C = RA->Progress - RB->Progress; break;
    case tdcolPriority: C = int(RA->priority) - int(RB->priority); break;
    case tdcolEstimate: C = RA->minutesestimated - RB->minutesestimated; break;
    case tdcolDoneDate: C = Days(RA->donedate, RB->donedate); break;
    case tdcolDueDate: C = Days(RA->duedate, RB->duedate); break;
    case tdcolStartDate: C = Days(RA->startdate, RB->startdate); break;
    case tdcolCreated: C = Days(RA->date_created, RB->date_created); break;
    case tdcolState: {
        // Tasks not started come last in both directions (the base swaps
        // the operands for a descending sort).
        const bool Desc = SortDirection() != 0;
        // Descending, the base asks with the operands swapped. If A is not started the result is
        // then "less", which puts it after B once swapped back; ascending, the plain 1 does the
        // same. Two tasks not started stay equal and go to the tie-breakers.
        const bool A0 = RA->TaskState == kltdstNotStarted, B0 = RB->TaskState == kltdstNotStarted;
        if (A0 && !B0)
            C = Desc ? -1 : 1;
        else if (B0 && !A0)
            C = Desc ? 1 : -1;
        else if (!A0)
            C = int(RA->TaskState) - int(RB->TaskState);
        break;
    }
    default: break;
    }
    if (C == 0)
        C = int(RA->priority) - int(RB->priority);
    if (C == 0)
        C = int(RA->TaskState) - int(RB->TaskState);
    return C < 0;
}

// ------------------------------------------------------------ preview

void TdzKLTreeTodo::HidePreviewHintwindow()
{
    if (FHintWindow) {
        TdzHintwindow* W = FHintWindow.data();
        // Cleared before the window is freed, so a call that arrives meanwhile finds nothing left
        // to free.
        FHintWindow = nullptr;
        FreeHintPopup(W, false);
    }
    // Forgetting the node lets the hint appear again when the mouse next moves over the same task.
    FHintNode = QPersistentModelIndex();
}

// Collects only what differs from the ordinary: the state if begun, the priority if not normal,
// and creator or assignee if it isn't the current user. Then follow subject and description.
// Groups and invalid nodes give an empty text, which means no hint.
QString TdzKLTreeTodo::PreviewHintText(const QModelIndex& Index) const
{
    const TTodoRec* R = Rec(Index);
    if (!R || R->Nodetype != nttdTodo)
        return {};
    const QString NL = QStringLiteral("\r\n");
    QString T;
    if (R->project_nr != NoneKey())
        T += QStringLiteral("\\hs") + GetProjectCaption(R->project_nr, true, true) + QStringLiteral("\\he");
    if (R->TaskState != kltdstNotStarted) {
        T += QStringLiteral("Status: ") + GetTaskstateText(R->TaskState, false);
        // Only these states are shown with the reason entered for them.
        if ((R->TaskState == kltdstPaused || R->TaskState == kltdstWaiting || R->TaskState == kltdstDeclined)
            && !R->TaskStateComment.isEmpty())
            T += QStringLiteral(" (%1)").arg(R->TaskStateComment);
        T += NL;
    }
    if (R->priority != klpriNormal)
        T += QStringLiteral("Priorität: ") + GetPriorityText(R->priority) + NL;
    if (R->minutesestimated > 0)
        T += QStringLiteral("Aufwand: ") + FormatDurationWithUnit(R->minutesestimated, true) + NL;
    if (R->Progress > 0 && R->TaskState != kltdstNotStarted && R->TaskState != kltdstChecking)
        T += QStringLiteral("Fortschritt: %1 %").arg(R->Progress) + NL;
    if (R->creator_nr != CurrentUserNr)
        T += QStringLiteral("Ersteller: ") + R->creatorname + NL;
    if (R->user_nr != CurrentUserNr)
        T += QStringLiteral("Bearbeiter: ") + R->username + NL;
    if (R->startdate > 0)
        T += QStringLiteral("Erledigen ab: ") + DateToStr(R->startdate) + NL;
    if (R->duedate > 0)
        T += QStringLiteral("Fällig am: ") + DateToStr(R->duedate) + NL;
    if (R->donedate > 0)
        T += QStringLiteral("Erledigt am: ") + DateToStr(R->donedate) + NL;
    const QString Separator = QString(42, QLatin1Char('-')) + NL;
    // No line of dashes at the top when the task has no details to set apart.
    if (!T.trimmed().isEmpty())
        T += Separator;
    T += R->subject + NL;
    if (!R->text.trimmed().isEmpty())
        T += Separator + R->text.trimmed();
    // Cut and added again, so the text ends with one line break whether or not a description
    // followed the subject.
    if (T.endsWith(NL))
        T.chop(2);
    T.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return T + NL;
}

void TdzKLTreeTodo::mouseMoveEvent(QMouseEvent* Event)
{
    TdzKLCustomTree::mouseMoveEvent(Event);
    if (NoEvents || !FShowPreviewHint || FPreviewControl)
        return;
    const QModelIndex N = indexAt(Event->position().toPoint()).siblingAtColumn(0);
    // The mouse is still over the same row, so the hint stays as it is. FHintNode is also set for
    // rows without a hint, which saves building their text again on each move.
    if (N == QModelIndex(FHintNode))
        return;
    HidePreviewHintwindow();
    FHintNode = N;
    QString Text = PreviewHintText(N);
    if (Text.isEmpty())
        return;
    // The hint is placed at the left edge near the bottom of the list, not at the mouse, so it
    // doesn't cover the row being pointed at. The handler gets point and text before they are
    // used.
    QPoint Pt = mapToGlobal(QPoint(0, height() - Header()->height()));
    if (OnBeforePreviewHintShow)
        OnBeforePreviewHintShow(this, Pt, Text);
    const TTodoRec* R = Rec(N);
    const bool Asap = R && R->priority == klpriASAP;
    const QScreen* Screen = screen();
    FHintWindow = ShowHintPopupAt(Pt.x(), Pt.y(), Text, 10000, Asap ? hsWarning : hsInformation, -1, window(),
                                  Asap ? TColor(0x00FFFF) : clNone, nullptr,
                                  Screen ? Screen->availableGeometry().height() : -1);
}

void TdzKLTreeTodo::leaveEvent(QEvent* Event)
{
    HidePreviewHintwindow();
    TdzKLCustomTree::leaveEvent(Event);
}

void TdzKLTreeTodo::enterEvent(QEnterEvent* Event)
{
    TdzKLCustomTree::enterEvent(Event);
    if (OnBeforeAdd)
        OnBeforeAdd(this);
}

void TdzKLTreeTodo::NodeChecked(const QModelIndex& Index, bool Checked)
{
    const TTodoRec* R = Rec(Index);
    if (!R || R->Nodetype != nttdTodo)
        return;
    // Copied, because the handler may reload the list, after which R points into a node that is
    // gone.
    const QString Nr = R->todo_nr;
    if (!OnTodoCheckedChange) {
        TodoChecked(Index, Checked);
        return;
    }
    // The handler refused the change, so the check mark is set back. The node is looked up again
    // by key, since the tree may have been rebuilt meanwhile; if the task has left the list there
    // is nothing to reset.
    if (!OnTodoCheckedChange(Nr, Checked)) {
        if (const QModelIndex N = FindNode(Nr); N.isValid())
            FModel->SetChecked(N, !Checked);
    }
}

// Turns a focus change by the user into a selection. The node has the focus already, so
// SetSelectedTodo_Nr only refreshes the preview, calls the listeners and updates the status. For a
// group the key is empty, which clears a visible preview.
void TdzKLTreeTodo::FocusChanged(const QModelIndex& Current)
{
    if (NoEvents)
        return;
    HidePreviewHintwindow();
    NoEvents = true;
    SetSelectedTodo_Nr(NodeKey(Current));
    NoEvents = false;
}

// ------------------------------------------------------------ painting

QRect TdzKLTreeTodoDelegate::CategorySquare(const QRect& Cell, const QModelIndex& Index) const
{
    // Gives the place of the colour square, or an invalid rectangle if the cell has none. Both
    // paint and editorEvent use it, so the drawn contents and the clickable area shift by the same
    // amount.
    auto* Tree = qobject_cast<TdzKLTreeTodo*>(parent());
    const TTodoRec* R = Tree ? Tree->Rec(Index) : nullptr;
    if (!R || R->categorycolor < 1 || R->categorycolor == clNone)
        return {};
    int MaxSide = 0;
    if (R->Nodetype == nttdCategory && Index.column() == Tree->FirstVisibleColumn())
        MaxSide = 1 << 20;
    else if (R->Nodetype == nttdTodo && Index.column() == tdcolCategory && R->todocategory_nr != NumberedGUID(1))
        MaxSide = 12;
    else
        return {};
    const QRect Rc = Cell.adjusted(2, 2, -2, -2);
    // In a cell 20 high, 16 remain after the margins. A task's square then has a side of 12 and
    // starts 2 below the margin, which centres it.
    const int Side = std::min(Rc.height(), MaxSide);
    return QRect(Rc.left(), Rc.top() + (Rc.height() - Side) / 2, Side, Side);
}

bool TdzKLTreeTodoDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                                        const QModelIndex& Index)
{
    // paint moves the contents to the right of the square, and the check box with them. Without
    // the same shift here, clicks would be tested against the place where the box isn't drawn.
    QStyleOptionViewItem O = Option;
    if (const QRect Sq = CategorySquare(Option.rect, Index); Sq.isValid())
        O.rect.setLeft(Sq.right() + 3);
    return QStyledItemDelegate::editorEvent(Event, Model, O, Index);
}

// Paints in layers: first the special backgrounds, progress bar and colour square, then the
// standard item with text, check box and icon on top, and last the grey extra text and the corner
// mark. Where a background was painted here, the brush of the option is removed so that the
// standard item doesn't cover it.
void TdzKLTreeTodoDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    auto* Tree = qobject_cast<TdzKLTreeTodo*>(parent());
    const TTodoRec* R = Tree ? Tree->Rec(Index) : nullptr;
    if (!R) {
        QStyledItemDelegate::paint(Painter, Option, Index);
        return;
    }
    const int Column = Index.column();
    QStyleOptionViewItem O = Option;
    initStyleOption(&O, Index);
    const TKLTodoImage Img = Tree->NodeImage(Index, Column);
    // Set in the option and not drawn directly, so the style reserves the space and places the
    // text after it.
    if (Img.List != TKLTodoImageList::None && Img.Index >= 0) {
        TfrmKLIcons* Icons = KLIcons();
        TPngImageList* L = Img.List == TKLTodoImageList::Buttons ? Icons->ilButtons : Icons->ilProjectTree;
        if (L) {
            O.icon = L->Icon(Img.Index);
            O.features |= QStyleOptionViewItem::HasDecoration;
            O.decorationSize = QSize(L->Width(), L->Height());
        }
    }
    auto Gradient = [&](const QRect& Rc, const QColor& C) {
        const TColor T = QColorToTColor(C);
        DrawGradient(*Painter, Rc, gtVertical, {T, ScaleColorBrightness(T, 0.9)});
    };
    const int e = TdzKLTreeTodo::DueDays(R->duedate);
    Painter->save();
    // Due date groups and the running task get a gradient in place of the flat colour from
    // NodeBackground. The conditions match those there.
    if (R->Nodetype == nttdDate && Tree->GroupBy == klgbtdDateDue && R->duedate > 0 && R->donedate == 0 && e >= 0 && e <= 2) {
        Gradient(Option.rect, TdzKLTreeTodo::DueTint(e));
        O.backgroundBrush = Qt::NoBrush;
    } else if (R->Nodetype == nttdTodo) {
        if (Tree->IsRunning(R)) {
            Gradient(Option.rect, TdzKLTreeTodo::RunningColor());
            O.backgroundBrush = Qt::NoBrush;
        }
        if (Column == tdcolProgress && R->Progress >= 1) {
            const QRect Cell = Option.rect.adjusted(1, 1, -1, -1);
            // The bar keeps to the top of the cell and is at most 15 high, so it doesn't grow with
            // a multi-line row.
            const QRect Bar(Cell.left(), Cell.top(), Cell.width(), std::min(15, Cell.height()));
            Painter->fillRect(Bar, Qt::white);
            Painter->setPen(TodoBGR(0x606060));
            // Drawing a rectangle with a pen covers one pixel more to the right and below, hence
            // the reduction.
            Painter->drawRect(Bar.adjusted(0, 0, -1, -1));
            const QRect Inner = Bar.adjusted(1, 1, -1, -1);
            // In a column 70 wide the inner width is 66, so 50 percent fills 33. Values above 100
            // are cut, so the bar can't run out of its frame.
            const int W = int(double(Inner.width()) / 100.0 * std::min(R->Progress, 100));
            if (W > 0)
                Gradient(QRect(Inner.left(), Inner.top(), W, Inner.height()), TdzKLTreeTodo::RunningColor());
            O.backgroundBrush = Qt::NoBrush;
        }
        // Comes after the running gradient and paints over it in this cell, so a due date for
        // yesterday or today stays visible on the running task. The lighter tint sits inside a
        // white edge of one pixel.
        if (Column == tdcolDueDate && R->duedate > 0 && R->donedate == 0 && (e == 0 || e == 1)) {
            Painter->fillRect(Option.rect, Qt::white);
            Painter->fillRect(Option.rect.adjusted(1, 1, -1, -1), TColorToQColor(ColorAdjustLuma(QColorToTColor(TdzKLTreeTodo::DueTint(e)), 50)));
            O.backgroundBrush = Qt::NoBrush;
        }
    }
    // A coloured square of a category: white, a darker border, the colour inside.
    if (const QRect Sq = CategorySquare(Option.rect, Index); Sq.isValid()) {
        Painter->fillRect(Sq, Qt::white);
        Painter->setPen(TColorToQColor(ColorAdjustLuma(R->categorycolor, -50)));
        Painter->drawRect(Sq.adjusted(0, 0, -1, -1));
        Gradient(Sq.adjusted(1, 1, -1, -1), TColorToQColor(R->categorycolor));
        // Leaves a gap of two pixels between the square and the contents. O is passed on to the
        // style below, and its left edge also sets the start of the grey text.
        O.rect.setLeft(Sq.right() + 3);
    }
    Painter->restore();
    // The grey text behind the cell text.
    const QString Static = Tree->NodeStaticText(Index, Column);
    // The prepared option as it stands (the base paint would read the
    // background from the model again and cover what was painted).
    QStyle* Style = O.widget ? O.widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_ItemViewItem, &O, Painter, O.widget);
    if (!Static.isEmpty()) {
        const QFontMetrics FM(O.font);
        // The grey text starts 8 pixels after the end of the cell text, allowing for an icon if
        // there is one. It is drawn after the item, or the item could paint over it.
        const int X = O.rect.left() + (O.icon.isNull() ? 0 : O.decorationSize.width() + 4) + FM.horizontalAdvance(O.text) + 8;
        Painter->save();
        QFont F(QStringLiteral("Tahoma"), 7);
        QVariant Color = Tree->NodeStaticForeground(Index, Column);
        if (R->Nodetype == nttdTodo && R->priority <= klpriHigh)
            F.setBold(true);
        Painter->setFont(F);
        Painter->setPen(Color.value<QColor>());
        Painter->drawText(QRect(X, O.rect.top(), std::max(0, O.rect.right() - X), O.rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, Static);
        Painter->restore();
    }
    // Points to a description that isn't visible in the row. The record has that text only if
    // BuildSQL fetched the comment, here for the preview hint, so without it no mark appears.
    if (R->Nodetype == nttdTodo && Column == tdcolSubject && !R->text.isEmpty() && !Tree->Header()->ColumnVisible(tdcolText))
        DrawCornerMark(Painter, Option.rect);
}

QSize TdzKLTreeTodoDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    QSize S = QStyledItemDelegate::sizeHint(Option, Index);
    auto* Tree = qobject_cast<TdzKLTreeTodo*>(parent());
    const TTodoRec* R = Tree ? Tree->Rec(Index) : nullptr;
    // Only tasks grow, and only while the text column is visible. Group rows and single-line lists
    // keep the standard height.
    if (!R || R->Nodetype != nttdTodo || !Tree->IsMultiLine())
        return S;
    // Multi-line tasks: as high as the description (or the subject) needs.
    const QFontMetrics FM(Tree->font());
    // Measures the height of the text wrapped to the column's width, less 8 for the margins. The
    // lower limit of 20 keeps a very narrow column from giving no usable width, and the tall
    // rectangle leaves the height open.
    auto Needed = [&](int Column, const QString& Text) {
        const int W = std::max(20, Tree->Header()->ColumnWidth(Column) - 8);
        return FM.boundingRect(QRect(0, 0, W, 100000), Qt::TextWordWrap, Text).height() + 4;
    };
    // The higher of description and subject decides, with at least 17, and the row is never lower
    // than the standard height. The result depends on the column widths, so it changes when those
    // are dragged.
    const int H = std::max(std::max(Needed(tdcolText, R->text), 17), Needed(tdcolSubject, R->subject));
    S.setHeight(std::max(S.height(), H));
    return S;
}

} // namespace kl
