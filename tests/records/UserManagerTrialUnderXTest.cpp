// Tried as an administrator would, in real windows under Xvfb: the user
// manager opened from the project manager, a new user created in it with
// the default work group and rights group, then his first password changed
// by him. Screenshots go to build/screenshots.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "records/FormUserEdit.h"
#include "records/FormUserManager.h"
#include "timing/FormChangePassword.h"

#include "core/KLFuncsSession.h"
#include "projects/KLProjectsHooks.h"
#include "timing/KLEngineHooks.h"
#include "trees/dzKLTreesExt.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace kl::test {
namespace {

class UserManagerTrial : public StartupTest {
public:
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        ShowUserManagerHook = nullptr;
        ShowProjectsAssignHook = nullptr;
        ShowUserEditHook = nullptr;
        StartupTest::TearDown();
    }
    TfrmProjectmanager* PM() const { return dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager()); }
};

TEST_P(UserManagerTrial, ANewUserIsCreatedAndChangesHisPassword)
{
    if (!IsXvfbChild("KL_USERMANAGER_X_CHILD"))
        GTEST_SKIP() << "runs in real windows, started by UserManagerUnderX.RealWindows";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    const auto Shot = [&Shots](QWidget* W, const char* Name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(W->grab().save(QDir(Shots).filePath(QString::fromLatin1(Name)))) << Name;
    };
    MakeUser({}, true, true);
    MakeProject(QStringLiteral("Website"));
    const QString WG = NewGUIDString(), UG = NewGUIDString();
    // The firm's own default groups take the place of the built-in ones.
    Exec(QStringLiteral("update workgroups set isdefault = 0"));
    Exec(QStringLiteral("update usergroups set isdefault = 0"));
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, isdefault) values (?, 'Entwicklung', 1)"), {WG});
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Mitarbeiter', 1)"), {UG});
    InstallUserDialogs();
    ASSERT_TRUE(Start());
    Main->StartupTimerTimer();
    ASSERT_TRUE(PM());
    PM()->DisplayStatus();
    ASSERT_TRUE(PM()->acShowUserManager->isEnabled());

    // The manager, and in it the user dialog of a new user.
    bool ManagerSeen = false, DialogSeen = false;
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        if (auto* M = dynamic_cast<TfrmUsermanager*>(&D)) {
            ManagerSeen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(M));
            Shot(M, "usermanager-users.png");
            EXPECT_TRUE(M->btnAddUser->isEnabled());
            M->btnAddUser->click();
            Shot(M, "usermanager-new-user.png");
            return int(mrOk);
        }
        if (auto* U = dynamic_cast<TFrmUserEdit*>(&D)) {
            DialogSeen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(U));
            EXPECT_TRUE(U->dbedPW1->isEnabled());
            QTest::keyClicks(U->dbedShortcut, QStringLiteral("neuling"));
            QTest::keyClicks(U->dbedFirstname, QStringLiteral("Nina"));
            QTest::keyClicks(U->dbedLastname, QStringLiteral("Neuling"));
            QTest::keyClicks(U->dbedPW1, QStringLiteral("Anfang1"));
            QTest::keyClicks(U->dbedPW2, QStringLiteral("Anfang1"));
            U->dbchkbxChangePW->setChecked(true);
            Shot(U, "useredit-new-user.png");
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
    EXPECT_TRUE(ManagerSeen);
    EXPECT_TRUE(DialogSeen);
    const QString New = Value(QStringLiteral("select user_nr from users where shortcut = 'NEULING' and storniert is null")).toString();
    ASSERT_FALSE(New.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where user_nr = ?"), {New}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from workgroupusers where user_nr = ? and workgroup_nr = ? and storniert is null"), {New, WG}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userusergroups where user_nr = ? and usergroup_nr = ? and storniert is null"), {New, UG}), 1);
    const QString First = Value(QStringLiteral("select password from users where user_nr = ?"), {New}).toString();
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("Anfang1"), First));

    // He changes it: the old one typed, the new one twice.
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        auto* C = dynamic_cast<TfrmChangePassword*>(&D);
        if (!C)
            return int(mrCancel);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(C));
        QTest::keyClicks(C->edPWOld, QStringLiteral("Anfang1"));
        QTest::keyClicks(C->edPW1, QStringLiteral("Sommer2026"));
        QTest::keyClicks(C->edPW2, QStringLiteral("Sommer2026"));
        Shot(C, "changepassword.png");
        C->btnOk->click();
        return D.result();
    };
    EXPECT_TRUE(FormChangePassword::ShowChangePassword(nullptr, New));
    const QString Now = Value(QStringLiteral("select password from users where user_nr = ?"), {New}).toString();
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("Sommer2026"), Now));
    EXPECT_FALSE(VerifyUserPassword(QStringLiteral("Anfang1"), Now));
}

KL_INSTANTIATE_DB_TESTS(UserManagerTrial);

TEST(UserManagerUnderX, RealWindows)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/UserManagerTrial.ANewUserIsCreatedAndChangesHisPassword/SQLite"),
                                        "KL_USERMANAGER_X_CHILD"));
}

} // namespace
} // namespace kl::test
