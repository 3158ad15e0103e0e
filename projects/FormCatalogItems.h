#pragma once
// "Auswahl": the item catalogue. In select mode the user checks one or more
// templates (the checks stay across searches and come back in the order of
// checking); in edit mode the catalogue is kept: new, edit, delete. The two
// fixed templates (date range, flat project price) are never listed.

#include "controls/FormKLBaseDialog.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TdzKLSQLComboBox;

class TfrmCatalogItems : public TfrmKLBaseDialog {
public:
    explicit TfrmCatalogItems(QWidget* Owner, bool SelectMode);
    ~TfrmCatalogItems() override;

    bool SelectMode;
    QStringList slGUIDS;
    int CountCatalogItems = 0;

    QTreeWidget* vtvCatalogitems = nullptr;
    TdzKLSQLComboBox* cbItemCategory = nullptr;
    QLineEdit* edSearch = nullptr;
    QToolBar* tbCatalogItems = nullptr;
    QAction* btnCatalogItemsNew = nullptr;
    QAction* btnCatalogItemsDelete = nullptr;
    QAction* btnCatalogItemsEdit = nullptr;
    QMenu* pm = nullptr;
    QAction* miEdit = nullptr;
    QAction* miNew = nullptr;
    QAction* miDelete = nullptr;
    QAction* miSelectAll = nullptr;
    QAction* miSelectNone = nullptr;
    QLabel* lbCount = nullptr;

    void ReadItems(const QString& FocusKey);
    void DisplayStatus();
    QString FocusedKey() const;
    void CheckAll(bool Checked);
    void EditFocused();
    void NewTemplate();
    void DeleteFocused();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ItemChanged(QTreeWidgetItem* Item, int Column);
    bool FReading = false;
    bool FShown = false;
};

// Select mode: on OK CatalogItem_nr holds the checked keys joined by ";",
// true. Edit mode: always false. The first ";"-field of CatalogItem_nr is
// the template to focus.
bool ShowCatalogItems(QWidget* Owner, QString& CatalogItem_nr, const QString& SearchText, bool SelectMode);

} // namespace kl
