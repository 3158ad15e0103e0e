#pragma once
// The wizard "Neue MySQL-Datenbank anlegen (ODBC)": a MySQL/MariaDB server
// reached with the data of an ODBC data source (written for the user's or
// the whole machine's ODBC programs through unixODBC, without password),
// the new database, its schema and the shared login. The program's own
// connection goes to the server with Qt's MySQL driver, from the same server,
// port and database (the landed connection-string form).

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kl {

class TfrmAdminNewDBMySQL : public QDialog {
public:
    explicit TfrmAdminNewDBMySQL(QWidget* Owner = nullptr);

    QLineEdit* edServer;
    QLineEdit* edPort;
    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QLabel* imgAmpelGelb;
    QLabel* imgAmpelGruen;
    QLabel* imgAmpelRot;
    QPushButton* btnConnect;
    QGroupBox* gbODBC;             // "Kein", "Benutzer", "System"
    QGroupBox* gbODBCDriver;
    QGroupBox* gbODBCConnection;
    QComboBox* cbODBCConnection;
    QLineEdit* cbSQLDB;
    QPushButton* btnHelp;
    QPushButton* btnSQLNew;
    QPushButton* btnCancel;
    QStringList slODBCDrivers;

    int ODBCIndex() const;
    void SetODBCIndex(int Index);
    QString SelectedDriver() const;
    bool DriversOffered() const;
    // 0 green, 1 red, 2 yellow.
    int Light() const { return FLight; }

    // The main connection's string for data source Dsn (Database only when given).
    QString ConnectionStringFor(const QString& Dsn, const QString& Database) const;

    void FormCreate();
    void FormShow();
    void btnConnectClick();
    void btnSQLNewClick();
    void btnHelpClick();
    void gbODBCClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateControls();
    void SetLight(int Light);
    // The data source of the server connection; Created tells whether it is
    // the temporary one. Empty when none could be had (the user was told).
    QString ServerDataSource(bool& Created);
    void ShowODBCError(const QString& Dsn, const QString& Error);
    bool CreateDatabase(const QString& Database, bool& Created);

    QButtonGroup* FODBCGroup = nullptr;
    QButtonGroup* FDriverGroup = nullptr;
    int FLight = 2;
};

} // namespace kl
