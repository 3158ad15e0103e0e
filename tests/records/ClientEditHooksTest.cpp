// What waits on the client dialog: disabled while ShowClientEditHook is
// empty and enabled once the records library filled it at start-up — the
// client list's New and Edit, the project list's "Kunde bearbeiten", and the
// project manager's "Neuer Kunde" and "Kunde bearbeiten".
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "records/KLRecordsInstall.h"
#include "trees/dzKLTreesExt.h"

#include "core/KLSysConfiguration.h"
#include "projects/KLProjectsHooks.h"

#include <QAction>

using namespace kl;
using namespace kl::test;

namespace {

// Checks that the commands which open the client dialog are enabled exactly while
// ShowClientEditHook is filled. The test starts the program, focuses a client node in the project
// manager, and runs the same checks twice: with the hook emptied, and again after InstallRecords.
// The hooks are global pointers, so the fixture empties them after each test.
class ClientEditHooksTest : public StartupTest {
public:
    void TearDown() override
    {
        ShowClientEditHook = nullptr;
        ShowInvoiceEditHook = nullptr;
        ShowInvoiceManagerHook = nullptr;
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(ClientEditHooksTest, ClientCommandsFollowTheDialogHook)
{
    MakeUser({}, true, true);
    const QString Client = NewGUIDString();
    Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, 'Alpha GmbH', 1, 1)"),
         {Client});
    const QString Project = MakeProject(QStringLiteral("Alpha"));
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Project});
    ASSERT_TRUE(Start());
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    PM->CheckRights();
    PM->RefreshProjects(QString(), true, false, QString());
    QModelIndex ClientNode;
    PM->vtvProjects->ForEachNode([&](const QModelIndex& I) {
        if (const TProjectRecOld* R = PM->vtvProjects->Rec(I); R && R->Nodetype == ntClient)
            ClientNode = I;
    });
    ASSERT_TRUE(ClientNode.isValid());
    PM->vtvProjects->SetFocusedNode(ClientNode);
    for (const bool Installed : {false, true}) {
        SCOPED_TRACE(Installed ? "installed" : "empty");
        // Emptied at the top of each pass, so the first one does not depend on what start-up has
        // already put into the hook.
        ShowClientEditHook = nullptr;
        if (Installed)
            InstallRecords();
        // The hook is a plain pointer and assigning it signals nothing, so the actions have to be
        // brought up to date by hand before they are looked at.
        PM->DisplayStatus();
        for (const char* Name : {"acClientNew", "miClientEdit"}) {
            QAction* A = PM->Action(QString::fromLatin1(Name));
            ASSERT_TRUE(A) << Name;
            EXPECT_EQ(A->isEnabled(), Installed) << Name;
        }

        TdzKLTreeClientsExt Clients;
        ASSERT_TRUE(Clients.Read(Client));
        // New is asked without a key, Edit with the key of the client it would open.
        EXPECT_EQ(Clients.CheckEnabled(pmcclNew, QString()), Installed);
        EXPECT_EQ(Clients.CheckEnabled(pmcclEdit, Client), Installed);
        EXPECT_TRUE(Clients.CheckEnabled(pmcclPrint, QString())) << "printing needs no dialog";

        TdzKLTreeProjectsExt Projects;
        Projects.SetDisplayDataWithoutMaster(true);
        ASSERT_TRUE(Projects.Read(QString()));
        QModelIndex Node;
        Projects.ForEachNode([&](const QModelIndex& I) {
            if (const TProjectRec* R = Projects.Rec(I); R && R->Nodetype == ntClient)
                Node = I;
        });
        ASSERT_TRUE(Node.isValid());
        // The check below passes an empty key, so the focused node is what names the client to
        // edit.
        Projects.SetFocusedNode(Node);
        EXPECT_EQ(Projects.CheckEnabled(pmcprEditClient, QString()), Installed);
    }
}

KL_INSTANTIATE_DB_TESTS(ClientEditHooksTest);
