/*
 * Connects the project manager to the main program by filling hooks and command verbs with
 * lambdas. Installing creates no project manager window; that happens when
 * CreateProjectManagerHook is called.
 */
#include "projects/KLProjectsInstall.h"

#include "projects/FormProjectItemEdit.h"
#include "projects/FormNewproject.h"
#include "projects/FormProjectinfo.h"
#include "projects/KLProjectsHooks.h"
#include "projects/projectmanager.h"

#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLClasses.h"
#include "timing/KLCommandVerbs.h"

#include "core/KLFuncsSession.h"

namespace kl {

void InstallProjectManager()
{
    // An Owner that is no TfrmMainKL, or has no Messaging, still gets its window, just without the
    // update check.
    CreateProjectManagerHook = [](QWidget* Owner) -> TProjectManagerIntf* {
        // The main window's delayed update check goes through the hook too.
        if (auto* Main = dynamic_cast<TfrmMainKL*>(Owner); Main && Main->Messaging)
            Main->Messaging->Window.CheckForProgramUpdate = [] {
                // The hook is looked up at each call, so it may be filled later; while empty the
                // answer is false.
                return CheckForProgramUpdateHook && CheckForProgramUpdateHook(false, false);
            };
        return new TfrmProjectmanager(Owner);
    };
    // Needs no window, as both answers come from static functions.
    ProjectManagerCommandStateHook = [](const QString& ActionName) {
        return TProjectManagerCommandState{TfrmProjectmanager::CommandVisibleByRights(ActionName),
                                           TfrmProjectmanager::CommandGateOpen(ActionName)};
    };
    InstallProjectInfo();
    InstallNewProject();
    // Start-up: the project totals rebuilt from the stamps, without asking.
    MainWindowHooks.ProjektZeitenAbgleichen = [] {
        // Does nothing while there is no project list.
        if (GlobalProjectList)
            GlobalProjectList->ProjektZeitenAbgleichen(false, QString());
    };
    // The command-line verbs that run the window's commands.
    CommandVerbActions.Backup = [] {
        // Skipped without a window or a current user.
        if (frmProjectmanager && !CurrentUserNr.isEmpty())
            frmProjectmanager->acBackupExecute();
    };
    InstallProjectItemEdit();
    CommandVerbActions.Statistics = [] { TriggerAction(frmProjectmanager, QStringLiteral("acAktionStatistik")); };
}

} // namespace kl
