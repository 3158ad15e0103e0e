#pragma once
// The base of the small floating tool windows beside the time bar: a
// borderless window with a title strip, close and collapse buttons, its place
// and size kept per user under its own name, and kept off the time bar.
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "base/dzWindowFuncs.h"  // TColor

#include <functional>

class QAction;
class QMenu;
class QTimer;
class QToolButton;

namespace kl {

class TdzLabel;
class TdzPanel;

class TfrmKLBaseToolwindow : public QWidget {
public:
    // Name is the section of the user parameters ("frmFavorites", …).
    explicit TfrmKLBaseToolwindow(const QString& Name, QWidget* Parent = nullptr);

    virtual void UpdateControls() {}
    virtual void ReadSettings();
    virtual void WriteSettings();
    // The tool-window look: font name and size, the colour of the window
    // and its title, the translucency (TransparentFaktor in percent). The
    // base ignores fbold.
    virtual void SetFont(const QString& fname, int fsize, bool fbold, TColor Farbe, bool aTransparent,
                         int TransparentFaktor);
    // "Immer im Vordergrund" was switched: the window is kept on top or
    // not, and the settings are written.
    void miImmerimVordergrundClick();
    // "Transparent" was switched: the configured translucency on or off.
    void miTransparentClick();

    // The placement when the window is shown (stored place, kept inside the
    // work area and off the time bar).
    void PlaceOnShow();
    // The stay-on-top flag is set before the window shows: changing a
    // window's flags while it is shown hides it again.
    void setVisible(bool Visible) override;
    void CheckIsDockedToBottom();
    void CheckOverlappingWithTimepanel();
    // Collapses to the title strip or expands (while btnMinimize is shown).
    void btnMinimizeClick();

    // The pointer moved over the window to Pos (on the screen: a move that
    // reaches the form through its controls counts once):
    // with exactly Ctrl held the window jumps to the other half of the work
    // area, half transparent, for three seconds.
    void FormMouseMove(const QPoint& Pos, Qt::KeyboardModifiers Modifiers);
    // Back to the place before the jump, with the configured translucency.
    void TimerJumpbackTimer();
    // Lifts a shown window that is not kept on top to the top of the
    // stacking order without taking the focus.
    void BringToFrontNoActivate();
    // A double click on the title: to the right edge, at the top or just
    // below the time bar docked at the top.
    void lbTitleDblClick();
    QTimer* TimerJumpback;
    // The top the window returns to.
    int JumpbackTop = 0;

    TdzPanel* paWindow;
    TdzPanel* paHeader;
    TdzLabel* lbTitle;
    QToolButton* btnClose;
    QToolButton* btnMinimize;
    // The glyphs of btnMinimize for the collapsed and the expanded window.
    QPixmap imgArrow1;
    QPixmap imgArrow2;
    TdzPanel* Panel;
    // The context menu of the client area and of the title; descendants add
    // their items to both.
    QMenu* pmToolwindow;
    QAction* miImmerimVordergrund;
    QAction* miTransparent;
    QMenu* pmTitle;
    QAction* miClose;
    // The help topic F1 opens (empty: none).
    QString HelpKeyword;
    // The translucency: on or off, and its strength (0..255).
    bool AlphaBlend = false;
    int AlphaBlendValue = 128;
    void SetAlphaBlend(bool On, int Value);

    bool IsStayOnTop = true;
    bool IsDroppedDown = true;
    bool IsDockedToBottom = false;

    // The work area the rules use (tests replace it) and the time bar's
    // rectangle (empty: no time bar).
    std::function<QRect()> WorkArea;
    std::function<QRect()> TimepanelRect;
    // The window manager's move by the title (false where there is none:
    // then the window follows the pointer itself).
    std::function<bool()> StartSystemMove;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    // Pointer moves over the window's own controls and over what a
    // descendant filters run the Ctrl jump.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // Losing the activation writes the settings.
    void changeEvent(QEvent* Event) override;

    bool NoEvents = false;
    QPoint MouseMovePoint;

private:
    // A press, move, release or double click on the title; true when it is
    // taken. Where the window follows the pointer itself, FDragOffset is the
    // pointer's offset from the window's corner.
    bool TitleMouseEvent(QEvent* Event);
    bool FInOverlapCheck = false;
    int FExpandedHeight = 0;
    bool FTitlePressed = false;
    bool FDragging = false;
    QPoint FPressAt;
    QPoint FDragOffset;
};

// BringToFrontNoActivate for every tool window (the time bar's raise).
void BringToolwindowsToFrontNoActivate();

} // namespace kl
