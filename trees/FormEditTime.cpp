/*
 * Edits one stored time stamp: loads its row, enables the fields that rights and project state
 * allow, and writes the changes together with the minute totals of the projects. RunEditTime fills
 * the public fields and shows the form; the first showEvent calls FormShow, which loads the row.
 * Later input goes to Changed, which works out sum and price and then calls UpdateControls, or to
 * UpdateControls directly, and OK runs Save. FHasEnd separates closed stamps from a running one,
 * which has no end and no sum. FBuilt, NoEvents and FFound hold the handlers back until the
 * controls exist and the row is loaded.
 */
#include "trees/FormEditTime.h"

#include "trees/dzKLPicker.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDateTimeEdit.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

const char* const RightTextphrase = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
const char* const RightEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const RightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
// Two keys in one string, separated by a semicolon and handed to HasRight as they stand.
const char* const RightUsers = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72};{8E71043A-90D4-441F-861F-88914BFCF9DC}";
const char* const RightPrices = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";

const QString EditTimeParamSection = QStringLiteral("frmEditTime");
const QString sActiveText = QStringLiteral("Hier können Sie den Kommentar des derzeit aktiven Zeitstempels bearbeiten.");

TStringList EditTimeLines(const QStringList& L)
{
    TStringList R;
    for (const QString& S : L)
        R.Add(S);
    return R;
}

// Dates count in days, so the limit is a subtraction. With a range of 3 on the 10th the limit is
// the 7th: a stamp of the 7th is still inside, one of the 6th is outside. Administrators have no
// limit.
bool OutsideRange(TDateTime Day)
{
    return SysConfiguration.ManualEntryRangeActive && !CurrentUserIsAdmin
           && Date() - SysConfiguration.ManualEntryRange > DateOf(Day);
}

// Condition becomes part of the SQL text, so pass literals with exactly one placeholder; Project
// and Value are bound in that order.
bool ProjectCount(const char* Condition, const QString& Project, int Value)
{
    return engine::CheckCount(QStringLiteral("select count(*) as anzahl from projects where project_nr = ? and ") + QLatin1String(Condition),
                              {Project, Value});
}

QToolButton* SmallButton(QWidget* Parent, const char* Name, const QString& Hint)
{
    auto* B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setText(QStringLiteral("…"));
    B->setToolTip(Hint);
    return B;
}

bool RunEditTime(const TEditTimeRequest& R);

} // namespace

// Creates the controls first and connects the handlers last. The row itself is not read here,
// because times_nr is set after construction.
TfrmEditTime::TfrmEditTime(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmEditTime"));
    setWindowTitle(QStringLiteral("Zeitstempel bearbeiten"));
    SetHelpTopic(QStringLiteral("times_edit.htm"));
    dialogheader->SetTitel(QStringLiteral("Zeitstempel bearbeiten"));
    dialogheader->SetText(EditTimeLines({QStringLiteral("Hier können Sie den Zeitstempel bearbeiten.")}));
    resize(520, 420);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEditTime"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);
    // Control and Button are created under Body and moved into the row here, so the row can be
    // shown or hidden as one.
    auto Row = [Body](const char* Name, const QString& Caption, QWidget* Control, QWidget* Button, QLabel** LabelOut = nullptr) {
        auto* W = new QWidget(Body);
        W->setObjectName(QLatin1String(Name));
        auto* RL = new QHBoxLayout(W);
        RL->setContentsMargins(0, 0, 0, 0);
        auto* Lb = new QLabel(Caption, W);
        Lb->setMinimumWidth(90);
        Lb->setBuddy(Control);
        Control->setParent(W);
        RL->addWidget(Lb);
        RL->addWidget(Control, 1);
        if (Button) {
            Button->setParent(W);
            RL->addWidget(Button);
        }
        if (LabelOut)
            *LabelOut = Lb;
        return W;
    };

    cbProject = new TKLPickProject(Body);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    // Works together with Setuser_nr in FormShow, which gives the picker the stamp's user.
    cbProject->SetDisplayOptions(cbProject->DisplayOptions() | (1u << dopFilterByUser));
    btnEditProject = SmallButton(Body, "btnEditProject", QStringLiteral("Projekt öffnen"));
    paProject = Row("paProject", QStringLiteral("&Projekt"), cbProject, btnEditProject);
    L->addWidget(paProject);

    cbUser = new TKLPickUser(Body);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setEnabled(false);   // the stamp's user is shown, not changed
    btnEditUser = SmallButton(Body, "btnEditUser", QStringLiteral("Mitarbeiter öffnen"));
    paUser = Row("paUser", QStringLiteral("Mitarbeiter"), cbUser, btnEditUser);
    L->addWidget(paUser);

    paEdit = new QWidget(Body);
    paEdit->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(paEdit);
    G->setContentsMargins(0, 0, 0, 0);
    edDatumVon = new TKLPickDate(paEdit);
    edDatumVon->setObjectName(QStringLiteral("edDatumVon"));
    edDatumVon->setToolTip(QStringLiteral("Datum wählen"));
    edZeitVon = new TdzDateTimeEdit(paEdit);
    edZeitVon->setObjectName(QStringLiteral("edZeitVon"));
    edZeitVon->SetDataType(TDataType::dtTime);
    edDatumBis = new TKLPickDate(paEdit);
    edDatumBis->setObjectName(QStringLiteral("edDatumBis"));
    edDatumBis->setToolTip(QStringLiteral("Datum wählen"));
    edZeitBis = new TdzDateTimeEdit(paEdit);
    edZeitBis->setObjectName(QStringLiteral("edZeitBis"));
    edZeitBis->SetDataType(TDataType::dtTime);
    edSumme = new QLineEdit(paEdit);
    edSumme->setObjectName(QStringLiteral("edSumme"));
    edSumme->setReadOnly(true);
    edSumme->setEnabled(false);
    lbVon = new QLabel(QStringLiteral("&Von"), paEdit);
    lbVon->setBuddy(edDatumVon);
    auto* lbBis = new QLabel(QStringLiteral("&Bis"), paEdit);
    lbBis->setBuddy(edDatumBis);
    G->addWidget(lbVon, 0, 0);
    G->addWidget(edDatumVon, 0, 1);
    G->addWidget(edZeitVon, 0, 2);
    G->addWidget(lbBis, 1, 0);
    G->addWidget(edDatumBis, 1, 1);
    G->addWidget(edZeitBis, 1, 2);
    G->addWidget(new QLabel(QStringLiteral("Summe"), paEdit), 2, 0);
    G->addWidget(edSumme, 2, 1);
    paFullTimestampMode = new QWidget(paEdit);
    paFullTimestampMode->setObjectName(QStringLiteral("paFullTimestampMode"));
    auto* FL = new QHBoxLayout(paFullTimestampMode);
    FL->setContentsMargins(0, 0, 0, 0);
    cbFulltimestampMode = new QComboBox(paFullTimestampMode);
    cbFulltimestampMode->setObjectName(QStringLiteral("cbFulltimestampMode"));
    cbFulltimestampMode->setToolTip(QStringLiteral("Zeitstempel auf volles Ganzes runden"));
    // The position in this list is the mode number: FormShow uses the stored fulltimestampmode as
    // index, up to rmm60min. Keep the order when changing entries.
    cbFulltimestampMode->addItems({QStringLiteral("Aus"), QStringLiteral("Volle Abr.Einh."), QStringLiteral("Volle 5 Min."),
                                   QStringLiteral("Volle 10 Min."), QStringLiteral("Volle 15 Min."), QStringLiteral("Volle 30 Min."),
                                   QStringLiteral("Volle 45 Min."), QStringLiteral("Volle 60 Min.")});
    cbFulltimestampMode->setEnabled(false);
    FL->addWidget(new QLabel(QStringLiteral("Gerundet"), paFullTimestampMode));
    FL->addWidget(cbFulltimestampMode);
    G->addWidget(paFullTimestampMode, 2, 2);
    L->addWidget(paEdit);

    paDetails = new QWidget(Body);
    paDetails->setObjectName(QStringLiteral("paDetails"));
    auto* DV = new QVBoxLayout(paDetails);
    DV->setContentsMargins(0, 0, 0, 0);
    auto* DL = new QHBoxLayout();
    DV->addLayout(DL);
    cbAccountState = new QComboBox(paDetails);
    cbAccountState->setObjectName(QStringLiteral("cbAccountState"));
    cbAccountState->setToolTip(QStringLiteral("Abrechnungstatus des Zeitstempels"));
    // The position is the stored state: FormShow sets it from the row and Save writes currentIndex
    // back. Reordering the entries would change the meaning of existing stamps.
    cbAccountState->addItems({QStringLiteral("Verrechnen"), QStringLiteral("Nicht verrechnen"), QStringLiteral("Bereits verrechnet")});
    lbAccountState = new QLabel(QStringLiteral("Abrechnungs&status"), paDetails);
    lbAccountState->setBuddy(cbAccountState);
    lbAccountState->setMinimumWidth(90);
    DL->addWidget(lbAccountState);
    DL->addWidget(cbAccountState);
    DL->addStretch(1);
    paPrice = new QWidget(paDetails);
    paPrice->setObjectName(QStringLiteral("paPrice"));
    auto* PrL = new QHBoxLayout(paPrice);
    PrL->setContentsMargins(0, 0, 0, 0);
    edPricePerBillingunit = new QLineEdit(paPrice);
    edPricePerBillingunit->setObjectName(QStringLiteral("edPricePerBillingunit"));
    edBillingUnit = new QLineEdit(paPrice);
    edBillingUnit->setObjectName(QStringLiteral("edBillingUnit"));
    edPrice = new QLineEdit(paPrice);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    // These fields show what PricePreview works out; Save does not read them.
    for (QLineEdit* E : {edPricePerBillingunit, edBillingUnit, edPrice}) {
        E->setReadOnly(true);
        E->setMaximumWidth(80);
    }
    PrL->addWidget(new QLabel(QStringLiteral("Preis/Einheit"), paPrice));
    PrL->addWidget(edPricePerBillingunit);
    PrL->addWidget(new QLabel(QStringLiteral("€"), paPrice));
    PrL->addWidget(new QLabel(QStringLiteral("Abr.einheit"), paPrice));
    PrL->addWidget(edBillingUnit);
    PrL->addWidget(new QLabel(QStringLiteral("Preis"), paPrice));
    PrL->addWidget(edPrice);
    PrL->addWidget(new QLabel(QStringLiteral("€"), paPrice));
    PrL->addStretch(1);
    DV->addWidget(paPrice);
    L->addWidget(paDetails);

    paComment = new QWidget(Body);
    paComment->setObjectName(QStringLiteral("paComment"));
    auto* CL = new QVBoxLayout(paComment);
    CL->setContentsMargins(0, 0, 0, 0);
    memComment = new TdzKLMemo(paComment);
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->SetTextphrasesGroupID(kltpTimestamp);
    lbComment = new QLabel(QStringLiteral("&Kommentar"), paComment);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    lbComment->setBuddy(memComment);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), paComment);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    CL->addWidget(lbComment);
    CL->addWidget(memComment, 1);
    CL->addWidget(chkbxAddTextphrase);
    L->addWidget(paComment, 1);
    InsertIntoMain(Body, 1);

    dbchkbxNachtrag = new QCheckBox(QStringLiteral("Nachtrag"), paButtons);
    dbchkbxNachtrag->setObjectName(QStringLiteral("dbchkbxNachtrag"));
    dbchkbxNachtrag->setEnabled(false);
    // Position 0 puts the box before the buttons in their row. With another kind of layout the
    // cast gives null and the box is not inserted.
    if (auto* BL = qobject_cast<QHBoxLayout*>(paButtons->layout()))
        BL->insertWidget(0, dbchkbxNachtrag);

    // A zero interval fires on the next turn of the event loop. FormShow runs inside showEvent, so
    // the message and the closing have to wait until showing has finished.
    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setSingleShot(true);
    CloseTimer->setInterval(0);
    connect(CloseTimer, &QTimer::timeout, this, [this] {
        ShowErrorOwner(this, QStringLiteral("Der Zeitstempel konnte nicht gefunden werden.\r\n\r\nGUID_NR: ") + times_nr,
                       QStringLiteral("Zeitstempel nicht gefunden"));
        SetModalResult(mrCancel);
        done(mrCancel);
    });

    // A failed Save sets the result back to mrNone, so the dialog stays open with the input kept.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!Save())
            SetModalResult(mrNone);
    });
    connect(edDatumVon, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(edDatumBis, &QDateEdit::dateChanged, this, [this] { Changed(); });
    edZeitVon->OnDatetimeChange = [this](TdzDateTimeEdit*) { Changed(); };
    edZeitBis->OnDatetimeChange = [this](TdzDateTimeEdit*) { Changed(); };
    connect(cbAccountState, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    cbProject->OnSelectionChanged = [this](QObject*) { UpdateControls(); };
    connect(memComment, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
    // The user's own price and billing unit may have been edited in that window, so the preview is
    // worked out again.
    connect(btnEditUser, &QToolButton::clicked, this, [this] {
        ShowUserEdit(this, cbUser->user_nr(), QString());
        Changed();
    });
    // The filter recalculates when a time field loses the focus, selects the comment on focus and
    // makes Escape in it cancel.
    for (QObject* O : {static_cast<QObject*>(edZeitVon), static_cast<QObject*>(edZeitBis), static_cast<QObject*>(memComment)})
        O->installEventFilter(this);
    // Must stay last: until then Changed, UpdateControls and eventFilter do nothing of their own,
    // as members may still be null.
    FBuilt = true;
}

// The size is stored on every close, cancelled or not, and FormShow restores it.
TfrmEditTime::~TfrmEditTime()
{
    WriteUserParam(EditTimeParamSection, QStringLiteral("width"), width());
    WriteUserParam(EditTimeParamSection, QStringLiteral("height"), height());
}

// Takes the day from one field and the time of day from the other. Days are the whole part of the
// value and the time is the fraction, so 45000 and 0.25 give 45000.25, six in the morning.
TDateTime TfrmEditTime::Start() const
{
    return DateOf(edDatumVon->Date()) + TimeOf(edZeitVon->Time());
}

// 0 stands for a running stamp, so callers test FHasEnd before they compare or store the value.
TDateTime TfrmEditTime::End() const
{
    if (!FHasEnd)
        return 0;
    return DateOf(edDatumBis->Date()) + TimeOf(edZeitBis->Time());
}

void TfrmEditTime::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Loading again on a later show would overwrite what the user has typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmEditTime::FormShow()
{
    // The current size is the default, so the first use keeps the size from the constructor.
    resize(ReadUserParam(EditTimeParamSection, QStringLiteral("width"), width()).toInt(),
           ReadUserParam(EditTimeParamSection, QStringLiteral("height"), height()).toInt());
    // Setting the fields below fires their change handlers. They must not calculate with half the
    // data, so they are held back until all values are in.
    NoEvents = true;
    paUser->setVisible(true);
    chkbxAddTextphrase->setVisible(HasRight(QLatin1String(RightTextphrase)));
    auto D = engine::Open(QStringLiteral("select * from times where times_nr = ? and storniert is null"), {times_nr});
    if (!D || D->Eof()) {
        // FFound stays false on this path, so UpdateControls keeps returning early until the timer
        // closes the dialog.
        NoEvents = false;
        CloseTimer->start();
        return;
    }
    FFound = true;
    // The values as read are kept for Save, which finds the row by them and takes the old minutes
    // off the old project.
    FOldProject_nr = D->FieldByName(QStringLiteral("project_nr"))->AsString();
    FUser_nr = D->FieldByName(QStringLiteral("user_nr"))->AsString();
    FOldMinutes = D->FieldByName(QStringLiteral("minutesneeded"))->AsInteger();
    const TDateTime From = D->FieldByName(QStringLiteral("fromtime"))->AsDateTime();
    TDateTime Till = D->FieldByName(QStringLiteral("tilltime"))->IsNull() ? 0 : D->FieldByName(QStringLiteral("tilltime"))->AsDateTime();
    // A late entry stored with 08:00 as both start and end and 90 minutes gets 09:30 as its end
    // below.
    const bool Manual = D->FieldByName(QStringLiteral("manualentry"))->AsInteger() != 0;
    // Late entries of old stored start and end at one moment.
    if (Till != 0 && Manual && DateTimeToStr(Till) == DateTimeToStr(From))
        Till = From + MinutesToTime(FOldMinutes);
    FHasEnd = Till != 0;

    // The same test as in RunEditTime; here it disables the fields and, through UpdateControls,
    // the OK button.
    IsProjectInactive = ProjectCount("(state > ?)", FOldProject_nr, 1);
    IsProjectExternalAccountable = ProjectCount("(accountmode = ?)", FOldProject_nr, klamInternalAndExternal);
    cbProject->Setuser_nr(FUser_nr);
    cbProject->Setproject_nr(FOldProject_nr);
    cbUser->Setuser_nr(FUser_nr);

    edDatumVon->SetDate(DateOf(From));
    edZeitVon->SetTime(TimeOf(From));
    if (FHasEnd) {
        edDatumBis->SetDate(DateOf(Till));
        edZeitBis->SetTime(TimeOf(Till));
    }
    // A running stamp has no end to edit, and Save writes NULL for it whatever these fields show.
    for (QWidget* W : {static_cast<QWidget*>(edDatumBis), static_cast<QWidget*>(edZeitBis)})
        W->setEnabled(FHasEnd);

    dbchkbxNachtrag->setVisible(Manual);
    dbchkbxNachtrag->setChecked(Manual);
    // A state outside the list is clamped: 5 is shown as 2 and -1 as 0.
    cbAccountState->setCurrentIndex(qBound(0, D->FieldByName(QStringLiteral("state"))->AsInteger(), 2));
    const int Mode = D->FieldByName(QStringLiteral("fulltimestampmode"))->AsInteger();
    cbFulltimestampMode->setCurrentIndex(qBound(0, Mode, int(rmm60min)));
    const TDateTime BeforeRounding = D->FieldByName(QStringLiteral("tilltimebeforerounding"))->IsNull()
                                         ? 0
                                         : D->FieldByName(QStringLiteral("tilltimebeforerounding"))->AsDateTime();
    // Shown when a mode is set and rounding moved the end. A missing unrounded end counts as 0, so
    // it differs from any real end but equals the 0 of a running stamp.
    paFullTimestampMode->setVisible(Mode != rmmOff && BeforeRounding != Till);
    // Asks whether the panel would be visible once the dialog is, so the answer does not depend on
    // how far showing has got.
    if (paFullTimestampMode->isVisibleTo(this)) {
        QString Text;
        GetRoundingText(TKLRoundMinutesMode(Mode), Text, From, Till, BeforeRounding);
        paFullTimestampMode->setToolTip(QStringLiteral("Dieser Zeitstempel wurde automatisch gerundet: ") + Text);
    }

    // Text from the caller is appended on a new line: stored "A" and passed "B" show as "A", line
    // break, "B". The row changes only when Save runs.
    const QString Stored = D->FieldByName(QStringLiteral("comment"))->AsString();
    memComment->setPlainText(Stored.isEmpty() ? comment
                                              : (comment.isEmpty() ? Stored : Stored + QStringLiteral("\r\n") + comment));

    // What may be changed: a closed stamp fully with the edit right (an
    // administrator holds every right) inside the late-entry range; another
    // employee's stamp only with the right to change those; else the comment.
    const bool Own = FUser_nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0;
    const bool MayTouch = Own || HasRight(QLatin1String(RightChangeOthers));
    // A running stamp does not get full editing, as FHasEnd is part of the condition; its start is
    // released separately below.
    const bool FullEdit = MayTouch && FHasEnd && HasRight(QLatin1String(RightEdit)) && !OutsideRange(From);
    if (!FullEdit) {
        // Widgets are disabled one by one, leaving out the header, the buttons and all that
        // belongs to the comment.
        for (QWidget* W : paMain->findChildren<QWidget*>()) {
            if (W == dialogheader || dialogheader->isAncestorOf(W) || W == memComment || memComment->isAncestorOf(W)
                || W == lbComment || W == chkbxAddTextphrase || W == paComment || W == paButtons || paButtons->isAncestorOf(W)
                || !W->parentWidget())
                continue;
            // Disabling a parent disables its children in Qt, so whatever contains the comment
            // field must stay enabled.
            if (W->isAncestorOf(memComment))
                continue;
            W->setEnabled(false);
        }
        if (!FHasEnd && MayTouch && HasRight(QLatin1String(RightEdit))) {
            // The start of a running stamp: its panel too, or the fields stay off.
            paEdit->setEnabled(true);
            // The other children of paEdit were each disabled themselves in the loop, so they stay
            // off although their panel is on again.
            lbVon->setEnabled(true);
            edDatumVon->setEnabled(true);
            edZeitVon->setEnabled(true);
        }
    }
    if (!MayTouch) {
        memComment->setEnabled(false);
        chkbxAddTextphrase->setEnabled(false);
    }
    // Comes after the rights, so an inactive project locks the comment too. The button panel is
    // left out, which keeps Cancel usable.
    if (IsProjectInactive) {
        for (QWidget* W : paMain->findChildren<QWidget*>())
            if (W != dialogheader && !dialogheader->isAncestorOf(W) && W != paButtons && !paButtons->isAncestorOf(W))
                W->setEnabled(false);
    }
    // UpdateControls runs after each change and needs both results without working out the rights
    // again.
    FMayTouch = MayTouch;
    FFullEdit = FullEdit;
    // Must come before Changed, which returns at once while NoEvents is set and would leave sum,
    // price and OK button unset.
    NoEvents = false;
    Changed();

    // A comment asked for at project start or stop sets its own title; otherwise a running stamp
    // with an editable comment gets the title for active stamps.
    if (AutoCommentPos == acpStart)
        dialogheader->SetTitel(QStringLiteral("Kommentareingabe bei Projektstart"));
    else if (AutoCommentPos == acpStop)
        dialogheader->SetTitel(QStringLiteral("Kommentareingabe bei Projektstopp"));
    else if (!FHasEnd && memComment->isEnabled())
        dialogheader->SetTitel(QStringLiteral("Aktiven Zeitstempel bearbeiten"));
    if (AutoCommentPos == acpStart || AutoCommentPos == acpStop || (!FHasEnd && memComment->isEnabled()))
        dialogheader->SetText(EditTimeLines({sActiveText}));
    memComment->setFocus();
    memComment->moveCursor(QTextCursor::End);
}

void TfrmEditTime::Changed()
{
    if (!FBuilt || NoEvents)
        return;
    // Blocks a nested call while the fields are written. It is released before UpdateControls,
    // which would return without effect otherwise.
    NoEvents = true;
    int Minutes = 0;
    if (FHasEnd) {
        Minutes = LocalMinutesBetween(Start(), End());
        // Save checks this number and stores it as MinutesNeeded. From 08:00 to 09:30 on an
        // ordinary day it is 90.
        SummeTag = Minutes;
        const QString Text = FormatMinutes(Minutes);
        if (edSumme->text() != Text)
            edSumme->setText(Text);
    } else {
        SummeTag = 0;
        edSumme->clear();
    }
    PricePreview(Minutes);
    NoEvents = false;
    UpdateControls();
}

// Shows what the stamp costs at the rate of the project, its main project or the user. If the
// query finds no row, for instance because the parent project is missing, the fields keep their
// last content.
void TfrmEditTime::PricePreview(int Minutes)
{
    const QString Prj = cbProject->project_nr();
    if (Prj.isEmpty())
        return;
    auto D = engine::Open(QStringLiteral(
        "SELECT p.Parent_Project_nr, u.PricePerBillingUnit as PricePerBillingUnitUser, u.BillingUnit as BillingUnitUser, "
        "p.PricePerBillingUnit as PricePerBillingUnit, p.BillingUnit as BillingUnit, pp.PricePerBillingUnit as PricePerBillingUnitMP, "
        "pp.BillingUnit as BillingUnitMP, p.GetPriceFrom, pp.GetPriceFrom as GetPriceFromMP, p.Flatrateprice, pp.flatrateprice as FlatratepriceMP "
        "FROM users u, projects p, projects pp WHERE u.user_nr = ? AND p.parent_project_nr = pp.project_nr and p.storniert is null and p.project_nr = ?"),
        {FUser_nr, Prj});
    if (!D || D->Eof())
        return;
    auto Cur = [&D](const char* F) { return D->FieldByName(QLatin1String(F))->AsCurrency(); };
    auto Int = [&D](const char* F) { return D->FieldByName(QLatin1String(F))->AsInteger(); };
    int Unit = 60;
    Currency PerUnit, Flat = Cur("Flatrateprice");
    // A project can pass the question on to its main project, and that one to the user. The main
    // project's flat rate counts only where the main project supplies the price itself; otherwise
    // the project's own flat rate stays.
    switch (Int("GetPriceFrom")) {
    case gpmProject: Unit = Int("BillingUnit"); PerUnit = Cur("PricePerBillingUnit"); break;
    case gpmMainProject:
        if (Int("GetPriceFromMP") == gpmUser) {
            Unit = Int("BillingUnitUser");
            PerUnit = Cur("PricePerBillingUnitUser");
        } else {
            Unit = Int("BillingUnitMP");
            PerUnit = Cur("PricePerBillingUnitMP");
            Flat = Cur("FlatratepriceMP");
        }
        break;
    case gpmUser: Unit = Int("BillingUnitUser"); PerUnit = Cur("PricePerBillingUnitUser"); break;
    // With no known source the unit is 60 minutes and the price zero.
    default: Unit = 60; PerUnit = Currency(); break;
    }
    Currency Price;
    // Parts of a unit count in proportion: 50 minutes at 90.00 per 60 minutes give 50 / 60 * 90 =
    // 75.00. The test for a unit above 0 prevents a division by zero, and a stamp that is not
    // charged keeps price 0.
    if (Unit > 0 && cbAccountState->currentIndex() != kltssDontAccount && Minutes > 0)
        Price = Currency::FromDouble(double(Minutes) / Unit * PerUnit.ToDouble());
    // Under a flat rate the single stamp has no price of its own, so both amounts show 0.00.
    if (Flat != Currency()) {
        edPricePerBillingunit->setText(FormatFloat(QStringLiteral("0.00"), 0));
        edBillingUnit->setText(QStringLiteral("(Pausch.)"));
        edPrice->setText(FormatFloat(QStringLiteral("0.00"), 0));
    } else {
        edPricePerBillingunit->setText(FormatFloat(QStringLiteral("0.00"), PerUnit.ToDouble()));
        edBillingUnit->setText(QString::number(Unit) + QStringLiteral("min"));
        edPrice->setText(FormatFloat(QStringLiteral("0.00"), Price.ToDouble()));
    }
}

// Derives colours, visibility and enabled states from the current input. It writes no input field,
// so it can be called after any change.
void TfrmEditTime::UpdateControls()
{
    if (!FBuilt || NoEvents || !FFound)
        return;
    // The end must be later than the start: 08:00 to 08:00 turns the end field red and disables
    // OK. A running stamp passes without an end.
    const bool EndAfterStart = !FHasEnd || End() > Start();
    QPalette Pal = edZeitBis->palette();
    // The dialog's own base colour is put back when the times are in order again, or the red would
    // stay.
    Pal.setColor(QPalette::Base, FHasEnd && !EndAfterStart ? QColor(Qt::red) : palette().color(QPalette::Base));
    edZeitBis->setPalette(Pal);
    const QString Prj = cbProject->project_nr();
    // Asks the database on each call, also when the comment changes, because another project may
    // have been chosen since the row was loaded.
    IsProjectExternalAccountable = !Prj.isEmpty() && ProjectCount("(accountmode = ?)", Prj, klamInternalAndExternal);
    cbAccountState->setEnabled(IsProjectExternalAccountable && !IsProjectInactive && FFullEdit);
    lbAccountState->setEnabled(cbAccountState->isEnabled());
    // paPrice lies inside paDetails, so prices show only if this panel is visible too.
    paDetails->setVisible(IsProjectExternalAccountable);
    btnEditProject->setEnabled(false);   // the project window is not reachable from here yet
    btnEditUser->setEnabled(HasRight(QLatin1String(RightUsers)) && !IsProjectInactive && !cbUser->user_nr().isEmpty());
    paPrice->setVisible(cbAccountState->currentIndex() != kltssDontAccount && HasRight(QLatin1String(RightPrices)));
    // Save tests this button first, so these conditions guard the writing as well as the click.
    btnOk->setEnabled(!Prj.isEmpty() && paMain->isEnabled() && !IsProjectInactive && FMayTouch && EndAfterStart);
}

// Returns true only after the transaction is committed. Every false leaves the dialog open,
// through the click handler in the constructor.
bool TfrmEditTime::Save()
{
    if (!btnOk->isEnabled())
        return false;
    // The focus leaves the edit fields and FinishInput completes text still being typed. Start,
    // End and the sum must be taken after this, or the last input would be missed.
    btnOk->setFocus();
    edZeitVon->FinishInput();
    if (FHasEnd)
        edZeitBis->FinishInput();
    Changed();
    const TDateTime S = Start(), E = End();
    if (FHasEnd && E < S) {
        edZeitBis->setFocus();
        ShowInfoOwner(this, QStringLiteral("Das Ende des Zeitstempels darf nicht vor dessen Beginn liegen."), QStringLiteral("Pflichteingabe"),
                      {}, {});
        return false;
    }
    // When clocks go forward an hour is skipped: where they jump from 02:00 to 03:00, 02:30 does
    // not exist. Disabled fields are passed over since the user could not correct them, and so is
    // the end of a running stamp, which is 0.
    for (const auto& [Field, Moment] : {std::pair{edZeitVon, S}, std::pair{edZeitBis, E}}) {
        if (Field->isEnabled() && (Field == edZeitVon || FHasEnd) && !LocalTimeExists(Moment)) {
            Field->setFocus();
            ShowInfoOwner(this, SkippedTimeMessage(Moment), sSkippedTimeCaption, {}, {});
            return false;
        }
    }
    // The test above lets an end equal to the start through; here it fails, as 08:00 to 08:00
    // holds 0 minutes.
    if (FHasEnd && SummeTag <= 0) {
        edZeitBis->setFocus();
        ShowInfoOwner(this, QStringLiteral("Der Zeitstempel muss mindestens eine Minute dauern."), QStringLiteral("Pflichteingabe"), {}, {});
        return false;
    }
    // FormShow tested the stored start only. The new one must lie inside the range too, or a stamp
    // could be moved back past the limit.
    if (edDatumVon->isEnabled() && OutsideRange(S)) {
        ShowInfoOwner(this, Format(QStringLiteral("Nachträge sind nur bis zu %d Tage rückwirkend erlaubt."), SysConfiguration.ManualEntryRange),
                      QStringLiteral("Nachtrag nicht möglich"), {}, QStringLiteral("icoShield"));
        return false;
    }
    const QString NewProject = cbProject->project_nr();
    // A running stamp keeps its stored minutes, so MinutesChanged is false for it and no totals
    // are booked.
    const int NewMinutes = FHasEnd ? SummeTag : FOldMinutes;
    const bool MinutesChanged = FHasEnd && NewMinutes != FOldMinutes;
    const bool ProjectChanged = NewProject != FOldProject_nr;
    const QString Comment = TrimTrailingBreaks(memComment->toPlainText().trimmed());

    bool Done = false;
    {
        // The stamp, the record of the running project and the totals change together: Commit is
        // reached only if each step reported success.
        engine::Transaction T;
        // The item date is the day of the start, so a stamp from 22:00 to 01:00 belongs to the
        // first day.
        QString SQL = QStringLiteral("update times set fromtime = ") + SQLDateTime(S) + QStringLiteral(", tilltime = ")
                      + (FHasEnd ? SQLDateTime(E) : QStringLiteral("NULL")) + QStringLiteral(", itemdate = ") + SQLDateTime(DateOf(S))
                      + QStringLiteral(", LastChangeBy_Nr = ?, lastchange = :utcnow, comment = ?, state = ?, project_nr = ?");
        // The order follows the placeholders in the SQL text, so a new column needs its value at
        // the same position. An empty comment is stored as NULL.
        QVariantList Params{CurrentUserNr, Comment.isEmpty() ? QVariant() : QVariant(Comment), cbAccountState->currentIndex(), NewProject};
        // A new duration makes the stamp a manual entry and drops its rounding mode. Moving
        // 08:00-09:00 to 09:00-10:00 leaves the minutes at 60 and both marks untouched.
        if (MinutesChanged) {
            SQL += QStringLiteral(", ManualEntry = 1, FulltimestampMode = 0, MinutesNeeded = ?");
            Params << NewMinutes;
        }
        // Only the row as it was read: live, with or without its end, its minutes.
        SQL += QStringLiteral(" where times_nr = ? and storniert is null and minutesneeded = ? and project_nr = ? and tilltime is ")
               + (FHasEnd ? QStringLiteral("not null") : QStringLiteral("null"));
        // If someone else changed the minutes or the project since FormShow read them, no row
        // matches, Ok becomes false and nothing is booked.
        Params << times_nr << FOldMinutes << FOldProject_nr;
        bool Ok = engine::ExecRows(SQL, Params) > 0;
        // The running stamp's user (also another's, moved by an administrator)
        // records on from the new start.
        if (Ok && !FHasEnd)
            Ok = engine::Exec(QStringLiteral("update userprojects set LastStarted = ") + SQLDateTime(S) + QStringLiteral(", timeactivated = ")
                                  + SQLDateTime(S)
                                  + QStringLiteral(", lastchange = :utcnow where project_nr = ? and user_nr = ? and timeactivated is not null and storniert is null"),
                              {FOldProject_nr, FUser_nr});
        // Example: a stamp of 60 minutes changed to 90 takes 60 from the old project and adds 90
        // to the new one. If the project is the same, the two bookings add up to 30 more.
        if (Ok && FHasEnd && (MinutesChanged || ProjectChanged)) {
            // The minutes are kept twice, for the project as a whole and for the user within it,
            // so both rows get the same difference.
            auto Book = [this](const QString& Project, int Delta) {
                return engine::Exec(QStringLiteral("update projects set minutesneeded = minutesneeded + ?, lastchange = :utcnow where project_nr = ?"),
                                    {Delta, Project})
                       && engine::Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ?, lastchange = :utcnow where project_nr = ? and user_nr = ?"),
                                       {Delta, Project, FUser_nr});
            };
            // The old project loses what the stamp held, the new one gains what it holds now.
            Ok = Book(FOldProject_nr, -FOldMinutes) && Book(NewProject, NewMinutes);
        }
        if (Ok) {
            T.Commit();
            Done = true;
        }
    }
    if (!Done) {
        ShowInfoOwner(this, QStringLiteral("Der Zeitstempel wurde inzwischen geändert und konnte nicht gespeichert werden."),
                      QStringLiteral("Zeitstempel bearbeiten"), {}, {});
        return false;
    }
    // The phrase is added only after the stamp is stored, so a failed attempt adds none.
    if (chkbxAddTextphrase->isVisible() && chkbxAddTextphrase->isChecked())
        memComment->AddTextphrase(memComment->toPlainText());
    // Sent after the commit, so receivers that read the row again find the new values. A change of
    // project makes both projects reread their totals.
    NotifyItemChanged(klitTimestamp, klicsUpdate, times_nr);
    if (FHasEnd && (MinutesChanged || ProjectChanged)) {
        NotifyItemChanged(klitProject, klicsRereadItem, NewProject);
        if (ProjectChanged)
            NotifyItemChanged(klitProject, klicsRereadItem, FOldProject_nr);
    }
    // The running stamp of the logged-in user: the loaded project follows.
    if (!FHasEnd && FUser_nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0) {
        // The old key still fits: without full editing the project picker is disabled, so a
        // running stamp keeps its project.
        if (GlobalProjectList)
            if (TProject* P = GlobalProjectList->FindByNr(FOldProject_nr)) {
                P->Refresh(false, true, true);
                // Set after Refresh, so the new start stands whatever Refresh has loaded.
                P->TimeActivated = S;
            }
    }
    return true;
}

bool TfrmEditTime::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!FBuilt)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    // Brings the sum, price and OK button up to date once the user leaves a time field.
    if (Event->type() == QEvent::FocusOut && (Watched == edZeitVon || Watched == edZeitBis))
        Changed();
    if (Watched == memComment && Event->type() == QEvent::FocusIn)
        memComment->selectAll();
    // Escape is taken from the comment field and consumed here, so the memo does not handle it as
    // well.
    if (Watched == memComment && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        btnCancel->click();
        return true;
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

namespace {

// Returns true for any result but mrCancel, and false without opening the dialog when no stamp key
// is given.
bool RunEditTime(const TEditTimeRequest& R)
{
    ForceAppForeground();
    if (R.Times_Nr.isEmpty())
        return false;
    const QString Project = engine::FieldText(QStringLiteral("select project_nr from times where times_nr = ?"), QStringLiteral("project_nr"), {R.Times_Nr});
    // This is a notice only. The dialog still opens, with its fields locked by FormShow, so the
    // stamp can be looked at.
    if (!Project.isEmpty() && ProjectCount("(state > ?)", Project, 1))
        ShowInfoOwner(R.Owner, QStringLiteral("Zeitstempel von abgeschlossenen/abgerechneten Projekten können nicht mehr bearbeitet werden."),
                      QStringLiteral("Programmhinweis"), QStringLiteral("{8D61FFE5-CFBF-42B6-B943-0A6A79074CDB}"), {});
    TfrmEditTime F(R.Owner);
    // These fields must be set before the form is shown, because FormShow reads the stamp key, the
    // text and the comment position on the first show.
    F.AutoCommentPos = R.CommentPos;
    F.projekt_nr = Project;
    F.times_nr = R.Times_Nr;
    F.comment = R.Text;
    // FormShow can disable the picker further but does not enable it, so a false from the caller
    // holds.
    F.cbProject->setEnabled(R.ProjectSelectable);
    return ShowModalForm(F) != mrCancel;
}

} // namespace

void InstallEditTimeDialog()
{
    // Callers reach the dialog through this hook, so it has to be installed before the first
    // request to edit a stamp.
    ShowEditTimeHook = RunEditTime;
}

} // namespace kl
