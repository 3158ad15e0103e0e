#pragma once
// The task list with its printed form: the listed (or the selected) tasks
// in the list's order, grouped as there, with the list's visible columns.
#include "trees/dzKLTreeTodo.h"

namespace kl {

class TdzKLTreeTodoExt : public TdzKLTreeTodo {
    Q_OBJECT
public:
    explicit TdzKLTreeTodoExt(QWidget* Parent = nullptr);

    // Prints the list (only the selected tasks when two or more are
    // selected) through the report options and the print dialog; guid_nr
    // and Preview are not used. True when the print dialog reports success.
    bool Print(const QString& guid_nr, bool Preview) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    // New and Edit open the task dialog (a new task of the list's project)
    // unless the window sets its own handlers; without the task dialog they
    // are disabled, as is the properties command of a project group without
    // the project dialog.
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const override;
    // Besides the list's own commands: a task to Outlook (which fails on
    // this platform) and the properties of a focused project group.
    void ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data) override;

    // The filter name printed in the report's header.
    QString FilterName() const;
};

} // namespace kl
