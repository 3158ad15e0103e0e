// The printed user and client lists, through the print dialog's hook to PDF
// files read back with pdftotext; the trees' dialogs and menus.
#include "TreesFixture.h"

#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "controls/KLFuncsFR.h"
#include "report/frxExportPDF.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

class PrintedListsTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (PdfToText.isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
        // The report options are confirmed as they come.
        ModalFormResponder = [](QDialog& F) {
            ++OptionsShown;
            return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
        };
        OptionsShown = 0;
        // The print dialog writes a PDF, as its file output does.
        ShowPrintDialogHook = [this](QWidget*, TfrxReport* Report, const QString& Title, const QString& FileName,
                                     const QString&, bool) {
            Titles << Title;
            FileNames << FileName;
            return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("list%1.pdf").arg(Titles.size())), PdfToText, Text);
        };
    }
    void TearDown() override
    {
        ShowPrintDialogHook = nullptr;
        TreesTest::TearDown();
    }
    QString AddUser(const QString& First, const QString& Last, int PersNr, const QString& CostCenter, bool Active = true)
    {
        const QString Nr = NewGUIDString();
        Exec("insert into users (user_nr, shortcut, firstname, lastname, persnr, costcenter, active, admin, securitylevel) "
             "values (?, ?, ?, ?, ?, ?, ?, 0, 3)",
             {Nr, Last.toUpper(), First, Last, PersNr, CostCenter, int(Active)});
        return Nr;
    }

    QString PdfToText;
    QTemporaryDir Dir;
    QStringList Titles, FileNames;
    QString Text;
    static inline int OptionsShown = 0;
};

TEST_P(PrintedListsTest, UserListShowsNamesFilterAndOnlyTheTwoSelectedUsers)
{
    Answer = mrOk;
    TdzKLTreeUsersExt T;
    // Without a read there is nothing to print.
    EXPECT_FALSE(T.ExecuteActionPrint(QString()));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));

    const QString Anna = AddUser("Anna", "Ahrens", 12, "KST-7");
    AddUser("Bert", "Brandt", 0, "");
    const QString Carl = AddUser("Carl", "Cramer", 14, "", false);
    T.FilterState = klfsuAll;
    T.FilterText = QStringLiteral("r");
    T.SetDisplayOptions(T.DisplayOptions() | (1u << kluoMultiSelect));
    ASSERT_TRUE(T.Read(QString()));

    // The print command of the tree prints the list.
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(OptionsShown, 1);
    EXPECT_EQ(Titles, QStringList{QStringLiteral("Mitarbeiterliste")});
    EXPECT_TRUE(FileNames[0].startsWith(QStringLiteral("Mitarbeiterliste_")));
    for (const char* S : {"Mitarbeiterliste", "Name = r", "Ahrens, Anna", "Brandt, Bert", "Cramer, Carl (inaktiv)",
                          "Personalnr.:", "KST-7", "Benutzerkennung:", "AHRENS", "Sicherheitsstufe:"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(S))) << S << "\n" << Text.toStdString();
    // Brandt has neither personnel number nor cost centre: no label of either (Ahrens, Cramer and Tester have a number).
    EXPECT_EQ(Text.count(QStringLiteral("Personalnr.:")), 3) << Text.toStdString();
    EXPECT_EQ(Text.count(QStringLiteral("Kostenstelle:")), 1) << Text.toStdString();

    // Two selected: only those two.
    T.selectionModel()->clearSelection();
    for (const QString& K : {Anna, Carl})
        T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(T.SelectedUsersCount(), 2);
    ASSERT_TRUE(T.Print(QString(), true));
    EXPECT_TRUE(Text.contains(QStringLiteral("Ahrens, Anna")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Cramer, Carl")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Brandt"))) << Text.toStdString();

    // Cancelled options print nothing.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(T.Print(QString(), true));
    EXPECT_EQ(Titles.size(), 2);
}

TEST_P(PrintedListsTest, ClientListShowsNamesFilterLineAndContactLines)
{
    const QString A = AddClient({QStringLiteral("Alpha GmbH"), 11, {}, true, QStringLiteral("Stammkunde")});
    const QString B = AddClient({QStringLiteral("Beta AG"), 12});
    AddClient({QStringLiteral("Gamma KG"), 13});
    AddContact(A, {{"contacttype", "1"}, {"name", "Frau Berg"}, {"zip", "12345"}, {"city", "Bonn"},
                   {"phone1", "0228 1"}, {"mobile", "0170 2"}, {"email1", "berg@alpha.example"}});
    AddContact(B, {{"contacttype", "0"}, {"address1", "Hauptstr. 1"}, {"zip", "50667"}, {"city", "Köln"}});
    AddContact(B, {{"contacttype", "2"}, {"city", "Gestrichen"}}, true);
    TdzKLTreeClientsExt T;
    ASSERT_TRUE(T.Read(QString()));
    ASSERT_TRUE(T.Print(QStringLiteral("Nur Stammkunden")));
    EXPECT_EQ(Titles, QStringList{QStringLiteral("Kundenliste")});
    for (const char* S : {"Kundenliste", "Nur Stammkunden", "Alpha GmbH (#11) (Info: Stammkunde)", "Beta AG (#12)",
                          "Gamma KG (#13)", "Adressart", "Telefonnummer", "Frau Berg", "12345 Bonn", "0228 1",
                          "Mobilnummer:", "0170 2", "berg@alpha.example", "Hauptstr. 1", "50667 Köln"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(S))) << S << "\n" << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Gestrichen"))) << "a cancelled contact";
    EXPECT_TRUE(Text.contains(ContactTypeNames[1] + QStringLiteral(":"))) << Text.toStdString();
    // Alpha's contact prints under Alpha, not under Beta.
    EXPECT_LT(Text.indexOf(QStringLiteral("Frau Berg")), Text.indexOf(QStringLiteral("Beta AG")));

    // Two selected clients only; the tree's print command reaches the list.
    for (const QString& K : {A, B})
        T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(Titles.size(), 2);
    EXPECT_TRUE(Text.contains(QStringLiteral("Beta AG")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Gamma KG"))) << Text.toStdString();
}

KL_INSTANTIATE_DB_TESTS(PrintedListsTest);

} // namespace

namespace {

class ExtDialogsTest : public TreesTest {
public:
    void TearDown() override
    {
        ShowClientEditHook = nullptr;
        TreesTest::TearDown();
    }
};

} // namespace

// New and Edit of the client manager's tree open the client dialog without
// invoices, read the key it returns, and give way to a window's own handler.
TEST_P(ExtDialogsTest, ClientsTreeOpensTheClientDialog)
{
    const QString A = AddClient({QStringLiteral("Alpha GmbH"), 11});
    QString Made;
    std::vector<std::pair<QString, bool>> Calls;
    ShowClientEditHook = [&](QWidget*, QString& Nr, bool ShowInvoices) {
        Calls.emplace_back(Nr, ShowInvoices);
        if (Nr.isEmpty()) {
            Made = AddClient({QStringLiteral("Neu KG"), 12});
            Nr = Made;
        }
        return true;
    };
    TdzKLTreeClientsExt T;
    ASSERT_TRUE(T.Read(QString()));
    QString Key;
    ASSERT_TRUE(T.ExecuteActionNew(Key));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0], std::make_pair(QString(), false));
    EXPECT_EQ(Key, Made);
    EXPECT_NE(T.FindByNr(Made), nullptr) << "the new client is read";

    EXPECT_TRUE(T.ExecuteActionEdit(A));
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1], std::make_pair(A, false));

    // A window's handler replaces the dialog.
    bool Handled = false;
    T.OnActionEditClicked = [&](QObject*, QString&, bool& Reread) {
        Handled = true;
        Reread = false;
    };
    EXPECT_FALSE(T.ExecuteActionEdit(A));
    EXPECT_TRUE(Handled);
    EXPECT_EQ(Calls.size(), 2u);

    // Without the client rights nothing opens.
    CurrentUserIsAdmin = false;
    Key.clear();
    EXPECT_FALSE(T.ExecuteActionNew(Key));
    EXPECT_EQ(Calls.size(), 2u);
}

KL_INSTANTIATE_DB_TESTS(ExtDialogsTest);

namespace {

class TreeMenuSeparatorsTest : public TreesTest {};

} // namespace

// Every tree's pop-up menu, its sub-menus included, draws its separators as
// plain lines: no separator carries a text (some styles print it beside the
// line) and no item shows a bare "-".
TEST_P(TreeMenuSeparatorsTest, SeparatorsOfEveryTreeMenuHaveNoText)
{
    std::vector<std::pair<const char*, std::unique_ptr<TdzKLCustomTree>>> Trees;
    Trees.emplace_back("clients", std::make_unique<TdzKLTreeClientsExt>());
    Trees.emplace_back("projects", std::make_unique<TdzKLTreeProjectsExt>());
    Trees.emplace_back("users", std::make_unique<TdzKLTreeUsersExt>());
    Trees.emplace_back("history", std::make_unique<TdzKLTreeHistoryExt>());
    Trees.emplace_back("todo", std::make_unique<TdzKLTreeTodoExt>());
    Trees.emplace_back("timestamps", std::make_unique<TdzKLTreeTimestampsExt>());
    Trees.emplace_back("documents", std::make_unique<TdzKLTreeDocuments>());
    // A row to stand on, so that the item menus are built too.
    MakeTodo(MakeProject({.Name = QStringLiteral("Alpha")}), 0, false, User, QStringLiteral("a"));
    for (auto& [Name, T] : Trees) {
        SCOPED_TRACE(Name);
        T->SetOptions(T->Options() | TreeOptionBit(klopCreatePopupmenu));
        T->SetDisplayDataWithoutMaster(true);
        T->Initialize();
        T->Read(QString());
        T->ForEachNode([&](const QModelIndex& I) {
            if (!T->FocusedNode().isValid() && !T->NodeKey(I).isEmpty())
                T->SetFocusedNode(I);
        });
        ASSERT_NE(T->PopupMenu(), nullptr);
        T->PopupmenuPopup();
        int Separators = 0;
        std::function<void(const QMenu*)> Walk = [&](const QMenu* M) {
            for (const QAction* A : M->actions()) {
                if (A->isSeparator()) {
                    ++Separators;
                    EXPECT_TRUE(A->text().isEmpty()) << A->text().toStdString();
                } else {
                    EXPECT_NE(A->text(), QStringLiteral("-"));
                }
                if (A->menu())
                    Walk(A->menu());
            }
        };
        Walk(T->PopupMenu());
        EXPECT_GT(Separators, 0);
    }
}

KL_INSTANTIATE_DB_TESTS(TreeMenuSeparatorsTest);
