/*
 * Builds and runs the administration window: tool buttons choose one of several pages in a shared
 * area, and a panel below describes the active connection. The constructor creates the widgets and
 * loads the settings, the first show makes the data module, and a one-shot timer then connects the
 * database or carries out a command line verb. Actions end in UpdateControls, which works out the
 * button states from the page fields, CurrentDatabaseType, MainConnection and the On... hooks, and
 * on request refills the panel. Closing the window stores its settings once, whether through the
 * close event or the destructor.
 */
#include "admin/FormMainAdmin.h"

#include "admin/FormAboutAdmin.h"
#include "admin/KLFuncsAdmin.h"
#include "admin/KLUpdate.h"
#include "controls/dzLabelBuddies.h"

#include "ado/ADODB.h"

#include "ado/ADOConnectionString.h"
#include "base/dzWindowFuncs.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzFiles.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLLogbook.h"
#include "rtl/SysUtils.h"
#include "win/SingleInstance.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The page starts hidden and without a layout. FormShow and btnToolbarDatabaseClick decide which
// page is visible, and PageHasContent takes a page that still has no layout as not built.
QGroupBox* NewPage(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* G = new QGroupBox(Caption, Parent);
    G->setObjectName(QLatin1String(Name));
    G->setVisible(false);
    return G;
}

// Only the fallback for a missing gbDBInfo.Height setting; once the window has been closed, the
// stored height of the panel takes its place.
int DBInfoDefaultHeight()
{
    return SmallScreen ? 140 : 240;
}

// Column is pasted into the statement and also names the result field to read, so it has to be a
// plain column name and not an expression with an alias. The empty string is the default handed to
// the lookup.
QString ReadSystemText(const QString& Column)
{
    return OpenSQLFieldValue(QStringLiteral("select ") + Column + QStringLiteral(" from system"), Column, QString())
        .toString();
}

// Line breaks followed by a tab as ";", the other line breaks removed.
QString OneLine(QString S)
{
    // The tab pairs have to go first: if the line breaks were removed before, the tabs would stay
    // and the separator would be lost. "A\r\n\tB\r\nC" first becomes "A;B\r\nC" and then "A;BC".
    S.replace(QStringLiteral("\r\n\t"), QStringLiteral(";")).replace(QStringLiteral("\n\t"), QStringLiteral(";"));
    return S.remove(u'\r').remove(u'\n');
}

} // namespace

// BuildFrame has to run first, because it makes the page boxes and the menu. FormCreate has to run
// last, because it uses Splitter, miSprache, lbIniReadOnly and fields of the connection page such
// as those LoadConnectionSettings fills.
TfrmMainAdmin::TfrmMainAdmin(const QStringList& Arguments, QWidget* Parent)
    : QMainWindow(Parent), FArguments(Arguments)
{
    setObjectName(QStringLiteral("frmMainAdmin"));
    setWindowTitle(QStringLiteral("Kelvo - Administration"));
    BuildFrame();
    BuildDatabasePage();
    BuildMaintenancePages();
    BuildUsersPage();
    BuildUpdatesPage();
    ConnectConnectionPage();
    // FormShow starts this timer. The short delay lets control return to the event loop, so the
    // window can be drawn before StartupTimerTimer begins a connect that may take a while.
    StartupTimer = new QTimer(this);
    StartupTimer->setSingleShot(true);
    StartupTimer->setInterval(100);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    FormCreate();
}

TfrmMainAdmin::~TfrmMainAdmin()
{
    // closeEvent has normally done this already and set FClosed. The call here covers a window
    // that is destroyed without having been closed, so its settings are still stored.
    if (!FClosed)
        FormDestroy();
    // MainConnection is a plain pointer to a member of the data module and does not own it. It is
    // cleared only if it points there; a pointer set to another connection stays as it is.
    if (DataModule && MainConnection == &DataModule->ADOConnection)
        MainConnection = nullptr;
}

// From top to bottom the window holds the read-only notice, a splitter with the tool bar and pages
// above the connection panel, and the help and close buttons. Widgets get object names here, so
// that code and stored settings can refer to them by a stable name independent of the caption.
void TfrmMainAdmin::BuildFrame()
{
    auto* Central = new QWidget(this);
    setCentralWidget(Central);
    auto* Outer = new QVBoxLayout(Central);

    lbIniReadOnly = new QLabel(Central);
    lbIniReadOnly->setObjectName(QStringLiteral("lbIniReadOnly"));
    lbIniReadOnly->setStyleSheet(QStringLiteral("background: #fff2a8; color: #800000; padding: 4px;"));
    lbIniReadOnly->setVisible(false);
    Outer->addWidget(lbIniReadOnly);

    Splitter = new QSplitter(Qt::Vertical, Central);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    auto* Top = new QWidget(Splitter);
    auto* TopLayout = new QHBoxLayout(Top);
    TopLayout->setContentsMargins(0, 0, 0, 0);

    auto* Bar = new QWidget(Top);
    Bar->setObjectName(QStringLiteral("ToolbarPanel"));
    auto* BarLayout = new QVBoxLayout(Bar);
    BarLayout->setContentsMargins(0, 0, 0, 0);
    // Being exclusive, the group unchecks the previous button by itself when another one is
    // clicked. It also refuses to uncheck the last checked button, which btnToolbarDatabaseClick
    // has to work around when a login is refused.
    ToolbarGroup = new QButtonGroup(this);
    ToolbarGroup->setExclusive(true);
    // The order of the calls below is the order of the buttons from top to bottom. The lambda
    // captures the local layout pointers by reference, so it must not be kept beyond this
    // function.
    auto NewTool = [&](const char* Name, const QString& Caption, const QString& Hint) {
        auto* B = new QToolButton(Bar);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setToolTip(Hint);
        B->setCheckable(true);
        B->setMinimumSize(110, 40);
        B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ToolbarGroup->addButton(B);
        BarLayout->addWidget(B);
        return B;
    };
    btnToolbarDatabase = NewTool("btnToolbarDatabase", QStringLiteral("Datenbank"), QStringLiteral("Datenbankeinstellungen"));
    btnToolbarImportExport = NewTool("btnToolbarImportExport", QStringLiteral("Import/Export"), QStringLiteral("Datenimport/export"));
    btnToolbarBackup = NewTool("btnToolbarBackup", QStringLiteral("Backup"), QStringLiteral("Datensicherung"));
    btnToolbarReset = NewTool("btnToolbarReset", QStringLiteral("Rücksetzen"), QStringLiteral("Datenbankinhalte leeren"));
    btnToolbarLoginMode = NewTool("btnToolbarLoginMode", QStringLiteral("Anmeldemodus"), QString());
    btnToolbarStatus = NewTool("btnToolbarStatus", QStringLiteral("Status"), QStringLiteral("Datenbankinhalt anzeigen"));
    btnToolbarUsers = NewTool("btnToolbarUsers", QStringLiteral("Benutzer"), QStringLiteral("Benutzerliste anzeigen"));
    btnToolbarUpdate = NewTool("btnToolbarUpdate", QStringLiteral("Softwareupdate"), QStringLiteral("Softwareupdate einspielen"));
    BarLayout->addStretch(1);
    TopLayout->addWidget(Bar);

    auto* Pages = new QWidget(Top);
    Pages->setObjectName(QStringLiteral("PageArea"));
    auto* PagesLayout = new QVBoxLayout(Pages);
    PagesLayout->setContentsMargins(0, 0, 0, 0);
    gbWelcome = NewPage(Pages, "gbWelcome", QStringLiteral("Willkommen"));
    gbDatabase = NewPage(Pages, "gbDatabase", QStringLiteral("Datenbank einrichten"));
    gbImportExport = NewPage(Pages, "gbImportExport", QStringLiteral("Daten Import / Export"));
    gbBackup = NewPage(Pages, "gbBackup", QStringLiteral("Datensicherung"));
    gbReset = NewPage(Pages, "gbReset", QStringLiteral("Datenbank zurücksetzen"));
    gbLoginMode = NewPage(Pages, "gbLoginMode", QStringLiteral("Datenbank Anmeldemodus"));
    gbStatus = NewPage(Pages, "gbStatus", QStringLiteral("Datenbankstatus"));
    gbUsers = NewPage(Pages, "gbUsers", QStringLiteral("Benutzer"));
    gbUpdate = NewPage(Pages, "gbUpdate", QStringLiteral("Softwareupdate"));
    // The pages share one layout with equal stretch. Hidden widgets take no room in a layout, so
    // the one visible page fills the whole area; two visible pages would divide it between them.
    for (QGroupBox* G : {gbWelcome, gbDatabase, gbImportExport, gbBackup, gbReset, gbLoginMode, gbStatus, gbUsers, gbUpdate})
        PagesLayout->addWidget(G, 1);
    auto* WelcomeLayout = new QVBoxLayout(gbWelcome);
    const QStringList Welcome{
        QStringLiteral("Herzlich Willkommen bei KLAdmin, dem Administrationsprogramm des Kelvo."),
        QStringLiteral("Dieses Hilfsprogramm dient zur Einrichtung und Wartung des Datenbank des Kelvo. Sie können damit "
                       "folgende Aufgaben durchführen:"),
        QStringLiteral("+ Eine SQL-Datenbank erstellen"), QStringLiteral("+ Eine Datenbankverbindung einrichten"),
        QStringLiteral("+ Den Anmeldemodus der Benutzer festlegen"),
        QStringLiteral("+ Datensätze aus der Datenbank Importieren oder Exportieren "),
        QStringLiteral("+ Eine Datensicherung Ihrer Datenbank anlegen"),
        QStringLiteral("Falls Sie Detailinformationen über die einzelnen Möglichkeiten haben möchten drücken Sie bitte den "
                       "untenstehenden Hilfeknopf.")};
    // The first text serves as the heading, in bold and 1.3 times the normal size, so a 10 point
    // font gives 13 points. A new heading has to stay at index 0.
    for (int I = 0; I < Welcome.size(); ++I) {
        auto* L = new QLabel(Welcome[I], gbWelcome);
        L->setObjectName(QStringLiteral("lbWelcome%1").arg(I));
        L->setWordWrap(true);
        if (I == 0) {
            QFont F = L->font();
            F.setBold(true);
            F.setPointSizeF(F.pointSizeF() * 1.3);
            L->setFont(F);
        }
        WelcomeLayout->addWidget(L);
    }
    WelcomeLayout->addStretch(1);
    TopLayout->addWidget(Pages, 1);

    gbDBInfo = new QGroupBox(QStringLiteral("Datenbank-Info der aktiven Verbindung:"), Splitter);
    gbDBInfo->setObjectName(QStringLiteral("gbDBInfo"));
    auto* InfoLayout = new QHBoxLayout(gbDBInfo);
    memDBInfo = new QPlainTextEdit(gbDBInfo);
    memDBInfo->setObjectName(QStringLiteral("memDBInfo"));
    memDBInfo->setReadOnly(true);
    memDBInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    InfoLayout->addWidget(memDBInfo, 1);
    auto* InfoButtons = new QVBoxLayout;
    btnUpdateDB = NewButton(gbDBInfo, "btnUpdateDB", QStringLiteral("DB-Struktur aktualisieren"));
    btnSetPatchlevel = NewButton(gbDBInfo, "btnSetPatchlevel", QStringLiteral("Patchlevel setzen"));
    btnAccessToSQL = NewButton(gbDBInfo, "btnAccessToSQL", QStringLiteral("Umstieg von Access"));
    btnSetServerIP = NewButton(gbDBInfo, "btnSetServerIP", QStringLiteral("Server IP setzen"));
    for (QPushButton* B : {btnUpdateDB, btnSetPatchlevel, btnAccessToSQL, btnSetServerIP})
        InfoButtons->addWidget(B);
    InfoButtons->addStretch(1);
    InfoLayout->addLayout(InfoButtons);
    // These calls fix the pane order: index 0 is the tool bar with the pages, index 1 the
    // connection panel. FormCreate and FormDestroy rely on it when they set and store the panel
    // height. The stretch factor on index 0 gives additional window height to the pages.
    Splitter->addWidget(Top);
    Splitter->addWidget(gbDBInfo);
    Splitter->setStretchFactor(0, 1);
    Outer->addWidget(Splitter, 1);

    auto* Bottom = new QHBoxLayout;
    btnHelp = NewButton(Central, "btnHelp", QStringLiteral("Hilfe"));
    btnClose = NewButton(Central, "btnClose", QStringLiteral("Schließen"));
    Bottom->addWidget(btnHelp);
    Bottom->addStretch(1);
    Bottom->addWidget(btnClose);
    Outer->addLayout(Bottom);

    miProgramm = menuBar()->addMenu(QStringLiteral("&Programm"));
    miProgramm->setObjectName(QStringLiteral("miProgramm"));
    miSprache = miProgramm->addMenu(QStringLiteral("Sprache"));
    miSprache->setObjectName(QStringLiteral("miSprache"));
    miStructureLog = miProgramm->addAction(QStringLiteral("DB-Struktur-Protokol ansehen"));
    miStructureLog->setObjectName(QStringLiteral("miStructureLog"));
    miLogbook = miProgramm->addAction(QStringLiteral("Logbuch ansehen ..."));
    miLogbook->setObjectName(QStringLiteral("miLogbook"));
    miActivationKey = miProgramm->addAction(QStringLiteral("Aktivierungsschlüssel für die Synchronisation erzeugen ..."));
    miActivationKey->setObjectName(QStringLiteral("miActivationKey"));
    miProgramm->addSeparator();
    miBeenden = miProgramm->addAction(QStringLiteral("&Beenden"));
    miBeenden->setObjectName(QStringLiteral("miBeenden"));
    QMenu* Help = menuBar()->addMenu(QStringLiteral("&?"));
    miHilfe = Help->addAction(QStringLiteral("Hilfe"));
    miHilfe->setObjectName(QStringLiteral("miHilfe"));
    miInfo = Help->addAction(QStringLiteral("Info ..."));
    miInfo->setObjectName(QStringLiteral("miInfo"));

    // buttonClicked comes from a click and not from setChecked. Code that wants to change the page
    // therefore has to call btnToolbarDatabaseClick itself, as StartupTimerTimer does for the
    // create verbs.
    connect(ToolbarGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* B) { btnToolbarDatabaseClick(B); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(miHilfe, &QAction::triggered, this, [this] { btnHelpClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(miBeenden, &QAction::triggered, this, &QWidget::close);
    connect(miInfo, &QAction::triggered, this, [this] { ShowAboutDialog(0, this); });
    connect(miActivationKey, &QAction::triggered, this, [this] { miActivationKeyClick(); });
    connect(miLogbook, &QAction::triggered, this, [this] {
        // Without a logbook the login is not asked for at all, and a refused login ends the action
        // before the logbook is initialized.
        if (!Logbook || !RequireAdminLogin(this))
            return;
        Logbook->Initialize();
        Logbook->ExportLogbook(QString(), true, QString(), 0, 0);
    });
    // The table holds pointers to the hook members, not copies of the functions. A hook may
    // therefore be assigned after the window is built, and a click uses whatever the member holds
    // at that moment.
    const std::pair<QPushButton*, std::function<void()> TfrmMainAdmin::*> Panel[] = {
        {btnUpdateDB, &TfrmMainAdmin::OnUpdateDB},
        {btnSetPatchlevel, &TfrmMainAdmin::OnSetPatchlevel},
        {btnAccessToSQL, &TfrmMainAdmin::OnAccessToSQL},
        {btnSetServerIP, &TfrmMainAdmin::OnSetServerIP}};
    for (const auto& [Button, Action] : Panel) {
        const bool NeedsLogin = Button != btnUpdateDB;
        // Action is copied into the lambda, as the loop variable and the table are gone by the
        // time of the click.
        connect(Button, &QPushButton::clicked, this, [this, Action = Action, NeedsLogin] {
            // The hook is tested before the login, so an empty hook does not lead to a login
            // request. The controls and the panel are refreshed afterwards in either case, since
            // the action may have changed the patch level or the connection.
            if ((this->*Action) && (!NeedsLogin || RequireAdminLogin(this)))
                (this->*Action)();
            UpdateControls(true);
        });
    }
    auto* F1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    F1->setContext(Qt::WindowShortcut);
    connect(F1, &QShortcut::activated, this, [this] { btnHelpClick(); });
}

// An empty layout counts as no content, just like a missing one. UpdateControls uses this to keep
// the buttons of such pages disabled.
bool TfrmMainAdmin::PageHasContent(const QGroupBox* Page)
{
    return Page->layout() && Page->layout()->count() > 0;
}

// Prepares the window before it is shown: language, help, size, stored settings and the read-only
// notice. No database is opened here. NoEvents stays true until StartupTimerTimer has filled the
// connection page or has started a create verb.
void TfrmMainAdmin::FormCreate()
{
    FirstStartLanguage({7, 9, 12}, FArguments);
    InitLanguageMenuAndHelp();
    NoEvents = true;
    UpdateActive = false;
    UpdateStart = 0;
    UpdateEnd = 0;
    const QRect Work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
    // The height is limited to the screen's work area less 30 pixels: with 768 available it
    // becomes 738, with 1040 it stays at 760.
    resize(900, std::min(760, Work.height() - 30));
    const int InfoHeight = ReadRegistryValue(QStringLiteral("Windows"), QStringLiteral("gbDBInfo.Height"),
                                             DBInfoDefaultHeight()).toInt();
    // A height of 760 with a stored panel height of 240 gives 520 to the pages. A stored height of
    // 700 would leave 60, so the pages are given 100 instead and the splitter scales both values
    // to the room it has.
    Splitter->setSizes({std::max(100, height() - InfoHeight), InfoHeight});
    btnToolbarUpdate->setVisible(true);
    fname = GetConfigFileName(QString());
    // The folder of the configuration file is tested, not the file itself. The text is set in both
    // cases, and only the visibility depends on the result.
    const bool ReadOnly = IsDirWriteProtected(ExtractFileDir(fname));
    lbIniReadOnly->setText(QStringLiteral("Sie haben keine Schreibrechte auf die Inidatei: %1").arg(fname));
    lbIniReadOnly->setVisible(ReadOnly);
    LoadConnectionSettings();
    LoadBackupFolder();
    MessagingActive = ReadIniValue(fname, QStringLiteral("Messaging"), QStringLiteral("enabled"), true).toBool();
    UpdateControls(false);
}

// Qt sends a show event again when a hidden window reappears. FShown restricts the setup to the
// first time; otherwise FormShow would put the user back on the welcome page and start the timer
// again.
void TfrmMainAdmin::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (!FShown) {
        FShown = true;
        KeepInsideWorkAreaWhenShown(this);
        AssignLabelBuddies(this);
        FormShow();
    }
}

void TfrmMainAdmin::FormShow()
{
    for (QGroupBox* G : {gbDatabase, gbImportExport, gbBackup, gbReset, gbLoginMode, gbStatus, gbUsers, gbUpdate})
        G->setVisible(false);
    gbWelcome->setVisible(true);
    // A data module that already exists is kept together with its connection settings. A new one
    // must be assigned to MainConnection at once, because UpdateControls takes an existing
    // DataModule as proof that MainConnection can be used.
    if (!DataModule) {
        DataModule = std::make_unique<Tdm>();
        DataModule->ADOConnection.ConnectionTimeout = 5;
        DataModule->ADOConnection.LoginPrompt = false;
        DataModule->ADOConnection.KeepConnection = true;
        MainConnection = &DataModule->ADOConnection;
    }
    StartupTimer->start();
}

QString TfrmMainAdmin::FirstParam() const
{
    // Index 0 is the program itself, as in QCoreApplication::arguments, and a missing argument
    // gives an empty string. Lower case makes the verbs independent of their spelling; code that
    // needs the values behind a verb has to read FArguments directly.
    return FArguments.value(1).toLower();
}

// Completes the start exactly once, guarded by FStartupDone. A create verb opens the connection
// page and its wizard without connecting to the configured database; otherwise the stored
// connection is opened, the matching kind is selected, and a connect verb is handled last.
void TfrmMainAdmin::StartupTimerTimer()
{
    StartupTimer->stop();
    if (FStartupDone)
        return;
    FStartupDone = true;
    if (!DataModule)
        FormShow();
    // FormShow, if it was called just above, has started the timer again. This stops it, as the
    // work is being done now.
    StartupTimer->stop();
    fname = GetConfigFileName(QString());
    const QString First = FirstParam();
    if (First == QLatin1String("/createmssql") || First == QLatin1String("/createmysql")) {
        // Events are released before the page is opened, because this branch returns early and
        // would not reach the release further down.
        NoEvents = false;
        btnToolbarDatabase->setChecked(true);
        btnToolbarDatabaseClick(btnToolbarDatabase);
        if (First == QLatin1String("/createmssql"))
            HandleCreateMSSQL();
        else
            HandleCreateMySQL();
        // The wizard may have changed the connection, so the buttons and the panel are brought up
        // to date before leaving.
        UpdateControls(true);
        return;
    }
    QString CS;
    ConnectDatabase(fname, false, true, false, false, true, false, CS);
    // The embedded database that the connect has just made is empty: it gets
    // its tables as at the first start of kelvo.
    if (MainConnection->Connected() && DatabaseTypeOfConnection(MainConnection) == adtSQLite
        && MainConnection->GetTableNames().isEmpty())
        UpdateDatabaseStructure(nullptr, false);
    ResetAdminLogin();
    // Without a stored file the Access page shows the file the connect found.
    if (edAccessFile->text().trimmed().isEmpty() && !DatabaseFileName.isEmpty() && QFileInfo(DatabaseFileName).isFile())
        edAccessFile->setText(DatabaseFileName);
    rbMySQL->setVisible(true);
    // Without a connection the stored kind's page shows.
    const TADODatabaseType Shown = MainConnection->ConnectionString().isEmpty()
                                       ? TADODatabaseType(ReadIniValue(fname, QStringLiteral("General"),
                                                                       QStringLiteral("Databasetype"), 0).toInt())
                                       : CurrentDatabaseType;
    // The number from the configuration file is cast to the enum without a check. A kind that has
    // no case of its own here, adtMSSQLCS among them, ends in the default branch and shows the
    // connection string page.
    switch (Shown) {
    case adtMSSQL:
        SelectKind(TAdminDBKind::SQLServer);
        // SelectKind chooses the page and these two lines fill it. Without stored values the
        // server is this computer and the database is "KL".
        cbServer->setEditText(ReadIniValue(fname, QStringLiteral("SQL-Server"), QStringLiteral("Servername"), GetComputer()).toString());
        cbDatabase->setEditText(ReadIniValue(fname, QStringLiteral("SQL-Server"), QStringLiteral("Databasename"), QStringLiteral("KL")).toString());
        break;
    case adtMySQL:
        SelectKind(TAdminDBKind::MySQL);
        break;
    case adtSQLite:
    case adtAccess:
        // Both kinds of local file arrive here, and the stored kind decides between the two pages,
        // not the type of the connection.
        SelectKind(StoredKindIsSQLite() ? TAdminDBKind::SQLite : TAdminDBKind::Access);
        break;
    default:
        SelectKind(TAdminDBKind::ConnectionString);
        break;
    }
    // Events have to be on before HandleSQLConnect fills the fields and clicks the connect button.
    // The prefix test is needed since this verb carries its values in the same argument, after the
    // equals sign.
    NoEvents = false;
    if (First.startsWith(QLatin1String("/sqlconnect")))
        HandleSQLConnect();
    UpdateControls(true);
}

void TfrmMainAdmin::closeEvent(QCloseEvent* Event)
{
    if (!FClosed)
        FormDestroy();
    QMainWindow::closeEvent(Event);
}

void TfrmMainAdmin::FormDestroy()
{
    // FClosed is set first, so that neither a second close event nor the destructor stores the
    // settings again.
    FClosed = true;
    fname = GetConfigFileName(QString());
    WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), CurrentLanguageID(7));
    const QList<int> Sizes = Splitter->sizes();
    // Index 1 is the connection panel, as ordered in BuildFrame. With any other number of panes
    // the index would have no clear meaning, and nothing is stored.
    if (Sizes.size() == 2)
        WriteRegistryValue(QStringLiteral("Windows"), QStringLiteral("gbDBInfo.Height"), Sizes[1]);
    StoreBackupFolder();
    // From here on FHelp is null, which btnHelpClick tests; a help request after closing does
    // nothing.
    FHelp.reset();
    HHCloseAllWindows();
}

void TfrmMainAdmin::ConnectSingleInstance(TSingleInstance* Instance)
{
    // A second start's command line is received and left alone.
    connect(Instance, &TSingleInstance::CloseRequested, this, &QWidget::close);
}

// ------------------------------------------------------------ pages

QGroupBox* TfrmMainAdmin::VisiblePage() const
{
    // isHidden tells what was set for the page itself. isVisible would be false for all pages
    // while the window is not on the screen, and the search would then find none.
    for (QGroupBox* G : {gbWelcome, gbDatabase, gbImportExport, gbBackup, gbReset, gbLoginMode, gbStatus, gbUsers, gbUpdate})
        if (!G->isHidden())
            return G;
    return nullptr;
}

// Shows the page that belongs to Button. Besides clicks, code may call it directly. By the time a
// click arrives the button group has already checked the new button, so a refused login has to
// bring the check marks back in line with the page still shown.
void TfrmMainAdmin::btnToolbarDatabaseClick(QAbstractButton* Button)
{
    const std::pair<QAbstractButton*, QGroupBox*> Pages[] = {
        {btnToolbarDatabase, gbDatabase}, {btnToolbarImportExport, gbImportExport}, {btnToolbarBackup, gbBackup},
        {btnToolbarReset, gbReset},       {btnToolbarLoginMode, gbLoginMode},       {btnToolbarStatus, gbStatus},
        {btnToolbarUsers, gbUsers},       {btnToolbarUpdate, gbUpdate}};
    // Every page but the connection page shows rows of the database.
    if (Button != btnToolbarDatabase && !RequireAdminLogin(this)) {
        // An exclusive group does not allow its checked button to be unchecked. From the welcome
        // page, which has no button, a refused click on Backup must leave all buttons unchecked,
        // and that works only while the group is not exclusive.
        ToolbarGroup->setExclusive(false);
        for (const auto& [B, Page] : Pages)
            B->setChecked(!Page->isHidden());
        ToolbarGroup->setExclusive(true);
        return;
    }
    // Changes nothing after a click, but keeps the button in step with the page when the call
    // comes from code. The welcome page is hidden separately below because the table has no entry
    // for it.
    Button->setChecked(true);
    for (const auto& [B, Page] : Pages)
        Page->setVisible(B == Button);
    gbWelcome->setVisible(false);
    PageShown(VisiblePage());
}

// Sets the state of the buttons from scratch, so it can be called at any time and as often as
// needed. Before the data module exists it does nothing. RefreshInfo also rebuilds the connection
// panel, which queries the database; callers that changed nothing there pass false.
void TfrmMainAdmin::UpdateControls(bool RefreshInfo)
{
    if (!DataModule)
        return;
    // Configured means that a connection string is set, not that the connection is open.
    const bool Configured = !MainConnection->ConnectionString().isEmpty();
    const bool AccessFile = QFileInfo(edAccessFile->text().trimmed()).isFile();
    for (QPushButton* B : {btnAccessConnect, btnAccessSave, btnAccessCompact, btnAccessSQL})
        B->setEnabled(AccessFile);
    // Both memo pages follow the same rule: text other than white space enables connecting and
    // saving. The SQL button is handled here for the MySQL page alone.
    for (TAdminMemoPage* P : {&ConnectionStringPage, &MySQLPage}) {
        const bool Filled = !P->Memo->toPlainText().trimmed().isEmpty();
        P->btnConnect->setEnabled(Filled);
        P->btnSave->setEnabled(Filled);
        if (P == &MySQLPage)
            P->btnSQL->setEnabled(Filled);
    }
    // Testing and creating a user need just a server, connecting and saving a database name as
    // well. With server "PC1" and no database, the test button is on while connect and save are
    // off.
    const bool Server = !cbServer->currentText().trimmed().isEmpty();
    const bool ServerAndDB = Server && !cbDatabase->currentText().trimmed().isEmpty();
    const bool SQLLogin = rbSecuritySQL->isChecked();
    btnMSSQLTest->setEnabled(Server);
    btnMSSQLConnect->setEnabled(ServerAndDB);
    btnMSSQLSave->setEnabled(ServerAndDB);
    btnMSSQLCreateUser->setEnabled(Server);
    btnMSSQLCreateUser->setVisible(SQLLogin);
    for (QWidget* W : std::initializer_list<QWidget*>{lbMSSQLUser, edMSSQLUser, lbMSSQLPassword, edMSSQLPassword})
        W->setEnabled(SQLLogin);
    MySQLPage.btnNew->setEnabled(true);
    btnMSSQLSQL->setEnabled(Configured);

    btnToolbarReset->setVisible(true);
    btnToolbarReset->setEnabled(PageHasContent(gbReset));
    // A MySQL database's users log in by one of the two modes as well.
    btnToolbarLoginMode->setEnabled(PageHasContent(gbLoginMode)
                                    && (btnAccessSave->isEnabled() || btnMSSQLSave->isEnabled()
                                        || ConnectionStringPage.btnSave->isEnabled() || MySQLPage.btnSave->isEnabled()));
    btnToolbarBackup->setVisible(CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtSQLite
                                 || CurrentDatabaseType == adtMSSQL || CurrentDatabaseType == adtMSSQLCS
                                 || CurrentDatabaseType == adtMySQL);
    btnToolbarBackup->setEnabled(PageHasContent(gbBackup));
    for (auto [B, Page] : {std::pair{btnToolbarImportExport, gbImportExport}, std::pair{btnToolbarStatus, gbStatus},
                           std::pair{btnToolbarUsers, gbUsers}, std::pair{btnToolbarUpdate, gbUpdate}})
        B->setEnabled(PageHasContent(Page));
    btnSetPatchlevel->setEnabled(Configured && OnSetPatchlevel);
    btnSetServerIP->setEnabled(Configured && OnSetServerIP);
    btnAccessToSQL->setEnabled(Configured && CurrentDatabaseType != adtAccess && CurrentDatabaseType != adtSQLite
                               && OnAccessToSQL);
    // A first decision only: ShowConnectionInfo, called at the end, switches the button off again
    // if the database is already at the program's patch level. The refresh must therefore stay
    // after this line.
    btnUpdateDB->setEnabled(Configured && OnUpdateDB);
    UpdateUpdatesPageControls();
    ShowUpdateBanner();
    if (RefreshInfo)
        ShowConnectionInfo();
}

// Gathers the lines in L and puts them into the panel in one go through Flush, which also scrolls
// back to the top. If a query throws, the lines gathered up to then are still shown.
void TfrmMainAdmin::ShowConnectionInfo()
{
    memDBInfo->clear();
    QStringList L;
    auto Flush = [&] {
        memDBInfo->setPlainText(L.join(u'\n'));
        memDBInfo->verticalScrollBar()->setValue(0);
    };
    L << QStringLiteral("Konfigurationsdatei: ") + fname << QStringLiteral("  ");
    if (!MainConnection || MainConnection->ConnectionString().isEmpty()) {
        L << QStringLiteral("Keine Datenbankverbindung aktiv");
        Flush();
        return;
    }
    int Level = 0;
    try {
        const TADODatabaseType T = CurrentDatabaseType;
        bool HasSystem = false;
        // For the two SQL Server kinds the query is tried only on an open connection; the other
        // kinds are queried without that test. HasSystem needs a row in the table, and without one
        // the patch level stays 0.
        if ((T != adtMSSQL && T != adtMSSQLCS) || MainConnection->Connected()) {
            std::unique_ptr<TADODataSet> DS = OpenSQL(QStringLiteral("select patchlevel from system"), false);
            HasSystem = DS && DS->Active() && !DS->IsEmpty();
        }
        switch (T) {
        case adtAccess:
        case adtSQLite: {
            // The local database file is SQLite here, in Access's place.
            const QString File = ConnectionStringValue(MainConnection->ConnectionString(),
                                                       {QStringLiteral("Database"), QStringLiteral("Data Source")});
            L << QStringLiteral("Datenbanktyp: SQLite") << QStringLiteral("Datenbank: ") + File;
            if (QFileInfo(File).isFile())
                L << QStringLiteral("Datenbankgröße: ") + FormatFileSize(QFileInfo(File).size());
            break;
        }
        case adtOracle:
            L << QStringLiteral("Datenbanktyp: Oracle SQL-Server");
            break;
        case adtMySQL: {
            // MySQL names the column of an unaliased expression after its text, hence "version()"
            // as the field name. The SQL Server queries below give their columns an alias instead,
            // since such columns have no name there.
            QString Version = OpenSQLFieldValue(QStringLiteral("select version()"), QStringLiteral("version()"), QString()).toString();
            Version.replace(QStringLiteral("\n\t"), QStringLiteral(";")).remove(u'\n');
            QString Name = OpenSQLFieldValue(QStringLiteral("select database()"), QStringLiteral("database()"), QString()).toString();
            Name.replace(QStringLiteral("\n\t"), QStringLiteral(";"));
            L << QStringLiteral("Datenbanktyp: MySQL-Server (V%1) | Datenbank: %2").arg(Version, Name);
            break;
        }
        case adtMSSQL:
        case adtMSSQLCS: {
            L << QStringLiteral("Datenbanktyp: Microsoft SQL-Server") << QString();
            if (MainConnection->Connected()) {
                const QString Version = OneLine(OpenSQLFieldValue(QStringLiteral("select @@version as column1"),
                                                                  QStringLiteral("column1"), QString()).toString());
                // OneLine has turned the indented line breaks of the version text into ";", so
                // "A\n\tB" appears in the panel as the two lines A and B.
                for (const QString& F : Version.split(u';'))
                    L << F;
                // An empty version means that the query gave no value; the language and server
                // name queries are then skipped.
                if (!Version.isEmpty()) {
                    L << QStringLiteral("%1 (%2)").arg(
                        OpenSQLFieldValue(QStringLiteral("select @@language as mylanguage"), QStringLiteral("mylanguage"), QString()).toString(),
                        OpenSQLFieldValue(QStringLiteral("SELECT dateformat as mydataformat FROM master..syslanguages WHERE name = @@LANGUAGE"),
                                          QStringLiteral("mydataformat"), QString()).toString());
                    L << QString() << QStringLiteral("Servername: ")
                                          + OpenSQLFieldValue(QStringLiteral("select @@servername as servername"),
                                                              QStringLiteral("servername"), QString()).toString();
                }
            }
            break;
        }
        default:
            L << QStringLiteral("Datenbanktyp: Connectionstring");
            break;
        }
        L << QString();
        if (HasSystem)
            Level = GetDBPatchLevel(0);
        L << QStringLiteral("Patchlevel-Programm: \t%1").arg(ProgramPatchLevel);
        L << QStringLiteral("Patchlevel-Datenbank: \t%1").arg(Level)
                 + (Level < ProgramPatchLevel ? QStringLiteral(" (nicht aktuell)") : QString());
        L << QString() << QStringLiteral("ADO-Version: ") + GetADOVersion();
        static const char* const Rights[] = {"Benutzer (eingeschränkt)", "Administrator (eingeschränkt)",
                                             "Administrator (uneingeschränkt)"};
        // The administrator rights KLAdmin asks for at its start: here the
        // rights to write into the program folder and the folder of Kelvo.ini.
        const int State = HasAdminSystemRights() ? 2 : 0;
        L << QString() << QStringLiteral("Benutzerrechte: ") + QString::fromUtf8(Rights[State >= 0 && State <= 2 ? State : 0]);
        L << QStringLiteral("Updateberechtigung für Datenbank:  ")
                 + (MainConnection->Connected() && HasDDLRights(false) ? QStringLiteral("vorhanden")
                                                                       : QStringLiteral("nicht vorhanden"));
        if (HasSystem && T != adtMySQL) {
            const QString Last = ReadSystemText(QStringLiteral("lastbackup"));
            L << QString()
              << QStringLiteral("Letztes Backup: ")
                     + (Last.isEmpty() ? QStringLiteral("Es wurde noch kein Backup angelegt") : Last);
        }
    } catch (const std::exception&) {
        // The panel keeps what it has.
    }
    // The condition can switch the button off but not on, so the decision of UpdateControls is
    // kept. With program level 50, a database at 48 leaves the button enabled and one at 50
    // disables it. After a failed query Level may still be 0.
    btnUpdateDB->setEnabled(btnUpdateDB->isEnabled() && Level < ProgramPatchLevel);
    Flush();
}

void TfrmMainAdmin::btnHelpClick()
{
    if (FHelp)
        FHelp->HelpTopic(QStringLiteral("kladmin.htm"));
}

// Fills the language menu and creates the help object; ApplyLanguage calls it again after each
// change of language. The menu handler closes an open connection before the change and opens it
// again afterwards, while a connection that was closed stays closed.
void TfrmMainAdmin::InitLanguageMenuAndHelp()
{
    BuildLanguageMenu(miSprache, [this](QAction* Sender) {
        const bool WasOpen = MainConnection && MainConnection->Connected();
        if (MainConnection)
            MainConnection->Close();
        // If the chosen language cannot be set, a second call with 0 selects the fallback instead
        // of leaving the change half done.
        if (!SetLanguageLCID(Sender->data().toInt(), 7))
            SetLanguageLCID(0, 7);
        CheckLanguageResource();
        if (WasOpen) {
            try {
                MainConnection->Open();
            } catch (const std::exception& E) {
                // A failed reopening is reported and goes no further, so the new language is
                // applied to the window even without a connection.
                ShowError(ExceptionText(E), QStringLiteral("Verbindungsfehler"));
            }
        }
        ApplyLanguage();
    });
    // The old help object has to be gone before the new one is made. Assignment alone would
    // construct the new one first, and both would exist for a moment.
    FHelp.reset();
    const QString Chm = QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo.chm");
    FHelp = std::make_unique<THookHelpSystem>(Chm, QString(), htHHAPI);
    // The help pages are expected in a folder derived from the name of the help file. If it is
    // missing, help topics are taken from the online manual.
    if (!QFileInfo::exists(HelpPagesFolder(Chm)))
        FHelp->FExternalDomain = ManualURL;
}

void TfrmMainAdmin::ApplyLanguage()
{
    // Stored right away and not just on closing, so the choice is kept even if the program ends
    // without FormDestroy.
    WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), CurrentLanguageID(7));
    UpdateControls(false);
    InitLanguageMenuAndHelp();
}

// ------------------------------------------------------------ verbs

void TfrmMainAdmin::HandleCreateMSSQL()
{
    SelectKind(TAdminDBKind::SQLServer);
    const QString Server = GetParamValue(QStringLiteral("server"), FArguments);
    const QString Db = GetParamValue(QStringLiteral("db"), FArguments);
    const QString User = GetParamValue(QStringLiteral("user"), FArguments);
    // An empty value and the text "TRUE" both count as not given, and the field keeps what it has.
    // A server with the literal name "TRUE" can therefore not be passed; the same goes for the
    // database and the user.
    if (!Server.isEmpty() && Server != QLatin1String("TRUE"))
        cbServer->setEditText(Server);
    if (!Db.isEmpty() && Db != QLatin1String("TRUE"))
        cbDatabase->setEditText(Db);
    if (!User.isEmpty() && User != QLatin1String("TRUE"))
        edMSSQLUser->setText(User);
    // A password on the command line would be readable by every user of the
    // machine: it is not taken, the wizard asks for it.
    edMSSQLPassword->clear();
    // Only the exact value "1" selects the SQL Server login; anything else, including a missing
    // parameter, means Windows login. The wizard is started last, when all fields and the login
    // kind are set.
    const bool SQLLogin = GetParamValue(QStringLiteral("securitysql"), FArguments) == QLatin1String("1");
    (SQLLogin ? rbSecuritySQL : rbSecurityWindows)->setChecked(true);
    btnMSSQLNewClick(true);
}

void TfrmMainAdmin::HandleCreateMySQL()
{
    SelectKind(TAdminDBKind::MySQL);
    btnMySQLNewClick();
}

void TfrmMainAdmin::HandleSQLConnect()
{
    // The argument is read in its original spelling, since FirstParam would turn the server and
    // user names into lower case. "/sqlconnect=PC1;user1;;J" has its equals sign at index 11, so
    // Value is "PC1;user1;;J": server PC1, user user1, field 4 J for Windows login. Without an
    // equals sign all fields are empty.
    const QString Arg = FArguments.value(1);
    const qsizetype Eq = Arg.indexOf(u'=');
    const QString Value = Eq >= 0 ? Arg.mid(Eq + 1) : QString();
    const QString Server = ExtractField(1, Value, u';', u'"');
    const QString User = ExtractField(2, Value, u';', u'"');
    // Field 3, the password, is not taken (see HandleCreateMSSQL).
    const QString Security = ExtractField(4, Value, u';', u'"').trimmed().toUpper();
    // These assignments replace the stored values even with empty text. The database name is not
    // part of the argument and stays as the start procedure left it. Any fourth field other than
    // J, also an empty one, selects the SQL Server login.
    cbServer->setEditText(Server);
    edMSSQLUser->setText(User);
    edMSSQLPassword->clear();
    (Security == QLatin1String("J") ? rbSecurityWindows : rbSecuritySQL)->setChecked(true);
    SelectKind(TAdminDBKind::SQLServer);
    // Set just for the connect below, and only with SQL Server login, as the password field has
    // been emptied above. It is reset afterwards, so later connects from the page are not
    // affected.
    FAskSQLPassword = rbSecuritySQL->isChecked();
    // click() has no effect on a disabled button, so the other branch calls the connect directly.
    if (btnMSSQLConnect->isEnabled())
        btnMSSQLConnect->click();
    else
        ConnectSQLServer(true);   // does nothing without a database
    FAskSQLPassword = false;
}

} // namespace kl
