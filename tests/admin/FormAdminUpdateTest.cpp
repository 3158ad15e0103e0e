// "Updatevorgang bearbeiten" through the responder: the check's state, the
// check boxes and OK, the path edits, and OK against Cancel.
#include "admin/FormAdminUpdate.h"
#include "admin/KLUpdate.h"

#include "reports/KLUpdatePackage.h"

#include "support/CoreFixtures.h"
#include "support/LocalHttpsServer.h"
#include "support/TestDatabases.h"
#include "support/UpdatePackages.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "ado/ADODB.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the planned-update dialog against a local HTTPS server that plays the version page, and
// checks which controls each result enables and what reaches the updatelog row. SetUp lays out an
// installed version 5.2.1, one planned row and a configuration that points to that server; Offer
// then sets the version the page announces. Show opens the dialog through ModalFormResponder, runs
// the first check directly and hands the dialog to the test, whose last click closes it. Stored
// reads the row back afterwards. Meta writes one META line of the page and escapes nothing in its
// values.
QByteArray Meta(const QByteArray& Name, const QByteArray& Value)
{
    return "<META HTTP-EQUIV=\"" + Name + "\" CONTENT=\"" + Value + "\">\n";
}

class PlannedUpdateDialog : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or fatal failure in the base class only leaves the base SetUp. Without this check
        // the lines below would use Conn without a prepared database.
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn->Execute("delete from updatelog");
        FSavedConfig = GlobalConfigFileName;
        // Switched before the first WriteGlobalParam, so the test's parameters land in the
        // temporary folder and not in the configuration file named before.
        GlobalConfigFileName = FDir.filePath("Kelvo.ini");
        WriteGlobalParam("Update", "NetworkVersionPage", Server.Url("/net.php"));
        WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(UpdateKey.PublicPem()));
        ASSERT_TRUE(Server.WriteCAFile(FDir.filePath("ca.pem")));
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));
        QDir(FDir.path()).mkdir("prog");
        TestPackage Installed;
        Installed.Version = "5.2.1";
        // The client and server files and the manifest together make up the installation that the
        // dialog reports as the old version, 5.2.1.
        for (const TestPackageFile& F : ClientFiles("5.2.1") + ServerFiles("5.2.1"))
            Write(Dest() + "/" + F.Name, F.Content);
        Write(Dest() + "/manifest.json", Installed.Manifest());

        Key = NewGUIDString();
        // The row starts with active 1 and command 7, values the tests can tell from what the
        // dialog stores: Cancel must leave active at 1, and OK turns the command into 2.
        Conn->Execute("insert into updatelog (updatelog_nr, username, date_start, date_end, isrunning, nologin, active, "
                      "updatemode, internetupdate, command, sourcepath, destpath) "
                      "values (?, 'admin', ?, ?, 0, 1, 1, 0, 1, 7, ?, ?)",
                      {Key, QDateTime(QDate(2026, 12, 16), QTime(6, 0)), QDateTime(QDate(2026, 12, 16), QTime(7, 0)),
                       FDir.filePath("src"), Dest()});
        Rows = OpenSQL("select * from updatelog where updatelog_nr = ?", false, nullptr, {Key});
        ASSERT_TRUE(Rows && !Rows->IsEmpty());
    }
    void TearDown() override
    {
        // The responder refers to Show's own arguments, which are gone once Show has returned.
        // Cleared, it cannot be called by a later modal form.
        ModalFormResponder = nullptr;
        qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
        GlobalConfigFileName = FSavedConfig;
        // The data set is released before the base class tears down the database it reads from.
        Rows.reset();
        PatchedDatabaseTest::TearDown();
    }
    // ASSERT_TRUE needs a function that returns void. A failure leaves Write alone, and the caller
    // goes on.
    static void Write(const QString& Name, const QByteArray& Data)
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }
    QString Dest() const { return FDir.filePath("prog"); }
    // Only the version differs between tests; the patch level offered is 87 each time.
    void Offer(const char* Version)
    {
        Server.Route("/net.php", 200,
                     "<html>\n" + Meta("kl-name", "kelvo") + Meta("kl-version", Version) + Meta("kl-patchlevel", "87")
                         + Meta("kl-infolink", "https://example.invalid/neu") + "</html>\n");
    }
    // Counts the requests for the version page so far. Tests compare the number before and after a
    // step to see whether it started a check.
    int Checks() const { return int(Server.Requests().count("/net.php")); }
    QVariant Stored(const char* Column)
    {
        // The column name is put into the SQL text because only values can be bound, so pass fixed
        // names. The query goes to the database and not to Rows, which may hold edits that were
        // never stored.
        return OpenSQLFieldValue(QStringLiteral("select %1 from updatelog where updatelog_nr = ?").arg(Column), Column,
                                 QString(), false, nullptr, {Key});
    }
    // Shows the dialog; Act runs with the dialog after its first check.
    bool Show(const std::function<void(TfrmAdminUpdate&)>& Act)
    {
        ModalFormResponder = [&](QDialog& D) {
            // The cast to a reference throws std::bad_cast if another dialog opens, so the test
            // cannot go on with the wrong one.
            auto& F = dynamic_cast<TfrmAdminUpdate&>(D);
            F.klupd->DestPath = Dest();
            // The path and the pause without waiting must be set before TimerStartupTimer, which
            // starts the first check by a direct call.
            F.klupd->Sleep = [](int) {};
            F.TimerStartupTimer();
            Act(F);
            return D.result();
        };
        return ShowPlannedUpdateDialog(nullptr, Rows.get());
    }

    LocalHttpsServer Server;
    TestUpdateKey UpdateKey;
    QTemporaryDir FDir;
    QByteArray FSavedConfigHome;
    QString FSavedConfig, Key;
    std::unique_ptr<TADODataSet> Rows;
    PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(PlannedUpdateDialog, EqualVersionsLeaveNothingToDoAndCancelStoresNothing)
{
    Offer("5.2.1");
    const bool Ok = Show([&](TfrmAdminUpdate& F) {
        EXPECT_EQ(F.lbUpdateStatus->text(), "Sie sind auf dem aktuellen Stand.");
        EXPECT_FALSE(F.lbUpdateStatus->isHidden());
        EXPECT_FALSE(F.imgOk->isHidden());
        EXPECT_TRUE(F.gbCommands->isHidden());
        EXPECT_FALSE(F.btnOk->isEnabled());
        EXPECT_FALSE(F.dbchkbxActive->isEnabled());
        // The dialog has already set active to 0 in the open data set. The 1 read back after
        // Cancel shows that this edit did not reach the table.
        EXPECT_EQ(Rows->FieldByName("active")->AsInteger(), 0);
        EXPECT_EQ(F.lboldVersion->text(), "5.2.1");
        EXPECT_TRUE(F.btnDownloadKLUpdater->isHidden());
        F.btnCancel->click();
    });
    EXPECT_FALSE(Ok);
    EXPECT_EQ(Stored("active").toInt(), 1) << "Cancel stores nothing";
}

TEST_P(PlannedUpdateDialog, OkNeedsATickedPartAndStoresThePathsAndCommand)
{
    Offer("5.3.0.1");
    const bool Ok = Show([&](TfrmAdminUpdate& F) {
        // To be looked at: the dialog with an update found.
        F.grab().save(QCoreApplication::applicationDirPath() + "/planned-update.png");
        EXPECT_EQ(F.lbUpdateStatus->text(), "Es ist ein Update vorhanden.")
            << F.klupd->updateinfo.oldversion.toStdString() << " " << F.klupd->updateinfo.newversion.toStdString() << " "
            << Server.Requests().join(",").toStdString();
        EXPECT_FALSE(F.gbCommands->isHidden());
        EXPECT_FALSE(F.lbWhatsNew->isHidden());
        EXPECT_TRUE(F.btnOk->isEnabled());
        EXPECT_FALSE(F.chkbxCmdDBUpdate->isEnabled()) << "same patch level";
        EXPECT_TRUE(F.chkbxCmdClient->isChecked());
        // The boxes start ticked, so one click each clears them. With the database box disabled,
        // nothing can then be left to do.
        for (QCheckBox* C : {F.chkbxCmdClient, F.chkbxCmdServer})
            C->click();
        EXPECT_FALSE(F.btnOk->isEnabled()) << "nothing ticked";
        EXPECT_FALSE(F.dbchkbxActive->isEnabled());
        F.chkbxCmdClient->click();
        EXPECT_TRUE(F.btnOk->isEnabled());

        // A path left as the updater has it starts no check; another one does.
        const int Before = Checks();
        F.edDestPathExit();
        EXPECT_EQ(Checks(), Before);
        F.edSourcePath->setText(FDir.filePath("neu"));
        F.edSourcePathExit();
        EXPECT_EQ(Checks(), Before + 1);
        F.chkbxCmdClient->setChecked(true);
        // setChecked does not emit clicked, so the handler that works out the buttons' state is
        // called by hand.
        F.chkbxCmdDBUpdateClick();
        ASSERT_TRUE(F.btnOk->isEnabled());
        F.dbchkbxActive->setChecked(true);
        F.btnOk->click();
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Stored("sourcepath").toString(), FDir.filePath("neu"));
    EXPECT_EQ(Stored("destpath").toString(), Dest());
    EXPECT_EQ(Stored("command").toInt(), 2);
    EXPECT_EQ(Stored("active").toInt(), 1);
}

// No Offer is made here, so the server has no version page to deliver and the check ends in an
// error.
TEST_P(PlannedUpdateDialog, AFailedCheckShowsItsErrorAndKeepsOkDisabled)
{
    const bool Ok = Show([&](TfrmAdminUpdate& F) {
        EXPECT_EQ(F.lbUpdateStatus->text(),
                  "Es ist ein Fehler aufgetreten:\rUpdateinformationen nicht im Internet gefunden.");
        EXPECT_FALSE(F.imgError->isHidden());
        EXPECT_FALSE(F.btnOk->isEnabled());
        // A click on a disabled button does nothing in Qt; the dialog must still be open
        // afterwards.
        F.btnOk->click();
        EXPECT_TRUE(F.isVisible());
        F.btnCancel->click();
    });
    EXPECT_FALSE(Ok);
}

TEST_P(PlannedUpdateDialog, WithoutAKeyNothingCanBePlanned)
{
    Offer("5.3.0.1");
    // A newer version is on offer, so the emptied key alone is what keeps the update from being
    // planned.
    WriteGlobalParam("Security", "UpdatePublicKey", QString());
    Show([&](TfrmAdminUpdate& F) {
        EXPECT_EQ(F.lbUpdateStatus->text(),
                  "Es ist ein Fehler aufgetreten:\rKein Schlüssel zur Prüfung der Updatepakete eingestellt.");
        EXPECT_FALSE(F.btnOk->isEnabled());
        EXPECT_FALSE(F.dbchkbxActive->isEnabled());
        F.btnCancel->click();
    });
}

// TEST_P only defines the bodies; they run through this instantiation.
KL_INSTANTIATE_DB_TESTS(PlannedUpdateDialog);
