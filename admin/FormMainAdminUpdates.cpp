// The page "Softwareupdate" of KLAdmin's main window: the planned updates of
// table updatelog, created, edited, deleted, started and finished, and the
// banner while a planned update's window is open. "Starten" runs the update
// in this program once the updater's check allows it.

#include "admin/FormMainAdmin.h"

#include "admin/FormAdminUpdate.h"
#include "admin/KLFuncsAdmin.h"
#include "admin/KLUpdate.h"

#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

namespace {

// Active rows sort first and newer ones before older, so the first row, which RefreshUpdates
// selects when no key matches, is the running update or else the newest plan. All columns are read
// because the same dataset is handed to the edit dialog.
const char* const sUpdatesSQL = "select * from updatelog where storniert is null order by active desc, date_created desc";
// Counts what is running: started, not finished, not cancelled. ReadActiveUpdate selects its row
// by the same three conditions, so change both together.
const char* const sActiveCount =
    "select count(*) as anzahl from updatelog where active = 1 and date_finished is null and storniert is null";

// A missing field and a NULL both give an empty string. CurrentUpdateFinished depends on that, as
// it takes an empty cell in column 5 for "not finished".
QString Stamp(const TField* F)
{
    return F && !F->IsNull() ? FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), F->AsDateTime()) : QString();
}

QString Flag(const TField* F)
{
    return F && !F->IsNull() && F->AsInteger() != 0 ? QStringLiteral("J") : QStringLiteral(" ");
}

// TDateTime counts in days, so times 1440 gives minutes and floor drops the seconds: 12:00:30 is
// 720.5 minutes into the day, becomes 720 and comes back as 12:00. The 1e-7 absorbs rounding in
// the product; without it an exact minute could land just below its whole number and fall back to
// the minute before.
TDateTime MinuteOfNow()
{
    return std::floor(Now() * 1440.0 + 1e-7) / 1440.0;
}

} // namespace

// Needs the central widget with its layout and gbUpdate to exist already. The grid stays empty
// until RefreshUpdates fills it.
void TfrmMainAdmin::BuildUpdatesPage()
{
    // The banner belongs to the central widget and not to gbUpdate, so hiding this page does not
    // hide it.
    lbUpdateBanner = new QLabel(centralWidget());
    lbUpdateBanner->setObjectName(QStringLiteral("lbUpdateBanner"));
    lbUpdateBanner->setStyleSheet(QStringLiteral("background: #800000; color: white; padding: 4px; font-weight: bold;"));
    lbUpdateBanner->setVisible(false);
    if (auto* Outer = qobject_cast<QVBoxLayout*>(centralWidget()->layout()))
        Outer->insertWidget(1, lbUpdateBanner);
    auto* L = new QVBoxLayout(gbUpdate);
    auto* Info = new QLabel(QStringLiteral("Dieser Assistent unterstützt Sie beim Einspielen von Softwareupdates über das "
                                           "Netzwerk. Sie können damit einen Zeitraum festlegen, in dem ein automatisiertes "
                                           "Update eingespielt werden soll. Laufende Clients werden über dieses Update "
                                           "informiert und ggf. beendet."),
                            gbUpdate);
    Info->setObjectName(QStringLiteral("lbUpdateInfo"));
    Info->setWordWrap(true);
    L->addWidget(Info);
    auto* Bar = new QHBoxLayout;
    tbUpdateNew = NewButton(gbUpdate, QStringLiteral("tbUpdateNew"), QStringLiteral("Neu"), QStringLiteral("Neues Update planen"));
    tbUpdateDelete = NewButton(gbUpdate, QStringLiteral("tbUpdateDelete"), QStringLiteral("Löschen"), QStringLiteral("Update löschen"));
    tbUpdateEdit = NewButton(gbUpdate, QStringLiteral("tbUpdateEdit"), QStringLiteral("Bearbeiten"), QStringLiteral("Update bearbeiten"));
    tbUpdateStart = NewButton(gbUpdate, QStringLiteral("tbUpdateStart"), QStringLiteral("Starten"),
                              QStringLiteral("Geplantes Update aktivieren"));
    tbUpdateFinished = NewButton(gbUpdate, QStringLiteral("tbUpdateFinished"), QStringLiteral("Abgeschlossen"));
    for (QPushButton* B : {tbUpdateNew, tbUpdateDelete, tbUpdateEdit, tbUpdateStart, tbUpdateFinished})
        Bar->addWidget(B);
    Bar->addStretch(1);
    L->addLayout(Bar);
    grdUpdates = new QTreeWidget(gbUpdate);
    grdUpdates->setObjectName(QStringLiteral("grdUpdates"));
    grdUpdates->setRootIsDecorated(false);
    // The order is a contract: RefreshUpdates fills the cells by position, CurrentUpdateFinished
    // reads column 5, and the two hidden columns below are addressed as 11 and 12.
    grdUpdates->setHeaderLabels({QStringLiteral("Aktiv"), QStringLiteral("Loginsperre"), QStringLiteral("Erstellt am"),
                                 QStringLiteral("Beginnt um"), QStringLiteral("Endet um"), QStringLiteral("Abgeschlossen um"),
                                 QStringLiteral("Neue Version"), QStringLiteral("Alte Version"), QStringLiteral("Neuer PL"),
                                 QStringLiteral("Alter PL"), QStringLiteral("Benutzer"), QStringLiteral("Kommentar"),
                                 QStringLiteral("Ergebnis")});
    grdUpdates->setColumnHidden(11, true);
    grdUpdates->setColumnHidden(12, true);
    L->addWidget(grdUpdates, 1);

    connect(tbUpdateNew, &QPushButton::clicked, this, [this] { UpdateNewClick(); });
    connect(tbUpdateEdit, &QPushButton::clicked, this, [this] { UpdateEditClick(); });
    connect(tbUpdateDelete, &QPushButton::clicked, this, [this] { UpdateDeleteClick(); });
    connect(tbUpdateStart, &QPushButton::clicked, this, [this] { UpdateStartClick(); });
    connect(tbUpdateFinished, &QPushButton::clicked, this, [this] { UpdateFinishedClick(); });
    // A double click does not pass through the button, so UpdateEditClick itself checks whether
    // tbUpdateEdit is enabled.
    connect(grdUpdates, &QTreeWidget::itemDoubleClicked, this, [this] { UpdateEditClick(); });
    connect(grdUpdates, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(false); });
    auto* F5 = new QShortcut(QKeySequence(Qt::Key_F5), grdUpdates);
    // With the widget context F5 reloads only while the grid itself has the focus. The empty key
    // then puts the selection on the first row.
    F5->setContext(Qt::WidgetShortcut);
    connect(F5, &QShortcut::activated, this, [this] { RefreshUpdates(QString()); });
}

// Rebuilds dataset and grid from the table. Every item pointer and every reference to the old
// dataset is dead afterwards, so callers keep a copy of the key and pass it in to get their row
// selected again.
void TfrmMainAdmin::RefreshUpdates(const QString& KeyToSelect)
{
    BeginWait();
    grdUpdates->clear();
    // Dropped before the query, so a failed open leaves a null pointer and not the old rows.
    adsUpdates.reset();
    // The exception is swallowed so that EndWait is still reached; the test of Open below then
    // reports a throwing query and an inactive dataset in the same way.
    try {
        adsUpdates = OpenSQL(QLatin1String(sUpdatesSQL), false);
    } catch (const std::exception&) {
    }
    const bool Open = adsUpdates && adsUpdates->Active();
    grdUpdates->setEnabled(Open);
    EndWait();
    if (!Open) {
        ShowError(QStringLiteral("Die geplanten Updates können nicht gelesen werden."));
        return;
    }
    QTreeWidgetItem* Select = nullptr;
    for (adsUpdates->First(); !adsUpdates->Eof(); adsUpdates->Next()) {
        auto F = [this](const char* Name) { return adsUpdates->FindField(QLatin1String(Name)); };
        auto* Item = new QTreeWidgetItem(
            grdUpdates, {Flag(F("active")), Flag(F("nologin")), Stamp(F("date_created")), Stamp(F("date_start")),
                         Stamp(F("date_end")), Stamp(F("date_finished")), F("newappversion")->AsString(),
                         F("oldappversion")->AsString(), F("newpatchlevel")->AsString(), F("oldpatchlevel")->AsString(),
                         F("username")->AsString(), F("comment")->AsString(), F("result")->AsString()});
        const QString Key = F("updatelog_nr")->AsString();
        // The key is kept as item data and not shown. CurrentUpdateKey reads it back from column
        // 0.
        Item->setData(0, Qt::UserRole, Key);
        const bool Finished = !F("date_finished")->IsNull();
        const bool Active = F("active")->AsInteger() == 1;
        // Three looks: a running update is bold, one planned but not started is dark red, a
        // finished one keeps the default style whatever its active flag says.
        for (int C = 0; C < Item->columnCount(); ++C) {
            if (!Finished && Active) {
                QFont Bold = Item->font(C);
                Bold.setBold(true);
                Item->setFont(C, Bold);
            } else if (!Finished) {
                Item->setForeground(C, QColor(0x80, 0, 0));
            }
        }
        // Case is ignored, so a GUID matches whether its hex digits come back in upper or lower
        // case.
        if (!KeyToSelect.isEmpty() && Key.compare(KeyToSelect, Qt::CaseInsensitive) == 0)
            Select = Item;
    }
    // In an empty list topLevelItem(0) is null, which leaves no current item, and CurrentUpdateKey
    // then returns an empty string.
    grdUpdates->setCurrentItem(Select ? Select : grdUpdates->topLevelItem(0));
    // Called directly as well, because an empty list need not bring a change of the current item
    // and so no signal.
    UpdateControls(false);
}

QString TfrmMainAdmin::CurrentUpdateKey() const
{
    const QTreeWidgetItem* Item = grdUpdates->currentItem();
    return Item ? Item->data(0, Qt::UserRole).toString() : QString();
}

// Judges by the text in the grid, hence by the state at the last RefreshUpdates. It is also false
// when no row is selected, so callers test the key too.
bool TfrmMainAdmin::CurrentUpdateFinished() const
{
    const QTreeWidgetItem* Item = grdUpdates->currentItem();
    return Item && !Item->text(5).isEmpty();
}

// Selecting a row in the grid does not move the dataset, and the fill loop leaves it at the end.
// This has to succeed before the dataset is given to the dialog, or the wrong record would be
// edited.
bool TfrmMainAdmin::LocateCurrentUpdate()
{
    const QString Key = CurrentUpdateKey();
    return adsUpdates && !Key.isEmpty() && adsUpdates->Locate(QStringLiteral("updatelog_nr"), {Key});
}

void TfrmMainAdmin::ReadActiveUpdate()
{
    // Reset first, so that with no running update the members do not keep the window of an earlier
    // one.
    UpdateActive = false;
    UpdateStart = 0;
    UpdateEnd = 0;
    if (OpenSqlCheckCount(QLatin1String(sActiveCount), false)) {
        const std::unique_ptr<TADODataSet> DS = OpenSQL(
            QStringLiteral("select * from updatelog where active = 1 and storniert is null and date_finished is null"), false);
        if (DS && DS->Active() && !DS->IsEmpty()) {
            UpdateActive = DS->FieldByName(QStringLiteral("active"))->AsInteger() == 1;
            UpdateStart = DS->FieldByName(QStringLiteral("date_start"))->AsDateTime();
            UpdateEnd = DS->FieldByName(QStringLiteral("date_end"))->AsDateTime();
        }
    }
    UpdateControls(false);
}

// Visibility is decided at the moment of the call, from the members ReadActiveUpdate set. Both
// bounds are exclusive: with a window from 14:00 to 15:00 the banner shows at 14:30 and is gone at
// exactly 15:00.
void TfrmMainAdmin::ShowUpdateBanner()
{
    const TDateTime T = Now();
    const bool Inside = UpdateActive && T > UpdateStart && T < UpdateEnd;
    lbUpdateBanner->setVisible(Inside);
    if (Inside)
        lbUpdateBanner->setText(QStringLiteral("Updatevorgang eingeplant (%1 - %2)")
                                    .arg(FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), UpdateStart),
                                         FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), UpdateEnd)));
}

void TfrmMainAdmin::UpdateUpdatesPageControls()
{
    // isHidden asks whether the page itself was hidden, so the result does not depend on the main
    // window being on screen yet.
    const bool Listed = !gbUpdate->isHidden() && adsUpdates && adsUpdates->Active();
    const bool Row = Listed && !CurrentUpdateKey().isEmpty();
    tbUpdateDelete->setEnabled(Row);
    tbUpdateEdit->setEnabled(Row);
    // A finished update can still be edited or deleted, but not started or finished a second time.
    tbUpdateStart->setEnabled(Row && !CurrentUpdateFinished());
    tbUpdateFinished->setEnabled(Row && !CurrentUpdateFinished());
}

void TfrmMainAdmin::UpdateNewClick()
{
    if (!RequireAdminLogin(this) || !adsUpdates)
        return;
    // Asks the database and not UpdateActive, so an update started elsewhere since the last read
    // also blocks a new one.
    if (OpenSqlCheckCount(QLatin1String(sActiveCount), false)) {
        ShowInfoMessage(QStringLiteral("Bitte schließen Sie den aktuell aktivierten Updatevorgang erst ab, bevor Sie einen "
                                       "Neuen anlegen."),
                        QStringLiteral("Ein Updatevorgang is bereits aktiv"));
        return;
    }
    // Made here and not by the database, so the new row can be logged and selected again after the
    // reload. If the row was not stored, the key matches nothing and the first row is selected.
    const QString Key = NewGUIDString();
    const TDateTime Created = MinuteOfNow();
    // Valid only until RefreshUpdates at the end replaces adsUpdates; do not use D after that.
    TADODataSet& D = *adsUpdates;
    D.Append();
    auto Set = [&D](const char* Name, const QVariant& V) { D.FieldByName(QLatin1String(Name))->SetValue(V); };
    Set("updatelog_nr", Key);
    Set("username", GetWindowsUserName());
    D.FieldByName(QStringLiteral("date_created"))->SetAsDateTime(Created);
    Set("internetupdate", 1);
    Set("nologin", 1);
    // The row starts as a mere plan; UpdateStartClick sets the flag to 1.
    Set("active", 0);
    Set("updatemode", 0);
    Set("command", 7);
    D.FieldByName(QStringLiteral("date_start"))->SetAsDateTime(Created);
    // One hour is 1/24 of a day: created at 09:15, the proposed window runs from 09:15 to 10:15.
    D.FieldByName(QStringLiteral("date_end"))->SetAsDateTime(Created + 1.0 / 24.0);
    Set("sourcepath", QCoreApplication::applicationDirPath() + QStringLiteral("/Updates"));
    Set("destpath", IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath()));
    if (ShowPlannedUpdateDialog(this, &D))
        LogAdminAction(QStringLiteral("Update geplant (%1)").arg(Key));
    // Done whatever the dialog returned, so the grid shows what the table holds and not the row
    // appended above.
    ReadActiveUpdate();
    RefreshUpdates(Key);
}

void TfrmMainAdmin::UpdateEditClick()
{
    // The order matters: the login is asked for only if editing is possible, and the dataset is
    // positioned last, directly before the dialog uses it.
    if (!tbUpdateEdit->isEnabled() || !RequireAdminLogin(this) || !LocateCurrentUpdate())
        return;
    const QString Key = CurrentUpdateKey();
    if (ShowPlannedUpdateDialog(this, adsUpdates.get()))
        LogAdminAction(QStringLiteral("Update bearbeitet (%1)").arg(Key));
    ReadActiveUpdate();
    RefreshUpdates(Key);
}

void TfrmMainAdmin::UpdateDeleteClick()
{
    const QString Key = CurrentUpdateKey();
    if (Key.isEmpty() || !RequireAdminLogin(this))
        return;
    if (!AskYesNo(QStringLiteral("Wollen Sie den ausgewählten Updateeintrag wirklich löschen?"),
                  QStringLiteral("Updateeintrag löschen")))
        return;
    // Removes the row for good, unlike a set storniert, which merely keeps it out of the list. The
    // log entry depends on success, the reload below does not.
    if (ExecSQL(QStringLiteral("delete from updatelog where updatelog_nr = ?"), true, nullptr, nullptr, {Key}))
        LogAdminAction(QStringLiteral("Update gelöscht (%1)").arg(Key));
    ReadActiveUpdate();
    RefreshUpdates(QString());
}

// Marks the row active in the table first, then checks and runs the update here. Nothing in this
// method takes the flag back when the check refuses or the run fails; UpdateFinishedClick is the
// handler that clears it.
void TfrmMainAdmin::UpdateStartClick()
{
    const QString Key = CurrentUpdateKey();
    if (Key.isEmpty() || CurrentUpdateFinished() || !RequireAdminLogin(this))
        return;
    if (!ExecSQL(QStringLiteral("update updatelog set active = 1 where updatelog_nr = ?"), true, nullptr, nullptr, {Key}))
        return;
    LogAdminAction(QStringLiteral("Update gestartet (%1)").arg(Key));
    // Reloaded before the updater works, so the page already shows the update as running behind
    // the messages and the progress window.
    ReadActiveUpdate();
    RefreshUpdates(Key);

    TKLUpdater Updater;
    // The hook gets the updater before the key is set and before Initialize, so a key it sets
    // would be overwritten.
    if (UpdaterHook)
        UpdaterHook(Updater);
    Updater.updatelog_nr = Key;
    Updater.Initialize();
    Updater.CheckUpdate();
    if (!Updater.UpdatePossible()) {
        // A recorded error takes precedence; the target folder is tested only when there is none.
        if (Updater.LastError != ueNone)
            ShowError(TKLUpdater::GetErrorText(Updater.LastError), QStringLiteral("Update-Assistent wird gestartet"));
        else if (IsDirWriteProtected(Updater.DestPath))
            ShowInfoMessage(QStringLiteral("Der Update-Assistent wird nun im Hintergrund gestartet.\r\rBitte verwenden Sie "
                                           "hierfür eine Benutzeranmeldung die ausreichende Rechte besitzt um die Dateien "
                                           "im Zielordner ersetzen zu können."),
                            QStringLiteral("Update-Assistent wird gestartet"));
        else
            ShowInfoMessage(QStringLiteral("Es ist kein Update möglich."), QStringLiteral("Update-Assistent wird gestartet"));
        return;
    }
    // The run under a progress window whose "Abbrechen" stops it.
    std::unique_ptr<IDZProgress> Progress =
        StartProgressExBase(QStringLiteral("Softwareupdate"), piGears, QString(), QString(), 0, 400, false, this);
    // DoUpdate holds up the event loop, so events are processed here to let the window repaint and
    // a click on "Abbrechen" arrive. The request travels back through upi, which is passed by
    // reference. Progress is captured by reference too and must outlive the run.
    Updater.OnProgress = [&Progress](TKLUpdater*, TKLUpdateProgressInfo& upi) {
        // The maximum goes first, so that the new position is set against the range it belongs to.
        Progress->SetMax(upi.taskstepmax);
        Progress->SetPosition(upi.taskstep);
        Progress->SetText(upi.sTask);
        Progress->SetText2(upi.sTaskSub);
        QCoreApplication::processEvents();
        if (Progress->Cancel())
            upi.aborted = true;
    };
    const bool Done = Updater.DoUpdate();
    // Closed before a possible error box, so the progress window does not stay open beside it.
    Progress->Close(0);
    LogAdminAction(QStringLiteral("Update %1 (%2)").arg(Done ? QStringLiteral("eingespielt") : QStringLiteral("nicht eingespielt"), Key));
    if (!Done && Updater.LastError != ueNone)
        ShowError(TKLUpdater::GetErrorText(Updater.LastError), QStringLiteral("Softwareupdate"));
    // Read again because the run may have changed the row.
    ReadActiveUpdate();
    RefreshUpdates(Key);
}

void TfrmMainAdmin::UpdateFinishedClick()
{
    const QString Key = CurrentUpdateKey();
    if (Key.isEmpty() || CurrentUpdateFinished() || !RequireAdminLogin(this))
        return;
    // Date and flag change in one statement, so the row leaves the count of running updates at
    // once and UpdateNewClick allows a new plan. A plan that was never started can be closed this
    // way too.
    if (ExecSQL(QStringLiteral("update updatelog set date_finished = %1, active = 0 where updatelog_nr = ?").arg(SQLDateTime(Now())),
                true, nullptr, nullptr, {Key}))
        LogAdminAction(QStringLiteral("Update abgeschlossen (%1)").arg(Key));
    ReadActiveUpdate();
    RefreshUpdates(Key);
}

} // namespace kl
