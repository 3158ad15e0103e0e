// The maintenance pages of KLAdmin's main window: structure update and
// patch-level reset, the structure log, backups, emptying and cleaning the
// database, the login mode, the table status, the server address and the
// exchange-file import.

#include "admin/FormMainAdmin.h"

#include "admin/FormExport.h"
#include "admin/FormImportProjectsCSV.h"
#include "admin/KLAdminMaintenance.h"
#include "admin/KLFuncsAdmin.h"

#include "sync/FormImportCSV.h"
#include "sync/FormImportOutlook.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "base/dzping.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsConfig.h"
#include "core/DATAMOD.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

// Builds the maintenance group boxes once and then serves their buttons. The usual path of an
// action is a confirmation, the database work through a helper, an entry by LogAdminAction when it
// succeeded, and UpdateControls to refresh the window. Pages are filled when they are shown, by
// PageShown, not when they are built. The handlers share the global MainConnection and
// CurrentDatabaseType, which the move from a local database to the server swaps for a while and
// must put back before the server is touched.
const char* const sNeedsWindowsAdmin = "Sie benötigen Windows-Administrationsrechte um diese Aktion durchführen zu können.";
const char* const sCleanupInstruction = "Datenbank aufräumen";
const char* const sResetInstruction = "Datenbank leeren";

// The label belongs to Parent, which deletes it, so callers need not keep the pointer. Name is
// read as Latin-1, so an object name with other characters would be garbled.
QLabel* InfoText(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QLatin1String(Name));
    L->setWordWrap(true);
    return L;
}

// The second question of reset and clean-up: going on is "No".
bool SecondThoughts(const QString& Instruction)
{
    // Only 7 goes on; any other result counts as calling it off. The question before this one goes
    // on with 6, so clicking the same button twice in a row cannot start a deletion: the first 6
    // passes and the second 6 stops here.
    return AskWarningResult(QStringLiteral("Wollen sie den Vorgang nicht doch noch abbrechen?"), Instruction) == 7;
}

// Only the path is put together here. The folder itself is created when the user asks to see the
// backups or by the backup routine, so a caller must not expect it to exist.
QString DefaultBackupFolder()
{
    return UserFilesFolder() + QStringLiteral("/Backup Kelvo");
}

} // namespace

// Expects the group boxes and the update page's buttons to exist already, because it installs
// layouts on the former and sets tooltips on the latter. Call it once: a Qt widget accepts only
// one layout, and a second run would also connect each click twice. Layouts and controls are owned
// by their group boxes through Qt's parent relation.
void TfrmMainAdmin::BuildMaintenancePages()
{
    // Backup.
    auto* B = new QVBoxLayout(gbBackup);
    // InfoText gives the label its parent, and the layout then only arranges it. The same pattern
    // holds for the other pages below.
    B->addWidget(InfoText(gbBackup, "lbBackupInfo",
                          QStringLiteral("Sie sollten in regelmäßigen Abständen Datensicherungen Ihrer Datenbank anlegen. Eine "
                                         "Sicherung kann nur angelegt werden wenn keine weiteren Benutzer mehr mit der "
                                         "Datenbank verbunden sind. Drücken Sie den untenstehenden Knopf um jetzt eine Kopie "
                                         "Ihrer Daten anzulegen.")));
    B->addWidget(new QLabel(QStringLiteral("Datensicherungsverzeichnis"), gbBackup));
    auto* PathRow = new QHBoxLayout;
    edBackupPath = NewEdit(gbBackup, QStringLiteral("edBackupPath"));
    btnBackupPath = NewButton(gbBackup, QStringLiteral("btnBackupPath"), QStringLiteral("..."));
    // Stretch 1 on the edit against 0 on the button gives the path all the spare width, while the
    // button keeps its natural size.
    PathRow->addWidget(edBackupPath, 1);
    PathRow->addWidget(btnBackupPath);
    B->addLayout(PathRow);
    lbLastBackup = new QLabel(gbBackup);
    lbLastBackup->setObjectName(QStringLiteral("lbLastBackup"));
    B->addWidget(lbLastBackup);
    btnBackup = NewButton(gbBackup, QStringLiteral("btnBackup"), QStringLiteral("Datensicherung anlegen"));
    btnShowBackups = NewButton(gbBackup, QStringLiteral("btnShowBackups"), QStringLiteral("Datensicherungen ansehen"));
    B->addWidget(btnBackup);
    B->addWidget(btnShowBackups);
    B->addStretch(1);

    // Reset and clean-up.
    auto* R = new QVBoxLayout(gbReset);
    R->addWidget(InfoText(gbReset, "lbResetInfo",
                          QStringLiteral("Mit dem Knopf \"Alle Tabellen leeren\" können Sie das Programm in den Grundzustand "
                                         "zurückversetzen. Dabei werden alle Ihre bisher erfaßten Daten der vollständigen "
                                         "Datenbank gelöscht. Diese Funktion können Sie nur ausführen wenn Sie "
                                         "Windows-Administratorrechte besitzen.")));
    btnResetTables = NewButton(gbReset, QStringLiteral("btnResetTables"), QStringLiteral("Alle Tabellen leeren"));
    R->addWidget(btnResetTables);
    // Kept in a variable, unlike the other info texts, because its visibility is switched together
    // with the button it explains.
    QWidget* CleanupInfo = InfoText(gbReset, "lbCleanupInfo",
                          QStringLiteral("Mit dem Knopf \"Gelöschte Datenätze endgültig löschen\" können Sie die Datenbank "
                                         "von unnötigem Ballast befreien in dem Datensätze die nicht mehr benötigt werden aus "
                                         "der Datenbank entfernt werden."));
    R->addWidget(CleanupInfo);
    btnCleanup = NewButton(gbReset, QStringLiteral("btnCleanup"), QStringLiteral("Gelöschte Datensätze endgültig löschen"));
    R->addWidget(btnCleanup);
    // Only with the rights the program needs on this system.
    const bool Rights = HasAdminSystemRights();
    // The explanation and its button are hidden as a pair, so no text is left describing a button
    // that is not there. The rights are asked once, while building; a later change does not show
    // up until the window is built again.
    CleanupInfo->setVisible(Rights);
    btnCleanup->setVisible(Rights);
    R->addStretch(1);

    // Login mode.
    auto* M = new QVBoxLayout(gbLoginMode);
    M->addWidget(InfoText(gbLoginMode, "lbLoginModeInfo",
                          QStringLiteral("Sie können sich am Kelvo-Rechtesystem entweder über den Windows-Benutzernamen oder "
                                         "durch den integrierten Anmeldedialog mit Benutzername und Passwort anmelden.")));
    // Both radio buttons have the same parent, which makes them exclusive in Qt without a button
    // group. The ampersand marks the shortcut letter, so the two captions need different ones: W
    // here and A below.
    rbLoginWindows = new QRadioButton(QStringLiteral("&Windowsanmeldung (automatisch)"), gbLoginMode);
    rbLoginWindows->setObjectName(QStringLiteral("rbLoginWindows"));
    rbLoginDialog = new QRadioButton(QStringLiteral("&Anmeldedialog (Benutzername, Passwort)"), gbLoginMode);
    rbLoginDialog->setObjectName(QStringLiteral("rbLoginDialog"));
    M->addWidget(rbLoginWindows);
    M->addWidget(rbLoginDialog);
    M->addStretch(1);

    // Status.
    auto* S = new QVBoxLayout(gbStatus);
    lvStatus = new QTreeWidget(gbStatus);
    lvStatus->setObjectName(QStringLiteral("lvStatus"));
    lvStatus->setRootIsDecorated(false);
    // The order of these headers must match the order in which FillDatabaseStatus hands over its
    // texts: caption, live rows, deleted rows.
    lvStatus->setHeaderLabels({QStringLiteral("Tabelle"), QStringLiteral("Datensätze"), QStringLiteral("Gelöschte Datensätze")});
    S->addWidget(lvStatus);

    // Import / export.
    auto* I = new QVBoxLayout(gbImportExport);
    I->addWidget(InfoText(gbImportExport, "lbImportExportInfo",
                          QStringLiteral("Der Daten Import/Export im XML-Format hilft Ihnen wenn Sie Teile Ihrer Datenbank in "
                                         "eine andere Datenbank übertragen möchten.  Die Importfunktion können Sie nur "
                                         "ausführen wenn Sie Windows-Administratorrechte besitzen.")));
    // Makes a titled box with a horizontal layout and appends it to the page. The layout pointer
    // is dropped on purpose: the box owns it, and the code below reaches it through layout().
    // Capturing by reference is fine because the lambda is used only within this method.
    auto Group = [&](const char* Name, const QString& Title) {
        auto* G = new QGroupBox(Title, gbImportExport);
        G->setObjectName(QLatin1String(Name));
        new QHBoxLayout(G);
        I->addWidget(G);
        return G;
    };
    QGroupBox* All = Group("gbAllData", QStringLiteral("Alle Daten"));
    btnXMLImport = NewButton(All, QStringLiteral("btnXMLImport"), QStringLiteral("Importieren (XML)"),
                             QStringLiteral("Importieren aus XML-Datei"));
    btnXMLExport = NewButton(All, QStringLiteral("btnXMLExport"), QStringLiteral("Exportieren (XML)"),
                             QStringLiteral("Exportieren in XML-Datei"));
    All->layout()->addWidget(btnXMLImport);
    All->layout()->addWidget(btnXMLExport);
    QGroupBox* Clients = Group("gbClients", QStringLiteral("Kunden"));
    btnClientsCSV = NewButton(Clients, QStringLiteral("btnClientsCSV"), QStringLiteral("Importieren (CSV)"),
                              QStringLiteral("Kundenimport aus Textdatei"));
    btnClientsOutlook = NewButton(Clients, QStringLiteral("btnClientsOutlook"), QStringLiteral("Importieren (Outlook)"),
                                  QStringLiteral("Kundenimport aus den Outlook-Kontakten"));
    Clients->layout()->addWidget(btnClientsCSV);
    Clients->layout()->addWidget(btnClientsOutlook);
    QGroupBox* Projects = Group("gbProjects", QStringLiteral("Projekte"));
    btnProjectsCSV = NewButton(Projects, QStringLiteral("btnProjectsCSV"), QStringLiteral("Importieren (CSV)"),
                               QStringLiteral("Projektimport aus Textdatei"));
    Projects->layout()->addWidget(btnProjectsCSV);
    QGroupBox* Transfer = Group("gbAccessToSQL", QStringLiteral("Umstieg von Access auf SQL"));
    btnAccessToSQL2 = NewButton(Transfer, QStringLiteral("btnAccessToSQL2"), QStringLiteral("Umstieg von Access auf SQL"),
                                QStringLiteral("Bestehende Accessdatenbank in SQL-Datenbank importieren"));
    Transfer->layout()->addWidget(InfoText(
        Transfer, "lbAccessToSQLInfo",
        QStringLiteral("Wenn Ihr Unternehmen wächst und damit der Bedarf nach einer schnellen und sicheren "
                       "SQL-Serverdatenbank größer wird, können Sie über diesen integrierten Assisstenten alle notwendigen "
                       "Schritte für den Umstieg von einer Access-Datenbank auf einen Microsoft SQL-Server automatisch "
                       "durchführen.")));
    Transfer->layout()->addWidget(btnAccessToSQL2);
    I->addStretch(1);

    btnUpdateDB->setToolTip(QStringLiteral("Datenbankstruktur aktualisieren"));
    btnSetPatchlevel->setToolTip(QStringLiteral("Patchlevel der Datenbank zurücksetzen um DB-Struktur rückwirkend zu aktualisieren"));
    btnAccessToSQL->setToolTip(QStringLiteral("Bestehende Accessdatenbank in SQL-Datenbank importieren"));
    btnSetServerIP->setToolTip(QStringLiteral("IP-Adresse für den Serververfügbarkeitscheck eingeben"));
    // These are stored callables rather than signal connections, and they capture this. They may
    // therefore be called only while the window exists.
    OnUpdateDB = [this] { UpdateDBClick(); };
    OnSetPatchlevel = [this] { SetPatchlevelClick(); };
    OnSetServerIP = [this] { SetServerIPClick(); };
    OnAccessToSQL = [this] { AccessToSQLClick(); };

    // Every action reads or changes rows: an administrator first.
    auto Guarded = [this](auto Action) {
        // The member pointer is captured by value because the connection outlives this method. The
        // login is requested at click time, so each click is checked anew rather than once while
        // building.
        return [this, Action] {
            if (RequireAdminLogin(this))
                (this->*Action)();
        };
    };
    connect(btnBackupPath, &QPushButton::clicked, this, [this] {
        // SelectFolder gets the present path as its starting value and changes the local copy. The
        // edit is written only on success, so a cancelled dialog leaves the path alone.
        QString Folder = edBackupPath->text();
        if (SelectFolder(QStringLiteral("Backupverzeichnis wählen"), Folder, this))
            edBackupPath->setText(Folder);
    });
    connect(btnBackup, &QPushButton::clicked, this, Guarded(&TfrmMainAdmin::BackupClick));
    connect(btnShowBackups, &QPushButton::clicked, this, [this] {
        // The folder is created first, including missing parents, because it may not exist before
        // the first backup and there would be nothing to open. For an existing folder mkpath does
        // nothing.
        QDir().mkpath(edBackupPath->text());
        ShellOpen(edBackupPath->text());
    });
    connect(btnResetTables, &QPushButton::clicked, this, Guarded(&TfrmMainAdmin::ResetClick));
    connect(btnCleanup, &QPushButton::clicked, this, Guarded(&TfrmMainAdmin::CleanupClick));
    // The number is the value written to UsePassword in the system table: 0 for the Windows login,
    // 1 for the login dialog. ShowLoginMode reads it back the same way. These two go through a
    // lambda because Guarded takes only methods without parameters; LoginModeClick asks for the
    // administrator itself.
    connect(rbLoginWindows, &QRadioButton::clicked, this, [this] { LoginModeClick(0); });
    connect(rbLoginDialog, &QRadioButton::clicked, this, [this] { LoginModeClick(1); });
    connect(btnXMLImport, &QPushButton::clicked, this, Guarded(&TfrmMainAdmin::XMLImportClick));
    connect(btnAccessToSQL2, &QPushButton::clicked, this, Guarded(&TfrmMainAdmin::AccessToSQLClick));
    connect(btnClientsCSV, &QPushButton::clicked, this, [this] {
        if (RequireAdminLogin(this))
            ShowImportCSV(this);
    });
    connect(btnClientsOutlook, &QPushButton::clicked, this, [this] {
        if (RequireAdminLogin(this))
            ShowImportOutlook(this);
    });
    connect(btnProjectsCSV, &QPushButton::clicked, this, [this] {
        if (RequireAdminLogin(this))
            ShowProjectImport(this);
    });
    connect(btnXMLExport, &QPushButton::clicked, this, [this] {
        if (RequireAdminLogin(this))
            ShowExportDialog();
    });
    miStructureLog->setEnabled(true);
    connect(miStructureLog, &QAction::triggered, this, Guarded(&TfrmMainAdmin::StructureLogClick));
}

// The path lives in the settings file named by fname, section Backup, key Path. The default folder
// is passed along as the value for a missing entry, so the edit has a usable path before anything
// was ever stored.
void TfrmMainAdmin::LoadBackupFolder()
{
    edBackupPath->setText(ReadIniValue(fname, QStringLiteral("Backup"), QStringLiteral("Path"), DefaultBackupFolder()).toString());
}

// Does nothing when the folder holding the settings file cannot be written, for example in a
// read-only installation. The path in the edit then lasts only as long as the window, and the next
// LoadBackupFolder brings back the earlier one.
void TfrmMainAdmin::StoreBackupFolder()
{
    if (!IsDirWriteProtected(ExtractFileDir(fname)))
        WriteIniValueKeepingName(fname, QStringLiteral("Backup"), QStringLiteral("Path"), edBackupPath->text());
}

// Reads a page's data at the moment it is shown, so the figures are those of the database
// connected now. A page without a branch here needs no data and passes through unchanged.
void TfrmMainAdmin::PageShown(QGroupBox* Page)
{
    if (Page == gbStatus)
        FillDatabaseStatus();
    else if (Page == gbLoginMode)
        ShowLoginMode();
    else if (Page == gbBackup)
        ShowLastBackup();
    else if (Page == gbUpdate) {
        RefreshUpdates(QString());
        ReadActiveUpdate();
    } else if (Page == gbUsers) {
        // Its order term is that of the database connected now: the
        // connection pages may have changed it since the last time.
        cbWorkgroup->SetSQLText(QStringLiteral("select groupname,workgroup_nr,117 as icon \nfrom workgroups \n"
                                               "where storniert is null \norder by ")
                                + SQLNameOrder("groupname"));
        // Assigning the text alone does not fetch the rows, so the box is opened afterwards. The
        // query ends in "order by " with a trailing blank because the order term is appended
        // directly; without it the two words would run together.
        cbWorkgroup->Open();
        RefreshUsers();
    }
}

// ------------------------------------------------------------ structure

void TfrmMainAdmin::UpdateDBClick()
{
    int Level = 0;
    QString Question;
    // Tests first whether the system table can be opened at all. The level is queried only when it
    // can; otherwise -1 stands in for it, just as for an unreadable value.
    const bool Opened = OpenSQL(QStringLiteral("select * from system"), true)->Active();
    // The default gives the value's type: a level that cannot be read stays -1.
    const int Read = Opened ? OpenSQLFieldValue(QStringLiteral("select patchlevel from system"), QStringLiteral("patchlevel"), -1, true)
                                  .toInt()
                            : -1;
    // Zero is a valid level and takes the first branch. With -1 the second question is asked,
    // which names only the target, and Level stays 0, so the log entry then reads "von Patchlevel
    // 0".
    if (Read >= 0) {
        Level = Read;
        Question = QStringLiteral("Wollen Sie wirklich die Datenbankstruktur von\r\n\r\n  Patchlevel %1\r\n\r\nauf\r\n\r\n  "
                                  "Patchlevel %2\r\n\r\naktualisieren?")
                       .arg(Level)
                       .arg(ProgramPatchLevel);
    } else {
        Question = QStringLiteral("Datenbank auf Patchlevel %1 hochziehen").arg(ProgramPatchLevel);
    }
    if (!HasDDLRights(false)) {
        ExplainMissingDDLRights();
        return;
    }
    if (!AskYesNoIcon(Question, QStringLiteral("Datenbankstruktur aktualisieren"), QString(), 0, QStringLiteral("icoDBPatch"), this))
        return;
    UpdateDatabaseStructure(nullptr, false);
    // The new level is read back from the database instead of using ProgramPatchLevel. An update
    // that stopped halfway is therefore logged with the level it really reached.
    LogAdminAction(QStringLiteral("Datenbankstruktur von Patchlevel %1 auf %2 aktualisiert").arg(Level).arg(GetDBPatchLevel(0)));
    UpdateControls(true);
}

// Offers the program's own level as the answer and stores what the user made of it. A cancelled
// dialog or a text that PatchlevelFromText turns into a negative number ends the method without a
// change.
void TfrmMainAdmin::SetPatchlevelClick()
{
    QString Answer = QString::number(ProgramPatchLevel);
    if (!InputQueryEdit(this, QStringLiteral("Patchlevel setzen"), QStringLiteral("Patchlevel"), Answer, 120))
        return;
    const int Level = PatchlevelFromText(Answer);
    if (Level < 0)
        return;
    // Has to be read before SetPatchlevel, otherwise the log entry would show the new level twice.
    const int Old = GetDBPatchLevel(0);
    if (SetPatchlevel(Level))
        LogAdminAction(QStringLiteral("Patchlevel von %1 auf %2 gesetzt").arg(Old).arg(Level));
    UpdateControls(true);
}

// Tries the user's own text viewer first and falls back to a window of this program. The text is
// fetched once and serves both ways, so they cannot show different states of the log.
void TfrmMainAdmin::StructureLogClick()
{
    const QString Text = StructureLogText();
    const QString File = CreateTempFile(QStringLiteral(".txt"), false);
    QFile F(File);
    bool Opened = false;
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        F.write(Text.toUtf8());
        // Closed before the viewer starts, so that the text is flushed to disk and the file is not
        // held open while another program reads it.
        F.close();
        Opened = ShellOpen(File);
    }
    // Where the desktop opens no text file the log is shown here.
    if (!Opened)
        ShowStructureLogWindow(Text);
}

void TfrmMainAdmin::ShowStructureLogWindow(const QString& Text)
{
    // The dialog is on the stack and takes its children with it when the method returns. That
    // relies on ShowModalForm coming back only after the window was closed.
    QDialog W(this);
    W.setObjectName(QStringLiteral("frmStructureLog"));
    W.setWindowTitle(QStringLiteral("DB-Strukturupdate-Protokoll"));
    W.resize(700, 450);
    auto* L = new QVBoxLayout(&W);
    auto* Memo = new QPlainTextEdit(&W);
    Memo->setObjectName(QStringLiteral("memLog"));
    Memo->setReadOnly(true);
    // Keeps each log line on one row and scrolls sideways, so long statements are not broken up.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setPlainText(Text);
    L->addWidget(Memo, 1);
    auto* Close = new QPushButton(QStringLiteral("Schließen"), &W);
    Close->setObjectName(QStringLiteral("btnClose"));
    connect(Close, &QPushButton::clicked, &W, &QDialog::accept);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    Row->addWidget(Close);
    L->addLayout(Row);
    ShowModalForm(W);
}

// ------------------------------------------------------------ backup

void TfrmMainAdmin::ShowLastBackup()
{
    // The empty default covers a system row in which no backup was recorded yet; the label then
    // says so instead of showing an empty date.
    const QString Last = OpenSQLFieldValue(QStringLiteral("select lastbackup from system"), QStringLiteral("lastbackup"),
                                           QString()).toString();
    lbLastBackup->setText(QStringLiteral("Letztes Backup: ")
                          + (Last.isEmpty() ? QStringLiteral("Es wurde noch kein Backup angelegt") : Last));
}

// Picks the backup routine by database type, since an embedded database is a file and a server
// database has to be reached through its connection. Each branch asks first, and any answer but 6
// leaves without a trace. Only a backup reported as done is logged and refreshes the label.
void TfrmMainAdmin::BackupClick()
{
    const QString Folder = edBackupPath->text().trimmed();
    const QString Instruction = QStringLiteral("Datensicherung anlegen");
    bool Done = false;
    switch (CurrentDatabaseType) {
    case adtAccess:
    case adtSQLite: {
        // DatabaseFileName wins when it is set; datenbankname is the fallback. ResetClick chooses
        // the file by the same rule, and the two must stay alike so that both copy the same
        // database.
        const QString File = DatabaseFileName.isEmpty() ? datenbankname : DatabaseFileName;
        if (AskConfirmation(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank \"%1\" anlegen?").arg(File),
                            Instruction) != 6)
            return;
        Done = BackupAccessDatabase(File, true, Folder, bmOrdner, QString(), false);
        break;
    }
    case adtMSSQL:
        if (AskConfirmation(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank anlegen?"), Instruction) != 6)
            return;
        // This type is addressed by server and database name, the latter taken from the selection
        // box as it stands at the click. The types below hand over the connection string in use
        // instead.
        Done = BackupSQLServerDatabaseByName(ServerName(), cbDatabase->currentText().trimmed(), true, Folder);
        break;
    case adtMSSQLCS:
    case adtMySQL:
        if (AskConfirmation(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank anlegen?"), Instruction) != 6)
            return;
        Done = BackupSQLServerDatabase(MainConnection->ConnectionString(), true, Folder);
        break;
    default:
        // For a type without a backup routine the click ends here, before any question or log
        // entry.
        return;
    }
    if (!Done)
        return;
    LogAdminAction(QStringLiteral("Datensicherung nach \"%1\" angelegt").arg(Folder));
    ShowLastBackup();
    UpdateControls(true);
}

// ------------------------------------------------------------ reset, clean-up

void TfrmMainAdmin::ResetClick()
{
    if (AskConfirmation(QStringLiteral("Wollen Sie wirklich alle Tabellen zurücksetzen?"), QString::fromUtf8(sResetInstruction)) != 6)
        return;
    if (!SecondThoughts(QString::fromUtf8(sResetInstruction)))
        return;
    // The embedded database is copied first; without the copy nothing is emptied.
    if (CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtSQLite) {
        const QString File = DatabaseFileName.isEmpty() ? datenbankname : DatabaseFileName;
        // This copy goes to the place chosen by bmEigeneDateien, not to the folder in the edit
        // field, which BackupClick uses with bmOrdner.
        if (!BackupAccessDatabase(File, false, QString(), bmEigeneDateien, QString(), false))
            return;
    }
    // Counted before the deletion because the log entry tells how many users there were;
    // afterwards the old number could no longer be read.
    const int Users = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from users"), QStringLiteral("anzahl"), 0).toInt();
    if (!DeleteAllData(true, false))
        return;
    LogAdminAction(QStringLiteral("Alle Tabellen geleert (%1 Mitarbeiter vorher)").arg(Users));
    ShowInfoIcon(QStringLiteral("Die Tabellen wurden geleert."), QString::fromUtf8(sResetInstruction), QString(),
                 QStringLiteral("icoOK"), this);
    UpdateControls(true);
}

// Asks twice in the same opposite way as ResetClick, but removes only rows already marked as
// deleted. CleanupDeletedRecords reports through its two arguments: the number of rows for the log
// and the text for the error box.
void TfrmMainAdmin::CleanupClick()
{
    const QString Instruction = QString::fromUtf8(sCleanupInstruction);
    if (AskConfirmation(QStringLiteral("Wollen Sie wirklich alle gelöschten Datensätze endgültig löschen?"), Instruction) != 6)
        return;
    if (!SecondThoughts(Instruction))
        return;
    BeginWait();
    int Rows = 0;
    QString Error;
    const bool Ok = CleanupDeletedRecords(Rows, Error);
    // The wait state ends before the result is examined, so it is lifted on success and failure
    // alike and no message box appears under a wait cursor.
    EndWait();
    if (!Ok) {
        ShowError(Error, Instruction);
        return;
    }
    LogAdminAction(QStringLiteral("Gelöschte Datensätze endgültig gelöscht: %1").arg(Rows));
    ShowInfoIcon(QStringLiteral("Die Tabellen wurden bereinigt."), Instruction, QString(), QStringLiteral("icoOK"), this);
    UpdateControls(true);
}

// ------------------------------------------------------------ login mode, status

void TfrmMainAdmin::ShowLoginMode()
{
    const bool Dialog =
        OpenSQLFieldValue(QStringLiteral("select UsePassword from system"), QStringLiteral("UsePassword"), 0).toInt() != 0;
    // The former value is restored rather than set to false, so a caller that has already silenced
    // the events keeps them silenced.
    const bool Was = NoEvents;
    NoEvents = true;
    (Dialog ? rbLoginDialog : rbLoginWindows)->setChecked(true);
    NoEvents = Was;
}

// Stores the chosen mode and logs it only if the statement succeeded.
void TfrmMainAdmin::LoginModeClick(int UsePassword)
{
    if (NoEvents || !RequireAdminLogin(this))
        return;
    if (ExecSQL(QStringLiteral("update system set UsePassword = %1").arg(UsePassword), true))
        LogAdminAction(UsePassword ? QStringLiteral("Anmeldemodus: Anmeldedialog") : QStringLiteral("Anmeldemodus: Windowsanmeldung"));
    // Reads the stored value back, also after a failed update. The buttons then jump back to the
    // mode that is really in force instead of showing the one that was clicked.
    ShowLoginMode();
}

void TfrmMainAdmin::FillDatabaseStatus()
{
    // Cleared before the connection is tested, so a lost connection leaves an empty list and not
    // the figures of the previous database.
    lvStatus->clear();
    if (!MainConnection || MainConnection->ConnectionString().isEmpty())
        return;
    BeginWait();
    for (const TDatabaseStatusRow& Row : DatabaseStatus()) {
        auto* Item = new QTreeWidgetItem(lvStatus, {Row.Caption, Row.Live, Row.Deleted});
        Item->setCheckState(0, Qt::Checked);
    }
    // Widths are fitted after the rows are in; done earlier, they would follow the headers alone.
    for (int C = 0; C < lvStatus->columnCount(); ++C)
        lvStatus->resizeColumnToContents(C);
    EndWait();
}

// ------------------------------------------------------------ server address

void TfrmMainAdmin::SetServerIPClick()
{
    QString Address =
        OpenSQLFieldValue(QStringLiteral("select serverip from system"), QStringLiteral("ServerIP"), QString(), true).toString().trimmed();
    if (!InputQueryEdit(this, QStringLiteral("Server-IP setzen"), QStringLiteral("IP-Adresse"), Address, 160,
                        ColumnSize(QStringLiteral("system"), QStringLiteral("serverip"))))
        return;
    Address = Address.trimmed();
    if (!StoreServerIP(Address))
        return;
    LogAdminAction(QStringLiteral("Server-IP gesetzt: \"%1\"").arg(Address));
    // An empty address is a valid entry that clears the setting. It is stored and logged like any
    // other, but there is nothing to ping.
    if (Address.isEmpty()) {
        UpdateControls(true);
        return;
    }
    BeginWait();
    const bool Reached = PingHost(Address, 3, 50);
    EndWait();
    if (Reached)
        ShowInfoIcon(QStringLiteral("ServerIP %1 konnte erfolgreich über ICMP erreicht werden.").arg(Address),
                     QStringLiteral("Server-IP setzen"), QString(), QStringLiteral("icoOK"), this);
    else
        ShowError(QStringLiteral("FEHLER\r\n\r\nServerIP %1 konnte NICHT über ICMP erreicht werden.").arg(Address),
                  QStringLiteral("Server-IP setzen"));
    UpdateControls(true);
}

// ------------------------------------------------------------ local to server

namespace {

// Adjacent literals are joined without a separator, so each line except the last must end in a
// semicolon. Without it "workgroupusers" and "reminders" would become the single name
// "workgroupusersreminders", and neither table would be found.
const char* const TransferTables =
    "projecttypes;rights;users;userrights;usergroups;_userusergroups;_usergrouprights;workgroups;workgroupusers;"
    "reminders;clientcategory;clients;contacts;notes;clientclientcategory;clientselection;projects;_projectprogress;"
    "userprojects;todocategory;todo;history;times;documentfolders;documents;documentprojects;_system;_patchlog;"
    "syncclients;_syncruns;reports;reportgroups;reportreportgroups;reportworkgroups;itemcategory;itemunits;catalogitems;"
    "projectitems;invoices;invoiceitems;textphrases;logbook;messaging;updatelog";

// The main connection on another database for the life of the scope, and
// back on its own afterwards whatever happens.
class TOtherConnectionScope {
public:
    TOtherConnectionScope(const QString& ConnectionString, TADODatabaseType Type)
        : FConnectionString(MainConnection->ConnectionString()), FType(CurrentDatabaseType)
    {
        MainConnection->Close();
        MainConnection->SetConnectionString(ConnectionString);
        CurrentDatabaseType = Type;
        MainConnection->Open();
    }
    ~TOtherConnectionScope()
    {
        // An exception leaving a destructor ends the program, above all while another one is
        // already unwinding the stack. That is why reopening is enclosed here.
        try {
            MainConnection->Close();
            MainConnection->SetConnectionString(FConnectionString);
            CurrentDatabaseType = FType;
            MainConnection->Open();
        } catch (const std::exception&) {
            // The panel shows the broken connection.
        }
    }
    // A copy would restore the connection a second time, possibly after someone else had changed
    // it, so copying is ruled out.
    TOtherConnectionScope(const TOtherConnectionScope&) = delete;
    TOtherConnectionScope& operator=(const TOtherConnectionScope&) = delete;

private:
    QString FConnectionString;
    TADODatabaseType FType;
};

} // namespace

// Moves the rows in two halves: first the local database is updated and exported to a file over
// the borrowed main connection, then the server database is updated, emptied and filled from that
// file. The server is not changed before the export has succeeded. Returns false for every
// failure; the caller shows the message.
bool TfrmMainAdmin::TransferLocalDatabase(const QString& LocalFile)
{
    QString File = LocalFile;
    const QString Local = BuildJetConnectionString(File, QStringLiteral("admin"), QString());
    if (Local.isEmpty())
        return false;
    // The exchange file holds every row: a private folder, gone in every case.
    QTemporaryDir Private;
    if (!Private.isValid())
        return false;
    QString Exchange = Private.filePath(QStringLiteral("kl_export.xml"));
    bool Exported = false;
    {
        std::unique_ptr<IDZProgress> Progress = StartProgressExBase(
            QStringLiteral("Umstieg Access nach SQL"), piDB, QStringLiteral("Prüfe Patchlevel"), QString(), 0, 0, true, this);
        try {
            // Lives only as long as the try block. Its destructor runs before the catch handler
            // and before the code that follows, so the main connection is back on the server when
            // the second half begins.
            TOtherConnectionScope OnLocal(Local, adtSQLite);
            if (UpdateDatabaseStructure(Progress.get(), false)) {
                // The progress window is closed and released before the export starts. The test
                // after the block therefore closes it only when the structure update failed and it
                // is still open.
                Progress->Close(0);
                Progress.reset();
                Exported = ExportTablesToXML(QLatin1String(TransferTables), Exchange, false, TXMLExportFilter(), QString(),
                                             true, false, false, true)
                           && QFileInfo::exists(Exchange);
            }
        } catch (const std::exception&) {
            return false;
        }
        if (Progress)
            Progress->Close(0);
    }
    // By now the main connection is the server again, so this updates the target. Both sides have
    // then passed through the same structure update. It runs before BeginTrans, so a later
    // rollback does not undo it.
    if (!Exported || !UpdateDatabaseStructure(nullptr, false))
        return false;
    // Emptying and import are one transaction: a failed or stopped import
    // leaves the server database as it was.
    TADOConnection* const Main = MainConnection;
    bool Ok = false;
    try {
        Main->BeginTrans();
        TXMLImportResult Result;
        // The chain stops at the first failure, so nothing is imported into tables that could not
        // be emptied. A single failed or refused row is enough to undo all: with 9999 rows written
        // and 1 refused, Refused == 0 does not hold and the rollback follows.
        Ok = DeleteAllData(false, true)
             && ImportXMLFile(Exchange, TXMLImportFilter(), false, true, XMLImportAllTables, &Result)
             && Result.Failed == 0 && Result.Refused == 0;
        if (Ok) {
            Main->CommitTrans();
            LogAdminAction(QStringLiteral("Umstieg von \"%1\": %2 Datensätze übernommen").arg(File).arg(Result.Written));
        } else {
            Main->RollbackTrans();
        }
    } catch (const std::exception&) {
        // The exception may come from BeginTrans itself, in which case there is no transaction to
        // roll back.
        if (Main->InTransaction())
            Main->RollbackTrans();
        Ok = false;
    }
    return Ok;
}

// Needs a server database as the current connection, because that is the target; with an embedded
// one it only explains this. The user confirms that existing server data is deleted before
// choosing a file.
void TfrmMainAdmin::AccessToSQLClick()
{
    const QString Instruction = QStringLiteral("Datenbank importieren");
    if (CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtSQLite) {
        ShowInfoMessage(QStringLiteral("Sie müssen sich erst mit einer SQL-Datenbank verbinden."), Instruction);
        return;
    }
    if (!AskYesNo(QStringLiteral("Mit diesem Assistenten können Sie die Daten einer bereits verwendeten Accessdatenbank in "
                                 "die derzeit aktive SQL-Datenbank konvertieren.\r\n\r\nBereits vorhandene Daten werden "
                                 "aus der SQL-Datenbank gelöscht.\r\n\r\nWollen Sie fortfahren?"),
                  Instruction))
        return;
    // A suggestion for the dialog, which replaces it with the chosen file. The same variable is
    // then used for the transfer and both messages.
    QString File = QStringLiteral("kl.db");
    if (!SelectFileDialog(QStringLiteral("SQLite-Datenbank auswählen"),
                          QStringLiteral("SQLite-Datenbankdatei (*.db)|*.db"), File, this, false))
        return;
    const bool Ok = TransferLocalDatabase(File);
    // Refreshed on failure as well, because the transfer has closed and reopened the main
    // connection either way.
    UpdateControls(true);
    if (Ok)
        ShowInfoIcon(QStringLiteral("Die Accessdatenbank\r\n\r\n\"%1\"\r\n\r\nwurde erfolgreich in die aktive "
                                    "SQL-Server-Datenbank importiert").arg(File),
                     Instruction, QString(), QStringLiteral("icoOK"), this);
    else
        ShowError(QStringLiteral("Die Accessdatenbank\r\n\r\n\"%1\"\r\n\r\nwurde NICHT erfolgreich importiert").arg(File),
                  Instruction);
}

// ------------------------------------------------------------ exchange files

void TfrmMainAdmin::XMLImportClick()
{
    if (!UpdateDatabaseStructure(nullptr, true))
        return;
    TXMLImportResult Result;
    if (!ImportXMLFile(QString(), TXMLImportFilter(), false, true, XMLImportAllTables, &Result))
        return;
    // The built-in pseudo client comes back as an inactive, deleted row when
    // the file removed it; an existing row makes the statement fail silently.
    ExecSQL(QStringLiteral("INSERT INTO CLIENTS (CLIENT_NR,active,storniert,lastchange) VALUES('%1',0,:now,:utcnow) ").arg(NumberedGUID(1)), false);
    // The number is the import's own count, so the pseudo client inserted above is not part of it.
    LogAdminAction(QStringLiteral("XML-Import: %1 Datensätze geschrieben").arg(Result.Written));
    UpdateControls(true);
}

} // namespace kl
