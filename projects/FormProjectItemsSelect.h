#pragma once
// "Auswahl Leistungsposten": the open project items (billable and on no
// live invoice item) of a client, a project with its sub-projects, a user
// and a date range, with check boxes; the invoice editor takes the checked
// ones over. Items can be edited from the list.

#include <QDialog>
#include <QStringList>

#include "rtl/DateUtils.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TdzWizardheader;
class TKLPickClient;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;

class TfrmProjectItemsSelect : public QDialog {
public:
    explicit TfrmProjectItemsSelect(QWidget* Owner = nullptr);
    // Keeps the form's size.
    ~TfrmProjectItemsSelect() override;

    QString MyProject_nr, myclient_nr, MyUser_Nr;
    // Keys of the checked items in the order they were checked.
    QStringList slGUIDS;
    int CountProjectItems = 0;

    TdzWizardheader* dialogheader = nullptr;
    TKLPickClient* cbClient = nullptr;
    QLabel* lbClient = nullptr;
    TKLPickProject* cbProject = nullptr;
    TKLPickUser* cbUser = nullptr;
    QLineEdit* edSearch = nullptr;
    TKLPickDate* edDaterange_start = nullptr;
    TKLPickDate* edDaterange_end = nullptr;
    QTreeWidget* vtvProjectitems = nullptr;
    QLabel* lbCount = nullptr;
    QMenu* pm = nullptr;
    QAction* miEdit = nullptr;
    QAction* miSelectAll = nullptr;
    QAction* miSelectNone = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    // "Hilfe", shown only with a help system.
    QPushButton* btnHelp = nullptr;

    void ReadItems(const QString& FocusKey);
    void DisplayStatus();
    void SelectAll(bool Checked);
    void EditFocused();
    // Called once before showing: the pickers from the start filters, the
    // list read and every item checked.
    void Prepare();

protected:
    // The first show brings back the stored size, fitted to the active form.
    void showEvent(QShowEvent* Event) override;

private:
    void ItemChanged(QTreeWidgetItem* Item, int Column);
    bool FReading = false;
    bool FShown = false;
};

// True on OK: Guids holds the checked keys joined by ";" in the order they
// were checked; otherwise Guids stays as it was.
bool ShowProjectItemsSelect(QWidget* Owner, const QString& Client_nr, const QString& Project_nr,
                            const QString& User_nr, QString& Guids, const QString& SearchText, TDateTime DateFrom,
                            TDateTime DateTill);

} // namespace kl
