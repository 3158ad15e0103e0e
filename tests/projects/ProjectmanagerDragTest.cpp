// Drag and drop in the project manager's tree: what each source may drop
// where, projects moved and copied, documents and tasks moved to other
// projects, and files from the desktop filed as documents.
#include "ProjectmanagerFixture.h"

#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "controls/KLFuncsWindows.h"
#include "core/KLFuncs.h"
#include "core/KLSysConfiguration.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QFile>
#include <QMimeData>
#include <QUrl>

using namespace kl;
using namespace kl::test;

namespace {

// Keeps a small set of clients and projects for the drag tests. The drag handlers are called
// directly with a source, a target and modifier keys. None of those arguments names the dragged
// node, which is taken from the tree's focus, so a test calls Drag before each drop it makes
// inside the tree. Results are then read back from the database and from the tree.
class PMDragTest : public PMTest {
public:
    QString ClientA, ClientB, Bau, Dach, Keller, Haus, Intern;
    // Taken when the test object is built, before StartWithProjects turns both modules on. The
    // configuration is global, so TearDown has to write these values back or the next test would
    // start with the modules switched on.
    bool SavedDMS = SysConfiguration.ModuleActiveDMS, SavedTodo = SysConfiguration.ModuleActiveTodo;

    void TearDown() override
    {
        // The files test sets this hook to a lambda that refers to a local vector. That vector is
        // gone once the test body ends, so the hook must not outlive the test.
        AddDocumentToProjectHook = nullptr;
        KLInputQueryHook = nullptr;
        SysConfiguration.ModuleActiveDMS = SavedDMS;
        SysConfiguration.ModuleActiveTodo = SavedTodo;
        PMTest::TearDown();
    }
    // Kunde A: Bau with Dach and Keller; Kunde B: Haus; Intern without client
    // and without time account.
    void StartWithProjects()
    {
        MakeUser({}, true, true);
        ClientA = MakeClient(QStringLiteral("Kunde A"), 0);
        ClientB = MakeClient(QStringLiteral("Kunde B"), 0);
        Bau = MakeProject(QStringLiteral("Bau"));
        // MakeSub copies the client its main project has at this moment, and Bau has none yet.
        // Dach and Keller get Kunde A through SetClient below, which also writes the rows whose
        // parent is Bau.
        Dach = MakeSub(QStringLiteral("Dach"), Bau, 1);
        Keller = MakeSub(QStringLiteral("Keller"), Bau, 2);
        SetClient(Bau, ClientA);
        Haus = MakeProject(QStringLiteral("Haus"));
        SetClient(Haus, ClientB);
        Intern = MakeProject(QStringLiteral("Intern"));
        // Separates two rules in the drop table: Intern must refuse time stamps for want of a time
        // account, and still take history entries.
        Exec(QStringLiteral("update projects set timeaccount = 0 where project_nr = ?"), {Intern});
        StartLoggedIn();
        // The name of a copy is asked for by the dialog layer's input.
        InstallInputQuery();
        SysConfiguration.ModuleActiveDMS = true;
        SysConfiguration.ModuleActiveTodo = true;
        // Set before the read that follows, so the tree under test is built with the filter on its
        // first entry.
        PM->cbFilterStatus->setCurrentIndex(0);
        Refresh();
    }
    QModelIndex Node(const QString& Key) const
    {
        // Key may belong to a project or a client. The project search goes first, and what it
        // doesn't find is looked up among the tree's keys; an unknown key gives an invalid index.
        // The index is not persistent, so tests call Node again after a drop instead of keeping
        // one.
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Key);
        return N.isValid() ? N : PM->vtvProjects->FindNode(Key);
    }
    // A task, document or user node below the project's node.
    QModelIndex AddChild(const QString& Project, TProjectNodeType Kind, const QString& Key)
    {
        // The record goes into the tree alone and no row is written to the database. A test that
        // checks the database inserts a row under the same key itself, and a node made here
        // disappears when the tree is read again.
        TProjectRecOld R;
        R.Nodetype = Kind;
        R.guid_nr = Key;
        R.Project_Nr = Project;
        R.Project = GlobalProjectList->FindByNr(Project);
        R.nodetext = QStringLiteral("Kind");
        return PM->vtvProjects->AddRec(Node(Project), R);
    }
    // Puts the focus on the node and sends no mouse events. A drop can move the focus, so this is
    // called anew before the next one.
    void Drag(const QModelIndex& Dragged) { PM->vtvProjects->SetFocusedNode(Dragged); }
    QString Parent(const QString& Project)
    {
        // A main project carries its own number as parent, so Parent(X) == X means that X is a
        // main project.
        return Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {Project}).toString();
    }
    QString ClientOf(const QString& Project)
    {
        return Value(QStringLiteral("select client_nr from projects where project_nr = ?"), {Project}).toString();
    }
    QString FocusedKey() const { return PM->FocusedRec() ? PM->FocusedRec()->guid_nr : QString(); }
    // Answers the move-or-copy question with the button of that caption.
    void Choose(const QString& Caption)
    {
        // The code is found by position: for "Kopieren" in Verschieben, Kopieren, Abbrechen the
        // index is 1 and the second code is returned. A caption that isn't there gives index -1
        // and with it the default value, and other dialogs are answered with 0. Caption is
        // captured by value because the lambda is kept after this call returns.
        Answer = [Caption](const TShown& S) {
            return S.Instruction == QStringLiteral("Projekt verschieben/kopieren") ? S.Codes.value(S.Buttons.indexOf(Caption)) : 0;
        };
    }
};

} // namespace

TEST_P(PMDragTest, EachSourceDropsOnlyWhereItBelongs)
{
    StartWithProjects();
    Exec(QStringLiteral("update projects set teamproject = 1 where project_nr = ?"), {Keller});
    Refresh();
    struct Case {
        const char* What;
        // A function instead of an index, because the table is filled before the loop adds its
        // nodes, and an insertion can make earlier indexes stale. Where it is empty, the focus
        // stays as the case before left it, and the source alone tells what is dragged.
        std::function<QModelIndex()> Dragged;   // this tree's node; empty: Source's
        QObject* Source;
        QString Target;                         // empty: empty space
        bool OnNode;
        bool Accepted;
    };
    TProjectTree* T = PM->vtvProjects;
    // Each call makes a node with a fresh key below Dach. Nodes of earlier cases stay in the tree,
    // so a fixed key would occur twice.
    const auto Child = [this](TProjectNodeType Kind) { return [this, Kind] { return AddChild(Dach, Kind, NewGUIDString()); }; };
    const auto Of = [this](const QString& Key) { return [this, Key] { return Node(Key); }; };
    // Keller serves as target for several rules: it refuses Dach because it is a sub-project
    // itself, and it refuses a task node of this tree because it is a team project. Tasks dragged
    // over from the task pane are accepted there all the same.
    const Case Cases[] = {
        {"sub onto main", Of(Dach), T, Haus, true, true},
        {"sub onto its own main", Of(Dach), T, Bau, true, true},
        {"sub onto sub", Of(Dach), T, Keller, true, false},
        {"sub onto client", Of(Dach), T, ClientB, true, true},
        {"sub onto empty space", Of(Dach), T, QString(), false, true},
        {"main project", Of(Bau), T, Haus, true, false},
        {"main without client onto client", Of(Intern), T, ClientA, true, false},
        {"main onto empty space", Of(Haus), T, QString(), false, false},
        {"task onto project", Child(ntTodo), T, Haus, true, true},
        {"task onto team project", Child(ntTodo), T, Keller, true, false},
        {"task onto client", Child(ntTodo), T, ClientA, true, false},
        {"document onto project", Child(ntDocument), T, Haus, true, true},
        {"document onto client", Child(ntDocument), T, ClientA, true, false},
        {"document onto empty space", Child(ntDocument), T, QString(), false, false},
        {"stamps onto project", {}, PM->vtvTimes, Dach, true, true},
        {"stamps between nodes", {}, PM->vtvTimes, Dach, false, false},
        {"stamps onto project without time account", {}, PM->vtvTimes, Intern, true, false},
        {"stamps onto client", {}, PM->vtvTimes, ClientA, true, false},
        {"history onto project", {}, PM->vtvHistory, Intern, true, true},
        {"history onto client", {}, PM->vtvHistory, ClientA, true, false},
        {"tasks onto project", {}, PM->vtvTodos, Keller, true, true},
        {"tasks onto client", {}, PM->vtvTodos, ClientA, true, false},
        {"a tree of another kind", {}, PM->sbStatus, Dach, true, false},
    };
    for (const Case& C : Cases) {
        if (C.Dragged)
            Drag(C.Dragged());
        // Looked up after Drag, since the dragged node may just have been inserted and could have
        // shifted the rows.
        const QModelIndex Target = C.Target.isEmpty() ? QModelIndex() : Node(C.Target);
        // A target that is missing from the tree would otherwise count as empty space, and a case
        // expecting a refusal could pass for the wrong reason.
        ASSERT_EQ(Target.isValid(), !C.Target.isEmpty()) << C.What;
        EXPECT_EQ(PM->vtvProjectsDragOver(C.Source, Target, C.OnNode), C.Accepted) << C.What;
    }
    // Only nodes of sub-projects, their documents and tasks start a drag.
    EXPECT_TRUE(PM->vtvProjectsDragAllowed(Node(Dach)));
    // Bau is refused here as well as in the table: a main project neither starts a drag nor is
    // accepted as a dragged node.
    EXPECT_FALSE(PM->vtvProjectsDragAllowed(Node(Bau)));
    EXPECT_FALSE(PM->vtvProjectsDragAllowed(Node(ClientA)));
    // An empty key is what marks the placeholder. A task node with a key does drag, as the table
    // shows.
    EXPECT_FALSE(PM->vtvProjectsDragAllowed(AddChild(Dach, ntTodo, QString()))) << "a placeholder";
}

TEST_P(PMDragTest, ProjectsMoveOrCopyByModifierOrByTheQuestion)
{
    // The steps below build on each other: Dach goes to Haus and later to Kunde A, while Keller
    // has to stay below Bau until the last drop.
    StartWithProjects();
    // Shift: moved below Haus and to its client, selected in the new tree.
    Drag(Node(Dach));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Haus), true, Qt::ShiftModifier);
    EXPECT_EQ(Parent(Dach), Haus);
    EXPECT_EQ(ClientOf(Dach), ClientB);
    EXPECT_EQ(FocusedKey(), Dach);
    // Dach is looked up again, as the drop has rebuilt the tree and earlier indexes no longer
    // count.
    EXPECT_EQ(PM->vtvProjects->Rec(Node(Dach).parent())->guid_nr, Haus);

    // Neither key: the question; "Abbrechen" leaves everything.
    Choose(QStringLiteral("Abbrechen"));
    Drag(Node(Keller));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Haus), true, Qt::NoModifier);
    const TShown* Q = Find(QStringLiteral("Projekt verschieben/kopieren"));
    ASSERT_TRUE(Q);
    EXPECT_EQ(Q->Content, QStringLiteral("Wollen Sie das gewählte Projekt verschieben oder kopieren?"));
    EXPECT_EQ(Q->Buttons, (QStringList{QStringLiteral("Verschieben"), QStringLiteral("Kopieren"), QStringLiteral("Abbrechen")}));
    // Checked in the database, so that a cancelled question is known to have written nothing.
    EXPECT_EQ(Parent(Keller), Bau);

    // "Kopieren": a copy below Haus under the name given, selected.
    Choose(QStringLiteral("Kopieren"));
    FormAnswer = [](QDialog& F) {
        auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
        // Only the dialog holding the edValue field is filled in and accepted. A different dialog
        // is rejected, so an unexpected one can't be confirmed by accident.
        if (!E)
            return int(QDialog::Rejected);
        E->setText(QStringLiteral("Keller neu"));
        return int(QDialog::Accepted);
    };
    Drag(Node(Keller));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Haus), true, Qt::NoModifier);
    // The copy has a new number that the test can't know, so it is found by the name typed above.
    const QString Copy = Value(QStringLiteral("select project_nr from projects where projectname = 'Keller neu'")).toString();
    ASSERT_FALSE(Copy.isEmpty());
    EXPECT_EQ(Parent(Copy), Haus);
    EXPECT_EQ(ClientOf(Copy), ClientB);
    // Tells a copy from a move: the original has kept its place below Bau.
    EXPECT_EQ(Parent(Keller), Bau);
    EXPECT_EQ(FocusedKey(), Copy);

    // Ctrl copies without the question; cancelled at the name: no copy.
    Shown.clear();
    FormAnswer = [](QDialog&) { return int(QDialog::Rejected); };
    // Counted just before the drop, so the comparison doesn't depend on how many projects the
    // start and the earlier steps have made.
    const int Projects = Int(QStringLiteral("select count(*) from projects"));
    Drag(Node(Keller));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Haus), true, Qt::ControlModifier);
    // The record of shown dialogs was emptied above. Without that, the questions of the earlier
    // drops would still be found here.
    EXPECT_FALSE(Find(QStringLiteral("Projekt verschieben/kopieren")));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects")), Projects);

    // Onto a client: a main project of that client.
    Drag(Node(Dach));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(ClientA), true, Qt::ShiftModifier);
    // Dach comes from Haus and Kunde B, so both its parent and its client have to change in this
    // one drop.
    EXPECT_EQ(Parent(Dach), Dach);
    EXPECT_EQ(ClientOf(Dach), ClientA);
    // Onto empty space: a main project of its own.
    Drag(Node(Keller));
    PM->vtvProjectsDragDrop(PM->vtvProjects, QModelIndex(), false, Qt::NoModifier);
    // The answer "Kopieren" is still set from above, and the name dialog is still rejected. Had
    // the question been asked, no copy would have been made and Keller would still lie below Bau,
    // so this also shows that the drop moves without asking.
    EXPECT_EQ(Parent(Keller), Keller);
    EXPECT_EQ(FocusedKey(), Keller);
    EXPECT_EQ(PM->vtvProjects->Rec(Node(Keller))->Nodetype, ntProjekt);
}

TEST_P(PMDragTest, DocumentsAndTasksMoveToTheProjectTheyAreDroppedOn)
{
    StartWithProjects();
    const QString Doc = NewGUIDString(), Link = NewGUIDString();
    Exec(QStringLiteral("insert into documents (document_nr, title, type, filename, state, securitylevel) values (?, 'Plan', 0, 'plan.pdf', 0, 0)"), {Doc});
    // The link keeps the project and its main project side by side: Dach with Bau. After a drop on
    // Haus, which is a main project, both columns have to hold Haus.
    Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, parent_project_nr, document_nr, creator_nr) values (?, ?, ?, ?, ?)"),
         {Link, Dach, Bau, Doc, User});
    // The node carries the document's key and the project Dach, not the key of the link row. The
    // link to be moved has to be found from these.
    Drag(AddChild(Dach, ntDocument, Doc));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Haus), true, Qt::NoModifier);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from documentprojects where documentproject_nr = ?"), {Link}).toString(), Haus);
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from documentprojects where documentproject_nr = ?"), {Link}).toString(), Haus);
    EXPECT_FALSE(PM->vtvProjects->FindNode(Doc).isValid()) << "the tree read again without it";
    // A document node whose link is gone moves nothing.
    Drag(AddChild(Dach, ntDocument, NewGUIDString()));
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Keller), true, Qt::NoModifier);
    // No link row may be made up for a document that has none; Keller had no documents before, so
    // the count stays 0.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects where project_nr = ?"), {Keller}), 0);

    // A task to another project, and to another user of a project.
    const QString Task = NewGUIDString(), Other = NewGUIDString();
    Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, 'Angebot', 3, 0)"),
         {Task, Dach, User, User, NumberedGUID(1)});
    Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, 'ANDERE', 'Ann', 'Andere', 1, 0, 2)"), {Other});
    // A persistent index turns invalid when its row is removed. A plain one would keep its old
    // values, and the check after the drop would prove nothing.
    const QPersistentModelIndex TaskNode = AddChild(Dach, ntTodo, Task);
    Drag(TaskNode);
    PM->vtvProjectsDragDrop(PM->vtvProjects, Node(Keller), true, Qt::NoModifier);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from todo where todo_nr = ?"), {Task}).toString(), Keller);
    EXPECT_FALSE(TaskNode.isValid()) << "the dragged node is gone";
    // The node dragged before is gone, so the task gets a new one below Keller, where its row now
    // belongs.
    Drag(AddChild(Keller, ntTodo, Task));
    // Added after the task node, because that insertion could make an index taken earlier stale.
    const QModelIndex UserNode = AddChild(Keller, ntUser, Other);
    PM->vtvProjectsDragDrop(PM->vtvProjects, UserNode, true, Qt::NoModifier);
    EXPECT_EQ(Value(QStringLiteral("select user_nr from todo where todo_nr = ?"), {Task}).toString(), Other);
    // A drop on a user hands the task over and leaves its project as it was.
    EXPECT_EQ(Value(QStringLiteral("select project_nr from todo where todo_nr = ?"), {Task}).toString(), Keller);
}

TEST_P(PMDragTest, FilesFromTheDesktopBecomeDocumentsOfTheProjectOrClient)
{
    StartWithProjects();
    std::vector<TAddDocumentRequest> Filed;
    // Stands in for the filing itself: the request is copied as it arrives, and true reports it as
    // done. The tests below compare these copies and need no document rows.
    AddDocumentToProjectHook = [&](TAddDocumentRequest& R) {
        Filed.push_back(R);
        return true;
    };
    QStringList Files;
    for (int I = 0; I < 4; ++I) {
        Files << Home.filePath(QStringLiteral("Datei%1.txt").arg(I));
        // The file is closed, and its content written out, when F leaves the scope at the end of
        // each round, before the drop reads the list.
        QFile F(Files.last());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("Inhalt");
    }
    // A desktop link is filed as a link to its target with its arguments.
    const QString Link = Home.filePath(QStringLiteral("Rechner.desktop"));
    {
        QFile F(Link);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The Exec line has to be split for the request: /usr/bin/bc becomes the file name and -l
        // the parameter.
        F.write("[Desktop Entry]\nType=Application\nName=Rechner\nExec=/usr/bin/bc -l\n");
    }
    Files << Link;
    // The drop is aimed at a point inside a row, and rows have usable positions once the window is
    // shown and laid out.
    PM->show();
    PM->resize(1100, 700);
    QCoreApplication::processEvents();
    // Sends a real enter and drop to the viewport, unlike the other tests, which call the
    // handlers. N has to come fresh from the tree, because an earlier drop may have rebuilt it.
    const auto DropOn = [&](const QModelIndex& N) {
        // Lives on the stack, which is enough because sendEvent returns after the event has been
        // handled.
        QMimeData Data;
        QList<QUrl> Urls;
        for (const QString& F : Files)
            Urls << QUrl::fromLocalFile(F);
        Urls << QUrl(QStringLiteral("https://example.org/fremd.txt"));
        Data.setUrls(Urls);
        // A row scrolled out of sight has its rectangle outside the viewport, and the drop would
        // miss it.
        PM->vtvProjects->scrollTo(N);
        const QPoint At = PM->vtvProjects->visualRect(N).center();
        QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // The drop goes where the drag entered, as from the desktop.
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(PM->vtvProjects->viewport(), &Enter);
        QCoreApplication::sendEvent(PM->vtvProjects->viewport(), &Drop);
    };
    DropOn(Node(Dach));
    ASSERT_EQ(Filed.size(), 5u) << "four files and the link; nothing from the web";
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Filed[I].FileName, Files[I]);
        EXPECT_EQ(Filed[I].Project_nr, Dach);
        EXPECT_TRUE(Filed[I].Parameter.isEmpty());
    }
    // The requests come in the order of Files, where the desktop link was added last, at index 4.
    EXPECT_EQ(Filed[4].FileName, QStringLiteral("/usr/bin/bc"));
    EXPECT_EQ(Filed[4].Parameter, QStringLiteral("-l"));
    EXPECT_EQ(Filed[4].DocumentType, TDocumentType::dtLink);
    EXPECT_EQ(FocusedKey(), Dach) << "the tree shows the project again";

    // On a client: documents of the client, offered as links.
    Filed.clear();
    DropOn(Node(ClientB));
    ASSERT_EQ(Filed.size(), 5u);
    // A request names either the project or the client, and for a client the project number stays
    // empty.
    EXPECT_TRUE(Filed[0].Project_nr.isEmpty());
    EXPECT_EQ(Filed[0].Client_nr, ClientB);
    EXPECT_EQ(Filed[0].DocumentType, TDocumentType::dtLink);
    EXPECT_EQ(FocusedKey(), ClientB);

    // Nothing selected: told so, nothing filed.
    Filed.clear();
    PM->vtvProjects->SetFocusedNode(QModelIndex());
    // With neither a target node nor a focused one there is nothing to file under, so the count of
    // filed files is 0.
    EXPECT_EQ(PM->DropFilesOnProjects(Files, QModelIndex()), 0);
    EXPECT_TRUE(Find(QStringLiteral("Projekt/Kunde wählen")));
    EXPECT_TRUE(Filed.empty());

    // Without the document module the tree takes no files.
    SysConfiguration.ModuleActiveDMS = false;
    // Changing the configuration alone doesn't reach the open window; CheckRights applies it to
    // the tree.
    PM->CheckRights();
    DropOn(Node(Dach));
    EXPECT_TRUE(Filed.empty());
    EXPECT_TRUE(PM->vtvProjects->viewport()->acceptDrops()) << "drags of the program still reach the tree";
}

KL_INSTANTIATE_DB_TESTS(PMDragTest);
