// The summary and the configuration window of the synchronisation, shown
// through the real dialog layer over the account of the synchronisation
// tests (SQLite client, MariaDB server), their controls found by name.
#include "SyncFixture.h"

#include "sync/FormSyncConfig.h"
#include "sync/KLSyncCommand.h"
#include "sync/FormSyncSummary.h"

#include "base/dzDialogHook.h"
#include "base/dzWindowFuncs.h"
#include "core/DATAMOD.h"
#include "projects/KLProjectsHooks.h"
#include "timing/KLSyncActivation.h"
#include "rtl/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <map>

namespace {

// Finds a control at any depth by its name and type; a control of another type with that name is
// not found. A miss is recorded with the name. EXPECT is used because ASSERT can't stand in a
// function that returns a value.
template <class T>
T* Find(QDialog& F, const char* Name)
{
    T* W = F.findChild<T*>(QLatin1String(Name));
    EXPECT_NE(W, nullptr) << Name;
    return W;
}

// Drives the modal windows without a person: the responder is handed the window, runs User on it,
// and what User returns becomes the result of the window. A test therefore sets User before it
// calls ShowSummary or ShowConfig, and its checks run inside that call.
class SyncWindowsTest : public SyncTest {
public:
    // What the user does in the window; the window's modal result.
    std::function<int(QDialog&)> User;
    void SetUp() override
    {
        SyncTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ModalFormResponder = [this](QDialog& F) {
            // Keyboard focus needs an active window. The configuration test relies on this when it
            // moves the focus out of the address field.
            QApplication::setActiveWindow(&F);
            // A window that opens while no User is set is cancelled.
            return User ? User(F) : int(mrCancel);
        };
    }
    void TearDown() override
    {
        // The responder holds a pointer to this test object, so it must not outlive it.
        ModalFormResponder = nullptr;
        SyncTest::TearDown();
    }
    // Lets the window's start timer run the counts.
    static void Settle() { QTest::qWait(250); }
};

TEST_F(SyncWindowsTest, TheSummaryShowsTheRangeTheCountsAndTheCollisions)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Beides"), Ago(900));
    // After this run both sides have the project, so the two edits below touch the same record.
    ASSERT_TRUE(Sync().Ok);
    QThread::sleep(2);   // the edits come after the run
    // The client's edit is the later one, Ago(0) against Ago(1). That fits the outcome expected
    // below, where the client's record is taken.
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Client'", Ago(0));
    Touch(SC.get(), "projects", "project_nr", P, "projectname = 'Server'", Ago(1));
    AddClient(CC.get(), QStringLiteral("Neu"), Ago(0));
    TKLSync S(AccountA);
    // A range that matches no entry of the box, so its index is -1 and the label names the start
    // date instead: 253 days back, two fewer than the 255.
    S.SyncRange = 255;
    S.AutoSolveCollisions = false;
    User = [&](QDialog& F) {
        auto* Range = Find<QComboBox>(F, "cbSyncRange");
        auto* RangeText = Find<QLabel>(F, "lbSyncRange");
        EXPECT_EQ(Range->currentIndex(), -1);
        EXPECT_TRUE(RangeText->text().startsWith(QStringLiteral("ab  ") + DateTimeToStr(Date() - 253).left(10))) << RangeText->text().toStdString();
        // "ALLES": everything, scanned anew.
        Range->setCurrentIndex(srAll);
        // setCurrentIndex does not send activated(), which Qt keeps for a choice by the user, so
        // the test sends it itself. The constants are both the row in the box and the value of
        // SyncRange.
        emit Range->activated(srAll);
        Settle();
        EXPECT_EQ(S.SyncRange, srAll);
        EXPECT_EQ(RangeText->text(), "ALLES");
        auto* Grid = Find<QTableWidget>(F, "grdTables");
        EXPECT_GT(Grid->rowCount(), 0);
        // Since the last synchronisation: the one row changed on both sides,
        // none of the rows that the run wrote.
        Range->setCurrentIndex(srLastSync);
        emit Range->activated(srLastSync);
        Settle();
        // The new client "Neu" was changed on one side only and is no collision.
        EXPECT_EQ(Find<QLabel>(F, "lbTotalCollisions")->text(), "1");
        EXPECT_TRUE(Find<QGroupBox>(F, "gbCollisions")->isVisible());
        EXPECT_FALSE(Grid->isColumnHidden(3));
        EXPECT_EQ(Grid->horizontalHeaderItem(3)->text(), "Kollisionen");
        EXPECT_EQ(Find<QLabel>(F, "lbTotalCollisions")->palette().color(QPalette::WindowText), TColorToQColor(clMaroon));
        // Shows that the row was found at all; without it the loop would pass when the project
        // table is missing from the grid.
        bool Row = false;
        for (int R = 0; R < Grid->rowCount(); ++R)
            if (Grid->item(R, 0)->text() == QLatin1String("Projekte")) {
                Row = true;
                EXPECT_EQ(Grid->item(R, 3)->text(), "1");
                EXPECT_TRUE(Grid->item(R, 3)->font().bold());
            }
        EXPECT_TRUE(Row);
        EXPECT_FALSE(Find<QLabel>(F, "lbCollisionOutcome")->isVisible());
        // Solved now: the collision stays counted, with its outcome; nothing is left to solve.
        Find<QPushButton>(F, "btnSolveCollisions")->click();
        EXPECT_EQ(Find<QLabel>(F, "lbTotalCollisions")->text(), "1");
        EXPECT_FALSE(Find<QGroupBox>(F, "gbCollisions")->isVisible());
        EXPECT_TRUE(Find<QLabel>(F, "lbCollisionOutcome")->isVisible());
        EXPECT_EQ(Find<QLabel>(F, "lbCollisionOutcome")->text(),
                  QStringLiteral("Kollisionen (auf beiden Seiten geändert):\rProjekte \u201EClient\u201C: der Datensatz vom Client wurde übernommen"));
        // F5 scans like "Aktualisieren".
        const QString Before = Find<QLabel>(F, "lbTotalClient")->text();
        AddClient(CC.get(), QStringLiteral("Noch einer"), Ago(0));
        // The window acts when the key is let go, so the release alone is enough. sendEvent
        // delivers it at once, but the counts come with the timer, hence the wait after it.
        QKeyEvent Release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(&F, &Release);
        Settle();
        // Compared with the count read just before, since the total also holds the earlier
        // changes.
        EXPECT_EQ(Find<QLabel>(F, "lbTotalClient")->text().toInt(), Before.toInt() + 1);
        return int(mrCancel);
    };
    EXPECT_FALSE(S.ShowSummary());
}

// With automatic solving the collision column is hidden only while there
// is no collision; a collision solved by the scan is shown with its outcome.
TEST_F(SyncWindowsTest, AnAutomaticallySolvedCollisionIsShownWithItsOutcome)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Notiz"), Ago(900));
    // Brings both sides to the same state, so the first scan finds no collision and the hidden
    // column can be checked.
    ASSERT_TRUE(Sync().Ok);
    TKLSync S(AccountA);
    S.SyncRange = srLastSync;
    S.AutoSolveCollisions = true;
    S.CollisionMode = cmNewer;
    User = [&](QDialog& F) {
        auto* Grid = Find<QTableWidget>(F, "grdTables");
        auto* Outcome = Find<QLabel>(F, "lbCollisionOutcome");
        Settle();
        EXPECT_TRUE(Grid->isColumnHidden(3));
        EXPECT_FALSE(Find<QLabel>(F, "lbCollisionsLabel")->isVisible());
        EXPECT_FALSE(Find<QLabel>(F, "lbTotalCollisions")->isVisible());
        // The window is already open. The pause puts both edits after the synchronisation, even
        // the one dated Ago(1).
        QThread::sleep(2);
        Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Notiz Notebook'", Ago(1));
        // The server's edit is the later one, and with cmNewer it wins.
        Touch(SC.get(), "projects", "project_nr", P, "projectname = 'Notiz Büro'", Ago(0));
        Find<QPushButton>(F, "btnRefresh")->click();
        Settle();
        EXPECT_FALSE(Grid->isColumnHidden(3));
        EXPECT_TRUE(Find<QLabel>(F, "lbTotalCollisions")->isVisible());
        EXPECT_EQ(Find<QLabel>(F, "lbTotalCollisions")->text(), "1");
        EXPECT_FALSE(Find<QGroupBox>(F, "gbCollisions")->isVisible());
        EXPECT_TRUE(Outcome->isVisible());
        // The record is named by the client's text, "Notiz Notebook", although the server's record
        // is the one taken.
        EXPECT_EQ(Outcome->text(), QStringLiteral("Kollisionen (auf beiden Seiten geändert):\rProjekte \u201ENotiz Notebook\u201C: der Datensatz vom Server wurde übernommen"));
        return int(mrOk);
    };
    // ShowSummary and DoSync run on the same object, so the collision solved by the scan is still
    // known to the run and can be listed in its final message.
    ASSERT_TRUE(S.ShowSummary());
    Dialogs.clear();
    ASSERT_TRUE(S.DoSync(nullptr));
    // The client now has the server's name, so the outcome shown in the window was also carried
    // out.
    EXPECT_EQ(Str(CC.get(), "select projectname from projects where project_nr = ?", {P}), "Notiz Büro");
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.back().Content.endsWith(QStringLiteral("\r\rKollisionen (auf beiden Seiten geändert):\rProjekte \u201ENotiz Notebook\u201C: der Datensatz vom Server wurde übernommen")))
        << Dialogs.back().Content.toStdString();
}

// The project manager's command on an account as the activation file made
// it: the first run sets the mark on both sides, and the next one, without
// automatic solving, finds nothing to show or to send.
TEST_F(SyncWindowsTest, RunsFromTheWindowOnAnActivatedAccountSetTheMark)
{
    TSyncActivationFile File;
    File.Settings = {{QStringLiteral("syncmode"), QStringLiteral("1")}, {QStringLiteral("connection"), ServerDb->ConnectionString()}};
    // Puts the settings into the account in the form the activation file gives them, instead of
    // setting them on a TKLSync object.
    Exec(CC.get(), "update syncclients set params = ? where syncclient_nr = ?", {File.SyncParams(), AccountA});
    AddProject(CC.get(), QStringLiteral("Erster Abgleich"), Ago(900));
    // Has to come before RunSyncHook is called below.
    InstallRunSyncCommand();
    // Read while the window is open and checked after the run, when the window is gone. The second
    // run overwrites both.
    QString Age, Collisions;
    User = [&](QDialog& F) {
        Settle();
        Age = Find<QLabel>(F, "lbLastSync")->text();
        Collisions = Find<QLabel>(F, "lbTotalCollisions")->text();
        return int(mrOk);
    };
    const TSyncRunResult First = RunSyncHook(nullptr, AccountA);
    EXPECT_TRUE(First.Ran && First.Success);
    EXPECT_EQ(Age, QStringLiteral("noch keine Synchronisation vorgenommen"));
    // The mark is set, is the same on both sides, and is the date that the run reports to its
    // caller.
    EXPECT_GT(Mark(CC.get()), 0);
    EXPECT_EQ(Mark(SC.get()), Mark(CC.get()));
    EXPECT_EQ(First.LastSyncDateUTC, Mark(CC.get()));
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Erster Abgleich'"), 1);
    {
        // RunSyncHook is given only the account, not this object, so the setting can reach the
        // second run only through what is stored for the account. The block ends the object before
        // that run.
        TKLSync S(AccountA);
        S.AutoSolveCollisions = false;
    }
    AddProject(CC.get(), QStringLiteral("Zweiter Abgleich"), Ago(10));
    Dialogs.clear();
    const TSyncRunResult Second = RunSyncHook(nullptr, AccountA);
    EXPECT_TRUE(Second.Ran && Second.Success);
    EXPECT_NE(Age, QStringLiteral("noch keine Synchronisation vorgenommen"));
    EXPECT_EQ(Collisions, QStringLiteral("0"));
    ASSERT_FALSE(Dialogs.empty());
    // One row goes to the server and none comes back: what the first run wrote there is not taken
    // for a change of the server.
    EXPECT_TRUE(Dialogs.back().Content.contains(QStringLiteral("Von Client auf Server: 1\r\r"))) << Dialogs.back().Content.toStdString();
    EXPECT_FALSE(Dialogs.back().Content.contains(QStringLiteral("Von Server auf Client"))) << Dialogs.back().Content.toStdString();
}

TEST_F(SyncWindowsTest, TheSummaryRestrictsTheObjectsAndAsksBeforeTheRun)
{
    TKLSync S(AccountA);
    int Questions = 0;
    // The question before the run is recognised by its text and answered by count, 7 for No the
    // first time and 6 for Yes after that. Other dialogs get Yes and are not counted.
    Answer = [&](const TSeen& D) {
        if (D.Content == QStringLiteral("Wollen Sie jetzt den Datenabgleich durchführen?"))
            return ++Questions == 1 ? 7 : 6;   // No, then Yes
        return 6;
    };
    User = [&](QDialog& F) {
        auto* Objects = Find<QToolButton>(F, "btnSyncObjects");
        Objects->click();
        EXPECT_TRUE(Find<QGroupBox>(F, "gbSyncObjects")->isVisible());
        Find<QRadioButton>(F, "rbSyncObjectSome")->click();
        Find<QCheckBox>(F, "chkbxSyncObjectTimestamps")->click();
        // The objects are bits in one number. Taking the time entries out must clear their bit and
        // leave that of the history set.
        EXPECT_EQ(S.SyncObjects & SyncObjectBit(soTimestamps), 0);
        EXPECT_NE(S.SyncObjects & SyncObjectBit(soHistory), 0);
        // The list of tables is made by the scan, so it is run again before the list is checked.
        S.FindAllChanges(&F, 0);
        EXPECT_FALSE(S.Tablenames.contains(QStringLiteral("times")));
        Find<QRadioButton>(F, "rbSyncObjectAll")->click();
        EXPECT_EQ(S.SyncObjects, AllSyncObjects);
        // No keeps the window, Yes starts the run.
        auto* Ok = Find<QPushButton>(F, "btnOk");
        EXPECT_EQ(Ok->text(), "&Synchronisieren");
        // The click returns after the question has been answered, so the window can be checked at
        // once: No leaves it open, Yes closes it.
        Ok->click();
        EXPECT_TRUE(F.isVisible());
        Ok->click();
        EXPECT_FALSE(F.isVisible());
        return F.result();
    };
    EXPECT_TRUE(S.ShowSummary());
    // One question for each click on the button, none from the other controls.
    EXPECT_EQ(Questions, 2);
}

// Needs no database, so it is a plain test without the fixture.
TEST(SyncConfigURL, AnAddressKeepsItsSchemeAndOneWithoutGetsHttp)
{
    struct Case {
        const char* In;
        const char* Out;
    };
    for (const Case& C : {Case{"kelvo.example.de/", "http://kelvo.example.de"}, Case{"  host.de / ", "http://host.de"},
                          Case{"http://x.de//", "http://x.de"}, Case{"https://x.de/", "https://x.de"}, Case{"HTTPS://X.de", "HTTPS://X.de"},
                          Case{"http://", "http://"}, Case{"https:///", "https://"}, Case{"", ""}})
        EXPECT_EQ(NormalizedWebserverURL(QString::fromLatin1(C.In)), QString::fromLatin1(C.Out)) << C.In;
}

TEST_F(SyncWindowsTest, TheConfigurationShowsItsPanelAndAbbruchKeepsTheSettings)
{
    TKLSync S(AccountA);
    // A password is added so that its absence from the visible field can be checked; the object
    // itself keeps the full string.
    S.DatabaseConnectionString = ServerDb->ConnectionString() + QStringLiteral(";Password=streng-geheim");
    const QString Stored = S.DatabaseConnectionString;
    User = [&](QDialog& F) {
        EXPECT_TRUE(Find<QWidget>(F, "paDatabase")->isVisible());
        EXPECT_FALSE(Find<QWidget>(F, "paWebserver")->isVisible());
        EXPECT_FALSE(Find<QRadioButton>(F, "rbDirectory")->isVisible());
        EXPECT_FALSE(Find<QPlainTextEdit>(F, "memCSNoPassword")->toPlainText().contains(QStringLiteral("streng-geheim")));
        EXPECT_TRUE(Find<QPlainTextEdit>(F, "memCSNoPassword")->toPlainText().contains(QStringLiteral("Password=*************")));
        Find<QRadioButton>(F, "rbWebserver")->click();
        EXPECT_TRUE(Find<QWidget>(F, "paWebserver")->isVisible());
        EXPECT_EQ(S.SyncMode, smWebserver);
        auto* Url = Find<QLineEdit>(F, "edWebServerURL");
        // Setting the text from code does not count as finished editing. The address is completed
        // when the focus leaves the field, so the field gets the focus first and another one takes
        // it afterwards.
        Url->setFocus();
        Url->setText(QStringLiteral("server.firma.de/"));
        Find<QLineEdit>(F, "edWebServerUsername")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(Url->text(), "http://server.firma.de");
        // The window writes to the object while it is still open. Cancelling therefore has to put
        // the earlier values back, which the checks after ShowConfig look for.
        EXPECT_EQ(S.WebserverURL, "http://server.firma.de");
        Find<QPushButton>(F, "btnCancel")->click();
        return F.result();
    };
    EXPECT_FALSE(S.ShowConfig());
    EXPECT_EQ(S.SyncMode, smDatabase);
    EXPECT_TRUE(S.WebserverURL.isEmpty());
    EXPECT_EQ(S.DatabaseConnectionString, Stored);

    // OK keeps what was entered.
    User = [&](QDialog& F) {
        Find<QRadioButton>(F, "rbWebserver")->click();
        // Here the focus is not moved: OK by itself has to take over the address and cut the slash
        // at its end.
        Find<QLineEdit>(F, "edWebServerURL")->setText(QStringLiteral("https://server.firma.de/"));
        Find<QPushButton>(F, "btnOk")->click();
        return F.result();
    };
    EXPECT_TRUE(S.ShowConfig());
    EXPECT_EQ(S.SyncMode, smWebserver);
    EXPECT_EQ(S.WebserverURL, "https://server.firma.de");
}

TEST_F(SyncWindowsTest, AStoredModeWithoutARunShowsItsPanelUntilAnotherIsChosen)
{
    // These modes have a panel but no visible button to choose them, so they can only come from a
    // stored setting.
    for (const auto& [Mode, Panel] : {std::pair{smDirectory, "paDirectory"}, std::pair{smFTP, "paFTP"}, std::pair{smEmail, "paEmail"}}) {
        TKLSync S(AccountA);
        S.SyncMode = Mode;
        // User is set anew for each mode. Panel is captured under its own name because not every
        // compiler lets a lambda capture a structured binding directly.
        User = [&, Panel = Panel](QDialog& F) {
            EXPECT_TRUE(Find<QWidget>(F, Panel)->isVisible()) << Panel;
            // Neither visible button is checked, so the window does not pretend that another mode
            // was stored.
            for (const char* R : {"rbDatabase", "rbWebserver"})
                EXPECT_FALSE(Find<QRadioButton>(F, R)->isChecked()) << Panel;
            for (const char* R : {"rbDirectory", "rbFTP", "rbEmail"})
                EXPECT_FALSE(Find<QRadioButton>(F, R)->isVisible()) << Panel;
            Find<QRadioButton>(F, "rbDatabase")->click();
            EXPECT_FALSE(Find<QWidget>(F, Panel)->isVisible()) << Panel;
            return int(mrCancel);
        };
        // The result doesn't matter here; the checks are made inside User.
        S.ShowConfig();
    }
}

TEST_F(SyncWindowsTest, TheConnectionTestsReportSuccess)
{
    // The second connection test talks to this server, so it has to run before the window is
    // opened.
    StartWebServer();
    TKLSync S(AccountA);
    User = [&](QDialog& F) {
        Find<QRadioButton>(F, "rbDatabase")->click();
        Find<QPushButton>(F, "btnCheckConnection")->click();
        Find<QRadioButton>(F, "rbWebserver")->click();
        Find<QPushButton>(F, "btnCheckConnectionWebserver")->click();
        // Without a connection string the database test is off.
        Find<QPlainTextEdit>(F, "memCS")->clear();
        EXPECT_FALSE(Find<QPushButton>(F, "btnCheckConnection")->isEnabled());
        return int(mrCancel);
    };
    Dialogs.clear();
    S.DatabaseConnectionString = ServerDb->ConnectionString();
    S.ShowConfig();
    // One message for each test, in the order of the clicks. The one for the web server goes on
    // with details, among them the patch level.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Content, "Die Serverdatenbankverbindung wurde erfolgreich hergestellt.");
    EXPECT_TRUE(Dialogs[1].Content.startsWith(QStringLiteral("Die Serverdatenbankverbindung wurde erfolgreich hergestellt.\r\n\r\n")))
        << Dialogs[1].Content.toStdString();
    EXPECT_TRUE(Dialogs[1].Content.contains(QStringLiteral("Patchlevel: ")));
}

// The system's proxy of the environment, set for one test and put back.
class TProxyEnvironment {
public:
    // Saves and removes the variables, so the proxy settings of the machine can't decide the test.
    // A variable that was not set is not saved, or it would come back as an empty one.
    TProxyEnvironment()
    {
        for (const char* V : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            if (qEnvironmentVariableIsSet(V))
                FSaved[V] = qgetenv(V);
            qunsetenv(V);
        }
    }
    ~TProxyEnvironment()
    {
        // The test sets http_proxy itself, so it is removed first. If it had a value before, the
        // loop puts that back.
        qunsetenv("http_proxy");
        for (const auto& [Name, Value] : FSaved)
            qputenv(Name, Value);
    }

private:
    // The keys are pointers to string literals, which live as long as the program. They are
    // compared by address, which is enough here because the map is only filled once and walked
    // through.
    std::map<const char*, QByteArray> FSaved;
};

TEST_F(SyncWindowsTest, TheProxyButtonTakesTheSystemsProxyOrSaysThereIsNone)
{
    // Has to come before qputenv, as its constructor removes the variable.
    TProxyEnvironment Env;
    qputenv("http_proxy", "http://Proxy.Firma.de:3128");
    TKLSync S(AccountA);
    S.SyncMode = smWebserver;
    User = [&](QDialog& F) {
        EXPECT_FALSE(Find<QCheckBox>(F, "chkbxProxyActive")->isChecked());
        Find<QPushButton>(F, "btnGetProxy")->click();
        // The host comes out in small letters, although the variable has capitals, and the port is
        // split off into its own field.
        EXPECT_EQ(Find<QLineEdit>(F, "edProxyServer")->text(), "proxy.firma.de");
        EXPECT_EQ(Find<QSpinBox>(F, "edProxyPort")->value(), 3128);
        EXPECT_TRUE(Find<QCheckBox>(F, "chkbxProxyActive")->isChecked());
        Find<QPushButton>(F, "btnOk")->click();
        return F.result();
    };
    Dialogs.clear();
    EXPECT_TRUE(S.ShowConfig());
    // A proxy that is found is filled in without a message.
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(S.WebserverProxyServer, "proxy.firma.de");
    EXPECT_EQ(S.WebserverProxyPort, 3128);
    EXPECT_TRUE(S.WebserverProxyActive);

    // Without a system proxy the fields stay as they are.
    qunsetenv("http_proxy");
    User = [&](QDialog& F) {
        Find<QPushButton>(F, "btnGetProxy")->click();
        EXPECT_EQ(Find<QLineEdit>(F, "edProxyServer")->text(), "proxy.firma.de");
        EXPECT_EQ(Find<QSpinBox>(F, "edProxyPort")->value(), 3128);
        return int(mrCancel);
    };
    Dialogs.clear();
    S.ShowConfig();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Standardproxy auslesen");
    EXPECT_EQ(Dialogs[0].Content, "Keine Einstellungen für einen Standardproxy gefunden.");
    EXPECT_EQ(S.WebserverProxyServer, "proxy.firma.de");
}

// "Assistent": the connection wizard of the program, asked first how to
// connect, starts an empty field from a MariaDB server of the firm; the
// string entered there is tested and kept, masked on the screen.
TEST_F(SyncWindowsTest, TheWizardFillsTheConnectionThatIsThenTested)
{
    TKLSync S(AccountA);
    S.DatabaseConnectionString.clear();
    const QString Entered = ServerDb->ConnectionString();
    QString Started;
    // An index into the list of buttons: 0 is the first, 2 is "Abbruch".
    int Choice = 0;   // the button of the wizard's question
    Answer = [&](const TSeen& D) {
        // The wizard's question is recognised by one of its buttons. Its own buttons are answered
        // with numbers from 100 on, so 100 is the first and 102 cancels.
        if (D.Buttons.contains(QStringLiteral("MS-SQL Datenbank"))) {
            EXPECT_EQ(D.Instruction, "Serververbindung herstellen");
            EXPECT_EQ(D.Buttons, QStringList({"MS-SQL Datenbank", "Microsoft Access Datenbank", "Abbruch"}));
            return 100 + Choice;
        }
        return 6;
    };
    User = [&](QDialog& F) {
        // User is called for two windows. The click on the wizard button below opens the input
        // window while the call for the configuration is still running, so the name of the window
        // decides which part applies.
        if (F.objectName() == QLatin1String("frmInputQuery")) {
            auto* Text = Find<QPlainTextEdit>(F, "meValue");
            // The suggested text is kept before it is replaced, since it can be checked only after
            // the window has closed.
            Started = Text->toPlainText();
            Text->setPlainText(Entered);
            Find<QPushButton>(F, "btnOk")->click();
            return F.result();
        }
        auto* CS = Find<QPlainTextEdit>(F, "memCS");
        EXPECT_FALSE(Find<QPushButton>(F, "btnCheckConnection")->isEnabled());
        Find<QPushButton>(F, "btnCSWizard")->click();
        // The input window has been answered by the time click() returns, so the new text is
        // already in the field.
        EXPECT_EQ(CS->toPlainText(), Entered);
        EXPECT_EQ(Find<QPlainTextEdit>(F, "memCSNoPassword")->toPlainText(), MaskConnectionPassword(Entered));
        EXPECT_EQ(S.DatabaseConnectionString, Entered);
        EXPECT_TRUE(Find<QPushButton>(F, "btnCheckConnection")->isEnabled());
        Find<QPushButton>(F, "btnCheckConnection")->click();
        // "Abbruch" in the wizard changes nothing.
        Choice = 2;
        Find<QPushButton>(F, "btnCSWizard")->click();
        EXPECT_EQ(CS->toPlainText(), Entered);
        Find<QPushButton>(F, "btnOk")->click();
        return F.result();
    };
    Dialogs.clear();
    EXPECT_TRUE(S.ShowConfig());
    EXPECT_TRUE(Started.startsWith(QStringLiteral("Provider=MSDASQL.1;"))) << Started.toStdString();
    EXPECT_TRUE(Started.contains(QStringLiteral("Server=localhost;Port=3306;Database=KL;"))) << Started.toStdString();
    // The wizard's questions are in the list too, so the success message is searched for instead
    // of expected at a fixed place.
    QStringList Contents;
    for (const TSeen& D : Dialogs)
        Contents << D.Content;
    EXPECT_TRUE(Contents.contains(QStringLiteral("Die Serverdatenbankverbindung wurde erfolgreich hergestellt."))) << Contents.join(u'|').toStdString();
    EXPECT_EQ(S.DatabaseConnectionString, Entered);
    EXPECT_EQ(S.SyncMode, smDatabase);
}

} // namespace
