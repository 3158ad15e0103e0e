// A firm of three in the real programs: KLAdmin makes the central database
// on the MariaDB test server and its activation key, kelvo on it makes the
// first user, KLAdmin switches password login on, kelvo makes a user with a
// notebook, and a second kelvo on the notebook's own SQLite database takes
// the activation file, logs the user in (who must change his password),
// records time and synchronises twice; the office resets his password, which
// the notebook's next run brings, he changes it at his next login there and
// the run after takes the change to the office; then a run is broken off by
// the server killing its session, and one more follows. A second member of
// staff gets a notebook; a run killed with its kelvo holds up her run no
// longer than its heartbeat takes to stop, and a stamp changed on both sides
// is named in the closing note with the side that won.
// Every result is read from the databases; screenshots go to
// build/screenshots (FirmWeek-*.png).
#include "ProgramsUnderX.h"

#include "support/TestDatabases.h"

#include <QFile>
#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace kl::test;

namespace {

class FirmWeekTrial : public ProgramsUnderX {
protected:
    void SetUp() override
    {
        if (!TestDatabase::MySQLConfigured()) {
            if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL") == 1)
                FAIL() << "KL_TEST_MYSQL names no MariaDB test server";
            GTEST_SKIP() << "no MariaDB test server (KL_TEST_MYSQL)";
        }
        Prefix = QStringLiteral("FirmWeek");
        ProgramsUnderX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Server = TestDatabase::MySQLServer();
        Database = QStringLiteral("klfirm") + QString::number(QRandomGenerator::global()->bounded(1u << 30), 36);
        // The server computer's user: unixODBC with Debian's MariaDB driver.
        const QString Odbc = Home.filePath(QStringLiteral("server/odbc"));
        QDir().mkpath(Odbc);
        WriteFile(Odbc + QStringLiteral("/odbcinst.ini"),
                  "[MariaDB Unicode]\nDriver=libmaodbc.so\nDescription=MariaDB Connector/ODBC(Unicode)\n");
        WriteFile(Odbc + QStringLiteral("/odbc.ini"), "");
        ServerEnv = HomeEnv(Home.filePath(QStringLiteral("server")));
        ServerEnv.insert(QStringLiteral("ODBCSYSINI"), Odbc);
        ServerEnv.insert(QStringLiteral("ODBCINI"), Odbc + QStringLiteral("/odbc.ini"));
        NotebookEnv = HomeEnv(Home.filePath(NotebookFolder));
        Other.Env = HomeEnv(Home.filePath(Other.Folder));
        QDir().mkpath(Home.filePath(QStringLiteral("server/Documents")));
    }
    void TearDown() override
    {
        ProgramsUnderX::TearDown();
        if (!Database.isEmpty()) {
            QSqlDatabase Db = Central();
            if (Db.isOpen())
                QSqlQuery(Db).exec(QStringLiteral("drop database if exists `%1`").arg(Database));
        }
    }
    static void WriteFile(const QString& Path, const QByteArray& Bytes)
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Bytes);
    }

    // The central database (the server alone before it is made).
    QSqlDatabase Central()
    {
        const QString Name = QStringLiteral("trial-central");
        QSqlDatabase Db = QSqlDatabase::contains(Name) ? QSqlDatabase::database(Name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), Name);
        if (!Db.isOpen()) {
            Db.setHostName(Server.Host);
            Db.setPort(Server.Port);
            Db.setUserName(Server.User);
            Db.setPassword(Server.Password);
            Db.open();
        }
        return Db;
    }
    int CentralInt(const QString& SQL, const QVariantList& P = {})
    {
        return Int(Central(), SQL.arg(QStringLiteral("`") + Database + QStringLiteral("`")), P);
    }
    QString NotebookIni() const { return Home.filePath(NotebookFolder + QStringLiteral("/Kelvo/Kelvo.ini")); }
    QString ServerIni() const { return Home.filePath(QStringLiteral("server/Kelvo/Kelvo.ini")); }
    QString IniText(const QString& File) const
    {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
    Window Win(TProgramRun& R, const QString& Title, int Ms = 30000) { return WaitWindow(R, Title, Ms, Keep); }
    QString Windows(TProgramRun* R = nullptr) { return Listing() + (R ? Trace(*R) : QString()); }
    // Replaces the text of the focused field.
    void Field(const QString& Value)
    {
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+a")}));
        if (Value.isEmpty())
            ASSERT_TRUE(Keys({QStringLiteral("BackSpace")}));
        else
            ASSERT_TRUE(Type(Value));
    }

    // ------------------------------------------------------------ the steps

    void CentralDatabaseFromKLAdmin()
    {
        Admin = Launch(QStringLiteral("KLAdmin"), {QStringLiteral("/createmysql")}, ServerEnv);
        const Window Wizard = Win(*Admin, QStringLiteral("^Neue MySQL-Datenbank anlegen"));
        ASSERT_TRUE(Wizard) << Windows(Admin).toStdString();
        Shot(QStringLiteral("01-Wizard"));
        const QRect W = Placed(Wizard);
        ASSERT_TRUE(ClickAt(W.topLeft() + WizardServer));
        ASSERT_NO_FATAL_FAILURE(Field(Server.Host));
        ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
        ASSERT_NO_FATAL_FAILURE(Field(QString::number(Server.Port)));
        ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
        ASSERT_NO_FATAL_FAILURE(Field(Server.User));
        ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
        ASSERT_NO_FATAL_FAILURE(Field(Server.Password));
        ASSERT_TRUE(ClickAt(Placed(Wizard).topLeft() + WizardDatabase));
        ASSERT_NO_FATAL_FAILURE(Field(Database));
        Shot(QStringLiteral("02-WizardFilled"));
        ASSERT_TRUE(ClickAt(Placed(Wizard).bottomRight() - WizardCreate));  // "Datenbank Erzeugen"
        const Window Sure = Win(*Admin, QStringLiteral("^KLAdmin$"));
        ASSERT_TRUE(Sure) << Windows(Admin).toStdString();
        Shot(QStringLiteral("03-Create"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(*Admin, Sure));
        // The shared login is offered once the structure stands.
        ASSERT_TRUE(Until([&] { return CentralInt(QStringLiteral("select count(*) from %1.system")) == 1; }, 90000))
            << Windows(Admin).toStdString();
        ASSERT_TRUE(Win(*Admin, QStringLiteral("^KLAdmin$"), 60000)) << Windows(Admin).toStdString();
        Shot(QStringLiteral("04-SharedLogin"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Gone(*Admin, Wizard, 30000)) << Windows(Admin).toStdString();
        EXPECT_EQ(CentralInt(QStringLiteral("select max(patchlevel) from %1.system")) > 80, true);
        // The connection is kept in the server computer's Kelvo.ini.
        ASSERT_TRUE(Until([&] {
            const QString Ini = IniText(ServerIni());
            return Ini.contains(QStringLiteral("Databasetype=3")) && Ini.contains(QStringLiteral("ConnectionStringMySQL="));
        })) << IniText(ServerIni()).toStdString();
        Shot(QStringLiteral("05-Admin"));
    }

    void ActivationKeyFromKLAdmin()
    {
        ASSERT_TRUE(Admin && Admin->Running());
        // Nothing sets the key but the administrator in KLAdmin.
        const Window Main = Win(*Admin, QStringLiteral("^Kelvo - Administration"));
        ASSERT_TRUE(Main) << Windows(Admin).toStdString();
        Shot(QStringLiteral("06-AdminMain"));
        // "Programm" → "Aktivierungsschlüssel für die Synchronisation erzeugen ...".
        // (Without language files "Sprache" is hidden: the first item is the structure log.)
        ASSERT_TRUE(Keys({QStringLiteral("alt+p"), QStringLiteral("Down"), QStringLiteral("Down")}));
        ASSERT_TRUE(MenuOpen());
        Shot(QStringLiteral("06a-AdminMenu"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        const Window Done = Win(*Admin, QStringLiteral("^KLAdmin$"));
        Shot(QStringLiteral("06b-ActivationKey"));
        EXPECT_TRUE(Done) << Windows(Admin).toStdString();
        if (Done)
            Keys({QStringLiteral("Return")});
        EXPECT_TRUE(Until([&] { return IniText(ServerIni()).contains(QStringLiteral("ActivationKey=")); }, 5000))
            << "KLAdmin sets no [Security] ActivationKey\n" << IniText(ServerIni()).toStdString();
    }

    // The firm's users log in with name and password: KLAdmin's page
    // "Anmeldemodus", opened by the built-in administrator.
    void PasswordLoginFromKLAdmin()
    {
        ASSERT_TRUE(Admin && Admin->Running());
        const Window Main = Win(*Admin, QStringLiteral("^Kelvo - Administration"));
        ASSERT_TRUE(Main) << Windows(Admin).toStdString();
        ASSERT_TRUE(ClickAt(Placed(Main).topLeft() + AdminLoginModeTool));
        const Window Login = Win(*Admin, QStringLiteral("^Login$"));
        ASSERT_TRUE(Login) << "the tool bar's \"Anmeldemodus\" opens no login\n" << Windows(Admin).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+b")}));
        ASSERT_NO_FATAL_FAILURE(Field(QStringLiteral("KLADMIN")));
        ASSERT_TRUE(Keys({QStringLiteral("alt+k")}));
        ASSERT_TRUE(Type(QStringLiteral("brundel")));
        Shot(QStringLiteral("08a-AdminLogin"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Gone(*Admin, Login)) << Windows(Admin).toStdString();
        Activate(Main);
        ASSERT_TRUE(Keys({QStringLiteral("alt+a")}));  // "Anmeldedialog (Benutzername, Passwort)"
        EXPECT_TRUE(Until([&] { return CentralInt(QStringLiteral("select UsePassword from %1.system")) == 1; }, 10000))
            << Windows(Admin).toStdString();
        Shot(QStringLiteral("08b-LoginMode"));
        Terminate(*Admin);
    }

    void KelvoOnTheCentralDatabase()
    {
        Office = Launch(QStringLiteral("kelvo"), {}, ServerEnv);
        const Window Welcome = Win(*Office, QStringLiteral("^Kelvo - Wegweiser$"), 60000);
        ASSERT_TRUE(Welcome) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));
        ASSERT_TRUE(Gone(*Office, Welcome));
        // The first user of the central database.
        const Window NewUser = Win(*Office, QStringLiteral("^Kelvo$"), 60000);
        ASSERT_TRUE(NewUser) << Windows(Office).toStdString();
        Shot(QStringLiteral("07-KelvoCentral"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(*Office, NewUser));
        const Window Rights = Win(*Office, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(Rights) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Win(*Office, QStringLiteral("^Mitarbeiterdaten"))) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+v")}));
        ASSERT_TRUE(Type(QStringLiteral("Clara")));
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Type(QStringLiteral("Chef")));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(Win(*Office, QStringLiteral("^Kelvo$"))) << "no autostart question\n" << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Until([&] { return CentralInt(QStringLiteral("select count(*) from %1.users where lastname = 'Chef' and isloggedin = 1")) == 1; }, 60000))
            << Windows(Office).toStdString();
        const Window Tip = Win(*Office, QStringLiteral("Tipp des Tages"));
        ASSERT_TRUE(Tip) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
        ASSERT_TRUE(Gone(*Office, Tip));
        Window Icon = 0;
        ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, Office->Pid())) != 0; })) << Windows(Office).toStdString();
        ASSERT_TRUE(ClickAt(Placed(Icon).center()));
        ASSERT_TRUE(Until([&] {
            for (const auto& [W, Name] : Shown(*Office))
                if (Name.startsWith(QStringLiteral("Kelvo")) && Placed(W).width() > 600)
                    PM = W;
            return PM != 0;
        })) << Windows(Office).toStdString();
        Keep = {PM};
        // Without projects it offers to make one.
        if (const Window Offer = Win(*Office, QStringLiteral("^Kelvo$"), 5000)) {
            ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
            ASSERT_TRUE(Gone(*Office, Offer));
        }
        Shot(QStringLiteral("08-KelvoCentralUser"));
    }

    // The office makes the user First Last (login Login) with a notebook;
    // opened again from the user manager (the user's row: the second one,
    // or, with Search, the first of those it finds), his synchronisation
    // is switched on, and the activation file goes to the notebook in front.
    void UserWithANotebook(const QString& First, const QString& Last, const QString& Login, const QString& Search = QString())
    {
        ASSERT_TRUE(Office && Office->Running() && PM);
        // Without the key from KLAdmin the rest of the trial goes on with one
        // written by hand; the notebook's Kelvo.ini gets the same key.
        if (!IniText(ServerIni()).contains(QStringLiteral("ActivationKey="))) {
            QFile F(ServerIni());
            ASSERT_TRUE(F.open(QIODevice::Append));
            F.write("\n[Security]\nActivationKey=trial-activation-key-0123456789\n");
        }
        const QRegularExpression KeyLine(QStringLiteral("ActivationKey=[^\r\n]*"));
        const QString Key = KeyLine.match(IniText(ServerIni())).captured(0);
        ASSERT_FALSE(Key.isEmpty());
        QDir().mkpath(QFileInfo(NotebookIni()).absolutePath());
        WriteFile(NotebookIni(), (QStringLiteral("[Security]\n") + Key + u'\n').toUtf8());
        Activate(PM);
        ASSERT_TRUE(Keys({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Return")}));  // "Mitarbeiterverwaltung"
        const Window Manager = Win(*Office, QStringLiteral("^Mitarbeiterverwaltung"));
        ASSERT_TRUE(Manager) << Windows(Office).toStdString();
        QThread::msleep(800);
        Shot(QStringLiteral("09-UserManager"));
        ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + ManagerAddUser));  // "Neuen Benutzer hinzufügen"
        const Window User = Win(*Office, QStringLiteral("^Mitarbeiterdaten"));
        ASSERT_TRUE(User) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+v")}));
        ASSERT_TRUE(Type(First));
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Type(Last));
        ASSERT_TRUE(Keys({QStringLiteral("alt+b")}));
        ASSERT_NO_FATAL_FAILURE(Field(Login));
        ASSERT_TRUE(Keys({QStringLiteral("alt+p")}));
        ASSERT_TRUE(Type(QStringLiteral("Start123")));
        ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));
        ASSERT_TRUE(Type(QStringLiteral("Start123")));
        Shot(QStringLiteral("10-NewUser"));
        ASSERT_TRUE(Keys({QStringLiteral("Tab"), QStringLiteral("space")}));  // "Passwort bei nächster Anmeldung ändern"
        Shot(QStringLiteral("11-NewUserFilled"));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+Return")}));
        // He has no account on this computer: entered all the same.
        const Window NoAccount = Win(*Office, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(NoAccount) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(*Office, User)) << Windows(Office).toStdString();
        ASSERT_TRUE(Until([&] { return CentralInt(QStringLiteral("select count(*) from %1.users where shortcut = ? and changepwonlogin = 1"), {Login}) == 1; }))
            << Windows(Office).toStdString();
        // Opened again, his synchronisation is switched on ("Zusatzmodule").
        Activate(Manager);
        QPoint Row = ManagerSecondRow;
        if (!Search.isEmpty()) {
            ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + ManagerSearch));  // "Suche nach Nr./Name/Vorname"
            ASSERT_TRUE(Type(Search));
            QThread::msleep(1500);  // the list follows the search half a second after the last key
            Row = ManagerFirstRow;
        }
        ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + Row));
        ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + ManagerEditUser));  // "Benutzer bearbeiten"
        const Window Again = Win(*Office, QStringLiteral("^Mitarbeiterdaten"));
        ASSERT_TRUE(Again) << Windows(Office).toStdString();
        ASSERT_TRUE(ClickAt(Placed(Again).topLeft() + UserAddOns));  // "Zusatzmodule"
        Shot(QStringLiteral("12-UserAgain"));
        ASSERT_TRUE(ClickAt(Placed(Again).topLeft() + UserSync));  // "Datensynchronisation für Benutzer aktivieren"
        // "PC/Notebook", then the note on the file, then its folder.
        ASSERT_TRUE(Win(*Office, QStringLiteral("^Kelvo$"))) << Windows(Office).toStdString();
        Shot(QStringLiteral("13-SyncKind"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Win(*Office, QStringLiteral("^Kelvo$"))) << Windows(Office).toStdString();
        Shot(QStringLiteral("14-SyncNote"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        const Window Folder = Win(*Office, QStringLiteral("Zielverzeichnis"));
        ASSERT_TRUE(Folder) << Windows(Office).toStdString();
        Shot(QStringLiteral("15-SyncFolder"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        const QString Name = QStringLiteral("KLSyncActivate_") + Login + QStringLiteral(".kla");
        const QString File = Home.filePath(QStringLiteral("server/Documents/") + Name);
        ASSERT_TRUE(Until([&] { return QFileInfo::exists(File); })) << Windows(Office).toStdString();
        Shot(QStringLiteral("16-SyncActive"));
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.syncclients s join %1.users u on u.user_nr = s.user_nr "
                                            "where u.shortcut = ? and s.isactive = 1"), {Login}), 1);
        // The file goes to the notebook's documents.
        QDir().mkpath(Home.filePath(NotebookFolder + QStringLiteral("/Documents")));
        ASSERT_TRUE(QFile::copy(File, Home.filePath(NotebookFolder + QStringLiteral("/Documents/") + Name)));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));  // the note that it is active
        // Not sent by mail: it was copied.
        const Window Mail = Win(*Office, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(Mail) << Windows(Office).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Gone(*Office, Mail));
        Activate(Again);
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));
        ASSERT_TRUE(Gone(*Office, Again)) << Windows(Office).toStdString();
        Activate(Manager);
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
    }

    QString NotebookDb() const { return Home.filePath(NotebookFolder + QStringLiteral("/Kelvo/kl.db")); }
    int NotebookInt(const QString& SQL, const QVariantList& P = {})
    {
        return Int(NotebookSQL(), SQL, P);
    }
    QSqlDatabase NotebookSQL() { return SQLite(NotebookFolder, NotebookDb()); }

    // The notebook's login window and password dialog, filled in by the user.
    void LogIn(const QString& Password)
    {
        Keys({QStringLiteral("alt+b")});
        Field(NotebookUser);
        Keys({QStringLiteral("alt+k")});
        Type(Password);
        Keys({QStringLiteral("Return")});
    }
    void NewPassword(const QString& Old, const QString& New)
    {
        Keys({QStringLiteral("alt+a")});
        Type(Old);
        Keys({QStringLiteral("alt+n")});
        Type(New);
        Keys({QStringLiteral("alt+p")});
        Type(New);
        Keys({QStringLiteral("Return")});
    }

    // The notebook's first start: the activation file is taken, the user
    // logs in with the password he was given and must change it.
    void NotebookTakesTheActivation()
    {
        Notebook = Launch(QStringLiteral("kelvo"), {}, NotebookEnv);
        bool AskedNewPassword = false, Confirmed = false, NewUserForm = false, Chosen = false, FirstRun = false,
             StartAnswered = false, ChangeStored = false;
        // A second after the run's row is finished, its progress is gone.
        QElapsedTimer Ended;
        auto RunEnded = [&] {
            if (!Ended.isValid() && FinishedRuns() > 0)
                Ended.start();
            return Ended.isValid() && Ended.elapsed() > 1000;
        };
        int Questions = 0;
        QList<Window> Handled;
        const bool Done = Until([&] {
            for (const auto& [W, Name] : Shown(*Notebook)) {
                const QRect At = Placed(W);
                // The progress of the new database's structure is only watched.
                // Small windows: progress windows, only watched; the note
                // that the password was changed; the question before the
                // first run and the note at its end.
                const bool Small = Name == QStringLiteral("Kelvo") && At.height() < 140;
                if (Handled.contains(W))
                    continue;
                if (Small) {
                    if (AskedNewPassword && !Confirmed) {
                        Confirmed = true;
                    } else if (FirstRun && !StartAnswered) {
                        StartAnswered = true;
                        Handled << W;
                        Activate(W);
                        Keys({QStringLiteral("alt+j")});
                        continue;
                    } else if (StartAnswered && RunEnded()) {
                        Handled << W;
                        Activate(W);
                        Shot(QStringLiteral("18c-FirstRunDone"));
                        Keys({QStringLiteral("Return")});
                        continue;
                    } else {
                        continue;
                    }
                }
                Handled << W;
                Activate(W);
                if (Name == QStringLiteral("Kelvo - Wegweiser")) {
                    Keys({QStringLiteral("alt+w")});
                } else if (Name == QStringLiteral("Login")) {
                    Shot(QStringLiteral("17-NotebookLogin"));
                    LogIn(QStringLiteral("Start123"));
                } else if (Name == QStringLiteral("Passwort ändern")) {
                    AskedNewPassword = true;
                    Shot(QStringLiteral("18-NewPassword"));
                    NewPassword(QStringLiteral("Start123"), QStringLiteral("Neu45678"));
                } else if (Name == QStringLiteral("Synchronisation")) {
                    // The activated notebook fetches the server's rows at once.
                    FirstRun = true;
                    ChangeStored = NotebookInt(QStringLiteral("select changepwonlogin from users where shortcut = ?"), {NotebookUser}) == 0;
                    Shot(QStringLiteral("18b-FirstRun"));
                    Keys({QStringLiteral("alt+s")});
                } else if (Name.contains(QStringLiteral("Tipp des Tages"))) {
                    Keys({QStringLiteral("alt+s")});
                    return true;
                } else if (Name == QStringLiteral("Mitarbeiterdaten")) {
                    NewUserForm = true;
                    return true;
                } else if (Name == QStringLiteral("Kelvo") && At.width() < 700) {
                    Shot(QStringLiteral("17-NotebookQuestion%1").arg(++Questions));
                    if (!Chosen && At.height() > 280) {
                        Chosen = true;
                        ClickAt(At.topLeft() + ActivateChoice);  // "Synchronisation aktivieren"
                    }
                    else
                        Keys({QStringLiteral("Return")});
                }
            }
            return !Notebook->Running();
        }, 120000);
        Shot(QStringLiteral("19-NotebookStarted"));
        ASSERT_TRUE(Done && Notebook->Running()) << Windows(Notebook).toStdString();
        ASSERT_FALSE(NewUserForm) << "the activation file was not taken: kelvo asks for a new user";
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from users where shortcut = ? and isloggedin = 1"), {NotebookUser}), 1);
        EXPECT_TRUE(AskedNewPassword) << "the first login does not ask for the new password the server asks";
        EXPECT_TRUE(FirstRun) << "the activation starts no first run";
        EXPECT_EQ(NotebookInt(QStringLiteral("select usepassword from system")), 1);
        // The change was stored before the first run began.
        EXPECT_TRUE(ChangeStored);
    }

    // The notebook's project manager, opened from the tray.
    void OpenNotebookProjectManager()
    {
        Window Icon = 0;
        ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, Notebook->Pid())) != 0; })) << Windows(Notebook).toStdString();
        ASSERT_TRUE(ClickAt(Placed(Icon).center()));
        ASSERT_TRUE(Until([&] {
            for (const auto& [W, Name] : Shown(*Notebook))
                if (Name.startsWith(QStringLiteral("Kelvo")) && Placed(W).width() > 600)
                    NotebookPM = W;
            return NotebookPM != 0;
        })) << Windows(Notebook).toStdString();
        Keep << NotebookPM;
    }

    // On the road: a project of his own from the wizard the empty project
    // manager offers, and yesterday's 09:00 to 10:30 entered late on it.
    void RecordTimeOnTheNotebook()
    {
        ASSERT_TRUE(Notebook && Notebook->Running());
        ASSERT_NO_FATAL_FAILURE(OpenNotebookProjectManager());
        // The first run after the activation set the mark: the title names it.
        const QString Title = Desktop.Title(NotebookPM);
        EXPECT_TRUE(Title.contains(QStringLiteral("SyncClient [Letzter Abgleich: ")) && !Title.contains(QStringLiteral("keiner")))
            << Title.toStdString();
        // A notebook that has synchronised and has no projects is asked at its
        // start whether to make one: yes opens the wizard.
        if (const Window Ask = Win(*Notebook, QStringLiteral("^Kelvo$"), 5000)) {
            Shot(QStringLiteral("22b-NewProjectQuestion"));
            Activate(Ask);
            ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        } else {
            Activate(NotebookPM);
            ASSERT_TRUE(ClickAt(Placed(NotebookPM).topLeft() + ToolNewProject));
        }
        const Window Wizard = Win(*Notebook, QStringLiteral("^Neues Projekt anlegen"));
        ASSERT_TRUE(Wizard) << Windows(Notebook).toStdString();
        ASSERT_TRUE(Type(QStringLiteral("Montage")));
        Shot(QStringLiteral("23-Wizard"));
        ASSERT_TRUE(ClickAt(Placed(Wizard).bottomRight() - WizardOk));
        // Without a billing rate it may ask whether to make the project anyway.
        if (Win(*Notebook, QStringLiteral("^Kelvo$"), 5000)) {
            ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        }
        ASSERT_TRUE(Gone(*Notebook, Wizard)) << Windows(Notebook).toStdString();
        Project = Text(NotebookSQL(), QStringLiteral("select project_nr from projects where projectname = 'Montage' and storniert is null"));
        ASSERT_FALSE(Project.isEmpty());
        QThread::msleep(800);
        Shot(QStringLiteral("24-Project"));
        Activate(NotebookPM);
        ASSERT_TRUE(ClickAt(Placed(NotebookPM).topLeft() + NotebookTreeRow));
        QThread::msleep(500);
        Shot(QStringLiteral("24b-ProjectChosen"));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+t")}));
        const Window Late = Win(*Notebook, QStringLiteral("^Nachtrag"));
        ASSERT_TRUE(Late) << Windows(Notebook).toStdString();
        const QRect L = Placed(Late);
        ASSERT_TRUE(FillLateEntry(L, LateDayBack, LateFrom, LateTill, QStringLiteral("09:00"), QStringLiteral("10:30")));
        Shot(QStringLiteral("25-LateEntry"));
        ASSERT_TRUE(ClickAt(Placed(Late).bottomRight() - LateSave));  // "Speichern und Schließen"
        ASSERT_TRUE(Gone(*Notebook, Late)) << Windows(Notebook).toStdString();
        ASSERT_TRUE(Until([&] {
            return NotebookInt(QStringLiteral("select count(*) from times t join users u on u.user_nr = t.user_nr where t.project_nr = ? "
                                              "and u.shortcut = 'BBAUER' and t.minutesneeded = 90 and t.storniert is null"),
                               {Project}) == 1;
        })) << Windows(Notebook).toStdString();
    }

    // The rows of the tables a run moves, and their last change, per side.
    QString Fingerprint(QSqlDatabase Db, const QString& Prefix)
    {
        QString F;
        for (const char* T : {"times", "projects", "userprojects", "clients", "users", "history", "todo"})
            F += QStringLiteral("%1 %2 %3\n").arg(QLatin1String(T))
                     .arg(Int(Db, QStringLiteral("select count(*) from %1%2").arg(Prefix, QLatin1String(T))))
                     .arg(Text(Db, QStringLiteral("select max(lastchange) from %1%2").arg(Prefix, QLatin1String(T))));
        return F;
    }
    QString BothSides()
    {
        return Fingerprint(NotebookSQL(), QString()) + Fingerprint(Central(), QStringLiteral("`") + Database + QStringLiteral("`."));
    }

    // "Programm" → "Datenbank synchronisieren ..." on the notebook: the
    // summary of the scan, whose "Synchronisieren" starts the run.
    Window OpenSyncSummary(const QString& ShotName)
    {
        Activate(NotebookPM);
        Keys({QStringLiteral("alt+p"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});
        if (!MenuOpen())
            return 0;
        Shot(ShotName + QStringLiteral("-Menu"));
        Keys({QStringLiteral("Return")});
        const Window Summary = Win(*Notebook, QStringLiteral("^Synchronisation$"), 60000);
        if (Summary) {
            QThread::msleep(500);
            Shot(ShotName);
        }
        return Summary;
    }
    // The closing note of a run, shot and closed; false when none came.
    // With Said, its text is copied first as a user copies it: a click into
    // the text, Ctrl+A, Ctrl+C.
    bool CloseNote(const QString& ShotName, int Ms = 60000, QString* Said = nullptr)
    {
        const Window Note = Win(*Notebook, QStringLiteral("^Kelvo$"), Ms);
        if (!Note)
            return false;
        Shot(ShotName);
        if (Said) {
            ClickAt(Placed(Note).topLeft() + NoteText);
            Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
            *Said = ClipboardText();
        }
        Keys({QStringLiteral("Return")});
        return Gone(*Notebook, Note);
    }
    int FinishedRuns() { return NotebookInt(QStringLiteral("select count(*) from syncruns where timeend is not null")); }
    // "Synchronisieren" and "Ja" to the question whether to start now.
    void StartTheRun()
    {
        ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
        const Window Ask = Win(*Notebook, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(Ask) << Windows(Notebook).toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(*Notebook, Ask));
    }

    // One whole run from the menu, without errors. When the scan found no
    // changed row at all and NothingFound is given, the question for a
    // range to scan instead is cancelled and NothingFound set.
    void SyncFromTheMenu(const QString& ShotName, bool* NothingFound = nullptr)
    {
        const int Before = FinishedRuns();
        const Window Summary = OpenSyncSummary(ShotName);
        ASSERT_TRUE(Summary) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        Window RangeQuestion = 0;
        ASSERT_TRUE(Until([&] {
            if (FinishedRuns() > Before)
                return true;
            for (const auto& [W, Name] : Shown(*Notebook))
                if (Name == QStringLiteral("Kelvo") && !Keep.contains(W) && Placed(W).height() > 300)
                    RangeQuestion = W;
            return RangeQuestion != 0;
        }, 60000)) << Windows(Notebook).toStdString();
        if (RangeQuestion) {
            // "Derzeit stehen keine Datensätze zur Synchronisation an."
            ASSERT_TRUE(NothingFound) << "the scan found no changed row\n" << Windows(Notebook).toStdString();
            *NothingFound = true;
            Shot(ShotName + QStringLiteral("-NothingToDo"));
            Activate(RangeQuestion);
            ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
            ASSERT_TRUE(Gone(*Notebook, RangeQuestion)) << Windows(Notebook).toStdString();
            EXPECT_EQ(FinishedRuns(), Before);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(RunFinished(Before, ShotName));
    }
    // The run that started after Before finished runs ended without errors; its closing note is closed.
    void RunFinished(int Before, const QString& ShotName, QString* Said = nullptr)
    {
        ASSERT_TRUE(Until([&] { return FinishedRuns() > Before; }, 90000)) << Windows(Notebook).toStdString();
        QThread::msleep(1000);
        ASSERT_TRUE(CloseNote(ShotName + QStringLiteral("-Done"), 60000, Said)) << Windows(Notebook).toStdString();
        EXPECT_EQ(NotebookInt(QStringLiteral("select errors from syncruns order by timestart desc")), 0);
    }

    void SyncTwice()
    {
        ASSERT_TRUE(Notebook && Notebook->Running() && NotebookPM);
        ASSERT_NO_FATAL_FAILURE(SyncFromTheMenu(QStringLiteral("26-FirstSync")));
        // The mark of the run is kept on both sides; his day is on the server.
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from syncclients where LastSyncDate is not null")), 1);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.syncclients where LastSyncDate is not null")), 1);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.times where project_nr = ? and minutesneeded = 90 and storniert is null"),
                             {Project}), 1);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.projects where project_nr = ?"), {Project}), 1);
        // His new password went up and stays on the notebook: no change asked again.
        const QString Hash = Text(NotebookSQL(), QStringLiteral("select password from users where shortcut = 'BBAUER'"));
        EXPECT_EQ(NotebookInt(QStringLiteral("select changepwonlogin from users where shortcut = 'BBAUER'")), 0);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.users where shortcut = 'BBAUER' and password = ? and changepwonlogin = 0"),
                             {Hash}), 1);
        // The second run finds nothing to move and no collision: no row changes on either side.
        // (Whether the scan lists the rows that are the same on both sides
        // depends on the second they were written in.)
        const QString Before = BothSides();
        bool NothingFound = false;
        ASSERT_NO_FATAL_FAILURE(SyncFromTheMenu(QStringLiteral("27-SecondSync"), &NothingFound));
        EXPECT_EQ(BothSides(), Before);
        std::cout << "FirmWeek: the second run " << (NothingFound ? "found no changed row" : "ran and moved no row") << "\n";
    }

    QString CentralText(const QString& SQL, const QVariantList& P = {})
    {
        return Text(Central(), SQL.arg(QStringLiteral("`") + Database + QStringLiteral("`")), P);
    }
    QString NotebookPassword() { return Text(NotebookSQL(), QStringLiteral("select password from users where shortcut = 'BBAUER'")); }
    QString CentralPassword() { return CentralText(QStringLiteral("select password from %1.users where shortcut = 'BBAUER'")); }

    // The office resets his password in the user manager: the user's
    // context menu, "Passwort zurücksetzen", "Ja", the note with the new one.
    void ResetAtTheOffice()
    {
        Activate(PM);
        ASSERT_TRUE(Keys({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Return")}));  // "Mitarbeiterverwaltung"
        const Window Manager = Win(*Office, QStringLiteral("^Mitarbeiterverwaltung"));
        ASSERT_TRUE(Manager) << Windows(Office).toStdString();
        QThread::msleep(800);
        ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + ManagerSecondRow));
        ASSERT_TRUE(ClickAt(Placed(Manager).topLeft() + ManagerSecondRow, 3));
        ASSERT_TRUE(MenuOpen()) << Windows(Office).toStdString();
        Shot(QStringLiteral("31-UserMenu"));
        // The fourth of its five items.
        const QRect Menu = Menus().front();
        ASSERT_TRUE(ClickAt(QPoint(Menu.center().x(), Menu.top() + Menu.height() * 7 / 10)));
        const Window Ask = Win(*Office, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(Ask) << Windows(Office).toStdString();
        Shot(QStringLiteral("32-ResetQuestion"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(*Office, Ask));
        const Window Note = Win(*Office, QStringLiteral("^Kelvo$"));
        ASSERT_TRUE(Note) << Windows(Office).toStdString();
        Shot(QStringLiteral("33-ResetNote"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Gone(*Office, Note));
        Activate(Manager);
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(Gone(*Office, Manager)) << Windows(Office).toStdString();
    }

    // kelvo on the notebook ended and started again: the user logs in with
    // Password and, where he must, changes it to Changed.
    void NotebookLogsInAgain(const QString& Password, const QString& Changed, bool& AskedNewPassword)
    {
        QElapsedTimer Took;
        Took.start();
        ASSERT_TRUE(Terminate(*Notebook)) << Trace(*Notebook).toStdString();
        std::cout << "FirmWeek: the notebook's kelvo ended " << Took.elapsed() << " ms after SIGTERM\n";
        ASSERT_NO_FATAL_FAILURE(NotebookStartsAgain(Password, Changed, AskedNewPassword));
    }
    // kelvo started on the notebook in front once its last one has ended.
    void NotebookStartsAgain(const QString& Password, const QString& Changed, bool& AskedNewPassword)
    {
        Keep.removeAll(NotebookPM);
        NotebookPM = 0;
        Notebook = Launch(QStringLiteral("kelvo"), {}, NotebookEnv);
        AskedNewPassword = false;
        bool LoggedIn = false;
        QList<Window> Handled;
        QElapsedTimer Quiet;   // since the last window was handled, once logged in
        const bool Done = Until([&] {
            for (const auto& [W, Name] : Shown(*Notebook)) {
                const QRect At = Placed(W);
                // Small windows are progress windows, only watched, or the
                // note that the password was changed.
                const bool Small = Name == QStringLiteral("Kelvo") && At.height() < 140;
                if (Handled.contains(W) || (Small && !AskedNewPassword))
                    continue;
                Handled << W;
                Activate(W);
                Quiet.start();
                if (Name == QStringLiteral("Kelvo - Wegweiser")) {
                    Keys({QStringLiteral("alt+w")});
                } else if (Name == QStringLiteral("Login")) {
                    Shot(QStringLiteral("35-NotebookLoginAgain"));
                    LogIn(Password);
                    LoggedIn = true;
                } else if (Name == QStringLiteral("Passwort ändern")) {
                    AskedNewPassword = true;
                    Shot(QStringLiteral("36-NewPasswordAgain"));
                    NewPassword(Password, Changed);
                } else if (Name.contains(QStringLiteral("Tipp des Tages"))) {
                    Keys({QStringLiteral("alt+s")});
                    return true;
                } else if (Name.startsWith(QStringLiteral("Kelvo")) && At.width() < 700) {
                    Shot(QStringLiteral("36b-NotebookNote%1").arg(Handled.size()));
                    Keys({QStringLiteral("Return")});
                }
            }
            // Without the tip of the day: logged in, the tray icon there and no new window for three seconds.
            return !Notebook->Running()
                   || (LoggedIn && Quiet.isValid() && Quiet.elapsed() > 3000 && Desktop.EmbeddedIcon(Desktop.Root, Notebook->Pid()) != 0
                       && NotebookInt(QStringLiteral("select count(*) from users where shortcut = ? and isloggedin = 1"), {NotebookUser}) == 1);
        }, 90000);
        Shot(QStringLiteral("37-NotebookStartedAgain"));
        ASSERT_TRUE(Done && Notebook->Running()) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(OpenNotebookProjectManager());
    }

    // The office resets his password; his notebook's next run brings the
    // reset although the notebook wrote his row since; he must change it at
    // the next login there, and the next run takes the change to the office.
    void PasswordResetAtTheOffice()
    {
        ASSERT_TRUE(Office && Office->Running() && PM && Notebook && Notebook->Running() && NotebookPM);
        const QString Own = CentralPassword();
        ASSERT_EQ(NotebookPassword(), Own);
        ASSERT_NO_FATAL_FAILURE(ResetAtTheOffice());
        ASSERT_TRUE(Until([&] { return CentralInt(QStringLiteral("select changepwonlogin from %1.users where shortcut = 'BBAUER'")) == 1; }));
        const QString Reset = CentralPassword();
        EXPECT_NE(Reset, Own);
        EXPECT_EQ(CentralInt(QStringLiteral("select changepwonlogin from %1.users where shortcut = 'CHEF' or lastname = 'Chef'")), 0);

        ASSERT_NO_FATAL_FAILURE(SyncFromTheMenu(QStringLiteral("34-SyncAfterTheReset")));
        EXPECT_EQ(NotebookPassword(), Reset);
        EXPECT_EQ(NotebookInt(QStringLiteral("select changepwonlogin from users where shortcut = 'BBAUER'")), 1);
        EXPECT_EQ(CentralPassword(), Reset) << "the notebook sent its old password back over the reset";
        EXPECT_EQ(CentralInt(QStringLiteral("select changepwonlogin from %1.users where shortcut = 'BBAUER'")), 1);

        bool AskedNewPassword = false;
        ASSERT_NO_FATAL_FAILURE(NotebookLogsInAgain(QStringLiteral("tandriko"), QStringLiteral("Neu24680"), AskedNewPassword));
        EXPECT_TRUE(AskedNewPassword) << "the login after the reset does not ask for a new password";
        const QString Changed = NotebookPassword();
        EXPECT_NE(Changed, Reset);
        EXPECT_EQ(NotebookInt(QStringLiteral("select changepwonlogin from users where shortcut = 'BBAUER'")), 0);

        ASSERT_NO_FATAL_FAILURE(SyncFromTheMenu(QStringLiteral("38-SyncAfterTheChange")));
        EXPECT_EQ(CentralPassword(), Changed) << "the changed password did not reach the office";
        EXPECT_EQ(CentralInt(QStringLiteral("select changepwonlogin from %1.users where shortcut = 'BBAUER'")), 0);
        EXPECT_EQ(NotebookPassword(), Changed);
        EXPECT_EQ(NotebookInt(QStringLiteral("select changepwonlogin from users where shortcut = 'BBAUER'")), 0);
    }

    // The connections the server holds to the central database, but the trial's own.
    QList<int> ServerSessions()
    {
        QList<int> Ids;
        QSqlQuery Q(Central());
        Q.prepare(QStringLiteral("select id from information_schema.processlist where db = ? and id <> connection_id()"));
        Q.addBindValue(Database);
        if (Q.exec())
            while (Q.next())
                Ids << Q.value(0).toInt();
        return Ids;
    }

    // The server ends the notebook's session while its run moves rows; the
    // next run starts at once, replaces the broken one and moves them all.
    void BrokenRunThenARunWithoutWaiting()
    {
        ASSERT_TRUE(Notebook && Notebook->Running() && NotebookPM);
        // Meanwhile the office takes over a client list: enough rows to keep the run going.
        constexpr int NewClients = 20000;
        ASSERT_TRUE(Exec(Central(), QStringLiteral("insert into `%1`.clients (client_nr, clientname, active, lastchange) "
                                                   "select concat('{', upper(uuid()), '}'), concat('Kunde ', seq), 1, utc_timestamp() "
                                                   "from `%1`.seq_1_to_%2").arg(Database).arg(NewClients)));
        const QString Account = Text(NotebookSQL(), QStringLiteral("select syncclient_nr from syncclients"));
        const int ClientsBefore = NotebookInt(QStringLiteral("select count(*) from clients"));
        // The notebook's session is the one its run opens.
        const QList<int> Others = ServerSessions();
        const Window Summary = OpenSyncSummary(QStringLiteral("28-BrokenRun"));
        ASSERT_TRUE(Summary) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        // Once the run holds the server, its session is killed.
        ASSERT_TRUE(Until([&] {
            return CentralInt(QStringLiteral("select count(*) from %1.syncruns where syncclient_nr = ? and timeend is null"), {Account}) == 1;
        }, 30000)) << Windows(Notebook).toStdString();
        QList<int> Killed;
        for (int Id : ServerSessions())
            if (!Others.contains(Id))
                if (QSqlQuery(Central()).exec(QStringLiteral("kill %1").arg(Id)))
                    Killed << Id;
        EXPECT_FALSE(Killed.isEmpty());
        ASSERT_TRUE(CloseNote(QStringLiteral("29-BrokenRunNote"))) << Windows(Notebook).toStdString();
        EXPECT_LT(NotebookInt(QStringLiteral("select count(*) from clients")), ClientsBefore + NewClients) << "the run was not broken off";
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from syncruns where timeend is null or errors > 0")) > 0, true);

        // The next run does not wait for the broken one: it holds the server
        // at once (a wait lasts 30 seconds).
        auto ServerRuns = [&] { return CentralInt(QStringLiteral("select count(*) from %1.syncruns where syncclient_nr = ?"), {Account}); };
        const int RunsBefore = ServerRuns(), Before = FinishedRuns();
        ASSERT_TRUE(OpenSyncSummary(QStringLiteral("30-RunAfterTheBrokenOne"))) << Windows(Notebook).toStdString();
        QElapsedTimer Clock;
        Clock.start();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        ASSERT_TRUE(Until([&] { return ServerRuns() > RunsBefore; }, 60000)) << Windows(Notebook).toStdString();
        EXPECT_LT(Clock.elapsed(), 10000) << "the run waited for the broken one";
        ASSERT_NO_FATAL_FAILURE(RunFinished(Before, QStringLiteral("30-RunAfterTheBrokenOne")));
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from clients")), ClientsBefore + NewClients);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.syncruns where syncclient_nr = ? and timeend is null"), {Account}), 0);
    }

    // ------------------------------------------------------------ a second notebook

    // The steps act on the notebook in front: its folder in the trial's
    // home, its user, its kelvo and project manager. SwitchNotebook puts
    // the other one in front, and a TOtherInFront puts it back.
    struct TNotebook {
        QString Folder, User;
        QProcessEnvironment Env;
        TProgramRun* Run = nullptr;
        Window PM = 0;
    };
    void SwitchNotebook()
    {
        std::swap(NotebookFolder, Other.Folder);
        std::swap(NotebookUser, Other.User);
        std::swap(NotebookEnv, Other.Env);
        std::swap(Notebook, Other.Run);
        std::swap(NotebookPM, Other.PM);
    }
    struct TOtherInFront {
        FirmWeekTrial& T;
        explicit TOtherInFront(FirmWeekTrial& Trial) : T(Trial) { T.SwitchNotebook(); }
        ~TOtherInFront() { T.SwitchNotebook(); }
    };

    // Dora Dorn gets a notebook of her own: the office makes her user and
    // activation file, her kelvo takes it, she logs in and changes her
    // password, and its first run fetches the server's rows.
    void ASecondNotebook()
    {
        ASSERT_TRUE(Office && Office->Running() && PM);
        TOtherInFront Front(*this);
        // Her screenshots beside his: FirmWeek2-*.png.
        struct TShotsOfHers {
            QString& P;
            ~TShotsOfHers() { P = QStringLiteral("FirmWeek"); }
        } Hers{Prefix = QStringLiteral("FirmWeek2")};
        ASSERT_NO_FATAL_FAILURE(UserWithANotebook(QStringLiteral("Dora"), QStringLiteral("Dorn"), QStringLiteral("DDORN"), QStringLiteral("Dorn")));
        ASSERT_NO_FATAL_FAILURE(NotebookTakesTheActivation());
        ASSERT_NO_FATAL_FAILURE(OpenNotebookProjectManager());
        // Without projects of her own she may be asked whether to make one: not now.
        if (const Window Ask = Win(*Notebook, QStringLiteral("^Kelvo$"), 5000)) {
            Shot(QStringLiteral("39-SecondNotebookQuestion"));
            Activate(Ask);
            ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
            ASSERT_TRUE(Gone(*Notebook, Ask));
        }
        EXPECT_EQ(FinishedRuns(), 1);
        Shot(QStringLiteral("39-SecondNotebook"));
    }

    // Bernd's run is killed with his kelvo while it holds the server. Dora's
    // run, started at once, waits no longer than his heartbeat takes to count
    // as stopped, ends his run as failed and finishes within a minute of the
    // kill; every stamp is on the server once.
    void KilledRunThenTheOtherNotebooksRun()
    {
        ASSERT_TRUE(Notebook && Notebook->Running() && NotebookPM && Other.Run && Other.Run->Running() && Other.PM);
        // Rows enough to keep his run going for a moment.
        constexpr int NewClients = 5000;
        ASSERT_TRUE(Exec(Central(), QStringLiteral("insert into `%1`.clients (client_nr, clientname, active, lastchange) "
                                                   "select concat('{', upper(uuid()), '}'), concat('Neukunde ', seq), 1, utc_timestamp() "
                                                   "from `%1`.seq_1_to_%2").arg(Database).arg(NewClients)));
        const QString Account = Text(NotebookSQL(), QStringLiteral("select syncclient_nr from syncclients"));
        const QString OpenRuns = QStringLiteral("select count(*) from %1.syncruns where syncclient_nr = ? and timeend is null");
        ASSERT_TRUE(OpenSyncSummary(QStringLiteral("40-KilledRun"))) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        ASSERT_TRUE(Until([&] { return CentralInt(OpenRuns, {Account}) == 1; }, 30000)) << Windows(Notebook).toStdString();
        Notebook->Process.kill();
        ASSERT_TRUE(Notebook->Process.waitForFinished(10000));
        QElapsedTimer SinceKill;
        SinceKill.start();
        Keep.removeAll(NotebookPM);
        NotebookPM = 0;
        EXPECT_EQ(CentralInt(OpenRuns, {Account}), 1) << "his run was over before his kelvo was killed";
        const int Stamps = NotebookInt(QStringLiteral("select count(*) from times where storniert is null"));

        TOtherInFront Front(*this);
        const int Before = FinishedRuns();
        ASSERT_TRUE(OpenSyncSummary(QStringLiteral("41-RunAfterTheKilledOne"))) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        const bool Finished = Until([&] { return FinishedRuns() > Before; }, 90000);
        const qint64 Took = SinceKill.elapsed();
        std::cout << "FirmWeek: the other notebook's run ended " << Took << " ms after the kill\n";
        ASSERT_TRUE(Finished) << Windows(Notebook).toStdString();
        EXPECT_LT(Took, 60000) << "her run waited longer than the killed run's heartbeat takes to stop";
        ASSERT_NO_FATAL_FAILURE(RunFinished(Before, QStringLiteral("41-RunAfterTheKilledOne")));
        EXPECT_EQ(CentralInt(OpenRuns, {Account}), 0);
        EXPECT_EQ(CentralInt(QStringLiteral("select errors from %1.syncruns where syncclient_nr = ? order by timestart desc limit 1"), {Account}), 1)
            << "the killed run is not ended as failed";
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from clients where clientname like 'Neukunde %'")), NewClients);
        // Every stamp once: his on the server as on his notebook, no work booked twice.
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.times t join %1.users u on u.user_nr = t.user_nr "
                                            "where u.shortcut = 'BBAUER' and t.storniert is null")), Stamps);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from (select 1 from %1.times where storniert is null "
                                            "group by user_nr, fromtime, tilltime having count(*) > 1) d")), 0);
        EXPECT_EQ(CentralInt(QStringLiteral("select count(*) from %1.times where project_nr = ? and minutesneeded = 90 and storniert is null"), {Project}), 1);
    }

    // Bernd starts kelvo again. Before his run both sides change one stamp's
    // comment, the office later: the run's closing note names the collision
    // and that the server's version stayed, and both sides hold it; his user
    // row, written here by the login alone, is no collision. The rows his
    // killed run left behind arrive now.
    void ACollisionShownWithItsOutcome()
    {
        ASSERT_TRUE(Office && Office->Running() && !Project.isEmpty());
        if (!Notebook || !Notebook->Running()) {
            bool AskedNewPassword = false;
            ASSERT_NO_FATAL_FAILURE(NotebookStartsAgain(QStringLiteral("Neu24680"), QStringLiteral("Neu13579"), AskedNewPassword));
        }
        const QString Stamp = Text(NotebookSQL(), QStringLiteral("select times_nr from times where project_nr = ? and minutesneeded = 90 and storniert is null"),
                                   {Project});
        ASSERT_FALSE(Stamp.isEmpty());
        WriteSQLite(NotebookDb(), [&](QSqlDatabase Db) {
            Exec(Db, QStringLiteral("update times set comment = 'Unterwegs notiert', lastchange = datetime('now', '-5 seconds') where times_nr = ?"), {Stamp});
        });
        ASSERT_TRUE(Exec(Central(), QStringLiteral("update `%1`.times set comment = 'Im Büro berichtigt', lastchange = utc_timestamp() where times_nr = ?")
                                        .arg(Database), {Stamp}));
        const int Before = FinishedRuns();
        ASSERT_TRUE(OpenSyncSummary(QStringLiteral("42-Collision"))) << Windows(Notebook).toStdString();
        ASSERT_NO_FATAL_FAILURE(StartTheRun());
        QString Said;
        ASSERT_NO_FATAL_FAILURE(RunFinished(Before, QStringLiteral("42-Collision"), &Said));
        EXPECT_TRUE(Said.contains(QStringLiteral("Kollisionen (auf beiden Seiten geändert):"))
                    && Said.contains(QStringLiteral("der Datensatz vom Server wurde übernommen"))) << Said.toStdString();
        // His row changed here since the last run only by his login at the
        // restart, and the office's version is the one the last run saw.
        EXPECT_FALSE(Said.contains(QStringLiteral("Benutzer \u201E"))) << Said.toStdString();
        EXPECT_EQ(Text(NotebookSQL(), QStringLiteral("select comment from times where times_nr = ?"), {Stamp}), QStringLiteral("Im Büro berichtigt"));
        EXPECT_EQ(CentralText(QStringLiteral("select comment from %1.times where times_nr = ?"), {Stamp}), QStringLiteral("Im Büro berichtigt"));
        EXPECT_EQ(NotebookInt(QStringLiteral("select count(*) from clients")), CentralInt(QStringLiteral("select count(*) from %1.clients")));
    }

    TestDatabase::Server Server;
    QString Database;
    QProcessEnvironment ServerEnv, NotebookEnv;
    TProgramRun *Admin = nullptr, *Office = nullptr, *Notebook = nullptr;
    Window PM = 0, NotebookPM = 0;
    QString NotebookFolder = QStringLiteral("notebook"), NotebookUser = QStringLiteral("BBAUER");
    TNotebook Other{QStringLiteral("notebook2"), QStringLiteral("DDORN"), {}, nullptr, 0};
    QString Project;
    // Places in the windows, from their screenshots.
    const QPoint ManagerAddUser{109, 126}, ManagerEditUser{558, 126}, ManagerFirstRow{49, 171}, ManagerSecondRow{49, 186};
    const QPoint ManagerSearch{363, 86};
    const QPoint UserAddOns{505, 219}, UserSync{29, 251}, ActivateChoice{173, 186};
    const QPoint WizardServer{210, 52}, WizardDatabase{163, 368}, WizardCreate{165, 26};
    const QPoint AdminLoginModeTool{64, 232};
    const QPoint WizardOk{114, 14}, LateDayBack{122, 186}, LateFrom{121, 215}, LateTill{206, 215}, LateSave{166, 16};
    const QPoint ToolNewProject{620, 38}, NotebookTreeRow{71, 196}, NoteText{120, 47};
};

TEST_F(FirmWeekTrial, AFirmOfThreeWorksOnACentralDatabaseAndANotebook)
{
    ASSERT_TRUE(Step(QStringLiteral("KLAdmin creates the central database on the MariaDB test server"), [&] { CentralDatabaseFromKLAdmin(); }));
    Step(QStringLiteral("KLAdmin sets the activation key"), [&] { ActivationKeyFromKLAdmin(); });
    ASSERT_TRUE(Step(QStringLiteral("kelvo on the central database makes its first user"), [&] { KelvoOnTheCentralDatabase(); }));
    ASSERT_TRUE(Step(QStringLiteral("KLAdmin switches password login on"), [&] { PasswordLoginFromKLAdmin(); }));
    ASSERT_TRUE(Step(QStringLiteral("kelvo on it makes a user with a notebook"),
                     [&] { UserWithANotebook(QStringLiteral("Bernd"), QStringLiteral("Bauer"), QStringLiteral("BBAUER")); }));
    ASSERT_TRUE(Step(QStringLiteral("the notebook's kelvo applies the activation file, the user logs in and changes his password"),
                     [&] { NotebookTakesTheActivation(); }));
    ASSERT_TRUE(Step(QStringLiteral("the user records time on the notebook"), [&] { RecordTimeOnTheNotebook(); }));
    Step(QStringLiteral("the notebook synchronises twice: the mark is set, the second run transfers nothing"), [&] { SyncTwice(); });
    Step(QStringLiteral("the office resets his password, the notebook's run brings it, he changes it there and the next run takes it to the office"),
         [&] { PasswordResetAtTheOffice(); });
    Step(QStringLiteral("a run broken off by a killed server session is followed by one that does not wait"),
         [&] { BrokenRunThenARunWithoutWaiting(); });
    Step(QStringLiteral("a second member of staff gets a notebook of her own"), [&] { ASecondNotebook(); });
    Step(QStringLiteral("a notebook's run killed with its kelvo is followed within a minute by the other notebook's run, every stamp there once"),
         [&] { KilledRunThenTheOtherNotebooksRun(); });
    Step(QStringLiteral("a stamp changed on both sides is shown as a collision with its outcome, both sides hold the winner"),
         [&] { ACollisionShownWithItsOutcome(); });
}

} // namespace
