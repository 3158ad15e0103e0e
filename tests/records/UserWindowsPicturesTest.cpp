// Pictures of the user windows with data, to be looked at: the user dialog,
// the user manager's rights groups, the project assignment and the
// Kommt/Geht overview, as PNG files in the test program's build folder.
#include "RecordsFixture.h"

#include "records/FormProjectsAssign.h"
#include "records/FormUserEdit.h"
#include "records/FormUserManager.h"
#include "records/KLUserTimes.h"

#include "core/KLSysConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>
#include <QTabWidget>

using namespace kl;
using namespace kl::test;

namespace {

class UserWindowsPicturesTest : public RecordsTest {};

TEST_P(UserWindowsPicturesTest, TheWindowsRenderWithTheirData)
{
    // The test is instantiated once per database kind but writes fixed file names, so a second
    // kind would just overwrite the same pictures.
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "one set of pictures";
    CurrentUserNr = Other;
    CurrentUserIsAdmin = true;
    SysConfiguration.ModuleActiveSync = SysConfiguration.ModuleActiveReporting = SysConfiguration.ModuleActiveDMS = true;
    const QString Main = MakeProject({.Name = QStringLiteral("Website Relaunch")});
    MakeProject({.Name = QStringLiteral("Konzept"), .Parent = Main, .SubOrder = 1});
    MakeProject({.Name = QStringLiteral("Umsetzung"), .Parent = Main, .SubOrder = 2, .Assigned = false});
    // One stamp a day from 1 to 5 June 2026, 8:00 to 16:30. That is 8.5 hours, and 8.5 * 60 gives
    // the 510 minutes in the statement, so times and literal have to change together.
    for (int D = 1; D <= 5; ++D)
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, D, 8, 0, 0, 0)) + QStringLiteral(", ")
                 + SQLDateTime(EncodeDateTime(2026, 6, D, 16, 30, 0, 0)) + QStringLiteral(", ")
                 + SQLDateTime(EncodeDate(2026, 6, D)) + QStringLiteral(", 510)"),
             {NewGUIDString(), Main, User});
    const QString Folder = QCoreApplication::applicationDirPath();
    // Resizes before grabbing, because grab() paints a widget at its current size, even one that
    // was never shown. The checks are expectations and not assertions, so a picture that fails to
    // save does not stop the ones after it.
    auto Save = [&Folder](QWidget& W, const char* Name) {
        W.resize(960, 640);
        const QString File = QDir(Folder).filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(W.grab().save(File)) << Name;
        EXPECT_TRUE(QFileInfo::exists(File));
    };
    {
        TFrmUserEdit F;
        ASSERT_TRUE(F.OpenUser(User, QString()));
        F.FillForm();
        Save(F, "records-user-dialog.png");
        // The filled form serves for the second picture too; just the visible tab page changes.
        F.pc->setCurrentWidget(F.tsZusatz);
        Save(F, "records-user-dialog-modules.png");
    }
    {
        TfrmUsermanager F;
        F.FillForm();
        Save(F, "records-user-manager.png");
        F.pcUser->setCurrentWidget(F.tsBenutzergruppen);
        Save(F, "records-user-manager-rights.png");
    }
    {
        TfrmProjectsAssign F;
        F.chkbxTeam->setChecked(false);
        F.ReadUsers(User);
        F.ReadProjects();
        Save(F, "records-projects-assign.png");
    }
    {
        TUserTimesOverview T(nullptr, TUserTimesOverview::tvUserDialog);
        T.Prepare(User, QStringLiteral("Tea"), QStringLiteral("Tester"), 8, true);
        // Year, report and month are chosen before Refresh(), so that the picture shows this
        // choice. 2026 is the year of the stamps inserted above.
        T.edReportFilterYear->setValue(2026);
        T.cbReports->setCurrentIndex(1);
        T.cbReportFilterMonth->setCurrentIndex(6);
        T.Refresh();
        Save(T, "records-user-times.png");
    }
    // The module and administrator flags are globals, so they are switched off again for tests
    // that run later in the same process.
    SysConfiguration.ModuleActiveSync = SysConfiguration.ModuleActiveReporting = SysConfiguration.ModuleActiveDMS = false;
    CurrentUserIsAdmin = false;
}

} // namespace

KL_INSTANTIATE_DB_TESTS(UserWindowsPicturesTest);
