/*
 * Edits one row of the history table in a modal dialog. ShowHistoryEdit first puts the row into
 * Query, either by loading it or by appending a new one, because showEvent fills the controls from
 * that row. The memo is bound to the row through Source, while date, time, project and user are
 * copied by hand and written back in btnOkClick. A new row exists only in the data set until it is
 * posted there, so a cancelled dialog has to drop the pending edit. FShown separates the filling
 * of the controls from changes made by the user.
 */
#include "trees/FormHistoryEdit.h"

#include "trees/dzKLPicker.h"
#include "timing/KLEngineHooks.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzDialogHook.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDataSource.h"
#include "controls/dzDateTimeEdit.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLDBMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

namespace {

// Decides whether the check box for keeping the text as a text phrase appears.
const char* const RightTextphrases = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
// Used twice: MayEdit lets the holder open entries of other users, and showEvent enables the user
// picker with it.
const char* const RightOtherUsersEntries = "{BF5EF980-405D-4E80-82E0-ADA560CF4588}";
// The section is shared by showEvent, closeEvent and ShowHistoryEdit, so the value written by one
// is the value read by the next dialog.
const QString HistoryEditParamSection = QStringLiteral("HistoryEdit");

TStringList HistoryEditLines(const QString& Text)
{
    TStringList L;
    L.Add(Text);
    return L;
}

// A null data set and a missing column both give an empty string, so callers cannot tell them
// apart from an empty field.
QString HistoryEditFieldText(const TDataSet* Q, const char* Name)
{
    const TField* F = Q ? Q->FindField(QLatin1String(Name)) : nullptr;
    return F ? F->AsString() : QString();
}

} // namespace

// Builds the controls, binds the memo and connects the handlers. Query receives its connection but
// opens no row yet; that is left to LoadEntry or PrepareEntry.
TFrmHistoryEdit::TFrmHistoryEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmHistoryEdit"));
    setWindowTitle(QStringLiteral("Historie"));
    SetHelpTopic(QStringLiteral("history_edit.htm"));
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->SetTitel(QStringLiteral("Tätigkeitshistorie"));
    dialogheader->SetText(HistoryEditLines(QString()));
    resize(520, 420);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    auto Label = [Body](const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(Buddy);
        L->setMinimumWidth(80);
        return L;
    };

    auto* DateRow = new QWidget(Body);
    auto* DL = new QHBoxLayout(DateRow);
    DL->setContentsMargins(0, 0, 0, 0);
    // Not bound to the row: showEvent sets the day and btnOkClick reads it back. The same holds
    // for edTime and the two pickers.
    DBDateEdit = new TKLPickDate(DateRow);
    DBDateEdit->setObjectName(QStringLiteral("DBDateEdit"));
    DBDateEdit->setToolTip(QStringLiteral("Datum des Eintrages"));
    edTime = new TdzDateTimeEdit(DateRow);
    edTime->setObjectName(QStringLiteral("edTime"));
    edTime->SetDataType(TDataType::dtTime);
    edTime->setToolTip(QStringLiteral("Uhrzeit"));
    edTime->setMaximumWidth(70);
    chkbxNoTime = new QCheckBox(QStringLiteral("Keine &Uhrzeit erfassen"), DateRow);
    chkbxNoTime->setObjectName(QStringLiteral("chkbxNoTime"));
    DL->addWidget(DBDateEdit);
    DL->addWidget(edTime);
    DL->addWidget(chkbxNoTime, 1);
    G->addWidget(Label(QStringLiteral("&Datum"), DBDateEdit), 0, 0);
    G->addWidget(DateRow, 0, 1);

    cbProject = new TKLPickProject(Body);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    G->addWidget(Label(QStringLiteral("&Projekt"), cbProject), 1, 0);
    G->addWidget(cbProject, 1, 1);

    paUser = new QWidget(Body);
    paUser->setObjectName(QStringLiteral("paUser"));
    auto* UL = new QHBoxLayout(paUser);
    UL->setContentsMargins(0, 0, 0, 0);
    cbUser = new TKLPickUser(paUser);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    lbUser = new QLabel(QStringLiteral("Mitarbeiter"), paUser);
    lbUser->setObjectName(QStringLiteral("lbUser"));
    lbUser->setMinimumWidth(80);
    lbUser->setBuddy(cbUser);
    UL->addWidget(lbUser);
    UL->addWidget(cbUser, 1);
    G->addWidget(paUser, 2, 0, 1, 2);

    auto* TextRow = new QWidget(Body);
    auto* TL = new QHBoxLayout(TextRow);
    TL->setContentsMargins(0, 0, 0, 0);
    DBMemo = new TdzKLDBMemo(Body);
    DBMemo->setObjectName(QStringLiteral("DBMemo"));
    DBMemo->SetTextphrasesGroupID(kltpHistory);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), TextRow);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    TL->addWidget(Label(QStringLiteral("&Text"), DBMemo));
    TL->addStretch(1);
    TL->addWidget(chkbxAddTextphrase);
    G->addWidget(TextRow, 3, 0, 1, 2);
    G->addWidget(DBMemo, 4, 0, 1, 2);
    G->setRowStretch(4, 1);
    InsertIntoMain(Body, 1);

    Query = std::make_unique<TADODataSet>();
    Query->SetConnection(MainConnection);
    Source = new TDataSource(this);
    Source->SetDataSet(Query.get());
    DBMemo->DataField = QStringLiteral("text");
    DBMemo->SetDataSource(Source);

    paUser->show();
    QObject::connect(DBMemo, &QPlainTextEdit::textChanged, this, [this] { UpdateOkState(); });
    // The pickers are linked both ways: a chosen project is handed to the user picker, and a
    // chosen user to the project picker. Code that sets both must take these handlers out first,
    // as showEvent does.
    cbProject->OnSelectionChanged = [this](QObject*) {
        cbUser->project_nr = cbProject->project_nr();
        UpdateOkState();
    };
    cbUser->OnSelectionChanged = [this](QObject*) {
        cbProject->Setuser_nr(cbUser->user_nr());
        UpdateOkState();
    };
    QObject::connect(chkbxNoTime, &QCheckBox::clicked, this, [this] { chkbxNoTimeClick(); });
    // The time field is unbound, so a change has to put the row into edit mode itself. The FShown
    // test keeps the SetTime call in showEvent from starting an edit before the user has touched
    // anything.
    edTime->OnDatetimeChange = [this](TdzDateTimeEdit*) {
        if (Source->Active() && !Source->Editing() && FShown)
            Query->Edit();
    };
    // A failed save resets the modal result, so the dialog stays open with the input intact.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TFrmHistoryEdit::~TFrmHistoryEdit()
{
    // The data source (a child) goes after the data set (a member).
    DBMemo->SetDataSource(nullptr);
    // Query is destroyed as a member before the base class deletes the child widgets, so the link
    // must be cut here or Source would be left pointing at a dead data set.
    Source->SetDataSet(nullptr);
}

// Still valid after the post, which is when ShowHistoryEdit reads it for the change notice.
QString TFrmHistoryEdit::History_Nr() const { return HistoryEditFieldText(Query.get(), "history_nr"); }

// A missing column gives 0, the value that UpdateOkState treats as "no date".
TDateTime TFrmHistoryEdit::RowItemdate() const
{
    const TField* F = Query->FindField(QStringLiteral("itemdate"));
    return F ? F->AsDateTime() : 0;
}

// Returns false both when the query fails and when it finds no row. On success the row stays open
// in Query for MayEdit, showEvent and btnOkClick.
bool TFrmHistoryEdit::LoadEntry(const QString& History_nr)
{
    if (!DataOpenDataSetSQL(Query.get(), QStringLiteral("select * from history where history_nr = ? "), {History_nr}))
        return false;
    return !Query->IsEmpty();
}

bool TFrmHistoryEdit::PrepareEntry(const QString& Project_nr, const QString& Times_nr, const QString& Text,
                                   TDateTime ItemDate)
{
    // The query asks for a key that was created a moment ago, so it returns no rows but does bring
    // the columns of the table. Append then builds the record on that empty result, under the same
    // key.
    const QString Key = NewGUIDString();
    if (!DataOpenDataSetSQL(Query.get(), QStringLiteral("select * from history where history_nr = ? "), {Key}))
        return false;
    const TDateTime When = ItemDate == 0 ? Now() : ItemDate;
    Query->Append();
    Query->FieldByName(QStringLiteral("history_nr"))->SetAsString(Key);
    Query->FieldByName(QStringLiteral("user_nr"))->SetAsString(CurrentUserNr);
    // Without a project the field stays unset, and the OK button remains disabled until one is
    // picked.
    if (!Project_nr.isEmpty())
        Query->FieldByName(QStringLiteral("project_nr"))->SetAsString(Project_nr);
    Query->FieldByName(QStringLiteral("itemdate"))->SetAsDateTime(When);
    // The creation date holds the day alone, whereas itemdate above carries the time as well.
    Query->FieldByName(QStringLiteral("date_created"))->SetAsDateTime(Date());
    Query->FieldByName(QStringLiteral("creator_nr"))->SetAsString(CurrentUserNr);
    Query->FieldByName(QStringLiteral("system"))->SetAsInteger(0);
    Query->FieldByName(QStringLiteral("text"))->SetAsString(Text);
    // Links the entry to a time stamp if the table has the column. A given key wins; otherwise the
    // current user's running stamp of the project is looked up, that is the one whose TillTime is
    // null. When neither exists the link stays empty.
    if (TField* T = Query->FindField(QStringLiteral("times_nr"))) {
        QString Nr = Times_nr;
        if (Nr.isEmpty() && !Project_nr.isEmpty())
            Nr = DataOpenSQLFieldValue(QStringLiteral("select times_nr from times where User_Nr = ? and TillTime is null "
                                                      "and project_nr = ? "),
                                       QStringLiteral("times_nr"), QString(), {CurrentUserNr, Project_nr})
                     .toString();
        if (!Nr.isEmpty())
            T->SetAsString(Nr);
    }
    // The text was set in the field, not in the memo, so the memo is told to take it over before
    // showEvent selects it.
    DBMemo->DataChange();
    return true;
}

// An entry without an owner may be edited by anyone who can open it. Keys are compared without
// regard to case, as the same key may be spelled in upper or lower case.
bool TFrmHistoryEdit::MayEdit() const
{
    const QString Owner = HistoryEditFieldText(Query.get(), "user_nr");
    return Owner.isEmpty() || Owner.compare(CurrentUserNr, Qt::CaseInsensitive) == 0
        || HasRight(QLatin1String(RightOtherUsersEntries));
}

void TFrmHistoryEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. Filling the controls again then would overwrite what the user has typed.
    if (Event->spontaneous() || FShown)
        return;
    chkbxAddTextphrase->setVisible(HasRight(QLatin1String(RightTextphrases)));
    const bool Others = HasRight(QLatin1String(RightOtherUsersEntries));
    // The enabled state is more than display: btnOkClick takes the user from the picker only while
    // it is enabled.
    cbUser->setEnabled(Others);
    lbUser->setEnabled(Others);

    const QString Project = HistoryEditFieldText(Query.get(), "project_nr");
    const QString UserNr = HistoryEditFieldText(Query.get(), "user_nr");
    {
        // Both handlers are taken out while the pickers are filled, because each one writes into
        // the other picker. They are put back before the user can choose anything.
        const TNotifyEvent P = cbProject->OnSelectionChanged, U = cbUser->OnSelectionChanged;
        cbProject->OnSelectionChanged = nullptr;
        cbUser->OnSelectionChanged = nullptr;
        cbProject->Setuser_nr(UserNr);
        cbProject->Setproject_nr(Project);
        cbUser->project_nr = cbProject->project_nr();
        cbUser->Setuser_nr(UserNr);
        cbProject->OnSelectionChanged = P;
        cbUser->OnSelectionChanged = U;
    }
    chkbxNoTime->setChecked(ReadUserParam(HistoryEditParamSection, QStringLiteral("NoTime"), false).toBool());
    const TDateTime When = RowItemdate();
    // Splits the row's value, whose whole part is the day and whose fraction is the time: 45292.75
    // gives the day 45292 and 18:00.
    DBDateEdit->SetDate(DateOf(When));
    edTime->SetTime(chkbxNoTime->isChecked() ? 0 : TimeOf(When));
    switch (AutoCommentPos) {
    case acpStart:
        dialogheader->SetTitel(QStringLiteral("Historieneintrag erstellen bei Projektstart"));
        dialogheader->SetText(HistoryEditLines(QStringLiteral("Bitte geben Sie den Text der durchzuführenden Tätigkeit ein.")));
        break;
    case acpStop:
        dialogheader->SetTitel(QStringLiteral("Historieneintrag erstellen bei Projektstopp"));
        dialogheader->SetText(HistoryEditLines(QStringLiteral("Bitte geben Sie den Text der durchgeführten Tätigkeit ein.")));
        break;
    case acpNone: break;
    }
    // With the whole text selected, typing replaces it at once.
    DBMemo->selectAll();
    DBMemo->setFocus();
    // Set after the controls are filled, so that the time handler ignores the SetTime above.
    FShown = true;
    UpdateOkState();
}

// OK needs a text that is not blank, a project, a user and a date. The time is not tested, since 0
// stands for midnight or for "no time" and both can be saved.
void TFrmHistoryEdit::UpdateOkState()
{
    edTime->setEnabled(!chkbxNoTime->isChecked());
    btnOk->setEnabled(!DBMemo->toPlainText().trimmed().isEmpty() && !cbProject->project_nr().isEmpty()
                      && !cbUser->user_nr().isEmpty() && DBDateEdit->Date() != 0);
}

// Clearing the box brings back the time held in the row, not one typed before. The handler hangs
// on the click signal, so setChecked in showEvent does not run it.
void TFrmHistoryEdit::chkbxNoTimeClick()
{
    edTime->SetTime(chkbxNoTime->isChecked() ? 0 : TimeOf(RowItemdate()));
    UpdateOkState();
}

bool TFrmHistoryEdit::btnOkClick()
{
    // Enter can press the button while a field still has the focus. Moving the focus and finishing
    // the time input makes sure that the values read below are the ones typed.
    btnOk->setFocus();
    edTime->FinishInput();
    try {
        // A new entry is already in insert mode from PrepareEntry; a loaded one may still be in
        // browse mode and must be switched before its fields can be written.
        if (!Source->Editing())
            Query->Edit();
        QString Text = DBMemo->toPlainText();
        Query->FieldByName(QStringLiteral("text"))->SetAsString(TrimTrailingBreaks(Text.trimmed()));
        Query->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
        const TDateTime Time = chkbxNoTime->isChecked() ? 0 : edTime->Time();
        // Joins day and time into one number: day 45292 with 18:00 becomes 45292.75, and without a
        // time it stays 45292, which is midnight.
        Query->FieldByName(QStringLiteral("itemdate"))->SetAsDateTime(DateOf(DBDateEdit->Date()) + TimeOf(Time));
        // Only the right for other users' entries moves an entry to another user.
        const QString UserNr = cbUser->isEnabled() ? cbUser->user_nr() : HistoryEditFieldText(Query.get(), "user_nr");
        Query->FieldByName(QStringLiteral("user_nr"))->SetAsString(UserNr);
        const QString Project = cbProject->project_nr();
        if (!Project.isEmpty()) {
            // The linked stamp belongs to the old project, so the link is cleared when the project
            // changes. The comparison needs the old key and must therefore run before project_nr
            // is overwritten below.
            if (TField* T = Query->FindField(QStringLiteral("times_nr"));
                T && Project.compare(HistoryEditFieldText(Query.get(), "project_nr"), Qt::CaseInsensitive) != 0)
                T->Clear();
            Query->FieldByName(QStringLiteral("project_nr"))->SetAsString(Project);
        }
        Query->Post();
    } catch (const std::exception& E) {
        ShowErrorDialog(QString::fromUtf8(E.what()), QStringLiteral("Historie"));
        return false;
    }
    // Comes after the post, so a text whose entry could not be saved is not kept as a phrase.
    if (chkbxAddTextphrase->isVisible() && chkbxAddTextphrase->isChecked())
        DBMemo->AddTextphrase();
    return true;
}

// The test makes a second call harmless: ShowHistoryEdit calls this again after the cancel button
// has already dropped the edit.
void TFrmHistoryEdit::btnCancelClick()
{
    if (Source->Editing())
        Query->Cancel();
}

void TFrmHistoryEdit::closeEvent(QCloseEvent* Event)
{
    WriteUserParam(HistoryEditParamSection, QStringLiteral("NoTime"), chkbxNoTime->isChecked());
    TfrmKLBaseDialog::closeEvent(Event);
}

// Text is both input and output. It is left alone when the dialog is not shown, emptied when the
// user cancels, and replaced by the stored text after a save.
bool ShowHistoryEdit(QWidget* Owner, const QString& History_nr, const QString& Project_nr,
                     TKLAutoCommentPos AutoCommentPos, bool ProjectSelectable, const QString& Times_nr, QString& Text,
                     TDateTime ItemDate)
{
    if (!SysConfiguration.ModuleActiveHistory || !MainConnection)
        return false;
    ForceAppForeground();
    TFrmHistoryEdit F(Owner);
    F.AutoCommentPos = AutoCommentPos;
    F.cbProject->setEnabled(ProjectSelectable);
    if (!History_nr.isEmpty()) {
        if (!F.LoadEntry(History_nr))
            return false;
        // The owner is a column of the row, so the check has to wait until the row is loaded.
        if (!F.MayEdit()) {
            ShowInfoOwner(Owner, QStringLiteral("Sie können nur eigene Historieneinträge bearbeiten."),
                          QStringLiteral("Rechtesystem"), {}, QStringLiteral("icoKeys"));
            return false;
        }
    } else if (!F.PrepareEntry(Project_nr, Times_nr, Text, ItemDate)) {
        return false;
    }
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    // Closing without a button (the responder, the close box) keeps the state too.
    WriteUserParam(HistoryEditParamSection, QStringLiteral("NoTime"), F.chkbxNoTime->isChecked());
    if (!Ok) {
        // The close box does not run the cancel handler, so an appended or edited row may still be
        // pending here.
        F.btnCancelClick();
        Text.clear();
        return false;
    }
    // Read from the field, not from the memo, so the caller gets the trimmed text as it was
    // stored.
    Text = HistoryEditFieldText(F.Query.get(), "text");
    const QString Key = F.History_Nr();
    // Reached only once btnOkClick has posted the row, so whoever reacts to the notice finds the
    // saved state in the table.
    NotifyItemChanged(klitHistory, klicsNew, Key, QString());
    return true;
}

void InstallHistoryEdit()
{
    // The request is constant, so the dialog works on a copy of its text and the caller learns
    // just whether it was saved. The date 0 makes a new entry start at the present moment.
    ShowHistoryEditHook = [](const THistoryEditRequest& R) {
        QString Text = R.Text;
        return ShowHistoryEdit(nullptr, R.History_Nr, R.Project_Nr, R.CommentPos, R.ProjectSelectable, R.Times_Nr,
                               Text, 0);
    };
}

} // namespace kl
