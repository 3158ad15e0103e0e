// The tool-window base: placement inside the work area and off the time bar,
// collapsing glued to the bottom edge, the stored height.
#include "timing/FormKLBaseToolwindow.h"

#include "rtl/Classes.h"
#include "core/KLFuncsSession.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;

namespace {

struct TWin : TfrmKLBaseToolwindow {
    TWin() : TfrmKLBaseToolwindow(QStringLiteral("frmTestTool"))
    {
        WorkArea = [] { return QRect(0, 0, 800, 600); };
        TimepanelRect = [this] { return Bar; };
    }
    QRect Bar;
};

} // namespace

TEST(BaseToolwindow, AMoveOntoTheTimeBarEndsBelowOrAboveIt)
{
    struct Case { QRect Bar; QPoint To; int Top; };
    for (const Case& C : {Case{QRect(0, 0, 800, 25), QPoint(100, 10), 26},      // pushed below
                          Case{QRect(0, 500, 800, 25), QPoint(100, 450), 399},  // no room below: above
                          Case{QRect(0, 0, 800, 25), QPoint(100, 25), 25},      // touching: no overlap
                          Case{QRect(), QPoint(100, 10), 10}}) {                 // no time bar
        TWin W;
        W.resize(150, 100);
        W.Bar = C.Bar;
        W.move(C.To);
        W.CheckOverlappingWithTimepanel();  // what the end of a move runs
        EXPECT_EQ(W.y(), C.Top) << C.To.y();
    }
}

TEST(BaseToolwindow, ShowingKeepsTheStoredPlaceInsideTheWorkArea)
{
    TWin W;
    W.resize(150, 100);
    // No user is logged in: the defaults are right edge and 20 below the top.
    W.PlaceOnShow();
    EXPECT_EQ(W.pos(), QPoint(650, 20));
}

TEST(BaseToolwindow, CollapsingAtTheBottomEdgeKeepsTheLowerEdgeThere)
{
    TWin W;
    W.btnMinimize->show();
    W.resize(150, 100);
    W.move(100, 500);
    W.btnMinimize->setChecked(false);
    W.btnMinimizeClick();
    EXPECT_FALSE(W.IsDroppedDown);
    EXPECT_EQ(W.height(), 19 + 3);
    EXPECT_EQ(W.y() + W.height(), 600);
    W.btnMinimize->setChecked(true);
    W.btnMinimizeClick();
    EXPECT_TRUE(W.IsDroppedDown);
    EXPECT_EQ(W.height(), 100);
    EXPECT_EQ(W.y() + W.height(), 600);
}

// Written while collapsed, "height" is the height the window had expanded;
// collapsed before any expanded height is known, the stored one stays.
TEST(BaseToolwindow, TheStoredHeightIsTheExpandedOne)
{
    TStringList Store;
    TStringList* Saved = UserParamStore;
    UserParamStore = &Store;
    auto Stored = [] { return ReadUserParam(QStringLiteral("frmTestTool"), QStringLiteral("height"), 0).toInt(); };
    {
        TWin W;
        W.btnMinimize->show();
        W.resize(150, 240);
        W.btnMinimize->setChecked(true);
        W.WriteSettings();
        EXPECT_EQ(Stored(), 240) << "expanded: its height";
        W.btnMinimize->setChecked(false);
        W.btnMinimizeClick();
        ASSERT_EQ(W.height(), 19 + 3);
        W.WriteSettings();
        EXPECT_EQ(Stored(), 240) << "collapsed: still the expanded height";
    }
    {
        WriteUserParam(QStringLiteral("frmTestTool"), QStringLiteral("height"), 180);
        TWin W;
        W.btnMinimize->show();
        W.btnMinimize->setChecked(false);
        W.setFixedHeight(19 + 3);
        W.WriteSettings();
        EXPECT_EQ(Stored(), 180) << "no expanded height known: the stored one stays";
    }
    UserParamStore = Saved;
}
