#pragma once
// Pieces of the windows built the same way everywhere: tool-bar buttons with
// their drop-down menus, the module list of the settings, the coloured
// task-category images, the corner mark of list cells, menu items of the
// list trees, and the desktop alert at the screen edge.

#include <QMenu>
#include <QString>
#include <QToolButton>

#include <functional>

class QAction;
class QPainter;
class QRect;
class QToolBar;

namespace kl {

class TdzKLDesktopalert;
class TdzListView;
class TMenuItemExtended;
class TPngImageList;

// A small mark in the top-right corner of a list cell. Nothing without a canvas.
void DrawCornerMark(QPainter* Canvas, const QRect& Rect);

// One 16 x 16 picture per active task category, in the order of their names.
void FillTodoCategoryImages(TPngImageList* ImageList);

// The eight optional modules with their descriptions, checked when the
// system configuration switches them on.
void FillModuleList(TdzListView* ListView);

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

using TNotifyEvent = std::function<void(QObject* Sender)>;

// The drop-down menu of a tool button.
class TToolButtonMenu : public QMenu {
public:
    explicit TToolButtonMenu(QWidget* Owner = nullptr);
    int Tag = 0;
    bool ShowCheckMarks = false;
    TPngImageList* Images = nullptr;
    QSize ImageSize{18, 18};
    int ImageMarginTop = 3;
    int ImageMarginRight = 2;
    TNotifyEvent OnPopup;
};

// A button of a tool bar; its place on the bar is Action().
class TToolButton : public QToolButton {
public:
    explicit TToolButton(QWidget* Owner = nullptr);
    int Tag = 0;
    int ImageIndex = -1;
    TToolButtonStyle Style = tbsButton;
    TNotifyEvent OnClick;
    QAction* Action() const { return FAction; }
    bool IsVisible() const;
    void SetVisible(bool Value);
    void SetImageIndex(int Value, TPngImageList* Images);

private:
    friend TToolButton* AddToolbarButton(QToolBar*, const QString&, int, int, const QString&, bool, TNotifyEvent,
                                         TToolButtonStyle, TNotifyEvent, TPngImageList*, bool);
    QAction* FAction = nullptr;
};

// The bar's overflow button "»" opens a menu of the commands that found no
// room on the bar. AddToolbarButton installs it on its bar.
void InstallToolbarOverflowMenu(QToolBar* ToolBar);
// A caption "-" makes a separator of width 4 and ignores the other arguments.
TToolButton* AddToolbarButton(QToolBar* ToolBar, const QString& Caption, int Tag, int ImageIndex, const QString& Hint,
                              bool Visible, TNotifyEvent OnClick, TToolButtonStyle Style = tbsButton,
                              TNotifyEvent OnPopup = nullptr, TPngImageList* Images = nullptr,
                              bool ShowCheckMarks = false);
// The first button in button order with that tag; nullptr when none.
TToolButton* FindToolbarButton(QToolBar* ToolBar, int Tag);
void SetToolbarButtonHint(QToolBar* ToolBar, int Tag, const QString& Hint);
void SetToolbarButtonVisible(QToolBar* ToolBar, int Tag, bool Visible);
void SetToolbarButtonImage(QToolBar* ToolBar, int Tag, int ImageIndex);
void SetToolbarControlVisible(QToolBar* ToolBar, const QString& Name, bool Visible);
bool IsToolbarButtonVisible(QToolBar* ToolBar, int Tag);
// Hides the first visible button when it is a separator.
void HideLeadingSeparator(QToolBar* ToolBar);
void ShowAllSeparators(QToolBar* ToolBar);

// A separator item added to ParentItem, or to the menu's top level without one.
TMenuItemExtended* AddTreeMenuSeparator(QMenu* Menu, QMenu* ParentItem);
// Item added to Parent or the menu's top level; SeparatorMode 2 puts a
// separator before it, 1 after it.
void InsertTreeMenuItem(TMenuItemExtended* Item, QMenu* Menu, QMenu* Parent, int SeparatorMode);

// The alert's click handler; Tag 0 is a click on the message, the buttons
// of a task alert have the tags 1 to 4.
using TDesktopAlertClick = std::function<void(TdzKLDesktopalert* Alert, int Tag)>;

TdzKLDesktopalert* ShowDesktopAlert(const QString& Text, bool AutoClose, int ImageIndex, const QString& Guid_Nr,
                                    const QString& ObjectType, TDesktopAlertClick OnClick, bool ShowButtons);

// The program's handler of alert clicks (opens the object); used by the alerts
// that core and the engine raise through ShowDesktopAlertHook.
extern TDesktopAlertClick DesktopAlertClickHandler;
// Fills core's ShowDesktopAlertHook with the alert above; called at start-up.
void InstallDesktopAlert();
// Fills core's KLInputQueryHook with the dialog layer's one-line input; called at start-up.
void InstallInputQuery();

} // namespace kl
