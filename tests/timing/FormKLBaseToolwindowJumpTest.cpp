// The tool-window base's jump out of the way: a pointer move with exactly
// Ctrl held sends the window to the other half of the work area, half
// transparent, and the timer brings it back.
#include "timing/FormKLBaseToolwindow.h"

#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kl;

namespace {

struct TWin : TfrmKLBaseToolwindow {
    explicit TWin(QRect Area) : TfrmKLBaseToolwindow(QStringLiteral("frmTestJump"))
    {
        WorkArea = [Area] { return Area; };
        TimepanelRect = [this] { return Bar; };
        resize(150, 100);
    }
    QRect Bar;
};

void Move(QWidget* Over, QPoint At, Qt::KeyboardModifiers Mods)
{
    QMouseEvent E(QEvent::MouseMove, QPointF(At), Over->mapToGlobal(QPointF(At)), Qt::NoButton, Qt::NoButton, Mods);
    QCoreApplication::sendEvent(Over, &E);
}

struct SavedConfiguration {
    bool AutoHide = Configuration->AutoHide, Transparent = Configuration->ToDoTransparent;
    int Factor = Configuration->ToDoTransparentFaktor;
    ~SavedConfiguration()
    {
        Configuration->AutoHide = AutoHide;
        Configuration->ToDoTransparent = Transparent;
        Configuration->ToDoTransparentFaktor = Factor;
    }
};

} // namespace

TEST(BaseToolwindowJump, CtrlSendsTheWindowToTheOtherHalfAndTheTimerBringsItBack)
{
    SavedConfiguration Saved;
    Configuration->AutoHide = true;
    Configuration->ToDoTransparent = true;
    Configuration->ToDoTransparentFaktor = 80;
    struct Case { QRect Area; QRect Bar; int From; int To; };
    for (const Case& C : {Case{QRect(0, 0, 800, 600), QRect(), 50, 502},          // upper half: to the bottom (+2)
                          Case{QRect(0, 0, 800, 600), QRect(), 299, 502},         // just above the middle
                          Case{QRect(0, 0, 800, 600), QRect(), 300, 0},           // lower half: to the top
                          Case{QRect(0, 30, 800, 570), QRect(), 400, 30},         // below a panel at the top
                          Case{QRect(0, 0, 800, 600), QRect(0, 0, 800, 25), 400, 26}}) {  // the top is the bar's: below it
        TWin W(C.Area);
        W.Bar = C.Bar;
        W.move(100, C.From);
        Move(W.lbTitle, {5, 5}, Qt::ControlModifier);
        EXPECT_EQ(W.y(), C.To) << C.From;
        EXPECT_TRUE(W.TimerJumpback->isActive());
        EXPECT_EQ(W.TimerJumpback->interval(), 3000);
        EXPECT_NEAR(W.windowOpacity(), 127 / 255.0, 0.01);
        // Moving again while it is away does nothing.
        Move(W.Panel, {8, 9}, Qt::ControlModifier);
        EXPECT_EQ(W.y(), C.To);
        W.TimerJumpbackTimer();
        EXPECT_EQ(W.y(), C.From);
        EXPECT_FALSE(W.TimerJumpback->isActive());
        EXPECT_NEAR(W.windowOpacity(), 204 / 255.0, 0.01);  // its configured 80 %
    }
}

TEST(BaseToolwindowJump, NothingJumpsWithoutExactlyCtrlTheSettingOrANewPoint)
{
    SavedConfiguration Saved;
    Configuration->AutoHide = true;
    Configuration->ToDoTransparent = false;
    TWin W(QRect(0, 0, 800, 600));
    W.move(100, 50);
    Move(W.paHeader, {5, 5}, Qt::NoModifier);
    Move(W.paHeader, {6, 5}, Qt::ControlModifier | Qt::ShiftModifier);
    Move(W.paHeader, {6, 5}, Qt::ControlModifier);  // the same point as the move before
    EXPECT_EQ(W.y(), 50);
    Configuration->AutoHide = false;
    Move(W.paHeader, {7, 5}, Qt::ControlModifier);
    EXPECT_EQ(W.y(), 50);
    EXPECT_FALSE(W.TimerJumpback->isActive());
    // A move over the form itself counts too; back, it is opaque again.
    Configuration->AutoHide = true;
    Move(&W, {20, 30}, Qt::ControlModifier);
    EXPECT_EQ(W.y(), 502);
    W.TimerJumpbackTimer();
    EXPECT_EQ(W.y(), 50);
    EXPECT_DOUBLE_EQ(W.windowOpacity(), 1.0);
}
