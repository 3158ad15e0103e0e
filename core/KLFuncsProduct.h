#pragma once
// Product data as texts and numbers for every window: hot-key texts, user
// counts, project-state names, the colour of input fields, contact captions
// and the one-line address of a client, the report folder, the program's time
// format, the rounding of worked minutes and the age of the last
// synchronisation.

#include "base/KLIncludes.h" // TProjectState, TKLRoundMinutesMode, TKLContactType, TColor

#include <QString>

#include <functional>

class QWidget;

namespace kl {

class TDataSet;

// The session values the product routines read. The user and system
// configuration and the main window's hot-key registration fill them at
// start-up; an empty entry reads as the value named after it.
struct TKLFuncsSession {
    std::function<bool()> UseHotkeys;          // user configuration; false
    std::function<int()> HotKeyModifier;       // user configuration; 0
    std::function<bool()> HotkeysRegistered;   // main window; false
    std::function<bool()> TimesDecimal;        // user configuration; false
    std::function<QString()> ReportPath;       // system configuration; empty
    std::function<bool()> ReportPathNotFound;  // system configuration; false
    std::function<QString()> UserNr;           // the session user; empty
};
extern TKLFuncsSession KLFuncsSession;

// Groups of the text phrases (column textphrases.groupid).
enum KLTextphraseGroupID {
    kltpGeneral, kltpTodo, kltpHistory, kltpTimestamp, kltpProject, kltpNotes, kltpEmail,
    kltpProjectitems, kltpInvoice
};

// The hot-key modifier bits.
constexpr int HotkeyModAlt = 1;
constexpr int HotkeyModCtrl = 2;
constexpr int HotkeyModShift = 4;
constexpr int HotkeyModWin = 8;

// "hh:nn" or, in a 12-hour locale, "hh:nn AM/PM"; set by InitTimeFormat.
extern QString ShortTimeFormatText;

// 3 "Strg+Alt", 5 "Shift+Alt", 6 "Strg+Shift", 7 "Strg+Shift+Alt", 8 "Windows"; else empty.
QString GetHotkeyModifierText(int Modifier);
// False where a hot key of Modifier with FunctionKey ("F1" … "F12") never
// reaches the program: Ctrl+Alt (exactly) with a function key switches the
// console on X11. An empty FunctionKey asks whether the modifier loses any of them.
bool HotkeyReachesProgram(int Modifier, const QString& FunctionKey);
// A caption or hint with a hot-key suffix behind "#9": hot keys on and
// registered, "#9" becomes two tabs and "Win+" the modifier text and "+"
// (a function key that never reaches the program is left out); on
// but not registered, unchanged; off, the text before the first "#9".
QString ApplyHotkeyText(const QString& Text);
// The same for the texts of every action and the tool tip of every widget of
// Form; nothing unless the hot keys are registered.
void ApplyHotkeyTexts(QWidget* Form);

// Users other than KLADMIN that are not cancelled; CountActiveUsers only the active ones.
int CountUsers();
int CountActiveUsers();

// psRunning gives "Aktiv" only with ShowActive.
QString GetProjectStateText(TProjectState State, bool ShowActive);
// clWindow for Mode 1, else clInfoBk.
TColor GetInputColor(quint8 Mode);

// "Name / Salutation Description (type)"; parts that are empty drop out.
void FormatContactCaption(TKLContactType ContactType, const QString& Name, const QString& Description,
                          QString& Text, int Salutation);
// address1, address2, zip and city, state, country of the current row joined
// by Separator; the zip and the city stand together with one blank. ForCSV
// puts "/" in front of every double quote. Empty for nullptr.
QString FormatClientAddress(TDataSet* DataSet, const QString& Separator, bool ForCSV);

// The report folder of the system configuration, else <program>/Reports/,
// else the application documents folder, else the program folder; with a
// trailing "/".
QString GetReportPath();

// Times without seconds everywhere; sets ShortTimeFormatText.
void InitTimeFormat();

// Minutes raised to the next multiple of the mode's period when the
// remainder is at least Threshold; a multiple stays as it is.
int RoundMinutes(int Minutes, TKLRoundMinutesMode Mode, int BillingUnitMinutes, int Threshold);

// Days * 1440 + hours * 60 + minutes from Before to Now, seconds dropped;
// when Before lies after Now, Now counts one day later.
int MinutesSince(TDateTime Now, TDateTime Before);
// "vor %d Minuten", "vor %.1f Stunden" or "vor %d Tagen".
QString FormatSyncAge(TDateTime LastSync);

} // namespace kl
