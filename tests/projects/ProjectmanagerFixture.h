/*
 * Runs the real project manager window against a test database for the suites built on it. Rows
 * are made with MakeClient, MakeSub and SetClient; StartLoggedIn then starts the program and
 * fetches PM from its main window. Tree, Cell, Focus and Refresh work through that pointer and
 * need it set. Rows changed after the start reach the tree through Refresh. TearDown clears the
 * window hooks before the base class ends the program.
 */
#pragma once
// The project manager window on the program's real start: a logged-in
// user, projects and clients made in the database, the tree read again.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"
#include "projects/projectmanager.h"

#include "timing/FormTimepanel.h"

namespace kl::test {

class PMTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;

    void TearDown() override
    {
        ProjectmanagerWorkAreaHook = nullptr;
        ShowUserManagerHook = nullptr;
        ShowInvoiceManagerHook = nullptr;
        ShowProjectsAssignHook = nullptr;
        ShowConfigHook = nullptr;
        RunSyncHook = nullptr;
        ShowStatistikHook = nullptr;
        StartupTest::TearDown();
    }
    void StartLoggedIn()
    {
        // A failed ASSERT leaves this helper but not the test that called it, so PM can still be
        // null there.
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
        PM->DisplayStatus();
    }
    QString MakeClient(const QString& Name, int Number)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"), {Nr, Name, Number});
        return Nr;
    }
    QString MakeSub(const QString& Name, const QString& Main, int Order)
    {
        const QString Nr = MakeProject(Name);
        // The client is copied once, as the main project has it now. One set later has to go
        // through SetClient, which writes the sub-projects too.
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ?, client_nr = (select client_nr from projects where project_nr = ?) where project_nr = ?"),
             {Main, Order, Main, Nr});
        return Nr;
    }
    void SetClient(const QString& Project, const QString& Client)
    {
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ? or parent_project_nr = ?"), {Client, Project, Project});
    }
    // The project nodes of the tree: "kind:caption" in tree order, with
    // the caption of the parent node in front.
    QStringList Tree()
    {
        QStringList Out;
        PM->vtvProjects->ForEachNode([&](const QModelIndex& N) {
            const TProjectRecOld* R = PM->vtvProjects->Rec(N);
            // Task nodes without a key are placeholders and are left out.
            if (!R || (R->guid_nr.isEmpty() && R->Nodetype == ntTodo))
                return;
            // Just the direct parent is put in front: "Bau / Dach" for a node Dach below Bau.
            const QString Parent = N.parent().isValid() ? PM->vtvProjects->NodeText(N.parent(), 0).toString() + QStringLiteral(" / ")
                                                        : QString();
            Out << Parent + PM->vtvProjects->NodeText(N, 0).toString();
        });
        return Out;
    }
    QString Cell(const QString& Project, int Column)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        return N.isValid() ? PM->vtvProjects->NodeText(N, Column).toString() : QStringLiteral("<none>");
    }
    void Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
    }
    void Refresh() { PM->RefreshProjects(QString(), true, false, QString()); }
};


} // namespace kl::test
