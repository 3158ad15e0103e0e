/*
 * Builds a modal window with a task list and starts loading from the first show event, so the
 * window already exists as owner of the message that LoadTasks shows. ShowSyncOutlook creates the
 * form on the stack, runs it modally and reports to its caller that nothing was taken over.
 */
#include "sync/FormSyncOutlook.h"

#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "rtl/Classes.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

TfrmSyncOutlook::TfrmSyncOutlook(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmSyncOutlook"));
    setWindowTitle(QStringLiteral("Aufgabenabgleich"));
    dialogheader->SetTitel(QStringLiteral("Aufgabenabgleich mit den Outlook-Aufgaben"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Bitte wählen Sie die Aufgaben aus, die zwischen Kelvo und Outlook übertragen werden "
                             "sollen. Falls diese bereits vorhanden sind, werden die Daten aktualisiert."));
    dialogheader->SetText(Lines);
    auto* gbMain = new QGroupBox(this);
    gbMain->setObjectName(QStringLiteral("gbMain"));
    auto* L = new QVBoxLayout(gbMain);
    lvFields = new QTreeWidget(gbMain);
    lvFields->setObjectName(QStringLiteral("lvFields"));
    lvFields->setRootIsDecorated(false);
    lvFields->setHeaderLabels({QStringLiteral("Betreff"), QStringLiteral("Beginnt am"), QStringLiteral("Fällig am"),
                               QStringLiteral("Erledigt am")});
    L->addWidget(lvFields);
    InsertIntoMain(gbMain, 1);
    btnOk->setText(QStringLiteral("&Abgleichen"));
    // Stays disabled from construction on; LoadTasks disables it again and no code here enables
    // it.
    btnOk->setEnabled(false);
    resize(620, 460);
}

void TfrmSyncOutlook::LoadTasks()
{
    lvFields->clear();
    btnOk->setEnabled(false);
    ShowErrorOwner(this, QStringLiteral("Outlook ist nicht installiert."));
}

void TfrmSyncOutlook::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (FLoaded)
        return;
    // Set before LoadTasks runs, so a further show event, even one arriving during the load, does
    // not start a second one.
    FLoaded = true;
    LoadTasks();
}

bool ShowSyncOutlook(QWidget* Owner)
{
    TfrmSyncOutlook F(Owner);
    ShowModalForm(F);
    // The result does not depend on how the window was closed.
    return false;
}

} // namespace kl
