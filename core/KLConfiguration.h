#pragma once
// The per-user configuration: every personal setting of the main program,
// stored as ini text in users.settings of the user, so that a user finds the
// same settings on any computer.

#include "base/dzWindowFuncs.h"  // TColor
#include "rtl/Classes.h"        // TStringList
#include "rtl/SysUtils.h"       // TDateTime

#include <QString>

namespace kl {

enum TSyncStartMode { ssmManual, ssmOnStart, ssmOnEnd, ssmOnStartAndEnd };
enum TDisplayMode { dmSession, dmProjektTagesSumme, dmTeilprojekt, dmProjektsumme, dmGesamtTagessumme };
enum TToDoMode { tmAll, tmMainProject, tmProject, tmClient };
enum TToDoSortMode { smSortDatum, smSortDoneTill, smSortPriority, smSortName, smSortProjekt };
enum TOutputMode { omPrinter, omEmail, omFile, omFtp };
enum TOutputOrientation { ooPortrait, ooLandscape };
enum TKLDockmode { dmNone, dmLeft, dmCenter, dmRight };
// Where an automatic backup goes.
enum TBackupMode { bmEigeneDateien, bmOrdner, bmU3Stick };

class TConfiguration {
public:
    // Sets the values below and makes userparams the user-parameter store.
    TConfiguration();
    // Detaches the store when it is still userparams.
    ~TConfiguration();
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    // False (and no field changes) for an empty user_nr, no users row or a
    // failed request.
    bool ReadConfig(const QString& user_nr);
    // Writes every field into userparams, then WriteUserParamsToDB.
    bool WriteConfig(const QString& user_nr);
    bool ReadUserParamsFromDB(const QString& user_nr);
    bool ReadUserParamsFromREST(const QString& user_nr);
    // Writes userparams to users.settings (and sets lastchange) when the
    // stored text differs in any way; a write error is shown and gives false.
    bool WriteUserParamsToDB(const QString& user_nr);

    bool MinimizeOnStartup = false;
    bool UseLastProject = false;
    bool AutoHide = true;
    bool AutoCenter = false;
    bool SystemHistory = false;
    bool HistoryShowTime = false;
    bool UseOutlook = false;
    bool UseExcel = false;
    bool ShowReminderOnStartup = false;
    bool ShowClientManagerOnStartup = false;
    TDateTime OutlookLastSyncDate = 0;
    int OutlookSyncRange = 0;
    bool SmallWIndow = false;
    TDisplayMode DisplayMode = dmProjektTagesSumme;
    QString Filter;
    TSyncStartMode SyncStartMode = ssmManual;
    bool TimesDecimal = false;
    QString TimeWindowFontname = QStringLiteral("Arial");
    int TimeWindowFontSize = 11;
    bool TimeWindowFontBold = true;
    TColor TimeWindowFontColor = 0;
    TColor TimeWindowColor = 0;
    bool TimeWindowTransparent = false;
    int TimeWindowTransparentFaktor = 0;
    bool TimeWindowBringToFrontOnMouseOver = false;
    TKLDockmode TimeWindowDockmode = TKLDockmode::dmNone;
    int TimeWindowButtonSize = 0;
    QString ToDoFontname;
    int ToDoFontSize = 0;
    bool ToDoFontBold = false;
    TColor ToDoColor = 0;
    bool ToDoWindowVisible = false;
    int ToDoWidth = 0;
    TToDoMode ToDoMode = tmAll;
    bool ToDoDroppedDown = false;
    bool ToDoOnTop = true;
    bool ToDoTransparent = false;
    int ToDoTransparentFaktor = 0;
    TToDoSortMode ToDoSortMode = smSortDatum;
    bool ToDoAutoResize = true;
    QString TodoDefaultCategory_Nr;
    bool TodoWriteToHistoryWhenDone = false;
    bool ShowQuickAccess = false;
    QString QuickAccessProjects;
    int Symbole = 0;
    int UseXPThemes = 0;
    bool UseHotkeys = false;
    int HotKeyModifier = 0;
    bool AutoBackup = false;
    int AutoBackupDays = 0;
    TDateTime AutoBackupLastBackup = 0;
    QString Backuppath;
    QString BackuppathSQL;
    TBackupMode BackupMode = bmEigeneDateien;
    QString BackupRechner;
    bool BackupRechnerAktiv = false;
    bool CheckUpdate = false;
    int CheckUpdateMode = 0;
    TDateTime CheckUpdateLastCheck = 0;
    int UseAppbarPos = 0;
    bool UseAppbar = false;
    bool UseBalloonHint = false;
    bool UseIdlePause = false;
    int UseIdlePauseMinutes = 0;
    bool UseHinweise = false;
    QString ActionStartProjectOnProgramStart;  // a project GUID
    bool ActionStartProjectOnProgramStartAsk = false;
    int ActionStartProjectOnProgramStartTimeout = 0;  // seconds
    QString ActionStartProjectOnPause;
    TDateTime ActionAutoPauseFrom = 0;
    TDateTime ActionAutoPauseTill = 0;
    QString ActionAutoPauseProject;
    bool ActionAutoPauseAsk = false;
    bool ActionAutoPauseActive = false;
    bool WeekStartsWithMonday = false;
    bool ShowProjectChart = false;
    bool UseTraybar = false;
    bool DirectPrint = false;
    int FavoritenMax = 20;
    bool LockWorkstationOnPause = true;
    int TaskGroup = 0;
    bool Gesamtliste = true;
    bool ProjectReminder = true;
    bool ProgressReminder = true;
    bool ShowStatistikOnShutdown = false;
    bool ShowBeendenUndWeiterzaehlen = false;
    bool ShowTipsAtStartup = false;
    int Tipnumber = 0;
    TDateTime LetzterAbgleich = 0;
    bool AutoAbgleich = false;
    int TimeformatSetting = 0;
    QString OutputFile;
    QString OutputFTPPath;
    QString OutputPrinter;
    QString OutputHTMLViewer;
    QString OutputEmail;
    QString OutputEmailtext;
    TOutputMode OutputMode = omPrinter;
    bool OutputShowPDF = false;
    TOutputOrientation OutputOrientation = ooPortrait;
    int DoubelClickActionTimePanel = 0;
    int DoubelClickActionPM = 0;
    int DoubelClickActionTodo = 0;
    int TimepanelItems = 0;
    int TimepanelButtons = 0;
    int MessagingTypes = 0;
    int AddTimestampMode = 0;
    int AddHistoryMode = 0;
    TStringList userparams;
};

// The one configuration of the program, from start to end.
extern TConfiguration* Configuration;

} // namespace kl
