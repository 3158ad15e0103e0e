#pragma once
// The users and clients trees of the manager windows: besides the plain
// trees they print the listed users or clients as reports built at run
// time and handed to the print dialog.

#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeUsers.h"

namespace kl {

class TdzKLTreeUsersExt : public TdzKLTreeUsers {
    Q_OBJECT
public:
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
    explicit TdzKLTreeClientsExt(QWidget* Parent = nullptr);

    // Prints the client list (the selected clients when two or more are
    // selected) with filtername as its filter line.
    bool Print(const QString& filtername);
    // The print command: the list without filter line.
    bool Print(const QString& guid_nr, bool Preview) override;
};

} // namespace kl
