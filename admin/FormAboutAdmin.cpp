/*
 * Builds the about box by setting a name, a title and the program icon on TfrmInfoDlg;
 * ShowAboutDialog picks the page, then shows it modally.
 */
#include "admin/FormAboutAdmin.h"

#include "base/dzDialogHook.h"

#include <QLabel>
#include <QTabWidget>

namespace kl {

TfrmAboutAdmin::TfrmAboutAdmin(QWidget* Owner) : TfrmInfoDlg(Owner)
{
    setObjectName(QStringLiteral("frmAboutAdmin"));
    setWindowTitle(QStringLiteral("Über KLAdmin ..."));
    ShowProgramIcon();
}

void ShowAboutDialog(int PageIndex, QWidget* Owner)
{
    TfrmAboutAdmin Form(Owner);
    Form.SetActivePage(PageIndex);
    ShowModalForm(Form);
}

} // namespace kl
