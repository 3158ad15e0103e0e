// The project dialogs tried as a new user would, in real windows on an X
// display driven with the mouse and keyboard (xdotool): the side panes
// following the selection in the project tree, the properties dialog on each
// of its pages, the wizard making a main project with two sub-projects, one
// of which is then started, and a task written with bold text and a bullet
// list and printed to PDF. Pictures of each step go to build/screenshots.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "projects/FormNewproject.h"
#include "projects/FormProjectinfo.h"
#include "projects/KLProjectTree.h"
#include "projects/projectmanager.h"

#include "records/FormToDoEdit.h"
#include "trees/TreesFixture.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzKLRichEdit.h"
#include "controls/dzWizardHeader.h"
#include "core/KLSysConfiguration.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>

using namespace kl;
using namespace kl::test;

namespace {

// Input goes through the X server to whatever lies under the pointer or holds the focus. A window
// therefore has to be visible and in front before Click, Type or Key is used, which StartShown and
// ShowForm see to.
class ProjectDialogsTrialTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    // Full path of the tool, set by the test body before the first input is sent.
    QString Xdotool;
    // Files in the order they were taken; the test prints them in one line at its end.
    QStringList Shots;

    // StartShown switches these two global flags on; they are reset here so that later tests in
    // the same process do not inherit them.
    void TearDown() override
    {
        SysConfiguration.ModuleActiveTodo = false;
        SysConfiguration.ModuleActiveHistory = false;
        StartupTest::TearDown();
    }
    // Waits with qWaitFor instead of blocking on the process, because the program under test lives
    // in this very thread and has to keep handling events while the clicks arrive. The 200 ms at
    // the end leave time for events still under way when the tool has exited.
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(200);
    }
    // Takes global screen coordinates, so callers map from their widget first.
    void ClickAt(const QPoint& C, int Clicks = 1)
    {
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"),
           QStringLiteral("--repeat"), QString::number(Clicks), QStringLiteral("1")});
    }
    // Hits the centre of the widget. Where the centre does not react, as with a wide radio button,
    // callers use ClickAt with a point of their own.
    void Click(QWidget* W) { ClickAt(W->mapToGlobal(W->rect().center())); }
    // The text goes to the widget holding the keyboard focus, so a click into the field comes
    // first. The delay puts 20 ms between keystrokes.
    void Type(const QString& Text) { X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Text}); }
    void Key(const QString& Name) { X({QStringLiteral("key"), Name}); }
    // Draws the widget itself instead of copying the screen, so windows lying over it do not
    // appear in the picture. The wait lets pending painting finish, and a picture that cannot be
    // saved fails the test without stopping it.
    void Shot(QWidget* W, const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        const QString File = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
        QTest::qWait(300);
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
    }
    // Shows a modal form the program opened, so that it can be clicked.
    void ShowForm(QDialog& F)
    {
        // show returns at once, unlike exec, so the FormAnswer lambda that called this can go on
        // to operate the form.
        F.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
        F.raise();
        F.activateWindow();
        // Keystrokes sent by the tool reach the active window, so typing must not begin earlier.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&F)) << F.objectName().toStdString();
        // The header carries its title and no placeholder text.
        if (auto* D = dynamic_cast<TfrmKLBaseDialog*>(&F))
            EXPECT_EQ(D->dialogheader->Text().Count(), 0) << F.objectName().toStdString();
        QTest::qWait(300);
    }
    void StartShown()
    {
        ASSERT_TRUE(Start());
        // The three panes shown, as a user switches them on.
        for (const char* K : {"ShowTodos", "ShowHistorie", "ShowTimestamps"})
            WriteUserParam(QStringLiteral("ProjectManager"), QString::fromLatin1(K), true);
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        // Both flags have to be on before CheckRights runs; the test later requires the task and
        // history panes to be visible.
        SysConfiguration.ModuleActiveTodo = true;
        SysConfiguration.ModuleActiveHistory = true;
        PM->CheckRights();
        PM->move(0, 0);
        PM->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PM));
        PM->resize(1240, 760);
        // The window does part of its work from a timer after being shown. Clicking starts once
        // that timer has stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PM->TimerShow->isActive(); }, 5000));
        QTest::qWait(300);
    }
    // Clicks the project's row in the tree.
    void ClickProject(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        // The row is scrolled into view first, as its rectangle is otherwise outside the visible
        // part. visualRect counts from the viewport, so the viewport does the mapping to the
        // screen. The click lands 40 pixels right of the row's left edge at half its height. The
        // parents of a sub-project must be expanded beforehand, or it has no row to click.
        TdzKLCustomTree* T = PM->vtvProjects;
        T->scrollTo(N);
        const QRect R = T->visualRect(N);
        ClickAt(T->viewport()->mapToGlobal(QPoint(R.left() + 40, R.center().y())));
        QTest::qWait(500);
    }
    // Stores an open task that belongs to the current user and was created by the same user, and
    // returns its new number for looking up the node later.
    QString Task(const QString& Project, const QString& Text)
    {
        const QString T = NewGUIDString();
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, ?, 3, 0)"),
             {T, Project, User, User, NumberedGUID(1), Text});
        return T;
    }
    // Seven columns but five bound values: the date is written into the statement by SQLDateTime
    // and system is a literal 0.
    QString History(const QString& Project, const QString& Text)
    {
        const QString H = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, itemdate, user_nr, creator_nr, system, project_nr, text) values (?, ")
                 + SQLDateTime(Clock - 1) + QStringLiteral(", ?, ?, 0, ?, ?)"),
             {H, User, User, Project, Text});
        return H;
    }
};

} // namespace

// Run only as the child of ProjectDialogsUnderX.
TEST_P(ProjectDialogsTrialTest, AsANewUserChild)
{
    // In an ordinary run of all tests this body is skipped, since it needs the display that the
    // parent test sets up.
    if (!IsXvfbChild("KL_PROJECTDIALOGS_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of ProjectDialogsUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    MakeUser({}, true, true);
    // The data is written before StartShown, so it is there when the window first reads its trees.
    const QString Web = MakeProject(QStringLiteral("Website"));
    const QString Books = MakeProject(QStringLiteral("Buchhaltung"));
    const QString WebTask = Task(Web, QStringLiteral("Startseite entwerfen"));
    const QString BooksTask = Task(Books, QStringLiteral("Belege sortieren"));
    const QString WebNote = History(Web, QStringLiteral("Abstimmung mit dem Grafiker"));
    const QString BooksNote = History(Books, QStringLiteral("Kontenplan angelegt"));
    StartShown();
    ASSERT_TRUE(PM->paTodos->isVisible());
    ASSERT_TRUE(PM->paHistory->isVisible());

    // 1. The panes follow the project clicked in the tree.
    struct Step {
        QString Project, Name, Own, OwnNote, Other, OtherNote;
    };
    // The second step swaps own and other: the Website task that must be present in the first step
    // must be absent in the second. That catches a pane that keeps its old rows or shows those of
    // all projects.
    for (const Step& S : {Step{Web, QStringLiteral("Website"), WebTask, WebNote, BooksTask, BooksNote},
                          Step{Books, QStringLiteral("Buchhaltung"), BooksTask, BooksNote, WebTask, WebNote}}) {
        ClickProject(S.Project);
        // The mouse click takes effect through the event loop, so the first caption is waited for.
        // The remaining panes are expected to be finished by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PM->paTodos->Caption().contains(S.Name); }, 5000)) << PM->paTodos->Caption().toStdString();
        EXPECT_TRUE(PM->paHistory->Caption().contains(S.Name)) << PM->paHistory->Caption().toStdString();
        EXPECT_TRUE(PM->paTimes->Caption().contains(S.Name)) << PM->paTimes->Caption().toStdString();
        EXPECT_TRUE(PM->vtvTodos->FindNode(S.Own).isValid()) << S.Name.toStdString();
        EXPECT_FALSE(PM->vtvTodos->FindNode(S.Other).isValid()) << S.Name.toStdString();
        EXPECT_TRUE(PM->vtvHistory->FindNode(S.OwnNote).isValid()) << S.Name.toStdString();
        EXPECT_FALSE(PM->vtvHistory->FindNode(S.OtherNote).isValid()) << S.Name.toStdString();
        Shot(PM, QStringLiteral("projectdialogs_1_panes_") + S.Name);
    }

    // 2. The properties dialog of "Website", page after page by its tabs.
    ClickProject(Web);
    int Pages = 0;
    // Stands in for the modal run of a form: the program hands over its dialog and takes the
    // returned value as the result. A dialog of another type is turned down, so nothing waits for
    // a user who is not there.
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmProjectInfo*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        ShowForm(F);
        QTabBar* Tabs = D->pc->findChild<QTabBar*>();
        // Without a tab bar the loop does not run, Pages stays 0 and the check after the trigger
        // fails.
        for (int I = 0; Tabs && I < D->pc->count(); ++I) {
            // Hidden pages have no tab to click and do not count towards Pages.
            if (!D->pc->isTabVisible(I))
                continue;
            // A tab beyond the bar's right edge comes forward by its scroll arrow.
            for (int Tries = 0; Tabs->tabRect(I).right() > Tabs->width() && Tries < 12; ++Tries)
                for (QToolButton* B : Tabs->findChildren<QToolButton*>())
                    if (B->arrowType() == Qt::RightArrow && B->isVisible() && B->isEnabled())
                        Click(B);
            ClickAt(Tabs->mapToGlobal(Tabs->tabRect(I).center()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return D->pc->currentIndex() == I; }, 3000)) << I;
            ++Pages;
            // The page index is padded to two digits, so page 3 gives "03" and the pictures sort
            // in page order.
            Shot(D, QStringLiteral("projectdialogs_2_properties_%1_%2").arg(I, 2, 10, QLatin1Char('0')).arg(D->pc->tabText(I)));
        }
        // Leaves through Cancel, as this step is there to look at the pages and not to change the
        // project.
        Click(D->btnCancel);
        return D->ModalResult();
    };
    PM->acProjektAnzeigen->trigger();
    // The lambda has run by the time trigger returns, so the count is complete here.
    EXPECT_GE(Pages, 8);

    // 3. The wizard: a main project with two sub-projects typed one a line.
    QString Main;
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        ShowForm(F);
        Click(D->edProjectname);
        Type(QStringLiteral("Hausbau"));
        // A radio button reacts on its indicator and text, not on its whole rectangle. Eight
        // pixels from the left edge hits the indicator however wide the widget is.
        ClickAt(D->rbSubprojectsQuick->mapToGlobal(QPoint(8, D->rbSubprojectsQuick->height() / 2)));
        // The box for the names appears through the choice just made and cannot be clicked before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return D->memSubprojects->isVisible(); }, 3000));
        Click(D->memSubprojects);
        Type(QStringLiteral("Rohbau"));
        Key(QStringLiteral("Return"));
        Type(QStringLiteral("Innenausbau"));
        Shot(D, QStringLiteral("projectdialogs_3_wizard"));
        Click(D->btnOk);
        return D->ModalResult();
    };
    // Website is still selected from the step before; the wizard is to begin without a project.
    GlobalProjectList->SelectedProject = nullptr;
    PM->acProjektNeu->trigger();
    // This local Main hides the fixture's Main used in StartShown; from here on it is the number
    // of the new project.
    Main = Value(QStringLiteral("select project_nr from projects where projectname = 'Hausbau'")).toString();
    ASSERT_FALSE(Main.isEmpty());
    // Excludes a project entered as its own parent, so that the main project does not turn up
    // among its children. Sorting by subprojectorder lets the comparison below also check that the
    // order of the typed lines was kept.
    auto D = OpenSQL(QStringLiteral("select project_nr, projectname from projects where parent_project_nr = ? and project_nr <> parent_project_nr order by subprojectorder"),
                     false, Conn.get(), {Main});
    QStringList Names;
    QString Rohbau;
    // If the query yields no result set, Names stays empty and the comparison below reports it.
    for (; D && !D->Eof(); D->Next()) {
        Names << D->Fields(1)->AsString();
        if (D->Fields(1)->AsString() == QStringLiteral("Rohbau"))
            Rohbau = D->Fields(0)->AsString();
    }
    EXPECT_EQ(Names, (QStringList{QStringLiteral("Rohbau"), QStringLiteral("Innenausbau")}));
    ASSERT_FALSE(Rohbau.isEmpty());

    // ... and one of them started from the tree's tool bar.
    PM->RefreshProjects(QString(), true, false, QString());
    const QModelIndex MainNode = PM->FindProjectNode(QModelIndex(), Main);
    ASSERT_TRUE(MainNode.isValid());
    // Rohbau lies beneath the main project and gets a row on screen once this node is open.
    PM->vtvProjects->expand(MainNode);
    QTest::qWait(300);
    ClickProject(Rohbau);
    ASSERT_TRUE(PM->acProjektAktivieren->isEnabled());
    PM->acProjektAktivieren->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return GlobalProjectList->ActiveProject() && GlobalProjectList->ActiveProject()->Project_Nr == Rohbau; }, 5000));
    Shot(PM, QStringLiteral("projectdialogs_4_subproject_started"));

    // 4. A task with bold text and a bullet list, printed to PDF.
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Required, not optional: without the tool the printed text could not be compared.
    ASSERT_FALSE(PdfToText.isEmpty());
    // An action has no place on the screen; the button the tool bar made for it has one and can be
    // clicked.
    const auto ToolButton = [](TFrmTodoEdit* D, QAction* A) { return D->tbRichEdit->widgetForAction(A); };
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TFrmTodoEdit*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        ShowForm(F);
        Click(D->dbedText);
        Type(QStringLiteral("Angebot schreiben"));
        Click(D->Editor);
        // The typing that follows relies on the editor keeping the keyboard focus while a tool bar
        // button is clicked. The second click on bold ends it, so the list item on the next line
        // is typed in normal weight.
        Click(ToolButton(D, D->btnBold));
        Type(QStringLiteral("Wichtig"));
        Click(ToolButton(D, D->btnBold));
        Key(QStringLiteral("Return"));
        Click(ToolButton(D, D->btnBullets));
        Type(QStringLiteral("Erster Punkt"));
        Shot(D, QStringLiteral("projectdialogs_5_task"));
        Click(D->btnOk);
        return D->ModalResult();
    };
    // Goes in empty for a new task and is used afterwards as the number of the stored one.
    QString TaskNr;
    ASSERT_TRUE(ShowTodoEdit(PM, TaskNr, Web, User, QString(), QString(), klpriNormal));
    // The text is stored as RTF, where the control word \b switches bold on, so the formatting
    // itself is checked and not just the words.
    const QString Rtf = Value(QStringLiteral("select comment from todo where todo_nr = ?"), {TaskNr}).toString();
    EXPECT_TRUE(Rtf.contains(QStringLiteral("\\b"))) << Rtf.toStdString();
    QString Text;
    bool Exported = false;
    // Takes the place of the print dialog: the report is written to a PDF in the test's home
    // folder and its text read back into Text. The lambda refers to local variables, so the hook
    // is emptied right after printing.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString&, const QString&, const QString&, bool) {
        Exported = ReportToPdfText(*R, Home.filePath(QStringLiteral("aufgabe.pdf")), PdfToText, Text);
        return true;
    };
    EXPECT_TRUE(PrintTodo(PM, TaskNr));
    ShowPrintDialogHook = nullptr;
    // Also fails if printing never reached the hook, since Exported then keeps its initial false.
    ASSERT_TRUE(Exported);
    for (const char* Part : {"Angebot schreiben", "Wichtig", "Erster Punkt"})
        EXPECT_TRUE(Text.contains(QString::fromLatin1(Part))) << Part << Text.toStdString();
    // The parent test looks for this prefix in the child's output, so both have to be changed
    // together.
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

KL_INSTANTIATE_DB_TESTS(ProjectDialogsTrialTest);

namespace {

// Runs the test above in a child process with an X display of its own and passes on its result. A
// machine without the needed tools skips it and gives the reason.
TEST(ProjectDialogsUnderX, AsANewUser)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The child is chosen by its full name, made of the instantiation prefix, class, test and
    // database. Renaming any of them means changing this string, and the variable name must match
    // the one the child asks for.
    const TXvfbChildRun R = RunTestOnXvfb(QStringLiteral("Db/ProjectDialogsTrialTest.AsANewUserChild/SQLite"),
                                          "KL_PROJECTDIALOGS_TRIAL_CHILD", 240000);
    ExpectXvfbChildPassed(R);
    // Takes what follows the first marker and cuts it at the line end: "screenshots: a.png b.png"
    // followed by more lines gives " a.png b.png". Without a marker the result is an empty line.
    std::printf("%s\n", R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
}

} // namespace
