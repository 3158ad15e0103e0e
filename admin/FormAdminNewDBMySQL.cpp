/*
 * Leads the user from the data of a MySQL server to a new database with its schema. The
 * constructor builds the controls and ends in FormCreate, which loads the drivers and data
 * sources; from then on UpdateControls derives from the input which buttons can be pressed. Both
 * the connection test and the creation run get a data source name from ServerDataSource, turn it
 * into a connection string and open MainConnection with it. The click handlers remove a temporary
 * data source again, also after an exception.
 */
#include "admin/FormAdminNewDBMySQL.h"

#include "admin/FormAdminNewDB.h"
#include "admin/KLFuncsAdmin.h"

#include "base/dzDb.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/FormDBConnection.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace kl {

namespace {

const QString TempDsn = QStringLiteral("MySQLKLCreateDB");

// The data source's own value, else the wizard's.
QString DsnValue(const QString& Dsn, const QString& Key, const QString& Fallback)
{
    const QString V = GetODBCDataSourceValue(Dsn, Key);
    return V.isEmpty() ? Fallback : V;
}

} // namespace

// Widgets come first, then the signal connections, and FormCreate last: filling the combo box
// there can already fire currentIndexChanged and so UpdateControls, which needs the edits, groups
// and buttons to exist.
TfrmAdminNewDBMySQL::TfrmAdminNewDBMySQL(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmAdminNewDBMySQL"));
    setWindowTitle(QStringLiteral("Neue MySQL-Datenbank anlegen (ODBC)"));
    auto* Layout = new QVBoxLayout(this);

    auto* gbServer = new QGroupBox(QStringLiteral("MySQL-Server"), this);
    auto* Grid = new QGridLayout(gbServer);
    edServer = NewEdit(gbServer, "edServer", QStringLiteral("127.0.0.1"), QStringLiteral("Name des Servers bzw. IP-Adresse"));
    edPort = NewEdit(gbServer, "edPort", QStringLiteral("3306"), QStringLiteral("Netzwerk-Port für Serververbindung"));
    edUsername = NewEdit(gbServer, "edUsername", QStringLiteral("root"));
    edPassword = NewEdit(gbServer, "edPassword", QString());
    edPassword->setEchoMode(QLineEdit::Password);
    const QStringList Labels{QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("Benutzername"),
                             QStringLiteral("Passwort")};
    const QList<QLineEdit*> Edits{edServer, edPort, edUsername, edPassword};
    for (int I = 0; I < Edits.size(); ++I) {
        Grid->addWidget(new QLabel(Labels[I], gbServer), I, 0);
        Grid->addWidget(Edits[I], I, 1);
    }
    btnConnect = NewButton(gbServer, "btnConnect", QStringLiteral("Verbinden"));
    imgAmpelGelb = NewTrafficLight(gbServer, "imgAmpelGelb", QColor(0xF0, 0xC0, 0x10));
    imgAmpelGruen = NewTrafficLight(gbServer, "imgAmpelGruen", QColor(0x20, 0xA0, 0x20));
    imgAmpelRot = NewTrafficLight(gbServer, "imgAmpelRot", QColor(0xD0, 0x20, 0x20));
    auto* Row = new QHBoxLayout;
    Row->addWidget(btnConnect);
    Row->addWidget(imgAmpelGelb);
    Row->addWidget(imgAmpelGruen);
    Row->addWidget(imgAmpelRot);
    Row->addStretch(1);
    Grid->addLayout(Row, 4, 1);
    Layout->addWidget(gbServer);

    gbODBC = new QGroupBox(QStringLiteral("ODBC-Eintrag erstellen"), this);
    gbODBC->setObjectName(QStringLiteral("gbODBC"));
    auto* OdbcLayout = new QHBoxLayout(gbODBC);
    FODBCGroup = new QButtonGroup(this);
    const QStringList Items{QStringLiteral("Kein"), QStringLiteral("Benutzer"), QStringLiteral("System")};
    // The loop index becomes the button id that ODBCIndex returns, so the order of Items is part
    // of the logic: 0 uses an existing data source, 1 writes one for the user, 2 writes one for
    // the system.
    for (int I = 0; I < Items.size(); ++I) {
        auto* R = new QRadioButton(Items[I], gbODBC);
        R->setObjectName(QStringLiteral("gbODBC%1").arg(I));
        FODBCGroup->addButton(R, I);
        OdbcLayout->addWidget(R);
    }
    FODBCGroup->button(1)->setChecked(true);
    Layout->addWidget(gbODBC);

    gbODBCDriver = new QGroupBox(QStringLiteral("ODBC-Treibername"), this);
    gbODBCDriver->setObjectName(QStringLiteral("gbODBCDriver"));
    new QVBoxLayout(gbODBCDriver);
    FDriverGroup = new QButtonGroup(this);
    Layout->addWidget(gbODBCDriver);

    gbODBCConnection = new QGroupBox(QStringLiteral("ODBC-Verbindungsname"), this);
    gbODBCConnection->setObjectName(QStringLiteral("gbODBCConnection"));
    cbODBCConnection = new QComboBox(gbODBCConnection);
    cbODBCConnection->setObjectName(QStringLiteral("cbODBCConnection"));
    (new QVBoxLayout(gbODBCConnection))->addWidget(cbODBCConnection);
    Layout->addWidget(gbODBCConnection);

    auto* gbDB = new QGroupBox(QStringLiteral("Datenbankname"), this);
    cbSQLDB = NewEdit(gbDB, "cbSQLDB", QString(), QStringLiteral("Datenbankname der Zieldatenbank"));
    (new QVBoxLayout(gbDB))->addWidget(cbSQLDB);
    Layout->addWidget(gbDB);

    auto* Buttons = new QHBoxLayout;
    btnHelp = NewButton(this, "btnHelp", QStringLiteral("Hilfe"));
    btnSQLNew = NewButton(this, "btnSQLNew", QStringLiteral("Datenbank Erzeugen"));
    btnCancel = NewButton(this, "btnCancel", QStringLiteral("Schließen"));
    Buttons->addWidget(btnHelp);
    Buttons->addStretch(1);
    Buttons->addWidget(btnSQLNew);
    Buttons->addWidget(btnCancel);
    Layout->addLayout(Buttons);

    for (QLineEdit* E : Edits)
        connect(E, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // A changed name puts the light back to yellow, so green from an earlier test does not stand
    // beside it.
    connect(cbSQLDB, &QLineEdit::textChanged, this, [this] {
        SetLight(2);
        UpdateControls();
    });
    connect(cbSQLDB, &QLineEdit::editingFinished, this, [] { ResetWait(); });
    connect(cbODBCConnection, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(FODBCGroup, &QButtonGroup::idClicked, this, [this] { gbODBCClick(); });
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnSQLNew, &QPushButton::clicked, this, [this] { btnSQLNewClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TfrmAdminNewDBMySQL::FormCreate()
{
    slODBCDrivers = GetODBCDriverList();
    QStringList Sources = GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, QStringLiteral("MySQL"));
    for (const QString& S : GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, QStringLiteral("MariaDB")))
        if (!Sources.contains(S))
            Sources << S;
    Sources.sort();
    cbODBCConnection->clear();
    // The box was just emptied, so Qt selects entry 0 if there is one; without sources the index
    // stays -1, which UpdateControls takes as no source.
    cbODBCConnection->addItems(Sources);
    // The two MyODBC drivers first, then the other MySQL and MariaDB drivers.
    QStringList Drivers;
    for (const QString& D : {QStringLiteral("MySQL ODBC 3.51 Driver"), QStringLiteral("MySQL ODBC 5.1 Driver")})
        if (slODBCDrivers.contains(D))
            Drivers << D;
    for (const QString& D : slODBCDrivers)
        if (IsMySQLDriverName(D) && !Drivers.contains(D))
            Drivers << D;
    // The first entry is preselected. If the installed drivers are a MariaDB driver and then
    // "MySQL ODBC 5.1 Driver", the buttons show 5.1 first and 5.1 is checked. With no match there
    // is no button and SelectedDriver returns an empty string.
    for (int I = 0; I < Drivers.size(); ++I) {
        auto* R = new QRadioButton(Drivers[I], gbODBCDriver);
        R->setObjectName(QStringLiteral("gbODBCDriver%1").arg(I));
        FDriverGroup->addButton(R, I);
        gbODBCDriver->layout()->addWidget(R);
        R->setChecked(I == 0);
    }
    SetLight(2);
    UpdateControls();
}

// FormShow runs at each show, not just the first, which is why it sets defaults only in fields
// that are blank.
void TfrmAdminNewDBMySQL::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TfrmAdminNewDBMySQL::FormShow()
{
    SetLight(2);
    if (edServer->text().trimmed().isEmpty())
        edServer->setText(GetComputer());
    if (cbSQLDB->text().trimmed().isEmpty())
        cbSQLDB->setText(QStringLiteral("KL"));
    UpdateControls();
    if (!DriversOffered())
        ShowWarning(QStringLiteral("Sie haben keinen gültigen MyODBC-Treiber installiert."),
                    QStringLiteral("Kein MyODBC-Treiber"));
}

int TfrmAdminNewDBMySQL::ODBCIndex() const
{
    return FODBCGroup->checkedId();
}

// setChecked does not emit idClicked, so the handler is called by hand. An unknown index leaves
// the choice as it was and just refreshes the controls.
void TfrmAdminNewDBMySQL::SetODBCIndex(int Index)
{
    if (QAbstractButton* B = FODBCGroup->button(Index))
        B->setChecked(true);
    gbODBCClick();
}

QString TfrmAdminNewDBMySQL::SelectedDriver() const
{
    const QAbstractButton* B = FDriverGroup->checkedButton();
    return B ? B->text() : QString();
}

bool TfrmAdminNewDBMySQL::DriversOffered() const
{
    return !FDriverGroup->buttons().isEmpty();
}

void TfrmAdminNewDBMySQL::SetLight(int Light)
{
    FLight = Light;
    imgAmpelGruen->setVisible(Light == 0);
    imgAmpelRot->setVisible(Light == 1);
    imgAmpelGelb->setVisible(Light == 2);
}

// Works from the input alone, so it can be called at any time. A usable source is a driver for a
// new entry (modes 1 and 2) or a selected existing entry (mode 0). Example: mode 0 with an empty
// combo box has index -1, so Source is false and both btnConnect and btnSQLNew are off, however
// complete the other fields are.
void TfrmAdminNewDBMySQL::UpdateControls()
{
    const int Index = ODBCIndex();
    const bool DriverChoice = Index != 0 && DriversOffered();
    const bool Source = DriverChoice || (Index == 0 && cbODBCConnection->currentIndex() >= 0);
    const bool Server = !edServer->text().trimmed().isEmpty();
    gbODBCDriver->setEnabled(DriverChoice);
    gbODBCDriver->setVisible(Index != 0);
    gbODBCConnection->setVisible(Index == 0);
    btnConnect->setEnabled(Server && !edPort->text().trimmed().isEmpty() && Source);
    btnSQLNew->setEnabled(Server && !cbSQLDB->text().trimmed().isEmpty() && Source);
}

void TfrmAdminNewDBMySQL::gbODBCClick()
{
    UpdateControls();
}

QString TfrmAdminNewDBMySQL::ConnectionStringFor(const QString& Dsn, const QString& Database) const
{
    QString Server = edServer->text().trimmed();
    QString Port = edPort->text().trimmed();
    // An existing data source may point at another server than the fields, so its own values win.
    // In the other modes the entry was written from these fields and needs no lookup.
    if (ODBCIndex() == 0) {
        Server = DsnValue(Dsn, QStringLiteral("Server"), Server);
        Port = DsnValue(Dsn, QStringLiteral("Port"), Port);
    }
    QString S = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;User ID=")
                + QuoteConnectionValue(edUsername->text()) + u';';
    if (!edPassword->text().isEmpty())
        S += QStringLiteral("Password=") + QuoteConnectionValue(edPassword->text()) + u';';
    S += QStringLiteral("OPTION=3;Server=") + QuoteConnectionValue(Server) + QStringLiteral(";Port=")
         + QuoteConnectionValue(Port) + u';';
    if (!Database.isEmpty())
        S += QStringLiteral("Database=") + QuoteConnectionValue(Database) + u';';
    S += QStringLiteral("Data Source=") + QuoteConnectionValue(Dsn);
    return Database.isEmpty() ? S + u';' : S;
}

void TfrmAdminNewDBMySQL::ShowODBCError(const QString& Dsn, const QString& Error)
{
    ShowError(Format(QStringLiteral("Fehler beim Erzeugen der ODBC-Konfiguration: %s\r\n\r\n%s\r\rBitte prüfen Sie "
                                    "ob der MySQL-ODBC-Treiber \"%s\" korrekt installiert ist."),
                     {Dsn, Error, SelectedDriver()}),
              QStringLiteral("ODBC-Konfiguration"));
}

// Mode 0 hands back the selected entry, the other modes write the temporary one. Created is
// cleared before anything can fail, because callers remove the data source on that flag alone and
// must not delete an entry the user already had.
QString TfrmAdminNewDBMySQL::ServerDataSource(bool& Created)
{
    Created = false;
    if (ODBCIndex() == 0) {
        if (cbODBCConnection->currentIndex() < 0 || cbODBCConnection->currentText().isEmpty()) {
            ShowInfoMessage(QStringLiteral("Bitte wählen Sie erst eine ODBC-Verbindung."));
            return QString();
        }
        return cbODBCConnection->currentText();
    }
    QString Error;
    // The first argument chooses between user and system entries, so the later
    // RemoveODBCDataSource must be given the same ODBCIndex() == 2. The password is not among the
    // attributes; it goes into the connection string only.
    if (!CreateODBCDataSource(ODBCIndex() == 2, TempDsn, SelectedDriver(),
                              {QStringLiteral("DSN=") + TempDsn, QStringLiteral("Server=") + edServer->text().trimmed(),
                               QStringLiteral("User=") + edUsername->text(),
                               QStringLiteral("Port=") + edPort->text().trimmed()},
                              Error)) {
        SetLight(1);
        ShowODBCError(TempDsn, Error);
        return QString();
    }
    Created = true;
    return TempDsn;
}

// Opens MainConnection without naming a database, since the new one need not exist yet. The light
// turns green when the connection proves to be MySQL, red for another type, an exception or a
// temporary source that could not be written.
void TfrmAdminNewDBMySQL::btnConnectClick()
{
    bool Created = false;
    const QString Dsn = ServerDataSource(Created);
    if (Dsn.isEmpty())
        return;
    const QString Server = edServer->text().trimmed();
    try {
        BeginWait();
        MainConnection->Close();
        MainConnection->SetConnectionString(ConnectionStringFor(Dsn, QString()));
        MainConnection->Open();
        CurrentDatabaseType = DatabaseTypeOfConnection(MainConnection);
        EndWait();
        if (CurrentDatabaseType == adtMySQL) {
            SetLight(0);
            ShowInfoIcon(QStringLiteral("Verbindung zu MySQL-Server \"%1\" hergestellt.").arg(Server),
                         QStringLiteral("Verbindung hergestellt"), QString(), QStringLiteral("icoOK"), this);
        } else {
            SetLight(1);
        }
    } catch (const std::exception& E) {
        ResetWait();
        SetLight(1);
        ShowError(QStringLiteral("Verbindung zu MySQL-Server \"%1\" konnte nicht hergestellt werden.\r\n\r\n%2")
                      .arg(Server, ExceptionText(E)),
                  QStringLiteral("Verbindung nicht hergestellt"));
    }
    // Stands behind the try block so that success and failure both pass it. A source picked in
    // mode 0 leaves Created false and stays.
    if (Created)
        RemoveODBCDataSource(ODBCIndex() == 2, Dsn);
}

// Connects to the server, replaces or creates the database, settles its data source, reconnects to
// it and builds the schema. False means failed or declined. Exceptions are left to btnSQLNewClick;
// Created is a reference so that the caller still learns after a throw that the temporary source
// needs removing.
bool TfrmAdminNewDBMySQL::CreateDatabase(const QString& Database, bool& Created)
{
    const QString Dsn = ServerDataSource(Created);
    if (Dsn.isEmpty())
        return false;
    BeginWait();
    MainConnection->Close();
    MainConnection->SetConnectionString(ConnectionStringFor(Dsn, QString()));
    MainConnection->Open();
    CurrentDatabaseType = DatabaseTypeOfConnection(MainConnection);
    if (CurrentDatabaseType != adtMySQL) {
        ResetWait();
        ShowError(QStringLiteral("Sie sind nicht mit einem MySQL-Datenbankserver verbunden."),
                  QStringLiteral("Verbindungsfehler"));
        return false;
    }
    bool Exists = false;
    {
        // The data set is released at the end of the block, before DROP or CREATE goes out on the
        // connection. The compare ignores case, so "kl" on the server counts as present when "KL"
        // was entered.
        std::unique_ptr<TADODataSet> DS = OpenSQL(QStringLiteral("SHOW DATABASES"), true);
        for (DS->First(); !DS->Eof() && !Exists; DS->Next())
            Exists = DS->Fields(0)->AsString().compare(Database, Qt::CaseInsensitive) == 0;
    }
    if (Exists) {
        // The wait state is off while the question is open and comes back only after consent. A
        // refusal returns before DROP or CREATE was sent.
        ResetWait();
        if (!AskYesNo(QStringLiteral("Datenbank \"%1\" ist bereits auf dem MySQL-Server vorhanden.\r\rWollen Sie die "
                                     "bestehende Datenbank löschen?")
                          .arg(Database),
                      QStringLiteral("Datenbank besteht bereits")))
            return false;
        BeginWait();
        if (!ExecSQL(QStringLiteral("DROP DATABASE `%1`").arg(Database), true))
            return false;
    }
    // A database that could not be made ends the run, whatever the data source.
    if (!ExecSQL(QStringLiteral("CREATE DATABASE `%1`").arg(Database), true))
        return false;

    QString DatabaseDsn = Dsn;
    // For the name KL the lasting entry is "MySQLKL"; unlike the temporary one it carries the
    // database name and is not removed afterwards. Mode 0 writes nothing and uses the chosen entry
    // for the second connection too.
    if (ODBCIndex() != 0) {
        DatabaseDsn = QStringLiteral("MySQL") + Database;
        QString Error;
        if (!CreateODBCDataSource(ODBCIndex() == 2, DatabaseDsn, SelectedDriver(),
                                  {QStringLiteral("DSN=") + DatabaseDsn,
                                   QStringLiteral("Server=") + edServer->text().trimmed(),
                                   QStringLiteral("Database=") + Database, QStringLiteral("User=") + edUsername->text(),
                                   QStringLiteral("Port=") + edPort->text().trimmed()},
                                  Error)) {
            ResetWait();
            ShowODBCError(DatabaseDsn, Error);
            return false;
        }
    }
    // The open connection names no database, so it is reopened with the new one before
    // UpdateDatabaseStructure runs.
    MainConnection->Close();
    MainConnection->SetConnectionString(ConnectionStringFor(DatabaseDsn, Database));
    MainConnection->Open();
    CurrentDatabaseType = DatabaseTypeOfConnection(MainConnection);
    const bool Patched = UpdateDatabaseStructure(nullptr, false);
    ResetWait();
    if (!Patched)
        return false;
    // Offered only once the schema stands. The outcome is not looked at, so the result stays true
    // either way.
    OfferSharedLogin(this, Database,
                     QStringLiteral("Wollen Sie einen gemeinsamen Benutzer für die zentrale SQL-Server-Anmeldung "
                                    "anlegen? (empfohlen)\r\n\r\n")
                         + QString::fromLatin1(SharedLoginName));
    return true;
}

void TfrmAdminNewDBMySQL::btnSQLNewClick()
{
    const QString Database = cbSQLDB->text().trimmed();
    const QString Server = edServer->text().trimmed();
    if (!AskYesNoIcon(QStringLiteral("Wollen Sie jetzt die neue Datenbank\r\n\r\n\"%1\"\r\n\r\nauf dem "
                                     "MySQL-Server\r\n\r\n\"%2\"\r\n\r\nerzeugen?")
                          .arg(Database, Server),
                      QStringLiteral("Neue Datenbank erstellen"), QString(), 0, QStringLiteral("icoDBPatch"), this))
        return;
    // Has to come before CreateDatabase, which puts the name between backticks in DROP and CREATE
    // and builds the data source name from it.
    if (!CheckDDLName(Database, QStringLiteral("Datenbankname")))
        return;
    bool Created = false;
    bool Done = false;
    try {
        Done = CreateDatabase(Database, Created);
    } catch (const std::exception& E) {
        ResetWait();
        // The connection string contains the password if one was entered, hence the masking before
        // it is shown.
        ShowError(QStringLiteral("Fehler beim Verbinden zur Datenbank: \"%1\"\r\n\r\n%2")
                      .arg(MaskConnectionPassword(MainConnection->ConnectionString()), ExceptionText(E)),
                  QStringLiteral("Verbindungsfehler"));
    }
    if (Created)
        RemoveODBCDataSource(ODBCIndex() == 2, TempDsn);
    // CreateDatabase can return false with the wait state still on, for instance when CREATE
    // DATABASE fails, so it is cleared here in any case.
    ResetWait();
    if (Done)
        accept();
}

void TfrmAdminNewDBMySQL::btnHelpClick()
{
    if (THookHelpSystem* H = HookHelpSystem())
        H->HelpTopic(QStringLiteral("kladmin_newdbmysql.htm"));
}

} // namespace kl
