// The main window and the statistics window: after the last modal window the
// statistics window is opaque again, and standby closes it.
#include "timing/StartupFixture.h"

#include "reports/FormStatistik.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormTimepanel.h"
#include "timing/KLModalEvents.h"

#include <QDialog>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

class StatistikMainWindowTest : public StartupTest {
public:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        // The hook is empty until a test has run InstallStatistik, so it is asked for first. It
        // may return null after the window was deleted, which delete accepts.
        if (MainWindowHooks.StatistikWindow)
            delete MainWindowHooks.StatistikWindow();
        HideTimePanel(false, true);
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(StatistikMainWindowTest, OpaqueAfterAModalWindowAndClosedOnStandby)
{
    ASSERT_TRUE(Start());
    InstallStatistik();
    TfrmTimePanel* Bar = CreateTimebar(Main.get());
    Bar->show();
    InstallModalEvents(*Main);
    ShowStatistik(nullptr, 1, QString(), QString());
    QWidget* F = MainWindowHooks.StatistikWindow();
    ASSERT_TRUE(F);
    // Half opacity beforehand makes the later 1.0 a proof that closing the modal window set it,
    // and not merely the value the window started with.
    F->setWindowOpacity(0.5);

    QDialog Modal;
    Modal.setWindowModality(Qt::ApplicationModal);
    Modal.show();
    // The flag follows the showing and hiding of the dialog itself; no exec loop is needed,
    // because InstallModalEvents watches the events.
    EXPECT_TRUE(Main->ModalDialogOpen);
    Modal.hide();
    EXPECT_FALSE(Main->ModalDialogOpen);
    EXPECT_DOUBLE_EQ(F->windowOpacity(), 1.0);

    ASSERT_TRUE(F->isVisible());
    Main->Messaging->Window.DisableWindowsForStandby();
    EXPECT_FALSE(F->isVisible());
    EXPECT_EQ(MainWindowHooks.StatistikWindow(), F) << "closing hides the one window; it is kept";

    // Without the window neither step fails.
    delete F;
    Modal.show();
    Modal.hide();
    Main->Messaging->Window.DisableWindowsForStandby();
    // The hook reports null once the window is deleted, so callers get no dangling pointer, and
    // TearDown does not delete it a second time.
    EXPECT_EQ(MainWindowHooks.StatistikWindow(), nullptr);
}

KL_INSTANTIATE_DB_TESTS(StatistikMainWindowTest);
