// The time bar through a working session on an X display with a window
// manager that honours struts (openbox), driven with the real mouse
// (xdotool): "Als Taskleiste einblenden" ticked in the settings dialog and
// saved docks the bar at once and reserves its strip; unticked and saved it
// floats again and the strip is given back.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "projects/projectmanager.h"
#include "reports/config.h"
#include "timing/FormTimepanel.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

using namespace kl;
using namespace kl::test;

namespace {

// The fixture and the parent test must use the same flag, or the child would skip itself.
constexpr const char* TimebarSessionChildFlag = "KL_TIMEBAR_SESSION_CHILD";

class TimebarSessionTrialTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    QString Xdotool;
    // A member and not a local variable, so that TearDown can still stop the window manager when
    // an ASSERT ends the test early.
    QProcess Wm;

    void SetUp() override
    {
        // The skip comes before the base class's SetUp, so outside the child no program
        // environment is built. GoogleTest still calls TearDown after a skip here.
        if (!IsXvfbChild(TimebarSessionChildFlag))
            GTEST_SKIP() << "runs as the child of TimebarSessionUnderX.SettingsDockTheBarAtOnce";
        StartupTest::SetUp();
    }
    void TearDown() override
    {
        // Matches the skip in SetUp: the base class's TearDown must not run when its SetUp did
        // not.
        if (!IsXvfbChild(TimebarSessionChildFlag))
            return;
        // The bar gives its strip back while the window manager is still running. The pointer is
        // null if the program never got as far as creating the bar.
        if (frmTimePanel)
            frmTimePanel->RemoveAppbar();
        if (Wm.state() != QProcess::NotRunning) {
            // Asks the window manager to end and kills it after five seconds. The second wait lets
            // the process finish before its QProcess object is destroyed.
            Wm.terminate();
            if (!Wm.waitForFinished(5000))
                Wm.kill();
            Wm.waitForFinished(2000);
        }
        ShowConfigHook = nullptr;
        StartupTest::TearDown();
    }
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(200);
    }
    void ClickAt(const QPoint& C)
    {
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    void Click(QWidget* W) { ClickAt(W->mapToGlobal(W->rect().center())); }
    // A check box is ticked where a user clicks it, on its box: the width a
    // layout gives it beyond its text takes no click.
    void ClickBox(QCheckBox* B)
    {
        // The option takes over the check box's size and state, from which the style works out
        // where it draws the box. That rectangle is in the widget's own coordinates and is mapped
        // to the screen for the click.
        QStyleOptionButton O;
        O.initFrom(B);
        ClickAt(B->mapToGlobal(B->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &O, B).center()));
    }
    // The pages of every tab control above W come forward.
    static void Reveal(QWidget* W)
    {
        // A QTabWidget keeps its pages in an inner QStackedWidget. When C's parent is such a stack
        // and the grandparent a tab control, C is the page to bring forward. The walk goes on to
        // the top, so nested tab controls are handled too.
        for (QWidget* C = W; C && C->parentWidget(); C = C->parentWidget())
            if (qobject_cast<QStackedWidget*>(C->parentWidget()))
                if (auto* Tabs = qobject_cast<QTabWidget*>(C->parentWidget()->parentWidget()))
                    Tabs->setCurrentWidget(C);
    }
    // "Als Taskleiste einblenden" set to Dock in the settings dialog, then "Speichern".
    void SaveDocking(bool Dock)
    {
        // Seen shows whether the settings dialog came up at all. Without it, a command that opened
        // nothing would pass through here unnoticed.
        bool Seen = false;
        FormAnswer = [&](QDialog& F) {
            auto* C = dynamic_cast<TfrmConfig*>(&F);
            // Other dialogs that come up during the command are turned down and do not count as
            // seen.
            if (!C)
                return int(QDialog::Rejected);
            Seen = true;
            F.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&F));
            Reveal(C->chkbxUseAppbar);
            QTest::qWait(300);
            // A click flips the box, so it is clicked only when it does not already have the
            // wanted state.
            if (C->chkbxUseAppbar->isChecked() != Dock)
                ClickBox(C->chkbxUseAppbar);
            EXPECT_EQ(C->chkbxUseAppbar->isChecked(), Dock);
            Click(C->btnOk);
            EXPECT_TRUE(QTest::qWaitFor([&] { return C->ModalResult() != 0; }, 5000));
            return C->ModalResult();
        };
        // The dialog is answered inside this call, so Seen is settled when it returns. FormAnswer
        // is cleared afterwards because its lambda refers to this function's variables.
        PM->acAktionVoreinstellungen->trigger();
        EXPECT_TRUE(Seen) << "no settings dialog";
        FormAnswer = nullptr;
    }
    // The screen without the strips reserved by docked windows. Its top edge moves down by the
    // height of a bar docked at the top.
    QRect WorkArea() { return frmTimePanel->screen()->availableGeometry(); }
};

} // namespace

TEST_P(TimebarSessionTrialTest, SettingsDockTheBarAtOnceChild)
{
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    MakeUser({}, true, true);
    MakeProject(QStringLiteral("Alpha"));
    // The window manager has to run before the program creates its windows, as it is the one that
    // honours the reserved strip.
    ASSERT_TRUE(StartWindowManager(Wm)) << "openbox manages no window";
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    InstallConfigDialog();
    PM->CheckRights();
    PM->DisplayStatus();
    ASSERT_TRUE(PM->acAktionVoreinstellungen->isEnabled() && PM->acAktionVoreinstellungen->isVisible());
    TfrmTimePanel* Bar = frmTimePanel;
    ASSERT_TRUE(Bar);
    Bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar, 30000));
    const QRect Screen = Bar->screen()->geometry();
    ASSERT_FALSE(Bar->Docked());
    // The starting point for the later checks: the bar floats and nothing is reserved at the top,
    // so a later change comes from the saved setting.
    ASSERT_EQ(WorkArea().top(), 0);

    SaveDocking(true);
    EXPECT_TRUE(Configuration->UseAppbar);
    // The docked state must hold as soon as the dialog is saved. The strip and the geometry pass
    // through the X server and the window manager, so the checks below wait for them. A bar 40
    // pixels high, for example, has to move the top of the work area to 40.
    EXPECT_TRUE(Bar->Docked()) << "the saved setting waits for the bar to be shown again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return WorkArea().top() == Bar->height(); }, 5000))
        << "no strip reserved: the work area begins at " << WorkArea().top();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar->geometry() == QRect(Screen.left(), 0, Screen.width(), Bar->height()); }, 5000))
        << Bar->geometry().x() << "," << Bar->geometry().y() << " " << Bar->width() << "x" << Bar->height();
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    // Window 0 stands for the whole screen, so the picture shows the bar in its strip and not just
    // the bar's own contents.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Shots + QStringLiteral("/TimebarSession-docked.png")));

    // Undone in the same session without a restart. The bar must become narrower than the screen
    // again, besides giving back the strip.
    SaveDocking(false);
    EXPECT_FALSE(Bar->Docked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return WorkArea().top() == 0; }, 5000)) << "the strip stays reserved";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar->width() < Screen.width(); }, 5000)) << "the free bar keeps the screen's width";
}

KL_INSTANTIATE_DB_TESTS(TimebarSessionTrialTest);

TEST(TimebarSessionUnderX, SettingsDockTheBarAtOnce)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // A machine without one of the two tools skips the test and names the reason instead of
    // failing.
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool"), QStringLiteral("openbox")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/TimebarSessionTrialTest.SettingsDockTheBarAtOnceChild/SQLite"),
                                        TimebarSessionChildFlag, 180000));
}
