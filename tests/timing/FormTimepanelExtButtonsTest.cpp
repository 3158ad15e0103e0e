// The time bar's extended buttons: when they show, where they stand and what
// they run; the small project manager's quick search they call.
#include "StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/projectmanager.h"
#include "trees/dzKLPicker.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"

#include "controls/dzImageButton.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "timing/KLClasses.h"
#include "timing/KLHotkeys.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

class TimepanelExtButtonsTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    TfrmProjectmanager* PM = nullptr;

    void SetUp() override
    {
        StartupTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        UserRights.Clear();
        HotkeyActions = {};
        ShowStatistikHook = nullptr;
        MainWindowHooks.ShowClientManager = nullptr;
        StartupTest::TearDown();
    }
    void StartBar()
    {
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->DisplayStatus();  // as the start-up timer does after the login
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->show();
        Bar->RenderTimepanelData();
    }
    // The project manager's statistics and client manager, with the windows
    // they open counted.
    void FillHooks(int* Statistics, int* Clients)
    {
        ShowStatistikHook = [Statistics](int, const QString&, const QString&) { ++*Statistics; };
        MainWindowHooks.ShowClientManager = [Clients](QWidget*, const QString&) { ++*Clients; };
        PM->DisplayStatus();
    }
    // The shown buttons of the panel from left to right.
    QStringList Shown() const
    {
        QList<TdzImageButton*> Buttons = Bar->paButtons2->findChildren<TdzImageButton*>();
        std::sort(Buttons.begin(), Buttons.end(), [](auto* L, auto* R) { return L->x() < R->x(); });
        QStringList Out;
        for (TdzImageButton* B : Buttons)
            if (B->isVisibleTo(Bar->paButtons2))
                Out << B->objectName();
        return Out;
    }
    // Types Text into the quick search and ends it with OK.
    void AnswerQuickSearch(const QString& Text)
    {
        FormAnswer = [Text](QDialog& F) {
            if (F.objectName() != QStringLiteral("frmInputQuery"))
                return int(QDialog::Rejected);
            F.findChild<QLineEdit*>(QStringLiteral("edValue"))->setText(Text);
            F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return F.result();
        };
    }
};

} // namespace

TEST_P(TimepanelExtButtonsTest, TheyFollowTheirBitsTheActionsAndTheRight)
{
    MakeProject(QStringLiteral("Alpha"));
    StartBar();
    CurrentUserIsAdmin = true;
    Bar->RenderTimepanelData();
    // Statistics and client manager show by the rights (an administrator).
    EXPECT_EQ(Shown(), (QStringList{"btnProjektManager", "btnClientManager", "btnAuswertung", "btnFind", "btnEmailreport"}));
    ASSERT_TRUE(Bar->paButtons2->isVisibleTo(Bar));
    EXPECT_EQ(Bar->paButtons2->x(), Bar->paButtons1->x() + Bar->paButtons1->width());
    EXPECT_EQ(Bar->paButtons2->width(), Bar->btnProjektManager->width() * 5 + 8);
    EXPECT_EQ(Bar->btnProjektManager->x(), 4);
    EXPECT_EQ(Bar->btnClientManager->x(), 4 + Bar->btnProjektManager->width());
    PM->acAktionStatistik->setVisible(false);
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->btnAuswertung->isVisibleTo(Bar->paButtons2));

    struct Case {
        const char* What;
        int ClearedButtons;
        int ClearedItems;
        QStringList Shown;
        bool Panel;
    };
    const Case Cases[] = {
        {"all", 0, 0, {"btnProjektManager", "btnClientManager", "btnFind", "btnEmailreport"}, true},
        {"no quick search, no project manager", (1 << 6) | (1 << 8), 0, {"btnClientManager", "btnEmailreport"}, true},
        // The e-mail report alone does not show the panel.
        {"only the e-mail report", (1 << 6) | (1 << 8) | (1 << 10), 0, {"btnEmailreport"}, false},
        {"no extended buttons", 0, 1 << 9, {"btnProjektManager", "btnClientManager", "btnFind", "btnEmailreport"}, false},
    };
    const int Buttons = Configuration->TimepanelButtons, Items = Configuration->TimepanelItems;
    for (const Case& C : Cases) {
        Configuration->TimepanelButtons = Buttons & ~C.ClearedButtons;
        Configuration->TimepanelItems = Items & ~C.ClearedItems;
        Bar->RenderTimepanelData();
        EXPECT_EQ(Shown(), C.Shown) << C.What;
        EXPECT_EQ(Bar->paButtons2->isVisibleTo(Bar), C.Panel) << C.What;
    }
    Configuration->TimepanelButtons = Buttons;
    Configuration->TimepanelItems = Items;

    // Without the right no e-mail report; with it, enabled only while a
    // project runs.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->btnEmailreport->isVisibleTo(Bar->paButtons2));
    UserRights.Add(QLatin1String(TfrmTimePanel::RightEmailreport) + QLatin1Char('='));
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Bar->btnEmailreport->isVisibleTo(Bar->paButtons2));
    EXPECT_FALSE(Bar->btnEmailreport->isEnabled());
    GlobalProjectList->SetActiveProject(GlobalProjectList->Items(0));
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Bar->btnEmailreport->isEnabled());
}

TEST_P(TimepanelExtButtonsTest, TheyRunTheirCommands)
{
    MakeProject(QStringLiteral("Alpha"));
    StartBar();
    CurrentUserIsAdmin = true;
    int Statistics = 0, Clients = 0;
    QAction* Stat = PM->acAktionStatistik;
    // With nothing behind them the two buttons show disabled.
    ShowStatistikHook = nullptr;
    MainWindowHooks.ShowClientManager = nullptr;
    PM->DisplayStatus();
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Bar->btnAuswertung->isVisibleTo(Bar->paButtons2));
    EXPECT_FALSE(Bar->btnAuswertung->isEnabled());
    EXPECT_FALSE(Bar->btnClientManager->isEnabled());
    FillHooks(&Statistics, &Clients);
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Bar->btnAuswertung->isEnabled());
    EXPECT_TRUE(Bar->btnClientManager->isEnabled());
    Bar->btnAuswertung->Click();
    Bar->btnClientManager->Click();
    EXPECT_EQ(Statistics, 1);
    EXPECT_EQ(Clients, 1);
    Stat->setEnabled(false);  // a disabled action is not run
    Bar->btnAuswertung->Click();
    EXPECT_EQ(Statistics, 1);

    // The project manager window: shown, then hidden again.
    ASSERT_FALSE(PM->isVisible());
    Bar->btnProjektManager->Click();
    EXPECT_TRUE(PM->isVisible());
    Bar->btnProjektManager->Click();
    EXPECT_FALSE(PM->isVisible());
    EXPECT_FALSE(QApplication::overrideCursor());

    // The e-mail report menu opens below its button.
    GlobalProjectList->SetActiveProject(GlobalProjectList->Items(0));
    Bar->RenderTimepanelData();
    Bar->btnEmailreport->Click();
    ASSERT_TRUE(Bar->pmEmailreport->isVisible());
    EXPECT_EQ(Bar->pmEmailreport->pos(), Bar->ScreenPoint(Bar->btnEmailreport, QPoint(0, Bar->btnEmailreport->height())));
    Bar->pmEmailreport->close();
}

TEST_P(TimepanelExtButtonsTest, QuickSearchStartsByNumberElseFiltersTheProjectList)
{
    const QString A = MakeProject(QStringLiteral("Alpha")), B = MakeProject(QStringLiteral("Beta Bau"));
    MakeProject(QStringLiteral("Gamma"));
    Exec(QStringLiteral("update projects set projectnumber = '4711' where project_nr = ?"), {A});
    Exec(QStringLiteral("update projects set projectnumber = 'B-12' where project_nr = ?"), {B});
    StartBar();

    // A project number starts that project; the window stays hidden.
    AnswerQuickSearch(QStringLiteral("4711"));
    Bar->btnFind->Click();
    ASSERT_EQ(Forms, QStringList{"frmInputQuery"});
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    EXPECT_FALSE(PM->isVisible());

    // Any other text: the window's tree filtered by the project search, the
    // first match focused; the running project stays.
    const auto ShownItems = [this] {
        QStringList Out;
        PM->vtvProjects->ForEachNode([&](const QModelIndex& N) {
            if (const TProjectRecOld* R = PM->vtvProjects->Rec(N); TProjectTree::IsProjectNode(R))
                Out << R->Project_Nr;
        });
        return Out;
    };
    AnswerQuickSearch(QStringLiteral("bau"));
    Bar->btnFind->Click();
    EXPECT_TRUE(PM->isVisible());
    EXPECT_EQ(PM->edFilterProjektname->Searchtext(), QStringLiteral("bau"));
    EXPECT_EQ(ShownItems(), QStringList{B});
    const TProjectRecOld* Focused = PM->FocusedRec();
    ASSERT_TRUE(Focused);
    EXPECT_EQ(Focused->Project_Nr, B);
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    // A project number is searched exactly: a part of one finds nothing.
    AnswerQuickSearch(QStringLiteral("B-1"));
    InstallHotkeys(*Main);
    HotkeyActions.Named[QStringLiteral("hk_quickfilter")]();  // the hot key runs the same command
    EXPECT_TRUE(ShownItems().isEmpty());
    // Nothing found: an empty tree; clearing the search shows all.
    AnswerQuickSearch(QStringLiteral("Zeta"));
    Bar->btnFind->Click();
    EXPECT_TRUE(ShownItems().isEmpty());
    PM->edFilterProjektname->ClearText();
    PM->RefreshProjects(QString(), true, false, QString());
    EXPECT_EQ(ShownItems().size(), 3);

    // Cancelled: nothing changes.
    const int Asked = Forms.size();
    FormAnswer = nullptr;
    PM->hide();
    Bar->btnFind->Click();
    EXPECT_EQ(Forms.size(), Asked + 1);
    EXPECT_FALSE(PM->isVisible());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
}

KL_INSTANTIATE_DB_TESTS(TimepanelExtButtonsTest);
