// The project manager's status bar, its timers and its view, window and
// help commands, on the program's real start with the dialog layer
// answering.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"
#include "projects/projectmanager.h"

#include "timing/FormMainMessaging.h"
#include "timing/FormWelcome.h"
#include "trees/dzKLTreesExt.h"
#include "controls/dzKLHeaderPanel.h"

#include "base/dzSystemInfo.h"
#include "base/hhfuncs.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QToolButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

using namespace kl;
using namespace kl::test;

namespace {

// The addresses the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its name, "Open", through the meta-object system. That
    // is why this class needs Q_OBJECT, a public slot of that name and the .moc include at the end
    // of the file.
    OpenedUrls()
    {
        for (const char* S : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(S), this, "Open");
    }
    // The registration holds for the whole process, so it has to end with this object. Otherwise a
    // later openUrl for these schemes would not reach the desktop's usual handling.
    ~OpenedUrls() override
    {
        for (const char* S : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(S));
    }
    QStringList Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url.toString(); }
};

// Fixture that starts the program and replaces its outward calls with recorders. A test calls
// StartLoggedIn first, then ShowWindow if it needs a laid-out window. Many timer handlers are
// called by hand, so results do not depend on real waiting.
class PMViewTest : public StartupTest {
public:
    // Not owned. It is fetched from Main after each start and dangles once Main is reset, so a
    // test that restarts the program must fetch it again before using it.
    TfrmProjectmanager* PM = nullptr;
    QStringList Balloons;  // "text|timeout"
    QStringList ShownFiles;
    QStringList HelpUrls;

    // The hooks are globals whose lambdas capture this fixture, so each one set here has to be
    // cleared in TearDown before the fixture is destroyed.
    void SetUp() override
    {
        StartupTest::SetUp();
        ProjectmanagerBalloonHook = [this](const QString& T, int Ms) { Balloons << T + QStringLiteral("|%1").arg(Ms); };
        ProjectmanagerShowFileHook = [this](const QString& F) { ShownFiles << F; };
        HelpOpenURL = [this](const QUrl& U) {
            HelpUrls << U.toString();
            return true;
        };
        // A fixed answer keeps the help commands independent of the keys held down on the machine
        // that runs the tests.
        HelpCtrlDown = [] { return false; };
    }
    // Puts the process-wide hooks and flags back before the base class takes the program down, so
    // that the next test starts from the same state.
    void TearDown() override
    {
        ProjectmanagerBalloonHook = nullptr;
        ProjectmanagerShowFileHook = nullptr;
        HelpOpenURL = nullptr;
        HelpCtrlDown = nullptr;
        // This hook and the next one are set inside single tests with lambdas that refer to the
        // test's local variables. Those variables are already gone when TearDown runs.
        CheckForProgramUpdateHook = nullptr;
        ShowUserEditHook = nullptr;
        ManualURL.clear();
        MessagingActive = false;
        SysConfiguration.ModuleActiveHistory = false;
        SysConfiguration.ModuleActiveTodo = false;
        StartupTest::TearDown();
    }
    // Appends, so the settings already in the file stay. The file is closed on return, which lets
    // the next program start read the complete lines. Call it between Main.reset() and the next
    // start.
    void AddIni(const QByteArray& Lines)
    {
        QFile Ini(Home.filePath(QStringLiteral("Kelvo.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        Ini.write(Lines);
    }
    // A failed ASSERT in here leaves this helper but not the calling test. The caller may then run
    // on with PM still null or, after a restart, pointing to the old window.
    void StartLoggedIn()
    {
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        // The module flags are switched on after the start, so CheckRights and DisplayStatus have
        // to follow them to bring the actions and the window in line.
        SysConfiguration.ModuleActiveHistory = true;
        SysConfiguration.ModuleActiveTodo = true;
        PM->CheckRights();
        PM->DisplayStatus();
    }
    // Handling the show and resize events can post further layout events. The second pass deals
    // with those, so that sizes read afterwards are the final ones.
    void ShowWindow()
    {
        PM->show();
        PM->resize(1200, 700);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Creates an open task that the test's user has both received and created. Read decides
    // between a readdate of Clock and null, and null is what makes the task count as new. Returns
    // the new task's number.
    QString MakeTodo(const QString& Project, bool Read)
    {
        const QString Nr = NewGUIDString();
        // The dates are written into the statement as SQL text, while the five question marks are
        // bound in the order of the list. A new column with a question mark needs its value at the
        // same position there.
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate, date_created, readdate) values (?, ?, ?, ?, ?, 'Angebot', 3, 0, ")
                 + SQLDateTime(Clock) + QStringLiteral(", ") + (Read ? SQLDateTime(Clock) : QStringLiteral("null")) + QStringLiteral(")"),
             {Nr, Project, User, User, NumberedGUID(1)});
        return Nr;
    }
    // Leaves a message for the test's user that points to the given task. Nothing happens in the
    // window until the messaging poll runs and picks the row up.
    void PostNewTask(const QString& Todo)
    {
        Exec(QStringLiteral("insert into messaging (messaging_nr, messagetype, command, notificationobject_nr, user_nr, date_created) values (?, 0, ?, ?, ?, ")
                 + SQLDateTime(Clock) + QStringLiteral(")"),
             {NewGUIDString(), int(klmcNewTask), Todo, User});
    }
    // Creates a non-system history entry for the project, dated before Clock, and returns its
    // number so that a test can look for its node.
    QString AddHistory(const QString& Project)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(Clock - 1) + QStringLiteral(", 'Besprechung', 0)"),
             {Nr, Project, User, User});
        return Nr;
    }
    // Clicks are sent to the status bar itself and not to the panel labels, so the centre is
    // converted from the panel's coordinates to those of the bar.
    QPoint PanelCentre(int I) const { return PM->sbPanels[I]->mapTo(PM->sbStatus, PM->sbPanels[I]->rect().center()); }
    // Collects the widgets of the actions that are shown. Separators are left out, and so are
    // actions without a widget on the bar. An empty list would let a loop over it pass without a
    // check, so the size test first asserts that there are entries.
    QList<QWidget*> VisibleButtons() const
    {
        QList<QWidget*> L;
        for (QAction* B : PM->ToolButtons)
            if (!B->isSeparator() && B->isVisible())
                if (QWidget* W = PM->ToolBar->widgetForAction(B))
                    L << W;
        return L;
    }
};

} // namespace

// Follows the count from the database through the poll into panel 2, then checks the panel's width
// and what a click on each spot sets off.
TEST_P(PMViewTest, TheTaskPanelShowsTheMessagingPollsCountAndClicksReachOnlyPanelsZeroAndTwo)
{
    MakeUser({}, true, true);
    const QString P = MakeProject(QStringLiteral("Alpha"));
    StartLoggedIn();
    ShowWindow();
    MessagingActive = true;

    // An unread open task: the poll writes the count into panel 2.
    const QString Todo = MakeTodo(P, false);
    // The poll needs two things: the unread task to count and a message that announces it. The
    // handler is called directly, so the result does not hang on the timer's interval.
    PostNewTask(Todo);
    Main->Messaging->TimerExecuteMessagingTimer();
    EXPECT_EQ(PM->sbPanels[2]->text(), QStringLiteral("Neue Aufgaben: 1"));
    // Once it is read no new task is left: the panel is empty.
    Exec(QStringLiteral("update todo set readdate = ") + SQLDateTime(Clock) + QStringLiteral(" where todo_nr = ?"), {Todo});
    // The second message gives the poll something to act on again. Two messages have been posted
    // by now but no unread task is left, so the empty panel proves that the text follows the tasks
    // and not the number of messages.
    PostNewTask(Todo);
    Main->Messaging->TimerExecuteMessagingTimer();
    EXPECT_TRUE(PM->sbPanels[2]->text().isEmpty());

    // Panel 2 takes the width the others leave.
    const int Before = PM->sbPanels[2]->width();
    // The window grows from 1200 to 1300 pixels. The other panels keep their widths, so the whole
    // 100 pixels must turn up in panel 2.
    PM->resize(1300, 700);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(PM->sbPanels[2]->width(), Before + 100);

    QStringList Edited;
    // Takes the place of the user dialog and notes which user it was asked to edit. The last check
    // of the test compares that number with the logged-in user.
    ShowUserEditHook = [&](QWidget*, const QString& Nr, const QString&) {
        Edited << Nr;
        return false;
    };
    int TodoToggles = 0;
    QObject::connect(PM->acAktionToDo, &QAction::triggered, PM, [&] { ++TodoToggles; });
    // Triggering a disabled action does nothing in Qt. Without these two checks a missing toggle
    // could come from the action's state instead of from the click.
    ASSERT_TRUE(PM->acAktionToDo->isVisible());
    ASSERT_TRUE(PM->acAktionToDo->isEnabled());
    struct Click {
        QPoint At;
        int Panel, Edits, Toggles;
    };
    // Edits and Toggles are running totals after the click, not counts for that click, so the
    // order of the rows matters. The click on panel 0 raises Edits to 1, and the row for panel 2
    // still expects that 1 next to its first toggle.
    const Click Clicks[] = {
        {PanelCentre(1), 1, 0, 0},
        {PanelCentre(3), 3, 0, 0},
        {QPoint(PM->sbStatus->width() - 2, 1), -1, 0, 0},  // beside every panel
        {PanelCentre(0), 0, 1, 0},
        {PanelCentre(2), 2, 1, 1},
    };
    for (const Click& C : Clicks) {
        // The lookup takes screen coordinates, unlike the click below, which uses those of the
        // status bar. A point outside the panels gives -1.
        EXPECT_EQ(PM->GetStatusPanelAt(PM->sbStatus->mapToGlobal(C.At)), C.Panel);
        QTest::mouseClick(PM->sbStatus, Qt::LeftButton, {}, C.At);
        EXPECT_EQ(Edited.size(), C.Edits) << C.Panel;
        EXPECT_EQ(TodoToggles, C.Toggles) << C.Panel;
    }
    EXPECT_EQ(Edited.value(0), User);
}

// The first show only starts a timer, and the timer's handler reads the stored settings and fills
// the views. The test calls that handler itself to look at the state before and after.
TEST_P(PMViewTest, TheFirstShowFillsTheViewsOnceFromTheStoredSelection)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    const QString HA = AddHistory(A);
    const QString HB = AddHistory(B);
    StartLoggedIn();
    // The history pane shown with "Alle Projekte", and no stored project.
    WriteUserParam(QStringLiteral("ProjectManager"), QStringLiteral("ShowHistorie"), true);
    // Together with the missing stored project this lets the history pane list entries of both
    // projects, which the two FindNode checks below rely on.
    WriteUserParam(QStringLiteral("ProjectManager"), QStringLiteral("ShowCompleteHistory"), true);
    // Checked before any event runs: the timer's tick is the test's to give.
    PM->show();
    ASSERT_TRUE(PM->TimerShow->isActive());
    EXPECT_EQ(PM->TimerShow->interval(), 100);
    EXPECT_EQ(PM->vtvProjects->Model()->rowCount(), 0) << "the views fill on the timer, not in the show";
    // Called in place of the real tick. The handler has to stop the timer as well, or the 100 ms
    // would run out later and fill the views a second time.
    PM->TimerShowTimer();
    EXPECT_FALSE(PM->TimerShow->isActive());
    ASSERT_TRUE(PM->paHistory->isVisible());
    EXPECT_TRUE(PM->vtvHistory->FindNode(HA).isValid());
    EXPECT_TRUE(PM->vtvHistory->FindNode(HB).isValid());
    EXPECT_TRUE(PM->FindProjectNode(QModelIndex(), A).isValid());
    // A later show does not start it again.
    PM->hide();
    PM->show();
    EXPECT_FALSE(PM->TimerShow->isActive());

    // The stored project becomes the engine's selection; one that is gone leaves none.
    struct Case {
        QString Stored;
        const char* Expected;
    };
    const QString Gone = NewGUIDString();
    // The order of the cases matters. The first pass selects Beta, so the second also shows that a
    // stored number without a project clears an earlier selection instead of leaving it in place.
    for (const Case& C : {Case{B, "Beta"}, Case{Gone, ""}}) {
        WriteUserParam(QStringLiteral("ProjectManager"), QStringLiteral("selectedproject"), C.Stored);
        PM->TimerShowTimer();
        TProject* S = GlobalProjectList->SelectedProject;
        EXPECT_EQ(S ? S->Projectname() : QString(), QString::fromLatin1(C.Expected));
    }
}

// Checks the three timers idle after a start without a show, then starts two of them and calls
// their handlers by hand. Each handler must leave its timer stopped.
TEST_P(PMViewTest, EachTimerTicksOnceAndTheBalloonWithCloseHintGoesAfterThreeSeconds)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    for (QTimer* T : {PM->ActivateTimer, PM->TimerShow, PM->TimerCloseBalloon}) {
        EXPECT_FALSE(T->isActive()) << T->objectName().toStdString();
        EXPECT_TRUE(T->isSingleShot()) << T->objectName().toStdString();
    }
    Configuration->UseAppbar = false;
    PM->ShowBalloonHintOld(QStringLiteral("Projekt gestartet"), true);
    EXPECT_TRUE(PM->TimerCloseBalloon->isActive());
    EXPECT_EQ(PM->TimerCloseBalloon->interval(), 3000);
    PM->TimerCloseBalloonTimer();
    EXPECT_FALSE(PM->TimerCloseBalloon->isActive());
    // Without the close hint the balloon stays for the tray icon's 4000 ms.
    PM->ShowBalloonHintOld(QStringLiteral("Bleibt"), false);
    EXPECT_FALSE(PM->TimerCloseBalloon->isActive());
    // The hook sees closing as a balloon with empty text and timeout 0. The first balloon
    // therefore leaves two entries, its text with 4000 and then "|0", while the second leaves one
    // because no close timer ran.
    EXPECT_EQ(Balloons, (QStringList{QStringLiteral("Projekt gestartet|4000"), QStringLiteral("|0"), QStringLiteral("Bleibt|4000")}));

    // A show with a sender activates the window once, 10 ms later.
    PM->show();
    // Called directly to pass the sender, which is what starts the 10 ms activation timer checked
    // next.
    PM->FormShow(true);
    EXPECT_TRUE(PM->ActivateTimer->isActive());
    EXPECT_EQ(PM->ActivateTimer->interval(), 10);
    PM->ActivateTimerTimer();
    EXPECT_FALSE(PM->ActivateTimer->isActive());
}

// Runs the program twice, first without support addresses, manual and update hook, then with them.
// The same table is checked after both starts, and the second run goes on to trigger the commands.
TEST_P(PMViewTest, HelpAndSupportCommandsFollowTheirSettingsAndHooks)
{
    MakeUser({}, true, true);
    struct Case {
        const char* Action;
        bool Visible, Enabled;  // without the settings and hooks
        bool VisibleWith, EnabledWith;
    };
    const Case Cases[] = {
        {"acHelpSupport", false, false, true, true},
        {"acHelpWebsite", false, false, true, true},
        {"acHelpEmail", false, false, true, true},
        {"acHelpCheckUpdate", true, false, true, true},
        {"acHelpHelp", true, false, true, true},
        {"acHelpTutorial", true, false, true, true},
        {"miWosindmeineDatengespeichert", true, true, true, true},
        {"acHelpInfo", true, true, true, true},
        {"acHelpTipOfTheDay", true, true, true, true},
        {"acHelpWelcome", true, true, true, true},
    };
    StartLoggedIn();
    for (const Case& C : Cases) {
        QAction* A = PM->Action(QString::fromLatin1(C.Action));
        ASSERT_TRUE(A) << C.Action;
        EXPECT_EQ(A->isVisible(), C.Visible) << C.Action;
        EXPECT_EQ(A->isEnabled(), C.Enabled) << C.Action;
    }
    // Ends the first run before the settings file is changed. PM is stale from here until
    // StartLoggedIn fetches the new window.
    Main.reset();
    AddIni("SupportURL=https://support.example/kelvo\r\nSupportEMail=hilfe@support.example\r\n");
    ManualURL = QStringLiteral("https://handbuch.example/pro2");  // as the program's start reads it
    int Checks = 0;
    // Set before the second start because acHelpCheckUpdate is expected to be enabled there, while
    // it was disabled in the first run without the hook.
    CheckForProgramUpdateHook = [&](bool Manual, bool CheckBuild) {
        EXPECT_TRUE(Manual && CheckBuild);
        ++Checks;
        return false;
    };
    StartLoggedIn();
    for (const Case& C : Cases) {
        QAction* A = PM->Action(QString::fromLatin1(C.Action));
        EXPECT_EQ(A->isVisible(), C.VisibleWith) << C.Action;
        EXPECT_EQ(A->isEnabled(), C.EnabledWith) << C.Action;
    }

    // Created only now, shortly before the first command that opens an address, and valid to the
    // end of the test. Its list therefore holds just the two addresses triggered below.
    OpenedUrls Opened;
    PM->acHelpSupport->trigger();
    PM->acHelpEmail->trigger();
    EXPECT_EQ(Opened.Urls, (QStringList{QStringLiteral("https://support.example/kelvo"), QStringLiteral("mailto:hilfe@support.example")}));
    PM->acHelpHelp->trigger();
    PM->acHelpTutorial->trigger();
    PM->miWosindmeineDatengespeichert->trigger();
    EXPECT_EQ(HelpUrls, (QStringList{QStringLiteral("https://handbuch.example/pro2/projectmanager.htm"),
                                     QStringLiteral("https://handbuch.example/pro2/tutorial.htm"),
                                     QStringLiteral("https://handbuch.example/pro2/where_is_my_data.htm")}));
    // The database file of the connection (a server database has none).
    EXPECT_EQ(ShownFiles, DatabaseFileName.isEmpty() ? QStringList() : QStringList{DatabaseFileName});
    PM->acHelpCheckUpdate->trigger();
    EXPECT_EQ(Checks, 1);
    EXPECT_FALSE(Main->Messaging->CheckInternetUpdateTimer->isActive());
    // The information windows; the welcome window's demo choice asks for the demo database.
    FormAnswer = [](QDialog& F) {
        // The cast is unchecked and relies on this object name belonging to TfrmWelcome. The flag
        // has to be set before the dialog returns, because the command looks at it afterwards.
        if (F.objectName() == QStringLiteral("frmWelcome"))
            static_cast<TfrmWelcome&>(F).DemoDatabaseRequested = true;
        return int(QDialog::Accepted);
    };
    // 7 is the reply for No. It goes to the demo database question alone, and other messages get
    // 0.
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("DEMODATENBANK") ? 7 : 0; };
    PM->acHelpInfo->trigger();
    PM->acHelpTipOfTheDay->trigger();
    // The demo database is offered only where the installation has one.
    const QString DemoFile = TfrmProjectmanager::DemoDatabaseFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DemoFile).path()));
    // The temporary QFile creates an empty file and closes it at the end of the statement. For the
    // offer it is enough that the file exists, and Initialize runs again afterwards so that the
    // window notices it.
    QFile(DemoFile).open(QIODevice::WriteOnly);
    PM->Initialize();
    PM->acHelpWelcome->trigger();
    QFile::remove(DemoFile);
    // rmdir removes a directory only when it is empty, so a directory that holds other files
    // stays.
    QDir().rmdir(QFileInfo(DemoFile).path());
    EXPECT_EQ(Forms, (QStringList{QStringLiteral("frmInfo"), QStringLiteral("frmTipOfTheDay"), QStringLiteral("frmWelcome")}));
    const TShown* Demo = Find(QStringLiteral("DEMODATENBANK"));
    ASSERT_TRUE(Demo);
    EXPECT_TRUE(Demo->Content.startsWith(QStringLiteral("Wollen Sie wirklich die Demo-Datenbank aktivieren?")));
    EXPECT_FALSE(PM->miDemodatenbankaktivieren->isChecked()) << "No keeps the database";
}

// Goes through the three symbol sizes, adds captions to the largest and restarts the program to
// see both settings come back.
TEST_P(PMViewTest, SymbolSizesKeepTheirButtonSizeWithCaptionsAndTheLayoutComesBack)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    ShowWindow();
    struct Case {
        QAction* Action;
        int Symbole, Icon;
        QSize Button;  // width x height
    };
    // The icon size is 16 plus 8 for each step of Symbole: 0 gives 16, 1 gives 24 and 2 gives 32.
    // Small and medium share the minimum button size of 23 x 22, and only the large size raises
    // it.
    const Case Cases[] = {
        {PM->acAktionKleineSymbole, 0, 16, QSize(23, 22)},
        {PM->acAktionMittlereSymbole, 1, 24, QSize(23, 22)},
        {PM->acAktionGrosseSymbole, 2, 32, QSize(43, 42)},
    };
    // The last row leaves the large symbols switched on. The width sum, the captions and the
    // restart below all build on that.
    for (const Case& C : Cases) {
        C.Action->trigger();
        EXPECT_TRUE(C.Action->isChecked()) << C.Symbole;
        EXPECT_EQ(Configuration->Symbole, C.Symbole);
        EXPECT_EQ(PM->ToolBar->iconSize(), QSize(C.Icon, C.Icon));
        ASSERT_FALSE(VisibleButtons().isEmpty());
        for (QWidget* W : VisibleButtons())
            EXPECT_EQ(W->minimumSize(), C.Button) << W->objectName().toStdString() << " " << C.Symbole;
    }
    // Every button has a picture, so that the large bar without captions
    // fits a window of 1240 pixels.
    int Width = 0;
    for (QWidget* W : VisibleButtons()) {
        auto* B = qobject_cast<QToolButton*>(W);
        EXPECT_TRUE(B && B->defaultAction() && !B->defaultAction()->icon().isNull()) << W->objectName().toStdString();
        // Adds up the size hints and not the current widths, since the window is only 1200 pixels
        // wide here and its layout could squeeze or hide buttons.
        Width += W->sizeHint().width();
    }
    EXPECT_LE(Width, 1240);
    EXPECT_FALSE(PM->btnTimesHelp->icon().isNull());
    // Captions on with large symbols: still 42 x 43 at the least.
    PM->acToolbarShowCaptions->trigger();
    // The new style changes the layout through events, so they have to run before the buttons'
    // real heights and widths are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(PM->ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(Configuration->Symbole, 2);
    for (QWidget* W : VisibleButtons()) {
        EXPECT_EQ(W->minimumSize(), QSize(43, 42));
        EXPECT_GE(W->height(), 42);
        EXPECT_GE(W->width(), 43);
    }

    // The next start brings back captions and symbol size.
    PM->close();
    Main.reset();
    ASSERT_TRUE(Start());
    // The old window went with the old Main, so the pointer is fetched again before ShowWindow
    // uses it.
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    ShowWindow();
    EXPECT_TRUE(PM->acToolbarShowCaptions->isChecked());
    EXPECT_EQ(PM->ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(PM->acAktionGrosseSymbole->isChecked());
    for (QWidget* W : VisibleButtons())
        EXPECT_EQ(W->minimumSize(), QSize(43, 42));
}

// Works through several switches in one session, so each part first sets its own starting state
// and clears what the part before recorded.
TEST_P(PMViewTest, ColumnsTreeSwitchesToolWindowsAndKeys)
{
    MakeUser({}, true, true);
    MakeProject(QStringLiteral("Alpha"));
    StartLoggedIn();
    ShowWindow();
    PM->TimerShowTimer();
    // The task column: the speed hint with its key, and the projects read again.
    PM->acSpalteAufgaben->setChecked(false);
    // Applies the unchecked state to the column first, so that the trigger below really switches
    // it on. Shown is then emptied so that Find sees only messages that follow.
    PM->DisplayStatus();
    Shown.clear();
    // Written straight to the database after the tree was filled. The tree can know this project
    // only if switching the column on reads the projects again.
    const QString Marker = MakeProject(QStringLiteral("Neu"));
    PM->acSpalteAufgaben->trigger();
    ASSERT_TRUE(Find(QStringLiteral("Programmhinweis")));
    EXPECT_EQ(Find(QStringLiteral("Programmhinweis"))->DontShowKey, QStringLiteral("{D4E7FB01-9EC8-4895-AB87-92A3E7A3BAA0}"));
    EXPECT_TRUE(Find(QStringLiteral("Programmhinweis"))->Content.contains(QStringLiteral("Spalte \"Aufgaben\"")));
    EXPECT_TRUE(PM->vtvProjects->Header()->ColumnVisible(pcAufgaben));
    EXPECT_TRUE(PM->FindProjectNode(QModelIndex(), Marker).isValid()) << "switching the column on reads the projects";
    // Off: the column goes, no hint, no read.
    Shown.clear();
    // The same marker the other way round: this project must stay unknown to the tree, because
    // switching the column off reads nothing.
    const QString Later = MakeProject(QStringLiteral("Später"));
    PM->acSpalteAufgaben->trigger();
    EXPECT_FALSE(PM->vtvProjects->Header()->ColumnVisible(pcAufgaben));
    EXPECT_TRUE(Shown.empty());
    EXPECT_FALSE(PM->FindProjectNode(QModelIndex(), Later).isValid());
    // The documents column names itself and its key.
    SysConfiguration.ModuleActiveDMS = true;
    PM->acSpalteDokumente->setChecked(false);
    // Shown is expected to be empty after the last switch, so the hint found next belongs to this
    // column.
    PM->acSpalteDokumente->trigger();
    ASSERT_TRUE(Find(QStringLiteral("Programmhinweis")));
    EXPECT_EQ(Find(QStringLiteral("Programmhinweis"))->DontShowKey, QStringLiteral("{9A9464CF-D560-400F-AC39-B33BF07963B0}"));
    SysConfiguration.ModuleActiveDMS = false;

    // The task window switch without the task module: only its own check mark.
    SysConfiguration.ModuleActiveTodo = false;
    Configuration->ToDoWindowVisible = false;
    // setChecked emits no triggered signal, so it sets the starting point without running the
    // command. The trigger then flips the mark to checked and runs it.
    PM->acAktionToDo->setChecked(false);
    PM->acAktionToDo->trigger();
    EXPECT_TRUE(PM->acAktionToDo->isChecked());
    EXPECT_FALSE(Configuration->ToDoWindowVisible);
    SysConfiguration.ModuleActiveTodo = true;
    PM->acAktionToDo->setChecked(false);
    PM->acAktionToDo->trigger();
    EXPECT_TRUE(Configuration->ToDoWindowVisible);

    // "Hinweise abschalten": No keeps them, Yes switches them off.
    Configuration->UseHinweise = true;
    Answer = [](const TShown&) { return 7; };
    PM->miHinweiseabschalten->trigger();
    EXPECT_TRUE(Configuration->UseHinweise);
    // Without an Answer function the fixture gives its own reply, which counts as Yes for this
    // question.
    Answer = nullptr;
    PM->miHinweiseabschalten->trigger();
    EXPECT_FALSE(Configuration->UseHinweise);

    // Escape hides only when it went down here; Ctrl+M hides.
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers straight to the window and returns once the event is handled, so the
    // keyboard focus plays no part. It does not take ownership, which lets the same event objects
    // be sent again below.
    QCoreApplication::sendEvent(PM, &Release);
    EXPECT_TRUE(PM->isVisible()) << "an Escape pressed in another window";
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(PM, &Press);
    EXPECT_TRUE(PM->ESCAPEPressed);
    QKeyEvent Other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    // The sequence is Escape down, A up, Escape up. The release of A clears the flag, so the
    // Escape release that follows must leave the window open.
    QCoreApplication::sendEvent(PM, &Other);
    EXPECT_FALSE(PM->ESCAPEPressed) << "any release clears it";
    QCoreApplication::sendEvent(PM, &Release);
    EXPECT_TRUE(PM->isVisible());
    QCoreApplication::sendEvent(PM, &Press);
    QCoreApplication::sendEvent(PM, &Release);
    EXPECT_FALSE(PM->isVisible());
    PM->show();
    QKeyEvent CtrlM(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
    QCoreApplication::sendEvent(PM, &CtrlM);
    EXPECT_FALSE(PM->isVisible());
}

KL_INSTANTIATE_DB_TESTS(PMViewTest);

#include "ProjectmanagerViewTest.moc"
