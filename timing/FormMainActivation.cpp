// Stage 4 of the start-up: a synchronisation activation file makes this
// database the sync client of the user the file names.
#include "timing/FormMain.h"

#include "timing/KLSyncActivation.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLActivation.h"
#include "core/KLFuncs.h"
#include "core/KLUserSecrets.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

namespace kl {

namespace {

const QString sActivationHeading = QStringLiteral("Synchronisation aktivieren");

// Tells whether the statement succeeded, so a chain of calls joined with && stops at the first one
// that fails.
bool Exec(const QString& SQL, const QVariantList& Params) { return ExecSQL(SQL, true, nullptr, nullptr, Params); }

// The result is the number of the pressed button; 6 is Yes. The callers compare with 6 only, so No
// and Cancel have the same effect.
int Ask(const QString& Content)
{
    return ShowTaskMessage(Content, sActivationHeading, tiWarning, TCommonButtons(cbYes | cbNo | cbCancel));
}

} // namespace

// Runs after the system rows are in order and before configuration and login, because it may empty
// the tables and create the user who logs in next. True means that the start goes on, whether or
// not anything was activated; SyncJustActivated alone tells the difference. False comes only from
// EndProgram. Nothing in the database changes until both warnings are answered with consent.
bool TfrmMainKL::SyncActivationStage()
{
    TStringList Files;
    // The count is checked before Files[0] is read below. A demo database never becomes a sync
    // client, whatever files are found.
    if (!FindSyncActivationFiles(Files) || Files.Count() == 0
        || OpenSQLFieldValue(QStringLiteral("select IsDemoDB from system"), QStringLiteral("IsDemoDB"), 0).toInt() == 1)
        return true;
    // One start handles one file; further files in the list are not looked at.
    const QString FileName = Files[0];
    TSyncActivationFile F;
    // An empty text means that F was read and can be used; otherwise the text is the reason shown
    // to the user.
    const QString Problem = ReadSyncActivationFile(FileName, F);
    if (!Problem.isEmpty()) {
        // Nothing of such a file is applied, and it is left where it is.
        ShowTaskMessage(Format(QStringLiteral("Die Aktivierungsdatei der Datensynchronisation\r\n\r\n\"%s\"\r\n\r\nwird nicht verwendet.\r\n\r\n%s"),
                               FileName, Problem),
                        sActivationHeading, tiWarning, cbOK);
        return true;
    }
    // The replacement text serves the messages only. The insert into users further down reads
    // "Login" from the file again.
    QString Login = F.Value(QStringLiteral("Login"));
    if (Login.isEmpty())
        Login = QStringLiteral("unbekannt");

    const QString DatabaseNr = OpenSQLFieldValue(QStringLiteral("select database_nr from system"), QStringLiteral("database_nr"), QString()).toString();
    // The file names this very database as its server, so it belongs on another computer. An empty
    // own number is left out of the comparison, since it would equal a missing field in the file.
    // Only Yes deletes the file; the start goes on either way.
    if (!DatabaseNr.isEmpty() && F.Value(QStringLiteral("ServerDatabase_Nr")).compare(DatabaseNr, Qt::CaseInsensitive) == 0) {
        if (Ask(Format(QStringLiteral("Es wurde eine Aktivierungsdatei der Datensynchronisation für Benutzer \"%s\" gefunden. \r\n\r\nEine Aktivierungsdatei kann jedoch nicht auf einer Serverdatenbank eingespielt werden. Bitte kopieren Sie die Datei auf den Clientrechner.\r\n\r\nDateiname: \"%s\"\r\n\r\nSoll die Aktivierungsdatei gelöscht werden?\r\n"),
                       Login, FileName))
            == 6)
            DeleteSyncActivationFile(FileName);
        return true;
    }
    if (F.Expired()) {
        if (Ask(Format(QStringLiteral("Es wurde eine ABGELAUFENE Aktivierungsdatei der Datensynchronisation für Benutzer \"%s\" gefunden.\r\n\r\nDateiname: \"%s\"\r\n\r\nWollen Sie diese löschen?"),
                       Login, FileName))
            == 6)
            DeleteSyncActivationFile(FileName);
        return true;
    }

    const QString Name = F.Value(QStringLiteral("Firstname")) + u' ' + F.Value(QStringLiteral("Lastname"));
    int Choice = 0;
    // Choice 0 opens the help topic and asks again, 1 activates, and everything else leaves the
    // loop towards EndProgram.
    for (;;) {
        Choice = ShowTaskChoice(Format(QStringLiteral("Es wurde eine Aktivierungsdatei der Datensynchronisation für Benutzer \"%s\" gefunden.\r\n\r\nDatei: \"%s\""),
                                       Name, FileName),
                                sActivationHeading, tiWarning,
                                {QStringLiteral("Weiterführende Informationen anzeigen"), QStringLiteral("Synchronisation aktivieren"),
                                 QStringLiteral("Abbrechen")},
                                0, QString(), 0, true,
                                QStringLiteral("WARNUNG: Wenn Sie die Synchronisation aktivieren, werden zur Initialisierung sämtliche Datensätze der Client-Datenbank gelöscht."),
                                nullptr, nullptr, tfiWarning);
        if (Choice != 0)
            break;
        if (THookHelpSystem* Help = HookHelpSystem())
            Help->HelpTopic(QStringLiteral("sync_usage_client.htm"));
    }
    if (Choice != 1)
        return EndProgram();  // "Abbrechen", or closed without a choice
    // Unlike "Abbrechen" in the dialog before, a refusal here lets the start go on with the
    // database and the file untouched.
    if (Ask(QStringLiteral("WARNUNG\r\rDie Tabellen der Client-Datenbank werden jetzt vollständig geleert und für die Synchronisation initialisiert.\r\n\r\nWollen Sie fortfahren?"))
        != 6)
        return true;
    // Only an SQLite database is backed up here; other types go straight on. The conditions run
    // from left to right, so the question appears only after a failed backup. Without a Yes the
    // program ends before anything is deleted.
    if (CurrentDatabaseType == adtSQLite
        && !BackupAccessDatabase(DatabaseFileName, false, GetMyDocumentsDir(), bmEigeneDateien, QString(), false)
        && ShowTaskMessage(QStringLiteral("Die Datensicherung der vorhandenen Client-Datenbank ist fehlgeschlagen.\r\rWollen Sie ohne Datensicherung fortfahren?"),
                           sActivationHeading, tiQuestion, TCommonButtons(cbYes | cbNo))
               != 6)
        return EndProgram();

    // Must stay behind both warnings and the backup. What follows fills the emptied tables from F,
    // which is already in memory. The system row is updated, not inserted, so it has to exist at
    // this point.
    DeleteAllData(false, true);
    const QString UserNr = F.Value(QStringLiteral("user_nr"));
    const QString SyncClientNr = F.Value(QStringLiteral("SyncClient_nr"));
    TDateTime LastChange = 0;
    // Three cases: a readable time is taken over, an entry that cannot be read gives 0, and a
    // missing entry gives the current UTC time.
    if (!TryStrToDateTime(F.Value(QStringLiteral("LastChange")), LastChange))
        LastChange = F.Settings.contains(QStringLiteral("lastchange")) ? 0 : NowUTC();
    // The file's "Admin" is never applied: the new user starts without
    // administrator rights.
    bool Ok = Exec(QStringLiteral("update system set database_nr = ?"), {F.Value(QStringLiteral("ClientDatabase_Nr"))})
        && Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, admin, changepwonlogin, lastchange) values (?, ?, ?, ?, 0, ?, ")
                    + SQLDateTime(LastChange) + QStringLiteral(")"),
                {UserNr, F.Value(QStringLiteral("Login")), F.Value(QStringLiteral("Firstname")), F.Value(QStringLiteral("Lastname")),
                 F.IntValue(QStringLiteral("ChangePWOnLogin"), 0) != 0 ? 1 : 0});
    // The insert above leaves the column out, so without a password in the file it keeps its
    // default.
    if (Ok && !F.Value(QStringLiteral("password")).isEmpty())
        Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {F.Value(QStringLiteral("password")), UserNr});
    // Comes after the user's row because it refers to its user_nr, and is skipped when an earlier
    // statement failed. The creation date is local time, while the fallback for lastchange above
    // is UTC.
    Ok = Ok
        && Exec(QStringLiteral("insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, date_created, isactive) values (?, ?, ?, ?, ")
                    + SQLDateTime(Now()) + QStringLiteral(", 1)"),
                {SyncClientNr, F.Value(QStringLiteral("ServerDatabase_Nr")), F.Value(QStringLiteral("ClientDatabase_Nr")), UserNr});
    // The file stays in place and SyncJustActivated stays false, so the later stages treat this as
    // an ordinary start.
    if (!Ok) {
        ShowError(QStringLiteral("Fehler beim Aktivieren der Synchronisation."), sActivationHeading);
        return true;
    }
    // Replaces the number that SystemRowsStage made sure of. UsePassword, 0 when the file lacks
    // it, is read again by LoginStage to decide on the login dialog.
    Exec(QStringLiteral("update system set system_nr = ?"), {F.Value(QStringLiteral("system_nr"))});
    Exec(QStringLiteral("update system set usepassword = ?"), {F.IntValue(QStringLiteral("UsePassword"), 0)});
    // The account's passwords and connection string go into the user's own store, not into params.
    TStringList Params;
    Params.SetText(F.SyncParams());
    // Has to run between filling Params and the update below, because whatever is still in Params
    // then is written to the params column.
    MoveSyncAccountSecrets(Params, SyncClientNr, UserNr);
    Exec(QStringLiteral("update syncclients set params = ? where syncclient_nr = ?"), {Params.Text(), SyncClientNr});
    ShowInfoIcon(Format(QStringLiteral("Die Datensynchronisation für Benutzer \"%s\" wurde aktiviert."), Name),
                 QStringLiteral("Synchronisation aktiviert"), QString(), QStringLiteral("icoOK"));
    // Recorded once the rows are written and before the file is deleted, so the record exists even
    // if the deletion fails.
    RecordActivationFileApplied(F.Signature);
    DeleteSyncActivationFile(FileName);
    // LoginStage reads this to ask for a login on portable starts, and AfterLoginStage to start
    // the first synchronisation.
    SyncJustActivated = true;
    return true;
}

} // namespace kl
