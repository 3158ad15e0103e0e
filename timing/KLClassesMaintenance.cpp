// Changes to the project structure (delete, move, copy, team assignment),
// the reconciliation of the minute totals and the progress question.
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"

#include "rtl/SysUtils.h"

#include <QCoreApplication>

namespace kl {

namespace {

// Without this right DeleteByHauptprojektNr takes only the sub-projects that the given user is in
// charge of.
const char* const RightDeleteOthersSubprojects = "{27B5CB3F-DB12-49BF-AFF2-F3DE003D4582}";
// Without this right CheckProgress returns at once and asks nothing.
const char* const RightProgressMaintenance = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";

// The projects a delete takes: the condition on "projects" and its values.
struct TProjectSet {
    // Holds one placeholder for each entry of Params, in the same order. The text is put behind a
    // "where" or inside parentheses, so it may contain an "or".
    QString Where;
    QVariantList Params;
};

// Deleting cancels the projects' stamps, so a stamp still running on one
// of them would be lost unbooked. The list's own running project among them
// is stopped (and booked); any other running stamp refuses the delete with
// the name of its employee. True when the delete may go on.
bool StopOrRefuseRunning(TProjectList* List, const TProjectSet& Set)
{
    const QString InSet = QStringLiteral("select project_nr from projects where ") + Set.Where;
    TProject* Active = List->ActiveProject();
    // The active project's number comes first in the values because its placeholder stands before
    // those of the set.
    if (Active && engine::CheckCount(QStringLiteral("select count(*) as anzahl from projects where project_nr = ? and project_nr in (")
                                         + InSet + QLatin1Char(')'),
                                     QVariantList{Active->Project_Nr} + Set.Params))
        List->Stop();
    // Asked after Stop, so the stamp just closed no longer counts. Any stamp still open on the
    // set, whoever it belongs to, refuses the delete.
    const QString Runner = engine::FieldText(
        QStringLiteral("select user_nr from times where tilltime is null and storniert is null and project_nr in (") + InSet
            + QLatin1Char(')'),
        QStringLiteral("user_nr"), Set.Params);
    if (Runner.isEmpty())
        return true;
    // Starts with the user number, so the message has something to show if the lookup leaves the
    // name unchanged.
    QString Name = Runner;
    GetUserDisplayName(Runner, Name);
    ShowInfoMessage(Format(QStringLiteral("Das Projekt kann nicht gelöscht werden, solange %s darauf Zeit erfasst."), Name),
                    QStringLiteral("Projekt löschen"));
    return false;
}

} // namespace

// Cancels one project: the row stays and is marked as cancelled with user and time. The result
// tells whether the project was loaded in this list, so a project that was not loaded is cancelled
// in the database and still gives false.
bool TProjectList::DeleteByNr(const QString& nr)
{
    if (nr.isEmpty())
        return false;
    // The check also covers live sub-projects, so time running on one of them blocks the delete of
    // its main project. The number is passed twice, once for each placeholder.
    if (!StopOrRefuseRunning(this, {QStringLiteral("project_nr = ? or (parent_project_nr = ? and storniert is null)"), {nr, nr}}))
        return false;
    bool Found = false;
    for (int i = Count() - 1; i >= 0; --i) {
        if (Items(i)->Project_Nr == nr) {
            // The list changes here, so the loop must leave at once; the index is not used again.
            DeleteProject(i);
            Found = true;
            break;
        }
    }
    engine::Transaction T;
    engine::Exec(QStringLiteral("update projects set storniert = :now, storniertvon_nr = ?, lastchange = :utcnow where Project_Nr = ?"),
                 {CurrentUserNr, nr});
    // Open stamps are really deleted, unlike the project row. The check above has already dealt
    // with running ones, so this takes what was started since then.
    engine::Exec(QStringLiteral("delete from times where TillTime is null and storniert is null and project_nr = ?"), {nr});
    CancelProjectData(nr);
    T.Commit();
    return Found;
}

// Deletes a main project's sub-projects: all of them with the right, otherwise those of user_Nr. A
// main project carries its own number as parent, so its own row falls under the same condition.
// The result is true when at least one loaded project was removed from the list.
bool TProjectList::DeleteByHauptprojektNr(const QString& Hauptprojekt_Nr, const QString& user_Nr)
{
    if (Hauptprojekt_Nr.isEmpty())
        return false;
    const bool Right = HasRight(QLatin1String(RightDeleteOthersSubprojects));
    // The projects the delete takes; the main project's own data go in any case.
    TProjectSet Taken = Right ? TProjectSet{QStringLiteral("parent_project_nr = ? and storniert is null"), {Hauptprojekt_Nr}}
                              : TProjectSet{QStringLiteral("parent_project_nr = ? and user_nr = ? and storniert is null"),
                                            {Hauptprojekt_Nr, user_Nr}};
    // The main project is added by its number because its data are cancelled below even when Taken
    // does not include its row, for example when another user is in charge of it.
    TProjectSet Checked{QStringLiteral("project_nr = ? or (") + Taken.Where + QLatin1Char(')'),
                        QVariantList{Hauptprojekt_Nr} + Taken.Params};
    if (!StopOrRefuseRunning(this, Checked))
        return false;

    bool Removed = false;
    // Opened before the loop because CancelProjectData already works on the database there; the
    // cancelled data and the cancelled rows are then committed together.
    engine::Transaction T;
    QStringList Cancelled;
    // Runs backwards because DeleteProject takes entry i out of the list: the indexes still to be
    // visited lie below it and stay valid.
    for (int i = Count() - 1; i >= 0; --i) {
        TProject* P = Items(i);
        // The person in charge, as the update of the rows below asks: a
        // sub-project whose row stays must keep its data.
        if (P->Parent_Project_Nr == Hauptprojekt_Nr && (P->Verantwortlicher_Nr == user_Nr || Right)) {
            // Everything needed from P is read before DeleteProject; P must not be used after it.
            CancelProjectData(P->Project_Nr);
            Cancelled << P->Project_Nr;
            DeleteProject(i);
            Removed = true;
        }
    }
    // Projects the update below cancels that were not loaded lose their data too.
    {
        // Must run before the update of the projects. Taken asks for rows that are not cancelled,
        // so afterwards it would find none; the same holds for the delete of open stamps that
        // follows.
        auto D = engine::Open(QStringLiteral("select project_nr from projects where ") + Taken.Where, Taken.Params);
        for (; D && !D->Eof(); D->Next()) {
            const QString Nr = D->FieldByName(QStringLiteral("project_nr"))->AsString();
            // Projects handled in the loop are skipped, and so is the main project, whose data are
            // cancelled once at the end.
            if (!Cancelled.contains(Nr) && Nr != Hauptprojekt_Nr)
                CancelProjectData(Nr);
        }
    }
    engine::Exec(QStringLiteral("delete from times where TillTime is null and storniert is null and project_nr in (select project_nr from projects where ")
                     + Taken.Where + QLatin1Char(')'),
                 Taken.Params);
    // Both branches must cover the same rows as Taken, or a project would lose its data and keep
    // its row. In the second, user_Nr is passed twice: as the one who cancels and as the person in
    // charge.
    if (Right)
        engine::Exec(QStringLiteral("update projects set storniert = :now, storniertvon_nr = ?, lastchange = :utcnow where parent_project_nr = ?"),
                     {user_Nr, Hauptprojekt_Nr});
    else
        engine::Exec(QStringLiteral("update projects set storniert = :now, storniertvon_nr = ?, lastchange = :utcnow where User_Nr = ? and parent_project_nr = ?"),
                     {user_Nr, user_Nr, Hauptprojekt_Nr});
    CancelProjectData(Hauptprojekt_Nr);
    T.Commit();
    return Removed;
}

// Hangs a project under a main project, or makes it a main project when the target is empty or the
// project itself. A given client is passed on to the project, its sub-projects and their
// documents. Being a main project is stored as parent_project_nr equal to the project's own
// number, and the checks here rest on that.
bool TProjectList::MoveProject(const QString& Projekt_Nr, const QString& ToParentProjekt_Nr, const QString& client_nr)
{
    if (Projekt_Nr.isEmpty())
        return false;
    // The project's own number as target is the value that makes it a main project.
    QString Target = Projekt_Nr;
    if (!ToParentProjekt_Nr.isEmpty() && ToParentProjekt_Nr != Projekt_Nr) {
        // Never three levels: a main project with sub-projects stays a main
        // project, and only a main project takes sub-projects.
        const bool HasSubprojects = engine::CheckCount(
            QStringLiteral("select count(*) as anzahl from projects where parent_project_nr = ? and project_nr <> parent_project_nr and storniert is null"),
            {Projekt_Nr});
        const QString TargetParent = engine::FieldText(QStringLiteral("select parent_project_nr from projects where project_nr = ?"),
                                                       QStringLiteral("parent_project_nr"), {ToParentProjekt_Nr});
        // If B hangs under A, the parent of B is A and not B, so B is refused as a target; A has
        // itself as parent and is accepted.
        if (HasSubprojects || TargetParent != ToParentProjekt_Nr) {
            ShowInfoMessage(HasSubprojects
                                ? QStringLiteral("Ein Hauptprojekt mit Unterprojekten kann nicht unter ein anderes Projekt verschoben werden.")
                                : QStringLiteral("Ein Projekt kann nur unter ein Hauptprojekt verschoben werden."),
                            QStringLiteral("Projekt verschieben"));
            return false;
        }
        if (engine::FieldInt(QStringLiteral("select timeaccount from projects where project_nr = ?"), QStringLiteral("timeaccount"),
                             {ToParentProjekt_Nr})
            != 0) {
            // Answering no gives up the whole move, so a project does not end up below a main
            // project whose time account was left on.
            if (!AskYesNo(QStringLiteral("Hauptprojekte sollten nur als \"Umschlag\" bzw. Hülle für Unterprojekte verwendet werden. "
                                         "Deshalb ist es anzuraten ein im Hauptprojekt vorhandenes Zeitkonto abzuschalten. "
                                         "D.h. es sollten keine Zeiten auf das Hauptprojekt gebucht werden.\r\r"
                                         "Wollen Sie das Zeitkonto des Hauptprojekts nun deaktivieren? (empfohlen \"Ja\")"),
                          QStringLiteral("Hauptprojekt anpassen"), QStringLiteral("{D38174B8-4D25-4132-9F9B-4398998FA977}"), 1))
                return false;
            engine::Exec(QStringLiteral("update projects set timeaccount = 0, lastchange = :utcnow where project_nr = ?"), {ToParentProjekt_Nr});
        }
        Target = ToParentProjekt_Nr;
    }
    // Opened only after the last question, so no transaction stays open while a dialog waits for
    // its answer.
    engine::Transaction T;
    // Each client statement runs only when the one before succeeded.
    const QString Client = client_nr.isEmpty() ? NumberedGUID(1) : client_nr;
    bool Step = client_nr.isEmpty()
        || engine::Exec(QStringLiteral("update projects set client_nr = ?, lastchange = :utcnow where project_nr = ?"), {Client, Projekt_Nr});
    Step = Step
        && engine::Exec(QStringLiteral("update projects set client_nr = ?,lastchange = :utcnow where parent_project_nr = ?"), {Client, Projekt_Nr});
    Step = Step
        && engine::Exec(QStringLiteral("update documentprojects set client_nr = ?,lastchange = :utcnow where parent_project_nr = ?"),
                        {Client, Projekt_Nr});
    if (Step && !client_nr.isEmpty())
        engine::Exec(QStringLiteral("update projects set subprojectorder=0, lastchange = :utcnow where project_nr = parent_project_nr and project_nr = ?"),
                     {Projekt_Nr});
    // A main project gets order 0. A moved sub-project gets 99 and so sorts behind its new
    // siblings with lower numbers, as in the order CopyProject reads them.
    const bool Ok = engine::Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder=?, lastchange = :utcnow where project_nr = ?"),
                                 {Target, Target == Projekt_Nr ? 0 : 99, Projekt_Nr});
    T.Commit();
    return Ok;
}

// Copies a project, and for a main project its live sub-projects too. Returns the new number, or
// an empty string when the source is missing, the name prompt is cancelled or one of the copies
// fails.
QString TProjectList::CopyProject(const QString& project_nr, const QString& ToParentProjekt_Nr, const QString& ToClient_nr,
                                  const QString& sProjectname)
{
    if (project_nr.isEmpty())
        return QString();
    auto D = engine::Open(QStringLiteral("select Projectname,parent_project_nr,project_nr from projects where project_nr = ?"), {project_nr});
    if (!D || D->Eof())
        return QString();
    // Decides whether sub-projects are copied: a sub-project has another project's number as
    // parent and is copied alone.
    const bool IsMain = D->FieldByName(QStringLiteral("parent_project_nr"))->AsString() == project_nr;
    QString Name = sProjectname;
    if (Name.isEmpty()) {
        Name = QStringLiteral("Kopie von ") + D->FieldByName(QStringLiteral("Projectname"))->AsString();
        // The hook gets the suggestion, such as "Kopie von Umbau", and changes Name in place; the
        // column size is passed along for the input. Without a hook nobody can be asked, which
        // counts as cancelled.
        if (!KLInputQueryHook || !KLInputQueryHook(QStringLiteral("Projekt kopieren"), QStringLiteral("Neuer Name"), Name,
                                                  ColumnSize(QStringLiteral("projects"), QStringLiteral("projectname"))))
            return QString();
    }
    BeginWait();
    QString NewNr;
    {
        // The inner block ends the transaction, committed or not, before the wait state is lifted.
        engine::Transaction T;
        CopyProjectRow(project_nr, ToClient_nr, ToParentProjekt_Nr, Name, false, NewNr);
        if (!NewNr.isEmpty() && IsMain) {
            // The main project's own row also matches its number as parent, so it is excluded;
            // otherwise it would be copied a second time as its own sub-project.
            auto Subs = engine::Open(QStringLiteral("select project_nr,projectname from projects where storniert is null and parent_project_nr = ? and project_nr <> parent_project_nr order by Subprojectorder"),
                                     {project_nr});
            for (; Subs && !Subs->Eof() && !NewNr.isEmpty(); Subs->Next()) {
                QString SubNr;
                // The new main project's number is the parent here, so the copies hang under the
                // copy and not under the source.
                CopyProjectRow(Subs->FieldByName(QStringLiteral("project_nr"))->AsString(), ToClient_nr, NewNr,
                               Subs->FieldByName(QStringLiteral("projectname"))->AsString(), false, SubNr);
                // An empty NewNr serves three ends: it stops the loop, prevents the commit and
                // tells the caller. If the second of three sub-projects fails, the third is not
                // tried and nothing is kept.
                if (SubNr.isEmpty())
                    NewNr.clear();
            }
        }
        // All rows or none.
        if (!NewNr.isEmpty())
            T.Commit();
    }
    EndWait();
    return NewNr;
}

// Gives a new project the same employees as its main project, after asking. True means the
// assignments were written; false covers missing numbers, a parent that does not qualify and a
// refusal.
bool TProjectList::AssignTeamprojectFromParent(const QString& parent_project_nr, const QString& project_nr)
{
    if (parent_project_nr.isEmpty() || project_nr.isEmpty())
        return false;
    // Both conditions come before the question, so the user is not asked when the parent is no
    // team project or has nobody assigned.
    if (engine::FieldInt(QStringLiteral("select teamproject from projects where project_nr = ?"), QStringLiteral("teamproject"),
                         {parent_project_nr})
            == 0
        || !engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where project_nr = ? and storniert is null"),
                               {parent_project_nr}))
        return false;
    if (!AskYesNo(QStringLiteral("Wollen Sie das neue Teamprojekt automatisch allen bereits am Hauptprojekt beteiligten Mitarbeitern zuordnen?"),
                  QStringLiteral("Teamprojekt zuordnen"), QStringLiteral("{3553E76B-D4C7-4F68-B48F-FAD6A61229C9}"), 2))
        return false;
    // The users are collected and the dataset closed before the writes, because the loop below
    // changes the same table.
    QStringList Users;
    {
        auto D = engine::Open(QStringLiteral("select user_nr from userprojects where storniert is null and project_nr = ?"), {parent_project_nr});
        for (; D && !D->Eof(); D->Next())
            Users << D->FieldByName(QStringLiteral("user_nr"))->AsString();
    }
    engine::Transaction T;
    for (const QString& U : Users) {
        // Cancelled assignments count here on purpose: an existing row is revived, and only a user
        // without any row gets a new one, so no second row arises for the same user and project.
        if (engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where user_nr = ? and project_nr = ?"), {U, project_nr}))
            engine::Exec(QStringLiteral("update userprojects set storniert = null, lastchange = :utcnow where user_nr = ? and project_nr = ?"),
                         {U, project_nr});
        else
            engine::Exec(QStringLiteral("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr, date_created,menuitem,minutesneeded,progress,lastchange) "
                                        "values(?, ?, ?, ?, :now,1,0,0,:utcnow)"),
                         {NewGUIDString(), U, project_nr, CurrentUserNr});
    }
    T.Commit();
    return true;
}

// Recalculates the stored totals of projects and of their assigned users from the stamps. With ask
// false it runs without the question. False means refused or failed.
bool TProjectList::ProjektZeitenAbgleichen(bool ask, const QString& myuser_nr)
{
    if (ask
        && !AskYesNo(QStringLiteral("Durch verschiedene Einflussfaktoren (z.B. Programmabsturz) kann es sein, das die berechneten Projektsummen "
                                    "von den tatsächlich erfassten Projektzeiten abweichen.\r\n\r\n"
                                    "Diese Abweichungen können jedoch durch einen abgleichenden Nachberechnungslauf korrigiert werden.\r\r"
                                    "Wollen Sie nun die Projektzeitsummen mit den erfassten Projektzeiten abgleichen?"),
                     QStringLiteral("Projektzeiten abgleichen"), QStringLiteral("{6C3801FD-A4F0-44D1-A168-FDF1DE054357}")))
        return false;
    // Lets the closed question disappear from the screen before the long statements block the
    // event loop.
    QCoreApplication::processEvents();
    BeginWait();
    // Each live total becomes the sum of its own live stamps; a total that is
    // already right is not written.
    bool Ok = false;
    {
        engine::Transaction T;
        // Refers to the row being updated, so it is evaluated for each project. The coalesce turns
        // the empty sum of a project without stamps into 0 instead of null.
        static const char* const ProjectSum =
            "(select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = projects.project_nr)";
        static const char* const UserSum =
            "(select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = userprojects.project_nr "
            "and t.user_nr = userprojects.user_nr)";
        // With stamps of 30 and 45 minutes a stored 80 becomes 75, while a stored 75 is skipped
        // and keeps its row unchanged. Null needs its own test because "<>" against null is not
        // true in SQL.
        Ok = engine::Exec(QStringLiteral("update projects set minutesneeded = ") + QLatin1String(ProjectSum)
                          + QStringLiteral(" where storniert is null and (minutesneeded is null or minutesneeded <> ")
                          + QLatin1String(ProjectSum) + QLatin1Char(')'));
        Ok = Ok
            && engine::Exec(QStringLiteral("update userprojects set minutesneeded = ") + QLatin1String(UserSum)
                            + QStringLiteral(" where storniert is null and (minutesneeded is null or minutesneeded <> ")
                            + QLatin1String(UserSum) + QLatin1Char(')'));
        // Projects and users are corrected together; if either update fails, neither is kept.
        if (Ok)
            T.Commit();
    }
    if (Ok && Configuration) {
        // The date of the last run is stored only after a successful one, so a failed run does not
        // pass for a done one.
        Configuration->LetzterAbgleich = Date();
        Configuration->WriteConfig(myuser_nr);
    }
    EndWait();
    return Ok;
}

// Asks for the progress of each unfinished project of the user that has the given mode and a stamp
// beginning today.
void TProjectList::CheckProgress(const QString& aUser_nr, TProgressMode Mode)
{
    if (!HasRight(QLatin1String(RightProgressMaintenance)))
        return;
    QCoreApplication::processEvents();
    const QString Hint = HintPopupText(ProgramTitle, QStringLiteral("Prüfe Projektfortschritte ..."));
    ShowHintPopupWait(Hint, 1000, 0);
    BeginWait();
    const TDateTime Today = Date();
    for (int i = 0; i < Count(); ++i) {
        TProject* P = Items(i);
        // The tests in memory stand first, so the database is asked only for projects that pass
        // them. The day is half open: a stamp at 00:00 today counts, one at 00:00 tomorrow does
        // not.
        if (P->User_Nr == aUser_nr && P->State() != psCancled && P->State() != psFinished && P->ProgressMode() == Mode
            && engine::CheckCount(QStringLiteral("select count(*) as anzahl from times where fromtime >= ? and fromtime < ? and project_nr = ? and user_nr = ? and storniert is null"),
                                  {engine::DateParam(Today), engine::DateParam(Today + 1), P->Project_Nr, aUser_nr})) {
            // The wait state is lifted while the dialog is open and set again after it, which
            // keeps BeginWait and EndWait in pairs up to the end of the loop.
            EndWait();
            ShowProjectProgressQuery(P);
            ShowHintPopupWait(Hint, 1000, 0);
            BeginWait();
        }
        // Read anew after each project, so switching the reminder off during the run ends it.
        if (Configuration && !Configuration->ProgressReminder)
            break;
    }
    EndWait();
}

} // namespace kl
