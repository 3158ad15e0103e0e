#pragma once
// "Zeitstempel bearbeiten": one row of times with its project, start and
// end, billing state and comment; also the comment of the running stamp at
// a project's start and of the closed stamp at its stop. Saving writes the
// row and corrects both minute totals in one transaction.
#include "controls/FormKLBaseDialog.h"

#include "base/KLIncludes.h"
#include "rtl/DateUtils.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace kl {

class TKLPickProject;
class TKLPickUser;
class TKLPickDate;
class TdzDateTimeEdit;
class TdzKLMemo;

class TfrmEditTime : public TfrmKLBaseDialog {
public:
    explicit TfrmEditTime(QWidget* Owner = nullptr);
    ~TfrmEditTime() override;

    bool NoEvents = false;
    bool IsProjectInactive = false;
    bool IsProjectExternalAccountable = false;
    TKLAutoCommentPos AutoCommentPos = acpNone;
    QString times_nr, projekt_nr, comment;

    QWidget* paProject = nullptr;
    TKLPickProject* cbProject = nullptr;
    QToolButton* btnEditProject = nullptr;
    QWidget* paUser = nullptr;
    TKLPickUser* cbUser = nullptr;
    QToolButton* btnEditUser = nullptr;
    QWidget* paComment = nullptr;
    QLabel* lbComment = nullptr;
    TdzKLMemo* memComment = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;
    QWidget* paEdit = nullptr;
    TKLPickDate* edDatumVon = nullptr;
    TKLPickDate* edDatumBis = nullptr;
    TdzDateTimeEdit* edZeitVon = nullptr;
    TdzDateTimeEdit* edZeitBis = nullptr;
    QLabel* lbVon = nullptr;
    QLineEdit* edSumme = nullptr;
    int SummeTag = 0;                 // the minutes edSumme shows
    QWidget* paFullTimestampMode = nullptr;
    QComboBox* cbFulltimestampMode = nullptr;
    QWidget* paDetails = nullptr;
    QLabel* lbAccountState = nullptr;
    QComboBox* cbAccountState = nullptr;
    QWidget* paPrice = nullptr;
    QLineEdit* edPricePerBillingunit = nullptr;
    QLineEdit* edBillingUnit = nullptr;
    QLineEdit* edPrice = nullptr;
    QCheckBox* dbchkbxNachtrag = nullptr;
    QTimer* CloseTimer = nullptr;

    // The stamp as read (its end 0 while it runs).
    TDateTime Start() const;
    TDateTime End() const;
    bool HasEnd() const { return FHasEnd; }

    void Changed();        // the change handler: minutes, price, controls
    void UpdateControls();
    // Saves as "&Ok" does; false when the dialog stays open.
    bool Save();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormShow();
    void PricePreview(int Minutes);

    bool FShown = false;
    bool FBuilt = false;
    bool FHasEnd = false;
    bool FFound = false;
    bool FMayTouch = false;
    bool FFullEdit = false;
    QString FUser_nr;
    QString FOldProject_nr;
    int FOldMinutes = 0;
};

// Registers the dialog as the engine's ShowEditTimeHook.
void InstallEditTimeDialog();

} // namespace kl
