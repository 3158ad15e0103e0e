#pragma once
// What the project manager window calls of the windows built above it (the
// user and invoice managers, the settings, the synchronisation run, the
// time chart). Each library that builds one fills its hook at start-up;
// while a hook is empty, the commands that need it stay disabled.
#include "rtl/DateUtils.h"
#include "timing/FormMain.h" // TKLAfterSyncAction

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace kl {

// "Mitarbeiterverwaltung".
extern std::function<void(QWidget* Owner)> ShowUserManagerHook;
// "Projekte zuordnen": the assignment of users to projects.
extern std::function<void(QWidget* Owner)> ShowProjectsAssignHook;
// "Rechnungsverwaltung".
extern std::function<void(QWidget* Owner)> ShowInvoiceManagerHook;
// The page the settings dialog opens on (the ordinals are stored nowhere,
// but callers pass them across the library boundary).
enum TConfigCommand { ccNone = 0, ccShowProjecttypes = 1, ccShowTemplates = 2, ccShowTextphrases = 3, ccShowCategories = 4 };
// The settings dialog on the page of Command (Data: the template group's
// key for ccShowTemplates); true when it was saved.
extern std::function<bool(QWidget* Owner, TConfigCommand Command, const QString& Data)> ShowConfigHook;
// A client note (Note_nr empty: a new note of Client_nr); true when saved.
extern std::function<bool(QWidget* Owner, const QString& Note_nr, const QString& Client_nr)> ShowNoteEditHook;
// Prints one task through the output dialog (the task dialog's unit fills it).
extern std::function<bool(QWidget* Owner, const QString& Todo_nr)> PrintTodoHook;
// The time chart of a project (with its sub-projects), or of a client when
// Project_nr is empty, placed into Parent (made once, then refilled); the chart widget.
extern std::function<QWidget*(QWidget* Parent, const QString& Client_nr, const QString& Project_nr)> ShowProjectTimeChartHook;
// One series in the time charts' look: a pie of labelled values (the
// slices' labels in ValueFormat, e.g. "#,##0.## h"), or an area of values
// over dates (the value axis in ValueFormat, e.g. "#,##0 %").
struct TChartSeriesData {
    bool Pie = true;
    QString Title;
    QString ValueFormat;
    QStringList Labels;       // pie: the slices' names
    QVector<double> Dates;    // area: the TDateTime of each value
    QVector<double> Values;
};
// Draws Data into the chart named Name inside Parent (made once, then
// refilled); the chart widget. While it is empty the charts stay hidden.
extern std::function<QWidget*(QWidget* Parent, const QString& Name, const TChartSeriesData& Data)> ShowSeriesChartHook;

// The text of one of a project's notification mails ("NotifyOnProgressText",
// "NotifyOnStateChangeText", "NotifyOnQuickReportText"); true when saved.
extern std::function<bool(const QString& Project_nr, const QString& FieldName)> ShowEmailtextEditHook;

// The update check (Manual, CheckBuild): the main window's delayed check
// and "Auf Updates prüfen" call it; true when an update was installed and
// the program is to end. While it is empty the command is disabled.
extern std::function<bool(bool Manual, bool CheckBuild)> CheckForProgramUpdateHook;

// One synchronisation run of the account SyncClient_nr: the changes are
// found, their summary shown and, when the user agrees, exchanged.
struct TSyncRunResult {
    bool Ran = false;          // the summary was accepted and the exchange ran
    bool Success = false;      // the exchange succeeded
    TKLAfterSyncAction AfterSyncAction = asaNone;
    TDateTime LastSyncDateUTC = 0;
};
extern std::function<TSyncRunResult(QWidget* Owner, const QString& SyncClient_nr)> RunSyncHook;

// Suspends (0) or hibernates (1) the computer after a synchronisation
// (SuspendSystem; tests replace it).
extern std::function<bool(int Mode)> SuspendSystemHook;

} // namespace kl
