// The connection choice and the MySQL dialog as a new user meets them, with
// the test's own unixODBC files (ODBCSYSINI and ODBCINI point into the
// build folder, nothing in /etc is read or written).

#include "controls/FormDBConnection.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "controls/dzDialogsExt.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kl;
using kl::test::TestDbKind;

namespace {

// unixODBC reads the variables once per process: one folder for the
// program's run, its files written anew by every test.
const QTemporaryDir& OdbcFolder()
{
    // A function-local static is created on the first call, so the QApplication must already exist
    // for applicationDirPath(). QTemporaryDir replaces the XXXXXX and deletes the folder when the
    // program ends.
    static QTemporaryDir Dir(QCoreApplication::applicationDirPath() + "/odbc-XXXXXX");
    // Runs once, straight after Dir is made. SetUp reaches this through Drivers before a test
    // makes its first ODBC call, so the variables are in place in time.
    static const bool Set = [] {
        qputenv("ODBCSYSINI", QFile::encodeName(Dir.path()));
        qputenv("ODBCINI", QFile::encodeName(Dir.filePath("user-odbc.ini")));
        return true;
    }();
    Q_UNUSED(Set);
    return Dir;
}

// The same file that ODBCINI names: user data sources are written here.
QString UserIni() { return OdbcFolder().filePath("user-odbc.ini"); }
// unixODBC looks for odbc.ini and odbcinst.ini inside the ODBCSYSINI folder, so the name of this
// file is fixed.
QString SystemIni() { return OdbcFolder().filePath("odbc.ini"); }

// ASSERT_TRUE leaves only this helper. After a failed open the caller goes on, with the failure
// recorded against the test.
void WriteFile(const QString& Name, const QByteArray& Text)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text);
}

// A file that cannot be opened gives an empty array, so the result does not tell a missing file
// from an empty one.
QByteArray ReadFile(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Copies of what a task dialog showed, because the dialog itself is gone by the time a test checks
// it.
struct Shown {
    QString Instruction;
    QString Content;
    QStringList Buttons;
};

// Plays the user through global hooks: DialogResponder records each task dialog and presses a
// button, ModalFormResponder hands a modal form to User. A test sets ChoiceToPress and User first,
// then calls the code under test and inspects Messages and FormsShown.
class ConnectionDialogTest : public testing::Test {
protected:
    std::vector<Shown> Messages;
    // Must equal the caption exactly, umlauts included; it is looked up in the custom buttons of
    // the dialog.
    QString ChoiceToPress;   // the caption of the choice's button to press
    // Gets the form while it is shown and returns its modal result. Left empty, the form is
    // cancelled.
    std::function<int(QDialog&)> User;
    int FormsShown = 0;

    void SetUp() override
    {
        // One driver with MariaDB in its name and one without, so that filtering by driver has
        // something to leave out.
        Drivers("[FreeTDS]\nDriver=libtdsodbc.so\n\n[MariaDB Unicode]\nDriver=libmaodbc.so\n"
                "Description=MariaDB Connector/ODBC(Unicode)\n");
        QDir().rmdir(SystemIni());  // left by a test that failed half-way
        WriteFile(SystemIni(), "");
        WriteFile(UserIni(), "");
        // Custom buttons are answered with 100 plus their index: "MySQL Datenbank (MyODBC)" as the
        // third of five gives 102. A dialog without custom buttons is answered with its first
        // button. An unknown caption records a failure and returns 99.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Messages.push_back({D.Instruction, D.Content.trimmed(), D.CustomButtons});  // the layer adds line breaks
            if (!D.CustomButtons.isEmpty()) {
                const int I = D.CustomButtons.indexOf(ChoiceToPress);
                EXPECT_GE(I, 0) << ChoiceToPress.toStdString();
                return 100 + I;
            }
            return D.Buttons().front().Code;
        };
        ModalFormResponder = [this](QDialog& F) {
            ++FormsShown;
            // Makes the form the active window, as keyboard focus in Qt belongs to the active
            // window.
            QApplication::setActiveWindow(&F);
            return User ? User(F) : int(mrCancel);
        };
    }
    // The hooks capture the fixture, and MainConnection may point to a local of the test body, so
    // none of them may stay set for the next test. The database type is global too and is changed
    // by successful choices.
    void TearDown() override
    {
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        FileDialogHandler = nullptr;
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
    }
    // Replaces the whole driver list, so a test that calls it again loses the drivers SetUp wrote.
    static void Drivers(const QByteArray& Text) { WriteFile(OdbcFolder().filePath("odbcinst.ini"), Text); }
    static QStringList DriverChoices(QDialog& F)
    {
        QStringList L;
        for (auto* R : F.findChild<QWidget*>("gbODBCDriver")->findChildren<QRadioButton*>())
            L << R->text();
        return L;
    }
    // Sets the text in one go. That emits textChanged but not textEdited, so the form has to react
    // to the former.
    static void Type(QDialog& F, const char* Name, const QString& Text)
    {
        auto* E = F.findChild<QLineEdit*>(Name);
        ASSERT_TRUE(E) << Name;
        E->setText(Text);
    }
    // A click on a disabled button would do nothing and the test would fail later for an unclear
    // reason; the check for isEnabled makes it fail here by name.
    static void Click(QDialog& F, const char* Name)
    {
        auto* B = F.findChild<QAbstractButton*>(Name);
        ASSERT_TRUE(B) << Name;
        ASSERT_TRUE(B->isEnabled()) << Name;
        QTest::mouseClick(B, Qt::LeftButton);
    }
};

} // namespace

TEST_F(ConnectionDialogTest, DriversAndDataSourcesOfTheOwnFiles)
{
    EXPECT_EQ(GetODBCDriverList(), QStringList({"FreeTDS", "MariaDB Unicode"}));
    QString Error;
    // The first argument chooses the file: false writes a user data source, true a system one, as
    // the separate lists below show.
    ASSERT_TRUE(CreateODBCDataSource(false, "MySQLKL", "MariaDB Unicode",
                                     {"DSN=MySQLKL", "Server=db.example", "Database=KL", "Port=3306"}, Error))
        << Error.toStdString();
    ASSERT_TRUE(CreateODBCDataSource(true, "AlphaSys", "MariaDB Unicode", {"Server=s"}, Error));
    ASSERT_TRUE(CreateODBCDataSource(true, "Tds", "FreeTDS", {"Server=t"}, Error));
    // The filter goes by the driver's name, so "Tds" on FreeTDS drops out. User and system entries
    // come as one sorted list: the system's AlphaSys stands before the user's MySQLKL.
    EXPECT_EQ(GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, "MariaDB"), QStringList({"AlphaSys", "MySQLKL"}));
    EXPECT_EQ(GetODBCDataSourceList(odbcUserDSN, ""), QStringList({"MySQLKL"}));
    EXPECT_EQ(GetODBCDataSourceList(odbcSystemDSN, ""), QStringList({"AlphaSys", "Tds"}));
    EXPECT_TRUE(GetODBCDataSourceList(odbcUserDSN | odbcSystemDSN, "mariadb").isEmpty());  // case counts
    EXPECT_EQ(GetODBCDataSourceValue("MySQLKL", "Server"), "db.example");
    EXPECT_EQ(GetODBCDataSourceValue("AlphaSys", "Server"), "s");

    // What would break the ini file is refused and nothing is written.
    const QByteArray Before = ReadFile(UserIni());
    // A bracket in the name would spoil the section header, and a line break in a value would
    // start a line of its own: "Server=x\n[Injected]" would open a second section. An empty name
    // is refused as well.
    for (const auto& [Name, Attribute] : std::vector<std::pair<QString, QString>>{
             {"My]KL", "Server=x"}, {"MySQL[KL", "Server=x"}, {"MySQLKL2", "Server=x\n[Injected]"},
             {"MySQLKL3", "Server=x\rDriver=evil"}, {"", "Server=x"}, {"MySQL\nKL", "Server=x"}}) {
        EXPECT_FALSE(CreateODBCDataSource(false, Name, "MariaDB Unicode", {Attribute}, Error)) << Name.toStdString();
        EXPECT_FALSE(Error.isEmpty());
    }
    // Compares the whole file byte by byte, so even a partly written entry would be noticed.
    EXPECT_EQ(ReadFile(UserIni()), Before);

    EXPECT_TRUE(RemoveODBCDataSource(false, "MySQLKL"));
    EXPECT_TRUE(GetODBCDataSourceList(odbcUserDSN, "").isEmpty());
}

TEST_F(ConnectionDialogTest, WithoutAMySQLDriverTheUserIsToldWhatToInstall)
{
    // Overwrites the list from SetUp; FreeTDS alone does not count as a MySQL driver.
    Drivers("[FreeTDS]\nDriver=libtdsodbc.so\n");
    ChoiceToPress = "MySQL Datenbank (MyODBC)";
    QString CS;
    EXPECT_FALSE(SelectDatabaseConnection(nullptr, CS, false, false, QString()));
    // The driver check comes before the connection form is shown, so the user gets the message
    // instead of a form that cannot work.
    EXPECT_EQ(FormsShown, 0);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Instruction, "Keine Datenbankverbindung");
    EXPECT_EQ(Messages[0].Buttons, QStringList({"MS-SQL Datenbank", "Microsoft Access Datenbank",
                                                "MySQL Datenbank (MyODBC)", "Über Connectionstring", "Abbruch"}));
    EXPECT_EQ(Messages[1].Instruction, "Kein MyODBC-Treiber");
    EXPECT_TRUE(Messages[1].Content.contains("\"odbc-mariadb\""));
    EXPECT_TRUE(CS.isEmpty());
}

TEST_F(ConnectionDialogTest, TheOtherChoices)
{
    // The short choice: its third button cancels.
    ChoiceToPress = "Abbruch";
    QString CS = "unchanged";
    // The fourth argument, true here, gives the short list of buttons. The last one becomes the
    // instruction; with QString() the test above sees "Keine Datenbankverbindung" instead.
    EXPECT_FALSE(SelectDatabaseConnection(nullptr, CS, true, true, "Zentraler Server"));
    EXPECT_EQ(Messages.back().Buttons, QStringList({"MS-SQL Datenbank", "Microsoft Access Datenbank", "Abbruch"}));
    EXPECT_EQ(Messages.back().Instruction, "Zentraler Server");
    EXPECT_EQ(CS, "unchanged");

    // A string of one's own, edited in the multi-line input.
    QTemporaryDir Dir;
    const QString File = Dir.filePath("eigen.db");
    ChoiceToPress = "Über Connectionstring";
    // The form shown for this choice is the multi-line input, not the connection dialog. Its memo
    // comes filled with an SQL Server string as a start.
    User = [&](QDialog& F) {
        auto* M = F.findChild<QPlainTextEdit*>("meValue");
        EXPECT_TRUE(M && M->toPlainText().startsWith("Provider=SQLOLEDB.1;")) << (M ? M->toPlainText().toStdString() : "no memo in " + F.objectName().toStdString() + " " + F.windowTitle().toStdString());
        // The line break is typed on purpose: the string that comes back has "Driver=SQLite3 ODBC
        // Driver;Database=" without it.
        M->setPlainText("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;\nDatabase=" + File + ";");
        Click(F, "btnOk");
        return F.result();
    };
    CS.clear();
    EXPECT_TRUE(SelectDatabaseConnection(nullptr, CS, true, false, QString()));
    EXPECT_EQ(CS, "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
    // The type follows from the driver named in the string, as the user never said SQLite
    // anywhere.
    EXPECT_EQ(CurrentDatabaseType, adtSQLite);
    User = nullptr;  // cancelled
    EXPECT_FALSE(SelectDatabaseConnection(nullptr, CS, false, false, QString()));

    // A database file that is gone by the time it is chosen.
    ChoiceToPress = "Microsoft Access Datenbank";
    // Answers the file dialog with a path in the temporary folder where no file was ever created.
    // The choice must then fail and leave the string empty.
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {Dir.filePath("weg.db")};
        return true;
    };
    CS.clear();
    EXPECT_FALSE(SelectDatabaseConnection(nullptr, CS, false, false, QString()));
    EXPECT_TRUE(CS.isEmpty());
}

// Builds the form directly instead of through SelectDatabaseConnection, so the modal hook is not
// involved and the test shows and hides the form itself.
TEST_F(ConnectionDialogTest, NoDataSourceToChooseKeepsOkAndConnectDisabled)
{
    TfrmDBConnection F;
    ASSERT_TRUE(F.DriversFound());
    F.show();
    // A server name is what enables the buttons here, so their later disabling can only come from
    // the empty list of data sources.
    F.edServer->setText("localhost");
    EXPECT_TRUE(F.btnConnect->isEnabled());
    EXPECT_TRUE(F.btnOk->isEnabled());
    // Index 0 means an existing data source: the list of data sources takes the place of the
    // driver choice. Both ini files are empty after SetUp, hence the count of 0.
    F.SetODBCIndex(0);
    EXPECT_EQ(F.cbODBCConnection->count(), 0);
    EXPECT_FALSE(F.btnConnect->isEnabled());
    EXPECT_FALSE(F.btnOk->isEnabled());
    EXPECT_TRUE(F.gbODBCConnection->isVisible());
    EXPECT_FALSE(F.gbODBCDriver->isVisible());
    F.hide();
}

// A system data source that cannot be written (here: the file is a
// folder, as rights do not stop the test's user): the installer's own
// error stands in the message, and the light turns red.
TEST_F(ConnectionDialogTest, TheInstallerErrorIsShownWhenTheDataSourceCannotBeWritten)
{
    // The file has to go first, as a folder cannot be made under a name that is taken.
    QFile::remove(SystemIni());
    ASSERT_TRUE(QDir().mkdir(SystemIni()));
    TfrmDBConnection F;
    F.show();
    F.edServer->setText("localhost");
    // Index 2 is the system data source, whose file is now the folder.
    F.SetODBCIndex(2);
    Click(F, "btnConnect");
    // Light() is 1 for red, 0 for green and 2 for yellow, the state before a connection was tried.
    EXPECT_EQ(F.Light(), 1);
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back().Instruction, "ODBC-Konfiguration");
    // The name is that of the trial data source: "MySQL", the preset database "KL" and "Create".
    EXPECT_TRUE(Messages.back().Content.startsWith("Fehler beim Erzeugen der ODBC-Konfiguration: MySQLKLCreate\r\n\r\n"))
        << Messages.back().Content.toStdString();
    EXPECT_TRUE(Messages.back().Content.contains("(DSN-Error #"));
    EXPECT_TRUE(Messages.back().Content.endsWith("Treiber \"MariaDB Unicode\" korrekt installiert ist."));
    F.hide();
    // Puts the path back for the next test. SetUp does the same for the case that an ASSERT above
    // left this body early.
    QDir().rmdir(SystemIni());
}

// As a new user would: the MySQL choice lists the MariaDB driver,
// "Verbinden" reaches the test server, Ok leaves the data source.
TEST_F(ConnectionDialogTest, MySQLAsANewUserWould)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    kl::test::TestDatabase Target(TestDbKind::MySQL);
    const auto S = kl::test::TestDatabase::MySQLServer();
    TADOConnection Main;
    // SelectDatabaseConnection is called with true as third argument below and then hands the
    // chosen string to this connection.
    MainConnection = &Main;
    ChoiceToPress = "MySQL Datenbank (MyODBC)";
    QString ConnectStringWithoutPassword;
    // Runs inside SelectDatabaseConnection while the form is open, so capturing the test's locals
    // by reference is fine.
    User = [&](QDialog& F) {
        auto& Form = static_cast<TfrmDBConnection&>(F);
        EXPECT_EQ(DriverChoices(F), QStringList({"MariaDB Unicode"}));
        EXPECT_EQ(Form.SelectedDriver(), "MariaDB Unicode");
        EXPECT_EQ(Form.edUsername->text(), "cgwvut");  // the built-in defaults, from the settings
        EXPECT_EQ(Form.edPassword->text(), "mibrenoqua");
        EXPECT_EQ(Form.cbSQLDB->currentText(), "KL");
        EXPECT_EQ(Form.Light(), 2);
        EXPECT_FALSE(Form.btnConnect->isEnabled());  // no server yet
        Type(F, "edServer", S.Host);
        Type(F, "edPort", QString::number(S.Port));
        Type(F, "edUsername", S.User);

        // Without a password: refused, and none is sent.
        Type(F, "edPassword", "");
        Click(F, "btnConnect");
        EXPECT_EQ(Form.Light(), 1);
        EXPECT_TRUE(Form.imgAmpelRot->isVisible());
        EXPECT_EQ(Messages.back().Instruction, "Verbindung nicht hergestellt");
        // Kept for the checks after the dialog, when the form no longer exists. Not empty shows
        // that a connection was really tried; without "Password" shows that none was passed on.
        ConnectStringWithoutPassword = Form.adc.ConnectionString();

        Type(F, "edPassword", S.Password);
        Click(F, "btnConnect");
        EXPECT_EQ(Messages.back().Instruction, "Verbindung hergestellt");
        EXPECT_EQ(Messages.back().Content, "Verbindung zu MySQL-Server \"" + S.Host + "\" hergestellt.");
        EXPECT_EQ(Form.Light(), 0);
        EXPECT_TRUE(Form.imgAmpelGruen->isVisible());
        EXPECT_FALSE(Form.imgAmpelGelb->isVisible());
        // The test's data source is gone again.
        EXPECT_FALSE(ReadFile(UserIni()).contains("MySQLKLCreate"));

        Form.cbSQLDB->setEditText(Target.Name());
        // The green light was for the database "KL". Another name makes that result void, so the
        // light goes back to yellow.
        EXPECT_EQ(Form.Light(), 2);
        Click(F, "btnOk");
        return F.result();
    };
    QString CS;
    ASSERT_TRUE(SelectDatabaseConnection(nullptr, CS, true, false, QString()));
    EXPECT_EQ(FormsShown, 1);
    EXPECT_FALSE(ConnectStringWithoutPassword.isEmpty());
    EXPECT_FALSE(ConnectStringWithoutPassword.contains("Password", Qt::CaseInsensitive));

    // The data source "MySQL" + database name, as a user data source, with
    // no password in it.
    const QString Dsn = "MySQL" + Target.Name();
    // Exactly one entry: the trial data source with "Create" at its end must not be left beside
    // it.
    EXPECT_EQ(GetODBCDataSourceList(odbcUserDSN, "MariaDB"), QStringList({Dsn}));
    EXPECT_EQ(GetODBCDataSourceValue(Dsn, "Driver"), "MariaDB Unicode");
    EXPECT_EQ(GetODBCDataSourceValue(Dsn, "Server"), S.Host);
    EXPECT_EQ(GetODBCDataSourceValue(Dsn, "Database"), Target.Name());
    EXPECT_EQ(GetODBCDataSourceValue(Dsn, "Port"), QString::number(S.Port));
    EXPECT_FALSE(ReadFile(UserIni()).contains("Password"));
    EXPECT_TRUE(ReadFile(SystemIni()).trimmed().isEmpty());

    // The chosen string is the main connection's and reaches the database.
    EXPECT_TRUE(CS.contains("Data Source=" + Dsn));
    EXPECT_EQ(Main.ConnectionString(), CS);
    EXPECT_EQ(CurrentDatabaseType, adtMySQL);
    Main.Open();
    // Asks the server which database it is in, which proves that the data source carries the name
    // through and not just that a login works.
    EXPECT_EQ(OpenSQLFieldValue("select database() as d", "d", QString(), false, &Main).toString(), Target.Name());
    Main.Close();

    // "Kein" now offers that data source and connects with it.
    ChoiceToPress = "MySQL Datenbank (MyODBC)";
    // Replaces the first User, whose checks of the untouched form would not fit a second run.
    User = [&](QDialog& F) {
        auto& Form = static_cast<TfrmDBConnection&>(F);
        // The data source made by the first run is the only one, so it is already selected.
        Form.SetODBCIndex(0);
        EXPECT_EQ(Form.cbODBCConnection->currentText(), Dsn);
        Type(F, "edServer", S.Host);
        Type(F, "edUsername", S.User);
        Type(F, "edPassword", S.Password);
        Click(F, "btnOk");
        return F.result();
    };
    QString Again;
    ASSERT_TRUE(SelectDatabaseConnection(nullptr, Again, false, false, QString()));
    // A connection of its own, given nothing but the returned string, so that string has to be
    // complete.
    TADOConnection Check;
    Check.SetConnectionString(Again);
    Check.Open();
    EXPECT_EQ(OpenSQLFieldValue("select database() as d", "d", QString(), false, &Check).toString(), Target.Name());
}

TEST_F(ConnectionDialogTest, OkThatCannotConnectKeepsTheDialogOpenWithAMaskedString)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    const auto S = kl::test::TestDatabase::MySQLServer();
    ChoiceToPress = "MySQL Datenbank (MyODBC)";
    User = [&](QDialog& F) {
        Type(F, "edServer", S.Host);
        Type(F, "edPort", QString::number(S.Port));
        Type(F, "edUsername", S.User);
        // The semicolon matters: masking that stopped at the first one would leave "geheim"
        // readable in the message.
        Type(F, "edPassword", "falsch;geheim");
        Click(F, "btnOk");
        EXPECT_TRUE(F.isVisible());
        EXPECT_EQ(Messages.back().Instruction, "Verbindungsfehler");
        EXPECT_TRUE(Messages.back().Content.startsWith("Fehler beim Verbinden zur Datenbank: \""));
        EXPECT_FALSE(Messages.back().Content.contains("geheim"));
        // The failed Ok has left the dialog open, so it takes Cancel to end it; the string must
        // then stay empty.
        Click(F, "btnCancel");
        return F.result();
    };
    QString CS;
    EXPECT_FALSE(SelectDatabaseConnection(nullptr, CS, false, false, QString()));
    EXPECT_TRUE(CS.isEmpty());
}
