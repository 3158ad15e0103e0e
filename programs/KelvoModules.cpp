// The libraries above timing/ that the program kelvo links, each with the
// routine that fills the lower folders' hooks for it. A library that gets
// such a routine adds one line here (and its target to CMakeLists.txt).
#include "timing/KLClasses.h"
#include "timing/KLStartupInstallers.h"

#include "projects/KLProjectsInstall.h"
#include "records/FormUserManager.h"
#include "records/KLRecordsInstall.h"
#include "records/FormNoteEdit.h"
#include "records/FormToDoEdit.h"
#include "reports/FormEmailReport.h"
#include "reports/config.h"
#include "reports/FormPrint.h"
#include "reports/FormStatistik.h"
#include "reports/KLFuncsChart.h"
#include "reports/WebFileInfo.h"
#include "sync/KLFuncsDMS.h"
#include "sync/KLFuncsExport.h"
#include "sync/KLSyncCommand.h"
#include "sync/KLSyncUnit.h"
#include "trees/FormDZKLPickerProject.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/FormEditTime.h"
#include "trees/FormHistoryEdit.h"
#include "trees/FormNachtrag.h"
#include "trees/FormReminder.h"
#include "trees/FormToDoList.h"

namespace kl {

namespace {

// The output dialog's recipients come from the users picker, several at once.
void InstallRecipientPicker()
{
    // The chosen keys come back as one string, as the picker wrote it. When the picker returns
    // false the result is empty, so a caller of the hook cannot tell a refused dialog from an
    // empty choice. An empty Text becomes an empty list rather than a list holding one blank line.
    SelectUsersHook = [](QWidget* Owner, const QString& Title, const QString& Text) {
        QString Keys;
        if (!ShowUserPickerMulti(Owner, Keys, QString(), QString(), Text.isEmpty() ? QStringList() : QStringList{Text},
                                 Title, QString(), QString()))
            return QString();
        return Keys;
    };
}

// The engine's user choice (the end estimate) and its report mail.
void InstallEngineDialogs()
{
    // The engine has no window to pass, so the picker gets a null owner. User_Nr is handed through
    // by reference: the picker reads and writes the caller's variable directly, and the returned
    // bool is the picker's own.
    EstimateUserPickerHook = [](const QString& Title, const QString& Text, QString& User_Nr) {
        return ShowUserPicker(nullptr, User_Nr, QString(), false, QString(),
                              Text.isEmpty() ? QStringList() : QStringList{Text}, Title, QString(), QString());
    };
    // SendReportEmail takes one more flag than the hook carries; it is fixed to false here, ahead
    // of ShowDialog. Keep that order when either signature changes, as two neighbouring bools can
    // be swapped without a compile error.
    SendReportEmailHook = [](const QString& Attachment, const QString& Recipients, const QString& Subject,
                             const QString& Body, bool ShowDialog) {
        return SendReportEmail(Attachment, Recipients, Subject, Body, false, ShowDialog);
    };
}

} // namespace

// Each line pairs a label with a routine. The routines are passed as functions and not called in
// this place, so a hook is not filled merely because its line has been reached here.
void RegisterProgramModules()
{
    // This routine and InstallProjectPicker below also serve KLReport, which calls the two
    // directly in RegisterReportModules instead of registering them under a label.
    RegisterStartupInstaller(QStringLiteral("trees: user picker"), InstallUserPicker);
    RegisterStartupInstaller(QStringLiteral("trees: late entry"), InstallNachtragDialog);
    RegisterStartupInstaller(QStringLiteral("trees: time-stamp edit"), InstallEditTimeDialog);
    RegisterStartupInstaller(QStringLiteral("reports: print dialog"), InstallPrintDialog);
    RegisterStartupInstaller(QStringLiteral("reports: update check"), InstallWebUpdateCheck);
    // Defined above rather than in a library, because it joins two of them: the hook belongs to
    // the output dialog and the picker to trees/.
    RegisterStartupInstaller(QStringLiteral("reports: recipient picker"), InstallRecipientPicker);
    RegisterStartupInstaller(QStringLiteral("trees: history entry dialog"), InstallHistoryEdit);
    // Fills two hooks at once, the user choice and the report mail, so removing this line takes
    // both from the engine.
    RegisterStartupInstaller(QStringLiteral("engine: user picker and report mail"), InstallEngineDialogs);
    RegisterStartupInstaller(QStringLiteral("trees: due-task reminder"), InstallReminder);
    RegisterStartupInstaller(QStringLiteral("trees: to-do window"), InstallTodoWindow);
    RegisterStartupInstaller(QStringLiteral("sync: document store"), InstallDocumentStore);
    RegisterStartupInstaller(QStringLiteral("sync: CSV and Excel exports"), InstallExports);
    RegisterStartupInstaller(QStringLiteral("trees: project picker"), InstallProjectPicker);
    RegisterStartupInstaller(QStringLiteral("projects: project manager"), InstallProjectManager);
    RegisterStartupInstaller(QStringLiteral("records: task dialog"), InstallTodoEdit);
    RegisterStartupInstaller(QStringLiteral("sync: running flag"), InstallSyncRunningFlag);
    RegisterStartupInstaller(QStringLiteral("sync: own password changes for the next run"), InstallSyncPasswordNote);
    RegisterStartupInstaller(QStringLiteral("records: user dialog, user manager, project assignment"), InstallUserDialogs);
    RegisterStartupInstaller(QStringLiteral("records: invoices"), InstallRecords);
    RegisterStartupInstaller(QStringLiteral("records: notes and contacts"), InstallNoteDialogs);
    RegisterStartupInstaller(QStringLiteral("reports: statistics window"), InstallStatistik);
    RegisterStartupInstaller(QStringLiteral("reports: time charts"), InstallChartHelpers);
    RegisterStartupInstaller(QStringLiteral("reports: settings dialog"), InstallConfigDialog);
    RegisterStartupInstaller(QStringLiteral("sync: the synchronisation command"), InstallRunSyncCommand);
}

} // namespace kl
