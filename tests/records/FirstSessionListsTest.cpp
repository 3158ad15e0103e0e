// The lists of the session in which the first user is made: the program
// starts in an empty home (SQLite: it makes the database itself; MariaDB:
// nobody but the built-in administrator), the real user dialog makes the
// login's user, and the project manager's stamp list and the user manager
// read, in that same session, what the new user records.
#include "timing/StartupFixture.h"

#include "records/FormUserEdit.h"
#include "records/FormUserManager.h"
#include "trees/dzKLTreesExt.h"
#include "records/KLRecordsInstall.h"

#include "projects/projectmanager.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

class FirstSessionListsTest : public StartupTest {
public:
    void TearDown() override
    {
        ShowUserEditHook = nullptr;
        StartupTest::TearDown();
    }
    // Nobody but the built-in administrator; the login's user is made by
    // the real user dialog.
    void FirstStart()
    {
        if (GetParam() == TestDbKind::SQLite) {
            // A database the start makes itself, in an empty home.
            ASSERT_TRUE(QFile::remove(Home.filePath(QStringLiteral("Kelvo.ini"))));
            GlobalConfigFileName.clear();
        } else {
            Exec(QStringLiteral("delete from users where shortcut <> 'KLADMIN' and storniert is null"));
        }
        InstallUserEdit();
        FormAnswer = [](QDialog& F) {
            if (F.objectName() != QLatin1String("FrmUserEdit"))
                return int(QDialog::Rejected);
            F.findChild<QLineEdit*>(QStringLiteral("dbedFirstname"))->setText(QStringLiteral("Anna"));
            F.findChild<QLineEdit*>(QStringLiteral("dbedLastname"))->setText(QStringLiteral("Muster"));
            F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return F.result();
        };
        ASSERT_TRUE(Start());
        ASSERT_FALSE(CurrentUserNr.isEmpty());
    }
};

int Leaves(const TdzKLCustomTree* T, const QString& Key)
{
    return T->FindNode(Key).isValid() ? 1 : 0;
}

} // namespace

TEST_P(FirstSessionListsTest, TheManagersListsShowWhatTheNewUserRecordsInTheSameSession)
{
    FirstStart();
    auto X = [](const QString& SQL, const QVariantList& P) { ASSERT_TRUE(ExecSQL(SQL, false, nullptr, nullptr, P)) << SQL.toStdString(); };
    const QString UserNr = OpenSQLFieldValue(QStringLiteral("select user_nr from users where shortcut = ?"), QStringLiteral("user_nr"), QString(), false, nullptr, {Login}).toString();
    ASSERT_EQ(UserNr, CurrentUserNr);
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    const QString Nr = NewGUIDString();
    X(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, flatrateprice, priceperbillingunit, addhistorymode, addtimestampmode, teamproject, menuitem, minutesneeded, minutesestimated, progressmode) "
                        "values (?, ?, 0, 'Alpha', ?, ?, '{2B242451-160F-4B8A-820D-FFA0D418A570}', ?, 0, 1, 2, 0, 0, 60, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0)"),
         {Nr, Nr, UserNr, UserNr, NumberedGUID(1)});
    X(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
         {NewGUIDString(), Nr, UserNr});
    TProjectList* PL = GlobalProjectList;
    PL->ReadProjects(false, QString(), false);
    ASSERT_TRUE(PL->FindByNr(Nr));
    PL->SetActiveProject(PL->FindByNr(Nr));
    Clock += 5.0 / 1440;
    PL->Stop();
    const QString Stamp = OpenSQLFieldValue(QStringLiteral("select times_nr from times where project_nr = ?"), QStringLiteral("times_nr"), QString(), false, nullptr, {Nr}).toString();
    ASSERT_FALSE(Stamp.isEmpty());
    PM->chkbxAlleProjekteTimes->setChecked(true);
    PM->vtvTimes->Read(QString());
    EXPECT_EQ(Leaves(PM->vtvTimes, Stamp), 1) << PM->vtvTimes->SQL_data.toStdString();
    {
        TfrmUsermanager F;
        F.FillForm();
        F.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(F.vtvUsers->Model()->rowCount(), 1) << F.vtvUsers->SQL_data.toStdString();
        F.close();
    }
}

KL_INSTANTIATE_DB_TESTS(FirstSessionListsTest);
