#pragma once
// The progress of a long operation as the rest of the system uses it: one
// progress window (TFrmDZProgress) behind the properties the operation sets
// and the Cancel and IsPausing states it polls. The calling order is: create
// or start, configure, Show, then repeatedly set positions and texts and
// poll, then Close, then free. Whoever creates it frees it.
//
// While shown, the window blocks the input to the program's other windows
// (Qt's application modality stands for disabling them) without a modal
// event loop: the operation keeps running and lets the event loop run.

#include "base/dzProgressHook.h"  // IDZProgress, TProgressIcon
#include "base/dzWindowFuncs.h"   // TColor
#include "rtl/Graphics.h"         // TFontStyles

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace kl {

class TFrmDZProgress;

class TDZProgress : public IDZProgress {
public:
    // The window gets AOwner as its owner (parent window).
    explicit TDZProgress(QWidget* AOwner = nullptr);
    // A window still shown is closed (Close(0)) and released.
    ~TDZProgress() override;
    TDZProgress(const TDZProgress&) = delete;
    TDZProgress& operator=(const TDZProgress&) = delete;

    // Gone when its owner was destroyed first.
    QPointer<TFrmDZProgress> FrmProgress;

    // --- main block
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) override;
    qint64 Min() const { return FMin; }
    void SetMin(qint64 Value) override;
    qint64 Max() const override { return FMax; }
    void SetMax(qint64 Value) override;
    qint64 Position() const override { return FPosition; }
    void SetPosition(qint64 Value) override;
    void NextStep() override { SetPosition(FPosition + 1); }
    QString Text() const override { return FText; }
    void SetText(const QString& Value) override;
    // Shown only when not empty.
    QString Text2() const override { return FText2; }
    void SetText2(const QString& Value) override;
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor Value);
    TColor Text2Color() const { return FText2Color; }
    void SetText2Color(TColor Value);
    TFontStyles TextStyle() const { return FTextStyle; }
    void SetTextStyle(TFontStyles Value);
    void SetTextBold(bool Value) override { SetTextStyle(Value ? (FTextStyle | fsBold) : (FTextStyle & ~TFontStyles(fsBold))); }
    TFontStyles Text2Style() const { return FText2Style; }
    void SetText2Style(TFontStyles Value);
    bool ShowPercentage() const { return FShowPercentage; }
    void SetShowPercentage(bool Value);

    // --- sub block
    bool SubVisible() const { return FSubVisible; }
    void SetSubVisible(bool Value) override;
    qint64 SubMin() const { return FSubMin; }
    void SetSubMin(qint64 Value);
    qint64 SubMax() const { return FSubMax; }
    void SetSubMax(qint64 Value) override;
    qint64 SubPosition() const override { return FSubPosition; }
    void SetSubPosition(qint64 Value) override;
    void NextStepSub() override { SetSubPosition(FSubPosition + 1); }
    QString SubText() const { return FSubText; }
    void SetSubText(const QString& Value) override;
    QString SubText2() const { return FSubText2; }
    void SetSubText2(const QString& Value) override;
    TColor SubTextColor() const { return FSubTextColor; }
    void SetSubTextColor(TColor Value);
    TColor SubText2Color() const { return FSubText2Color; }
    void SetSubText2Color(TColor Value);
    bool SubShowPercentage() const { return FSubShowPercentage; }
    void SetSubShowPercentage(bool Value);

    // Text2 (Primary) or SubText2, and its colour.
    void SetProgressText(const QString& S, bool Primary, TColor Col);

    // --- window
    TProgressIcon ProgressIcon() const { return FProgressIcon; }
    void SetProgressIcon(TProgressIcon Value) override;
    bool IconVisible() const { return FIconVisible; }
    void SetIconVisible(bool Value);
    bool PauseButton() const { return FPauseButton; }
    void SetPauseButton(bool Value) override;
    bool MinimizeButton() const { return FMinimizeButton; }
    void SetMinimizeButton(bool Value) override;
    bool CancelButton() const { return FCancelButton; }
    void SetCancelButton(bool Value) override;
    int Width() const { return FWidth; }
    void SetWidth(int Value);  // the window's width at once
    // When not 0 the width the layout gives the window; 0 keeps its width.
    int FixedWidth() const { return FFixedWidth; }
    void SetFixedWidth(int Value) { FFixedWidth = Value; }
    int Height() const;  // the window's
    void SetHeight(int Value);
    // Milliseconds the full bars stay visible before Close closes the window.
    int DelayBeforeClose() const { return FDelayBeforeClose; }
    void SetDelayBeforeClose(int Value) override { FDelayBeforeClose = Value; }

    // Stored only; the window does not use them.
    bool Smooth = false;
    bool Wrap = false;
    bool SubWrap = false;
    int Step = 0;
    int SubStep = 0;
    bool CenterHorizontal = false;
    bool CenterVertical = false;
    int Left = 0;
    int Top = 0;

    // --- running
    void Show() override;
    // Bars full, DelayBeforeClose (aDelay when above 0) milliseconds with the
    // event loop running (Escape shortens it), window closed, texts " ".
    void Close(int aDelay) override;
    void BringToFront();
    // Repaints a shown window and lets the event loop run.
    void refresh() override;
    // True once Cancel was pressed (by the user or through ClickCancel).
    bool Cancel() const override;
    // True while Pause is pressed and Cancel is not.
    bool IsPausing() const override;
    void ClickCancel() override;

    // Places the window's parts after a change of texts, icon, sub block or buttons.
    void UpdateLayout();

private:
    QString FTitle, FText, FText2, FSubText, FSubText2;
    qint64 FMin = 0, FMax = 100, FPosition = 0;
    qint64 FSubMin = 0, FSubMax = 100, FSubPosition = 0;
    TColor FTextColor = clWindowText, FText2Color = clWindowText;
    TColor FSubTextColor = clWindowText, FSubText2Color = clWindowText;
    TFontStyles FTextStyle = 0, FText2Style = 0;
    bool FShowPercentage = true, FSubShowPercentage = true, FSubVisible = false;
    TProgressIcon FProgressIcon = piNone;
    bool FIconVisible = false;
    bool FPauseButton = false, FMinimizeButton = false, FCancelButton = true;
    int FWidth = 400, FFixedWidth = 400, FDelayBeforeClose = 500;

    // Between Show and Close: the window that was active, and whether the
    // other windows are blocked.
    QPointer<QWidget> FActiveWindow;
    bool FWindowsDisabled = false;
};

// Creates, configures and shows a progress: Width > 0 fixes the window's
// width (no fixed layout width then); CenterScreen, or an owner that is the
// to-do list, centres it on the screen rather than on the owner.
std::unique_ptr<TDZProgress> StartProgressEx(const QString& Title, TProgressIcon ProgressIcon, const QString& Text,
                                             const QString& Text2, int Max, int Width, bool CenterScreen,
                                             QWidget* Owner);
std::unique_ptr<TDZProgress> StartProgress(const QString& Title, TProgressIcon ProgressIcon, int Max, int Width,
                                           bool CenterScreen, QWidget* Owner);

// Makes the progress window the one of StartProgressExBase (base/dzProgressHook.h).
void InstallProgressWindow();

} // namespace kl
