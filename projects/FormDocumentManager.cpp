/*
 * Shows a modal window that searches the document store, with filter fields on top and the tree's
 * toolbar and the documents tree below. A changed filter does not write to the tree itself; it
 * calls ReadDocuments, which starts a read, and the tree's OnBeforeRead callback then copies the
 * current state of the fields into the tree. A read started by other means therefore gets the same
 * filters. The first show restores the file type and does the first read. ShowDocumentManager
 * keeps the form on its stack for the length of the modal loop.
 */
#include "projects/FormDocumentManager.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeDocuments.h"

#include "base/dzDialogHook.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"

#include "rtl/Classes.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace kl {

namespace {
const QString ParamSection = QStringLiteral("frmDocumentManager");
}

TfrmDocumentManager::TfrmDocumentManager(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmDocumentManager"));
    setWindowTitle(QStringLiteral("Dokumentenverwaltung"));
    dialogheader->SetTitel(QStringLiteral("Dokumentenverwaltung"));
    dialogheader->SetText(TStringList());
    SetHelpTopic(QStringLiteral("documentmanager.htm"));
    resize(900, 600);
    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    auto* Search = new QGroupBox(QStringLiteral("Suche"), Body);
    auto* G = new QGridLayout(Search);
    edFilterText = new TKLSearchEdit(Search);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    edFilterDatumVon = new TKLPickDate(Search);
    edFilterDatumVon->setObjectName(QStringLiteral("edFilterDatumVon"));
    edFilterDatumBis = new TKLPickDate(Search);
    edFilterDatumBis->setObjectName(QStringLiteral("edFilterDatumBis"));
    cbProject = new TKLPickProject(Search);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    cbClient = new TKLPickClient(Search);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbFilterDocsTyp = new QComboBox(Search);
    cbFilterDocsTyp->setObjectName(QStringLiteral("cbFilterDocsTyp"));
    // The position in this list is the filter value: OnBeforeRead casts the index to the tree's
    // file type enum, and showEvent clamps the stored index to 0..4, so a new entry needs both
    // adapted.
    cbFilterDocsTyp->addItems({QStringLiteral("< Alle >"), QStringLiteral("Datensafe"),
                               QStringLiteral("Datensafe (nicht editierbar)"), QStringLiteral("Verknüpfung"),
                               QStringLiteral("Vorlage")});
    G->addWidget(new QLabel(QStringLiteral("&Text"), Search), 0, 0);
    G->addWidget(edFilterText, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("&Datum"), Search), 0, 2);
    G->addWidget(edFilterDatumVon, 0, 3);
    G->addWidget(edFilterDatumBis, 0, 4);
    G->addWidget(new QLabel(QStringLiteral("&Projekt"), Search), 1, 0);
    G->addWidget(cbProject, 1, 1);
    G->addWidget(new QLabel(QStringLiteral("&Kunde"), Search), 1, 2);
    G->addWidget(cbClient, 1, 3, 1, 2);
    G->addWidget(new QLabel(QStringLiteral("Dateit&yp"), Search), 2, 0);
    G->addWidget(cbFilterDocsTyp, 2, 1);
    V->addWidget(Search);
    tbDocuments = new QToolBar(Body);
    tbDocuments->setObjectName(QStringLiteral("tbDocuments"));
    V->addWidget(tbDocuments);
    vtvDocuments = new TdzKLTreeDocuments(Body);
    vtvDocuments->setObjectName(QStringLiteral("vtvDocuments"));
    vtvDocuments->SetTreeGUID(QStringLiteral("{30D6E32B-CAFB-48F5-87BC-77F292002B09}"));
    // OnBeforeRead sets client and project while a read is starting; rereading on a master change
    // would start further reads from inside it.
    vtvDocuments->SetRereadOnMasterChanged(false);
    // With neither client nor project picked the tree must still list documents.
    vtvDocuments->SetDisplayDataWithoutMaster(true);
    vtvDocuments->SetToolbar(tbDocuments);
    vtvDocuments->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                             | TreeOptionBit(klopCreateToolbar) | TreeOptionBit(klOpAlternatingColors));
    V->addWidget(vtvDocuments, 1);
    InsertIntoMain(Body, 1);
    btnOk->hide();
    btnCancel->setText(QStringLiteral("Schließen"));

    vtvDocuments->OnBeforeRead = [this](QObject*) {
        vtvDocuments->FilterText = edFilterText->Searchtext();
        vtvDocuments->FilterDateFrom = edFilterDatumVon->Date();
        vtvDocuments->FilterDateTill = edFilterDatumBis->Date();
        // No selection gives index -1, which becomes 0, the entry for all types.
        vtvDocuments->FilterFiletype = TdzKLTreeDocumentsFilterFileType(std::max(0, cbFilterDocsTyp->currentIndex()));
        vtvDocuments->SetMasterClient_Nr(cbClient->client_nr());
        vtvDocuments->SetMasterProject_Nr(cbProject->project_nr());
    };
    cbClient->OnSelectionChanged = [this](QObject*) { ReadDocuments(); };
    cbProject->OnSelectionChanged = [this](QObject*) { ReadDocuments(); };
    edFilterText->OnButtonClick = [this](QObject*) { ReadDocuments(); };
    // activated comes from the user's choice alone, so setting the index in showEvent causes no
    // extra read.
    connect(cbFilterDocsTyp, qOverload<int>(&QComboBox::activated), this, [this] { ReadDocuments(); });
    for (TKLPickDate* D : {edFilterDatumVon, edFilterDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] { ReadDocuments(); });
}

void TfrmDocumentManager::ReadDocuments()
{
    vtvDocuments->Read(QString());
}

void TfrmDocumentManager::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // A show event can come again after hiding; a second pass would throw away the file type
    // chosen since.
    if (FShown)
        return;
    FShown = true;
    // The index must be in place before the read picks it up; a stored 7 becomes 4, a stored -1
    // becomes 0.
    cbFilterDocsTyp->setCurrentIndex(std::clamp(ReadUserParam(ParamSection, QStringLiteral("cbFilterDocsTyp"), 0).toInt(), 0, 4));
    ReadDocuments();
}

bool ShowDocumentManager(QWidget* Owner)
{
    QApplication::setActiveWindow(Owner ? Owner->window() : QApplication::activeWindow());
    TfrmDocumentManager Form(Owner ? Owner : QApplication::activeWindow());
    return ShowModalForm(Form) == mrOk;
}

} // namespace kl
