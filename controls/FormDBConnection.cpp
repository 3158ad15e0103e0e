/*
 * Lets the user choose how the program reaches its database and turns the choice into an ADO
 * connection string. SelectDatabaseConnection shows the choice. SQL Server and a free string go
 * through a text prompt, a local file through a file dialog, and MySQL or MariaDB through the
 * modal TfrmDBConnection. That dialog writes ODBC data sources with the installer routines, opens
 * its own adc to prove the login, and leaves the accepted string in adc for the caller. With
 * Apply, the result goes to MainConnection and CurrentDatabaseType. The installer library's
 * configuration mode is process-wide state, so the ODBC routines set it through a scope object.
 */
#include "controls/FormDBConnection.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsConfig.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <odbcinst.h>

#include <vector>

namespace kl {

namespace {

// Both login defaults are read from this one section of the global parameters.
const char* const LoginSection = "Security";
// Name of the short-lived data source that btnConnectClick writes for a connection test and
// removes afterwards.
const QString TestDsn = QStringLiteral("MySQLKLCreate");

// The strings of a list ended by an empty one (NUL separated).
QStringList DoubleNulList(const std::vector<char>& Buffer)
{
    // The bytes "A", NUL, "B", NUL, NUL give the list A, B. A buffer that starts with NUL gives an
    // empty list. Callers must leave at least one zero byte at the end of the buffer, because
    // qstrlen looks for it without regard to End.
    QStringList L;
    const char* P = Buffer.data();
    const char* const End = P + Buffer.size();
    while (P < End && *P) {
        const QString S = QString::fromUtf8(P);
        L << S;
        P += qstrlen(P) + 1;
    }
    return L;
}

// The installer's configuration mode for the duration of one call.
class ConfigMode {
public:
    // The mode decides whether installer calls see the user's odbc.ini, the system's, or both. The
    // destructor goes back to ODBC_BOTH_DSN, not to the mode found before, so nested objects would
    // lose the outer mode once the inner one ends.
    explicit ConfigMode(UWORD Mode) { SQLSetConfigMode(Mode); }
    ~ConfigMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    // A copy would reset the mode a second time, possibly in the middle of another object's scope.
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;
};

// Reads one key of a section of odbc.ini under the mode now in force, so the caller picks user or
// system first. The default is an empty string, which means a missing key and an empty value look
// the same to the caller.
QString ProfileString(const QString& Section, const QString& Key)
{
    std::vector<char> Buffer(4096, 0);
    const QByteArray S = Section.toUtf8();
    const QByteArray K = Key.toUtf8();
    SQLGetPrivateProfileString(S.constData(), K.constData(), "", Buffer.data(), int(Buffer.size()), "odbc.ini");
    return QString::fromUtf8(Buffer.data());
}

QStringList SectionsOfOdbcIni()
{
    // With no section and no key given, the call returns the section names as a NUL-separated
    // list. One byte less than the buffer holds is offered, so the last zero stays in place for
    // DoubleNulList.
    std::vector<char> Buffer(65536, 0);
    SQLGetPrivateProfileString(nullptr, nullptr, "", Buffer.data(), int(Buffer.size() - 1), "odbc.ini");
    QStringList L = DoubleNulList(Buffer);
    // These two sections of odbc.ini hold settings and the index of sources, not data sources of
    // their own.
    L.removeAll(QStringLiteral("ODBC"));
    L.removeAll(QStringLiteral("ODBC Data Sources"));
    return L;
}

// Looks for CR, LF and NUL. The first two would start a new line in the ini file, and a NUL would
// end the text early once it is passed as a C string.
bool HasLineBreak(const QString& S)
{
    return S.contains(u'\r') || S.contains(u'\n') || S.contains(QChar(0));
}

// A value of a connection string, quoted when it would not read back whole.
QString ConnectionValue(const QString& Value)
{
    // A semicolon would end the value, a leading quote or brace would be taken as quoting, and
    // blanks at the ends would be lost. Quotes inside are doubled: a;b"c becomes "a;b""c" with the
    // outer quotes included. A quote in the middle alone, as in ab"c, needs no quoting, and that
    // value is returned unchanged.
    if (Value.contains(u';') || Value.startsWith(u'"') || Value.startsWith(u'{') || Value != Value.trimmed())
        return u'"' + QString(Value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return Value;
}

// The disc is 20 pixels wide and sits 2 pixels inside the 24-pixel square, so its antialiased
// outline of 1.2 pixels is not cut off. The gradient's centre lies up and to the left of the
// middle, which makes the light look round.
QPixmap LightPixmap(const QColor& Colour)
{
    QPixmap P(24, 24);
    P.fill(Qt::transparent);
    QPainter Painter(&P);
    Painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient G(QPointF(9, 9), 14);
    G.setColorAt(0, Colour.lighter(160));
    G.setColorAt(1, Colour);
    Painter.setPen(QPen(Colour.darker(170), 1.2));
    Painter.setBrush(G);
    Painter.drawEllipse(QRectF(2, 2, 20, 20));
    return P;
}

// The fixed size matches the 24-pixel pixmap. Parent owns the label.
QLabel* NewLight(QWidget* Parent, const char* Name, const QColor& Colour)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    L->setPixmap(LightPixmap(Colour));
    L->setFixedSize(24, 24);
    return L;
}

QLineEdit* NewEdit(QWidget* Parent, const char* Name, const QString& Hint, const QString& Text)
{
    auto* E = new QLineEdit(Text, Parent);
    E->setObjectName(QLatin1String(Name));
    E->setToolTip(Hint);
    return E;
}

// The connection is closed before its string changes and is not reopened here. The database type
// is set from the string even when there is no main connection yet.
void ApplyConnection(const QString& ConnectionString)
{
    if (MainConnection) {
        MainConnection->Close();
        MainConnection->SetConnectionString(ConnectionString);
    }
    CurrentDatabaseType = DatabaseTypeFromConnectionString(ConnectionString);
}

// The connection string in a multi-line edit (the data-link dialog of
// Windows does not exist here).
bool PromptConnectionStringText(QWidget* Owner, QString& ConnectionString)
{
    // Editing works on a copy, so cancelling leaves the caller's string as it was. Confirming an
    // empty text does store the empty string and returns false.
    QString Value = ConnectionString;
    if (!InputQueryMemo(Owner, QStringLiteral("Datenbankverbindung"), QStringLiteral("Verbindungszeichenfolge:"),
                        Value, 250, 80))
        return false;
    // Line breaks of the edit are no part of the string.
    QStringList Lines = Value.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // Each line is trimmed and the lines are joined with nothing between them: "Provider=X;" and "
    // Server=Y" on two lines become "Provider=X;Server=Y".
    for (QString& L : Lines)
        L = L.trimmed();
    ConnectionString = Lines.join(QString());
    return !ConnectionString.isEmpty();
}

} // namespace

// ------------------------------------------------------------------ ODBC routines

QStringList GetODBCDriverList()
{
    // The installer takes the buffer size as a 16-bit WORD. 65535 is the largest value that fits,
    // while the full 65536 would wrap to 0. The byte held back also keeps the list terminated.
    std::vector<char> Buffer(65536, 0);
    WORD Out = 0;
    if (!SQLGetInstalledDrivers(Buffer.data(), WORD(Buffer.size() - 1), &Out))
        return {};
    QStringList L = DoubleNulList(Buffer);
    L.sort();
    return L;
}

// Visits the user sources first and then the system ones, each under its own mode. A name present
// in both is listed once, and one accepted match is enough to list it.
QStringList GetODBCDataSourceList(unsigned Kinds, const QString& DriverFilter)
{
    QStringList Result;
    for (const unsigned Kind : {unsigned(odbcUserDSN), unsigned(odbcSystemDSN)}) {
        if (!(Kinds & Kind))
            continue;
        // Lives for one pass of the loop, so both the section list and the Driver lookups below
        // read the same odbc.ini.
        ConfigMode Mode(Kind == odbcUserDSN ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
        for (const QString& Name : SectionsOfOdbcIni())
            if (DriverFilter.isEmpty() || ProfileString(Name, QStringLiteral("Driver")).contains(DriverFilter))
                if (!Result.contains(Name))
                    Result << Name;
    }
    Result.sort();
    return Result;
}

QString GetODBCInstallerErrorText()
{
    QStringList Lines;
    // Error records are numbered from 1. The first number without a record ends the loop, and a
    // record with an empty message is skipped without ending it.
    for (WORD I = 1; I <= 8; ++I) {
        DWORD Code = 0;
        char Message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        WORD Length = 0;
        const RETCODE R = SQLInstallerError(I, &Code, Message, WORD(sizeof Message - 1), &Length);
        if (R != SQL_SUCCESS && R != SQL_SUCCESS_WITH_INFO)
            break;
        const QString Text = QString::fromUtf8(Message).trimmed();
        if (!Text.isEmpty())
            Lines << Text + QStringLiteral(" (DSN-Error #%1)").arg(Code);
    }
    return Lines.join(u'\r');
}

// Checks everything first and only then writes, so refused input leaves odbc.ini untouched. If a
// later write fails, the half-written source is removed again.
bool CreateODBCDataSource(bool System, const QString& Name, const QString& Driver, const QStringList& Attributes,
                          QString& Error)
{
    Error.clear();
    const QByteArray N = Name.toUtf8();
    bool Sound = !Name.trimmed().isEmpty() && !HasLineBreak(Name) && SQLValidDSN(N.constData());
    // The position must be greater than 0, which refuses both "Server" without an equals sign and
    // "=x" without a key. Once Sound is false, no later attribute can make it true again.
    for (const QString& A : Attributes)
        Sound = Sound && A.indexOf(u'=') > 0 && !HasLineBreak(A);
    Sound = Sound && !Driver.isEmpty() && !HasLineBreak(Driver);
    if (!Sound) {
        Error = QStringLiteral("Der Name oder ein Wert der ODBC-Verbindung enthält unzulässige Zeichen.");
        return false;
    }
    // Stays in force to the end of the function, so the removal after a failure acts on the same
    // user or system file as the writes.
    ConfigMode Mode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    bool Ok = SQLWriteDSNToIni(N.constData(), Driver.toUtf8().constData());
    for (const QString& A : Attributes) {
        if (!Ok)
            break;
        // Only the first equals sign separates key and value: "User=a=b" writes the key User with
        // the value a=b. The key is trimmed, the value is kept as given.
        const qsizetype Eq = A.indexOf(u'=');
        const QString Key = A.left(Eq).trimmed();
        if (Key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            continue;  // the section's name
        Ok = SQLWritePrivateProfileString(N.constData(), Key.toUtf8().constData(), A.mid(Eq + 1).toUtf8().constData(),
                                          "odbc.ini");
    }
    if (!Ok) {
        // The messages are fetched before the removal, which is an installer call itself and could
        // replace the error records.
        Error = GetODBCInstallerErrorText();
        SQLRemoveDSNFromIni(N.constData());
    }
    return Ok;
}

bool RemoveODBCDataSource(bool System, const QString& Name)
{
    ConfigMode Mode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    return SQLRemoveDSNFromIni(Name.toUtf8().constData());
}

QString GetODBCDataSourceValue(const QString& Name, const QString& Key)
{
    // The first file that has a section of this name decides. If the user's source lacks the key,
    // the result is empty and a system source of the same name is not asked, so values of two
    // sources are never mixed.
    for (const UWORD M : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        ConfigMode Mode(M);
        if (SectionsOfOdbcIni().contains(Name))
            return ProfileString(Name, Key);
    }
    return QString();
}

// Ignores case, unlike the DriverFilter of GetODBCDataSourceList. "mariadb unicode" counts here
// but would not pass the filter "MariaDB".
bool IsMySQLDriverName(const QString& Driver)
{
    return Driver.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)
           || Driver.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
}

QString DefaultMySQLUsername()
{
    return ReadGlobalParam(QString::fromLatin1(LoginSection), QStringLiteral("MySQLUsername"),
                           QStringLiteral("cgwvut")).toString();
}

QString DefaultMySQLPassword()
{
    return ReadGlobalParam(QString::fromLatin1(LoginSection), QStringLiteral("MySQLPassword"),
                           QStringLiteral("mibrenoqua")).toString();
}

// ------------------------------------------------------------- the MySQL dialog

TfrmDBConnection::TfrmDBConnection(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmDBConnection"));
    setWindowTitle(QStringLiteral("MySQL-Datenbankverbindung herstellen"));
    dialogheader->SetTitel(QStringLiteral("MySQL-Datenbankverbindung herstellen"));
    dialogheader->SetText(TStringList());
    SetHelpTopic(QStringLiteral("dbconnection_mysql.htm"));
    // Limits in seconds that keep a wrong server name from blocking the dialog for long. The login
    // prompt is off because the user name and password come from the dialog's own fields.
    adc.CommandTimeout = 10;
    adc.ConnectionTimeout = 5;
    adc.LoginPrompt = false;

    auto* Body = new QWidget(this);
    auto* BodyLayout = new QVBoxLayout(Body);
    BodyLayout->setContentsMargins(8, 8, 8, 8);

    gbMySQL = new QGroupBox(QStringLiteral("MySQL-Verbindungsdaten"), Body);
    gbMySQL->setObjectName(QStringLiteral("gbMySQL"));
    auto* Grid = new QGridLayout(gbMySQL);
    edServer = NewEdit(gbMySQL, "edServer", QStringLiteral("Name des Servers bzw. IP-Adresse"), QString());
    edUsername = NewEdit(gbMySQL, "edUsername", QStringLiteral("Benutzername zur Anmeldung am SQL-Server"),
                         DefaultMySQLUsername());
    edPassword = NewEdit(gbMySQL, "edPassword", QStringLiteral("Passwort zur Anmeldung am SQL-Server"),
                         DefaultMySQLPassword());
    edPassword->setEchoMode(QLineEdit::Password);
    edPort = NewEdit(gbMySQL, "edPort", QStringLiteral("Netzwerk-Port für Serververbindung"), QStringLiteral("3306"));
    Grid->addWidget(new QLabel(QStringLiteral("Server/Host"), gbMySQL), 0, 0);
    Grid->addWidget(edServer, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Benutzername"), gbMySQL), 1, 0);
    Grid->addWidget(edUsername, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Passwort"), gbMySQL), 2, 0);
    Grid->addWidget(edPassword, 2, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Port"), gbMySQL), 3, 0);
    Grid->addWidget(edPort, 3, 1);
    btnConnect = new QPushButton(QStringLiteral("Verbinden"), gbMySQL);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setToolTip(QStringLiteral("Verbindung zum SQL-Server testen"));
    // Without this, Enter in one of the edits could press this button in place of the dialog's
    // default one.
    btnConnect->setAutoDefault(false);
    imgAmpelGruen = NewLight(gbMySQL, "imgAmpelGruen", QColor(0x20, 0xA0, 0x20));
    imgAmpelRot = NewLight(gbMySQL, "imgAmpelRot", QColor(0xD0, 0x20, 0x20));
    imgAmpelGelb = NewLight(gbMySQL, "imgAmpelGelb", QColor(0xF0, 0xC0, 0x10));
    imgAmpelGelb->setToolTip(QStringLiteral("Bitte versuchen Sie über den Knopf \"Verbinden\" eine Verbindung mit "
                                            "dem SQL-Server herzustellen"));
    auto* ConnectRow = new QHBoxLayout;
    ConnectRow->addWidget(btnConnect);
    ConnectRow->addWidget(imgAmpelGruen);
    ConnectRow->addWidget(imgAmpelRot);
    ConnectRow->addWidget(imgAmpelGelb);
    ConnectRow->addStretch(1);
    Grid->addLayout(ConnectRow, 4, 1);
    BodyLayout->addWidget(gbMySQL);

    gbODBC = new QGroupBox(QStringLiteral("ODBC-Eintrag erstellen"), Body);
    gbODBC->setObjectName(QStringLiteral("gbODBC"));
    auto* OdbcLayout = new QHBoxLayout(gbODBC);
    FODBCGroup = new QButtonGroup(this);
    // The position in this list becomes the button's id and so the value of ODBCIndex: 0, 1 or 2.
    // Code throughout the dialog tests these numbers, so the order must not change.
    const QStringList Items{QStringLiteral("Kein"), QStringLiteral("Benutzer"), QStringLiteral("System")};
    for (int I = 0; I < Items.size(); ++I) {
        auto* R = new QRadioButton(Items[I], gbODBC);
        R->setObjectName(QStringLiteral("gbODBC%1").arg(I));
        FODBCGroup->addButton(R, I);
        OdbcLayout->addWidget(R);
    }
    FODBCGroup->button(1)->setChecked(true);
    BodyLayout->addWidget(gbODBC);

    gbODBCDriver = new QGroupBox(QStringLiteral("ODBC-Treibername"), Body);
    gbODBCDriver->setObjectName(QStringLiteral("gbODBCDriver"));
    // Empty for now. ReadDrivers adds its radio buttons through the group box's layout and needs
    // one to exist.
    new QVBoxLayout(gbODBCDriver);
    FDriverGroup = new QButtonGroup(this);
    BodyLayout->addWidget(gbODBCDriver);

    gbODBCConnection = new QGroupBox(QStringLiteral("ODBC-Verbindungsname"), Body);
    gbODBCConnection->setObjectName(QStringLiteral("gbODBCConnection"));
    cbODBCConnection = new QComboBox(gbODBCConnection);
    cbODBCConnection->setObjectName(QStringLiteral("cbODBCConnection"));
    (new QVBoxLayout(gbODBCConnection))->addWidget(cbODBCConnection);
    gbODBCConnection->setVisible(false);
    BodyLayout->addWidget(gbODBCConnection);

    gbSQLDB = new QGroupBox(QStringLiteral("Datenbankname / Schema"), Body);
    gbSQLDB->setObjectName(QStringLiteral("gbSQLDB"));
    cbSQLDB = new QComboBox(gbSQLDB);
    cbSQLDB->setObjectName(QStringLiteral("cbSQLDB"));
    cbSQLDB->setEditable(true);
    cbSQLDB->setToolTip(QStringLiteral("Datenbankname der Zieldatenbank"));
    (new QVBoxLayout(gbSQLDB))->addWidget(cbSQLDB);
    BodyLayout->addWidget(gbSQLDB);
    InsertIntoMain(Body, 1);

    btnOk->setText(QStringLiteral("Ok"));
    for (QLineEdit* E : {edServer, edUsername, edPassword, edPort})
        QObject::connect(E, &QLineEdit::textChanged, this, [this] { edServerChange(); });
    QObject::connect(cbODBCConnection, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    // A changed database name makes the last test result stale, so the light returns to yellow.
    QObject::connect(cbSQLDB, &QComboBox::editTextChanged, this, [this] {
        SetLight(2);
        UpdateControls();
    });
    // idClicked reports clicks by the user only. A choice made in code goes through SetODBCIndex,
    // which calls gbODBCClick itself.
    QObject::connect(FODBCGroup, &QButtonGroup::idClicked, this, [this] { gbODBCClick(); });
    QObject::connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    // Before the base's closing step: a failure keeps the dialog open.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    if (QLineEdit* DbEdit = cbSQLDB->lineEdit())
        QObject::connect(DbEdit, &QLineEdit::editingFinished, this, [this] { cbSQLDBExit(); });

    // Must come after all widgets exist: filling cbODBCConnection changes its index, which runs
    // UpdateControls through the signal connected above. Those runs happen before FDriversFound is
    // known, hence the further UpdateControls below.
    ReadDrivers();
    SetLight(2);
    UpdateControls();
}

TfrmDBConnection::~TfrmDBConnection() = default;

void TfrmDBConnection::FormCreate()
{
    // Lets the base step and the font be applied once, even if FormCreate is called again.
    if (Created())
        return;
    TfrmKLBaseDialog::FormCreate();
    ApplyFormFont(this);
}

// Runs on every show event, so showing the dialog again puts back the yellow light and the
// suggested database name.
void TfrmDBConnection::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    FormShow();
}

void TfrmDBConnection::FormShow()
{
    SetLight(2);
    // Setting the text updates light and buttons through editTextChanged, but only if the text
    // differs. The explicit calls around it cover the case that "KL" is already there.
    cbSQLDB->setEditText(QStringLiteral("KL"));
    UpdateControls();
    // Fixes the size at the larger of the layout's wish and the present size, in width and height
    // separately.
    setFixedSize(sizeHint().expandedTo(size()));
}

int TfrmDBConnection::ODBCIndex() const
{
    return FODBCGroup->checkedId();
}

void TfrmDBConnection::SetODBCIndex(int Index)
{
    // An index without a button leaves the choice as it was, and the controls are still refreshed.
    if (QAbstractButton* B = FODBCGroup->button(Index))
        B->setChecked(true);
    gbODBCClick();
}

QString TfrmDBConnection::SelectedDriver() const
{
    // The button's text is the driver name exactly as the installer listed it, so it can be passed
    // on to CreateODBCDataSource.
    const QAbstractButton* B = FDriverGroup->checkedButton();
    return B ? B->text() : QString();
}

// Fills the list of existing sources and rebuilds the driver buttons from what is installed now.
// It can be called again, since both are emptied first.
bool TfrmDBConnection::ReadDrivers()
{
    slODBCDrivers = GetODBCDriverList();
    QStringList Sources = GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, QStringLiteral("MySQL"));
    // The filter takes one word at a time, so MariaDB sources need a second query. The Contains
    // check keeps out a source that matched both words.
    for (const QString& S : GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, QStringLiteral("MariaDB")))
        if (!Sources.contains(S))
            Sources << S;
    Sources.sort();
    cbODBCConnection->clear();
    cbODBCConnection->addItems(Sources);

    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    // Deleting a button also takes it out of the group box's layout.
    for (QAbstractButton* B : FDriverGroup->buttons()) {
        FDriverGroup->removeButton(B);
        delete B;
    }
    // The two MyODBC drivers first, then every other MySQL or MariaDB driver.
    QStringList Drivers;
    // With "MariaDB Unicode", "MySQL ODBC 5.1 Driver" and "SQLite3" installed, the buttons are the
    // 5.1 driver and then MariaDB, and SQLite3 is left out.
    for (const QString& D : {QStringLiteral("MySQL ODBC 3.51 Driver"), QStringLiteral("MySQL ODBC 5.1 Driver")})
        if (slODBCDrivers.contains(D))
            Drivers << D;
    for (const QString& D : slODBCDrivers)
        if (IsMySQLDriverName(D) && !Drivers.contains(D))
            Drivers << D;
    for (int I = 0; I < Drivers.size(); ++I) {
        auto* R = new QRadioButton(Drivers[I], gbODBCDriver);
        R->setObjectName(QStringLiteral("gbODBCDriver%1").arg(I));
        FDriverGroup->addButton(R, I);
        gbODBCDriver->layout()->addWidget(R);
        // Preselects the first driver, so SelectedDriver is not empty whenever a driver was found.
        R->setChecked(I == 0);
    }
    FDriversFound = !Drivers.isEmpty();
    return FDriversFound;
}

// Exactly one lamp is visible for 0, 1 or 2. Any other value would hide all three.
void TfrmDBConnection::SetLight(int Light)
{
    FLight = Light;
    imgAmpelGruen->setVisible(Light == 0);
    imgAmpelRot->setVisible(Light == 1);
    imgAmpelGelb->setVisible(Light == 2);
}

// The single place that derives what is visible and enabled from the fields, so each change
// handler ends here. It reads widgets and FDriversFound and changes no input.
void TfrmDBConnection::UpdateControls()
{
    const int Index = ODBCIndex();
    const bool DriverChoice = (Index == 1 || Index == 2) && FDriversFound;
    // A source is available if a new one can be written (a driver is installed) or an existing one
    // is selected. With "Kein" and an empty list the current index is -1, so both Connect and Ok
    // stay disabled.
    const bool Source = DriverChoice || (Index == 0 && cbODBCConnection->currentIndex() >= 0);
    const bool ServerAndPort = !edServer->text().trimmed().isEmpty() && !edPort->text().trimmed().isEmpty();
    gbODBCDriver->setEnabled(DriverChoice);
    gbODBCConnection->setVisible(Index == 0);
    gbODBCDriver->setVisible(Index != 0);
    btnConnect->setEnabled(ServerAndPort && Source);
    // Ok asks for a database name in addition, while Connect only tests the server and works
    // without one.
    btnOk->setEnabled(ServerAndPort && !cbSQLDB->currentText().trimmed().isEmpty() && Source);
}

void TfrmDBConnection::gbODBCClick()
{
    UpdateControls();
}

void TfrmDBConnection::edServerChange()
{
    UpdateControls();
}

void TfrmDBConnection::cbSQLDBExit()
{
    ResetWait();
}

// For server db01, port 3306, user kl, database KL and source MySQLKL, the result ends with
// "OPTION=3;Server=db01;Port=3306;Database=KL;Data Source=MySQLKL". Without the database, the
// Database part is missing and a closing semicolon is added.
QString TfrmDBConnection::ConnectionStringFor(const QString& Dsn, bool WithDatabase) const
{
    // The data source names what this program reaches as well: with "Kein"
    // its own server, port and database count, as they would for the
    // driver, and the dialog's fields fill what it leaves out.
    QString Server = edServer->text().trimmed();
    QString Port = edPort->text().trimmed();
    QString Database = cbSQLDB->currentText().trimmed();
    if (ODBCIndex() == 0) {
        const QString S = GetODBCDataSourceValue(Dsn, QStringLiteral("Server"));
        const QString P = GetODBCDataSourceValue(Dsn, QStringLiteral("Port"));
        const QString D = GetODBCDataSourceValue(Dsn, QStringLiteral("Database"));
        if (!S.isEmpty())
            Server = S;
        if (!P.isEmpty())
            Port = P;
        if (!D.isEmpty())
            Database = D;
    }
    QString Result = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;User ID=%1;")
                         .arg(ConnectionValue(edUsername->text()));
    // An empty password leaves the whole Password part out, whereas User ID is written even when
    // empty.
    if (!edPassword->text().isEmpty())
        Result += QStringLiteral("Password=") + ConnectionValue(edPassword->text()) + u';';
    Result += QStringLiteral("OPTION=3;Server=") + ConnectionValue(Server) + QStringLiteral(";Port=")
              + ConnectionValue(Port) + u';';
    if (WithDatabase && !Database.isEmpty())
        Result += QStringLiteral("Database=") + ConnectionValue(Database) + u';';
    Result += QStringLiteral("Data Source=") + ConnectionValue(Dsn);
    return WithDatabase ? Result : Result + u';';
}

void TfrmDBConnection::ShowODBCError(const QString& Dsn, const QString& Error)
{
    ShowError(Format(QStringLiteral("Fehler beim Erzeugen der ODBC-Konfiguration: %s\r\n\r\n%s\r\rBitte prüfen Sie "
                                    "ob der MySQL-ODBC-Treiber \"%s\" korrekt installiert ist."),
                     {Dsn, Error, SelectedDriver()}),
              QStringLiteral("ODBC-Konfiguration"));
}

// Tests the login without choosing a database, so it works before the schema exists. For
// "Benutzer" and "System" it writes the source TestDsn first, and for "Kein" it uses the selected
// one. The outcome is shown by the light: green only if the opened connection proves to be MySQL,
// red after a failure.
void TfrmDBConnection::btnConnectClick()
{
    const int Index = ODBCIndex();
    const bool System = Index == 2;
    QString Dsn;
    bool Created = false;
    if (Index == 0) {
        Dsn = cbODBCConnection->currentText();
        if (cbODBCConnection->currentIndex() < 0 || Dsn.isEmpty()) {
            ShowInfoMessage(QStringLiteral("Bitte wählen Sie erst eine ODBC-Verbindung."));
            return;
        }
    } else {
        Dsn = TestDsn;
        QString Error;
        if (!CreateODBCDataSource(System, Dsn, SelectedDriver(),
                                  {QStringLiteral("DSN=") + Dsn, QStringLiteral("Server=") + edServer->text().trimmed(),
                                   QStringLiteral("User=") + edUsername->text(),
                                   QStringLiteral("Port=") + edPort->text().trimmed()},
                                  Error)) {
            SetLight(1);
            ShowODBCError(Dsn, Error);
            return;
        }
        Created = true;
    }
    try {
        BeginWait();
        // adc may still be open from an earlier test, so it is closed before it gets a new string.
        adc.Close();
        adc.SetConnectionString(ConnectionStringFor(Dsn, false));
        adc.Open();
        EndWait();
        if (DatabaseTypeOfConnection(&adc) == adtMySQL) {
            SetLight(0);
            ShowInfoIcon(QStringLiteral("Verbindung zu MySQL-Server \"") + edServer->text().trimmed()
                             + QStringLiteral("\" hergestellt."),
                         QStringLiteral("Verbindung hergestellt"), QString(), QStringLiteral("icoOK"), this);
        } else {
            SetLight(1);
        }
    } catch (const std::exception& E) {
        // An exception skips EndWait, so the wait state is cleared here before the message
        // appears.
        ResetWait();
        SetLight(1);
        ShowError(QStringLiteral("Verbindung zu MySQL-Server \"") + edServer->text().trimmed()
                      + QStringLiteral("\" konnte nicht hergestellt werden.\r\n\r\n") + ExceptionText(E),
                  QStringLiteral("Verbindung nicht hergestellt"));
    }
    // Placed after the catch block so the test source goes away after success and after a failed
    // login alike. Created stays false for "Kein", which protects the user's existing source from
    // removal.
    if (Created)
        RemoveODBCDataSource(System, Dsn);
}

// Unlike the test, this writes a lasting source and opens the connection with the database. Only a
// successful open sets mrOk. Every other path sets mrNone, which keeps the dialog open for
// corrections.
void TfrmDBConnection::btnOkClick()
{
    const int Index = ODBCIndex();
    QString Dsn;
    if (Index == 0) {
        Dsn = cbODBCConnection->currentText();
        if (cbODBCConnection->currentIndex() < 0 || Dsn.isEmpty()) {
            ShowInfoMessage(QStringLiteral("Bitte wählen Sie erst eine ODBC-Verbindung."));
            SetModalResult(mrNone);
            return;
        }
    } else {
        const QString Database = cbSQLDB->currentText().trimmed();
        // The source is named after the database: "KL" gives "MySQLKL".
        Dsn = QStringLiteral("MySQL") + Database;
        QString Error;
        if (!CreateODBCDataSource(Index == 2, Dsn, SelectedDriver(),
                                  {QStringLiteral("DSN=") + Dsn, QStringLiteral("Server=") + edServer->text().trimmed(),
                                   QStringLiteral("Database=") + Database, QStringLiteral("User=") + edUsername->text(),
                                   QStringLiteral("Port=") + edPort->text().trimmed()},
                                  Error)) {
            ShowODBCError(Dsn, Error);
            SetModalResult(mrNone);
            return;
        }
    }
    // Built after the source was written. For "Kein" it takes server, port and database from the
    // selected source where that source names them.
    const QString CS = ConnectionStringFor(Dsn, true);
    try {
        BeginWait();
        adc.Close();
        adc.SetConnectionString(CS);
        adc.Open();
        EndWait();
        SetModalResult(mrOk);
    } catch (const std::exception& E) {
        ResetWait();
        // CS holds the password in plain text, so it goes through MaskConnectionPassword before it
        // is put into the message.
        ShowError(QStringLiteral("Fehler beim Verbinden zur Datenbank: \"") + MaskConnectionPassword(CS)
                      + QStringLiteral("\"\r\n\r\n") + ExceptionText(E),
                  QStringLiteral("Verbindungsfehler"));
        SetModalResult(mrNone);
    }
}

// ------------------------------------------------------------ the choice

bool SelectDatabaseConnection(QObject* Owner, QString& ConnectionString, bool Apply, bool ShortChoice,
                              const QString& Caption)
{
    // An Owner that is no widget gives null here, just as a null Owner does, and the active window
    // steps in.
    QWidget* OwnerWidget = qobject_cast<QWidget*>(Owner);
    if (!OwnerWidget)
        OwnerWidget = QApplication::activeWindow();
    QStringList Buttons{QStringLiteral("MS-SQL Datenbank"), QStringLiteral("Microsoft Access Datenbank")};
    // The short form has three buttons and the full one five. The last is the cancel button, so
    // valid choices are 0 and 1 in the short form and 0 to 3 in the full one.
    if (!ShortChoice)
        Buttons << QStringLiteral("MySQL Datenbank (MyODBC)") << QStringLiteral("Über Connectionstring");
    Buttons << QStringLiteral("Abbruch");
    const int Choice = ShowTaskChoiceIcon(
        QStringLiteral("Es wurde noch keine Datenbankverbindung festgelegt.\r\rWie wollen Sie zur Datenbank verbinden?"),
        Caption.isEmpty() ? QStringLiteral("Keine Datenbankverbindung") : Caption, QStringLiteral("icoDBConnect"),
        Buttons, 0, QString(), 0, true, QString(), OwnerWidget);
    // 0 SQL Server, 1 database file, then 2 MySQL and 3 a string of one's own; the last cancels.
    if (Choice < 0 || Choice >= Buttons.size() - 1)
        return false;

    if (Choice == 0 || Choice == 3) {
        // The prompt starts with the caller's string, or with a SQL Server template if that is
        // empty. S is a copy, so ConnectionString changes only once the prompt has succeeded.
        QString S = ConnectionString.isEmpty()
                        ? QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=KL;"
                                         "Integrated Security=SSPI;")
                        : ConnectionString;
        if (!PromptConnectionStringText(OwnerWidget, S))
            return false;
        ConnectionString = S;
        if (Apply)
            ApplyConnection(ConnectionString);
        return true;
    }

    if (Choice == 1) {
        // The local database file is SQLite here.
        QString File = QCoreApplication::applicationDirPath();
        // File goes in as the start folder and comes back as the selection. The isFile test turns
        // down a folder or a path that does not exist.
        if (!SelectFileDialog(QStringLiteral("SQLite-Datenbankdatei wählen"),
                              QStringLiteral("SQLite-Datenbank (*.db)|*.db|Alle Dateien (*.*)|*.*"), File, OwnerWidget,
                              false)
            || !QFileInfo(File).isFile())
            return false;
        const QString S = BuildJetConnectionString(File, QStringLiteral("admin"), QString());
        if (S.isEmpty())
            return false;
        ConnectionString = S;
        if (Apply)
            ApplyConnection(ConnectionString);
        return true;
    }

    // MySQL or MariaDB through an ODBC driver.
    TfrmDBConnection Form(OwnerWidget);
    // The constructor has already looked for drivers, so the dialog need not be shown to know that
    // none is there.
    if (!Form.DriversFound()) {
        ShowWarning(QStringLiteral("Sie haben keinen gültigen MyODBC-Treiber installiert.\r\rBitte installieren Sie "
                                   "den MariaDB-ODBC-Treiber (Debian-Paket \"odbc-mariadb\") und versuchen Sie es "
                                   "erneut."),
                    QStringLiteral("Kein MyODBC-Treiber"));
        return false;
    }
    if (ShowModalForm(Form) != mrOk)
        return false;
    // btnOkClick returns mrOk only after adc was opened with this string, so it has already worked
    // once.
    ConnectionString = Form.adc.ConnectionString();
    if (Apply) {
        ApplyConnection(ConnectionString);
        // ApplyConnection has guessed the type from the string. The open connection of the dialog
        // can tell it directly, so its answer replaces that one and must come second.
        CurrentDatabaseType = DatabaseTypeOfConnection(&Form.adc);
    }
    return true;
}

void InstallDatabaseConnectionDialog()
{
    // The lambda captures nothing and only forwards its arguments, so the hook does not depend on
    // the lifetime of any object.
    SelectDatabaseConnectionHook = [](QObject* Owner, QString& ConnectionString, bool Apply, bool ShortChoice,
                                      const QString& Caption) {
        return SelectDatabaseConnection(Owner, ConnectionString, Apply, ShortChoice, Caption);
    };
}

} // namespace kl
