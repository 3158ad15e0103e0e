// The late entry as the favourites bar's menu and the "-timestamp_new" verb
// open it: the bar's button's project, the running project for the verb,
// always for the logged-in user.
#include "StartupFixture.h"

#include "timing/FormFavorites.h"
#include "timing/KLClasses.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLTimestampDialogs.h"

#include "core/KLConfiguration.h"

#include <QAction>

using namespace kl;
using namespace kl::test;

namespace {

// Replaces the late entry dialog by a hook that records each request in Seen and returns true, so
// the tests check what the dialog would have been given. The menu and the command verb are driven
// through the started main form and end in the same hook.
class LateEntryEntryPointsTest : public StartupTest {
public:
    std::vector<TNachtragRequest> Seen;

    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeUser({}, true, true);
        ShowNachtragHook = [this](const TNachtragRequest& R) {
            Seen.push_back(R);
            return true;
        };
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it is cleared before the fixture goes.
        ShowNachtragHook = nullptr;
        if (Configuration)
            Configuration->QuickAccessProjects.clear();
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(LateEntryEntryPointsTest, TheFavouritesMenuOpensItForTheButtonsProject)
{
    const QString A = MakeProject(QStringLiteral("Alpha")), B = MakeProject(QStringLiteral("Beta"));
    ASSERT_TRUE(Start());
    Main->CreateFavorites();
    TfrmFavorites* W = Main->frmFavorites;
    ASSERT_TRUE(W);
    // The list must stand before DisplayFavorites builds the buttons from it.
    Configuration->QuickAccessProjects = A + QLatin1Char(';') + B;
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 2);
    // Buttons count from 0, so Button(1) is Beta. The popup handler runs first, because it is told
    // the button whose project the menu item then uses.
    W->pmToolwindowPopup(W->Button(1));
    ASSERT_TRUE(W->miNachtrag->isEnabled());
    ASSERT_TRUE(W->miNachtrag->isVisible());
    W->miNachtrag->trigger();
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Project_nr, B);
    EXPECT_EQ(Seen[0].User_nr, User);
    EXPECT_EQ(Seen[0].Owner, W);
    EXPECT_EQ(Seen[0].Date, 0);
}

TEST_P(LateEntryEntryPointsTest, TheVerbOpensItForTheRunningProjectOrNone)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    MakeProject(QStringLiteral("Beta"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CommandVerbActions.LateEntry);
    // The command line starts with the program name, as a real one does.
    KommandozeileAuswerten(QStringLiteral("kelvo -timestamp_new"));
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].Project_nr.isEmpty()) << "nothing runs";
    EXPECT_EQ(Seen[0].User_nr, User);

    ASSERT_TRUE(GlobalProjectList);
    TProject* P = GlobalProjectList->FindByNr(A);
    ASSERT_TRUE(P);
    // The same verb now has an active project, so the second request must carry its number and
    // client.
    GlobalProjectList->SetActiveProject(P);
    ASSERT_EQ(GlobalProjectList->ActiveProject(), P);
    KommandozeileAuswerten(QStringLiteral("kelvo -timestamp_new"));
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[1].Project_nr, A);
    EXPECT_EQ(Seen[1].Client_nr, P->Client_Nr());
    // No project is left active for the teardown.
    GlobalProjectList->SetActiveProject(nullptr);
}

KL_INSTANTIATE_DB_TESTS(LateEntryEntryPointsTest);
