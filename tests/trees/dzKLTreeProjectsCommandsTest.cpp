// The projects tree's commands: rights, read-only and the master main
// project, the pop-up menu, the Delete key, the deletes, drag and drop of
// time stamps and projects (also onto the clients tree) through recorded
// project routines, and the printed project list read back with pdftotext.
#include "TreesFixture.h"
#include "support/XvfbChild.h"

#include "trees/dzKLTreeProjects.h"
#include "trees/dzKLTreeTimestamps.h"
#include "trees/dzKLTreesExt.h"
#include "timing/KLTimestampDialogs.h"

#include "controls/KLFuncsFR.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "report/frxExportPDF.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QtTest/QTest>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Sets up client Alpha with the project Bau and its sub-project Dach, and client Beta with the
// project Web, then puts recorders in place of the routines that move, copy and delete projects. A
// test runs a command or a drop on a tree and checks Calls for what the routines were asked to do,
// and the database for what the tree did itself. The hooks are global, so TearDown puts the saved
// ones back.
class ProjectsCommandsTest : public TreesTest {
public:
    // SubUP is the key of the assignment of Other to Dach, a row in userprojects; the others are
    // keys of clients and projects.
    QString Alpha, Beta, Main, Sub, Web, SubUP;
    QStringList Calls;  // the project routines as called
    TProjectMoveFunc SavedMove;
    TProjectCopyFunc SavedCopy;
    TProjectDeleteSubFunc SavedDelete;

    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = AddClient({QStringLiteral("Alpha"), 1});
        Beta = AddClient({QStringLiteral("Beta"), 2});
        // The minutes come back in the printed list: 60 and 30 add up to 1 h 30 min for Alpha, and
        // Web's 15 stand alone for Beta.
        Main = Project("Bau", Alpha, {}, 60);
        Sub = Project("Dach", Alpha, Main, 30);
        Web = Project("Web", Beta, {}, 15);
        SubUP = NewGUIDString();
        // Project has already assigned User to Dach. This second assignment gives the tree a user
        // node that can be selected and deleted by its known key.
        Exec("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) "
             "values (?, ?, ?, 30, 1, 0)",
             {SubUP, Sub, Other});
        SavedMove = ProjectMoveHook;
        SavedCopy = ProjectCopyHook;
        SavedDelete = ProjectDeleteSubProjectsHook;
        // Writes the call down in the order project, target project, client, with names instead of
        // keys, and reports success without moving anything. The database therefore keeps the old
        // state after a move.
        ProjectMoveHook = [this](const QString& P, const QString& To, const QString& C) {
            Calls << QStringLiteral("move %1 %2 %3").arg(Key(P), Key(To), Key(C));
            return true;
        };
        ProjectCopyHook = [this](const QString& P, const QString& To, const QString& C, const QString& N) {
            Calls << QStringLiteral("copy %1 %2 %3 %4").arg(Key(P), Key(To), Key(C), N);
            // Stands for the key of the copy. It has to be a project that exists, so that a tree
            // can select it after reading again.
            return Web;
        };
        ProjectDeleteSubProjectsHook = [this](const QString& P, const QString& U) {
            Calls << QStringLiteral("subs %1 %2").arg(Key(P), U == User ? QStringLiteral("user") : U);
            return true;
        };
    }
    void TearDown() override
    {
        ProjectMoveHook = SavedMove;
        ProjectCopyHook = SavedCopy;
        ProjectDeleteSubProjectsHook = SavedDelete;
        // Set by the printing test alone, but cleared here so that it also goes when an assertion
        // ends that test early.
        ShowPrintDialogHook = nullptr;
        UserRights.Clear();
        TreesTest::TearDown();
    }
    // Inserts a project and assigns User to it with the same minutes. Returns the key of the
    // project.
    QString Project(const char* Name, const QString& Client, const QString& Parent, int Minutes)
    {
        const QString Nr = NewGUIDString();
        Exec("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, "
             "projecttype_nr, client_nr, state, timeaccount, accountmode, minutesneeded, minutesestimated, menuitem) "
             "values (?, ?, ?, ?, ?, ?, '{2B242451-160F-4B8A-820D-FFA0D418A570}', ?, 0, 1, 3, ?, 0, 1)",
             {Nr, Parent.isEmpty() ? Nr : Parent, Parent.isEmpty() ? 0 : 1, QString::fromUtf8(Name), User, User, Client,
              Minutes});
        Exec("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) "
             "values (?, ?, ?, ?, 1, 0)",
             {NewGUIDString(), Nr, User, Minutes});
        return Nr;
    }
    // A key by the name the test gave it.
    QString Key(const QString& K) const
    {
        if (K.isEmpty()) return QStringLiteral("-");
        const std::pair<QString, const char*> Named[] = {{Alpha, "Alpha"}, {Beta, "Beta"}, {Main, "Bau"},
                                                         {Sub, "Dach"}, {Web, "Web"}};
        for (const auto& [V, N] : Named)
            if (V.compare(K, Qt::CaseInsensitive) == 0)
                return QLatin1String(N);
        // An unknown key stays as it is and so shows up in the message of a failed comparison.
        return K;
    }
    // Returns a tree that is already initialised and read. User nodes need klpoShowUsers, so the
    // tests that work with SubUP pass that bit instead of the default.
    std::unique_ptr<TdzKLTreeProjects> Tree(TdzKLTreeProjectsOptionsExt Ext = ProjectsBit(klpoShowFooter))
    {
        auto T = std::make_unique<TdzKLTreeProjects>();
        T->SetDisplayDataWithoutMaster(true);
        T->SetOptionsExt(Ext);
        T->Initialize();
        T->Read(QString());
        return T;
    }
    // Returns an invalid index when the client has no node, which the delete test uses to check
    // that the client is gone.
    QModelIndex ClientNode(TdzKLTreeProjects& T, const QString& Client)
    {
        QModelIndex Found;
        T.ForEachNode([&](const QModelIndex& I) {
            if (T.Rec(I)->Nodetype == ntClient && T.Rec(I)->client_nr == Client)
                Found = I;
        });
        return Found;
    }
    // The time of deletion as text, empty as long as the row is live. Names of tables and fields
    // can't be bound as parameters, so they are put into the statement, while the key is bound.
    QString Cancelled(const char* Table, const char* KeyField, const QString& K)
    {
        return Value(QStringLiteral("select storniert from %1 where %2 = ?").arg(QLatin1String(Table), QLatin1String(KeyField)), {K})
            .toString();
    }
};

TEST_P(ProjectsCommandsTest, CommandsFollowRightsReadOnlyTheMasterMainProjectAndTheRoutines)
{
    auto T = Tree();
    // Makes Bau the master main project. It can still be focused, but Edit and Delete must be off
    // for it, while New stays on.
    T->SetMasterParentProject_Nr(Main);
    T->Read(QString());
    // Expected names just the commands a case is about; the others aren't checked.
    struct TCase {
        const char* Name;
        QString Focus;
        std::function<void()> Set;
        std::map<int, bool> Expected;
    };
    const std::vector<TCase> Cases = {
        {"sub-project", Sub, [] {}, {{pmcprNew, true}, {pmcprEdit, true}, {pmcprDelete, true}, {pmcprPrint, true},
                                      {pmcprStartProject, true}, {pmcprNachtrag, true}}},
        {"the master main project", Main, [] {}, {{pmcprEdit, false}, {pmcprDelete, false}, {pmcprNew, true}}},
        {"read-only", Sub, [&] { T->SetReadOnly(true); },
         {{pmcprNew, false}, {pmcprEdit, false}, {pmcprDelete, false}, {pmcprNachtrag, false}, {pmcprPrint, true}}},
        {"no delete routine", Sub, [&] { ProjectDeleteSubProjectsHook = nullptr; }, {{pmcprDelete, false}, {pmcprEdit, true}}},
        {"no rights", Sub, [&] { CurrentUserIsAdmin = false; },
         {{pmcprNew, false}, {pmcprEdit, false}, {pmcprDelete, false}, {pmcprPrint, false}, {pmcprNachtrag, false}}},
        {"the edit right only", Sub, [&] { CurrentUserIsAdmin = false; UserRights.Add("{529C4168-02E3-416A-A780-1DFD32E205EF}"); },
         {{pmcprEdit, true}, {pmcprNew, false}, {pmcprDelete, false}}},
    };
    // One case sets the global hook to nullptr, so the recorder is kept here and put back before
    // each case and after the loop.
    const auto Hook = ProjectDeleteSubProjectsHook;
    for (const TCase& C : Cases) {
        // Each case starts from a writable tree, an administrator, no single rights and the
        // recorder in place. Set comes last, so a case changes just what it names, and the focus
        // is already where it belongs.
        T->SetReadOnly(false);
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        ProjectDeleteSubProjectsHook = Hook;
        T->SetSelectedProject_Nr(C.Focus);
        C.Set();
        for (const auto& [Cmd, Want] : C.Expected)
            EXPECT_EQ(T->CheckEnabled(Cmd, QString()), Want) << C.Name << " command " << Cmd;
    }
    CurrentUserIsAdmin = true;
    UserRights.Clear();
    ProjectDeleteSubProjectsHook = Hook;

    // The Delete key follows the commands: nothing on a read-only tree or on
    // the master main project; on the sub-project the question, then the delete.
    auto Press = [&] {
        // The tree answers to the release of the key, so no press has to be sent.
        QKeyEvent E(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(T.get(), &E);
    };
    T->SetSelectedProject_Nr(Main);
    Press();
    T->SetReadOnly(true);
    T->SetSelectedProject_Nr(Sub);
    Press();
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(Cancelled("projects", "project_nr", Sub).isEmpty());
    T->SetReadOnly(false);
    Answer = mrYes;
    Press();
    // Three presses have been sent by now, and only the third one, on the writable tree with Dach
    // focused, has asked.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie das Projekt \"Dach\" wirklich löschen?"));
    EXPECT_FALSE(Cancelled("projects", "project_nr", Sub).isEmpty());
    // The routine for the sub-projects is called even though Dach has none below it, and it gets
    // the key of the current user.
    EXPECT_EQ(Calls, QStringList{"subs Dach user"});
    EXPECT_EQ(T->FindByNr(Sub), nullptr);
    ASSERT_FALSE(Notices.empty());
    // The last notice tells the rest of the program which project has gone.
    EXPECT_EQ(Notices.back().Type, klitProject);
    EXPECT_EQ(Notices.back().State, klicsDelete);
    EXPECT_EQ(Notices.back().Key, Sub);
}

TEST_P(ProjectsCommandsTest, PopupMenuByNode)
{
    // Takes the two settings when it is created and writes them back in its destructor, on
    // whatever way the test is left.
    struct Restore {
        bool Items = SysConfiguration.ModuleActiveProjectItems, Invoice = SysConfiguration.ModuleActiveInvoice;
        ~Restore() { SysConfiguration.ModuleActiveProjectItems = Items; SysConfiguration.ModuleActiveInvoice = Invoice; }
    } Saved;
    SysConfiguration.ModuleActiveProjectItems = false;
    SysConfiguration.ModuleActiveInvoice = false;
    auto T = Tree(ProjectsBit(klpoShowUsers));
    QMenu Host;
    T->SetPopupMenu(&Host);
    // Tree has already initialised and read once, but without a menu. The second Initialize fills
    // Host with the commands.
    T->Initialize();
    T->Read(QString());
    auto Visible = [&] {
        // The menu isn't opened on the screen. Emitting the signal by hand makes the tree adapt
        // the entries to the focused node, as it does just before the menu appears.
        emit Host.aboutToShow();
        QStringList L;
        for (QAction* A : Host.actions())
            if (A->isVisible() && !A->isSeparator())
                L << A->text() + (A->isEnabled() ? "" : " (aus)");
        return L;
    };
    T->SetSelectedProject_Nr(QString());
    EXPECT_EQ(Visible(), QStringList{"Neues Projekt"});
    T->SetSelectedProject_Nr(Sub);
    EXPECT_EQ(Visible(), QStringList({"&Bearbeiten", "Neues Projekt", "Projekt löschen", "Nachtrag", "Alles zuklappen",
                                      "Alles aufklappen", "Liste &drucken"}));
    // On a user node the delete entry concerns the assignment: "Mitarbeiter aus Projekt entfernen"
    // takes the place of "Projekt löschen".
    T->SetSelectedUserProject_Nr(SubUP);
    EXPECT_EQ(Visible(), QStringList({"&Bearbeiten", "Neues Projekt", "Mitarbeiter aus Projekt entfernen", "Nachtrag",
                                      "Alles zuklappen", "Alles aufklappen", "Liste &drucken"}));
    T->SetSelectedProject_Nr(QString());
    T->SetFocusedNode(ClientNode(*T, Alpha));
    EXPECT_EQ(T->SelectedClient_Nr(), Alpha);
    EXPECT_TRUE(Visible().contains(QStringLiteral("Kunde löschen")));
}

TEST_P(ProjectsCommandsTest, DeletesOfProjectsAssignmentsAndClients)
{
    // Another user's running stamp on a sub-project keeps the main project.
    Exec("insert into times (times_nr, user_nr, project_nr, fromtime, itemdate, state, manualentry) values (?, ?, ?, "
             + SQLDateTime(Clock) + ", " + SQLDateTime(Clock) + ", 0, 0)",
         {NewGUIDString(), Other, Sub});
    auto T = Tree(ProjectsBit(klpoShowUsers));
    Answer = mrOk;
    EXPECT_FALSE(T->DeleteByNr(Main, false));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("Otto Other"))) << Dialogs[0].Content.toStdString();
    EXPECT_TRUE(Cancelled("projects", "project_nr", Main).isEmpty());
    // The refusal comes before anything is changed: the routine for the sub-projects hasn't been
    // called, and the project keeps its node.
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_NE(T->FindByNr(Main), nullptr);
    // Only the stamp of the user himself: the delete goes ahead.
    Exec("update times set user_nr = ?", {User});
    EXPECT_TRUE(T->DeleteByNr(Web, false));
    EXPECT_FALSE(Cancelled("projects", "project_nr", Web).isEmpty());

    // A user node's delete removes the assignment, not the user.
    Dialogs.clear();
    Answer = mrYes;
    T->SetSelectedUserProject_Nr(SubUP);
    T->ExecutePopupmenuCommand(pmcprDeleteUser, QString());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie den Mitarbeiter \"Otto Other\" wirklich aus dem Projekt entfernen?"));
    EXPECT_FALSE(Cancelled("userprojects", "userproject_nr", SubUP).isEmpty());
    EXPECT_TRUE(Cancelled("users", "user_nr", Other).isEmpty());
    // The node of the assignment is gone from the tree, while the row of the user in users stays
    // live.
    EXPECT_EQ(T->FindByUserProjectNr(SubUP), nullptr);

    // A client: asked, then the client and its projects go.
    Dialogs.clear();
    Answer = mrNo;
    T->SetFocusedNode(ClientNode(*T, Beta));
    T->ExecutePopupmenuCommand(pmcprDeleteClient, QString());
    EXPECT_TRUE(Cancelled("clients", "client_nr", Beta).isEmpty());
    Answer = mrYes;
    // The focus is still on Beta after the refused question, so the same command meets the same
    // client again.
    T->ExecutePopupmenuCommand(pmcprDeleteClient, QString());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Wollen Sie den Kunden \"Beta\" wirklich löschen?"));
    EXPECT_FALSE(Cancelled("clients", "client_nr", Beta).isEmpty());
    EXPECT_FALSE(ClientNode(*T, Beta).isValid());
}

TEST_P(ProjectsCommandsTest, DropsOfTimeStampsAndProjects)
{
    // A time stamp dragged from a time-stamp tree onto a project node.
    const QString Stamp = NewGUIDString();
    // The stamp lies one day before the test's clock. Dates count in days, so adding 1.0 / 24 ends
    // it one hour later, which fits the 60 minutes written with it.
    const TDateTime From = Clock - 1;
    Exec("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, "
         "manualentry) values (?, ?, ?, " + SQLDateTime(From) + ", " + SQLDateTime(From + 1.0 / 24) + ", 60, "
             + SQLDateTime(DateOf(From)) + ", 0, 0)",
         {Stamp, User, Web});
    TdzKLTreeTimestamps Stamps;
    Stamps.SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(Stamps.Read(QString()));
    // The drop takes the stamp selected in its source tree, so this choice decides what is moved.
    Stamps.SetSelectedTimes_Nr(Stamp);
    auto T = Tree();
    const QModelIndex DachNode = T->NodeOf(T->FindByNr(Sub));
    EXPECT_TRUE(T->CanDrop(&Stamps, DachNode, true));
    EXPECT_FALSE(T->CanDrop(&Stamps, DachNode, false)) << "above or below a node";
    // A stamp belongs to a project, so a client node is no target for it.
    EXPECT_FALSE(T->CanDrop(&Stamps, ClientNode(*T, Alpha), true));
    T->DoDrop(&Stamps, DachNode, Qt::NoModifier);
    // The stamp was entered on Web, so finding Dach here shows that the drop has written the
    // change to the database.
    EXPECT_EQ(Value("select project_nr from times where times_nr = ?", {Stamp}).toString(), Sub);

    // A project from another projects tree: its own focused project moves
    // or copies, not the one focused here.
    auto Source = Tree();
    // The two trees have different projects focused. If the drop used the tree it lands on, the
    // calls would name Web instead of Dach.
    Source->SetSelectedProject_Nr(Sub);
    T->SetSelectedProject_Nr(Web);
    // Target is a function because a drop can make the tree read again; the node is looked up when
    // its case runs, not when the table is built.
    struct TCase {
        const char* Name;
        std::function<QModelIndex()> Target;
        Qt::KeyboardModifiers Keys;
        int Answer;
        QString Call;
    };
    // A drop on a client gives no target project, shown as "-"; a drop on a project gives that
    // project and its client. 100, 101 and 102 are the answers for move, copy and cancel. The
    // copies end with a blank because the new name, the last part, is empty.
    const std::vector<TCase> Cases = {
        {"Shift onto a client", [&] { return ClientNode(*T, Beta); }, Qt::ShiftModifier, 0, "move Dach - Beta"},
        {"Ctrl onto a project", [&] { return T->NodeOf(T->FindByNr(Web)); }, Qt::ControlModifier, 0, "copy Dach Web Beta "},
        {"asked: move", [&] { return T->NodeOf(T->FindByNr(Web)); }, Qt::NoModifier, 100, "move Dach Web Beta"},
        {"asked: copy", [&] { return T->NodeOf(T->FindByNr(Main)); }, Qt::NoModifier, 101, "copy Dach Bau Alpha "},
        {"asked: cancelled", [&] { return ClientNode(*T, Beta); }, Qt::NoModifier, 102, ""},
    };
    for (const TCase& C : Cases) {
        Calls.clear();
        Dialogs.clear();
        Answer = C.Answer;
        Source->SetSelectedProject_Nr(Sub);
        const QModelIndex Target = C.Target();
        ASSERT_TRUE(T->CanDrop(Source.get(), Target, true)) << C.Name;
        T->DoDrop(Source.get(), Target, C.Keys);
        EXPECT_EQ(Calls.join(';'), C.Call) << C.Name;
        // Shift and Ctrl already decide between moving and copying, so the question may appear
        // only without a key.
        EXPECT_EQ(Dialogs.size(), C.Keys == Qt::NoModifier ? 1u : 0u) << C.Name;
        if (!Dialogs.empty())
            EXPECT_EQ(Dialogs[0].Buttons, QStringList({"Verschieben", "Kopieren", "Abbrechen"}));
    }
    // Empty space: only for a project directly under its client.
    Source->SetSelectedProject_Nr(Sub);
    EXPECT_FALSE(T->CanDrop(Source.get(), QModelIndex(), false));
    Source->SetSelectedProject_Nr(Main);
    ASSERT_TRUE(T->CanDrop(Source.get(), QModelIndex(), false));
    Calls.clear();
    // Answer is still 102 from the last case, so a question at this point would have cancelled the
    // move. The call has neither a target project nor a client.
    T->DoDrop(Source.get(), QModelIndex(), Qt::NoModifier);
    EXPECT_EQ(Calls, QStringList{"move Bau - -"});
    // Nothing is offered without the routines.
    ProjectMoveHook = nullptr;
    ProjectCopyHook = nullptr;
    EXPECT_FALSE(T->CanDrop(Source.get(), ClientNode(*T, Beta), true));
}

// The clients tree takes a main project dragged from a projects tree.
TEST_P(ProjectsCommandsTest, ClientsTreeTakesAMainProject)
{
    auto Source = Tree();
    TdzKLTreeClients Clients;
    Clients.Read(QString());
    const QModelIndex BetaNode = Clients.FindNode(Beta);
    Source->SetSelectedProject_Nr(Sub);
    EXPECT_FALSE(Clients.CanDropProject(Source.get(), BetaNode, true)) << "a sub-project";
    Source->SetSelectedProject_Nr(Main);
    EXPECT_FALSE(Clients.CanDropProject(Source.get(), BetaNode, false)) << "above or below";
    ASSERT_TRUE(Clients.CanDropProject(Source.get(), BetaNode, true));
    // Three drops, but two calls: Shift moves, Ctrl copies, and the third asks and is cancelled by
    // the 102.
    Clients.DoDropProject(Source.get(), BetaNode, Qt::ShiftModifier);
    Clients.DoDropProject(Source.get(), BetaNode, Qt::ControlModifier);
    Answer = 102;
    Clients.DoDropProject(Source.get(), BetaNode, Qt::NoModifier);
    // For the move the project itself is handed over as its parent, which is how a main project is
    // stored. The copy gets no parent, but the name of the project.
    EXPECT_EQ(Calls, QStringList({"move Bau Bau Beta", "copy Bau - Beta Bau"}));
    EXPECT_EQ(Source->SelectedProject_Nr(), Web) << "the projects tree read again at the copy";
    ProjectMoveHook = nullptr;
    ProjectCopyHook = nullptr;
    EXPECT_FALSE(Clients.CanDropProject(Source.get(), BetaNode, true));
}

TEST_P(ProjectsCommandsTest, PrintedListWithSubtotals)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    // Confirms the report options and cancels any other dialog, so the test can't hang on a window
    // nobody closes.
    ModalFormResponder = [](QDialog& F) {
        return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
    };
    QTemporaryDir Dir;
    QString Text, FileName;
    // Takes the place of the print dialog: it keeps the proposed file name, writes the report to a
    // PDF and reads its text back into Text, which the next print overwrites.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString& Name, const QString&, bool) {
        FileName = Name;
        return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("projects.pdf")), PdfToText, Text);
    };
    TdzKLTreeProjectsExt T;
    T.SetDisplayDataWithoutMaster(true);
    // The column for the minutes is what brings the subtotals. Without it, further down, "Summe:"
    // must not appear.
    T.SetColumnsAvailable(ProjectsBit(klpcProjectname) | ProjectsBit(klpcProjectnumber) | ProjectsBit(klpcState)
                          | ProjectsBit(klpcMinutesNeeded));
    ASSERT_TRUE(T.Read(QString()));
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    for (const char* S : {"Projektliste", "Projektname", "Status", "Zeit benötigt", "Alpha", "Beta", "Bau", "Dach", "Web",
                          "Summe: 1 h 30 min", "Summe: 15 min", "30 min", "Aktiv"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(S))) << S << "\n" << Text.toStdString();
    // The subtotal closes the group of its client: Dach is still above Alpha's sum, and Web, which
    // belongs to Beta, comes after it.
    EXPECT_LT(Text.indexOf(QStringLiteral("Dach")), Text.indexOf(QStringLiteral("Summe: 1 h 30 min")));
    EXPECT_LT(Text.indexOf(QStringLiteral("Summe: 1 h 30 min")), Text.indexOf(QStringLiteral("Web")));

    // Only the name column: no subtotals; a master client names the file.
    T.SetColumnsAvailable(ProjectsBit(klpcProjectname));
    // The master client takes effect with the following Read, after which Beta's project Web is no
    // longer in the list.
    T.SetMasterClient_Nr(Alpha);
    T.Read(QString());
    ASSERT_TRUE(T.Print(QString(), true));
    EXPECT_TRUE(Text.contains(QStringLiteral("Dach")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Web")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Summe:"))) << Text.toStdString();
    EXPECT_TRUE(FileName.contains(QStringLiteral("Alpha")) && FileName.endsWith('_')) << FileName.toStdString();
}

// The Ext tree opens the project dialogs, the late entry and the invoice;
// the master main project is not offered for editing.
TEST_P(ProjectsCommandsTest, ExtOpensTheDialogs)
{
    // Collects one line for each dialog that would have opened. The hooks answer at once, so no
    // window appears.
    QStringList Seen;
    ShowNewProjectHook = [&](QWidget*, const QString& Client, const QString& Parent, bool, QString& Nr) {
        Seen << QStringLiteral("new %1 %2").arg(Key(Client), Key(Parent));
        // The key handed back here must come out of ExecuteActionNew in K.
        Nr = Web;
        return true;
    };
    ShowProjectInfoHook = [&](QWidget*, const QString& Nr, bool, int Page) {
        Seen << QStringLiteral("edit %1 %2").arg(Key(Nr)).arg(Page);
        return true;
    };
    ShowNachtragHook = [&](const TNachtragRequest& R) {
        Seen << QStringLiteral("late %1 %2 %3 %4")
                    .arg(Key(R.Client_nr), Key(R.Project_nr), DateToStr(R.Date), R.User_nr == User ? "user" : R.User_nr);
        return false;
    };
    ShowInvoiceEditHook = [&](QWidget*, QString& Invoice, const QString& Client, const QString& Nr, bool, bool) {
        Seen << QStringLiteral("invoice %1 %2 %3").arg(Invoice.isEmpty() ? "-" : Invoice, Key(Client), Key(Nr));
        return true;
    };
    CurrentUserNr = User;
    TdzKLTreeProjectsExt T;
    T.SetDisplayDataWithoutMaster(true);
    T.SetMasterParentProject_Nr(Main);
    T.Read(QString());
    T.SetSelectedProject_Nr(Sub);
    QString K;
    EXPECT_TRUE(T.ExecuteActionNew(K));
    EXPECT_EQ(K, Web);
    // The new project may have taken the focus, so Dach is selected again before the next
    // commands, which work on the focused project.
    T.SetSelectedProject_Nr(Sub);
    EXPECT_TRUE(T.ExecuteActionEdit(QString()));
    T.ExecutePopupmenuCommand(pmcprNachtrag, QString());
    T.ExecutePopupmenuCommand(pmcprInvoiceProject, QString());
    T.SetSelectedProject_Nr(Main);
    EXPECT_FALSE(T.ExecuteActionEdit(QString())) << "the master main project";
    // The new project goes under Bau and not under the focused Dach. The refused edit of Bau has
    // left no line, so there are four. The late entry is offered for today and for the current
    // user.
    EXPECT_EQ(Seen, QStringList({"new - Bau", "edit Dach -1", "late - Dach " + DateToStr(Date()) + " user",
                                 "invoice - Alpha Dach"}));
    // A window's own handler replaces the dialog.
    Seen.clear();
    bool Handled = false;
    // The handler gets the key of the focused project; with Reread off it asks for no new read.
    // Seen staying empty shows that the normal dialog was left out.
    T.OnActionEditClicked = [&](QObject*, QString& Nr, bool& Reread) { Handled = Nr == Sub; Reread = false; };
    T.SetSelectedProject_Nr(Sub);
    T.ExecuteActionEdit(QString());
    EXPECT_TRUE(Handled);
    EXPECT_TRUE(Seen.isEmpty());
    // Start and stop go to the recording side.
    Notices.clear();
    T.ExecutePopupmenuCommand(pmcprStartProject, QString());
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Type, klitStartProject);
    EXPECT_EQ(Notices[0].Key, Sub);
    ShowNewProjectHook = nullptr;
    ShowProjectInfoHook = nullptr;
    ShowNachtragHook = nullptr;
    ShowInvoiceEditHook = nullptr;
}

// Run only as the child of ProjectsUnderX: a main project dragged with the
// mouse (xdotool) from a projects tree onto a client of the clients tree,
// in real windows; the move routine gets the project and the client.
TEST_P(ProjectsCommandsTest, RealDragChild)
{
    // This test is part of the normal run as well, and there it skips itself: it needs a display
    // of its own and the variable that the parent test sets.
    if (!IsXvfbChild("KL_PROJECTS_DRAG_CHILD"))
        GTEST_SKIP() << "runs as the child of ProjectsUnderX.RealDrag";
    const QString Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Projekte und Kunden"));
    auto* Layout = new QHBoxLayout(&Window);
    auto* Projects = new TdzKLTreeProjectsExt(&Window);
    Projects->SetDisplayDataWithoutMaster(true);
    Projects->SetColumnsAvailable(ProjectsBit(klpcProjectname) | ProjectsBit(klpcState) | ProjectsBit(klpcMinutesNeeded));
    auto* Clients = new TdzKLTreeClientsExt(&Window);
    Layout->addWidget(Projects);
    Layout->addWidget(Clients);
    Window.resize(1000, 400);
    Window.move(0, 0);
    Window.show();
    // The mouse is moved on the real screen, so the window has to be visible before positions are
    // measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    Projects->Initialize();
    Projects->Read(QString());
    Projects->expandAll();
    Clients->Initialize();
    Clients->Read(QString());
    // Lets the event loop finish the layout after reading and expanding; otherwise the rectangles
    // below could be out of date.
    QTest::qWait(300);
    const QRect From = Projects->visualRect(Projects->NodeOf(Projects->FindByNr(Main)));
    const QRect To = Clients->visualRect(Clients->FindNode(Beta).siblingAtColumn(1));
    ASSERT_TRUE(From.isValid() && To.isValid());
    // visualRect counts from the corner of the viewport, while the mouse tool needs positions on
    // the screen.
    const QPoint A = Projects->viewport()->mapToGlobal(From.center());
    const QPoint B = Clients->viewport()->mapToGlobal(To.center());
    // Set before the drag starts, because the question comes up in the middle of the drop.
    Answer = 100;  // "Verschieben"
    QProcess Mouse;
    // Only started, not waited for: the windows live in this process, and its event loop must run
    // while the mouse moves.
    Mouse.start(Xdotool, XdotoolDragArgs(A, B));
    // Runs the event loop until the recorder has been called, or gives up after 15 seconds.
    // Waiting for the mouse tool first would block the drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Calls.isEmpty(); }, 15000)) << "no drop arrived";
    Mouse.waitForFinished(5000);
    EXPECT_EQ(Calls, QStringList{"move Bau Bau Beta"});
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Projekt verschieben/kopieren"));
    // The routine moved nothing here; the picture shows the two trees.
    Exec("update projects set client_nr = ? where project_nr = ? or parent_project_nr = ?", {Beta, Main, Main});
    Projects->Read(Main);
    Projects->expandAll();
    QTest::qWait(200);
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    EXPECT_TRUE(Window.grab().save(Dir + QStringLiteral("/ProjectDraggedOntoClient.png")));
}

// Creates the tests for the databases. The parent test below starts one of them by the full name
// that results from this.
KL_INSTANTIATE_DB_TESTS(ProjectsCommandsTest);

} // namespace

namespace {

// An ordinary test without a database. It starts this program again on a virtual display,
// restricted to the drag test, and takes over the result.
TEST(ProjectsUnderX, RealDrag)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // An empty text means that what the child needs is there; otherwise it is the reason for
    // skipping.
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name has to match the instantiation, the fixture, the test and the database exactly, and
    // the variable has to be the one the child asks for. Whoever renames one of them must change
    // it here too.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/ProjectsCommandsTest.RealDragChild/SQLite"), "KL_PROJECTS_DRAG_CHILD"));
}

} // namespace
