#pragma once
// The run-time state of KLReport and its start: the connection string from
// Kelvo.ini, the report-related system settings, the report folder, and the
// identification and login of the user. Every failure of the start ends the
// program (TerminateApplicationHook).

#include <QString>
#include <Qt>

#include <functional>

namespace kl {

class TADOConnection;

// The firm's address line, address block and footer text for the templates.
extern QString TemplateAddressLine;
extern QString TemplateAddressBlock;
extern QString TemplateFooterText;
// The folder whose *.fr3 files make up the report list, ending in "/".
extern QString ReportFolder;
// The login name; the user's key, name and security level (0 to 5).
extern QString CurrentUserShortcut;
extern int CurrentUserSecurityLevel;

// The keys held down at this moment (Shift forces the login dialog, Ctrl
// the connection dialog); tests replace it.
extern std::function<Qt::KeyboardModifiers()> ReportKeyboardModifiers;
// The login name of the process's account; tests replace it.
extern std::function<QString()> ReportLoginName;

// The connection of KLReport (the main connection of the SQL helpers once
// opened); set by the main window when it is created.
extern TADOConnection* ReportConnection;

// Folder with trailing blanks, slashes and backslashes removed and one "/"
// appended.
QString WithTrailingSlash(const QString& Folder);
// The report folder for the stored value of Config/ReportPath (Setting
// empty: not stored): that folder when it exists, else
// <ProgramFolder>/Reports/.
QString ReportFolderFromSetting(const QString& Setting, const QString& ProgramFolder);

// Opens the database named by IniFileName (empty: the shared Kelvo.ini) on
// ReportConnection and, with DoLogin, logs the user in. False when the start
// failed (the program has then been asked to end).
bool OpenDatabase(const QString& IniFileName, bool ShowProgress, bool Silent, bool DoLogin,
                  bool SkipConnectionDialog, bool ReadSysConfig);
bool LoginAndLoadSettings(bool ShowProgress, bool Silent, bool DoLogin, bool ReadSysConfig);

// The text of status panel 0: " " + name (+ " (login)") (+ " *").
QString ReportUserStatusText();

} // namespace kl
