#pragma once
// The interface language. The program is built in German; other languages
// come from language files beside the program (the format is described in
// dzLocalize.cpp). At start the stored choice decides which file is loaded
// (command line, program ini file, registry, system language); the very first
// start of kelvo offers a choice; the "Sprache" menu lists the files found.
//
// Languages are Windows locale identifiers (LCID): primary language in the
// low 10 bits, sublanguage above (1033 English, United States; 9 English).
// A language code is the three-letter abbreviation of an LCID ("DEU",
// "ENU"), of a bare primary language its first two letters ("DE", "EN");
// LCID 0 has the empty code.
//
// A switch replaces the translations of the texts read with
// QCoreApplication::translate and translates the text properties of every
// open window (and of windows shown later); restoring the built-in language
// puts the German texts back.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace kl {

// Date and time formats of Windows (the German defaults here) or of the
// interface language.
enum TTimeformatSetting { tfWindows, tfLanguage };
extern TTimeformatSetting TimeformatSetting;

// The click event of a language menu entry; Sender->data() is the LCID.
using TMenuClickEvent = std::function<void(QAction* Sender)>;

// Program start, before the first window: "dev" as the first parameter keeps
// the built-in language; else LocalID of the ini file's "General", else of
// the command line, else of the registry's "Configuration" (default 0, the
// built-in language); a registry value of -1 leaves it to the system
// language ("DE" or "EN"). Then CheckLanguageResource.
void SelectStartLanguage();
// The same on a given argument list, Arguments[0] being the program.
void SelectStartLanguage(const QStringList& Arguments);
// First start of kelvo, only when a language file with the extension ".en"
// exists: with no choice stored anywhere, AskUILanguage offers the languages
// and the answer is stored as LocalID in the registry's "Configuration";
// otherwise the stored choice is switched to.
void FirstStartLanguage(const QList<int>& OfferedLCIDs);
void FirstStartLanguage(const QList<int>& OfferedLCIDs, const QStringList& Arguments);
// With a negative CurrentLCID a choice through the dialog layer among the
// offered languages, then the switch; with any other value no question. The
// result is the current language.
int AskUILanguage(int CurrentLCID, const QList<int>& OfferedLCIDs);

// Switch to the language file of the language; true when a file was loaded,
// or for LCID 0 / the empty code when the built-in language was restored (its
// locale then is that of the original language, German when none is named).
// False leaves the language as it was.
bool SetLanguageLCID(int LCID, int OriginalLCID);
bool SetLanguageCode(const QString& Code, const QString& OriginalCode);
// True when no language file is loaded or the loaded one fits the program's
// version; otherwise the built-in language is restored and a bilingual error
// message says so.
bool CheckLanguageResource();

// The menu is visible only when a language file exists; its entries are then
// the built-in language (LCID 7) and one per language file.
void BuildLanguageMenu(QMenu* MenuItem, const TMenuClickEvent& OnClick);
// An entry captioned with the language's native name, the LCID as its data,
// checked when it is the current language.
QAction* AddLanguageMenuItem(int LCID, QMenu* Menu, const TMenuClickEvent& OnClick);

// Native name + " (" + code + ")", e.g. "English (EN)".
QString LanguageCaption(int LCID);
QString LanguageCode(int LCID);
QString LanguageNativeName(int LCID);
// The LCID of a code, 0 when the code is unknown.
int LanguageCodeToLCID(const QString& Code);
// The LCID of the loaded language file, Default when the built-in language
// is in use.
int CurrentLanguageID(int Default = 7);
bool IsGermanSystem();
bool IsEnglishUI();

// Qt's own widgets (calendars, file dialogs, the edit menus of text fields)
// in the interface language: the default locale becomes that of the
// language (German for the built-in one) and Qt's translations of it are
// loaded from the Qt installation. FormatSettings are not touched. Each
// program calls it at start, before its first window; a language switch
// calls it again. False when Qt's translations of the language are missing.
bool ApplyQtLocale();

// FormatSettings := the formats of Windows or, with tfLanguage, of the
// interface language.
void ApplyTimeFormatSetting();
// Short date format + " " + short time format as Setting would give them.
QString DateTimeFormatPreview(TTimeformatSetting Setting);

// --- the language files --------------------------------------------------------

// The folder searched for language files; the program folder when empty.
extern QString LanguageFileFolder;
// The codes (extensions, as written) of the language files present, sorted.
QStringList LanguageFileCodes();
// The path of the file loaded now, empty with the built-in language.
QString LoadedLanguageFile();

// Decides which objects and text properties a switch leaves alone: called
// with an empty PropertyName for an object (true skips it and its children)
// and with each property name. The default excludes a null object, the
// classes TADOConnection and TFrmSplash and every property "GradientTheme".
using TTranslateExclusion = std::function<bool(const QObject* Object, const QString& PropertyName)>;
extern TTranslateExclusion TranslateExclusion;

} // namespace kl
