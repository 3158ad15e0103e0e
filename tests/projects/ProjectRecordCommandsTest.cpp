// The project manager's record commands that need a hook (documents, tasks,
// templates) and its side panes: command states with and without their
// hooks, what each command writes, the panes' filters and quick entries.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormTimepanel.h"
#include "timing/KLEngineHooks.h"
#include "trees/FormToDoList.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Fixture for the record commands. A test writes its rows by SQL, calls Refresh so that the
// project tree reads them, focuses a node and triggers an action. The outcome is then read from
// the database, from the tree or from a hook that the test has set.
class ProjectRecordCommandsTest : public StartupTest {
public:
    // Null until StartAdmin has run, which is why each test calls that first.
    TfrmProjectmanager* PM = nullptr;
    // Returns void because the ASSERT macros leave the function with a plain return. The user is
    // made before Start, and CheckRights comes last, since it needs the project manager that Start
    // has brought up.
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
    }
    void Refresh() { PM->RefreshProjects(QString(), true, false, QString()); }
    // DisplayStatus follows the focus change so that the command states belong to the new node
    // before a test reads or triggers them.
    QModelIndex Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        EXPECT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
        return N;
    }
    // A node of Kind under the project's node, focused.
    QModelIndex FocusChild(const QString& Project, TProjectNodeType Kind, const QString& Key, int Integer1 = 0)
    {
        const QModelIndex P = PM->FindProjectNode(QModelIndex(), Project);
        // The node is put into the tree by hand and no row is written for it. A test that needs
        // the record behind it passes the key of an existing row, as from Task, while a test of
        // command states can pass a fresh key. The text "Knoten" is fixed so that a later change
        // of the node's text can be recognised.
        TProjectRecOld R;
        R.Nodetype = Kind;
        R.guid_nr = Key;
        R.Project_Nr = Project;
        R.Project = GlobalProjectList->FindByNr(Project);
        R.Integer1 = Integer1;
        R.nodetext = QStringLiteral("Knoten");
        const QModelIndex N = PM->vtvProjects->AddRec(P, R);
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
        return N;
    }
    // The parent is set by an update after the project exists, so the tree shows the nesting only
    // after the next Refresh. Order matters beyond the tree: the template test finds it again as
    // templateorder.
    QString SubOf(const QString& Main, const QString& Name, int Order)
    {
        const QString S = MakeProject(Name);
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ? where project_nr = ?"), {Main, Order, S});
        return S;
    }
    // Writes only the database row, open (state 0) and with the current user as both assignee and
    // creator. The returned key is what FocusChild needs to put a node for the task into the tree.
    QString Task(const QString& Project, const QString& Text)
    {
        const QString T = NewGUIDString();
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, ?, 3, 0)"),
             {T, Project, User, User, NumberedGUID(1), Text});
        return T;
    }
    // A hidden command counts as enabled when it would run.
    bool Enabled(const char* Name) const
    {
        // The enabled flag is read only while the action is visible. For a hidden one
        // PM->Available decides, so a command that is hidden and also may not run still counts as
        // disabled.
        QAction* A = PM->Action(QString::fromLatin1(Name));
        return A->isVisible() ? A->isEnabled() : PM->Available(A);
    }
    void TearDown() override
    {
        // The hooks are globals and outlast the test, and several tests set lambdas that capture
        // their local variables by reference. They are emptied before the base class tears down,
        // so nothing called there can reach variables that are already gone.
        PrintTodoHook = nullptr;
        ShowConfigHook = nullptr;
        ShowTodoEditHook = nullptr;
        ShowTodoEditForProjectHook = nullptr;
        AddDocumentToProjectHook = nullptr;
        RemoveDocumentFromProjectHook = nullptr;
        ShowDocumentEditByLinkHook = nullptr;
        SaveDocumentToFileHook = nullptr;
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(ProjectRecordCommandsTest, EachCommandIsEnabledWithItsHookAndDisabledWithout)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = SubOf(M, QStringLiteral("Unter"), 1);
    const QString T = Task(S, QStringLiteral("Aufgabe"));
    Refresh();
    // One row per command: Hook sets or empties the hook the command depends on, Place focuses a
    // node on which the command makes sense.
    struct Case {
        const char* Action;
        std::function<void(bool Set)> Hook;
        std::function<void()> Place;
    };
    // The placing is kept in lambdas because it has to happen inside the loop, after the hook is
    // set, and not while the table is being built.
    const auto OnMain = [&] { Focus(M); };
    const auto OnSub = [&] { Focus(S); };
    const auto OnTask = [&] { FocusChild(S, ntTodo, T); };
    // The document key is made up on each call. That is enough here, since only the command's
    // state is read and no document is opened.
    const auto OnDocument = [&] { FocusChild(S, ntDocument, NewGUIDString()); };
    // The empty value is spelled decltype(Hook)() so that both branches of the conditional have
    // the hook's type. The results of the set hooks play no part, because this test triggers none
    // of the actions.
    const Case Cases[] = {
        {"acDocumentNew", [](bool On) { AddDocumentToProjectHook = On ? [](TAddDocumentRequest&) { return false; } : decltype(AddDocumentToProjectHook)(); }, OnSub},
        {"acAktionAufgabeNeu", [](bool On) { ShowTodoEditHook = On ? [](QWidget*, QString&, const QString&, const QString&, const QString&, const QString&, TKLPriority) { return false; } : decltype(ShowTodoEditHook)(); }, OnSub},
        {"miZuVorlagenhinzufuegen", [](bool On) { ShowConfigHook = On ? [](QWidget*, TConfigCommand, const QString&) { return false; } : decltype(ShowConfigHook)(); }, OnMain},
        {"miDocumentEdit", [](bool On) { ShowDocumentEditByLinkHook = On ? [](const QString&) { return false; } : decltype(ShowDocumentEditByLinkHook)(); }, OnDocument},
        {"miDocumentSpeichernunter", [](bool On) { SaveDocumentToFileHook = On ? [](const QString&, const QString&) { return false; } : decltype(SaveDocumentToFileHook)(); }, OnDocument},
        {"miDocumentEntfernen", [](bool On) { RemoveDocumentFromProjectHook = On ? [](const QString&, bool) { return false; } : decltype(RemoveDocumentFromProjectHook)(); }, OnDocument},
        {"miTodoDrucken", [](bool On) { PrintTodoHook = On ? [](QWidget*, const QString&) { return false; } : decltype(PrintTodoHook)(); }, OnTask},
        {"miTodoOeffnen", [](bool On) { ShowTodoEditForProjectHook = On ? [](QWidget*, QString&, const QString&, int) { return false; } : decltype(ShowTodoEditForProjectHook)(); }, OnTask},
    };
    for (const Case& C : Cases) {
        // The hook is set before Place, because Place ends in DisplayStatus and that must already
        // see it.
        C.Hook(true);
        C.Place();
        EXPECT_TRUE(Enabled(C.Action)) << C.Action;
        C.Hook(false);
        // The focus stays where it was and only the hook has gone, so a change of state can come
        // from nothing else. The states have to be worked out again by hand, as emptying a hook
        // does not touch them.
        PM->DisplayStatus();
        EXPECT_FALSE(Enabled(C.Action)) << C.Action;
    }
    // The template command wants a main project with sub-projects.
    ShowConfigHook = [](QWidget*, TConfigCommand, const QString&) { return false; };
    // The hook is set again at this point, so the refusal below is due to the focused sub-project
    // alone.
    Focus(S);
    EXPECT_FALSE(Enabled("miZuVorlagenhinzufuegen"));
    // Being hidden, the action was judged through PM->Available in the check above.
    EXPECT_FALSE(PM->miZuVorlagenhinzufuegen->isVisible());
}

// The command asks for a name, writes one group with a template for each live sub-project, and
// then calls ShowConfigHook with ccShowTemplates and the key of the new group. The test takes that
// key from the hook to find the rows written.
TEST_P(ProjectRecordCommandsTest, AMainProjectBecomesATemplateGroupOfItsLiveSubprojectsAndTheSettingsOpenOnTheTemplates)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haus"));
    // The apostrophe, like those in the group name typed below, must reach the tables unchanged,
    // which fails if a name is pasted into the SQL text without quoting.
    const QString S1 = SubOf(M, QStringLiteral("O'Brien"), 1);
    const QString S2 = SubOf(M, QStringLiteral("Dach"), 2);
    const QString Gone = SubOf(M, QStringLiteral("Weg"), 3);
    // Only the first sub-project gets values of its own, and its project type is removed. The
    // second keeps what MakeProject gave it, so the rows compared below show both copied values
    // and untouched ones.
    Exec(QStringLiteral("update projects set comment = 'Erst planen', priceperbillingunit = 85.5, billingunit = 15, projecttype_nr = NULL where project_nr = ?"), {S1});
    // A date in storniert marks the project as cancelled. It must then be missing from the
    // templates, although it is still a child of the main project.
    Exec(QStringLiteral("update projects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Gone});
    Refresh();
    QList<std::pair<TConfigCommand, QString>> Opened;
    // Each call is appended, so the size of the list tells later on whether the settings opened
    // again.
    ShowConfigHook = [&](QWidget*, TConfigCommand C, const QString& D) {
        Opened << std::pair{C, D};
        return false;
    };
    QString Proposed;
    // Stands in for the user at the name question. The proposed name is read before it is
    // overwritten, and a dialog other than the expected one is rejected, so it cannot slip through
    // as an accepted name.
    FormAnswer = [&](QDialog& F) {
        if (F.objectName() != QStringLiteral("frmInputQuery"))
            return int(QDialog::Rejected);
        auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
        Proposed = E->text();
        E->setText(QStringLiteral("Vorlage 'Haus'"));
        return int(QDialog::Accepted);
    };
    Focus(M);
    PM->miZuVorlagenhinzufuegen->trigger();
    // The proposal is built from the name of the main project, here "Haus".
    EXPECT_EQ(Proposed, QStringLiteral("Vorlage von Haus"));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].first, ccShowTemplates);
    // The key is created inside the command, and the hook's second argument is how the test learns
    // it.
    const QString G = Opened[0].second;
    EXPECT_EQ(Value(QStringLiteral("select templategroupname from templategroups where templategroup_nr = ?"), {G}).toString(), QStringLiteral("Vorlage 'Haus'"));
    auto D = OpenSQL(QStringLiteral("select templatename, templateorder, abrechnungseinheit, preisproeinheit, projecttype_Nr, description, ersteller_nr from templates where templategroup_nr = ? order by templateorder"),
                     false, Conn.get(), {G});
    ASSERT_TRUE(D);
    QStringList Rows;
    // Each template becomes one line of text. The creator's key is replaced by "ich" when it is
    // the current user, so the expected text does not depend on that key.
    for (; !D->Eof(); D->Next())
        Rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(D->Fields(0)->AsString()).arg(D->Fields(1)->AsInteger()).arg(D->Fields(2)->AsInteger())
                    .arg(D->Fields(3)->AsFloat()).arg(D->Fields(4)->AsString(), D->Fields(5)->AsString(), D->Fields(6)->AsString() == User ? QStringLiteral("ich") : QStringLiteral("?"));
    // For O'Brien: order 1, unit 15, price 85.5 and the comment as description, with a type filled
    // in although the project had none. Dach shows order 2, unit 60, price 0, its own type and an
    // empty description. Weg has no line.
    EXPECT_EQ(Rows, (QStringList{QStringLiteral("O'Brien|1|15|85.5|{2326E200-89A4-4046-BDBB-B2043CA04E45}|Erst planen|ich"),
                                 QStringLiteral("Dach|2|60|0|{2B242451-160F-4B8A-820D-FFA0D418A570}||ich")}));

    // Without live sub-projects nothing is written, and the settings still open.
    const QString Lone = MakeProject(QStringLiteral("Allein"));
    Refresh();
    Focus(Lone);
    // Counted just before the call, as the group written above is already in the table.
    const int Groups = Int(QStringLiteral("select count(*) from templategroups"));
    // The handler is called directly, because trigger() does nothing on a disabled action and this
    // project has no sub-projects to enable it.
    PM->miZuVorlagenhinzufuegenClick();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from templategroups")), Groups);
    ASSERT_EQ(Opened.size(), 2);
    // With no group written there is no key to pass on, so the second argument is empty.
    EXPECT_EQ(Opened[1], (std::pair{ccShowTemplates, QString()}));
    // Cancelled at the name: nothing at all.
    FormAnswer = [](QDialog&) { return int(QDialog::Rejected); };
    // Haus still has its live sub-projects, so the rejected name question is the only thing that
    // stops the command here.
    Focus(M);
    PM->miZuVorlagenhinzufuegen->trigger();
    EXPECT_EQ(Opened.size(), 2);
}

// A project's comment has no size: its template takes at most what the
// description holds, never half of a character outside the BMP, and the
// project keeps its comment.
TEST_P(ProjectRecordCommandsTest, ATemplateTakesAtMostWhatItsDescriptionHolds)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haus"));
    const QString S = SubOf(M, QStringLiteral("Keller"), 1);
    // The house takes two UTF-16 units in a QString, the 255th and 256th here. A plain cut at 255
    // units would keep its first half, so the expected text ends after the 254 letters.
    const QString Comment = QString(254, u'k') + QStringLiteral("\U0001F3E0 und noch viel mehr");
    Exec(QStringLiteral("update projects set comment = ? where project_nr = ?"), {Comment, S});
    Refresh();
    QString Group;
    ShowConfigHook = [&Group](QWidget*, TConfigCommand, const QString& G) {
        Group = G;
        return false;
    };
    // Accepts the name as proposed; only the description matters in this test.
    FormAnswer = [](QDialog& F) { return int(F.objectName() == QStringLiteral("frmInputQuery") ? QDialog::Accepted : QDialog::Rejected); };
    Focus(M);
    PM->miZuVorlagenhinzufuegen->trigger();
    // An empty group means that the hook was not reached or got no key, and the query below would
    // then have nothing to look for.
    ASSERT_FALSE(Group.isEmpty()) << "no template written";
    EXPECT_EQ(Value(QStringLiteral("select description from templates where templategroup_nr = ?"), {Group}).toString(), QString(254, u'k'));
    // The shortening applies to the copy in the template, not to the source.
    EXPECT_EQ(Value(QStringLiteral("select comment from projects where project_nr = ?"), {S}).toString(), Comment);
}

TEST_P(ProjectRecordCommandsTest, TheTaskNodeMenuDeletesMarksDoneStartsAndPrintsItsTask)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Projekt"));
    const QString T1 = Task(P, QStringLiteral("Eins"));
    const QString T2 = Task(P, QStringLiteral("Zwei"));
    Refresh();
    // Deleting asks; No keeps the task, Yes cancels it and takes its node.
    QPersistentModelIndex N = FocusChild(P, ntTodo, T1);
    // 7 is the message box's answer No. N is a persistent index, which Qt turns invalid once its
    // row is removed, so it can show later whether the node has gone.
    Answer = [](const TShown&) { return 7; };
    PM->miTodoLoeschen->trigger();
    EXPECT_TRUE(Find(QStringLiteral("Aufgabe löschen")));
    EXPECT_TRUE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {T1}).isNull());
    // Without an answer of the test's own the question no longer stops the deletion, so the same
    // command now goes through.
    Answer = nullptr;
    PM->miTodoLoeschen->trigger();
    EXPECT_FALSE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {T1}).isNull());
    // The second task belongs to the same project and must stay untouched, which shows that the
    // command works on the focused task and not on the project.
    EXPECT_TRUE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {T2}).isNull());
    EXPECT_FALSE(N.isValid());

    // Done on the asked date: grey with the date while done tasks are listed, else gone.
    FormAnswer = [](QDialog& F) { return int(F.objectName() == QStringLiteral("frmInputDateQuery") ? QDialog::Accepted : QDialog::Rejected); };
    // Set before the command runs, since this option decides whether the finished task keeps its
    // node.
    PM->miErledigteAufgabendrucken->setChecked(true);
    N = FocusChild(P, ntTodo, T2);
    PM->miTodoErledigt->trigger();
    EXPECT_FALSE(Value(QStringLiteral("select DoneDate from todo where todo_nr = ?"), {T2}).isNull());
    // An assertion that stops the test, because the record is read through this index next.
    ASSERT_TRUE(N.isValid());
    const TProjectRecOld* R = PM->vtvProjects->Rec(N);
    EXPECT_EQ(R->nodecolor, TColor(0x808080));
    EXPECT_EQ(R->nodeimageindex, 195);
    // The date is put in front of the old text, "Knoten" from FocusChild. Only the end is
    // compared, so the test does not depend on the date.
    EXPECT_TRUE(R->nodetext.endsWith(QStringLiteral(": Knoten")));
    // A done task cannot be started or marked again.
    PM->DisplayStatus();
    // The focus is still on the node of the finished task, so these states are the ones for a done
    // task.
    EXPECT_FALSE(PM->miTodoStarten->isEnabled());
    EXPECT_FALSE(PM->miTodoErledigt->isEnabled());

    // A new task is needed, as the second one is done and its command disabled.
    const QString T3 = Task(P, QStringLiteral("Drei"));
    PM->miErledigteAufgabendrucken->setChecked(false);
    N = FocusChild(P, ntTodo, T3);
    PM->miTodoErledigt->trigger();
    EXPECT_FALSE(N.isValid());

    // Started, the task runs and can be neither started nor deleted.
    const QString T4 = Task(P, QStringLiteral("Vier"));
    FocusChild(P, ntTodo, T4);
    // Triggering a disabled action does nothing, and the checks below would then fail without
    // showing the cause.
    ASSERT_TRUE(PM->miTodoStarten->isEnabled());
    PM->miTodoStarten->trigger();
    // Starting a task sets two things in the project list: the key of the running task and its
    // project as the active one.
    EXPECT_EQ(GlobalProjectList->ActiveTodo_Nr(), T4);
    EXPECT_EQ(GlobalProjectList->ActiveProject(), GlobalProjectList->FindByNr(P));
    PM->DisplayStatus();
    EXPECT_FALSE(PM->miTodoStarten->isEnabled());
    EXPECT_FALSE(PM->miTodoLoeschen->isEnabled());
    // Printing hands the key to the task printer.
    QString Printed;
    PrintTodoHook = [&](QWidget*, const QString& Nr) {
        Printed = Nr;
        return true;
    };
    // The states were last worked out without a print hook, which leaves the command disabled.
    // They must be renewed, or the trigger would have no effect.
    PM->DisplayStatus();
    PM->miTodoDrucken->trigger();
    EXPECT_EQ(Printed, T4);
    // Leaves no project running when the fixture is torn down.
    GlobalProjectList->SetActiveProject(nullptr);
}

TEST_P(ProjectRecordCommandsTest, TheDocumentNodeMenuShowsItsItemsByRightAndKindAndRemovesTheLink)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Akten"));
    const QString Doc = NewGUIDString(), Link = NewGUIDString();
    // The link between project and document has a key of its own, different from the document's.
    // The node will carry only the document's key, so the command has to find the link's key
    // through this row.
    Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) values (?, ?, ?, ?, ?)"),
         {Link, P, Doc, NumberedGUID(1), User});
    Refresh();
    QString Removed;
    // Returning true reports the removal as done, upon which the command takes the node out of the
    // tree. Ask must arrive as true, so the command leaves the question to the hook.
    RemoveDocumentFromProjectHook = [&](const QString& L, bool Ask) {
        Removed = L;
        EXPECT_TRUE(Ask);
        return true;
    };
    // A group node with the one document under it.
    const QModelIndex PN = PM->FindProjectNode(QModelIndex(), P);
    TProjectRecOld G;
    G.Nodetype = ntDocuments;
    G.Project_Nr = P;
    G.Project = GlobalProjectList->FindByNr(P);
    // Held as a persistent index so that the end of the test can tell whether the group node was
    // removed.
    const QPersistentModelIndex GN = PM->vtvProjects->AddRec(PN, G);
    for (const int Kind : {int(TDocumentType::dtDatabase), int(TDocumentType::dtLink)}) {
        // Starts as a copy of the group's record so that the document carries the same project.
        TProjectRecOld D = G;
        D.Nodetype = ntDocument;
        D.guid_nr = Doc;
        D.Integer1 = Kind;
        PM->vtvProjects->SetFocusedNode(PM->vtvProjects->AddRec(GN, D));
        // The items are shown or hidden when the menu is about to open. The signal is sent by
        // hand, as no menu really opens here.
        emit PM->pmDocuments->aboutToShow();
        EXPECT_TRUE(PM->miDocumentOpen->isVisible());
        EXPECT_TRUE(PM->miDocumentEntfernen->isVisible());
        EXPECT_EQ(PM->miDocumentSpeichernunter->isVisible(), Kind < 2) << Kind;
        // The first document is taken out again so that the group holds only one. The second stays
        // focused for the removal after the loop, which then empties the group.
        if (Kind == int(TDocumentType::dtDatabase))
            PM->vtvProjects->Model()->RemoveNode(PM->vtvProjects->FocusedNode());
    }
    PM->miDocumentEntfernen->trigger();
    EXPECT_EQ(Removed, Link);
    // The group went with its last document.
    EXPECT_FALSE(GN.isValid());
}

TEST_P(ProjectRecordCommandsTest, ANewTaskOfTheSelectedProjectGoesToItsUserAndIntoTheTree)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Aufgabenprojekt"));
    Refresh();
    PM->acSpalteAufgaben->setChecked(true);
    struct TCall {
        QString Project, User;
        // Stays at -1 until the hook has been called.
        int Priority = -1;
    } Call;
    // Plays the task editor: it notes what was handed in, writes a task, and returns its key
    // through Nr together with true for saved. The project manager has only that key to find the
    // new task by.
    ShowTodoEditHook = [&](QWidget*, QString& Nr, const QString& Project, const QString& U, const QString&, const QString&, TKLPriority Pr) {
        Call = {Project, U, int(Pr)};
        Nr = Task(Project, QStringLiteral("Neu"));
        return true;
    };
    const QModelIndex N = Focus(P);
    PM->acAktionAufgabeNeu->trigger();
    EXPECT_EQ(Call.Project, P);
    EXPECT_EQ(Call.Priority, int(klpriNormal));
    EXPECT_TRUE(Call.User.isEmpty());  // no user node selected
    bool Listed = false;
    // Looks only at the direct children of the project. The text is compared by its beginning,
    // which leaves room for anything the tree adds after it.
    for (int i = 0; i < PM->vtvProjects->Model()->rowCount(N); ++i)
        if (const TProjectRecOld* R = PM->vtvProjects->Rec(PM->vtvProjects->Model()->index(i, 0, N)); R && R->Nodetype == ntTodo)
            Listed = Listed || R->nodetext.startsWith(QStringLiteral("Neu"));
    EXPECT_TRUE(Listed);
}

TEST_P(ProjectRecordCommandsTest, DeletingHoldsTheTimeDisplayAndFocusesTheFollowingProject)
{
    StartAdmin();
    const QString A = MakeProject(QStringLiteral("A-Projekt"));
    const QString B = MakeProject(QStringLiteral("B-Projekt"));
    Refresh();
    ASSERT_TRUE(frmTimePanel);
    // Started by hand so that the timer is certainly running beforehand; finding it stopped during
    // the question is then the command's doing.
    frmTimePanel->TimerTime->start(1000);
    // Begins as true, so the test also fails if the question is not asked at all.
    bool RanDuringQuestion = true;
    // Runs while the command waits for its answer, which is the moment at which the time display
    // has to stand still. The 0 it returns does not stop the deletion.
    Answer = [&](const TShown&) {
        RanDuringQuestion = frmTimePanel->TimerTime->isActive();
        return 0;
    };
    Focus(A);
    PM->acProjektLoeschen->trigger();
    EXPECT_FALSE(RanDuringQuestion);
    EXPECT_FALSE(PM->FindProjectNode(QModelIndex(), A).isValid());
    const TProjectRecOld* R = PM->FocusedRec();
    // The focused record can be null, so this must hold before its project is read.
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Project_Nr, B);
}

// ----------------------------------------------------------------- side panes

TEST_P(ProjectRecordCommandsTest, RemovingAllFiltersKeepsActiveAndClearsTheOthers)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Filterprojekt"));
    Refresh();
    struct Case {
        int Status, Expected;
    };
    // Status 1 stays selected, while 0, 5 and 8 all end at 0.
    for (const Case C : {Case{1, 1}, Case{0, 0}, Case{5, 0}, Case{8, 0}}) {
        // The filters are filled with NoEvents raised, and it is lowered again before the click so
        // that the button works as it does for a user. The check at the end of the loop makes sure
        // that the command has not left it raised.
        PM->NoEvents = true;
        PM->cbFilterStatus->setCurrentIndex(C.Status);
        PM->cbFilterProject->Setproject_nr(P);
        PM->edFilterProjektname->SetSearchtext(QStringLiteral("Filter"));
        PM->edFilterDokument->SetSearchtext(QStringLiteral("Akte"));
        PM->NoEvents = false;
        // click() does nothing on a disabled button, so it is enabled explicitly.
        PM->btnResetFilter->setEnabled(true);
        PM->btnResetFilter->click();
        EXPECT_EQ(PM->cbFilterStatus->currentIndex(), C.Expected) << C.Status;
        EXPECT_TRUE(PM->cbFilterProject->project_nr().isEmpty());
        EXPECT_TRUE(PM->edFilterProjektname->Searchtext().isEmpty());
        EXPECT_TRUE(PM->edFilterDokument->Searchtext().isEmpty());
        EXPECT_FALSE(PM->NoEvents);
    }
    // The project is listed again without the filters.
    EXPECT_TRUE(PM->FindProjectNode(QModelIndex(), P).isValid());
}

TEST_P(ProjectRecordCommandsTest, TheHistoryDateRangesComeOnlyFromTheDateButtonsMenu)
{
    StartAdmin();
    // A fixed day makes the ranges predictable. January is useful because the month before lies in
    // another year.
    Clock = EncodeDateTime(2026, 1, 14, 10, 0, 0, 0);  // a Wednesday in January
    struct Case {
        int Item;
        TDateTime From, Till;
    };
    // Items 1 to 3 give today, this week and this month; 4 to 6 give the day, week and month
    // before. Weeks run from Monday to Sunday, so Wednesday the 14th lies in 12 to 18 January.
    // Item 0 clears both dates. The numbers are positions in the menu, so its order matters.
    const Case Cases[] = {
        {0, 0, 0},
        {1, EncodeDate(2026, 1, 14), EncodeDate(2026, 1, 14)},
        {2, EncodeDate(2026, 1, 12), EncodeDate(2026, 1, 18)},
        {3, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)},
        {4, EncodeDate(2026, 1, 13), EncodeDate(2026, 1, 13)},
        {5, EncodeDate(2026, 1, 5), EncodeDate(2026, 1, 11)},
        {6, EncodeDate(2025, 12, 1), EncodeDate(2025, 12, 31)},
    };
    for (const Case& C : Cases) {
        // The menu is told by this property which button it was opened for, and the date fields
        // react only when it names the history button.
        PM->pmTimesFilter->setProperty("klOwner", PM->btnFilterHistoryPopup->objectName());
        PM->pmTimesFilter->actions().at(C.Item)->trigger();
        EXPECT_EQ(PM->edFilterHistoryDatumVon->Date(), C.From) << C.Item;
        EXPECT_EQ(PM->edFilterHistoryDatumBis->Date(), C.Till) << C.Item;
    }
    // Opened for anything else the menu changes nothing.
    PM->pmTimesFilter->setProperty("klOwner", QVariant());
    // Item 1 would put 14 January into the field. It still holds 1 December from the last case, so
    // the click had no effect.
    PM->pmTimesFilter->actions().at(1)->trigger();
    EXPECT_EQ(PM->edFilterHistoryDatumVon->Date(), EncodeDate(2025, 12, 1));
    // The history reads that range.
    PM->vtvHistoryBeforeRead();
    EXPECT_EQ(PM->vtvHistory->FilterDateFrom, EncodeDate(2025, 12, 1));
    EXPECT_EQ(PM->vtvHistory->FilterDateTill, EncodeDate(2025, 12, 31));
}

TEST_P(ProjectRecordCommandsTest, TheTaskPaneNamesItsGroupingAndStateAndTheTimesPaneItsSearchAndTotal)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Zeiten"));
    // Three stamps of 30, 45 and 15 minutes. Times count in days, so 1.0 / 24 is one hour; the
    // minutes are written separately and do not follow from the start and end.
    for (const auto& [Comment, Minutes] : {std::pair{"Planung Haus", 30}, std::pair{"Bau", 45}, std::pair{"Planung Dach", 15}})
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, itemdate, minutesneeded, state, comment) values (?, ?, ?, ")
                 + SQLDateTime(Clock - 1.0 / 24) + QStringLiteral(", ") + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(Date())
                 + QStringLiteral(", ?, 0, ?)"),
             {NewGUIDString(), User, P, Minutes, QString::fromLatin1(Comment)});
    Refresh();
    GlobalProjectList->SelectedProject = nullptr;
    PM->vtvTodos->GroupBy = klgbtdPriority;
    PM->vtvTodos->GroupByCategory = true;
    PM->vtvTodos->FilterState = klfstdDone;
    // Builds the caption from the settings of the tree, without reading the tasks first.
    PM->vtvTodosBeforeRead();
    // The grouping comes before the state, and grouping by category is added after the main one
    // with a comma. Only the end is compared, as the caption has other text in front.
    EXPECT_TRUE(PM->paTodos->Caption().endsWith(QStringLiteral("<FONT size=\"7\" color=\"#707070\"> [G: Priorität,Kategorie]</FONT>"
                                                               "<FONT size=\"7\" color=\"#000090\"> [Erledigte]</FONT>")))
        << PM->paTodos->Caption().toStdString();
    PM->vtvTodos->GroupBy = klgbtdNone;
    PM->vtvTodos->GroupByCategory = false;
    PM->vtvTodos->FilterState = klfstdAll;
    PM->vtvTodosBeforeRead();
    EXPECT_FALSE(PM->paTodos->Caption().contains(QStringLiteral("FONT")));

    // The comment search narrows the stamps; the caption gets their total.
    PM->chkbxAlleProjekteTimes->setChecked(true);
    PM->vtvTimes->SetFilterDate(klfdDateAll);
    PM->edFiltertimesText->SetSearchtext(QStringLiteral("Planung"));
    PM->vtvTimes->Read(QString());
    int Rows = 0;
    // Only nodes of single stamps are counted, so group nodes cannot distort the number.
    PM->vtvTimes->ForEachNode([&](const QModelIndex& N) {
        if (const TTimestampRec* R = PM->vtvTimes->Rec(N); R && R->nodetype == nttsTimestamp)
            ++Rows;
    });
    EXPECT_EQ(Rows, 2);
    // The two matching stamps give 30 + 15 = 45. That is also the length of the one left out, so
    // it takes the row count above to show that the right ones were kept.
    EXPECT_EQ(PM->vtvTimes->TotalMinutesNeeded(), 45);
    EXPECT_TRUE(PM->paTimes->Caption().contains(QStringLiteral("(=")));
}

TEST_P(ProjectRecordCommandsTest, AQuickTaskUnderACategoryGroupOfAProjectGroupTakesBoth)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Gruppen"));
    const QString Category = NewGUIDString();
    Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, active) values (?, 'Einkauf', 1)"), {Category});
    const QString T = Task(P, QStringLiteral("Milch"));
    // Task writes a standard category, so the task is moved into the new one afterwards.
    Exec(QStringLiteral("update todo set todocategory_nr = ? where todo_nr = ?"), {Category, T});
    Refresh();
    GlobalProjectList->SelectedProject = nullptr;
    PM->chkbxAlleProjekteTodos->setChecked(true);
    // Projects form the outer level and categories the inner one, so the category node has a
    // project node as its parent. The assertion below checks this before the test relies on it.
    PM->vtvTodos->GroupBy = klgbtdProject;
    PM->vtvTodos->GroupByCategory = true;
    PM->vtvTodos->FilterState = klfstdAll;
    PM->vtvTodos->Read(QString());
    QModelIndex CategoryNode;
    PM->vtvTodos->ForEachNode([&](const QModelIndex& N) {
        if (const TTodoRec* R = PM->vtvTodos->Rec(N); R && R->Nodetype == nttdCategory)
            CategoryNode = N;
    });
    ASSERT_TRUE(CategoryNode.isValid());
    ASSERT_EQ(PM->vtvTodos->Rec(CategoryNode.parent())->Nodetype, nttdProjekt);
    PM->vtvTodos->SetFocusedNode(CategoryNode);
    // The category comes from the focused node and the project from the node above it. No level
    // groups by priority, so that stays at normal.
    PM->edQuickTaskEntryBeforeAdd();
    EXPECT_EQ(PM->edQuickTaskEntry->Project_Nr, P);
    EXPECT_EQ(PM->edQuickTaskEntry->todocategory_nr, Category);
    EXPECT_EQ(PM->edQuickTaskEntry->Priority, klpriNormal);
    // On a task node with a selected project: that project.
    PM->vtvTodos->SetFocusedNode(QModelIndex());
    Focus(P);
    PM->edQuickTaskEntryBeforeAdd();
    EXPECT_EQ(PM->edQuickTaskEntry->Project_Nr, P);
    EXPECT_TRUE(PM->edQuickTaskEntry->todocategory_nr.isEmpty());
}

// A TEST_P runs only when its suite is instantiated, so without this line none of the tests above
// would be executed.
KL_INSTANTIATE_DB_TESTS(ProjectRecordCommandsTest);
