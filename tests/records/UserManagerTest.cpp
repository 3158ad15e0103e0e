// The user manager: the built-in administrator and oneself, one default
// work group, rights added by category (category 2 never shown), and a
// deleted rights group with every linked user listed first.
#include "RecordsFixture.h"

#include "records/FormUserEdit.h"
#include "records/FormUserManager.h"

#include "timing/KLEngineHooks.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDialogHook.h"
#include "core/KLFuncsConfig.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the user manager form against a test database and compares what its widgets show with what
// the tables hold afterwards. SetUp logs in the user Other as administrator, Window() builds the
// form and fills it from the database, and the tests then call the form's own methods or press its
// buttons. Rows that a list must contain are therefore inserted before Window(), or read in again
// with one of the Read methods, which also select the row the next action works on. Dialogs opened
// on the way are answered by callbacks and collected in Dialogs. Deleting marks a row in its
// storniert column, so the queries tell live rows by "storniert is null".
class UserManagerTest : public RecordsTest {
public:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // A fatal failure or a skip in the base SetUp only ends that function, so it has to be
        // asked for here before anything builds on the database.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = Other;
        CurrentUserIsAdmin = true;
        Answer = 6;
    }
    void TearDown() override
    {
        CurrentUserIsAdmin = false;
        EngineTest::TearDown();
    }
    // The form is filled but not shown; a test that needs painting or mouse clicks calls show()
    // itself. The caller owns it, so it is destroyed at the end of the test body, before TearDown
    // runs.
    std::unique_ptr<TfrmUsermanager> Window()
    {
        auto F = std::make_unique<TfrmUsermanager>();
        F->FillForm();
        return F;
    }
    QString KLADMIN() { return Value(QStringLiteral("select user_nr from users where shortcut = 'KLADMIN'")).toString(); }
};

TEST_P(UserManagerTest, TheBuiltInAdministratorAndOneself)
{
    auto F = Window();
    // The label counts live users without the built-in administrator, although the tree can list
    // him.
    const int Live = Int(QStringLiteral("select count(*) from users where storniert is null and upper(shortcut) <> 'KLADMIN'"));
    EXPECT_EQ(F->sbUsersPanel0->text(), QStringLiteral("Vorhandene Mitarbeiter: %1").arg(Live));
    struct Case { const char* Name; QString Nr; bool Delete; bool Reset; };
    // Three different outcomes: the built-in administrator can neither be deleted nor reset, the
    // logged-in user can reset his own password but not delete himself, and anybody else allows
    // both.
    const Case Cases[] = {{"KLADMIN", KLADMIN(), false, false}, {"oneself", Other, false, true}, {"another user", User, true, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        F->vtvUsers->SetDisplayOptions(0);   // lists the built-in administrator too
        F->ReadUsers(C.Nr);
        // The buttons follow the selected row, so a selection that failed would check the rights
        // of the wrong user. Hence the fatal assertion.
        ASSERT_EQ(F->vtvUsers->SelectedUser_Nr(), C.Nr);
        EXPECT_EQ(F->btnDeleteUser->isEnabled(), C.Delete);
        EXPECT_EQ(F->miResetPassword->isEnabled(), C.Reset);
    }
    // Pressed anyway, nothing is deleted.
    F->ReadUsers(Other);
    // The handler is called directly because click() on a disabled button does nothing; this way
    // the handler's own refusal is tested.
    F->btnDeleteUserClick();
    EXPECT_TRUE(Value(QStringLiteral("select storniert from users where user_nr = ?"), {Other}).isNull());
}

TEST_P(UserManagerTest, TheUsersTreeItsColumnsAndItsOwnActions)
{
    auto F = Window();
    TdzKLTreeHeader* H = F->vtvUsers->Header();
    // The captions stand in column order, and the loop below uses the index for caption, position
    // and visibility alike. Inserting a column shifts everything after it, including column 2,
    // "Nachname", which the sort test reads by number.
    const QStringList Captions = {QStringLiteral(" "), QStringLiteral("Pers.Nr."), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                  QStringLiteral("Benutzername"), QStringLiteral("Admin"), QStringLiteral("Aktiv"),
                                  QStringLiteral("Kostenstelle"), QStringLiteral("Letzter Login"), QStringLiteral("Sicherh."),
                                  QStringLiteral("Arbeitsstunden/Tag"), QStringLiteral("Planstunden/Tag"),
                                  QStringLiteral("Arbeitstage/Woche"), QStringLiteral("E-Mail")};
    ASSERT_EQ(H->ColumnCount(), int(Captions.size()));
    for (int i = 0; i < H->ColumnCount(); ++i) {
        SCOPED_TRACE(Captions[i].toStdString());
        EXPECT_EQ(F->vtvUsers->model()->headerData(i, Qt::Horizontal).toString(), Captions[i]);
        EXPECT_EQ(H->ColumnPosition(i), i);
        EXPECT_EQ(H->ColumnVisible(i), i > 0) << "the check box column only with check boxes";
    }
    EXPECT_TRUE(F->vtvUsers->HasOption(klopCreateHeaderPopupmenu));
    EXPECT_TRUE(F->vtvUsers->HasOption(klOpAlternatingColors));
    // With one of these options set the tree would hold back its own new, edit or delete action,
    // which the toolbar steps below rely on.
    for (TdzKLTreeOption O : {klOpActionDisabledNew, klOpActionDisabledEdit, klOpActionDisabledDelete})
        EXPECT_FALSE(F->vtvUsers->HasOption(O));

    // The toolbar reaches the user dialog and the tree's delete.
    InstallUserEdit();
    // One responder serves both the new and the edit dialog and tells them apart by the first
    // name: empty means a new user, filled means an existing one. Any other dialog is closed with
    // 0.
    ModalFormResponder = [](QDialog& D) {
        auto* U = dynamic_cast<TFrmUserEdit*>(&D);
        if (!U)
            return 0;
        if (U->dbedFirstname->text().isEmpty()) {
            U->dbedShortcut->setText(QStringLiteral("NEU"));
            U->dbedFirstname->setText(QStringLiteral("Nora"));
            U->dbedLastname->setText(QStringLiteral("Neu"));
        } else
            U->dbedFirstname->setText(QStringLiteral("Geändert"));
        // OK goes through the dialog's own handler, and its result is passed on as it stands, so
        // an input the dialog refuses is not reported as accepted.
        U->btnOk->click();
        return D.result();
    };
    F->btnAddUser->click();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where shortcut = 'NEU' and firstname = 'Nora' and storniert is null")), 1);
    // Selects the existing user again, since the edit button works on the selected row and a user
    // has just been added.
    F->ReadUsers(User);
    F->btnEditUser->click();
    EXPECT_EQ(Value(QStringLiteral("select firstname from users where user_nr = ?"), {User}).toString(), QStringLiteral("Geändert"));
    ModalFormResponder = nullptr;
    ShowUserEditHook = nullptr;
    F->ReadUsers(User);
    ASSERT_TRUE(F->btnDeleteUser->isEnabled());
    F->btnDeleteUserClick();
    // The row is still there after the delete; only storniert has been filled.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from users where user_nr = ?"), {User}).isNull());
}

// The mark of the sort column points as the rows run, as the user sees it
// painted: down over "Nachname" descending as the list opens, up once a
// click on the header turns the rows to ascending.
TEST_P(UserManagerTest, TheNachnameMarkPointsAsTheRowsRun)
{
    // Three known surnames make the two orders differ: Chef, Bauer, Adler descending and the
    // reverse ascending, with any further users sorted in between.
    Exec(QStringLiteral("update users set lastname = 'Adler' where user_nr = ?"), {User});
    Exec(QStringLiteral("update users set lastname = 'Chef' where user_nr = ?"), {Other});
    Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, persnr, active) values (?, 'BB', 'Bernd', 'Bauer', 7, 1)"),
         {NewGUIDString()});
    auto F = Window();
    F->resize(900, 500);
    F->show();
    // The section positions, the grabbed picture and the mouse click below need a window that is
    // laid out and on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get(), 5000));
    TdzKLTreeUsersExt* T = F->vtvUsers;
    QHeaderView* H = T->header();
    auto Names = [&] {
        QStringList L;
        for (int i = 0; i < T->model()->rowCount(); ++i)
            L << T->model()->index(i, 2).data().toString();
        return L;
    };
    // Which way the painted mark at the right of the section points: the
    // wide end of the triangle is its base.
    enum { Down = -1, None = 0, Up = 1 };
    // Returns the direction from pixels alone, so it also notices a mark that is painted against
    // the sort order the header reports.
    auto Mark = [&] {
        const int X = H->sectionViewportPosition(2), W = H->sectionSize(2);
        // The strip starts 24 pixels before the right edge of the section and is 21 wide, so the
        // last 3 pixels, with the dividing line, stay out of the count.
        const QImage I = H->viewport()->grab(QRect(X + W - 24, 0, 21, H->height())).toImage();
        QList<int> Widths;
        // Collects the number of dark pixels for each line that has any. Line widths of 7, 5, 3, 1
        // give first > last, a base on top, so Down; 1, 3, 5, 7 give Up.
        for (int Y = 0; Y < I.height(); ++Y) {
            int Dark = 0;
            for (int Xi = 0; Xi < I.width(); ++Xi)
                Dark += qGray(I.pixel(Xi, Y)) < 170;
            if (Dark > 0)
                Widths << Dark;
        }
        // Fewer than three dark lines cannot show a triangle and count as no mark, as do equal
        // first and last widths.
        if (Widths.size() < 3)
            return int(None);
        return Widths.first() > Widths.last() ? int(Down) : Widths.first() < Widths.last() ? int(Up) : int(None);
    };
    QStringList Rows = Names();
    // With too few rows, ascending and descending could look the same and the checks would prove
    // nothing.
    ASSERT_GE(Rows.size(), 3);
    QStringList Descending = Rows;
    std::sort(Descending.begin(), Descending.end(), [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) > 0; });
    EXPECT_EQ(Rows, Descending) << "the list opens descending by \"Nachname\"";
    EXPECT_EQ(Mark(), int(Down)) << "the mark of a descending list points down";

    // Ten pixels into the section is clear of its edge, where a press would start resizing the
    // column instead of sorting.
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, QPoint(H->sectionViewportPosition(2) + 10, H->height() / 2));
    Rows = Names();
    // The expected order is the exact reverse of the sorted copy, so both checks share one
    // comparison that ignores case.
    QStringList Ascending = Descending;
    std::reverse(Ascending.begin(), Ascending.end());
    EXPECT_EQ(Rows, Ascending) << "a click on \"Nachname\" turns the rows";
    EXPECT_EQ(Mark(), int(Up)) << "the mark of an ascending list points up";
}

TEST_P(UserManagerTest, OneDefaultWorkGroup)
{
    const QString A = NewGUIDString(), B = NewGUIDString();
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, isdefault) values (?, 'A-Gruppe', 1)"), {A});
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, isdefault) values (?, 'B-Gruppe', 0)"), {B});
    auto F = Window();
    F->ReadWorkgroups(B);
    // The toggle works on the form's current work group; it must be B before the first call.
    ASSERT_EQ(F->workgroup_nr, B);
    // Making B the default has to take the mark from A in the same step. The second call finds B
    // marked and clears it without giving the mark back to A.
    F->ToggleDefaultWorkgroup();
    EXPECT_EQ(Int(QStringLiteral("select isdefault from workgroups where workgroup_nr = ?"), {A}), 0);
    EXPECT_EQ(Int(QStringLiteral("select isdefault from workgroups where workgroup_nr = ?"), {B}), 1);
    F->ToggleDefaultWorkgroup();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from workgroups where isdefault <> 0")), 0) << "clearing removes the default";
}

// Each name and description goes to a column of its own size; whatever is
// put in, the input takes that many characters and the row holds them.
TEST_P(UserManagerTest, GroupNamesAndDescriptionsTakeAtMostTheirColumnsSize)
{
    // 300 characters exceed both column sizes, 80 and 255. The umlaut takes two bytes in UTF-8, so
    // a limit counted in bytes instead of characters would show up as a shorter text.
    const QString Long(300, u'ä');
    // Receives the length limit of each input in the order in which they are opened. The steps
    // below must keep the order of Cases, because the two are compared by index.
    std::vector<int> Offered;
    AnswerInputs(Long, Offered);
    auto F = Window();
    F->btnAddWorkgroup->click();
    const QString Workgroup = F->workgroup_nr;
    ASSERT_TRUE(IsGUID(Workgroup));
    const QString NewName = Value(QStringLiteral("select groupname from workgroups where workgroup_nr = ?"), {Workgroup}).toString();
    // The name stored at creation is already the long one cut to size. Without a short name in
    // between, a rename that does nothing would pass.
    Exec(QStringLiteral("update workgroups set groupname = 'kurz' where workgroup_nr = ?"), {Workgroup});
    F->ReadWorkgroups(Workgroup);
    F->RenameWorkgroup();
    F->ChangeWorkgroupDescription();
    F->btnAddGroup->click();
    const QString Usergroup = F->CurrentUsergroup();
    ASSERT_TRUE(IsGUID(Usergroup));
    // The rights group's description is edited in its cell.
    const int Row = F->dbgrUsergroups->currentRow();
    F->dbgrUsergroups->editItem(F->dbgrUsergroups->item(Row, 1));
    // The table creates the cell editor as a child of its viewport, which is where it is found.
    // Its limit is added by hand as the fifth entry.
    auto* Cell = F->dbgrUsergroups->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(Cell, nullptr);
    Offered.push_back(Cell->maxLength());
    Cell->setText(Long);
    // Text set in the editor stays there until the delegate announces it; this signal makes the
    // table take it over, as leaving the cell would.
    emit F->dbgrUsergroups->itemDelegate()->commitData(Cell);
    ModalFormResponder = nullptr;

    auto Stored = [this](const char* SQL, const QString& Key) { return Value(QLatin1String(SQL), {Key}).toString(); };
    struct Case { const char* What; QString Stored; int Size; };
    const Case Cases[] = {
        {"new work group", NewName, 80},
        {"renamed work group", Stored("select groupname from workgroups where workgroup_nr = ?", Workgroup), 80},
        {"work group description", Stored("select description from workgroups where workgroup_nr = ?", Workgroup), 255},
        {"new rights group", Stored("select groupname from usergroups where usergroup_nr = ?", Usergroup), 80},
        {"rights group description", Stored("select description from usergroups where usergroup_nr = ?", Usergroup), 255},
    };
    // The loop indexes Offered with the positions of Cases, so a missing or extra input has to
    // stop the test here.
    ASSERT_EQ(Offered.size(), std::size(Cases));
    for (size_t I = 0; I < std::size(Cases); ++I) {
        EXPECT_EQ(Offered[I], Cases[I].Size) << Cases[I].What;
        EXPECT_EQ(Cases[I].Stored, Long.left(Cases[I].Size)) << Cases[I].What;
    }
}

TEST_P(UserManagerTest, RightsByCategoryAndNeverCategoryTwo)
{
    const QString G = NewGUIDString();
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Gruppe', 0)"), {G});
    auto F = Window();
    F->ReadUsergroups(G);
    ASSERT_EQ(F->CurrentUsergroup(), G);
    const int Shown = F->dbgrAllRights->rowCount();
    EXPECT_EQ(Shown, Int(QStringLiteral("select count(*) from rights where storniert is null and rightsgroup <> 2")));
    // If there were no live right of category 2, the count above would be equal even with a list
    // that hides nothing.
    EXPECT_GT(Int(QStringLiteral("select count(*) from rights where storniert is null and rightsgroup = 2")), 0) << "the catalogue has some";
    F->cbFilterRights->setCurrentIndex(1);   // "Benutzer"
    // Adding all means all that the filter lets through: the first query finds nothing outside
    // category 1, the second finds every live right inside it.
    F->AddAllRights();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from usergrouprights ur, rights r where ur.right_nr = r.right_nr and ur.usergroup_nr = ? "
                                 "and ur.storniert is null and r.rightsgroup <> 1"),
                  {G}),
              0);
    const int Users = Int(QStringLiteral("select count(*) from rights where storniert is null and rightsgroup = 1"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from usergrouprights where usergroup_nr = ? and storniert is null"), {G}), Users);
    // A right the group already has leaves the list of available ones, so the left list is empty
    // under this filter and the right one holds them all.
    EXPECT_EQ(F->dbgrAllRights->rowCount(), 0);
    EXPECT_EQ(F->dbgrRights->rowCount(), Users);
    F->cbFilterRights->setCurrentIndex(0);
    F->RemoveAllRights();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from usergrouprights where usergroup_nr = ? and storniert is null"), {G}), 0);
}

TEST_P(UserManagerTest, ADeletedRightsGroupListsEveryLinkedUserFirst)
{
    const QString G = NewGUIDString();
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Alt', 0)"), {G});
    Exec(QStringLiteral("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (?, ?, ?)"), {NewGUIDString(), User, G});
    // The second membership is cancelled from the start. It must still be named in the list, which
    // is why both users are linked but only one of them live.
    Exec(QStringLiteral("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, storniert) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(")"),
         {NewGUIDString(), Other, G});
    // Links at most one right, the one with the lowest key in category 1, and only if it is not
    // cancelled.
    Exec(QStringLiteral("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) select ?, ?, right_nr from rights where rightsgroup = 1 and storniert is null and right_nr = (select min(right_nr) from rights where rightsgroup = 1)"),
         {NewGUIDString(), G});
    auto F = Window();
    F->ReadUsergroups(G);
    // Drops whatever was shown before, so that the positions below count from this delete.
    Dialogs.clear();
    F->DeleteUsergroup();
    // The list of users is read at index 1, so the number of dialogs has to be certain first.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].Instruction, QStringLiteral("Benutzer in Rechtegruppe"));
    EXPECT_TRUE(Dialogs[1].Content.contains(QStringLiteral("Tea Tester")));
    EXPECT_TRUE(Dialogs[1].Content.contains(QStringLiteral("Otto Other"))) << "also a cancelled membership";
    EXPECT_FALSE(Value(QStringLiteral("select storniert from usergroups where usergroup_nr = ?"), {G}).isNull());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userusergroups where usergroup_nr = ? and storniert is null"), {G}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from usergrouprights where usergroup_nr = ? and storniert is null"), {G}), 0);
}

// On a small screen the window, "Schließen" with it, stays on the screen.
TEST_P(UserManagerTest, TheWindowOpensNoLargerThanTheScreen)
{
    auto F = Window();
    F->show();
    QCoreApplication::processEvents();
    // The available area leaves out panels and task bars, and frameGeometry() includes the title
    // bar, so the comparison covers the whole window as it stands on the desktop.
    const QRect Work = F->screen()->availableGeometry();
    EXPECT_LE(F->frameGeometry().width(), Work.width()) << "at least " << F->minimumSizeHint().width();
    EXPECT_LE(F->frameGeometry().height(), Work.height()) << "at least " << F->minimumSizeHint().height();
    // A window of fitting size could still be placed partly outside, so the corner of the button
    // is checked in screen coordinates too.
    EXPECT_TRUE(Work.contains(F->mapToGlobal(F->btnOk->geometry().bottomRight())));
}

TEST_P(UserManagerTest, WithoutAnyUserRightTheWindowDoesNotOpen)
{
    // Takes back the administrator flag from SetUp; otherwise the empty set of rights would not
    // matter.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    EXPECT_FALSE(ShowUserManager(nullptr));
    // Fatal, because back() on an empty container is undefined.
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Rechtesystem"));
}

} // namespace

// TEST_P bodies run only through an instantiation; this one repeats them for the databases the
// tests are set up for.
KL_INSTANTIATE_DB_TESTS(UserManagerTest);
