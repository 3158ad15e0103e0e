#pragma once
// What the administration program needs besides its windows: the
// administrator login that guards every read or change of a Kelvo
// database's rows, the masked password questions, the names that may stand
// in DDL text, and the one-write save of the connection keys.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kl {

class TADOConnection;

// The rights that most of the program's work needs on this system: writing
// into the program folder (updates, the report folder) and into the folder
// of the shared configuration file. The folders are looked at now.
QStringList AdminRightsFolders();
bool HasAdminSystemRights(const QStringList& Folders = AdminRightsFolders());
// The start without those rights: the warning "Adminrechte erforderlich";
// true when the program goes on (it has the rights, or the user says Yes).
bool ConfirmStartWithoutAdminRights(bool HasRights);

// The administration of the ODBC data sources here: an installed
// administration program (searched in PATH), else the user's data-source
// file ($ODBCINI, else ~/.odbc.ini) when it exists, to be edited; both empty
// when there is neither.
struct TODBCAdmin {
    QString Program;
    QString DataSourceFile;
    bool Available() const { return !Program.isEmpty() || !DataSourceFile.isEmpty(); }
};
TODBCAdmin FindODBCAdmin();
// The user's data-source file as it is named to the user: $ODBCINI, else
// "~/.odbc.ini".
QString ODBCDataSourceFileName();
// Starts the program without a shell, else opens the file with the
// desktop's program for it; false when neither happened.
bool RunODBCAdmin(const TODBCAdmin& Admin);
// Starts a program (tests replace it; empty: a detached process).
extern std::function<bool(const QString& Program)> StartODBCAdminHook;

// The refusal shown where administrator rights are missing.
extern const char* const sAdminRightsNeeded;

// True when the main connection's database is a Kelvo database (it has a
// users table), so that its rows need an administrator.
bool AdminLoginNeeded();
// True when an administrator of the main connection's database has logged
// in since that connection last changed.
bool AdminLoggedIn();
// The exchange-file import of this program: every table, for the logged-in
// Kelvo administrator only.
void InstallAdminXMLImportRights();
// The administrator who logged in (user_nr), empty when none.
QString AdminUserNr();
// Writes an administration action to the logbook; the entry names the
// logged-in administrator.
void LogAdminAction(const QString& Text);
// Forgets the login (the connection changed).
void ResetAdminLogin();
// True when the action may go on: the database needs no login, or an
// administrator is logged in or logs in now (ShowLogin: name and password,
// the failure delays of the login form). A refused or cancelled login shows
// the refusal (a cancelled one says nothing) and gives false. The login goes
// to the logbook; it does not set users.isloggedin.
bool RequireAdminLogin(QWidget* Owner);

// A masked question for one password; true with Password set on OK.
bool AskPasswordMasked(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Password);
// The password of a new shared database login: asked twice, masked, not
// empty and not the connection dialog's default password. False when the
// user cancels.
bool AskNewLoginPassword(QWidget* Owner, const QString& LoginName, QString& Password);

// A database or login name that may stand in DDL text: [A-Za-z0-9_]{1,64}.
bool IsValidDDLName(const QString& Name);
// The message for a name that may not: shown, and false returned.
bool CheckDDLName(const QString& Name, const QString& What);

// Key changes of one section of an ini file.
struct TIniKeyChange {
    QString Section;
    QString Key;
    QString Value;
    bool Delete = false;
};
// Applies every change to FileName in one write: the file is replaced as a
// whole (a copy with the changes, renamed over it), so that a failure keeps
// the file as it was. A file that exists but may not be written is left
// byte for byte. False with Error set when nothing was written.
bool WriteIniKeys(const QString& FileName, const std::vector<TIniKeyChange>& Changes, QString& Error);

} // namespace kl

class QColor;
class QLabel;

namespace kl {
// One light of a traffic light (green, red or yellow), named Name.
QLabel* NewTrafficLight(QWidget* Parent, const char* Name, const QColor& Colour);
}

class QLineEdit;
class QPushButton;

namespace kl {
// A button named Name that is never the default button of its dialog.
QPushButton* NewButton(QWidget* Parent, const QString& Name, const QString& Caption, const QString& Hint = {});
// A one-line edit named Name.
QLineEdit* NewEdit(QWidget* Parent, const QString& Name, const QString& Text = {}, const QString& Hint = {});
}

namespace kl {
// The SQLite file that stands for an Access file name (".mdb" becomes ".db").
QString LocalDatabaseFileOf(const QString& FileName);
}

#include <QComboBox>

#include <functional>

namespace kl {
// An editable drop-down whose list is filled when it opens (OnDropDown).
class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};
}
