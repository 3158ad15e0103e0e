// The tool-window base: placement inside the work area and off the time bar,
// collapsing glued to the bottom edge, the stored height, Esc, dragging and double-clicking the title.
#include "timing/FormKLBaseToolwindow.h"

#include "controls/dzLabel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;

namespace {

struct TWin : TfrmKLBaseToolwindow {
    explicit TWin(const QString& Name = QStringLiteral("frmTestTool")) : TfrmKLBaseToolwindow(Name)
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

namespace {

// A mouse event at a point of the screen.
void AtScreen(QWidget* Over, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QMouseEvent E(Type, QPointF(Over->mapFromGlobal(At)), QPointF(At), Button, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Over, &E);
}

struct SavedAppbar {
    bool Use = Configuration->UseAppbar;
    int Pos = Configuration->UseAppbarPos;
    ~SavedAppbar()
    {
        Configuration->UseAppbar = Use;
        Configuration->UseAppbarPos = Pos;
    }
};

} // namespace

TEST(BaseToolwindow, EscHidesTheWindowAlsoFromAControlOnIt)
{
    struct Case { Qt::Key Key; Qt::KeyboardModifiers Mods; bool FromChild; bool Hidden; };
    for (const Case& C : {Case{Qt::Key_Escape, Qt::NoModifier, false, true}, Case{Qt::Key_Escape, Qt::NoModifier, true, true},
                          Case{Qt::Key_Escape, Qt::ShiftModifier, false, false}, Case{Qt::Key_A, Qt::NoModifier, true, false}}) {
        TWin W(QStringLiteral("frmTestHandlers"));
        W.show();
        QKeyEvent E(QEvent::KeyPress, C.Key, C.Mods);
        QCoreApplication::sendEvent(C.FromChild ? static_cast<QWidget*>(W.btnClose) : &W, &E);
        EXPECT_EQ(W.isHidden(), C.Hidden) << C.Key << " child " << C.FromChild;
    }
}

TEST(BaseToolwindow, DraggingTheTitleMovesTheWindowAndOnlySidewaysOverTheTimeBar)
{
    TWin W(QStringLiteral("frmTestHandlers"));
    W.show();  // the stored size of an earlier window: set after
    W.resize(150, 100);
    W.move(300, 200);
    int SystemMoves = 0;
    W.StartSystemMove = [&] { ++SystemMoves; return false; };  // no window manager: the window follows itself
    const QPoint Grip = W.lbTitle->mapToGlobal(QPoint(10, 5));
    const QPoint Offset = Grip - W.pos();
    AtScreen(W.lbTitle, QEvent::MouseButtonPress, Grip, Qt::LeftButton, Qt::LeftButton);
    AtScreen(W.lbTitle, QEvent::MouseMove, QPoint(350, 240) + Offset, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SystemMoves, 1);
    EXPECT_EQ(W.pos(), QPoint(350, 240));
    // The time bar lies where the window would go: it keeps its height and slides.
    W.Bar = QRect(0, 100, 800, 25);
    AtScreen(W.lbTitle, QEvent::MouseMove, QPoint(250, 100) + Offset, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(W.pos(), QPoint(250, 240));
    AtScreen(W.lbTitle, QEvent::MouseMove, QPoint(200, 0) + Offset, Qt::NoButton, Qt::LeftButton);  // wholly above it
    EXPECT_EQ(W.pos(), QPoint(200, 0));
    AtScreen(W.lbTitle, QEvent::MouseButtonRelease, QPoint(200, 0) + Offset, Qt::LeftButton, Qt::NoButton);
    // Without the button nothing follows any more.
    AtScreen(W.lbTitle, QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(W.pos(), QPoint(200, 0));

    // With a window manager the first step of the pointer hands the move to
    // it: the window catches up with that step and then does not follow
    // itself; the right button starts nothing.
    W.StartSystemMove = [&] { ++SystemMoves; return true; };
    const QPoint Grip2 = W.lbTitle->mapToGlobal(QPoint(10, 5));
    AtScreen(W.lbTitle, QEvent::MouseButtonPress, Grip2, Qt::RightButton, Qt::RightButton);
    AtScreen(W.lbTitle, QEvent::MouseMove, Grip2 + QPoint(60, 40), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(SystemMoves, 1);
    AtScreen(W.lbTitle, QEvent::MouseButtonPress, Grip2, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(SystemMoves, 1);
    AtScreen(W.lbTitle, QEvent::MouseMove, Grip2 + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SystemMoves, 2);
    AtScreen(W.lbTitle, QEvent::MouseMove, Grip2 + QPoint(200, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(W.pos(), QPoint(201, 0));
}

TEST(BaseToolwindow, ADoubleClickOnTheTitleSendsTheWindowToTheRightEdge)
{
    SavedAppbar Saved;
    struct Case { bool UseAppbar; int Edge; QRect Bar; int Top; };
    for (const Case& C : {Case{true, 1, QRect(0, 0, 800, 30), 30},     // below the bar docked at the top
                          Case{true, 3, QRect(0, 570, 800, 30), 0},    // docked at the bottom
                          Case{false, 1, QRect(200, 300, 205, 25), 0}, // a free bar elsewhere
                          Case{false, 1, QRect(600, 0, 205, 25), 26},  // a free bar in the corner pushes it below
                          Case{true, 1, QRect(), 0}}) {                 // no bar shown
        Configuration->UseAppbar = C.UseAppbar;
        Configuration->UseAppbarPos = C.Edge;
        TWin W(QStringLiteral("frmTestHandlers"));
        W.show();
        W.resize(150, 100);
        W.move(100, 200);
        W.Bar = C.Bar;
        AtScreen(W.lbTitle, QEvent::MouseButtonDblClick, W.lbTitle->mapToGlobal(QPoint(10, 5)), Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(W.pos(), QPoint(650, C.Top)) << C.UseAppbar << C.Edge << C.Bar.y();
    }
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
