// The operations of the task list that change tasks: the check box (done and
// reopen), the batch updates of the selected tasks, the moves by drag and
// drop onto group nodes, the in-place edit of the subject and the soft
// deletion. They write table todo (through the REST task client in REST mode
// where it has a call for it), update the node records so that a repaint
// shows the new values, and tell the affected users.
#include "trees/dzKLTreeTodo.h"

#include "trees/dzKLTreeClients.h" // the export writers

#include "timing/KLTodoFuncs.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzString.h"
#include "controls/dzDialogsExt.h"
#include "core/KLClassesREST.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineSQL.h"

#include "ado/DB.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

namespace kl {

namespace {

// startDrag stores the task keys under this type, but the drop handlers go by the source widget
// and its selection, not by these bytes.
const char* const TodoMime = "application/x-kelvo-tasks";

// Gives an empty string for a null widget, so the result of window() can be passed without a
// check.
QString OwnerClass(const QWidget* W)
{
    return W ? QString::fromLatin1(W->metaObject()->className()) : QString();
}

// The busy cursor of an operation, restored however it ends.
struct TBusyCursor {
    // Qt keeps override cursors on a stack, so each push here needs exactly one restore; the
    // destructor supplies it on early returns too.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The assignee, the creator and holders of the right to edit other users' tasks pass; a null
// record never does. Keys are compared without regard to case.
bool TdzKLTreeTodo::MayChangeTodo(const TTodoRec* R)
{
    if (!R)
        return false;
    return R->user_nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0
           || R->creator_nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0
           || HasRight(QLatin1String(RightEditOtherTodos));
}

// Collects in tree order, not in the order of clicking, and skips selected group nodes. The
// pointers belong to the nodes, so a caller that removes nodes or re-reads the tree must keep the
// keys instead.
std::vector<TTodoRec*> TdzKLTreeTodo::SelectedTodoRecs() const
{
    std::vector<TTodoRec*> L;
    ForEachNode([&](const QModelIndex& I) {
        TTodoRec* R = Rec(I);
        if (R && R->Nodetype == nttdTodo && selectionModel()->isSelected(I))
            L.push_back(R);
    });
    return L;
}

// ------------------------------------------------------------ check box

void TdzKLTreeTodo::TodoChecked(const QModelIndex& Index, bool Checked)
{
    TTodoRec* R = Rec(Index);
    // Key, assignee and subject are copied first, since dialogs and database calls follow. After
    // those the node is looked up again by its key and R is no longer used.
    const QString Nr = R->todo_nr;
    const QString Assignee = R->user_nr;
    const QString Subject = R->subject;
    // Puts the box back to its former state. NoEvents is set meanwhile, so that this change is not
    // taken for another click by the user; the previous value is restored, not simply false.
    auto Revert = [&] {
        const bool Saved = NoEvents;
        NoEvents = true;
        if (const QModelIndex N = FindNode(Nr); N.isValid())
            FModel->SetChecked(N, !Checked);
        NoEvents = Saved;
    };
    // Changes made by the program itself, such as the one in Revert, end here and write nothing.
    if (NoEvents)
        return;
    // A change the user may not make is not made, and the box shows so.
    if (ReadOnly() || !MayChangeTodo(R)) {
        Revert();
        return;
    }
    if (Checked) {
        TDateTime Day = Date();
        // The task is saved first and the node follows only on success; a failed or declined
        // change puts the box back.
        if (!SetTodoTaskState(window(), Nr, Day, true, true)) {
            Revert();
            return;
        }
        if (TTodoRec* N = FindByNr(Nr)) {
            N->donedate = Day;
            N->TaskState = kltdstDone;
        }
        // Under the filters from klfstdOpen to klfstdToBeDone7Days a finished task no longer
        // belongs in the list, so its node goes. The test relies on the order of the enum values:
        // a new filter placed between these two is included.
        if (FilterState >= klfstdOpen && FilterState <= klfstdToBeDone7Days) {
            if (const QModelIndex N = FindNode(Nr); N.isValid()) {
                // The parent is held as a persistent index because the removal changes the model
                // before the parent is used again. A group left with no rows is removed too.
                const QPersistentModelIndex Parent = N.parent();
                FModel->RemoveNode(N);
                if (Parent.isValid() && FModel->rowCount(Parent) == 0)
                    FModel->RemoveNode(Parent);
            }
            RecountGroupTotals();
        }
    } else {
        // Only reopening asks here; any answer but yes restores the check mark and leaves the task
        // done.
        if (!AskYesNoOwner(window(),
                           QStringLiteral("Wollen Sie wirklich die Aufgabe\r\n\r\n\"%1\"\r\n\r\nwiedereröffnen?").arg(Subject),
                           QStringLiteral("Aufgabe wiedereröffnen"), QStringLiteral("{15933A5E-6FCD-4C06-9F0E-367C116E1B74}"), 1,
                           QStringLiteral("icoQuestion"))) {
            Revert();
            return;
        }
        // State and done date change in one statement, so a reopened task cannot keep its old
        // date. The two listed values fill the question marks in order; :utcnow is not among them.
        if (engine::Exec(QStringLiteral("update todo set taskstate = ?, DoneDate = null, LastChange = :utcnow where todo_nr = ?"),
                         {int(kltdstNotStarted), Nr})) {
            if (TTodoRec* N = FindByNr(Nr)) {
                N->donedate = 0;
                N->TaskState = kltdstNotStarted;
            }
            NotifyItemChanged(klitTodo, klicsUpdate, Nr, OwnerClass(window()));
            QString MessagingNr;
            // The assignee gets the reopened task announced like a new one, using the key copied
            // at the start.
            PostMessagingCommand(klmcNewTask, Assignee, Nr, QString(), 0, MessagingNr);
        } else {
            Revert();
        }
    }
    viewport()->update();
}

// ------------------------------------------------------------ batch updates

bool TdzKLTreeTodo::SetTaskstateForSelectedItems(TdzKLTreeTodoTaskState State)
{
    // The comment is asked for once and applies to the whole selection. Cancelling returns before
    // any task has been touched.
    QString Comment;
    if (State == kltdstPaused || State == kltdstWaiting || State == kltdstDeclined) {
        if (!InputQueryMemo(window(), QStringLiteral("Kommentar eingeben"), QStringLiteral("Kommentar:"), Comment, 350, 48))
            return false;
    }
    // One failure does not stop the loop. With three tasks of which the second is refused, the
    // first and third are changed and the result is false; an empty selection gives true.
    bool Result = true;
    for (TTodoRec* R : SelectedTodoRecs()) {
        // Another user's task changes its state only with the right.
        if (!MayChangeTodo(R)) {
            Result = false;
            continue;
        }
        bool Ok;
        // Done goes through SetTodoTaskState with today's date, and every other state goes through
        // ReopenTodo, which also receives the comment.
        if (State == kltdstDone) {
            TDateTime Day = Date();
            Ok = SetTodoTaskState(window(), R->todo_nr, Day, false, true);
            if (Ok)
                R->donedate = Day;
        } else {
            Ok = ReopenTodo(R->todo_nr, State, Comment, false);
            if (Ok) {
                // A task in any state but done carries no done date, so the node's date is cleared
                // along with the change.
                R->donedate = 0;
                // An empty comment leaves the text already shown on the node as it is.
                if (!Comment.isEmpty())
                    R->TaskStateComment = Comment;
            }
        }
        // The node takes the new state only after a successful save, so the repaint below never
        // shows a state that was refused.
        if (Ok)
            R->TaskState = State;
        Result = Result && Ok;
    }
    viewport()->update();
    return Result;
}

namespace {

// One column of the selected tasks: the REST call in REST mode, else the
// bound update; Apply runs on the node when it worked.
template <typename TRest, typename TApply>
bool UpdateSelected(const std::vector<TTodoRec*>& Recs, const QString& Column, const QVariant& Value, bool HasRest,
                    TRest Rest, TApply Apply)
{
    // Works through all records even after a failure and returns true only if each one succeeded;
    // no records also give true. Column is pasted into the SQL text, so callers must pass a fixed
    // name, while Value and the key are bound as parameters.
    bool Result = true;
    for (TTodoRec* R : Recs) {
        bool Ok;
        // Where the REST client has no call for the column, HasRest is false and the update runs
        // as SQL even in REST mode.
        if (RESTMode && HasRest)
            Ok = Rest(R->todo_nr);
        else
            Ok = engine::Exec(QStringLiteral("update todo set %1 = ?, LastChange = :utcnow where todo_nr = ?").arg(Column),
                              {Value, R->todo_nr});
        if (Ok)
            Apply(R);
        Result = Result && Ok;
    }
    return Result;
}

} // namespace

bool TdzKLTreeTodo::SetPriorityForSelectedItems(TKLPriority Priority)
{
    // On the REST path an errorcode of 0 counts as success; only then does the node get the new
    // priority.
    const bool Result = UpdateSelected(
        SelectedTodoRecs(), QStringLiteral("priority"), int(Priority), true,
        [&](const QString& Nr) { return TKLRESTClientSideTask::SetPriority(Nr, Priority).errorcode == 0; },
        [&](TTodoRec* R) { R->priority = Priority; });
    viewport()->update();
    return Result;
}

bool TdzKLTreeTodo::SetProgressForSelectedItems(int Progress)
{
    const bool Result = UpdateSelected(
        SelectedTodoRecs(), QStringLiteral("progress"), Progress, true,
        [&](const QString& Nr) { return TKLRESTClientSideTask::SetProgress(Nr, Progress).errorcode == 0; },
        [&](TTodoRec* R) { R->Progress = Progress; });
    viewport()->update();
    return Result;
}

bool TdzKLTreeTodo::SetCategoryForSelectedItems(const QString& todocategory_nr)
{
    // Name and colour are read once before the loop and copied to each changed node, which
    // displays them beside the key. If the category is not found, the name stays empty and the
    // colour clNone.
    QString Name;
    TColor Color = clNone;
    if (auto D = engine::Open(QStringLiteral("select categoryname, color from todocategory where todocategory_nr = ?"),
                              {todocategory_nr});
        D && !D->Eof()) {
        Name = D->FieldByName(QStringLiteral("categoryname"))->AsString();
        // A null colour must not be read as a number, since 0 would be black; clNone stays
        // instead.
        if (!D->FieldByName(QStringLiteral("color"))->IsNull())
            Color = TColor(D->FieldByName(QStringLiteral("color"))->AsInteger());
    }
    const bool Result = UpdateSelected(
        SelectedTodoRecs(), QStringLiteral("todocategory_nr"), todocategory_nr, true,
        [&](const QString& Nr) { return TKLRESTClientSideTask::SetCategory(Nr, todocategory_nr).errorcode == 0; },
        [&](TTodoRec* R) {
            R->todocategory_nr = todocategory_nr;
            R->categoryname = Name;
            R->categorycolor = Color;
        });
    viewport()->update();
    return Result;
}

bool TdzKLTreeTodo::SetMinutesEstimatedForSelectedItems(int Minutes)
{
    // HasRest is false here, so the lambda returning false is never called; it only fills the
    // template's parameter.
    const bool Result = UpdateSelected(
        SelectedTodoRecs(), QStringLiteral("minutesestimated"), Minutes, false, [](const QString&) { return false; },
        [&](TTodoRec* R) { R->minutesestimated = Minutes; });
    viewport()->update();
    return Result;
}

bool TdzKLTreeTodo::SetUserForSelectedItems(const QString& user_nr)
{
    // The caption is the same for the whole selection, so it is fetched once.
    const QString Caption = GetUserCaption(user_nr, false);
    bool Result = true;
    for (TTodoRec* R : SelectedTodoRecs()) {
        // Compared before user_nr is overwritten below. Of three tasks with one already assigned
        // to this user, all three are updated, but in SQL mode only two messages are posted.
        const bool Changed = R->user_nr.compare(user_nr, Qt::CaseInsensitive) != 0;
        bool Ok;
        if (RESTMode) {
            Ok = TKLRESTClientSideTask::SetUser(R->todo_nr, user_nr).errorcode == 0;
        } else {
            Ok = engine::Exec(QStringLiteral("update todo set user_nr = ?, LastChange = :utcnow where todo_nr = ?"),
                              {user_nr, R->todo_nr});
            if (Ok && Changed) {
                QString MessagingNr;
                PostMessagingCommand(klmcNewTask, user_nr, R->todo_nr, QString(), 0, MessagingNr);
            }
        }
        if (Ok) {
            R->user_nr = user_nr;
            R->username = Caption;
        }
        Result = Result && Ok;
    }
    viewport()->update();
    return Result;
}

// ------------------------------------------------------------ moves

bool TdzKLTreeTodo::MoveSelected(const std::function<bool(TTodoRec* R)>& Move)
{
    // The shared frame of all moves: Move writes one task and returns whether it did. The nodes
    // are not adjusted by the callbacks; the list is brought up to date once at the end.
    const std::vector<TTodoRec*> Recs = SelectedTodoRecs();
    if (Recs.empty())
        return true;
    TBusyCursor Busy;
    const bool SavedNoEvents = NoEvents;
    // List events stay off while tasks are moved and the tree is rebuilt; the former value comes
    // back further down.
    NoEvents = true;
    const int Total = int(Recs.size());
    std::unique_ptr<IDZProgress> Progress;
    // Ten tasks run without a progress window, eleven or more get one that can be cancelled.
    if (Total >= 11)
        Progress = StartProgressExBase(QStringLiteral("Fortschritt"), piNone, QString(), QString(), Total, 400, false, window());
    QStringList Moved;
    // The records belong to nodes that a move may not touch: keep the keys.
    QStringList Keys;
    for (const TTodoRec* R : Recs)
        Keys << R->todo_nr;
    for (int i = 0; i < Total; ++i) {
        if (Progress) {
            // Cancelling ends the loop but undoes nothing: tasks already moved stay moved, and the
            // refresh below still runs.
            if (Progress->Cancel())
                break;
            Progress->SetText(QStringLiteral("Verschiebe Aufgabe") + QStringLiteral(" %1 / %2 ...").arg(i + 1).arg(Total));
            Progress->SetPosition(i + 1);
        }
        // Looked up again in each round, because events handled in the previous round may have
        // changed the tree. A task no longer listed is skipped.
        TTodoRec* R = FindByNr(Keys[i]);
        if (!R)
            continue;
        if (Move(R))
            Moved << Keys[i];
        // Lets the progress window repaint and take a click on cancel. Other events run here as
        // well, which is why no record pointer is kept across this call.
        QCoreApplication::processEvents();
    }
    Progress.reset();
    // A single moved task is entered anew on its own, which avoids reading the whole list. Several
    // tasks, or a single one whose move was refused, lead to a full read.
    if (Total == 1 && !Moved.isEmpty()) {
        AddTodoEntry(Moved.first(), true, false);
        RecountGroupTotals();
    } else {
        Read(QString());
    }
    // Restored before the selection is rebuilt, so that the selection change runs under the
    // caller's own setting.
    NoEvents = SavedNoEvents;
    clearSelection();
    // Of several moved tasks, the last one in list order ends up selected.
    if (!Moved.isEmpty())
        SetSelectedTodo_Nr(Moved.last());
    viewport()->update();
    // True says that the move ran, not that each task changed; refused tasks are merely absent
    // from Moved.
    return true;
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherProject(const QString& project_nr, const QString& user_nr)
{
    // Without a target project there is nothing to do, which counts as success.
    if (project_nr.isEmpty())
        return true;
    return MoveSelected([&](TTodoRec* R) {
        if (!user_nr.isEmpty())
            return SetTodoUser(R->todo_nr, user_nr, R->user_nr.compare(user_nr, Qt::CaseInsensitive) != 0);
        return SetTodoProject(R->todo_nr, project_nr, QString(), !R->user_nr.isEmpty());
    });
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherUser(const QString& user_nr)
{
    if (user_nr.isEmpty())
        return true;
    return MoveSelected([&](TTodoRec* R) {
        // A task that already belongs to the user is not written and not counted as moved. With
        // five selected and two already his, Moved holds three.
        if (R->user_nr.compare(user_nr, Qt::CaseInsensitive) == 0)
            return false;
        return SetTodoUser(R->todo_nr, user_nr, true);
    });
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherPriority(int priority)
{
    // Only the table is written; the new priority and group appear through the refresh in
    // MoveSelected.
    return MoveSelected([&](TTodoRec* R) {
        return engine::Exec(QStringLiteral("update todo set priority = ?, LastChange = :utcnow where todo_nr = ?"),
                            {priority, R->todo_nr});
    });
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherTaskstate(int taskstate)
{
    return MoveSelected([&](TTodoRec* R) {
        // Another user's task changes its state only with the right.
        if (!MayChangeTodo(R))
            return false;
        return engine::Exec(QStringLiteral("update todo set taskstate = ?, LastChange = :utcnow where todo_nr = ?"),
                            {taskstate, R->todo_nr});
    });
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherDate(const QString& feld, TDateTime datum)
{
    // Only the two date columns a date group stands for.
    QString Column;
    // The column name becomes part of the SQL text, so the caller's string is only compared and a
    // fixed literal is used. Any other field changes nothing and still returns true.
    if (feld.compare(QLatin1String("ToBeDoneTill"), Qt::CaseInsensitive) == 0)
        Column = QStringLiteral("ToBeDoneTill");
    else if (feld.compare(QLatin1String("tobedonefrom"), Qt::CaseInsensitive) == 0)
        Column = QStringLiteral("tobedonefrom");
    else
        return true;
    // A date of 0 stands for no date, so an empty value is passed in place of a date parameter.
    const QVariant Value = datum > 0 ? engine::DateParam(datum) : QVariant();
    return MoveSelected([&](TTodoRec* R) {
        return engine::Exec(QStringLiteral("update todo set %1 = ?, LastChange = :utcnow  where todo_nr = ?").arg(Column),
                            {Value, R->todo_nr});
    });
}

bool TdzKLTreeTodo::MoveSelectedNodesToAnotherCategory(const QString& todocategory_nr, const TTodoRec* parentnodedata)
{
    if (todocategory_nr.isEmpty())
        return true;
    // Copies: the move re-reads the tree and the parent node goes with it.
    const std::optional<TTodoRec> Parent = parentnodedata ? std::optional<TTodoRec>(*parentnodedata) : std::nullopt;
    // A category group may lie inside another group, and a drop there means both. Dropped on a
    // category below a user group, a task first gets the category and then that user.
    return MoveSelected([&](TTodoRec* R) {
        const QString Nr = R->todo_nr;
        // If the category cannot be saved, the parent's value is not tried and the task does not
        // count as moved.
        if (!engine::Exec(QStringLiteral("update todo set todocategory_nr = ?, lastchange = :utcnow where todo_nr = ?"), {todocategory_nr, Nr}))
            return false;
        if (!Parent)
            return true;
        // Only parent groups that stand for a single task column add a second update; below any
        // other parent the category alone changes.
        switch (Parent->Nodetype) {
        case nttdUser: return engine::Exec(QStringLiteral("update todo set user_nr = ?, lastchange = :utcnow where todo_nr = ?"), {Parent->user_nr, Nr});
        case nttdProjekt: return engine::Exec(QStringLiteral("update todo set project_nr = ?, lastchange = :utcnow where todo_nr = ?"), {Parent->project_nr, Nr});
        case nttdPriority: return engine::Exec(QStringLiteral("update todo set priority = ?, lastchange = :utcnow where todo_nr = ?"), {int(Parent->priority), Nr});
        case nttdTaskstate: return engine::Exec(QStringLiteral("update todo set taskstate = ?, lastchange = :utcnow where todo_nr = ?"), {int(Parent->TaskState), Nr});
        default: return true;
        }
    });
}

// ------------------------------------------------------------ drag and drop

bool TdzKLTreeTodo::AcceptsDrop(QObject* Source, const QModelIndex& Target) const
{
    // Qt reports no source object for a drag from another program, so the cast also refuses those.
    // Other widgets of this program are refused the same way.
    if (RESTMode || !qobject_cast<TdzKLTreeTodo*>(Source))
        return false;
    const TTodoRec* R = Rec(Target);
    if (!R)
        return false;
    switch (R->Nodetype) {
    case nttdUser:
    case nttdProjekt:
    case nttdPriority:
    case nttdTaskstate:
    case nttdCategory: return true;
    // A date group takes drops only when the list is grouped by start or due date, the two columns
    // that MoveSelectedNodesToAnotherDate can write.
    case nttdDate: return GroupBy == klgbtdDateStart || GroupBy == klgbtdDateDue;
    default: return false;
    }
}

bool TdzKLTreeTodo::DropFrom(QObject* Source, const QModelIndex& Target)
{
    // Tested again at the drop itself. Passing it also guarantees that the cast and the target
    // record below are not null.
    if (!AcceptsDrop(Source, Target))
        return false;
    auto* From = qobject_cast<TdzKLTreeTodo*>(Source);
    // This is the selection of the receiving list, which the re-read would lose; it is selected
    // again at the end.
    const QString Remembered = SelectedTodo_Nr();
    // A copy: the move re-reads the trees.
    const TTodoRec R = *Rec(Target);
    // Copied for the same reason as the target. Top-level groups have no parent record, so this
    // stays empty for them.
    const TTodoRec* ParentRec = Rec(Target.parent());
    const std::optional<TTodoRec> Parent = ParentRec ? std::optional<TTodoRec>(*ParentRec) : std::nullopt;
    // The selection of the tree the drag started in is what moves.
    switch (R.Nodetype) {
    case nttdUser: From->MoveSelectedNodesToAnotherUser(R.user_nr); break;
    case nttdProjekt: From->MoveSelectedNodesToAnotherProject(R.project_nr, QString()); break;
    case nttdPriority: From->MoveSelectedNodesToAnotherPriority(int(R.priority)); break;
    case nttdTaskstate: From->MoveSelectedNodesToAnotherTaskstate(int(R.TaskState)); break;
    case nttdCategory: From->MoveSelectedNodesToAnotherCategory(R.todocategory_nr, Parent ? &*Parent : nullptr); break;
    case nttdDate:
        // The grouping of the receiving list decides which column is meant, even if the dragged
        // tasks come from a list grouped otherwise.
        if (GroupBy == klgbtdDateDue)
            From->MoveSelectedNodesToAnotherDate(QStringLiteral("ToBeDoneTill"), R.duedate);
        else
            From->MoveSelectedNodesToAnotherDate(QStringLiteral("tobedonefrom"), R.startdate);
        break;
    default: break;
    }
    // The source list refreshes itself in MoveSelected. A different receiving list has not been
    // told yet and must read its tasks again.
    if (From != this)
        Read(QString());
    if (!Remembered.isEmpty())
        SetSelectedTodo_Nr(Remembered);
    return true;
}

void TdzKLTreeTodo::startDrag(Qt::DropActions)
{
    // Only tasks are dragged.
    if (RESTMode || SelectedTodosCount() == 0)
        return;
    // Qt deletes the drag object after the drag, and the drag owns the mime data, so neither is
    // deleted here.
    auto* Drag = new QDrag(this);
    auto* Mime = new QMimeData;
    Mime->setData(QLatin1String(TodoMime), SelectedListTodo_Nr().toUtf8());
    Drag->setMimeData(Mime);
    // Runs until the button is released. The tasks are moved by the receiver's dropEvent, so the
    // returned action is not needed.
    Drag->exec(Qt::MoveAction);
}

void TdzKLTreeTodo::dragEnterEvent(QDragEnterEvent* Event)
{
    // On entry only the kind of source is tested; whether the node below the pointer takes the
    // drop changes with each move and is tested in dragMoveEvent.
    if (qobject_cast<TdzKLTreeTodo*>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeTodo::dragMoveEvent(QDragMoveEvent* Event)
{
    if (AcceptsDrop(Event->source(), indexAt(Event->position().toPoint())))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeTodo::dropEvent(QDropEvent* Event)
{
    // The move has already been carried out when the event is accepted; a refused target leaves
    // all tasks as they were.
    if (!DropFrom(Event->source(), indexAt(Event->position().toPoint()))) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

// ------------------------------------------------------------ subject edit

bool TdzKLTreeTodo::NodeEditable(const QModelIndex& Index) const
{
    // The subject is the only column edited in place, and only while it is shown.
    if (Index.column() != tdcolSubject || !Header()->ColumnVisible(tdcolSubject))
        return false;
    const TTodoRec* R = Rec(Index);
    // Group nodes and finished tasks are refused; either a done date or the done state is enough
    // to count as finished.
    if (!R || R->Nodetype != nttdTodo || R->donedate > 0 || R->TaskState == kltdstDone)
        return false;
    // Narrower than MayChangeTodo: the right to edit other users' tasks is not consulted here,
    // only assignee and creator pass.
    if (R->user_nr.compare(CurrentUserNr, Qt::CaseInsensitive) != 0
        && R->creator_nr.compare(CurrentUserNr, Qt::CaseInsensitive) != 0)
        return false;
    return CheckEnabled(pmctEdit, R->todo_nr);
}

bool TdzKLTreeTodo::NodeSetText(const QModelIndex& Index, const QString& Text)
{
    // Checked again when the text arrives, because the task may have been finished or reassigned
    // while the editor was open.
    if (!NodeEditable(Index))
        return false;
    TTodoRec* R = Rec(Index);
    // A subject is a single line, so further lines of pasted text are dropped. If nothing remains,
    // the old subject stays.
    const QString T = FirstLine(Text);
    if (T.isEmpty())
        return false;
    if (!UpdateFieldValue(QStringLiteral("todo"), QStringLiteral("text"), QStringLiteral("todo_nr = ?"), T, false, {R->todo_nr}))
        return false;
    // The time stamp is a separate statement after the text; its outcome does not matter to the
    // result, since the subject is already saved.
    engine::Exec(QStringLiteral("update todo set lastchange = :utcnow where todo_nr = ?"), {R->todo_nr});
    R->subject = T;
    FModel->NodeChanged(Index);
    return true;
}

// ------------------------------------------------------------ deletion

bool TdzKLTreeTodo::DeleteByNr(const QString& Todo_Nr, bool Ask)
{
    // The key must name a task in the list, even when the selection decides what is deleted; a
    // group or an unknown key ends here.
    const TTodoRec* Focused = FindByNr(Todo_Nr);
    if (!Focused || Focused->Nodetype != nttdTodo)
        return false;
    std::vector<TTodoRec*> Recs = SelectedTodoRecs();
    if (Recs.empty())
        Recs.push_back(FindByNr(Todo_Nr));
    // A single task is named in the question, cut to 80 characters to keep the dialog small;
    // several are only counted.
    const QString Question = Recs.size() == 1
        ? QStringLiteral("Wollen Sie die Aufgabe\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Recs.front()->subject.left(80))
        : QStringLiteral("Wollen Sie die %1 Aufgaben wirklich löschen?").arg(Recs.size());
    if (Ask && !AskYesNoOwner(window(), Question, QStringLiteral("Aufgabe löschen"), QString(), 3, QStringLiteral("icoDelete"))) {
        RecountGroupTotals();
        viewport()->update();
        return false;
    }
    // Removing a node takes its record with it, so the loop works on keys and finds each node
    // anew.
    QStringList Keys;
    for (const TTodoRec* R : Recs)
        Keys << R->todo_nr;
    bool Result = false;
    QString Next;
    for (const QString& Nr : Keys) {
        const QModelIndex N = FindNode(Nr);
        if (!N.isValid())
            continue;
        // A task someone is recording on stays (the routine says so).
        Result = DeleteTodo(window(), Nr, false, true);
        // The neighbour must be read before the node is removed. Tasks due for deletion are passed
        // over: with A, B, C, D and B and C selected, B offers nothing because C goes too, and C
        // then offers D.
        const QModelIndex Sibling = N.siblingAtRow(N.row() + 1);
        if (const TTodoRec* S = Rec(Sibling); S && S->Nodetype == nttdTodo && !Keys.contains(S->todo_nr))
            Next = S->todo_nr;
        if (Result) {
            // The node, or its group when this was the group's only task,
            // or the group's group when that too held nothing else.
            QModelIndex Gone = N;
            const QModelIndex P = N.parent();
            // The count still includes the node itself, so below 2 means it is the only one. For a
            // user group holding one category with one task, Gone climbs to the user group and a
            // single removal takes all three levels.
            if (P.isValid() && FModel->rowCount(P) < 2) {
                Gone = P;
                const QModelIndex G = P.parent();
                if (G.isValid() && FModel->rowCount(G) < 2)
                    Gone = G;
            }
            FModel->RemoveNode(Gone);
        }
        NotifyItemChanged(klitTodo, klicsDelete, Nr);
    }
    // With no following task in the group, as after deleting its last one, no new selection is
    // made.
    if (!Next.isEmpty()) {
        clearSelection();
        SetSelectedTodo_Nr(Next);
    }
    RecountGroupTotals();
    viewport()->update();
    return Result;
}

bool TdzKLTreeTodo::DeleteSelected(bool Ask)
{
    // The key serves as the entry check of DeleteByNr; from there the whole selection is deleted,
    // not just this task.
    return DeleteByNr(SelectedTodo_Nr(), Ask);
}

// ------------------------------------------------------------ export

bool TdzKLTreeTodo::ExportToFile(TKLExportmode exportmode, QString& filename, bool ExportGUIDS)
{
    // Before the list has a query there is nothing to export, and the clipboard is no target for
    // the file writers.
    if (SQL_data.isEmpty() || exportmode == exClipboard)
        return false;
    QVariantList Params;
    // The list's query is run again, so the export follows its current result and not the nodes in
    // the tree.
    const QString SQL = BuildSQL(QString(), Params);
    QStringList Ors;
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params))
        for (; !Q->Eof(); Q->Next()) {
            // The writers take SQL text: the keys enter as literals, each a
            // GUID as read.
            const QString K = Q->FieldByName(QStringLiteral("todo_nr"))->AsString();
            const QString Term = QStringLiteral(" (t.todo_nr = '%1') ").arg(K);
            // Only well-formed GUIDs enter the SQL text, which rules out quotes in the literals. A
            // task returned twice by the query is listed and counted once.
            if (IsGUID(K) && !Ors.contains(Term))
                Ors << Term;
        }
    if (Ors.isEmpty())
        return false;
    const QString Kind = exportmode == exCSV ? QStringLiteral("CSV")
        : exportmode == exXML                ? QStringLiteral("XML")
                                             : QStringLiteral("Excel");
    if (!AskYesNoOwner(window(),
                       QStringLiteral("Wollen Sie wirklich die %1 angezeigten Aufgaben nach %2 exportieren?").arg(Ors.size()).arg(Kind),
                       QStringLiteral("Aufgabenexport"), QStringLiteral("{312DFCD3-FB4A-41C5-A1EF-4AEB49386B3B}"), 1,
                       QString()))
        return false;
    // The export takes the columns visible in the header, in the fixed order below and not in the
    // order shown on screen.
    auto Visible = [this](int C) { return Header()->ColumnVisible(C); };
    QString Cols;
    if (Visible(tdcolDoneDate)) Cols += QStringLiteral("t.DONEDATE,");
    if (Visible(tdcolStartDate)) Cols += QStringLiteral("t.TOBEDONEFROM ,");
    if (Visible(tdcolDueDate)) Cols += QStringLiteral("t.TOBEDONETILL ,");
    if (Visible(tdcolCreated)) Cols += QStringLiteral("t.DATE_CREATED ,");
    // Remembered because this column also needs its table and join condition further down.
    const bool Category = Visible(tdcolCategory);
    if (Category) Cols += QStringLiteral("tdc.CATEGORYNAME as CATEGORYNAME,");
    if (Visible(tdcolNumber)) Cols += QStringLiteral("t.TODONUMBER ,");
    if (Visible(tdcolState)) Cols += QStringLiteral("t.TASKSTATE ,");
    if (Visible(tdcolPriority)) Cols += QStringLiteral("t.PRIORITY ,");
    if (Visible(tdcolProgress)) Cols += QStringLiteral("t.PROGRESS ,");
    if (Visible(tdcolEstimate)) Cols += QStringLiteral("t.MINUTESESTIMATED ,");
    if (Visible(tdcolSubject)) Cols += QStringLiteral("t.TEXT as SUBJECT,");
    if (Visible(tdcolText)) Cols += QStringLiteral("t.COMMENT as DESCRIPTION,");
    if (Visible(tdcolProject)) {
        if (SysConfiguration.ModuleActiveClients)
            Cols += QStringLiteral("c.clientname as CLIENTNAME, ");
        Cols += QStringLiteral("p.projectname AS PROJECTNAME, mp.projectname as MAINPROJECTNAME, ");
    }
    const QString Blank = QStringLiteral("' '");
    if (Visible(tdcolCreator))
        Cols += SQLConcat({QStringLiteral("u1.firstname"), Blank, QStringLiteral("u1.lastname")}) + QStringLiteral(" as CREATORNAME, ");
    if (Visible(tdcolUser))
        Cols += SQLConcat({QStringLiteral("u2.firstname"), Blank, QStringLiteral("u2.lastname")}) + QStringLiteral(" as USERNAME, ");
    Cols = Cols.trimmed();
    // Each piece ends in a comma, some followed by a blank, so the tail is cut until none is left:
    // \"t.PRIORITY ,t.PROGRESS ,\" becomes \"t.PRIORITY ,t.PROGRESS\".
    while (Cols.endsWith(QLatin1Char(',')))
        Cols = Cols.chopped(1).trimmed();
    // If no visible column has a counterpart here, the select would have an empty column list.
    if (Cols.isEmpty())
        return false;
    // The aliases must match the columns built above: u1 is the creator, u2 the assignee, p the
    // task's project and mp its parent project.
    QString ExportSQL = QStringLiteral("select ") + Cols
        + QStringLiteral(" from todo t, users u1, users u2, projects p, projects mp, clients c ")
        + (Category ? QStringLiteral(", todocategory tdc ") : QString())
        + QStringLiteral(" where t.storniert is null and u1.user_nr = t.creator_nr and u2.user_nr = t.user_nr ")
        + QStringLiteral(" and t.project_nr = p.project_nr and p.parent_project_nr = mp.project_nr and p.client_nr = c.client_nr")
        + (Category ? QStringLiteral(" and t.todocategory_nr = tdc.todocategory_nr") : QString());
    // The parentheses keep the OR terms together as one condition; without them the joins would
    // bind to only one of the terms.
    ExportSQL = AddWhereCondition(ExportSQL, QStringLiteral("(") + Ors.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    switch (exportmode) {
    case exCSV:
        // The writers are hooks that may be unset; the export then returns false without calling
        // anything.
        return ExportSQLToCSVHook && ExportSQLToCSVHook(window(), QStringLiteral("todos"), ExportSQL, false, ExportGUIDS,
                                                        true, QStringLiteral(";"), filename);
    case exXML:
        return ExportSQLToXMLHook && ExportSQLToXMLHook(window(), QStringLiteral("todos"), ExportSQL, filename);
    case exExcel:
        return ExportSQLToExcelHook
            && ExportSQLToExcelHook(window(), QStringLiteral("todos"), ExportSQL, false, ExportGUIDS,
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/kltemplate.xlt"), filename);
    default:
        return false;
    }
}

} // namespace kl
