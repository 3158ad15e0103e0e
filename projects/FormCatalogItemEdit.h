#pragma once
// "Leistungsvorlage": one template of the item catalogue.

#include "controls/FormKLBaseDialog.h"

#include "projects/KLProjectItems.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace kl {

class TdzKLMemo;
class TdzKLSQLComboBox;

class TFrmCatalogItemEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmCatalogItemEdit(QWidget* Owner = nullptr);
    ~TFrmCatalogItemEdit() override;

    TCatalogTemplate Row;
    bool IsNew = true;
    bool NoEvents = false;

    QLineEdit* edItemname = nullptr;
    QSpinBox* edItemnumber = nullptr;
    QCheckBox* chkbxActive = nullptr;
    TdzKLMemo* memComment = nullptr;
    QDoubleSpinBox* edMenge = nullptr;
    QLineEdit* edEinzelpreisEK = nullptr;
    QLineEdit* edSummeEK = nullptr;
    QLineEdit* edEinzelpreisVK = nullptr;
    QLineEdit* edSummeVK = nullptr;
    QCheckBox* chkbxAccountable = nullptr;
    TdzKLSQLComboBox* cbItemunit = nullptr;

    void FillControls();
    void UpdateControls();
    bool btnOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// An empty key makes a new template and returns its key (also when the
// dialog is cancelled). True when saved. Needs the right to create or edit
// templates, else false without a message.
bool ShowCatalogItemEdit(QString& CatalogItem_nr);
// The number a new template takes: the next after the live ones (0 is the
// built-in "Freie Leistung"'s).
int NextCatalogItemNumber();

} // namespace kl
