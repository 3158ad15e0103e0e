#pragma once
// The choice of how to connect to the database (SQL Server, a local
// database file, MySQL/MariaDB through an ODBC data source, or a connection
// string of one's own), the MySQL dialog, and the small ODBC routines
// behind it.
//
// ODBC here is unixODBC: drivers and data sources are read and written
// through its installer library (libodbcinst), which follows ODBCSYSINI
// and ODBCINI. The MariaDB driver counts as a MySQL driver. The data source
// is written for the user's other ODBC programs; this program itself
// reaches MySQL/MariaDB through the connection string's Server, Port and
// Database (Qt's MySQL driver), which it takes from the dialog, or for an
// existing data source from that data source.

#include "controls/FormKLBaseDialog.h"

#include "ado/ADODB.h"

#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;

namespace kl {

// The names of the installed ODBC drivers, sorted.
QStringList GetODBCDriverList();

enum TODBCDataSourceKind : unsigned { odbcUserDSN = 1, odbcSystemDSN = 2 };
// The user and/or system data sources whose driver name contains
// DriverFilter (case-sensitive; every one when empty), merged and sorted.
QStringList GetODBCDataSourceList(unsigned Kinds, const QString& DriverFilter);
// The messages of the installer's error records 1 to 8 that exist, each
// followed by " (DSN-Error #<code>)", separated by CR.
QString GetODBCInstallerErrorText();
// Writes the data source Name for Driver with the attributes ("Key=Value")
// as a user or system data source. Names and values that would break the
// ini file (line breaks, the characters ODBC forbids in names) are refused
// with nothing written; the reason is in Error.
bool CreateODBCDataSource(bool System, const QString& Name, const QString& Driver, const QStringList& Attributes,
                          QString& Error);
bool RemoveODBCDataSource(bool System, const QString& Name);
// An attribute of a data source (user first, then system); empty when none.
QString GetODBCDataSourceValue(const QString& Name, const QString& Key);

// Whether an ODBC driver's name names a MySQL or MariaDB driver.
bool IsMySQLDriverName(const QString& Driver);

// The built-in login the MySQL dialog starts with: settings of the
// installation (shared configuration file, section "Security").
QString DefaultMySQLUsername();
QString DefaultMySQLPassword();

// True when a connection string was chosen: it is in ConnectionString and,
// with Apply, in the main connection, whose dialect CurrentDatabaseType is
// set from it. Owner nil: the active window. An empty Caption: "Keine
// Datenbankverbindung".
bool SelectDatabaseConnection(QObject* Owner, QString& ConnectionString, bool Apply, bool ShortChoice,
                              const QString& Caption);
// Makes SelectDatabaseConnection the connection dialog of core/DATAMOD;
// called at start-up.
void InstallDatabaseConnectionDialog();

class TfrmDBConnection : public TfrmKLBaseDialog {
public:
    explicit TfrmDBConnection(QWidget* Owner = nullptr);
    ~TfrmDBConnection() override;

    QGroupBox* gbMySQL = nullptr;
    QLineEdit* edServer = nullptr;
    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPort = nullptr;
    QPushButton* btnConnect = nullptr;
    QLabel* imgAmpelGruen = nullptr;
    QLabel* imgAmpelRot = nullptr;
    QLabel* imgAmpelGelb = nullptr;
    QGroupBox* gbODBC = nullptr;             // "Kein", "Benutzer", "System"
    QGroupBox* gbODBCDriver = nullptr;       // the MySQL drivers, filled at run time
    QGroupBox* gbODBCConnection = nullptr;
    QComboBox* cbODBCConnection = nullptr;
    QGroupBox* gbSQLDB = nullptr;
    QComboBox* cbSQLDB = nullptr;

    TADOConnection adc;
    QStringList slODBCDrivers;

    // The item index of gbODBC (0 Kein, 1 Benutzer, 2 System) and its change.
    int ODBCIndex() const;
    void SetODBCIndex(int Index);
    // The chosen driver of gbODBCDriver; empty when none.
    QString SelectedDriver() const;
    // Which light is in front: 0 green, 1 red, 2 yellow.
    int Light() const { return FLight; }
    // Whether ReadDrivers found a MySQL driver.
    bool DriversFound() const { return FDriversFound; }

    void FormCreate() override;
    void FormShow();
    bool ReadDrivers();
    void gbODBCClick();
    void btnConnectClick();
    void btnOkClick();
    void cbSQLDBExit();
    void edServerChange();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateControls();
    void SetLight(int Light);
    // The connection string for the data source Dsn; the database only with WithDatabase.
    QString ConnectionStringFor(const QString& Dsn, bool WithDatabase) const;
    void ShowODBCError(const QString& Dsn, const QString& Error);

    QButtonGroup* FODBCGroup = nullptr;
    QButtonGroup* FDriverGroup = nullptr;
    int FLight = 2;
    bool FDriversFound = false;
};

} // namespace kl
