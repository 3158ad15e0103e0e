/*
 * Drives one progress window: property values are kept here and passed on to the window's labels
 * and bars while it exists. FrmProgress turns null when the window is destroyed with its owner, so
 * the class tests it before use. UpdateLayout fits the sub block, then the width, then the panel
 * and the buttons, each step building on the one before. Pausing and cancelling are read from the
 * Tag values of two buttons, which Show resets. StartProgressEx runs the opening sequence in the
 * order that Show needs.
 */
#include "controls/DZProgress.h"

#include "base/dzSettings.h"  // FormClassName
#include "controls/DZProgressbar.h"
#include "controls/FormDZProgress.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>

namespace kl {

namespace {

constexpr int PanelBorderWidth = 8;  // the window's border around its panel

void SetLabelColor(QLabel* Label, TColor Color)
{
    QPalette P = Label->palette();
    P.setColor(QPalette::WindowText, TColorToQColor(Color));
    Label->setPalette(P);
}

void SetLabelStyle(QLabel* Label, TFontStyles Style)
{
    QFont F = Label->font();
    // Every attribute is set from Style, so a flag that is missing switches its attribute off.
    F.setBold(Style & fsBold);
    F.setItalic(Style & fsItalic);
    F.setUnderline(Style & fsUnderline);
    F.setStrikeOut(Style & fsStrikeOut);
    Label->setFont(F);
}

// The sub block shown or hidden, and the window's height fitted to it.
void ApplySubVisible(TFrmDZProgress* F, bool Value)
{
    F->lbStatusSub->setVisible(Value);
    F->pbSub->setVisible(Value);
    F->AlignStatusControls();
    // bottom() is the last row inside the bar, so + 1 gives the first row below it. Without the
    // sub block, a bar ending at row 59 and a button 25 high give 60 + 25 + 20 = 105.
    const int ClientHeight = Value ? F->pbSub->geometry().bottom() + 1 + F->btnCancel->height() + 30
                                   : F->pb->geometry().bottom() + 1 + F->btnCancel->height() + 20;
    // The border counts at the top and at the bottom, so 105 becomes 105 + 16 = 121.
    F->SetWindowSize(F->width(), ClientHeight + 2 * PanelBorderWidth);
}

} // namespace

TDZProgress::TDZProgress(QWidget* AOwner)
    : FrmProgress(new TFrmDZProgress(AOwner))
{
    SetWidth(400);
}

TDZProgress::~TDZProgress()
{
    if (FrmProgress) {
        // A shown window goes through the whole closing sequence, including the stored delay,
        // which 0 does not override. A hidden one returns at once.
        Close(0);
        // Close lets the event loop run, and the window may be destroyed with its owner meanwhile,
        // so the pointer is tested again.
        if (FrmProgress)
            FrmProgress->deleteLater();
        FrmProgress = nullptr;
    }
}

// ------------------------------------------------------------ main block

void TDZProgress::SetTitle(const QString& Value)
{
    FTitle = Value;
    if (FrmProgress)
        FrmProgress->setWindowTitle(Value);
}

void TDZProgress::SetMin(qint64 Value)
{
    if (Value == FMin)
        return;
    if (FrmProgress)
        FrmProgress->pb->SetMin(Value);
    FMin = Value;
}

void TDZProgress::SetMax(qint64 Value)
{
    if (Value == FMax)
        return;
    if (FrmProgress)
        FrmProgress->pb->SetMax(Value);
    FMax = Value;
}

void TDZProgress::SetPosition(qint64 Value)
{
    if (Value == FPosition)
        return;
    // Only the upper end is limited here. Set the maximum first: with FMax at 100, a position of
    // 150 is stored as 100 and stays there when the maximum is later raised to 200.
    FPosition = qMin(Value, FMax);
    if (FrmProgress)
        FrmProgress->pb->SetPosition(FPosition);
}

void TDZProgress::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    if (FrmProgress) {
        FrmProgress->lbStatus->setText(Value);
        FrmProgress->FitStatusWidths();
    }
}

void TDZProgress::SetText2(const QString& Value)
{
    if (Value == FText2)
        return;
    FText2 = Value;
    if (!FrmProgress)
        return;
    FrmProgress->lbStatus2->setText(Value);
    // FitStatusHeights comes first in the condition so that it runs on every change of the text. A
    // layout is also needed when the text becomes empty or the label is still hidden, because
    // UpdateLayout is what hides or shows it.
    if (FrmProgress->FitStatusHeights() || Value.isEmpty() || FrmProgress->lbStatus2->isHidden())
        UpdateLayout();
    FrmProgress->FitStatusWidths();
}

void TDZProgress::SetTextColor(TColor Value)
{
    if (FrmProgress)
        SetLabelColor(FrmProgress->lbStatus, Value);
    FTextColor = Value;
}

void TDZProgress::SetText2Color(TColor Value)
{
    if (FrmProgress)
        SetLabelColor(FrmProgress->lbStatus2, Value);
    FText2Color = Value;
}

void TDZProgress::SetTextStyle(TFontStyles Value)
{
    if (FrmProgress)
        SetLabelStyle(FrmProgress->lbStatus, Value);
    FTextStyle = Value;
}

void TDZProgress::SetText2Style(TFontStyles Value)
{
    if (FrmProgress)
        SetLabelStyle(FrmProgress->lbStatus2, Value);
    FText2Style = Value;
}

void TDZProgress::SetShowPercentage(bool Value)
{
    FShowPercentage = Value;
    if (FrmProgress)
        FrmProgress->pb->SetShowPercentage(Value);
}

// ------------------------------------------------------------ sub block

void TDZProgress::SetSubVisible(bool Value)
{
    if (FrmProgress)
        ApplySubVisible(FrmProgress, Value);
    FSubVisible = Value;
}

void TDZProgress::SetSubMin(qint64 Value)
{
    if (FrmProgress)
        FrmProgress->pbSub->SetMin(Value);
    FSubMin = Value;
}

void TDZProgress::SetSubMax(qint64 Value)
{
    if (FrmProgress)
        FrmProgress->pbSub->SetMax(Value);
    FSubMax = Value;
}

void TDZProgress::SetSubPosition(qint64 Value)
{
    if (Value == FSubPosition)
        return;
    FSubPosition = qMin(Value, FSubMax);
    if (FrmProgress)
        FrmProgress->pbSub->SetPosition(FSubPosition);
}

void TDZProgress::SetSubText(const QString& Value)
{
    if (Value == FSubText)
        return;
    FSubText = Value;
    if (!FrmProgress)
        return;
    QLabel* L = FrmProgress->lbStatusSub;
    L->setText(Value);
    if (Value.isEmpty() != L->isHidden())
        UpdateLayout();
    FrmProgress->FitStatusWidths();
}

void TDZProgress::SetSubText2(const QString& Value)
{
    if (Value == FSubText2)
        return;
    FSubText2 = Value;
    if (!FrmProgress)
        return;
    QLabel* L = FrmProgress->lbStatusSub2;
    L->setText(Value);
    // An empty text belongs to a hidden label and a filled one to a shown label; a mismatch needs
    // a layout. isHidden tells whether the label itself was hidden, so it also works while the
    // window is not on screen.
    if (FrmProgress->FitStatusHeights() || Value.isEmpty() != L->isHidden())
        UpdateLayout();
    FrmProgress->FitStatusWidths();
}

void TDZProgress::SetSubTextColor(TColor Value)
{
    if (FrmProgress)
        SetLabelColor(FrmProgress->lbStatusSub, Value);
    FSubTextColor = Value;
}

void TDZProgress::SetSubText2Color(TColor Value)
{
    if (FrmProgress)
        SetLabelColor(FrmProgress->lbStatusSub2, Value);
    FSubText2Color = Value;
}

void TDZProgress::SetSubShowPercentage(bool Value)
{
    FSubShowPercentage = Value;
    if (FrmProgress)
        FrmProgress->pbSub->SetShowPercentage(Value);
}

void TDZProgress::SetProgressText(const QString& S, bool Primary, TColor Col)
{
    if (Primary) {
        SetText2(S);
        SetText2Color(Col);
    } else {
        SetSubText2(S);
        SetSubText2Color(Col);
    }
}

// ------------------------------------------------------------ window

void TDZProgress::SetProgressIcon(TProgressIcon Value)
{
    FProgressIcon = Value;
    // The list has no entry for piNone, so the index is one less than the value: value 1 takes
    // il[0]. A value past the end keeps the previous picture, yet the icon is still made visible
    // below.
    if (Value != piNone && FrmProgress && size_t(Value) - 1 < FrmProgress->il.size())
        FrmProgress->imgIcon->setPixmap(FrmProgress->il[size_t(Value) - 1]);
    SetIconVisible(Value != piNone);
}

void TDZProgress::SetIconVisible(bool Value)
{
    FIconVisible = Value;
    if (FrmProgress)
        FrmProgress->imgIcon->setVisible(Value);
    UpdateLayout();
}

void TDZProgress::SetPauseButton(bool Value)
{
    FPauseButton = Value;
    UpdateLayout();
}

void TDZProgress::SetMinimizeButton(bool Value)
{
    FMinimizeButton = Value;
    UpdateLayout();
}

void TDZProgress::SetCancelButton(bool Value)
{
    FCancelButton = Value;
    UpdateLayout();
}

void TDZProgress::SetWidth(int Value)
{
    // With FFixedWidth not 0 this lasts only until the next UpdateLayout: at the default of 400, a
    // width of 600 goes back to 400.
    FWidth = Value;
    if (FrmProgress)
        FrmProgress->SetWindowSize(Value, FrmProgress->height());
}

int TDZProgress::Height() const
{
    return FrmProgress ? FrmProgress->height() : 0;
}

void TDZProgress::SetHeight(int Value)
{
    if (FrmProgress)
        FrmProgress->SetWindowSize(FrmProgress->width(), Value);
}

void TDZProgress::UpdateLayout()
{
    TFrmDZProgress* F = FrmProgress;
    if (!F)
        return;
    // The second lines are shown or hidden before the heights are fitted, and the window's height
    // is worked out after both.
    F->lbStatus2->setVisible(!FText2.isEmpty());
    F->lbStatusSub2->setVisible(!FSubText2.isEmpty());
    F->FitStatusHeights();
    ApplySubVisible(F, FSubVisible);
    if (F->imgIcon->isHidden() && FIconVisible)
        F->imgIcon->show();

    // right() is the last column inside the icon. An icon at 8 and 32 wide ends at column 39, so
    // the panel starts at 39 + 1 + 10 = 50.
    const int PanelLeft = F->imgIcon->isHidden() ? 15 : F->imgIcon->geometry().right() + 1 + 10;
    F->SetWindowSize(FFixedWidth != 0 ? FFixedWidth : F->width(), F->height());
    F->PlacePanel(PanelLeft);
    F->FitStatusWidths();

    F->btnPause->setVisible(FPauseButton);
    F->btnMinimize->setVisible(FMinimizeButton);
    F->btnCancel->setVisible(FCancelButton);
    // Read only after the window and the panel have their new size, because the buttons are placed
    // from the panel's right and bottom edges.
    const int PanelWidth = F->paProgress->width();
    const int CancelLeft = PanelWidth - F->btnCancel->width() - 4;
    // The order from the right is Cancel, Pause, Minimize. With a panel 400 wide and buttons 75
    // wide they stand at 321, 242 and 163. Without Cancel, Pause moves to 321 and Minimize to 242;
    // without Pause, Minimize stands at 242 whether Cancel is shown or not.
    const int PauseLeft = F->btnCancel->isHidden() ? CancelLeft : CancelLeft - F->btnPause->width() - 4;
    const int MinimizeLeft = F->btnPause->isHidden() ? CancelLeft - F->btnMinimize->width() - 4
                                                     : PauseLeft - F->btnMinimize->width() - 4;
    const int ButtonTop = F->paProgress->height() - F->btnCancel->height();
    F->btnCancel->move(CancelLeft, ButtonTop);
    F->btnPause->move(PauseLeft, ButtonTop);
    F->btnMinimize->move(MinimizeLeft, ButtonTop);
    F->update();
}

// ------------------------------------------------------------ running

void TDZProgress::Show()
{
    TFrmDZProgress* F = FrmProgress;
    if (!F || F->isVisible())
        return;
    // Taken before the window is shown, since afterwards the progress window itself may be the
    // active one.
    if (!FActiveWindow)
        FActiveWindow = QApplication::activeWindow();
    if (!FWindowsDisabled) {
        // Qt applies a change of modality when a window is shown, so it has to be set while this
        // one is still hidden.
        F->setWindowModality(Qt::ApplicationModal);
        FWindowsDisabled = true;
    }
    // Both first lines are emptied here, so a caller has to set its texts after Show.
    SetText(QString());
    SetSubText(QString());
    UpdateLayout();
    PlaceForm(F);
    F->show();
    // Resets the states the operation polls: Pause at 0 is not pressed, and Cancel at 1 is not
    // pressed either, as its meaning is reversed.
    F->btnPause->Tag = 0;
    F->btnCancel->Tag = 1;
}

void TDZProgress::Close(int aDelay)
{
    // Ends here for a window that is not shown. When the window has been destroyed the method goes
    // on, so that the state kept since Show is still cleared.
    if (FrmProgress && !FrmProgress->isVisible())
        return;
    // Runs when the function is left, thus after the window is closed and the sub block hidden,
    // and also when an exception ends it.
    const auto Always = qScopeGuard([this] {
        // The other windows take input again once the window is gone. There
        // is no main form to enable besides.
        if (FrmProgress && !FrmProgress->isVisible())
            FrmProgress->setWindowModality(Qt::NonModal);
        FWindowsDisabled = false;
        if (FActiveWindow)
            FActiveWindow->activateWindow();
        FActiveWindow = nullptr;
        QCoreApplication::processEvents();
        // A blank does not count as empty, so UpdateLayout keeps the second lines visible.
        SetText(QStringLiteral(" "));
        SetText2(QStringLiteral(" "));
        SetSubText(QStringLiteral(" "));
        SetSubText2(QStringLiteral(" "));
    });
    if (FrmProgress) {
        // The wait below runs the event loop, so without this the buttons could still be clicked
        // while the window is closing.
        for (TProgressButton* B : {FrmProgress->btnMinimize, FrmProgress->btnPause, FrmProgress->btnCancel})
            B->setEnabled(false);
        SetPosition(FMax);
        SetSubPosition(FSubMax);
        // A delay above 0 also replaces the stored one for later calls; 0 leaves it in force, 500
        // by default.
        if (aDelay > 0)
            FDelayBeforeClose = aDelay;
        if (FDelayBeforeClose > 0)
            WaitMilliseconds(FDelayBeforeClose);
        // The owner may have gone while the event loop ran.
        if (FrmProgress)
            FrmProgress->close();
    }
    SetSubVisible(false);
}

void TDZProgress::BringToFront()
{
    if (FrmProgress)
        FrmProgress->raise();
}

void TDZProgress::refresh()
{
    if (FrmProgress && FrmProgress->isVisible()) {
        // repaint draws at once instead of waiting for the event loop. The events processed next
        // include clicks on Pause and Cancel, so poll their states after this call.
        FrmProgress->repaint();
        QCoreApplication::processEvents();
    }
}

bool TDZProgress::Cancel() const
{
    // False without a window, so an operation whose window was destroyed does not see a cancel.
    return FrmProgress && FrmProgress->btnCancel->Tag == 0;
}

bool TDZProgress::IsPausing() const
{
    // Cancel ends the pause, so a loop that waits while IsPausing is true comes to an end when
    // Cancel is pressed.
    return FrmProgress && FrmProgress->btnPause->Tag != 0 && FrmProgress->btnCancel->Tag == 1;
}

void TDZProgress::ClickCancel()
{
    // The click handler itself: a disabled or hidden button would not take a click.
    if (FrmProgress)
        FrmProgress->btnCancelClick();
}

// ------------------------------------------------------------ start routines

std::unique_ptr<TDZProgress> StartProgressEx(const QString& Title, TProgressIcon ProgressIcon, const QString& Text,
                                             const QString& Text2, int Max, int Width, bool CenterScreen,
                                             QWidget* Owner)
{
    auto P = std::make_unique<TDZProgress>(Owner);
    P->SetTitle(Title);
    P->SetProgressIcon(ProgressIcon);
    if (Width > 0) {
        P->SetWidth(Width);
        // Otherwise the UpdateLayout in Show would set the width back to the default of 400.
        P->SetFixedWidth(0);
    }
    TFrmDZProgress* F = P->FrmProgress;
    // The placement has to be chosen before Show, which positions the window through PlaceForm.
    if (CenterScreen || (Owner && FormClassName(Owner).compare(QLatin1String("TFrmToDoList"), Qt::CaseInsensitive) == 0)) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            const QRect S = Screen->geometry();
            P->Top = HalfDifference(S.height(), F->height());
            P->Left = HalfDifference(S.width(), F->width());
        }
        SetFormPosition(F, poScreenCenter);
    } else {
        SetFormPosition(F, poOwnerFormCenter);
    }
    P->SetTextStyle(fsBold);
    P->SetMax(Max);
    P->Show();
    // Set after Show, because Show empties the first line.
    P->SetText(Text);
    P->SetText2(Text2);
    return P;
}

std::unique_ptr<TDZProgress> StartProgress(const QString& Title, TProgressIcon ProgressIcon, int Max, int Width,
                                           bool CenterScreen, QWidget* Owner)
{
    return StartProgressEx(Title, ProgressIcon, QString(), QString(), Max, Width, CenterScreen, Owner);
}

void InstallProgressWindow()
{
    // The lambda adapts the return type: the pointer to TDZProgress becomes one to its interface,
    // and ownership passes to the caller.
    StartProgressExHook = [](const QString& Title, TProgressIcon Icon, const QString& Text, const QString& Text2,
                             int Max, int Width, bool CenterScreen, QWidget* Owner) -> std::unique_ptr<IDZProgress> {
        return StartProgressEx(Title, Icon, Text, Text2, Max, Width, CenterScreen, Owner);
    };
}

} // namespace kl
