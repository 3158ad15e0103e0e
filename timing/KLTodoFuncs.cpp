#include "timing/KLTodoFuncs.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/KLInputDateQuery.h"
#include "controls/dzDialogsExt.h"
#include "core/KLClassesREST.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QWidget>

namespace kl {

// Gives up the active task in memory and then in the user's row; the active project is not
// touched. With no active task it returns before any database write, and without a user key only
// the memory is cleared.
void TProjectList::ClearActiveTodo()
{
    if (FActiveTodo_Nr.isEmpty())
        return;
    FActiveTodo_Nr.clear();
    ActiveTodoSubject.clear();
    if (!FUser_Nr.isEmpty())
        engine::Exec(QStringLiteral("update users set activetodo_nr = NULL where user_nr = ?"), {FUser_Nr});
}

namespace {

// Turns the ';'-separated list into trimmed keys in their given order; duplicates stay. " a; ;b"
// gives "a" and "b": the split drops only truly empty parts, so a part made of blanks has to be
// caught after trimming.
QStringList TodoKeys(const QString& TodoNrs)
{
    QStringList Result;
    for (const QString& K : TodoNrs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString T = K.trimmed();
        if (!T.isEmpty())
            Result << T;
    }
    return Result;
}

// Posts the command with the task's key to its creator. A task without a creator, or one whose row
// was not found, has an empty key here and sends nothing.
void TellCreator(quint8 Command, const QString& Creator_Nr, const QString& Todo_Nr)
{
    if (Creator_Nr.isEmpty())
        return;
    QString MessagingNr;
    PostMessagingCommand(Command, Creator_Nr, Todo_Nr, QString(), 0, MessagingNr);
}

} // namespace

// One date holds for the whole list, and the dialog writes it back into the caller's DoneDate. A
// key whose update fails does not stop the others.
bool SetTodoTaskState(QWidget* Owner, const QString& TodoNrs, TDateTime& DoneDate, bool AskDate,
                      bool SenderClassAsData)
{
    const QStringList Todos = TodoKeys(TodoNrs);
    if (Todos.isEmpty())
        return false;
    // Asked before the loop, so cancelling leaves every task as it was.
    if (AskDate && !InputDateQuery(Owner, QStringLiteral("Aufgabe erledigt am"), QStringLiteral("Datum:"), DoneDate))
        return false;
    // Pending events run here, so their handlers may act before the first task is written.
    QCoreApplication::processEvents();

    const QString Data = Owner && SenderClassAsData ? QString::fromLatin1(Owner->metaObject()->className()) : QString();
    bool Result = false;
    for (const QString& Todo_Nr : Todos) {
        if (RESTMode) {
            TKLRESTClientSideTask::SetTaskstate(Todo_Nr, kltdstDone, QString(), DoneDate);
        } else if (engine::Exec(QStringLiteral("update todo set taskstate = ?, donedate = ?, lastchange = :utcnow where todo_nr = ?"),
                                {int(kltdstDone), engine::DateParam(DoneDate), Todo_Nr})) {
            // The row is read back for its project and creator. A key that matches no row ends up
            // with an empty result and skips the follow-ups.
            auto D = engine::Open(QStringLiteral("select * from todo where todo_nr = ?"), {Todo_Nr});
            if (D && !D->Eof()) {
                const QString Project_Nr = D->FieldByName(QStringLiteral("project_nr"))->AsString();
                const QString Creator_Nr = D->FieldByName(QStringLiteral("creator_nr"))->AsString();
                // Only a project held in the loaded list has a count to refresh; for others there
                // is nothing to do in memory.
                if (GlobalProjectList)
                    if (TProject* P = GlobalProjectList->FindByNr(Project_Nr))
                        P->CalcOpenToDos();
                // The result is not looked at: a history entry refused because the day already has
                // one leaves the task done.
                if (Configuration && Configuration->TodoWriteToHistoryWhenDone)
                    AddTodoToHistory(Todo_Nr, DoneDate);
                TellCreator(klmcTaskDone, Creator_Nr, Todo_Nr);
            }
            // Keys are compared without regard to case, since the same key may be spelled in
            // either case.
            if (GlobalProjectList && GlobalProjectList->ActiveTodo_Nr().compare(Todo_Nr, Qt::CaseInsensitive) == 0)
                GlobalProjectList->ClearActiveTodo();
            Result = true;
        }
        NotifyItemChanged(klitTodo, klicsUpdate, Todo_Nr, Data);
    }
    return Result;
}

// For every state but done, donedate is emptied together with the state, so the row keeps no date
// from an earlier completion.
bool ReopenTodo(const QString& Todo_Nr, TdzKLTreeTodoTaskState TaskState, const QString& TaskStateComment,
                bool Notify)
{
    if (TaskState == kltdstDone) {
        // A named variable is needed because the callee takes the date by reference; as no date is
        // asked, it stays today.
        TDateTime Today = Date();
        return SetTodoTaskState(nullptr, Todo_Nr, Today, false, true);
    }
    if (RESTMode)
        return TKLRESTClientSideTask::SetTaskstate(Todo_Nr, TaskState, TaskStateComment, 0).errorcode == 0;

    if (!engine::Exec(QStringLiteral("update todo set taskstate = ?, donedate = null, LastChange = :utcnow where todo_nr = ?"),
                      {int(TaskState), Todo_Nr}))
        return false;
    const QString Creator_Nr = engine::FieldText(QStringLiteral("select todo_nr,taskstatecomment,creator_nr from todo where todo_nr = ?"),
                                                 QStringLiteral("creator_nr"), {Todo_Nr});
    // An empty comment leaves the stored one standing instead of clearing it.
    if (!TaskStateComment.isEmpty())
        engine::Exec(QStringLiteral("update todo set taskstatecomment = ?, LastChange = :utcnow where todo_nr = ?"), {TaskStateComment, Todo_Nr});
    if (Notify)
        NotifyItemChanged(klitTodo, klicsUpdate, Todo_Nr);
    TellCreator(klmcTaskStateChanged, Creator_Nr, Todo_Nr);
    return true;
}

// The row is kept and only stamped in storniert. The check for a running recording comes before
// the question, so the user is not asked about a task that would be refused anyway, and it applies
// even when Ask is off.
bool DeleteTodo(QWidget* Owner, const QString& Todo_Nr, bool Ask, bool Silent)
{
    const QString Subject = engine::FieldText(QStringLiteral("select text from todo where todo_nr = ?"),
                                              QStringLiteral("text"), {Todo_Nr}).left(80);
    // A task someone is recording on stays: its stamp and the user's running
    // task still point at it.
    const bool Running = (GlobalProjectList && GlobalProjectList->ActiveProject()
                          && GlobalProjectList->ActiveTodo_Nr().compare(Todo_Nr, Qt::CaseInsensitive) == 0)
                         || engine::CheckCount(QStringLiteral("select count(*) as anzahl from users where activetodo_nr = ? and activeproject_nr is not null and storniert is null"),
                                               {Todo_Nr});
    // Two sources count: the engine's own state for this program, and the users table for anybody
    // whose row names the task while a project is active. Either one is enough to refuse.
    if (Running) {
        ShowInfoIcon(QStringLiteral("Die Aufgabe\r\n\r\n\"%1\"\r\n\r\nwird gerade bearbeitet und kann nicht gelöscht werden.").arg(Subject),
                     QStringLiteral("Aufgabe löschen"), QString(), QStringLiteral("icoDelete"), Owner);
        return false;
    }
    if (Ask && !AskYesNoIcon(QStringLiteral("Wollen Sie die Aufgabe\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Subject),
                             QStringLiteral("Aufgabe löschen"), QString(), 0, QStringLiteral("icoDelete"), Owner))
        return false;
    // The condition on storniert keeps the time of the first cancellation when the task is
    // cancelled again.
    const bool Result = engine::Exec(QStringLiteral("update todo set storniert = :now , LastChange = :utcnow where Todo_Nr = ? and storniert is null"),
                                     {Todo_Nr});
    if (!Silent)
        NotifyItemChanged(klitTodo, klicsDelete, Todo_Nr);
    return Result;
}

// True means the day is covered, whether by a new entry or by one already there; only the alert's
// text differs. False comes from an empty key, the module being switched off, a missing task or a
// failed insert.
bool AddTodoToHistory(const QString& Todo_Nr, TDateTime ItemDate)
{
    if (Todo_Nr.isEmpty() || !SysConfiguration.ModuleActiveTodo)
        return false;
    // Has to happen before the day is derived below, or the duplicate check would look at day
    // zero.
    if (ItemDate == 0)
        ItemDate = Now();
    QCoreApplication::processEvents();
    auto T = engine::Open(QStringLiteral("select * from todo where todo_nr = ?"), {Todo_Nr});
    if (!T || T->Eof())
        return false;
    const QString Text = T->FieldByName(QStringLiteral("text"))->AsString();
    const QString User_Nr = T->FieldByName(QStringLiteral("user_nr"))->AsString();
    const QString Project_Nr = T->FieldByName(QStringLiteral("project_nr"))->AsString();

    // Once per task, user and day: an entry of today refuses any date, and an
    // entry on the day of ItemDate refuses a second one for that day.
    const TDateTime Today = Date();
    // Cuts off the time of day: 45000.75 becomes 45000, and the check covers 45000 up to but not
    // including 45001, so an entry at the next midnight belongs to the next day.
    const TDateTime Day = DateOf(ItemDate);
    // Example: with today the 5th and ItemDate on the 3rd, an entry of the 3rd or the 5th refuses,
    // one of the 4th does not. Cancelled entries do not count. The user is the task's, not the
    // logged-in one.
    const bool Exists = engine::CheckCount(
        QStringLiteral("select count(*) as anzahl from history where user_nr = ? and todo_nr = ? and storniert is null "
                       "and ((itemdate >= ? and itemdate < ?) or (itemdate >= ? and itemdate < ?))"),
        {User_Nr, Todo_Nr, engine::DateParam(Today), engine::DateParam(Today + 1), engine::DateParam(Day),
         engine::DateParam(Day + 1)});
    QString Alert;
    if (Exists) {
        Alert = QStringLiteral("Aufgabe \"%1\" wurde für heute bereits in die Projekthistorie aufgenommen.").arg(Text);
    } else {
        // The key is made here so that the notice after the insert can name the new row.
        const QString History_Nr = NewGUIDString();
        if (!engine::Exec(QStringLiteral("insert into history (history_nr, itemdate, date_created, creator_nr, lastchange, todo_nr, user_nr, project_nr, text) "
                                         "values (?, ?, ?, ?, :utcnow, ?, ?, ?, ?)"),
                          {History_Nr, engine::DateParam(ItemDate), engine::DateParam(Today), CurrentUserNr, Todo_Nr,
                           User_Nr, Project_Nr, Text}))
            return false;
        Alert = QStringLiteral("Aufgabe \"%1\" als Tätigkeit in Projekthistorie aufgenommen").arg(Text);
        NotifyItemChanged(klitHistory, klicsNew, History_Nr);
    }
    ShowDesktopAlert(Alert, true, 42);
    return true;
}

void ExportTodosToOutlook(QWidget* Owner, const QString& TodoNrs, bool Ask)
{
    QString SQL = QStringLiteral("select t.*, tdc.categoryname from todo t, todocategory tdc  where t.todocategory_nr = tdc.todocategory_nr order by date_created");
    QVariantList Params;
    const QStringList Todos = TodoKeys(TodoNrs);
    if (!Todos.isEmpty()) {
        QStringList Terms;
        // Each key adds one placeholder and one parameter in the same order. The outer parentheses
        // below keep the OR terms together beside the join condition; without them a match on a
        // later key could bypass the join.
        for (const QString& K : Todos) {
            Terms << QStringLiteral(" (todo_nr = ?) ");
            Params << K;
        }
        SQL = AddSQLCondition(SQL, QStringLiteral("(") + Terms.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    }
    auto D = DataOpenSQL(SQL, Params);
    if (!D || D->Eof())
        return;
    int Rows = 0;
    QString First;
    // Walks all rows to count them; the first subject is kept because the question quotes it when
    // there is exactly one task.
    for (D->First(); !D->Eof(); D->Next()) {
        if (Rows++ == 0)
            First = D->FieldByName(QStringLiteral("Text"))->AsString().left(80);
    }
    const QString Question = Rows == 1
        ? QStringLiteral("Wollen Sie wirklich die Aufgabe\r\r\"%1\"\r\ran Outlook übertragen?").arg(First)
        : QStringLiteral("Wollen Sie wirklich %1 Aufgaben an Outlook übertragen?").arg(Rows);
    if (Ask && !AskYesNoIcon(Question, QStringLiteral("Aufgabe an Outlook übertragen"),
                             QStringLiteral("{D82EC2D3-46DE-4CF3-9CC3-56EE2241EF12}"), 0, QStringLiteral("icoQuestion"),
                             Owner))
        return;
    // No Outlook automation object exists on this platform.
    ShowError(QStringLiteral("Outlook ist nicht installiert."), QString(), QString(), Owner);
}

void GetTodoText(TKLTodoNodeData& Node)
{
    auto D = engine::Open(QStringLiteral("select * from todo where todo_nr = ?"), {Node.Todo_Nr});
    if (!D || D->Eof())
        return;
    const auto F = [&D](const char* Name) { return D->FieldByName(QString::fromLatin1(Name)); };
    QString Caption = F("text")->AsString();
    const int Estimated = F("minutesestimated")->IsNull() ? 0 : F("minutesestimated")->AsInteger();
    // Whole hours by integer division: 120 and 150 minutes both show "(2 Std.)". A null or zero
    // estimate adds nothing.
    if (Estimated > 0)
        Caption += QStringLiteral(" (%1 Std.)").arg(Estimated / 60);
    Node.Caption = Caption;
    Node.ImageIndex = 9;
    Node.FontColor = clWindowText;

    QString Detail;
    // The 0 is only a filler for null; the uses below test the field for null again, so it is
    // never shown or compared as a date.
    const TDateTime From = F("tobedonefrom")->IsNull() ? 0 : F("tobedonefrom")->AsDateTime();
    const TDateTime Till = F("tobedonetill")->IsNull() ? 0 : F("tobedonetill")->AsDateTime();
    if (!F("priority")->IsNull())
        Detail += QStringLiteral("Priorität: ") + F("priority")->AsString() + QStringLiteral("\r\n");
    if (!F("tobedonefrom")->IsNull())
        Detail += QStringLiteral("Beginnt ab: ") + DateTimeToStr(From) + QStringLiteral("\r\n");
    if (!F("tobedonetill")->IsNull())
        Detail += QStringLiteral("Fällig am: ") + DateTimeToStr(Till) + QStringLiteral("\r\n");
    const QString Comment = F("comment")->AsString();
    if (!Comment.isEmpty())
        Detail += QStringLiteral("------------------------------------------\r\n") + Comment;
    // Without a comment the last line ends in a line break, which would leave an empty line at the
    // end of the text.
    if (Detail.endsWith(QStringLiteral("\r\n")))
        Detail.chop(2);
    Node.Detail = Detail;

    const TDateTime Today = Date();
    // Compared by day, so a task due today at 17:00 is red from midnight on. Being due wins over
    // having begun, which changes only the image and leaves the normal colour.
    if (!F("tobedonetill")->IsNull() && Today >= DateOf(Till)) {
        Node.FontColor = clRed;
        Node.ImageIndex = 163;
    } else if (!F("tobedonefrom")->IsNull() && Today >= DateOf(From)) {
        Node.ImageIndex = 97;
    }
}

} // namespace kl
