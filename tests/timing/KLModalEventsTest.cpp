// While a modal window runs, the time bar and the favourites bar step back
// and the tray icon has no menu; the last modal window closed brings them back.
#include "StartupFixture.h"

#include "timing/FormFavorites.h"
#include "timing/FormTimepanel.h"
#include "timing/KLModalEvents.h"

#include "base/FormSplash.h"
#include "controls/dzLabel.h"
#include "core/KLConfiguration.h"

#include <QDialog>
#include <QSystemTrayIcon>

using namespace kl;
using namespace kl::test;

namespace {

// Opens and closes application-modal dialogs over a started program and checks how the tool
// windows follow. The object from InstallModalEvents notices the dialogs and keeps
// Main->ModalDialogOpen up to date. While that is true, the time bar and favourites bar are
// dimmed, the favourites bar loses its on-top hint and the tray menu is detached. The bars and the
// tray icon must exist before the first dialog is shown, since the test compares their state
// before, during and after.
class ModalEventsTest : public StartupTest {
public:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        StartupTest::TearDown();
    }
};

// Reads the hint from the window flags, not the actual stacking on the screen.
bool OnTop(const QWidget* W) { return W->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

} // namespace

TEST_P(ModalEventsTest, ToolWindowsStepBackWhileModalWindowsRun)
{
    MakeProject(QStringLiteral("Alpha"));
    ASSERT_TRUE(Start());
    TfrmTimePanel* Bar = CreateTimebar(Main.get());
    Bar->show();
    Main->CreateFavorites();
    TfrmFavorites* Fav = Main->frmFavorites;
    Fav->show();
    ASSERT_TRUE(OnTop(Fav));
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    ASSERT_EQ(PM->TrayIcon->contextMenu(), PM->pmTraybar);
    TModalEvents* Events = InstallModalEvents(*Main);
    // A second call returns the same object, so no second watcher handles each dialog twice.
    EXPECT_EQ(InstallModalEvents(*Main), Events);
    Configuration->TimeWindowTransparent = true;
    // 80 percent of 255 is 204, the opacity expected once the last dialog is closed.
    Configuration->TimeWindowTransparentFaktor = 80;

    // A window that is not modal changes nothing.
    QDialog Plain;
    Plain.show();
    EXPECT_FALSE(Main->ModalDialogOpen);
    Plain.hide();

    QDialog First, Second;
    First.setWindowModality(Qt::ApplicationModal);
    Second.setWindowModality(Qt::ApplicationModal);
    TFrmSplash Splash;
    Splash.show();
    First.show();
    EXPECT_TRUE(Main->ModalDialogOpen);
    EXPECT_FALSE(Splash.isVisible()) << "the splash gives way to the modal window";
    EXPECT_NEAR(Bar->windowOpacity(), 100 / 255.0, 0.01);
    EXPECT_NEAR(Fav->windowOpacity(), 100 / 255.0, 0.01);
    EXPECT_FALSE(OnTop(Fav));
    // Qt hides a widget when its window flags change, so dropping the on-top hint must be followed
    // by showing the bar again.
    EXPECT_TRUE(Fav->isVisible());
    EXPECT_EQ(PM->TrayIcon->contextMenu(), nullptr);
    // The bar's refresh waits.
    const QString Before = Bar->lbActiveProject->Caption();
    // The caption serves as a marker: a refresh would overwrite the x, so finding it unchanged
    // shows that the timer did nothing.
    Bar->lbActiveProject->SetCaption(QStringLiteral("x"));
    Bar->TimerTimeTimer();
    EXPECT_EQ(Bar->lbActiveProject->Caption(), QStringLiteral("x"));

    // Nested: only the last one closed ends it.
    Second.show();
    Second.hide();
    EXPECT_TRUE(Main->ModalDialogOpen);
    First.hide();
    EXPECT_FALSE(Main->ModalDialogOpen);
    EXPECT_NEAR(Bar->windowOpacity(), 204 / 255.0, 0.01);
    EXPECT_TRUE(OnTop(Bar));
    EXPECT_NEAR(Fav->windowOpacity(), 1.0, 0.01);
    // The hint returns according to the bar's own setting, not unconditionally.
    EXPECT_EQ(OnTop(Fav), Fav->IsStayOnTop);
    EXPECT_TRUE(Fav->isVisible());
    EXPECT_EQ(PM->TrayIcon->contextMenu(), PM->pmTraybar);
    Bar->TimerTimeTimer();
    EXPECT_EQ(Bar->lbActiveProject->Caption(), Before);

    // A modal window destroyed while shown ends it too.
    {
        // Nobody calls hide() on this dialog; leaving the scope destroys it. If that went
        // unnoticed, the bars would stay dimmed with no modal window left.
        QDialog Gone;
        Gone.setWindowModality(Qt::ApplicationModal);
        Gone.show();
        EXPECT_TRUE(Main->ModalDialogOpen);
    }
    EXPECT_FALSE(Main->ModalDialogOpen);
    Configuration->TimeWindowTransparent = false;
}

KL_INSTANTIATE_DB_TESTS(ModalEventsTest);
