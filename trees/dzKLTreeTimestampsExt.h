#pragma once
// The time-stamp list with its printed form: the rows as the list shows
// them, grouped and summed as there, with the list's visible columns.
#include "trees/dzKLTreeTimestamps.h"

namespace kl {

class TdzKLTreeTimestampsExt : public TdzKLTreeTimestamps {
public:
    explicit TdzKLTreeTimestampsExt(QWidget* Parent = nullptr);

    // Prints the list (only the selected entries when two or more are
    // selected) through the report options and the print dialog; guid_nr
    // and Preview are not used. True when the print dialog reports success.
    bool Print(const QString& guid_nr, bool Preview) override;

    // New opens the late entry for the focused entry's project and user
    // (else the master project and the logged-in user); print prints the list.
    bool ExecuteActionNew(QString& guid_nr) override;
    // Edit opens the edit dialog for the entry (the focused one for an empty
    // key), not in REST mode; the list is read again when it saves.
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data = {}) override;
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const override;

protected:
    // Enter that ends editing a comment in place is consumed there: it does
    // not open the edit dialog as well.
    void keyPressEvent(QKeyEvent* Event) override;
};

} // namespace kl
