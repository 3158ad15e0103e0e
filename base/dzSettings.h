#pragma once
// The settings stores outside the database: the per-user registry values of
// the running program, ini files (the program's own and any other), the
// user-parameter text (ini text in a string list, kept per user in the
// database) and the window bounds kept in the registry.
//
// Every value is a QVariant whose VarType decides how it is stored: the kind
// of Default when reading, of Value when writing. The kinds:
//   integers (varSmallint, varInteger, varShortInt, varByte, varWord,
//   varLongWord, varInt64), varSingle, varDouble, varCurrency, varDate,
//   varOleStr, varBoolean, varString (QByteArray, Windows-1252), varUString.
// A value is read back as the type of Default (an int Default gives an int).
// Registry: integers as DWORD (64-bit values cut to 32 bits), Booleans as
//   DWORD 0/1, floats, currency and dates as 8 binary bytes, strings as
//   strings; varOleStr and other kinds are ignored (reading gives Default,
//   writing writes nothing).
// Ini files: integers as decimal text (reading also takes "0x" hex),
//   floats and dates in the FormatSettings format, Booleans "1"/"0", strings
//   as they are; currency and other kinds are ignored.
// User parameters: as ini files, currency as float text, floats read with
//   "," or "."; varOleStr and other kinds are reported through the error
//   message of the dialog layer.
// A stored value that is not of the kind of Default (another registry data
// type, a text that is no number or date) reads as Default in every store;
// no reader raises for it.
// Ini files and user parameters hold one entry per line: writing a name or
// value that would not stay one line (a line break in it, see
// TIniFile::EntryProblem) raises EIniFileException and changes nothing.

#include "rtl/Classes.h"
#include "win/IniFiles.h"  // EIniFileException
#include "win/Registry.h"

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace kl {

// --- registry ----------------------------------------------------------------------
// Section and Name below HKEY_CURRENT_USER\Software\<program>, where program
// is the file name of the running executable without extension.

// Default when the key or the value is missing or of another data type than
// the kind of Default.
QVariant ReadRegistryValue(const QString& Section, const QString& Name, const QVariant& Default);
void WriteRegistryValue(const QString& Section, const QString& Name, const QVariant& Value);
// The same on any root; Path is the key path, "\" and the value name.
QVariant ReadRegValue(HKEY Root, const QString& Path, const QVariant& Default);
// False when the key cannot be opened or created.
bool WriteRegValue(HKEY Root, const QString& Path, const QVariant& Value);
// Name is the text after the last "\", Key the text before it; without "\"
// Key is empty and Name the whole path.
void SplitRegistryPath(const QString& Path, QString& Key, QString& Name);
// The string at Path, "" when missing or not a string.
QString ReadRegistryString(HKEY Root, const QString& Path);
// A value of HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion;
// that key does not exist here, so the result is "".
QString ReadWindowsNTValue(const QString& Name);
// The Windows "RegisteredOwner", else the Office user name of the current
// user; "" when neither is there.
QString GetRegisteredOwner();

// --- ini files ---------------------------------------------------------------------

// The program's ini file: <program folder>/<program>.ini (the file name in
// lower case) when that file exists and its folder is writable, else
// <local application data>/<Program>/<Program>.ini, whose folder is created
// first with CreateFolder.
QString GetIniFileName(bool CreateFolder);
QVariant ReadIniSetting(const QString& Section, const QString& Name, const QVariant& Default);
// Default when the entry is missing or its text is no value of the kind.
QVariant ReadIniValue(const QString& FileName, const QString& Section, const QString& Name,
                      const QVariant& Default);
// The file name (not its folder) is lower-cased unless a file of the given
// name exists; a file that cannot be written is left without a message.
// A name or value with a line break raises EIniFileException.
void WriteIniValue(const QString& FileName, const QString& Section, const QString& Name,
                   const QVariant& Value);
// The same, but a new file is made under FileName as given: a file with one
// name (the shared configuration file). A file of the lower-cased name that
// exists already is written where it is.
void WriteIniValueKeepingName(const QString& FileName, const QString& Section, const QString& Name,
                              const QVariant& Value);

// --- user-parameter text -----------------------------------------------------------
// Writers rewrite Params in canonical form: per section "[Name]", its entries
// "name=value" in order, an empty line. Comment lines do not survive.

// Default when Params is null or the entry is missing.
QVariant ReadUserParams(const TStringList* Params, const QString& Section, const QString& Name,
                        const QVariant& Default);
// Removes the entry and writes it anew at the end of its section.
void WriteUserParams(TStringList& Params, const QString& Section, const QString& Name,
                     const QVariant& Value);
void EraseUserParamSection(TStringList& Params, const QString& Section);
// List receives the section's entry lines "name=value".
void ReadUserParamSection(const TStringList& Params, const QString& Section, TStringList& List);
// List receives the values: of each entry line the second "="-separated
// token, trimmed and without one pair of enclosing quotes.
void ReadUserParamList(const TStringList& Params, const QString& Section, TStringList& List);
// Replaces the section by List's items as entries "1", "2", ...
void WriteUserParamList(TStringList& Params, const QString& Section, const TStringList& List);

// --- window bounds -----------------------------------------------------------------
// Registry section "Forms", values <class name>_left, _top and, for a
// sizeable form, _width and _height; all windows of one class share them.

void RestoreFormBounds(QWidget* Form, bool FitToScreen);
void SaveFormBounds(const QWidget* Form);
// A form the user can resize: its minimum and maximum sizes differ.
bool IsSizeableForm(const QWidget* Form);
// The class name the bounds are kept under (without namespace).
QString FormClassName(const QWidget* Form);

// Keeps a form inside the screen's work area (placed relative to RelativeTo
// when given); set by the window helpers at start-up. Empty: the form stays.
extern std::function<void(QWidget* Form, QWidget* RelativeTo)> FitFormToWorkAreaHook;

} // namespace kl
