/*
 * Runs one sync for the project manager: the hook builds a TKLSync, scans, shows the summary and,
 * once that is accepted, transfers.
 */
#include "sync/KLSyncCommand.h"

#include "sync/FormSyncConfig.h"
#include "sync/FormSyncSummary.h"
#include "sync/KLSyncUnit.h"

#include "base/dzDialogHook.h"
#include "projects/KLProjectsHooks.h"
#include "rtl/Controls.h"

namespace kl {

bool TKLSync::ShowSummary()
{
    TfrmSyncSummary Form(nullptr);
    Form.xts = this;
    return ShowModalForm(Form) == mrOk;
}

bool TKLSync::ShowConfig()
{
    TfrmSyncConfig Form(nullptr);
    Form.xts = this;
    return ShowModalForm(Form) == mrOk;
}

void InstallRunSyncCommand()
{
    RunSyncHook = [](QWidget* Owner, const QString& SyncClient_nr) {
        TSyncRunResult Result;
        TKLSync Sync(SyncClient_nr);
        // The result is not looked at: after a failed database scan the lists are empty, and
        // DoSync then asks for a range itself.
        Sync.FindAllChanges(Owner, 0);
        if (Sync.ShowSummary()) {
            Result.Ran = true;
            Result.Success = Sync.DoSync(Owner);
        }
        Result.AfterSyncAction = Sync.DoAfterSyncAction;
        Result.LastSyncDateUTC = Sync.LastSyncDateUTC;
        return Result;
    };
}

} // namespace kl
