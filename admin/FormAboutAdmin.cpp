#include "admin/FormAboutAdmin.h"

#include "base/dzDialogHook.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTabWidget>

namespace kl {

TfrmAboutAdmin::TfrmAboutAdmin(QWidget* Owner) : TfrmInfoDlg(Owner)
{
    setObjectName(QStringLiteral("frmAboutAdmin"));
    setWindowTitle(QStringLiteral("Über KLAdmin ..."));
    QPixmap Picture(128, 128);
    Picture.fill(palette().color(QPalette::Button));
    QPainter P(&Picture);
    P.drawPixmap(0, 0, QApplication::windowIcon().pixmap(64, 64));
    P.end();
    ProgramIcon->setPixmap(Picture);
}

void ShowAboutDialog(int PageIndex, QWidget* Owner)
{
    TfrmAboutAdmin Form(Owner);
    Form.SetActivePage(PageIndex);
    ShowModalForm(Form);
}

} // namespace kl
