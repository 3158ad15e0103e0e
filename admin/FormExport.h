#pragma once
// The dialog "Datenexport (XML)": chosen groups of tables of the database
// into one exchange file, each group listed with its live and deleted rows.
// The choice of groups and the last file are remembered.

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace kl {

class TfrmExport : public QDialog {
public:
    explicit TfrmExport(QWidget* Parent = nullptr);

    QTreeWidget* lv;
    QCheckBox* chkbxStornierte;
    QCheckBox* chkbxZip;
    QCheckBox* chkbxBase64;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QTimer* StartupTimer;
    QString fname;

    void FormShow();
    void StartupTimerTimer();
    void lvClick();
    void btnOkClick();
    // The tables of the ticked rows, in row order, joined by ";".
    QString CheckedTables() const;

protected:
    void showEvent(QShowEvent* Event) override;
};

// Shows the dialog modally; true when it closed with OK.
bool ShowExportDialog();

} // namespace kl
