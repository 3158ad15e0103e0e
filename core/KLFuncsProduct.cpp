/*
 * Builds the texts and small values that the user interface shows: hotkey captions, user counts,
 * project states, contact and address lines, the report folder, rounded minutes and the age of the
 * last synchronisation. What depends on the running session is asked through the callbacks of
 * KLFuncsSession at the time of the call, so these must be set before the hotkey and report path
 * functions can give more than their fallbacks. The hotkey functions build on one another, from a
 * whole form down to the name of the modifier. The user counts read the database, and the
 * remaining functions work on their arguments, the global format settings or the clock.
 */
#include "core/KLFuncsProduct.h"

#include "ado/DB.h"
#include "base/dzFiles.h"
#include "base/dzString.h"
#include "core/KLDataset.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <limits>

namespace kl {

TKLFuncsSession KLFuncsSession;
QString ShortTimeFormatText = QStringLiteral("hh:nn");

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("KLFuncs", Text); }

// A callback that was never set counts as false, as calling an empty std::function would throw.
bool SessionFlag(const std::function<bool()>& Value) { return Value && Value(); }

// The statement must name its count "anzahl", because the value is fetched by that column name.
int CountWith(const char* SQL)
{
    return DataOpenSQLFieldValue(QString::fromLatin1(SQL), QStringLiteral("anzahl"), 0).toInt();
}

QString ProductProgramFolder()
{
    return IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
}

} // namespace

QString GetHotkeyModifierText(int Modifier)
{
    // Only these exact combinations have a text; a single Ctrl, Alt or Shift gives an empty
    // string.
    switch (Modifier) {
    case HotkeyModCtrl | HotkeyModAlt: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Strg+Alt"));
    case HotkeyModShift | HotkeyModAlt: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Shift+Alt"));
    case HotkeyModCtrl | HotkeyModShift: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Strg+Shift"));
    case HotkeyModCtrl | HotkeyModShift | HotkeyModAlt:
        return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Strg+Shift+Alt"));
    case HotkeyModWin: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Windows"));
    default: return QString();
    }
}

bool HotkeyReachesProgram(int Modifier, const QString& FunctionKey)
{
    // With Shift or the Windows key as well it is an ordinary function key.
    if (Modifier != (HotkeyModCtrl | HotkeyModAlt))
        return true;
    // An empty key asks about the modifier as a whole: ApplyHotkeyText calls it that way to learn
    // whether function keys have to be taken out.
    if (FunctionKey.isEmpty())
        return false;
    static const QRegularExpression F(QStringLiteral("^F(1[0-2]|[1-9])$"), QRegularExpression::CaseInsensitiveOption);
    return !F.match(FunctionKey).hasMatch();
}

// There are three outcomes. With hotkeys switched off the text is cut at the "#9" marker; switched
// on but not registered it comes back unchanged, marker included; registered, the marker becomes
// two tabs and "Win+" the modifier in use. With Ctrl+Alt, "Start#9Win+S" ends in "Strg+Alt+S".
QString ApplyHotkeyText(const QString& Text)
{
    static const QString Suffix = QStringLiteral("#9");
    if (!SessionFlag(KLFuncsSession.UseHotkeys)) {
        const qsizetype P = Text.indexOf(Suffix);
        return P < 0 ? Text : Text.left(P);
    }
    if (!SessionFlag(KLFuncsSession.HotkeysRegistered))
        return Text;
    const int Modifier = KLFuncsSession.HotKeyModifier ? KLFuncsSession.HotKeyModifier() : 0;
    QString S = ReplaceAllNoCase(Text, Suffix, QStringLiteral("\t\t"));
    if (!HotkeyReachesProgram(Modifier, QString())) {
        // Ctrl+Alt with F1 to F12 switches the console: such a key is not offered.
        static const QRegularExpression FKey(QStringLiteral("[\\t ]*\\(?Win\\+F(1[0-2]|[1-9])\\b\\)?"),
                                             QRegularExpression::CaseInsensitiveOption);
        // This must come before "Win+" is replaced, since the pattern looks for that prefix. It
        // takes the tabs and brackets along, so "Start#9Win+F5" leaves just "Start"; the word
        // boundary keeps F1 from matching within F13.
        S.remove(FKey);
    }
    return ReplaceAllNoCase(S, QStringLiteral("Win+"), GetHotkeyModifierText(Modifier) + u'+');
}

// The new texts are stored in the form itself, so a later change of the modifier finds no "Win+"
// left to replace.
void ApplyHotkeyTexts(QWidget* Form)
{
    if (!Form || !SessionFlag(KLFuncsSession.HotkeysRegistered))
        return;
    auto Apply = [](const QString& Text) {
        return ApplyHotkeyText(ReplaceAllNoCase(Text, QStringLiteral("#9"), QStringLiteral("\t\t")));
    };
    // Menu items and actions are both QActions here: the caption and the hint.
    for (QAction* Action : Form->findChildren<QAction*>()) {
        if (!Action->text().isEmpty())
            Action->setText(Apply(Action->text()));
        if (!Action->toolTip().isEmpty())
            Action->setToolTip(Apply(Action->toolTip()));
    }
    for (QWidget* Control : Form->findChildren<QWidget*>())
        if (!Control->toolTip().isEmpty())
            Control->setToolTip(Apply(Control->toolTip()));
}

// A row whose shortcut is NULL is not counted either, as the SQL comparison with NULL is not true.
int CountUsers()
{
    return CountWith("select count(*) as anzahl from users where shortcut <> 'KLADMIN' and storniert is null");
}

int CountActiveUsers()
{
    return CountWith("select count(*) as anzahl from users where shortcut <> 'KLADMIN' and storniert is null"
                     " and active <> 0");
}

QString GetProjectStateText(TProjectState State, bool ShowActive)
{
    // A running project has a text only on request, so that a caller can leave the normal state
    // unmarked.
    switch (State) {
    case psRunning: return ShowActive ? Tr(QT_TRANSLATE_NOOP("KLFuncs", "Aktiv")) : QString();
    case psPaused: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Pausiert"));
    case psCancled: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Abgebrochen"));
    case psFinished: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Abgeschlossen"));
    case psInactive: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Inaktiv"));
    case psAccounted: return Tr(QT_TRANSLATE_NOOP("KLFuncs", "Abgerechnet"));
    }
    return QString();
}

TColor GetInputColor(quint8 Mode)
{
    return Mode == 1 ? clWindow : clInfoBk;
}

void FormatContactCaption(TKLContactType ContactType, const QString& Name, const QString& Description,
                          QString& Text, int Salutation)
{
    // A salutation number beyond the table has no text.
    const QString SalutationText =
        Salutation > 0 && Salutation < SalutationCount ? SalutationTexts[Salutation] : QString();
    QString Second = SalutationText.isEmpty() ? QString() : SalutationText + u' ';
    Second += TrimTrailingBreaks(Description);
    // The separator appears only between two filled parts: "Meyer" and "Anruf" give "Meyer /
    // Anruf", a blank name gives "Anruf" alone. The type in brackets follows in either case.
    if (!Trim(Name).isEmpty()) {
        Text = Name;
        if (!Second.isEmpty())
            Text += QStringLiteral(" / ") + Second;
    } else {
        Text = Second;
    }
    const int Type = int(ContactType);
    Text += QStringLiteral(" (") + (Type >= 0 && Type < ContactTypeCount ? ContactTypeNames[Type] : QString())
            + u')';
}

QString FormatClientAddress(TDataSet* DataSet, const QString& Separator, bool ForCSV)
{
    if (!DataSet)
        return QString();
    // A field the data set lacks reads as empty, and Add skips empty parts, so no doubled
    // separators arise.
    auto Value = [DataSet](const char* Name) {
        const TField* F = DataSet->FindField(QString::fromLatin1(Name));
        return F ? F->AsString() : QString();
    };
    QString Result;
    auto Add = [&Result, &Separator](const QString& Part) {
        if (Part.isEmpty())
            return;
        if (!Result.isEmpty())
            Result += Separator;
        Result += Part;
    };
    Add(Value("address1"));
    Add(Value("address2"));
    const QString Zip = Value("zip");
    const QString City = Value("city");
    // Zip and city form one part, joined by a space only when both are filled.
    if (!Zip.isEmpty() && !City.isEmpty())
        Add(Zip + u' ' + City);
    else
        Add(Zip.isEmpty() ? City : Zip);
    Add(Value("state"));
    Add(Value("country"));
    if (ForCSV)
        Result.replace(u'"', QStringLiteral("/\""));
    return Result;
}

QString GetReportPath()
{
    QString Path = KLFuncsSession.ReportPath ? KLFuncsSession.ReportPath() : QString();
    Path = Trim(CutTrailingSeparators(Path));
    // The fallbacks are tried in order: the session's path, "Reports" beside the program, the
    // documents folder, and last the program folder, which is not checked for existence.
    if (SessionFlag(KLFuncsSession.ReportPathNotFound) || Path.isEmpty() || !DirectoryExists(Path)) {
        Path = ProductProgramFolder() + QStringLiteral("Reports");
        if (!DirectoryExists(Path)) {
            Path = GetAppDocumentsDir();
            if (Path.isEmpty() || !DirectoryExists(Path))
                Path = ProductProgramFolder();
        }
    }
    return IncludeTrailingPathDelimiter(Path);
}

void InitTimeFormat()
{
    FormatSettings.LongTimeFormat = FormatSettings.ShortTimeFormat;
    ShortTimeFormatText = FormatSettings.TimeAMString.isEmpty() ? QStringLiteral("hh:nn")
                                                                 : QStringLiteral("hh:nn AM/PM");
}

// Rounds up only once the remainder reaches Threshold. With 15 minutes and a threshold of 5, 64
// stays 64 (remainder 4) and 65 becomes 75.
int RoundMinutes(int Minutes, TKLRoundMinutesMode Mode, int BillingUnitMinutes, int Threshold)
{
    int Period = 0;
    switch (Mode) {
    case rmmOff: Period = 0; break;
    case rmmBillingPeriod: Period = BillingUnitMinutes; break;
    case rmm5min: Period = 5; break;
    case rmm10min: Period = 10; break;
    case rmm15min: Period = 15; break;
    case rmm30min: Period = 30; break;
    case rmm45min: Period = 45; break;
    case rmm60min: Period = 60; break;
    }
    // The test for a period below 1 must stay first: it covers rmmOff and a billing unit of 0,
    // which would otherwise divide by zero.
    if (Period < 1 || Minutes % Period < Threshold)
        return Minutes;
    // Up to the next multiple; a multiple stays as it is.
    const qint64 Quotient = Minutes / Period + (Minutes % Period > 0 ? 1 : 0);
    // Calculated in 64 bits, so that a result beyond int is noticed and the minutes are returned
    // unrounded.
    const qint64 Result = Quotient * Period;
    return Result > std::numeric_limits<int>::max() ? Minutes : int(Result);
}

int MinutesSince(TDateTime Now, TDateTime Before)
{
    // A start later than the end is taken as a span over midnight: 23:50 to 00:10 gives 20
    // minutes.
    if (Before > Now)
        Now += 1;
    // Whole minutes of the difference, taken on the millisecond so that a
    // difference of exactly 90 minutes does not come out as 89.
    const qint64 Ms = std::llround((Now - Before) * 86400000.0);
    return int(Ms / 60000);
}

QString FormatSyncAge(TDateTime LastSync)
{
    if (LastSync <= 0)
        return Tr(QT_TRANSLATE_NOOP("KLFuncs", "noch keine Synchronisation vorgenommen"));
    const TDateTime Current = kl::Now();
    const int M = MinutesSince(Current, LastSync);
    if (M < 60)
        return Format(Tr(QT_TRANSLATE_NOOP("KLFuncs", "vor %d Minuten")), M);
    // From 24 hours on, calendar days are counted rather than full ones: Monday 23:00 to Wednesday
    // 00:00 is 25 hours but reads as 2 days.
    if (M >= 1440)
        return Format(Tr(QT_TRANSLATE_NOOP("KLFuncs", "vor %d Tagen")),
                      int(std::floor(Current) - std::floor(LastSync)));
    return Format(Tr(QT_TRANSLATE_NOOP("KLFuncs", "vor %.1f Stunden")), M / 60.0);
}

} // namespace kl
