/*
 * Edits one planned update record in a dialog and shows beside it what the updater finds. FormShow
 * loads the record into the controls with noevents set, then a short timer starts the first check;
 * klupd runs it and ShowUpdateState turns the result into labels, tick boxes and the state of
 * btnOk. Mode, times and the two flags go into the record as they change, while the paths and the
 * command bits wait for btnOkClick. The record is in edit state meanwhile, so leaving the dialog
 * has to end in Post or Cancel.
 */
#include "admin/FormAdminUpdate.h"

#include "admin/KLUpdate.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

namespace {

template <class W, class... A>
W* Named(const char* Name, A&&... Args)
{
    W* Widget = new W(std::forward<A>(Args)...);
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// The href is just a fixed word that makes Qt emit linkActivated; the handlers read the tooltip at
// the moment of the click, so ShowUpdateState can set the address later. Text is escaped because
// the label renders rich text.
QLabel* LinkLabel(const char* Name, const QString& Text, QWidget* Parent)
{
    // The address is the hint; a click opens it.
    QLabel* L = Named<QLabel>(Name, QStringLiteral("<a href=\"hint\" style=\"color: blue;\">%1</a>").arg(Text.toHtmlEscaped()),
                              Parent);
    L->setTextFormat(Qt::RichText);
    L->setCursor(Qt::PointingHandCursor);
    L->hide();
    return L;
}

// Replaces the label's whole style sheet, so any other style set on it is lost; an empty style
// sheet brings the default colour back.
void SetColour(QLabel* L, const char* Colour)
{
    L->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(Colour)));
}

} // namespace

TfrmAdminUpdate::TfrmAdminUpdate(QWidget* Owner, TDataSet* DataSet) : QDialog(Owner), FDataSet(DataSet)
{
    setObjectName(QStringLiteral("frmAdminUpdate"));
    setWindowTitle(QStringLiteral("Updatevorgang bearbeiten"));
    klupd = new TKLUpdater(this);
    // paProgress is read when the callback runs, so it may be assigned before that label exists as
    // long as no check starts inside the constructor. Processing events lets the label appear
    // during a check, but also delivers clicks, which is why btnCheckVersionClick disables its
    // button.
    klupd->OnWaiting = [this](TKLUpdater*, TKLWaitmode Mode) {
        paProgress->setVisible(Mode == wmStart);
        QCoreApplication::processEvents();
    };

    auto* Main = new QVBoxLayout(this);
    auto* Header = Named<QLabel>("paHeader", QStringLiteral("Kelvo Software Aktualisierung"), this);
    QFont HF = Header->font();
    HF.setBold(true);
    HF.setPointSize(HF.pointSize() + 3);
    Header->setFont(HF);
    Main->addWidget(Header);

    auto* Source = new QGroupBox(QStringLiteral("Downloadpfad (Quellpfad)"), this);
    auto* SL = new QHBoxLayout(Source);
    edSourcePath = Named<QLineEdit>("edSourcePath", Source);
    SL->addWidget(edSourcePath);
    Main->addWidget(Source);

    auto* Mode = Named<QGroupBox>("rgUpdatemode", QStringLiteral("&Updatemodus"), this);
    auto* ML = new QVBoxLayout(Mode);
    rbUpdatemodeCentral = Named<QRadioButton>("rbUpdatemode0", QStringLiteral("Zentrale Installation auf Netzwerklaufwerk"), Mode);
    rbUpdatemodeLocal = Named<QRadioButton>("rbUpdatemode1",
                                            QStringLiteral("Jeder Client hat eine lokale Installation der Software"), Mode);
    ML->addWidget(rbUpdatemodeCentral);
    ML->addWidget(rbUpdatemodeLocal);
    Main->addWidget(Mode);

    auto* Dest = new QGroupBox(QStringLiteral("Softwareupdate einspielen nach (Zielpfad)"), this);
    auto* DL = new QHBoxLayout(Dest);
    edDestPath = Named<QLineEdit>("edDestPath", Dest);
    DL->addWidget(edDestPath);
    Main->addWidget(Dest);

    auto* Versions = new QGroupBox(this);
    auto* VL = new QGridLayout(Versions);
    VL->addWidget(new QLabel(QStringLiteral("Bisherige Version:"), Versions), 0, 0);
    VL->addWidget(new QLabel(QStringLiteral("Neueste Version:"), Versions), 1, 0);
    lboldVersion = Named<QLabel>("lboldVersion", QStringLiteral("-"), Versions);
    lbnewversion = Named<QLabel>("lbnewversion", QStringLiteral("-"), Versions);
    lbOldDate = Named<QLabel>("lbOldDate", QStringLiteral("-"), Versions);
    lbNewDate = Named<QLabel>("lbNewDate", QStringLiteral("-"), Versions);
    lboldpl = Named<QLabel>("lboldpl", QStringLiteral("-"), Versions);
    lbnewpl = Named<QLabel>("lbnewpl", QStringLiteral("-"), Versions);
    VL->addWidget(lboldVersion, 0, 1);
    VL->addWidget(lbOldDate, 0, 2);
    VL->addWidget(lboldpl, 0, 3);
    VL->addWidget(lbnewversion, 1, 1);
    VL->addWidget(lbNewDate, 1, 2);
    VL->addWidget(lbnewpl, 1, 3);
    btnCheckVersion = Named<QPushButton>("btnCheckVersion", QStringLiteral("&Prüfen"), Versions);
    VL->addWidget(btnCheckVersion, 0, 4);
    paProgress = Named<QLabel>("paProgress", QStringLiteral("…"), Versions);
    paProgress->hide();
    VL->addWidget(paProgress, 1, 4);
    Main->addWidget(Versions);

    auto* State = new QHBoxLayout;
    imgOk = Named<QLabel>("imgOk", QStringLiteral("✔"), this);
    imgNok = Named<QLabel>("imgNok", QStringLiteral("⬆"), this);
    imgError = Named<QLabel>("imgError", QStringLiteral("✖"), this);
    for (QLabel* I : {imgOk, imgNok, imgError}) {
        I->hide();
        State->addWidget(I);
    }
    lbUpdateStatus = Named<QLabel>("lbUpdateStatus", QString(), this);
    QFont BF = lbUpdateStatus->font();
    BF.setBold(true);
    lbUpdateStatus->setFont(BF);
    lbUpdateStatus->hide();
    State->addWidget(lbUpdateStatus, 1);
    Main->addLayout(State);
    lbReleasenotes = LinkLabel("lbReleasenotes", QStringLiteral("Versionshistorie lesen ..."), this);
    lbWhatsNew = LinkLabel("lbWhatsNew",
                           QStringLiteral("Was gibt's Neues in der aktuellen Version? Klicken Sie hier um mehr zu erfahren."), this);
    lbDBHinweis = Named<QLabel>("lbDBHinweis",
                                QStringLiteral("Dieses Update benötigt eine Aktualisierung der Datenbank. Bitte legen Sie eine "
                                               "Sicherung der Datenbank an, bevor Sie das Update einspielen."),
                                this);
    lbDBHinweis->setWordWrap(true);
    lbDBHinweis->hide();
    Main->addWidget(lbReleasenotes);
    Main->addWidget(lbWhatsNew);
    Main->addWidget(lbDBHinweis);

    gbCommands = Named<QGroupBox>("gbCommands", QStringLiteral("Welche Programmteile sollen aktualisiert werden?"), this);
    auto* CL = new QVBoxLayout(gbCommands);
    chkbxCmdDBUpdate = Named<QCheckBox>("chkbxCmdDBUpdate", QStringLiteral("Datenbank"), gbCommands);
    chkbxCmdClient = Named<QCheckBox>("chkbxCmdClient", QStringLiteral("Client-Software"), gbCommands);
    chkbxCmdServer = Named<QCheckBox>("chkbxCmdServer", QStringLiteral("Server-Software"), gbCommands);
    // One handler serves all three boxes. It hangs on clicked, not toggled, so the setChecked
    // calls in FormShow and ShowUpdateState do not trigger it and ShowUpdateState cannot call
    // itself again.
    for (QCheckBox* C : {chkbxCmdDBUpdate, chkbxCmdClient, chkbxCmdServer}) {
        CL->addWidget(C);
        connect(C, &QCheckBox::clicked, this, [this] { chkbxCmdDBUpdateClick(); });
    }
    gbCommands->hide();
    Main->addWidget(gbCommands);

    auto* Times = new QFormLayout;
    dbedDateStart = Named<QDateTimeEdit>("dbedDateStart", this);
    dbedDateEnd = Named<QDateTimeEdit>("dbedDateEnd", this);
    for (QDateTimeEdit* E : {dbedDateStart, dbedDateEnd})
        E->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    Times->addRow(QStringLiteral("&Beginnt um"), dbedDateStart);
    Times->addRow(QStringLiteral("&Endet um"), dbedDateEnd);
    Main->addLayout(Times);
    dbchkbxNoLogin = Named<QCheckBox>("dbchkbxNoLogin", QStringLiteral("&Loginsperre für Clients"), this);
    dbchkbxNoLogin->setToolTip(QStringLiteral("Benutzer können sich während des Updatevorgangs nicht mehr einloggen"));
    dbchkbxActive = Named<QCheckBox>("dbchkbxActive", QStringLiteral("&Aktiv"), this);
    Main->addWidget(dbchkbxNoLogin);
    Main->addWidget(dbchkbxActive);

    // The update assistant is not needed here: KLAdmin runs the update itself.
    btnDownloadKLUpdater = Named<QPushButton>("btnDownloadKLUpdater", QStringLiteral("Update-Assistent herunterladen"), this);
    btnDownloadKLUpdater->setToolTip(QStringLiteral("Der Update-Assistent installiert automatisiert auf die neueste Programmversion."));
    btnDownloadKLUpdater->hide();

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    btnOk = Named<QPushButton>("btnOk", QStringLiteral("Ok"), this);
    btnCancel = Named<QPushButton>("btnCancel", QStringLiteral("Abbruch"), this);
    btnOk->setEnabled(false);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    Main->addLayout(Buttons);

    // Fires once, 100 ms after FormShow starts it, so that the dialog can be drawn before the
    // check keeps the thread busy.
    TimerStartup = new QTimer(this);
    TimerStartup->setObjectName(QStringLiteral("TimerStartup"));
    TimerStartup->setInterval(100);
    TimerStartup->setSingleShot(true);
    connect(TimerStartup, &QTimer::timeout, this, [this] { TimerStartupTimer(); });
    connect(btnCheckVersion, &QPushButton::clicked, this, [this] { btnCheckVersionClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(edSourcePath, &QLineEdit::editingFinished, this, [this] { edSourcePathExit(); });
    connect(edDestPath, &QLineEdit::editingFinished, this, [this] { edDestPathExit(); });
    connect(lbReleasenotes, &QLabel::linkActivated, this, [this] { ShellOpen(lbReleasenotes->toolTip()); });
    connect(lbWhatsNew, &QLabel::linkActivated, this, [this] { ShellOpen(lbWhatsNew->toolTip()); });
    BindDataControls();
}

TfrmAdminUpdate::~TfrmAdminUpdate() = default;

bool TfrmAdminUpdate::Editing() const
{
    return FDataSet && (FDataSet->State() == dsEdit || FDataSet->State() == dsInsert);
}

// The data-aware controls write their field as they change.
void TfrmAdminUpdate::BindDataControls()
{
    // Looks the field up at each write. The handlers hold their own copy, which captures just
    // this, and call it only after Editing() has ruled out a null data set.
    auto Field = [this](const char* Name) { return FDataSet->FieldByName(QLatin1String(Name)); };
    // Listening to one button is enough, because the two exclude each other within their group
    // box: choosing the central mode unchecks this one, toggled arrives with false and updatemode
    // becomes 0.
    connect(rbUpdatemodeLocal, &QRadioButton::toggled, this, [this, Field](bool On) {
        if (!noevents && Editing())
            Field("updatemode")->SetAsInteger(On ? 1 : 0);
    });
    connect(dbedDateStart, &QDateTimeEdit::dateTimeChanged, this, [this, Field](const QDateTime& V) {
        if (!noevents && Editing())
            Field("date_start")->SetAsDateTime(QDateTimeToDateTime(V));
    });
    connect(dbedDateEnd, &QDateTimeEdit::dateTimeChanged, this, [this, Field](const QDateTime& V) {
        if (!noevents && Editing())
            Field("date_end")->SetAsDateTime(QDateTimeToDateTime(V));
    });
    connect(dbchkbxNoLogin, &QCheckBox::toggled, this, [this, Field](bool On) {
        if (!noevents && Editing())
            Field("nologin")->SetAsInteger(On ? 1 : 0);
    });
    connect(dbchkbxActive, &QCheckBox::toggled, this, [this, Field](bool On) {
        if (!noevents && Editing())
            Field("active")->SetAsInteger(On ? 1 : 0);
    });
}

void TfrmAdminUpdate::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Loading a second time would overwrite unsaved input with the values of the record, so a
    // repeated show skips it.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Needs a data set that is not null, which ShowPlannedUpdateDialog ensures. While noevents is set,
// the change handlers do not write the values being loaded back into the record; it must be
// cleared again before the user can edit, or the input would be ignored.
void TfrmAdminUpdate::FormShow()
{
    noevents = true;
    TDataSet& D = *FDataSet;
    edSourcePath->setText(D.FieldByName(QStringLiteral("sourcepath"))->AsString());
    edDestPath->setText(D.FieldByName(QStringLiteral("destpath"))->AsString());
    // The command is a sum of bits: 5, for example, is 4 + 1 and ticks database and server but not
    // client. btnOkClick builds the number the same way.
    const int Command = D.FieldByName(QStringLiteral("command"))->AsInteger();
    chkbxCmdDBUpdate->setChecked(Command & 1);
    chkbxCmdClient->setChecked(Command & 2);
    chkbxCmdServer->setChecked(Command & 4);
    (D.FieldByName(QStringLiteral("updatemode"))->AsInteger() == 1 ? rbUpdatemodeLocal : rbUpdatemodeCentral)->setChecked(true);
    dbedDateStart->setDateTime(DateTimeToQDateTime(D.FieldByName(QStringLiteral("date_start"))->AsDateTime()));
    dbedDateEnd->setDateTime(DateTimeToQDateTime(D.FieldByName(QStringLiteral("date_end"))->AsDateTime()));
    dbchkbxNoLogin->setChecked(D.FieldByName(QStringLiteral("nologin"))->AsInteger() == 1);
    dbchkbxActive->setChecked(D.FieldByName(QStringLiteral("active"))->AsInteger() == 1);
    // A record that arrives already in edit or insert state, such as a new one, is left in it.
    if (!Editing())
        D.Edit();
    noevents = false;
    TimerStartup->start();
}

void TfrmAdminUpdate::TimerStartupTimer()
{
    TimerStartup->stop();
    btnCheckVersionClick();
}

// Runs a whole check: Initialize, then CheckUpdate, then the display, which reads what the two
// left in klupd. repaint draws the disabled button at once instead of waiting for the event loop.
// The timer and the two path fields come through here as well as the button.
void TfrmAdminUpdate::btnCheckVersionClick()
{
    btnCheckVersion->setEnabled(false);
    btnDownloadKLUpdater->hide();
    repaint();
    klupd->Initialize();
    klupd->CheckUpdate();
    ShowUpdateState();
    btnCheckVersion->setEnabled(true);
}

// Can be called without a new check, since it reads only the last result in klupd and the present
// ticks. With oldpl 12 and newpl 14 it shows "PL 12" and "PL 14", the latter in red, and the
// database hint appears; a level of 0 shows as "-".
void TfrmAdminUpdate::ShowUpdateState()
{
    const TKLUpdateInfo& I = klupd->updateinfo;
    auto Or = [](const QString& S) { return S.isEmpty() ? QStringLiteral("-") : S; };
    auto PL = [](int L) { return L > 0 ? QStringLiteral("PL %1").arg(L) : QStringLiteral("-"); };
    auto Dt = [](TDateTime D) { return D > 0 ? QStringLiteral("vom ") + DateToStr(D) : QStringLiteral("-"); };
    lboldVersion->setText(Or(I.oldversion));
    lbnewversion->setText(Or(I.newversion));
    lboldpl->setText(PL(I.oldpl));
    lbnewpl->setText(PL(I.newpl));
    if (I.newpl > I.oldpl)
        SetColour(lbnewpl, "red");
    else
        lbnewpl->setStyleSheet(QString());
    lbOldDate->setText(Dt(I.olddate));
    lbNewDate->setText(Dt(I.newdate));
    lbReleasenotes->setToolTip(I.releasenoteslink);

    // Before klupd is initialized the status line stays as it is. Afterwards one symbol of the
    // three is shown, and an error takes precedence over an available update.
    if (klupd->Initialized()) {
        lbReleasenotes->setVisible(I.UpdateAvailable);
        for (QLabel* Img : {imgOk, imgNok, imgError})
            Img->hide();
        if (klupd->LastError != ueNone) {
            lbUpdateStatus->setText(QStringLiteral("Es ist ein Fehler aufgetreten:\r") + TKLUpdater::GetErrorText(klupd->LastError));
            SetColour(lbUpdateStatus, "red");
            imgError->show();
        } else if (I.UpdateAvailable) {
            lbUpdateStatus->setText(QStringLiteral("Es ist ein Update vorhanden."));
            SetColour(lbUpdateStatus, "navy");
            imgNok->show();
        } else {
            lbUpdateStatus->setText(QStringLiteral("Sie sind auf dem aktuellen Stand."));
            SetColour(lbUpdateStatus, "green");
            imgOk->show();
        }
        lbUpdateStatus->show();
    }
    lbDBHinweis->setVisible(I.newpl > I.oldpl);
    lbWhatsNew->setVisible(I.UpdateAvailable && !I.infolink.isEmpty());
    lbWhatsNew->setToolTip(I.infolink);
    gbCommands->setVisible(I.UpdateAvailable);

    const QList<QPair<QCheckBox*, TKLUpdateAction>> Boxes{
        {chkbxCmdDBUpdate, uaDatabase}, {chkbxCmdClient, uaClient}, {chkbxCmdServer, uaServer}};
    for (const auto& [Box, Action] : Boxes) {
        // An action that is not available is unticked as well as disabled, so its bit cannot reach
        // the command through btnOkClick.
        Box->setEnabled(klupd->UpdateActionsAvailable & ActBit(Action));
        if (!Box->isEnabled())
            Box->setChecked(false);
    }
    // Must be read after the loop above. If only the client box was ticked and that action is not
    // available, the loop has cleared it, AnyTicked is false and btnOk goes off.
    const bool AnyTicked = chkbxCmdDBUpdate->isChecked() || chkbxCmdClient->isChecked() || chkbxCmdServer->isChecked();
    btnOk->setEnabled(klupd->UpdatePossible() && klupd->LastError == ueNone && AnyTicked && !edDestPath->text().trimmed().isEmpty());
    // A plan that cannot be saved may not be active either. noevents keeps the bound handler quiet
    // while the box is cleared, and the field is then set to 0 directly, which also covers a box
    // that was already clear and would emit nothing.
    dbchkbxActive->setEnabled(btnOk->isEnabled());
    if (!dbchkbxActive->isEnabled()) {
        noevents = true;
        dbchkbxActive->setChecked(false);
        noevents = false;
        if (Editing())
            FDataSet->FieldByName(QStringLiteral("active"))->SetAsInteger(0);
    }
}

// A changed tick needs no new check, just a fresh decision on btnOk and dbchkbxActive.
void TfrmAdminUpdate::chkbxCmdDBUpdateClick()
{
    if (!noevents && Editing())
        ShowUpdateState();
}

// editingFinished also comes when the field merely loses focus, so the compare with
// klupd->SourcePath decides whether a check is run.
void TfrmAdminUpdate::edSourcePathExit()
{
    if (edSourcePath->text() != klupd->SourcePath)
        btnCheckVersionClick();
}

void TfrmAdminUpdate::edDestPathExit()
{
    if (edDestPath->text() != klupd->DestPath)
        btnCheckVersionClick();
}

// Stores what the bound controls do not write themselves: both paths and the command. Database and
// server ticked give 1 + 4 = 5. The test on btnOk holds direct calls to the conditions of
// ShowUpdateState.
void TfrmAdminUpdate::btnOkClick()
{
    if (!btnOk->isEnabled())
        return;
    if (!Editing())
        FDataSet->Edit();
    FDataSet->FieldByName(QStringLiteral("sourcepath"))->SetAsString(edSourcePath->text());
    FDataSet->FieldByName(QStringLiteral("destpath"))->SetAsString(edDestPath->text());
    FDataSet->FieldByName(QStringLiteral("command"))
        ->SetAsInteger((chkbxCmdDBUpdate->isChecked() ? 1 : 0) + (chkbxCmdClient->isChecked() ? 2 : 0)
                       + (chkbxCmdServer->isChecked() ? 4 : 0));
    // Post has to come before accept: on a record still in edit state, a later closeEvent would
    // call Cancel and drop the input.
    FDataSet->Post();
    accept();
}

void TfrmAdminUpdate::btnCancelClick()
{
    reject();
}

// Qt calls this for Escape too, so the edit is cancelled here and not in btnCancelClick. The state
// test keeps Cancel from running on a record that is not being edited.
void TfrmAdminUpdate::reject()
{
    if (Editing())
        FDataSet->Cancel();
    QDialog::reject();
}

void TfrmAdminUpdate::closeEvent(QCloseEvent* Event)
{
    if (Editing())
        FDataSet->Cancel();
    QDialog::closeEvent(Event);
}

// Returns true only when the dialog was accepted; a null or inactive data set gives false without
// opening it. The result is taken before a form that is still visible gets closed, so that
// closing, which can cancel an open edit, does not alter it.
bool ShowPlannedUpdateDialog(QWidget* Owner, TDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active())
        return false;
    TfrmAdminUpdate Form(Owner, DataSet);
    const int Result = ShowModalForm(Form);
    if (Form.isVisible())
        Form.close();
    return Result == QDialog::Accepted;
}

} // namespace kl
