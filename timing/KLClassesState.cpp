// A project's state: the workflow on a loaded project and for a project
// given by its key, the status mail and its report file.
#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kl {

// Changes a project's state or progress in the database, writes history and progress rows with it,
// and can mail a freshly printed PDF report. The same steps exist twice: once on a loaded
// TProject, whose fields are updated too, and once for a bare project key, where the values come
// from queries. Both ways check the right first, then stop the project if it is the active one,
// ask for a reason, write the row and mail last. The mail path prints into a temporary folder,
// builds subject and body, and ends in SendReportEmailHook; while that hook is unset, sending
// returns false.
std::function<bool(const QString& Attachment, const QString& Recipients, const QString& Subject, const QString& Body,
                   bool ShowDialog)>
    SendReportEmailHook;

namespace {

// Two separate rights: the first guards changes of state, the second changes of progress, and
// holding one does not include the other.
const char* const RightState = "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}";
const char* const RightProgressState = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";

// Fills T with the sentence that names the project and C with the short caption used for history
// and the reason dialog.
void StateTexts(TProjectState v, const QString& N, QString& T, QString& C)
{
    // Both tables are indexed by the enum's number, so their order must match TProjectState from
    // psRunning to psAccounted, and a new state needs an entry in each.
    static const char* const Status[] = {"Projekt \"%s\" läuft", "Projekt \"%s\" pausiert", "Projekt \"%s\" abgebrochen",
                                         "Projekt \"%s\" abgeschlossen", "Projekt \"%s\" inaktiv", "Projekt \"%s\" abgerechnet"};
    static const char* const Caption[] = {"Projekt läuft", "Projekt pausiert", "Projekt abgebrochen",
                                          "Projekt abgeschlossen", "Projekt inaktiv", "Projekt abgerechnet"};
    // A value outside the range, for instance 99 from a cast database column, uses entry 0 instead
    // of reading past the tables.
    const int i = (v >= psRunning && v <= psAccounted) ? int(v) : 0;
    T = Format(QString::fromUtf8(Status[i]), N);
    C = QString::fromUtf8(Caption[i]);
}

bool MayChangeState()
{
    // A refusal shows its message here, so callers test this last and a call that would change
    // nothing stays silent.
    if (HasRight(QLatin1String(RightState)))
        return true;
    ShowInfoIcon(QStringLiteral("Sie haben nicht die Berechtigung den Projektstatus zu ändern"), QStringLiteral("Rechtesystem"),
                 QString(), QStringLiteral("icoShield"));
    return false;
}

bool MayChangeProgress()
{
    if (HasRight(QLatin1String(RightProgressState)))
        return true;
    ShowInfoIcon(QStringLiteral("Sie haben nicht die Berechtigung den Projektfortschritt zu ändern"), QStringLiteral("Rechtesystem"),
                 QString(), QStringLiteral("icoShield"));
    return false;
}

// Asks the reason of a pause or a cancel (when the system history is kept)
// and writes the history entry. False when the question was cancelled.
bool ReasonToHistory(const QString& Project_Nr, TProjectState v, const QString& C, QString& R)
{
    // R leaves here empty unless a reason was typed; the callers pass it on to the mail, where an
    // empty one drops the "Grund" line.
    R.clear();
    // Without system history nothing is asked or written, and the state change goes on as if
    // confirmed.
    if (!Configuration || !Configuration->SystemHistory)
        return true;
    if (v == psPaused || v == psCancled) {
        QString Value;
        // A missing input hook counts as a cancelled question. An empty answer that was confirmed
        // is accepted.
        if (!KLInputQueryHook || !KLInputQueryHook(C, QStringLiteral("Grund"), Value, 0))
            return false;
        R = Value;
    }
    // With the reason "Urlaub" a pause is stored as "Projekt pausiert", a line break and "Grund:
    // Urlaub"; without a reason only the caption is stored.
    AddHistoryEntry(Project_Nr, R.isEmpty() ? C : C + QStringLiteral("\r\nGrund: ") + R, Date(), true, QString(), QString());
    return true;
}

bool LogProgressRow(const QString& Project_Nr, int State, int Progress)
{
    // The list fills the five question marks in order: new key, user, project, state, progress.
    // :now and :utcnow are named and must not be counted in it.
    return engine::Exec(QStringLiteral("insert into projectprogress (projectprogress_nr, itemdate, user_nr, project_nr, state, progress,lastchange) "
                                       "values(?,:now,?,?,?,?,:utcnow)"),
                        {NewGUIDString(), CurrentUserNr, Project_Nr, State, Progress});
}

// The open tasks of a finished or cancelled project: done or cancelled with it
// after the question.
void CloseOpenTasks(const QString& Project_Nr, TProjectState v, const QString& Projectname)
{
    if (v != psFinished && v != psCancled)
        return;
    // Counts only tasks neither cancelled nor done, and only those of this very project; tasks of
    // its sub-projects are not touched.
    const int n = engine::FieldInt(QStringLiteral("select count(*) as anzahl from todo where storniert is null and donedate is null and (project_nr = ?)"),
                                   QStringLiteral("anzahl"), {Project_Nr});
    if (n <= 0)
        return;
    const QString Question = v == psFinished ? QStringLiteral("Wollen Sie diese ebenfalls auf erledigt setzen?")
                                             : QStringLiteral("Wollen Sie diese löschen?");
    if (!AskYesNo(Format(QStringLiteral("Sie haben noch %d offene Aufgaben für das Projekt\r\n\r\n\"%s\"\r\n\r\n"), n, Projectname) + Question,
                  QStringLiteral("Offene Aufgaben abschließen")))
        return;
    // Both updates repeat the condition of the count, so tasks closed earlier keep their dates.
    // Although the question speaks of deleting, cancelling only stamps storniert and the rows
    // remain.
    if (v == psFinished)
        engine::Exec(QStringLiteral("update todo set donedate = :now, lastchange = :utcnow where storniert is null and donedate is null and (project_nr = ?)"),
                     {Project_Nr});
    else
        engine::Exec(QStringLiteral("update todo set storniert = :now, lastchange = :utcnow where storniert is null and donedate is null and (project_nr = ?)"),
                     {Project_Nr});
}

// A file name for the report from the project's name: the characters a file
// name cannot hold become "_"; the part after the last dot gives way to ".pdf".
QString ReportFileName(const QString& N)
{
    // Example: "..A/B: v1.2" becomes "..A_B_ v1.2", loses its leading dots and ends as "A_B_
    // v1.pdf".
    QString Name;
    for (const QChar Ch : N) {
        if (Ch.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(Ch))
            Name += QLatin1Char('_');
        else
            Name += Ch;
    }
    Name = Name.trimmed();
    while (Name.startsWith(QLatin1Char('.')))
        Name.remove(0, 1);
    Name = ChangeFileExt(Name, QStringLiteral(".pdf"));
    // A name that was empty or held only dots and blanks at its ends can leave nothing but the
    // extension, so a fixed name steps in.
    if (Name == QStringLiteral(".pdf"))
        Name = QStringLiteral("Projekt.pdf");
    return Name;
}

// Prints the project's report into a new temporary folder and hands the file
// to Send; no file, no mail. The folder goes when this returns.
bool WithReportFile(const QString& Project_Nr, const QString& N, const std::function<bool(const QString&)>& Send)
{
    // The XXXXXX is replaced by random characters, so two reports printed at once do not share a
    // folder.
    QTemporaryDir Dir(GetTempDir() + QStringLiteral("kelvo-report-XXXXXX"));
    if (!Dir.isValid())
        return false;
    const QString File = Dir.filePath(ReportFileName(N));
    // The file name travels in the notification's last argument. The report must be on disk when
    // this call returns, because the next check looks for it at once.
    NotifyItemChanged(klitPrintProjects, klicsNone, Project_Nr, File);
    if (!QFileInfo::exists(File))
        return false;
    // Send has to be done with the file before it returns, since Dir removes the folder right
    // afterwards.
    return Send(File);
}

QString Subject(TProjectState State, const QString& N, int Progress)
{
    QString T, C;
    StateTexts(State, N, T, C);
    // With progress 40 the state text is followed by "bei 40%"; with 0 that part is left out. T is
    // passed as an argument, so a percent sign in a project name is not read as a format code.
    return Progress > 0 ? Format(QStringLiteral("Kelvo: %s bei %d%% "), T, Progress) : Format(QStringLiteral("Kelvo: %s "), T);
}

bool SendMail(const QString& fname, const QString& Recepients, const QString& S, const QString& emailtext,
              const QString& UserName, TDateTime StartDate, TDateTime EndDate, const QString& comment, bool Dialog)
{
    // The body is the first non-empty one of the caller's text, the configured text, and the
    // subject followed by the marker.
    QString Body = emailtext;
    if (Body.isEmpty() && Configuration)
        Body = Configuration->OutputEmailtext;
    if (Body.isEmpty())
        Body = S + QStringLiteral("\r\n\r\n%TEXT%");
    QString D = QStringLiteral("Mitarbeiter: ") + UserName + QStringLiteral("\r\n");
    // A date of 0 stands for "not set" and gets no line.
    if (StartDate != 0)
        D += QStringLiteral("Startdatum: \t") + DateToStr(StartDate) + QStringLiteral("\r\n");
    if (EndDate != 0)
        D += QStringLiteral("Enddatum: \t") + DateToStr(EndDate) + QStringLiteral("\r\n");
    if (!comment.isEmpty())
        D += QStringLiteral("Grund: \t") + comment + QStringLiteral("\r\n");
    // The details appear only where the text holds %TEXT%, in upper or lower case; a text without
    // the marker is sent as it is.
    Body.replace(QStringLiteral("%TEXT%"), D, Qt::CaseInsensitive);
    return SendReportEmailHook && SendReportEmailHook(fname, Recepients, S, Body, Dialog);
}

} // namespace

// ------------------------------------------------------------ the loaded project

void TProject::SetState(TProjectState v)
{
    if (v == FState || !MayChangeState())
        return;
    // Every way out from here on needs its EndWait, the early return below included.
    BeginWait();
    // The stop re-reads the project, so it comes before the new state.
    TProjectList* List = ProjectList ? ProjectList : GlobalProjectList;
    if (List && List->ActiveProject() == this)
        List->Stop();
    // Taken after the stop, so a cancelled question restores the state as re-read and not an older
    // one.
    const TProjectState Old = FState;
    FState = v;
    QString T, C;
    StateTexts(v, FullProjectname(), T, C);
    // Finishing lifts a progress above 0 to 100, while 0 stays 0. The rollback below never has to
    // undo this, because a reason is asked only for a pause or a cancellation.
    if (v == psFinished && FProgress > 0)
        SetProgress(100);
    QString R;
    // Asked before the projects table gets the new state, so after a cancelled question only the
    // field has to be set back.
    if (!ReasonToHistory(Project_Nr, v, C, R)) {
        FState = Old;
        EndWait();
        return;
    }
    ShowDesktopAlert(T, true, -1);
    if (engine::Exec(QStringLiteral("update projects set state = ?, lastchange = :utcnow where project_nr = ?"), {int(v), Project_Nr})) {
        LogProgressRow(Project_Nr, int(v), FProgress);
        CloseOpenTasks(Project_Nr, v, FProjectName);
        // The sub-projects follow only a state that was written; cancelled
        // ones keep theirs.
        if (SubprojectOrder == 0 && SubProjectCount() > 0
            && engine::Exec(QStringLiteral("update projects set state = ?, lastchange = :utcnow where parent_project_nr = ? and state <> ?"),
                            {int(v), Project_Nr, int(psCancled)})) {
            // Brings the loaded sub-projects of the same user in line with the rows just updated.
            // FState is set directly, because SetState would check the right, ask and mail again
            // for each of them.
            for (int i = 0; List && i < List->Count(); ++i) {
                TProject* P = List->Items(i);
                if (P->Parent_Project_Nr == Project_Nr && P->User_Nr == User_Nr && P->FState != psCancled) {
                    P->FState = v;
                    LogProgressRow(P->Project_Nr, int(P->FState), P->FProgress);
                }
            }
        }
    }
    // FState already holds the new state here, and the mail's subject is built from it.
    if (NotifyOnStateChange && !NotifyOnStateChangeRecepients.isEmpty())
        MailStatusReport(NotifyOnStateChangeRecepients, NotifyOnStateChangeText, R);
    EndWait();
}

bool TProject::MailStatusReport(const QString& Recepients, const QString& emailtext, const QString& comment)
{
    // Capturing by reference is fine because WithReportFile calls the lambda before it returns.
    return WithReportFile(Project_Nr, FullProjectname(),
                          [&](const QString& File) { return SendStatusEmail(File, Recepients, emailtext, comment, false); });
}

bool TProject::SendStatusEmail(const QString& fname, const QString& Recepients, const QString& emailtext,
                               const QString& comment, bool Dialog)
{
    // Waiting events are handled first, so the project's fields are read only after their handlers
    // have run.
    QCoreApplication::processEvents();
    QString To = Recepients;
    QString Text = emailtext;
    TProjectList* List = ProjectList ? ProjectList : GlobalProjectList;
    if (!IsMainproject()) {
        if (const TProject* Main = List ? List->FindByNr(Parent_Project_Nr) : nullptr) {
            // Recipients and text fall back independently here: a sub-project with its own
            // recipients but no text still takes the main project's text.
            if (To.isEmpty())
                To = Main->NotifyOnQuickReportRecepients;
            if (Text.isEmpty())
                Text = Main->NotifyOnQuickReportText;
        }
    }
    return SendMail(fname, To, Subject(FState, FullProjectname(), FProgress), Text, List ? List->UsernameFull() : QString(),
                    StartDate, EndDate, comment, Dialog);
}

// ------------------------------------------------------------ by key

bool ChangeProjectState(const QString& Project_Nr, TProjectState OldState, TProjectState NewState)
{
    // OldState is the caller's word and is not compared with the database; it only serves to skip
    // a change to the same state.
    if (NewState == OldState || Project_Nr.isEmpty() || !MayChangeState())
        return false;
    // Stopped before the row is read, so the progress used below is the one after the stop.
    if (GlobalProjectList && GlobalProjectList->ActiveProject()
        && GlobalProjectList->ActiveProject()->Project_Nr == Project_Nr)
        GlobalProjectList->Stop();
    bool Notify = false;
    QString Recepients, Text, Projectname;
    int Progress = 0;
    {
        // The settings are copied into locals, so the result set can go at the end of the block,
        // before the dialogs and updates.
        auto D = engine::Open(QStringLiteral("select NotifyOnStateChange,NotifyOnStateChangeRecepients,NotifyOnStateChangeText,progress,Projectname from projects where project_nr = ?"),
                              {Project_Nr});
        if (!D || D->Eof())
            return false;
        Notify = D->FieldByName(QStringLiteral("NotifyOnStateChange"))->AsInteger() != 0;
        Recepients = D->FieldByName(QStringLiteral("NotifyOnStateChangeRecepients"))->AsString();
        Text = D->FieldByName(QStringLiteral("NotifyOnStateChangeText"))->AsString();
        Progress = D->FieldByName(QStringLiteral("progress"))->AsInteger();
        Projectname = D->FieldByName(QStringLiteral("Projectname"))->AsString();
    }
    const int L = engine::FieldInt(QStringLiteral("select count(*) as anzahl from projects where parent_project_nr = ? and storniert is null"),
                                   QStringLiteral("anzahl"), {Project_Nr});
    const QString N = GetProjectCaption(Project_Nr, true, true);
    QString T, C, R;
    StateTexts(NewState, N, T, C);
    // Cancelling the question leaves before the project's row is written, and the caller gets
    // false.
    if (!ReasonToHistory(Project_Nr, NewState, C, R))
        return false;
    ShowDesktopAlert(T, true, -1);
    bool Result = false;
    if (engine::Exec(QStringLiteral("update projects set state = ?, lastchange = :utcnow where project_nr = ?"), {int(NewState), Project_Nr})) {
        LogProgressRow(Project_Nr, int(NewState), Progress);
        CloseOpenTasks(Project_Nr, NewState, Projectname);
        // True means the project's own row was written; the outcome of the sub-projects' update
        // and of the mail does not change it.
        Result = true;
        if (L > 0
            && engine::Exec(QStringLiteral("update projects set state = ?, lastchange = :utcnow where parent_project_nr = ? and state <> ?"),
                            {int(NewState), Project_Nr, int(psCancled)})) {
            // Read after the update, so the state logged for each sub-project is the one just
            // written.
            auto D = engine::Open(QStringLiteral("select * from projects where parent_project_nr = ? and storniert is null and state <> ?"),
                                  {Project_Nr, int(psCancled)});
            for (; D && !D->Eof(); D->Next())
                LogProgressRow(D->FieldByName(QStringLiteral("project_nr"))->AsString(),
                               D->FieldByName(QStringLiteral("state"))->AsInteger(),
                               D->FieldByName(QStringLiteral("progress"))->AsInteger());
        }
    }
    if (Notify)
        WithReportFile(Project_Nr, N, [&](const QString& File) {
            return SendProjectStatusEmail(Project_Nr, File, Recepients, Text, R, false);
        });
    return Result;
}

bool ChangeProjectProgress(const QString& Project_Nr, int Progress)
{
    // Progress is stored and logged exactly as passed; keeping it within 0 to 100 is up to the
    // caller.
    if (Project_Nr.isEmpty() || !MayChangeProgress())
        return false;
    int State = psRunning;
    bool Notify = false;
    QString Text, Recepients;
    {
        auto D = engine::Open(QStringLiteral("select * from projects where project_nr = ?"), {Project_Nr});
        if (!D || D->Eof())
            return false;
        // The state is only read, to be logged unchanged beside the new progress and to decide
        // about the mail.
        State = D->FieldByName(QStringLiteral("state"))->AsInteger();
        Notify = D->FieldByName(QStringLiteral("NotifyOnProgress"))->AsInteger() != 0;
        Text = D->FieldByName(QStringLiteral("NotifyOnProgressText"))->AsString();
        Recepients = D->FieldByName(QStringLiteral("NotifyOnProgressRecepients"))->AsString();
    }
    // Progress row, history entry and mail follow only a successful update.
    if (!engine::Exec(QStringLiteral("update projects set progress = ?, lastchange = :utcnow where project_nr = ?"), {Progress, Project_Nr}))
        return false;
    LogProgressRow(Project_Nr, State, Progress);
    if (Configuration && Configuration->SystemHistory)
        AddHistoryEntry(Project_Nr, Format(QStringLiteral("Projektfortschritt: %d%%"), Progress), Date(), true, QString(), QString());
    // A finished project sends no progress mail. The result stays true whether or not a mail went
    // out.
    if (Notify && State != psFinished)
        WithReportFile(Project_Nr, GetProjectCaption(Project_Nr, true, true), [&](const QString& File) {
            return SendProjectStatusEmail(Project_Nr, File, Recepients, Text, QString(), false);
        });
    return true;
}

bool SendProjectStatusEmail(const QString& Project_Nr, const QString& FileName, const QString& Recepients,
                            const QString& EmailText, const QString& Comment, bool Dialog)
{
    QCoreApplication::processEvents();
    // These are inner joins: a project without a matching client or parent row yields nothing, and
    // no mail is sent. A main project is its own parent here, so pp is then the same row. The
    // aliases ending in Main keep the parent's columns apart from those of p.*.
    auto D = engine::Open(QStringLiteral("select p.*,c.clientname,c.clientid,pp.projectname as mainprojectname,pp.NotifyOnQuickReportText as NotifyOnQuickReportTextMain, "
                                         "pp.NotifyOnQuickReportRecepients as NotifyOnQuickReportRecepientsMain from projects p, projects pp,clients c "
                                         "where p.project_nr = ? and (c.client_nr = p.client_nr) and (p.parent_project_nr = pp.project_nr)"),
                          {Project_Nr});
    if (!D || D->Eof())
        return false;
    QString To = Recepients;
    QString Text = EmailText;
    // If recipients were given but the text is empty, it stays empty here and SendMail uses the
    // configured text.
    if (D->FieldByName(QStringLiteral("parent_project_nr"))->AsString() != Project_Nr && To.isEmpty()) {
        // For a sub-project both fall back to the main project's quick report together.
        To = D->FieldByName(QStringLiteral("NotifyOnQuickReportRecepientsMain"))->AsString();
        if (Text.isEmpty())
            Text = D->FieldByName(QStringLiteral("NotifyOnQuickReportTextMain"))->AsString();
    }
    // State and progress come from the row, so a caller must have written the new values before
    // sending.
    const TProjectState State = TProjectState(D->FieldByName(QStringLiteral("state"))->AsInteger());
    const int Progress = D->FieldByName(QStringLiteral("progress"))->AsInteger();
    // A null date becomes 0, for which SendMail leaves the line out.
    const TDateTime Start = D->FieldByName(QStringLiteral("StartDate"))->IsNull() ? 0 : D->FieldByName(QStringLiteral("StartDate"))->AsDateTime();
    const TDateTime End = D->FieldByName(QStringLiteral("EndDate"))->IsNull() ? 0 : D->FieldByName(QStringLiteral("EndDate"))->AsDateTime();
    return SendMail(FileName, To, Subject(State, GetProjectCaption(Project_Nr, true, true), Progress), Text, CurrentUserName,
                    Start, End, Comment, Dialog);
}

} // namespace kl
