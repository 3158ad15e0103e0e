// The lists on the client manager's pages carry their own commands: a right
// click on a stamp of "Zeiten" offers editing, splitting, cancelling,
// grouping, filters and printing, and a stored document of "Dokumente" is
// checked out and in from its context menu.
#include "trees/TreesFixture.h"

#include "records/FormClientManager.h"
#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

// Opens the client manager on one of its pages, right-clicks a row and checks what the context
// menu offers and does. SetUp makes a client with one project; each test files a stamp or a
// document under it, opens the page with Page, reads the row into the list and passes it to Menu.
// Menu returns the visible captions and can run one item, whose effect the document test reads
// from the database. The window is a shared instance, which TearDown frees before the base fixture
// goes.
class ClientManagerListsTest : public TreesTest {
public:
    QString Client, Project;
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        // A global switch, set before the window is first opened and turned off again in TearDown.
        SysConfiguration.ModuleActiveDMS = true;
        Client = AddClient({QStringLiteral("Alpha GmbH"), 11});
        Project = MakeProject({QStringLiteral("Website")});
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Project});
    }
    void TearDown() override
    {
        FreeClientManager();
        SysConfiguration.ModuleActiveDMS = false;
        CurrentUserNr.clear();
        TreesTest::TearDown();
    }
    // Index is the position of the tab: the tests use 4 for the stamps and 5 for the documents, so
    // a new order of tabs has to be followed here.
    TfrmClientmanager& Page(int Index)
    {
        ShowClientManager(nullptr, Client);
        TfrmClientmanager* F = ClientManagerInstance();
        EXPECT_TRUE(F);
        F->pcClient->setCurrentIndex(Index);
        QApplication::processEvents();
        return *F;
    }
    // The captions of the context menu opened over Row, as the right mouse
    // button opens it; Pick may run one of its items.
    QStringList Menu(TdzKLCustomTree* Tree, const QModelIndex& Row, const QString& Pick = {})
    {
        QStringList Items;
        // visualRect gives viewport coordinates, so the row must be scrolled into view before a
        // click at its centre can hit it.
        Tree->scrollTo(Row);
        const QPoint At = Tree->visualRect(Row).center();
        // The context menu event sent below contains no mouse press, so the row is made current by
        // a click first.
        QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, At);
        QAction* Chosen = nullptr;
        // Queued before the menu opens, because a menu run modally keeps sendEvent from returning.
        // The timer then fires inside the menu's own loop, reads the items and closes it.
        QTimer::singleShot(0, [&] {
            if (auto* M = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* A : M->actions())
                    if (A->isVisible() && !A->isSeparator()) {
                        // Captions keep their "&", so Pick and the expected texts must contain it
                        // as well. A disabled item is listed but never chosen.
                        Items << A->text();
                        if (A->text() == Pick && A->isEnabled())
                            Chosen = A;
                    }
                M->close();
            }
        });
        QContextMenuEvent E(QContextMenuEvent::Mouse, At, Tree->viewport()->mapToGlobal(At));
        QApplication::sendEvent(Tree->viewport(), &E);
        // Lets the timer run even if the menu did not block, while the locals it refers to still
        // exist.
        QApplication::processEvents();
        // Run only after the menu has closed, so the command does not work inside the menu's loop.
        if (Chosen)
            Chosen->trigger();
        return Items;
    }
};

} // namespace

TEST_P(ClientManagerListsTest, AStampOfTheTimesPageHasItsContextMenu)
{
    const QString Stamp = NewGUIDString();
    // Times are days with a fraction: 8.0 / 24 is 08:00 and 10.0 / 24 is 10:00, which agrees with
    // the 120 minutes stored.
    Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded, manualentry, state) values (?, ?, ?, ")
             + SQLDateTime(DateOf(Clock) + 8.0 / 24) + QStringLiteral(", ") + SQLDateTime(DateOf(Clock) + 10.0 / 24) + QStringLiteral(", ")
             + SQLDateTime(DateOf(Clock)) + QStringLiteral(", 120, 0, 0)"),
         {Stamp, Project, User});
    TfrmClientmanager& F = Page(4);
    F.vtvTimes->Read(Stamp);
    ASSERT_TRUE(F.vtvTimes->FindNode(Stamp).isValid());
    const QStringList Items = Menu(F.vtvTimes, F.vtvTimes->FindNode(Stamp));
    for (const char* C : {"&Bearbeiten", "&Nachtrag", "&Löschen", "Aufteilen", "Liste &drucken",
                          "&Gruppierung", "Datumsfilter"})
        EXPECT_TRUE(Items.contains(QString::fromUtf8(C))) << C << " not in " << Items.join(u',').toStdString();
}

TEST_P(ClientManagerListsTest, AStoredDocumentIsCheckedOutAndInFromItsContextMenu)
{
    const QString Doc = NewGUIDString();
    Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filesize, state, documentnumber, date_created, lastchange, securitylevel) "
                        "values (?, 'Angebot', '{11111111-1111-1111-1111-111111111111}', 0, 'angebot.txt', 10, 0, 7, ")
             + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(Clock) + QStringLiteral(", 2)"),
         {Doc});
    // Ties the document to the project and the client whose window is opened.
    Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) values (?, ?, ?, ?, ?)"),
         {NewGUIDString(), Project, Doc, Client, User});
    TfrmClientmanager& F = Page(5);
    F.vtvDocuments->Read(Doc);
    ASSERT_TRUE(F.vtvDocuments->FindNode(Doc).isValid());
    // The captions are gathered before the document is checked out, so "Einchecken" is visible
    // even then.
    QStringList Items = Menu(F.vtvDocuments, F.vtvDocuments->FindNode(Doc), QStringLiteral("Auschecken (Sperren)"));
    for (const char* C : {"Öffnen", "Per E-Mail versenden", "Speichern unter ...", "Auschecken (Sperren)", "Einchecken (Entsperren)",
                          "&Löschen", "&Bearbeiten", "Liste &drucken"})
        EXPECT_TRUE(Items.contains(QString::fromUtf8(C))) << C << " not in " << Items.join(u',').toStdString();
    EXPECT_EQ(Int(QStringLiteral("select state from documents where document_nr = ?"), {Doc}), int(dsCheckedOut));
    // The row is looked up anew, as an index taken before the check-out may no longer be valid.
    // Menu runs enabled items only, so the changed state also proves that the item was enabled.
    Menu(F.vtvDocuments, F.vtvDocuments->FindNode(Doc), QStringLiteral("Einchecken (Entsperren)"));
    EXPECT_EQ(Int(QStringLiteral("select state from documents where document_nr = ?"), {Doc}), int(dsCheckedIn));
}

KL_INSTANTIATE_DB_TESTS(ClientManagerListsTest);
