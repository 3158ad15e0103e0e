// The synchronisation through the web server tried as a new user would, on
// a private X display with openbox and the mouse: the command behind
// "Datenbank synchronisieren ..." shows the summary; "ALLES" and
// "Aktualisieren" count the rows; "&Konfigurieren" shows the web server's
// settings and "Verbindung testen" reaches the stand-in; "&Synchronisieren"
// and Yes move a stamp each way, with the progress window. Pictures go to
// build/screenshots.
#include "SyncFixture.h"

#include "support/XvfbChild.h"

#include "sync/FormSyncConfig.h"
#include "sync/FormSyncSummary.h"
#include "sync/KLSyncCommand.h"

#include "base/dzDialogHook.h"
#include "controls/DZProgress.h"
#include "projects/KLProjectsHooks.h"
#include "rtl/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

namespace {

// Given to the child run by the outer test and asked for by SetUp and TearDown, so all three have
// to use the same constant.
constexpr const char* SyncTrialChildFlag = "KL_SYNC_TRIAL_CHILD";

// Adds a window manager and real mouse clicks to the common fixture. It does its work only in the
// child on the private display; in an ordinary run of the tests it skips.
class SyncTrialTest : public SyncTest {
public:
    QProcess Wm;

    void SetUp() override
    {
        // Tested before the common SetUp, so the skipped test creates no databases and installs no
        // hooks.
        if (!IsXvfbChild(SyncTrialChildFlag))
            GTEST_SKIP() << "runs as the child of SyncTrial.TriedOnAnXDisplay";
        SyncTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(kl::test::StartWindowManager(Wm)) << "openbox manages no window";
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too. Nothing was set up then, so there
        // is nothing to take down.
        if (!IsXvfbChild(SyncTrialChildFlag))
            return;
        // The responder refers to local variables of the test, which are gone by now, so it must
        // not be called again.
        ModalFormResponder = nullptr;
        RunSyncHook = nullptr;
        if (Wm.state() != QProcess::NotRunning) {
            // Asks the window manager to end and waits up to five seconds before killing it. The
            // second wait lets the process finish before its QProcess is destroyed.
            Wm.terminate();
            if (!Wm.waitForFinished(5000))
                Wm.kill();
            Wm.waitForFinished(2000);
        }
        SyncTest::TearDown();
    }
    static void Shot(QWidget* W, const QString& Name)
    {
        // Runs the event loop for a moment so that pending painting is done before the picture is
        // taken.
        QTest::qWait(300);
        const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Shots);
        EXPECT_TRUE(W->grab().save(Shots + QStringLiteral("/Sync_") + Name + QStringLiteral(".png"))) << Name.toStdString();
    }
    // A click of the mouse on the middle of W.
    static bool Click(QWidget* W)
    {
        // The mouse needs screen coordinates. For a widget of 100 by 40 pixels the middle is 49,
        // 19, which is then shifted by the widget's place on the screen.
        const QPoint G = W->mapToGlobal(W->rect().center());
        QProcess P;
        P.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("sleep"),
                                            QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
        // Waiting for the process does not run the event loop, so on return the click has been
        // sent but not yet handled. True only means that xdotool succeeded; the callers wait for
        // the effect with qWaitFor.
        return P.waitForFinished(20000) && P.exitCode() == 0;
    }
    static bool Shown(QDialog& F)
    {
        F.show();
        F.raise();
        F.activateWindow();
        // A click lands only on a window that is really on the screen, so this waits up to ten
        // seconds for it to be exposed.
        return QTest::qWaitForWindowExposed(&F, 10000);
    }
};

TEST_F(SyncTrialTest, AsANewUserWouldChild)
{
    StartWebServer();
    const QString P = AddProject(CC.get(), QStringLiteral("Probebetrieb"), Ago(900));
    // Brings the project to the server first; the stamp added there below needs it, and its
    // minutes are added to the project's total on that side.
    ASSERT_TRUE(Sync().Ok);
    const QString Up = AddStamp(CC.get(), P, 30, Ago(60));
    const QString Down = AddStamp(SC.get(), P, 45, Ago(50));
    // These make 1500 minutes; with the 30 and the 45 above, ExpectConverged wants a total of 1575
    // on both sides.
    for (int I = 0; I < 300; ++I)   // a day's work of a team, so that the run shows its progress a while
        AddStamp(CC.get(), P, 5, Ago(40));
    InstallRunSyncCommand();
    ASSERT_TRUE(RunSyncHook);

    bool Configured = false, Summarised = false;
    QStringList Progress;
    QTimer Watch;   // the progress window, as it shows during the run
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        // Takes up to three pictures, one per tick, of a visible dialog that is not the summary.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && !dynamic_cast<TfrmSyncSummary*>(W) && W->inherits("QDialog") && Progress.size() < 3) {
                const QString Name = QStringLiteral("Progress%1").arg(Progress.size() + 1);
                EXPECT_TRUE(W->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots/Sync_") + Name + QStringLiteral(".png")));
                Progress << Name;
            }
    });
    // Plays the user for each modal window and returns its result. It is entered again for the
    // settings while the call for the summary still waits below.
    ModalFormResponder = [&](QDialog& F) -> int {
        if (auto* C = dynamic_cast<TfrmSyncConfig*>(&F)) {
            Configured = true;
            EXPECT_TRUE(Shown(F));
            EXPECT_TRUE(C->rbWebserver->isChecked());
            EXPECT_TRUE(C->paWebserver->isVisible());
            EXPECT_EQ(C->edWebServerURL->text(), Web->Address());
            // Emptied so that the next entry is the answer to the connection test. The fixture's
            // DialogResponder records and answers that message.
            Dialogs.clear();
            EXPECT_TRUE(Click(C->btnCheckConnectionWebserver));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialogs.empty(); }, 20000));
            EXPECT_TRUE(!Dialogs.empty() && Dialogs.back().Content.startsWith(QStringLiteral("Die Serverdatenbankverbindung wurde erfolgreich hergestellt.")))
                << (Dialogs.empty() ? std::string() : Dialogs.back().Content.toStdString());
            Shot(C, QStringLiteral("Config"));
            EXPECT_TRUE(Click(C->btnOk));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 10000));
            return F.result();
        }
        auto* S = dynamic_cast<TfrmSyncSummary*>(&F);
        if (!S) {
            ADD_FAILURE() << "unexpected window " << F.windowTitle().toStdString();
            // An unexpected window is cancelled, so the test fails with its title and does not
            // hang.
            return int(mrCancel);
        }
        Summarised = true;
        EXPECT_TRUE(Shown(F));
        QTest::qWait(500);   // the window's first count
        Shot(S, QStringLiteral("Summary"));
        S->cbSyncRange->setCurrentIndex(srAll);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand. The value srAll also serves as the index in the list.
        emit S->cbSyncRange->activated(srAll);
        EXPECT_TRUE(Click(S->btnRefresh));
        auto* Range = F.findChild<QLabel*>(QStringLiteral("lbSyncRange"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Range && Range->text() == QLatin1String("ALLES"); }, 10000));
        auto* Grid = F.findChild<QTableWidget*>(QStringLiteral("grdTables"));
        // Grid is tested first: a missing table fails the check and is not dereferenced.
        EXPECT_TRUE(Grid && QTest::qWaitFor([&] { return Grid->rowCount() > 0; }, 20000));
        Shot(S, QStringLiteral("SummaryAll"));
        EXPECT_TRUE(Click(S->btnConfig));
        // The settings are handled by the nested call while this waits; Configured shows that it
        // took place.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Configured && F.isVisible(); }, 20000));
        QTest::qWait(500);   // counted again after the settings
        // The run with the program's own progress window; Yes to the question.
        InstallProgressWindow();
        // Started only now, so the settings window and the earlier dialogs are not taken for
        // progress.
        Watch.start(100);
        EXPECT_TRUE(Click(S->btnOk));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 10000));
        return F.result();
    };
    // Returns once the summary is closed and the run it asked for is over, so the results can be
    // checked right after it.
    const TSyncRunResult R = RunSyncHook(nullptr, AccountA);
    // Stopped before ExpectConverged, whose own run could otherwise add pictures.
    Watch.stop();
    EXPECT_TRUE(Summarised);
    EXPECT_TRUE(Configured);
    EXPECT_TRUE(R.Ran);
    EXPECT_TRUE(R.Success);
    EXPECT_FALSE(Progress.isEmpty()) << "no progress window was seen";
    // Each stamp is looked for on the side where it was not entered, which shows that both
    // directions worked.
    EXPECT_EQ(Int(SC.get(), "select count(*) from times where times_nr = ?", {Up}), 1);
    EXPECT_EQ(Int(CC.get(), "select count(*) from times where times_nr = ?", {Down}), 1);
    ExpectConverged();
}

// The outer half of the trial: a plain TEST without the fixture, so no database is made here. It
// skips when a needed program or the server database is not available.
TEST(SyncTrial, TriedOnAnXDisplay)
{
    if (const QString Why = kl::test::XvfbChildMissing({QStringLiteral("xdotool"), QStringLiteral("openbox")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    if (!TestDatabase::MySQLConfigured())
        GTEST_SKIP() << "the server database is the MariaDB test server";
    // The name must match the fixture and the test above exactly, or the child would find no test
    // to run. The limit is 240000 milliseconds, four minutes.
    kl::test::ExpectXvfbChildPassed(kl::test::RunTestOnXvfb(QStringLiteral("SyncTrialTest.AsANewUserWouldChild"), SyncTrialChildFlag, 240000));
}

} // namespace
