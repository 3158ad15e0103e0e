/*
 * Edits one of a project's notification texts in a modal dialog whose memo is bound through a data
 * source to a data set holding the project's row. ShowEmailtextEdit builds the form, lets Open
 * read the row and runs the dialog; Ok posts the row, an end without Ok cancels a pending edit.
 * Open must succeed before the form is shown, since btnOkClick works on the row and on the column
 * name that Open left in the memo. InstallEmailtextEdit puts this path behind a hook.
 */
#include "records/FormEmailtextEdit.h"

#include "projects/KLProjectsHooks.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDataSource.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLDBMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/DATAMOD.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kl {

const QStringList& EmailtextColumns()
{
    static const QStringList Columns = {QStringLiteral("NotifyOnProgressText"), QStringLiteral("NotifyOnStateChangeText"),
                                        QStringLiteral("NotifyOnQuickReportText")};
    return Columns;
}

TFrmEmailtextEdit::TFrmEmailtextEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmEmailtextEdit"));
    setWindowTitle(QStringLiteral("E-Mailtext bearbeiten"));
    SetHelpTopic(QStringLiteral("email.htm"));
    dialogheader->SetTitel(QStringLiteral("E-Mailtext bearbeiten"));
    TStringList Text;
    Text.Add(QStringLiteral("Bitte geben Sie den Text Ihrer Nachricht ein"));
    dialogheader->SetText(Text);
    btnOk->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnHelp->setText(QStringLiteral("Hilfe"));

    auto* Body = new QWidget(this);
    auto* L = new QVBoxLayout(Body);
    auto* Info = new QLabel(QStringLiteral("Bitte geben Sie hier den gewünschten Text der Nachricht ein. Über den Platzhalter %TEXT% können Sie den automatisch generierten Teil der Nachricht einfügen."),
                            Body);
    Info->setObjectName(QStringLiteral("lbInfo"));
    Info->setWordWrap(true);
    Info->setFrameShape(QFrame::StyledPanel);
    DBMemo = new TdzKLDBMemo(Body);
    DBMemo->setObjectName(QStringLiteral("DBMemo"));
    DBMemo->SetTextphrasesGroupID(kltpEmail);
    DBMemo->SetTextphrasesAutoCorrect(false);
    auto* Caption = new QLabel(QStringLiteral("Text"), Body);
    Caption->setBuddy(DBMemo);
    L->addWidget(Info);
    L->addWidget(Caption);
    L->addWidget(DBMemo, 1);
    InsertIntoMain(Body, 1);
    resize(520, 420);

    adsProjects = std::make_unique<TADODataSet>();
    // Takes the global connection as it stands now, which is why ShowEmailtextEdit checks for it
    // before it builds the form.
    adsProjects->SetConnection(MainConnection);
    DataSource = new TDataSource(this);
    DataSource->SetDataSet(adsProjects.get());
    DBMemo->SetDataSource(DataSource);

    // A failed save takes the modal result back to mrNone, so the dialog stays open with the typed
    // text.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TFrmEmailtextEdit::~TFrmEmailtextEdit()
{
    // The data source (a child) goes after the data set (a member).
    DBMemo->SetDataSource(nullptr);
    // Both links are cut while all three objects still live: the data set dies right after this
    // body, the child widgets later in the QObject base.
    DataSource->SetDataSet(nullptr);
}

bool TFrmEmailtextEdit::Open(const QString& Project_nr, const QString& FieldName)
{
    // The column name becomes part of the statement: only the three texts pass.
    if (!IsGUID(Project_nr) || !EmailtextColumns().contains(FieldName))
        return false;
    // Set before the row is read: DataChange below fills the memo from this column, and btnOkClick
    // writes back to it.
    DBMemo->DataField = FieldName;
    if (!DataOpenDataSetSQL(adsProjects.get(),
                            QStringLiteral("select project_nr, %1 from projects where project_nr = ? ").arg(FieldName), {Project_nr})
        || adsProjects->IsEmpty())
        return false;
    DBMemo->DataChange();
    return true;
}

void TFrmEmailtextEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!Event->spontaneous())
        DBMemo->setFocus();
}

bool TFrmEmailtextEdit::btnOkClick()
{
    btnOk->setFocus();
    try {
        // Ok without typing finds the row in browse state; it must be in edit state before a field
        // is assigned.
        if (!DataSource->Editing())
            adsProjects->Edit();
        TField* Text = adsProjects->FieldByName(DBMemo->DataField);
        const QString T = DBMemo->toPlainText();
        // Text made of white space alone is stored as null. Other text goes in untrimmed, so "
        // Hallo " keeps both blanks.
        if (T.trimmed().isEmpty())
            Text->Clear();
        else
            Text->SetAsString(T);
        adsProjects->Post();
    } catch (const std::exception& E) {
        ShowErrorDialog(QString::fromUtf8(E.what()), QStringLiteral("E-Mailtext bearbeiten"));
        return false;
    }
    return true;
}

void TFrmEmailtextEdit::btnCancelClick()
{
    if (DataSource->Editing())
        adsProjects->Cancel();
}

bool ShowEmailtextEdit(const QString& Project_nr, const QString& FieldName)
{
    if (!MainConnection)
        return false;
    TFrmEmailtextEdit F(QApplication::activeWindow());
    if (!F.Open(Project_nr, FieldName))
        return false;
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    // Covers an end that did not come from the Abbruch button. After that button the second call
    // finds nothing in edit state and does nothing.
    if (!Ok)
        F.btnCancelClick();
    return Ok;
}

void InstallEmailtextEdit()
{
    ShowEmailtextEditHook = [](const QString& Project_nr, const QString& FieldName) {
        return ShowEmailtextEdit(Project_nr, FieldName);
    };
}

} // namespace kl
