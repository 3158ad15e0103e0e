#pragma once
// Short notices that float above all windows without taking the focus: a
// rounded, always-on-top pop-up with a symbol, an optional bold header line
// and a wrapped text. It closes itself after a time-out or when clicked;
// several can be open at once and stand one below the other.
//
// Text markup: the two-character sequences "\n" and "\t" stand for a line
// break and a tab; a text beginning with "\hs" carries a header up to "\he",
// the body follows "\he" (without "\he" all of it is the header).
//
// THintWindow is the plain hint window (a tool-tip window that never takes
// the focus); the dialog layer's hint message uses it too.

#include "base/dzWindowFuncs.h"

#include <QImage>
#include <QWidget>

class QTimer;

namespace kl {

// How long a hint stays by default, in milliseconds.
constexpr int HintHidePause = 2500;

class THintWindow : public QWidget {
public:
    explicit THintWindow(QWidget* Owner = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    // The rectangle (from 0, 0) the text needs, wrapped at MaxWidth.
    virtual QRect CalcHintRect(int MaxWidth, const QString& AHint) const;
    // Shows the window at Rect with the text, without activating it.
    virtual void ActivateHint(const QRect& Rect, const QString& AHint);
    // Hides the window; the object stays.
    void ReleaseHandle();

protected:
    void paintEvent(QPaintEvent* Event) override;

    QString FCaption;
    TColor FColor = clInfoBk;
};

enum THintStyle { hsNone, hsInformation, hsAbout, hsWarning, hsQuestion, hsLightBulb };

// The symbol of a style (16 x 16; a null image for hsNone) and its
// background colour.
QImage HintStyleSymbol(THintStyle Style);
TColor HintStyleColor(THintStyle Style);

// Splits a text with markup into its header and body.
void ConvertHintMarkup(const QString& Text, QString& Header, QString& Body);

class TdzHintwindow : public THintWindow {
public:
    explicit TdzHintwindow(QWidget* AOwner = nullptr);
    // A window with a time-out, in the list of open pop-ups.
    static TdzHintwindow* CreateAndTimer(QWidget* AOwner, int Timeout);
    ~TdzHintwindow() override;

    int festeBreite = -1;
    THintStyle HintStyle = hsInformation;
    int MaxY = -1;

    QString Header() const { return Fheader; }
    bool TextCut() const { return FmaxHErreicht; }
    QTimer* Timer() const { return FTimer; }

    void ActivateHint(const QRect& Rect, const QString& AHint) override;
    // The colour painted: the set one, or for clNone the style's.
    TColor BackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

public:
    // Header and caption from a text with markup.
    void SetMarkedText(const QString& Text);

private:
    void Dismiss(bool ByTimer);

    int FmaxBreite = 350;
    int FmaxHoehe = 600;
    bool FmaxHErreicht = false;
    QString Fheader;
    QTimer* FTimer = nullptr;
    qint64 FLastActive = -1000;
    bool FActivating = false;
};

// The open pop-ups (those with a time-out), oldest first.
const QList<TdzHintwindow*>& OpenHintPopups();
// The pop-up created last, until it closes.
TdzHintwindow* CurrentHintPopup();

// Shows a pop-up, or updates HintWindow; nullptr when the same pop-up is
// already open. X, Y -1 centre it; Timeout -1 HintHidePause, 0 none, else
// milliseconds; Color clNone (-1) the style's colour; FixedWidth -1 automatic.
TdzHintwindow* ShowHintPopupAt(int X, int Y, const QString& Text, int Timeout = -1,
                               THintStyle HintStyle = hsInformation, int FixedWidth = -1,
                               QWidget* Form = nullptr, TColor Color = clNone,
                               TdzHintwindow* HintWindow = nullptr, int MaxY = -1, bool ScreenCenter = false);
TdzHintwindow* ShowHintPopup(const QString& Text, int Timeout = -1, THintStyle HintStyle = hsInformation,
                             int FixedWidth = -1, QWidget* Form = nullptr, TdzHintwindow* HintWindow = nullptr,
                             int MaxY = -1, bool ScreenCenter = false);
// Centred on the screen, under the busy cursor, for DelayMs (Esc ends the
// wait early); then freed.
void ShowHintPopupWait(const QString& Text, int Timeout, THintStyle HintStyle, int FixedWidth, QWidget* Form,
                       TdzHintwindow* HintWindow, int MaxY, int Unused, int DelayMs);
// A new pop-up with Text in place of HintWindow, at its left and top, with
// its style and fixed width, without target form and time-out.
void UpdateHintPopupText(TdzHintwindow*& HintWindow, const QString& Text);
void CloseHintPopup(TdzHintwindow* HintWindow, bool RefreshActiveForm);
void FreeHintPopup(TdzHintwindow*& HintWindow, bool RefreshActiveForm);
void CloseAllHintPopups();
void HideHintPopup();

} // namespace kl
