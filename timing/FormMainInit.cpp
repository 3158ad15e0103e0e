// The start-up of the hidden main window: connection, schema, system row,
// activation files, planned update, login, recovery of an open stamp.
#include "timing/FormMain.h"

#include "timing/KLClasses.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/KLEngineHooks.h"

#include "base/FormSplash.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDbErrors.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLLogbook.h"
#include "core/KLSysConfiguration.h"

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kl {

namespace {

// SystemRowsStage replaces this number with a new GUID, so that databases carrying it do not go on
// sharing one identity.
const char* const TemplateDatabaseNr = "{FA3DC768-554A-41DD-980D-F60BC5A1806A}";
// How long the start waits for another program's lock before it asks.
constexpr int StartLockWaitMs = 3000;

// Reads one column of the system row as a number, with 0 as the default. Column is pasted into the
// SQL text, so pass only fixed column names.
int SystemValue(const QString& Column)
{
    return OpenSQLFieldValue(QStringLiteral("select ") + Column + QStringLiteral(" from system"), Column, 0).toInt();
}

} // namespace

// Runs the stages in a fixed order, since each relies on the one before: the schema needs the
// connection, the activation may rewrite the system row, the configuration is read from the
// result, and the login needs the configuration. ConnectStage and SyncActivationStage call
// EndProgram themselves, so their false is only passed on; for PlannedUpdateStage and LoginStage
// it is called here. StartupCancelled is tested between stages because the session can end while
// one of them is at work or shows a dialog.
bool TfrmMainKL::Initialisieren()
{
    // Cleared only at the end of AfterLoginStage, so it stays set when the start is broken off.
    StartupInProgress = true;
    TProjectList* PL = GlobalProjectList;
    if (!PL || !FDm)
        return EndProgram();

    // Stage 1: the demo database chosen in the welcome window (the project
    // manager's menu item keeps the choice).
    if (DemoDatabaseRequested && Projectmanager() && !FProjectmanager->DemoDatabaseChecked()
        && QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Database/kl_demo.db")))
        FProjectmanager->SetDemoDatabaseChecked(true);

    // Stage 2: connection and schema.
    if (!ConnectStage())
        return false;
    // Another program's write lock (on a server: on the system row, the
    // start's first write) is told after a short wait, rather than waited
    // out in silence at every write of the start.
    if (!WaitWhileDatabaseLocked(MainConnection, StartLockWaitMs, QStringLiteral("system")))
        return EndProgram();
    if (!UpdateDatabaseStructure(nullptr, false) || StartupCancelled)
        return EndProgram();
    ShowDatabaseNewerThanProgram();

    // Stage 3: logbook and system rows.
    SystemRowsStage();
    // SystemRowsStage returns nothing; a refusal in its dialog shows up here as Closed.
    if (Closed || StartupCancelled)
        return false;

    // Stage 4: a synchronisation activation file.
    if (!SyncActivationStage())
        return false;

    // Stage 5: configuration and planned update.
    try {
        // The name is only a proposal for the login. If Windows cannot supply it, the start goes
        // on with an empty name.
        LoginName = GetWindowsUserName().left(255);
    } catch (const Exception&) {
        LoginName.clear();
    }
    if (IsU3Mode)
        LoginName = U3DeviceSerial;
    // Done last so that it covers the device serial as well as the Windows name.
    LoginName = LoginName.toUpper();
    SplashMessage(QStringLiteral("Lade Systemkonfiguration ..."));
    // Read after the activation stage, which may have emptied and refilled the tables.
    // AfterLoginStage later takes the server address from here.
    SysConfiguration.ReadConfig();
    SplashMessage(QStringLiteral("Lädt ..."));
    if (!PlannedUpdateStage())
        return EndProgram();

    // Stage 6: login.
    if (StartupCancelled || !LoginStage() || StartupCancelled)
        return EndProgram();

    // Stage 7.
    return AfterLoginStage();
}

// First tries the configured connection, then lets the user choose one, and gives up if neither
// opens. Each failure, exceptions included, leaves through EndProgram, so the caller only has to
// pass false on. On success MainConnection, CurrentDatabaseType and DBTypeAtStart are ready for
// the stages after it.
bool TfrmMainKL::ConnectStage()
{
    TProjectList* PL = GlobalProjectList;
    QString ConnectionString;
    try {
        const QString Ini = GetConfigFileName(QString());
        // The engine and MainConnection share the data module's one connection object. FDm owns
        // it, so both pointers are good only as long as FDm lives.
        PL->SetADOConnection(&FDm->ADOConnection);
        MainConnection = &FDm->ADOConnection;
        // Drops a connection that may still be open, so that Connected() below speaks for this
        // attempt alone.
        FDm->ADOConnection.Close();
        ConnectDatabase(Ini, FProjectmanager && FProjectmanager->DemoDatabaseChecked(), true, false, false, false, true,
                        ConnectionString);
        if (!FDm->ADOConnection.Connected()) {
            // A start from a stick offers no choice of another database; it ends when its own
            // cannot be opened.
            if (IsU3Mode || IsPortableMode)
                return EndProgram();
            QString Chosen;
            if (!SelectDatabaseConnectionHook || !SelectDatabaseConnectionHook(nullptr, Chosen, true, false, QString()))
                return EndProgram();
            // Kept so that the error message below shows the connection that was really tried.
            ConnectionString = Chosen;
            FDm->ADOConnection.SetConnectionString(Chosen);
            FDm->ADOConnection.Open();
            if (FDm->ADOConnection.Connected()) {
                // The chosen connection may be of another type than the configured one, so the
                // type is determined anew before DBTypeAtStart copies it.
                CurrentDatabaseType = DatabaseTypeOfConnection(&FDm->ADOConnection);
                if (AskYesNoIcon(QStringLiteral("Wollen Sie die Verbindungsdaten speichern?"),
                                 QStringLiteral("Datenbankverbindung speichern"), QString(), 0, QStringLiteral("icoDBConnect"))) {
                    // The flag and the scrambled text are written as a pair; a change to one has
                    // to suit the other.
                    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("ConnectionStringEncrypt"), true);
                    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("ConnectionString"), ScrambleConfigValue(Chosen));
                }
            }
        }
        // Covers both ways, the configured connection and the chosen one, when opening failed
        // without an exception.
        if (!FDm->ADOConnection.Connected())
            return EndProgram();
        DBTypeAtStart = int(CurrentDatabaseType);
    } catch (const Exception& E) {
        // The password is masked before the text reaches the screen. If the exception came before
        // ConnectionString was filled, the connection's own string is shown instead.
        ShowError(Format(QStringLiteral("Kelvo\r\n\r\nFehler beim Laden der Datenbank: Meldung \"%s\"\r\n\r\nVerbindungsdaten:\r\n\"%s\""),
                         E.Message(), MaskConnectionPassword(ConnectionString.isEmpty() ? FDm->ADOConnection.ConnectionString() : ConnectionString)),
                  QStringLiteral("Datenbankverbindung speichern"));
        return EndProgram();
    }
    return true;
}

// Brings the system table and two fixed rows into the state the later stages expect. Each
// statement changes only what is missing or still carries the template's number, so a repeated
// start alters nothing more.
void TfrmMainKL::SystemRowsStage()
{
    if (Logbook)
        Logbook->Initialize();
    // Later queries read the system table without a condition and expect one row. Choice 0 goes on
    // with the duplicates, 1 deletes the surplus rows, and everything else ends the program.
    const int Rows = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from system"), QStringLiteral("anzahl"), 0).toInt();
    if (Rows > 1) {
        const int Choice = ShowTaskChoice(
            QStringLiteral("Die Tabelle \"SYSTEM\" enthält mehr als einen Datensatz.\r\rUm eine einwandfreie Funktion des Programmes zu gewährleisten zu können sollte nur ein Datensatz in der Tabelle vorhanden sein.\r\rWas wollen Sie tun?"),
            QStringLiteral("Doppelter Systemdatensatz"), tiWarning,
            {QStringLiteral("Fortfahren"), QStringLiteral("Systemtabelle korrigieren"), QStringLiteral("Abbrechen")}, 0, QString(), 0,
            true, QStringLiteral("Eine Korrektur der Systemtabelle sollte nur von einem Administrator durchgeführt werden."),
            nullptr, nullptr, tfiWarning);
        if (Choice == 1)
            DeleteSurplusSystemRows();
        else if (Choice != 0) {
            // "Abbrechen", or the dialog closed without a choice.
            EndProgram();
            // Tells Initialisieren to stop, as this method has no return value.
            Closed = true;
            return;
        }
    }
    // Gives the database its own number if it has none or still has the template's.
    // SyncActivationStage compares this number with the server's, so it has to be settled before
    // that stage. Rows with patchlevel 0 or null are left alone.
    ExecSQL(QStringLiteral("update system set database_nr = ? where (database_nr is null or database_nr = ?) and (patchlevel > 0) "),
            false, nullptr, nullptr, {NewGUIDString(), QString::fromLatin1(TemplateDatabaseNr)});
    ExecSQL(QStringLiteral("update system set system_nr = ? where system_nr is null "), false, nullptr, nullptr, {NewGUIDString()});
    // One fixed number serves as the key of a placeholder row in clients and in users. Because it
    // is the same at every start, the counts below find an existing row and no second one is
    // added.
    const QString Pseudo = NumberedGUID(1);
    // The row is created inactive and with storniert set, so queries for active entries or for
    // storniert null pass it over. Note the two clocks: storniert gets local time, lastchange UTC.
    if (!OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from clients where client_nr = ? "), false, nullptr, {Pseudo}))
        ExecSQL(QStringLiteral("INSERT INTO clients (client_nr,active,storniert,lastchange) VALUES(?,0,") + SQLDateTime(Now())
                    + QStringLiteral(",") + SQLDateTime(NowUTC()) + QStringLiteral(") "),
                false, nullptr, nullptr, {Pseudo});
    // Same pattern for users. LoginStage looks for blocked users with storniert null, so this row
    // never matches there.
    if (!OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where user_nr = ? "), false, nullptr, {Pseudo}))
        ExecSQL(QStringLiteral("INSERT INTO users (user_nr,active,storniert,lastchange) VALUES(?,0,") + SQLDateTime(Now())
                    + QStringLiteral(",") + SQLDateTime(NowUTC()) + QStringLiteral(") "),
                false, nullptr, nullptr, {Pseudo});
}

// False means that an update with a login ban is under way. The method only tells the user; ending
// the program is left to the caller.
bool TfrmMainKL::PlannedUpdateStage()
{
    // Taken once so that both limits are tested against the same moment. Both are inclusive: with
    // 20:00 to 22:00 planned, a start at 21:15 or at exactly 22:00 is refused, one at 22:01 is
    // not.
    const TDateTime N = Now();
    auto D = OpenSQL(QStringLiteral("select username,date_start,date_end from updatelog where active = 1 and nologin = 1 and date_start <= ")
                         + SQLDateTime(N) + QStringLiteral(" and date_end >= ") + SQLDateTime(N)
                         + QStringLiteral(" and storniert is null and date_finished is null"),
                     true);
    // No dataset counts like no row: the start goes on.
    if (!D || D->Eof())
        return true;
    ShowTaskMessageIcon(Format(QStringLiteral("Der Benutzer \"%s\" hat ein Kelvo Softwareupdate eingeplant.\r\r  Anfang:   \t%s\r\r  Ende:     \t%s\r\rWährend dieser Zeit kann das Programm nicht verwendet werden."),
                               D->FieldByName(QStringLiteral("username"))->AsString(),
                               DateTimeToStr(D->FieldByName(QStringLiteral("date_start"))->AsDateTime()),
                               DateTimeToStr(D->FieldByName(QStringLiteral("date_end"))->AsDateTime())),
                        QStringLiteral("Programmupdate läuft"), QStringLiteral("icoStop"), cbOK, QString(), 0, nullptr, 30, 1);
    return false;
}

// Logs in through the dialog or silently by LoginName, and offers to create an unknown user. False
// means that the user gave up. True does not promise a login: AfterLoginStage checks User_Nr and
// ends the program when it is empty.
bool TfrmMainKL::LoginStage()
{
    TProjectList* PL = GlobalProjectList;
    const int ActiveUsers = CountActiveUsers();
    // The device serial stands for the stick, not for a person, so with several active users it
    // cannot say who is starting.
    if (IsU3Mode && ActiveUsers > 1)
        LoginName.clear();
    const bool Demo = FProjectmanager && FProjectmanager->DemoDatabaseChecked();
    // One reason is enough for the dialog: passwords in use, Shift held down, a demo database, the
    // switch, or a portable start where the user is not certain. With passwords off and one active
    // user, a portable start goes on silently unless a synchronisation was just activated.
    const bool UseDialog = SystemValue(QStringLiteral("UsePassword")) == 1 || (ShiftKeyDown && ShiftKeyDown())
        || SystemValue(QStringLiteral("IsDemoDB")) == 1 || HasSwitch(QStringLiteral("logindialog"))
        || ((IsU3Mode || IsPortableMode) && (ActiveUsers > 1 || SyncJustActivated));
    if (UseDialog) {
        QString Name = LoginName;
        QString UserNr;
        bool Cancelled = false;
        // Name goes in as the proposal and comes back as the name to log in with.
        if (!ShowLogin(Name, UserNr, Cancelled, Demo))
            return false;
        PL->SetUsername(Name);
        return true;
    }
    PL->SetUsername(LoginName);
    // A filled user number means that the name was found. After a double login error the start
    // must not go on to offer a new user, so that case leaves here as well.
    if (!PL->User_Nr().isEmpty() || PL->UserDoubleLoginError)
        return true;
    // Without this check a user who exists but is inactive would be offered for creation below as
    // if unknown.
    if (OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where storniert is null and active = 0 and ") + SQLLoginNameIs(),
                          true, nullptr, {LoginName})) {
        ShowInfoIcon(Format(QStringLiteral("Benutzeranmeldung für Benutzer \"%s\" fehlgeschlagen"), LoginName),
                     QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return true;  // nobody logged in: stage 7 ends the program
    }
    // A portable start skips the question and goes straight to the user form.
    if (!IsU3Mode && !IsPortableMode) {
        const int Answer = ShowTaskMessageIcon(
            Format(QStringLiteral("Der Mitarbeiter\r\r\"%s\"\r\rwurde noch nicht in der Kelvo-Datenbank gefunden.\r\rWollen Sie ihn jetzt hinzufügen?"), LoginName),
            QStringLiteral("Benutzer anlegen"), QStringLiteral("icoUserAdd"), TCommonButtons(cbYes | cbNo | cbCancel));
        if (Answer != 6)
            return false;
    }
    if (!ShowUserEdit(nullptr, QString(), LoginName))
        return false;
    // The first attempt found nobody; now that the row exists, the same name is looked up again.
    PL->SetUsername(LoginName);
    // Asked only right after a user was created, and only if the link can be made and is not there
    // yet. Without AutostartLinkExists the link counts as missing.
    if (!IsU3Mode && !IsPortableMode && MainWindowHooks.CreateAutostartLink
        && !(MainWindowHooks.AutostartLinkExists && MainWindowHooks.AutostartLinkExists(QStringLiteral("Kelvo")))) {
        if (ShowTaskMessageIcon(QStringLiteral("Kelvo in Zukunft automatisch mit der Desktop-Sitzung starten?"), QStringLiteral("Automatischer Start"),
                                QStringLiteral("icoKeys"), TCommonButtons(cbYes | cbNo | cbCancel)) == 6)
            MainWindowHooks.CreateAutostartLink(QStringLiteral("Kelvo"));
    }
    return true;
}

// Deals with a project whose stamp was still open when the program last ended. It first offers to
// enter the end by hand if the stamp is from an earlier day, then resumes or asks according to
// UseLastProject. With UseLastProject on and no end entered, the stamp simply stays open and runs
// on.
void TfrmMainKL::RecoverOpenStamp()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL->ActiveProject();
    if (!P)
        return;
    // A start time of 0 means that none is set, and must not pass for a very early day.
    const bool EarlierDay = P->TimeActivated > 0 && DateOf(P->TimeActivated) < Date();
    bool Finished = false;
    if (EarlierDay
        && ShowTaskMessage(Format(QStringLiteral("Sie haben höchstwahrscheinlich vergessen das Projekt\r\r\"%s\"\r\ram %s richtig abzuschließen.\r\rWollen Sie die Endzeit von Hand nachtragen?"),
                                  P->FullProjectname(), DateToStr(P->TimeActivated)),
                           QStringLiteral("Zeitstempel nicht beendet"), tiQuestion, TCommonButtons(cbYes | cbNo)) == 6) {
        // Proposes the time kept under LastClosed, or 18:00 when there is none. AfterLoginStage
        // clears this value only after this method has run.
        QString Value = ReadUserParam(QStringLiteral("General"), QStringLiteral("LastClosed"), QString()).toString();
        if (Value.isEmpty())
            Value = QStringLiteral("18:00");
        for (;;) {
            // Cancelling or an empty entry leaves the stamp open, and Finished stays false.
            if (!InputQueryEdit(nullptr, QStringLiteral("Endzeit ändern"), QStringLiteral("Zeit:"), Value, 150) || Value.trimmed().isEmpty())
                break;
            TDateTime T = 0;
            // The end falls on the day the stamp began. For a start on Monday at 09:00, "17:30"
            // gives Monday 17:30 and is accepted, while "08:00" lies before the start and is
            // refused. Text that is no time gives the day before, and the check below turns it
            // down as well.
            const TDateTime End = DateOf(P->TimeActivated) + (TryStrToTime(Value.trimmed(), T) ? T : -1);
            if (!TryStrToTime(Value.trimmed(), T) || End < P->TimeActivated || End > Now()) {
                ShowError(QStringLiteral("Sie haben keine gültige Zeit eingegeben!"), QStringLiteral("Programmhinweis"));
                continue;
            }
            PL->FinishActiveProject(End);
            Finished = true;
            break;
        }
    }
    // The stamp was closed at the entered time, so going on with the last project needs a new one.
    // The time in between stays unbooked.
    if (Finished && Configuration->UseLastProject) {
        PL->SetActiveProject(P);
    } else if (!Configuration->UseLastProject) {
        // The pause closes the open stamp now (a stamp of an earlier day was
        // closed above, or stays booked up to now when no end was given).
        if (!Finished)
            PL->Pause(false);
        if (AskYesNo(Format(QStringLiteral("Sie hatten zuletzt das Projekt\r\r\"%s\"\r\rbearbeitet.\r\rWollen Sie dort weiterarbeiten?"),
                            P->FullProjectname()),
                     QStringLiteral("Letztes Projekt starten"), QStringLiteral("{12641CCE-4BA6-4D75-B2AB-6B4736EB15D6}"), 2)) {
            // A finished project is no longer held and has to be activated anew; after the pause
            // the switch of mode is enough.
            if (Finished)
                PL->SetActiveProject(P);
            else
                PL->SetProjectMode(TProjectMode::pmProject);  // resumes the held project
        }
    }
    // Clear the held project before the mode is set: pmProject resumes a held project, which would
    // restart one the user has just declined.
    PL->SetActiveProjectOnHold(nullptr);
    PL->SetProjectMode(TProjectMode::pmProject);
}

// Takes the login over into the session values, loads rights and projects, and then settles which
// project runs: one started by configuration, or the one left open. Only then are the start-up
// flags cleared and the timers started, so that they find a complete session. An empty user number
// ends the program here, for all the cases in which LoginStage returned true without a login.
bool TfrmMainKL::AfterLoginStage()
{
    TProjectList* PL = GlobalProjectList;
    // Set before the rights and projects are loaded, so that whatever reads the session values
    // from here on sees the new user.
    CurrentUserNr = PL->User_Nr();
    CurrentUserName = PL->UsernameFull();
    CurrentUserIsAdmin = PL->UserIsAdmin();
    CurrentUserSecuritylevel = PL->UserSecuritylevel;
    // Projectmanager() makes the window if it is not there yet, which is why it is called in the
    // condition before the pointer is used.
    if (SyncJustActivated && Projectmanager())
        FProjectmanager->miDatenbanksynchronisierenClick();
    if (CurrentUserNr.isEmpty())
        return EndProgram();
    LoadUserRights();
    if ((IsU3Mode || IsPortableMode) && !IsSyncClientDatabase)
        ShowInfoMessage(QStringLiteral("Sie haben das Programm von einem USB-Memorystick gestartet. Bitte entfernen Sie diesen auf keinen Fall bevor das Programm beendet ist, da dies sonst zur Zerstörung der Datenbank führen könnte.\r\n"),
                        QStringLiteral("WICHTIGER HINWEIS"), QStringLiteral("{450EE680-B620-485D-8D8B-FC01AF911093}"));
    // Has to come before the lines below, which ask for the active project and look one up by its
    // number.
    PL->ReadProjects(false, QString(), false);
    bool Autostarted = false;
    // An open stamp takes precedence: nothing is started by configuration while a project is
    // already active.
    if (FirstStart && !Configuration->ActionStartProjectOnProgramStart.isEmpty() && !PL->ActiveProject()) {
        TProject* P = PL->FindByNr(Configuration->ActionStartProjectOnProgramStart);
        // A configured number that no longer belongs to a project gives no start and no question.
        bool Start = P != nullptr;
        if (P && Configuration->ActionStartProjectOnProgramStartAsk) {
            // The setting is in minutes, the dialog gets seconds: 5 becomes 300. A negative value
            // is raised to 0 first, since the unsigned product would otherwise be huge.
            const int Minutes = std::max(0, Configuration->ActionStartProjectOnProgramStartTimeout);
            Start = ShowTaskMessageIcon(Format(QStringLiteral("Wollen Sie das Projekt\r\r%s\r\rjetzt automatisiert starten?"),
                                               GetProjectCaption(P->Project_Nr, true, true)),
                                        QStringLiteral("Automatischer Projektstart"), QStringLiteral("icoQuestion"),
                                        TCommonButtons(cbYes | cbNo), QStringLiteral("{8FC98C1A-89D5-4B8C-A3D2-D8E3BAA011AB}"), 1,
                                        nullptr, unsigned(Minutes) * 60u, 6)
                == 6;
        }
        if (Start) {
            PL->SetActiveProject(P);
            Autostarted = true;
        }
    }
    // A project started just above is active too, but it is no leftover and must not lead to the
    // recovery questions.
    if (FirstStart && !Autostarted && PL->ActiveProject())
        RecoverOpenStamp();
    // Cleared only now because RecoverOpenStamp proposes it as the end time; an old value must not
    // turn up at a later start.
    WriteUserParam(QStringLiteral("General"), QStringLiteral("LastClosed"), QString());
    PL->LockWorkStationOnPause = Configuration->LockWorkstationOnPause;
    const bool Ping = !SysConfiguration.ServerIP.trimmed().isEmpty();
    // The hint is for administrators where passwords are in use. If there is no such account,
    // Stored is empty and nothing is shown.
    if (CurrentUserIsAdmin && !IsSyncClientDatabase && SystemValue(QStringLiteral("UsePassword")) != 0) {
        const QString Stored = OpenSQLFieldValue(QStringLiteral("select password from users where shortcut = 'KLADMIN' and storniert is null"),
                                                 QStringLiteral("password"), QString()).toString();
        const QString Default = ReadGlobalParam(QStringLiteral("Security"), QStringLiteral("InitialAdminPassword"),
                                                QStringLiteral("brundel")).toString();
        if (!Stored.isEmpty() && VerifyUserPassword(Default, Stored))
            ShowInfoIcon(QStringLiteral("Aus Sicherheitsgründen sollten Sie das Passwort des internen Systemadministrators \"KLADMIN\" ändern oder das Benutzerkonto löschen. Melden Sie sich dazu als \"KLADMIN\" an und wählen Sie im Hauptmenü des Projektmanagers den Menüpunkt \"Passwort ändern\"."),
                         QStringLiteral("Rechtesystem"), QStringLiteral("{BFABEE58-B657-4C5A-B35D-199BECBDF185}"), QStringLiteral("icoShield"));
    }
    StartupInProgress = false;
    // Another pass through this method would then neither start the configured project nor ask
    // about an open stamp.
    FirstStart = false;
    MessagingActive = ReadGlobalParam(QStringLiteral("Messaging"), QStringLiteral("enabled"), true).toBool();
    // The setting is in seconds and at least 1, the hook wants milliseconds: 5 becomes 5000, and 0
    // becomes 1000 rather than a poll without pause.
    const int Interval = std::max(1, ReadGlobalParam(QStringLiteral("Messaging"), QStringLiteral("interval"), 5).toInt()) * 1000;
    if (MainWindowHooks.StartTimers)
        MainWindowHooks.StartTimers(Ping, MessagingActive, Interval);
    return true;
}

} // namespace kl
