// The project manager's monitor commands, the demonstration database it
// offers and the language switch.
#include "ProjectmanagerFixture.h"

#include "base/dzDateTime.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "core/KLSysConfiguration.h"
#include "report/frxRes.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the project manager window through its monitor, demo database, title and language
// commands. Each case logs in a user through the base fixture, works on PM, and reads the outcome
// from the window, the time bar or the settings. The cases change process-wide state, the screens
// hook and the sync flag, which the fixture puts back afterwards.
class PMShellTest : public PMTest {
public:
    // The hook's lambdas refer to locals of the test body, so it must be gone before the base
    // class takes the windows down.
    void TearDown() override
    {
        ProjectmanagerScreensHook = nullptr;
        IsSyncClientDatabase = false;
        PMTest::TearDown();
    }
};

} // namespace

TEST_P(PMShellTest, WindowsGoToThePrimaryMonitorAndTheTimeBarToTheNext)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    ASSERT_TRUE(frmTimePanel);
    const QRect Primary(0, 0, 1024, 768), Second(1024, 0, 1280, 1024);
    ProjectmanagerScreensHook = [&] { return QList<QRect>{Primary}; };
    PM->DisplayStatus();
    EXPECT_TRUE(PM->Available(PM->miResetMultiMonitor));
    EXPECT_FALSE(PM->Available(PM->miMoveTimepanelToOtherMonitor)) << "one monitor";
    ProjectmanagerScreensHook = [&] { return QList<QRect>{Primary, Second}; };
    PM->DisplayStatus();
    EXPECT_TRUE(PM->Available(PM->miMoveTimepanelToOtherMonitor));

    PM->resize(800, 500);
    PM->move(1500, 300);
    // Both windows now lie on the second monitor, which covers x from 1024 to 2303.
    frmTimePanel->move(1600, 900);
    PM->miResetMultiMonitorClick();
    // Centred on the first monitor: a frame of exactly 800 by 500 would land at (112, 134).
    EXPECT_EQ(PM->frameGeometry().topLeft(), QPoint((1024 - PM->frameGeometry().width()) / 2, (768 - PM->frameGeometry().height()) / 2));
    EXPECT_EQ(frmTimePanel->frameGeometry().top(), 0);
    EXPECT_EQ(frmTimePanel->frameGeometry().left(), (1024 - frmTimePanel->frameGeometry().width()) / 2);

    // The bar to the next monitor: at its top for position 1, else at its bottom.
    Configuration->UseAppbarPos = 1;
    PM->miMoveTimepanelToOtherMonitorClick();
    EXPECT_EQ(frmTimePanel->frameGeometry().topLeft(), Second.topLeft());
    Configuration->UseAppbarPos = 3;
    PM->miMoveTimepanelToOtherMonitorClick();
    EXPECT_EQ(frmTimePanel->frameGeometry().left(), 0) << "after the last comes the first";
    // QRect::bottom() is top + height - 1, so both sides are 767 here, not 768.
    EXPECT_EQ(frmTimePanel->frameGeometry().bottom(), Primary.bottom());
}

TEST_P(PMShellTest, TheDemoDatabaseIsOfferedWhereItExistsAndNotOnASynchronisedDatabase)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    const QString File = TfrmProjectmanager::DemoDatabaseFile();
    // The case creates this file and deletes it again, so it must not run over an existing one.
    ASSERT_FALSE(QFile::exists(File)) << "the build has no demonstration database";
    PM->Initialize();
    EXPECT_FALSE(PM->Available(PM->miDemodatenbankaktivieren));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(File).path()));
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    PM->Initialize();
    const bool Offered = PM->Available(PM->miDemodatenbankaktivieren);
    IsSyncClientDatabase = true;
    // Asked without another Initialize(), so the answer has to follow the flag at the moment of
    // the call.
    const bool OfferedOnSync = PM->Available(PM->miDemodatenbankaktivieren);
    // The results are already held in variables; the file goes first, so that it is gone whatever
    // the checks say. rmdir removes the folder only if it is empty.
    QFile::remove(File);
    QDir().rmdir(QFileInfo(File).path());
    EXPECT_TRUE(Offered);
    EXPECT_FALSE(OfferedOnSync);
}

// The title of a synchronised database names its last run, read from the
// account's mark as the window is shown (the run right after an activation
// takes place before it is shown).
TEST_P(PMShellTest, TheTitleOfASynchronisedDatabaseNamesItsLastRun)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    IsSyncClientDatabase = true;
    // LastSyncDate stays null, which the title has to show as "keiner".
    Exec(QStringLiteral("insert into syncclients (syncclient_nr, user_nr, IsActive) values (?, ?, 1)"), {NewGUIDString(), User});
    PM->FormShow(false);
    EXPECT_TRUE(PM->windowTitle().endsWith(QStringLiteral(" - SyncClient [Letzter Abgleich: keiner]"))) << PM->windowTitle().toStdString();
    // The mark is stored in UTC.
    Exec(QStringLiteral("update syncclients set LastSyncDate = ") + SQLDateTime(LocalToUTC(kl::Now() - 2.0 / 24)));
    PM->FormShow(false);
    EXPECT_TRUE(PM->windowTitle().endsWith(QStringLiteral(" - SyncClient [Letzter Abgleich: vor 2,0 Stunden]"))) << PM->windowTitle().toStdString();
}

TEST_P(PMShellTest, TheLanguageSwitchRenamesTheColumnsAndKeepsTheChoice)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    // Without language files the menu is not shown.
    ASSERT_TRUE(PM->miLanguage);
    EXPECT_FALSE(PM->miLanguage->menuAction()->isVisible());
    // The report engine's texts follow the switch.
    QTemporaryDir Folder;
    {
        QFile F(Folder.filePath(QStringLiteral("frgerman.xml")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("<ReportTexts><Text Id=\"btnPrint\">Ausdrucken</Text></ReportTexts>");
    }
    LanguageFileFolder = Folder.path();
    QAction German;
    // The action's data carries the language's number, and the same 7 is expected in the settings
    // below.
    German.setData(7);
    PM->LanguageMenuClick(&German);
    LanguageFileFolder.clear();
    EXPECT_EQ(frxGet(QStringLiteral("btnPrint"), QStringLiteral("Drucken")), QStringLiteral("Ausdrucken"));
    // Drops the texts loaded from the temporary folder, so that they do not carry over into later
    // cases.
    frxResources().Clear();
    EXPECT_EQ(PM->vtvProjects->Model()->headerData(pcPreis, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Preis"));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), 0).toInt(), 7);
}

// A TEST_P body runs only once its suite is instantiated.
KL_INSTANTIATE_DB_TESTS(PMShellTest);
