// KLReport on a patched database of each kind: the start, the list with its
// security levels, the report variables, the presets and the report actions,
// answered through the real dialog layer.
#include "reportgen/FormMainReport.h"
#include "controls/dzHint.h"
#include "reportgen/KLFuncsReport.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/hhfuncs.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "report/frxClass.h"
#include "report/frxPreview.h"
#include "rtl/SysUtils.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"
#include "support/WholeTexts.h"
#include "support/XvfbChild.h"
#include "win/SingleInstance.h"
#include "trees/dzKLPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QSet>
#include <QTreeView>
#include <QTreeWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace kl::test {
namespace {

// Keys are written in upper case with braces, the form in which the tests compare them as text
// with CurrentUserNr and the quoted report variables.
const QString AdminNr = QStringLiteral("{A0000000-0000-0000-0000-00000000000A}");
const QString PlainNr = QStringLiteral("{B0000000-0000-0000-0000-00000000000B}");
const QString ClientA = QStringLiteral("{C0000000-0000-0000-0000-0000000000C1}");
const QString ClientB = QStringLiteral("{C0000000-0000-0000-0000-0000000000C2}");
// The single quotes belong to the value: a report variable holds an expression, so an unset client
// filter reads as this quoted zero key and not as an empty text.
const QString EmptyGuid = QStringLiteral("'{00000000-0000-0000-0000-000000000000}'");

// Points the home, data, config and ini folders of this process at one temporary folder, so that
// no test reads or changes the settings of the account it runs under. The environment has to be
// set before code that looks up these paths runs, which is why SetUp calls this first.
const QTemporaryDir& Home()
{
    // Being static, the folder lasts until the process ends and is shared by the tests in it.
    // Settings saved by one test are therefore still there for the next.
    static QTemporaryDir Dir;
    static const bool Set = [] {
        for (const char* Sub : {"home", "data", "config", "ini"})
            QDir(Dir.path()).mkpath(QLatin1String(Sub));
        qputenv("HOME", QFile::encodeName(Dir.path() + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path() + "/config"));
        qputenv("KLDBCONFIGPATH", QFile::encodeName(Dir.path() + "/ini"));
        return true;
    }();
    Q_UNUSED(Set);
    return Dir;
}

QString IniPath() { return Home().path() + "/ini/Kelvo.ini"; }

// An ASSERT leaves just the function it stands in, so after a failed open the test is marked as
// failed but the caller goes on. The bytes are flushed when F closes at the end of the scope.
void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes);
}

// A template declaring Variables ("name" or "name=value"), listing the
// client's rows of tmplrows.
QByteArray Template(const QStringList& Variables)
{
    // Each entry is split at its first equals sign. "MustFill='client_nr'" becomes the name
    // MustFill with the value 'client_nr', quotes included, while "year" gives the name year with
    // an empty value.
    QString Vars;
    for (const QString& V : Variables)
        Vars += QStringLiteral("<item Name=\"%1\" Value=\"%2\"/>").arg(V.section(u'=', 0, 0), V.section(u'=', 1).toHtmlEscaped());
    // The query's parameter takes its value from the expression <client_nr>, the report variable
    // of that name, so the rows printed depend on the client filter. The title prints the address
    // line the same way. Angle brackets and quotes inside attributes are written as character
    // references to keep the XML well formed.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="Vorlage" ReportOptions.Description.Text="Zeiten je Kunde"><Variables><item Name=" Kelvo"/>%1</Variables>
  <TfrxDataPage Name="Data">
    <TfrxADOQuery Name="ADOQuery1" UserName="sqlquery" SQL.Text="select name from tmplrows where client_nr = :client_nr order by name">
      <Parameters><item Name="client_nr" DataType="ftString" Expression="&#60;client_nr&#62;"/></Parameters>
    </TfrxADOQuery>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9">
    <TfrxReportTitle Name="ReportTitle1" Height="30" Top="10" Width="718">
      <TfrxMemoView Name="mTitle" Width="600" Height="24" Text="Firma [addressline]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="18" Top="60" Width="718" DataSet="ADOQuery1" DataSetName="sqlquery">
      <TfrxMemoView Name="mName" Width="400" Height="18" Text="[sqlquery.&#34;name&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage></TfrxReport>)")
        .arg(Vars)
        .toUtf8();
}

// The last entry makes the client a mandatory filter: viewing a template that declares it without
// a chosen client brings up the request to choose one.
const QStringList AllVariables{"workgroup_nr", "user_nr", "client_nr", "parent_project_nr", "project_nr",
                               "projecttype_nr", "projectstatus", "date_start", "date_start_text", "date_end",
                               "date_end_text", "year", "month", "week", "MustFill='client_nr'"};

// One message dialog as the test's responder saw it, kept so that a test can check its wording
// afterwards.
struct Shown {
    QString Instruction, Content;
};

// Runs the real window against a patched database with the operator replaced by hooks: message
// dialogs, input forms, the login, the login name and the held keys are answered from the members
// below. A test sets those members, calls Start and then checks the window, the database and the
// recorded messages.
class ReportWindowTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        // Comes before the base's SetUp so that the folders are already redirected when the
        // database is prepared.
        Home();
        PatchedDatabaseTest::SetUp();
        // A skip or fatal failure in the base returns from the base's function alone. Without this
        // check the code below would go on without a usable connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallDialogLayer();
        // Counts the requests to end the program instead of carrying them out, so the test process
        // goes on and a test can check that a start was given up.
        TerminateApplicationHook = [this] { ++Terminated; };
        // This hook and the next read their member when they are called, so a test may change Keys
        // or Login at any time before Start.
        ReportKeyboardModifiers = [this] { return Keys; };
        ReportLoginName = [this] { return Login; };
        HelpOpenURL = [](const QUrl&) { return true; };
        LoginFailureWait = [](int) {};
        // Records each message dialog and answers it without showing it. A nonzero Answer is
        // returned as it stands; with 0 the button with code 6 is taken if the dialog offers one,
        // otherwise the first button. A question is thus agreed to by default, and a plain notice
        // is closed.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Messages.push_back({D.Instruction, D.Content.trimmed()});
            if (Answer)
                return Answer;
            for (const auto& B : D.Buttons())
                if (B.Code == 6)
                    return 6;
            // Needs a dialog with at least one button, because front of an empty list is
            // undefined.
            return D.Buttons().front().Code;
        };
        // Records the name of each modal form. The input query takes the next text of Inputs, and
        // cancels when none is left; other forms are cancelled. A test therefore queues one text
        // for each query it expects. The int casts give the returns one type, which the deduced
        // return type of a lambda requires.
        ModalFormResponder = [this](QDialog& F) {
            Forms << F.objectName();
            if (F.objectName() == QLatin1String("frmInputQuery")) {
                if (Inputs.isEmpty())
                    return int(mrCancel);
                F.findChild<QLineEdit*>()->setText(Inputs.takeFirst());
                return int(mrOk);
            }
            return int(mrCancel);
        };
        // Plays the user at the login dialog. An empty LoginUser cancels it; otherwise name and
        // password are typed in and the OK button is clicked, so the dialog's own check decides.
        LoginShowModal = [this](TfrmLogin& F) {
            // Counted before anything is typed, at the moment the dialog would appear to the user.
            for (QWidget* W : QApplication::topLevelWidgets())
                if (W->isVisible() && dynamic_cast<TdzHintwindow*>(W))
                    ++HintsOverLogin;
            if (LoginUser.isEmpty()) {
                F.reject();
                return;
            }
            F.findChild<QLineEdit*>("edBenutzer")->setText(LoginUser);
            F.findChild<QLineEdit*>("edPasswort")->setText(LoginPassword);
            F.findChild<QAbstractButton*>("btnOk")->click();
            // The click leaves the dialog unaccepted when the login is refused. Rejecting it then
            // ends the login like a cancel, as there is nobody to try again.
            if (F.result() != QDialog::Accepted)
                F.reject();
        };
        // The configuration matches the kind of database under test: SQLite is named by its
        // database, the other kind by a connection string that is stored unencrypted.
        if (Db().Kind() == TestDbKind::SQLite)
            WriteFile(IniPath(), ("[General]\nDatabasetype=0\nDatabase=" + Db().Name() + "\n").toUtf8());
        else
            WriteFile(IniPath(), ("[General]\nDatabasetype=3\nConnectionStringEncryptMySQL=0\nConnectionStringMySQL=" +
                                  Db().ConnectionString() + "\n")
                                     .toUtf8());
        GlobalConfigFileName = IniPath();
        // Several tests count the rows of these tables without a filter, so rows left by an
        // earlier test would make their numbers wrong.
        for (const char* T : {"reports", "reportgroups", "reportreportgroups", "reportpresets"})
            Exec(QStringLiteral("delete from ") + QLatin1String(T));
        // Removed first so that the same two keys can be inserted again for each test.
        Exec("delete from users where user_nr in (?, ?)", {AdminNr, PlainNr});
        // Both users have security level 2 and differ in the admin flag, so a difference in what
        // they may do comes from that flag. The second one's shortcut holds a quote, which puts
        // the quoting of the login name to the test.
        Exec("insert into users (user_nr, shortcut, firstname, lastname, persnr, active, admin, securitylevel) "
             "values (?, 'chef', 'Clara', 'Chef', 4711, 1, 1, 2)",
             {AdminNr});
        Exec("insert into users (user_nr, shortcut, firstname, lastname, persnr, active, admin, securitylevel) "
             "values (?, 'O''Neil', 'Otto', 'Neil', 4712, 1, 0, 2)",
             {PlainNr});
        // Called directly and not through Exec, whose ASSERT would fail the test when the table
        // does not exist yet.
        ExecSQL("drop table tmplrows", false, nullptr, Conn.get());
        Exec("create table tmplrows (client_nr varchar(40), name varchar(80))");
        Exec("insert into tmplrows values (?, 'Zeile von Alpha')", {ClientA});
        Exec("insert into tmplrows values (?, 'Zeile von Beta')", {ClientB});
        // A test may have emptied the table; the row comes back as it was.
        static const QVariant Level = Value("select patchlevel as v from system");
        // Level is read a single time, at the first SetUp of the process and so before a test can
        // delete the row. Later calls insert that remembered value again.
        if (Value("select count(*) as v from system").toInt() == 0)
            Exec("insert into system (system_nr, patchlevel) values (?, ?)",
                 {QStringLiteral("{F0000000-0000-0000-0000-0000000000F1}"), Level});
        // Has to follow the insert above, since SetSystem updates the row and does not create one.
        SetSystem(Reports.path(), "O'Brien GmbH");
        // Two templates for each test: one declares all the variables and a mandatory client, the
        // other just year and month. Tests switch between them to see what a selection changes.
        WriteFile(Reports.filePath("KL_TIMES.fr3"), Template(AllVariables));
        WriteFile(Reports.filePath("KL_YEAR.fr3"), Template({"year", "month"}));
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the database connection it may use in its
        // destructor are still in place.
        Window.reset();
        // These responders hold a pointer to this fixture object, which is destroyed after the
        // test, so they must not stay set.
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        LoginShowModal = nullptr;
        frxPrintDialogHook = nullptr;
        TerminateApplicationHook = [] { QCoreApplication::exit(0); };
        PatchedDatabaseTest::TearDown();
    }

    // Runs a statement and, if it fails, prints the SQL with the text of the last recorded dialog.
    // The ASSERT leaves this helper but not the test that called it.
    void Exec(const QString& SQL, const QVariantList& Params = {})
    {
        ASSERT_TRUE(ExecSQL(SQL, true, nullptr, Conn.get(), Params))
            << SQL.toStdString() << (Messages.empty() ? std::string() : " " + Messages.back().Content.toStdString());
    }
    // The statement has to name its result column v, as in "select count(*) as v", because the
    // value is fetched by that name.
    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, QStringLiteral("v"), QString(), true, Conn.get(), Params);
    }
    // Rewrites the settings text as a whole and without a condition, so each call replaces both
    // entries. The address line is stored in hexadecimal, which keeps quotes and other special
    // characters out of the ini text; the start turns it back into plain text.
    void SetSystem(const QString& ReportPath, const QString& AddressLine, int UsePassword = 0)
    {
        const QString Ini = QStringLiteral("[Config]\r\nReportPath=%1\r\nTemplate_Addressline=%2\r\n")
                                .arg(ReportPath, StringToHex(AddressLine));
        Exec("update system set settings = ?, usepassword = ?", {Ini, UsePassword});
    }

    // The window as the program starts it.
    bool Start()
    {
        // The new window is built before the assignment destroys the old one. Tests that start a
        // second time therefore reset Window first, so that two windows do not exist together.
        Window = std::make_unique<TFrmMainReport>();
        Window->show();
        // Runs the start step directly instead of waiting for its timer. The result is false when
        // the start was given up, for example after a cancelled login.
        return Window->StartupTimerTimer();
    }
    QString Var(const QString& Name) const
    {
        const TfrxVariable* V = frxReportDM().FindVariable(Name);
        return V ? V->Value : QStringLiteral("<none>");
    }
    // Looks in both parts of each dialog recorded since the list was last cleared. A test that
    // expects the same text twice has to clear Messages in between.
    bool Said(const QString& Text) const
    {
        for (const Shown& S : Messages)
            if (S.Content.contains(Text) || S.Instruction.contains(Text))
                return true;
        return false;
    }
    // Keeps the order in which the list shows its items, so a comparison also checks the sorting.
    QStringList Captions() const
    {
        QStringList L;
        for (int I = 0; I < Window->lvReports->topLevelItemCount(); ++I)
            L << Window->lvReports->topLevelItem(I)->text(0);
        return L;
    }
    // The selected template printed to a PDF through the print dialog's
    // hook, as pdftotext reads it; empty when the text could not be read.
    QString PrintedText(const QString& Pdftotext)
    {
        QTemporaryDir Out;
        const QString Pdf = Out.filePath("out.pdf");
        // Turns the print into a PDF file and reports the dialog as accepted. The lambda refers to
        // the local Pdf, so the hook has to be cleared before this method returns.
        frxPrintDialogHook = [&](QWidget*, QPrinter& P) {
            P.setOutputFormat(QPrinter::PdfFormat);
            P.setOutputFileName(Pdf);
            return true;
        };
        Window->acPrintExecute();
        frxPrintDialogHook = nullptr;
        QProcess Tool;
        // The last argument sends the text to standard output, where it is read below. A tool that
        // cannot start makes waitForFinished return false, which gives the empty text.
        Tool.start(Pdftotext, {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
        return Tool.waitForFinished(60000) ? QString::fromUtf8(Tool.readAllStandardOutput()) : QString();
    }
    // Delivers the event to the widget at once, without needing an active window or the focus, and
    // returns after it was handled.
    void Key(QWidget* W, int K, QEvent::Type T = QEvent::KeyPress)
    {
        QKeyEvent E(T, K, Qt::NoModifier);
        QApplication::sendEvent(W, &E);
    }

    // A new folder for each test, because the framework builds a new fixture object each time.
    QTemporaryDir Reports;
    std::unique_ptr<TFrmMainReport> Window;
    std::vector<Shown> Messages;
    QStringList Forms, Inputs;
    // 0 stands for the default choice of DialogResponder. A test that sets another code has to put
    // 0 back before a question it wants agreed to.
    int Answer = 0;
    int Terminated = 0;
    int HintsOverLogin = 0;  // hint windows still shown when the login dialog opens
    Qt::KeyboardModifiers Keys = Qt::NoModifier;
    // Matches the shortcut of the administrator inserted by SetUp, so a test that changes nothing
    // starts as that user.
    QString Login = QStringLiteral("chef");
    // An empty LoginUser means that the login dialog is cancelled.
    QString LoginUser, LoginPassword;
};

// The plain start: the account's login name finds its user, no login dialog is needed, and the
// folder set in the system table is listed. The window size holds as long as the shared settings
// have no other size saved.
TEST_P(ReportWindowTest, StartsForTheAccountsUserAndListsTheReportFolder)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Terminated, 0);
    EXPECT_EQ(CurrentUserNr, AdminNr);
    EXPECT_EQ(Window->lbStatusUser->text(), QStringLiteral(" Clara Chef (chef) *"));
    EXPECT_EQ(Captions(), (QStringList{"KL_TIMES.fr3", "KL_YEAR.fr3"}));
    EXPECT_EQ(ReportFolder, Reports.path() + u'/');
    EXPECT_EQ(TemplateAddressLine, QStringLiteral("O'Brien GmbH"));
    EXPECT_EQ(Window->size(), QSize(900, 670));
    EXPECT_TRUE(Window->acEdit->isVisible());
    // The text after the arrow is evaluated just when the check fails, so front is not called on
    // an empty list.
    EXPECT_TRUE(Messages.empty()) << Messages.front().Content.toStdString();
}

TEST_P(ReportWindowTest, TheLoginNameIsFoundWhateverItsCase)
{
    // kelvo stores the system's login name in capitals.
    Exec("update users set shortcut = 'CHEF' where user_nr = ?", {AdminNr});
    // The stored name is now CHEF while the account still reports chef, so the lookup has to
    // ignore the case.
    ASSERT_TRUE(Start()) << (Messages.empty() ? std::string() : Messages.front().Content.toStdString());
    EXPECT_EQ(CurrentUserNr, AdminNr);
    EXPECT_EQ(Terminated, 0);
}

TEST_P(ReportWindowTest, AnUnknownLoginNameEndsTheStartWithItsName)
{
    // A name with a quote that no user has. The message must show it with a single quote, not in
    // the doubled form SQL needs.
    Login = QStringLiteral("O'Brien");
    EXPECT_FALSE(Start());
    // At least one request, since the start may ask for the end in more than one place.
    EXPECT_GE(Terminated, 1);
    EXPECT_TRUE(Said(QStringLiteral("Benutzer \"O'Brien\" nicht in Datenbank gefunden.")));
    EXPECT_TRUE(Said(QStringLiteral("Fehler bei der Benutzeranmeldung")));
}

TEST_P(ReportWindowTest, ShiftForcesTheLoginWhichAcceptsThePersonnelNumber)
{
    // This name belongs to no user, so a successful start shows that the held Shift key led to the
    // login dialog.
    Login = QStringLiteral("nobody");
    Keys = Qt::ShiftModifier;
    // LoginPassword stays empty in this test, so the user must have no password for the login to
    // succeed.
    Exec("update users set password = null where user_nr = ?", {PlainNr});
    LoginUser = QStringLiteral("4712");
    ASSERT_TRUE(Start()) << (Messages.empty() ? std::string() : Messages.front().Content.toStdString());
    EXPECT_EQ(CurrentUserNr, PlainNr);
    // The shortcut keeps what was typed, here the personnel number, although the user's own
    // shortcut is O'Neil.
    EXPECT_EQ(CurrentUserShortcut, QStringLiteral("4712"));
    EXPECT_EQ(HintsOverLogin, 0) << "the connection's hint covers the login dialog";

    // Cancelled, the start ends without a message.
    Window.reset();
    Messages.clear();
    LoginUser.clear();
    Terminated = 0;
    EXPECT_FALSE(Start());
    EXPECT_GE(Terminated, 1);
    EXPECT_TRUE(Messages.empty());
}

TEST_P(ReportWindowTest, AnEmptySystemTableLeavesTheDefaults)
{
    // With no row there are no settings to read. The start must still succeed, with the built-in
    // address line and the Reports folder beside the program.
    Exec("delete from system");
    ASSERT_TRUE(Start());
    EXPECT_EQ(TemplateAddressLine, QString::fromUtf8(DefaultTemplateAddressline));
    EXPECT_TRUE(TemplateAddressBlock.isEmpty());
    EXPECT_EQ(ReportFolder, QCoreApplication::applicationDirPath() + QStringLiteral("/Reports/"));
}

// Follows the variables through three states: after selecting the template, after filters are set,
// and after a reset. Text values are quoted expressions, so a quote inside them is doubled:
// O'Brien GmbH is held as 'O''Brien GmbH'.
TEST_P(ReportWindowTest, VariablesFollowTheFiltersWithQuotesDoubled)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    EXPECT_EQ(Window->memDescription->toPlainText(), QStringLiteral("Zeiten je Kunde"));
    // The selection fills without the mandatory check.
    EXPECT_TRUE(Messages.empty()) << Messages.front().Instruction.toStdString() << ": " << Messages.front().Content.toStdString();
    EXPECT_EQ(Var("addressline"), QStringLiteral("'O''Brien GmbH'"));
    EXPECT_EQ(Var("user_nr"), "'" + AdminNr + "'");
    EXPECT_EQ(Var("client_nr"), EmptyGuid);
    // After the selection the status is held without quotes, whereas the reset further down writes
    // it as '-1' with quotes. Both forms are checked as they are.
    EXPECT_EQ(Var("projectstatus"), QStringLiteral("-1"));
    EXPECT_EQ(Var("date_start"), QStringLiteral("''"));
    EXPECT_EQ(Var("date_start_text"), QStringLiteral("''"));
    EXPECT_FALSE(Window->pnClient->isHidden());
    EXPECT_TRUE(Window->pnWorkgroup->isHidden());

    Window->cbMonth->setCurrentIndex(0);
    Window->edDatumVon->SetDate(EncodeDate(2026, 3, 2));
    Window->cbFilterClients->Setclient_nr(ClientA);
    // The filters are set by code here, so the variables are refreshed by an explicit call before
    // they are read.
    ASSERT_TRUE(Window->SetReportVariables(false, true));
    EXPECT_EQ(Var("month"), QStringLiteral("'0'"));
    EXPECT_EQ(Var("client_nr"), "'" + ClientA + "'");
    EXPECT_EQ(Var("date_start_text"), QStringLiteral("'02.03.2026'"));
    // The date variable depends on the database: MySQL gets the literal its SQL expects, SQLite
    // the German date text. The variable for the printed text is the same for both.
    if (GetParam() == TestDbKind::MySQL)
        EXPECT_EQ(Var("date_start"), SQLDateTimeLiteral(adtMySQL, EncodeDate(2026, 3, 2)));
    else
        EXPECT_EQ(Var("date_start"), QStringLiteral("'02.03.2026'"));

    // The reset empties the filter variables but keeps the address line, which comes from the
    // system settings and not from a filter.
    Window->ResetReportVariables();
    EXPECT_EQ(Var("projectstatus"), QStringLiteral("'-1'"));
    EXPECT_EQ(Var("client_nr"), EmptyGuid);
    EXPECT_EQ(Var("year"), QStringLiteral("''"));
    EXPECT_EQ(Var("addressline"), QStringLiteral("'O''Brien GmbH'"));
}

TEST_P(ReportWindowTest, ATypedPeriodFillsTheDateVariables)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    Window->cbFilterClients->Setclient_nr(ClientA);  // the template's mandatory filter
    // As a click into each field would.
    auto FocusOn = [this](QWidget* W) {
        // An open popup takes the keyboard and mouse, so it is closed before the focus is moved.
        while (QWidget* Popup = QApplication::activePopupWidget())
            Popup->close();
        Window->activateWindow();
        // Qt gives a widget the focus just while its window is active, and activation arrives
        // through the event loop, hence the two waits.
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get(), 3000));
        W->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([W] { return W->hasFocus(); }, 3000))
            << W->objectName().toStdString() << " under " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    };
    FocusOn(Window->edDatumVon);
    QTest::keyClicks(Window->edDatumVon, QStringLiteral("1.12.2026"));
    FocusOn(Window->edDatumBis);
    QTest::keyClicks(Window->edDatumBis, QStringLiteral("14.12.26"));
    // Moving on takes the focus from the end date, which is when its typed text is read. The last
    // field needs this as much as the first.
    FocusOn(Window->edYear);
    EXPECT_EQ(Window->edDatumVon->Date(), EncodeDate(2026, 12, 1));
    // The year was typed with two digits: 14.12.26 must be read as 14 December 2026.
    EXPECT_EQ(Window->edDatumBis->Date(), EncodeDate(2026, 12, 14));
    // No call to SetReportVariables stands before these checks, so leaving the fields must have
    // refreshed the variables.
    EXPECT_EQ(Var("date_start_text"), QStringLiteral("'01.12.2026'"));
    EXPECT_EQ(Var("date_end_text"), QStringLiteral("'14.12.2026'"));
}

TEST_P(ReportWindowTest, OnlyTheDeclaredPanelsShow)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_YEAR.fr3"));
    for (QWidget* P : {Window->pnUser, Window->pnClient, Window->pnMainProject, Window->pnSubProject,
                       Window->pnProjectType, Window->pnStatus, Window->pnDate})
        EXPECT_TRUE(P->isHidden()) << P->objectName().toStdString();
    EXPECT_FALSE(Window->pnYearWeekMonth->isHidden());
    // The panel is shared by year, month and week. It is shown for the first two, while the
    // undeclared week field inside it stays hidden.
    EXPECT_TRUE(Window->edWeek->isHidden());
    EXPECT_EQ(Var("user_nr"), QStringLiteral("<none>"));
}

TEST_P(ReportWindowTest, ViewingWithoutTheMandatoryClientPreparesNothingAndPrintingShowsOnlyItsRows)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    // Forms opened during the start or the selection must not count in the check for the preview
    // below.
    Forms.clear();
    Window->acViewExecute();
    EXPECT_TRUE(Said(QStringLiteral("Bitte wählen Sie erst einen Kunden aus.")));
    EXPECT_TRUE(Said(QStringLiteral("Pflichteingabe")));
    EXPECT_FALSE(Forms.contains("frmReportPreview"));

    const QString Pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The mandatory check has been tested by now; a computer without the tool skips just the
    // printed part.
    if (Pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed (scripts/deps)";
    // The filter goes into the query's parameter, so of the two rows in tmplrows the one of
    // ClientB is left.
    Window->cbFilterClients->Setclient_nr(ClientB);
    const QString Text = PrintedText(Pdftotext);
    EXPECT_TRUE(Text.contains(QStringLiteral("Zeile von Beta"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Zeile von Alpha")));
    // The doubled quote of the variable is single again on paper, since the report evaluates the
    // expression.
    EXPECT_TRUE(Text.contains(QStringLiteral("Firma O'Brien GmbH")));
}

// Saves Zweite with client A, then Erste with client B, both with the start date 5 January 2026
// and no end date. Coming back to the template must apply Erste, as it sorts first by name, and
// deleting it must leave Zweite.
TEST_P(ReportWindowTest, PresetsAreSavedAppliedAndDeleted)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    Window->cbFilterClients->Setclient_nr(ClientA);
    Window->edDatumVon->SetDate(EncodeDate(2026, 1, 5));
    // Date 0 is an empty field. It is saved too and has to come back as 0.
    Window->edDatumBis->SetDate(0);
    Inputs << QStringLiteral("Zweite");
    Window->NewPreset();
    // A new preset is saved without asking.
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Value("select count(*) as v from reportpresets where filename = 'KL_TIMES.fr3' and user_nr = ?", {AdminNr}).toInt(), 1);

    Window->cbFilterClients->Setclient_nr(ClientB);
    Inputs << QStringLiteral("Erste");
    Window->NewPreset();

    // Saving by the button asks; No keeps the stored values.
    Window->cbFilterClients->Setclient_nr(QString());
    // The client was just cleared, so a save in spite of the answer No would store an empty
    // client, and the check for ClientB below would fail.
    Answer = 7;
    Window->SavePreset(true);
    EXPECT_TRUE(Said(QStringLiteral("Vorbelegung unter \"Erste\" speichern?")));
    // Back to the default, so that the later question about deleting is agreed to.
    Answer = 0;

    // Another selection and back: the first preset by name is applied.
    Window->edDatumVon->SetDate(0);
    // The start date was emptied before this switch, so the 5 January found after it can come from
    // nowhere but the preset.
    ASSERT_TRUE(Window->SelectReport("KL_YEAR.fr3"));
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    EXPECT_EQ(Window->cbPresets->currentText(), QStringLiteral("Erste"));
    EXPECT_EQ(Window->cbFilterClients->client_nr(), ClientB);
    EXPECT_EQ(Window->edDatumVon->Date(), EncodeDate(2026, 1, 5));
    EXPECT_EQ(Window->edDatumBis->Date(), 0);
    EXPECT_EQ(Var("client_nr"), "'" + ClientB + "'");

    Window->DeletePreset();
    EXPECT_TRUE(Said(QStringLiteral("Vorbelegung \"Erste\" wirklich löschen?")));
    EXPECT_EQ(Value("select count(*) as v from reportpresets").toInt(), 1);
    // No other preset is chosen in place of the deleted one, though Zweite still exists.
    EXPECT_TRUE(Window->cbPresets->GUID_Nr().isEmpty());
}

// Otto Neil has the admin flag 0. Hidden actions alone would not be enough, so the keys, the
// double click and a direct call of the delete are tried as well; none may change the folder, open
// a preview or even ask a question.
TEST_P(ReportWindowTest, WithoutTheRightNoTemplateIsChanged)
{
    Login = QStringLiteral("O'Neil");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    for (QAction* A : {Window->acEdit, Window->acRename, Window->acSaveas, Window->acDelete, Window->acNew})
        EXPECT_FALSE(A->isVisible()) << A->objectName().toStdString();
    Key(Window->lvReports, Qt::Key_Return);
    Key(Window->lvReports, Qt::Key_Delete, QEvent::KeyRelease);
    Window->acDeleteExecute();
    // Emits the signal itself, which spares the test the position and timing of a real double
    // click.
    emit Window->lvReports->itemDoubleClicked(Window->lvReports->currentItem(), 0);
    EXPECT_TRUE(QFile::exists(Reports.filePath("KL_TIMES.fr3")));
    EXPECT_FALSE(Forms.contains("frmReportPreview"));
    EXPECT_TRUE(Messages.empty());
}

// A preset's name takes what its column holds (80) and no more.
TEST_P(ReportWindowTest, APresetsNameTakesAtMostItsColumnsSize)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    // The letter takes two bytes in UTF-8, so this also shows that the limit of 80 counts
    // characters: 80 of the 300 remain, not 40. The list of presets must show the shortened name
    // too.
    Inputs << QString(300, u'ä');
    Window->NewPreset();
    EXPECT_EQ(Value("select presetname as v from reportpresets where filename = 'KL_TIMES.fr3' and user_nr = ?", {AdminNr}).toString(),
              QString(80, u'ä'));
    EXPECT_EQ(Window->cbPresets->currentText(), QString(80, u'ä'));
}

TEST_P(ReportWindowTest, RenameRefusesPathsAndExistingNames)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_TIMES.fr3"));
    // Names are trimmed, and an existing name counts in any letter case.
    for (const char* Bad : {"../weg.fr3", "a/b.fr3", "  ", "KL_YEAR.fr3", "kl_year.fr3", "KL_YEAR.fr3  "}) {
        // Cleared for each name, so that the count of one message below belongs to this attempt.
        Messages.clear();
        Inputs << QString::fromUtf8(Bad);
        Window->acRenameExecute();
        EXPECT_EQ(Messages.size(), 1u) << Bad;
        EXPECT_TRUE(QFile::exists(Reports.filePath("KL_TIMES.fr3"))) << Bad;
    }
    // Compares the bytes of KL_YEAR.fr3 with what SetUp wrote: a refused rename onto this name
    // must not have overwritten the file.
    EXPECT_EQ(Template({"year", "month"}), [&] {
        QFile F(Reports.filePath("KL_YEAR.fr3"));
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }());
    // The blank at the end must be dropped, so the file is listed and selected as Neu.fr3.
    Inputs << QStringLiteral("Neu.fr3 ");
    Window->acRenameExecute();
    EXPECT_EQ(Captions(), (QStringList{"KL_YEAR.fr3", "Neu.fr3"}));
    EXPECT_EQ(Window->SelectedCaption(), QStringLiteral("Neu.fr3"));

    // Deleting removes the selected file only.
    Window->acDeleteExecute();
    EXPECT_TRUE(Said(QStringLiteral("wirklich löschen?")));
    EXPECT_EQ(Captions(), QStringList{"KL_YEAR.fr3"});
}

TEST_P(ReportWindowTest, TheStatisticTemplateHasNoPreviewInAnyCase)
{
    WriteFile(Reports.filePath("kl_Statistic.fr3"), Template({"user_nr"}));
    ASSERT_TRUE(Start());
    // Selected first to bring up the year panel. The statistic template declares just user_nr, so
    // a refresh of the panels would hide it again, and the last check would notice.
    ASSERT_TRUE(Window->SelectReport("KL_YEAR.fr3"));
    ASSERT_TRUE(Window->SelectReport("kl_Statistic.fr3"));
    EXPECT_FALSE(Window->lbNoPreview->isHidden());
    EXPECT_TRUE(Window->frxPreview->isHidden());
    // The panels stay as the template before left them.
    EXPECT_FALSE(Window->pnYearWeekMonth->isHidden());
}

// Triggers one group item three times: the first assigns the group, the second cancels the
// assignment and the third assigns it again. A cancelled assignment stays as a row with storniert
// set, so one open and one cancelled row remain, while the template has a single row in reports.
TEST_P(ReportWindowTest, GroupsAndLevelsFromTheListsMenu)
{
    const QString Group = QStringLiteral("{D0000000-0000-0000-0000-0000000000D1}");
    Exec("insert into reportgroups (reportgroup_nr, groupname) values (?, 'Monatsberichte')", {Group});
    WriteFile(Reports.filePath("Geheim.fr3"), Template({"user_nr"}));
    WriteFile(Reports.filePath("Team.fr3"), Template({"user_nr"}));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("Team.fr3"));
    Window->PopupMenuOpen();
    ASSERT_EQ(Window->GroupItems.size(), 1u);
    QAction* Item = Window->GroupItems.front();
    Item->trigger();
    // The item is fetched again after each opening of the menu; a pointer from before is not used
    // further, as opening may build the items anew.
    Window->PopupMenuOpen();
    Item = Window->GroupItems.front();
    EXPECT_TRUE(Item->isChecked());
    Item->trigger();
    Window->PopupMenuOpen();
    Item = Window->GroupItems.front();
    EXPECT_FALSE(Item->isChecked());
    Item->trigger();
    EXPECT_EQ(Value("select count(*) as v from reportreportgroups where storniert is null").toInt(), 1);
    EXPECT_EQ(Value("select count(*) as v from reportreportgroups where storniert is not null").toInt(), 1);
    EXPECT_EQ(Value("select count(*) as v from reports").toInt(), 1);

    // A level-2 user gives levels 0 to 2 only.
    Window->PopupMenuOpen();
    for (int L = 0; L < 6; ++L)
        EXPECT_EQ(Window->LevelItems[L]->isEnabled(), L <= 2) << L;
    // Level 2 is the highest this user may give. It is stored in the template's row in reports.
    Window->LevelItems[2]->trigger();
    EXPECT_EQ(Value("select securitylevel as v from reports where filename = 'Team.fr3'").toInt(), 2);

    // A level-3 template: shown to the administrator with all six items disabled,
    // hidden from a level-2 user.
    Exec("insert into reports (report_nr, reportname, filename, securitylevel) values (?, 'Geheim.fr3', 'Geheim.fr3', 3)",
         {QStringLiteral("{E0000000-0000-0000-0000-0000000000E1}")});
    // The row was written behind the window's back, so the list has to be filled again to take in
    // the new level.
    Window->FillReportList();
    ASSERT_TRUE(Window->SelectReport("Geheim.fr3"));
    Window->PopupMenuOpen();
    EXPECT_TRUE(Window->LevelItems[3]->isChecked());
    for (int L = 0; L < 6; ++L)
        EXPECT_FALSE(Window->LevelItems[L]->isEnabled()) << L;
    // The first window is gone before the user changes. The level 2 template stays visible to the
    // level 2 user, because just a level above the user's own hides a template.
    Window.reset();
    Login = QStringLiteral("O'Neil");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Captions().contains("Geheim.fr3"));
    EXPECT_TRUE(Captions().contains("Team.fr3"));
}

TEST_P(ReportWindowTest, SizeZoomAndSelectionComeBack)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window->SelectReport("KL_YEAR.fr3"));
    Window->findChild<QAction*>("miZoom75")->trigger();
    Window->resize(950, 700);
    // The size and zoom are saved when the window closes, so it is closed before it is destroyed.
    Window->close();
    Window.reset();
    EXPECT_EQ(ReadRegistryValue("Form", "Zoom", 0).toInt(), 75);
    EXPECT_EQ(ReadRegistryValue("Form", "ZoomMode", -1).toInt(), 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Window->SelectedCaption(), QStringLiteral("KL_YEAR.fr3"));
    EXPECT_EQ(Window->size(), QSize(950, 700));
    // The settings folder is shared by the tests of this process, and others expect a window of
    // 900 by 670, so zoom and size are set back.
    Window->findChild<QAction*>("miZoomWholePage")->trigger();
    Window->resize(900, 670);
}

// A folder large enough that the file times are read in several parts: every
// item shows its own file's time, path and a fresh key, in caption order.
TEST_P(ReportWindowTest, ALargeFolderListsEachTemplatesOwnTimeAndAFreshKey)
{
    constexpr int Count = 1100;
    QStringList Expected{"KL_TIMES.fr3", "KL_YEAR.fr3"};
    QHash<QString, QString> Times;
    for (int N = 0; N < Count; ++N) {
        // Names are made in falling order, from r1100.fr3 for N = 0 to r0001.fr3 for N = 1099, so
        // the order of creation cannot pass for the sorted one.
        const QString Name = QStringLiteral("r%1.fr3").arg(Count - N, 4, 10, QLatin1Char('0'));
        WriteFile(Reports.filePath(Name), "<TfrxReport/>");
        // Neighbouring files get different times: N = 30 gives day 3 and minute 30, N = 31 day 4
        // and minute 31. A time shown beside the wrong file would be noticed, as the same pair
        // returns after 420 files.
        const int Day = 1 + N % 28, Minute = N % 60;
        QFile F(Reports.filePath(Name));
        // setFileTime works on an open file, and ReadWrite keeps the content that was just
        // written.
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(QDateTime(QDate(2024, 3, Day), QTime(10, Minute, 7)),
                                  QFileDevice::FileModificationTime));
        Times[Name] = DateTimeToStr(EncodeDate(2024, 3, Day) + EncodeTime(10, Minute, 7, 0));
        Expected << Name;
    }
    ASSERT_TRUE(Start());
    // Sorted with the comparison of the locale, as the list is expected to do, and not by
    // character code.
    std::sort(Expected.begin(), Expected.end(),
              [](const QString& A, const QString& B) { return A.localeAwareCompare(B) < 0; });
    EXPECT_EQ(Captions(), Expected);
    QSet<QString> Keys;
    for (int I = 0; I < Window->lvReports->topLevelItemCount(); ++I) {
        const QTreeWidgetItem* Item = Window->lvReports->topLevelItem(I);
        const QString Name = Item->text(0);
        // The two templates of SetUp have no fixed time, so for them just the path and the key are
        // checked.
        if (Times.contains(Name))
            EXPECT_EQ(Item->text(1), Times[Name]) << Name.toStdString();
        EXPECT_EQ(Item->data(0, Qt::UserRole).toString(), QDir(Reports.path()).absoluteFilePath(Name));
        const QString Key = Item->data(0, Qt::UserRole + 1).toString();
        EXPECT_TRUE(IsGUID(Key, false)) << Key.toStdString();
        EXPECT_EQ(Key, Key.toUpper());
        Keys << Key;
    }
    // A set drops duplicates, so 1102 entries mean that no two items share a key.
    EXPECT_EQ(Keys.size(), Count + 2);
}

// Only files ending in ".fr3" in any case are listed; hidden ones, folders,
// other endings and links that lead nowhere are not, a link to a template is.
TEST_P(ReportWindowTest, TheListHoldsTheFolderTemplatesAndNothingElse)
{
    WriteFile(Reports.filePath("Gross.FR3"), Template({}));
    WriteFile(Reports.filePath(".versteckt.fr3"), Template({}));
    WriteFile(Reports.filePath("Kopie.fr3.bak"), Template({}));
    // A folder whose name ends like a template, so the ending alone must not decide.
    ASSERT_TRUE(QDir(Reports.path()).mkdir("Ordner.fr3"));
    ASSERT_TRUE(QFile::link(Reports.filePath("KL_YEAR.fr3"), Reports.filePath("Verweis.fr3")));
    // The target fehlt.fr3 is not created, which makes this a link that leads nowhere.
    ASSERT_TRUE(QFile::link(Reports.filePath("fehlt.fr3"), Reports.filePath("Kaputt.fr3")));
    ASSERT_TRUE(Start());
    QStringList Listed = Captions();
    // Sorted by character code, since this test is about which files are listed and not about
    // their order.
    Listed.sort();
    EXPECT_EQ(Listed, (QStringList{"Gross.FR3", "KL_TIMES.fr3", "KL_YEAR.fr3", "Verweis.fr3"}));
}

// Tried as a user would, on a real X display: the window of the first start,
// the mandatory client asked for by the key F9, a printout of the chosen
// client, a preset; a second start of the real program meanwhile ends at once,
// and after closing and starting again size, zoom, selection and preset come
// back. Pictures go to build/screenshots.
TEST_P(ReportWindowTest, TrialChild)
{
    // Does its work in the child process that TriedOnAnXDisplay starts with this variable set; in
    // an ordinary run it skips.
    if (!IsXvfbChild("KL_REPORT_X_CHILD"))
        GTEST_SKIP() << "runs inside TriedOnAnXDisplay";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    ASSERT_TRUE(QDir().mkpath(Shots));
    const auto Shot = [&](QWidget* W, const QString& Name) {
        EXPECT_TRUE(W->grab().save(Shots + QStringLiteral("/KLReport_") + Name + QStringLiteral(".png"))) << Name.toStdString();
    };
    // Sends real mouse and key events through the X server, so that focus, hit position and
    // shortcuts are tested too. The result is false when the tool cannot start, takes longer than
    // 20 seconds or reports an error.
    const auto Xdotool = [](const QStringList& Args) {
        QProcess P;
        P.start(QStringLiteral("xdotool"), Args);
        return P.waitForFinished(20000) && P.exitCode() == 0;
    };
    // Taken before the window starts and held until the test ends, so that the second start
    // further down finds a running program.
    TSingleInstance Instance(QStringLiteral("KLReport"));
    ASSERT_TRUE(Instance.TryBecomePrimary()) << Instance.Refusal().toStdString();
    ASSERT_TRUE(Start());
    Window->ConnectSingleInstance(&Instance);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 30000));
    EXPECT_EQ(Window->size(), QSize(900, 670));
    EXPECT_TRUE(Window->lbStatusUser->text().contains(QStringLiteral("Chef"))) << Window->lbStatusUser->text().toStdString();
    EXPECT_TRUE(Window->gbDescription->isVisible());
    EXPECT_TRUE(Window->gbPreview->isVisible());

    // The template chosen with the mouse, then "Ansehen" by its key.
    QTreeWidgetItem* Item = nullptr;
    for (int I = 0; I < Window->lvReports->topLevelItemCount(); ++I)
        if (Window->lvReports->topLevelItem(I)->text(0) == QLatin1String("KL_TIMES.fr3"))
            Item = Window->lvReports->topLevelItem(I);
    ASSERT_TRUE(Item);
    // The tool expects screen coordinates, so the middle of the row is converted from those of the
    // list's viewport.
    const QPoint At = Window->lvReports->viewport()->mapToGlobal(Window->lvReports->visualItemRect(Item).center());
    Window->activateWindow();
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")}));
    // The click arrives through the event loop, so the test waits until the template is really
    // loaded before it goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->LoadedFile().endsWith(QLatin1String("KL_TIMES.fr3")); }, 10000))
        << Window->SelectedCaption().toStdString();
    Shot(Window.get(), QStringLiteral("Window"));
    Shot(Window->gbFilter, QStringLiteral("Filters"));
    Forms.clear();
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("F9")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Said(QStringLiteral("Bitte wählen Sie erst einen Kunden aus.")); }, 10000));
    EXPECT_FALSE(Forms.contains("frmReportPreview"));

    // With a client, the printout holds only its rows.
    Window->cbFilterClients->Setclient_nr(ClientB);
    const QString Pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Fails where the similar test skips: the trial counts as passed only with the printout
    // checked.
    ASSERT_FALSE(Pdftotext.isEmpty()) << "poppler-utils are not installed (scripts/deps)";
    const QString Text = PrintedText(Pdftotext);
    EXPECT_TRUE(Text.contains(QStringLiteral("Zeile von Beta"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Zeile von Alpha")));

    Inputs << QStringLiteral("Probelauf");
    Window->NewPreset();
    Window->findChild<QAction*>("miZoom75")->trigger();
    Window->resize(1000, 720);
    Shot(Window.get(), QStringLiteral("WithClient"));

    // A second start of the program ends at once and leaves this one running.
    QProcess Second;
    Second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/KLReport"), {});
    ASSERT_TRUE(Second.waitForStarted(10000));
    // Waits with the event loop running, because this process holds the instance and may have to
    // answer the second one. A blocking waitForFinished would keep it from doing so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0) << Second.readAll().toStdString();
    EXPECT_TRUE(Window->isVisible());

    // Closed and started again: everything as it was left.
    Window->close();
    Window.reset();
    Window = std::make_unique<TFrmMainReport>();
    Window->show();
    ASSERT_TRUE(Window->StartupTimerTimer());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 30000));
    EXPECT_EQ(Window->size(), QSize(1000, 720));
    EXPECT_EQ(Window->SelectedCaption(), QStringLiteral("KL_TIMES.fr3"));
    EXPECT_EQ(ReadRegistryValue("Form", "Zoom", 0).toInt(), 75);
    // Selecting the remembered template applies its one preset, which also brings back the client
    // saved with it.
    EXPECT_EQ(Window->cbPresets->currentText(), QStringLiteral("Probelauf"));
    EXPECT_EQ(Window->cbFilterClients->client_nr(), ClientB);
    Shot(Window.get(), QStringLiteral("Restarted"));
}

// The texts of the report window and of its file dialog shown whole at the
// size they first open with, in the default font and in the wider font of a
// Debian desktop (DejaVu Sans, 10 pt): the preview's search field, a
// report's date in the list, and in the dialog's list the type and date of a
// folder ("Verzeichnis" on a German desktop).
TEST_P(ReportWindowTest, EveryNamedTextFitsItsControl)
{
    // The file dialog opened by saving under another name needs a folder to list, whose type and
    // date are then measured.
    QDir(Reports.path()).mkpath(QStringLiteral("Archiv"));
    const QFont Before = QApplication::font();
    QFont Debian(QStringLiteral("DejaVu Sans"));
    Debian.setPointSize(10);
    QApplication::setFont(Debian);
    ASSERT_TRUE(Start());
    Window->lvReports->setCurrentItem(Window->lvReports->topLevelItem(0));
    QApplication::processEvents();
    // The texts of the folder's row in the file dialog's list, as they are shown.
    const auto FolderTexts = [](QFileDialog* D) {
        QStringList Texts;
        auto* View = D->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!View || !View->model())
            return Texts;
        const QAbstractItemModel* M = View->model();
        const QModelIndexList Found = M->match(M->index(0, 0, View->rootIndex()), Qt::DisplayRole,
                                               QStringLiteral("Archiv"), 1, Qt::MatchExactly);
        // Column 0 holds the name, so the texts start at column 1. Empty cells are left out, such
        // as the size, which a folder does not have; type and date remain.
        for (int c = 1; !Found.isEmpty() && c < M->columnCount(View->rootIndex()); ++c)
            if (const QString T = M->index(Found.first().row(), c, View->rootIndex()).data().toString(); !T.isEmpty())
                Texts << T;
        return Texts;
    };
    // Starts with the font the window was opened in and then changes the running window to the
    // font from before.
    for (const QFont& Font : {Debian, Before}) {
        SCOPED_TRACE(Font.family().toStdString() + " " + std::to_string(Font.pointSize()));
        QApplication::setFont(Font);
        for (const QString& Text : {QStringLiteral("Suchen"), Window->lvReports->topLevelItem(0)->text(1)}) {
            const QStringList Faults = CutTexts(Window.get(), Text);
            EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
        }

        int Checked = 0;
        auto Poll = std::make_shared<std::function<void()>>();
        *Poll = [&, Poll] {
            QFileDialog* D = nullptr;
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* F = qobject_cast<QFileDialog*>(W); F && F->isVisible())
                    D = F;
            if (!D) {
                QTimer::singleShot(10, *Poll);
                return;
            }
            // The folder's entries arrive from a thread of their own.
            for (int i = 0; i < 300 && FolderTexts(D).size() < 2; ++i)
                QTest::qWait(10);
            for (const QString& Text : FolderTexts(D)) {
                ++Checked;
                const QStringList Cut = CutTexts(D, Text);
                EXPECT_TRUE(Cut.isEmpty()) << Cut.join(u'\n').toStdString();
            }
            // Ends the dialog's own event loop; without it the trigger below would not return.
            D->reject();
        };
        // Scheduled before the action is triggered, because the trigger blocks while the dialog is
        // open and the timer then fires inside the dialog's loop.
        QTimer::singleShot(0, *Poll);
        Window->acSaveas->trigger();
        // The loop above passes without a check when it finds no texts, so the count shows that
        // both were really measured.
        EXPECT_EQ(Checked, 2) << "type and date of the folder";
    }
    // The font belongs to the whole application and would otherwise change the measures of later
    // tests.
    QApplication::setFont(Before);
}

// Starts TrialChild in a child process on a virtual display and takes over its result. It skips
// when the tools or the built program are not there, since the trial needs both.
TEST_P(ReportWindowTest, TriedOnAnXDisplay)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "tried once, on SQLite";
    const QString Missing = XvfbChildMissing({QStringLiteral("xdotool")});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    if (!QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/KLReport")).isExecutable())
        GTEST_SKIP() << "KLReport is not built";
    // A KLReport of this user already runs, as in another test program's
    // trial beside this one: the child's program is not disturbed by it.
    // (That one's runtime folder is this process's own, so that no other
    // program on this computer meets its lock.)
    QTemporaryDir Runtime;
    const QByteArray OldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    // Declared outside the block so that the result is still there after the lock is released and
    // the environment restored. The child is chosen by its full test name, so renaming the
    // fixture, TrialChild or the instantiation means changing that text as well.
    TXvfbChildRun Run;
    {
        // Lives until the end of the block, so it holds its lock for the whole run of the child.
        TSingleInstance Other(QStringLiteral("KLReport"));
        if (Other.TryBecomePrimary())
            Run = RunTestOnXvfb(QStringLiteral("Db/ReportWindowTest.TrialChild/SQLite"), "KL_REPORT_X_CHILD");
        else
            ADD_FAILURE() << Other.Refusal().toStdString();
    }
    // An unset variable and an empty one both read as empty here, and both end as unset.
    if (OldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", OldRuntime);
    ExpectXvfbChildPassed(Run);
}

// Runs each TEST_P above once for each kind of database. The names it gives them are part of the
// filter used in TriedOnAnXDisplay.
KL_INSTANTIATE_DB_TESTS(ReportWindowTest);

// Blanks, slashes and backslashes at the end are cut off and one slash is added. A folder that
// does not exist, or a setting of blanks or nothing, gives the Reports folder below the program's
// folder. That program folder is just joined as text here and need not exist.
TEST(ReportFolderRule, TrailingBlanksAndSlashesMissingFoldersAndBlanks)
{
    QTemporaryDir Dir;
    const QString Program = QStringLiteral("/opt/kelvo");
    const struct { QString Setting; QString Expected; } Cases[] = {
        {Dir.path() + QStringLiteral(" //\\ "), Dir.path() + u'/'},
        {Dir.path(), Dir.path() + u'/'},
        {Dir.path() + QStringLiteral("/fehlt"), QStringLiteral("/opt/kelvo/Reports/")},
        {QStringLiteral("   "), QStringLiteral("/opt/kelvo/Reports/")},
        {QString(), QStringLiteral("/opt/kelvo/Reports/")},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ReportFolderFromSetting(C.Setting, Program), C.Expected) << C.Setting.toStdString();
}

TEST(ReportStart, AFailingOpenShowsTheConnectionWithItsPasswordMasked)
{
    Home();
    InstallDialogLayer();
    std::vector<Shown> Messages;
    // This responder and the hook below refer to local variables, so both are replaced before the
    // test returns.
    DialogResponder = [&](TdzTaskDialog& D, const QString&) {
        Messages.push_back({D.Instruction, D.Content});
        return D.Buttons().front().Code;
    };
    int Terminated = 0;
    TerminateApplicationHook = [&] { ++Terminated; };
    // Nothing is expected to listen on port 1 of this computer, so the connection fails without a
    // server being set up.
    WriteFile(IniPath(), "[General]\nDatabasetype=3\nConnectionStringEncryptMySQL=0\nConnectionStringMySQL="
                         "Provider=MSDASQL;Driver={MySQL};Server=127.0.0.1;Port=1;Database=kl;UID=kl;PWD=geheim;\n");
    GlobalConfigFileName = IniPath();
    {
        // The window is created but not started; the failing open is called directly, so the one
        // message and the one request to end come from it.
        TFrmMainReport W;
        EXPECT_FALSE(OpenDatabase(QString(), false, false, true, true, false));
    }
    DialogResponder = nullptr;
    TerminateApplicationHook = [] { QCoreApplication::exit(0); };
    // Stops the test when the count differs, which also guards the access to the first element
    // below.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Instruction, QStringLiteral("Datenbankverbindung"));
    EXPECT_TRUE(Messages[0].Content.contains(QStringLiteral("Fehler beim Laden der Datenbank")));
    // The connection is shown to help find the mistake in it, yet the password must appear as
    // stars, and its plain text nowhere in the message.
    EXPECT_TRUE(Messages[0].Content.contains(QStringLiteral("PWD=******"))) << Messages[0].Content.toStdString();
    EXPECT_FALSE(Messages[0].Content.contains(QStringLiteral("geheim")));
    EXPECT_EQ(Terminated, 1);
}

} // namespace
} // namespace kl::test
