// The page "Datenbank einrichten" of the main window: the kinds of
// connection, connecting with the structure update, and the save of the
// connection keys of Kelvo.ini in one write.
#include "admin/FormAdminNewDB.h"
#include "admin/FormAdminNewDBMySQL.h"
#include "admin/FormMainAdmin.h"
#include "admin/FormSQLConsole.h"
#include "admin/KLFuncsAdmin.h"

#include "ado/ADOConnectionString.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "core/DATAMOD.h"
#include "core/KLActivation.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// Connection keys are written under General. Allgemein serves as the fallback when reading, both
// through ReadGeneralKey and directly for "Datenbank", and WriteConnection queues its two
// connection keys without a value.
const QString sGeneral = QStringLiteral("General");
const QString sAllgemein = QStringLiteral("Allgemein");
const QString sSQLServer = QStringLiteral("SQL-Server");
const QString sConnectionInfo = QStringLiteral(
    "Über den Connectionstring können Sie sich theoretisch mit jeder beliebigen Datenbank verbinden, die auf Ihrem "
    "System verfügbar ist. Oft kann damit eine detailiertere Verbindungskonfiguration erstellt werden, in der auch "
    "besondere Konfigurationen berücksichtigt werden können.");

// The keys of the memo pages, by kind.
struct TMemoKeys {
    // Key under General that tells whether the text stored under String is scrambled. LoadMemoPage
    // has to read it first, because it decides whether the stored text goes through
    // UnscrambleConfigValue.
    const char* Flag;
    const char* String;
    // Number that SaveMemo writes to General/Databasetype; SaveAccess writes 0 and SaveSQLServer
    // 1. It must not be replaced by a cast of TAdminDBKind: the two agree up to MySQL (3), but
    // SQLite is 4 in the enum and 7 here.
    int Databasetype;
};
// Meant for the three memo kinds. Access and SQLServer would fall into the default branch and get
// the keys of the plain connection string, so they must not be passed in.
TMemoKeys KeysOf(TAdminDBKind Kind)
{
    switch (Kind) {
    case TAdminDBKind::MySQL:
        return {"ConnectionStringEncryptMySQL", "ConnectionStringMySQL", 3};
    case TAdminDBKind::SQLite:
        return {"ConnectionStringEncryptSQLite", "ConnectionStringSQLite", 7};
    default:
        return {"ConnectionStringEncrypt", "ConnectionString", 2};
    }
}

// Ini form of a flag. QVariant::toBool, which the loading code uses, turns "0" into false and "1"
// into true, so a saved flag comes back unchanged.
QString Bool(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// A General key with the Allgemein key of the same meaning as its default.
QVariant ReadGeneralKey(const QString& Ini, const QString& Key, const QVariant& Default)
{
    // The inner read supplies the default of the outer one, so the order is General, then
    // Allgemein, then Default. Both reads use the same key name; where the older key is called
    // differently, as "Datenbank" for "Database", the caller has to read it and pass it in as
    // Default.
    return ReadIniValue(Ini, sGeneral, Key, ReadIniValue(Ini, sAllgemein, Key, Default));
}

// The text of a multi-line edit as one connection string.
QString JoinedLines(const QString& Text)
{
    // The pieces are trimmed and joined with nothing between them: "Provider=X; " and " Data
    // Source=Y" on two lines give "Provider=X;Data Source=Y". A break between two words of one
    // name loses the space, so "Initial" and "Catalog" on separate lines become "InitialCatalog".
    // Text made of blank lines gives an empty string, which ConnectMemo and btnWizardClick take as
    // nothing to connect to.
    QStringList Lines = Text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (QString& L : Lines)
        L = L.trimmed();
    return Lines.join(QString());
}

// Starting text that btnWizardClick offers when the memo is blank. None of the templates holds a
// password, so it can be shown without masking. The pointers refer to string literals and need no
// release.
const char* WizardTemplate(TAdminDBKind Kind)
{
    switch (Kind) {
    case TAdminDBKind::MySQL:
        return "Provider=MSDASQL.1;Persist Security Info=False;User ID=root;Initial Catalog=KL;OPTION=3;";
    case TAdminDBKind::SQLite:
        return "Provider=MSDASQL.1;Persist Security Info=False;Initial Catalog=KL;Data Source=SQLite3KL";
    default:
        return "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=KL;Integrated Security=SSPI;";
    }
}

} // namespace

void TfrmMainAdmin::ExplainMissingDDLRights()
{
    const int Choice = ShowTaskChoiceIcon(
        QStringLiteral("Sie haben nicht die notwendigen Datenbankzugangsrechte um die Aktualisierung "
                       "durchzuführen.\r\rBitte wenden Sie sich an Ihren Administrator."),
        QStringLiteral("Datenbankstruktur aktualisieren"), QStringLiteral("icoDBPatch"),
        {QStringLiteral("Weiterführende Informationen anzeigen"), QStringLiteral("Abbruch")}, 0);
    // Choice is the index in the list of answers, so 0 is the request for more information. With
    // an empty ManualURL that answer has no further effect, since only a relative page name would
    // be left to open.
    if (Choice == 0 && !ManualURL.isEmpty())
        ShellOpen(ManualURL + QStringLiteral("/kladmin_giveDBRights.htm"));
}

// ------------------------------------------------------------ building

void TfrmMainAdmin::BuildDatabasePage()
{
    // The boxes of the five kinds share one column, each with stretch 1; rbKindClick leaves one of
    // them visible, and that one takes the free height. Most signals are not connected here but in
    // ConnectConnectionPage, which uses the widgets created below and so has to run after this
    // method.
    auto* Layout = new QVBoxLayout(gbDatabase);
    auto* gbKind = new QGroupBox(QStringLiteral("Datenbankzugriff über"), gbDatabase);
    gbKind->setObjectName(QStringLiteral("gbKind"));
    auto* KindLayout = new QHBoxLayout(gbKind);
    // The group is exclusive: checking one button clears the others. SelectedKind depends on that,
    // since it returns the first checked button it meets.
    auto* KindGroup = new QButtonGroup(this);
    auto NewKind = [&](const char* Name, const QString& Caption) {
        auto* R = new QRadioButton(Caption, gbKind);
        R->setObjectName(QLatin1String(Name));
        KindGroup->addButton(R);
        KindLayout->addWidget(R);
        // clicked comes once for a user's choice, while toggled would come twice, for the button
        // going off and for the one going on. It does not come for setChecked, which is why
        // SelectKind calls rbKindClick itself.
        connect(R, &QRadioButton::clicked, this, [this] { rbKindClick(); });
        return R;
    };
    // The local database file is SQLite here; it stands where the Access file
    // stood, and the texts name what it is.
    rbAccess = NewKind("rbAccess", QStringLiteral("SQLite-Datei"));
    rbMSSQL = NewKind("rbMSSQL", QStringLiteral("Microsoft SQL-Server"));
    rbConnectionString = NewKind("rbConnectionString", QStringLiteral("Connectionstring"));
    rbConnectionString->setToolTip(QStringLiteral("Über den Connectionstring können Sie auf beliebige Datenbanken zugreifen"));
    rbMySQL = NewKind("rbMySQL", QStringLiteral("MySQL (ODBC)"));
    rbSQLite = NewKind("rbSQLite", QStringLiteral("SQLite (ODBC)"));
    // The button is hidden but still belongs to the group, so SelectKind can check it from code
    // and SelectedKind can report the SQLite page.
    rbSQLite->setVisible(false);
    rbAccess->setChecked(true);
    KindLayout->addStretch(1);
    Layout->addWidget(gbKind);

    gbAccess = new QGroupBox(QStringLiteral("SQLite"), gbDatabase);
    gbAccess->setObjectName(QStringLiteral("gbAccess"));
    auto* A = new QGridLayout(gbAccess);
    A->addWidget(new QLabel(QStringLiteral("Dateiname der SQLite-Datenbankdatei (.db)"), gbAccess), 0, 0, 1, 3);
    edAccessFile = NewEdit(gbAccess, "edAccessFile");
    btnAccessFile = NewButton(gbAccess, QStringLiteral("btnAccessFile"), QStringLiteral("..."));
    A->addWidget(edAccessFile, 1, 0, 1, 2);
    A->addWidget(btnAccessFile, 1, 2);
    A->addWidget(new QLabel(QStringLiteral("Benutzername"), gbAccess), 2, 0);
    edAccessUser = NewEdit(gbAccess, "edAccessUser", QStringLiteral("admin"));
    A->addWidget(edAccessUser, 2, 1, 1, 2);
    A->addWidget(new QLabel(QStringLiteral("Passwort"), gbAccess), 3, 0);
    edAccessPassword = NewEdit(gbAccess, "edAccessPassword");
    edAccessPassword->setEchoMode(QLineEdit::Password);
    A->addWidget(edAccessPassword, 3, 1, 1, 2);
    auto* AccessButtons = new QHBoxLayout;
    btnAccessSave = NewButton(gbAccess, QStringLiteral("btnAccessSave"), QStringLiteral("Speichern"), QStringLiteral("Einstellungen speichern"));
    btnAccessConnect = NewButton(gbAccess, QStringLiteral("btnAccessConnect"), QStringLiteral("Verbinden"),
                                 QStringLiteral("Verbindung zur Datenbank testen"));
    btnAccessCompact = NewButton(gbAccess, QStringLiteral("btnAccessCompact"), QStringLiteral("Komprimieren / Reparieren"),
                                 QStringLiteral("Datenbank komprimieren und reparieren"));
    btnAccessSQL = NewButton(gbAccess, QStringLiteral("btnAccessSQL"), QStringLiteral("SQL-Kommando"),
                             QStringLiteral("SQL-Datenbankkommando auf Datenbank ausführen. Diese Funktion ist nur für "
                                            "Administratoren bestimmt"));
    for (QPushButton* B : {btnAccessConnect, btnAccessSave, btnAccessCompact, btnAccessSQL})
        AccessButtons->addWidget(B);
    AccessButtons->addStretch(1);
    A->addLayout(AccessButtons, 4, 0, 1, 3);
    A->setRowStretch(5, 1);
    Layout->addWidget(gbAccess, 1);

    gbMSSQL = new QGroupBox(QStringLiteral("MS-SQL"), gbDatabase);
    gbMSSQL->setObjectName(QStringLiteral("gbMSSQL"));
    auto* M = new QGridLayout(gbMSSQL);
    M->addWidget(new QLabel(QStringLiteral("SQL-Servername (+Instanz)"), gbMSSQL), 0, 0);
    // The list is not filled while building: cbServerDropDown reads it on demand, behind a wait
    // message. The derived type is needed here just to set OnDropDown; the rest of the window
    // works with the QComboBox pointer.
    auto* ServerCombo = new TDropDownCombo(gbMSSQL);
    ServerCombo->OnDropDown = [this] { cbServerDropDown(); };
    cbServer = ServerCombo;
    cbServer->setObjectName(QStringLiteral("cbServer"));
    cbServer->setEditable(true);
    M->addWidget(cbServer, 0, 1, 1, 2);
    M->addWidget(new QLabel(QStringLiteral("Name der Datenbank"), gbMSSQL), 1, 0);
    auto* DatabaseCombo = new TDropDownCombo(gbMSSQL);
    DatabaseCombo->OnDropDown = [this] { cbDatabaseDropDown(); };
    cbDatabase = DatabaseCombo;
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    cbDatabase->setEditable(true);
    M->addWidget(cbDatabase, 1, 1, 1, 2);
    rbSecurityWindows = new QRadioButton(QStringLiteral("integrierte Windowssicherheit verwenden"), gbMSSQL);
    rbSecurityWindows->setObjectName(QStringLiteral("rbSecurityWindows"));
    rbSecuritySQL = new QRadioButton(QStringLiteral("SQL-Serveranmeldung verwenden"), gbMSSQL);
    rbSecuritySQL->setObjectName(QStringLiteral("rbSecuritySQL"));
    rbSecurityWindows->setChecked(true);
    M->addWidget(rbSecurityWindows, 2, 0, 1, 3);
    M->addWidget(rbSecuritySQL, 3, 0, 1, 3);
    lbMSSQLUser = new QLabel(QStringLiteral("Benutzername"), gbMSSQL);
    edMSSQLUser = NewEdit(gbMSSQL, "edMSSQLUser", QStringLiteral("sa"));
    lbMSSQLPassword = new QLabel(QStringLiteral("Passwort"), gbMSSQL);
    edMSSQLPassword = NewEdit(gbMSSQL, "edMSSQLPassword");
    edMSSQLPassword->setEchoMode(QLineEdit::Password);
    M->addWidget(lbMSSQLUser, 4, 0);
    M->addWidget(edMSSQLUser, 4, 1, 1, 2);
    M->addWidget(lbMSSQLPassword, 5, 0);
    M->addWidget(edMSSQLPassword, 5, 1, 1, 2);
    // The three lamps share the button row, and SetLight shows one of them at a time.
    // ConnectConnectionPage sets the starting state, yellow for "not tested".
    imgAmpelGruen = NewTrafficLight(gbMSSQL, "imgAmpelGruen", QColor(0x20, 0xA0, 0x20));
    imgAmpelRot = NewTrafficLight(gbMSSQL, "imgAmpelRot", QColor(0xD0, 0x20, 0x20));
    imgAmpelGelb = NewTrafficLight(gbMSSQL, "imgAmpelGelb", QColor(0xF0, 0xC0, 0x10));
    imgAmpelGelb->setToolTip(QStringLiteral("Bitte versuchen Sie über den Knopf \"Verbinden\" eine Verbindung mit dem "
                                            "SQL-Server herzustellen"));
    auto* MButtons = new QHBoxLayout;
    btnMSSQLConnect = NewButton(gbMSSQL, QStringLiteral("btnMSSQLConnect"), QStringLiteral("Verbinden"));
    btnMSSQLSave = NewButton(gbMSSQL, QStringLiteral("btnMSSQLSave"), QStringLiteral("Speichern"));
    btnMSSQLTest = NewButton(gbMSSQL, QStringLiteral("btnMSSQLTest"), QStringLiteral("Test"), QStringLiteral("Verbindung zum SQL-Server testen"));
    btnMSSQLNew = NewButton(gbMSSQL, QStringLiteral("btnMSSQLNew"), QStringLiteral("Neu"), QStringLiteral("Datenbank auf SQL-Server erzeugen"));
    btnMSSQLSQL = NewButton(gbMSSQL, QStringLiteral("btnMSSQLSQL"), QStringLiteral("SQL-Kommando"),
                            QStringLiteral("SQL-Datenbankkommando auf Server ausführen. Diese Funktion ist nur für "
                                           "Administratoren bestimmt"));
    btnMSSQLCreateUser = new QToolButton(gbMSSQL);
    btnMSSQLCreateUser->setObjectName(QStringLiteral("btnMSSQLCreateUser"));
    btnMSSQLCreateUser->setText(QStringLiteral("Benutzer anlegen"));
    btnMSSQLCreateUser->setToolTip(QStringLiteral("Benutzer für SQL-Server-Anmeldung anlegen"));
    // InstantPopup opens the menu on the press, so the button has no click handler of its own.
    // What happens is decided by the menu's actions, and of these miCreateSharedUser is the one
    // that gets connected.
    btnMSSQLCreateUser->setPopupMode(QToolButton::InstantPopup);
    auto* UserMenu = new QMenu(btnMSSQLCreateUser);
    miCreateSharedUser = UserMenu->addAction(QStringLiteral("Benutzer für zentrale Anmeldung anlegen"));
    miCreateSharedUser->setObjectName(QStringLiteral("miCreateSharedUser"));
    miCreateWindowsUser = UserMenu->addAction(QStringLiteral("Benutzer für Windows Login anlegen"));
    miCreateWindowsUser->setObjectName(QStringLiteral("miCreateWindowsUser"));
    miCreateWindowsUser->setEnabled(false);   // no Windows accounts on this system
    btnMSSQLCreateUser->setMenu(UserMenu);
    // The element type is spelled out because the list mixes push buttons, labels and a tool
    // button, from which the compiler could not deduce a common pointer type.
    for (QWidget* W : std::initializer_list<QWidget*>{btnMSSQLConnect, imgAmpelGruen, imgAmpelRot, imgAmpelGelb,
                                                      btnMSSQLSave, btnMSSQLTest, btnMSSQLNew, btnMSSQLSQL,
                                                      btnMSSQLCreateUser})
        MButtons->addWidget(W);
    MButtons->addStretch(1);
    M->addLayout(MButtons, 6, 0, 1, 3);
    M->setRowStretch(7, 1);
    Layout->addWidget(gbMSSQL, 1);

    // Kind has no default in TAdminMemoPage and BuildMemoPage reads it to decide about "Neu",
    // "ODBC-Admin" and the save button, so it has to be set before the pages are built.
    ConnectionStringPage.Kind = TAdminDBKind::ConnectionString;
    MySQLPage.Kind = TAdminDBKind::MySQL;
    SQLitePage.Kind = TAdminDBKind::SQLite;
    BuildMemoPage(ConnectionStringPage, QStringLiteral("Connectionstring"), "CS");
    BuildMemoPage(MySQLPage, QStringLiteral("MySQL"), "MySQL");
    BuildMemoPage(SQLitePage, QStringLiteral("SQLite"), "SQLite");
    for (TAdminMemoPage* P : {&ConnectionStringPage, &MySQLPage, &SQLitePage})
        Layout->addWidget(P->Group, 1);
    // This has to come last: rbKindClick shows or hides the boxes of all five kinds, and the three
    // memo boxes exist only from here on.
    SelectKind(TAdminDBKind::Access);
}

void TfrmMainAdmin::BuildMemoPage(TAdminMemoPage& Page, const QString& Title, const char* Prefix)
{
    // The prefix goes into the object names: "CS" gives gbCS, memCS, chkEncryptCS and
    // btnCSConnect. It must differ between the pages for the names to stay unique.
    const QString P = QLatin1String(Prefix);
    Page.Group = new QGroupBox(Title, gbDatabase);
    Page.Group->setObjectName(QStringLiteral("gb") + P);
    auto* L = new QVBoxLayout(Page.Group);
    Page.Memo = new QPlainTextEdit(Page.Group);
    Page.Memo->setObjectName(QStringLiteral("mem") + P);
    // Lets eventFilter see when the memo loses the focus, so that a password typed into it gets
    // masked. Without the filter the typed password would stay readable on the page.
    Page.Memo->installEventFilter(this);
    L->addWidget(Page.Memo, 1);
    auto* Info = new QLabel(sConnectionInfo, Page.Group);
    Info->setWordWrap(true);
    L->addWidget(Info);
    // The stored form is a scrambling every user can undo: it is not called encryption. What
    // protects a password is the file, which is then kept readable by its owner alone.
    Page.chkEncrypt = new QCheckBox(QStringLiteral("Verschleiert speichern"), Page.Group);
    Page.chkEncrypt->setObjectName(QStringLiteral("chkEncrypt") + P);
    Page.chkEncrypt->setToolTip(QStringLiteral("Verschleiert den Connectionstring nur gegen einen flüchtigen Blick; das ist keine "
                                               "Verschlüsselung. Enthält die Konfigurationsdatei ein Passwort, kann nur ihr "
                                               "Eigentümer sie lesen."));
    // A connection string with a password is stored scrambled unless the user says otherwise.
    Page.chkEncrypt->setChecked(true);
    L->addWidget(Page.chkEncrypt);
    auto* Row = new QHBoxLayout;
    Page.btnConnect = NewButton(Page.Group, QStringLiteral("btn%1Connect").arg(P), QStringLiteral("Verbinden"));
    Page.btnSave = NewButton(Page.Group, QStringLiteral("btn%1Save").arg(P), QStringLiteral("Speichern"));
    Page.btnWizard = NewButton(Page.Group, QStringLiteral("btn%1Wizard").arg(P), QStringLiteral("Assistent"),
                               QStringLiteral("Der Assistent hilft Ihnen einen Connectionstring für Ihre Zieldatenbank "
                                              "aufzubauen"));
    Page.btnSQL = NewButton(Page.Group, QStringLiteral("btn%1SQL").arg(P), QStringLiteral("SQL-Kommando"));
    for (QPushButton* B : {Page.btnConnect, Page.btnSave, Page.btnWizard, Page.btnSQL})
        Row->addWidget(B);
    // On the plain connection string page btnNew, btnODBCAdmin and lbODBCAdminHint stay null. Code
    // that loops over the three pages has to test these pointers before using them.
    if (Page.Kind != TAdminDBKind::ConnectionString) {
        Page.btnNew = NewButton(Page.Group, QStringLiteral("btn%1New").arg(P), QStringLiteral("Neu"),
                                QStringLiteral("Neue Datenbank auf einem MySQL-Server erzeugen"));
        Row->addWidget(Page.btnNew);
        // The SQLite page's "Neu" has no function.
        Page.btnNew->setVisible(Page.Kind == TAdminDBKind::MySQL);
    }
    if (Page.Kind != TAdminDBKind::ConnectionString) {
        // One lookup decides the tooltip and which of the two is shown, the button or the hint.
        // Program may be empty while Available() is still true; the button then edits the file of
        // the data sources instead of starting a program.
        const TODBCAdmin ODBC = FindODBCAdmin();
        Page.btnODBCAdmin = NewButton(Page.Group, QStringLiteral("btn%1ODBCAdmin").arg(P), QStringLiteral("ODBC-Admin"),
                                      ODBC.Program.isEmpty() ? QStringLiteral("Datei der ODBC-Datenquellen bearbeiten")
                                                             : QStringLiteral("ODBC-Datenquellen verwalten"));
        Row->addWidget(Page.btnODBCAdmin);
        Page.btnODBCAdmin->setVisible(ODBC.Available());
        Page.lbODBCAdminHint = new QLabel(QStringLiteral("Für die ODBC-Datenquellen ist kein Verwaltungsprogramm "
                                                         "installiert und keine Datei %1 vorhanden.")
                                              .arg(ODBCDataSourceFileName()),
                                          Page.Group);
        Page.lbODBCAdminHint->setObjectName(QStringLiteral("lb%1ODBCAdminHint").arg(P));
        Page.lbODBCAdminHint->setWordWrap(true);
        Page.lbODBCAdminHint->setVisible(!ODBC.Available());
        L->addWidget(Page.lbODBCAdminHint);
        // The search is repeated at the click, so the button runs what is found at that moment and
        // not what was there when the page was built.
        QObject::connect(Page.btnODBCAdmin, &QPushButton::clicked, this, [] { RunODBCAdmin(FindODBCAdmin()); });
    }
    Row->addStretch(1);
    L->addLayout(Row);
    // The SQLite page saves after a connect only.
    if (Page.Kind == TAdminDBKind::SQLite)
        Page.btnSave->setEnabled(false);
}

void TfrmMainAdmin::ConnectConnectionPage()
{
    connect(btnAccessFile, &QPushButton::clicked, this, [this] {
        // File goes into the dialog as the starting point and comes back as the chosen file. With
        // an empty field the dialog starts at the program folder.
        QString File = edAccessFile->text().trimmed();
        if (File.isEmpty())
            File = QCoreApplication::applicationDirPath();
        if (SelectFileDialog(QStringLiteral("Datenbankdatei wählen"),
                             QStringLiteral("Alle Dateien (*.*)|*.*|SQLite-Datenbank (*.db)|*.db"), File, this, false)) {
            // setText fires textChanged at once, and its handler stores the name and runs
            // UpdateControls. The state of btnAccessConnect tested next is therefore the one after
            // that update, not the one from before the choice.
            edAccessFile->setText(File);
            if (btnAccessConnect->isEnabled())
                ConnectAccess(true);
        }
    });
    connect(edAccessFile, &QLineEdit::textChanged, this, [this](const QString& T) {
        datenbankname = T;
        UpdateControls(false);
    });
    connect(btnAccessConnect, &QPushButton::clicked, this, [this] { ConnectAccess(true); });
    connect(btnAccessSave, &QPushButton::clicked, this, [this] { SaveAccess(true); });
    connect(btnAccessCompact, &QPushButton::clicked, this, [this] {
        const QString Instruction = QStringLiteral("Datenbank komprimieren");
        // The login comes first: if it is refused, the condition is already met and the question
        // is not asked at all.
        if (!RequireAdminLogin(this)
            || !AskYesNo(QStringLiteral("Wollen Sie die Datenbank jetzt reparieren und komprimieren?"), Instruction))
            return;
        // The typed text is resolved with the same function that SaveAccess uses, so the file
        // compacted here is the one that saving would write to the settings. The wait state ends
        // before either message appears.
        const QString File = LocalDatabaseFileOf(edAccessFile->text().trimmed());
        BeginWait();
        const bool Ok = CompactJetDatabase(File);
        EndWait();
        if (!Ok) {
            ShowError(QStringLiteral("Die Datenbank konnte nicht komprimiert werden."), Instruction);
            return;
        }
        UpdateControls(true);
        // The QFileInfo is created after the compaction, so the size in the message is the new
        // one.
        ShowInfoIcon(QStringLiteral("Datenbank \"%1\" wurde repariert und komprimiert.\r\n\r\nNeue Größe der Datenbank %2")
                         .arg(File, FormatFileSize(QFileInfo(File).size())),
                     Instruction, QString(), QStringLiteral("icoOK"), this);
    });
    connect(btnAccessSQL, &QPushButton::clicked, this, [this] { btnSQLCommandClick(TAdminDBKind::Access); });
    // A light from an earlier test says nothing about another server, so a changed name puts it
    // back to yellow. The signal also comes for changes made by code, for example when
    // cbServerDropDown clears and refills the list.
    connect(cbServer, &QComboBox::editTextChanged, this, [this] {
        UpdateControls(false);
        SetLight(2);
    });
    connect(cbDatabase, &QComboBox::editTextChanged, this, [this] { UpdateControls(false); });
    // activated comes for a choice made by the user and not for setEditText or setCurrentIndex, so
    // filling the field from code starts no connection.
    connect(cbDatabase, &QComboBox::activated, this, [this] {
        if (btnMSSQLConnect->isEnabled())
            ConnectSQLServer(true);
        UpdateControls(false);
    });
    // Both buttons emit toggled when the choice moves, so the handler runs twice with the same
    // result. toggled is used and not clicked because LoadConnectionSettings and btnMSSQLNewClick
    // switch the buttons from code, and that has to reset the light as well.
    for (QRadioButton* R : {rbSecurityWindows, rbSecuritySQL})
        connect(R, &QRadioButton::toggled, this, [this] {
            UpdateControls(false);
            SetLight(2);
        });
    connect(btnMSSQLConnect, &QPushButton::clicked, this, [this] { ConnectSQLServer(true); });
    connect(btnMSSQLSave, &QPushButton::clicked, this, [this] { SaveSQLServer(true); });
    connect(btnMSSQLTest, &QPushButton::clicked, this, [this] { btnMSSQLTestClick(); });
    connect(btnMSSQLNew, &QPushButton::clicked, this, [this] { btnMSSQLNewClick(); });
    connect(btnMSSQLSQL, &QPushButton::clicked, this, [this] { btnSQLCommandClick(TAdminDBKind::SQLServer); });
    connect(miCreateSharedUser, &QAction::triggered, this, [this] { miCreateSharedUserClick(); });
    // P is captured by value. It points to a member of this window, which lives as long as the
    // connections do; a reference to the loop variable would dangle once the loop is over.
    for (TAdminMemoPage* P : {&ConnectionStringPage, &MySQLPage, &SQLitePage}) {
        connect(P->Memo, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(false); });
        connect(P->btnConnect, &QPushButton::clicked, this, [this, P] { ConnectMemo(*P, true); });
        connect(P->btnSave, &QPushButton::clicked, this, [this, P] { SaveMemo(*P, true); });
        connect(P->btnWizard, &QPushButton::clicked, this, [this, P] { btnWizardClick(*P); });
        connect(P->btnSQL, &QPushButton::clicked, this, [this, P] { btnSQLCommandClick(P->Kind); });
    }
    connect(MySQLPage.btnNew, &QPushButton::clicked, this, [this] { btnMySQLNewClick(); });
    SetLight(2);
}

// ------------------------------------------------------------ kinds

TAdminMemoPage& TfrmMainAdmin::MemoPage(TAdminDBKind Kind)
{
    // Access and SQLServer have no memo and would get the connection string page from the default
    // branch. RunConnect handles these two kinds before it asks for a memo page.
    switch (Kind) {
    case TAdminDBKind::MySQL:
        return MySQLPage;
    case TAdminDBKind::SQLite:
        return SQLitePage;
    default:
        return ConnectionStringPage;
    }
}

TAdminDBKind TfrmMainAdmin::SelectedKind() const
{
    // Access is the answer when none of the other four buttons is checked, so there is a valid
    // result even if no button is checked at all.
    if (rbMSSQL->isChecked())
        return TAdminDBKind::SQLServer;
    if (rbConnectionString->isChecked())
        return TAdminDBKind::ConnectionString;
    if (rbMySQL->isChecked())
        return TAdminDBKind::MySQL;
    if (rbSQLite->isChecked())
        return TAdminDBKind::SQLite;
    return TAdminDBKind::Access;
}

void TfrmMainAdmin::SelectKind(TAdminDBKind Kind)
{
    // The kind is used as an index, so the array must keep the order of TAdminDBKind: SQLite is 4
    // and finds rbSQLite in the fifth place. A new kind has to be inserted at the same position in
    // both.
    QRadioButton* Buttons[] = {rbAccess, rbMSSQL, rbConnectionString, rbMySQL, rbSQLite};
    Buttons[int(Kind)]->setChecked(true);
    // setChecked does not emit clicked, so the page has to be switched by hand. This also
    // refreshes the page when the button was checked already.
    rbKindClick();
}

void TfrmMainAdmin::rbKindClick()
{
    const TAdminDBKind K = SelectedKind();
    gbAccess->setVisible(K == TAdminDBKind::Access);
    gbMSSQL->setVisible(K == TAdminDBKind::SQLServer);
    ConnectionStringPage.Group->setVisible(K == TAdminDBKind::ConnectionString);
    MySQLPage.Group->setVisible(K == TAdminDBKind::MySQL);
    SQLitePage.Group->setVisible(K == TAdminDBKind::SQLite);
    // Lets the window draw the switched page before the info is refreshed. Pending events are
    // handled here, so other handlers of the window can run in the middle of this call.
    QCoreApplication::processEvents();
    UpdateControls(true);
}

bool TfrmMainAdmin::StoredKindIsSQLite() const
{
    // Asks the settings file and not the radio buttons: a kind that is selected but not saved does
    // not count. A missing key is read as 0, the number that SaveAccess writes.
    return ReadGeneralKey(fname, QStringLiteral("Databasetype"), 0).toInt() == adtSQLite;
}

void TfrmMainAdmin::SetLight(int Light)
{
    // A value other than 0, 1 or 2 is kept in FLight but hides all three lamps.
    FLight = Light;
    imgAmpelGruen->setVisible(Light == 0);
    imgAmpelRot->setVisible(Light == 1);
    imgAmpelGelb->setVisible(Light == 2);
}

QString TfrmMainAdmin::ServerName()
{
    // " srv/INST " becomes "srv\INST". The result is also put into the field, but only when it
    // differs, since setEditText fires the handler that turns the light yellow. Code that sets the
    // light itself must therefore call ServerName first, as btnMSSQLTestClick does.
    const QString S = cbServer->currentText().trimmed().replace(u'/', u'\\');
    if (S != cbServer->currentText())
        cbServer->setEditText(S);
    return S;
}

// ------------------------------------------------------------ loading

void TfrmMainAdmin::LoadMemoPage(TAdminMemoPage& Page)
{
    const TMemoKeys K = KeysOf(Page.Kind);
    // The default is the present state of the check box, which BuildMemoPage ticks. Without a
    // stored flag the page therefore starts with scrambling on, and a later load keeps what the
    // user has chosen.
    const bool Encrypted = ReadGeneralKey(fname, QLatin1String(K.Flag), Page.chkEncrypt->isChecked()).toBool();
    Page.chkEncrypt->setChecked(Encrypted);
    const QString S = ReadGeneralKey(fname, QLatin1String(K.String), QString()).toString();
    // An empty value is passed on as it is and not unscrambled. The result holds the real
    // passwords, which SetMemoConnection keeps out of the display.
    SetMemoConnection(Page, Encrypted && !S.isEmpty() ? UnscrambleConfigValue(S) : S);
}

void TfrmMainAdmin::SetMemoConnection(TAdminMemoPage& Page, const QString& ConnectionString)
{
    // Stored has to be set before the text: setPlainText fires textChanged and so UpdateControls,
    // and a call of MemoConnection from there would otherwise put the passwords of the former
    // string in place of the new masks.
    Page.Stored = ConnectionString;
    Page.Memo->setPlainText(MaskConnectionPassword(ConnectionString));
}

QString TfrmMainAdmin::MemoConnection(const TAdminMemoPage& Page) const
{
    // The memo supplies the text, Stored supplies the passwords behind the masks. If the stored
    // string has the user "a" with a password and the memo is changed to the user "b", the result
    // is the user "b" with the stored password. Both sides are joined the same way, so line breaks
    // in the memo make no difference to the comparison.
    return UnmaskConnectionPassword(JoinedLines(Page.Memo->toPlainText()), JoinedLines(Page.Stored));
}

bool TfrmMainAdmin::eventFilter(QObject* Watched, QEvent* Event)
{
    // If masking would change the text, a readable password stands in the memo. MemoConnection is
    // evaluated first and takes the typed password over, then SetMemoConnection stores the whole
    // string and shows it masked. Without the comparison each loss of focus would rewrite the memo
    // and throw away its undo history and cursor position.
    if (Event->type() == QEvent::FocusOut)
        for (TAdminMemoPage* P : {&ConnectionStringPage, &MySQLPage, &SQLitePage})
            if (Watched == P->Memo && MaskConnectionPassword(P->Memo->toPlainText()) != P->Memo->toPlainText())
                SetMemoConnection(*P, MemoConnection(*P));
    // The event is passed on and not swallowed, so the memo still handles its own loss of focus.
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMainAdmin::LoadConnectionSettings()
{
    edMSSQLUser->setText(ReadIniValue(fname, sSQLServer, QStringLiteral("Username"), QStringLiteral("sa")).toString());
    // SaveSQLServer scrambles this password in every case, so there is no flag to ask as there is
    // for the memo pages.
    edMSSQLPassword->setText(
        UnscrambleConfigValue(ReadIniValue(fname, sSQLServer, QStringLiteral("Password"), QString()).toString()));
    (ReadIniValue(fname, sSQLServer, QStringLiteral("SecuritySQL"), false).toBool() ? rbSecuritySQL : rbSecurityWindows)
        ->setChecked(true);
    // The local database file: the configured one, else the program folder's.
    QString File = ReadGeneralKey(fname, QStringLiteral("Database"),
                                  ReadIniValue(fname, sAllgemein, QStringLiteral("Datenbank"), QString()))
                       .toString();
    // The defaults above help only when a key is missing. A key that exists but is empty ends that
    // search with an empty text, so the older key is asked once more here.
    if (File.isEmpty())
        File = ReadIniValue(fname, sAllgemein, QStringLiteral("Datenbank"), QString()).toString();
    // Of the configured file, kl_alt.db and kl.db in this folder, the first one that exists is
    // taken. The test resolves the name with LocalDatabaseFileOf, but the field gets the
    // unresolved path. If none of them exists the field keeps its text.
    const QString Folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Datenbank/");
    for (const QString& F : {File, Folder + QStringLiteral("kl_alt.db"), Folder + QStringLiteral("kl.db")})
        if (!F.isEmpty() && QFileInfo(LocalDatabaseFileOf(F)).isFile()) {
            edAccessFile->setText(F);
            break;
        }
    edAccessUser->setText(QStringLiteral("admin"));
    edAccessPassword->clear();
    for (TAdminMemoPage* P : {&ConnectionStringPage, &MySQLPage, &SQLitePage})
        LoadMemoPage(*P);
}

// ------------------------------------------------------------ connecting

void TfrmMainAdmin::ConnectionChanged()
{
    // An administrator login counts for the database it was made on. RunConnect calls this before
    // opening, so even a failed connect requires a new login for the protected pages.
    ResetAdminLogin();
}

void TfrmMainAdmin::RunConnect(TAdminDBKind Kind, const QString& ConnectionString, bool WithSender, const QString& Shown)
{
    BeginWait();
    try {
        // MainConnection is the one connection the whole program works with, and it has to be
        // closed before it gets another string. If Open fails, nothing in this method brings the
        // former connection back.
        MainConnection->Close();
        MainConnection->SetConnectionString(ConnectionString);
        ConnectionChanged();
        MainConnection->Open();
        // The type is read from the open connection and not derived from Kind, because a free
        // connection string can lead to different databases. It has to be known before the level
        // is read and the message is built.
        CurrentDatabaseType = DatabaseTypeOfConnection(MainConnection);
        int Level = 0;
        try {
            Level = GetDBPatchLevel(0);
        } catch (const std::exception& E) {
            // A level that cannot be read counts as 0, which leads to the update question below
            // when the program's level is higher. SQL Server shows the error and goes on, the memo
            // kinds go on silently. Access shows it and then leaves through the outer handler, so
            // nothing is offered or saved.
            Level = 0;
            if (Kind == TAdminDBKind::Access || Kind == TAdminDBKind::SQLServer)
                ShowErrorDialog(ExceptionText(E), QStringLiteral("Datenbankfehler"));
            if (Kind == TAdminDBKind::Access)
                throw;
        }
        // Without the right to change the structure neither the update nor the save is offered.
        // This return skips the ResetWait at the end, so the wait state is ended here.
        if (Kind == TAdminDBKind::SQLServer && !HasDDLRights(false)) {
            ExplainMissingDDLRights();
            EndWait();
            return;
        }
        QString Success;
        switch (Kind) {
        case TAdminDBKind::Access:
            Success = QStringLiteral("Verbindung zu Accessdatenbank erfolgreich.\r\n\r\nDatenbank ist auf Patchlevel");
            break;
        case TAdminDBKind::SQLServer:
            Success = QStringLiteral("Verbindung zu Microsoft SQL-Server\r\n\r\n%1\r\n\r\nerfolgreich.\r\n\r\nDatenbank ist "
                                     "auf Patchlevel")
                          .arg(Shown);
            break;
        case TAdminDBKind::ConnectionString:
            Success = QStringLiteral("Verbindung zu Datenbank (%1) erfolgreich.\r\n\r\nDatenbank ist auf Patchlevel")
                          .arg(DatabaseTypeName(CurrentDatabaseType));
            break;
        default:
            Success = QStringLiteral("Verbindung zu MySQL-Server erfolgreich.\r\n\r\nDatenbank ist auf Patchlevel");
            break;
        }
        // arg() is applied to the short literal alone. Success may already contain text from the
        // user's fields, and a "%1" in it would otherwise be replaced as well. With level 12 the
        // report ends in "Patchlevel 12. ".
        const QString Report = Success + QStringLiteral(" %1. ").arg(Level);
        // The save methods are called with false because their own question would repeat the one
        // asked below, or because none is wanted.
        auto Save = [&] {
            switch (Kind) {
            case TAdminDBKind::Access: SaveAccess(false); break;
            case TAdminDBKind::SQLServer: SaveSQLServer(false); break;
            default: SaveMemo(MemoPage(Kind), false); break;
            }
        };
        // With level 40 and a program level of 42 the update is offered, whether or not a click
        // started the connect, and the connection is saved only after a successful update. Level
        // 42 or higher goes on to the save: after a click the user is asked, otherwise it happens
        // at once.
        if (Level < ProgramPatchLevel) {
            ResetWait();
            if (AskYesNoIcon(Report + QStringLiteral("\r\n\r\n")
                                 + QStringLiteral("Der aktuelle Patchlevel des Kelvo ist jedoch %1.\r\n\r\n\r\nWollen Sie "
                                                  "die Datenbankstruktur nun aktualisieren?")
                                       .arg(ProgramPatchLevel),
                             QStringLiteral("Datenbankstruktur aktualisieren"), QString(), 0, QStringLiteral("icoDBPatch"),
                             this)) {
                // Refusing the update or a failed update leaves the settings file as it was,
                // though the connection itself stays open.
                if (UpdateDatabaseStructure(nullptr, false))
                    Save();
            }
        } else if (WithSender) {
            ResetWait();
            if (AskYesNoIcon(Report + QStringLiteral("\r\n\r\nWollen Sie die Verbindungsdaten nun speichern?"),
                             QStringLiteral("Verbindungseinstellungen speichern"), QString(), 0,
                             QStringLiteral("icoDBConnect"), this))
                Save();
        } else {
            // Reached from the wizards and other calls without a click on "Verbinden", for which
            // no further confirmation is asked.
            Save();
        }
    } catch (const std::exception& E) {
        // The wait state ends before the message. The text names Shown and not ConnectionString,
        // because the callers pass a form of it that shows no password.
        ResetWait();
        ShowError(QStringLiteral("Fehler beim Verbinden zur Datenbank: \"%1\"\r\n\r\n").arg(Shown) + ExceptionText(E),
                  QStringLiteral("Verbindungsfehler"));
    }
    ResetWait();
    UpdateControls(true);
}

void TfrmMainAdmin::ConnectAccess(bool WithSender)
{
    // Saving is blocked while the outcome is open; UpdateControls decides about the button again
    // on the ways out of this method and of RunConnect.
    btnAccessSave->setEnabled(false);
    QString File = edAccessFile->text().trimmed();
    const QString CS = BuildJetConnectionString(File, edAccessUser->text(), edAccessPassword->text());
    // An empty result means that there is nothing to connect to. The method then ends without a
    // message, and MainConnection keeps its present connection.
    if (CS.isEmpty()) {
        UpdateControls(true);
        return;
    }
    // Puts the path that belongs to the connection string back into the field. SaveAccess reads
    // the field again, so both must name the same file.
    edAccessFile->setText(File);
    RunConnect(TAdminDBKind::Access, CS, WithSender, MaskConnectionPassword(CS));
}

void TfrmMainAdmin::ConnectSQLServer(bool WithSender)
{
    if (cbDatabase->currentText().trimmed().isEmpty() || NoEvents)
        return;
    const QString Server = ServerName();
    const QString Database = cbDatabase->currentText().trimmed();
    // The password is asked for only when the flag is set, the SQL Server login is chosen and the
    // field is empty. Cancelling ends the connect before MainConnection is touched. The answer
    // goes into the field, so that SaveSQLServer finds it there later.
    if (FAskSQLPassword && rbSecuritySQL->isChecked() && edMSSQLPassword->text().isEmpty()) {
        QString Password;
        if (!AskPasswordMasked(this, QStringLiteral("SQL-Serveranmeldung"),
                               QStringLiteral("Passwort für \"%1\"").arg(edMSSQLUser->text()), Password))
            return;
        edMSSQLPassword->setText(Password);
    }
    const QString CS = BuildSQLServerConnectionString(Server, Database, edMSSQLUser->text(), edMSSQLPassword->text(),
                                                      rbSecuritySQL->isChecked());
    // The text for the messages is made of server and database alone, for example "srv\INST:KL",
    // so user and password do not appear in it.
    RunConnect(TAdminDBKind::SQLServer, CS, WithSender, Server + u':' + Database);
}

void TfrmMainAdmin::ConnectMemo(TAdminMemoPage& Page, bool WithSender)
{
    // CS carries the real passwords and goes to the connection, while the messages get the masked
    // form. An empty memo ends the call without a message.
    const QString CS = MemoConnection(Page);
    if (CS.isEmpty())
        return;
    RunConnect(Page.Kind, CS, WithSender, MaskConnectionPassword(CS));
}

// ------------------------------------------------------------ saving

bool TfrmMainAdmin::WriteConnection(TAdminDBKind, const QString& Databasetype,
                                    const std::vector<std::pair<QString, QString>>& Keys)
{
    // These four keys are queued first, without a value and marked true, so that a file or string
    // of another kind does not stay behind. The caller's keys follow. SaveAccess and the SQLite
    // page supply General/Database again, and the entry with the value must come after the one
    // without.
    std::vector<TIniKeyChange> Changes;
    for (const auto& [Section, Key] : std::initializer_list<std::pair<QString, QString>>{
             {sAllgemein, QStringLiteral("Datenbank")}, {sAllgemein, QStringLiteral("ConnectionString")},
             {sGeneral, QStringLiteral("Database")}, {sGeneral, QStringLiteral("ConnectionString")}})
        Changes.push_back({Section, Key, QString(), true});
    Changes.push_back({sGeneral, QStringLiteral("Databasetype"), Databasetype, false});
    for (const auto& [Path, Value] : Keys) {
        // The path is split at the first slash: in "SQL-Server/Servername" it is at 10, which
        // gives the section "SQL-Server" and the key "Servername". Without a slash the index would
        // be -1 and the whole text would become both section and key, so callers must supply one.
        const qsizetype Slash = Path.indexOf(u'/');
        Changes.push_back({Path.left(Slash), Path.mid(Slash + 1), Value, false});
    }
    BeginWait();
    QString Error;
    // The changes go to the file in one call, so the kind and the keys that belong to it are not
    // written in separate steps. Callers set fname before they come here.
    const bool Ok = WriteIniKeys(fname, Changes, Error);
    ResetWait();
    if (!Ok)
        ShowError(QStringLiteral("Die Verbindungseinstellungen konnten nicht gespeichert werden:\r\n\r\n") + Error,
                  QStringLiteral("Verbindungseinstellungen speichern"));
    // The info pane names what was saved.
    UpdateControls(Ok);
    return Ok;
}

namespace {

bool AskSave(QWidget* Owner, const QString& Content)
{
    return AskYesNoIcon(Content, QStringLiteral("Verbindungseinstellungen speichern"), QString(), 0,
                        QStringLiteral("icoDBConnect"), Owner);
}

} // namespace

bool TfrmMainAdmin::SaveAccess(bool WithSender)
{
    // The file name is fetched anew before the question, because the question shows it and
    // WriteConnection writes to it. The user so confirms the very file that is changed.
    fname = GetConfigFileName(QString());
    const QString File = LocalDatabaseFileOf(edAccessFile->text().trimmed());
    if (WithSender
        && !AskSave(this, QStringLiteral("Einstellungen für SQLite-Datenbank\r\n\r\n\"%1\"\r\n\r\nin Datei\r\n\r\n\"%2\"\r\n\r\n"
                                         "speichern?")
                              .arg(File, fname))) {
        // Nothing was written, so the buttons are updated without reading the info again.
        UpdateControls(false);
        return false;
    }
    // The resolved path is stored twice. General/Database is the entry that LoadConnectionSettings
    // reads back, and the Access section holds the same file together with the login. The password
    // is stored scrambled in every case.
    return WriteConnection(TAdminDBKind::Access, QStringLiteral("0"),
                           {{QStringLiteral("General/Database"), File},
                            {QStringLiteral("Access/Databasename"), File},
                            {QStringLiteral("Access/Username"), edAccessUser->text()},
                            {QStringLiteral("Access/Password"), ScrambleConfigValue(edAccessPassword->text())}});
}

bool TfrmMainAdmin::SaveSQLServer(bool WithSender)
{
    fname = GetConfigFileName(QString());
    const QString Server = ServerName();
    const QString Database = cbDatabase->currentText().trimmed();
    if (WithSender
        && !AskSave(this, QStringLiteral("Einstellungen für SQL-Serverdatenbank\r\n\r\n\"%1\"\r\n\r\nin Datei\r\n\r\n\"%2\""
                                         "\r\n\r\nspeichern?")
                              .arg(Server + u'/' + Database, fname))) {
        UpdateControls(false);
        return false;
    }
    // User and password are written even when Windows security is chosen, so they are still there
    // if the user switches back. SecuritySQL decides which of the two radio buttons
    // LoadConnectionSettings checks.
    return WriteConnection(TAdminDBKind::SQLServer, QStringLiteral("1"),
                           {{QStringLiteral("SQL-Server/Servername"), Server},
                            {QStringLiteral("SQL-Server/Databasename"), Database},
                            {QStringLiteral("SQL-Server/Username"), edMSSQLUser->text()},
                            {QStringLiteral("SQL-Server/SecuritySQL"), Bool(rbSecuritySQL->isChecked())},
                            {QStringLiteral("SQL-Server/Password"), ScrambleConfigValue(edMSSQLPassword->text())}});
}

bool TfrmMainAdmin::SaveMemo(TAdminMemoPage& Page, bool WithSender)
{
    fname = GetConfigFileName(QString());
    // CS holds the real passwords and is what gets written; the question shows it masked.
    const QString CS = MemoConnection(Page);
    if (WithSender
        && !AskSave(this, QStringLiteral("Einstellungen für Datenbank\r\n\r\n\"%1\"\r\n\r\nin Datei\r\n\r\n\"%2\"\r\n\r\n"
                                         "speichern?")
                              .arg(MaskConnectionPassword(CS), fname))) {
        UpdateControls(false);
        return false;
    }
    const TMemoKeys K = KeysOf(Page.Kind);
    // The flag and the string have to come from the same state of the check box. LoadMemoPage
    // trusts the flag, so a scrambled string stored with "0" would be used as it stands, and a
    // plain one stored with "1" would be unscrambled into nonsense.
    const bool Encrypt = Page.chkEncrypt->isChecked();
    std::vector<std::pair<QString, QString>> Keys{
        {sGeneral + u'/' + QLatin1String(K.Flag), Bool(Encrypt)},
        {sGeneral + u'/' + QLatin1String(K.String), Encrypt ? ScrambleConfigValue(CS) : CS}};
    // The programs open an SQLite database from the file that General/Database names.
    if (Page.Kind == TAdminDBKind::SQLite)
        Keys.push_back({QStringLiteral("General/Database"),
                        ConnectionStringValue(CS, {QStringLiteral("Database"), QStringLiteral("Data Source")})});
    return WriteConnection(Page.Kind, QString::number(K.Databasetype), Keys);
}

// ------------------------------------------------------------ the other buttons

void TfrmMainAdmin::btnMSSQLTestClick()
{
    const QString Server = ServerName();
    // The test uses a connection of its own, which ends with this method. MainConnection and the
    // administrator login stay as they are.
    TADOConnection Test;
    // The limit is in seconds and keeps a wrong server name from blocking the window for long.
    Test.ConnectionTimeout = 5;
    Test.LoginPrompt = false;
    // The database field plays no part here: a green light says that the server accepts the login,
    // not that the chosen database exists or can be opened.
    Test.SetConnectionString(
        MasterConnectionString(Server, rbSecurityWindows->isChecked(), edMSSQLUser->text(), edMSSQLPassword->text()));
    try {
        BeginWait();
        Test.Open();
        // The wait state ends before the message in both outcomes. The light is set first, so it
        // already shows the result while the message is open.
        ResetWait();
        SetLight(0);
        ShowInfoIcon(QStringLiteral("Verbindung zu MS-SQL-Server \"%1\" hergestellt.").arg(Server),
                     QStringLiteral("Verbindung hergestellt"), QString(), QStringLiteral("icoOK"), this);
    } catch (const std::exception& E) {
        ResetWait();
        SetLight(1);
        ShowError(QStringLiteral("Verbindung zu MS-SQL-Server \"%1\" konnte nicht hergestellt werden.\r\n\r\n%2")
                      .arg(Server, ExceptionText(E)),
                  QStringLiteral("Verbindung nicht hergestellt"));
    }
}

void TfrmMainAdmin::cbServerDropDown()
{
    // The hint tells the user why the window does not react, since the search runs in this call.
    // It is deleted by hand once the list is there.
    THintWindow* Hint = ShowHintMessage(QStringLiteral("Suche MS-SQL Datenbankserver. Bitte warten ..."), this);
    BeginWait();
    QStringList Servers;
    ListSQLServers(Servers);
    ResetWait();
    delete Hint;
    // clear() empties the field, and adding items to an empty box selects the first of them. What
    // the user typed is therefore kept aside and put back after filling.
    const QString Current = cbServer->currentText();
    cbServer->clear();
    cbServer->addItems(Servers);
    cbServer->setEditText(Current);
}

void TfrmMainAdmin::cbDatabaseDropDown()
{
    // The typed name is restored after the list is read, as for the servers. setEditText does not
    // emit activated, so opening the list does not start a connection.
    const QString Current = cbDatabase->currentText();
    ListSQLServerDatabases(cbDatabase, ServerName(), rbSecurityWindows->isChecked(), edMSSQLPassword->text(),
                           edMSSQLUser->text());
    cbDatabase->setEditText(Current);
    UpdateControls(false);
}

void TfrmMainAdmin::btnMSSQLNewClick(bool)
{
    // The wizard starts with the values of this page, so the user need not type them again. They
    // are copied back only after mrOk; cancelling leaves the page untouched.
    TfrmAdminNewDB Form(this);
    Form.cbSQLServer->setEditText(ServerName());
    Form.cbSQLDB->setEditText(cbDatabase->currentText());
    Form.edUsername->setText(edMSSQLUser->text());
    Form.edPasswort->setText(edMSSQLPassword->text());
    // There is no Windows security here: the wizard always uses the SQL Server login.
    Form.rbSecuritySQL->setChecked(true);
    if (ShowModalForm(Form) != mrOk)
        return;
    cbServer->setEditText(Form.cbSQLServer->currentText());
    cbDatabase->setEditText(Form.cbSQLDB->currentText());
    edMSSQLUser->setText(Form.edUsername->text());
    edMSSQLPassword->setText(Form.edPasswort->text());
    // ConnectSQLServer builds its string from this button and the fields above, so they have to be
    // set before the call. It runs without a sender: a database at the current level is saved
    // without another question.
    rbSecuritySQL->setChecked(true);
    UpdateControls(true);
    ConnectSQLServer(false);
}

void TfrmMainAdmin::btnMySQLNewClick()
{
    TfrmAdminNewDBMySQL Form(this);
    if (ShowModalForm(Form) != mrOk)
        return;
    // The string is taken from MainConnection, which must hold the connection to the new database
    // when the form closes with mrOk. It has to be read before ConnectMemo, because RunConnect
    // closes that connection and sets the string again from the page.
    SetMemoConnection(MySQLPage, MainConnection->ConnectionString());
    ConnectMemo(MySQLPage, false);
    UpdateControls(true);
}

void TfrmMainAdmin::btnWizardClick(TAdminMemoPage& Page)
{
    // The text is edited as the memo shows it, its passwords masked.
    QString Value = Page.Memo->toPlainText();
    // A template is offered only for a blank memo; an existing text is edited further.
    if (Value.trimmed().isEmpty())
        Value = QLatin1String(WizardTemplate(Page.Kind));
    // There is no data-link dialog here: the string is edited as text.
    if (!InputQueryMemo(this, QStringLiteral("Datenbankverbindung"), QStringLiteral("Verbindungszeichenfolge:"), Value,
                        250, 80))
        return;
    // Value comes from the masked memo, so the passwords are put back from Stored before the page
    // gets the new string. A password typed over a mask is taken as typed.
    const QString CS = UnmaskConnectionPassword(JoinedLines(Value), JoinedLines(Page.Stored));
    // Emptying the text counts like cancelling: memo and stored string keep what they had.
    if (CS.isEmpty())
        return;
    // ConnectMemo reads the string from the page and not from here, so the page has to be set
    // first. Called without a sender, it saves a database at the current level without asking.
    SetMemoConnection(Page, CS);
    ConnectMemo(Page, false);
}

void TfrmMainAdmin::btnSQLCommandClick(TAdminDBKind Kind)
{
    if (!RequireAdminLogin(this))
        return;
    // True needs both a confirmed dialog and a command that is not blank. SQL keeps the blanks
    // around the command, which is why the calls below trim it.
    auto AskCommand = [this](QString& SQL) {
        return InputQueryMemo(this, QStringLiteral("SQL-Kommando ausführen"), QStringLiteral("Befehl"), SQL, 250, 80)
               && !SQL.trimmed().isEmpty();
    };
    QString SQL;
    switch (Kind) {
    case TAdminDBKind::Access:
        // With the save button disabled nothing is opened for the local file, as there is no way
        // here to send it a single command.
        if (btnAccessSave->isEnabled())
            ShowSQLConsole(this, QString());
        break;
    case TAdminDBKind::SQLServer:
        // An enabled save button leads to the console. Otherwise one command can still be sent:
        // ExecSQLOnServer gets server, database and login from the fields and does not depend on a
        // connect made before.
        if (btnMSSQLSave->isEnabled())
            ShowSQLConsole(this, QString());
        else if (AskCommand(SQL))
            ExecSQLOnServer(SQL.trimmed(), cbDatabase->currentText(), ServerName(), false, edMSSQLPassword->text(),
                            edMSSQLUser->text(), rbSecurityWindows->isChecked());
        break;
    case TAdminDBKind::MySQL:
    case TAdminDBKind::SQLite:
        if (MySQLPage.btnSave->isEnabled())
            ShowSQLConsole(this, QString());
        else if (AskCommand(SQL))
            ExecSQL(SQL.trimmed(), true);
        break;
    case TAdminDBKind::ConnectionString:
        if (!AskCommand(SQL))
            return;
        ExecSQL(SQL.trimmed(), true);
        break;
    }
    // A command may have changed what the info panel shows, so it is read again. Cancelling the
    // command for a connection string returns earlier and skips this.
    UpdateControls(true);
}

void TfrmMainAdmin::miCreateSharedUserClick()
{
    const QString Caption = QStringLiteral("Zentralen SQL-Benutzer anlegen");
    // The shared name is a suggestion that the user may change. The trimmed form is used both in
    // the password question and for the new login, so the two name the same user. Cancelling
    // either dialog creates nothing.
    QString Name = QString::fromLatin1(SharedLoginName);
    if (!InputQueryEdit(this, Caption, QStringLiteral("Benutzername"), Name, 180))
        return;
    QString Password;
    if (!AskNewLoginPassword(this, Name.trimmed(), Password))
        return;
    CreateDatabaseLogin(Name.trimmed(), Password, cbDatabase->currentText().trimmed(), false);
}

void TfrmMainAdmin::miActivationKeyClick()
{
    const QString Caption = QStringLiteral("Aktivierungsschlüssel");
    // The question comes only when a key exists, since a first key makes no earlier file invalid.
    // Declining leaves the present key in place.
    if (!ActivationKey().isEmpty()
        && !AskYesNoIcon(QStringLiteral("Es ist bereits ein Aktivierungsschlüssel eingerichtet.\r\r"
                                        "Mit einem neuen Schlüssel gelten die bisher erstellten Aktivierungsdateien nicht mehr, "
                                        "und jeder Rechner braucht den neuen Schlüssel.\r\rWollen Sie einen neuen Schlüssel erzeugen?"),
                         Caption, QString(), 0, QStringLiteral("icoSync"), this))
        return;
    // An empty result means that no key could be made. It is not written, because it would replace
    // a working key with nothing.
    const QString Key = NewActivationKey();
    if (!Key.isEmpty())
        WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), Key);
    // The key is read back and compared as UTF-8 bytes, since the result of the write is not used.
    // This also catches a settings file that could not be changed, where the old key or none would
    // come back.
    if (Key.isEmpty() || ActivationKey() != Key.toUtf8()) {
        ShowErrorOwner(this, Format(QStringLiteral("Der Aktivierungsschlüssel konnte nicht in \"%s\" gespeichert werden."), GlobalConfigFileName),
                       Caption);
        return;
    }
    // The message appears only after the comparison has succeeded. It names section and entry
    // because the user has to copy them to the other computers by hand; the key itself is not
    // shown.
    ShowInfoIcon(Format(QStringLiteral("Ein neuer Aktivierungsschlüssel wurde in \"%s\" gespeichert (Abschnitt [Security], Eintrag \"ActivationKey\").\r\r"
                                       "Derselbe Eintrag gehört in die Kelvo.ini des Rechners, auf dem die Aktivierungsdateien erstellt werden, "
                                       "und in die Kelvo.ini jedes Notebooks, das sich synchronisiert."),
                        GlobalConfigFileName),
                 Caption, QString(), QStringLiteral("icoOK"), this);
}

} // namespace kl
