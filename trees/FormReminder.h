#pragma once
// "Erinnerungen": the session user's tasks due today or earlier, shown at
// start (and after a resume on a new day) while the user setting
// ShowReminderOnStartup asks for it. Starting a task from the list closes
// the window; its check box switches the reminder off for later starts.

#include "controls/FormKLBaseDialog.h"

class QCheckBox;
class QTimer;

namespace kl {

class TdzKLHeaderPanel;
class TdzKLTreeTodo;

class TfrmReminder : public TfrmKLBaseDialog {
public:
    explicit TfrmReminder(QWidget* Owner = nullptr);

    TdzKLHeaderPanel* paTodosDue = nullptr;
    TdzKLTreeTodo* vtvTodosDue = nullptr;
    QCheckBox* chkbxDontShow = nullptr;
    QTimer* TimerShow = nullptr;

    // The first tick: the tree reads the user's due tasks.
    void TimerShowTimer();
    // Stores the check box into ShowReminderOnStartup.
    void StoreSetting();

protected:
    void showEvent(QShowEvent* Event) override;
};

// The number of open, not cancelled tasks of the session user due by today.
bool HasDueTodos();
// Opens the reminder only when the session user has due tasks; true when it
// was closed with OK.
bool ShowReminder(QWidget* Owner);

// Fills the main window's reminder hook.
void InstallReminder();

} // namespace kl
