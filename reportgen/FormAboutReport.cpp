/*
 * Shows the report generator's about box modally on the requested page; both entry functions lead
 * to the same dialog, which is created for one call and destroyed when it closes.
 */
#include "reportgen/FormAboutReport.h"

#include "reportgen/FormMainReport.h"

#include "base/dzDialogHook.h"

#include <QLabel>

namespace kl {

TfrmAboutReport::TfrmAboutReport(QWidget* Owner) : TfrmInfoDlg(Owner)
{
    setObjectName(QStringLiteral("frmAboutReport"));
    setWindowTitle(QStringLiteral("Über KLReport ..."));
    ShowProgramIcon();
}

void ShowAboutDialog(int PageIndex, QWidget* Owner)
{
    TfrmAboutReport Form(Owner);
    Form.SetActivePage(PageIndex);
    ShowModalForm(Form);
}

void ShowReportAboutDialog(int PageIndex, QWidget* Owner)
{
    ShowAboutDialog(PageIndex, Owner);
}

} // namespace kl
