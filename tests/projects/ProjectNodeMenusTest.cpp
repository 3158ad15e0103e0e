// The project tree's node menus on the real start: the column menu offers the
// command of the clicked column, typed prices and progress are checked
// before anything is written, users are added from the user-node menu and
// the quick-access items name the projects that hold each number.
#include "controls/FormKLIcons.h"
#include "timing/StartupFixture.h"

#include "controls/dzMRUComboBox.h"
#include "projects/FormProjectinfo.h"
#include "projects/KLProjectItems.h"
#include "projects/KLProjectTree.h"

#include "trees/dzKLTreeUsers.h"
#include "core/KLFuncsProduct.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Fixture with the steps the tests share. StartAdmin starts the program and fills PM, which is
// null until then, so Refresh, Focus, Item and OpenColumnMenu have to come after it; Person and
// Type do not use PM. The usual order is to write rows, call Refresh so the tree knows them, focus
// a node, then open a menu or trigger an item.
class ProjectNodeMenusTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    // ASSERT macros leave the function with a plain return, so helpers that use them have to
    // return void.
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        // The cast gives null if the main form hands out another kind of manager, which the next
        // line catches before PM is used.
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
    }
    void Refresh() { PM->RefreshProjects(QString(), true, false, QString()); }
    // Moves the focus from code and then calls DisplayStatus, as the tests do after each focus
    // change in the project tree, so that the manager's state and its menu items fit the new node
    // before they are checked.
    void Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
    }
    QAction* Item(const char* Name) { return PM->Action(QString::fromLatin1(Name)); }
    // Prepares the column menu without showing it. The popup handler takes the clicked column from
    // the Tag property, so the property has to be set before the handler is called. A real right
    // click leaves the column in the same property, which the click test checks.
    void OpenColumnMenu(int Column)
    {
        PM->pmUserColumns->setProperty("Tag", Column);
        PM->pmUserColumnsPopup();
    }
    // The input dialog answers Text (nothing shown: cancelled).
    void Type(const QString& Text)
    {
        // Text is captured by value because the answer runs later, when a command opens its dialog
        // and Type has long returned. Both returns are cast to int so that the lambda has a single
        // return type.
        FormAnswer = [Text](QDialog& F) {
            if (F.objectName() != QStringLiteral("frmInputQuery"))
                return int(QDialog::Rejected);
            F.findChild<QLineEdit*>(QStringLiteral("edValue"))->setText(Text);
            return int(mrOk);
        };
    }
    // Inserts an active user without admin rights, whose shortcut also serves as last name, and
    // returns the new key for use in assignments and node lookups. The user belongs to no project
    // yet.
    QString Person(const QString& Shortcut)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, ?, 'M', ?, 1, 0, 2)"),
             {Nr, Shortcut, Shortcut});
        return Nr;
    }
};

} // namespace

TEST_P(ProjectNodeMenusTest, TheStatusColumnOffersEveryOtherStateAndTheArchiveItemNamesItsDate)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Status"));
    Refresh();
    // The index is the number stored in projects.state, so the order of the names matters. With
    // state 2, miStatusAbgebrochenCol is disabled and the other five stay enabled.
    const char* const Names[] = {"miStatusAktivCol", "miStatusPausiertCol", "miStatusAbgebrochenCol", "miStatusAbgeschlossenCol",
                                 "miStatusInaktivCol", "miStatusAbgerechnetCol"};
    for (int State = 0; State < 6; ++State) {
        Exec(QStringLiteral("update projects set state = ? where project_nr = ?"), {State, P});
        // The update went straight to the database, past the project object held in the list, so
        // the object is reloaded before the menu is built from it.
        GlobalProjectList->FindByNr(P)->Refresh(true, true, true);
        Focus(P);
        OpenColumnMenu(pcStatus);
        for (int Other = 0; Other < 6; ++Other) {
            EXPECT_TRUE(Item(Names[Other])->isVisible()) << Names[Other];
            EXPECT_EQ(Item(Names[Other])->isEnabled(), Other != State) << "state " << State << ": " << Names[Other];
        }
        EXPECT_EQ(Item("miStatusArchiviertCol")->text(), QStringLiteral("Archiviert"));
        // The default stays on this item in all six rounds, even for state 0, where the item
        // itself is disabled.
        EXPECT_EQ(PM->pmUserColumns->defaultAction(), Item("miStatusAktivCol"));
        EXPECT_FALSE(PM->miUserColPreisAendern->isVisible());
    }
    // Each state item shows the state image the tree shows for it.
    const int Images[] = {0, 2, 3, 1, 5, 4};
    // The image number differs from the state number, for example state 1 shows image 2 and state
    // 3 shows image 1. Icons have no comparison of their own, so both are drawn at 16 by 16 and
    // compared as images.
    for (int State = 0; State < 6; ++State)
        EXPECT_EQ(Item(Names[State])->icon().pixmap(16, 16).toImage(),
                  KLIcons()->ilProjectTree->Icon(Images[State]).pixmap(16, 16).toImage())
            << Names[State];
    // Archived: no state can be set, and the archive item is the default.
    Exec(QStringLiteral("update projects set state = 1 where project_nr = ?"), {P});
    // The stored state stays 1, which left five items enabled in the loop above. With the archive
    // date set all six are disabled, so the date outweighs the state. The reload that follows
    // shows that the date lasts beyond the object's own memory.
    GlobalProjectList->FindByNr(P)->SetArchived(EncodeDate(2026, 3, 2));
    GlobalProjectList->FindByNr(P)->Refresh(true, true, true);
    Focus(P);
    OpenColumnMenu(pcStatus);
    for (const char* Name : Names)
        EXPECT_FALSE(Item(Name)->isEnabled()) << Name;
    EXPECT_EQ(Item("miStatusArchiviertCol")->text(), QStringLiteral("Archiviert (am 02.03.2026)"));
    EXPECT_EQ(PM->pmUserColumns->defaultAction(), Item("miStatusArchiviertCol"));
    // The project menu's own state items follow the same rule.
    PM->pmUserPopup();
    EXPECT_FALSE(Item("miStatusAktiv")->isEnabled());
    EXPECT_EQ(PM->miStatusArchiviert->text(), QStringLiteral("Archiviert (am 02.03.2026)"));
    // Another column shows its own command only.
    OpenColumnMenu(pcPreis);
    // One menu object serves the columns in turn, so opening it for the price has to hide the
    // state items that the previous opening showed.
    EXPECT_TRUE(PM->miUserColPreisAendern->isVisible());
    EXPECT_FALSE(Item("miStatusAktivCol")->isVisible());
    EXPECT_FALSE(PM->miFortschrittsetzenCol->isVisible());
}

TEST_P(ProjectNodeMenusTest, TheNameColumnOpensTheProjectMenuAndTheStatusColumnItsColumnMenu)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Klick"));
    Refresh();
    Focus(P);
    // Column positions and row rectangles come from the laid-out view, so the window gets a fixed
    // size and is shown before the click points are worked out.
    PM->resize(1200, 700);
    PM->show();
    const QModelIndex N = PM->FindProjectNode(QModelIndex(), P);
    const QRect Row = PM->vtvProjects->visualRect(N);
    // Sends a right click 3 pixels inside the column's left edge, at half the row's height, and
    // returns the menu that came up, or null if neither did. The event is handled before sendEvent
    // returns, so the menus must open without blocking. Both are hidden again so that the next
    // click starts with none open. The local Shown hides the fixture's list of messages here.
    const auto ClickIn = [&](int Column) {
        const QPoint At(PM->vtvProjects->columnViewportPosition(Column) + 3, Row.center().y());
        QContextMenuEvent E(QContextMenuEvent::Mouse, At, PM->vtvProjects->viewport()->mapToGlobal(At));
        // Positions are in viewport coordinates, so the event goes to the viewport and not to the
        // tree itself.
        QCoreApplication::sendEvent(PM->vtvProjects->viewport(), &E);
        QMenu* Shown = PM->pmUser->isVisible() ? PM->pmUser : PM->pmUserColumns->isVisible() ? PM->pmUserColumns : nullptr;
        PM->pmUser->hide();
        PM->pmUserColumns->hide();
        return Shown;
    };
    EXPECT_EQ(ClickIn(pcProjektname), PM->pmUser);
    EXPECT_EQ(ClickIn(pcStatus), PM->pmUserColumns);
    EXPECT_EQ(PM->pmUserColumns->property("Tag").toInt(), int(pcStatus));
    PM->hide();
}

TEST_P(ProjectNodeMenusTest, ATypedFlatPriceLosesItsCurrencySymbolAndTextThatIsNoAmountWritesNothing)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Preis"));
    Exec(QStringLiteral("update projects set getpricefrom = 2 where project_nr = ?"), {P});
    Refresh();
    Focus(P);
    // Reads the amount from the database, not from the project object. A failed query or a missing
    // row gives -1, which matches none of the expected amounts.
    const auto Stored = [&](const char* Column) {
        auto D = OpenSQL(QStringLiteral("select %1 from projects where project_nr = ?").arg(QLatin1String(Column)), false, Conn.get(), {P});
        return D && !D->Eof() ? D->Fields(0)->AsCurrency().ToDouble() : -1.0;
    };
    // German notation: the point groups thousands and the comma starts the decimals, so this is
    // stored as 1234.50.
    Type(QStringLiteral("1.234,50 €"));
    PM->miUserColPauschaleAendern->trigger();
    EXPECT_DOUBLE_EQ(Stored("flatrateprice"), 1234.50);
    EXPECT_FALSE(Find(QStringLiteral("Eingabeprüfung")));
    // The object in the project list must carry the new price as well, without a reload by the
    // test.
    EXPECT_EQ(GlobalProjectList->FindByNr(P)->FlatratePrice, Currency::FromDouble(1234.5));
    struct Case {
        const char* Typed;
        bool Valid;
        bool TooLarge = false;
    };
    // The valid amount has to come last. Each refused text expects a unit price of 0 and
    // getpricefrom still at 2, and accepting 99,95 changes both. The amount of a hundred thousand
    // million is a well-formed number but too large, so it gets a message of its own.
    for (const Case& C : {Case{"12x", false}, Case{"1,2,3", false}, Case{"abc €", false},
                          Case{"100.000.000.000 €", false, true}, Case{"99,95", true}}) {
        // Messages pile up in Shown, so without clearing it a refusal from the previous round
        // would be found again and 99,95 would seem refused.
        Shown.clear();
        Type(QString::fromUtf8(C.Typed));
        PM->miUserColPreisAendern->trigger();
        const TShown* Message = Find(QStringLiteral("Eingabeprüfung"));
        EXPECT_EQ(Message == nullptr, C.Valid) << C.Typed;
        if (Message) {
            EXPECT_EQ(Message->Content, C.TooLarge ? MoneyOutOfRangeText
                                                   : QStringLiteral("Sie müssen einen gültigen Betrag (Zahl) eingeben."));
        }
        EXPECT_DOUBLE_EQ(Stored("priceperbillingunit"), C.Valid ? 99.95 : 0) << C.Typed;
        // The price source changes from 2 to 0 together with an accepted unit price; a refused
        // text leaves it alone.
        EXPECT_EQ(Int(QStringLiteral("select getpricefrom from projects where project_nr = ?"), {P}), C.Valid ? 0 : 2) << C.Typed;
    }
    EXPECT_DOUBLE_EQ(Stored("flatrateprice"), 1234.50);
}

// A typed name, number or text goes to a column of its own size: the input
// takes that many characters and the row holds them, on either database.
TEST_P(ProjectNodeMenusTest, TypedTextsTakeAtMostTheirColumnsSize)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Lang"));
    Refresh();
    Focus(P);
    // 300 characters exceed each size checked here, the largest being 255. The umlaut takes two
    // bytes in UTF-8, so a limit counted in bytes would cut the text shorter than the expected
    // number of characters.
    const QString Long(300, u'ä');
    const auto Stored = [&](const char* Column, const QString& Project) {
        return Value(QStringLiteral("select %1 from projects where project_nr = ?").arg(QLatin1String(Column)), {Project}).toString();
    };
    // This answer serves two commands: the same long text is typed as project number and then as
    // the name of the copy.
    Type(Long);
    PM->miUserColProjektnummeraendern->trigger();
    // Read at once, before the project dialog below writes to the same row.
    const QString Number = Stored("projectnumber", P);
    PM->miProjektduplizierenClick();
    // The copy is found by its name cut to 80 characters; a count of 1 shows both the length and
    // that one copy was made.
    const int Copies = Int(QStringLiteral("select count(*) from projects where projectname = ?"), {Long.left(80)});
    // The project dialog: the recipients of its notifications and the
    // automatic text of the history.
    FormAnswer = [&](QDialog& F) {
        // This answer is entered twice, one call inside the other: while it fills the project
        // dialog, the click on btnHistoryText opens the text input, which lands in this branch.
        // That input has several lines, so its field is meValue and not the edValue that Type
        // fills.
        if (F.objectName() == QStringLiteral("frmInputQuery")) {
            F.findChild<QPlainTextEdit*>(QStringLiteral("meValue"))->setPlainText(Long);
            return int(mrOk);
        }
        auto* D = dynamic_cast<TfrmProjectInfo*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        for (TdzMRUComboBox* C : {D->cbNotifyEmail1, D->cbNotifyEmail2, D->cbNotifyEmail3})
            C->setEditText(Long);
        D->btnHistoryText->click();
        D->btnOk->click();
        // Returns the result the dialog set itself when OK was clicked, so a dialog that refuses
        // to close with OK is not reported as accepted.
        return D->ModalResult();
    };
    EXPECT_TRUE(ShowProjectInfo(nullptr, P, false, -1));
    struct Case { const char* What; QString Stored; int Size; };
    const Case Cases[] = {
        {"project number", Number, 20},
        {"progress recipients", Stored("notifyonprogressrecepients", P), 255},
        {"state recipients", Stored("notifyonstatechangerecepients", P), 255},
        {"quick report recipients", Stored("notifyonquickreportrecepients", P), 255},
        {"history text", Stored("addhistorytext", P), 255},
    };
    // Each stored value must be exactly the first Size characters, so both a shorter cut and a
    // lost text fail.
    for (const Case& C : Cases)
        EXPECT_EQ(C.Stored, Long.left(C.Size)) << C.What;
    EXPECT_EQ(Copies, 1) << "the copy's name";
}

TEST_P(ProjectNodeMenusTest, ProgressAboveHundredIsRefusedAndLettersAreIgnored)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Fortschritt"));
    Exec(QStringLiteral("update projects set progress = 20 where project_nr = ?"), {P});
    Refresh();
    Focus(P);
    const auto Progress = [&] { return Int(QStringLiteral("select progress from projects where project_nr = ?"), {P}); };
    Type(QStringLiteral("150"));
    PM->miFortschrittsetzenCol->trigger();
    // Asserted and not just expected, because the next line reads through the pointer that Find
    // returns.
    ASSERT_TRUE(Find(QStringLiteral("Eingabeprüfung")));
    EXPECT_EQ(Find(QStringLiteral("Eingabeprüfung"))->Content, QStringLiteral("Sie müssen einen Wert zwischen 0 und 100% eingeben"));
    EXPECT_EQ(Progress(), 20);
    // These inputs are dropped without a message, unlike 150. That includes -5, although it lies
    // outside 0 to 100 too.
    for (const char* Ignored : {"viel", "-5", ""}) {
        Shown.clear();
        Type(QString::fromLatin1(Ignored));
        PM->miFortschrittsetzenCol->trigger();
        EXPECT_TRUE(Shown.empty()) << Ignored;
        EXPECT_EQ(Progress(), 20) << Ignored;
    }
    // Blanks around the number are accepted. Besides the project's own value, one row with 65 must
    // appear in projectprogress.
    Type(QStringLiteral(" 65 "));
    PM->miFortschrittsetzenCol->trigger();
    EXPECT_EQ(Progress(), 65);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectprogress where project_nr = ? and progress = 65"), {P}), 1);
}

TEST_P(ProjectNodeMenusTest, ThreeUsersAddedAtOnceAreAssignedWithTheirStampsCountedAndShownBelowTheProject)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Team"));
    Exec(QStringLiteral("update projects set teamproject = 1 where project_nr = ?"), {P});
    // The order counts below: index 0 is removed at the end, index 1 has booked time, and index 2
    // must survive the removal.
    const QStringList Staff = {Person(QStringLiteral("ANNA")), Person(QStringLiteral("BERT")), Person(QStringLiteral("CARL"))};
    // BERT booked time on the project before; his restored row counts it.
    Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 1, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 1, 8, 45, 0, 0))
             + QStringLiteral(", 45, 0, 0)"),
         {NewGUIDString(), P, Staff[1]});
    // A date in storniert marks the assignment as cancelled; active ones have null there. Its
    // minutes start at 0 although 45 are booked from 8:00 to 8:45, so finding 45 later proves that
    // they were counted from times and not just kept.
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut, storniert) values (?, ?, ?, 0, 1, 0, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 2, 8, 0, 0, 0)) + QStringLiteral(")"),
         {NewGUIDString(), P, Staff[1]});
    Refresh();
    Focus(P);
    PM->vtvProjects->expand(PM->FindProjectNode(QModelIndex(), P));
    // The test inserts no assignment for the current user; the one that comes with MakeProject is
    // used as the starting node.
    const QModelIndex Own = PM->FindUserNode(QModelIndex(), P, User);
    ASSERT_TRUE(Own.isValid());
    PM->vtvProjects->SetFocusedNode(Own);
    PM->DisplayStatus();
    ASSERT_TRUE(PM->miUsersNew->isVisible());
    ASSERT_TRUE(PM->miUsersNew->isEnabled());
    QStringList Offered;
    // The user selection is recognised by its tvUsers tree; other dialogs are rejected. The
    // offered keys are noted while the dialog is open, then all of them are selected, so the three
    // users are added in one go.
    FormAnswer = [&](QDialog& F) {
        auto* Tree = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
        if (!Tree)
            return int(QDialog::Rejected);
        Tree->ForEachNode([&](const QModelIndex& I) { Offered << Tree->NodeKey(I); });
        Tree->selectAll();
        return int(mrOk);
    };
    PM->miUsersNew->trigger();
    EXPECT_FALSE(Offered.contains(User)) << "an assigned user is not offered again";
    for (const QString& U : Staff) {
        // Exactly one active row each: for BERT neither a missing restore nor a second active row
        // would pass.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {P, U}), 1);
        EXPECT_TRUE(PM->FindUserNode(QModelIndex(), P, U).isValid());
    }
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {P, Staff[1]}), 45);
    // The project's total follows its users: 0, 45 and 0 minutes give 45.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {P}), 45);
    // Removing one asks and leaves the others.
    PM->vtvProjects->SetFocusedNode(PM->FindUserNode(QModelIndex(), P, Staff[0]));
    PM->DisplayStatus();
    // Cleared so that the question found below comes from the delete command and not from the
    // adding before it.
    Shown.clear();
    PM->miUsersDelete->trigger();
    ASSERT_TRUE(Find(QStringLiteral("Mitarbeiterzuordnung löschen")));
    // Counts active rows, so the check holds whether the assignment is cancelled or deleted.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {P, Staff[0]}), 0);
    EXPECT_FALSE(PM->FindUserNode(QModelIndex(), P, Staff[0]).isValid());
    EXPECT_TRUE(PM->FindUserNode(QModelIndex(), P, Staff[2]).isValid());
}

// The user commands rebuild the project's user nodes; the selection stays
// with the person it was on, or goes to the removed person's neighbour.
TEST_P(ProjectNodeMenusTest, TheUserCommandsKeepTheSelectionOnAPersonOfTheProject)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Team"));
    Exec(QStringLiteral("update projects set teamproject = 1 where project_nr = ?"), {P});
    const QString Anna = Person(QStringLiteral("ANNA"));
    const QString Bert = Person(QStringLiteral("BERT"));
    struct Case {
        const char* Command;
        QString On;         // the person whose node is focused
        QString Kept;       // the person focused afterwards
    };
    // The rows build on each other and cannot be reordered: Anna must be added before she can be
    // focused and made responsible, and the current user is removed last, which leaves Anna as the
    // neighbour to take the focus.
    const Case Cases[] = {
        {"miUsersNew", User, User},          // adds Anna
        {"miUsersResponsible", Anna, Anna},
        {"miUsersDelete", User, Anna},
    };
    // Focuses Anna alone in the user selection, so Bert stays outside the project, which the last
    // checks confirm.
    FormAnswer = [&](QDialog& F) {
        auto* Tree = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
        if (!Tree)
            return int(QDialog::Rejected);
        Tree->SetFocusedNode(Tree->FindNode(Anna));
        return int(mrOk);
    };
    Refresh();
    PM->vtvProjects->expand(PM->FindProjectNode(QModelIndex(), P));
    for (const Case& C : Cases) {
        // Looked up anew in each round, because the commands rebuild the user nodes and an index
        // from before would no longer be valid.
        const QModelIndex On = PM->FindUserNode(QModelIndex(), P, C.On);
        ASSERT_TRUE(On.isValid()) << C.Command;
        PM->vtvProjects->SetFocusedNode(On);
        PM->DisplayStatus();
        ASSERT_TRUE(Item(C.Command)->isEnabled()) << C.Command;
        Item(C.Command)->trigger();
        // The selection is checked in three places that must agree: the focused node, the selected
        // project of the global list and the manager's SelectedUser_Nr.
        const TProjectRecOld* R = PM->vtvProjects->Rec(PM->vtvProjects->FocusedNode());
        ASSERT_TRUE(R) << C.Command << ": nothing focused";
        EXPECT_EQ(R->Nodetype, ntUser) << C.Command;
        EXPECT_EQ(R->guid_nr, C.Kept) << C.Command;
        ASSERT_TRUE(GlobalProjectList->SelectedProject) << C.Command;
        EXPECT_EQ(GlobalProjectList->SelectedProject->Project_Nr, P) << C.Command;
        EXPECT_EQ(PM->SelectedUser_Nr, C.Kept) << C.Command;
    }
    // The end state of all three commands: Anna is responsible and the one of the three still
    // shown below the project.
    EXPECT_EQ(Value(QStringLiteral("select user_nr from projects where project_nr = ?"), {P}).toString(), Anna);
    EXPECT_TRUE(PM->FindUserNode(QModelIndex(), P, Anna).isValid());
    EXPECT_FALSE(PM->FindUserNode(QModelIndex(), P, Bert).isValid());
    EXPECT_FALSE(PM->FindUserNode(QModelIndex(), P, User).isValid());
}

TEST_P(ProjectNodeMenusTest, TheQuickAccessItemsShowEmptyNumbersAndCheckTheProjectsOwn)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Eigenes"));
    const QString Q = MakeProject(QStringLiteral("Anderes"));
    // The numbers sit on the assignment rows that come with MakeProject. The focused project holds
    // 3 and the other one 5, so one number is its own and one is taken elsewhere.
    Exec(QStringLiteral("update userprojects set shortcut = 3 where project_nr = ?"), {P});
    Exec(QStringLiteral("update userprojects set shortcut = 5 where project_nr = ?"), {Q});
    Refresh();
    Focus(P);
    const QString Modifier = GetHotkeyModifierText(Configuration ? Configuration->HotKeyModifier : 0);
    // Checks the quick-access items among the given actions. They are picked by name prefix,
    // because the column menu holds other items as well.
    const auto Check = [&](const QList<QAction*>& Items) {
        QList<QAction*> Numbers;
        for (QAction* A : Items)
            if (A->objectName().startsWith(QStringLiteral("miWindows")))
                Numbers << A;
        // One item for no number and ten for the numbers. It is asserted because the loop below
        // reads up to index 10.
        ASSERT_EQ(Numbers.size(), 11);
        EXPECT_EQ(Numbers[0]->text(), QStringLiteral("< kein >"));
        EXPECT_FALSE(Numbers[0]->isChecked());
        // The key shown is one less than the stored number: 3 appears as key 2 with Eigenes and is
        // checked, 5 as key 4 with Anderes and is not, and 10 as key 9 with the empty text.
        for (int Tag = 1; Tag <= 10; ++Tag) {
            const QString Holder = Tag == 3 ? QStringLiteral("Eigenes") : Tag == 5 ? QStringLiteral("Anderes") : QStringLiteral("< leer >");
            EXPECT_EQ(Numbers[Tag]->text(), Modifier + QStringLiteral("+&%1: \t").arg(Tag - 1) + Holder);
            EXPECT_EQ(Numbers[Tag]->isChecked(), Tag == 3) << Tag;
        }
    };
    PM->pmUserPopup();
    Check(PM->pmWindows->actions());
    // The project's own number 3 is shown as key 2, and the default item is the one named after
    // that key.
    EXPECT_EQ(PM->pmWindows->defaultAction(), Item("miWindows2"));
    // The quick-access column appends the same items to its own menu.
    OpenColumnMenu(pcSchnellzugriff);
    Check(PM->pmUserColumns->actions());
    // Opened right after the quick-access column, so items left over from that opening would be
    // caught here.
    OpenColumnMenu(pcStatus);
    for (QAction* A : PM->pmUserColumns->actions())
        EXPECT_FALSE(A->objectName().startsWith(QStringLiteral("miWindows"))) << "removed again for another column";
}

// TEST_P bodies run just for the parameters an instantiation supplies; without this line none of
// the tests above would run.
KL_INSTANTIATE_DB_TESTS(ProjectNodeMenusTest);
