// Drag and drop in the project manager's tree: projects are moved or copied
// between main projects and clients, tasks, history entries, time stamps and
// documents move to other projects, and files from the desktop become
// documents of the project or client they are dropped on.
#include "projects/projectmanager.h"

#include "projects/KLProjectTree.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"

#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "base/dzDb.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsSession.h"

#include <QFileInfo>

namespace kl {

namespace {

bool IsProject(const TProjectRecOld* R) { return TProjectTree::IsProjectNode(R); }

// A real task or document node (not the placeholder of an unopened node).
bool IsRecord(const TProjectRecOld* R, TProjectNodeType Kind) { return R && R->Nodetype == Kind && !R->guid_nr.isEmpty(); }

} // namespace

// The order of the tests matters: a task is accepted before its project is looked at, so a task
// below a main project can be dragged while a document there cannot. vtvProjectsDragOver calls
// this again for the dragged node, so a rule changed here also governs dropping.
bool TfrmProjectmanager::vtvProjectsDragAllowed(const QModelIndex& Node) const
{
    const TProjectRecOld* R = vtvProjects->Rec(Node);
    if (!R)
        return false;
    // Tasks go to other users and projects.
    if (IsRecord(R, ntTodo))
        return true;
    // Projects and documents of a main project stay where they are.
    if (!IsProject(R) && !IsRecord(R, ntDocument))
        return false;
    // For a document, ProjectOf gives the project it hangs under; without a project in the list
    // the drag is refused.
    const TProject* P = vtvProjects->ProjectOf(R);
    return P && !P->IsMainproject();
}

// Decides whether a drop is possible. vtvProjectsDragDrop asks it again before acting and relies
// on its answer for non-null records. OnNode counts only for other trees; within this tree, a drop
// beside a node is treated like one on Target.
bool TfrmProjectmanager::vtvProjectsDragOver(QObject* Source, const QModelIndex& Target, bool OnNode) const
{
    const TProjectRecOld* T = vtvProjects->Rec(Target);
    const TProject* TP = T ? vtvProjects->ProjectOf(T) : nullptr;
    if (Source != vtvProjects) {
        // Other trees drop on a node only.
        if (!OnNode || !T)
            return false;
        // Time stamps need a project with Timeaccount set; history entries and tasks below are
        // accepted by projects without it.
        if (qobject_cast<TdzKLTreeTimestamps*>(Source))
            return IsProject(T) && TP && TP->Timeaccount;
        if (qobject_cast<TdzKLTreeHistory*>(Source))
            return IsProject(T);
        if (qobject_cast<TdzKLTreeTodo*>(Source))
            return IsProject(T) || T->Nodetype == ntUser;
        return false;
    }
    // The dragged node is taken from the focus, not from the drag itself, so the focus must stay
    // on it until the drop is finished.
    const QModelIndex DraggedNode = vtvProjects->FocusedNode();
    const TProjectRecOld* D = vtvProjects->Rec(DraggedNode);
    if (!D || !vtvProjectsDragAllowed(DraggedNode))
        return false;
    if (!T) {
        // Empty space: a project leaves its client or its main project.
        if (!IsProject(D))
            return false;
        // An ntProjekt node can only leave a client here, while other project nodes can also leave
        // the project above them. A node that already lies at the top has no parent record, so the
        // drop is refused.
        const TProjectRecOld* Parent = vtvProjects->Rec(DraggedNode.parent());
        if (D->Nodetype == ntProjekt)
            return Parent && Parent->Nodetype == ntClient;
        return Parent && (IsProject(Parent) || Parent->Nodetype == ntClient);
    }
    if (IsProject(D)) {
        // Both indexes are brought to column 0 because the cursor may be over another column of
        // the same row, which would otherwise pass as a different node. Project nodes of other
        // types fall through to the client test and are refused.
        if (T->Nodetype == ntProjekt)
            return Target.siblingAtColumn(0) != DraggedNode.siblingAtColumn(0);
        return T->Nodetype == ntClient;
    }
    if (D->Nodetype == ntTodo) {
        if (T->Nodetype == ntUser)
            return true;
        // A task can be given to a user node, but of the projects only those without Teamproject
        // take one.
        return IsProject(T) && TP && !TP->Teamproject;
    }
    // A document moves to another project; a client takes none (its
    // documents are no project links).
    return IsProject(T) || T->Nodetype == ntDocuments;
}

// Carries out the drop: first the three foreign trees, told apart by casting Source, then this
// tree's own node by its type. Branches that can fail change the database first and touch the
// nodes only on success, so a failed move leaves the tree as it was.
void TfrmProjectmanager::vtvProjectsDragDrop(QObject* Source, const QModelIndex& Target, bool OnNode,
                                             Qt::KeyboardModifiers Modifiers)
{
    if (!vtvProjectsDragOver(Source, Target, OnNode))
        return;
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // Persistent, because nodes are removed and added below and a plain index could then point to
    // a wrong row. The key is copied for the same reason.
    const QPersistentModelIndex TargetNode(Target.siblingAtColumn(0));
    const TProjectRecOld* T = vtvProjects->Rec(TargetNode);
    const QString TargetKey = T ? T->Project_Nr : QString();
    TProject* TP = T ? vtvProjects->ProjectOf(T) : nullptr;
    const bool All = miPAB->isChecked();
    const auto Finish = [&] {
        // The target may have vanished while nodes were reloaded, so it is expanded only if it
        // still exists.
        if (TargetNode.isValid())
            vtvProjects->expandRecursively(TargetNode);
        vtvProjects->viewport()->update();
        DisplayStatus();
    };

    if (auto* Stamps = qobject_cast<TdzKLTreeTimestamps*>(Source)) {
        Stamps->MoveSelectedNodesToAnotherProject(TargetKey, All ? prmAllUsers : prmUser);
        vtvProjects->viewport()->update();
        return;
    }
    if (auto* History = qobject_cast<TdzKLTreeHistory*>(Source)) {
        History->MoveSelectedNodesToAnotherProject(TargetKey);
        if (TP)
            TP->Refresh(All, true, true);
        vtvProjects->viewport()->update();
        return;
    }
    if (auto* Todos = qobject_cast<TdzKLTreeTodo*>(Source)) {
        // T can't be null here, since other trees are refused without a target node. The user
        // stays empty when the target is a project.
        const QString User = T->Nodetype == ntUser ? T->guid_nr : QString();
        if (Todos->MoveSelectedNodesToAnotherProject(TargetKey, User)) {
            if (TP)
                TP->Refresh(All, true, true);
            AddTodoNodes(TargetNode, true);
            Finish();
        }
        return;
    }

    const QPersistentModelIndex DraggedNode(vtvProjects->FocusedNode());
    // A copy, so that type and keys stay readable while the tree changes. The pointer is valid
    // because vtvProjectsDragOver has already refused a missing dragged record.
    const TProjectRecOld D = *vtvProjects->Rec(DraggedNode);
    TProject* DP = vtvProjects->ProjectOf(&D);
    // The dragged node goes, and its group when nothing is left in it.
    const auto RemoveDragged = [&] {
        // The parent must be fetched before the removal, after which DraggedNode is invalid.
        const QPersistentModelIndex Parent = DraggedNode.parent();
        vtvProjects->Model()->RemoveNode(DraggedNode);
        const TProjectRecOld* PR = vtvProjects->Rec(Parent);
        // Projects and clients stay even when empty; only group nodes go. A group with one task
        // disappears along with it, one with two tasks stays.
        if (Parent.isValid() && PR && !IsProject(PR) && PR->Nodetype != ntClient && vtvProjects->Model()->rowCount(Parent) == 0)
            vtvProjects->Model()->RemoveNode(Parent);
    };

    if (D.Nodetype == ntTodo) {
        const QString User = T->Nodetype == ntUser ? T->guid_nr : QString();
        if (!SetTodoProject(D.guid_nr, TargetKey, User, true))
            return;
        RemoveDragged();
        if (DP)
            DP->Refresh(All, true, true);
        if (TP)
            TP->Refresh(All, true, true);
        AddTodoNodes(TargetNode, true);
        Finish();
        return;
    }

    if (D.Nodetype == ntDocument) {
        // The document itself is not touched; the move rewrites the row that links it to its old
        // project. Without such a row, or without a target project, nothing happens.
        const QString Link = OpenSQLFieldValue(QStringLiteral("select documentproject_nr from documentprojects where project_nr = ? and document_nr = ? "),
                                               QStringLiteral("documentproject_nr"), QString(), true, nullptr,
                                               {D.Project_Nr, D.guid_nr}).toString();
        if (Link.isEmpty() || !TP)
            return;
        // Both project keys change together so that the link names the new project and its parent
        // consistently. The three values fill the question marks in order; :utcnow takes none of
        // them.
        if (!ExecSQL(QStringLiteral("update documentprojects set lastchange = :utcnow, Parent_Project_Nr = ?, project_nr = ? where documentProject_Nr = ?"),
                     true, nullptr, nullptr, {TP->Parent_Project_Nr, TP->Project_Nr, Link}))
            return;
        RemoveDragged();
        if (DP)
            DP->Refresh(All, true, true);
        TP->Refresh(All, true, true);
        // A document group is reloaded in place and an ordinary project gets its group node, but a
        // main project goes through RefreshProjects and returns without Finish.
        if (T->Nodetype == ntDocuments) {
            AddDocumentNodes(TargetNode, true);
        } else if (TP->IsMainproject()) {
            RefreshProjects(TP->Project_Nr, true, true, QString());
            return;
        } else {
            AddDocumentsGroupNode(TargetNode, true, true);
        }
        Finish();
        return;
    }

    // A project node.
    if (!T) {
        // Empty space stands for no main project and no client, so both keys are empty. Only
        // moving makes sense here, hence no question and no look at the modifier keys.
        if (PL->MoveProject(D.Project_Nr, QString(), QString()))
            RefreshProjects(D.Project_Nr, true, true, QString());
        return;
    }
    const QString Client = T->Nodetype == ntClient ? T->guid_nr : (TP ? TP->Client_Nr() : QString());
    // Only a main project takes sub-projects: a project node that is no
    // main project (its main project not listed) gives its main project.
    const QString Main = TP ? TP->Parent_Project_Nr : QString();
    // 0 moves, 1 copies, and any other answer does nothing, so the order of the button texts below
    // must match these numbers. With Shift and Ctrl both held, Shift wins and the project is
    // moved.
    int Choice;
    if (Modifiers & Qt::ShiftModifier)
        Choice = 0;
    else if (Modifiers & Qt::ControlModifier)
        Choice = 1;
    else
        Choice = ShowTaskChoiceIcon(QStringLiteral("Wollen Sie das gewählte Projekt verschieben oder kopieren?"),
                                    QStringLiteral("Projekt verschieben/kopieren"), QStringLiteral("icoCopy"),
                                    {QStringLiteral("Verschieben"), QStringLiteral("Kopieren"), QStringLiteral("Abbrechen")}, 0,
                                    QString(), 0, false, QString(), this);
    if (Choice == 0) {
        if (PL->MoveProject(D.Project_Nr, Main, Client)) {
            RefreshProjects(D.Project_Nr, true, true, QString());
            RefreshTimestamps();
            RefreshHistory();
            RefreshTodos();
        }
    } else if (Choice == 1) {
        // An empty key means that no copy was made. The original keeps its entries, so only the
        // project tree is reloaded, whereas a move also reloads time stamps, history and tasks.
        const QString New = PL->CopyProject(D.Project_Nr, Main, Client, QString());
        if (!New.isEmpty())
            RefreshProjects(New, true, true, QString());
    }
}

// Returns how many files were added: with three files of which one fails, the result is 2.
int TfrmProjectmanager::DropFilesOnProjects(const QStringList& Files, const QModelIndex& Target)
{
    raise();
    activateWindow();
    // The focus moves first because project and client are read from the list's selection, not
    // from Target. With an invalid Target the existing selection is used.
    if (Target.isValid())
        vtvProjects->SetFocusedNode(Target.siblingAtColumn(0));
    TProjectList* PL = GlobalProjectList;
    TProject* Project = PL ? PL->SelectedProject : nullptr;
    TClient* Client = PL ? PL->SelectedClient() : nullptr;
    if (!Project && !Client) {
        ShowInfoOwner(this, QStringLiteral("Sie müssen erst ein Projekt oder einen Kunden auswählen"),
                      QStringLiteral("Projekt/Kunde wählen"), QString(), QStringLiteral("icoInformation"));
        return 0;
    }
    // If both are selected, the project wins. The keys are copied because the pointers may not
    // outlive the first added document.
    const QString ProjectKey = Project ? Project->Project_Nr : QString();
    const QString ClientKey = Client ? Client->client_nr : QString();
    int Added = 0;
    BeginWait();
    for (QString File : Files) {
        QString Arguments;
        TDocumentType Type = TDocumentType::dtDatabase;
        if (File.toLower().endsWith(ShellLinkExtension)) {
            // A desktop link is filed as a link to its target.
            QString Path, Dir, Description;
            // If the link can't be read or has no target, the link file itself is filed as
            // dtDatabase, and arguments already filled in are dropped. A link to D:\plan.pdf is
            // instead filed under that path as dtLink.
            try {
                if (ReadShellLink(File, Path, Dir, Arguments, Description) && !Path.isEmpty()) {
                    File = Path;
                    Type = TDocumentType::dtLink;
                } else {
                    Arguments.clear();
                }
            } catch (const std::exception&) {
                Arguments.clear();
            }
        }
        // Looked up each time: a document's notification may rebuild the list.
        if (!ProjectKey.isEmpty()) {
            TProject* P = PL->FindByNr(ProjectKey);
            Added += P && P->AddDocument(File, Arguments, true, Type) ? 1 : 0;
        } else {
            TAddDocumentRequest R;
            R.FileName = File;
            R.Client_nr = ClientKey;
            // Below a client each file is filed as dtLink, whatever Type was set above.
            R.DocumentType = TDocumentType::dtLink;
            R.TypeLocked = false;
            R.Parameter = Arguments;
            Added += AddDocumentToProject(R) ? 1 : 0;
        }
    }
    EndWait();
    // The tree is reloaded once after the loop, with exactly one of the two keys filled.
    if (Added > 0)
        DisplayProjects(ProjectKey, ProjectKey.isEmpty() ? ClientKey : QString());
    return Added;
}

} // namespace kl
