#include "reportgen/FormAboutReport.h"

#include "reportgen/FormMainReport.h"

#include "base/dzDialogHook.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace kl {

TfrmAboutReport::TfrmAboutReport(QWidget* Owner) : TfrmInfoDlg(Owner)
{
    setObjectName(QStringLiteral("frmAboutReport"));
    setWindowTitle(QStringLiteral("Über KLReport ..."));
    QPixmap Picture(128, 128);
    Picture.fill(palette().color(QPalette::Button));
    QPainter P(&Picture);
    P.drawPixmap(0, 0, QApplication::windowIcon().pixmap(64, 64));
    P.end();
    ProgramIcon->setPixmap(Picture);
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
