// The picker edits tried as a user would: typing and Enter, F3, the dialogs
// they open, the keys they write back, and the two quick entries. The same
// tests run once more in real windows under a virtual X server.
#include "TreesFixture.h"

#include "trees/FormDZKLPickerClient.h"
#include "trees/FormDZKLPickerProject.h"
#include "timing/KLEngineHooks.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeUsers.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace kl;
using namespace kl::test;

namespace {

// The dialog a picker opened: its class and the text of its search field.
struct TSeenPicker {
    // The search text is taken as the dialog finds it on opening, before a test types into it.
    QString Form, SearchText;
};

// Puts the picker under test into a window beside a second field, so that focus can be moved away
// and back. The parts work in a fixed order: AnswerPicker says how a dialog will be answered,
// Place creates and focuses the picker, Type sends the keys, and Seen tells which dialogs came up.
class PickerTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Window = std::make_unique<QWidget>();
        auto* L = new QVBoxLayout(Window.get());
        Other = new QLineEdit(Window.get());
        L->addWidget(Other);
        Window->resize(420, 200);
    }
    void TearDown() override
    {
        // Destroys the pickers with their window while the database of the base fixture still
        // exists.
        Window.reset();
        TreesTest::TearDown();
    }
    template <class T> T* Place()
    {
        // The window owns the widget. The widget has already received focus when this returns, so
        // text that disappears on entry is gone by then.
        auto* P = new T(Window.get());
        Window->layout()->addWidget(P);
        Window->show();
        Focus(P);
        return P;
    }
    // Gives W the keyboard focus as a click would, and waits until it has it.
    void Focus(QWidget* W)
    {
        // A widget cannot have keyboard focus in an inactive window. On a real display both
        // changes arrive later as events, hence the two waits. A timeout is not reported here; the
        // test then fails at its own expectations.
        Window->activateWindow();
        QTest::qWaitForWindowActive(Window.get(), 3000);
        W->setFocus(Qt::MouseFocusReason);
        QTest::qWaitFor([W] { return W->hasFocus(); }, 3000);
        QApplication::processEvents();
    }
    // Answers the picker dialogs: records them, then lets Pick choose
    // (nothing chosen: Cancel).
    void AnswerPicker(std::function<bool(QDialog&)> Pick)
    {
        ModalFormResponder = [this, Pick](QDialog& F) {
            auto* Search = F.findChild<TKLSearchEdit*>(QStringLiteral("edSearch"));
            // Recorded before Pick runs, so SearchText is what the picker handed over. The list
            // grows over the whole test; a second AnswerPicker does not empty it.
            Seen.push_back({F.objectName(), Search ? Search->Searchtext() : QString()});
            // AnswerPicker(nullptr) therefore cancels every dialog, yet still records it.
            if (!Pick || !Pick(F))
                return int(mrCancel);
            auto* Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"));
            // A user could not press a disabled button either, so this counts as Cancel.
            if (!Ok || !Ok->isEnabled())
                return int(mrCancel);
            // Clicking the real button runs the dialog's own acceptance; its result is passed on
            // rather than assumed.
            Ok->click();
            return F.result();
        };
    }
    void Type(QWidget* W, const QString& Text, Qt::Key Key = Qt::Key_Return, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // The keys go into the widget without clearing it first; tests call selectAll beforehand
        // to replace the old text.
        QTest::keyClicks(W, Text);
        QTest::keyClick(W, Key, M);
    }
    QString AddUser(const QString& First, const QString& Last, int PersNr)
    {
        const QString Nr = NewGUIDString();
        // The shortcut is the last name in capitals, so two users named Ahrens share it and a
        // search for the name stays ambiguous.
        Exec("insert into users (user_nr, shortcut, firstname, lastname, persnr, active, admin) values (?, ?, ?, ?, ?, 1, 0)",
             {Nr, Last.toUpper(), First, Last, PersNr});
        return Nr;
    }
    static QString ScreenshotPath(const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        // The platform name is part of the file name, so the run in real windows does not
        // overwrite the pictures of the ordinary run.
        return QDir(Dir).filePath(Name + QStringLiteral("-") + QGuiApplication::platformName() + QStringLiteral(".png"));
    }

    std::unique_ptr<QWidget> Window;
    QLineEdit* Other = nullptr;
    std::vector<TSeenPicker> Seen;
};

TEST_P(PickerTest, ClientUniqueNameEnterPicksAtOnceTwoMatchesOpenTheDialogWithTheCleanedText)
{
    // The names contain "%" and "_", which are wildcards in SQL LIKE and must be searched as plain
    // characters.
    const QString Mueller = AddClient({QStringLiteral("Mueller 100% GmbH"), 7});
    AddClient({QStringLiteral("Mueller_Bau"), 8});
    AddClient({QStringLiteral("Meier"), 9, QStringLiteral("REF-9")});
    auto* P = Place<TKLPickClient>();
    int Changed = 0, After = 0;
    P->OnSelectionChanged = [&](QObject*) { ++Changed; };
    P->OnAfterSelectionDialog = [&](QObject*) { ++After; };
    // Any dialog would be cancelled and leave an entry in Seen, so the direct hits below are
    // provable.
    AnswerPicker(nullptr);

    // "%" is a literal: only the first Mueller has it.
    Type(P, QStringLiteral("100%"));
    EXPECT_TRUE(Seen.empty()) << "a unique match needs no dialog";
    EXPECT_EQ(P->client_nr(), Mueller);
    EXPECT_EQ(P->text(), QStringLiteral("[7] Mueller 100% GmbH"));
    // The key changed once without a dialog, so the two events are counted apart.
    EXPECT_EQ(Changed, 1);
    EXPECT_EQ(After, 0);

    // The reference matches exactly.
    P->selectAll();
    Type(P, QStringLiteral("REF-9"));
    EXPECT_EQ(P->text(), QStringLiteral("[9] Meier"));
    EXPECT_EQ(Changed, 2);

    // Two matches: the dialog with the brackets removed; its choice is written back.
    P->selectAll();
    AnswerPicker([&](QDialog& F) {
        auto* T = F.findChild<TdzKLTreeClients*>(QStringLiteral("tvClients"));
        // The brackets are gone and both Mueller clients are listed in the order of their names.
        EXPECT_EQ(Names(*T), (QStringList{QStringLiteral("Mueller 100% GmbH"), QStringLiteral("Mueller_Bau")}));
        T->SetSelectedClient_Nr(Mueller);
        return true;
    });
    Type(P, QStringLiteral("[Mueller]"));
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Form, QStringLiteral("FrmDZKLPickerClient"));
    EXPECT_EQ(Seen[0].SearchText, QStringLiteral("Mueller"));
    EXPECT_EQ(P->client_nr(), Mueller);
    // The step from Meier back to Mueller is a real change of the key, the third in this test.
    EXPECT_EQ(Changed, 3);
    EXPECT_EQ(After, 1);

    // Erased text and Enter: no client, OnAfterSelectionDialog once.
    P->selectAll();
    // With the whole text selected a single Backspace empties the field.
    QTest::keyClick(P, Qt::Key_Backspace);
    QTest::keyClick(P, Qt::Key_Return);
    EXPECT_EQ(P->client_nr(), QString());
    EXPECT_EQ(After, 2);
    EXPECT_EQ(Changed, 4);
    // Emptying the field needs no dialog, although OnAfterSelectionDialog is raised.
    EXPECT_EQ(Seen.size(), 1u);
}

TEST_P(PickerTest, UserF3OpensTheDialogWithoutTextAndTheChosenKeyIsWrittenOnce)
{
    // The same last name with different personnel numbers: the name is ambiguous, the number is
    // not.
    const QString Anna = AddUser(QStringLiteral("Anna"), QStringLiteral("Ahrens"), 12);
    AddUser(QStringLiteral("Bernd"), QStringLiteral("Ahrens"), 13);
    auto* P = Place<TKLPickUser>();
    int Changed = 0;
    P->OnSelectionChanged = [&](QObject*) { ++Changed; };
    QString Screenshot;
    AnswerPicker([&](QDialog& F) {
        auto* T = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
        auto* Search = F.findChild<TKLSearchEdit*>(QStringLiteral("edSearch"));
        // Typing "12" lists the personnel number 12 only.
        QTest::keyClicks(Search, QStringLiteral("12"));
        // The list has to follow the typing without Enter.
        EXPECT_EQ(T->Count(), 1);
        Screenshot = ScreenshotPath(QStringLiteral("picker-user"));
        F.grab().save(Screenshot);
        // Selecting in the tree changes nothing in the picker yet; the key is written back when OK
        // is clicked.
        T->SetSelectedUser_Nr(Anna);
        return true;
    });
    QTest::keyClick(P, Qt::Key_F3);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].SearchText, QString()) << "F3 hands no text";
    EXPECT_EQ(P->user_nr(), Anna);
    EXPECT_EQ(P->text(), QStringLiteral("Anna Ahrens"));
    // One change for the whole visit to the dialog, not one for the key and another for the text.
    EXPECT_EQ(Changed, 1);
    EXPECT_TRUE(QFile::exists(Screenshot));

    // Two users named Ahrens and Enter: the dialog with the typed text; Cancel keeps the key.
    P->selectAll();
    AnswerPicker(nullptr);
    Type(P, QStringLiteral("Ahrens"));
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[1].SearchText, QStringLiteral("Ahrens"));
    // The typed text found no single user and the dialog was cancelled, so Anna's key must still
    // be there.
    EXPECT_EQ(P->user_nr(), Anna);

    // The built-in administrator counts as nobody.
    P->Setuser_nr(QString::fromLatin1(BuiltInAdminUserNr));
    EXPECT_EQ(P->user_nr(), QString());
    EXPECT_EQ(P->toolTip(), QStringLiteral("< kein Mitarbeiter gewählt >"));
    // Going from Anna to nobody is one more change.
    EXPECT_EQ(Changed, 2);
}

TEST_P(PickerTest, ProjectTextClientAndUserFilters)
{
    const QString Client = AddClient({QStringLiteral("Kunde K"), 3});
    const QString Main = MakeProject({QStringLiteral("Haupt")});
    // Sub is deliberately not assigned to the user, which the filter step further down relies on.
    const QString Sub = MakeProject({.Name = QStringLiteral("Teil"), .Parent = Main, .Assigned = false});
    Exec("update projects set client_nr = ?, projectnumber = '42' where project_nr = ?", {Client, Sub});
    auto* P = Place<TKLPickProject>();
    int Changed = 0;
    P->OnSelectionChanged = [&](QObject*) { ++Changed; };
    AnswerPicker(nullptr);

    // The number belongs to one project, so Enter takes it without a dialog.
    Type(P, QStringLiteral("42"));
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(P->project_nr(), Sub);
    // Client, main project and sub-project in this order, with the number in brackets before the
    // last name. projectnameonly leaves the client out and puts the number behind the name.
    EXPECT_EQ(P->text(), QStringLiteral("Kunde K » Haupt » [42] Teil"));
    EXPECT_EQ(P->client_nr(), Client);
    EXPECT_EQ(P->projectnameonly(), QStringLiteral("Haupt » Teil[42] "));

    // A user not assigned to the project empties the text and the key.
    P->Setuser_nr(User);
    // Setting a user filter checks the project already chosen: User is not assigned to Sub, so it
    // is dropped.
    EXPECT_EQ(P->project_nr(), QString());
    EXPECT_EQ(P->Searchtext(), QString());

    // A new client clears the project.
    P->Setuser_nr(QString());
    // The user filter has been lifted just before, so that Main is taken without regard to
    // assignments.
    P->Setproject_nr(Main);
    EXPECT_EQ(P->project_nr(), Main);
    // Earlier steps have raised the counter by an amount of no interest here; only the difference
    // counts.
    const int Before = Changed;
    P->Setclient_nr(Client);
    EXPECT_EQ(P->project_nr(), QString());
    EXPECT_EQ(Changed, Before + 1);
}

TEST_P(PickerTest, SearchEditHintComesBackOnBackspace)
{
    auto* E = Place<TKLSearchEdit>();
    // The hint is real text of the field, so text() returns "Suchen" while Searchtext() returns an
    // empty string.
    E->SetEmptyText(QStringLiteral("Suchen"));
    int Pressed = 0;
    E->OnButtonClick = [&](QObject*) { ++Pressed; };
    // The hint was set while the field already had the focus; leaving and entering it brings it
    // into the state a user meets.
    Focus(Other);
    Focus(E);
    QTest::keyClicks(E, QStringLiteral("x"));
    EXPECT_EQ(E->Searchtext(), QStringLiteral("x"));
    QTest::keyClick(E, Qt::Key_Backspace);
    EXPECT_EQ(E->text(), QStringLiteral("Suchen"));
    EXPECT_EQ(E->Searchtext(), QString());
    EXPECT_EQ(E->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
    QTest::keyClick(E, Qt::Key_Return);
    QTest::keyClick(E, Qt::Key_F3);
    // Return and F3 both count as a press of the button, even with nothing typed.
    EXPECT_EQ(Pressed, 2);
}

TEST_P(PickerTest, QuickTaskTakesTheNextNumberAndReportsAutoStart)
{
    const QString Project = MakeProject({QStringLiteral("Projekt")});
    // The update below gives this one task the number 41, so the next two must get 42 and 43.
    MakeTodo(Project, 0, false, User, QStringLiteral("alt"));
    Exec("update todo set todonumber = 41");
    // A category whose storniert date is set counts as cancelled.
    const QString Cancelled = NewGUIDString();
    Exec("insert into todocategory (todocategory_nr, categoryname, storniert) values (?, 'weg', " + SQLDateTime(Clock) + ")",
         {Cancelled});
    CurrentUserNr = User;
    auto* Q = Place<TKLQuickTaskEntry>();
    EXPECT_EQ(Q->text(), QString()) << "entering clears the idle text";
    Focus(Other);
    EXPECT_EQ(Q->text(), QStringLiteral("< Schnellerfassung >"));
    Q->Project_Nr = Project;
    Q->todocategory_nr = Cancelled;
    // This type and the vector Seen hide the fixture's list of dialogs inside this test.
    struct Added { QString Nr; bool AutoStart; };
    std::vector<Added> Seen;
    Q->OnAfterAdd = [&](QObject*, const QString& Nr, bool AutoStart) { Seen.push_back({Nr, AutoStart}); };
    Focus(Q);
    // Ctrl with Return asks for the task to be started at once; the entry itself only reports that
    // wish through AutoStart.
    Type(Q, QStringLiteral("Angebot schreiben"), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].AutoStart);
    auto Row = OpenSQL("select * from todo where todo_nr = ?", false, Conn.get(), {Seen[0].Nr});
    ASSERT_FALSE(Row->Eof());
    EXPECT_EQ(Row->FieldByName("todonumber")->AsInteger(), 42);
    EXPECT_EQ(Row->FieldByName("text")->AsString(), QStringLiteral("Angebot schreiben"));
    EXPECT_EQ(Row->FieldByName("project_nr")->AsString(), Project);
    EXPECT_EQ(Row->FieldByName("user_nr")->AsString(), User);
    EXPECT_EQ(Row->FieldByName("todocategory_nr")->AsString(), QString::fromLatin1(PseudoNoneNr))
        << "a cancelled category is not kept";
    EXPECT_FALSE(Row->FieldByName("readdate")->IsNull());
    // Not begun, as a task from the task dialog.
    EXPECT_FALSE(Row->FieldByName("taskstate")->IsNull());
    EXPECT_EQ(Row->FieldByName("taskstate")->AsInteger(), 0);

    // Without a project Ctrl+Enter does not start it.
    Q->Project_Nr.clear();
    // Replaces whatever the field shows after the first task.
    Q->selectAll();
    Type(Q, QStringLiteral("Zweite"), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_FALSE(Seen[1].AutoStart);
    // The number goes on from the task just added, whether or not a project is given.
    EXPECT_EQ(Int("select todonumber from todo where todo_nr = ?", {Seen[1].Nr}), 43);
    EXPECT_EQ(Value("select project_nr from todo where todo_nr = ?", {Seen[1].Nr}).toString(),
              QString::fromLatin1(PseudoNoneNr));
}

TEST_P(PickerTest, QuickHistoryEntryIsStoredOnlyWithAProject)
{
    const QString Project = MakeProject({QStringLiteral("Projekt")});
    CurrentUserNr = User;
    // The message about the missing project has just an OK to answer, so the fixture's Yes is
    // replaced.
    Answer = mrOk;
    auto* H = Place<TKLQuickHistoryEntry>();
    QStringList Added;
    H->OnAfterAdd = [&](QObject*, const QString& Nr) { Added << Nr; };
    Focus(H);
    Type(H, QStringLiteral("Telefonat"));
    EXPECT_TRUE(Added.isEmpty());
    // Exactly one message and no entry: the refusal comes before anything is stored.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Bitte wählen Sie erst ein Projekt"));
    EXPECT_EQ(H->text(), QStringLiteral("Telefonat")) << "the text stays";

    H->Project_Nr = Project;
    H->Itemdate = EncodeDateTime(2026, 6, 1, 10, 30, 0, 0);
    // Enter alone is enough, because the text from the refused attempt is still in the field.
    QTest::keyClick(H, Qt::Key_Return);
    ASSERT_EQ(Added.size(), 1);
    auto Row = OpenSQL("select * from history where history_nr = ?", false, Conn.get(), {Added[0]});
    ASSERT_FALSE(Row->Eof());
    EXPECT_EQ(Row->FieldByName("text")->AsString(), QStringLiteral("Telefonat"));
    EXPECT_EQ(Row->FieldByName("project_nr")->AsString(), Project);
    EXPECT_EQ(Row->FieldByName("user_nr")->AsString(), User);
    // The given date is stored with its time of day, not the moment of typing.
    EXPECT_EQ(Row->FieldByName("itemdate")->AsDateTime(), H->Itemdate);
    EXPECT_TRUE(H->HintText().contains(QStringLiteral("Datum: 01.06.2026")));
}

TEST_P(PickerTest, ProjectDialogListsByClientWithOrphanSubprojectsAndNoClientProjectsAtTheRoot)
{
    const QString Client = AddClient({QStringLiteral("Alpha"), 1});
    // The main project is paused and its sub-project running. The dialog lists running projects,
    // so the sub-project must appear without its parent node.
    const QString Main = MakeProject({.Name = QStringLiteral("Paused main"), .State = psPaused});
    const QString Sub = MakeProject({.Name = QStringLiteral("Running sub"), .Parent = Main});
    const QString Loose = MakeProject({QStringLiteral("Ohne Kunde")});
    Exec("update projects set client_nr = ? where project_nr in (?, ?)", {Client, Main, Sub});
    // The none key stands for no client here; such a project has to appear at the root and not
    // under a client node.
    Exec("update projects set client_nr = ? where project_nr = ?", {QString::fromLatin1(PseudoNoneNr), Loose});
    QString Screenshot;
    QStringList Roots, UnderClient;
    ModalFormResponder = [&](QDialog& F) {
        auto* T = F.findChild<QTreeWidget*>(QStringLiteral("tvProjects"));
        for (int i = 0; i < T->topLevelItemCount(); ++i) {
            Roots << T->topLevelItem(i)->text(0);
            for (int j = 0; j < T->topLevelItem(i)->childCount(); ++j)
                UnderClient << T->topLevelItem(i)->child(j)->text(0);
        }
        Screenshot = ScreenshotPath(QStringLiteral("picker-project"));
        F.grab().save(Screenshot);
        // Root nodes with children are the clients, so this selects the first project below one,
        // here the sub-project.
        for (int i = 0; i < T->topLevelItemCount(); ++i)
            if (T->topLevelItem(i)->childCount() > 0)
                T->setCurrentItem(T->topLevelItem(i)->child(0));
        F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return F.result();
    };
    QString Project, UserNr, ClientNr;
    ASSERT_TRUE(ShowProjectPicker(nullptr, Project, UserNr, {}, {}, {}, DefaultProjectDisplayOptions, {}, ClientNr));
    EXPECT_TRUE(Roots.contains(QStringLiteral("Alpha [1]")));
    EXPECT_TRUE(Roots.contains(QStringLiteral("Ohne Kunde"))) << Roots.join(u',').toStdString();
    // Exactly one node: the paused main project appears merely as a part of the path in the name.
    EXPECT_EQ(UnderClient, QStringList{QStringLiteral("Paused main » Running sub")});
    // The key returned is that of the sub-project, although its text begins with the main project.
    EXPECT_EQ(Project, Sub);
    EXPECT_TRUE(QFile::exists(Screenshot));
}

// German names in German order, not by their code points (which put "Ü"
// after "z"): in the client dialog's list and under the project dialog's
// client nodes.
TEST_P(PickerTest, ClientAndProjectDialogsListClientsInGermanOrder)
{
    const QStringList Order{QStringLiteral("Tischlerei"), QString::fromUtf8("Übersetzungsbüro"), QStringLiteral("Verlag")};
    // Added as Verlag, Tischlerei, Übersetzungsbüro, so a list in the order of insertion would not
    // pass.
    for (int i : {2, 0, 1}) {
        const QString Client = AddClient({Order[i], 10 + i});
        const QString Project = MakeProject({.Name = QStringLiteral("Projekt ") + QString::number(i)});
        Exec("update projects set client_nr = ? where project_nr = ?", {Client, Project});
    }
    QStringList Listed;
    ModalFormResponder = [&](QDialog& F) {
        Listed = Names(*F.findChild<TdzKLTreeClients*>(QStringLiteral("tvClients")));
        // The list is read out while the dialog is open; nothing needs to be chosen.
        return int(mrCancel);
    };
    QString Key;
    ShowClientPicker(nullptr, Key, {}, DefaultClientDisplayOptions, {}, {}, {});
    EXPECT_EQ(Listed, Order);

    QStringList Roots;
    ModalFormResponder = [&](QDialog& F) {
        auto* T = F.findChild<QTreeWidget*>(QStringLiteral("tvProjects"));
        // Nodes without children are projects that have no client and are left out. The section
        // call cuts the number off, so "Verlag [12]" becomes "Verlag".
        for (int i = 0; i < T->topLevelItemCount(); ++i)
            if (T->topLevelItem(i)->childCount() > 0)
                Roots << T->topLevelItem(i)->text(0).section(QStringLiteral(" ["), 0, 0);
        return int(mrCancel);
    };
    QString Project, UserNr, ClientNr;
    ShowProjectPicker(nullptr, Project, UserNr, {}, {}, {}, DefaultProjectDisplayOptions, {}, ClientNr);
    EXPECT_EQ(Roots, Order);
}

TEST_P(PickerTest, TheFavouritesPickerOffersTheUsersProjectsAndGivesTheChosenKey)
{
    const QString Mine = MakeProject({QStringLiteral("Eigenes")});
    // Not assigned to the user, so it must be missing from the list.
    MakeProject({.Name = QStringLiteral("Fremdes"), .Assigned = false});
    Exec("update projects set projectnumber = 'P-9' where project_nr = ?", {Mine});
    // Puts the dialog behind PickProjectHook, through which the favourites ask for a project.
    InstallProjectPicker();
    ASSERT_TRUE(PickProjectHook);
    QStringList Listed;
    bool Pick = true;
    ModalFormResponder = [&](QDialog& F) {
        auto* T = F.findChild<QTreeWidget*>(QStringLiteral("tvProjects"));
        QTreeWidgetItem* Chosen = nullptr;
        // Walks through all levels of the tree; nodes without a project key, such as grouping
        // nodes, are passed over.
        for (QTreeWidgetItemIterator It(T); *It; ++It)
            if (const auto* R = TFrmDZKLPickerProject::Rec(*It); R && !R->Project_Nr.isEmpty()) {
                // Name and number are joined with "|", so a single string shows that the record
                // carries the number too.
                Listed << (*It)->text(0) + QLatin1Char('|') + R->projectnumber;
                if (R->Project_Nr == Mine)
                    Chosen = *It;
            }
        if (!Pick || !Chosen)
            return int(mrCancel);
        T->setCurrentItem(Chosen);
        F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return F.result();
    };
    EXPECT_EQ(PickProjectHook(nullptr), Mine);
    // The size is checked before the second call, which appends to the same list.
    ASSERT_EQ(Listed.size(), 1) << Listed.join(u',').toStdString();
    EXPECT_TRUE(Listed.front().startsWith(QStringLiteral("Eigenes"))) << Listed.front().toStdString();
    EXPECT_TRUE(Listed.front().endsWith(QStringLiteral("|P-9")));
    Pick = false;
    // Cancelling yields an empty key, by which the caller tells it from a choice.
    EXPECT_TRUE(PickProjectHook(nullptr).isEmpty());
    // The hook is global and no TearDown shown here clears it, so the test does.
    PickProjectHook = nullptr;
}

TEST_P(PickerTest, ClientDialogOpenedWithAKeySelectsIt)
{
    AddClient({QStringLiteral("Anton"), 1});
    const QString Berta = AddClient({QStringLiteral("Berta"), 2});
    QString Screenshot, Selected;
    ModalFormResponder = [&](QDialog& F) {
        // Read before anything is clicked, so the selection can only come from the passed key.
        Selected = F.findChild<TdzKLTreeClients*>(QStringLiteral("tvClients"))->SelectedClient_Nr();
        Screenshot = ScreenshotPath(QStringLiteral("picker-client"));
        F.grab().save(Screenshot);
        return int(mrCancel);
    };
    QString Key = Berta;
    EXPECT_FALSE(ShowClientPicker(nullptr, Key, {}, DefaultClientDisplayOptions, {}, {}, {}));
    EXPECT_EQ(Selected, Berta);
    EXPECT_EQ(Key, Berta) << "Abbruch keeps the passed key";
    EXPECT_TRUE(QFile::exists(Screenshot));
}

TEST_P(PickerTest, DatesAreTypedInTheGermanFormAndAnEmptyCalendarOpensAtToday)
{
    auto* P = Place<TKLPickDate>();
    // A TDateTime counts days from 30 December 1899. Today is taken from the program's own clock,
    // so both sides of the comparisons use the same day.
    const QDate Today = QDate(1899, 12, 30).addDays(qint64(kl::Date()));
    int Finished = 0;
    QObject::connect(P, &QDateEdit::editingFinished, P, [&] { ++Finished; });
    // A text that is no date is refused: the previous date comes back
    // marked as not standing for it.
    struct Case { QString Typed; bool Enter; TDateTime Date; QString Shown; bool Refused; };
    // The rows build on one another: a refused text must bring back the date of the row before, so
    // they cannot be reordered. "3.4.27" becomes 03.04.2027, and both attempts with 31.02.2026
    // leave that date. "14.12" takes the current year, and "1x/" loses its letters and gives the
    // first of this month. An empty field has the date 0 and shows one blank.
    const Case Cases[] = {
        {"14.12.2026", false, EncodeDate(2026, 12, 14), "14.12.2026", false},
        {"3.4.27", true, EncodeDate(2027, 4, 3), "03.04.2027", false},
        {"31.02.2026", false, EncodeDate(2027, 4, 3), "03.04.2027", true},  // no such day
        {"31.02.2026", true, EncodeDate(2027, 4, 3), "03.04.2027", true},
        {"14.12", true, EncodeDate(Today.year(), 12, 14), QStringLiteral("14.12.%1").arg(Today.year()), false},
        {"1x/", false, EncodeDate(Today.year(), Today.month(), 1),  // letters are refused
         QStringLiteral("01.%1.%2").arg(Today.month(), 2, 10, QChar(u'0')).arg(Today.year()), false},
        {"0", false, EncodeDate(Today.year(), Today.month(), 1),  // no date
         QStringLiteral("01.%1.%2").arg(Today.month(), 2, 10, QChar(u'0')).arg(Today.year()), true},
        {"", false, 0, " ", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed.toStdString() + (C.Enter ? " Enter" : ""));
        Focus(P);
        P->selectAll();
        // Deletes the old text first, which also covers the last row, where nothing is typed.
        QTest::keyClick(P, Qt::Key_Delete);
        QTest::keyClicks(P, C.Typed);
        if (C.Enter)
            QTest::keyClick(P, Qt::Key_Return);
        // Leaving the field is what makes it read the typed text when Enter was not pressed.
        Focus(Other);
        EXPECT_EQ(P->Date(), C.Date);
        EXPECT_EQ(P->text(), C.Shown);
        EXPECT_EQ(P->HasUnreadableText(), C.Refused);
        // The tool tip of the inner edit tells the user of the refusal, so it must be there
        // exactly when the text was refused.
        EXPECT_EQ(P->findChild<QLineEdit*>()->toolTip().isEmpty(), !C.Refused);
    }
    // A lower bound, since Enter and leaving the field may both raise the signal for one row.
    EXPECT_GE(Finished, int(std::size(Cases)) - 1);

    // The calendar of the empty field shows this month with today marked,
    // that of a date its month; Escape in it takes nothing, Enter the
    // marked day.
    auto OpenCalendar = [&] {
        Focus(P);
        // Six pixels from the right edge lies on the button that opens the calendar.
        QTest::mouseClick(P, Qt::LeftButton, {}, QPoint(P->width() - 6, P->height() / 2));
        QCalendarWidget* C = P->calendarWidget();
        EXPECT_TRUE(QTest::qWaitFor([C] { return C->isVisible(); }, 3000));
        return C;
    };
    auto Press = [&](QCalendarWidget* C, Qt::Key Key) {
        QWidget* In = QApplication::focusWidget();
        // A key goes to the focused widget inside the calendar, as it would from a keyboard; if
        // the focus is elsewhere, the calendar itself gets it.
        QTest::keyClick(In && C->isAncestorOf(In) ? In : C, Key);
        EXPECT_TRUE(QTest::qWaitFor([C] { return !C->isVisible(); }, 3000));
    };
    QCalendarWidget* C = OpenCalendar();
    // Month and year are packed into a QPoint just to compare the two at once.
    EXPECT_EQ(QPoint(C->monthShown(), C->yearShown()), QPoint(Today.month(), Today.year()));
    EXPECT_EQ(C->selectedDate(), Today);
    Press(C, Qt::Key_Escape);
    EXPECT_EQ(P->Date(), 0) << "Escape in the calendar gave the empty field a date";
    EXPECT_EQ(P->text(), QStringLiteral(" "));
    Press(OpenCalendar(), Qt::Key_Return);
    EXPECT_EQ(P->Date(), kl::Date()) << "Enter in the calendar takes the marked day";
    P->SetDate(EncodeDate(2026, 3, 2));
    C = OpenCalendar();
    EXPECT_EQ(QPoint(C->monthShown(), C->yearShown()), QPoint(3, 2026));
    EXPECT_EQ(C->selectedDate(), QDate(2026, 3, 2));
    // Closes the calendar without a choice, unlike Press.
    C->window()->hide();
    EXPECT_EQ(P->Date(), EncodeDate(2026, 3, 2)) << "opening the calendar changes nothing";

    // Up steps the part under the caret; in the empty field it gives today.
    Focus(P);
    // In "02.03.2026" position 4 lies inside the month, so Up turns March into April and leaves
    // day and year alone.
    P->findChild<QLineEdit*>()->setCursorPosition(4);
    QTest::keyClick(P, Qt::Key_Up);
    EXPECT_EQ(P->Date(), EncodeDate(2026, 4, 2));
    // The date 0 empties the field, which has no part to step.
    P->SetDate(0);
    QTest::keyClick(P, Qt::Key_Up);
    EXPECT_EQ(P->Date(), kl::Date());
}

KL_INSTANTIATE_DB_TESTS(PickerTest);

// The picker tests once more as a child program in real windows under Xvfb.
TEST(PickersUnderX, RealWindows)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (Xvfb.isEmpty()) {
        // A run that must not leave anything out sets this variable; there a missing Xvfb is a
        // failure, elsewhere a reason to skip.
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << "Xvfb is missing (scripts/deps installs it)";
        GTEST_SKIP() << "no Xvfb on this computer";
    }
    // The process number spreads parallel runs over the displays 600 to 1099: process 12345 starts
    // at 600 + 345 = 945. From there the loop goes up until neither a socket nor a lock file
    // exists.
    int Display = 600 + int(QCoreApplication::applicationPid() % 500);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(Display)))
        ++Display;
    QProcess Server;
    Server.start(Xvfb, {QStringLiteral(":%1").arg(Display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(Server.waitForStarted(5000));
    // A started process does not accept clients yet; the socket file shows that the display is
    // ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display)); }, 10000));
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(Display));
    Child.setProcessEnvironment(Env);
    // Test results and Qt warnings come in one stream, so a failure message shows them in their
    // order.
    Child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter takes the SQLite cases of PickerTest only, so the child does not run this test
    // again.
    Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Db/PickerTest.*/SQLite")});
    // Blocking is fine here, as the child has its own event loop and talks to the X server
    // directly.
    const bool Finished = Child.waitForFinished(120000);
    const QString Output = QString::fromLocal8Bit(Child.readAll());
    // The server is stopped before the first assertion on the result, since a failing ASSERT would
    // leave the function with it still running.
    Server.terminate();
    Server.waitForFinished(5000);
    ASSERT_TRUE(Finished) << Output.toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
    // Every picker test ran and passed in the real windows.
    const QRegularExpressionMatch Ran = QRegularExpression(QStringLiteral("Running (\\d+) tests")).match(Output);
    // googletest exits with 0 even when the filter matches nothing, so the exit code alone is not
    // enough.
    ASSERT_TRUE(Ran.hasMatch()) << Output.toStdString();
    EXPECT_GE(Ran.captured(1).toInt(), 8);
    // Skipped tests are not counted as passed, so equal numbers mean that none was skipped in the
    // child.
    EXPECT_TRUE(Output.contains(QStringLiteral("[  PASSED  ] ") + Ran.captured(1) + QStringLiteral(" tests")))
        << Output.toStdString();
}

} // namespace

namespace {

// What may be typed into a date field, key by key: day, month and year of
// up to two, two and four digits, each part ended by the separator.
TEST(PickDate, TypedTextIsRefusedOnlyWhenItCanBecomeNoDate)
{
    TKLPickDate D;
    struct Case { const char* Typed; QValidator::State Expected; };
    // Acceptable means that a date can be read, Intermediate that more typing may still give one,
    // Invalid that the key is refused. "123" has a third digit in the day, "1.234" in the month,
    // "1.2.20271" a fifth in the year, and "5.6.2026." a separator too many. The last case is a
    // digit of another script, which is refused although Unicode calls it a digit.
    for (const Case& C : {Case{"", QValidator::Acceptable}, Case{"1", QValidator::Acceptable},
                          Case{"0", QValidator::Intermediate}, Case{"12.", QValidator::Acceptable},
                          Case{"12.1", QValidator::Acceptable}, Case{"1.2.2027", QValidator::Acceptable},
                          Case{"..", QValidator::Intermediate}, Case{"123", QValidator::Invalid},
                          Case{"1.234", QValidator::Invalid}, Case{"1.2.20271", QValidator::Invalid},
                          Case{"5.6.2026.", QValidator::Invalid}, Case{"1x", QValidator::Invalid},
                          Case{"1/2", QValidator::Invalid}, Case{"\u0661", QValidator::Invalid}}) {
        QString Text = QString::fromUtf8(C.Typed);
        // validate takes text and caret position by reference, so both need variables; the caret
        // stands at the end as after typing.
        int Pos = int(Text.size());
        EXPECT_EQ(D.validate(Text, Pos), C.Expected) << C.Typed;
    }
}

TEST(PickDate, RangeChecksKeepThePreviousDate)
{
    TKLPickDate D;
    const TDateTime Jan = EncodeDate(2026, 1, 10), Feb = EncodeDate(2026, 2, 10), Mar = EncodeDate(2026, 3, 10);
    // A known date inside the first range, so that the refusals below have something to keep.
    D.SetDate(Feb);
    EXPECT_EQ(D.Date(), Feb);
    struct Case { TDateTime Min, Max, Value; bool Raises; };
    // The columns are minimum, maximum, value and whether it is refused; a bound of 0 means none.
    // January fails against the minimum February, March against the maximum February. With the
    // bounds the wrong way round February is refused too, while the empty date 0 passes in spite
    // of both bounds.
    for (const Case& C : {Case{Jan, Mar, Feb, false}, Case{Feb, 0, Jan, true}, Case{0, Feb, Mar, true},
                          Case{0, 0, Mar, false}, Case{Mar, Jan, Feb, true}, Case{Feb, Mar, 0, false}}) {
        D.MinDate = C.Min;
        D.MaxDate = C.Max;
        // Taken anew in each round, because the accepted values carry over: after the fourth case
        // the date is March, and the fifth must keep it.
        const TDateTime Before = D.Date();
        if (C.Raises) {
            EXPECT_THROW(D.SetDate(C.Value), EConvertError);
            EXPECT_EQ(D.Date(), Before);
        } else {
            EXPECT_NO_THROW(D.SetDate(C.Value));
            EXPECT_EQ(D.Date(), C.Value);
        }
    }
    // With this switch a date outside the bounds raises no exception. MaxDate is still March from
    // the last case, so January lies below the whole range.
    D.DateAutoBetween = true;
    D.MinDate = Mar;
    EXPECT_NO_THROW(D.SetDate(Jan));
}

} // namespace
