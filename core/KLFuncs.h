#pragma once
// Product routines on behalf of several windows: the system information
// text of the info window, the client import from vCard files, cancelling a
// client with what hangs on it, text phrases, and assigning users to projects
// and tasks with a message to the user concerned.

#include "core/KLFuncsProduct.h" // KLTextphraseGroupID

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

// Asks for a line of text (caption, prompt, the proposal in Value); true and
// the text in Value on Ok. Filled by the dialog layer; while empty every
// question counts as cancelled.
extern std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> KLInputQueryHook;

// Asks for a name and adds a folder of the logged-in user; FolderNr is the
// new key. False (FolderNr unchanged) when cancelled or not written.
bool NewDocumentFolder(QString& FolderNr);
// Cancels the folder after the user agrees, moving its documents to the
// folder "Allgemein" (both in one transaction).
bool DeleteDocumentFolder(const QString& FolderNr);
// Asks for the new name (proposal Name) and stores it; false when cancelled.
bool RenameDocumentFolder(const QString& FolderNr, QString& Name);

} // namespace kl
