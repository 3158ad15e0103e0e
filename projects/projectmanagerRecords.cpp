// The project manager's project and record commands: edit, copy, delete,
// state and archive of projects, the sums recomputed, clients created,
// edited and deleted, and new history entries, notes, project items,
// documents and invoices. Each command runs the engine's routines, which
// write in one transaction and say why they refuse; a command whose dialog
// is not built (its hook empty) stays disabled.
#include "projects/projectmanager.h"

#include "projects/FormProjectinfo.h"
#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTodoFuncs.h"
#include "trees/FormToDoList.h" // ShowTodoEditForProjectHook
#include "timing/KLEngineSQL.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "base/dzDb.h"
#include "controls/KLEditLimits.h"
#include "controls/KLInputDateQuery.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QToolBar>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace kl {

// Stays empty until some other part of the program assigns it. The enabling test of acNoteNew
// converts it to bool, because calling an empty std::function throws std::bad_function_call.
std::function<bool(QWidget* Owner, const QString& Note_nr, const QString& Client_nr)> ShowNoteEditHook;
std::function<bool(QWidget* Owner, const QString& Todo_nr)> PrintTodoHook;

namespace {

// The umlauts make this a UTF-8 literal, so callers convert it with QString::fromUtf8 before
// Format puts the project name in place of the single %s.
const char* const DeleteQuestion = "Wollen Sie wirklich das Projekt\r\n\r\n\"%s\"\r\n\r\nlöschen?";
// Format fills %d with the number of open tasks counted just before the question, so the
// placeholder has to stay an integer one.
const char* const OpenTodosQuestion = "Sie haben noch %d offene Aufgaben für dieses Projekt. Sollen diese ebenfalls gelöscht werden?";
// The right that decides whether the delete entry of a document node is shown; it is asked again
// on each opening of the menu.
const char* const DokumenteLoeschen = "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}";
// Written into a template when the project it is made from has no project type (NULL), so the
// template still gets a type.
const char* const DefaultProjectType = "{2326E200-89A4-4046-BDBB-B2043CA04E45}";

bool RecordsRight(const char* Guid) { return HasRight(QString::fromLatin1(Guid)); }

} // namespace

// Handle ties an action to what it runs and to a test that says whether it may run. The ac...
// actions and pmUser are used here without being made, so they must exist before this call; the
// mi... actions of the sub-menus are created on the spot.
void TfrmProjectmanager::CreateRecordCommands()
{
    // Captures nothing and is copied by value into each test, because the stored lambdas outlive
    // this function. It also guarantees that GlobalProjectList is not null, which several handlers
    // below rely on without asking again.
    const auto LoggedIn = [] { return !CurrentUserNr.isEmpty() && GlobalProjectList; };
    Handle(acProjektAnzeigen, [this] { acProjektAnzeigenExecute(); }, [LoggedIn] { return LoggedIn() && bool(ShowProjectInfoHook); });
    Handle(acProjektLoeschen, [this] { acProjektLoeschenExecute(); }, LoggedIn);
    Handle(miProjektduplizieren, [this] { miProjektduplizierenClick(); }, LoggedIn);
    // The tree is reloaded only if the reconciliation returns true; otherwise the view stays as it
    // is.
    Handle(acProjektAbgleichen, [this] {
        if (GlobalProjectList->ProjektZeitenAbgleichen(true, QString()))
            RefreshProjects(QString(), true, false, QString());
    }, LoggedIn);
    Handle(acClientDelete, [this] { acClientDeleteExecute(); }, LoggedIn);
    // The test only asks for login and hook, so the handler itself checks the node. Key stays
    // empty unless a client node has the focus, and an empty key ends the command before the
    // dialog opens.
    Handle(miClientEdit, [this] {
        const TProjectRecOld* R = FocusedRec();
        QString Key = R && R->Nodetype == ntClient ? R->guid_nr : QString();
        if (ShortcutsBlocked() || !SysConfiguration.ModuleActiveClients || Key.isEmpty())
            return;
        if (ShowClientEditHook(this, Key, false))
            RefreshProjects(QString(), true, false, QString());
    }, [LoggedIn] { return LoggedIn() && bool(ShowClientEditHook); });
    Handle(acClientNew, [this] { acClientNewExecute(); }, [LoggedIn] { return LoggedIn() && bool(ShowClientEditHook); });
    // The entry is preset with the selected project, or with no project if none is selected. Only
    // the history is read again afterwards, since the project tree does not change.
    Handle(acHistoryAdd, [this] {
        TProject* P = GlobalProjectList->SelectedProject;
        if (ShowHistoryEdit(QString(), P ? P->Project_Nr : QString(), acpNone, true, QString(), dummy))
            RefreshHistory();
    }, [LoggedIn] { return LoggedIn() && bool(ShowHistoryEditHook); });
    // Module, node kind and the two rights are checked when the command runs, not in its enabling
    // test. A user lacking one of the rights therefore sees the command enabled, but it returns
    // without opening the dialog.
    Handle(acNoteNew, [this] {
        const TProjectRecOld* R = FocusedRec();
        if (ShortcutsBlocked() || !SysConfiguration.ModuleActiveClients || !R || R->Nodetype != ntClient
            || !HasRight(QString::fromLatin1(rights::KundeBearbeiten)) || !HasRight(QString::fromLatin1(rights::KundennotizErstellen)))
            return;
        if (ShowNoteEditHook(this, QString(), R->guid_nr))
            update();
    }, [LoggedIn] { return LoggedIn() && bool(ShowNoteEditHook); });

    // The state sub-menu: the six states by their tags, and the archive.
    pmStatus = new QMenu(this);
    pmStatus->setObjectName(QStringLiteral("pmStatus"));
    miStatusmenu->setMenu(pmStatus);
    // Names and Captions run in parallel, and the index is cast to TProjectState below. Their
    // order must therefore match the values of that enum; inserting a state in one place only
    // would shift the meaning of the entries after it.
    const char* const Names[] = {"miStatusAktiv", "miStatusPausiert", "miStatusAbgebrochen", "miStatusAbgeschlossen",
                                 "miStatusInaktiv", "miStatusAbgerechnet"};
    const char* const Captions[] = {"Aktiv", "Pausiert", "Abgebrochen", "Abgeschlossen", "Inaktiv", "Abgerechnet"};
    for (int Tag = 0; Tag < 6; ++Tag) {
        QAction* A = MakeAction(Names[Tag], QString::fromUtf8(Captions[Tag]));
        pmStatus->addAction(A);
        // Tag is captured by value, so each entry keeps its own number: the second entry, Tag 1,
        // calls SetFocusedProjectState with TProjectState(1).
        Handle(A, [this, Tag] { SetFocusedProjectState(TProjectState(Tag)); }, LoggedIn);
    }
    pmStatus->addSeparator();
    miStatusArchiviert = MakeAction("miStatusArchiviert", QStringLiteral("Archiviert"));
    pmStatus->addAction(miStatusArchiviert);
    // Unlike the six states, the archive entry needs a right of its own, and that right is part of
    // the enabling test.
    Handle(miStatusArchiviert, [this] { miStatusArchiviertClick(); },
           [LoggedIn] { return LoggedIn() && HasRight(QStringLiteral("{A9004838-EE23-43AE-B7CD-61AA84498B9C}")); });

    // Start and end date, the order of sub-projects, the quick-access key.
    miProjektbeginnsetzenCol = MakeAction("miProjektbeginnsetzenCol", QStringLiteral("Projektstart setzen"));
    miProjektendesetzenCol = MakeAction("miProjektendesetzenCol", QStringLiteral("Projektende setzen"));
    Handle(miProjektbeginnsetzenCol, [this] { SetProjectDate(true); }, LoggedIn);
    Handle(miProjektendesetzenCol, [this] { SetProjectDate(false); }, LoggedIn);
    miProjektNachOben = MakeAction("miProjektNachOben", QStringLiteral("Nach Oben schieben"));
    miProjektNachUnten = MakeAction("miProjektNachUnten", QStringLiteral("Nach Unten schieben"));
    Handle(miProjektNachOben, [this] { MoveSubproject(-1); }, LoggedIn);
    Handle(miProjektNachUnten, [this] { MoveSubproject(1); }, LoggedIn);
    pmWindows = new QMenu(QStringLiteral("Schnellzugriff"), this);
    pmWindows->setObjectName(QStringLiteral("pmWindows"));
    // Tags are -1 for no key and 1 to 10 for the digits; 0 is left out. The digit is the tag less
    // one: Tag 1 gives miWindows0 and "Windows+0", Tag 10 gives miWindows9 and "Windows+9".
    // SetShortcut receives the tag, not the digit.
    for (int Tag = -1; Tag <= 10; ++Tag) {
        if (Tag == 0)
            continue;
        const QByteArray Name = Tag < 0 ? QByteArray("miWindowsKein") : "miWindows" + QByteArray::number(Tag - 1);
        QAction* A = MakeAction(Name.constData(), Tag < 0 ? QStringLiteral("<kein>") : QStringLiteral("Windows+%1").arg(Tag - 1));
        pmWindows->addAction(A);
        Handle(A, [this, Tag] {
            if (TProject* P = FocusedProject()) {
                P->SetShortcut(Tag);
                vtvProjects->viewport()->update();
            }
            DisplayStatus();
        }, LoggedIn);
    }
    pmUser->addSeparator();
    for (QAction* A : {miProjektbeginnsetzenCol, miProjektendesetzenCol, miProjektNachOben, miProjektNachUnten})
        pmUser->addAction(A);
    pmUser->addMenu(pmWindows);
    // Comes last because it appends a further separator and entry to pmUser, which should stand
    // below the entries added here.
    CreateRecordNodeMenus();
}

// Asks for a start or end date for the selected project and writes that one column. Cancelling the
// dialog leaves the project untouched.
void TfrmProjectmanager::SetProjectDate(bool Start)
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P)
        return;
    // A date of 0 means none is set yet; the dialog then opens on today instead of on the zero
    // day.
    TDateTime D = Start ? P->StartDate : P->EndDate;
    if (D == 0)
        D = Date();
    if (!InputDateQuery(this, Start ? QStringLiteral("Projektstart setzen") : QStringLiteral("Projektende setzen"), QStringLiteral("Datum"), D))
        return;
    // Each statement has two positional parameters, the date and then the project number, and the
    // value list below must keep that order. :utcnow is not in the list and is left to ExecSQL.
    const QString SQL = Start ? QStringLiteral("update projects set StartDate = ?,LastChange = :utcnow where project_nr = ? ")
                              : QStringLiteral("update projects set EndDate = ?, LastChange = :utcnow where project_nr = ? ");
    // The new date goes to the table and is not assigned to P here, so the Refresh that follows is
    // needed to bring the project object in line before the tree is repainted.
    ExecSQL(SQL, true, nullptr, nullptr, {engine::DateParam(D), P->Project_Nr});
    P->Refresh(true, true, true);
    vtvProjects->viewport()->update();
}

// Step is -1 for up and 1 for down. The order is changed in memory and in the table for the whole
// group of siblings, then the tree is rebuilt around the moved project.
void TfrmProjectmanager::MoveSubproject(int Step)
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    // A main project cannot move up, and a sub-project whose order has reached the maximum of its
    // group cannot move down. A main project moved down can pass this test, but is stopped later
    // because it is not among the siblings.
    if (!P || (Step < 0 && P->IsMainproject())
        || (Step > 0 && P->SubprojectOrder >= PL->MaxTeilProjekt(P->Parent_Project_Nr, CurrentUserNr)))
        return;
    TProject* Main = PL->FindByNr(P->Parent_Project_Nr);
    // True when the choice between own and all projects is offered and "all" is not ticked. For
    // team projects the tree may then hide siblings, and a move among hidden neighbours would look
    // wrong to the user.
    const bool OwnOnly = tbPab->isVisible() && !miPAB->isChecked();
    // A type filter, or any status filter but the first entry, hides siblings as well. The command
    // then explains what has to be switched off and changes nothing.
    if ((OwnOnly && (P->Teamproject || (Main && Main->Teamproject))) || !cbFilterProjektTyp->GUID_Nr().isEmpty()
        || cbFilterStatus->currentIndex() > 0) {
        ShowInfoOwner(this, QStringLiteral("Um die Reihenfolge von Unterprojekten ändern zu können müssen Sie sich im Modus \"Projekte aller Mitarbeiter anzeigen\" befinden und sämtliche Auswahlfilter deaktiviert haben."),
                      QStringLiteral("Reihenfolge ändern"), QString(), QString());
        return;
    }
    // The siblings in their order; the moved one changes place, then all are numbered from 1.
    std::vector<TProject*> Siblings;
    // Collected from the project list, not from the tree, so the numbering covers siblings
    // whatever the tree shows. A main project has itself as parent and would match the first
    // condition, hence the second one.
    for (int i = 0; i < PL->Count(); ++i)
        if (TProject* S = PL->Items(i); S->Parent_Project_Nr == P->Parent_Project_Nr && !S->IsMainproject())
            Siblings.push_back(S);
    // Stable, so that siblings with the same order number keep their sequence in the project list
    // and do not change places at random.
    std::stable_sort(Siblings.begin(), Siblings.end(), [](const TProject* A, const TProject* B) { return A->SubprojectOrder < B->SubprojectOrder; });
    const auto It = std::find(Siblings.begin(), Siblings.end(), P);
    const auto Index = It - Siblings.begin();
    // Index is signed, so the first sibling moved up gives -1 and is caught here, as is the last
    // one moved down. The end test comes first because a project not found has no usable index.
    if (It == Siblings.end() || Index + Step < 0 || Index + Step >= qsizetype(Siblings.size()))
        return;
    // With siblings A, B, C and A moved down, Index is 0 and A changes places with 1: the row
    // becomes B, A, C and is numbered 1, 2, 3 below.
    std::swap(Siblings[size_t(Index)], Siblings[size_t(Index + Step)]);
    const QString SQL = Step < 0 ? QStringLiteral("update projects set subprojectorder = ?, lastchange = :utcnow where project_nr = ? and (project_nr <> parent_project_nr)")
                                 : QStringLiteral("update projects set subprojectorder = ?, lastchange = :utcnow where project_nr = ?");
    // Each sibling is written, not just the two that changed places. This closes gaps and removes
    // duplicates left from before: orders 2, 2, 7 become 1, 2, 3.
    int Counter = 1;
    for (TProject* S : Siblings) {
        S->SubprojectOrder = Counter;
        ExecSQL(SQL, true, nullptr, nullptr, {Counter, S->Project_Nr});
        ++Counter;
    }
    // Passes the number of the moved project to the reload, so that the view is built again with
    // regard to it.
    RefreshProjects(P->Project_Nr, false, true, QString());
}

// Opens the editor that fits the focused node: the client dialog on a client node, otherwise the
// project dialog for the project ProjectOf finds. If there is none, Saved stays false and nothing
// is reloaded.
void TfrmProjectmanager::acProjektAnzeigenExecute()
{
    const TProjectRecOld* R = FocusedRec();
    if (!R)
        return;
    bool Saved = false;
    if (R->Nodetype == ntClient) {
        QString Key = R->guid_nr;
        // The enabling test of this command asks only for the project dialog's hook, so the client
        // dialog's hook and the right to edit clients have to be checked here.
        if (!HasRight(QString::fromLatin1(rights::KundeBearbeiten)) || !ShowClientEditHook)
            return;
        Saved = ShowClientEditHook(this, Key, false);
    } else if (TProject* P = vtvProjects->ProjectOf(R)) {
        Saved = ShowProjectInfoHook(this, P->Project_Nr, false, -1);
    }
    if (Saved) {
        update();
        RefreshProjects(QString(), true, false, QString());
    }
}

// Shared by the six state entries of pmStatus. The state is set first, then the project is
// refreshed and the tree repainted; the task window is refreshed last, so that it is drawn with
// the new state.
void TfrmProjectmanager::SetFocusedProjectState(TProjectState State)
{
    TProject* P = FocusedProject();
    if (!P)
        return;
    P->SetState(State);
    P->Refresh(true, true, true);
    vtvProjects->viewport()->update();
    RefreshTodoWindow();
}

// Switches in both directions: an archived project is taken out of the archive, another one is put
// into it, each after its own question.
void TfrmProjectmanager::miStatusArchiviertClick()
{
    TProject* P = FocusedProject();
    TProjectList* PL = GlobalProjectList;
    if (!P || !PL)
        return;
    ShowInfoMessage(QStringLiteral("Das Projektarchiv ermöglicht es Ihnen, Ihre fertiggestellten Projekte aus der weiteren Verarbeitung auszublenden. Diese Projekte können Sei jederzeit wieder im Projektmanager über den Projektstatusfilter \"Nur archivierte Projekte anzeigen\" sichtbar machen und ggf. wieder erneut Bearbeiten."),
                    QStringLiteral("Programmhinweis"), QStringLiteral("{1169928F-9C90-4BE3-8EAE-11D56BEF5DA6}"));
    // Archived() is the archiving date and 0 means not archived. The value is kept from before the
    // questions, so that the wording and the value written below agree.
    const bool WasArchived = P->Archived() != 0;
    const bool Yes = WasArchived
        ? AskYesNoOwner(this, Format(QStringLiteral("Wollen Sie wirklich die Archivierung des Projektes\r\n\r\n\"%s\"\r\n\r\naufheben?"), P->FullProjectname()),
                        QStringLiteral("Archivierung aufheben"), QStringLiteral("{750D7F1F-DC95-424D-8EA0-CC751862B77F}"), 1, QString())
        : AskYesNoOwner(this, Format(QStringLiteral("Wollen Sie wirklich das Projekt\r\n\r\n\"%s\"\r\n\r\narchivieren?"), P->FullProjectname()),
                        QStringLiteral("Projekt archivieren"), QStringLiteral("{8CCEF647-E2C6-42DB-B9BA-31DE39949FDC}"), 1, QString());
    if (!Yes)
        return;
    // The active project is released before its archive date changes, so that time is not recorded
    // on a project that leaves the view. This happens when archiving is undone as well.
    if (PL->ActiveProject() == P)
        PL->SetActiveProject(nullptr);
    // Writing 0 lifts the archiving; otherwise today's date marks the project as archived.
    P->SetArchived(WasArchived ? 0 : Date());
    P->Refresh(true, true, true);
    // The project leaves the current view.
    RefreshProjects(QString(), true, false, QString());
}

// Copies the selected project under a name the user can change; the work is done by CopyProject in
// the project list.
void TfrmProjectmanager::miProjektduplizierenClick()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    if (!P)
        return;
    QString Value = QStringLiteral("Kopie von") + QStringLiteral(" ") + P->Projectname();
    // The size of the projectname column is passed along so that the entered name can be held to
    // what the table takes.
    if (!InputQueryEdit(this, QStringLiteral("Projekt duplizieren"), QStringLiteral("Projektname/Nr."), Value, 250,
                        ColumnSize(QStringLiteral("projects"), QStringLiteral("projectname"))))
        return;
    // A main project is copied with an empty target and so becomes a main project again; a
    // sub-project is copied under the same parent, next to the original.
    const QString Target = P->IsMainproject() ? QString() : P->Parent_Project_Nr;
    // CopyProject returns an empty string when no copy was made, and the tree is then not
    // reloaded.
    if (!PL->CopyProject(P->Project_Nr, Target, P->Client_Nr(), Value).isEmpty())
        RefreshProjects(QString(), true, false, QString());
}

// Runs in fixed steps: remember the neighbour, refuse if time is running, ask about the project,
// ask about its open tasks, delete, notify and reload. Each return after the guard is set up still
// restores focus and events.
void TfrmProjectmanager::acProjektLoeschenExecute()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = FocusedProject();
    // The state of the action is asked here too, so that a call which does not come through the
    // action obeys the same conditions.
    if (!PL || !P || !acProjektLoeschen->isEnabled() || !acProjektLoeschen->isVisible())
        return;
    // Keeps the clock of the time panel stopped until this method ends. It is declared before the
    // guard and therefore destroyed after it, so the clock starts again only once the focus has
    // been set.
    const TTimeDisplayHold Hold;
    // The former value is kept instead of assuming false, so that a caller which had already
    // switched events off finds them off afterwards.
    const bool WasNoEvents = NoEvents;
    NoEvents = true;
    // The node after the deleted one takes the focus (also after a refusal or an error).
    const QModelIndex Node = vtvProjects->FocusedNode();
    // Looks only at the next node on the same level. For the last node there is no record, NextKey
    // stays empty and the guard leaves the focus alone.
    const TProjectRecOld* Next = vtvProjects->Rec(Node.sibling(Node.row() + 1, 0));
    // The key is copied as text because the reload replaces the tree's nodes, and neither Next nor
    // its index may be used after that.
    const QString NextKey = Next ? (TProjectTree::IsProjectNode(Next) ? Next->Project_Nr : Next->guid_nr) : QString();
    const bool NextIsClient = Next && Next->Nodetype == ntClient;
    const auto Restore = qScopeGuard([this, WasNoEvents, NextKey, NextIsClient] {
        // Events come back first, so that setting the focus below is handled as an ordinary change
        // of focus.
        NoEvents = WasNoEvents;
        if (NextKey.isEmpty())
            return;
        QModelIndex Found;
        // The first match wins, because Found is only filled while it is invalid. The node kind is
        // compared too, since document and task nodes also carry a project number.
        vtvProjects->ForEachNode([&](const QModelIndex& N) {
            const TProjectRecOld* R = vtvProjects->Rec(N);
            if (!Found.isValid() && R
                && (NextIsClient ? R->Nodetype == ntClient && R->guid_nr == NextKey
                                 : TProjectTree::IsProjectNode(R) && R->Project_Nr == NextKey))
                Found = N;
        });
        if (Found.isValid())
            vtvProjects->SetFocusedNode(Found);
    });
    TProject* Active = PL->ActiveProject();
    // Refuses when the project itself is running or when it is the parent of the running one: with
    // sub-project S of main project M running, neither S nor M can be deleted.
    if (Active && (Active == P || Active->Parent_Project_Nr == P->Project_Nr)) {
        ShowInfoOwner(this, QStringLiteral("Sie können ein laufendes Projekt oder ein Hauptprojekt in dem gerade ein Unterprojekt läuft nicht löschen.\r\n\r\nBitte stoppen Sie erst die Zeiterfassung."),
                      QStringLiteral("Projekt löschen"), QString(), QString());
        return;
    }
    // Key and Name are copied now because the number is still needed for the notification after
    // the project has been deleted.
    const QString Key = P->Project_Nr;
    const QString Name = P->Projectname();
    const bool Main = P->IsMainproject();
    // This condition serves both the count and the update below, so both cover the same tasks.
    // Each form has exactly one parameter, which lets both statements pass just Key. For a main
    // project it takes in its own tasks too, as the main project is its own parent.
    const QString TodoScope = Main ? QStringLiteral("project_nr in (select project_nr from projects where parent_project_nr = ? and storniert is null)")
                                   : QStringLiteral("project_nr = ?");
    if (Main) {
        // Leaves out the main project itself, which has its own number as parent. A main project
        // with two sub-projects has three rows under its number, and the count is 2.
        const int Subs = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from projects where storniert is null and parent_project_nr = ? and parent_project_nr <> project_nr"),
                                           QStringLiteral("anzahl"), 0, true, nullptr, {Key}).toInt();
        // The warning about sub-projects replaces the ordinary question and is asked only when
        // there are some; a main project without any is treated like a single project.
        const bool Yes = Subs > 0
            ? AskYesNoOwner(this, QStringLiteral("Alle Unterprojekte werden ebenfalls gelöscht.\r\rWollen Sie fortfahren?"),
                            QStringLiteral("Hauptprojekt löschen"), QString(), 0, QStringLiteral("icoDelete"))
            : AskYesNoOwner(this, Format(QString::fromUtf8(DeleteQuestion), Name), QStringLiteral("Projekt löschen"), QString(), 0,
                            QStringLiteral("icoDelete"));
        if (!Yes)
            return;
    } else if (!AskYesNoOwner(this, Format(QString::fromUtf8(DeleteQuestion), Name), QStringLiteral("Projekt löschen"), QString(), 0,
                              QStringLiteral("icoDelete"))) {
        return;
    }
    const int Open = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from todo where storniert is null and ") + TodoScope
                                           + QStringLiteral(" and DoneDate is null"),
                                       QStringLiteral("anzahl"), 0, true, nullptr, {Key}).toInt();
    // Answering no keeps the open tasks but does not stop the deletion of the project. With yes
    // the rows stay in the table and are marked through storniert; tasks already done are not
    // touched.
    if (Open > 0
        && AskYesNoOwner(this, Format(QString::fromUtf8(OpenTodosQuestion), Open), QStringLiteral("Offene Aufgaben löschen"), QString(), 0,
                         QStringLiteral("icoDelete")))
        ExecSQL(QStringLiteral("update todo set storniert = :now, lastchange = :utcnow where DoneDate is null and storniert is null and ") + TodoScope
                    + QStringLiteral(" "),
                true, nullptr, nullptr, {Key});
    if (Active && Active == P)
        PL->SetActiveProject(nullptr);
    // A main project goes together with its sub-projects, as the question above announced; a
    // sub-project goes alone.
    if (Main)
        PL->DeleteByHauptprojektNr(Key, CurrentUserNr);
    else
        PL->DeleteByNr(Key);
    // Sent before the reload and with the copied number, because P may no longer be used here.
    NotifyItemChanged(klitProject, klicsDelete, Key, QString());
    RefreshProjects(QString(), true, true, QString());
}

// Deletes the focused client together with its projects, after a question that says so.
void TfrmProjectmanager::acClientDeleteExecute()
{
    const TProjectRecOld* R = FocusedRec();
    if (!R || R->Nodetype != ntClient || R->guid_nr.isEmpty())
        return;
    // The name comes from the client list held in memory; if the client is not found there, the
    // question shows its number instead.
    TClient* C = GlobalProjectList->cl->FindByNr(R->guid_nr);
    const QString Name = C ? C->clientname : R->guid_nr;
    if (!AskYesNoOwner(this, Format(QStringLiteral("Wenn Sie den Kunden \"%s\" löschen, werden alle zugeordneten Projekte ebenfalls gelöscht.\r\rWollen Sie trotzdem fortfahren?"), Name),
                       QStringLiteral("Kunden löschen"), QString(), 0, QStringLiteral("icoDelete")))
        return;
    // The tree is reloaded only when CancelClient reports success, so after a refusal the client
    // stays in view.
    if (CancelClient(R->guid_nr))
        RefreshProjects(QString(), true, true, QString());
}

// Creates a client and, if it has no project yet, offers to go straight on to a new project for
// it.
void TfrmProjectmanager::acClientNewExecute()
{
    TProjectList* PL = GlobalProjectList;
    if (ShortcutsBlocked() || !PL)
        return;
    // Goes into the dialog empty and is expected to come back with the number of the new client,
    // which the steps below look up.
    QString Key;
    if (!ShowClientEditHook(this, Key, false))
        return;
    // The list in memory does not know the new client yet, so it has to be read again before
    // FindByNr can find it.
    PL->cl->ReadClients(false);
    TClient* C = PL->cl->FindByNr(Key);
    // Client and project selection are set together: with the project cleared, the new-project
    // command starts from this client and not from the project selected before.
    PL->SetSelectedClient(C);
    PL->SelectedProject = nullptr;
    // The count is negated, so the question appears only for a client without projects that are
    // not cancelled. If the client was not found, both the query and the question are skipped.
    if (C && !OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from projects where client_nr = ? and storniert is null"), true,
                                nullptr, {Key})
        && AskYesNoIcon(QStringLiteral("Wollen Sie für diesen Kunden gleich ein Projekt erstellen?"), QStringLiteral("Projekt erfassen"),
                        QStringLiteral("{B1B21CF2-5540-4FDC-8F2E-494C87B88D1F}"), 0, QStringLiteral("icoProjectNew"), this)) {
        // Returns after the trigger, because the new-project command takes over from here and the
        // client is not displayed separately.
        acProjektNeu->trigger();
        return;
    }
    DisplayProjects(QString(), Key);
}

// ----------------------------------------------------------------- the time display held

TTimeDisplayHold::TTimeDisplayHold()
{
    // Both pointers are tested because the panel may not have been created yet; there is nothing
    // to hold then.
    if (frmTimePanel && frmTimePanel->TimerTime) {
        // Read before the stop, which would make it false. A second hold inside a first one finds
        // the clock stopped, records false and does not restart it, so the outer one decides.
        FWasActive = frmTimePanel->TimerTime->isActive();
        frmTimePanel->TimerTime->stop();
    }
}

// Starts the clock only if this hold stopped it and the panel still exists and is visible; a panel
// closed in the meantime stays without a running clock.
TTimeDisplayHold::~TTimeDisplayHold()
{
    if (FWasActive && frmTimePanel && frmTimePanel->TimerTime && frmTimePanel->isVisible())
        frmTimePanel->TimerTime->start();
}

// ----------------------------------------------------------------- node menus and the new commands

void TfrmProjectmanager::CreateRecordNodeMenus()
{
    const auto LoggedIn = [] { return !CurrentUserNr.isEmpty() && GlobalProjectList; };
    // True for a focused node of the given kind that has a number. Nodes without one, which have
    // no record behind them, leave the commands disabled.
    const auto Focused = [this](TProjectNodeType Kind) {
        const TProjectRecOld* R = FocusedRec();
        return R && R->Nodetype == Kind && !R->guid_nr.isEmpty();
    };
    Handle(acDocumentNew, [this] { acDocumentNewExecute(); },
           [LoggedIn] { return LoggedIn() && bool(AddDocumentToProjectHook); });
    Handle(acAktionAufgabeNeu, [this] { acAktionAufgabeNeuExecute(); },
           [LoggedIn] { return LoggedIn() && bool(ShowTodoEditHook); });

    miZuVorlagenhinzufuegen = MakeAction("miZuVorlagenhinzufuegen", QStringLiteral("Zu &Vorlagen hinzufügen ..."));
    // Hidden from the start, like a command not yet offered; its separator gets an object name so
    // that it can be looked up and handled along with it.
    miZuVorlagenhinzufuegen->setVisible(false);
    pmUser->addSeparator()->setObjectName(QStringLiteral("sepVorlageHinzufuegen"));
    pmUser->addAction(miZuVorlagenhinzufuegen);
    // The list is touched only after LoggedIn has proved that it exists. Templates are made from
    // sub-projects, so the command needs a main project that has at least one.
    Handle(miZuVorlagenhinzufuegen, [this] { miZuVorlagenhinzufuegenClick(); }, [LoggedIn] {
        const TProject* P = LoggedIn() ? GlobalProjectList->SelectedProject : nullptr;
        return P && P->IsMainproject() && P->SubProjectCount() > 0 && bool(ShowConfigHook);
    });

    // Document nodes.
    miDocumentOpen = MakeAction("miDocumentOpen", QStringLiteral("Öffnen"));
    miDocumentEdit = MakeAction("miDocumentEdit", QStringLiteral("Eigenschaften"));
    miDocumentSpeichernunter = MakeAction("miDocumentSpeichernunter", QStringLiteral("Speichern unter ..."));
    miDocumentEntfernen = MakeAction("miDocumentEntfernen", QStringLiteral("Löschen"));
    pmDocuments->addAction(miDocumentOpen);
    sepDocumentEdit = pmDocuments->addSeparator();
    pmDocuments->addAction(miDocumentEdit);
    sepDocumentSave = pmDocuments->addSeparator();
    pmDocuments->addAction(miDocumentSpeichernunter);
    pmDocuments->addSeparator();
    pmDocuments->addAction(miDocumentEntfernen);
    // Combines login and node kind and is copied into the tests below, which add their own hook.
    const auto OnDocument = [LoggedIn, Focused] { return LoggedIn() && Focused(ntDocument); };
    // The action is handed over as the argument, and DocumentNodeCommand compares it with the
    // members to see which command is meant.
    Handle(miDocumentOpen, [this] { DocumentNodeCommand(miDocumentOpen); }, OnDocument);
    Handle(miDocumentEdit, [this] { DocumentNodeCommand(miDocumentEdit); },
           [OnDocument] { return OnDocument() && bool(ShowDocumentEditByLinkHook); });
    Handle(miDocumentSpeichernunter, [this] { DocumentNodeCommand(miDocumentSpeichernunter); },
           [OnDocument] { return OnDocument() && bool(SaveDocumentToFileHook); });
    Handle(miDocumentEntfernen, [this] { DocumentNodeCommand(miDocumentEntfernen); },
           [OnDocument] { return OnDocument() && bool(RemoveDocumentFromProjectHook); });
    // Rights and focused node can differ each time, so the visibility is worked out on every
    // opening. DisplayStatus comes at the end, when the visible entries are settled.
    connect(pmDocuments, &QMenu::aboutToShow, this, [this] {
        const TProjectRecOld* R = FocusedRec();
        miDocumentEntfernen->setVisible(RecordsRight(DokumenteLoeschen));
        miDocumentEdit->setVisible(RecordsRight(rights::DokumenteBearbeiten));
        // The separator follows its entry, so that hiding the properties entry does not leave two
        // lines in a row.
        sepDocumentEdit->setVisible(miDocumentEdit->isVisible());
        miDocumentOpen->setVisible(RecordsRight(rights::DokumenteLesen));
        // Integer1 of a document node is compared as a document type. Types below dtLink count as
        // stored documents and can be saved to a file; a link and the types after it do not get
        // the entry.
        const bool Stored = R && R->Integer1 < int(TDocumentType::dtLink);
        miDocumentSpeichernunter->setVisible(Stored);
        sepDocumentSave->setVisible(Stored);
        DisplayStatus();
    });

    // Task nodes.
    miTodoOeffnen = MakeAction("miTodoOeffnen", QStringLiteral("Öffnen"));
    miTodoErledigt = MakeAction("miTodoErledigt", QStringLiteral("Erledigt"));
    miTodoStarten = MakeAction("miTodoStarten", QStringLiteral("Aufgabe starten"));
    miTodoInHistorie = MakeAction("miTodoInHistorie", QStringLiteral("In Historie kopieren"));
    miTodoDrucken = MakeAction("miTodoDrucken", QStringLiteral("Drucken"));
    miTodoLoeschen = MakeAction("miTodoLoeschen", QStringLiteral("Löschen"));
    for (QAction* A : {miTodoOeffnen, miTodoErledigt, miTodoStarten})
        pmTodo->addAction(A);
    pmTodo->addSeparator();
    for (QAction* A : {miTodoInHistorie, miTodoDrucken})
        pmTodo->addAction(A);
    pmTodo->addSeparator();
    pmTodo->addAction(miTodoLoeschen);
    const auto OnTask = [LoggedIn, Focused] { return LoggedIn() && Focused(ntTodo); };
    // A task of the tree that is not done (its node is not grey) and does not run.
    const auto Startable = [this, OnTask] {
        // R is fetched first but used only behind OnTask(), which proves that a node is focused;
        // turning the conditions round would dereference a null pointer.
        const TProjectRecOld* R = FocusedRec();
        return OnTask() && R->nodecolor != TColor(0x808080) && GlobalProjectList->ActiveTodo_Nr() != R->guid_nr;
    };
    // Uses the tree's double-click routine, so the menu and the mouse open a task in the same way.
    Handle(miTodoOeffnen, [this] { vtvProjectsDblClick(); }, [OnTask] { return OnTask() && bool(ShowTodoEditForProjectHook); });
    Handle(miTodoErledigt, [this] { TodoNodeCommand(miTodoErledigt); },
           [this, OnTask] { return OnTask() && FocusedRec()->nodecolor != TColor(0x808080); });
    Handle(miTodoStarten, [this] { TodoNodeCommand(miTodoStarten); }, Startable);
    Handle(miTodoInHistorie, [this] { TodoNodeCommand(miTodoInHistorie); },
           [OnTask] { return OnTask() && SysConfiguration.ModuleActiveHistory; });
    Handle(miTodoDrucken, [this] { TodoNodeCommand(miTodoDrucken); }, [OnTask] { return OnTask() && bool(PrintTodoHook); });
    // The running task cannot be deleted; besides that the task module and the right to delete
    // tasks are needed. FocusedRec() is dereferenced only after OnTask() has been true.
    Handle(miTodoLoeschen, [this] { TodoNodeCommand(miTodoLoeschen); }, [this, OnTask] {
        return OnTask() && GlobalProjectList->ActiveTodo_Nr() != FocusedRec()->guid_nr && SysConfiguration.ModuleActiveTodo
               && RecordsRight(rights::AufgabenLoeschen);
    });
    connect(pmTodo, &QMenu::aboutToShow, this, [this] { DisplayStatus(); });
}

// On a client node the document is attached to the client, on a project node to the project; other
// nodes do nothing.
void TfrmProjectmanager::acDocumentNewExecute()
{
    TProjectList* PL = GlobalProjectList;
    const TProjectRecOld* R = FocusedRec();
    if (!PL || !R || !acDocumentNew->isEnabled() || !acDocumentNew->isVisible())
        return;
    if (R->Nodetype == ntClient) {
        if (!PL->SelectedClient())
            return;
        TAddDocumentRequest Request;
        // The number is given here, before the document exists, and the type is fixed to a link
        // for documents of a client.
        Request.Document_nr = NewGUIDString();
        Request.Client_nr = PL->SelectedClient()->client_nr;
        Request.DocumentType = TDocumentType::dtLink;
        AddDocumentToProject(Request);
    } else if (R->Nodetype == ntProjekt || R->Nodetype == ntTeilprojekt) {
        TProject* P = PL->SelectedProject;
        // AddDocument stands first in the condition, so it runs whether or not the window is
        // visible; visibility only decides whether the tree is shown again.
        if (P && P->AddDocument(QString(), QString(), false) && isVisible())
            DisplayProjects(P->Project_Nr, QString());
    }
}

// Carries out the four entries of the document menu for the focused node. Opening and saving work
// with the document number, editing and deleting with the row that ties the document to this
// project.
void TfrmProjectmanager::DocumentNodeCommand(QAction* Item)
{
    const TProjectRecOld* R = FocusedRec();
    if (!R || R->Nodetype != ntDocument)
        return;
    // Document and Project are copied because the record belongs to the node, and the commands
    // below can rebuild or remove it.
    const QString Document = R->guid_nr;
    const QString Project = R->Project_Nr;
    const QModelIndex Node = vtvProjects->FocusedNode();
    // Finds the row joining this document to this project. Link stays empty if there is no such
    // row, and editing and deleting then do nothing.
    const QString Link = OpenSQLFieldValue(QStringLiteral("select documentproject_nr from documentprojects where project_nr = ? and document_nr = ? "),
                                           QStringLiteral("documentproject_nr"), QString(), true, nullptr, {Project, Document}).toString();
    if (Item == miDocumentOpen) {
        OpenDocument(Document, false, false);
    } else if (Item == miDocumentEdit) {
        if (!Link.isEmpty() && ShowDocumentEditByLink(Link)) {
            // Persistent, because AddDocumentNodes rebuilds the nodes below it and an ordinary
            // index must not be kept across changes of the model.
            const QPersistentModelIndex Parent = Node.parent();
            AddDocumentNodes(Parent, true);
            vtvProjects->expand(Parent);
        }
    } else if (Item == miDocumentSpeichernunter) {
        SaveDocumentToFile(Document, QString());
    } else if (Item == miDocumentEntfernen) {
        TProject* P = R->Project;
        // The node is removed only after the deletion succeeded, so the tree does not lose a
        // document that is still in the table.
        if (Link.isEmpty() || !P || !P->DeleteDocument(Link, true))
            return;
        // The parent is taken before the node is removed, since afterwards Node can no longer be
        // asked for it.
        const QPersistentModelIndex Parent = Node.parent();
        vtvProjects->Model()->RemoveNode(Node);
        // Removing the last document takes its group node away as well. The isValid test matters
        // because rowCount of an invalid index would count the top level instead.
        if (Parent.isValid() && vtvProjects->Model()->rowCount(Parent) == 0)
            vtvProjects->Model()->RemoveNode(Parent);
    }
}

// Carries out the task menu, apart from opening, for the focused task. The tree is changed in
// place instead of being reloaded, so open branches and scrolling stay as they are.
void TfrmProjectmanager::TodoNodeCommand(QAction* Item)
{
    TProjectList* PL = GlobalProjectList;
    TProjectRecOld* R = FocusedRec();
    if (!PL || !R || R->Nodetype != ntTodo || R->guid_nr.isEmpty())
        return;
    const QString Todo = R->guid_nr;
    const QModelIndex Node = vtvProjects->FocusedNode();
    if (Item == miTodoErledigt) {
        TDateTime Done = Now();
        // A refusal or a cancelled dialog ends the command with the node unchanged.
        if (!SetTodoTaskState(this, Todo, Done, true, false))
            return;
        // With done tasks shown, the node stays, gets the date and a colon before its text, and
        // turns grey. That same grey is what the menu's tests read as done, so "Erledigt" and
        // "Aufgabe starten" are disabled for it from now on. With done tasks hidden, the node is
        // removed.
        if (miErledigteAufgabendrucken->isChecked()) {
            R->nodetext = DateToStr(Done) + QStringLiteral(": ") + R->nodetext;
            R->nodecolor = TColor(0x808080);
            R->nodeimageindex = 195;
            vtvProjects->Model()->NodeChanged(Node);
        } else {
            vtvProjects->Model()->RemoveNode(Node);
        }
        vtvProjects->viewport()->update();
    } else if (Item == miTodoLoeschen) {
        if (!AskYesNoOwner(this, QStringLiteral("Aufgabe wirklich löschen?"), QStringLiteral("Aufgabe löschen"), QString(), 0,
                           QStringLiteral("icoDelete")))
            return;
        // Fetched before the node is removed, because R belongs to that node and may not be read
        // afterwards.
        TProject* P = R->Project;
        // The row stays and is marked through storniert. If the statement fails, node, count and
        // notification are left out, so the tree still matches the table.
        if (!ExecSQL(QStringLiteral("update todo set storniert = :now, LastChange = :utcnow where todo_nr = ? "), true, nullptr, nullptr, {Todo}))
            return;
        vtvProjects->Model()->RemoveNode(Node);
        // The count of open tasks is worked out after the row has been marked, otherwise the
        // deleted task would still be included.
        if (P)
            P->CalcOpenToDos();
        vtvProjects->viewport()->update();
        NotifyItemChanged(klitTodo, klicsDelete, Todo, QString());
    } else if (Item == miTodoStarten) {
        PL->SetActiveTodo_Nr(Todo);
        DisplayStatus();
    } else if (Item == miTodoInHistorie) {
        // The entry is dated with the present moment, and the history is read again only if one
        // was made.
        if (AddTodoToHistory(Todo, Now()))
            RefreshHistory();
    } else if (Item == miTodoDrucken) {
        if (PrintTodoHook)
            PrintTodoHook(this, Todo);
    }
}

// Creates a task for the selected project and then updates the focused node, the task lists and
// the project's figures, in that order.
void TfrmProjectmanager::acAktionAufgabeNeuExecute()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    if (!P || !acAktionAufgabeNeu->isEnabled() || !acAktionAufgabeNeu->isVisible())
        return;
    // Passed in empty; after a successful dialog it is used as the number of the new task.
    QString Nr;
    if (ShowTodoEditHook(this, Nr, P->Project_Nr, SelectedUser_Nr, QString(), QString(), klpriNormal)) {
        const QModelIndex Node = vtvProjects->FocusedNode();
        if (const TProjectRecOld* R = vtvProjects->Rec(Node)) {
            // A node that lists its tasks gets them again; a team project its users.
            if (R->Nodetype == ntUser || (TProjectTree::IsProjectNode(R) && !(P->Teamproject || miPAB->isChecked()))) {
                AddDocumentsGroupNode(Node, true, false);
                AddTodoNodes(Node, false);
            } else {
                RebuildUserNodes(Node);
            }
            vtvProjects->expand(Node);
        }
        // The false means that the new task is listed but not started.
        TodoAdded(Nr, false);
        P->Refresh(false, true, true);
        vtvProjects->viewport()->update();
    }
    // Stands outside the condition, so the time bar is drawn again even after the dialog was
    // cancelled.
    RenderTimebar();
}

// Makes a new task known in the lists that are on screen and starts it if asked to. An empty
// number means that no task was created and ends the call.
void TfrmProjectmanager::TodoAdded(const QString& Todo_nr, bool AutoStart)
{
    if (Todo_nr.isEmpty())
        return;
    // A hidden panel is skipped. In a visible one the new entry gets the focus, provided
    // AddTodoEntry returned a valid node for it.
    if (paTodos->isVisible()) {
        const QModelIndex N = vtvTodos->AddTodoEntry(Todo_nr, true, true);
        if (N.isValid())
            vtvTodos->SetFocusedNode(N);
    }
    if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible())
        W->DisplayList();
    if (AutoStart && GlobalProjectList)
        GlobalProjectList->SetActiveTodo_Nr(Todo_nr);
}

// Turns the sub-projects of the selected project into a named template group, one template for
// each, and then opens the configuration at the templates.
void TfrmProjectmanager::miZuVorlagenhinzufuegenClick()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    if (!P || !ShowConfigHook)
        return;
    QString Name = QStringLiteral("Vorlage von") + QStringLiteral(" ") + P->Projectname();
    if (!InputQueryEdit(this, QStringLiteral("Neue Vorlage"), QStringLiteral("Name der Vorlage"), Name, 250,
                        ColumnSize(QStringLiteral("templategroups"), QStringLiteral("templategroupname"))))
        return;
    BeginWait();
    // Stays empty unless the group has really been saved; the configuration dialog gets it either
    // way.
    QString Group;
    {
        // The main project itself is left out, as its number equals its parent number. The
        // surrounding block ends the query and the transaction before the dialog opens.
        auto D = OpenSQL(QStringLiteral("select * from projects where storniert is null and parent_project_nr <> project_nr and parent_project_nr = ? order by subprojectorder"),
                         true, nullptr, {P->Parent_Project_Nr});
        if (D && !D->Eof()) {
            // The group and its templates are written together or not at all.
            engine::Transaction T;
            const QString G = NewGUIDString();
            const int DescriptionSize = ColumnSize(QStringLiteral("templates"), QStringLiteral("description"));
            // The group is written first, because each template refers to its number G.
            bool Ok = ExecSQL(QStringLiteral("insert into templategroups (templategroup_nr,templategroupname,projecttype_nr) values(?,?,?) "), true,
                              nullptr, nullptr, {G, Name, P->Projecttype_nr()});
            // Order counts the rows from 1, so sub-projects ordered 2, 5 and 9 become templates 1,
            // 2 and 3. The first failing insert sets Ok to false and ends the loop. The insert
            // below has fifteen positional parameters, which the value list has to match in number
            // and sequence.
            for (int Order = 1; Ok && !D->Eof(); D->Next(), ++Order) {
                const auto F = [&D](const char* Field) { return D->FieldByName(QString::fromLatin1(Field)); };
                const QString Type = F("projecttype_nr")->IsNull() ? QString::fromLatin1(DefaultProjectType) : F("projecttype_nr")->AsString();
                // A project's comment has no size; the template's description has.
                const QString Comment = CutToSize(F("comment")->AsString(), DescriptionSize);
                // The table keeps the German names of its columns; a template that is
                // billed to nobody is "nicht verrechenbar".
                Ok = ExecSQL(QStringLiteral("insert into templates (template_nr,templategroup_nr,templatename,templateorder,preisproeinheit,abrechnungseinheit,angefangeneEinheit,projecttype_Nr,ersteller_nr,erstelltdatum,addhistorymode,addhistorytext,NichtVerrechenbar,pauschalpreis,description,lastchange) "
                                            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,:utcnow) "),
                             true, nullptr, nullptr,
                             {NewGUIDString(), G, F("projectname")->AsString(), Order, F("PricePerBillingUnit")->AsCurrency().ToDouble(),
                              F("BillingUnit")->AsInteger(), F("AccountPartialBillingUnit")->AsInteger(), Type, CurrentUserNr,
                              engine::DateParam(Date()), F("AddHistoryMode")->AsInteger(), F("AddHistoryText")->AsString(),
                              F("Accountmode")->AsInteger() == klamNone ? 1 : 0, F("FlatratePrice")->AsCurrency().ToDouble(),
                              Comment.isEmpty() ? QVariant() : QVariant(Comment)});
            }
            // If an insert failed, the transaction goes out of scope without a commit and Group
            // stays empty, so the dialog is never given the number of a group that was not saved.
            if (Ok) {
                T.Commit();
                Group = G;
            }
        }
    }
    // The wait state ends before the dialog opens, so that the user does not work in it under a
    // wait cursor.
    EndWait();
    ShowConfigHook(this, ccShowTemplates, Group);
}

} // namespace kl
