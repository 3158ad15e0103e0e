// The documents tree's commands: the pop-up menu and the tool bar by rights,
// node, selection and read-only state; the commands that write (check-out
// and check-in, the data safe, folders, delete) checked in the database;
// the file manager over D-Bus and its fall-back; the printed document list
// read back with pdftotext; and, under Xvfb, a real file dragged onto the
// tree with the mouse and stored.
#include "TreesFixture.h"
#include "support/XvfbChild.h"

#include "trees/dzKLTreeDocuments.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDateTime.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"
#include "report/frxExportPDF.h"
#include "timing/KLEngineHooks.h"

#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

using namespace kl;
using namespace kl::test;

namespace {

// Key of the central folder, which SetUp files as "Allgemein". The tests rely on its special
// standing: it can be neither renamed nor deleted, and the documents of a deleted folder move into
// it.
const QString Central = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
// Rights as they are stored in UserRights. They matter once the admin flag is off, which is why
// Only() clears that flag before it adds them.
const char* const RightRead = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const RightNew = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
const char* const KLTreeDocumentsCommandsRightEdit = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const RightDelete = "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}";

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival. The tests check the number as well as the address, so an extra
    // opening shows up too.
    QList<QUrl> Urls;
public slots:
    // Has to be a slot: QDesktopServices::setUrlHandler is given the name "Open" as text and calls
    // it through the meta-object. That is also why the class needs Q_OBJECT and the moc include at
    // the end.
    void Open(const QUrl& Url) { Urls << Url; }
};

// Gives each test one project, Alpha, with three documents in two folders: "Vertrag" (stored, type
// 0) and "Plan" (a link, type 2) in "Angebote", and "Satzung" (stored) in the central folder. The
// expected menus, print order and row counts below are built on exactly this content, so a further
// document here changes several tests.
class DocumentsCommandsTest : public TreesTest {
public:
    // Stored and Link are document keys, while Linked is the key of the documentprojects row that
    // ties Link to Alpha. The two are not interchangeable: the edit and remove hooks get the row's
    // key, the open and save hooks the document's.
    QString Client, Alpha, Folder, Stored, Link, Linked;
    // Path of a real file, because the menu's state depends on whether a link's target exists on
    // disk.
    QString LinkFile;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip inside the base set-up leaves just that function. Without this
        // check the inserts below would still run on a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The client row is expected to exist already; the update gives it a known name and would
        // change nothing if the key were missing.
        Client = NumberedGUID(1);
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {Client});
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // The database may already hold the central folder, so it is inserted only when the count
        // is 0; this avoids a second row under the same key.
        if (Value("select count(*) from documentfolders where documentfolder_nr = ?", {Central}).toInt() == 0)
            Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername) values (?, 'Allgemein')"),
                 {Central});
        Folder = NewGUIDString();
        Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername) values (?, 'Angebote')"), {Folder});
        LinkFile = Dir.filePath(QStringLiteral("Plan.txt"));
        QFile F(LinkFile);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("Plan\n");
        F.close();
        Stored = AddDoc(QStringLiteral("Vertrag"), Folder, 0, QStringLiteral("vertrag.pdf"), QStringLiteral("Mit Anlage"));
        Link = AddDoc(QStringLiteral("Plan"), Folder, 2, LinkFile);
        AddDoc(QStringLiteral("Satzung"), Central, 0, QStringLiteral("satzung.pdf"));
        // AddDoc makes this key itself and returns the document's key, so the key of the project
        // row is read back. Link has exactly one such row here.
        Linked = Value("select documentproject_nr from documentprojects where document_nr = ?", {Link}).toString();
    }
    void TearDown() override
    {
        // The hooks are globals, and the tests fill them with lambdas that capture locals by
        // reference. One left set would be called by a later test with references to variables
        // that are gone. This also runs after a SetUp that ended early, so nothing here depends on
        // the inserted rows.
        AddDocumentToProjectHook = nullptr;
        RemoveDocumentFromProjectHook = nullptr;
        OpenDocumentHook = nullptr;
        SaveDocumentToFileHook = nullptr;
        SendDocumentsByEmailHook = nullptr;
        ShowDocumentEditByLinkHook = nullptr;
        ShowPrintDialogHook = nullptr;
        KLInputQueryHook = nullptr;
        UserRights.Clear();
        TreesTest::TearDown();
    }
    // Writes the document and the row that ties it to Alpha and the client; the tree is read by
    // project, so the document row by itself would not do. Size, number, state and security level
    // are the same for each document. The dates go in as SQL text from SQLDateTime, the other
    // variable values as bound parameters. Returns the document's key, not that of the project
    // row.
    QString AddDoc(const QString& Title, const QString& InFolder, int Type, const QString& File, const QString& Comment = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filesize, state, "
                            "documentnumber, comment, date_created, lastchange, securitylevel) values (?, ?, ?, ?, ?, 10, 0, "
                            "7, ?, ")
                 + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(Clock) + QStringLiteral(", 2)"),
             {Nr, Title, InFolder, Type, File, Comment});
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) "
                            "values (?, ?, ?, ?, ?)"),
             {NewGUIDString(), Alpha, Nr, Client, User});
        return Nr;
    }
    // The reread on a change of master is switched off before the project is set, so the rows come
    // from the one explicit Read after Initialize. The empty key asks for no particular document.
    // A test that changes rows by SQL afterwards has to call Read again to see them.
    std::unique_ptr<TdzKLTreeDocuments> Tree()
    {
        auto T = std::make_unique<TdzKLTreeDocuments>();
        T->SetRereadOnMasterChanged(false);
        T->SetMasterProject_Nr(Alpha);
        T->Initialize();
        T->Read(QString());
        return T;
    }
    // The admin flag has to go as well, because an admin may use the commands even with UserRights
    // empty, as the case "all rights" in EnablingRules shows. Nothing here turns the flag back on;
    // a test that goes on with full rights sets it again itself.
    static void Only(const char* A, const char* B = nullptr)
    {
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        UserRights.Add(QLatin1String(A));
        if (B)
            UserRights.Add(QLatin1String(B));
    }
    // The visible items of the menu after it opened: "caption" or
    // "caption (aus)" when disabled.
    static QStringList Items(QMenu& M)
    {
        // The entries get their state when the menu is about to open. Emitting the signal by hand
        // runs that step without a window on the screen, so it can be repeated and needs no
        // closing.
        emit M.aboutToShow();
        QStringList L;
        for (QAction* A : M.actions())
            if (A->isVisible() && !A->isSeparator())
                L << A->text() + (A->isEnabled() ? QString() : QStringLiteral(" (aus)"));
        return L;
    }
    // Compares the key of each top-level row, which is where the folders are. If none matches, the
    // focus stays where it was, so a wrong key shows up only in the checks that follow.
    void FocusFolder(TdzKLTreeDocuments& T, const QString& Nr)
    {
        for (int i = 0; i < T.Model()->rowCount(); ++i)
            if (T.Rec(T.Model()->index(i, 0))->documentfolder_nr == Nr)
                T.SetFocusedNode(T.Model()->index(i, 0));
    }
};

// The cases run in order on one tree and build on each other: the link's file is renamed in one
// case and put back in the next, and the rights taken away for "reading only" are given back by
// the case after it. Moving or removing a case therefore affects its neighbours.
TEST_P(DocumentsCommandsTest, MenuItemsAndTheirStateByNodeRightsAndSelection)
{
    auto T = Tree();
    ASSERT_NE(T->PopupMenu(), nullptr);
    QMenu& M = *T->PopupMenu();
    // Checked out by another user before the first case, so there neither check-out nor check-in
    // is open to the current user. The second case changes just the holder, and check-in becomes
    // enabled while check-out stays grey.
    Exec(QStringLiteral("update documents set state = 2, CheckedOutBy_Nr = ? where document_nr = ?"), {Other, Stored});
    T->Read(QString());
    struct TCase {
        const char* Name;
        std::function<void()> Set;
        // The complete list in menu order, so an entry that is added, lost or moved fails the case
        // too. "&" is the mnemonic mark, which QAction::text() keeps.
        QStringList Expected;
    };
    const std::vector<TCase> Cases = {
        {"a stored document", [&] { T->SetSelectedDocument_Nr(Stored); },
         {"Öffnen", "Öffnen mit ... (aus)", "Öffnen zur Bearbeitung", "Per E-Mail versenden", "Speichern unter ...",
          "Auschecken (Sperren) (aus)", "Einchecken (Entsperren) (aus)", "Neues Dokument", "Dokument einscannen",
          "&Löschen", "&Bearbeiten", "Liste &drucken"}},
        {"checked out by the user himself", [&] {
             // The row changes behind the tree's back, so selecting the document would not be
             // enough: the tree has to read again, this time at that document.
             Exec(QStringLiteral("update documents set CheckedOutBy_Nr = ? where document_nr = ?"), {User, Stored});
             T->Read(Stored);
         },
         {"Öffnen", "Öffnen mit ... (aus)", "Öffnen zur Bearbeitung", "Per E-Mail versenden", "Speichern unter ...",
          "Auschecken (Sperren) (aus)", "Einchecken (Entsperren)", "Neues Dokument", "Dokument einscannen", "&Löschen",
          "&Bearbeiten", "Liste &drucken"}},
        {"a link to an existing file", [&] { T->SetSelectedDocument_Nr(Link); },
         {"Öffnen", "Öffnen mit ...", "Datei auf Festplatte finden", "Per E-Mail versenden",
          "Datei in Datensafe schicken", "Dateiattribute", "Neues Dokument", "Dokument einscannen", "&Löschen",
          "&Bearbeiten", "Liste &drucken"}},
        {"a link whose file is gone", [&] {
             // The database row keeps the old name, so the link now points to nothing. The
             // commands that need the file turn grey and "Dateiattribute" goes away, while opening
             // and mailing stay enabled.
             QFile::rename(LinkFile, LinkFile + QStringLiteral(".weg"));
             T->Read(Link);
         },
         {"Öffnen", "Öffnen mit ... (aus)", "Datei auf Festplatte finden (aus)", "Per E-Mail versenden",
          "Datei in Datensafe schicken (aus)", "Neues Dokument", "Dokument einscannen", "&Löschen", "&Bearbeiten",
          "Liste &drucken"}},
        {"two documents selected", [&] {
             // The file comes back first, so the grey entries of this case come from the double
             // selection and not from a missing file.
             QFile::rename(LinkFile + QStringLiteral(".weg"), LinkFile);
             T->Read(Stored);
             // Select without Clear adds the link to the document already selected. With two
             // documents the commands meant for one turn grey; mailing and deleting stay.
             T->selectionModel()->select(T->FindNode(Link), QItemSelectionModel::Select | QItemSelectionModel::Rows);
         },
         {"Öffnen (aus)", "Öffnen mit ... (aus)", "Öffnen zur Bearbeitung (aus)", "Per E-Mail versenden",
          "Speichern unter ... (aus)", "Auschecken (Sperren) (aus)", "Einchecken (Entsperren) (aus)", "Neues Dokument",
          "Dokument einscannen", "&Löschen", "&Bearbeiten (aus)", "Liste &drucken"}},
        {"a folder", [&] { T->clearSelection(); FocusFolder(*T, Folder); },
         {"Neues Ablageverzeichnis anlegen", "Ablageverzeichnis löschen", "Ablageverzeichnis umbenennen",
          "Neues Dokument", "Dokument einscannen", "Liste &drucken"}},
        {"the central folder", [&] { FocusFolder(*T, Central); },
         {"Neues Ablageverzeichnis anlegen", "Ablageverzeichnis löschen (aus)", "Ablageverzeichnis umbenennen (aus)",
          "Neues Dokument", "Dokument einscannen", "Liste &drucken"}},
        {"reading only", [&] { Only(RightRead); T->Read(Stored); },
         {"Öffnen", "Öffnen mit ... (aus)", "Per E-Mail versenden", "Speichern unter ...", "Liste &drucken"}},
        {"a read-only tree", [&] { CurrentUserIsAdmin = true; T->SetReadOnly(true); T->SetSelectedDocument_Nr(Link); },
         {"Öffnen", "Öffnen mit ...", "Datei auf Festplatte finden", "Per E-Mail versenden", "Dateiattribute"}},
    };
    // Set changes the state that the menu then reads when it opens. The case name goes into the
    // message, since a failure inside the loop would not tell which case it was.
    for (const TCase& C : Cases) {
        C.Set();
        EXPECT_EQ(Items(M), C.Expected) << C.Name;
        // Opened again, the menu holds the same entries.
        EXPECT_EQ(Items(M), C.Expected) << C.Name << ", opened a second time";
    }
    // Checked after the last case, the read-only tree. The condition turns a missing default
    // action into an empty text, so the check fails instead of the test crashing.
    EXPECT_EQ(M.defaultAction() ? M.defaultAction()->text() : QString(), QStringLiteral("Öffnen"));
}

// Asks CheckEnabled directly, with no menu or tool bar between. Unlike the menu test, each case
// starts from the same state, so cases can be added or moved freely.
TEST_P(DocumentsCommandsTest, EnablingRules)
{
    auto T = Tree();
    T->SetSelectedDocument_Nr(Stored);
    struct TCase {
        const char* Name;
        std::function<void()> Set;
        // Command to expected answer. Commands left out of a case are not checked there.
        std::map<int, bool> Expected;
    };
    const std::vector<TCase> Cases = {
        {"all rights", [] {}, {{pmcdNew, true}, {pmcdNewFromScanner, true}, {pmcdEdit, true}, {pmcdDelete, true},
                               {pmcdPrint, true}, {pmcdFolderCreate, true}, {pmcdFolderDelete, true}}},
        {"reading only", [] { Only(RightRead); },
         {{pmcdNew, false}, {pmcdEdit, false}, {pmcdDelete, false}, {pmcdPrint, true}, {pmcdFolderCreate, false}}},
        {"editing only", [] { Only(KLTreeDocumentsCommandsRightEdit); }, {{pmcdEdit, true}, {pmcdPrint, true}, {pmcdNew, false}}},
        {"new disabled by option", [&] { T->SetOptions(T->Options() | TreeOptionBit(klOpActionDisabledNew)); },
         {{pmcdNew, false}, {pmcdNewFromScanner, false}, {pmcdEdit, true}}},
        {"read-only", [&] { T->SetReadOnly(true); },
         {{pmcdNew, false}, {pmcdEdit, false}, {pmcdDelete, false}, {pmcdPrint, true}}},
        {"no place to file", [&] {
             // Without a project there is nothing to file a document under and nothing listed to
             // print, so both kinds of command are off. The tree has to be read again because its
             // reread on a change of master is switched off.
             T->SetMasterProject_Nr(QString());
             T->Read(QString());
         },
         {{pmcdNew, false}, {pmcdNewFromScanner, false}, {pmcdPrint, false}}},
        {"a tree that lists without a master", [&] {
             // The project is missing just as in the case before; the one difference is the option
             // set on the next line, which brings both commands back.
             T->SetMasterProject_Nr(QString());
             T->SetDisplayDataWithoutMaster(true);
             T->Read(QString());
         },
         {{pmcdNew, true}, {pmcdPrint, true}}},
        {"a disabled tree", [&] { T->setEnabled(false); }, {{pmcdOpen, false}, {pmcdPrint, false}}},
    };
    // Saved before the loop, because one case adds an option and SetOptions replaces the whole
    // set.
    const TdzKLTreeOptions Options = T->Options();
    for (const TCase& C : Cases) {
        // Undoes whatever the previous case changed: rights, read-only state, options, enabled
        // state and master. Stored is read before Set runs, so editing and deleting have a
        // document to work on, and a "false" then comes from the case and not from an empty
        // selection.
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        T->SetReadOnly(false);
        T->SetOptions(Options);
        T->setEnabled(true);
        T->SetDisplayDataWithoutMaster(false);
        T->SetMasterProject_Nr(Alpha);
        T->Read(Stored);
        C.Set();
        for (const auto& [Cmd, Want] : C.Expected)
            EXPECT_EQ(T->CheckEnabled(Cmd, QString()), Want) << C.Name << " command " << Cmd;
    }
}

TEST_P(DocumentsCommandsTest, ToolBarButtonsAndTheNewDocumentMenu)
{
    // Parent of the bar and the tree, which are made with new and destroyed together with it.
    QWidget Window;
    auto* Bar = new QToolBar(&Window);
    auto* T = new TdzKLTreeDocuments(&Window);
    T->SetRereadOnMasterChanged(false);
    T->SetMasterProject_Nr(Alpha);
    // Handed over before Initialize and Read, after which the buttons are expected to be in place.
    T->SetToolbar(Bar);
    T->Initialize();
    T->Read(Stored);
    // Looks the buttons up by tag in a fixed order, so the result says nothing about their order
    // on the bar. It asks the button's own IsVisible() because the first checks run before the
    // window is shown, when QWidget::isVisible() would answer false for each of them.
    auto Buttons = [&] {
        QStringList L;
        for (int Tag : {pmcdPrint, pmcdEdit, pmcdDelete, pmcdNewOpenPopupmenu})
            if (TToolButton* B = FindToolbarButton(Bar, Tag); B && B->IsVisible())
                L << B->text() + (B->isEnabled() ? QString() : QStringLiteral(" (aus)"));
        return L;
    };
    EXPECT_EQ(Buttons(), QStringList({"Liste drucken", "Bearbeiten", "Löschen", "Neues Dokument"}));
    EXPECT_EQ(FindToolbarButton(Bar, pmcdPrint)->toolTip(), QStringLiteral("Dokumentliste drucken"));
    EXPECT_EQ(FindToolbarButton(Bar, pmcdNewOpenPopupmenu)->toolTip(), QStringLiteral("Neues Dokument einfügen"));
    // A second set-up does not add buttons.
    T->CreateToolbar();
    int Made = 0;
    // QToolBar brings a QToolButton of its own for entries that do not fit, so plain QToolButtons
    // would count too many. The cast leaves the four made by the tree.
    for (QToolButton* B : Bar->findChildren<QToolButton*>())
        Made += dynamic_cast<TToolButton*>(B) != nullptr;
    EXPECT_EQ(Made, 4);
    // A folder focused: nothing to edit or delete.
    FocusFolder(*T, Folder);
    EXPECT_EQ(Buttons(), QStringList({"Liste drucken", "Bearbeiten (aus)", "Löschen (aus)", "Neues Dokument"}));
    // The drop-down menu of "Neues Dokument", the same each time it opens.
    QMenu* DropDown = FindToolbarButton(Bar, pmcdNewOpenPopupmenu)->menu();
    ASSERT_NE(DropDown, nullptr);
    EXPECT_EQ(Items(*DropDown), QStringList({"Neues Dokument", "Dokument einscannen"}));
    EXPECT_EQ(Items(*DropDown), QStringList({"Neues Dokument", "Dokument einscannen"}));
    // Its item files a new document; a click on the button opens the menu
    // below the button's left edge.
    int Added = 0;
    // Answers false, so nothing is filed and the test just counts that the request arrived.
    AddDocumentToProjectHook = [&](TAddDocumentRequest&) { ++Added; return false; };
    DropDown->actions().first()->trigger();
    EXPECT_EQ(Added, 1);
    Window.show();
    // The menu's position is compared in screen coordinates below, which needs a window that is
    // really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    TToolButton* NewButton = FindToolbarButton(Bar, pmcdNewOpenPopupmenu);
    NewButton->click();
    // Waits with the event loop running for up to two seconds, as the menu need not be visible the
    // moment click() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DropDown->isVisible(); }, 2000));
    // The point (0, height) of the button is its lower left corner; mapped to the screen it is
    // where the menu's top left corner has to be.
    EXPECT_EQ(DropDown->pos(), NewButton->mapToGlobal(QPoint(0, NewButton->height())));
    DropDown->close();
    // Reading only: printing stays.
    Only(RightRead);
    // The rights were changed outside the tree, so it is read again before the buttons are
    // checked. Without the right a button disappears; it is not merely greyed as it was on a
    // folder.
    T->Read(Stored);
    EXPECT_EQ(Buttons(), QStringList{"Liste drucken"});
    // A read-only tree still prints; its drop-down menu is empty.
    CurrentUserIsAdmin = true;
    // The admin rights were given back just before, so the read-only state is the only reason left
    // for the missing buttons.
    T->SetReadOnly(true);
    T->Read(Stored);
    EXPECT_EQ(Buttons(), QStringList{"Liste drucken"});
    EXPECT_TRUE(Items(*DropDown).isEmpty());
}

TEST_P(DocumentsCommandsTest, CheckOutAndInAreWrittenAndAnotherUsersCheckOutStays)
{
    auto T = Tree();
    // The check-out writes the current user's key into the row; setting it to User lets State()
    // recognise it.
    CurrentUserNr = User;
    // Puts state and holder into one text: "2 user" for checked out by this user, "1 " for checked
    // in with no holder (a null reads as empty), and "2 " with the other user's key for a foreign
    // check-out.
    auto State = [&](const QString& Doc) {
        return QStringLiteral("%1 %2").arg(Value("select state from documents where document_nr = ?", {Doc}).toInt())
            .arg(Value("select CheckedOutBy_Nr from documents where document_nr = ?", {Doc}).toString() == User
                     ? QStringLiteral("user")
                     : Value("select CheckedOutBy_Nr from documents where document_nr = ?", {Doc}).toString());
    };
    T->SetSelectedDocument_Nr(Stored);
    EXPECT_EQ(T->ExecutePopupmenuCommand(pmcdCheckOut, QString()), Stored);
    EXPECT_EQ(State(Stored), QStringLiteral("2 user"));
    EXPECT_EQ(T->FindByNr(Stored)->documentstate, dsCheckedOut) << "read again";
    // A second check-out is refused even for the user who holds the document.
    EXPECT_FALSE(CheckOutDocument(Stored)) << "checked out already";
    T->ExecutePopupmenuCommand(pmcdCheckIn, QString());
    EXPECT_EQ(State(Stored), QStringLiteral("1 "));
    EXPECT_EQ(T->FindByNr(Stored)->documentstate, dsCheckedIn);
    // Another user's check-out is not ended by this user.
    Exec(QStringLiteral("update documents set state = 2, CheckedOutBy_Nr = ? where document_nr = ?"), {Other, Stored});
    // CheckInDocument answers false, and the comparison below shows that state and holder are
    // unchanged.
    EXPECT_FALSE(CheckInDocument(Stored));
    EXPECT_EQ(State(Stored), QStringLiteral("2 ") + Other);
}

TEST_P(DocumentsCommandsTest, TheDataSafeStoresTheLinkedFileAndRemovesTheLink)
{
    auto T = Tree();
    std::vector<TAddDocumentRequest> Added;
    QStringList Removed;
    // Captured by reference, so the test can turn the same hook from failing to succeeding between
    // two runs of the command.
    bool StoreAnswers = false;
    AddDocumentToProjectHook = [&](TAddDocumentRequest& R) {
        Added.push_back(R);
        return StoreAnswers;
    };
    // Notes whether the caller wanted a question: with Ask set, the entry would read "key asked"
    // and not match the bare key expected below. The row is not deleted but marked in storniert,
    // and the next read leaves it out.
    RemoveDocumentFromProjectHook = [&](const QString& Nr, bool Ask) {
        Removed << Nr + (Ask ? QStringLiteral(" asked") : QString());
        return DataExecSQL(QStringLiteral("update documentprojects set storniert = ") + SQLDateTime(Clock)
                               + QStringLiteral(" where documentproject_nr = ?"),
                           true, nullptr, nullptr, {Nr});
    };
    T->SetSelectedDocument_Nr(Link);
    // The user says no: the question appears, but the store is not called.
    Answer = mrNo;
    T->ExecutePopupmenuCommand(pmcdSendToSafe, QString());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie die gewählte Datei wirklich in den Datensafe schicken?"));
    EXPECT_TRUE(Added.empty());
    // The store fails: the link stays.
    Answer = mrYes;
    T->ExecutePopupmenuCommand(pmcdSendToSafe, QString());
    // Exactly one request after two runs confirms that the refused one did not reach the store. It
    // also has to hold before Added[0] is used.
    ASSERT_EQ(Added.size(), 1u);
    EXPECT_TRUE(Removed.isEmpty());
    // The request carries the link's own file, document, project and client, and asks for storage
    // in the database with the type locked.
    EXPECT_EQ(Added[0].FileName, LinkFile);
    EXPECT_EQ(Added[0].Document_nr, Link);
    EXPECT_EQ(Added[0].Project_nr, Alpha);
    EXPECT_EQ(Added[0].Client_nr, Client);
    EXPECT_EQ(Added[0].DocumentType, TDocumentType::dtDatabase);
    EXPECT_TRUE(Added[0].TypeLocked);
    EXPECT_TRUE(Added[0].Parameter.isEmpty());
    EXPECT_EQ(Added[0].Owner, nullptr);
    StoreAnswers = true;
    // Now the store succeeds, and the link is removed after that. The order matters: removing it
    // first would lose the link whenever storing fails, the case checked just before.
    T->ExecutePopupmenuCommand(pmcdSendToSafe, QString());
    EXPECT_EQ(Removed, QStringList{Linked}) << "without a question";
    EXPECT_FALSE(Value("select storniert from documentprojects where documentproject_nr = ?", {Linked}).isNull());
    EXPECT_EQ(T->FindByNr(Link), nullptr) << "read again";
}

TEST_P(DocumentsCommandsTest, FolderCommandsAndDeleteWrite)
{
    auto T = Tree();
    CurrentUserNr = User;
    // Takes the place of the input box: it writes the typed text into Value, and true means the
    // user confirmed.
    KLInputQueryHook = [](const QString&, const QString&, QString& Value, int) {
        Value = QStringLiteral("Protokolle 2026");
        return true;
    };
    FocusFolder(*T, Folder);
    T->ExecutePopupmenuCommand(pmcdFolderCreate, QString());
    EXPECT_EQ(Value("select count(*) from documentfolders where foldername = 'Protokolle 2026' and storniert is null").toInt(), 1);
    // For a rename the box opens with the present name in Value, which is why the hook checks it
    // before overwriting it.
    KLInputQueryHook = [](const QString&, const QString&, QString& Value, int) {
        EXPECT_EQ(Value, QStringLiteral("Angebote")) << "the name to change";
        Value = QStringLiteral("Offerten");
        return true;
    };
    // Focused anew, so the rename does not depend on where creating the folder left the focus.
    FocusFolder(*T, Folder);
    T->ExecutePopupmenuCommand(pmcdFolderRename, QString());
    EXPECT_EQ(Value("select foldername from documentfolders where documentfolder_nr = ?", {Folder}).toString(),
              QStringLiteral("Offerten"));
    // Row 0 is "Allgemein" and row 1 the renamed folder.
    EXPECT_EQ(T->Rec(T->Model()->index(1, 0))->documentfoldername, QStringLiteral("Offerten")) << "read again";
    // The central folder keeps its name and stays, also when asked directly.
    FocusFolder(*T, Central);
    // The hook from above is still set, so a box opened for the central folder would also fail its
    // check for "Angebote".
    T->ExecutePopupmenuCommand(pmcdFolderRename, QString());
    T->ExecutePopupmenuCommand(pmcdFolderDelete, QString());
    EXPECT_EQ(Value("select foldername from documentfolders where documentfolder_nr = ?", {Central}).toString(),
              QStringLiteral("Allgemein"));
    EXPECT_TRUE(Value("select storniert from documentfolders where documentfolder_nr = ?", {Central}).isNull());
    // Deleting a folder moves its documents to the central folder.
    Answer = mrYes;
    FocusFolder(*T, Folder);
    T->ExecutePopupmenuCommand(pmcdFolderDelete, QString());
    EXPECT_FALSE(Value("select storniert from documentfolders where documentfolder_nr = ?", {Folder}).isNull());
    EXPECT_EQ(Value("select documentfolder_nr from documents where document_nr = ?", {Stored}).toString(), Central);
    // "Protokolle 2026" still exists but holds no documents and is not listed, so the central
    // folder, now with all three documents, is the one row left.
    EXPECT_EQ(T->Model()->rowCount(), 1) << "read again: one folder left";
    // Delete asks, then cancels the document and its link.
    Dialogs.clear();
    // The earlier dialogs were cleared, so the last one belongs to this deletion. Answer is still
    // mrYes from the folder, which confirms it.
    T->SetSelectedDocument_Nr(Stored);
    T->ExecutePopupmenuCommand(pmcdDelete, QString());
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.back().Content.contains(QStringLiteral("Vertrag")));
    EXPECT_FALSE(Value("select storniert from documents where document_nr = ?", {Stored}).isNull());
    EXPECT_EQ(T->FindByNr(Stored), nullptr);
}

// Through the real input box: a folder's new name and its changed name take
// at most what the column holds (a strict server refuses a longer row).
TEST_P(DocumentsCommandsTest, AFolderNameTakesAtMostItsColumnsSize)
{
    auto T = Tree();
    CurrentUserNr = User;
    InstallInputQuery();
    // 91 characters: 76 times x and 15 more. With "Neu " in front, a cut at 80 ends exactly after
    // the last x; for the rename, without the prefix, it ends after "Ende". The two expected names
    // thus differ in where the cut falls.
    const QString Long = QString(76, u'x') + QStringLiteral("Ende und weiter");
    AnswerInput(QStringLiteral("Neu ") + Long);
    FocusFolder(*T, Folder);
    T->ExecutePopupmenuCommand(pmcdFolderCreate, QString());
    // The new folder is found by its creator, since the text that was really stored is what is
    // being checked. SetUp adds its folders without a creator, so they do not get in the way.
    EXPECT_EQ(Value("select foldername from documentfolders where creator_nr = ? and storniert is null", {User}).toString(),
              (QStringLiteral("Neu ") + Long).left(80));
    AnswerInput(Long);
    FocusFolder(*T, Folder);
    T->ExecutePopupmenuCommand(pmcdFolderRename, QString());
    EXPECT_EQ(Value("select foldername from documentfolders where documentfolder_nr = ?", {Folder}).toString(), Long.left(80));
}

TEST_P(DocumentsCommandsTest, DocumentStoreCallsAndTheWindowsHandlers)
{
    auto T = Tree();
    QStringList Calls;
    // Edit and With are noted as 0 or 1 in this order: "open Vertrag 0 1" is "Öffnen mit ...",
    // "open Vertrag 1 0" is opening for editing.
    OpenDocumentHook = [&](const QString& Nr, bool Edit, bool With) {
        Calls << QStringLiteral("open %1 %2 %3").arg(Nr == Stored ? "Vertrag" : "Plan").arg(Edit).arg(With);
        return false;
    };
    SaveDocumentToFileHook = [&](const QString& Nr, const QString& File) {
        Calls << QStringLiteral("save %1 '%2'").arg(Nr == Stored ? "Vertrag" : "Plan", File);
        return true;
    };
    // The hook gets the keys in one text, separated by ";". They are replaced by titles, because
    // new keys are made for each run and could not be written into the expected list.
    SendDocumentsByEmailHook = [&](const QString& Nrs) {
        Calls << QStringLiteral("mail ") + QString(Nrs).replace(Stored, QStringLiteral("Vertrag")).replace(Link, QStringLiteral("Plan"));
        return true;
    };
    // Gets the key of the project row, not that of the document, hence the comparison with Linked.
    ShowDocumentEditByLinkHook = [&](const QString& Nr) {
        Calls << QStringLiteral("edit ") + (Nr == Linked ? QStringLiteral("Plan") : Nr);
        return true;
    };
    // Writes the new document's key back into the request, as the store would. The tree returns
    // this key from the command and selects that document, which the checks below confirm.
    AddDocumentToProjectHook = [&](TAddDocumentRequest& R) {
        Calls << QStringLiteral("add '%1' %2 %3 %4").arg(R.FileName, R.Project_nr == Alpha ? "Alpha" : R.Project_nr)
                     .arg(int(R.DocumentType)).arg(R.TypeLocked);
        R.Document_nr = Link;
        return true;
    };
    T->SetSelectedDocument_Nr(Stored);
    T->ExecutePopupmenuCommand(pmcdOpen, QString());
    T->ExecutePopupmenuCommand(pmcdOpenWith, QString());
    T->ExecutePopupmenuCommand(pmcdOpenEdit, QString());
    T->ExecutePopupmenuCommand(pmcdSaveAs, QString());
    // Two selected: both mailed in tree order.
    T->selectionModel()->select(T->FindNode(Link), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    T->ExecutePopupmenuCommand(pmcdSendByEmail, QString());
    // Drops the double selection, as editing is meant for a single document.
    T->clearSelection();
    T->SetSelectedDocument_Nr(Link);
    T->ExecutePopupmenuCommand(pmcdEdit, QString());
    EXPECT_EQ(T->ExecutePopupmenuCommand(pmcdNew, QString()), Link) << "the new document's key";
    // The mail lists "Plan" first although "Vertrag" was selected first: the order comes from the
    // tree. The last entry is a new document with no file name yet, for Alpha, of type 2 and with
    // the type not locked.
    EXPECT_EQ(Calls, QStringList({"open Vertrag 0 0", "open Vertrag 0 1", "open Vertrag 1 0", "save Vertrag ''",
                                  "mail Plan;Vertrag", "edit Plan", "add '' Alpha 2 0"}));
    EXPECT_EQ(T->SelectedDocument_Nr(), Link);

    // The window's own handlers take the place of the store.
    Calls.clear();
    QStringList Handled;
    // A handler gets the key by reference and can replace it, and through Reread it decides
    // whether the tree is read again. As the checks below show, the action's result follows
    // Reread, so false from an edit or a deletion does not mean that it failed.
    T->OnActionNewClicked = [&](QObject*, QString& Nr, bool& Reread) { Handled << "new"; Nr = Stored; Reread = true; };
    T->OnActionEditClicked = [&](QObject*, QString& Nr, bool& Reread) { Handled << "edit " + Nr; Reread = false; };
    T->OnActionDeleteClicked = [&](QObject*, QString& Nr, bool& Reread) { Handled << "delete " + Nr; Reread = false; };
    T->OnActionPrintClicked = [&](QObject*, QString& Nr, bool& Reread) { Handled << "print " + Nr; Reread = true; };
    QString Key;
    EXPECT_TRUE(T->ExecuteActionNew(Key));
    EXPECT_EQ(Key, Stored);
    EXPECT_EQ(T->SelectedDocument_Nr(), Stored) << "read at the handler's key";
    // An empty key stands for the selected document: the handler is given Stored.
    EXPECT_FALSE(T->ExecuteActionEdit(QString()));
    EXPECT_FALSE(T->ExecuteActionDelete(QString()));
    EXPECT_TRUE(T->ExecuteActionPrint(QString()));
    EXPECT_EQ(Handled, QStringList({"new", "edit " + Stored, "delete " + Stored, "print " + Stored}));
    EXPECT_TRUE(Calls.isEmpty());
    // The handler took the place of the built-in deletion, so the document's row is untouched.
    EXPECT_TRUE(Value("select storniert from documents where document_nr = ?", {Stored}).isNull());
    // Without the rights the actions do not run at all.
    Handled.clear();
    Only(RightRead);
    EXPECT_FALSE(T->ExecuteActionNew(Key));
    EXPECT_FALSE(T->ExecuteActionEdit(QString()));
    EXPECT_FALSE(T->ExecuteActionDelete(QString()));
    EXPECT_EQ(Handled, QStringList{});
}

// "Datei auf Festplatte finden" asks the file manager over D-Bus (a stand-in
// dbus-send on PATH shows the call); when no file manager answers, the
// folder opens. A link opens its file only: its stored parameter goes nowhere.
TEST_P(DocumentsCommandsTest, FindOnDiskAndOpeningALink)
{
    auto T = Tree();
    QTemporaryDir Bin;
    const QString Out = Bin.filePath(QStringLiteral("args"));
    // Writes a small shell script named dbus-send that puts each of its arguments on a line of its
    // own in Out and ends with the given exit code. Truncate lets the second call replace the
    // first script, and the file must be executable to be found on PATH.
    auto StandIn = [&](int ExitCode) {
        QFile F(Bin.filePath(QStringLiteral("dbus-send")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(Out).arg(ExitCode).toUtf8());
        F.close();
        F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QByteArray SavedPath = qgetenv("PATH");
    // Put in front, so the script is found before an installed dbus-send; the rest of PATH stays
    // usable.
    qputenv("PATH", Bin.path().toUtf8() + ':' + SavedPath);
    TUrlCatcher Catcher;
    // From here on QDesktopServices passes file URLs to Catcher, and no program is started on the
    // desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &Catcher, "Open");
    // Restores PATH and the URL handler when the test ends, also when an ASSERT returns early. It
    // is declared after Catcher and so destroyed before it, which means the handler is unset while
    // its receiver still exists.
    struct Restore {
        QByteArray Path;
        ~Restore()
        {
            qputenv("PATH", Path);
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        }
    } Guard{SavedPath};

    StandIn(0);
    T->SetSelectedDocument_Nr(Link);
    T->ExecutePopupmenuCommand(pmcdFindOnDisk, QString());
    QFile F(Out);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QStringList Args = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    F.close();
    EXPECT_TRUE(Args.contains(QStringLiteral("org.freedesktop.FileManager1.ShowItems")));
    // The file manager expects URLs, not paths, so characters such as spaces have to arrive
    // percent-encoded.
    EXPECT_TRUE(Args.contains(QStringLiteral("array:string:") + QUrl::fromLocalFile(LinkFile).toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(Catcher.Urls.isEmpty()) << "the file manager answered";

    // Exit code 1 plays a file manager that does not answer. What opens then is the folder that
    // holds the file, not the file itself.
    StandIn(1);
    T->ExecutePopupmenuCommand(pmcdFindOnDisk, QString());
    ASSERT_EQ(Catcher.Urls.size(), 1);
    EXPECT_EQ(Catcher.Urls[0], QUrl::fromLocalFile(QFileInfo(LinkFile).absolutePath()));

    // Opening a link without the store: the file, nothing else.
    Catcher.Urls.clear();
    Exec(QStringLiteral("update documents set parameter = ? where document_nr = ?"), {QStringLiteral("; rm -rf ~"), Link});
    // This test sets no OpenDocumentHook, so OpenDocument has to deal with the link by itself.
    EXPECT_TRUE(OpenDocument(Link, false, false));
    ASSERT_EQ(Catcher.Urls.size(), 1);
    EXPECT_EQ(Catcher.Urls[0], QUrl::fromLocalFile(QFileInfo(LinkFile).absoluteFilePath()));
    // A link to a program is not started; a stored document needs the store.
    const QString Program = Dir.filePath(QStringLiteral("run.sh"));
    {
        QFile P(Program);
        ASSERT_TRUE(P.open(QIODevice::WriteOnly));
        // If the script were run, it would leave the file "ran" behind; the last check looks for
        // it.
        P.write("#!/bin/sh\ntouch '" + Dir.filePath(QStringLiteral("ran")).toUtf8() + "'\n");
        P.close();
        P.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Exec(QStringLiteral("update documents set filename = ? where document_nr = ?"), {Program, Link});
    EXPECT_FALSE(OpenDocument(Link, false, false));
    EXPECT_FALSE(OpenDocument(Stored, false, false));
    // Still the one URL from the link opened before: neither refused call passed anything to the
    // desktop.
    EXPECT_EQ(Catcher.Urls.size(), 1);
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("ran"))));
}

TEST_P(DocumentsCommandsTest, PrintedListByFolderToPdf)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    QTemporaryDir Out;
    QString Text, FileName;
    // Called in place of the print dialog. It exports the report to a PDF and puts the text read
    // back from it into Text, so each print replaces the text of the one before.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString& Name, const QString&, bool) {
        FileName = Name;
        return ReportToPdfText(*Report, Out.filePath(QStringLiteral("documents.pdf")), PdfToText, Text);
    };
    int OptionsShown = 0;
    // Confirms the options dialog and cancels any other, so an unexpected dialog cannot be
    // accepted unnoticed. Both returns are cast to int because a lambda needs one return type.
    ModalFormResponder = [&](QDialog& D) {
        if (D.objectName() != QStringLiteral("frmReportOptions"))
            return int(mrCancel);
        ++OptionsShown;
        return int(mrOk);
    };
    Answer = mrOk;
    // A tree that was never read has nothing to print. Print must stop with the message before the
    // options dialog, hence the count of 0 below.
    TdzKLTreeDocuments Never;
    EXPECT_FALSE(Never.Print(QString(), true));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));
    EXPECT_EQ(OptionsShown, 0);

    auto T = Tree();
    // Shown for this test, as the client heading and name are among the texts expected in the
    // print.
    T->Header()->SetColumnVisible(vtcClientname, true);
    ASSERT_TRUE(T->CheckEnabled(pmcdPrint, QString()));
    T->ExecutePopupmenuCommand(pmcdPrint, QString());
    EXPECT_EQ(OptionsShown, 1);
    ASSERT_FALSE(Text.isEmpty());
    // The bullet belongs to the title cell, so "• Plan" cannot be satisfied by the file name
    // Plan.txt. The date is formatted from Clock, the value AddDoc wrote.
    for (const QString& Want : {QStringLiteral("Dokumentenliste"), QStringLiteral("Bezeichnung"), QStringLiteral("Dateiname"),
                                QStringLiteral("Kunde / Projekt"), QStringLiteral("• Vertrag"), QStringLiteral("• Plan"),
                                QStringLiteral("• Satzung"), QStringLiteral("vertrag.pdf"), LinkFile,
                                QStringLiteral("Mit Anlage"), QStringLiteral("Kunde"),
                                FormatDateTime(FormatSettings.ShortDateFormat, Clock)})
        EXPECT_TRUE(Text.contains(Want)) << Want.toStdString() << "\n" << Text.toStdString();
    // One heading per folder, each above its documents.
    EXPECT_EQ(Text.count(QStringLiteral("Angebote")), 1) << Text.toStdString();
    EXPECT_EQ(Text.count(QStringLiteral("Allgemein")), 1);
    // The chain Allgemein, Satzung, Angebote, Vertrag places each heading above its own documents.
    // indexOf answers -1 for a missing text, which could pass as "less than"; the checks for
    // presence and count above catch that.
    EXPECT_LT(Text.indexOf(QStringLiteral("Allgemein")), Text.indexOf(QStringLiteral("Satzung")));
    EXPECT_LT(Text.indexOf(QStringLiteral("Satzung")), Text.indexOf(QStringLiteral("Angebote")));
    EXPECT_LT(Text.indexOf(QStringLiteral("Angebote")), Text.indexOf(QStringLiteral("Vertrag")));
    EXPECT_TRUE(FileName.contains(QStringLiteral("Alpha"))) << FileName.toStdString();

    // A hidden column is not printed.
    T->Header()->SetColumnVisible(vtcFilename, false);
    T->ExecutePopupmenuCommand(pmcdPrint, QString());
    EXPECT_FALSE(Text.contains(QStringLiteral("vertrag.pdf"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Dateiname")));
    EXPECT_TRUE(Text.contains(QStringLiteral("• Vertrag")));
}

// A drag source in a second window: a press starts a drag of a file URL.
class TFileSource : public QLabel {
public:
    // Has to be set before the first press, since the URL is built when the drag starts.
    QString File;
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        // Made with new because Qt deletes the drag object itself once the drag is over; the mime
        // data belongs to the drag from setMimeData on.
        auto* Drag = new QDrag(this);
        auto* Mime = new QMimeData;
        Mime->setUrls({QUrl::fromLocalFile(File)});
        Drag->setMimeData(Mime);
        // Runs its own event loop and returns when the button is released, so the press handler
        // lasts for the whole drag. Copy and link are offered, but not move.
        Drag->exec(Qt::CopyAction | Qt::LinkAction);
    }
};

// Run only as the child of DocumentsUnderX: a real file dragged with the
// mouse (xdotool) from another window onto the documents tree is filed by
// the document store (here its storing part: rows for a link document) and
// listed.
TEST_P(DocumentsCommandsTest, RealFileDropChild)
{
    // The platform is not enough as a condition: an ordinary run on an X desktop is xcb too, and
    // there the test would take over the user's mouse. The variable is set for the child run.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !qEnvironmentVariableIsSet("KL_DOCUMENTS_DROP_CHILD"))
        GTEST_SKIP() << "runs as the child of DocumentsUnderX.RealFileDrop";
    const QString Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    const QString Dropped = Dir.filePath(QStringLiteral("Angebot 2026.txt"));
    {
        // The inner block closes the file, so its content is written before the drag begins.
        QFile F(Dropped);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("Angebot\n");
    }
    // Hides the fixture's member of the same name within this test. It receives the file names
    // that were filed, and the wait below uses it as the sign that the drop arrived.
    QStringList Stored;
    // Files the document as two rows, the second being tried only if the first succeeded. The key
    // goes back in the request so the tree can select the new document. The title is the file name
    // without its last suffix: "Angebot 2026.txt" becomes "Angebot 2026".
    AddDocumentToProjectHook = [&](TAddDocumentRequest& R) {
        const QString Nr = NewGUIDString();
        const bool Ok = DataExecSQL(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, "
                                                   "filename, state, securitylevel) values (?, ?, ?, ?, ?, 0, 2)"),
                                    true, nullptr, nullptr,
                                    {Nr, QFileInfo(R.FileName).completeBaseName(), Folder, int(R.DocumentType), R.FileName})
            && DataExecSQL(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, "
                                          "client_nr, creator_nr) values (?, ?, ?, ?, ?)"),
                           true, nullptr, nullptr, {NewGUIDString(), R.Project_nr, Nr, Client, User});
        if (Ok) {
            R.Document_nr = Nr;
            Stored << R.FileName;
        }
        return Ok;
    };
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Dokumente"));
    auto* L = new QVBoxLayout(&Window);
    auto* Bar = new QToolBar(&Window);
    auto* T = new TdzKLTreeDocuments(&Window);
    T->setObjectName(QStringLiteral("tvDocuments"));
    T->SetRereadOnMasterChanged(false);
    T->SetMasterProject_Nr(Alpha);
    T->SetToolbar(Bar);
    L->addWidget(Bar);
    L->addWidget(T);
    Window.resize(900, 400);
    // The windows must not overlap, or the press could hit the wrong one: this one is 900 wide
    // from 0, and the source starts at 950.
    Window.move(0, 0);
    Window.show();
    TFileSource Source(QStringLiteral("Angebot 2026.txt"));
    Source.File = Dropped;
    Source.setWindowTitle(QStringLiteral("Dateien"));
    Source.resize(250, 80);
    Source.move(950, 100);
    Source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Source, 30000));
    T->Initialize();
    T->Read(QString());
    QTest::qWait(300);
    const QPoint A = Source.mapToGlobal(Source.rect().center());
    // The drop goes onto the row of an existing document. visualRect gives an invalid rectangle
    // for a row that is not on view, for instance in a closed folder, and the check below stops
    // the test before the mouse aims at nothing.
    const QRect To = T->visualRect(T->FindNode(Link));
    ASSERT_TRUE(To.isValid());
    const QPoint B = T->viewport()->mapToGlobal(To.center());
    // One xdotool call carries the whole gesture, pauses included, so press, moves and release
    // keep their order and timing.
    QStringList Args = {QStringLiteral("mousemove"), QString::number(A.x()), QString::number(A.y()),
                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
    // Moves in ten small steps, since a drag is followed through mouse moves and one jump could be
    // missed by the target. Multiplying before dividing keeps the integer steps even: from x 1000
    // to 200, step 1 is 1000 - 800 * 1 / 10 = 920 and step 10 exactly 200.
    for (int i = 1; i <= 10; ++i)
        Args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(A.x() + (B.x() - A.x()) * i / 10) << QString::number(A.y() + (B.y() - A.y()) * i / 10);
    Args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess Mouse;
    // Started without waiting: both windows belong to this process, so its event loop has to run
    // while xdotool moves the mouse. The qWaitFor below provides that.
    Mouse.start(Xdotool, Args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Stored.isEmpty(); }, 15000)) << "no drop arrived";
    Mouse.waitForFinished(5000);
    // One entry, so the drop was also not handled twice.
    EXPECT_EQ(Stored, QStringList{Dropped});
    const QString Nr = Value("select document_nr from documents where filename = ?", {Dropped}).toString();
    ASSERT_FALSE(Nr.isEmpty());
    // The type comes from the tree's request, so this shows that a dropped file is filed as a link
    // and not as a stored document.
    EXPECT_EQ(Value("select type from documents where document_nr = ?", {Nr}).toInt(), int(TDocumentType::dtLink));
    EXPECT_EQ(Value("select project_nr from documentprojects where document_nr = ?", {Nr}).toString(), Alpha);
    ASSERT_NE(T->FindByNr(Nr), nullptr) << "listed";
    EXPECT_EQ(T->SelectedDocument_Nr(), Nr);
    QTest::qWait(200);
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    EXPECT_TRUE(Window.grab().save(Shots + QStringLiteral("/DocumentDroppedOnTree.png")));
    // The pop-up menu over the new document, as the user opens it.
    QMenu* M = T->PopupMenu();
    ASSERT_NE(M, nullptr);
    // popup() returns at once, where exec() would block here until the menu closes.
    M->popup(T->viewport()->mapToGlobal(T->visualRect(T->FindNode(Nr)).center()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(M, 30000));
    QTest::qWait(200);
    // The menu is a window of its own and would be missing from a grab of Window, so the whole
    // screen is taken.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Shots + QStringLiteral("/DocumentsMenu.png")));
    M->close();
}

KL_INSTANTIATE_DB_TESTS(DocumentsCommandsTest);

// Starts the child test on an X server of its own, where the mouse can be moved without disturbing
// a user, and passes when the child passes.
TEST(DocumentsUnderX, RealFileDrop)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // Without the needed tools the test is skipped with the reason, not failed.
    if (const QString Why = kl::test::XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The full name of the child test: instantiation prefix, fixture, test and parameter. It is
    // plain text, so renaming the fixture, the test or the SQLite parameter has to be followed
    // here, or the child finds no test to run. The variable is the one the child checks for.
    const kl::test::TXvfbChildRun R = kl::test::RunTestOnXvfb(QStringLiteral("Db/DocumentsCommandsTest.RealFileDropChild/SQLite"), "KL_DOCUMENTS_DROP_CHILD");
    kl::test::ExpectXvfbChildPassed(R);
}

} // namespace

#include "dzKLTreeDocumentsCommandsTest.moc"
