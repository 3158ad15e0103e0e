#pragma once
// The actions of the settings dialog that do more than edit a setting: the
// module switches ("Zusatzmodule"), the report visibility tree ("KLReport"),
// making and viewing backups ("Datensicherung") and the connection test of
// the web server ("Webserver"). The class finds the dialog's pages and
// setting controls by object name and adds its own controls to the pages.
//
// There are no U3 drives here: the two move buttons stay hidden.

#include "rtl/DateUtils.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kl {

class TListItem;
class TdzListView;

// "Nächstes Backup:" of the backup page: the later of today and the last
// backup plus Days, as a short date, while the automatic backup is on;
// "keins" otherwise.
QString NextBackupText(bool AutoBackup, TDateTime LastBackup, int Days, TDateTime Today);
// "Letztes Backup:": the date of the last backup, "keins" for none.
QString LastBackupText(TDateTime LastBackup);

class TConfigActions : public QObject {
    Q_OBJECT
public:
    explicit TConfigActions(QWidget* Dialog);
    ~TConfigActions() override;

    // Fills the module list (the selected item stays selected).
    void Load();
    // The module switches into the system settings and those stored (only
    // for an administrator; the dialog's OK).
    void Save();
    // Visibility and enabling of this class's controls, the backup dates.
    void UpdateControls();
    // A page of the dialog came to the front: the module list is filled
    // again, the report tree 50 ms later.
    void ShowPage(QWidget* Page);

    // --- modules
    // A module's check box changed (by the user): the switches follow at once.
    void ModuleToggled(TListItem* Item);
    // --- reports
    void FillReportTree();
    // Writes the visibility of a report node at once.
    void ReportToggled(QTreeWidgetItem* Item);
    void ShowSelectedReport();
    // "KLReport starten": the program folder's report generator, no
    // arguments, no shell.
    bool StartKLReport();
    static QString KLReportProgram();
    // --- backups
    bool MakeBackup();
    void ViewBackups();
    QString BackupFolder() const;
    void InsertComputerName();
    // --- web server
    bool CheckWebserverConnection();

    // The dialog's UpdateControls, run when a module was switched (pages
    // that depend on modules follow at once).
    std::function<void()> OnModulesChanged;
    // Starts a program (tests replace it); default QProcess::startDetached.
    std::function<bool(const QString& Program)> StartProgram;

    TdzListView* lvZusatz = nullptr;
    QPlainTextEdit* memZusatz = nullptr;
    QTreeWidget* tvReports = nullptr;
    QMenu* pmReports = nullptr;
    QAction *actShowReport = nullptr, *actSeparator = nullptr, *actStartKLReport = nullptr;
    QPushButton *btnbackup = nullptr, *btnViewBackups = nullptr, *btnRestoreBackup = nullptr,
                *btnBackupRechner = nullptr;
    QLabel *lbNextBackup = nullptr, *lbLastBackup = nullptr, *lbLastBackupSQL = nullptr;
    QPushButton *btnCopyToU3 = nullptr, *btnCopyFromU3 = nullptr;
    QPushButton* btnCheckConnectionWebserver = nullptr;
    QTimer* tmReports = nullptr;

private:
    void BuildModules(QWidget* Page);
    void BuildReports(QWidget* Page);
    void BuildBackup(QWidget* Page);
    void BuildWebserver(QWidget* Page);
    void ShowModuleDescription();
    QWidget* Find(const char* Name) const;
    QString Text(const char* Name) const;
    bool Checked(const char* Name) const;
    QString ReportFolder() const;

    QWidget* FDialog;
    bool noevents = false;
};

} // namespace kl
