#pragma once
// "Leistung": one project item, ordinary (name, date and place, quantity ×
// unit prices, unit, billable flag, comment, optionally filled from a
// template and saved back as one) or a date-range item, whose prices come
// from the time stamps of a period and which links those stamps on saving.

#include "controls/FormKLBaseDialog.h"

#include "projects/KLProjectItems.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kl {

class TdzKLMemo;
class TdzKLSQLComboBox;
class TdzKLTreeTimestamps;
class TdzMRUComboBox;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;

class TFrmProjectItemEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmProjectItemEdit(QWidget* Owner = nullptr);
    ~TFrmProjectItemEdit() override;

    // The row being edited; a new one until it is saved.
    TProjectItemRow Row;
    bool IsNew = true;
    int SummeMinuten_vk = 0;
    bool NoEvents = false;

    QGroupBox* gbZuordnung = nullptr;
    TKLPickProject* cbProject = nullptr;
    QWidget* paUser = nullptr;
    TKLPickUser* cbUser = nullptr;
    TdzKLSQLComboBox* cbCatalogItem = nullptr;
    QPushButton* btnCatalog = nullptr;
    QWidget* paContainer = nullptr;
    QLineEdit* edItemname = nullptr;
    TKLPickDate* edDate = nullptr;
    TdzMRUComboBox* cbOrt = nullptr;
    QDoubleSpinBox* edMenge = nullptr;
    TdzKLSQLComboBox* cbItemunit = nullptr;
    QLineEdit* edEinzelpreisEK = nullptr;
    QLineEdit* edSummeEK = nullptr;
    QLineEdit* edEinzelpreisVK = nullptr;
    QLineEdit* edSummeVK = nullptr;
    QLabel* lbMinutenEK = nullptr;
    QLabel* lbMinutenVK = nullptr;
    QCheckBox* chkbxAccountable = nullptr;
    QWidget* paDaterange = nullptr;
    TKLPickDate* edDaterange_start = nullptr;
    TKLPickDate* edDaterange_end = nullptr;
    QToolButton* btnFilterHistoryPopup = nullptr;
    QPushButton* btnDaterange_calc = nullptr;
    QCheckBox* chkbxNurOffeneZeitstempel = nullptr;
    QGroupBox* gbDateRange = nullptr;
    TdzKLTreeTimestamps* vtvTimes = nullptr;
    QWidget* paComment = nullptr;
    TdzKLMemo* memComment = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;
    QCheckBox* chkbxAddToCatalog = nullptr;
    QMenu* pmTimesFilter = nullptr;

    // Opens the live item; false when there is none.
    bool LoadItem(const QString& ProjectItem_nr);
    // A new item, a date-range item when a period is given or DateRangeItem.
    void PrepareNew(const QString& Project_nr, const QString& User_nr, TDateTime ItemDate, TDateTime DateRangeFrom,
                    TDateTime DateRangeTill, bool DateRangeItem);
    void FillControls();
    void UpdateControls();
    // The template box holds the time-stamp template.
    bool IsDateRange() const;
    void TemplateChosen();
    void btnDaterange_calcClick();
    // The prices of the period's stamps into the controls; false when the query failed.
    bool CalcDateRangePrices(Currency& SaleTotal, Currency& PurchaseTotal, int& SaleMinutes);
    void ApplyPeriodMenu(int Index);
    void ReadTimes();
    // Saves template and item; false keeps the dialog open.
    bool btnOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    Currency Price(const QLineEdit* E) const;
    Currency SaleSum() const;
    // False (message shown, focus on the edit) when a price, the quantity or
    // a sum is beyond what the money columns hold.
    bool AmountsInRange();
    TDateRangeStamps Stamps() const;
    void Recalculate();
    bool SaveTemplate(QString& Template_nr);
    bool FShown = false;
};

// The dialog for ProjectItem_nr (empty: a new item of Project_nr for
// User_nr on ItemDate, 0 meaning today; a period or DateRangeItem makes it a
// date-range item). Client_nr restricts the project choice. True when saved.
bool ShowProjectItemEdit(QWidget* Owner, const QString& ProjectItem_nr, const QString& Project_nr = {},
                         const QString& User_nr = {}, const QString& Client_nr = {}, TDateTime ItemDate = 0,
                         TDateTime DateRangeFrom = 0, TDateTime DateRangeTill = 0, bool DateRangeItem = false);

// Fills the trees' ShowProjectItemEditHook with the dialog.
void InstallProjectItemEdit();

} // namespace kl
