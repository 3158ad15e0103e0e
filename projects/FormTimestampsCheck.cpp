/*
 * Shows a modal dialog listing the current user's time stamps, narrowed by a date range and an
 * optional project. Changes to the filter controls lead to ReadTimes, which makes the tree read
 * again. The tree's callbacks link both sides: user and project go into the tree before a read,
 * and its date range comes back into the date fields afterwards. ShowTimestampsCheck runs the
 * dialog and carries the checkbox state from and to the configuration.
 */
#include "projects/FormTimestampsCheck.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDialogHook.h"
#include "controls/dzWizardHeader.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"

#include "rtl/Classes.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace kl {

// Points to a form on the stack of ShowTimestampsCheck, so it is non-null only while that function
// runs and must not be deleted.
TfrmTimestampsCheck* frmTimestampsCheck = nullptr;

// Widgets get Qt parents, which delete them, so the form needs no cleanup of its own. The
// callbacks capture this and read the filter fields at call time, not at setup.
TfrmTimestampsCheck::TfrmTimestampsCheck(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmTimestampsCheck"));
    setWindowTitle(QStringLiteral("Zeitstempelansicht"));
    dialogheader->SetTitel(QStringLiteral("Zeitstempel überprüfen"));
    dialogheader->SetText(TStringList());
    SetHelpTopic(QStringLiteral("timestampscheck.htm"));
    resize(820, 560);
    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    auto* Filter = new QGroupBox(QStringLiteral("Filter"), Body);
    auto* G = new QGridLayout(Filter);
    edFilterTimesDatumVon = new TKLPickDate(Filter);
    edFilterTimesDatumVon->setObjectName(QStringLiteral("edFilterTimesDatumVon"));
    edFilterTimesDatumVon->setToolTip(QStringLiteral("Anfang"));
    edFilterTimesDatumBis = new TKLPickDate(Filter);
    edFilterTimesDatumBis->setObjectName(QStringLiteral("edFilterTimesDatumBis"));
    edFilterTimesDatumBis->setToolTip(QStringLiteral("Ende"));
    cbFiltertimesProject = new TKLPickProject(Filter);
    cbFiltertimesProject->setObjectName(QStringLiteral("cbFiltertimesProject"));
    cbFiltertimesProject->SetEmptyText(QStringLiteral("Suchen"));
    cbFiltertimesProject->SetTitleUseAsFilter(true);
    G->addWidget(new QLabel(QStringLiteral("Von"), Filter), 0, 0);
    G->addWidget(edFilterTimesDatumVon, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("Bis"), Filter), 0, 2);
    G->addWidget(edFilterTimesDatumBis, 0, 3);
    G->addWidget(new QLabel(QStringLiteral("Projekt"), Filter), 1, 0);
    G->addWidget(cbFiltertimesProject, 1, 1, 1, 3);
    V->addWidget(Filter);
    tbtimes = new QToolBar(Body);
    tbtimes->setObjectName(QStringLiteral("tbtimes"));
    V->addWidget(tbtimes);
    vtvTimes = new TdzKLTreeTimestampsExt(Body);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetTreeGUID(QStringLiteral("{C582559F-DAE1-4C94-8267-5A0EB9697C0B}"));
    vtvTimes->SetDisplayDataWithoutMaster(true);
    vtvTimes->SetToolbar(tbtimes);
    vtvTimes->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                         | TreeOptionBit(klopCreateToolbar) | TreeOptionBit(klopUseContextPopupmenu)
                         | TreeOptionBit(klOpAlternatingColors));
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowDateFilterUserdefined);
    // The klts constants are bit positions, so each must be shifted before being combined into the
    // mask.
    vtvTimes->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsNachtrag) | (1u << kltsComment)
                                  | (1u << kltsPriceExtern));
    vtvTimes->SetGroupBy(klgbtsDate);
    V->addWidget(vtvTimes, 1);
    chkbxDontShow = new QCheckBox(QStringLiteral("Dialog in Zukunft nicht mehr anzeigen"), Body);
    chkbxDontShow->setObjectName(QStringLiteral("chkbxDontShow"));
    chkbxDontShow->setToolTip(QStringLiteral("Diesen Dialog in Zukunft nicht mehr anzeigen"));
    V->addWidget(chkbxDontShow);
    InsertIntoMain(Body, 1);
    btnOk->hide();
    btnCancel->setText(QStringLiteral("Beenden"));

    // Both master numbers are cleared first; otherwise the previous project would keep restricting
    // the list after the picker is emptied.
    vtvTimes->OnBeforeRead = [this](QObject*) {
        vtvTimes->FilterUser_Nr = CurrentUserNr;
        vtvTimes->SetMasterClient_Nr(QString());
        vtvTimes->SetMasterProject_Nr(QString());
        if (!cbFiltertimesProject->project_nr().isEmpty()) {
            vtvTimes->SetMasterClient_Nr(cbFiltertimesProject->client_nr());
            vtvTimes->SetMasterProject_Nr(cbFiltertimesProject->project_nr());
        }
    };
    // Makes the fields show the range the tree holds, for example after showEvent has selected
    // today without touching them.
    vtvTimes->OnAfterRead = [this](QObject*) {
        edFilterTimesDatumVon->SetDate(vtvTimes->FilterDateFrom);
        edFilterTimesDatumBis->SetDate(vtvTimes->FilterDateTill);
    };
    // Leaving either field copies both dates, so the tree gets a complete range before it reads.
    // Qt emits editingFinished on Return or focus loss, not on programmatic changes, so the
    // write-back in OnAfterRead starts no second read.
    for (TKLPickDate* D : {edFilterTimesDatumVon, edFilterTimesDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] {
            vtvTimes->FilterDateFrom = edFilterTimesDatumVon->Date();
            vtvTimes->FilterDateTill = edFilterTimesDatumBis->Date();
            vtvTimes->SetFilterDate(klfdDateUserdefined);
            ReadTimes();
        });
    cbFiltertimesProject->OnSelectionChanged = [this](QObject*) { ReadTimes(); };
}

void TfrmTimestampsCheck::ReadTimes()
{
    vtvTimes->Read(QString());
}

void TfrmTimestampsCheck::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Qt can deliver show events repeatedly. Without this guard, a later one would replace a range
    // chosen by the user with today.
    if (FShown)
        return;
    FShown = true;
    vtvTimes->SetFilterDate(klfdDateToday);
    vtvTimes->setFocus();
    ReadTimes();
}

bool ShowTimestampsCheck(QWidget* Owner)
{
    if (Owner)
        Owner->window()->raise();
    TfrmTimestampsCheck Form(Owner);
    frmTimestampsCheck = &Form;
    // The checkbox is the inverse of the setting: ShowStatistikOnShutdown true gives an unchecked
    // box. Without a configuration it also starts unchecked.
    Form.chkbxDontShow->setChecked(Configuration && !Configuration->ShowStatistikOnShutdown);
    Form.edFilterTimesDatumVon->SetDate(Date());
    Form.edFilterTimesDatumBis->SetDate(Date());
    Form.vtvTimes->SetMarkFullEntry(true);
    const int Result = ShowModalForm(Form);
    // Saved whatever the dialog result, so closing with "Beenden" keeps the choice too.
    if (Configuration)
        Configuration->ShowStatistikOnShutdown = !Form.chkbxDontShow->isChecked();
    // Reset before Form goes out of scope, so the global never dangles.
    frmTimestampsCheck = nullptr;
    return Result == mrOk;
}

} // namespace kl
