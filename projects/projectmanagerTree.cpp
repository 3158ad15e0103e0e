// The project manager's project tree: built from the engine's list with the
// filter bar, children filled when a node opens, the selection mirrored into
// the engine, the expansion kept per user.
#include "projects/projectmanager.h"
#include "base/dzNumbers.h"
#include <QCheckBox>

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"

#include "timing/FormMain.h"
#include "timing/KLClasses.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"
#include "trees/FormToDoList.h"

#include "base/dzDb.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <cmath>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>

namespace kl {

namespace {

// Names the user parameter section the expansion is stored under. SaveExpandState and
// RefreshProjects must use the same section, and a changed text would leave stored states unread.
const char* const ExpandSection = "Projectmanager";

// Writes the low byte of each character as two upper-case hex digits, so the stored value is one
// run of digits with no line breaks. The keys "A" and "B", joined by a newline, become "410A42".
// Only characters up to 0xFF come back unchanged through HexDecode.
QString HexEncode(const QString& S)
{
    QString Out;
    for (QChar C : S)
        Out += QStringLiteral("%1").arg(C.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return Out;
}

// Reverses HexEncode two digits at a time: "410A42" gives "A", a newline and "B". A single digit
// left over at the end is ignored.
QString HexDecode(const QString& S)
{
    QString Out;
    for (int I = 0; I + 1 < S.size(); I += 2) {
        bool Ok = false;
        const int V = S.mid(I, 2).toInt(&Ok, 16);
        // One unreadable pair discards the whole text instead of returning half a list.
        // RefreshProjects then finds ExpandList empty and takes the expansion from the tree on
        // screen.
        if (!Ok)
            return QString();
        Out += QChar(V);
    }
    return Out;
}

// Recognises the dummy child that only gives a closed node its expand mark. Real task and document
// nodes take guid_nr from their table row, so a record of these two types with an empty guid_nr is
// a placeholder still to be replaced.
bool IsPlaceholder(const TProjectRecOld* R)
{
    return R && R->guid_nr.isEmpty() && (R->Nodetype == ntTodo || R->Nodetype == ntDocument);
}

// A project node that can hold time itself.
bool HoldsTime(const TProjectRecOld* R)
{
    // A main project counts here only with its own time account and no sub-projects. One with a
    // time account and two sub-projects gives false, because its children are the sub-projects,
    // not users or tasks.
    return R && R->Project
           && (R->Nodetype == ntTeilprojekt
               || (R->Nodetype == ntProjekt && R->Project->Timeaccount && R->Project->SubProjectCount() == 0));
}

} // namespace

// The result is null when no node with a record has the focus, so callers test it before use.
TProjectRecOld* TfrmProjectmanager::FocusedRec() const { return vtvProjects->Rec(vtvProjects->FocusedNode()); }

TProject* TfrmProjectmanager::FocusedProject() const { return vtvProjects->ProjectOf(FocusedRec()); }

// Tests one project against the filter bar. The filters are joined by "and": the first that fails
// ends the test, and an empty filter lets the project through.
bool TfrmProjectmanager::ProjectPasses(TProject* P) const
{
    // Index 0 sets no condition on the state. Index 7 sets none here either, because it depends on
    // the task count that DisplayProjects determines later. Index 8 asks for archived projects.
    const int Status = cbFilterStatus->currentIndex();
    if (Status == 8) {
        if (P->Archived() == 0)
            return false;
    } else if (Status != 0 && Status != 7) {
        // The list entries are shifted by one against the state values, as index 0 is taken: index
        // 3 lets through the projects whose state has the value 2.
        if (int(P->State()) + 1 != Status)
            return false;
    }
    const QString Text = edFilterProjektname->Searchtext().trimmed();
    if (!Text.isEmpty()) {
        // The stars on both sides turn the text into a "contains" search over project, main
        // project and client name. The project number is compared whole instead, so "12" does not
        // find number 112 by its number.
        const QString Mask = QLatin1Char('*') + Text + QLatin1Char('*');
        const bool Match = MatchWildcardText(P->Projectname(), Mask) || MatchWildcardText(P->MainProjectname(), Mask)
                           || MatchWildcardText(P->Clientname, Mask) || P->Projectnumber == Text;
        if (!Match)
            return false;
    }
    if (!cbFilterProjektTyp->GUID_Nr().isEmpty() && P->Projecttype_nr() != cbFilterProjektTyp->GUID_Nr())
        return false;
    if (!cbFilterClient->client_nr().isEmpty() && P->Client_Nr() != cbFilterClient->client_nr())
        return false;
    // Compares the parent number, so the filter keeps the projects filed under the chosen main
    // project.
    if (!cbFilterProject->project_nr().isEmpty() && P->Parent_Project_Nr != cbFilterProject->project_nr())
        return false;
    return true;
}

// Builds the condition to append to a task query, hence the leading " and". Filter index 7 and the
// menu item for open tasks alone give the open tasks, the item for done tasks alone gives the done
// ones. With both or neither ticked the text is empty and the query returns tasks of either kind.
QString TfrmProjectmanager::StatusFilterSQL(bool ForUser) const
{
    const bool Open = miOffeneAufgabendrucken->isChecked(), Done = miErledigteAufgabendrucken->isChecked();
    if (cbFilterStatus->currentIndex() == 7 || (Open && !Done))
        return QStringLiteral(" and DoneDate is null");
    if (Done && !Open)
        return QStringLiteral(" and DoneDate is not null");
    Q_UNUSED(ForUser);
    return QString();
}

// Builds the tree from the engine's list in a single walk, in list order, so the list must bring a
// main project before its sub-projects. guid_nr names the project to focus afterwards. client_nr
// names a client to focus and gives way if the project is found as well.
void TfrmProjectmanager::DisplayProjects(const QString& guid_nr, const QString& client_nr)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // Both flags stay set while nodes are added, checked and focused, and are cleared only after
    // the selection is restored.
    NoCheckEvent = true;
    DisplayingProjects = true;
    QElapsedTimer Clock;
    Clock.start();
    const bool All = miPAB->isChecked();
    // The caption names whose projects are shown: all employees first, then the user of the
    // filter, then the user the list was read for, and last the current user.
    QString Who = CurrentUserName;
    if (All)
        Who = QStringLiteral("Alle Mitarbeiter");
    else if (!cbFilterUser->user_nr().isEmpty())
        Who = GetUserCaption(cbFilterUser->user_nr(), false);
    else if (!PL->UsernameFull().isEmpty())
        Who = PL->UsernameFull();
    paProjects->SetCaption(QStringLiteral("<B>Projekte</B> - ") + Who);
    ClientCount = ClientNoProjectsCount = MainProjectCount = SubProjectCount = 0;
    TdzKLTreeModel* M = vtvProjects->Model();
    // Nodes are added in bulk between BeginBuild and EndBuild. DisplayClients and the removal
    // after a document search work on the finished tree, so they come after EndBuild.
    M->BeginBuild();
    M->Clear();
    TStringList Keys;
    const TSysConfiguration& S = SysConfiguration;
    const int Status = cbFilterStatus->currentIndex();
    // Counting tasks costs one query per project. It is done when the task column is shown, or
    // when filter index 7 needs the number to decide which projects stay.
    const bool CountTodos = S.ModuleActiveTodo && (acSpalteAufgaben->isChecked() || Status == 7);
    const bool Documents = acSpalteDokumente->isChecked() && S.ModuleActiveDMS;
    const QString DocFilter = edFilterDokument->Searchtext().trimmed();
    const bool Checkboxes = !All && miCheckboxenanzeigen->isChecked();
    QModelIndex ClientNode, MainNode, Select;
    QString ClientKey, MainKey;
    // This number stands for "no client" and is treated below like an empty client number.
    const QString NoClient = NumberedGUID(1);
    TProject* Active = PL->ActiveProject();
    // The sub-project counts and the sums of a main project over the list,
    // taken in one pass: asking the engine for each project would walk the
    // whole list every time.
    struct TMainSums {
        int SubProjects = 0, Minutes = 0, Estimated = 0;
    };
    QHash<QString, TMainSums> Sums;
    // There can be no more different parent numbers than projects, so the table does not have to
    // grow during the pass.
    Sums.reserve(PL->Count());
    for (int I = 0; I < PL->Count(); ++I) {
        const TProject* P = PL->Items(I);
        // This S hides the system configuration S of the outer scope as far as the end of the loop
        // body. It refers to the entry of the parent number, which is created with zeros on first
        // use.
        TMainSums& S = Sums[P->Parent_Project_Nr];
        // Minutes are added for each project under its parent number, while the count and the
        // estimate below take sub-projects only. Two sub-projects with 30 and 45 minutes
        // contribute 2 sub-projects and 75 minutes to their main project's entry.
        S.Minutes += P->MinutesNeeded;
        if (!P->IsMainproject()) {
            ++S.SubProjects;
            S.Estimated += P->MinutesEstimated();
        }
    }
    for (int I = 0; I < PL->Count(); ++I) {
        TProject* P = PL->Items(I);
        if (!ProjectPasses(P))
            continue;
        // A sub-project, or a main project with a time account, shows its own minutes. Any other
        // main project shows the sums over its entry in Sums.
        const bool OwnTime = !P->IsMainproject() || P->Timeaccount;
        int Minutes = P->MinutesNeeded;
        // A project that no other project names as its parent has no entry, and value() then
        // returns zeros without adding one.
        const TMainSums Main = Sums.value(P->Project_Nr);
        if (!OwnTime) {
            Minutes = Main.Minutes;
            // This writes the summed estimate into the engine's project object, so it outlives
            // this build of the tree. The minutes go into a local variable and leave MinutesNeeded
            // as it is.
            P->SetMinutesEstimated(Main.Estimated);
        }
        if (CountTodos) {
            QVariantList Params{OwnTime ? P->Project_Nr : P->Project_Nr};
            // A project with its own time counts its own tasks. A main project without counts
            // those of the projects below it, through the join. Both tables of the join have a
            // column storniert, so it needs the table name in front.
            QString SQL = OwnTime ? QStringLiteral("select count(*) as anzahl from todo where storniert is null and project_nr = ?")
                                  : QStringLiteral("select count(*) as anzahl from todo,projects p where todo.project_nr = p.project_nr and todo.storniert is null and p.parent_project_nr = ?");
            // Unless all employees are shown, only the current user's tasks count. The parameters
            // must follow the order of the question marks: project first, then user.
            if (!All) {
                SQL += OwnTime ? QStringLiteral(" and user_nr = ?") : QStringLiteral(" and todo.user_nr = ?");
                Params << CurrentUserNr;
            }
            SQL += StatusFilterSQL(false);
            P->TodosOpen = OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, true, nullptr, Params).toInt();
        }
        // This part of filter index 7 could not be decided in ProjectPasses. It has to come after
        // the count above and before any node is added for the project.
        if (Status == 7 && P->TodosOpen < 1)
            continue;
        const bool HasClient = !P->Client_Nr().isEmpty() && P->Client_Nr() != NoClient;
        // A client node for a main project of a new client.
        if (P->IsMainproject() && HasClient && P->Client_Nr() != ClientKey) {
            // ClientKey holds the client of the last client node, so consecutive main projects of
            // one client share a node. A client whose projects were scattered through the list
            // would get several.
            TProjectRecOld C;
            C.Nodetype = ntClient;
            C.guid_nr = P->Client_Nr();
            C.nodeimageindex = 105;
            C.nodefontstyle = 1;
            TClient* Cl = PL->cl ? PL->cl->FindByNr(P->Client_Nr()) : nullptr;
            // A client that is not found in the client list is coloured like an active one.
            C.nodecolor = (!Cl || Cl->Active) ? TColor(0x800000) : TColor(0x808080);
            C.nodetext = P->Clientname + (P->Clientnumber != 0 ? QStringLiteral(" [%1]").arg(P->Clientnumber) : QString());
            if (Cl && !Cl->info.trimmed().isEmpty())
                C.nodecomment = P->Clientname + QStringLiteral("\n\n") + Cl->info;
            ClientNode = vtvProjects->AddRec(QModelIndex(), C);
            ClientKey = P->Client_Nr();
            ++ClientCount;
            if (ClientKey == client_nr && !Select.isValid())
                Select = ClientNode;
        }
        // A project without a client goes to the top level. Clearing the key makes the next main
        // project with a client open a new client node instead of landing beside this one.
        if (!HasClient) {
            ClientNode = QModelIndex();
            ClientKey.clear();
        }
        // The parent: a sub-project goes below the last main project node.
        QModelIndex Parent;
        // Only the main project added last is compared, which is enough while sub-projects
        // directly follow their main project. A main project left out by the filters does not
        // change MainKey.
        if (!P->IsMainproject()) {
            if (MainNode.isValid() && MainKey == P->Parent_Project_Nr) {
                Parent = MainNode;
            } else if (!PL->FindByNr(P->Parent_Project_Nr)) {
                // The user sees a sub-project without its main project (a
                // main project that a filter leaves out is no gap).
                const QString MainName = OpenSQLFieldValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                                           QStringLiteral("projectname"), QString(), true, nullptr,
                                                           {P->Parent_Project_Nr}).toString();
                // Shown when the main project is missing from the user's whole list, not merely
                // filtered out. Its name therefore has to come from the database, as no project
                // object exists for it.
                ShowWarningOwner(this,
                                 Format(QStringLiteral("Hauptprojekt nicht zugeordnet für Unterprojekt\r\r\"%s\"\r\rBitte weisen Sie dem Mitarbeiter ebenfalls das Hauptprojekt\r\r\"%s\"\r\rzu."),
                                        P->Projectname(),
                                        (P->Clientname.isEmpty() ? QString() : P->Clientname + QStringLiteral(" » ")) + MainName),
                                 QStringLiteral("Projektzuordnung lückenhaft"),
                                 QStringLiteral("{37CE823D-432D-4640-B247-B0B8206F9AE7}"), 30);
                ClientNode = QModelIndex();
            } else {
                // With neither a parent nor a client node the sub-project is placed at the top
                // level. It gets the type ntProjekt and NoParent there, and is counted with the
                // main projects.
                ClientNode = QModelIndex();
            }
        }
        TProjectRecOld R;
        const bool BelowMain = Parent.isValid();
        R.Nodetype = BelowMain ? ntTeilprojekt : ntProjekt;
        R.Project_Nr = R.guid_nr = P->Project_Nr;
        R.Project = P;
        R.nodetext = P->Projectname();
        R.NoParent = !BelowMain;
        const QModelIndex Under = BelowMain ? Parent : ClientNode;
        const QModelIndex Node = vtvProjects->AddRec(Under, R, Checkboxes);
        if (Checkboxes)
            M->SetChecked(Node, P->MenuItem());
        if (P->IsMainproject()) {
            MainNode = Node;
            MainKey = P->Project_Nr;
        }
        // A placeholder makes the node expandable.
        const bool Leaf = R.Nodetype == ntTeilprojekt || (P->Timeaccount && Main.SubProjects == 0);
        // A leaf gets a placeholder if there is something to fill in on opening: tasks, or the
        // users of a team project or of the view over all employees. A main project with
        // sub-projects needs none, as its children are added by this loop.
        if (Leaf && (P->TodosOpen > 0 || P->Teamproject || All)) {
            TProjectRecOld Ph;
            Ph.Nodetype = ntTodo;
            Ph.Project_Nr = P->Project_Nr;
            Ph.Project = P;
            vtvProjects->AddRec(Node, Ph);
        }
        if (Documents) {
            // The documents group must come after the task placeholder. vtvProjectsExpanding looks
            // only at the first child, so a group in front would keep the tasks or users from
            // being filled in.
            P->DocumentCountReread(DocFilter);
            P->DocumentCountMainReread(DocFilter);
            if (P->DocumentCount > 0)
                AddDocumentsGroupNode(Node, false, false);
        }
        // The running stamp's whole minutes count while the list is built.
        if (!All && P == Active && P->TimeActivated != 0)
            Minutes += std::max(0, LocalMinutesBetween(P->TimeActivated, Now()));
        // The running minutes are part of this text only. A negative difference, as after the
        // clock was set back, counts as 0. The sum of a main project was taken earlier and does
        // not include them.
        P->SetMinutesString(FormatMinutes(Minutes));
        Keys.Add(P->Project_Nr);
        // Overrides a client node chosen above, so a matching project wins over a matching client.
        if (P->Project_Nr == guid_nr)
            Select = Node;
        if (R.Nodetype == ntTeilprojekt)
            ++SubProjectCount;
        else
            ++MainProjectCount;
    }
    M->EndBuild();
    // The three side trees get the numbers of the projects that passed the filters.
    vtvTimes->SetFilterProjectGUIDS(Keys);
    vtvHistory->SetFilterProjectGUIDS(Keys);
    vtvTodos->SetFilterProjectGUIDS(Keys);
    DisplayClients();
    // A document search keeps only the projects with matching documents.
    if (!DocFilter.isEmpty() && Documents) {
        // Removing a node upsets the running walk, so each pass removes one childless node and the
        // walk starts again. Parents that become empty go in later passes: for client, main
        // project, sub-project and task placeholder, four passes remove the branch from the bottom
        // up and a fifth finds nothing more.
        bool Removed = true;
        while (Removed) {
            Removed = false;
            vtvProjects->ForEachNode([&](const QModelIndex& N) {
                if (Removed)
                    return;
                const TProjectRecOld* R = vtvProjects->Rec(N);
                if (R && R->Nodetype != ntDocument && R->Nodetype != ntDocuments && M->rowCount(N) == 0) {
                    M->RemoveNode(N);
                    Removed = true;
                }
            });
        }
        vtvProjects->expandAll();
        // The index kept in Select no longer fits after rows were removed, so the project is
        // looked up again. It may be gone, and then nothing is focused.
        Select = guid_nr.isEmpty() ? QModelIndex() : FindProjectNode(QModelIndex(), guid_nr);
    }
    if (!cbFilterProject->project_nr().isEmpty() && M->rowCount() > 0)
        vtvProjects->expand(M->index(0, 0));
    if (Select.isValid()) {
        // scrollTo opens the closed parents of its target, which can lead into
        // vtvProjectsExpanding. NoExpand must be set during this time, as that method reads it.
        NoExpand = true;
        if (isActiveWindow())
            vtvProjects->setFocus();
        vtvProjects->SetFocusedNode(Select);
        vtvProjects->scrollTo(Select, QAbstractItemView::PositionAtCenter);
        NoExpand = false;
    }
    if (Active)
        Active->Refresh(false, true, true);
    NoCheckEvent = false;
    DisplayingProjects = false;
    // The advice to hide columns makes sense only if at least one of the two costly columns was
    // worked out in this build. The limit is three seconds.
    if (Clock.elapsed() > 3000 && (CountTodos || Documents))
        ShowInfoOwner(this,
                      QStringLiteral("Eine Zeitmessung hat ergeben das die Anzeige der Projektliste vergleichsweise langsam war. Wenn Sie die Spalten \"Aufgaben\" und/oder \"Dokumente\" ausblenden können Sie die Anzeigegeschwindigkeit unter Umständen deutlich erhöhen.\r\n"),
                      QStringLiteral("Leistungsprüfung"), QStringLiteral("{403ED0C1-08BC-4F9E-81DB-7E707C6AFD8F}"),
                      QStringLiteral("icoInformation"));
    DisplayStatus();
}

// Adds clients without projects as plain top-level nodes behind the projects. The inner select
// collects the clients that have an assigned project, for the current user or, with all employees
// shown, for anyone, and the outer one takes the rest.
void TfrmProjectmanager::DisplayClients()
{
    // Reset before the test below, so the count is 0 when the clients are not shown.
    ClientNoProjectsCount = 0;
    const int Status = cbFilterStatus->currentIndex();
    // A client without projects cannot match a filter on name, type or main project, so such a
    // filter suppresses these nodes. Of the status entries only 0 and 1 show them.
    if (!miKundenohneProjekteanzeigen->isChecked() || !SysConfiguration.ModuleActiveClients || (Status != 0 && Status != 1)
        || !edFilterProjektname->Searchtext().trimmed().isEmpty() || !cbFilterProjektTyp->GUID_Nr().isEmpty()
        || !cbFilterProject->project_nr().isEmpty())
        return;
    QString SQL = QStringLiteral("select client_nr,info,clientname,active from clients where storniert is null and active <> 0 and client_nr not in (select client_nr from projects p,userprojects up where p.storniert is null and up.storniert is null and up.project_nr = p.project_nr ");
    QVariantList Params;
    if (!miPAB->isChecked()) {
        SQL += QStringLiteral(" and up.user_nr = ? ");
        Params << CurrentUserNr;
    }
    SQL += QStringLiteral(") order by ") + SQLNameOrder("clientname");
    auto D = OpenSQL(SQL, true, nullptr, Params);
    const QString Filter = cbFilterClient->client_nr();
    for (; D && !D->Eof(); D->Next()) {
        const QString Key = D->FieldByName(QStringLiteral("client_nr"))->AsString();
        // The client filter is applied while reading, so the query stays the same with or without
        // it.
        if (!Filter.isEmpty() && Key != Filter)
            continue;
        TProjectRecOld C;
        C.Nodetype = ntClient;
        C.guid_nr = Key;
        C.nodeimageindex = 104;
        C.nodefontstyle = 1;
        C.nodecolor = D->FieldByName(QStringLiteral("active"))->AsInteger() != 0 ? TColor(0x800000) : TColor(0x808080);
        C.nodetext = D->FieldByName(QStringLiteral("clientname"))->AsString();
        C.nodecomment = D->FieldByName(QStringLiteral("info"))->AsString().trimmed();
        vtvProjects->AddRec(QModelIndex(), C);
        ++ClientNoProjectsCount;
    }
}

// Rebuilds the tree and keeps expansion and focus. The order matters: expansion and focused key
// are read from the old tree, then the nodes are cleared, the list is read from the database if
// asked for, the tree is built, and finally nodes are opened again.
void TfrmProjectmanager::RefreshProjects(const QString& guid_nr, bool ReadFromDB, bool RestoreExpand, const QString& client_nr)
{
    // Pending events are handled before the rebuild starts, while the old tree is still whole.
    QCoreApplication::processEvents();
    BeginWait();
    try {
        if (RestoreExpand) {
            const QString Stored = ReadUserParam(QString::fromLatin1(ExpandSection), QStringLiteral("ExpandState"), QString()).toString();
            ExpandList = HexDecode(Stored).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        // Also runs when the stored state was empty. The open nodes are added to ExpandList but
        // nothing is written to the user parameters, since Clear is false.
        if (!RestoreExpand || ExpandList.isEmpty())
            SaveExpandState(QModelIndex(), false);
        // Has to be read before ClearNodes, after which no node has the focus. A number passed by
        // the caller takes precedence over it.
        const QString Key = !guid_nr.isEmpty() ? guid_nr : vtvProjects->NodeKey(vtvProjects->FocusedNode());
        // The node records point to project objects of the engine's list, so the nodes are dropped
        // before ReadProjects reads that list anew.
        vtvProjects->ClearNodes();
        TProjectList* PL = GlobalProjectList;
        if (PL && !CurrentUserNr.isEmpty()) {
            // Filter index 8 shows archived projects, so they have to be requested when reading.
            // ProjectPasses can only choose among projects that are in the list.
            if (ReadFromDB)
                PL->ReadProjects(miPAB->isChecked(), cbFilterUser->user_nr(), cbFilterStatus->currentIndex() == 8);
            DisplayProjects(Key, client_nr);
        }
        TdzKLTreeModel* M = vtvProjects->Model();
        // Index 6 opens the whole tree. With a main project chosen, the first node is opened in
        // addition to the remembered ones. With a client chosen, only the first node is opened and
        // the remembered state is left aside.
        if (cbFilterStatus->currentIndex() == 6) {
            vtvProjects->expandAll();
        } else if (!cbFilterProject->project_nr().isEmpty() && M->rowCount() > 0) {
            vtvProjects->expand(M->index(0, 0));
            RestoreExpandState(QModelIndex(), Key);
        } else if (!cbFilterClient->client_nr().isEmpty() && M->rowCount() > 0) {
            vtvProjects->expand(M->index(0, 0));
        } else {
            RestoreExpandState(QModelIndex(), Key);
        }
    } catch (...) {
        // The wait state must end on an exception too, so it is ended here and the exception is
        // passed on.
        EndWait();
        throw;
    }
    EndWait();
}

// Collects the keys of open nodes, going down from Node. Clear marks the outer call that starts a
// new list and stores it. With false the keys are added to those already held.
void TfrmProjectmanager::SaveExpandState(const QModelIndex& Node, bool Clear)
{
    if (Clear)
        ExpandList.clear();
    TdzKLTreeModel* M = vtvProjects->Model();
    const int Rows = M->rowCount(Node);
    for (int I = 0; I < Rows; ++I) {
        const QModelIndex N = M->index(I, 0, Node);
        // Only open nodes are followed, so a node that is open below a closed one is not recorded.
        if (vtvProjects->isExpanded(N)) {
            const QString Key = vtvProjects->NodeKey(N);
            if (!Key.isEmpty() && !ExpandList.contains(Key))
                ExpandList << Key;
            // Must pass false: with true each level would empty the list its parents have just
            // filled, and write it again.
            SaveExpandState(N, false);
        }
    }
    if (Clear && !CurrentUserNr.isEmpty())
        WriteUserParam(QString::fromLatin1(ExpandSection), QStringLiteral("ExpandState"), HexEncode(ExpandList.join(QLatin1Char('\n'))));
}

// Opens each node whose key is in ExpandList and goes on below it. guid_nr names the node to
// scroll to.
void TfrmProjectmanager::RestoreExpandState(const QModelIndex& Node, const QString& guid_nr)
{
    TdzKLTreeModel* M = vtvProjects->Model();
    QModelIndex Last;
    // The children are looked at after expand, because opening a node can replace its placeholder
    // with real rows. The row count is asked again on each turn for the same reason.
    for (int I = 0; I < M->rowCount(Node); ++I) {
        const QModelIndex N = M->index(I, 0, Node);
        const QString Key = vtvProjects->NodeKey(N);
        if (!Key.isEmpty() && ExpandList.contains(Key)) {
            vtvProjects->expand(N);
            RestoreExpandState(N, guid_nr);
        }
        if (!guid_nr.isEmpty() && Key == guid_nr)
            Last = N;
    }
    if (Last.isValid())
        vtvProjects->scrollTo(Last);
}

// Adds a node for each user assigned to the project. Returns false only if Node has no record.
// With Clear set the present children, placeholder included, go first.
bool TfrmProjectmanager::AddUserNodes(const QModelIndex& Node, bool Clear)
{
    TProjectRecOld* Parent = vtvProjects->Rec(Node);
    if (!Parent)
        return false;
    NoCheckEvent = true;
    TdzKLTreeModel* M = vtvProjects->Model();
    if (Clear)
        while (M->rowCount(Node) > 0)
            M->RemoveNode(M->index(0, 0, Node));
    const QString ProjectNr = Parent->Project_Nr;
    TProject* P = Parent->Project;
    auto D = OpenSQL(QStringLiteral("select users.active,users.shortcut,users.user_nr,userprojects.minutesneeded, users.firstname, users.lastname from users,userprojects where users.storniert is null and userprojects.storniert is null and users.user_nr = userprojects.user_nr and userprojects.project_nr = ? order by ")
                         + SQLNameOrder("users.lastname") + QStringLiteral(", ") + SQLNameOrder("users.firstname"),
                     true, nullptr, {ProjectNr});
    const int Status = cbFilterStatus->currentIndex();
    const bool Open = miOffeneAufgabendrucken->isChecked(), Done = miErledigteAufgabendrucken->isChecked();
    // If the task column is shown but neither open nor done tasks are ticked, no user gets a task
    // placeholder, unless filter index 7 asks for open tasks.
    const bool CountTasks = (acSpalteAufgaben->isChecked() && (Open || Done)) || Status == 7;
    for (; D && !D->Eof(); D->Next()) {
        TProjectRecOld U;
        U.Nodetype = ntUser;
        U.guid_nr = D->FieldByName(QStringLiteral("user_nr"))->AsString();
        U.UserMinutesNeeded = D->FieldByName(QStringLiteral("minutesneeded"))->AsInteger();
        U.Project_Nr = ProjectNr;
        U.Project = P;
        const QString First = D->FieldByName(QStringLiteral("firstname"))->AsString();
        U.nodetext = (First.isEmpty() ? QString() : First + QLatin1Char(' ')) + D->FieldByName(QStringLiteral("lastname"))->AsString();
        // Inactive users stay in the list, since their time on the project still belongs to it,
        // but are set apart by colour and suffix.
        if (D->FieldByName(QStringLiteral("active"))->AsInteger() == 0) {
            U.nodecolor = TColor(0x808080);
            U.nodetext += QStringLiteral(" (inaktiv)");
        }
        if (P && U.guid_nr == P->Verantwortlicher_Nr) {
            U.nodeimageindex = 112;
            U.nodecomment = QStringLiteral("Verantwortlicher");
        } else {
            U.nodeimageindex = 111;
        }
        const QModelIndex UN = vtvProjects->AddRec(Node, U);
        if (CountTasks) {
            QString SQL = QStringLiteral("select count(*) as anzahl from todo where storniert is null and project_nr = ? and user_nr = ?");
            if ((Open && !Done) || Status == 7)
                SQL += QStringLiteral(" and DoneDate is null");
            else if (Done && !Open)
                SQL += QStringLiteral(" and DoneDate is not null");
            // The placeholder is added only for a user with at least one matching task, so other
            // users get no expand mark. AddTodoNodes replaces it when the user node opens.
            if (OpenSqlCheckCount(SQL, true, nullptr, {ProjectNr, U.guid_nr})) {
                TProjectRecOld Ph;
                Ph.Nodetype = ntTodo;
                Ph.Project_Nr = ProjectNr;
                Ph.Project = P;
                vtvProjects->AddRec(UN, Ph);
            }
        }
    }
    NoCheckEvent = false;
    DisplayStatus();
    return true;
}

// Adds the tasks below a project or user node. Without the task module, or with the column hidden
// and another filter than index 7, it adds nothing and still returns true, so the node may open.
bool TfrmProjectmanager::AddTodoNodes(const QModelIndex& Node, bool Clear)
{
    TProjectRecOld* Parent = vtvProjects->Rec(Node);
    if (!Parent || !SysConfiguration.ModuleActiveTodo
        || !(acSpalteAufgaben->isChecked() || cbFilterStatus->currentIndex() == 7))
        return true;
    NoCheckEvent = true;
    TdzKLTreeModel* M = vtvProjects->Model();
    if (Clear)
        while (M->rowCount(Node) > 0)
            M->RemoveNode(M->index(0, 0, Node));
    // Below a user node of a team project the tasks of that user are read, otherwise those of the
    // current user.
    const QString User = Parent->Project && Parent->Project->Teamproject && Parent->Nodetype == ntUser ? Parent->guid_nr
                                                                                                      : CurrentUserNr;
    QString SQL = QStringLiteral("select * from todo where storniert is null and project_nr = ? and user_nr = ?");
    const bool Open = miOffeneAufgabendrucken->isChecked(), Done = miErledigteAufgabendrucken->isChecked();
    if (Open && !Done)
        SQL += QStringLiteral(" and DoneDate is null");
    else if (Done && !Open)
        SQL += QStringLiteral(" and DoneDate is not null");
    SQL += QStringLiteral(" order by DoneDate,priority");
    auto D = OpenSQL(SQL, true, nullptr, {Parent->Project_Nr, User});
    const TDateTime Today = Date();
    for (; D && !D->Eof(); D->Next()) {
        TProjectRecOld T;
        T.Nodetype = ntTodo;
        T.Project_Nr = Parent->Project_Nr;
        T.Project = Parent->Project;
        T.guid_nr = D->FieldByName(QStringLiteral("todo_nr"))->AsString();
        T.nodetext = D->FieldByName(QStringLiteral("text"))->AsString();
        const int Estimate = D->FieldByName(QStringLiteral("MinutesEstimated"))->AsInteger();
        // An estimate of 0 counts as none and adds nothing to the text.
        if (Estimate > 0)
            T.nodetext += QStringLiteral(" (%1)").arg(FormatDurationWithUnit(Estimate, true));
        T.nodeimageindex = 9;
        TField* DoneF = D->FieldByName(QStringLiteral("DoneDate"));
        TField* From = D->FieldByName(QStringLiteral("ToBeDoneFrom"));
        TField* Till = D->FieldByName(QStringLiteral("ToBeDoneTill"));
        QString Hint;
        // Each part of the hint ends with a line break, so the parts can be present or missing
        // independently.
        if (!D->FieldByName(QStringLiteral("priority"))->IsNull())
            Hint += QStringLiteral("Priorität: ") + GetPriorityTextByIndex(D->FieldByName(QStringLiteral("priority"))->AsInteger()) + QLatin1Char('\n');
        if (!From->IsNull() && From->AsDateTime() != 0)
            Hint += QStringLiteral("Beginnt ab: ") + From->AsString() + QLatin1Char('\n');
        if (!Till->IsNull() && Till->AsDateTime() != 0)
            Hint += QStringLiteral("Fällig am: ") + Till->AsString() + QLatin1Char('\n');
        // Done is tested first, so a finished task is not also marked as overdue. Here and below a
        // date of 0 is treated like an empty field.
        if (!DoneF->IsNull() && DoneF->AsDateTime() != 0) {
            T.nodetext = DoneF->AsString() + QStringLiteral(": ") + T.nodetext;
            T.nodecolor = TColor(0x808080);
            T.nodeimageindex = 195;
        } else if (!Till->IsNull() && Till->AsDateTime() != 0 && std::floor(double(Till->AsDateTime())) <= double(Today)) {
            // Due today or earlier. floor drops the time of day: a due value of 45000.58 becomes
            // 45000, so the task counts as due from the start of that day, not only from the
            // afternoon on.
            T.nodecolor = TColor(0x0000FF);
            T.nodeimageindex = 163;
        } else if (!From->IsNull() && From->AsDateTime() != 0 && std::floor(double(From->AsDateTime())) <= double(Today)) {
            // The start day has been reached and the task is not yet due. Only the image changes,
            // the colour stays.
            T.nodeimageindex = 97;
        }
        const QString Comment = D->FieldByName(QStringLiteral("comment"))->AsString();
        if (!Comment.isEmpty())
            Hint += QString(42, QLatin1Char('-')) + QLatin1Char('\n') + RtfToPlainText(Comment);
        // Without a comment the hint would end with an empty line, so the last line break is cut
        // off.
        if (Hint.endsWith(QLatin1Char('\n')))
            Hint.chop(1);
        T.nodecomment = Hint;
        vtvProjects->AddRec(Node, T);
    }
    NoCheckEvent = false;
    DisplayStatus();
    return true;
}

// Adds the "Dokumente" node with a placeholder, which AddDocumentNodes replaces on opening. False
// means the user lacks the right to read documents. If there is simply nothing to show, the result
// is true.
bool TfrmProjectmanager::AddDocumentsGroupNode(const QModelIndex& Node, bool Clear, bool Expand)
{
    TProjectRecOld* Parent = vtvProjects->Rec(Node);
    TdzKLTreeModel* M = vtvProjects->Model();
    // Clearing comes before the test of the right, because callers rely on the old children being
    // gone even when no group is added.
    if (Clear)
        while (M->rowCount(Node) > 0)
            M->RemoveNode(M->index(0, 0, Node));
    if (!HasRight(QString::fromLatin1(rights::DokumenteLesen)))
        return false;
    // DocumentCount was last read by DisplayProjects with the document search text, so a project
    // without matching documents gets no group.
    if (!Parent || !acSpalteDokumente->isChecked() || !Parent->Project || Parent->Project->DocumentCount <= 0)
        return true;
    TProjectRecOld G;
    G.Nodetype = ntDocuments;
    G.nodetext = QStringLiteral("Dokumente");
    G.nodefontstyle = 1;
    G.nodeimageindex = 193;
    G.Project = Parent->Project;
    G.Project_Nr = Parent->Project_Nr;
    const QModelIndex GN = vtvProjects->AddRec(Node, G);
    TProjectRecOld Ph;
    Ph.Nodetype = ntDocument;
    Ph.Project = Parent->Project;
    Ph.Project_Nr = Parent->Project_Nr;
    vtvProjects->AddRec(GN, Ph);
    if (Expand)
        vtvProjects->expand(GN);
    return true;
}

// Fills a documents group from the database. Node is the group node, and its record supplies the
// project for the query and for the new nodes.
bool TfrmProjectmanager::AddDocumentNodes(const QModelIndex& Node, bool Clear)
{
    TProjectRecOld* Group = vtvProjects->Rec(Node);
    if (!Group)
        return false;
    NoCheckEvent = true;
    TdzKLTreeModel* M = vtvProjects->Model();
    if (Clear)
        while (M->rowCount(Node) > 0)
            M->RemoveNode(M->index(0, 0, Node));
    QString SQL = QStringLiteral("select title, document_nr, securitylevel, filename, Filedate, comment, type, lastchange, lastchangeby_nr from documents where storniert is null and securitylevel <= ? and document_nr in (select document_nr from documentprojects where project_nr = ? and storniert is null)");
    // The values are bound in the order of the question marks: security level, project, then the
    // search text twice. Documents above the user's level are left out, and without a project list
    // the level is 0.
    QVariantList Params{GlobalProjectList ? GlobalProjectList->UserSecuritylevel : 0, Group->Project_Nr};
    const QString Filter = edFilterDokument->Searchtext().trimmed();
    if (!Filter.isEmpty()) {
        // Bound, with % and _ of the text taken as they stand.
        SQL += QStringLiteral(" and (title like ? escape '!' or keywords like ? escape '!')");
        Params << LikeContains(Filter) << LikeContains(Filter);
    }
    SQL += QStringLiteral(" order by ") + SQLNameOrder("title");
    auto D = OpenSQL(SQL, true, nullptr, Params);
    for (; D && !D->Eof(); D->Next()) {
        TProjectRecOld Doc;
        Doc.Nodetype = ntDocument;
        Doc.guid_nr = D->FieldByName(QStringLiteral("document_nr"))->AsString();
        Doc.Project = Group->Project;
        Doc.Project_Nr = Group->Project_Nr;
        Doc.nodetext = D->FieldByName(QStringLiteral("title"))->AsString();
        Doc.Integer1 = D->FieldByName(QStringLiteral("type"))->AsInteger();
        Doc.nodeimageindex = 63;
        const QString File = D->FieldByName(QStringLiteral("filename"))->AsString();
        const bool Link = Doc.Integer1 == int(TDocumentType::dtLink);
        QString Hint;
        QString Changed = D->FieldByName(QStringLiteral("Filedate"))->AsString();
        // A linked document lies outside the database, so the date of the file on disk replaces
        // the stored one. If the file cannot be found, the stored date stays and the node is
        // coloured.
        if (Link) {
            Hint = QStringLiteral("Dateiname: ") + File + QLatin1Char('\n');
            const QFileInfo FI(File);
            if (FI.exists())
                Changed = FI.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
            else
                Doc.nodecolor = TColor(0x0000FF);
        }
        Hint += QStringLiteral("Dokumenttyp: ") + GetDocumentTypeText(TDocumentType(Doc.Integer1)) + QLatin1Char('\n')
                + QStringLiteral("Letzte Änderung: ") + Changed;
        const QString Comment = D->FieldByName(QStringLiteral("comment"))->AsString();
        if (!Comment.isEmpty())
            Hint += QStringLiteral("\n\nBeschreibung:\n") + Comment;
        Doc.nodecomment = Hint;
        vtvProjects->AddRec(Node, Doc);
    }
    NoCheckEvent = false;
    DisplayStatus();
    return true;
}

// Returns the first project node with this number, or an invalid index. An invalid StartNode
// searches the whole tree, otherwise the search begins at StartNode itself.
QModelIndex TfrmProjectmanager::FindProjectNode(const QModelIndex& StartNode, const QString& Project_Nr) const
{
    QModelIndex Found;
    bool Started = !StartNode.isValid();
    vtvProjects->ForEachNode([&](const QModelIndex& N) {
        // The walk cannot be broken off from here, so the remaining nodes are passed over once
        // there is a hit.
        if (Found.isValid())
            return;
        if (!Started && N == StartNode)
            Started = true;
        const TProjectRecOld* R = vtvProjects->Rec(N);
        if (Started && TProjectTree::IsProjectNode(R) && R->Project_Nr == Project_Nr)
            Found = N;
    });
    return Found;
}

// Works like FindProjectNode. Project and user must both match, because the same user can appear
// below several projects.
QModelIndex TfrmProjectmanager::FindUserNode(const QModelIndex& StartNode, const QString& Project_Nr, const QString& User_Nr) const
{
    QModelIndex Found;
    bool Started = !StartNode.isValid();
    vtvProjects->ForEachNode([&](const QModelIndex& N) {
        if (Found.isValid())
            return;
        if (!Started && N == StartNode)
            Started = true;
        const TProjectRecOld* R = vtvProjects->Rec(N);
        if (Started && R && R->Nodetype == ntUser && R->Project_Nr == Project_Nr && R->guid_nr == User_Nr)
            Found = N;
    });
    return Found;
}

// Rereads a project and updates its nodes without rebuilding the tree. If one of the project's
// user nodes had the focus, it is focused again at the end.
void TfrmProjectmanager::RefreshProjectNode(const QString& Project_Nr, const QModelIndex& StartNode)
{
    QString User;
    if (const TProjectRecOld* F = FocusedRec(); F && F->Nodetype == ntUser && F->Project_Nr == Project_Nr)
        User = F->guid_nr;
    // The nodes are collected first and handled afterwards, since opening a node can add and
    // remove rows and must not happen during the walk. Persistent indexes follow such changes.
    QList<QPersistentModelIndex> Nodes;
    bool Started = !StartNode.isValid();
    vtvProjects->ForEachNode([&](const QModelIndex& N) {
        if (!Started && N == StartNode)
            Started = true;
        const TProjectRecOld* R = vtvProjects->Rec(N);
        if (Started && TProjectTree::IsProjectNode(R) && R->Project_Nr == Project_Nr)
            Nodes << N;
    });
    for (const QPersistentModelIndex& N : Nodes) {
        TProjectRecOld* R = vtvProjects->Rec(N);
        if (R && R->Project)
            R->Project->Refresh(miPAB->isChecked(), false, true);
        if (vtvProjects->Model()->rowCount(N) > 0)
            vtvProjects->expand(N);
        vtvProjects->Model()->NodeChanged(N);
    }
    vtvProjects->viewport()->update();
    if (!User.isEmpty()) {
        const QModelIndex U = FindUserNode(QModelIndex(), Project_Nr, User);
        if (U.isValid())
            vtvProjects->SetFocusedNode(U);
    }
}

// Replaces the children of a project node with the documents group and the users.
void TfrmProjectmanager::RebuildUserNodes(const QModelIndex& Node)
{
    if (!Node.isValid())
        return;
    // This call has to come first: its Clear empties the node. The next one passes false, or it
    // would remove the group again. As the first child is then no placeholder, expand does not
    // fill the node a second time.
    AddDocumentsGroupNode(Node, true, false);
    AddUserNodes(Node, false);
    vtvProjects->expand(Node);
}

// Fills the children of a node just before it opens. The result says whether it may open.
bool TfrmProjectmanager::vtvProjectsExpanding(const QModelIndex& Node)
{
    TProjectRecOld* R = vtvProjects->Rec(Node);
    if (!R)
        return true;
    TdzKLTreeModel* M = vtvProjects->Model();
    // While the whole tree is being opened, only clients and main projects with sub-projects open.
    // Their children already exist, so no queries run for users, tasks or documents.
    if (IsFullExpand)
        return R->Nodetype == ntClient || (R->Nodetype == ntProjekt && R->Project && R->Project->SubProjectCount() > 0);
    // Children are filled once: a node whose first child is a placeholder.
    const bool Lazy = M->rowCount(Node) > 0 && IsPlaceholder(vtvProjects->Rec(M->index(0, 0, Node)));
    if (!Lazy)
        return true;
    if (R->Nodetype == ntDocuments)
        return AddDocumentNodes(Node, true);
    const bool Team = R->Project && R->Project->Teamproject;
    // A user node, or a project that belongs to no team while a single user's view is shown, lists
    // tasks directly. The first call removes the placeholder, the second must keep the new
    // documents group.
    if (R->Nodetype == ntUser || (HoldsTime(R) && !Team && !miPAB->isChecked())) {
        const bool A = AddDocumentsGroupNode(Node, true, false);
        const bool B = AddTodoNodes(Node, false);
        // One success is enough: without the right to read documents the node still opens for its
        // tasks.
        return A || B;
    }
    if (HoldsTime(R)) {
        bool A = false;
        // With NoExpand set no documents group is added. The children are then removed here,
        // because AddUserNodes is called without Clear and the placeholder would remain.
        if (!NoExpand)
            A = AddDocumentsGroupNode(Node, true, false);
        else
            while (M->rowCount(Node) > 0)
                M->RemoveNode(M->index(0, 0, Node));
        const bool B = AddUserNodes(Node, false);
        return A || B;
    }
    return true;
}

// Passes the focused node on to the engine as selected project, client and user, then reloads the
// side panes the change affects.
void TfrmProjectmanager::vtvProjectsFocusChanged(const QModelIndex& Node)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // Kept for comparison, since the member is cleared next and set again only for a user node.
    // Moving from a user node to a project therefore counts as a change of user.
    const QString PrevUser = SelectedUser_Nr;
    SelectedUser_Nr.clear();
    const TProjectRecOld* R = vtvProjects->Rec(Node);
    if (R) {
        if (R->Nodetype == ntUser) {
            SelectedUser_Nr = R->guid_nr;
            PL->SelectedProject = PL->FindByNr(R->Project_Nr);
        } else if (R->Nodetype == ntClient) {
            PL->SetSelectedClient(PL->cl ? PL->cl->FindByNr(R->guid_nr) : nullptr);
            PL->SelectedProject = nullptr;
        } else {
            // Covers projects as well as tasks, documents and their group, whose records carry the
            // project. The client follows from it.
            PL->SelectedProject = vtvProjects->ProjectOf(R);
            PL->SetSelectedClient(PL->SelectedProject && PL->cl ? PL->cl->FindByNr(PL->SelectedProject->Client_Nr()) : nullptr);
        }
    } else {
        PL->SelectedProject = nullptr;
        PL->SetSelectedClient(nullptr);
    }
    const bool UserChanged = PrevUser != SelectedUser_Nr;
    // A pane set to all projects does not depend on the focused project, so it is reloaded only
    // when the user changes. The same holds for the two panes below.
    if (!chkbxAlleProjekte->isChecked() || UserChanged)
        RefreshHistory();
    if (!chkbxAlleProjekteTimes->isChecked() || UserChanged)
        RefreshTimestamps();
    if (!chkbxAlleProjekteTodos->isChecked() || UserChanged)
        RefreshTodos();
    DisplayStatus();
}

// Opens what fits the focused node. The dialogs are reached through hooks, and where a hook is not
// set the double click does nothing.
void TfrmProjectmanager::vtvProjectsDblClick()
{
    const TProjectRecOld* R = FocusedRec();
    if (!R)
        return;
    switch (R->Nodetype) {
    case ntProjekt:
    case ntTeilprojekt: {
        const bool Ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
        DisplayStatus();
        // Ctrl or the configured action 1 activates the project, otherwise it is shown. With
        // action 1 set, Ctrl makes no difference.
        if (!Ctrl && !(Configuration && Configuration->DoubelClickActionPM == 1))
            acProjektAnzeigen->trigger();
        else
            acProjektAktivieren->trigger();
        break;
    }
    case ntTodo:
        // An empty number means a placeholder, which has no task to edit.
        if (!R->guid_nr.isEmpty() && ShowTodoEditForProjectHook) {
            QString Nr = R->guid_nr;
            if (ShowTodoEditForProjectHook(this, Nr, QString(), 3)) {
                RefreshTodoWindow();
                vtvProjects->viewport()->update();
            }
        }
        break;
    case ntUser:
        miUsersEditClick();
        break;
    case ntDocuments:
        if (ShowProjectInfoHook)
            ShowProjectInfoHook(this, R->Project_Nr, true, 7);
        break;
    case ntClient:
        if (SysConfiguration.ModuleActiveClients && ShowClientEditHook) {
            QString Nr = R->guid_nr;
            if (ShowClientEditHook(this, Nr, false))
                RefreshProjects(QString(), true, false, QString());
        }
        break;
    default:
        break;
    }
}

// ----------------------------------------------------------------- side panes

void TfrmProjectmanager::RefreshHistory()
{
    // A hidden pane is not read, which saves the query on each change of focus. isVisible is also
    // false while a parent widget is hidden, so a pane has to be read again once it is shown.
    if (paHistory->isVisible())
        vtvHistory->Read(QString());
}

void TfrmProjectmanager::RefreshTimestamps()
{
    if (paTimes->isVisible())
        vtvTimes->Read(QString());
}

void TfrmProjectmanager::RefreshTodos()
{
    if (paTodos->isVisible())
        vtvTodos->Read(QString());
}

} // namespace kl
