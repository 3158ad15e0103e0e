// The tool-window base: placement inside the work area and off the time bar,
// collapsing glued to the bottom edge, the stored height, Esc, dragging and
// double-clicking the title, its menus, look, help and the settings it writes.
#include "timing/FormKLBaseToolwindow.h"

#include "base/hhfuncs.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUrl>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;

namespace {

struct FormKLBaseToolwindowTWin : TfrmKLBaseToolwindow {
    explicit FormKLBaseToolwindowTWin(const QString& Name = QStringLiteral("frmTestTool")) : TfrmKLBaseToolwindow(Name)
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
        FormKLBaseToolwindowTWin W;
        W.resize(150, 100);
        W.Bar = C.Bar;
        W.move(C.To);
        W.CheckOverlappingWithTimepanel();  // what the end of a move runs
        EXPECT_EQ(W.y(), C.Top) << C.To.y();
    }
}

TEST(BaseToolwindow, ShowingKeepsTheStoredPlaceInsideTheWorkArea)
{
    FormKLBaseToolwindowTWin W;
    W.resize(150, 100);
    // No user is logged in: the defaults are right edge and 20 below the top.
    W.PlaceOnShow();
    EXPECT_EQ(W.pos(), QPoint(650, 20));
}

TEST(BaseToolwindow, CollapsingAtTheBottomEdgeKeepsTheLowerEdgeThere)
{
    FormKLBaseToolwindowTWin W;
    W.btnMinimize->show();
    W.resize(150, 100);
    W.move(100, 500);
    W.btnMinimize->setChecked(false);
    W.btnMinimizeClick();
    EXPECT_FALSE(W.IsDroppedDown);
    EXPECT_EQ(W.height(), 19 + 3);
    EXPECT_EQ(W.y() + W.height(), 600);
    EXPECT_EQ(W.btnMinimize->icon().pixmap(7, 7).toImage(), W.imgArrow1.toImage());
    W.btnMinimize->setChecked(true);
    W.btnMinimizeClick();
    EXPECT_TRUE(W.IsDroppedDown);
    EXPECT_EQ(W.btnMinimize->icon().pixmap(7, 7).toImage(), W.imgArrow2.toImage());
    EXPECT_NE(W.imgArrow1.toImage(), W.imgArrow2.toImage());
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
        FormKLBaseToolwindowTWin W(QStringLiteral("frmTestHandlers"));
        W.show();
        QKeyEvent E(QEvent::KeyPress, C.Key, C.Mods);
        QCoreApplication::sendEvent(C.FromChild ? static_cast<QWidget*>(W.btnClose) : &W, &E);
        EXPECT_EQ(W.isHidden(), C.Hidden) << C.Key << " child " << C.FromChild;
    }
}

TEST(BaseToolwindow, DraggingTheTitleMovesTheWindowAndOnlySidewaysOverTheTimeBar)
{
    FormKLBaseToolwindowTWin W(QStringLiteral("frmTestHandlers"));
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
        FormKLBaseToolwindowTWin W(QStringLiteral("frmTestHandlers"));
        W.show();
        W.resize(150, 100);
        W.move(100, 200);
        W.Bar = C.Bar;
        AtScreen(W.lbTitle, QEvent::MouseButtonDblClick, W.lbTitle->mapToGlobal(QPoint(10, 5)), Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(W.pos(), QPoint(650, C.Top)) << C.UseAppbar << C.Edge << C.Bar.y();
    }
}

namespace {

// The look and translucency settings of the configuration, restored after.
struct SavedLook {
    QString Font = Configuration->ToDoFontname;
    int Size = Configuration->ToDoFontSize;
    TColor Color = Configuration->ToDoColor;
    bool Transparent = Configuration->ToDoTransparent;
    int Faktor = Configuration->ToDoTransparentFaktor;
    ~SavedLook()
    {
        Configuration->ToDoFontname = Font;
        Configuration->ToDoFontSize = Size;
        Configuration->ToDoColor = Color;
        Configuration->ToDoTransparent = Transparent;
        Configuration->ToDoTransparentFaktor = Faktor;
    }
};

} // namespace

TEST(BaseToolwindow, WithoutAParameterStoreTheDefaultsStand)
{
    TStringList* Saved = UserParamStore;
    UserParamStore = nullptr;
    {
        FormKLBaseToolwindowTWin W(QStringLiteral("frmTestNoStore"));
        W.resize(150, 100);
        W.IsStayOnTop = W.IsDroppedDown = false;
        W.ReadSettings();
        EXPECT_EQ(W.size(), QSize(150, 100));
        EXPECT_TRUE(W.IsStayOnTop);
        EXPECT_TRUE(W.IsDroppedDown);
        W.PlaceOnShow();
        EXPECT_EQ(W.pos(), QPoint(650, 20));
    }
    UserParamStore = Saved;
}

TEST(BaseToolwindow, StayOnTopAndTransparentFromTheMenu)
{
    ASSERT_TRUE(UserParamStore);
    SavedLook Saved;
    FormKLBaseToolwindowTWin W(QStringLiteral("frmTestMenu"));
    WriteUserParam(W.objectName(), QStringLiteral("StayOnTop"), true);
    W.show();
    // The menu of the client area: a separator, the two items, one hidden;
    // the title's menu closes the window.
    const QList<QAction*> Items = W.pmToolwindow->actions();
    ASSERT_EQ(Items.size(), 3);
    EXPECT_TRUE(Items[0]->isSeparator());
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Immer im Vordergrund"));
    EXPECT_TRUE(W.miImmerimVordergrund->isChecked());
    EXPECT_TRUE(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(W.miTransparent->isVisible());

    W.miImmerimVordergrund->trigger();
    EXPECT_FALSE(W.IsStayOnTop);
    EXPECT_FALSE(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(ReadUserParam(W.objectName(), QStringLiteral("StayOnTop"), true).toBool());
    W.hide();
    W.show();  // a new show keeps the choice
    EXPECT_FALSE(W.miImmerimVordergrund->isChecked());
    W.miImmerimVordergrund->trigger();
    EXPECT_TRUE(W.IsStayOnTop);
    EXPECT_TRUE(ReadUserParam(W.objectName(), QStringLiteral("StayOnTop"), false).toBool());

    Configuration->ToDoTransparentFaktor = 40;
    W.SetFont(QString(), 0, false, Configuration->ToDoColor, false, 40);
    EXPECT_DOUBLE_EQ(W.windowOpacity(), 1.0);
    W.miTransparent->trigger();
    EXPECT_TRUE(Configuration->ToDoTransparent);
    EXPECT_NEAR(W.windowOpacity(), 102 / 255.0, 0.005);
    W.miTransparent->trigger();
    EXPECT_FALSE(Configuration->ToDoTransparent);
    EXPECT_DOUBLE_EQ(W.windowOpacity(), 1.0);

    W.miClose->trigger();
    EXPECT_TRUE(W.isHidden());
}

TEST(BaseToolwindow, ShowingAppliesTheConfiguredLook)
{
    SavedLook Saved;
    Configuration->ToDoFontname = QStringLiteral("DejaVu Sans");
    Configuration->ToDoFontSize = 11;
    Configuration->ToDoColor = 0x00FF00;  // green in Windows order
    Configuration->ToDoTransparent = true;
    Configuration->ToDoTransparentFaktor = 60;
    FormKLBaseToolwindowTWin W(QStringLiteral("frmTestLook"));
    W.show();
    EXPECT_EQ(W.font().pointSize(), 11);
    EXPECT_EQ(W.font().family(), QStringLiteral("DejaVu Sans"));
    for (QWidget* Part : std::initializer_list<QWidget*>{&W, W.paWindow, W.paHeader, W.lbTitle})
        EXPECT_EQ(Part->palette().color(QPalette::Window), QColor(0, 255, 0)) << Part->objectName().toStdString();
    EXPECT_EQ(W.lbTitle->Color(), TColor(0x00FF00));
    EXPECT_EQ(W.AlphaBlendValue, 153);
    EXPECT_NEAR(W.windowOpacity(), 153 / 255.0, 0.005);
}

TEST(BaseToolwindow, F1OpensTheHelpTopicWhenThereIsOne)
{
    QList<QUrl> Opened;
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    for (const QString& Topic : {QStringLiteral("todo_edit.htm"), QString()}) {
        Opened.clear();
        FormKLBaseToolwindowTWin W(QStringLiteral("frmTestHelp"));
        W.HelpKeyword = Topic;
        W.show();
        QKeyEvent E(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(W.btnClose, &E);  // also from a control on it
        ASSERT_EQ(Opened.size(), Topic.isEmpty() ? 0 : 1) << Topic.toStdString();
        if (!Topic.isEmpty())
            EXPECT_EQ(Opened[0].toString(), QStringLiteral("https://handbuch.example/todo_edit.htm"));
    }
    HelpOpenURL = nullptr;
}

TEST(BaseToolwindow, LosingTheActivationOrClosingWritesThePlace)
{
    ASSERT_TRUE(UserParamStore);
    FormKLBaseToolwindowTWin W(QStringLiteral("frmTestWrite"));
    W.show();
    W.resize(150, 100);
    W.move(200, 300);
    QEvent Deactivated(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&W, &Deactivated);  // the offscreen window is not the active one
    EXPECT_EQ(ReadUserParam(W.objectName(), QStringLiteral("Left"), -1).toInt(), 200);
    EXPECT_EQ(ReadUserParam(W.objectName(), QStringLiteral("Top"), -1).toInt(), 300);
    W.move(220, 310);
    W.close();
    EXPECT_EQ(ReadUserParam(W.objectName(), QStringLiteral("Left"), -1).toInt(), 220);
    EXPECT_EQ(ReadUserParam(W.objectName(), QStringLiteral("Top"), -1).toInt(), 310);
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
        FormKLBaseToolwindowTWin W;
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
        FormKLBaseToolwindowTWin W;
        W.btnMinimize->show();
        W.btnMinimize->setChecked(false);
        W.setFixedHeight(19 + 3);
        W.WriteSettings();
        EXPECT_EQ(Stored(), 180) << "no expanded height known: the stored one stays";
    }
    UserParamStore = Saved;
}
