// The time bar's favourites button and the jump out of the way with Ctrl.
#include "StartupFixture.h"

#include "timing/FormFavorites.h"
#include "timing/FormTimepanel.h"

#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "timing/KLClasses.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

class TimepanelMenusTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;

    void SetUp() override
    {
        StartupTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        if (Configuration)
            Configuration->QuickAccessProjects.clear();
        StartupTest::TearDown();
    }
    void StartBar()
    {
        ASSERT_TRUE(Start());
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->show();
        Bar->RenderTimepanelData();
    }
};

} // namespace

TEST_P(TimepanelMenusTest, TheFavouritesButtonShowsWithFavouritesAndOpensTheirMenuBelowTheBar)
{
    const QString A = MakeProject(QStringLiteral("Alpha")), B = MakeProject(QStringLiteral("Beta"));
    StartBar();
    Main->CreateFavorites();
    ASSERT_TRUE(Main->frmFavorites);
    // Alone in its panel: without the two project menus' buttons.
    Configuration->TimepanelButtons &= ~((1 << 4) | (1 << 5));
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->paButtons1->isVisibleTo(Bar));

    Configuration->QuickAccessProjects = B + QLatin1Char(';') + A;
    Bar->RenderTimepanelData();
    ASSERT_TRUE(Bar->btnFavoriten->isVisibleTo(Bar));
    EXPECT_TRUE(Bar->paButtons1->isVisibleTo(Bar));
    EXPECT_EQ(Bar->btnFavoriten->toolTip(), QStringLiteral("Favoriten"));
    // It stands right of the recording buttons.
    EXPECT_EQ(Bar->paButtons1->x(), Bar->paButtons->x() + Bar->paButtons->width());
    EXPECT_EQ(Bar->paButtons1->width(), Bar->btnFavoriten->x() + Bar->btnFavoriten->width() + 4);

    Bar->btnFavoriten->Click();
    QMenu* Menu = Main->frmFavorites->pmFavorites;
    ASSERT_TRUE(Menu->isVisible());
    EXPECT_EQ(Menu->pos(), Bar->geometry().bottomLeft() + QPoint(0, 1));
    QStringList Items;
    for (QAction* Act : Menu->actions())
        if (!Act->isSeparator())
            Items << Act->text();
    EXPECT_EQ(Items, (QStringList{QStringLiteral("Favoriten"), QStringLiteral("&1. Beta"), QStringLiteral("&2. Alpha")}));
    Menu->close();

    // Its bit in the button set hides it, as does an empty list.
    Configuration->TimepanelButtons &= ~(1 << 11);
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->paButtons1->isVisibleTo(Bar));
    Configuration->TimepanelButtons |= 1 << 11;
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Bar->paButtons1->isVisibleTo(Bar));
    Configuration->QuickAccessProjects.clear();
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->paButtons1->isVisibleTo(Bar));
}

TEST_P(TimepanelMenusTest, TheFreeBarIsDraggedByItsLabelsAndTheDropPlaceSetsTheDockMode)
{
    StartBar();
    // The bar as narrow as without the project manager's two window buttons.
    for (const char* Name : {"acAktionStatistik", "acShowClientManager"})
        if (QAction* A = Main->Projectmanager()->ActionByName(QString::fromLatin1(Name)))
            A->setVisible(false);
    Bar->RenderTimepanelData();
    ASSERT_FALSE(Bar->Docked());
    const QRect Area = Bar->screen()->availableGeometry();
    auto Send = [this](QEvent::Type T, QPoint Global, Qt::MouseButtons Buttons) {
        QWidget* L = Bar->lbActiveProject;
        const QPointF Local = L->mapFromGlobal(QPointF(Global));
        QMouseEvent E(T, Local, QPointF(Global), T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(L, &E);
    };
    // Dragged to: the left edge, the right edge, the centre, elsewhere.
    struct Case {
        int Left;
        TKLDockmode Mode;
    };
    const int W = Bar->width();
    const Case Cases[] = {{Area.left() + 6, dmLeft},
                          {Area.right() - W - 5, dmRight},
                          {Area.center().x() - W / 2 + 12, dmCenter},
                          {Area.left() + 120, dmNone}};
    for (const Case& C : Cases) {
        Bar->move(300, 0);
        const QPoint Press = Bar->geometry().topLeft() + QPoint(Bar->lbActiveProject->x() + 5, 5);
        const QPoint To = Press + QPoint(C.Left - 300, 40);
        Send(QEvent::MouseButtonPress, Press, Qt::LeftButton);
        Send(QEvent::MouseMove, Press + QPoint(1, 0), Qt::LeftButton);
        Send(QEvent::MouseMove, To, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
        EXPECT_EQ(Bar->pos(), QPoint(C.Left, 40)) << C.Left;
        EXPECT_EQ(Configuration->TimeWindowDockmode, C.Mode) << C.Left;
    }
    // A click without moving leaves the bar where it is.
    Bar->move(300, 0);
    const QPoint At = Bar->geometry().topLeft() + QPoint(Bar->lbActiveProject->x() + 5, 5);
    Send(QEvent::MouseButtonPress, At, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At, Qt::NoButton);
    EXPECT_EQ(Bar->pos(), QPoint(300, 0));
    // Shown again with AutoCenter the bar takes its dock mode's place.
    Configuration->AutoCenter = true;
    Configuration->TimeWindowDockmode = dmRight;
    Bar->hide();
    Bar->show();
    EXPECT_EQ(Bar->x(), Area.right() - Bar->width());
}

TEST_P(TimepanelMenusTest, AMoveWithCtrlSendsTheFreeBarToTheOtherEdgeForThreeSeconds)
{
    StartBar();
    ASSERT_FALSE(Bar->Docked());
    Configuration->AutoHide = true;
    const QRect Area = Bar->screen()->availableGeometry();
    auto Move = [this](QWidget* Over, QPoint At, Qt::KeyboardModifiers Mods) {
        QMouseEvent E(QEvent::MouseMove, QPointF(At), Over->mapToGlobal(QPointF(At)), Qt::NoButton, Qt::NoButton, Mods);
        QCoreApplication::sendEvent(Over, &E);
    };
    Bar->move(40, 0);
    // Without Ctrl, or with another key as well, nothing happens.
    Move(Bar->lbActiveProject, {5, 5}, Qt::NoModifier);
    Move(Bar->lbActiveProject, {6, 5}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Bar->y(), 0);
    EXPECT_FALSE(Bar->TimerJumpback->isActive());
    // At the top it jumps to the bottom; moving again meanwhile does nothing.
    Move(Bar->lbTime, {7, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), Area.height() - Bar->height() + 2);
    EXPECT_TRUE(Bar->TimerJumpback->isActive());
    EXPECT_EQ(Bar->TimerJumpback->interval(), 3000);
    Move(Bar->lbBG, {9, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), Area.height() - Bar->height() + 2);
    Bar->TimerJumpbackTimer();
    EXPECT_EQ(Bar->y(), 0);
    EXPECT_FALSE(Bar->TimerJumpback->isActive());

    // Elsewhere it jumps to the top; the same position again does not jump.
    Bar->move(40, 200);
    Move(Bar->paButtons, {9, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), 200);
    Move(Bar->paButtons, {10, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), 0);
    Bar->TimerJumpbackTimer();
    EXPECT_EQ(Bar->y(), 200);

    // Without the setting (and without translucency) it stays.
    Configuration->AutoHide = false;
    Move(Bar->lbTime, {20, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), 200);
    Configuration->TimeWindowTransparent = true;
    Move(Bar->lbTime, {21, 5}, Qt::ControlModifier);
    EXPECT_EQ(Bar->y(), 0);
    Bar->TimerJumpbackTimer();
    Configuration->TimeWindowTransparent = false;
    Configuration->AutoHide = true;
}

TEST_P(TimepanelMenusTest, TheBarGoesWithItsMainWindow)
{
    // A bar left behind would read the freed main window at its next tick.
    StartBar();
    ASSERT_EQ(frmTimePanel, Bar);
    Main.reset();
    EXPECT_EQ(frmTimePanel, nullptr);
    Bar = nullptr;
}

KL_INSTANTIATE_DB_TESTS(TimepanelMenusTest);
