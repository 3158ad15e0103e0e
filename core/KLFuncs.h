#pragma once
// Product routines on behalf of several windows: the system information
// text of the info window, the client import from vCard files, cancelling a
// client with what hangs on it, text phrases, and assigning users to projects
// and tasks with a message to the user concerned.

#include "core/KLFuncsProduct.h" // KLTextphraseGroupID
#include "core/KLConfiguration.h" // TBackupMode

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QWidget;

namespace kl {

// The lines of the system information page, in order.
QStringList BuildSystemInfoLines();
// Replaces the memo's lines by BuildSystemInfoLines under the busy cursor
// and scrolls back to the first line. Nothing for nullptr.
void BuildSystemInfoText(QPlainTextEdit* Memo);

// Imports the client (and its contact) of the first card of a vCard file.
// False when the file is missing or cannot be read (the error is shown);
// true also when the card names no client and nothing is written.
bool ImportVCard(const QString& FileName);
// Lets the user choose vCard files and imports them under a progress window
// owned by ClientManager (the client manager window, may be nullptr); the
// number of files imported.
int ImportVCards(QWidget* ClientManager);

// Cancels the client, its live projects and the assignments to them in one
// transaction, then the live time stamps, project items, invoices and tasks
// of all its cancelled projects. False for an empty or invalid key or when
// the first part fails (nothing of it is kept).
bool CancelClient(const QString& ClientNr);

// One entry of a list of client categories (the client manager's checked
// list view shows these): the category key in upper case, its name, and
// whether the client has it.
struct TClientCategoryItem {
    QString Key;
    QString Caption;
    bool Checked = false;
};

// Every live category by name; with a ClientNr those the client has are checked.
QList<TClientCategoryItem> FillClientCategoryList(const QString& ClientNr);
// Stores the checks for the client: a row of a checked category comes back
// or is added, a row of an unchecked one is cancelled. Nothing without a ClientNr.
void SaveClientCategories(const QList<TClientCategoryItem>& Items, const QString& ClientNr);
// Cancels the category and the clients' rows of it; with Ask only after the
// user agrees. The success of the last statement.
bool DeleteClientCategory(const QString& CategoryNr, bool Ask);

// Adds a text phrase of the logged-in user; its new key, empty when Text is
// empty after trimming or the row could not be written.
QString InsertTextphrase(const QString& Text, KLTextphraseGroupID GroupId);

// Assigns the user to the project (a cancelled assignment comes back, a live
// one stays); with Notify and on success, outside REST mode, the user gets
// the message that the project is assigned.
bool AssignProjectUser(const QString& ProjectNr, const QString& UserNr, bool Notify);
// Gives the task to the user (the read date is cleared unless the user is
// the logged-in one); with Notify and on success the user gets the message
// of a new task.
bool SetTodoUser(const QString& TodoNr, const QString& UserNr, bool Notify);
// Moves the task to the project and, with a UserNr, to that user as
// SetTodoUser does.
bool SetTodoProject(const QString& TodoNr, const QString& ProjectNr, const QString& UserNr, bool Notify);

// --- backup, emptying the database, password reset (KLFuncsBackup.cpp) ----------

// Backs up the local database file (SQLite) while the program keeps working
// on it: a consistent, compacted copy through VACUUM INTO, to
// <folder>/<name>_yyyymmdd_hh-mm.db (a second backup in the same minute
// replaces the first). False on any other kind of main connection.
bool BackupAccessDatabase(const QString& DBFile, bool ShowResult, const QString& BackupDir, TBackupMode Mode,
                          const QString& BackupComputers, bool Wait);
// Backs up the server database of ConnectionString into BackupDir: SQL
// Server by its BACKUP statement (<catalog>_yyyymmdd_hh-mm.bak), MariaDB and
// MySQL by mariadb-dump (<database>_yyyymmdd_hh-mm.sql). The result is that
// of writing system.lastbackup afterwards.
bool BackupSQLServerDatabase(const QString& ConnectionString, bool ShowResult, const QString& BackupDir);
// The administration program's backup of a database on a SQL Server through
// its "master" database. False unless the main connection is SQL Server.
bool BackupSQLServerDatabaseByName(const QString& Server, const QString& Database, bool ShowResult,
                                   const QString& BackupDir);
bool BackupMSSQLDatabaseOnServer(const QString& Database, const QString& Server, const QString& BackupFile,
                                 bool IntegratedSecurity, const QString& UserName, const QString& Password);
// The connection string to Server's "master" database that the routine above uses.
QString MasterConnectionString(const QString& Server, bool IntegratedSecurity, const QString& UserName,
                               const QString& Password);

// Dumps the MariaDB/MySQL database of ConnectionString into File with
// mariadb-dump; the password reaches the tool in an option file that only
// the user can read. False with the reason in Error.
bool DumpMySQLDatabase(const QString& ConnectionString, const QString& File, QString& Error);

// Empties the database in one transaction: a failing statement rolls
// everything back (shown, false). With CreateAdmin the built-in
// administrator is made again unless it is there.
bool DeleteAllData(bool CreateAdmin, bool AlsoMasterData);
// Keeps only the system row of the highest patch level.
bool DeleteSurplusSystemRows();
// Sets the user's password to the reset password of the installation (a
// setting), stored hashed, to be changed at the next login. Only an
// administrator may; the user is asked first.
bool ResetUserPassword(const QString& UserNr);
// Where the reset password is set (shared configuration file).
extern const char* const ResetPasswordSection;
extern const char* const ResetPasswordKey;
extern const char* const ResetPasswordDefault;

// ------------------------------------------------------------ user settings

// The settings text of the user (users.settings); "" for an empty UserNr.
QString ReadUserSettingsText(const QString& UserNr);
// Overwrites the user's settings with SettingsText (the clipboard's text)
// after the user agrees; refused for the logged-in user, for a user who is
// logged in and for a text without "[General]". UserManager: the window
// the messages belong to.
void PasteUserSettings(QWidget* UserManager, const QString& UserNr, const QString& SettingsText);
// Empties the user's settings after the user agrees; for the logged-in user
// the configuration is read again and the open windows go back to their
// first places. False when declined or the statement failed.
bool ResetUserSettings(QWidget* Owner, const QString& UserNr);

// ------------------------------------------------------------ document folders

// Asks for a line of text (caption, prompt, the proposal in Value) of at
// most MaxLength characters (0: any length); true and the text in Value on
// Ok. Filled by the dialog layer; while empty every question counts as
// cancelled.
extern std::function<bool(const QString& Caption, const QString& Prompt, QString& Value, int MaxLength)>
    KLInputQueryHook;

// Asks for a name and adds a folder of the logged-in user; FolderNr is the
// new key. False (FolderNr unchanged) when cancelled or not written.
bool NewDocumentFolder(QString& FolderNr);
// Cancels the folder after the user agrees, moving its documents to the
// folder "Allgemein" (both in one transaction).
bool DeleteDocumentFolder(const QString& FolderNr);
// Asks for the new name (proposal Name) and stores it; false when cancelled.
bool RenameDocumentFolder(const QString& FolderNr, QString& Name);

} // namespace kl
