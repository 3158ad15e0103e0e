// The project manager's view menu tried as a new user would, in real windows
// on an X display driven with the mouse (xdotool): large symbols with
// captions, the favourites bar and the task window switched, and the layout
// back at the next start. Pictures of each step go to build/screenshots.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "projects/projectmanager.h"

#include "timing/FormFavorites.h"

#include "core/KLSysConfiguration.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace kl;
using namespace kl::test;

namespace {

// Fixture that works the view menu with real clicks from xdotool instead of triggering actions.
// Xdotool must be set before the first click, and PM is renewed by each StartShown.
class PMViewTrialTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    QString Xdotool;
    QStringList Shots;

    void TearDown() override
    {
        SysConfiguration.ModuleActiveTodo = false;
        StartupTest::TearDown();
    }
    // Runs one xdotool command. Waiting with qWaitFor keeps this process's event loop turning, so
    // the windows can react while the tool is still running. The last 200 ms leave time for the
    // input to arrive from the X server.
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(200);
    }
    // Expects screen coordinates. Move and click go into one command, so the click cannot come
    // before the move.
    void ClickAt(const QPoint& C)
    {
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"),
           QStringLiteral("1")});
    }
    // Opens "Ansicht" and clicks Path's items one after the other.
    void ViewMenu(const QList<QAction*>& Path)
    {
        QMenuBar* Bar = PM->JvMainMenu;
        ClickAt(Bar->mapToGlobal(Bar->actionGeometry(PM->miAnsicht->menuAction()).center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return PM->miAnsicht->isVisible(); }, 5000));
        QMenu* Menu = PM->miAnsicht;
        // Menu is the menu that holds the next item. When an item opens a submenu, the loop waits
        // until it is visible, because its items can be clicked only then, and continues inside
        // it. For the path "Symbole", large symbols, that makes two clicks after the one on
        // "Ansicht".
        for (QAction* A : Path) {
            ClickAt(Menu->mapToGlobal(Menu->actionGeometry(A).center()));
            if (QMenu* Sub = A->menu()) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return Sub->isVisible(); }, 5000));
                Menu = Sub;
            }
        }
        QTest::qWait(300);
    }
    // Saves a picture of the project manager alone, since grab renders the widget and not the
    // screen. The wait before it lets pending repaints finish.
    void Shot(const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        const QString File = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
        QTest::qWait(300);
        EXPECT_TRUE(PM->grab().save(File)) << File.toStdString();
        Shots << File;
    }
    // Starts the program and brings the window to a fixed place and size. It returns only after
    // the first filling has run, so that the filling does not fall into the clicks that follow. It
    // is also used for the second start.
    void StartShown()
    {
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        SysConfiguration.ModuleActiveTodo = true;
        PM->CheckRights();
        PM->move(0, 0);
        PM->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PM, 30000));
        PM->resize(1240, 760);
        // The first filling runs on its timer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PM->TimerShow->isActive(); }, 5000));
        QTest::qWait(300);
    }
    QList<QWidget*> VisibleButtons() const
    {
        QList<QWidget*> L;
        for (QAction* B : PM->ToolButtons)
            if (!B->isSeparator() && B->isVisible())
                if (QWidget* W = PM->ToolBar->widgetForAction(B))
                    L << W;
        return L;
    }
    // The sizes are lower limits, because captions make buttons wider and higher than their
    // minimum of 43 x 42. The check for an empty list keeps the loop from passing without a
    // button.
    void ExpectLargeWithCaptions()
    {
        EXPECT_TRUE(PM->acAktionGrosseSymbole->isChecked());
        EXPECT_TRUE(PM->acToolbarShowCaptions->isChecked());
        EXPECT_EQ(PM->ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        ASSERT_FALSE(VisibleButtons().isEmpty());
        for (QWidget* W : VisibleButtons()) {
            EXPECT_GE(W->width(), 43) << W->objectName().toStdString();
            EXPECT_GE(W->height(), 42) << W->objectName().toStdString();
        }
    }
};

} // namespace

// Run only as the child of ProjectmanagerUnderX.
TEST_P(PMViewTrialTest, AsANewUserChild)
{
    if (!IsXvfbChild("KL_PMVIEW_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of ProjectmanagerUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    MakeUser({}, true, true);
    MakeProject(QStringLiteral("Website"));
    MakeProject(QStringLiteral("Buchhaltung"));
    StartShown();
    Shot(QStringLiteral("pmview_1_first_start"));

    // 1. Large symbols, then captions, from "Ansicht" > "Symbole".
    ViewMenu({PM->pmSymbole->menuAction(), PM->acAktionGrosseSymbole});
    EXPECT_EQ(Configuration->Symbole, 2);
    // The menu closes after a command is chosen, so the path starts at the menu bar again.
    ViewMenu({PM->pmSymbole->menuAction(), PM->acToolbarShowCaptions});
    ExpectLargeWithCaptions();
    Shot(QStringLiteral("pmview_2_large_symbols_with_captions"));

    // 2. The favourites bar and the task window switched from the menu.
    const bool Favourites = Configuration->ShowQuickAccess;
    if (PM->acShowQuickAccess->isEnabled()) {
        ViewMenu({PM->acShowQuickAccess});
        EXPECT_NE(Configuration->ShowQuickAccess, Favourites);
        if (TfrmFavorites* F = FavoritesWindow()) {
            EXPECT_EQ(F->isVisible(), Configuration->ShowQuickAccess);
        }
    }
    const bool Tasks = Configuration->ToDoWindowVisible;
    ASSERT_TRUE(PM->acAktionToDo->isVisible());
    ViewMenu({PM->acAktionToDo});
    EXPECT_NE(Configuration->ToDoWindowVisible, Tasks);
    Shot(QStringLiteral("pmview_3_tool_windows_switched"));

    // 3. Closed and started again: the layout is back.
    const bool FavouritesNow = Configuration->ShowQuickAccess;
    const bool TasksNow = Configuration->ToDoWindowVisible;
    PM->close();
    // PM is stale after this line until StartShown has fetched the new window.
    Main.reset();
    StartShown();
    ExpectLargeWithCaptions();
    EXPECT_EQ(Configuration->ShowQuickAccess, FavouritesNow);
    EXPECT_EQ(Configuration->ToDoWindowVisible, TasksNow);
    EXPECT_EQ(PM->acAktionToDo->isChecked(), TasksNow);
    Shot(QStringLiteral("pmview_4_next_start"));
    // The parent test looks for the marker "screenshots:" in this process's output, so the wording
    // here and there must stay the same.
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

KL_INSTANTIATE_DB_TESTS(PMViewTrialTest);

namespace {

TEST(ProjectmanagerUnderX, AsANewUser)
{
    // The child runs on the xcb platform, so this stops it from launching a further child.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name has to match the instantiated test exactly, with the prefix Db and the parameter
    // SQLite. The flag is the one the child test asks for before it does its work.
    const TXvfbChildRun R = RunTestOnXvfb(QStringLiteral("Db/PMViewTrialTest.AsANewUserChild/SQLite"),
                                          "KL_PMVIEW_TRIAL_CHILD", 180000);
    ExpectXvfbChildPassed(R);
    // The first section takes the text after the marker and the second cuts it at the line end.
    // Without a marker both give an empty string and just a line break is printed.
    std::printf("%s\n", R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
}

} // namespace
