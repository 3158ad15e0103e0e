// Backups of the local and the server database, emptying a database, and
// the password reset of the user manager.

#include "core/KLFuncs.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/ADOConnectionString.h"
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#include <cstdio>

namespace kl {

// ResetUserPassword hands these three to ReadGlobalParam: the section, the key, and the value to
// use as the default.
const char* const ResetPasswordSection = "Security";
const char* const ResetPasswordKey = "ResetPassword";
const char* const ResetPasswordDefault = "tandriko";

namespace {

const QString sBackup = QStringLiteral("Datensicherung");

// Time stamp for backup file names; nn stands for the minutes, so 5 March 2024, 14:07 gives
// 20240305_14-07. With the year first, names of one database sort by age. Seconds are left out, so
// two calls within one minute yield the same name.
QString BackupStamp()
{
    return FormatDateTime(QStringLiteral("yyyymmdd_hh-nn"), Now());
}

// Shared dialog for the backup routines, with an OK button only. Callers pass a DontShowKey for
// success messages only; errors go without one.
void ShowBackupMessage(const QString& Content, TTaskDialogIcon Icon, const QString& IconName,
                       const QString& DontShowKey = {})
{
    TTaskDialogRequest R;
    R.Instruction = sBackup;
    R.Content = Content;
    R.Icon = Icon;
    R.IconName = IconName;
    R.CommonButtons = cbOK;
    R.DontShowKey = DontShowKey;
    ExecuteTaskDialog(R);
}

// Builds the common sentence of the result messages: source and target each in quotes on a line of
// their own, then Outcome, which completes the sentence as successful or not.
QString FromTo(const QString& Source, const QString& Target, const QString& Outcome)
{
    return QStringLiteral("Die Datensicherung von \r\n\r\n\"") + Source + QStringLiteral("\"\r\n\r\nnach\r\n\r\n\"")
           + Target + QStringLiteral("\"\r\n\r\n") + Outcome;
}

// The update has no where clause, so it stamps every row of system. Call it only once the backup
// file is complete. The server routines return this result as their own, while
// BackupAccessDatabase ignores it.
bool WriteLastBackup()
{
    return ExecSQL(QStringLiteral("update system set lastbackup = ") + SQLDateTime(Now()), true);
}

// A consistent copy of the SQLite file Source in Target, made while other
// connections keep reading and writing: VACUUM INTO reads one snapshot. The
// copy is written beside the target and renamed over it when complete.
bool CopySQLiteOnline(const QString& Source, const QString& Target, QString& Error)
{
    // The part file lies in the target's folder, so the later rename stays within one file system.
    // The random suffix matters because VACUUM INTO refuses a file that already has content;
    // kl_20240305_14-07.db becomes something like kl_20240305_14-07.db.part-1a2b3c4d.
    const QString Part = Target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Qt keeps connections by name, and adding one under a name in use replaces the older one. A
    // fresh name keeps this connection apart from the program's own.
    const QString Name = QStringLiteral("kl_backup_") + QUuid::createUuid().toString(QUuid::Id128);
    bool Result = false;
    {
        // Db and the query live in this inner block so that both are gone before removeDatabase,
        // which needs a connection that nothing uses any more.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(Source);
        // Options must be set before open. The source is opened for reading only, and a lock held
        // by another connection is waited for up to 30000 ms before the copy fails.
        Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=30000"));
        if (!QFileInfo(Source).isFile()) {
            Error = QStringLiteral("Die Datei existiert nicht.");
        } else if (!Db.open()) {
            Error = Db.lastError().text();
        } else {
            QSqlQuery Q(Db);
            // The file name is bound as a parameter, so quotes in the path need no escaping. If
            // prepare fails, Result stays false and the query's error text is taken just below.
            if (Q.prepare(QStringLiteral("VACUUM INTO ?"))) {
                Q.addBindValue(Part);
                Result = Q.exec();
            }
            if (!Result)
                Error = Q.lastError().text();
            // Ends the statement so that the connection can be closed.
            Q.finish();
            Db.close();
        }
    }
    QSqlDatabase::removeDatabase(Name);
    // The rename happens only after a complete copy. On POSIX systems it replaces an existing
    // target in one step, so the target name holds either the old backup or the whole new one, not
    // half of one.
    if (Result && std::rename(QFile::encodeName(Part).constData(), QFile::encodeName(Target).constData()) != 0) {
        Error = QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden.");
        Result = false;
    }
    // Covers a failed copy as well as a failed rename; removing a file that was never made does
    // nothing.
    if (!Result)
        QFile::remove(Part);
    return Result;
}

// A value of a MariaDB option file, quoted and escaped.
QString OptionValue(const QString& V)
{
    QString S;
    for (const QChar C : V) {
        // Each character is handled once, so the backslashes added here are not escaped again:
        // a"b\c becomes "a\"b\\c" with its outer quotes. A raw line break would end the option's
        // line, hence \n and \r. The quotes also keep blanks and # as part of the value.
        switch (C.unicode()) {
        case u'\\': S += QStringLiteral("\\\\"); break;
        case u'"': S += QStringLiteral("\\\""); break;
        case u'\n': S += QStringLiteral("\\n"); break;
        case u'\r': S += QStringLiteral("\\r"); break;
        case u'\t': S += QStringLiteral("\\t"); break;
        default: S += C;
        }
    }
    return u'"' + S + u'"';
}

} // namespace

// ---------------------------------------------------------------- backups

bool BackupAccessDatabase(const QString& DBFile, bool ShowResult, const QString& BackupDir, TBackupMode Mode,
                          const QString& BackupComputers, bool Wait)
{
    // The local database file is SQLite here. Its copy is made from one
    // snapshot while the connection stays open, so neither the compaction
    // before nor closing the connection for the copy is needed (the copy
    // is compacted), nor the pauses for them.
    Q_UNUSED(Wait);
    if (CurrentDatabaseType != adtSQLite)
        return false;
    // Only U3 and portable mode may come without a file name. Portable mode uses its own path
    // further down; U3 mode with an empty name ends in the error message there.
    if (DBFile.isEmpty() && !IsU3Mode && !IsPortableMode)
        return false;

    // In U3 and portable mode a non-empty BackupComputers restricts the backup to the computers it
    // lists; an empty list allows any computer. In other modes the list is not looked at.
    if ((IsU3Mode || IsPortableMode) && !BackupComputers.trimmed().isEmpty()) {
        const QString Computer = GetComputer().toUpper();
        bool Found = false;
        // One token more than there are separators: "PC1;PC2;" gives 3, and the empty last one
        // never matches.
        const int Count = BackupComputers.count(u';') + 1;
        for (int i = 0; i < Count && !Found; ++i) {
            QString Name = ExtractToken(i, BackupComputers, u';').trimmed();
            // Names may stand in double quotes, with blanks inside or outside them. The size check
            // keeps a single quote character from being taken for a pair. Comparison is in upper
            // case, so " "pc1" " matches the computer PC1.
            if (Name.size() >= 2 && Name.startsWith(u'"') && Name.endsWith(u'"'))
                Name = Name.mid(1, Name.size() - 2).trimmed();
            Found = !Name.isEmpty() && Name.toUpper() == Computer;
        }
        // A computer that is not listed is no error: the routine leaves without a message.
        if (!Found)
            return false;
    }
    // SQLite has no roster of connected users, and their writes do not
    // endanger the copy.

    QString Folder;
    // A mode may leave Folder empty, as bmU3Stick does without a device path and bmOrdner with an
    // empty BackupDir. The fallback beside the program then applies.
    switch (Mode) {
    case TBackupMode::bmU3Stick:
        if (!U3DeviceDocumentPath.isEmpty())
            Folder = QDir(U3DeviceDocumentPath).filePath(QStringLiteral("Kelvo/Backup"));
        break;
    case TBackupMode::bmEigeneDateien:
        Folder = QDir(GetMyDocumentsDir()).filePath(QStringLiteral("Backup Kelvo"));
        break;
    case TBackupMode::bmOrdner:
        Folder = BackupDir;
        break;
    }
    // Portable mode ignores DBFile and takes the database below PortableDataPath.
    const QString File = IsPortableMode ? QDir(PortableDataPath).filePath(QStringLiteral("Database/kl.db")) : DBFile;
    if (Folder.isEmpty())
        Folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Datenbank/Backup"));

    if (File.isEmpty()) {
        ShowBackupMessage(QStringLiteral("Kein Datenbankname gefunden"), tiError, QString());
        return false;
    }

    // Made tells whether the copy exists, and it alone decides the return value. It is declared
    // outside the try block, as is Target, because the success message after it needs both.
    bool Made = false;
    QString Target;
    std::unique_ptr<IDZProgress> Progress = StartProgressExBase(sBackup, piBackup, QString(), QString(), 0);
    Progress->SetDelayBeforeClose(0);
    try {
        // The folder must exist first, since SQLite creates the file but not the directories above
        // it.
        CreateFolderPath(Folder);
        // completeBaseName cuts only the last suffix: kl.db gives kl_20240305_14-07.db, and a.b.db
        // keeps a.b.
        Target = QDir(Folder).filePath(QFileInfo(File).completeBaseName() + u'_' + BackupStamp()
                                       + QStringLiteral(".db"));
        Progress->SetText(QStringLiteral("Kopiere Datenbankdatei"));
        QString Error;
        if (!CopySQLiteOnline(File, Target, Error)) {
            ShowBackupMessage(FromTo(File, Target, QStringLiteral("war NICHT erfolgreich.")) + QStringLiteral("\r\n\r\n")
                                  + Error,
                              tiError, QString());
        } else {
            // Set before the time of the backup is written, so trouble there does not turn a
            // finished copy into a failure. As the stamp follows the copy, the copy itself still
            // holds the previous lastbackup.
            Made = true;
            WriteLastBackup();
        }
        Progress->SetText(QStringLiteral("Fertig"));
    } catch (const std::exception& E) {
        ShowBackupMessage(ExceptionText(E), tiError, QString());
    }
    // Placed after the try block so that the progress window also closes after a failed copy or a
    // caught exception, and before the success message appears.
    Progress->Close(0);

    // ShowResult governs the success message only; errors above are shown regardless.
    if (ShowResult && Made)
        ShowBackupMessage(FromTo(File, Target, QStringLiteral("war erfolgreich.")), tiInformation,
                          QStringLiteral("icoOK"), QStringLiteral("{2300BDC5-D2DF-4631-B4B5-C07710FCF011}"));
    return Made;
}

bool DumpMySQLDatabase(const QString& ConnectionString, const QString& File, QString& Error)
{
    TADOConnectionTarget T;
    try {
        // Throws for a connection string it cannot map; the exception becomes the text in Error,
        // so callers of this routine need only look at the result.
        T = MapConnectionString(ConnectionString, QString(), QString(), 0, 0);
    } catch (const std::exception& E) {
        Error = ExceptionText(E);
        return false;
    }
    if (T.Driver != QLatin1String("QMYSQL") || T.DatabaseName.isEmpty()) {
        Error = QStringLiteral("Die Verbindung nennt keine MySQL-/MariaDB-Datenbank.");
        return false;
    }
    // findExecutable searches the PATH and returns an empty string when nothing is found. The
    // older tool name mysqldump is tried second.
    QString Tool = QStandardPaths::findExecutable(QStringLiteral("mariadb-dump"));
    if (Tool.isEmpty())
        Tool = QStandardPaths::findExecutable(QStringLiteral("mysqldump"));
    if (Tool.isEmpty()) {
        Error = QStringLiteral("Das Programm \"mariadb-dump\" ist nicht installiert (Debian-Paket mariadb-client).");
        return false;
    }

    // User and password go in an option file of the user's own (mode 0600),
    // never on the command line where every process could read them.
    QTemporaryFile Options(QDir(QDir::tempPath()).filePath(QStringLiteral("kl-dump-XXXXXX.cnf")));
    // The temporary file is deleted when Options goes out of scope. It must therefore outlive the
    // process, which holds because this function waits for the tool to end.
    if (!Options.open()) {
        Error = Options.errorString();
        return false;
    }
    // Access is narrowed before the password is written, not afterwards.
    Options.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Options.write(("[client]\nuser=" + OptionValue(T.UserName) + "\npassword=" + OptionValue(T.Password) + "\n")
                      .toUtf8());
    // Without the flush the text could still sit in Qt's buffer when the tool opens the file.
    Options.flush();

    const QString Part = File + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The tool accepts --defaults-extra-file only as the first option, so keep it in front.
    // --single-transaction reads transactional tables from one snapshot without locking out
    // writers, and --routines adds stored procedures and functions. The lone -- ends the options,
    // so a database name starting with a dash is still taken as a name. The list goes to the
    // process without a shell, so blanks need no quoting.
    const QStringList Args{QStringLiteral("--defaults-extra-file=") + Options.fileName(),
                           QStringLiteral("--host=") + T.HostName,
                           QStringLiteral("--port=") + QString::number(T.Port),
                           QStringLiteral("--single-transaction"),
                           QStringLiteral("--routines"),
                           QStringLiteral("--default-character-set=utf8mb4"),
                           QStringLiteral("--result-file=") + Part,
                           QStringLiteral("--"),
                           T.DatabaseName};
    QProcess P;
    P.setProgram(Tool);
    P.setArguments(Args);
    P.start();
    // The tool gets 10 seconds to start, then unlimited time to finish, as a large database may
    // take long. Success needs both a normal end and exit code 0; the checks stop at the first
    // that fails.
    bool Ok = P.waitForStarted(10000) && P.waitForFinished(-1) && P.exitStatus() == QProcess::NormalExit
              && P.exitCode() == 0;
    if (!Ok) {
        // The tool's own error output says most. It is empty when, for example, the tool could not
        // be started, and then Qt's description of the process error is used.
        Error = QString::fromLocal8Bit(P.readAllStandardError()).trimmed();
        if (Error.isEmpty())
            Error = P.errorString();
    } else if (std::rename(QFile::encodeName(Part).constData(), QFile::encodeName(File).constData()) != 0) {
        Error = QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden.");
        Ok = false;
    }
    // Removes what an aborted dump left behind, and also a complete dump that could not be
    // renamed.
    if (!Ok)
        QFile::remove(Part);
    return Ok;
}

bool BackupSQLServerDatabase(const QString& ConnectionString, bool ShowResult, const QString& BackupDir)
{
    // Both kinds of server backup write into this folder, so it is made before the branch.
    CreateFolderPath(BackupDir);
    bool IsMySQL = false;
    QString Database;
    try {
        // Mapped here only to learn the kind of server and the database name. If mapping throws,
        // IsMySQL stays false and the SQL Server branch runs.
        const TADOConnectionTarget T = MapConnectionString(ConnectionString, QString(), QString(), 0, 0);
        IsMySQL = T.Driver == QLatin1String("QMYSQL");
        if (IsMySQL)
            Database = T.DatabaseName;
    } catch (const std::exception&) {
        // Not a kind this system connects to: the SQL Server path reports it.
    }

    bool Made = false;
    if (IsMySQL) {
        // MariaDB is the server database here in SQL Server's place.
        const QString Target = QDir(BackupDir).filePath(Database + u'_' + BackupStamp() + QStringLiteral(".sql"));
        std::unique_ptr<IDZProgress> Progress =
            StartProgressExBase(sBackup, piBackup, sBackup, QStringLiteral("Datenbank: ") + Database, 0);
        QString Error;
        // The window is closed before any error is shown, and that error appears even without
        // ShowResult.
        Made = DumpMySQLDatabase(ConnectionString, Target, Error);
        Progress->Close(0);
        if (!Made)
            ShowErrorDialog(Error, sBackup);
    } else {
        // Keeps only the text before the first semicolon, so a value such as kl;x would give kl
        // for the file name and the backup.
        Database = ConnectionStringValue(ConnectionString, {QStringLiteral("Initial Catalog")}).section(u';', 0, 0);
        const QString Target = QDir(BackupDir).filePath(Database + u'_' + BackupStamp() + QStringLiteral(".bak"));
        Made = BackupMSSQLDatabase(Database, Target, ConnectionString);
    }
    if (!Made)
        return false;
    // The backup exists from here on. The return value now depends on the stamp alone, the message
    // on ShowResult alone.
    const bool Result = WriteLastBackup();
    if (ShowResult)
        ShowBackupMessage(QStringLiteral("Die Datensicherung war erfolgreich."), tiInformation, QStringLiteral("icoOK"));
    return Result;
}

// The last argument is passed on inverted: this routine is told whether to use integrated
// security, the builder receives the opposite.
QString MasterConnectionString(const QString& Server, bool IntegratedSecurity, const QString& UserName,
                               const QString& Password)
{
    // Built by the one routine that quotes the values, so that a password
    // with ";" stays one value.
    return BuildSQLServerConnectionString(Server, QStringLiteral("master"), UserName, Password, !IntegratedSecurity);
}

// Joins the two steps: a connection string to master on Server, then the backup of Database over
// that connection.
bool BackupMSSQLDatabaseOnServer(const QString& Database, const QString& Server, const QString& BackupFile,
                                 bool IntegratedSecurity, const QString& UserName, const QString& Password)
{
    return BackupMSSQLDatabase(Database, BackupFile,
                               MasterConnectionString(Server, IntegratedSecurity, UserName, Password));
}

bool BackupSQLServerDatabaseByName(const QString& Server, const QString& Database, bool ShowResult,
                                   const QString& BackupDir)
{
    if (CurrentDatabaseType != adtMSSQL)
        return false;
    CreateFolderPath(BackupDir);
    const QString Target = QDir(BackupDir).filePath(Database + u'_' + BackupStamp() + QStringLiteral(".bak"));
    // Integrated security is requested, so user name and password stay empty. A failure returns
    // here before lastbackup is touched.
    if (!BackupMSSQLDatabaseOnServer(Database, Server, Target, true, QString(), QString()))
        return false;
    const bool Result = WriteLastBackup();
    // Names the source as server-database and, as the target, the folder rather than the file.
    if (ShowResult)
        ShowBackupMessage(FromTo(Server + u'-' + Database, BackupDir, QStringLiteral("war erfolgreich.")),
                          tiInformation, QStringLiteral("icoOK"),
                          QStringLiteral("{2300BDC5-D2DF-4631-B4B5-C07710FCF011}"));
    return Result;
}

// ------------------------------------------------------ emptying the database

bool DeleteSurplusSystemRows()
{
    // Sorting downwards puts the row to keep first. Of several rows with the same highest patch
    // level, whichever the database returns first is kept.
    auto DS = OpenSQL(QStringLiteral("select system_nr,settings from system order by patchlevel desc"), true);
    // A failed query and an empty table both end here, with nothing deleted.
    if (!DS || !DS->Active() || DS->IsEmpty())
        return false;
    const QString Nr = DS->FieldByName(QStringLiteral("system_nr"))->AsString();
    // Releases the dataset before rows are deleted from the table it was read from.
    DS.reset();
    // Guards the delete below: with an empty or malformed key the condition could match every row
    // and leave the table without any.
    if (!IsGUID(Nr))
        return false;
    // With a single row this deletes nothing and still reports the success of the statement.
    return ExecSQL(QStringLiteral("delete from system where not (system_nr = ?) "), true, nullptr, nullptr, {Nr});
}

bool DeleteAllData(bool CreateAdmin, bool AlsoMasterData)
{
    // These tables are always emptied, those in MasterTables only with AlsoMasterData. The table
    // system is in neither list: it keeps one row through DeleteSurplusSystemRows. The names are
    // constants, which is why they can be joined into the SQL text.
    static const char* const Tables[] = {
        "times", "todo", "history", "userprojects", "contacts", "notes", "documents", "projectprogress",
        "projects", "clients", "usergrouprights", "usergroups", "userusergroups", "userrights", "users",
        "templates", "templategroups", "workgroups", "workgroupusers", "documentprojects", "syncclients",
        "syncruns", "synclog", "reportpresets", "reportworkgroups", "catalogitems", "clientclientcategory",
        "clientselection", "clientcategory", "invoiceitems", "invoices", "projectitems", "textphrases",
        "reminders", "todocategory"};
    static const char* const MasterTables[] = {"itemunits", "documentfolders", "projecttypes", "rights",
                                               "reportgroups", "reportreportgroups", "reports"};
    TADOConnection* const Main = MainConnection;
    if (!Main)
        return false;

    // Pairs with EndWait at the end. Do not add a return between the two, or the busy state would
    // remain.
    BeginWait();
    bool Result = false;
    bool Began = false;
    try {
        // All or nothing: a half-emptied database would be worse than none.
        Main->BeginTrans();
        // Set only after BeginTrans has succeeded, so the handler does not roll back a transaction
        // that never began.
        Began = true;
        // Runs inside the transaction, so a later rollback restores these rows too. Its result is
        // not checked: having no row to sort out does not stop the emptying.
        DeleteSurplusSystemRows();
        bool Ok = true;
        // After the first failing statement Ok stays false and the remaining tables are passed
        // over, leading to the rollback below.
        for (const char* T : Tables)
            if (Ok)
                Ok = ExecSQL(QStringLiteral("delete from ") + QLatin1String(T), true);
        if (AlsoMasterData)
            for (const char* T : MasterTables)
                if (Ok)
                    Ok = ExecSQL(QStringLiteral("delete from ") + QLatin1String(T), true);
        // Must follow the loop, which empties users; before it, the new administrator would be
        // deleted again. Being inside the transaction, it is committed or undone with the rest.
        if (Ok && CreateAdmin)
            EnsureBuiltInUsers();
        if (Ok) {
            // Cleared before the call, here and in the other branch, so that an exception from
            // ending the transaction does not make the handler try to end it a second time.
            Began = false;
            Main->CommitTrans();
            Result = true;
        } else {
            Began = false;
            Main->RollbackTrans();
        }
    } catch (const std::exception& E) {
        if (Began) {
            // A rollback that fails as well is swallowed, so the user sees the first error, the
            // one that explains the failure.
            try {
                Main->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
        ShowErrorDialog(ExceptionText(E), QStringLiteral("Datenbankstruktur aktualisieren"));
        Result = false;
    }
    EndWait();
    return Result;
}

// ------------------------------------------------------------ password reset

bool ResetUserPassword(const QString& UserNrGiven)
{
    // The key is brought to upper case once and used in that form for the caption and the update.
    const QString UserNr = UserNrGiven.toUpper();
    const QString Instruction = QStringLiteral("Passwort rücksetzen");
    if (UserNr.isEmpty() || !IsGUID(UserNr))
        return false;
    // The right is checked before the question, so a user who may not do this is not asked to
    // confirm it.
    if (!CurrentUserIsAdmin) {
        ShowErrorDialog(QStringLiteral("Nur ein Administrator darf das Passwort eines Mitarbeiters zurücksetzen."),
                        Instruction);
        return false;
    }
    const QString Caption = GetUserCaption(UserNr, false);
    {
        TTaskDialogRequest R;
        R.Instruction = Instruction;
        R.Content = QStringLiteral("Wollen Sie wirklich das Passwort des Mitarbeiters\r\n\r\n\"") + Caption
                    + QStringLiteral("\"\r\n\r\nzurücksetzen?");
        R.Icon = tiQuestion;
        R.CommonButtons = TCommonButtons(cbYes | cbNo);
        // Anything but Yes counts as no, including closing the dialog.
        if (ExecuteTaskDialog(R) != mrYes)
            return false;
    }
    const QString Password = ReadGlobalParam(QString::fromLatin1(ResetPasswordSection),
                                             QString::fromLatin1(ResetPasswordKey),
                                             QString::fromLatin1(ResetPasswordDefault))
                                 .toString();
    int Rows = 0;
    try {
        // The list fills the two question marks in order, first the hash, then the key; :utcnow is
        // not part of it. Exactly one changed row is required: a key that matches no user gives 0
        // rows and false, without a success message.
        if (!ExecSQLRows(QStringLiteral("update users set password = ?, changepwonlogin = 1, lastchange = :utcnow where user_nr = ?"),
                         Rows, nullptr, {HashUserPassword(Password), UserNr})
            || Rows != 1)
            return false;
    } catch (const std::exception& E) {
        ShowErrorDialog(ExceptionText(E), Instruction);
        return false;
    }

    // Reached only when the row has been changed. The text names the password in plain, because
    // the table holds just its hash and the administrator has to pass it on.
    TTaskDialogRequest R;
    R.Instruction = Instruction;
    R.Content = QStringLiteral("Das Passwort des Mitarbeiters\r\n\r\n\"") + Caption
                + QStringLiteral("\"\r\n\r\nwurde auf\r\n\r\n\"") + Password
                + QStringLiteral("\"\r\n\r\ngesetzt und muss bei der nächsten Anmeldung geändert werden.");
    R.Icon = tiInformation;
    R.IconName = QStringLiteral("icoOK");
    R.CommonButtons = cbOK;
    R.DontShowKey = QStringLiteral("{F957EC2C-E79F-4BA2-B467-DB416877588C}");
    ExecuteTaskDialog(R);
    return true;
}

} // namespace kl
