#pragma once
// "Reportoptionen": title, print template, orientation, header options and
// date format of a report before it is printed, remembered per report and
// user in the section "Reportoptions_" + report name of the user's
// parameters.

#include "controls/FormKLBaseDialog.h"
#include "controls/KLFuncsFR.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace kl {

class TfrmReportOptions : public TfrmKLBaseDialog {
public:
    explicit TfrmReportOptions(QWidget* Owner = nullptr);

    QLineEdit* edReporttitle = nullptr;
    QGroupBox* gbPrintTemplate = nullptr;
    QComboBox* cbTemplates = nullptr;
    QToolButton* btnEditTemplate = nullptr;
    QCheckBox* chkbxShowheader = nullptr;
    QGroupBox* rgPrintmode = nullptr;
    QButtonGroup* PrintmodeItems = nullptr;   // 0 portrait, 1 landscape
    QCheckBox* chkbxShowSignatureField = nullptr;
    QGroupBox* rgDaterangeDisplaymode = nullptr;
    QButtonGroup* DaterangeItems = nullptr;   // the TKLFRDateRangeDisplayMode values
    QCheckBox* chkbxDontShow = nullptr;

    // The radio groups' ItemIndex (-1: none).
    int PrintmodeIndex() const;
    void SetPrintmodeIndex(int Value);
    int DaterangeIndex() const;
    void SetDaterangeIndex(int Value);

    void chkbxShowheaderClick();
    void btnEditTemplateClick();

protected:
    void showEvent(QShowEvent* Event) override;
};

// True when the options are to be used (Ok, or the dialog skipped), false
// when the user cancelled.
bool ShowReportOptions(QWidget* Owner, const QString& ReportName, TKLReportOptions& Options);

// The options the user stored for ReportName over the defaults in Options,
// without asking (a report written in the background for a mail).
void ReadReportOptions(const QString& ReportName, TKLReportOptions& Options);

// Whether the Shift key is held now; tests may replace it.
extern std::function<bool()> ReportOptionsShiftDown;

} // namespace kl
