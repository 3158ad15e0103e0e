/*
 * Tests a progress bar on its own and the progress window built around it. The first part checks
 * how the bar keeps its position within bounds and turns it into text and a fill width. The second
 * starts real windows, clicks their buttons or sends Escape, and checks layout, pause, cancel and
 * closing. A cancel or pause is only a state that the running operation has to ask for, and it
 * changes only when events are let through. Tests share application-wide state such as the start
 * hook, the Escape flag and the style, so they put it back.
 */
#include "controls/DZProgress.h"
#include "controls/DZProgressbar.h"
#include "controls/FormDZProgress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

using namespace kl;

namespace {

// ============================================================ the bar

TEST(TdzProgressbar, SettersKeepPositionWithinTheBounds)
{
    struct Case {
        const char* What;
        std::function<void(TdzProgressbar&)> Change;
        qint64 Min, Max, Position;
    };
    // A position outside the bounds is pulled in rather than refused, and moving a bound moves the
    // position with it: from 90 a step of 30 would reach 120 but stops at 100. Negative bounds are
    // stored as 0.
    const Case Cases[] = {
        {"defaults", [](TdzProgressbar&) {}, 0, 100, 0},
        {"negative bounds become 0", [](TdzProgressbar& B) { B.SetMin(-5); B.SetMax(-1); }, 0, 0, 0},
        {"above Max shows Max", [](TdzProgressbar& B) { B.SetPosition(150); }, 0, 100, 100},
        {"below Min shows Min", [](TdzProgressbar& B) { B.SetMin(10); B.SetPosition(3); }, 10, 100, 10},
        {"lower Max lowers Position", [](TdzProgressbar& B) { B.SetPosition(80); B.SetMax(40); }, 0, 40, 40},
        {"higher Min raises Position", [](TdzProgressbar& B) { B.SetPosition(5); B.SetMin(20); }, 20, 100, 20},
        {"StepIt stops at Max", [](TdzProgressbar& B) { B.SetStep(30); B.SetPosition(90); B.StepIt(); }, 0, 100, 100},
        {"StepIt adds Step", [](TdzProgressbar& B) { B.SetStep(7); B.StepIt(); B.StepIt(); }, 0, 100, 14},
        {"64-bit range",
         [](TdzProgressbar& B) { B.SetMax(std::numeric_limits<qint64>::max()); B.SetPosition(qint64(1) << 40); },
         0, std::numeric_limits<qint64>::max(), qint64(1) << 40},
    };
    for (const Case& C : Cases) {
        // A new bar for each row, as every row counts on the defaults 0, 100 and 0.
        TdzProgressbar Bar;
        C.Change(Bar);
        EXPECT_EQ(Bar.Min(), C.Min) << C.What;
        EXPECT_EQ(Bar.Max(), C.Max) << C.What;
        EXPECT_EQ(Bar.Position(), C.Position) << C.What;
    }
}

TEST(TdzProgressbar, BarText)
{
    const qint64 Big = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 Max, Position;
        bool ShowPercentage;
        const char* Text;
        const char* Expected;
    };
    // 425 of 1000 is 42.5 percent and shows as 42. With Big, multiplying the position by 100 first
    // would overflow 64 bits, so the percentage has to be found another way. While the percentage
    // is on, a text that was set is not shown.
    const Case Cases[] = {
        {100, 0, true, "", "0%"},
        {1000, 425, true, "", "42%"},       // truncated, not rounded
        {100, 29, true, "", "29%"},         // 0.29 * 100 is 28.999... in floating point
        {100, 100, true, "ignored", "100%"},
        {Big, Big / 2, true, "", "49%"},    // (2^63 - 1) div 2 is just below one half
        {0, 0, true, "", ""},               // Max 0: never a text
        {0, 0, false, "Datei", ""},
        {100, 50, false, "", ""},
        {100, 50, false, "Datei 1 von 2", "Datei 1 von 2"},
    };
    for (const Case& C : Cases) {
        TdzProgressbar Bar;
        // Max goes first: against the default of 100 a position of 425 would be cut to 100.
        Bar.SetMax(C.Max);
        Bar.SetPosition(C.Position);
        Bar.SetShowPercentage(C.ShowPercentage);
        Bar.SetText(QString::fromUtf8(C.Text));
        EXPECT_EQ(Bar.BarText(), QString::fromUtf8(C.Expected)) << C.Max << " " << C.Position;
    }
}

TEST(TdzProgressbar, FillRect)
{
    const QRect Area(2, 2, 146, 16);  // right edge 148
    struct Case {
        qint64 Max, Position;
        int Width;
    };
    // The fill's right edge is the area's right edge scaled by the position: 148 * 50 / 100 = 74,
    // and less the left edge of 2 that is 72, not half of 146. At position 0 this would be
    // negative and is held at 0. With Max 0 nothing is filled.
    for (const Case& C : {Case{100, 0, 0}, Case{100, 50, 72}, Case{100, 100, 146}, Case{0, 0, 0}, Case{0, 50, 0}}) {
        TdzProgressbar Bar;
        Bar.SetMax(C.Max);
        Bar.SetPosition(C.Position);
        const QRect Fill = Bar.FillRect(Area);
        EXPECT_EQ(Fill.left(), 2);
        EXPECT_EQ(Fill.top(), 2);
        EXPECT_EQ(Fill.height(), 16);
        EXPECT_EQ(Fill.width(), C.Width) << C.Max << " " << C.Position;
    }
}

// ============================================================ the window

template <class T>
T* ProgressChild(const TDZProgress& P, const char* Name)
{
    // Children are found by object name. FrmProgress can be null once the window is gone; then, or
    // for an unknown name, the test is marked as failed and null is returned.
    T* C = P.FrmProgress ? P.FrmProgress->findChild<T*>(QLatin1String(Name)) : nullptr;
    EXPECT_NE(C, nullptr) << Name;
    return C;
}

QPushButton* Button(const TDZProgress& P, const char* Name)
{
    return ProgressChild<QPushButton>(P, Name);
}

QString LabelText(const TDZProgress& P, const char* Name)
{
    QLabel* L = ProgressChild<QLabel>(P, Name);
    return L ? L->text() : QString();
}

void SendEscape(QWidget* Window)
{
    // Sent straight to the window, so the key arrives without the window having keyboard focus.
    // Both press and release are sent, as from a real key.
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Window, &Press);
    QApplication::sendEvent(Window, &Release);
}

class ProgressWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        // One test installs the hook that makes the base function give real windows; left in place
        // it would also act on later tests.
        StartProgressExHook = nullptr;
        // An Escape a test pressed must not cut a later closing delay short.
        EscapePressed(nullptr);
        // Objects given to deleteLater() are freed by a running event loop, and a test has none,
        // so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives a visible window with a maximum of 10, the Cancel button and an icon. The closing
    // delay is set to 0 so that tests do not wait each time a window goes away; a test that calls
    // Close() with another delay has to set it back.
    static std::unique_ptr<TDZProgress> Start(int Width = 0, QWidget* Owner = nullptr)
    {
        auto P = StartProgressEx(QStringLiteral("Datensicherung"), piBackup, QStringLiteral("Sichere die Datenbank"),
                                 QStringLiteral("Tabelle projects"), 10, Width, true, Owner);
        P->SetDelayBeforeClose(0);
        return P;
    }
};

TEST_F(ProgressWindow, StartProgressExShowsAConfiguredWindow)
{
    auto P = Start();
    TFrmDZProgress* F = P->FrmProgress;
    ASSERT_TRUE(F && F->isVisible());
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Datensicherung"));
    EXPECT_EQ(LabelText(*P, "lbStatus"), QStringLiteral("Sichere die Datenbank"));
    EXPECT_TRUE(F->lbStatus->font().bold());
    EXPECT_EQ(LabelText(*P, "lbStatus2"), QStringLiteral("Tabelle projects"));
    EXPECT_FALSE(F->lbStatus2->isHidden());
    EXPECT_EQ(F->pb->Max(), 10);
    EXPECT_FALSE(F->imgIcon->isHidden());
    EXPECT_FALSE(F->imgIcon->pixmap().isNull());
    // QRect::right() is the last column inside, hence the + 1; the panel then starts after a gap
    // of 10.
    EXPECT_EQ(F->paProgress->x(), F->imgIcon->geometry().right() + 1 + 10);
    EXPECT_EQ(F->width(), 400);
    EXPECT_TRUE(F->pbSub->isHidden());
    EXPECT_TRUE(Button(*P, "btnPause")->isHidden());
    EXPECT_TRUE(Button(*P, "btnMinimize")->isHidden());
    EXPECT_FALSE(Button(*P, "btnCancel")->isHidden());
    // The other windows take no input while it is shown.
    EXPECT_EQ(QApplication::activeModalWidget(), F);
    EXPECT_FALSE(P->Cancel());
    EXPECT_FALSE(P->IsPausing());

    // An empty second line is taken out of the layout; the bar moves up.
    const int BarTop = F->pb->y();
    P->SetText2(QString());
    EXPECT_TRUE(F->lbStatus2->isHidden());
    // The bar rises by exactly the height of the hidden label; BarTop was noted before the label
    // went away.
    EXPECT_EQ(F->pb->y(), BarTop - F->lbStatus2->height());

    P->SetProgressIcon(piNone);
    EXPECT_TRUE(F->imgIcon->isHidden());
    EXPECT_EQ(F->paProgress->x(), 15);
}

TEST_F(ProgressWindow, WidthArgumentFixesTheWindowWidth)
{
    struct Case {
        int Width, Expected, FixedWidth;
    };
    // Width 0 selects the fixed layout width of 400. Any given width, here 500, only sets the size
    // at the start and turns the fixed width off, so FixedWidth() is 0.
    for (const Case& C : {Case{0, 400, 400}, Case{500, 500, 0}}) {
        auto P = Start(C.Width);
        EXPECT_EQ(P->FrmProgress->width(), C.Expected);
        EXPECT_EQ(P->FixedWidth(), C.FixedWidth);
        P->SetWidth(450);  // with a fixed layout width the next layout takes it back
        // Showing a button causes a new layout. That is the moment when the 450 set just before
        // returns to 400 in the first case and stays in the second.
        P->SetPauseButton(true);
        EXPECT_EQ(P->FrmProgress->width(), C.FixedWidth != 0 ? C.FixedWidth : 450) << C.Width;
        const QRect Panel = P->FrmProgress->paProgress->geometry();
        // Whatever the window's width, a margin of 15 stays free to the right of the panel.
        EXPECT_EQ(Panel.right() + 1 + 15, P->FrmProgress->width());
    }
}

TEST_F(ProgressWindow, ButtonsAreRightAlignedByWhichAreShown)
{
    // Slot 0 is the rightmost place, slot 1 the one left of it, ...; -1: hidden.
    struct Case {
        bool Pause, Minimize, Cancel;
        int PauseSlot, MinimizeSlot, CancelSlot;
    };
    const Case Cases[] = {
        {false, false, true, -1, -1, 0},
        {true, false, true, 1, -1, 0},
        {true, true, true, 1, 2, 0},
        {false, true, true, -1, 1, 0},
        {true, true, false, 0, 1, -1},
        {false, true, false, -1, 1, -1},  // without Pause, Minimise stays left of Cancel's place
    };
    for (const Case& C : Cases) {
        auto P = Start();
        P->SetPauseButton(C.Pause);
        P->SetMinimizeButton(C.Minimize);
        P->SetCancelButton(C.Cancel);
        const QWidget* Panel = P->FrmProgress->paProgress;
        // ASSERT_NE leaves only this lambda when a button is missing; the other buttons are still
        // checked.
        const auto Check = [&](const char* Name, int Slot) {
            QPushButton* B = Button(*P, Name);
            ASSERT_NE(B, nullptr);
            EXPECT_EQ(B->isHidden(), Slot < 0) << Name;
            if (Slot < 0)
                return;
            EXPECT_EQ(B->size(), QSize(75, 25));
            // Each place is 75 wide plus a gap of 4: slot 0 starts 79 from the panel's right edge,
            // slot 1 starts 158 from it.
            EXPECT_EQ(B->x(), Panel->width() - (Slot + 1) * (75 + 4)) << Name << " slot " << Slot;
            EXPECT_EQ(B->y(), Panel->height() - 25) << Name;
        };
        Check("btnPause", C.PauseSlot);
        Check("btnMinimize", C.MinimizeSlot);
        Check("btnCancel", C.CancelSlot);
    }
}

TEST_F(ProgressWindow, SubBlockGrowsTheWindowAndKeepsTheButtonsBelow)
{
    auto P = Start();
    TFrmDZProgress* F = P->FrmProgress;
    const int Height = F->height();
    // The buttons stand 20 below the main bar; with the sub block shown they stand 30 below the
    // sub bar, as checked further down.
    EXPECT_EQ(F->btnCancel->y(), F->pb->geometry().bottom() + 1 + 20);

    P->SetSubVisible(true);
    P->SetSubText(QStringLiteral("Datei 3 von 7"));
    P->SetSubText2(QStringLiteral("projects.csv"));
    EXPECT_FALSE(F->pbSub->isHidden());
    EXPECT_GT(F->height(), Height);
    EXPECT_GE(F->lbStatusSub->y(), F->pb->geometry().bottom() + 1);
    EXPECT_EQ(F->lbStatusSub2->y(), F->lbStatusSub->geometry().bottom() + 1);
    EXPECT_EQ(F->pbSub->y(), F->lbStatusSub2->geometry().bottom() + 1);
    EXPECT_EQ(F->btnCancel->y(), F->pbSub->geometry().bottom() + 1 + 30);

    P->SetSubVisible(false);
    EXPECT_TRUE(F->pbSub->isHidden());
    // Hiding the sub block must give back exactly the height noted at the start, or the window
    // would grow with each use.
    EXPECT_EQ(F->height(), Height);
}

TEST_F(ProgressWindow, PauseTogglesAndCancelEndsThePause)
{
    // The message goes into the sub block's second line while the sub bar shows.
    for (const bool Sub : {false, true}) {
        auto P = Start();
        P->SetPauseButton(true);
        P->SetMinimizeButton(true);
        P->SetSubVisible(Sub);
        // The expected line depends on Sub, because the window writes its pause and cancel
        // messages where the user is looking at the finer progress.
        const char* MessageLine = Sub ? "lbStatusSub2" : "lbStatus2";
        QPushButton* Pause = Button(*P, "btnPause");
        QPushButton* Cancel = Button(*P, "btnCancel");
        ASSERT_TRUE(Pause && Cancel);

        Pause->click();
        EXPECT_TRUE(P->IsPausing());
        EXPECT_EQ(Pause->text(), QStringLiteral("&Fortsetzen"));
        EXPECT_EQ(LabelText(*P, MessageLine), QStringLiteral("Pause wird eingeleitet. Bitte warten ..."));
        // The same button resumes; its caption tells the user which of the two the next click
        // does.
        Pause->click();
        EXPECT_FALSE(P->IsPausing());
        EXPECT_EQ(Pause->text(), QStringLiteral("&Pause"));

        Pause->click();
        ASSERT_TRUE(P->IsPausing());
        // Cancelled out of a pause on purpose: an operation waiting for the pause to end would
        // otherwise never get to see the cancel.
        Cancel->click();
        EXPECT_TRUE(P->Cancel());
        EXPECT_FALSE(P->IsPausing()) << "a cancel ends the pause";
        EXPECT_EQ(LabelText(*P, MessageLine), QStringLiteral("Abbruch läuft ..."));
        for (const char* Name : {"btnPause", "btnCancel", "btnMinimize"})
            EXPECT_FALSE(Button(*P, Name)->isEnabled()) << Name;
        // A cancel does not close the window. It stays up with its message until the operation has
        // stopped and closes it.
        EXPECT_TRUE(P->FrmProgress->isVisible());
    }
}

TEST_F(ProgressWindow, EscapePressesCancelButLeavesTheWindow)
{
    auto P = Start();
    SendEscape(P->FrmProgress);
    EXPECT_TRUE(P->Cancel());
    EXPECT_TRUE(P->FrmProgress->isVisible());

    // Without a Cancel button Escape does nothing.
    auto Q = Start();
    Q->SetCancelButton(false);
    SendEscape(Q->FrmProgress);
    EXPECT_FALSE(Q->Cancel());
    // The operation may still cancel itself.
    Q->ClickCancel();
    EXPECT_TRUE(Q->Cancel());
}

// The clicks come as queued events, as a user's clicks do: the operation sees
// them only through the events refresh() lets through, however slow the
// machine is.
TEST_F(ProgressWindow, AnOperationSeesPauseAndCancelWhileItLetsEventsThrough)
{
    auto P = Start();
    // Far more steps than needed, so the loop ends through the cancel and not by running out.
    P->SetMax(100000);
    P->SetPauseButton(true);
    auto ClickLater = [&P](const char* Name) {
        QPushButton* B = Button(*P, Name);
        // A queued call waits in the event queue until events are processed, whereas a direct
        // click() would take effect at once and prove nothing about refresh().
        QMetaObject::invokeMethod(B, [B] { B->click(); }, Qt::QueuedConnection);
    };

    constexpr int PauseAt = 10, CancelAfter = 3;
    int PausedTurns = 0, Last = -1;
    qint64 PositionWhenPaused = -1;
    bool Moved = false;
    // At step 10 the pause click is queued and delivered by refresh(). The inner loop then turns
    // three times; the third turn queues the cancel, whose delivery ends the pause, and the outer
    // condition stops before step 11. So Last stays 10.
    for (int i = 0; i < 100000 && !P->Cancel(); ++i) {
        Last = i;
        P->SetPosition(i);
        P->SetText2(QStringLiteral("Datensatz %1").arg(i));
        if (i == PauseAt)
            ClickLater("btnPause");
        EXPECT_FALSE(P->IsPausing()) << "not before the click was let through";
        P->refresh();
        // The waiting loop has to call refresh() itself; without it neither a resume nor a cancel
        // could arrive and the loop would never end.
        while (P->IsPausing()) {
            if (PositionWhenPaused < 0)
                PositionWhenPaused = P->Position();
            Moved = Moved || P->Position() != PositionWhenPaused;
            if (++PausedTurns == CancelAfter)
                ClickLater("btnCancel");
            P->SetText2(QStringLiteral("Pausiere ..."));
            P->refresh();
        }
    }
    EXPECT_TRUE(P->Cancel());
    EXPECT_EQ(PausedTurns, CancelAfter);
    EXPECT_FALSE(Moved);
    EXPECT_EQ(PositionWhenPaused, PauseAt);
    EXPECT_EQ(Last, PauseAt) << "cancelled during the pause";
}

TEST_F(ProgressWindow, SecondShowAndCloseOfAHiddenWindowChangeNothing)
{
    TDZProgress P;
    P.SetDelayBeforeClose(0);
    // Closing a window that was never shown must not reset anything: the text stays empty, while a
    // real close sets it to a single blank.
    P.Close(0);  // never shown
    EXPECT_EQ(P.Text(), QString());

    P.Show();
    P.SetText(QStringLiteral("läuft"));
    P.SetPosition(40);
    Button(P, "btnPause")->click();
    // Showing it again while it is visible must not start afresh, so text and pause have to
    // survive.
    P.Show();
    EXPECT_EQ(P.Text(), QStringLiteral("läuft"));
    EXPECT_EQ(LabelText(P, "lbStatus"), QStringLiteral("läuft"));
    EXPECT_TRUE(P.IsPausing());

    P.Close(0);
    EXPECT_EQ(P.Text(), QStringLiteral(" "));
    P.SetText(QStringLiteral("danach"));
    // The window is already hidden, so the text set after the first close is left alone.
    P.Close(0);
    EXPECT_EQ(P.Text(), QStringLiteral("danach"));
}

TEST_F(ProgressWindow, CloseFillsTheBarsWaitsAndResets)
{
    auto P = Start();
    P->SetMax(50);
    P->SetPosition(10);
    P->SetSubVisible(true);
    P->SetSubMax(20);
    P->SetSubPosition(3);
    P->SetPauseButton(true);
    Button(*P, "btnPause")->click();
    ASSERT_TRUE(P->IsPausing());
    TFrmDZProgress* F = P->FrmProgress;

    QElapsedTimer Clock;
    Clock.start();
    // The delay given here is in milliseconds and is also stored as the new DelayBeforeClose().
    // Both bars are first run to their maximum, so the user sees them full during the wait.
    P->Close(60);
    EXPECT_GE(Clock.elapsed(), 60);
    EXPECT_EQ(P->DelayBeforeClose(), 60);
    EXPECT_EQ(F->pb->Position(), 50);
    EXPECT_EQ(F->pbSub->Position(), 20);
    // Closing only hides the window; the form stays alive, so F can still be read and is shown
    // again below.
    EXPECT_FALSE(F->isVisible());
    EXPECT_TRUE(F->IsClosing());
    EXPECT_FALSE(P->IsPausing()) << "a closed window never reports a pause";
    EXPECT_EQ(Button(*P, "btnPause")->text(), QStringLiteral("&Pause"));
    EXPECT_FALSE(P->SubVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const QString& T : {P->Text(), P->Text2(), P->SubText(), P->SubText2()})
        EXPECT_EQ(T, QStringLiteral(" "));

    // Shown again: cancel armed, pause off, buttons enabled.
    F->btnCancel->Tag = 0;
    P->Show();
    EXPECT_TRUE(F->isVisible());
    EXPECT_FALSE(F->IsClosing());
    EXPECT_FALSE(P->Cancel());
    EXPECT_FALSE(P->IsPausing());
    EXPECT_TRUE(Button(*P, "btnCancel")->isEnabled());
    // Close(60) left its delay behind, which would slow down the next close.
    P->SetDelayBeforeClose(0);
}

TEST_F(ProgressWindow, EscapeShortensTheClosingDelayOnly)
{
    auto P = Start();
    TFrmDZProgress* F = P->FrmProgress;
    // Fires while Close() is waiting, which works only because that wait lets events through. With
    // F as context the timer is dropped if the form goes away first.
    QTimer::singleShot(50, F, [F] { SendEscape(F); });
    QElapsedTimer Clock;
    Clock.start();
    P->Close(5000);
    // The limit is generous for slow machines yet far below the 5000 asked for, so passing it
    // means that Escape did cut the wait.
    EXPECT_LT(Clock.elapsed(), 2000);
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(P->Cancel()) << "the buttons are disabled while closing";
    P->SetDelayBeforeClose(0);
}

TEST_F(ProgressWindow, CloseActivatesTheWindowThatWasActive)
{
    QWidget Owner;
    Owner.setObjectName(QStringLiteral("Owner"));
    Owner.show();
    Owner.activateWindow();
    QCoreApplication::processEvents();
    // Some platforms, such as those without a real screen, never make a window active; the check
    // at the end would then say nothing.
    if (QApplication::activeWindow() != &Owner)
        GTEST_SKIP() << "this platform does not activate windows";

    auto P = StartProgress(QStringLiteral("Export"), piExport, 5, 0, false, &Owner);
    P->SetDelayBeforeClose(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(P->FrmProgress->parentWidget(), &Owner);
    P->Close(0);
    // The change of the active window is reported through events, so they are processed before
    // looking.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &Owner);
}

TEST_F(ProgressWindow, FreeingReleasesTheWindowAndAGoneOwnerIsSurvived)
{
    auto P = Start();
    // A QPointer turns null by itself when its object is deleted, so it can be asked safely after
    // the window is gone.
    const QPointer<TFrmDZProgress> F = P->FrmProgress.data();
    P.reset();
    // The form is released with a deferred delete, so without this line it would still exist at
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(F.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    auto* Owner = new QWidget;
    Owner->show();
    auto Q = Start(0, Owner);
    // Deleting the owner deletes its child windows, the progress form among them, while Q lives
    // on. The calls below must then work without a form: the position and the texts are kept by Q
    // itself.
    delete Owner;
    EXPECT_TRUE(Q->FrmProgress.isNull());
    Q->SetPosition(5);
    Q->SetText2(QStringLiteral("weiter"));
    Q->Close(0);
    EXPECT_EQ(Q->Position(), 5);
    EXPECT_EQ(Q->Text(), QStringLiteral(" "));
    EXPECT_FALSE(Q->Cancel());
}

TEST_F(ProgressWindow, InstalledHookGivesTheProgressWindow)
{
    InstallProgressWindow();
    auto P = StartProgressExBase(QStringLiteral("Kelvo"), piDB, QStringLiteral("Datenbankstruktur wird angelegt."),
                                 QString(), 82, 0, true);
    // The base function hands back the general type; the cast succeeds only if the installed hook
    // really built the window.
    auto* Window = dynamic_cast<TDZProgress*>(P.get());
    ASSERT_NE(Window, nullptr);
    Window->SetDelayBeforeClose(0);
    ASSERT_TRUE(Window->FrmProgress && Window->FrmProgress->isVisible());
    EXPECT_EQ(Window->FrmProgress->pb->Max(), 82);
    P->NextStep();
    EXPECT_EQ(Window->FrmProgress->pb->Position(), 1);
    P->ClickCancel();
    EXPECT_TRUE(P->Cancel());
}

// ============================================================ pictures to look at

QString ScreenshotPath(const QString& Name)
{
    // Pictures are written next to the test program, whatever the current folder is.
    return QDir(QCoreApplication::applicationDirPath()).filePath(Name + QStringLiteral(".png"));
}

TEST_F(ProgressWindow, PicturesAndScreenshots)
{
    const std::vector<QImage>& Pictures = ProgressPictures();
    ASSERT_EQ(Pictures.size(), 15u);
    std::set<QByteArray> Distinct;
    // Each of the 15 cells is 36 wide: a picture of 32 with a margin of 2 on either side. Picture
    // 1 therefore starts at x = 38.
    QImage Strip(15 * 36, 36, QImage::Format_ARGB32);
    Strip.fill(Qt::white);
    {
        QPainter Canvas(&Strip);
        for (size_t i = 0; i < Pictures.size(); ++i) {
            EXPECT_EQ(Pictures[i].size(), QSize(32, 32));
            // The raw pixels serve as the key, so two equal pictures would fall together and make
            // the set smaller than 15.
            Distinct.insert(QByteArray(reinterpret_cast<const char*>(Pictures[i].constBits()),
                                       int(Pictures[i].sizeInBytes())));
            Canvas.drawImage(int(i) * 36 + 2, 2, Pictures[i]);
        }
    }
    EXPECT_EQ(Distinct.size(), 15u) << "every kind of work has a picture of its own";
    // Twice the size, so that a person can see the details.
    EXPECT_TRUE(Strip.scaled(Strip.size() * 2).save(ScreenshotPath(QStringLiteral("DZProgress_pictures"))));

    // The style belongs to the whole application, so its name is noted here and the style is
    // created anew at the end for the tests that follow.
    const QString StyleName = QApplication::style()->name();
    // The empty entry keeps the current style; the other one takes the classic look. The file name
    // below follows the same choice.
    for (const char* Style : {"", "windows"}) {
        if (*Style)
            QApplication::setStyle(QStyleFactory::create(QLatin1String(Style)));
        auto P = StartProgressEx(QStringLiteral("Synchronisiere Daten"), piTransferBetweenServerClient,
                                 QStringLiteral("Abgleich mit dem Server"), QStringLiteral("Tabelle projects"), 200, 0,
                                 true, nullptr);
        P->SetDelayBeforeClose(0);
        P->SetPosition(85);
        P->SetPauseButton(true);
        P->SetMinimizeButton(true);
        P->SetSubVisible(true);
        P->SetSubText(QStringLiteral("Datensatz 17 von 40"));
        P->SetSubMax(40);
        P->SetSubPosition(17);
        const QImage Shot = P->FrmProgress->grab().toImage();
        EXPECT_FALSE(Shot.isNull());
        EXPECT_TRUE(Shot.save(ScreenshotPath(*Style ? QStringLiteral("DZProgress_classic") : QStringLiteral("DZProgress"))));
    }
    QApplication::setStyle(QStyleFactory::create(StyleName));
}

} // namespace
