// What the user can do with the task list: the commands with their enabling
// rules, the context menu (by the column under the mouse), the tool bar with
// its drop-down menus, starting and stopping tasks and their projects, and
// the keyboard and mouse shortcuts. The changes themselves are the batch
// updates, deletion and export of dzKLTreeTodoUpdates.cpp and the task
// routines of timing/KLTodoFuncs.
#include "trees/dzKLTreeTodo.h"
#include "trees/dzKLTreeClients.h" // the export writers

#include "timing/KLClasses.h" // GlobalProjectList
#include "timing/KLEngineSQL.h"
#include "timing/KLTodoFuncs.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "controls/FormKLIcons.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "rtl/DateUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolBar>

namespace kl {

namespace {

const char* const TodoCommandsRightNew = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const TodoCommandsRightEdit = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const TodoCommandsRightDelete = "{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}";
const char* const RightView = "{E5573A42-083E-4E4E-9ACA-2C1F97982384}";
const char* const TodoCommandsRightTaskPool = "{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}";
const char* const RightDeleteOthers = "{2B0A3D2E-C8D3-4779-87E4-97DED5D02907}";
const char* const TodoCommandsRightNewProject = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const TodoCommandsRightEditProject = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const RightExport = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";

bool TodoCommandsRight(const char* G) { return HasRight(QLatin1String(G)); }
// True as soon as one of the listed rights is held; an empty list gives false. Used where several
// rights lead to the same command, as with creating or editing tasks.
bool AnyRight(std::initializer_list<const char*> L)
{
    for (const char* G : L)
        if (TodoCommandsRight(G))
            return true;
    return false;
}
// Keys are compared without regard to case, so the same GUID written in upper and lower case
// counts as one key. Two empty strings are equal here, therefore callers test for an empty key
// first where that matters.
bool TodoCommandsSameKey(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
// The test for an empty key comes first so that a task without a user is not taken for the session
// user's own while CurrentUserNr is empty too.
bool IsSessionUser(const QString& U) { return !U.isEmpty() && TodoCommandsSameKey(U, CurrentUserNr); }
// R must not be null. CheckEnabled calls this only behind its Task test, which already includes
// the null check.
bool OwnOrCreated(const TTodoRec* R) { return IsSessionUser(R->user_nr) || IsSessionUser(R->creator_nr); }

// In the order of the category images (FillTodoCategoryImages).
QString CategoryQuery()
{
    return QStringLiteral("select categoryname,todocategory_nr,color from todocategory where storniert is null and active = 1 "
                          "order by ")
        + SQLNameOrder("categoryname");
}

// A category filter holds keys separated by ";" (empty entries allowed).
bool CategoryListHas(const QString& List, const QString& Key)
{
    for (const QString& E : List.split(QLatin1Char(';')))
        if (!E.isEmpty() && TodoCommandsSameKey(E.trimmed(), Key))
            return true;
    return false;
}
// Tells whether at least one real key is left. A list such as ";" remains after both of its
// categories were switched off; it is not an empty string but filters nothing, so the tool bar
// must not show it as a filter.
bool CategoryFilterSet(const QString& List)
{
    for (const QString& E : List.split(QLatin1Char(';')))
        if (!E.trimmed().isEmpty())
            return true;
    return false;
}

// Gives the order of the priority entries in the menus. The values also travel as item data and
// serve as bit numbers in FilterPriority, so each must lie between 0 and klpriLowest, the range
// the filter command accepts.
const int Priorities[] = {klpriASAP, klpriHighest, klpriHigh, klpriNormal, klpriLower, klpriLowest};

QString MayNotChangeText()
{
    return QStringLiteral("Aufgaben anderer Mitarbeiter können Sie nur mit dem Recht \"Aufgaben anderer Mitarbeiter "
                          "bearbeiten\" ändern.");
}

} // namespace

// ------------------------------------------------------------ enabling

bool TdzKLTreeTodo::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    const TTodoRec* R = guid_nr.isEmpty() ? SelectedData() : FindByNr(guid_nr);
    const bool Task = R && R->Nodetype == nttdTodo;
    // Counted only for the commands that ask (the tool bar asks often).
    auto Counts = [this] {
        std::pair<int, int> C{0, 0}; // selected, all nodes
        ForEachNode([&](const QModelIndex& I) {
            ++C.second;
            if (selectionModel() && selectionModel()->isSelected(I))
                ++C.first;
        });
        return C;
    };
    // One node selected (a given key with nothing selected counts as one).
    auto One = [&] {
        const int Selected = Counts().first;
        return Selected == 1 || (!guid_nr.isEmpty() && Selected == 0);
    };
    const bool Editor = AnyRight({TodoCommandsRightNew, TodoCommandsRightEdit});
    // RunningTodo_Nr is a callback that may be unset; an empty key then means that no task is
    // running.
    const QString Running = RunningTodo_Nr ? RunningTodo_Nr() : QString();
    bool E = true;
    switch (pmcmd) {
    case pmctNew:
        E = TodoCommandsRight(TodoCommandsRightNew) && !FReadOnly && !HasOption(klOpActionDisabledNew);
        break;
    // Holding the right to create tasks is enough here, while ExecuteActionEdit asks for the edit
    // right in addition. Tasks which the session user neither works on nor created need
    // RightEditOtherTodos.
    case pmctEdit:
        E = Editor && !HasOption(klOpActionDisabledEdit) && Task && !FReadOnly
            && (OwnOrCreated(R) || TodoCommandsRight(RightEditOtherTodos)) && One();
        break;
    case pmctDelete:
        E = TodoCommandsRight(TodoCommandsRightDelete) && !HasOption(klOpActionDisabledDelete) && Task && !FReadOnly
            && !(!Running.isEmpty() && TodoCommandsSameKey(Running, R->todo_nr))
            && (OwnOrCreated(R) || TodoCommandsRight(RightDeleteOthers));
        break;
    case pmctPrint:
        E = AnyRight({RightView, TodoCommandsRightNew, TodoCommandsRightEdit}) && !SQL_data.isEmpty() && FModel->rowCount() > 0;
        break;
    case pmctMarkAsDone:
        // Another user's task is set done only with the right.
        E = TodoCommandsRight(RightView) && Task && !FReadOnly && MayChangeTodo(R);
        break;
    // These share one rule that does not look at whose task it is.
    case pmctSetPriority:
    case pmctSetProgress:
    case pmctSetCategory:
    case pmctSetMinutesEstimated:
    case pmctSetUser:
    case pmctSetUserSelf:
        E = Editor && Task && !FReadOnly;
        break;
    case pmctSendToOutlook:
        E = TodoCommandsRight(RightView) && Task && IsSessionUser(R->user_nr);
        break;
    case pmctImportFromOutlook:
        E = TodoCommandsRight(TodoCommandsRightNew) && !FReadOnly;
        break;
    // With a single node there is nothing to fold, hence more than one is required.
    case pmctCollapseAll:
    case pmctExpandAll:
        E = Counts().second > 1;
        break;
    // Needs a project group node, not a task: R->project_nr has to be a real GUID, which leaves
    // out the group of tasks without a project.
    case pmctEditProject:
        E = AnyRight({TodoCommandsRightNewProject, TodoCommandsRightEditProject}) && !HasOption(klOpActionDisabledEdit) && !FReadOnly
            && R && R->Nodetype == nttdProjekt && IsGUID(R->project_nr) && One();
        break;
    case pmctExportToExcel:
        // Offered only once a spreadsheet writer is registered.
        E = TodoCommandsRight(RightView) && Count() > 0 && TodoCommandsRight(RightExport) && ExportSQLToExcelHook;
        break;
    case pmctStartProject:
    case pmctStopProject:
        E = !HasOptionExt(kloeDisableProjectStart) && R && IsSessionUser(R->user_nr) && !R->project_nr.isEmpty();
        break;
    // The category and priority filters cannot be opened while a text filter is set.
    case pmctCategoryOpenPopupMenu:
    case pmctPriorityOpenPopupMenu:
        E = FilterText.isEmpty();
        break;
    // Only the session user's own, unfinished task can be started or stopped, and it needs a
    // project to count for. A project key equal to NumberedGUID(1) is refused just like an empty
    // one. Both donedate and TaskState are tested, so either one alone is enough to mark the task
    // as finished.
    case pmctStartTodo:
    case pmctStopTodo:
        E = !HasOptionExt(kloeDisableTodoStart) && Task && IsSessionUser(R->user_nr)
            && !R->project_nr.isEmpty() && !TodoCommandsSameKey(R->project_nr, NumberedGUID(1)) && R->donedate == 0
            && R->TaskState != kltdstDone;
        break;
    // Commands without a rule of their own, such as the grouping and filter commands, depend only
    // on the widget being enabled, which the return statement adds for every command.
    default:
        break;
    }
    return E && isEnabled();
}

// ------------------------------------------------------------ commands

void TdzKLTreeTodo::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data)
{
    // Key is a copy because ExecuteActionNew takes it by reference and replaces it with the key of
    // the new task. Read and OnAfterExecuteCommand at the end then receive that new key.
    QString Key = guid_nr.isEmpty() ? SelectedTodo_Nr() : guid_nr;
    bool Reread = false, Save = false;
    // Sets the filter state and asks for a reread. Saved says whether the user parameters are
    // written as well: the cases pass true for all, open, done and unread, and false for the
    // filters that depend on the current date.
    auto Filter = [&](TdzKLTreeTodoFilterState F, bool Saved) {
        FilterState = F;
        Reread = true;
        Save = Saved;
    };
    auto Group = [&](TdzKLTreeTodoGroupBy G) {
        GroupBy = G;
        Reread = Save = true;
    };
    // Text that is not a whole number gives 0, as does empty data, so the callers need no error
    // path of their own.
    auto Number = [&] {
        bool Ok = false;
        const int N = data.trimmed().toInt(&Ok);
        return Ok ? N : 0;
    };
    // The selected tasks another user's of which may not be changed here:
    // told once, the others are changed.
    auto RefuseOthers = [&] {
        for (const TTodoRec* R : SelectedTodoRecs())
            if (!MayChangeTodo(R)) {
                ShowInfoMessage(MayNotChangeText(), QStringLiteral("Rechtesystem"));
                return;
            }
    };
    // Opens the menu of a tool button from code. Without a tool bar button of that tag, or without
    // a menu on it, the command does nothing.
    auto DropDown = [&](int Tag) {
        if (TToolButton* B = FindToolbarButton(FToolbar, Tag); B && B->menu())
            B->showMenu();
    };
    switch (pmcmd) {
    case pmctNew: ExecuteActionNew(Key); break;
    case pmctEdit: ExecuteActionEdit(Key); break;
    case pmctDelete: ExecuteActionDelete(Key); break;
    case pmctPrint: ExecuteActionPrint(Key); break;
    // Collects the changeable tasks of the selection and sets them done in one call, with the keys
    // joined by ";". A given key is used only if no task at all is selected. If tasks are selected
    // but none may be changed, the message is shown and the command ends without touching the
    // given key.
    case pmctMarkAsDone: {
        QStringList Keys;
        for (const TTodoRec* R : SelectedTodoRecs())
            if (MayChangeTodo(R))
                Keys << R->todo_nr;
        RefuseOthers();
        if (Keys.isEmpty() && !Key.isEmpty() && MayChangeTodo(FindByNr(Key)) && SelectedTodoRecs().empty())
            Keys << Key;
        if (Keys.isEmpty())
            break;
        TDateTime Day = Date();
        // The result decides whether the list is read again, so nothing is reread when
        // SetTodoTaskState returns false.
        Reread = SetTodoTaskState(window(), Keys.join(QLatin1Char(';')), Day, true, false);
        break;
    }
    case pmctSetPriority:
        // The number is clamped before the cast so that item data outside the list of priorities
        // cannot produce an invalid enumerator; with klpriLowest as the upper bound, a negative
        // number becomes 0.
        SetPriorityForSelectedItems(TKLPriority(std::clamp(Number(), 0, int(klpriLowest))));
        break;
    case pmctSetProgress: SetProgressForSelectedItems(Number()); break;
    case pmctSetCategory:
        SetCategoryForSelectedItems(data);
        Reread = true;
        break;
    case pmctSetMinutesEstimated: SetMinutesEstimatedForSelectedItems(Number()); break;
    case pmctFilterShowAll: Filter(klfstdAll, true); break;
    case pmctFilterNotDone: Filter(klfstdOpen, true); break;
    case pmctFilterDone: Filter(klfstdDone, true); break;
    case pmctFilterUnread: Filter(klfstdUnread, true); break;
    case pmctFilterDueToday: Filter(klfstdDueToday, false); break;
    case pmctFilterDueThisWeek: Filter(klfstdDueThisWeek, false); break;
    case pmctFilterDueTomorow: Filter(klfstdDueTomorow, false); break;
    case pmctFilterDue7Days: Filter(klfstdDue7Days, false); break;
    case pmctFilterToBeDoneToday: Filter(klfstdToBeDoneToday, false); break;
    case pmctFilterToBeDoneThisWeek: Filter(klfstdToBeDoneThisWeek, false); break;
    case pmctFilterToBeDoneTomorow: Filter(klfstdToBeDoneTomorow, false); break;
    case pmctFilterToBeDone7Days: Filter(klfstdToBeDone7Days, false); break;
    case pmctFilterCreatedToday: Filter(klfstdCreatedToday, false); break;
    case pmctFilterCreatedThisWeek: Filter(klfstdCreatedThisWeek, false); break;
    case pmctFilterCreatedLast7Days: Filter(klfstdCreatedLast7Days, false); break;
    case pmctFilterOpenPopupmenu: DropDown(pmctFilterOpenPopupmenu); break;
    case pmctGroupByOpenPopupmenu: DropDown(pmctGroupByOpenPopupmenu); break;
    case pmctCategoryOpenPopupMenu: DropDown(pmctCategoryOpenPopupMenu); break;
    case pmctPriorityOpenPopupMenu: DropDown(pmctPriorityOpenPopupMenu); break;
    case pmctCollapseAll: collapseAll(); break;
    case pmctExpandAll: expandAll(); break;
    case pmctGroupByNone: Group(klgbtdNone); break;
    case pmctGroupByUser: Group(klgbtdUser); break;
    case pmctGroupByProject: Group(klgbtdProject); break;
    case pmctGroupByDateCreated: Group(klgbtdDateCreated); break;
    case pmctGroupByDateDue: Group(klgbtdDateDue); break;
    case pmctGroupByDateDone: Group(klgbtdDateDone); break;
    case pmctGroupByPriority: Group(klgbtdPriority); break;
    case pmctGroupByDateStart: Group(klgbtdDateStart); break;
    case pmctGroupByCreator: Group(klgbtdCreator); break;
    case pmctGroupByTaskstate: Group(klgbtdTaskstate); break;
    case pmctGroupByCategoryOn:
    // Grouping by category is a switch of its own beside GroupBy, so it can be combined with any
    // of the groupings above.
    case pmctGroupByCategoryOff:
        GroupByCategory = pmcmd == pmctGroupByCategoryOn;
        Reread = Save = true;
        break;
    case pmctExportToExcel: {
        QString FileName;
        // The workbook is written without a spreadsheet program; only opening it needs one.
        if (ExportToFile(exExcel, FileName, false) && !FileName.isEmpty() && IsExcelInstalled())
            ShellOpen(FileName);
        break;
    }
    case pmctStartProject: {
        if (HasOptionExt(kloeDisableProjectStart) || !GlobalProjectList)
            break;
        TTodoRec* R = SelectedData();
        if (!R)
            break;
        TProject* P = GlobalProjectList->FindByNr(R->project_nr);
        // SetActiveProject may leave another project active, so the task is marked as in progress
        // only after ActiveProject confirms the change. Starting a project from a group node
        // changes no task.
        if (P)
            GlobalProjectList->SetActiveProject(P);
        if (P && GlobalProjectList->ActiveProject() == P && R->Nodetype == nttdTodo) {
            // The record in memory and the database row are set together. No reread follows, only
            // a repaint, so leaving out either one would make the list and the database disagree.
            R->TaskState = kltdstInProgress;
            engine::Exec(QStringLiteral("update todo set taskstate = ?,LastChange = :utcnow where todo_nr = ? "),
                         {int(kltdstInProgress), R->todo_nr});
            viewport()->update();
        }
        break;
    }
    case pmctStopProject:
        if (!HasOptionExt(kloeDisableProjectStart) && GlobalProjectList && FocusedNode().isValid())
            GlobalProjectList->Stop();
        break;
    case pmctStatusNotStarted:
    case pmctStatusChecking:
    case pmctStatusInProgress:
    case pmctStatusPaused:
    case pmctStatusWaiting:
    case pmctStatusDeclined:
    case pmctStatusDone:
        RefuseOthers();
        // The status is the distance from pmctStatusNotStarted, and the menus build the command as
        // pmctStatusNotStarted + S. The status commands and the values of TdzKLTreeTodoTaskState
        // must therefore keep the same order without gaps.
        SetTaskstateForSelectedItems(TdzKLTreeTodoTaskState(pmcmd - pmctStatusNotStarted));
        break;
    // Empty data clears the filter, any other key is switched on or off. From "A;B", choosing B
    // gives "A;"; choosing C after that gives "A;;C". The empty entries do no harm because
    // CategoryListHas and CategoryFilterSet skip them.
    case pmctFilterCategory:
        if (data.isEmpty())
            FilterCategory_Nr.clear();
        else if (!CategoryListHas(FilterCategory_Nr, data))
            FilterCategory_Nr += (FilterCategory_Nr.isEmpty() ? QString() : QStringLiteral(";")) + data;
        else
            FilterCategory_Nr.replace(data, QString(), Qt::CaseInsensitive);
        Reread = Save = true;
        break;
    // FilterPriority is a set of bits, one for each priority, and 0 shows all of them. Choosing
    // priority 2 in an empty filter gives 1 << 2 = 4, and choosing it again gives 0. The range
    // test keeps the shift valid, and data that is not a number leaves the filter as it was,
    // though the list is still reread.
    case pmctFilterPriority:
        if (data.isEmpty()) {
            FilterPriority = 0;
        } else {
            bool Ok = false;
            const int P = data.toInt(&Ok);
            if (Ok && P >= 0 && P <= int(klpriLowest))
                FilterPriority ^= 1u << P;
        }
        Reread = Save = true;
        break;
    case pmctStartTodo: {
        if (HasOptionExt(kloeDisableTodoStart) || !GlobalProjectList || Key.isEmpty())
            break;
        GlobalProjectList->SetActiveTodo_Nr(Key);
        // Opens all groups above the task so that the running task can be seen. For a key that is
        // not in the tree, the parent of the invalid index is invalid too and the loop does not
        // run.
        for (QModelIndex P = FindNode(Key).parent(); P.isValid(); P = P.parent())
            expand(P);
        DisplayStatus();
        if (OnAfterTodoStarted)
            OnAfterTodoStarted(this, Key);
        viewport()->update();
        break;
    }
    case pmctStopTodo: {
        if (!GlobalProjectList)
            break;
        // The key has to be fetched before the active task is cleared, because OnAfterTodoStopped
        // is told afterwards which task was stopped.
        const QString Stopped = GlobalProjectList->ActiveTodo_Nr();
        GlobalProjectList->SetActiveTodo_Nr(QString());
        DisplayStatus();
        viewport()->update();
        if (OnAfterTodoStopped)
            OnAfterTodoStopped(this, Stopped);
        break;
    }
    case pmctPreviewOn:
    case pmctPreviewOff:
        SetShowPreviewHint(pmcmd == pmctPreviewOn);
        // The preview changes only how the list is shown. No rows have to be read, so the
        // parameters are written here directly and not by way of Reread and Save.
        DisplayStatus();
        WriteUserparams(QString());
        break;
    case pmctSetUser: SetUserForSelectedItems(data); break;
    case pmctSetUserSelf: SetUserForSelectedItems(CurrentUserNr); break;
    case pmctSetTaskPoolOnly:
        FilterTaskPoolOnly = !FilterTaskPoolOnly;
        Reread = true;
        break;
    default:
        break;
    }
    // Save takes effect only together with Reread. A case that wants the parameters stored without
    // reading has to call WriteUserparams itself, as the preview commands do.
    if (Reread) {
        Read(Key);
        if (Save)
            WriteUserparams(QString());
    }
    // Runs for each command that gets here, including those without a case above, so a handler can
    // react to commands which the tree itself does not carry out.
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
}

// The actual creating is done by the OnActionNewClicked handler, which returns the new key in
// guid_nr and sets Reread if a task was added. The key is cleared before the checks for a handler,
// so a caller's old key never comes back as that of a new task. OnAfterAdd is called before Read,
// so its handler still sees the old list.
bool TdzKLTreeTodo::ExecuteActionNew(QString& guid_nr)
{
    if (!TodoCommandsRight(TodoCommandsRightNew) || HasOption(klOpActionDisabledNew) || !CheckEnabled(pmctNew, QString()))
        return false;
    guid_nr.clear();
    if (!OnActionNewClicked)
        return false;
    bool Reread = false;
    OnActionNewClicked(this, guid_nr, Reread);
    if (Reread) {
        if (OnAfterAdd)
            OnAfterAdd(this, guid_nr, false);
        Read(guid_nr);
    }
    return Reread;
}

// The double click calls this without going through a menu item or button, so rights, options and
// CheckEnabled are tested here again. Without an answer from a handler the result is false, as
// there is no built-in editing to fall back on.
bool TdzKLTreeTodo::ExecuteActionEdit(const QString& guid_nr)
{
    if (!TodoCommandsRight(TodoCommandsRightEdit) || HasOption(klOpActionDisabledEdit) || !CheckEnabled(pmctEdit, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedTodo_Nr() : guid_nr;
    return RunActionHandler(OnActionEditClicked, Key).value_or(false);
}

// A handler for deleting takes precedence: if it gives an answer, that is the result and the tree
// deletes nothing itself. Only an empty optional leads on to DeleteSelected, which goes by the
// selection and not by guid_nr.
bool TdzKLTreeTodo::ExecuteActionDelete(const QString& guid_nr)
{
    if (!TodoCommandsRight(TodoCommandsRightDelete) || HasOption(klOpActionDisabledDelete) || !CheckEnabled(pmctDelete, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedTodo_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionDeleteClicked, Key))
        return *Reread;
    return DeleteSelected(true);
}

// Follows the same pattern as deleting: the answer of a handler is final, and Print is called only
// if there was none. CheckEnabled is not asked here.
bool TdzKLTreeTodo::ExecuteActionPrint(const QString& guid_nr)
{
    const QString Key = guid_nr.isEmpty() ? SelectedTodo_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionPrintClicked, Key))
        return *Reread;
    return Print(Key, true);
}

bool TdzKLTreeTodo::Print(const QString&, bool) { return true; }

// ------------------------------------------------------------ defaults of a new task

void TdzKLTreeTodo::GetNewTodoDefaults(QString& client_nr, QString& project_nr, TKLPriority& priority,
                                       QString& category_nr, QString& user_nr)
{
    // Called before any field is read, so that a handler can still set the master keys or filters.
    // As the hint uses this method too, the event also comes each time the mouse enters the New
    // button, not only when a task is really added.
    if (OnBeforeAdd)
        OnBeforeAdd(this);
    client_nr = FMasterClient_Nr;
    project_nr = FMasterProject_Nr;
    user_nr = FilterUser_Nr;
    category_nr = FilterCategory_Nr;
    priority = klpriNormal;
    // Chosen stays null unless the list is set to follow the project manager. SelectedProject may
    // be null as well, so each use below tests it.
    TProject* Chosen = GlobalProjectList && UseSelectedProjectFromProjectManager ? GlobalProjectList->SelectedProject
                                                                                : nullptr;
    const QModelIndex N = FocusedNode();
    const TTodoRec* R = Rec(N);
    // This applies to tasks and group nodes alike: whoever adds a task while standing in a group
    // gets that group's value. The node branches below can still replace it.
    if (R) {
        if (GroupBy == klgbtdUser)
            user_nr = R->user_nr;
        if (GroupByCategory)
            category_nr = R->todocategory_nr;
        if (GroupBy == klgbtdPriority)
            priority = R->priority;
    }
    if (R && R->Nodetype != nttdTodo) {
        if (R->Nodetype == nttdProjekt) {
            project_nr = R->project_nr;
            client_nr = R->client_nr;
        } else if (Chosen) {
            project_nr = Chosen->Project_Nr;
            client_nr = Chosen->Client_Nr();
        }
        // Only a user node keeps its user once a project is chosen in the project manager. Grouped
        // by user with a task of user U focused, the result is U without a chosen project, but the
        // user of the filter with one.
        if (R->Nodetype == nttdUser)
            user_nr = R->user_nr;
        else if (Chosen)
            user_nr = FilterUser_Nr;
        if (R->Nodetype == nttdPriority)
            priority = R->priority;
        if (R->Nodetype == nttdCategory) {
            category_nr = R->todocategory_nr;
            // With categories as a second level, the category node only knows its category. The
            // project, priority or user comes from the group above it; for a category at the top
            // level Rec gets an invalid parent and the values found so far remain.
            if (const TTodoRec* P = Rec(N.parent())) {
                if (P->Nodetype == nttdProjekt) {
                    project_nr = P->project_nr;
                    client_nr = P->client_nr;
                } else if (P->Nodetype == nttdPriority) {
                    priority = P->priority;
                } else if (P->Nodetype == nttdUser) {
                    user_nr = P->user_nr;
                }
            }
        }
    } else if (Chosen) {
        project_nr = Chosen->Project_Nr;
        user_nr = FilterUser_Nr;
    }
    // An empty category and the one with the key NumberedGUID(1) both count as no choice and are
    // replaced by the configured default. Without a configuration the result is empty.
    if (category_nr.isEmpty() || TodoCommandsSameKey(category_nr, NumberedGUID(1)))
        category_nr = Configuration ? Configuration->TodoDefaultCategory_Nr : QString();
}

// Works out the hint anew at each entry of the mouse, because the defaults depend on the focused
// node, the grouping and the filters, which change without the button being told.
void TdzKLTreeTodo::NewButtonMouseEnter()
{
    QString Client, Project, Category, User, Text;
    TKLPriority Priority = klpriNormal;
    GetNewTodoDefaults(Client, Project, Priority, Category, User);
    GetNewTodoInfoText(Project, User, Category, Text, Priority);
    SetToolbarButtonHint(FToolbar, pmctNew, Text);
}

// ------------------------------------------------------------ menus

TPngImageList* TdzKLTreeTodo::CategoryImages()
{
    if (!FCategoryImages)
        FCategoryImages = new TPngImageList(16, 16, this);
    return FCategoryImages;
}

// Adds an item whose click ends in ExecutePopupmenuCommand. The command is kept as the tag and
// Data in String1, where PopupmenuItemClick picks both up again. The enabling is decided at this
// moment for the selected node, so the menus have to be filled when they open and not in advance.
TMenuItemExtended* TdzKLTreeTodo::AddCommandItem(QMenu* Menu, const QString& Caption, int Command, int ImageIndex,
                                                 bool Visible, bool Default, int GroupIndex, bool Checked,
                                                 const QString& Data)
{
    TMenuItemExtended* Item = AddTreeMenuItem(Menu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); },
                                              Command, ImageIndex, CheckEnabled(Command, QString()), Visible, Default,
                                              GroupIndex, Checked);
    // AddTreeMenuItem may return null, and then there is nothing to attach the data to.
    if (Item) {
        Item->String1 = Data;
        // The default item of a menu is the one the task already has.
        if (Default)
            Item->setProperty("klDefault", true);
    }
    return Item;
}

// The parent item has no command (-1) and no click handler, it only opens the submenu. An
// invisible or disabled item still gets its menu, so callers can fill the result without checking.
QMenu* TdzKLTreeTodo::AddSubmenu(QMenu* Menu, const QString& Caption, int ImageIndex, bool Visible, bool Enabled)
{
    TMenuItemExtended* Item = AddTreeMenuItem(Menu, nullptr, Caption, nullptr, -1, ImageIndex, Enabled, Visible,
                                              false, 0, false);
    auto* Sub = new QMenu(Caption, Menu);
    Item->setMenu(Sub);
    // QAction does not own the menu set on it. Without this connection a submenu would outlive its
    // item and stay until the parent menu is destroyed, piling up when a menu is filled again and
    // again.
    QObject::connect(Item, &QObject::destroyed, Sub, &QObject::deleteLater);
    return Sub;
}

void TdzKLTreeTodo::FillFilterMenu(QMenu* Menu)
{
    const std::pair<const char*, int> Items[] = {
        {"Alle Anzeigen", pmctFilterShowAll}, {"-", 0},
        {"Ungelesene", pmctFilterUnread}, {"Erledigte", pmctFilterDone}, {"Offene", pmctFilterNotDone}, {"-", 0},
        {"Fällige", pmctFilterDueToday}, {"Fällig Morgen", pmctFilterDueTomorow},
        {"Fällig diese Woche", pmctFilterDueThisWeek}, {"Fällig nächste 7 Tage", pmctFilterDue7Days}, {"-", 0},
        {"Zu erledigen Heute", pmctFilterToBeDoneToday}, {"Zu erledigen Morgen", pmctFilterToBeDoneTomorow},
        {"Zu erledigen diese Woche", pmctFilterToBeDoneThisWeek},
        {"Zu erledigen nächste 7 Tage", pmctFilterToBeDone7Days}, {"-", 0},
        {"Erstellt Heute", pmctFilterCreatedToday}, {"Erstellt diese Woche", pmctFilterCreatedThisWeek},
        {"Erstellt letzte 7 Tage", pmctFilterCreatedLast7Days}};
    // Command and filter state of each radio item.
    auto StateOf = [](int Cmd) {
        switch (Cmd) {
        case pmctFilterShowAll: return klfstdAll;
        case pmctFilterNotDone: return klfstdOpen;
        case pmctFilterDone: return klfstdDone;
        case pmctFilterUnread: return klfstdUnread;
        // The date filters are converted by their distance from the first one. The commands from
        // pmctFilterDueToday onwards must therefore follow the same order as the states from
        // klfstdDueToday. A new filter has to be put at the same place in both, or the wrong entry
        // is shown as checked.
        default: return TdzKLTreeTodoFilterState(klfstdDueToday + (Cmd - pmctFilterDueToday));
        }
    };
    for (const auto& [Caption, Cmd] : Items) {
        if (QLatin1String(Caption) == QLatin1String("-")) {
            AddTreeMenuSeparator(Menu, nullptr);
            continue;
        }
        const bool Current = StateOf(Cmd) == FilterState;
        // The captions are UTF-8 because of their umlauts, so they need fromUtf8; Latin-1 is used
        // only for comparing with the separator mark. The filter for open tasks is checked when it
        // is current but not marked as the default item.
        AddCommandItem(Menu, QString::fromUtf8(Caption), Cmd, -1, true, Current && Cmd != pmctFilterNotDone, 1, Current);
    }
    if (TodoCommandsRight(TodoCommandsRightTaskPool)) {
        AddTreeMenuSeparator(Menu, nullptr);
        // This item is a switch beside the filter states, not one of them: it can be on together
        // with any filter, and the command reverses it.
        TMenuItemExtended* Pool = AddCommandItem(Menu, QStringLiteral("Nur allgemeinen Aufgabenpool anzeigen"),
                                                 pmctSetTaskPoolOnly, -1, true);
        Pool->setCheckable(true);
        Pool->setChecked(FilterTaskPoolOnly);
    }
}

void TdzKLTreeTodo::FillGroupByMenu(QMenu* Menu)
{
    const std::pair<const char*, int> Items[] = {
        {"&Keine", pmctGroupByNone}, {"-", 0},
        {"Erledigt am", pmctGroupByDateDone}, {"Erledigen ab", pmctGroupByDateStart}, {"Fällig am", pmctGroupByDateDue},
        {"&Erstellungsdatum", pmctGroupByDateCreated}, {"-", 0},
        {"Priorität", pmctGroupByPriority}, {"Ersteller", pmctGroupByCreator}, {"&Bearbeiter", pmctGroupByUser},
        {"&Projekt", pmctGroupByProject}, {"Aufgabenstatus", pmctGroupByTaskstate}, {"-", 0}};
    auto GroupOf = [](int Cmd) {
        switch (Cmd) {
        case pmctGroupByNone: return klgbtdNone;
        case pmctGroupByUser: return klgbtdUser;
        case pmctGroupByProject: return klgbtdProject;
        case pmctGroupByDateCreated: return klgbtdDateCreated;
        case pmctGroupByDateDue: return klgbtdDateDue;
        case pmctGroupByDateDone: return klgbtdDateDone;
        case pmctGroupByPriority: return klgbtdPriority;
        case pmctGroupByDateStart: return klgbtdDateStart;
        case pmctGroupByCreator: return klgbtdCreator;
        // pmctGroupByTaskstate has no case of its own and falls under default. A new grouping
        // needs a case here, otherwise it would be checked whenever the list is grouped by task
        // state.
        default: return klgbtdTaskstate;
        }
    };
    for (const auto& [Caption, Cmd] : Items) {
        if (QLatin1String(Caption) == QLatin1String("-")) {
            AddTreeMenuSeparator(Menu, nullptr);
            continue;
        }
        const bool Current = GroupOf(Cmd) == GroupBy;
        AddCommandItem(Menu, QString::fromUtf8(Caption), Cmd, -1, true, Current, 2, Current);
    }
    // The item carries the command for the opposite of the present state, so a click always
    // switches over. It can be checked together with one of the groupings above.
    TMenuItemExtended* Cat = AddCommandItem(Menu, QStringLiteral("Kategorie"),
                                            GroupByCategory ? pmctGroupByCategoryOff : pmctGroupByCategoryOn, -1, true);
    Cat->setCheckable(true);
    Cat->setChecked(GroupByCategory);
}

void TdzKLTreeTodo::FillCategoryFilterMenu(QMenu* Menu)
{
    // The images are filled anew before the query, so that a category added or recoloured since
    // the last opening has its icon at the row number used below.
    FillTodoCategoryImages(CategoryImages());
    AddCommandItem(Menu, QStringLiteral("Alle anzeigen"), pmctFilterCategory, -1, true, FilterCategory_Nr.isEmpty(), 0,
                   FilterCategory_Nr.isEmpty());
    AddTreeMenuSeparator(Menu, nullptr);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(CategoryQuery());
    // DataOpenSQL may return null, in which case the menu keeps only its first entry. Row counts
    // along with the records and must advance for each of them, since it is the index of the icon.
    for (int Row = 0; Q && !Q->Eof(); Q->Next(), ++Row) {
        const QString Nr = Q->FieldByName(QStringLiteral("todocategory_nr"))->AsString();
        TMenuItemExtended* Item =
            AddCommandItem(Menu, Q->FieldByName(QStringLiteral("categoryname"))->AsString(), pmctFilterCategory, -1,
                           true, false, 0, CategoryListHas(FilterCategory_Nr, Nr), Nr);
        Item->setIcon(CategoryImages()->Icon(Row));
    }
}

void TdzKLTreeTodo::FillPriorityFilterMenu(QMenu* Menu)
{
    // This entry has no data, which the command reads as clearing the whole filter. Each entry
    // below carries its priority number and shows its bit in FilterPriority: with the value 5,
    // priorities 0 and 2 are checked.
    AddCommandItem(Menu, QStringLiteral("Alle anzeigen"), pmctFilterPriority, -1, true, false, 0, FilterPriority == 0);
    AddTreeMenuSeparator(Menu, nullptr);
    for (int P : Priorities)
        AddCommandItem(Menu, GetPriorityText(TKLPriority(P)), pmctFilterPriority, GetPriorityImageIndex(TKLPriority(P)),
                       true, false, 0, (FilterPriority & (1u << P)) != 0, QString::number(P));
}

// Offers all active categories for the selected task. The present one is checked and disabled,
// also when several tasks are selected. Without a selected node no entry is checked.
void TdzKLTreeTodo::FillSetCategoryMenu(QMenu* Menu)
{
    FillTodoCategoryImages(CategoryImages());
    const TTodoRec* R = SelectedData();
    std::unique_ptr<TDataSet> Q = DataOpenSQL(CategoryQuery());
    for (int Row = 0; Q && !Q->Eof(); Q->Next(), ++Row) {
        const QString Nr = Q->FieldByName(QStringLiteral("todocategory_nr"))->AsString();
        const bool Current = R && TodoCommandsSameKey(R->todocategory_nr, Nr);
        TMenuItemExtended* Item = AddCommandItem(Menu, Q->FieldByName(QStringLiteral("categoryname"))->AsString(),
                                                 pmctSetCategory, -1, true, false, 5, Current, Nr);
        Item->setIcon(CategoryImages()->Icon(Row));
        if (Current)
            Item->setEnabled(false);
    }
}

// Offers the active users except the one with the shortcut KLADMIN. The user of the selected task
// is disabled only if that task is the only one selected; with several, the others may belong to
// someone else and choosing that user still changes something.
void TdzKLTreeTodo::FillSetUserMenu(QMenu* Menu)
{
    const TTodoRec* R = SelectedData();
    const bool Several = SelectedTodosCount() > 1;
    std::unique_ptr<TDataSet> Q = DataOpenSQL(
        QStringLiteral("select user_nr from users where active = 1 and storniert is null and shortcut <> 'KLADMIN' "));
    for (; Q && !Q->Eof(); Q->Next()) {
        const QString Nr = Q->FieldByName(QStringLiteral("user_nr"))->AsString();
        const bool Current = R && TodoCommandsSameKey(R->user_nr, Nr);
        TMenuItemExtended* Item =
            AddCommandItem(Menu, GetUserCaption(Nr, false), pmctSetUser, -1, true, Current, 0, Current, Nr);
        if (Current && !Several)
            Item->setEnabled(false);
    }
}

// Builds the context menu each time it opens, so that texts, check marks and enabling fit the
// present selection. Over certain columns of an editable task, the menu consists only of the
// values for that column and the method returns early; otherwise the general menu follows.
void TdzKLTreeTodo::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    QMenu* M = FPopupMenu;
    const TTodoRec* R = SelectedData();
    const bool Task = R && R->Nodetype == nttdTodo;
    const bool Several = SelectedTodosCount() > 1;
    const bool Editable = Task && !FReadOnly && !HasOption(klOpActionDisabledEdit);
    // A column's own menu: the values of that column, the task's own one
    // checked (and only to be chosen again for several tasks).
    auto Value = [&](const QString& Caption, int Cmd, int Image, bool Current, const QString& Data, int Group) {
        TMenuItemExtended* I = AddCommandItem(M, Caption, Cmd, Image, true, Current, Group, Current, Data);
        if (Current && !Several)
            I->setEnabled(false);
    };
    if (Editable) {
        switch (PopupmenuColumn) {
        case tdcolPriority:
            for (int P : Priorities)
                Value(GetPriorityText(TKLPriority(P)), pmctSetPriority, GetPriorityImageIndex(TKLPriority(P)),
                      R->priority == P, QString::number(P), 6);
            return;
        case tdcolState:
            // Runs over the status values as plain numbers, so these must be continuous from
            // kltdstNotStarted to kltdstDone. The command is formed with the same offset that
            // ExecutePopupmenuCommand takes off again.
            for (int S = kltdstNotStarted; S <= kltdstDone; ++S)
                Value(GetTaskstateText(S, true), pmctStatusNotStarted + S, GetTaskstateImageIndex(S), R->TaskState == S,
                      QString(), 4);
            return;
        case tdcolCategory:
            FillSetCategoryMenu(M);
            return;
        case tdcolProgress:
            // Offers steps of ten. A task at 35 percent has no checked entry, and choosing one
            // sets it to that step.
            for (int P = 0; P <= 100; P += 10)
                Value(QStringLiteral("%1 %").arg(P), pmctSetProgress, -1, R->Progress == P, QString::number(P), 7);
            return;
        case tdcolEstimate:
            for (int Min : {0, 5, 10, 15, 30, 45, 60, 120, 180, 240, 360, 480})
                Value(Min < 60 ? QStringLiteral("%1 Minuten").arg(Min) : QStringLiteral("%1 Stunden").arg(Min / 60),
                      pmctSetMinutesEstimated, -1, R->minutesestimated == Min, QString::number(Min), 8);
            return;
        case tdcolUser:
            FillSetUserMenu(M);
            return;
        default:
            break;
        }
    }
    const bool Editor = AnyRight({TodoCommandsRightEdit, TodoCommandsRightNew});
    // This setting decides what a double click on a task does, and the matching entry, edit or
    // start, is marked as the default so that the menu shows it.
    const bool DoubleClickStarts = Configuration && Configuration->DoubelClickActionTodo != 0;
    if (R && R->Nodetype == nttdProjekt) {
        const bool Shown = AnyRight({TodoCommandsRightEditProject, TodoCommandsRightNewProject});
        AddCommandItem(M, QStringLiteral("Projekt öffnen"), pmctEditProject, 2, Shown, true);
        if (Shown)
            AddTreeMenuSeparator(M, nullptr);
    } else {
        const bool Shown = Editor && !FReadOnly;
        AddCommandItem(M, QStringLiteral("&Bearbeiten"), pmctEdit, 2, Shown, !DoubleClickStarts);
        if (Shown)
            AddTreeMenuSeparator(M, nullptr);
    }
    AddCommandItem(M, QStringLiteral("&Neue Aufgabe"), pmctNew, 0, TodoCommandsRight(TodoCommandsRightNew) && !FReadOnly);
    AddCommandItem(M, QStringLiteral("&Löschen"), pmctDelete, 1, TodoCommandsRight(TodoCommandsRightDelete) && !FReadOnly);
    if (Task && !HasOptionExt(kloeDisableTodoStart)) {
        AddTreeMenuSeparator(M, nullptr);
        if (IsRunning(R))
            AddCommandItem(M, QStringLiteral("Aufgabe stoppen"), pmctStopTodo, 59, true);
        else
            AddCommandItem(M, QStringLiteral("Aufgabe starten"), pmctStartTodo, 14, true, DoubleClickStarts);
    }
    AddTreeMenuSeparator(M, nullptr);
    const bool SubShown = Task && Editor && !FReadOnly;
    // The submenus are shown to anyone who may edit, but are disabled if the selected task itself
    // may not be changed. Task is tested first, so MayChangeTodo is never given a null record
    // here.
    const bool SubEnabled = Task && MayChangeTodo(R);
    QMenu* States = AddSubmenu(M, QStringLiteral("&Aufgabenstatus setzen"), 4, SubShown, SubEnabled);
    for (int S = kltdstNotStarted; S <= kltdstDone; ++S) {
        // Without a selected task nothing is current. The submenu is then filled all the same but
        // stays hidden, because SubShown requires a task.
        const bool Current = Task && R->TaskState == S;
        TMenuItemExtended* I = AddCommandItem(States, GetTaskstateText(S, true), pmctStatusNotStarted + S,
                                              GetTaskstateImageIndex(S), true, Current, 4, Current);
        if (Current)
            I->setEnabled(false);
    }
    QMenu* Prios = AddSubmenu(M, QStringLiteral("&Priorität setzen"), 105, SubShown, SubEnabled);
    for (int P : Priorities) {
        const bool Current = Task && R->priority == P;
        TMenuItemExtended* I = AddCommandItem(Prios, GetPriorityText(TKLPriority(P)), pmctSetPriority,
                                              GetPriorityImageIndex(TKLPriority(P)), true, Current, 6, Current,
                                              QString::number(P));
        if (Current)
            I->setEnabled(false);
    }
    FillSetCategoryMenu(AddSubmenu(M, QStringLiteral("&Kategorie setzen"), 99, SubShown, SubEnabled));
    AddTreeMenuSeparator(M, nullptr);
    AddCommandItem(M, QStringLiteral("Aufgabe übernehmen"), pmctSetUserSelf, 119,
                   AnyRight({TodoCommandsRightEdit, TodoCommandsRightNew, RightView}) && !FReadOnly);
    FillSetUserMenu(AddSubmenu(M, QStringLiteral("Aufgabe übergeben"), 28, SubShown, SubEnabled));
    const bool Outlook = Configuration && Configuration->UseOutlook;
    if (Outlook)
        AddTreeMenuSeparator(M, nullptr);
    AddCommandItem(M, Several ? QStringLiteral("Aufgaben an Outlook übertragen") : QStringLiteral("Aufgabe an Outlook übertragen"),
                   pmctSendToOutlook, 86, AnyRight({TodoCommandsRightEdit, TodoCommandsRightNew, RightView}) && Outlook);
    AddCommandItem(M, QStringLiteral("Aufgaben von Outlook holen"), pmctImportFromOutlook, 87,
                   TodoCommandsRight(TodoCommandsRightNew) && Outlook && !FReadOnly);
    // With a tool bar, grouping and filters are reached through its drop-down buttons. Without
    // one, the context menu is where they are offered, filled by the same methods.
    if (!FToolbar) {
        AddTreeMenuSeparator(M, nullptr);
        FillGroupByMenu(AddSubmenu(M, QStringLiteral("&Gruppierung"), 65, true, true));
        FillFilterMenu(AddSubmenu(M, QStringLiteral("Anzeigefilter"), 35, true, true));
        FillPriorityFilterMenu(AddSubmenu(M, QStringLiteral("Filter auf Priorität"), 105, true, true));
        FillCategoryFilterMenu(AddSubmenu(M, QStringLiteral("Filter auf Kategorie"), 99, true, true));
    }
    AddTreeMenuSeparator(M, nullptr);
    const bool Collapse = GroupBy != klgbtdNone && !GroupByCategory;
    AddCommandItem(M, QStringLiteral("Alles zuklappen"), pmctCollapseAll, 66, Collapse);
    AddCommandItem(M, QStringLiteral("Alles aufklappen"), pmctExpandAll, 67, Collapse);
    AddTreeMenuSeparator(M, nullptr);
    // As with grouping by category, the item carries the command for the opposite state, while the
    // check mark shows the present one.
    TMenuItemExtended* Preview = AddCommandItem(M, QStringLiteral("Vorschau anzeigen"),
                                                FShowPreviewHint ? pmctPreviewOff : pmctPreviewOn, -1, true);
    Preview->setCheckable(true);
    Preview->setChecked(FShowPreviewHint);
    const bool Excel = TodoCommandsRight(RightView) && TodoCommandsRight(RightExport) && !HasOption(klOpActionDisabledExport)
        && Configuration && Configuration->UseExcel && ExportSQLToExcelHook;
    if (Excel)
        AddTreeMenuSeparator(M, nullptr);
    AddCommandItem(M, QStringLiteral("Export nach Excel"), pmctExportToExcel, 70, Excel);
    if (TodoCommandsRight(RightView))
        AddTreeMenuSeparator(M, nullptr);
    AddCommandItem(M, QStringLiteral("Liste &drucken"), pmctPrint, 3, TodoCommandsRight(RightView));
}

// Passes on the tag of the action as the command and String1 as its data. The empty key means the
// selected node. A sender that is not a TMenuItemExtended simply gives empty data.
void TdzKLTreeTodo::PopupmenuItemClick(QAction* Sender)
{
    const auto* Item = qobject_cast<TMenuItemExtended*>(Sender);
    ExecutePopupmenuCommand(TreeTag(Sender), QString(), Item ? Item->String1 : QString());
}

void TdzKLTreeTodo::ToolbuttonClick(QAction* Sender)
{
    PopupmenuItemClick(Sender);
}

// ------------------------------------------------------------ tool bar

namespace {

// Describes one place of the tool bar. Buttons are found again by Tag; separators all share -1
// there and are told apart by Name, which DisplayToolbarStatus uses to show or hide them.
struct TTodoButton {
    int Tag;              // -1: a separator
    const char* Name;     // the separator's name
    const char* Caption;
    const char* Hint;
    int Image;
    TToolButtonStyle Style;
};

// The order here is the order on the bar. A button with an empty caption shows only its image even
// when captions are switched on. The separator names must match those used in CreateToolbar and
// DisplayToolbarStatus.
const TTodoButton TodoButtons[] = {
    {pmctNew, "", "&Neue Aufgabe", "Neue Aufgabe anlegen", 0, tbsButton},
    {pmctDelete, "", "&Löschen", "Aufgabe löschen", 1, tbsButton},
    {pmctEdit, "", "&Bearbeiten", "Aufgabe bearbeiten", 2, tbsButton},
    {pmctPrint, "", "&Drucken", "Aufgabenliste drucken", 3, tbsButton},
    {-1, "sepStart", "", "", -1, tbsSeparator},
    {pmctStartTodo, "", "", "Aufgabe starten", 14, tbsButton},
    {pmctStopTodo, "", "", "Aufgabe stoppen", 59, tbsButton},
    {-1, "sepCollapse", "", "", -1, tbsSeparator},
    {pmctExpandAll, "", "", "Alles aufklappen", 67, tbsButton},
    {pmctCollapseAll, "", "", "Alles zuklappen", 66, tbsButton},
    {-1, "sepFilter", "", "", -1, tbsSeparator},
    {pmctGroupByOpenPopupmenu, "", "&Gruppierung", "Gruppierung ändern", 65, tbsDropDown},
    {pmctFilterOpenPopupmenu, "", "Anzeigefilter", "Aufgaben filtern", 35, tbsDropDown},
    {pmctCategoryOpenPopupMenu, "", "Kategorie", "Filter auf Kategorie", 99, tbsDropDown},
    {pmctPriorityOpenPopupMenu, "", "Priorität", "Filter auf Priorität", 105, tbsDropDown},
    {-1, "sepTaskPool", "", "", -1, tbsSeparator},
    {pmctSetTaskPoolOnly, "", "Allgemeiner Aufgabenpool", "Nur allgemeinen Aufgabenpool anzeigen", 100, tbsCheck},
    {-1, "sepOutlook", "", "", -1, tbsSeparator},
    {pmctSendToOutlook, "", "", "Aufgabe an Outlook übertragen", 86, tbsButton},
    {pmctImportFromOutlook, "", "", "Aufgaben mit Outlook abgleichen", 87, tbsButton},
};

// The tag a separator's place carries (so that the tree's own buttons go
// when the bar is made anew); never a command.
constexpr int SeparatorTag = 1000;

} // namespace

bool TdzKLTreeTodo::ToolbarCaptions() const
{
    return FToolbar && FToolbar->toolButtonStyle() != Qt::ToolButtonIconOnly;
}

void TdzKLTreeTodo::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    const bool Starts = !HasOptionExt(kloeDisableTodoStart);
    for (const TTodoButton& B : TodoButtons) {
        // If starting tasks is switched off, both buttons and their separator are not created at
        // all, so later code must not expect to find them.
        if (!Starts && (B.Tag == pmctStartTodo || B.Tag == pmctStopTodo || QLatin1String(B.Name) == QLatin1String("sepStart")))
            continue;
        if (B.Tag < 0) {
            TToolButton* S = AddToolbarButton(FToolbar, QStringLiteral("-"), 0, -1, QString(), true, nullptr);
            S->setObjectName(QLatin1String(B.Name));
            // The action gets SeparatorTag although the button itself is created with tag 0. Only
            // the tag on the action marks the separator as one of the tree's own.
            SetTreeTag(S->Action(), SeparatorTag);
            continue;
        }
        TNotifyEvent Popup;
        TPngImageList* Images = nullptr;
        // Drop-down menus are not filled here but each time they open, through
        // ToolbuttonDropdownPopup, so their check marks are up to date.
        if (B.Style == tbsDropDown)
            Popup = [this](QObject* M) { ToolbuttonDropdownPopup(qobject_cast<QMenu*>(M)); };
        if (B.Tag == pmctCategoryOpenPopupMenu)
            Images = CategoryImages();
        const int Tag = B.Tag;
        TToolButton* T = AddToolbarButton(FToolbar, ToolbarCaptions() ? QString::fromUtf8(B.Caption) : QString(), B.Tag,
                                          B.Image, QString::fromUtf8(B.Hint), true,
                                          [this, Tag](QObject* Button) {
                                              if (auto* TB = dynamic_cast<TToolButton*>(Button))
                                                  ToolbuttonClick(TB->Action());
                                              else
                                                  ExecutePopupmenuCommand(Tag, QString(), QString());
                                          },
                                          B.Style, Popup, Images, B.Tag == pmctCategoryOpenPopupMenu
                                              || B.Tag == pmctPriorityOpenPopupMenu);
        T->setObjectName(QStringLiteral("tbTodo%1").arg(B.Tag));
        // Keeps the caption on the button even when only icons are shown and the visible text is
        // therefore empty.
        T->setProperty("klCaption", QString::fromUtf8(B.Caption));
        SetTreeTag(T->Action(), B.Tag);
        // Only the New button is watched: eventFilter renews its hint when the mouse enters it.
        if (B.Tag == pmctNew)
            T->installEventFilter(this);
    }
    DisplayToolbarStatus();
}

// Brings the existing bar into line with the present state: first what is visible, then images,
// then enabling. The separators are all shown at the start, because an earlier call may have
// hidden one, and the leading one is hidden at the end, when it is settled which buttons precede
// it.
void TdzKLTreeTodo::DisplayToolbarStatus()
{
    if (!FToolbar)
        return;
    ShowAllSeparators(FToolbar);
    const QString Running = RunningTodo_Nr ? RunningTodo_Nr() : QString();
    const QString Focused = SelectedTodo_Nr();
    const bool FocusedRuns = !Running.isEmpty() && TodoCommandsSameKey(Running, Focused);
    const bool Starts = !HasOptionExt(kloeDisableTodoStart) && GlobalProjectList;
    const bool Grouped = GroupBy != klgbtdNone || GroupByCategory;
    const bool Pool = TodoCommandsRight(TodoCommandsRightTaskPool);
    const bool Outlook = Configuration && Configuration->UseOutlook;
    auto Show = [&](int Tag, bool V) { SetToolbarButtonVisible(FToolbar, Tag, V); };
    auto ShowSep = [&](const char* Name, bool V) { SetToolbarControlVisible(FToolbar, QLatin1String(Name), V); };
    Show(pmctNew, TodoCommandsRight(TodoCommandsRightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    Show(pmctDelete, TodoCommandsRight(TodoCommandsRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    Show(pmctEdit, TodoCommandsRight(TodoCommandsRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    Show(pmctPrint, TodoCommandsRight(RightView) && !HasOption(klOpActionDisabledPrint));
    ShowSep("sepStart", Starts);
    // Start and stop take turns in the same place: the stop button appears only while the selected
    // task is the running one. With another task selected the start button is shown, even though
    // something is running.
    Show(pmctStartTodo, Starts && !FocusedRuns);
    Show(pmctStopTodo, Starts && FocusedRuns);
    ShowSep("sepCollapse", Grouped);
    Show(pmctExpandAll, Grouped);
    Show(pmctCollapseAll, Grouped);
    SetToolbarButtonImage(FToolbar, pmctGroupByOpenPopupmenu, Grouped ? 106 : 65);
    SetToolbarButtonImage(FToolbar, pmctFilterOpenPopupmenu,
                          FilterState == klfstdAll ? 35 : FilterState == klfstdOpen ? 110 : 124);
    // Uses CategoryFilterSet and not a test for an empty string, so a list holding nothing but
    // separators shows the image for no filter.
    SetToolbarButtonImage(FToolbar, pmctCategoryOpenPopupMenu, CategoryFilterSet(FilterCategory_Nr) ? 121 : 99);
    SetToolbarButtonImage(FToolbar, pmctPriorityOpenPopupMenu, FilterPriority != 0 ? 122 : 105);
    ShowSep("sepTaskPool", Pool);
    Show(pmctSetTaskPoolOnly, Pool);
    if (TToolButton* B = FindToolbarButton(FToolbar, pmctSetTaskPoolOnly)) {
        B->setChecked(FilterTaskPoolOnly);
        SetToolbarButtonImage(FToolbar, pmctSetTaskPoolOnly, FilterTaskPoolOnly ? 120 : 100);
    }
    ShowSep("sepOutlook", Outlook);
    Show(pmctSendToOutlook, Outlook);
    Show(pmctImportFromOutlook, Outlook && TodoCommandsRight(TodoCommandsRightNew));
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)))
            if (B->Style != tbsSeparator && B->Style != tbsDivider && B->Tag >= 0)
                B->setEnabled(CheckEnabled(B->Tag, QString()));
    HideLeadingSeparator(FToolbar);
}

// Fills the menu of a drop-down button at the moment it opens. A sender that is not a
// TToolButtonMenu gives the tag -1, for which nothing is added.
void TdzKLTreeTodo::ToolbuttonDropdownPopup(QMenu* Sender)
{
    if (!Sender)
        return;
    TdzKLCustomTree::ToolbuttonDropdownPopup(Sender);
    auto* M = dynamic_cast<TToolButtonMenu*>(Sender);
    const int Tag = M ? M->Tag : -1;
    // With icons only, the button does not say what its menu is for, so the menu starts with a
    // bold, disabled title. With captions shown, the title would only repeat the button.
    if (!ToolbarCaptions()) {
        QString Title;
        switch (Tag) {
        case pmctFilterOpenPopupmenu: Title = QStringLiteral("Anzeigefilter"); break;
        case pmctGroupByOpenPopupmenu: Title = QStringLiteral("&Gruppierung"); break;
        case pmctCategoryOpenPopupMenu: Title = QStringLiteral("Filter auf Kategorie"); break;
        case pmctPriorityOpenPopupMenu: Title = QStringLiteral("Filter auf Priorität"); break;
        default: break;
        }
        if (!Title.isEmpty()) {
            TMenuItemExtended* T = AddTreeMenuItem(Sender, nullptr, Title, nullptr, -1, -1, false, true, true, 0, false);
            QFont F = T->font();
            F.setBold(true);
            T->setFont(F);
            AddTreeMenuSeparator(Sender, nullptr);
        }
    }
    switch (Tag) {
    case pmctFilterOpenPopupmenu: FillFilterMenu(Sender); break;
    case pmctGroupByOpenPopupmenu: FillGroupByMenu(Sender); break;
    case pmctCategoryOpenPopupMenu: FillCategoryFilterMenu(Sender); break;
    case pmctPriorityOpenPopupMenu: FillPriorityFilterMenu(Sender); break;
    default: break;
    }
}

// ------------------------------------------------------------ other input

void TdzKLTreeTodo::HeaderPopupColumnChange(int Column, bool Visible)
{
    TdzKLCustomTree::HeaderPopupColumnChange(Column, Visible);
    // The description makes the rows multi-line: read anew.
    if (Column == tdcolText)
        Read(SelectedTodo_Nr());
}

void TdzKLTreeTodo::keyPressEvent(QKeyEvent* Event)
{
    // Copies the subject of the selected node, also for a group node. While a cell is being
    // edited, the key is left to the base class. The event is accepted even when nothing is
    // selected, so Copy never goes on to the inherited handling.
    if (Event->matches(QKeySequence::Copy) && state() != QAbstractItemView::EditingState) {
        if (const TTodoRec* R = SelectedData()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QApplication::clipboard()->setText(R->subject);
            QApplication::restoreOverrideCursor();
        }
        Event->accept();
        return;
    }
    TdzKLCustomTree::keyPressEvent(Event);
}

void TdzKLTreeTodo::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Calls QTreeView directly and so passes over any handling of the double click in
    // TdzKLCustomTree. The record is looked up only afterwards, from the position of the mouse and
    // not from the selection; on empty space or a group node nothing more happens.
    QTreeView::mouseDoubleClickEvent(Event);
    const TTodoRec* R = Rec(indexAt(Event->position().toPoint()));
    if (!R || R->Nodetype != nttdTodo)
        return;
    if (Configuration && Configuration->DoubelClickActionTodo != 0)
        ExecutePopupmenuCommand(pmctStartTodo, QString(), QString());
    else
        ExecuteActionEdit(QString());
}

// The New button is looked up again at each entry instead of being remembered, so a bar made anew
// leaves no stale pointer. The event is always passed on to the base class, and the button still
// reacts as usual.
bool TdzKLTreeTodo::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Enter && FToolbar && Watched == FindToolbarButton(FToolbar, pmctNew))
        NewButtonMouseEnter();
    return TdzKLCustomTree::eventFilter(Watched, Event);
}

} // namespace kl
