#pragma once
// Reconciling the tasks of the Outlook task folder with the task table.
// There is no Outlook on this system: the window opens with an empty list,
// says so, and can only be cancelled.

#include "controls/FormKLBaseDialog.h"

class QTreeWidget;

namespace kl {

class TfrmSyncOutlook : public TfrmKLBaseDialog {
public:
    explicit TfrmSyncOutlook(QWidget* Owner = nullptr);

    QTreeWidget* lvFields = nullptr;

    // Lists the Outlook tasks; without Outlook the list stays empty.
    void LoadTasks();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FLoaded = false;
};

// False: no task was taken over.
bool ShowSyncOutlook(QWidget* Owner);

} // namespace kl
