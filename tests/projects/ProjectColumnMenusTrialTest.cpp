// The project tree's node menus tried as a new user would, in real windows on
// an X display driven with the mouse and keyboard (xdotool): the price column
// switched on from the header's menu, a price and a progress typed through
// the column menus, a colleague added to a team sub-project from the user
// node's menu, the list pages of the main project, and the columns and
// values back at the next start. Pictures of each step go to
// build/screenshots.
#include "ProjectmanagerFixture.h"
#include "support/XvfbChild.h"

#include "projects/FormProjectinfo.h"

#include "controls/dzKLHeaderPanel.h"

#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeUsers.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "core/KLSysConfiguration.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Each step drives the project window through three channels that have to line up: FormAnswer is
// set first, then a real click opens a menu, then the item clicked in it opens the form that
// FormAnswer fills in. Input comes from a separate xdotool process, so the helpers keep this
// process's event loop running while they wait. Data set up before the start is written by plain
// SQL, and results are read back both from the database and from the trees. PM is valid only
// between StartShown and the next Main.reset().
class PMColumnMenusTrialTest : public PMTest {
public:
    // Full path of the program, set at the start of the test; X and all the helpers built on it
    // need it.
    QString Xdotool;
    // Picture files in the order taken, printed as one line at the end of the test.
    QStringList Shots;

    void TearDown() override
    {
        // Before the base class takes the windows down, so that no menu or dialog is still open
        // over them. The two module switches are global and would otherwise carry over into the
        // next test of this process.
        CloseStrays();
        SysConfiguration.ModuleActiveTodo = false;
        SysConfiguration.ModuleActiveHistory = false;
        PMTest::TearDown();
    }
    // Whatever a failed step left open: menus first, then dialogs, so that
    // no nested loop waits for a click that never comes.
    static void CloseStrays()
    {
        // Closing the top popup makes the one below it the active one, so a menu with an open
        // submenu goes level by level until none is left.
        while (QWidget* P = QApplication::activePopupWidget())
            P->close();
        // reject() also ends a running exec(), which lets the code that opened the dialog return.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* D = qobject_cast<QDialog*>(W); D && D->isVisible())
                D->reject();
    }
    // Runs xdotool once with Args. A failed assertion leaves only this helper; the caller goes on
    // with its next line.
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        // The event loop must run during this wait: the clicks and keys sent go to windows of this
        // same process, and a blocking wait would leave them unhandled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        // The end of xdotool means that the input was sent, not that the widgets have handled it;
        // this pause lets the events arrive.
        QTest::qWait(200);
    }
    // C is in global screen coordinates and is handed to xdotool unchanged, so Qt's coordinates
    // must match X pixels, that is, a scale factor of one. Button counts as in X: 1 is left, 3 is
    // right.
    void ClickAt(const QPoint& C, int Button = 1, int Clicks = 1)
    {
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"),
           QStringLiteral("--repeat"), QString::number(Clicks), QString::number(Button)});
    }
    void Click(QWidget* W) { ClickAt(W->mapToGlobal(W->rect().center())); }
    // The keys go to whichever window has the focus, so the caller clicks the field first. The
    // delay is 30 ms between keys.
    void Type(const QString& Text) { X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), Text}); }
    // build/screenshots/Name.png; the MariaDB run's pictures are marked.
    QString ShotFile(const QString& Name) const
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        // The same test runs once per database; without the mark the second run would overwrite
        // the pictures of the first.
        const QString Kind = GetParam() == TestDbKind::MySQL ? QStringLiteral("_mariadb") : QString();
        return QDir(Dir).absoluteFilePath(Name + Kind + QStringLiteral(".png"));
    }
    void Shot(QWidget* W, const QString& Name)
    {
        const QString File = ShotFile(Name);
        QTest::qWait(300);
        // grab() renders W alone, so menus and other windows lying over it are not in the picture;
        // WaitForMenu photographs the screen for that reason.
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
    }
    // The menu opened by the last click, photographed with its window.
    bool WaitForMenu(QMenu* M, const QString& ShotName)
    {
        // False after five seconds without the menu; callers assert on the result, since there
        // would be nothing to click.
        if (!QTest::qWaitFor([&] { return M->isVisible(); }, 5000))
            return false;
        QTest::qWait(300);
        const QString File = ShotFile(ShotName);
        // Window 0 stands for the whole screen, which brings the menu and the window behind it
        // into one picture.
        if (QScreen* S = M->screen())
            S->grabWindow(0).save(File);
        Shots << File;
        return true;
    }
    // Clicks Item in the open menu M; Item must be shown and enabled.
    void ClickItem(QMenu* M, QAction* Item)
    {
        ASSERT_TRUE(M->isVisible());
        ASSERT_TRUE(Item->isVisible()) << Item->objectName().toStdString();
        ASSERT_TRUE(Item->isEnabled()) << Item->objectName().toStdString();
        // The rectangle is in the menu's own coordinates and is empty for an item that has no
        // place in it, where a click would hit something else.
        const QRect R = M->actionGeometry(Item);
        ASSERT_FALSE(R.isEmpty()) << Item->objectName().toStdString();
        ClickAt(M->mapToGlobal(R.center()));
        // A menu that stays open shows that the click did not choose the item.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !M->isVisible(); }, 5000));
    }
    // Shows a modal form the program opened, so that it can be clicked.
    void ShowForm(QDialog& F)
    {
        // Exposure is asserted because a window not yet on the screen cannot take a click.
        // Activation matters for the keyboard: typed keys would otherwise end up in another
        // window.
        F.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        F.raise();
        F.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&F, 5000)) << F.objectName().toStdString();
        QTest::qWait(300);
    }
    // The input dialog: its text replaced by Text as typed, then OK.
    std::function<int(QDialog&)> TypeIntoInput(const QString& Text, const QString& ShotName, QString* Offered)
    {
        // The lambda runs long after this method has returned, so it copies Text and ShotName.
        // Offered is copied as a pointer only: its target must outlive the lambda, and null means
        // the caller does not need the text.
        return [=, this](QDialog& F) {
            // Any other form that asks for an answer is declined instead of being typed into.
            if (F.objectName() != QStringLiteral("frmInputQuery"))
                return int(mrCancel);
            ShowForm(F);
            auto* Edit = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
            auto* Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"));
            if (!Edit || !Ok)
                return int(mrCancel);
            // Read before typing, as this is the value the program proposes, such as 20 for a
            // progress of 20.
            if (Offered)
                *Offered = Edit->text();
            Click(Edit);
            // Selects the old text so that the first key replaces it; without this, typing 65 over
            // 20 would leave a mix of both numbers.
            X({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            Type(Text);
            Shot(&F, ShotName);
            Click(Ok);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 5000)) << F.objectName().toStdString();
            // Hands back what the dialog's own OK handling set, so a refused OK is not reported as
            // accepted.
            return F.result();
        };
    }
    // The global point in the middle of a cell. Only the row is scrolled into view, so Column must
    // already lie within the visible width.
    QPoint CellCenter(const QModelIndex& Node, int Column)
    {
        TdzKLCustomTree* T = PM->vtvProjects;
        T->scrollTo(Node);
        const QRect Row = T->visualRect(Node);
        // Taken from the column and not from the row's rectangle, which starts after the tree's
        // indentation. A column at 300 that is 80 wide gives 340. The name X hides the method X
        // here.
        const int X = T->columnViewportPosition(Column) + T->columnWidth(Column) / 2;
        return T->viewport()->mapToGlobal(QPoint(X, Row.center().y()));
    }
    // A left click on the row's name, then a right click in Column.
    void RightClickCell(const QModelIndex& Node, int Column)
    {
        TdzKLCustomTree* T = PM->vtvProjects;
        T->scrollTo(Node);
        const QRect Row = T->visualRect(Node);
        // The left click makes the row the selected one before its menu opens; 30 pixels from the
        // row's left edge lands on the name.
        ClickAt(T->viewport()->mapToGlobal(QPoint(Row.left() + 30, Row.center().y())));
        ClickAt(CellCenter(Node, Column), 3);
    }
    // Used for the first start and again after Main.reset(), therefore PM is fetched anew each
    // time.
    void StartShown()
    {
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        // Both switches are set before CheckRights so that it already sees the modules as active.
        SysConfiguration.ModuleActiveTodo = true;
        SysConfiguration.ModuleActiveHistory = true;
        PM->CheckRights();
        PM->move(0, 0);
        PM->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PM, 30000));
        PM->resize(1240, 760);
        // No input is sent until the window's start timer has stopped; the later steps count on a
        // window that has settled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PM->TimerShow->isActive(); }, 5000));
        QTest::qWait(300);
    }
    // Inserts an active user without admin rights and returns the new key. The row bypasses the
    // program, so it belongs before StartShown.
    QString Person(const QString& Shortcut, const QString& First, const QString& Last)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, ?, ?, ?, 1, 0, 2)"),
             {Nr, Shortcut, First, Last});
        return Nr;
    }
    void Assign(const QString& Project, const QString& Person)
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Project, Person});
    }
    // Books Minutes from 08:00 on the given day of June 2026. Dates count in days, so 90 minutes
    // add 90 / 1440 = 0.0625 and end at 09:30. The dates are put into the SQL text, which makes
    // Minutes the fourth question mark. Step 2 looks for such a stamp under the filter for the
    // current month, so the month here must agree with the program's clock.
    QString Stamp(const QString& Project, const QString& Person, int Day, int Minutes)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, Day, 8, 0, 0, 0)) + QStringLiteral(", ")
                 + SQLDateTime(EncodeDateTime(2026, 6, Day, 8, 0, 0, 0) + Minutes / 1440.0) + QStringLiteral(", ")
                 + SQLDateTime(EncodeDate(2026, 6, Day)) + QStringLiteral(", ?, 0, 0)"),
             {Nr, Project, Person, Minutes});
        return Nr;
    }
    // A pane's caption as drawn: its runs without the markup.
    static QString Shown(const TdzKLHeaderPanel* Pane)
    {
        QString S;
        for (const auto& R : Pane->CaptionRuns())
            S += R.Text;
        return S;
    }
    // An open task whose owner and creator are both the logged-in user.
    QString Task(const QString& Project, const QString& Text)
    {
        const QString T = NewGUIDString();
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, ?, 3, 0)"),
             {T, Project, User, User, NumberedGUID(1), Text});
        return T;
    }
    // Dated one day before Clock. The date is part of the SQL text, so the values in the list fill
    // only the five question marks, in their order.
    QString History(const QString& Project, const QString& Text)
    {
        const QString H = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, itemdate, user_nr, creator_nr, system, project_nr, text) values (?, ")
                 + SQLDateTime(Clock - 1) + QStringLiteral(", ?, ?, 0, ?, ?)"),
             {H, User, User, Project, Text});
        return H;
    }
    // Counts assignments that are not cancelled: 1 means assigned exactly once, 2 would show a
    // duplicate row.
    int Live(const QString& Project, const QString& Person)
    {
        return Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {Project, Person});
    }
};

} // namespace

// Run only as the child of ProjectColumnMenusUnderX.
TEST_P(PMColumnMenusTrialTest, AsANewUserChild)
{
    // An ordinary run of the test program has no X display to click on, so the test does nothing
    // unless its parent started it.
    if (!IsXvfbChild("KL_PMCOLUMNS_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of ProjectColumnMenusUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    // A step that hangs in a menu or dialog is closed, and the test fails.
    QTimer Watchdog;
    // One timer for the whole test: each Step() starts its 90 seconds again. It also fires while a
    // menu or dialog runs its own event loop, which is just where a step would hang.
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "a step took longer than 90 seconds";
        CloseStrays();
    });
    const auto Step = [&Watchdog] { Watchdog.start(90000); };

    MakeUser({}, true, true);
    const QString Web = MakeProject(QStringLiteral("Website"));
    // A known old value, which step 3 expects to be offered and then to survive the refused entry.
    Exec(QStringLiteral("update projects set progress = 20 where project_nr = ?"), {Web});
    const QString House = MakeProject(QStringLiteral("Hausbau"));
    const QString Shell = MakeSub(QStringLiteral("Rohbau"), House, 1);
    const QString Interior = MakeSub(QStringLiteral("Innenausbau"), House, 2);
    // One update marks both sub-projects as team projects, since both have House as their parent.
    Exec(QStringLiteral("update projects set teamproject = 1 where parent_project_nr = ?"), {House});
    const QString Anna = Person(QStringLiteral("ANNA"), QStringLiteral("Anna"), QStringLiteral("Adler"));
    const QString Bert = Person(QStringLiteral("BERT"), QStringLiteral("Bert"), QStringLiteral("Berger"));
    Assign(Shell, Bert);
    const QString HouseTask = Task(House, QStringLiteral("Statik prüfen lassen"));
    const QString HouseNote = History(House, QStringLiteral("Bauantrag eingereicht"));
    // The order matters: step 2 looks up the Website stamp as Stamps[2], and step 5 compares the
    // three results by position.
    const QStringList Stamps = {Stamp(Shell, Bert, 10, 90), Stamp(Interior, User, 11, 45), Stamp(Web, User, 12, 30)};
    StartShown();
    Shot(PM, QStringLiteral("pmcolumns_1_first_start"));

    // 1. The price column switched on from the header's menu.
    Step();
    QHeaderView* Header = PM->vtvProjects->header();
    // The menu item toggles, so the column must be off here or the click below would hide it.
    ASSERT_FALSE(PM->vtvProjects->Header()->ColumnVisible(pcPreis));
    // A right click 20 pixels into the first column's header, at half its height.
    ClickAt(Header->mapToGlobal(QPoint(Header->sectionViewportPosition(0) + 20, Header->height() / 2)), 3);
    ASSERT_TRUE(WaitForMenu(PM->pmSpalten, QStringLiteral("pmcolumns_2_header_menu")));
    ClickItem(PM->pmSpalten, PM->acSpaltePreis);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PM->vtvProjects->Header()->ColumnVisible(pcPreis); }, 5000));
    EXPECT_TRUE(PM->acSpaltePreis->isChecked());

    // 2. A price per unit typed through the price column's menu.
    Step();
    QString Offered;
    // Set before the menu is opened, because the form asks for its answer as soon as the item is
    // clicked.
    FormAnswer = TypeIntoInput(QStringLiteral("85,50 €"), QStringLiteral("pmcolumns_4_price_typed"), &Offered);
    RightClickCell(PM->FindProjectNode(QModelIndex(), Web), pcPreis);
    ASSERT_TRUE(WaitForMenu(PM->pmUserColumns, QStringLiteral("pmcolumns_3_price_menu")));
    // One menu serves several columns; its Tag holds the column that was clicked, and items of
    // other columns, such as the progress item, are hidden.
    EXPECT_EQ(PM->pmUserColumns->property("Tag").toInt(), int(pcPreis));
    EXPECT_FALSE(PM->miFortschrittsetzenCol->isVisible());
    ClickItem(PM->pmUserColumns, PM->miUserColPreisAendern);
    // Waits for the form's name in the list of forms seen, then a little longer for the value to
    // be stored and shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Forms.contains(QStringLiteral("frmInputQuery")); }, 10000));
    QTest::qWait(300);
    EXPECT_FALSE(Offered.isEmpty());
    auto Price = OpenSQL(QStringLiteral("select priceperbillingunit, getpricefrom from projects where project_nr = ?"), false, Conn.get(), {Web});
    ASSERT_TRUE(Price && !Price->Eof());
    // The text with decimal comma and euro sign must arrive as the number 85.5, and the project
    // must now take its price from itself.
    EXPECT_DOUBLE_EQ(Price->Fields(0)->AsCurrency().ToDouble(), 85.5);
    EXPECT_EQ(Price->Fields(1)->AsInteger(), int(gpmProject));
    EXPECT_FALSE(Find(QStringLiteral("Eingabeprüfung")));
    // Matches 85,5 as well as 85,50, so the check does not depend on the number of decimals shown.
    EXPECT_TRUE(Cell(Web, pcPreis).contains(QStringLiteral("85,5"))) << Cell(Web, pcPreis).toStdString();
    // The clicked project's June stamp in the pane, its filter in plain words.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PM->vtvTimes->FindNode(Stamps[2]).isValid(); }, 5000));
    EXPECT_TRUE(Shown(PM->paTimes).contains(QStringLiteral("Website"))) << Shown(PM->paTimes).toStdString();
    EXPECT_TRUE(Shown(PM->paTimes).contains(QStringLiteral("[Dieser Monat: Juni]"))) << Shown(PM->paTimes).toStdString();
    // A "<" in the joined runs would mean that markup is drawn as plain text.
    for (const TdzKLHeaderPanel* Pane : {PM->paTimes, PM->paTodos})
        EXPECT_FALSE(Shown(Pane).contains(u'<')) << Shown(Pane).toStdString();
    Shot(PM, QStringLiteral("pmcolumns_5_price_shown"));

    // 3. The progress typed through the progress column's menu: 150 is
    //    refused and keeps the old value, 65 is stored.
    Step();
    // The name of step 2's form is still in the list and has to go before the next input is
    // judged.
    Forms.clear();
    Offered.clear();
    FormAnswer = TypeIntoInput(QStringLiteral("150"), QStringLiteral("pmcolumns_6_progress_too_high"), &Offered);
    RightClickCell(PM->FindProjectNode(QModelIndex(), Web), pcFortschritt);
    ASSERT_TRUE(WaitForMenu(PM->pmUserColumns, QStringLiteral("pmcolumns_6_progress_menu")));
    ClickItem(PM->pmUserColumns, PM->miFortschrittsetzenCol);
    // Here the input dialog alone proves nothing: the wait is for the message that refuses 150.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find(QStringLiteral("Eingabeprüfung")) != nullptr; }, 10000));
    EXPECT_EQ(Offered, QStringLiteral("20"));
    EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {Web}), 20);
    // Without this, the wait for frmInputQuery below would succeed at once on the name left by the
    // refused entry.
    Forms.clear();
    FormAnswer = TypeIntoInput(QStringLiteral("65"), QStringLiteral("pmcolumns_7_progress_typed"), nullptr);
    RightClickCell(PM->FindProjectNode(QModelIndex(), Web), pcFortschritt);
    ASSERT_TRUE(WaitForMenu(PM->pmUserColumns, QStringLiteral("pmcolumns_7_progress_menu")));
    ClickItem(PM->pmUserColumns, PM->miFortschrittsetzenCol);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Forms.contains(QStringLiteral("frmInputQuery")); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {Web}), 65);
    // The new value must also be logged, and once only, not just written to the project.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectprogress where project_nr = ? and progress = 65"), {Web}), 1);
    EXPECT_EQ(Cell(Web, pcFortschritt), QStringLiteral("65%"));
    Shot(PM, QStringLiteral("pmcolumns_8_progress_shown"));

    // 4. Anna added to the team sub-project "Rohbau" from its user node.
    Step();
    // The tree is opened level by level, main project first, then "Rohbau", whose user nodes are
    // looked up only after that.
    const QModelIndex HouseNode = PM->FindProjectNode(QModelIndex(), House);
    ASSERT_TRUE(HouseNode.isValid());
    PM->vtvProjects->expand(HouseNode);
    QTest::qWait(300);
    const QModelIndex ShellNode = PM->FindProjectNode(QModelIndex(), Shell);
    ASSERT_TRUE(ShellNode.isValid());
    PM->vtvProjects->expand(ShellNode);
    QTest::qWait(300);
    const QModelIndex OwnNode = PM->FindUserNode(QModelIndex(), Shell, User);
    ASSERT_TRUE(OwnNode.isValid());
    // The starting point for the check after the click: Bert has a node, Anna has none.
    EXPECT_TRUE(PM->FindUserNode(QModelIndex(), Shell, Bert).isValid());
    EXPECT_FALSE(PM->FindUserNode(QModelIndex(), Shell, Anna).isValid());
    QStringList Picked;
    Forms.clear();
    // Captures the test's local variables by reference, so it may run only while the test body
    // does; step 5 replaces it.
    FormAnswer = [&](QDialog& F) {
        auto* Tree = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
        auto* Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"));
        if (!Tree || !Ok)
            return int(mrCancel);
        ShowForm(F);
        // Notes every user on offer before one is picked; the checks on who must be absent follow
        // once the form is closed.
        Tree->ForEachNode([&](const QModelIndex& I) { Picked << Tree->NodeKey(I); });
        const QModelIndex Row = Tree->FindNode(Anna);
        if (!Row.isValid())
            return int(mrCancel);
        const QRect R = Tree->visualRect(Row);
        ClickAt(Tree->viewport()->mapToGlobal(QPoint(R.left() + 30, R.center().y())));
        Shot(&F, QStringLiteral("pmcolumns_10_user_picker"));
        Click(Ok);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 5000)) << F.objectName().toStdString();
        return F.result();
    };
    RightClickCell(OwnNode, pcProjektname);
    ASSERT_TRUE(WaitForMenu(PM->pmUsers, QStringLiteral("pmcolumns_9_user_menu")));
    ClickItem(PM->pmUsers, PM->miUsersNew);
    // Waits for the stored row and not for the form, as the assignment is written only after OK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live(Shell, Anna) == 1; }, 10000));
    EXPECT_FALSE(Picked.contains(User)) << "an assigned user is not offered again";
    EXPECT_FALSE(Picked.contains(Bert)) << "an assigned user is not offered again";
    EXPECT_EQ(Live(Shell, Bert), 1);
    EXPECT_TRUE(PM->FindUserNode(QModelIndex(), Shell, Anna).isValid());
    // The selection stays on the own node of "Rohbau", the panes with it.
    ASSERT_TRUE(GlobalProjectList->SelectedProject);
    EXPECT_EQ(GlobalProjectList->SelectedProject->Project_Nr, Shell);
    // The node is looked up again because an index taken before the tree changed need not be valid
    // any more.
    EXPECT_EQ(PM->vtvProjects->FocusedNode(), PM->FindUserNode(QModelIndex(), Shell, User));
    EXPECT_TRUE(Shown(PM->paTimes).contains(QStringLiteral("Rohbau"))) << Shown(PM->paTimes).toStdString();
    Shot(PM, QStringLiteral("pmcolumns_11_user_added"));

    // 5. The list pages of the main project, tab after tab.
    Step();
    const QModelIndex HouseRow = PM->FindProjectNode(QModelIndex(), House);
    const QRect HR = PM->vtvProjects->visualRect(HouseRow);
    ClickAt(PM->vtvProjects->viewport()->mapToGlobal(QPoint(HR.left() + 30, HR.center().y())));
    // With nothing selected the left side is an empty string, so the test fails here instead of
    // reading through a null pointer.
    ASSERT_EQ(GlobalProjectList->SelectedProject ? GlobalProjectList->SelectedProject->Project_Nr : QString(), House);
    // Filled inside the form's answer and checked after it: ASSERT macros cannot be used in a
    // lambda that returns a value, and the form must be closed in any case.
    QStringList SubprojectsShown, TimesShown;
    bool TaskShown = false, NoteShown = false;
    int Pages = 0;
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmProjectInfo*>(&F);
        if (!D)
            return int(mrCancel);
        ShowForm(F);
        QTabBar* Tabs = D->pc->findChild<QTabBar*>();
        // Pages that are missing or hidden are skipped and not counted, so the later check asks
        // for at least five of these seven.
        for (QWidget* Page : {D->tsUsers, D->tsSubprojects, D->tsTimes, D->tsHistory, D->tsTodo, D->tsDocuments, D->tsProjectitems}) {
            const int I = D->pc->indexOf(Page);
            if (!Tabs || I < 0 || !D->pc->isTabVisible(I))
                continue;
            // When the tabs do not fit, the bar scrolls with arrow buttons. A tab ending at 620 in
            // a bar 500 wide needs clicks on the right arrow until it ends inside; twelve tries
            // keep this from running on without end.
            for (int Tries = 0; Tabs->tabRect(I).right() > Tabs->width() && Tries < 12; ++Tries)
                for (QToolButton* B : Tabs->findChildren<QToolButton*>())
                    if (B->arrowType() == Qt::RightArrow && B->isVisible() && B->isEnabled())
                        Click(B);
            ClickAt(Tabs->mapToGlobal(Tabs->tabRect(I).center()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return D->pc->currentIndex() == I; }, 3000)) << I;
            // Time for the page to fill its list before it is read and photographed.
            QTest::qWait(400);
            ++Pages;
            if (Page == D->tsSubprojects)
                D->vtvProjects->ForEachNode([&](const QModelIndex& N) { SubprojectsShown << D->vtvProjects->NodeKey(N); });
            if (Page == D->tsTodo)
                TaskShown = D->vtvTodos->FindNode(HouseTask).isValid();
            if (Page == D->tsHistory)
                NoteShown = D->vtvHistory->FindNode(HouseNote).isValid();
            // One entry per stamp in the order of Stamps, also for a missing one, so that the
            // comparison shows which stamp is wrong.
            if (Page == D->tsTimes)
                for (const QString& T : Stamps)
                    TimesShown << (D->vtvTimes->FindNode(T).isValid() ? QStringLiteral("shown") : QStringLiteral("not shown"));
            // The "&" that marks a tab's shortcut key is taken out of the file name.
            Shot(D, QStringLiteral("pmcolumns_12_main_page_%1_%2").arg(Pages).arg(D->pc->tabText(I).remove(u'&')));
        }
        Click(D->btnCancel);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 5000)) << F.objectName().toStdString();
        return D->ModalResult();
    };
    // The checks below follow without a wait: they rely on trigger() returning only after the form
    // was answered and closed.
    PM->acProjektAnzeigen->trigger();
    EXPECT_GE(Pages, 5);
    EXPECT_TRUE(SubprojectsShown.contains(Shell)) << SubprojectsShown.join(u' ').toStdString();
    EXPECT_TRUE(SubprojectsShown.contains(Interior)) << SubprojectsShown.join(u' ').toStdString();
    EXPECT_FALSE(SubprojectsShown.contains(Web));
    EXPECT_TRUE(TaskShown);
    EXPECT_TRUE(NoteShown);
    // The family's stamps, Bert's too; not those of another project.
    EXPECT_EQ(TimesShown, (QStringList{QStringLiteral("shown"), QStringLiteral("shown"), QStringLiteral("not shown")}));

    // 6. Closed and started again: the price column and the values are back.
    Step();
    // The old answer refers to step 5's variables and is not wanted during the restart.
    FormAnswer = nullptr;
    PM->close();
    // Destroys the main object, and PM with it; PM must not be touched until StartShown has set it
    // again.
    Main.reset();
    StartShown();
    EXPECT_TRUE(PM->acSpaltePreis->isChecked());
    EXPECT_TRUE(PM->vtvProjects->Header()->ColumnVisible(pcPreis));
    EXPECT_TRUE(Cell(Web, pcPreis).contains(QStringLiteral("85,5"))) << Cell(Web, pcPreis).toStdString();
    EXPECT_EQ(Cell(Web, pcFortschritt), QStringLiteral("65%"));
    Shot(PM, QStringLiteral("pmcolumns_13_next_start"));
    Watchdog.stop();
    // The parent test searches the output for "screenshots:" and takes the rest of that line, so
    // the word and the single line must stay.
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

// The parent test addresses the runs by full name, as in
// Db/PMColumnMenusTrialTest.AsANewUserChild/SQLite, so these names have to match its filter.
KL_INSTANTIATE_DB_TESTS(PMColumnMenusTrialTest);

namespace {

// On both databases: the child's stored values are read back from each.
TEST(ProjectColumnMenusUnderX, AsANewUser)
{
    // The child runs on the xcb platform; without this check it could start a display and a child
    // of its own.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    for (const QString& Kind : {QStringLiteral("SQLite"), QStringLiteral("MariaDB")}) {
        // Without a configured server only SQLite is tried, and that does not count as a failure.
        if (Kind == QStringLiteral("MariaDB") && !TestDatabase::MySQLConfigured())
            continue;
        // The filter names exactly one test, and the variable is the one the child checks before
        // it does anything.
        const TXvfbChildRun R = RunTestOnXvfb(QStringLiteral("Db/PMColumnMenusTrialTest.AsANewUserChild/") + Kind,
                                              "KL_PMCOLUMNS_TRIAL_CHILD", 240000);
        SCOPED_TRACE(Kind.toStdString());
        ExpectXvfbChildPassed(R);
        // The first section is the text after "screenshots:", the second its first line. Output
        // with "screenshots: a.png b.png" followed by further lines gives " a.png b.png"; if the
        // child never got that far, the list is empty.
        std::printf("%s: %s\n", Kind.toUtf8().constData(),
                    R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
    }
}

} // namespace
