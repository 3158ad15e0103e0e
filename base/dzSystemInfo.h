#pragma once
// Facts about the machine, the user and the running program: system version
// tests, names, version texts, rights and power, sessions and idle time,
// environment, the switches of the command line and debugger output.
//
// Here, on Linux: there is no Windows version, no security identifier, no
// token elevation and no Excel; those routines answer as the system does
// when it cannot tell (false, 0, empty). Version numbers exist only for the
// running program, from the application's version.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace kl {

// ------------------------------------------------------------ system version

bool IsWinNT();
bool IsWin2000();
bool IsWinXPOrLater();
bool IsVistaOrLater();
bool IsWin7();
bool IsWow64();
// major * 100 + minor; 0 here.
int WindowsVersionNumber();

// ------------------------------------------------------------ names

// The login name of the account the process runs as; raises EOSError when
// the system does not know it.
QString GetWindowsUserName();
// The host name (at most 255 characters); when it cannot be read a plain
// message box says so and the result is empty.
QString GetComputer();
// No workgroup here: empty.
QString GetWorkgroupName();
// The system language in its own words, e.g. "Deutsch (Deutschland)".
QString GetSystemLanguageName();
// The whole value of the environment variable, empty when it is not set.
QString GetEnvVar(const QString& Name);
// True when the user name in upper case is one of the developer user names
// (registry value "Configuration"/"DeveloperUserNames" of the running
// program, names separated by ";", default empty); with CheckWorkgroup the
// workgroup must also be "ARBEITSGRUPPE".
bool IsDeveloperMachine(bool CheckWorkgroup);

// ------------------------------------------------------------ versions

// The four numbers of the file's version. Only the running program has one
// here: its application version ("major.minor.release.build", missing parts
// 0). False for every other file.
bool ReadFileVersion(const QString& FileName, quint16& Major, quint16& Minor, quint16& Release,
                     quint16& Build);
// "2.1", "2.1.3", "2.1.3.007" or "2.1.3 Build 007"; empty when the file is missing.
QString GetFileVersionText(const QString& FileName, bool BuildWord);
// The same for the running program with "Version " in front; "Version 0.0"
// when it has no version.
QString GetProgramVersionText(bool BuildWord);
// "major.minor.release.build"; empty when the file is missing.
QString GetFileVersionNumbers(const QString& FileName);
// True when the running code lies in a shared library rather than the program.
bool IsLibraryModule();

// ------------------------------------------------------------ rights and power

// A security identifier as its bytes; empty: there are none here.
QByteArray CreateAdminsSid();
// 0 not an administrator, 1 administrator filtered by user account control,
// 2 elevated; 0 here.
int GetElevationState();
// 0 with Sid filled, else the system error code (here always 50, not supported).
int GetAccountSID(const QString& SystemName, const QString& AccountName, QByteArray& Sid);
bool SetProcessPrivilege(const QString& Name, bool Enable);
bool EnableShutdownPrivilege();

// The exit flags of ShutdownWindows.
constexpr unsigned EWX_LOGOFF = 0x00;
constexpr unsigned EWX_SHUTDOWN = 0x01;
constexpr unsigned EWX_REBOOT = 0x02;
constexpr unsigned EWX_FORCE = 0x04;
constexpr unsigned EWX_POWEROFF = 0x08;
constexpr unsigned EWX_FORCEIFHUNG = 0x10;

// Logs off (the login session ends), shuts down or restarts through systemd;
// the force flags pass over the inhibitors of other programs. False when the
// system refuses.
bool ShutdownWindows(unsigned Flags);
// Mode 1 hibernates, any other standby; false when the system refuses.
bool SuspendSystem(int Mode);
// Ends the process at once with exit code 0; nothing is saved or closed.
bool TerminateOwnProcess();
// Locks the session's screen through the login manager; a plain message box
// tells when that is missing ("DLL nicht gefunden !") or refuses
// ("Funktion nicht gefunden !").
void LockComputer();

// ------------------------------------------------------------ sessions and input

// True in a remote-desktop session (xrdp) or on an X display reached over
// the network.
bool IsRemoteSession();
// Whether someone watches the desktop cannot be told here: false.
bool IsRemoteControlled();
// True inside a Microsoft virtual machine (from the firmware's system vendor
// and product).
bool IsInVirtualPC();
// Whole seconds since the user's last keyboard or mouse input.
qint64 GetIdleSeconds();
// Whether the desktop names a program that opens .xlsx files.
bool IsExcelInstalled();

// ------------------------------------------------------------ command line
// A switch is a word that begins with "-", "/" or "\" followed by its name;
// a value follows "=" or ":" right after the name. A switch without value
// reads "TRUE". Names compare without regard to case.

// The program's parameters (QCoreApplication::arguments()) are looked at in
// order; the first switch that begins with Name decides: its value (at most
// 255 characters), "TRUE" when it is Name alone, and empty when it is a
// longer word ("-qx" for "q").
QString GetParamValue(const QString& Name);
// The same on a given argument list, Arguments[0] being the program.
QString GetParamValue(const QString& Name, const QStringList& Arguments);
bool HasParam(const QString& Name);
// The same question on a command-line text (the one a second instance
// hands over), after the running program's path. The first word whose whole
// name is Name decides.
QString GetParamValueFrom(const QString& Name, const QString& CommandLine);
bool HasParamIn(const QString& Name, const QString& CommandLine);

// ------------------------------------------------------------ output

// The program's file name, ": " and Text to the debug output.
void DebugOutput(const QString& Text);

// The plain message box of GetComputer and LockComputer (not the dialog
// layer). Tests install a handler; without one a QMessageBox shows.
using TPlainMessageHandler = std::function<void(const QString& Text)>;
extern TPlainMessageHandler PlainMessageHandler;
void ShowPlainMessage(const QString& Text);

} // namespace kl
