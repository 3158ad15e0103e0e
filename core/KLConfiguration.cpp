/*
 * Loads a user's program settings from the settings text of the users row into the fields of one
 * shared TConfiguration object, and saves them again. ReadConfig first fills userparams from the
 * row, then picks the fields out of that list with a default for missing entries, setting the
 * language and time format on the way. WriteConfig puts the fields back into userparams and leaves
 * the row to WriteUserParamsToDB. UserParamStore points to the same list, so a change there is
 * visible to both. Call ReadConfig for a user before WriteConfig, otherwise field values that
 * never came from the row are saved over it.
 */
#include "core/KLConfiguration.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"

#include "base/dzDb.h"
#include "base/dzDateTime.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/DateUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace kl {

namespace {

// The instance behind the Configuration pointer. It is built during static initialisation, before
// main, so its constructor must not rely on an application object or on Cfg and Act, which are
// initialised after it.
TConfiguration GlobalConfiguration;

// The two sections of the settings text. Changing either text orphans the entries users have
// already stored, and their fields fall back to the defaults.
const QString Cfg = QStringLiteral("Config");
const QString Act = QStringLiteral("Actions");

// Needs an existing application object, since Qt derives the folder from it. Here it only serves
// the default of Backuppath.
QString ConfigurationProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool OneMonitor()
{
    // The cast fails in a program that runs with a plain QCoreApplication, and the short circuit
    // then keeps screens() from being asked. Such a program counts as not having one monitor.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::screens().size() == 1;
}

// Date text in the locale format; a text that is no date keeps Current.
TDateTime ReadDate(const TStringList& P, const QString& Key, TDateTime Default, TDateTime Current)
{
    // The default passes through the same text form as a stored value, so a missing entry parses
    // back to Default, without its time of day. Current is only used when the stored text does not
    // parse, for instance one written in another date format.
    const QString Text = ReadUserParams(&P, Cfg, Key, DateToStr(Default)).toString();
    TDateTime Value = 0;
    return TryStrToDate(Text, Value) ? Value : Current;
}

// Works like ReadDate but on the Actions section, and an unreadable text gives Default instead of
// the field's present value.
TDateTime ReadTime(const TStringList& P, const QString& Key, TDateTime Default)
{
    const QString Text = ReadUserParams(&P, Act, Key, TimeToStr(Default)).toString();
    TDateTime Value = 0;
    return TryStrToTime(Text, Value) ? Value : Default;
}

} // namespace

// A plain address, so it is valid even for code that runs before GlobalConfiguration is
// constructed; the object's contents are not.
TConfiguration* Configuration = &GlobalConfiguration;

TConfiguration::TConfiguration()
{
    // Readers that go through UserParamStore get a valid, empty list even before a user's settings
    // are loaded.
    UserParamStore = &userparams;
}

TConfiguration::~TConfiguration()
{
    // Another TConfiguration may have taken over UserParamStore since. Only a pointer to this
    // object's own list is cleared, so that it does not dangle while the other object's stays in
    // use.
    if (UserParamStore == &userparams)
        UserParamStore = nullptr;
}

// Replaces the list with the settings of user_nr. The list is cleared before anything can fail, so
// after false it is empty and holds nothing of the previous user.
bool TConfiguration::ReadUserParamsFromDB(const QString& user_nr)
{
    userparams.Clear();
    if (user_nr.isEmpty())
        return false;
    std::unique_ptr<TDataSet> Q = DataOpenSQL(QStringLiteral("select settings from users where user_nr = ?"),
                                              {user_nr});
    // No dataset means the query failed, Eof means there is no such user; both count as not read.
    if (!Q || Q->Eof())
        return false;
    userparams.SetText(Q->FieldByName(QStringLiteral("settings"))->AsString());
    // Set again on each successful load, so that the object loaded last is the one UserParamStore
    // shows.
    UserParamStore = &userparams;
    // Passwords of older versions leave the row that everyone can read.
    if (MoveUserSecretsOutOfParams(userparams, user_nr))
        WriteUserParamsToDB(user_nr);
    // True says that the row was read. It does not depend on the write above, which reports its
    // own failure in a dialog.
    return true;
}

// Shares the whole path with the database variant, including the clearing of the list and the
// removal of passwords from the row.
bool TConfiguration::ReadUserParamsFromREST(const QString& user_nr)
{
    // DataOpenSQL answers through the web server while RESTMode is on; a
    // failed request or an error response gives no dataset.
    return ReadUserParamsFromDB(user_nr);
}

// Fills the fields from the settings of user_nr. When the row cannot be read it returns before the
// first assignment, so the fields keep their old values while userparams is already empty.
bool TConfiguration::ReadConfig(const QString& user_nr)
{
    const bool Read = RESTMode ? ReadUserParamsFromREST(user_nr) : ReadUserParamsFromDB(user_nr);
    if (!Read)
        return false;
    const TStringList& P = userparams;
    // The short readers below share one pattern: key, default and, where offered, a section that
    // is Config unless Act is passed. They hold P by reference and so read the list just loaded.
    auto B = [&P](const QString& Key, bool Default, const QString& Section = Cfg) {
        return ReadUserParams(&P, Section, Key, Default).toBool();
    };
    auto I = [&P](const QString& Key, int Default, const QString& Section = Cfg) {
        return ReadUserParams(&P, Section, Key, Default).toInt();
    };
    auto S = [&P](const QString& Key, const QString& Default, const QString& Section = Cfg) {
        return ReadUserParams(&P, Section, Key, Default).toString();
    };
    // Colours travel as 64-bit integers in both directions; WriteConfig casts them the same way.
    auto C = [&P](const QString& Key, TColor Default) {
        return TColor(ReadUserParams(&P, Cfg, Key, qint64(Default)).toLongLong());
    };
    // Enumerations and sizes only inside their range, else the default: a
    // stray value would otherwise become an ordinal without a name or a
    // window that cannot be seen.
    auto E = [&P](const QString& Key, auto Default, decltype(Default) Last) {
        // Last is the highest enumerator accepted. When an enumeration grows at its end, the calls
        // below must name the new last value, or a stored new value is replaced by the default.
        return ReadUserParamEnum(&P, Cfg, Key, Default, Last);
    };
    auto R = [&P](const QString& Key, int Default, int Min, int Max) {
        return ReadUserParamInRange(&P, Cfg, Key, Default, Min, Max);
    };
    // The settings dialog offers an opacity of 20 to 100 percent.
    constexpr int MinOpacity = 20;
    constexpr int MaxWindowSize = 100000;
    // In these modes the project reminder, the statistics on shutdown and the tips at startup are
    // off by default. A stored value still wins.
    const bool SpecialMode = IsU3Mode || IsPortableMode;

    TimeformatSetting = I(QStringLiteral("TimeformatSetting"), 0);
    // The member hides the namespace variable of the same name, hence the qualification. Only 1
    // selects tfLanguage; other numbers give tfWindows.
    kl::TimeformatSetting = TimeformatSetting == 1 ? tfLanguage : tfWindows;

    // With "dev" as the first argument the language in use stays untouched. value(1) gives an
    // empty text when there is no argument, so a normal start passes the test.
    if (QCoreApplication::arguments().value(1) != QLatin1String("dev")) {
        const QString CmdLine = GetParamValue(QStringLiteral("LocalID"));
        bool Ok = false;
        const int CmdLineID = CmdLine.toInt(&Ok);
        // The global parameter comes first, then the LocalID of the command line, then the user's
        // own "Sprache". -1 stands for "not given": without a global entry and with a command line
        // value that is no number, LCID is -1 and the user's entry decides, or the current
        // language if that is missing too.
        int LCID = ReadGlobalParam(QStringLiteral("General"), QStringLiteral("LocalID"), Ok ? CmdLineID : -1).toInt();
        const int InUse = CurrentLanguageID();
        if (LCID == -1)
            LCID = I(QStringLiteral("Sprache"), InUse);
        if (LCID != InUse) {
            // A language that cannot be set is replaced by a second attempt with 0. The resource
            // check runs after either attempt, but not when the language stays the same.
            if (!SetLanguageLCID(LCID, InUse))
                SetLanguageLCID(0, InUse);
            CheckLanguageResource();
        }
    }
    // Comes after the language choice and before the date and time texts further down are parsed,
    // so ReadDate and ReadTime work with the format set up here.
    ApplyTimeFormatSetting();
    InitTimeFormat();

    ShowProjectChart = B(QStringLiteral("ShowProjectChart"), true);
    UseExcel = B(QStringLiteral("UseExcel"), true);
    // Not read from the settings and not written by WriteConfig, so an old stored entry has no
    // effect.
    UseOutlook = false;
    ShowReminderOnStartup = B(QStringLiteral("ShowReminderOnStartup"), true);
    TodoWriteToHistoryWhenDone = B(QStringLiteral("TodoWriteToHistoryWhenDone"), true);
    ShowClientManagerOnStartup = B(QStringLiteral("ShowClientManagerOnStartup"), false);
    // Stored as a number, not as a date text like LetzterAbgleich: this keeps the time of day and
    // does not depend on the locale.
    OutlookLastSyncDate = ReadUserParams(&P, Cfg, QStringLiteral("OutlookLastSyncDate"), 0.0).toDouble();
    OutlookSyncRange = I(QStringLiteral("OutlookSyncRange"), -1);
    MessagingTypes = I(QStringLiteral("MessagingTypes"), 31);
    MinimizeOnStartup = B(QStringLiteral("MinimizeOnStartup"), true);
    UseLastProject = B(QStringLiteral("UseLastProject"), true);
    AutoHide = B(QStringLiteral("AutoHide"), true);
    // Centring is the default only on a computer with a single screen.
    AutoCenter = B(QStringLiteral("AutoCenter"), OneMonitor());
    SystemHistory = B(QStringLiteral("SystemHistory"), false);
    HistoryShowTime = B(QStringLiteral("HistoryShowTime"), true);
    SmallWIndow = B(QStringLiteral("SmallWindow"), true);
    // Saved as the ordinal, so the order of the enumerators is part of the stored format:
    // inserting one in the middle changes the meaning of existing settings.
    DisplayMode = E(QStringLiteral("Displaymode"), dmProjektTagesSumme, dmGesamtTagessumme);
    Filter = S(QStringLiteral("Filter"), QString());
    SyncStartMode = E(QStringLiteral("SyncStartMode"), ssmManual, ssmOnStartAndEnd);
    TimesDecimal = B(QStringLiteral("TimesDecimal"), false);
    TimeWindowFontname = S(QStringLiteral("TimeWindowFontName"), QStringLiteral("Arial"));
    TimeWindowFontSize = R(QStringLiteral("TimeWindowFontSize"), 11, 5, 30);
    TimeWindowFontBold = B(QStringLiteral("TimeWindowFontBold"), true);
    TimeWindowFontColor = C(QStringLiteral("TimeWindowFontColor"),
                            ThemesActive() && IsNormalColorTheme() ? clWhite : clBlack);
    TimeWindowColor = C(QStringLiteral("TimeWindowColor"), clWhite);
    TimeWindowTransparent = B(QStringLiteral("TimeWindowTransparent"), false);
    TimeWindowTransparentFaktor = R(QStringLiteral("TimeWindowTransparentFaktor"), 60, MinOpacity, 100);
    TimeWindowBringToFrontOnMouseOver = B(QStringLiteral("TimeWindowBringToFrontOnMouseOver"), true);
    TimeWindowDockmode = E(QStringLiteral("TimeWindowDockmode"), TKLDockmode::dmCenter, TKLDockmode::dmRight);
    TimeWindowButtonSize = R(QStringLiteral("TimeWindowButtonSize"), 0, 0, 2);  // small, middle, large
    ToDoFontname = S(QStringLiteral("ToDoFontName"), QStringLiteral("Tahoma"));
    ToDoFontSize = R(QStringLiteral("ToDoFontSize"), 7, 5, 10);
    ToDoFontBold = B(QStringLiteral("ToDoFontBold"), false);
    ToDoColor = C(QStringLiteral("ToDoColor"), clInfoBk);
    ToDoTransparent = B(QStringLiteral("ToDoTransparent"), false);
    ToDoTransparentFaktor = R(QStringLiteral("ToDoTransparentFaktor"), 60, MinOpacity, 100);
    ToDoAutoResize = B(QStringLiteral("ToDoAutoResize"), true);
    ToDoWindowVisible = B(QStringLiteral("ToDoWindowVisible"), false);
    ToDoWidth = R(QStringLiteral("ToDoWidth"), 145, 1, MaxWindowSize);
    ToDoMode = E(QStringLiteral("ToDoMode"), tmAll, tmClient);
    ToDoSortMode = E(QStringLiteral("ToDoSortMode"), smSortDatum, smSortProjekt);
    ToDoDroppedDown = B(QStringLiteral("ToDoDroppedDown"), true);
    ToDoOnTop = B(QStringLiteral("ToDoOnTop"), true);
    TodoDefaultCategory_Nr = S(QStringLiteral("TodoDefaultCategory_Nr"),
                               QStringLiteral("{52084A3F-EB70-4F76-B80C-F6EA584A15C3}"));
    ShowQuickAccess = B(QStringLiteral("ShowQuickAccess"), false);
    QuickAccessProjects = S(QStringLiteral("QuickAccessProjects"), QString());
    UseHotkeys = B(QStringLiteral("UseHotkeys"), true);
    HotKeyModifier = I(QStringLiteral("HotkeyModifier"), 8);
    LockWorkstationOnPause = B(QStringLiteral("LockWorkstationOnPause"), false);
    ProjectReminder = B(QStringLiteral("ProjectReminder"), !SpecialMode);
    ProgressReminder = B(QStringLiteral("ProgressReminder"), true);
    ShowStatistikOnShutdown = B(QStringLiteral("ShowStatistikOnShutdown"), !SpecialMode);
    TaskGroup = I(QStringLiteral("TaskGroup"), 1);
    Gesamtliste = B(QStringLiteral("Gesamtliste"), false);
    AutoAbgleich = B(QStringLiteral("AutoAbgleich"), true);
    // A missing entry gives today, an unreadable one leaves the field as it was.
    LetzterAbgleich = ReadDate(P, QStringLiteral("LetzterAbgleich"), Date(), LetzterAbgleich);
    ShowBeendenUndWeiterzaehlen = B(QStringLiteral("ShowBeendenUndWeiterzaehlen"), false);
    ShowTipsAtStartup = B(QStringLiteral("ShowTipsAtStartup"), !SpecialMode);
    Tipnumber = I(QStringLiteral("Tipnumber"), -1);
    Symbole = I(QStringLiteral("Symbole"), 1);
    UseAppbarPos = I(QStringLiteral("UseAppbarPos"), 1);
    UseAppbar = B(QStringLiteral("UseAppbar"), false);
    UseBalloonHint = B(QStringLiteral("UseBalloonHint"), true);
    UseIdlePause = B(QStringLiteral("UseIdlePause"), false);
    UseIdlePauseMinutes = I(QStringLiteral("UseIdlePauseMinutes"), 10);
    UseTraybar = B(QStringLiteral("UseTraybar"), true);
    WeekStartsWithMonday = B(QStringLiteral("WeekStartsWithMonday"), true);
    AddTimestampMode = I(QStringLiteral("AddTimestampMode"), 0);
    AddHistoryMode = I(QStringLiteral("AddHistoryMode"), 0);
    UseHinweise = B(QStringLiteral("UseHinweise"), !SmallScreen);
    DirectPrint = B(QStringLiteral("DirectPrint"), false);
    TimepanelItems = I(QStringLiteral("TimepanelItems"), 2047);
    TimepanelButtons = I(QStringLiteral("TimepanelButtons"), 4095);
    UseXPThemes = I(QStringLiteral("UseThemes"), 1);
    // Overrides the font colour read above, even a stored one. Without themes, a UseThemes of 1
    // becomes 15 with white text; once WriteConfig has saved the 15, later reads skip this block.
    // The second branch leaves UseXPThemes alone, so it sets black again on each read while that
    // colour theme is active.
    if (!ThemesActive() && (UseXPThemes == 1 || UseXPThemes == 2)) {
        UseXPThemes = 15;
        TimeWindowFontColor = clWhite;
    } else if (!IsNormalColorTheme() && (UseXPThemes == 1 || UseXPThemes == 2)) {
        TimeWindowFontColor = clBlack;
    }
    OutputFile = S(QStringLiteral("OutputFile"), UserFilesFolder() + QStringLiteral("/Export"));
    // No printer layer here: as on a computer without printers, the
    // stored printer is not read.
    OutputFTPPath = S(QStringLiteral("OutputFTPPath"), QString());
    OutputShowPDF = B(QStringLiteral("OutputShowPDF"), true);
    OutputEmail = S(QStringLiteral("OutputEmail"), QString());
    // Kept as hex digits, so that line breaks in the mail text cannot split the entry in the
    // line-based settings text. WriteConfig encodes it with StringToHex.
    OutputEmailtext = HexToString(S(QStringLiteral("OutputEmailtext"), QString()));
    OutputMode = E(QStringLiteral("OutputMode"), omPrinter, omFtp);
    OutputOrientation = E(QStringLiteral("OutputOrientation"), ooPortrait, ooLandscape);
    DoubelClickActionTimePanel = I(QStringLiteral("TimeWindowDoubelClickAction"), 1);
    DoubelClickActionPM = I(QStringLiteral("PMDoubelClickAction"), 0);
    AutoBackup = B(QStringLiteral("AutoBackup"), false);
    AutoBackupDays = I(QStringLiteral("AutoBackupDays"), 1);
    BackupMode = E(QStringLiteral("BackupMode"), IsU3Mode ? bmU3Stick : bmEigeneDateien, bmU3Stick);
    Backuppath = S(QStringLiteral("Backuppath"), ConfigurationProgramFolder() + QStringLiteral("/Datenbank/Backup"));
    BackuppathSQL = S(QStringLiteral("BackuppathSQL"),
                      QStringLiteral("C:\\Programme\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Backup"));
    BackupRechner = S(QStringLiteral("Backuprechner"), QString());
    BackupRechnerAktiv = B(QStringLiteral("BackuprechnerAktiv"), false);
    // The default is the zero date instead of today, unlike the two other dates read here.
    AutoBackupLastBackup = ReadDate(P, QStringLiteral("AutoBackupLastBackup"), 0, AutoBackupLastBackup);
    CheckUpdate = B(QStringLiteral("CheckUpdate"), true);
    CheckUpdateMode = I(QStringLiteral("CheckUpdateMode"), 2);
    CheckUpdateLastCheck = ReadDate(P, QStringLiteral("CheckUpdateLastCheck"), Date(), CheckUpdateLastCheck);

    ActionStartProjectOnProgramStart = S(QStringLiteral("StartProjectOnProgramStart"), QString(), Act);
    ActionStartProjectOnProgramStartAsk = B(QStringLiteral("StartProjectOnProgramStartAsk"), false, Act);
    ActionStartProjectOnProgramStartTimeout = I(QStringLiteral("StartProjectOnProgramStartTimeout"), 5, Act);
    // Caps the timeout at 59: 90 becomes 59, the default 5 stays. The capped value is what
    // WriteConfig saves.
    if (ActionStartProjectOnProgramStartTimeout >= 60)
        ActionStartProjectOnProgramStartTimeout = 59;
    ActionStartProjectOnPause = S(QStringLiteral("StartProjectOnPause"), QString(), Act);
    ActionAutoPauseFrom = ReadTime(P, QStringLiteral("AutoPauseFrom"), EncodeTime(12, 0, 0, 0));
    ActionAutoPauseTill = ReadTime(P, QStringLiteral("AutoPauseTill"), EncodeTime(13, 0, 0, 0));
    ActionAutoPauseProject = S(QStringLiteral("AutoPauseProject"), QString(), Act);
    ActionAutoPauseAsk = B(QStringLiteral("AutoPauseAsk"), true, Act);
    ActionAutoPauseActive = B(QStringLiteral("AutoPauseActive"), false, Act);

    // The global switch can only turn the update check off. Where it is on, the user's own choice
    // read above stands.
    if (!ReadGlobalParam(QStringLiteral("Update"), QStringLiteral("CheckActive"), true).toBool())
        CheckUpdate = false;
    return true;
}

// Puts the fields into the loaded list and saves it. The list is not cleared first, so entries
// that are not among the keys below survive. It must therefore still hold the settings of the same
// user_nr.
bool TConfiguration::WriteConfig(const QString& user_nr)
{
    if (user_nr.isEmpty())
        return false;
    TStringList& P = userparams;
    // Value is a QVariant, which is why enumerations are passed as int and colours as qint64, the
    // types the readers convert back from. A new setting needs the same key and section here and
    // in ReadConfig.
    auto W = [&P](const QString& Key, const QVariant& Value, const QString& Section = Cfg) {
        WriteUserParams(P, Section, Key, Value);
    };
    W(QStringLiteral("TimeformatSetting"), TimeformatSetting);
    // Saves the language in use, not the entry that was read. A language that came from the global
    // parameter or the command line thus becomes the user's own.
    W(QStringLiteral("Sprache"), CurrentLanguageID());
    W(QStringLiteral("ShowProjectChart"), ShowProjectChart);
    W(QStringLiteral("UseExcel"), UseExcel);
    W(QStringLiteral("ShowReminderOnStartup"), ShowReminderOnStartup);
    W(QStringLiteral("TodoWriteToHistoryWhenDone"), TodoWriteToHistoryWhenDone);
    W(QStringLiteral("ShowClientManagerOnStartup"), ShowClientManagerOnStartup);
    W(QStringLiteral("OutlookLastSyncDate"), double(OutlookLastSyncDate));
    W(QStringLiteral("OutlookSyncRange"), OutlookSyncRange);
    W(QStringLiteral("MessagingTypes"), MessagingTypes);
    W(QStringLiteral("MinimizeOnStartup"), MinimizeOnStartup);
    W(QStringLiteral("UseLastProject"), UseLastProject);
    W(QStringLiteral("AutoHide"), AutoHide);
    W(QStringLiteral("AutoCenter"), AutoCenter);
    W(QStringLiteral("SystemHistory"), SystemHistory);
    W(QStringLiteral("HistoryShowTime"), HistoryShowTime);
    W(QStringLiteral("SmallWindow"), SmallWIndow);
    W(QStringLiteral("Displaymode"), int(DisplayMode));
    W(QStringLiteral("Filter"), Filter);
    W(QStringLiteral("SyncStartMode"), int(SyncStartMode));
    W(QStringLiteral("TimesDecimal"), TimesDecimal);
    W(QStringLiteral("TimeWindowFontname"), TimeWindowFontname);
    W(QStringLiteral("TimeWindowFontSize"), TimeWindowFontSize);
    W(QStringLiteral("TimeWindowFontBold"), TimeWindowFontBold);
    W(QStringLiteral("TimeWindowFontColor"), qint64(TimeWindowFontColor));
    W(QStringLiteral("TimeWindowColor"), qint64(TimeWindowColor));
    W(QStringLiteral("TimeWindowTransparent"), TimeWindowTransparent);
    W(QStringLiteral("TimeWindowTransparentFaktor"), TimeWindowTransparentFaktor);
    W(QStringLiteral("TimeWindowBringToFrontOnMouseOver"), TimeWindowBringToFrontOnMouseOver);
    W(QStringLiteral("TimeWindowDockmode"), int(TimeWindowDockmode));
    W(QStringLiteral("TimeWindowButtonSize"), TimeWindowButtonSize);
    W(QStringLiteral("ToDoFontname"), ToDoFontname);
    W(QStringLiteral("ToDoFontSize"), ToDoFontSize);
    W(QStringLiteral("ToDoFontBold"), ToDoFontBold);
    W(QStringLiteral("ToDoColor"), qint64(ToDoColor));
    W(QStringLiteral("ToDoTransparent"), ToDoTransparent);
    W(QStringLiteral("ToDoTransparentFaktor"), ToDoTransparentFaktor);
    W(QStringLiteral("ToDoAutoResize"), ToDoAutoResize);
    W(QStringLiteral("ToDoWindowVisible"), ToDoWindowVisible);
    W(QStringLiteral("ToDoWidth"), ToDoWidth);
    W(QStringLiteral("ToDoMode"), int(ToDoMode));
    W(QStringLiteral("ToDoSortMode"), int(ToDoSortMode));
    W(QStringLiteral("ToDoDroppedDown"), ToDoDroppedDown);
    W(QStringLiteral("ToDoOnTop"), ToDoOnTop);
    W(QStringLiteral("TodoDefaultCategory_Nr"), TodoDefaultCategory_Nr);
    W(QStringLiteral("ShowQuickAccess"), ShowQuickAccess);
    W(QStringLiteral("QuickAccessProjects"), QuickAccessProjects);
    W(QStringLiteral("UseHotkeys"), UseHotkeys);
    W(QStringLiteral("HotkeyModifier"), HotKeyModifier);
    W(QStringLiteral("LockWorkStationOnPause"), LockWorkstationOnPause);
    W(QStringLiteral("ProjectReminder"), ProjectReminder);
    W(QStringLiteral("ProgressReminder"), ProgressReminder);
    W(QStringLiteral("ShowStatistikOnShutdown"), ShowStatistikOnShutdown);
    W(QStringLiteral("TaskGroup"), TaskGroup);
    W(QStringLiteral("Gesamtliste"), Gesamtliste);
    W(QStringLiteral("ShowBeendenUndWeiterzaehlen"), ShowBeendenUndWeiterzaehlen);
    W(QStringLiteral("ShowTipsAtStartup"), ShowTipsAtStartup);
    W(QStringLiteral("Tipnumber"), Tipnumber);
    W(QStringLiteral("Symbole"), Symbole);
    W(QStringLiteral("UseAppbarPos"), UseAppbarPos);
    W(QStringLiteral("UseAppbar"), UseAppbar);
    W(QStringLiteral("UseBalloonHint"), UseBalloonHint);
    W(QStringLiteral("UseIdlePause"), UseIdlePause);
    W(QStringLiteral("UseIdlePauseMinutes"), UseIdlePauseMinutes);
    W(QStringLiteral("UseTraybar"), UseTraybar);
    W(QStringLiteral("WeekStartsWithMonday"), WeekStartsWithMonday);
    W(QStringLiteral("AddTimestampMode"), AddTimestampMode);
    W(QStringLiteral("AddHistoryMode"), AddHistoryMode);
    W(QStringLiteral("UseHinweise"), UseHinweise);
    W(QStringLiteral("DirectPrint"), DirectPrint);
    W(QStringLiteral("TimepanelItems"), TimepanelItems);
    W(QStringLiteral("TimepanelButtons"), TimepanelButtons);
    W(QStringLiteral("UseThemes"), UseXPThemes);
    W(QStringLiteral("OutputFile"), OutputFile);
    W(QStringLiteral("OutputPrinter"), OutputPrinter);
    W(QStringLiteral("OutputFTPPath"), OutputFTPPath);
    W(QStringLiteral("OutputShowPDF"), OutputShowPDF);
    W(QStringLiteral("OutputEmail"), OutputEmail);
    W(QStringLiteral("OutputEmailtext"), StringToHex(OutputEmailtext));
    W(QStringLiteral("OutputMode"), int(OutputMode));
    W(QStringLiteral("OutputOrientation"), int(OutputOrientation));
    W(QStringLiteral("TimeWindowDoubelClickAction"), DoubelClickActionTimePanel);
    W(QStringLiteral("PMDoubelClickAction"), DoubelClickActionPM);
    W(QStringLiteral("AutoBackup"), AutoBackup);
    W(QStringLiteral("AutoBackupDays"), AutoBackupDays);
    W(QStringLiteral("BackupMode"), int(BackupMode));
    W(QStringLiteral("Backuppath"), Backuppath);
    W(QStringLiteral("BackuppathSQL"), BackuppathSQL);
    W(QStringLiteral("BackupRechner"), BackupRechner);
    W(QStringLiteral("BackupRechnerAktiv"), BackupRechnerAktiv);
    // Date and time fields are written with DateToStr and TimeToStr because ReadDate and ReadTime
    // parse exactly these forms.
    W(QStringLiteral("AutoBackupLastBackup"), DateToStr(AutoBackupLastBackup));
    W(QStringLiteral("CheckUpdate"), CheckUpdate);
    W(QStringLiteral("CheckUpdateMode"), CheckUpdateMode);
    W(QStringLiteral("CheckUpdateLastCheck"), DateToStr(CheckUpdateLastCheck));
    // From here on the entries belong to the Actions section; without the third argument they
    // would land in Config, where ReadConfig does not look for them.
    W(QStringLiteral("StartProjectOnProgramStart"), ActionStartProjectOnProgramStart, Act);
    W(QStringLiteral("StartProjectOnProgramStartAsk"), ActionStartProjectOnProgramStartAsk, Act);
    W(QStringLiteral("StartProjectOnProgramStartTimeout"), ActionStartProjectOnProgramStartTimeout, Act);
    W(QStringLiteral("StartProjectOnPause"), ActionStartProjectOnPause, Act);
    W(QStringLiteral("AutoPauseFrom"), TimeToStr(ActionAutoPauseFrom), Act);
    W(QStringLiteral("AutoPauseTill"), TimeToStr(ActionAutoPauseTill), Act);
    W(QStringLiteral("AutoPauseProject"), ActionAutoPauseProject, Act);
    W(QStringLiteral("AutoPauseAsk"), ActionAutoPauseAsk, Act);
    W(QStringLiteral("AutoPauseActive"), ActionAutoPauseActive, Act);
    return WriteUserParamsToDB(user_nr);
}

// Saves userparams as the settings of user_nr. An empty user_nr gives false silently; a failed
// write gives false after the user has seen a dialog, so callers need not report it again.
bool TConfiguration::WriteUserParamsToDB(const QString& user_nr)
{
    if (user_nr.isEmpty())
        return false;
    QString Error;
    try {
        // Reads the stored text first and returns true without an update when it is equal. This
        // leaves lastchange alone, so the row does not look changed when nothing was.
        std::unique_ptr<TDataSet> Q = DataOpenSQL(QStringLiteral("select settings from users where user_nr = ?"),
                                                  {user_nr});
        // Compared exactly: a change of letter case is a change too.
        if (Q && !Q->Eof() && Q->FieldByName(QStringLiteral("settings"))->AsString() == userparams.Text())
            return true;
        TStringList Log;
        // The time is UTC, written as a literal of the current database type into the SQL itself.
        // The two remaining "?" take the settings text and user_nr, in that order.
        if (DataExecSQL(QStringLiteral("update users set settings = ?, lastchange = ")
                            + SQLDateTimeLiteral(CurrentDatabaseType, NowUTC())
                            + QStringLiteral(" where user_nr = ?"),
                        false, &Log, nullptr, {userparams.Text(), user_nr}))
            return true;
        // Reached only when the update returned false; the reason is then in Log.
        Error = Log.Text().trimmed();
    } catch (const Exception& E) {
        // Exceptions of either kind end in the same dialog as a refused update and do not reach
        // the caller.
        Error = E.Message();
    } catch (const std::exception& E) {
        Error = QString::fromUtf8(E.what());
    }
    ShowErrorDialog(QStringLiteral("Fehler beim Schreiben der Benutzereinstellungen in die Datenbank.\r\r") + Error,
                    QStringLiteral("Benutzereinstellungen"));
    return false;
}

} // namespace kl
