// Tried as an administrator would, in real windows under Xvfb: the user
// manager opened from the project manager, a new user created in it with
// the default work group and rights group; he logs in and must change his
// first password; his notebook is activated from the manager, and the
// program started on the notebook's database becomes his synchronisation
// client, where he logs in. Screenshots go to build/screenshots.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "records/FormUserEdit.h"
#include "records/FormUserManager.h"
#include "timing/FormChangePassword.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "timing/KLSyncActivation.h"
#include "projects/KLProjectsHooks.h"
#include "timing/KLEngineHooks.h"
#include "trees/dzKLTreesExt.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace kl::test {
namespace {

// Plays the whole story in one process, with callbacks in place of the people at the keyboard:
// LoginAnswer fills the login dialog, ModalFormResponder the other forms, Answer the message boxes
// and FileDialogHandler the folder choice. An action that opens a dialog returns only when the
// dialog is closed, so each step sets its callbacks first and triggers the action afterwards. What
// one step leaves in the database, the new user's key and the activation file carry the story to
// the next. The trial skips itself unless it runs in the child process that RealWindows starts
// under Xvfb.
class UserManagerTrial : public StartupTest {
public:
    // Some of these callbacks capture local variables of the test body by reference. After an
    // early return from a failed assertion they would still be set and point to variables that are
    // gone, so they are cleared before the base class tears down.
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        ShowUserManagerHook = nullptr;
        ShowProjectsAssignHook = nullptr;
        ShowUserEditHook = nullptr;
        FileDialogHandler = nullptr;
        StartupTest::TearDown();
    }
    // Looked up anew at each call, because Main is destroyed and built again for the notebook.
    // Gives null while there is no project manager.
    TfrmProjectmanager* PM() const { return dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager()); }
    // The next login dialog is answered with Name and Password, typed in
    // the shown dialog (a picture of it when Shots is given).
    void LoginAs(const QString& Name, const QString& Password, const QString* Shots)
    {
        // Name and Password are copied, but Shots is kept as a pointer, so the string must live
        // until the login has taken place. The answer stays in force until another one replaces
        // it.
        LoginAnswer = [Name, Password, Shots](TfrmLogin& F) {
            F.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
            // Typed keys are added to what the field already holds, so a name filled in beforehand
            // has to go first.
            F.edBenutzer->clear();
            QTest::keyClicks(F.edBenutzer, Name);
            QTest::keyClicks(F.edPasswort, Password);
            if (Shots)
                EXPECT_TRUE(F.grab().save(QDir(*Shots).filePath(QStringLiteral("login-new-user.png"))));
            F.btnOk->click();
        };
    }
};

TEST_P(UserManagerTrial, ANewUserLogsInChangesHisPasswordAndHisNotebookIsActivated)
{
    // The steps need real windows for exposure, typing and mouse clicks; in an ordinary run of the
    // test program this body does nothing.
    if (!IsXvfbChild("KL_USERMANAGER_X_CHILD"))
        GTEST_SKIP() << "runs in real windows, started by UserManagerUnderX.RealWindows";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    // Pending events are handled first, so that the picture shows the state after the last input.
    const auto Shot = [&Shots](QWidget* W, const char* Name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(W->grab().save(QDir(Shots).filePath(QString::fromLatin1(Name)))) << Name;
    };
    MakeUser({}, true, true);
    MakeProject(QStringLiteral("Website"));
    Exec(QStringLiteral("update system set usepassword = 1"));
    Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {HashUserPassword(QStringLiteral("chef-2026")), User});
    // This only prepares the answer; the login dialog itself comes up during Start(), so it has to
    // be set before.
    LoginAs(Login, QStringLiteral("chef-2026"), nullptr);
    const QString WG = NewGUIDString(), UG = NewGUIDString();
    // The firm's own default groups take the place of the built-in ones.
    Exec(QStringLiteral("update workgroups set isdefault = 0"));
    Exec(QStringLiteral("update usergroups set isdefault = 0"));
    // These two groups are now the only defaults, and the new user is expected in exactly them
    // later on.
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, isdefault) values (?, 'Entwicklung', 1)"), {WG});
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Mitarbeiter', 1)"), {UG});
    InstallUserDialogs();
    ASSERT_TRUE(Start());
    // Called directly instead of waiting for the startup timer; the project manager is expected to
    // exist afterwards.
    Main->StartupTimerTimer();
    ASSERT_TRUE(PM());
    PM()->DisplayStatus();
    ASSERT_TRUE(PM()->acShowUserManager->isEnabled());

    // The manager, and in it the user dialog of a new user.
    bool ManagerSeen = false, DialogSeen = false;
    // Runs nested: the click on btnAddUser opens the user dialog, which calls this same responder
    // again before the click returns. The picture taken after the click therefore already shows
    // the list with the user dialog closed.
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        if (auto* M = dynamic_cast<TfrmUsermanager*>(&D)) {
            ManagerSeen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(M, 30000));
            Shot(M, "usermanager-users.png");
            EXPECT_TRUE(M->btnAddUser->isEnabled());
            M->btnAddUser->click();
            Shot(M, "usermanager-new-user.png");
            return int(mrOk);
        }
        if (auto* U = dynamic_cast<TFrmUserEdit*>(&D)) {
            DialogSeen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(U, 30000));
            EXPECT_TRUE(U->dbedPW1->isEnabled());
            QTest::keyClicks(U->dbedShortcut, QStringLiteral("neuling"));
            QTest::keyClicks(U->dbedFirstname, QStringLiteral("Nina"));
            QTest::keyClicks(U->dbedLastname, QStringLiteral("Neuling"));
            QTest::keyClicks(U->dbedPW1, QStringLiteral("Anfang1"));
            QTest::keyClicks(U->dbedPW2, QStringLiteral("Anfang1"));
            // This tick becomes changepwonlogin = 1 in the row and leads to the forced change at
            // the first login.
            U->dbchkbxChangePW->setChecked(true);
            Shot(U, "useredit-new-user.png");
            // The group pages are only opened for their pictures and nothing is ticked on them.
            // The memberships checked below therefore come from the defaults alone.
            U->pc->setCurrentWidget(U->tsWorkgroups);
            Shot(U, "useredit-workgroups.png");
            U->pc->setCurrentWidget(U->tsUsergroups);
            Shot(U, "useredit-rightsgroups.png");
            U->btnOk->click();
            return D.result();
        }
        return int(mrCancel);
    };
    PM()->acShowUserManager->trigger();
    // Without these flags a responder that was never called would leave its expectations unchecked
    // and unnoticed.
    EXPECT_TRUE(ManagerSeen);
    EXPECT_TRUE(DialogSeen);
    // Typed as "neuling", the shortcut is looked up in capitals; the logins below use the small
    // letters again.
    const QString New = Value(QStringLiteral("select user_nr from users where shortcut = 'NEULING' and storniert is null")).toString();
    ASSERT_FALSE(New.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where user_nr = ?"), {New}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from workgroupusers where user_nr = ? and workgroup_nr = ? and storniert is null"), {New, WG}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userusergroups where user_nr = ? and usergroup_nr = ? and storniert is null"), {New, UG}), 1);
    const QString First = Value(QStringLiteral("select password from users where user_nr = ?"), {New}).toString();
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("Anfang1"), First));

    // The administrator logs out; the new user logs in and must change his
    // password at once: the old one typed, the new one twice.
    int Changes = 0;
    // Other dialogs are cancelled. Counting the calls shows a second round, for instance after a
    // refused password, as Changes = 2.
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        auto* C = dynamic_cast<TfrmChangePassword*>(&D);
        if (!C)
            return int(mrCancel);
        ++Changes;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(C, 30000));
        QTest::keyClicks(C->edPWOld, QStringLiteral("Anfang1"));
        QTest::keyClicks(C->edPW1, QStringLiteral("Sommer2026"));
        QTest::keyClicks(C->edPW2, QStringLiteral("Sommer2026"));
        Shot(C, "changepassword.png");
        C->btnOk->click();
        return D.result();
    };
    LoginAs(QStringLiteral("neuling"), QStringLiteral("Anfang1"), &Shots);
    // Logging out brings up the next login within the same call, so the new user is already logged
    // in when it returns. Terminated staying 0 shows that the program has not been ended.
    PM()->acLogout->trigger();
    EXPECT_EQ(Terminated, 0);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(CurrentUserNr, New) << "he is logged in";
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where user_nr = ?"), {New}), 0);
    const QString Now = Value(QStringLiteral("select password from users where user_nr = ?"), {New}).toString();
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("Sommer2026"), Now));
    EXPECT_FALSE(VerifyUserPassword(QStringLiteral("Anfang1"), Now));
    // The action's state is brought up to date for the user now logged in before it is checked.
    PM()->DisplayStatus();
    EXPECT_FALSE(PM()->acShowUserManager->isEnabled()) << "he is no administrator";

    // The administrator again: in the manager he opens Nina's dialog and
    // activates her notebook; the signed file goes into the documents folder.
    LoginAs(Login, QStringLiteral("chef-2026"), nullptr);
    PM()->acLogout->trigger();
    // The rest needs an administrator; with anyone else logged in the manager could not be opened.
    ASSERT_EQ(CurrentUserNr, User);
    const QString Documents = Home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Documents")));
    // The notebook's ini file below is given the same key, so that the file signed here can be
    // checked there.
    WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QStringLiteral("Firmenschluessel-2026"));
    FileDialogHandler = [&Documents](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {Documents};
        return true;
    };
    // Finds the button by its caption and returns the code at the same position: with the wanted
    // caption at index 1, the second code. Messages without either caption get 7 if they mention
    // "per E-Mail", otherwise 0.
    Answer = [](const TShown& S) {
        for (const QString& B : {QStringLiteral("PC/Notebook (Windows)"), QStringLiteral("Synchronisation aktivieren")})
            if (S.Buttons.contains(B))
                return S.Codes.value(int(S.Buttons.indexOf(B)));
        return S.Content.contains(QLatin1String("per E-Mail")) ? 7 : 0;
    };
    QString FileName;
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        if (auto* M = dynamic_cast<TfrmUsermanager*>(&D)) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(M, 30000));
            // Selected by key, not by row, so the order of the list does not matter. The events
            // handled next let the edit button follow the selection.
            M->vtvUsers->SetSelectedUser_Nr(New);
            QCoreApplication::processEvents();
            EXPECT_TRUE(M->btnEditUser->isEnabled());
            M->btnEditUser->click();
            return int(mrOk);
        }
        if (auto* U = dynamic_cast<TFrmUserEdit*>(&D)) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(U, 30000));
            // The check box can only be clicked with the mouse while its page is the visible one.
            U->pc->setCurrentWidget(U->tsZusatz);
            EXPECT_TRUE(U->chkbxSyncAktiv->isEnabled());
            // Aims at the box itself near the left edge; the middle of a wide check box may lie
            // beyond its label, where a click has no effect.
            QTest::mouseClick(U->chkbxSyncAktiv, Qt::LeftButton, {}, QPoint(8, U->chkbxSyncAktiv->height() / 2));
            // The activation runs within the click, so the name is already set, and it has to be
            // taken while the dialog still exists.
            FileName = U->ActivationFileName;
            Shot(U, "useredit-notebook-activated.png");
            U->btnOk->click();
            return D.result();
        }
        return int(mrCancel);
    };
    PM()->acShowUserManager->trigger();
    FileDialogHandler = nullptr;
    ASSERT_FALSE(FileName.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(FileName));
    EXPECT_EQ(QFileInfo(FileName).absolutePath(), QDir(Documents).absolutePath());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ? and isactive = 1 and storniert is null"), {New}), 1);
    TSyncActivationFile Read;
    EXPECT_EQ(ReadSyncActivationFile(FileName, Read), QString());
    // The file carries the hash of the changed password, which lets the new user log in on the
    // notebook without the central database.
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("Sommer2026"), Read.Value(QStringLiteral("password"))));

    // The notebook: the program started on a database of its own finds the
    // file, becomes Nina's synchronisation client, and she logs in there
    // with her new password.
    std::unique_ptr<TestDatabase> Notebook;
    // The notebook gets SQLite whichever database the trial itself runs on.
    ASSERT_TRUE(EnsurePatchedDatabase(Notebook, TestDbKind::SQLite));
    {
        // The inner block matters: leaving it destroys the QFile, which writes out and closes the
        // ini before Start() reads it.
        QFile Ini(Home.filePath(QStringLiteral("Kelvo.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[General]\r\nConnectionString=" + Notebook->ConnectionString().toUtf8() + "\r\nShowWelcome=0\r\n"
                  + "[Security]\r\nActivationKey=" + QStringLiteral("Firmenschluessel-2026").toUtf8() + "\r\n");
    }
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    // The first program has to be gone before a second one starts in the same process. The hotkey
    // state outlives Main and is put back by hand.
    Main.reset();
    HotkeysInitialised = false;
    HotkeyResults.clear();
    LoginAnswer = [](TfrmLogin& F) {
        F.edBenutzer->setText(QStringLiteral("neuling"));
        F.edPasswort->setText(QStringLiteral("Sommer2026"));
        F.btnOk->click();
    };
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Main->SyncJustActivated);
    EXPECT_FALSE(QFileInfo::exists(FileName)) << "an applied file is removed";
    // The user keeps the same key on the notebook, so the number from the central database can be
    // compared directly.
    EXPECT_EQ(CurrentUserNr, New) << "Nina is logged in on her notebook";
    // Uses a connection of its own to the notebook's database, so the row is proved to be there
    // and not only in the central one.
    auto NotebookConn = Notebook->Connect();
    auto Client = OpenSQL(QStringLiteral("select count(*) from syncclients where user_nr = ? and isactive = 1"), false,
                          NotebookConn.get(), {New});
    // Both must hold before the field is read: a query that opened, and a row to stand on.
    ASSERT_TRUE(Client && !Client->Eof());
    EXPECT_EQ(Client->Fields(0)->AsInteger(), 1);
    Main->StartupTimerTimer();
    // The project manager is not required at this point; the picture is taken only if there is
    // one.
    if (PM()) {
        PM()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(PM(), 30000));
        Shot(PM(), "notebook-projectmanager.png");
    }
}

// The names built here, such as "Db/" in front and "SQLite" at the end, are the ones RealWindows
// passes to the child.
KL_INSTANTIATE_DB_TESTS(UserManagerTrial);

TEST(UserManagerUnderX, RealWindows)
{
    // On the xcb platform real windows are already there, and starting another child from within
    // one is avoided.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // The function returns the reason why no child can be started, or an empty text if nothing is
    // missing; a machine without the tools skips and does not fail.
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The full name of the trial, completed by the database kind. It is plain text, so renaming
    // the class or the test means changing it here as well.
    const QString Trial = QStringLiteral("Db/UserManagerTrial.ANewUserLogsInChangesHisPasswordAndHisNotebookIsActivated/");
    ExpectXvfbChildPassed(RunTestOnXvfb(Trial + QStringLiteral("SQLite"), "KL_USERMANAGER_X_CHILD"));
    // A firm's central MariaDB server with the notebook's SQLite copy.
    if (TestDatabase::MySQLConfigured())
        ExpectXvfbChildPassed(RunTestOnXvfb(Trial + QStringLiteral("MariaDB"), "KL_USERMANAGER_X_CHILD"));
}

} // namespace
} // namespace kl::test
