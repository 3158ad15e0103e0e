#pragma once
// The trees of the manager windows: besides the plain trees they open
// their dialogs and print what they list as reports built at run time and
// handed to the print dialog.

#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeProjects.h"
#include "trees/dzKLTreeUsers.h"

#include "controls/KLFuncsFR.h" // TKLFRDateRangeDisplayMode

#include <functional>

namespace kl {

// The client dialog: an empty key makes a new client and returns its key;
// true when saved. Filled by the client dialog's unit.
using TShowClientEditFunc = std::function<bool(QWidget* Owner, QString& Client_nr, bool ShowInvoices)>;
extern TShowClientEditFunc ShowClientEditHook;

class TdzKLTreeUsersExt : public TdzKLTreeUsers {
    Q_OBJECT
public:
    // New and Edit open the user dialog unless the window sets its own
    // handlers.
    explicit TdzKLTreeUsersExt(QWidget* Parent = nullptr);

    // Prints the user list (the selected users when two or more are
    // selected); guid_nr and Preview are not used. True when the print
    // dialog reports success.
    bool Print(const QString& guid_nr, bool Preview) override;
    // The filter line of the printed list.
    QString FilterLine() const;
};

class TdzKLTreeClientsExt : public TdzKLTreeClients {
    Q_OBJECT
public:
    // New and Edit open the client dialog (without invoices) unless the
    // window sets its own handlers; both need the client rights as well.
    explicit TdzKLTreeClientsExt(QWidget* Parent = nullptr);

    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    // New and Edit are disabled while the client dialog (ShowClientEditHook)
    // is missing.
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const override;
    void PopupmenuPopup() override;
    void CreateToolbar() override;

    // Prints the client list (the selected clients when two or more are
    // selected) with filtername as its filter line.
    bool Print(const QString& filtername);
    // The print command: the list without filter line.
    bool Print(const QString& guid_nr, bool Preview) override;

private:
    // New and Edit need the client dialog (a window's own handlers open it too).
    bool DialogAvailable(int pmcmd) const;
};

// The history of the project windows: New and Edit open the history entry
// dialog unless the window sets its own handlers; Print prints the listed
// entries by day.
class TdzKLTreeHistoryExt : public TdzKLTreeHistory {
    Q_OBJECT
public:
    explicit TdzKLTreeHistoryExt(QWidget* Parent = nullptr);

    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    // Preview is not used. True when the print dialog reports success.
    bool Print(const QString& guid_nr, bool Preview) override;
    // The range display of the printed list for the date filter.
    TKLFRDateRangeDisplayMode DateRangeDisplayMode() const;
};

// The project dialogs the projects tree opens; filled by their units.
// New project: under Parent_project_nr of Client_nr; the new key comes back.
using TShowNewProjectFunc = std::function<bool(QWidget* Owner, const QString& Client_nr,
                                               const QString& Parent_project_nr, bool Modal, QString& Project_nr)>;
// The project's properties (Page -1: the dialog's own start page).
using TShowProjectInfoFunc = std::function<bool(QWidget* Owner, const QString& Project_nr, bool Modal, int Page)>;
// The project item dialog: ProjectItem_nr empty makes a new item of
// Project_nr for User_nr (empty: none) on ItemDate (0: today); a period or
// DateRangeItem makes it a date-range item over the stamps of that period.
// Client_nr restricts the project choice. True when saved.
using TShowProjectItemEditFunc = std::function<bool(QWidget* Owner, const QString& ProjectItem_nr,
                                                    const QString& Project_nr, const QString& User_nr,
                                                    const QString& Client_nr, TDateTime ItemDate,
                                                    TDateTime DateRangeFrom, TDateTime DateRangeTill,
                                                    bool DateRangeItem)>;
// The invoice editor (Invoice_nr empty: a new invoice of the client and
// project, its key comes back); a new invoice starts with the open project
// items or the date-range dialog. True when saved and closed.
using TShowInvoiceEditFunc = std::function<bool(QWidget* Owner, QString& Invoice_nr, const QString& Client_nr,
                                                const QString& Project_nr, bool NewFromProjectItems,
                                                bool NewFromDateRange)>;
extern TShowNewProjectFunc ShowNewProjectHook;
extern TShowProjectInfoFunc ShowProjectInfoHook;
extern TShowProjectItemEditFunc ShowProjectItemEditHook;
extern TShowInvoiceEditFunc ShowInvoiceEditHook;

class TdzKLTreeProjectsExt : public TdzKLTreeProjects {
    Q_OBJECT
public:
    explicit TdzKLTreeProjectsExt(QWidget* Parent = nullptr);

    // New and Edit open the project dialogs unless the window sets its own
    // handlers.
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionNewProjectitem(QString& guid_nr) override;
    // "Kunde bearbeiten" opens the client dialog; disabled without it.
    bool ExecuteActionEditClient(const QString& client_nr) override;
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const override;
    // Besides the tree's own commands: the late entry and a new invoice.
    QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr) override;
    // Prints the project list (the selected projects when two or more are
    // selected); Preview is not used. False when the options are cancelled.
    bool Print(const QString& guid_nr, bool Preview) override;
};

} // namespace kl
