// The main window's sub-project menu: what a digit hot key of a main project
// without time account opens, and the favourites bar too.
#include "EngineFixture.h"

#include "timing/FormFavorites.h"
#include "timing/KLHotkeys.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

using namespace kl;
using namespace kl::test;

namespace {

// Opens the sub-project menu by hot key, by direct call and from the favourites bar, and checks
// its entries and that opening it starts nothing. SetUp builds one main project without time
// account, three sub-projects that belong in the menu and four that do not, then loads the engine
// and installs the menu on a plain widget. Clicks on entries end in a recorder, so Clicked holds
// the key of the chosen project.
class SubprojectsMenuTest : public EngineTest {
public:
    std::unique_ptr<QWidget> Owner;
    QString Parent, One, Two, Three;
    bool SavedUse = false;
    int SavedModifier = 0;
    QStringList Clicked;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GlobalProjectList = PL.get();
        SavedUse = Configuration->UseHotkeys;
        SavedModifier = Configuration->HotKeyModifier;
        Configuration->UseHotkeys = true;
        HotkeyActions = {};
        HotkeyActions.ProjectManagerExists = [] { return true; };
        HotkeyActions.ProjektClick = [this](QAction* A) { Clicked << A->property("klProjectItem").toString(); };
        Parent = MakeProject({.Name = "Oben", .Timeaccount = false});
        // Made before "Eins" with the same SubOrder, yet expected after it: equal places are
        // sorted by name, not by the order of making.
        Two = MakeProject({.Name = "Zwei & Co", .Parent = Parent, .SubOrder = 1});
        One = MakeProject({.Name = "Eins", .Parent = Parent, .SubOrder = 1});
        Three = MakeProject({.Name = "Drei", .Parent = Parent, .SubOrder = 2});
        // Left out: not in the quick menu, without time account, finished,
        // not assigned to the user.
        MakeProject({.Name = "Kein Menü", .Parent = Parent, .MenuItem = 0});
        MakeProject({.Name = "Ohne Konto", .Timeaccount = false, .Parent = Parent});
        MakeProject({.Name = "Fertig", .State = psFinished, .Parent = Parent});
        MakeProject({.Name = "Fremd", .Parent = Parent, .Assigned = false});
        // Hot-key number 3 belongs to the digit 2, since the hot-key ids count from zero.
        Exec(QStringLiteral("update userprojects set shortcut = 3 where project_nr = ?"), {Parent});
        ASSERT_TRUE(Load());
        Owner = std::make_unique<QWidget>();
        InstallSubprojectsMenu(Owner.get());
    }
    void TearDown() override
    {
        Owner.reset();
        HotkeyActions = {};
        GlobalProjectList = nullptr;
        // TearDown also runs after a SetUp that was skipped or failed, so Configuration is checked
        // before use.
        if (Configuration) {
            Configuration->UseHotkeys = SavedUse;
            Configuration->HotKeyModifier = SavedModifier;
        }
        EngineTest::TearDown();
    }
    // Separators are left out and disabled entries marked " [aus]", so one list comparison covers
    // text, order and state.
    static QStringList Items(QMenu* M)
    {
        QStringList R;
        for (QAction* A : M->actions())
            if (!A->isSeparator())
                R << A->text() + (A->isEnabled() ? QString() : QStringLiteral(" [aus]"));
        return R;
    }
};

} // namespace

TEST_P(SubprojectsMenuTest, ADigitKeyOfAMainProjectWithoutTimeAccountOpensItsSubProjectsAtTheMouse)
{
    // The running project's entry is expected to be disabled, so "Drei" is started before the menu
    // is filled.
    SetActiveProject(Three);
    QMenu* Menu = SubprojectsMenu();
    ASSERT_TRUE(Menu);
    HotkeyPressed(HotkeyShortcutId + 2);  // digit 2: hot-key number 3
    ASSERT_TRUE(Menu->isVisible());
    // The main project heads the list as a disabled caption without a number. The ampersand in
    // "Zwei & Co" is doubled because Qt would otherwise take it as a mnemonic mark.
    EXPECT_EQ(Items(Menu), (QStringList{QStringLiteral("Oben [aus]"), QStringLiteral("1. Eins"), QStringLiteral("2. Zwei && Co"),
                                        QStringLiteral("3. Drei [aus]")}));
    EXPECT_EQ(Menu->defaultAction()->text(), QStringLiteral("Oben"));
    EXPECT_TRUE(Menu->defaultAction()->font().bold());
    EXPECT_EQ(PL->ActiveProject(), P(Three));
    // actions() also counts the separator that Items() leaves out, so index 2 is "Eins", the
    // second entry in the list above.
    Menu->actions().at(2)->trigger();
    EXPECT_EQ(Clicked, QStringList{One});
    Menu->close();

    // Opened again it is filled anew, not added to.
    ASSERT_TRUE(PopupSubprojectsMenu(P(Parent)));
    // The caption and three sub-projects; entries added to the old ones would give eight.
    EXPECT_EQ(Items(Menu).size(), 4);
    Menu->close();
    // Nobody logged in: it stays closed.
    const QString Saved = CurrentUserNr;
    CurrentUserNr.clear();
    EXPECT_FALSE(PopupSubprojectsMenu(P(Parent)));
    EXPECT_FALSE(Menu->isVisible());
    CurrentUserNr = Saved;
}

TEST_P(SubprojectsMenuTest, TheFavouritesBarOffersTheSameMenuForAMainProjectWithoutTimeAccount)
{
    Configuration->QuickAccessProjects = Parent;
    TfrmFavorites W;
    W.DisplayFavorites(true);
    ASSERT_EQ(W.ButtonCount(), 1);
    EXPECT_TRUE(W.Button(0)->isEnabled());
    W.Button(0)->click();
    EXPECT_TRUE(SubprojectsMenu()->isVisible());
    EXPECT_EQ(Items(SubprojectsMenu()).size(), 4);
    // The click must only open the menu: a main project without time account is not started
    // itself.
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    SubprojectsMenu()->close();
    // TearDown here puts back only the two hot-key settings, so the test clears this one itself.
    Configuration->QuickAccessProjects.clear();
}

KL_INSTANTIATE_DB_TESTS(SubprojectsMenuTest);
