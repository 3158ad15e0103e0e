#pragma once
// The users and clients trees of the manager windows: besides the plain
// trees they print the listed users or clients as reports built at run
// time and handed to the print dialog.

#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeHistory.h"

#include "controls/KLFuncsFR.h" // TKLFRDateRangeDisplayMode
#include "trees/dzKLTreeUsers.h"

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

    // Prints the client list (the selected clients when two or more are
    // selected) with filtername as its filter line.
    bool Print(const QString& filtername);
    // The print command: the list without filter line.
    bool Print(const QString& guid_nr, bool Preview) override;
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

} // namespace kl
