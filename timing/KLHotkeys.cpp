#include "timing/KLHotkeys.h"

#include "timing/FormMain.h"
#include "timing/KLClasses.h"
#include "timing/KLProjectManagerIntf.h"

#include "base/dzWindowFuncs.h"
#include "core/KLConfiguration.h"

#include "win/GlobalHotkeys.h"

#include <memory>

namespace kl {

THotkeyActions HotkeyActions;
std::map<QString, bool> HotkeyResults;
bool HotkeysInitialised = false;

namespace {

using namespace kl::win;

struct TNamedKey {
    const char* Name;
    unsigned Key;
    unsigned ExtraModifier;  // added arithmetically to the modifier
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

std::unique_ptr<TGlobalHotkeys> Keys;

TGlobalHotkeys& Grabber()
{
    if (!Keys) {
        Keys = std::make_unique<TGlobalHotkeys>();
        Keys->OnHotkey = [](int Id) { HotkeyPressed(Id); };
    }
    return *Keys;
}

} // namespace

void InitializeHotkeys(bool FreeKeysOnly)
{
    TGlobalHotkeys& K = Grabber();
    K.UnregisterAll();
    HotkeyResults.clear();
    if (FreeKeysOnly)
        Keys.reset();  // the display connection goes with the keys
    if (!FreeKeysOnly && Configuration && Configuration->UseHotkeys) {
        const unsigned M = unsigned(Configuration->HotKeyModifier);
        for (int I = 0; I < int(std::size(NamedKeys)); ++I) {
            const TNamedKey& N = NamedKeys[I];
            const QString Name = QLatin1String(N.Name);
            const bool Available = !N.NeedsAction || (HotkeyActions.Named.count(Name) && HotkeyActions.Named[Name]);
            HotkeyResults[Name] = Available && K.RegisterHotKey(I, M + N.ExtraModifier, N.Key);
        }
        for (int D = 0; D < 10; ++D) {
            K.RegisterHotKey(HotkeyShortcutId + D, M, VK_NUMPAD0 + unsigned(D));
            K.RegisterHotKey(HotkeyShortcutEinfachId + D, M, '0' + unsigned(D));
        }
    }
    HotkeysInitialised = true;
}

void HotkeyPressed(int Id)
{
    const THotkeyActions& A = HotkeyActions;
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
    if (Id >= HotkeyShortcutId && Id < HotkeyShortcutId + 10)
        Number = Id - HotkeyShortcutId + 1;
    else if (Id >= HotkeyShortcutEinfachId && Id < HotkeyShortcutEinfachId + 10)
        Number = Id - HotkeyShortcutEinfachId + 1;
    else
        return;
    if (TProjectList* PL = GlobalProjectList) {
        if (TProject* P = PL->FindByShortcut(Number)) {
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

void InstallHotkeys(TfrmMainKL& Main)
{
    TfrmMainKL* M = &Main;
    auto PM = [M] { return M->Projectmanager(); };
    THotkeyActions& A = HotkeyActions;
    A.ProjectManagerExists = [PM] { return PM() != nullptr; };
    A.DisplayStatus = [PM] { if (auto* P = PM()) P->DisplayStatus(); };
    A.Named[QStringLiteral("hk_gohome")] = [PM] { if (auto* P = PM()) P->acAktionGehtExecute(); };
    A.Named[QStringLiteral("hk_pm")] = [PM] { if (auto* P = PM()) P->miShowProjektManagerClick(false); };
    A.Named[QStringLiteral("hk_pause")] = [PM] { if (auto* P = PM()) P->acAktionPauseExecute(false); };
    A.Named[QStringLiteral("hk_back")] = [PM] { if (auto* P = PM()) P->acBackToLastProjectExecute(); };
    MainWindowHooks.InitializeHotkeys = [](bool FreeKeysOnly) { InitializeHotkeys(FreeKeysOnly); };
}

} // namespace kl
