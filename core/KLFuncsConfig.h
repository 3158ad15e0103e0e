#pragma once
// The shared configuration file Kelvo.ini (database connection and the
// machine-wide switches of all three programs), the two program modes and
// the global values that depend on them.
//
// The values below are filled once by InitKLFuncsConfig at program start,
// after the application object exists and before any window is made.

#include "rtl/Classes.h"  // TStringList

#include <QString>
#include <QVariant>

namespace kl {

// The file name of the shared configuration file.
inline constexpr char KLConfigFileName[] = "Kelvo.ini";

// The right GUIDs of the session user (filled at login).
extern TStringList UserRights;

// The environment of a U3 smart drive; empty when unset.
extern QString U3AppDataPath;
extern QString U3HostExecPath;
extern QString U3DeviceExecPath;
extern QString U3DeviceDocumentPath;
extern QString U3DeviceSerial;

// There are no U3 smart drives here: always false.
extern bool IsU3Mode;
// The program folder has the sub-folders "App" and "Data".
extern bool IsPortableMode;
// <program folder>/Data, in every mode.
extern QString PortableDataPath;
// <program folder>/Other/Help, where local help files are looked for.
extern QString HelpFolder;
// The screen's work area is at most 600 pixels high.
extern bool SmallScreen;
// "Kelvo", with " U3" and/or " PA" in the special modes.
extern QString ProgramTitle;
// The online manual: the installation's address of it (General/ManualURL of
// the shared configuration file, no built-in value) + "/pro2"; empty when unset.
extern QString ManualURL;
// The program's version text and the schema patch level, "... (PL82)".
extern QString ProgramVersionText;
// The path of the configuration file, fixed at the first ReadGlobalParam or
// WriteGlobalParam (or set by the program start); empty until then.
extern QString GlobalConfigFileName;

// Where the user's own files (backups, printed reports) go by default: the
// documents folder, in portable mode PortableDataPath. Never the program
// folder, which an installation does not let the user write.
QString UserFilesFolder();

// True when Folder has a sub-folder "App" and a sub-folder "Data".
bool IsPortableProgramFolder(const QString& Folder);

// The unit start: fills the values above and loads the scrambler keys of
// the configuration file.
void InitKLFuncsConfig();

// Where Kelvo.ini is: in portable mode in PortableDataPath (not tested);
// else the first existing of Folder (empty: the program folder), the folder
// of $KLDBCONFIGPATH (unset: "/"), the home folder and <local application
// data>/Kelvo; else <roaming application data>/Kelvo. Both product folders
// are created on the way.
QString GetConfigFileName(const QString& Folder);

// True when the configuration file File is there but cannot be read (its
// access rights); the programs then end with ConfigFileUnreadableMessage
// rather than run as if no file were there.
bool ConfigFileUnreadable(const QString& File);
QString ConfigFileUnreadableMessage(const QString& File);

// Key of Section in GlobalConfigFileName, typed like Default; Default when
// the file or the key is missing.
QVariant ReadGlobalParam(const QString& Section, const QString& Key, const QVariant& Default);
// A write to a file that cannot be written fails without a message.
void WriteGlobalParam(const QString& Section, const QString& Key, const QVariant& Value);

} // namespace kl
