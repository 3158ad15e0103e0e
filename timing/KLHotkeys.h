#pragma once
// The program's global hot keys: InitializeHotkeys grabs the combinations of
// the configured modifier (Configuration->HotKeyModifier) when hot keys are
// on, and a pressed one runs its command. Commands that are not available
// (an empty entry of HotkeyActions) are not registered, so their key stays
// free; the digit keys start the project with that hot-key number.
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QWidget;

#include <functional>
#include <map>

namespace kl {

class TProject;

struct THotkeyActions {
    std::function<bool()> ProjectManagerExists;
    std::function<void()> DisplayStatus;
    // By atom name ("hk_pause", "hk_gohome", ...): what the key does.
    std::map<QString, std::function<void()>> Named;
    // A digit key named a project without a time account: its sub-project menu.
    std::function<void(TProject* Parent)> ShowSubprojects;
    // An item of the sub-project menu was picked (the project manager's
    // ProjektClick; the item carries the project key).
    std::function<void(QAction* Item)> ProjektClick;
};
extern THotkeyActions HotkeyActions;

// The registration result of every named hot key of the last registration.
extern std::map<QString, bool> HotkeyResults;
// Set at the end of every InitializeHotkeys.
extern bool HotkeysInitialised;

// Frees every hot key; with FreeKeysOnly false and hot keys on, registers
// them again with the configured modifier.
void InitializeHotkeys(bool FreeKeysOnly);
// A registered hot key was pressed (Id as registered).
void HotkeyPressed(int Id);

// The identifiers of the digit hot keys: numeric keypad 0..9 and main
// keyboard 0..9.
constexpr int HotkeyShortcutId = 100, HotkeyShortcutEinfachId = 200;

// The main window's sub-project menu: the sub-projects of Parent with a time
// account that the user has in the quick menu, the running one disabled.
// False (the menu stays closed) while a modal window shows or nobody is
// logged in.
bool pmSubprojectsPopup(QMenu* Menu, TProject* Parent);
// Makes the sub-project menu (owned by Owner) and lets the digit keys open
// it; PopupSubprojectsMenu opens it at the mouse for Parent (false without
// the menu or when it does not open).
void InstallSubprojectsMenu(QWidget* Owner);
QMenu* SubprojectsMenu();
bool PopupSubprojectsMenu(TProject* Parent);

class TProjectManagerIntf;
// The project manager's menus of the recently used projects (btnBack), of
// the projects with quick access (btnHotkeys) and its action menu; nullptr
// when the project manager offers none.
QMenu* RecentProjectsMenu(TProjectManagerIntf* PM);
QMenu* HotkeyProjectsMenu(TProjectManagerIntf* PM);
QMenu* QuickActionMenu(TProjectManagerIntf* PM);
// Where these menus open: their top left corner below the time bar's left
// end while the bar is shown, else at Fallback.
QPoint PointBelowTimebar(const QPoint& Fallback);
// Brings the program to the front, lets pending events run and opens Menu
// at PointBelowTimebar(Fallback); false without a menu.
bool PopupBelowTimebar(QMenu* Menu, const QPoint& Fallback);
// The bottom right corner of the work area, where the two project menus
// open while neither the time bar nor their button shows.
QPoint WorkAreaBottomRight();

class TfrmMainKL;
// Fills MainWindowHooks.InitializeHotkeys and HotkeyActions with what the
// project manager of Main offers.
void InstallHotkeys(TfrmMainKL& Main);

} // namespace kl
