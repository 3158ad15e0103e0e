/*
 * Grabs the global hot keys from one table of named keys plus two rows of digits, and turns a
 * pressed key back into a command through its Id. InstallHotkeys fills HotkeyActions and must run
 * before the first registration, because a named key without an action is normally left out of the
 * request. InitializeHotkeys then registers, and each press arrives at HotkeyPressed, which either
 * runs the named action or looks up a project by its number. The sub-project menu is the answer to
 * a digit whose project has no time account. The remaining functions find the project manager's
 * menus and the place where they open.
 */
#include "timing/KLHotkeys.h"

#include "timing/FormMain.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLProjectManagerIntf.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPointer>

#include "win/GlobalHotkeys.h"
#include "core/KLFuncsProduct.h"

#include <memory>

namespace kl {

THotkeyActions HotkeyActions;
std::map<QString, bool> HotkeyResults;
bool HotkeysInitialised = false;

namespace {

using namespace kl::win;

// The row's position in NamedKeys is the Id handed to the grabber, so the table must stay shorter
// than HotkeyShortcutId (100), or its Ids would run into those of the digits.
struct TNamedKey {
    const char* Name;
    unsigned Key;
    // Two rows may share a key when this differs: hk_todo_dropdown and hk_todo_project both use
    // VK_F1 + 8, and with a configured modifier of 8 they are requested with 8 and 10.
    unsigned ExtraModifier;  // added arithmetically to the modifier
    // When false the key is requested even without an action; a press then finds no entry in Named
    // and does nothing.
    bool NeedsAction;
};

// In the order of registration; the index is the hot key's Id.
const TNamedKey NamedKeys[] = {
    {"hk_clientmanager", VK_F1 + 2, 0, true}, {"hk_edit_timestamp", VK_F1 + 3, 0, true},
    {"hk_gohome", VK_F1 + 4, 0, true},        {"hk_statistik", VK_F1 + 5, 0, true},
    {"hk_pm", VK_F1 + 6, 0, true},            {"hk_zeitleiste", VK_F1 + 7, 0, true},
    {"hk_todo_dropdown", VK_F1 + 8, 0, true}, {"hk_todo_project", VK_F1 + 8, 2, true},
    {"hk_nachtrag", VK_F1 + 9, 0, true},      {"hk_todo", VK_F1 + 10, 0, true},
    {"hk_history", VK_F1 + 11, 0, true},      {"hk_pause", VK_END, 0, true},
    {"hk_dropdown", VK_RETURN, 0, true},      {"hk_windowsx", 'X', 0, true},
    {"hk_backspace", VK_BACK, 0, true},       {"hk_numplus", VK_ADD, 0, true},
    {"hk_numminus", VK_SUBTRACT, 0, false},   {"hk_back", VK_HOME, 0, true},
    {"hk_quickfilter", VK_SPACE, 0, true},
};

// Empty until Grabber is first called and again after InitializeHotkeys(true).
std::unique_ptr<TGlobalHotkeys> Keys;

// Makes the grabber on first use, with OnHotkey set before any key can be registered. The next
// call after a reset builds a new one.
TGlobalHotkeys& Grabber()
{
    if (!Keys) {
        Keys = std::make_unique<TGlobalHotkeys>();
        Keys->OnHotkey = [](int Id) { HotkeyPressed(Id); };
    }
    return *Keys;
}

} // namespace

// Starts from nothing each time: all keys are released and the old results dropped before the new
// requests are collected, so a changed modifier leaves no key of the former one behind. The
// requests go out in one call, and the answers come back in the same order.
void InitializeHotkeys(bool FreeKeysOnly)
{
    TGlobalHotkeys& K = Grabber();
    K.UnregisterAll();
    HotkeyResults.clear();
    if (FreeKeysOnly)
        Keys.reset();  // the display connection goes with the keys
    // After the reset above, K refers to a destroyed object; the test of FreeKeysOnly here keeps
    // the block from using it.
    if (!FreeKeysOnly && Configuration && Configuration->UseHotkeys) {
        const unsigned M = unsigned(Configuration->HotKeyModifier);
        std::vector<THotkeyRequest> Requests;
        for (int I = 0; I < int(std::size(NamedKeys)); ++I) {
            const TNamedKey& N = NamedKeys[I];
            const QString Name = QLatin1String(N.Name);
            // The count comes first because operator[] would otherwise add an empty entry to Named
            // for a key nobody offers.
            const bool Available = !N.NeedsAction || (HotkeyActions.Named.count(Name) && HotkeyActions.Named[Name]);
            // Ctrl+Alt with a function key switches the console: never grabbed.
            const bool Reaches = N.Key < VK_F1 || N.Key >= VK_F1 + 12
                                 || HotkeyReachesProgram(int(M + N.ExtraModifier), QStringLiteral("F%1").arg(N.Key - VK_F1 + 1));
            // Entered as false before the decision, so that a named key which is not even
            // requested still shows up in HotkeyResults as not registered.
            HotkeyResults[Name] = false;
            if (Available && Reaches)
                Requests.push_back({I, M + N.ExtraModifier, N.Key});
        }
        // The digits need no entry in Named and are requested whenever hot keys are on, once for
        // the keypad and once for the main keyboard.
        for (int D = 0; D < 10; ++D) {
            Requests.push_back({HotkeyShortcutId + D, M, VK_NUMPAD0 + unsigned(D)});
            Requests.push_back({HotkeyShortcutEinfachId + D, M, '0' + unsigned(D)});
        }
        const std::vector<bool> Ok = K.RegisterHotKeys(Requests);
        // Skipped rows shift the positions, so the name is found through the Id and not through I:
        // if row 0 was left out, Requests[0].Id is 1. Digit Ids start at 100 and fall outside the
        // table, so their results are not kept.
        for (size_t I = 0; I < Requests.size(); ++I)
            if (Requests[I].Id >= 0 && Requests[I].Id < int(std::size(NamedKeys)))
                HotkeyResults[QLatin1String(NamedKeys[Requests[I].Id].Name)] = Ok[I];
    }
    HotkeysInitialised = true;
}

// Named Ids and digit Ids take separate ways: a named key returns right after its action, while a
// digit ends with a refresh of the status display, even when no project has that number. An Id
// outside the three ranges is ignored.
void HotkeyPressed(int Id)
{
    const THotkeyActions& A = HotkeyActions;
    // The setting is checked again at the press, so a key that is still registered after hot keys
    // were switched off does nothing. An unset ProjectManagerExists counts as no project manager.
    if (IsModalFormShowing() || !Configuration || !Configuration->UseHotkeys || !A.ProjectManagerExists
        || !A.ProjectManagerExists())
        return;
    if (Id >= 0 && Id < int(std::size(NamedKeys))) {
        const auto It = A.Named.find(QLatin1String(NamedKeys[Id].Name));
        if (It != A.Named.end() && It->second)
            It->second();
        return;
    }
    int Number = 0;
    // Both digit ranges lead to the same numbers 1 to 10: Ids 104 and 204 both give 5.
    if (Id >= HotkeyShortcutId && Id < HotkeyShortcutId + 10)
        Number = Id - HotkeyShortcutId + 1;
    else if (Id >= HotkeyShortcutEinfachId && Id < HotkeyShortcutEinfachId + 10)
        Number = Id - HotkeyShortcutEinfachId + 1;
    else
        return;
    if (TProjectList* PL = GlobalProjectList) {
        if (TProject* P = PL->FindByShortcut(Number)) {
            // Only a project with a time account can be started directly; for one without, the
            // user picks a sub-project from the menu.
            if (P->Timeaccount) {
                PL->SetActiveProject(P);
            } else if (A.ShowSubprojects) {
                ForceAppForeground();
                A.ShowSubprojects(P);
            }
        }
    }
    if (A.DisplayStatus)
        A.DisplayStatus();
}

namespace {


// A QPointer, because the menu belongs to its owner widget and goes with it; the pointer is then
// null and the functions below report false instead of using a dead menu.
QPointer<QMenu> FSubprojectsMenu;

} // namespace

// Refills Menu from the database on each call, so changes to the projects or to the user's
// selection show at the next opening. When it returns false the former entries are still in place.
// True does not promise entries: without matching rows only the headline is there.
bool pmSubprojectsPopup(QMenu* Menu, TProject* Parent)
{
    TProjectList* PL = GlobalProjectList;
    if (!Menu || !Parent || !PL || IsModalFormShowing() || CurrentUserNr.isEmpty())
        return false;
    Menu->clear();
    Menu->setProperty("klParentProject", Parent->Project_Nr);
    // The parent's name serves as a headline: disabled so that it cannot be picked, and bold to
    // set it apart.
    QAction* Head = Menu->addAction(Parent->Projectname());
    Head->setEnabled(false);
    Menu->setDefaultAction(Head);
    QFont F = Head->font();
    F.setBold(true);
    Head->setFont(F);
    Menu->addSeparator();
    // The values are bound in the order of the question marks, first the parent and then the user.
    auto D = OpenSQL(QStringLiteral("select project_nr from projects where timeaccount <> 0 and parent_project_nr = ? and (state = 0) and project_nr in (select project_nr from userprojects where user_nr = ? and MenuItem <> 0 and storniert is null) order by subprojectorder,") + SQLNameOrder("projectname"),
                     false, nullptr, {Parent->Project_Nr, CurrentUserNr});
    TPngImageList* Images = KLIcons()->ilProjectTree;
    int N = 0;
    for (; D && !D->Eof(); D->Next()) {
        // A row the project list does not know is skipped before N is raised, so the numbering has
        // no gaps: of three rows with the second unknown, the entries read "1." and "2.".
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        if (!P)
            continue;
        // Ampersands are doubled because a single one in a menu text marks the shortcut letter and
        // would vanish from the name.
        QAction* A = Menu->addAction(QString::number(++N) + QStringLiteral(". ") + DoubleAmpersands(P->Projectname()));
        if (P->Icon > 10 && P->Icon < Images->Count())
            A->setIcon(Images->Icon(P->Icon));
        A->setEnabled(PL->ActiveProject() != P);
        // The click handler gets only the action, so the project key has to travel on it.
        A->setProperty(ProjectItemProperty, P->Project_Nr);
        QObject::connect(A, &QAction::triggered, Menu, [A] {
            if (HotkeyActions.ProjektClick)
                HotkeyActions.ProjektClick(A);
        });
    }
    return true;
}

// A repeated call keeps the existing menu and its first owner; only the hook is set again.
void InstallSubprojectsMenu(QWidget* Owner)
{
    if (!FSubprojectsMenu) {
        FSubprojectsMenu = new QMenu(Owner);
        FSubprojectsMenu->setObjectName(QStringLiteral("pmSubprojects"));
    }
    HotkeyActions.ShowSubprojects = [](TProject* Parent) { PopupSubprojectsMenu(Parent); };
}

QMenu* SubprojectsMenu() { return FSubprojectsMenu; }

bool PopupSubprojectsMenu(TProject* Parent)
{
    if (!FSubprojectsMenu)
        return false;
    // Pending events run before the menu is filled. Should they destroy it, FSubprojectsMenu is
    // null by the next line and pmSubprojectsPopup returns false.
    QCoreApplication::processEvents();
    if (!pmSubprojectsPopup(FSubprojectsMenu, Parent))
        return false;
    FSubprojectsMenu->popup(QCursor::pos());
    return true;
}

QMenu* RecentProjectsMenu(TProjectManagerIntf* PM)
{
    return PM ? PM->RecentProjectsMenu() : nullptr;
}

QMenu* HotkeyProjectsMenu(TProjectManagerIntf* PM)
{
    return PM ? PM->HotkeyProjectsMenu() : nullptr;
}

QMenu* QuickActionMenu(TProjectManagerIntf* PM)
{
    return PM ? PM->QuickActionMenu() : nullptr;
}

QPoint PointBelowTimebar(const QPoint& Fallback)
{
    if (frmTimePanel && frmTimePanel->isVisible())
        return frmTimePanel->ScreenPoint(frmTimePanel, QPoint(0, frmTimePanel->height()));
    return Fallback;
}

bool PopupBelowTimebar(QMenu* Menu, const QPoint& Fallback)
{
    if (!Menu)
        return false;
    ForceAppForeground();
    QCoreApplication::processEvents();
    // The position is worked out only now, after the pending events, so it matches the time bar as
    // it stands at the moment of opening.
    Menu->popup(PointBelowTimebar(Fallback));
    return true;
}

// QRect counts the last pixel inside, so a work area of 1920 x 1040 at the origin gives (1919,
// 1039). Without a screen it is the origin.
QPoint WorkAreaBottomRight()
{
    QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry().bottomRight() : QPoint(0, 0);
}

// Registers no key itself; that happens when MainWindowHooks.InitializeHotkeys is called. The
// actions keep a pointer to Main, so they must not be called after it is gone. No entry is made
// here for hk_statistik, hk_todo, hk_todo_dropdown and hk_todo_project, so these keys stay free
// unless other code adds one before the registration.
void InstallHotkeys(TfrmMainKL& Main)
{
    TfrmMainKL* M = &Main;
    // The project manager is asked for at each press rather than remembered, so the actions cope
    // with one that appears, changes or goes away later.
    auto PM = [M] { return M->Projectmanager(); };
    THotkeyActions& A = HotkeyActions;
    A.ProjectManagerExists = [PM] { return PM() != nullptr; };
    A.DisplayStatus = [PM] { if (auto* P = PM()) P->DisplayStatus(); };
    A.Named[QStringLiteral("hk_gohome")] = [PM] { if (auto* P = PM()) P->acAktionGehtExecute(); };
    A.Named[QStringLiteral("hk_pm")] = [PM] { if (auto* P = PM()) P->miShowProjektManagerClick(false); };
    A.Named[QStringLiteral("hk_pause")] = [PM] { if (auto* P = PM()) P->acAktionPauseExecute(false); };
    A.Named[QStringLiteral("hk_back")] = [PM] { if (auto* P = PM()) P->acBackToLastProjectExecute(); };
    // The time bar edits the open stamp itself; the late entry is the
    // running project's, as the command-line verb does it.
    A.Named[QStringLiteral("hk_edit_timestamp")] = [] {
        if (frmTimePanel)
            frmTimePanel->EditCurrentTimestamp();
    };
    A.Named[QStringLiteral("hk_nachtrag")] = [] {
        if (CommandVerbActions.LateEntry)
            CommandVerbActions.LateEntry();
    };
    A.Named[QStringLiteral("hk_zeitleiste")] = [PM] { TriggerAction(PM(), QStringLiteral("acAktionZeitanzeige")); };
    A.Named[QStringLiteral("hk_history")] = [] {
        if (CommandVerbActions.NewHistory)
            CommandVerbActions.NewHistory();
    };
    A.Named[QStringLiteral("hk_quickfilter")] = [PM] { TriggerAction(PM(), QStringLiteral("acQuickfilter")); };
    // Win+F3: registered only where the program has the client manager.
    if (MainWindowHooks.ShowClientManager)
        A.Named[QStringLiteral("hk_clientmanager")] = [PM] { TriggerAction(PM(), QStringLiteral("acShowClientManager")); };
    // The quick menu at the bar, else at the mouse; the two project menus at
    // the bar, else at the corner of the work area (the small project
    // manager has no tool buttons to open them at).
    const auto QuickMenu = [PM] { PopupBelowTimebar(QuickActionMenu(PM()), QCursor::pos()); };
    A.Named[QStringLiteral("hk_windowsx")] = QuickMenu;
    A.Named[QStringLiteral("hk_numplus")] = QuickMenu;
    A.Named[QStringLiteral("hk_backspace")] = [PM] { PopupBelowTimebar(RecentProjectsMenu(PM()), WorkAreaBottomRight()); };
    A.Named[QStringLiteral("hk_dropdown")] = [PM] { PopupBelowTimebar(HotkeyProjectsMenu(PM()), WorkAreaBottomRight()); };
    A.ProjektClick = [PM](QAction* Item) {
        if (TProjectManagerIntf* P = PM())
            P->ProjektClick(Item);
    };
    InstallSubprojectsMenu(&Main);
    MainWindowHooks.InitializeHotkeys = [](bool FreeKeysOnly) { InitializeHotkeys(FreeKeysOnly); };
}

} // namespace kl
