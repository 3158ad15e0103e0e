/*
 * Edits one row of the notes table in a modal dialog. LoadNote or PrepareNote must open the data
 * set before the dialog shows, because showEvent fills the controls from its row. Only the memo is
 * bound to the row through the data source; client, user, subject and date are copied into their
 * controls by showEvent and back by btnOkClick, which posts. Any other way out cancels the row.
 * ShowNoteEdit runs this sequence, and InstallNoteDialogs hands it to callers through hooks.
 */
#include "records/FormNoteEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/FormContactEdit.h"
#include "projects/KLProjectsHooks.h"

#include "trees/dzKLPicker.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzDialogHook.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDataSource.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLDBMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace kl {

namespace {

const char* const RightTextphrases = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";  // "Textbaustein anlegen"

// A missing data set or column gives an empty string, so the control stays blank where FieldByName
// would insist on the field.
QString NoteFieldText(const TDataSet* Q, const char* Name)
{
    const TField* F = Q ? Q->FindField(QLatin1String(Name)) : nullptr;
    return F ? F->AsString() : QString();
}

} // namespace

TFrmNoteEdit::TFrmNoteEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmNoteEdit"));
    setWindowTitle(QStringLiteral("Kundennotiz"));
    SetHelpTopic(QStringLiteral("client_note_edit.htm"));
    dialogheader->SetTitel(QStringLiteral("Notiz erfassen"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Bitte geben Sie den Text der Kundennotiz ein."));
    dialogheader->SetText(Lines);
    dialogheader->SetTyp(itInfo);
    resize(540, 440);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    auto Label = [](QWidget* Parent, const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, Parent);
        L->setBuddy(Buddy);
        L->setMinimumWidth(80);
        return L;
    };
    paUser = new QWidget(Body);
    paUser->setObjectName(QStringLiteral("paUser"));
    auto* UL = new QHBoxLayout(paUser);
    UL->setContentsMargins(0, 0, 0, 0);
    cbUser = new TKLPickUser(paUser);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    // Display only: it shows the row's creator_nr, and btnOkClick writes the same key back.
    cbUser->setEnabled(false);
    UL->addWidget(Label(paUser, QStringLiteral("Mitarbeiter"), cbUser));
    UL->addWidget(cbUser, 1);
    G->addWidget(paUser, 0, 0, 1, 2);

    cbClient = new TKLPickClient(Body);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    // The client is chosen by the picker's button only.
    cbClient->setReadOnly(true);
    G->addWidget(Label(Body, QStringLiteral("&Kunde"), cbClient), 1, 0);
    G->addWidget(cbClient, 1, 1);

    dbedBetreff = new QLineEdit(Body);
    dbedBetreff->setObjectName(QStringLiteral("dbedBetreff"));
    dbedBetreff->setMaxLength(80);
    G->addWidget(Label(Body, QStringLiteral("&Betreff"), dbedBetreff), 2, 0);
    G->addWidget(dbedBetreff, 2, 1);

    DBDateEditBis = new TKLPickDate(Body);
    DBDateEditBis->setObjectName(QStringLiteral("DBDateEditBis"));
    DBDateEditBis->setToolTip(QStringLiteral("Datum des Eintrages"));
    DBDateEditBis->setProperty("calendarTitle", QStringLiteral("Erfassungsdatum"));
    G->addWidget(Label(Body, QStringLiteral("&Datum"), DBDateEditBis), 3, 0);
    G->addWidget(DBDateEditBis, 3, 1, Qt::AlignLeft);

    auto* TextRow = new QWidget(Body);
    auto* TL = new QHBoxLayout(TextRow);
    TL->setContentsMargins(0, 0, 0, 0);
    DBMemo = new TdzKLDBMemo(Body);
    DBMemo->setObjectName(QStringLiteral("DBMemo"));
    DBMemo->SetTextphrasesGroupID(kltpNotes);
    DBMemo->SetTextphrasesAutoCorrect(false);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), TextRow);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    TL->addWidget(Label(TextRow, QStringLiteral("&Text"), DBMemo));
    TL->addStretch(1);
    TL->addWidget(chkbxAddTextphrase);
    G->addWidget(TextRow, 4, 0, 1, 2);
    G->addWidget(DBMemo, 5, 0, 1, 2);
    G->setRowStretch(5, 1);
    InsertIntoMain(Body, 1);
    // Stays disabled until showEvent has filled the controls and UpdateOkButton can judge them.
    btnOk->setEnabled(false);

    Query = std::make_unique<TADODataSet>();
    Query->SetConnection(MainConnection);
    Source = new TDataSource(this);
    Source->SetDataSet(Query.get());
    DBMemo->DataField = QStringLiteral("text");
    DBMemo->SetDataSource(Source);
    // btnOkClick tests this visibility again, so without the right no text phrase is added.
    chkbxAddTextphrase->setVisible(HasRight(QLatin1String(RightTextphrases)));

    QObject::connect(DBMemo, &QPlainTextEdit::textChanged, this, [this] { UpdateOkButton(); });
    // textEdited is emitted for typing and not for setText, so filling the subject in showEvent
    // does not arrive here.
    QObject::connect(dbedBetreff, &QLineEdit::textEdited, this, [this] {
        if (FNoEvents)
            return;
        EditRow();
        UpdateOkButton();
    });
    // No EditRow here: showEvent has already put the row into edit mode by the time a client can
    // be picked.
    cbClient->OnSelectionChanged = [this](QObject*) { UpdateOkButton(); };
    QObject::connect(DBDateEditBis, &QDateEdit::dateChanged, this, [this] {
        if (FNoEvents)
            return;
        EditRow();
        UpdateOkButton();
    });
    // Setting the result back to mrNone keeps the dialog open after a failed post, with the input
    // still in the controls.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TFrmNoteEdit::~TFrmNoteEdit()
{
    // The data source (a child) goes after the data set (a member).
    DBMemo->SetDataSource(nullptr);
    // Members are destroyed before the QWidget base deletes its children, so without these two
    // calls Source and the memo would outlive Query while still pointing to it.
    Source->SetDataSet(nullptr);
}

// Puts the row into edit mode once; a closed data set or a row already being edited is left alone.
void TFrmNoteEdit::EditRow()
{
    if (Query->Active() && !Source->Editing())
        Query->Edit();
}

// An open that works but finds no row also gives false, and ShowNoteEdit then returns without
// showing the dialog.
bool TFrmNoteEdit::LoadNote(const QString& Note_nr)
{
    if (!DataOpenDataSetSQL(Query.get(), QStringLiteral("select * from notes where note_nr = ? "), {Note_nr}))
        return false;
    return !Query->IsEmpty();
}

QString TFrmNoteEdit::PrepareNote(const QString& Client_nr, const QString& Text, TDateTime Date)
{
    const QString Key = NewGUIDString();
    // No row has the fresh key, so this opens an empty set that still has the table's columns,
    // ready for Append. An empty return value means that the open failed.
    if (!DataOpenDataSetSQL(Query.get(), QStringLiteral("select * from notes where note_nr = ? "), {Key}))
        return QString();
    Query->Append();
    Query->FieldByName(QStringLiteral("note_nr"))->SetAsString(Key);
    Query->FieldByName(QStringLiteral("creator_nr"))->SetAsString(CurrentUserNr);
    if (!Client_nr.isEmpty())
        Query->FieldByName(QStringLiteral("client_nr"))->SetAsString(Client_nr);
    // A Date of 0 means now, time included. The time does not last: btnOkClick stores only the
    // day, so 45000.6 ends up as 45000.
    Query->FieldByName(QStringLiteral("date_created"))->SetAsDateTime(Date == 0 ? Now() : Date);
    if (!Text.isEmpty())
        Query->FieldByName(QStringLiteral("text"))->SetAsString(Text);
    // The text was written to the field by code; this makes the memo show it.
    DBMemo->DataChange();
    return Key;
}

void TFrmNoteEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous events come from the window system, such as restoring a minimized window.
    // Filling the controls again then would overwrite what the user has typed.
    if (Event->spontaneous() || FShown)
        return;
    FNoEvents = true;
    cbClient->Setclient_nr(NoteFieldText(Query.get(), "client_nr"));
    cbUser->Setuser_nr(NoteFieldText(Query.get(), "creator_nr"));
    dbedBetreff->setText(NoteFieldText(Query.get(), "subject"));
    FNoEvents = false;
    // Setting the date is a change of the date like any other.
    const TField* D = Query->FindField(QStringLiteral("date_created"));
    // A row without a date gets today's.
    DBDateEditBis->SetDate(D && !D->IsNull() ? DateOf(D->AsDateTime()) : Date());
    // dateChanged is not emitted when the control already holds that date, so edit mode is
    // requested explicitly. As a result Ok posts the row and renews lastchange even if the user
    // changed nothing.
    EditRow();
    dbedBetreff->selectAll();
    dbedBetreff->setFocus();
    FShown = true;
    UpdateOkButton();
}

// Subject and client are required, the text is not. A subject of blanks only counts as empty.
void TFrmNoteEdit::UpdateOkButton()
{
    btnOk->setEnabled(!dbedBetreff->text().trimmed().isEmpty() && !cbClient->client_nr().isEmpty());
}

bool TFrmNoteEdit::btnOkClick()
{
    // Ok can be triggered by Enter while a field still has the focus. Taking the focus away makes
    // the date field accept typed input before it is read below.
    btnOk->setFocus();
    try {
        if (Source->Editing()) {
            TField* Text = Query->FieldByName(QStringLiteral("text"));
            // A text of nothing but blanks and line breaks ends up empty and is stored as NULL,
            // not as an empty string.
            const QString T = TrimTrailingBreaks(DBMemo->toPlainText().trimmed());
            if (T.isEmpty())
                Text->Clear();
            else
                Text->SetAsString(T);
            Query->FieldByName(QStringLiteral("subject"))->SetAsString(dbedBetreff->text());
            Query->FieldByName(QStringLiteral("client_nr"))->SetAsString(cbClient->client_nr());
            Query->FieldByName(QStringLiteral("creator_nr"))->SetAsString(cbUser->user_nr());
            // lastchange is kept in UTC, whereas date_created is the day as picked, without a
            // time.
            Query->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
            Query->FieldByName(QStringLiteral("date_created"))->SetAsDateTime(DateOf(DBDateEditBis->Date()));
            Query->Post();
        }
    } catch (const std::exception& E) {
        // The message is shown here and false goes back to the click handler, which keeps the
        // dialog open for another try.
        ShowErrorDialog(QString::fromUtf8(E.what()), QStringLiteral("Kundennotiz"));
        return false;
    }
    // Comes after Post, so a note that could not be saved leaves no text phrase behind.
    if (chkbxAddTextphrase->isVisible() && chkbxAddTextphrase->isChecked())
        DBMemo->AddTextphrase();
    return true;
}

// Drops the pending changes, or the appended row of a new note. A second call does nothing, which
// matters because ShowNoteEdit calls it again after the button has.
void TFrmNoteEdit::btnCancelClick()
{
    if (Source->Editing())
        Query->Cancel();
}

bool ShowNoteEdit(QString& Note_nr, const QString& Client_nr, const QString& Text, TDateTime Date)
{
    if (!MainConnection)
        return false;
    ForceAppForeground();
    TFrmNoteEdit F(QApplication::activeWindow());
    if (!Note_nr.isEmpty()) {
        if (!F.LoadNote(Note_nr))
            return false;
    } else {
        const QString Key = F.PrepareNote(Client_nr, Text, Date);
        if (Key.isEmpty())
            return false;
        // Assigned before the dialog runs, so Note_nr holds a key even if the user cancels and no
        // such row exists. Callers must go by the return value.
        Note_nr = Key;
    }
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    // Esc and the close box do not click btnCancel, so the row is cancelled here for them too.
    if (!Ok)
        F.btnCancelClick();
    return Ok;
}

void InstallNoteDialogs()
{
    ShowNoteEditHook = [](QWidget*, const QString& Note_nr, const QString& Client_nr) {
        // The hook takes the key as const, so ShowNoteEdit gets a local copy and the key of a new
        // note is not passed back. The contact hook below hands its reference through, and there
        // the new key does reach the caller.
        QString Nr = Note_nr;
        return ShowNoteEdit(Nr, Client_nr, QString(), 0);
    };
    ShowContactEditHook = [](QWidget* Owner, QString& Contact_nr, const QString& Client_nr) {
        return ShowContactEdit(Owner, Contact_nr, Client_nr);
    };
}

} // namespace kl
