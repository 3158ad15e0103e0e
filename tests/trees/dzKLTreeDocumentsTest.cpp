// The documents list on a real database: folders with their documents, one
// row per live project link, the filters (bound, LIKE-escaped), expansion and
// focus after a read, links looked at on disk, the size sort, deleting,
// the stored layout, and drops from another documents tree and the desktop.
#include "TreesFixture.h"

#include "trees/dzKLTreeDocuments.h"

#include "base/dzDateTime.h"
#include "base/dzShell.h"
#include "core/KLFuncsTexts.h"
#include "timing/KLEngineHooks.h"

#include <QDir>
#include <QFile>

using namespace kl;
using namespace kl::test;

namespace {

// One documents row as a test wants it; named initializers set just what matters. Three defaults
// are filled in by AddDoc: an empty Folder becomes FolderA, Created 0 becomes the fixture's Clock,
// and an empty CheckedOutBy is stored as null.
struct TDocSpec {
    QString Title;
    QString Folder;
    int Type = 0;
    QString FileName = QStringLiteral("a.txt");
    qint64 Size = 0;
    int State = 0;
    QString CheckedOutBy{};
    int Number = 0;
    QString Keywords{};
    QString Comment{};
    TDateTime Created = 0;
};

// Fixture with one client, two projects and two folders. Rows go in by plain SQL, so the tests
// judge how the tree reads and changes them without relying on the program's own code for adding
// documents.
class DocumentsTreeTest : public TreesTest {
public:
    QString Client, Alpha, Beta, FolderA, FolderB;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A failure or skip inside the base SetUp only returns from that function. Without this
        // check the inserts below would run on a database that may not be there.
        if (HasFatalFailure() || IsSkipped())
            return;
        Client = NumberedGUID(1);
        // An update, so the row for this key has to exist once the base SetUp is done. "Kunde" is
        // what the client column is compared with later.
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {Client});
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta")});
        FolderA = AddFolder(QStringLiteral("Angebote"));
        FolderB = AddFolder(QStringLiteral("Briefe"), QStringLiteral("Post"));
    }
    void TearDown() override
    {
        // The drop test installs a lambda that captures its local variables by reference. The hook
        // is global and would outlive them, so it is cleared here, which also covers a test left
        // early by an ASSERT.
        AddDocumentToProjectHook = nullptr;
        TreesTest::TearDown();
    }
    QString AddFolder(const QString& Name, const QString& Comment = {})
    {
        const QString Nr = NewGUIDString();
        // An empty comment is stored as null. The hint test relies on it: "Angebote" has no
        // comment and shows no hint, "Briefe" has "Post" and shows one.
        Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername, comment) values (?, ?, ?)"),
             {Nr, Name, Comment.isEmpty() ? QVariant() : QVariant(Comment)});
        return Nr;
    }
    // A document linked to Project (Alpha when empty) of the client.
    QString AddDoc(const TDocSpec& S, const QString& Project = {})
    {
        const QString Nr = NewGUIDString();
        // Eleven values are bound; the creation date is put into the text by SQLDateTime, and the
        // security level is fixed at 2, the level the column test expects. A new column must keep
        // the marks and the list of values in step.
        Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filesize, state, "
                            "CheckedOutBy_Nr, documentnumber, keywords, comment, date_created, securitylevel) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ")
                 + SQLDateTime(S.Created ? S.Created : Clock) + QStringLiteral(", 2)"),
             {Nr, S.Title, S.Folder.isEmpty() ? FolderA : S.Folder, S.Type, S.FileName, S.Size, S.State,
              S.CheckedOutBy.isEmpty() ? QVariant() : QVariant(S.CheckedOutBy), S.Number, S.Keywords, S.Comment});
        // Each new document gets one live link at once, since the list shows links and not bare
        // documents. The key returned is the document's, not the link's.
        LinkDoc(Nr, Project.isEmpty() ? Alpha : Project);
        return Nr;
    }
    // Calling this for a document that AddDoc has already linked gives it a second row in the
    // list. Document and project must exist; the client is the fixture's.
    QString LinkDoc(const QString& Doc, const QString& Project)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) "
                            "values (?, ?, ?, ?, ?)"),
             {Nr, Project, Doc, Client, User});
        return Nr;
    }
    std::unique_ptr<TdzKLTreeDocuments> Tree()
    {
        auto T = std::make_unique<TdzKLTreeDocuments>();
        // Switched off before the master is set, so that the read being judged is the explicit
        // Read call in the test and not one set off by the setter.
        T->SetRereadOnMasterChanged(false);
        T->SetMasterClient_Nr(Client);
        return T;
    }
    // "folder/title" of every document node in tree order.
    static QStringList Lines(const TdzKLTreeDocuments& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            // Folder nodes are passed over, and the folder name comes from the parent node's
            // record. A document hung under the wrong folder therefore shows up as a wrong line.
            const TDocumentRec* R = T.Rec(I);
            if (R->Nodetype == ntdDocument)
                L << T.Rec(I.parent())->documentfoldername + QLatin1Char('/') + R->title;
        });
        return L;
    }
    QString Cell(const TdzKLTreeDocuments& T, const QString& Doc, int Column)
    {
        // A document with several links has several nodes, and this looks at the one FindNode
        // returns. That is enough for columns whose text does not depend on the link.
        const QModelIndex N = T.FindNode(Doc);
        return T.NodeText(N.siblingAtColumn(Column), Column).toString();
    }
};

} // namespace

TEST_P(DocumentsTreeTest, WithoutMasterNothingIsRead)
{
    // With a document in the database, the empty tree below comes from the refused read and not
    // from a lack of data. The same row is what the last read has to find.
    AddDoc({.Title = QStringLiteral("Vertrag")});
    TdzKLTreeDocuments T;
    T.SetRereadOnMasterChanged(false);
    EXPECT_FALSE(T.Read(QString()));
    T.SetMasterClient_Nr(QStringLiteral("Kunde")); // no key
    EXPECT_FALSE(T.Read(QString()));
    EXPECT_EQ(T.Model()->rowCount(), 0);
    // Now the missing client is allowed: the same tree with an empty key reads the one document,
    // which shows that the earlier refusals left it usable.
    T.SetDisplayDataWithoutMaster(true);
    T.SetMasterClient_Nr(QString());
    EXPECT_TRUE(T.Read(QString()));
    EXPECT_EQ(T.Count(), 1);
}

TEST_P(DocumentsTreeTest, FoldersWithTheirDocumentsOncePerLiveLink)
{
    // Six links are made in all: two for this document and one each for "Brief", "Entwurf",
    // "Storniert" and "Abgelöst". The last two drop out, which leaves the four rows expected
    // below.
    const QString Twice = AddDoc({.Title = QStringLiteral("Rahmenvertrag"), .Number = 12});
    LinkDoc(Twice, Beta);
    const QString Out = AddDoc({.Title = QStringLiteral("Brief"), .Folder = FolderB, .Type = 1, .Size = 2048, .State = 2,
                                .CheckedOutBy = Other, .Comment = QStringLiteral("wichtig")});
    AddDoc({.Title = QStringLiteral("Entwurf"), .Folder = FolderB, .State = 1});
    const QString Gone = AddDoc({.Title = QStringLiteral("Storniert")});
    // Two ways out of the list are covered: here the document itself is cancelled while its link
    // stays live, and below only the link is cancelled while the document stays live.
    Exec(QStringLiteral("update documents set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where document_nr = ?"), {Gone});
    const QString Unlinked = AddDoc({.Title = QStringLiteral("Abgelöst")});
    Exec(QStringLiteral("update documentprojects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where document_nr = ?"),
         {Unlinked});
    AddFolder(QStringLiteral("Leer"));

    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    // The comparison is ordered: folders by name, then titles within the folder. Count gives 4
    // here, so it counts the document rows and leaves out the two folder nodes.
    EXPECT_EQ(Lines(*T), (QStringList{"Angebote/Rahmenvertrag", "Angebote/Rahmenvertrag", "Briefe/Brief", "Briefe/Entwurf"}));
    EXPECT_EQ(T->Model()->rowCount(), 2) << "a folder without documents is not listed";
    EXPECT_EQ(T->Count(), 4);

    // The texts of a checked-out stored document and of a plain one.
    const QStringList Want{"Brief", " ", GetDocumentTypeText(TDocumentType::dtDatabaseReadOnly), "    Otto Other",
                           GetSecurityLevelText(2), " ", FormatFileSize(2048), "a.txt", "Kunde"};
    for (int c = 0; c < Want.size(); ++c)
        EXPECT_EQ(Cell(*T, Out, c), Want[c]) << "column " << c;
    EXPECT_EQ(Cell(*T, Twice, vtcDocumentNumber), "12");
    EXPECT_EQ(Cell(*T, Twice, vtcDocumentstate), "     ") << "four blanks and the blank of no user";
    const QModelIndex OutNode = T->FindNode(Out);
    EXPECT_EQ(T->NodeHint(OutNode, vtcTitle).toString(), "Dokumentname: Brief\r\n\r\nBeschreibung: wichtig");
    // Only the beginning is compared, because the moment after "am " is not fixed by the test.
    EXPECT_TRUE(T->NodeHint(OutNode.siblingAtColumn(vtcDocumenttype), vtcDocumenttype).toString().startsWith(
        "Ausgecheckt von: Otto Other\r\nam "));
    EXPECT_EQ(T->NodeHint(OutNode.parent(), vtcTitle).toString(), "Ablageverzeichnis: Briefe\r\n\r\nPost");
    EXPECT_FALSE(T->NodeHint(T->FindNode(Twice).parent(), vtcTitle).isValid()) << "a folder without comment has no hint";

    // The project master narrows to that project's links.
    T->SetMasterProject_Nr(Beta);
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Lines(*T), QStringList{"Angebote/Rahmenvertrag"});
    EXPECT_EQ(T->SelectedDocument_Nr(), Twice) << "the only document is focused";
}

TEST_P(DocumentsTreeTest, FiltersAreBoundAndMatchAsTyped)
{
    // The dates sit around the end of a day: this one is 23:00 on 10 June, the next is midnight at
    // the start of 11 June, the third is 9 June. A filter for 10 June alone has to take the first
    // and leave the other two.
    AddDoc({.Title = QStringLiteral("100% sicher"), .Type = 3, .Number = 7, .Created = EncodeDateTime(2026, 6, 10, 23, 0, 0, 0)});
    AddDoc({.Title = QStringLiteral("1000 sicher"), .Type = 2, .FileName = QStringLiteral("/nicht/da.pdf"),
            .Created = EncodeDate(2026, 6, 11)});
    AddDoc({.Title = QStringLiteral("O'Brien"), .Keywords = QStringLiteral("Schlüssel"), .Comment = QStringLiteral("Notiz_1"),
            .Created = EncodeDate(2026, 6, 9)});
    // One filter setting and the lines it must leave, in tree order. The name goes into the
    // failure message, since all cases share one loop.
    struct Case {
        const char* Name;
        std::function<void(TdzKLTreeDocuments&)> Set;
        QStringList Want;
    };
    const QStringList All{"Angebote/100% sicher", "Angebote/1000 sicher", "Angebote/O'Brien"};
    // "0%" shows the escaping: taken as a wildcard it would mean any text with a 0 and also find
    // "1000 sicher"; as typed it fits only "100% sicher". The number filter "x" is no number and
    // finds the two documents whose number is 0, not an empty list.
    const std::vector<Case> Cases{
        {"all types", [](TdzKLTreeDocuments& T) { T.FilterFiletype = kldsAll; }, All},
        {"templates", [](TdzKLTreeDocuments& T) { T.FilterFiletype = kldsTemplate; }, {"Angebote/100% sicher"}},
        {"links", [](TdzKLTreeDocuments& T) { T.FilterFiletype = kldsLink; }, {"Angebote/1000 sicher"}},
        {"percent as typed", [](TdzKLTreeDocuments& T) { T.FilterText = "0%"; }, {"Angebote/100% sicher"}},
        {"quote", [](TdzKLTreeDocuments& T) { T.FilterText = "O'B"; }, {"Angebote/O'Brien"}},
        {"keywords", [](TdzKLTreeDocuments& T) { T.FilterText = QStringLiteral("lüss"); }, {"Angebote/O'Brien"}},
        {"underscore in the comment", [](TdzKLTreeDocuments& T) { T.FilterText = "z_1"; }, {"Angebote/O'Brien"}},
        {"file name", [](TdzKLTreeDocuments& T) { T.FilterText = "da.pdf"; }, {"Angebote/1000 sicher"}},
        {"document number", [](TdzKLTreeDocuments& T) { T.FilterDocumentnumber = "7"; }, {"Angebote/100% sicher"}},
        {"no number", [](TdzKLTreeDocuments& T) { T.FilterDocumentnumber = "x"; }, {"Angebote/1000 sicher", "Angebote/O'Brien"}},
        {"the whole last day", [](TdzKLTreeDocuments& T) { T.FilterDateFrom = EncodeDate(2026, 6, 10); T.FilterDateTill = EncodeDate(2026, 6, 10); },
         {"Angebote/100% sicher"}},
        {"from a day on", [](TdzKLTreeDocuments& T) { T.FilterDateFrom = EncodeDate(2026, 6, 10); },
         {"Angebote/100% sicher", "Angebote/1000 sicher"}},
    };
    for (const Case& C : Cases) {
        // Each case gets a new tree, because the filters are members that stay set and would
        // otherwise add up from case to case.
        auto T = Tree();
        C.Set(*T);
        ASSERT_TRUE(T->Read(QString())) << C.Name;
        EXPECT_EQ(Lines(*T), C.Want) << C.Name;
    }
}

TEST_P(DocumentsTreeTest, ExpansionAfterReads)
{
    for (const QString& F : {FolderA, FolderB})
        for (int i = 0; i < 3; ++i)
            AddDoc({.Title = QStringLiteral("D%1").arg(i), .Folder = F});
    auto T = Tree();
    // Reads the state of the top level only, one value per folder in row order. It asks the model
    // each time, so it stays right when a read changes the number of folders.
    auto Expanded = [&] {
        QList<bool> L;
        for (int i = 0; i < T->Model()->rowCount(); ++i)
            L << T->isExpanded(T->Model()->index(i, 0));
        return L;
    };
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, true}));
    T->collapse(T->Model()->index(0, 0));
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, true})) << "with fewer than three folders all are open";

    // Four folders from here on, in the order Angebote, Briefe, C, D, so the rule for fewer than
    // three no longer applies. The state before the read decides: the two open ones stay open, the
    // two unknown ones come up closed.
    const QString C = AddFolder(QStringLiteral("C")), Dd = AddFolder(QStringLiteral("D"));
    AddDoc({.Title = QStringLiteral("c"), .Folder = C});
    AddDoc({.Title = QStringLiteral("d"), .Folder = Dd});
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, true, false, false})) << "new folders stay closed while others were open";
    T->collapse(T->Model()->index(1, 0));
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, false, false, false})) << "a collapsed folder stays collapsed";
    // With nothing open there is no state worth keeping, so the next read opens all four, also the
    // ones that were closed before.
    T->collapseAll();
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, true, true, true})) << "nothing was open: all are opened";
    T->collapse(T->Model()->index(1, 0));
    // The only document in folder C is called "c" and does not match, so three folders remain.
    // Three is too many for the small-list rule, and row 1 was just collapsed; that it is open
    // again is the work of the search.
    T->FilterText = QStringLiteral("D");
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Expanded(), (QList<bool>{true, true, true})) << "a search opens everything (A, B and D match)";
}

TEST_P(DocumentsTreeTest, LinksAreLookedAtOnDiskAndSortBySize)
{
    const QString Small = Dir.filePath(QStringLiteral("klein.bin")), Big = Dir.filePath(QStringLiteral("gross.bin"));
    // The sizes are chosen against 32-bit arithmetic: 5 GB is 5368709120, and less 4294967296 that
    // leaves 1073741824, exactly the 1 GB of the other file. Cut to 32 bits the two would be
    // equal. The shift needs qint64 for the same reason.
    for (const auto& [Path, Size] : {std::pair{Small, qint64(1) << 30}, std::pair{Big, qint64(5) << 30}}) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_TRUE(F.resize(Size)); // sparse
    }
    const QString Folder = Dir.filePath(QStringLiteral("Ordner"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    // Stored sizes of links are not used: the disk says.
    const QString BigDoc = AddDoc({.Title = QStringLiteral("A groß"), .Type = 2, .FileName = Big, .Size = 1});
    const QString SmallDoc = AddDoc({.Title = QStringLiteral("B klein"), .Type = 2, .FileName = Small, .Size = 99});
    const QString Missing = AddDoc({.Title = QStringLiteral("C fehlt"), .Type = 2, .FileName = Dir.filePath("weg.txt"), .Size = 50});
    const QString Dir1 = AddDoc({.Title = QStringLiteral("D Ordner"), .Type = 2, .FileName = Folder});
    // Type 0 is kept in the database and has no file to look at, so here the stored 3000 does
    // count.
    const QString Stored = AddDoc({.Title = QStringLiteral("E Datensafe"), .Size = 3000});

    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->FindByNr(BigDoc)->filesize, qint64(5) << 30);
    EXPECT_EQ(Cell(*T, SmallDoc, vtcFilesize), FormatFileSize(qint64(1) << 30));
    EXPECT_NE(Cell(*T, SmallDoc, vtcFiledate), " ");
    EXPECT_EQ(T->FindByNr(Stored)->filesize, 3000);

    const TDocumentRec* M = T->FindByNr(Missing);
    EXPECT_FALSE(M->FileExists);
    EXPECT_EQ(Cell(*T, Missing, vtcFilesize), " ");
    EXPECT_EQ(Cell(*T, Missing, vtcFiledate), " ");
    EXPECT_EQ(T->NodeForeground(T->FindNode(Missing), vtcTitle).value<QColor>(), QColor(Qt::gray));
    // An invalid value leaves the colour to the view; only the missing link is given one of its
    // own.
    EXPECT_FALSE(T->NodeForeground(T->FindNode(SmallDoc), vtcTitle).isValid());

    EXPECT_TRUE(T->FindByNr(Dir1)->FileExists);
    EXPECT_EQ(T->NodeImageIndex(T->FindNode(Dir1)), GetSystemIconIndex(Folder, FILE_ATTRIBUTE_DIRECTORY));
    // Without this line the one above could pass for the wrong reason: if the directory and the
    // plain file had the same icon index, equality would prove nothing.
    EXPECT_NE(T->NodeImageIndex(T->FindNode(Dir1)), GetSystemIconIndex(Folder, FILE_ATTRIBUTE_NORMAL));

    auto Titles = [&] {
        QStringList L;
        // Takes everything after the first slash, so a slash in a title would be kept.
        for (const QString& Line : Lines(*T))
            L << Line.section('/', 1);
        return L;
    };
    T->Header()->SetSortColumn(vtcFilesize);
    T->Header()->SetSortDirection(0);
    T->Sort();
    const QStringList Asc = Titles();
    // The order checked is 0, 3000, 1 GB, 5 GB. Positions are compared instead of the whole list,
    // because the place of the linked directory is not laid down here.
    EXPECT_LT(Asc.indexOf("C fehlt"), Asc.indexOf("E Datensafe")) << "a missing link counts as size 0";
    EXPECT_LT(Asc.indexOf("E Datensafe"), Asc.indexOf("B klein"));
    EXPECT_LT(Asc.indexOf("B klein"), Asc.indexOf("A groß")) << "1 GB before 5 GB";
    T->Header()->SetSortDirection(1);
    T->Sort();
    EXPECT_EQ(Titles().first(), "A groß");
}

TEST_P(DocumentsTreeTest, DeletingCancelsTheDocumentAndItsLinks)
{
    // Four rows in all: this one alone in "Briefe", and in "Angebote" the first document twice and
    // the second once.
    const QString Only = AddDoc({.Title = QStringLiteral("Allein"), .Folder = FolderB});
    const QString First = AddDoc({.Title = QStringLiteral("Erster")});
    LinkDoc(First, Beta);
    const QString Second = AddDoc({.Title = QStringLiteral("Zweiter")});
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));

    // The question names the document; No keeps everything.
    T->SetSelectedDocument_Nr(Only);
    Answer = mrNo;
    EXPECT_FALSE(T->DeleteSelected(true));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, "Wollen Sie das Dokument\r\n\r\n\"Allein\"\r\n\r\nwirklich löschen?");
    EXPECT_EQ(T->Count(), 4);

    // The only document of a folder takes the folder with it.
    EXPECT_TRUE(T->DeleteByNr(Only, false));
    EXPECT_EQ(T->Model()->rowCount(), 1);
    EXPECT_EQ(Int("select count(*) from documents where storniert is not null"), 1);
    EXPECT_EQ(Int("select count(*) from documentprojects where document_nr = ? and storniert is null", {Only}), 0);

    // One of two keeps the folder; every link of the document goes.
    T->clearSelection();
    T->SetSelectedDocument_Nr(Second);
    EXPECT_TRUE(T->DeleteSelected(false));
    EXPECT_EQ(T->Model()->rowCount(), 1);
    EXPECT_EQ(Lines(*T), (QStringList{"Angebote/Erster", "Angebote/Erster"}));
    T->clearSelection();
    T->SetSelectedDocument_Nr(First);
    EXPECT_TRUE(T->DeleteSelected(false));
    // Both links are still there as rows, marked as cancelled: deleting sets storniert and removes
    // nothing from the table.
    EXPECT_EQ(Int("select count(*) from documentprojects where document_nr = ? and storniert is not null", {First}), 2);
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->Count(), 0);
}

TEST_P(DocumentsTreeTest, TreeGuidAndStoredLayout)
{
    TStringList Store;
    TStringList* Saved = UserParamStore;
    // The store is a global pointer and is turned to a local list until the end of the test. Keep
    // to EXPECT in between: an ASSERT would return early and leave the pointer on a list that no
    // longer exists.
    UserParamStore = &Store;
    {
        TdzKLTreeDocuments T;
        // A blank and an empty text differ: for the blank the tree makes up a GUID of its own,
        // while the empty one means no layout is kept, so writing returns false and the store
        // stays empty.
        T.SetTreeGUID(QStringLiteral(" "));
        EXPECT_TRUE(IsGUID(T.TreeGUID()));
        T.SetTreeGUID(QString());
        EXPECT_FALSE(T.WriteUserparams());
        EXPECT_TRUE(Store.Text().isEmpty());
        EXPECT_FALSE(T.Header()->ColumnVisible(vtcDocumentNumber)) << "hidden by default";
        EXPECT_TRUE(T.Header()->ColumnVisible(vtcClientname));
        T.SetTreeGUID(QStringLiteral("{D0C00000-0000-4000-8000-000000000001}"));
        T.Header()->SetColumnVisible(vtcFilename, false);
        T.Header()->SetColumnWidth(vtcTitle, 300);
    } // stored on destruction
    {
        // A new tree with the same GUID, created only after the first is gone, so what it knows of
        // the hidden column and the width of 300 can only come from the store.
        TdzKLTreeDocuments T;
        T.SetTreeGUID(QStringLiteral("{D0C00000-0000-4000-8000-000000000001}"));
        EXPECT_TRUE(T.ReadUserparams());
        EXPECT_FALSE(T.Header()->ColumnVisible(vtcFilename));
        EXPECT_EQ(T.Header()->ColumnWidth(vtcTitle), 300);
        T.SetColumnsAvailable(DefaultDocumentsColumns & ~(1u << kldFilename));
        EXPECT_FALSE(T.Header()->ColumnVisible(vtcClientname)) << "the client column goes with the file name's member";
    }
    UserParamStore = Saved;
}

TEST_P(DocumentsTreeTest, DropsMoveTheDraggedDocumentAndFileDroppedFiles)
{
    const QString Moved = AddDoc({.Title = QStringLiteral("Gezogen")});
    const QString Stays = AddDoc({.Title = QStringLiteral("Bleibt")});
    AddDoc({.Title = QStringLiteral("Brief"), .Folder = FolderB});
    auto From = Tree();
    auto To = Tree();
    // Each tree is focused on a different document. The drop must take the selection of the source
    // tree; taking the target's would move "Bleibt", which the two queries below would show.
    ASSERT_TRUE(From->Read(Moved));
    ASSERT_TRUE(To->Read(Stays));
    ASSERT_EQ(From->SelectedDocument_Nr(), Moved);
    // Row 1 is "Briefe", as folders are sorted by name. The index is used only up to the drop,
    // which changes the tree.
    const QModelIndex Briefe = To->Model()->index(1, 0);
    EXPECT_FALSE(To->AcceptsDrop(From.get(), To->FindNode(Stays))) << "only a folder takes a document";
    EXPECT_TRUE(To->AcceptsDrop(From.get(), Briefe));
    EXPECT_TRUE(To->AcceptsDrop(nullptr, To->FindNode(Stays))) << "files from the desktop land anywhere";
    EXPECT_TRUE(To->DropDocument(From.get(), Briefe));
    EXPECT_EQ(Value("select documentfolder_nr from documents where document_nr = ?", {Moved}).toString(), FolderB);
    EXPECT_EQ(Value("select documentfolder_nr from documents where document_nr = ?", {Stays}).toString(), FolderA);
    EXPECT_TRUE(Lines(*To).contains("Briefe/Gezogen"));

    // Dropped files: a desktop entry stands for its target, its arguments
    // are handed on only as the stored parameter.
    const QString Plain = Dir.filePath(QStringLiteral("notiz.txt"));
    const QString Entry = Dir.filePath(QStringLiteral("Werkzeug.desktop"));
    {
        QFile F(Entry);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text));
        // The Exec line is split after the program: the first word becomes the file name and the
        // rest the parameter, with its quotation marks kept.
        F.write("[Desktop Entry]\nType=Application\nName=Werkzeug\nExec=/usr/bin/werkzeug --datei \"a b.txt\"\n");
    }
    std::vector<TAddDocumentRequest> Requests;
    const QString NewDoc = AddDoc({.Title = QStringLiteral("Neu")});
    // Stands in for adding the document. The request is copied before the key is set, so the list
    // holds what the tree handed over. The key belongs to a document already in the database, so
    // the read that follows can find it.
    AddDocumentToProjectHook = [&](TAddDocumentRequest& R) {
        Requests.push_back(R);
        R.Document_nr = NewDoc;
        return true;
    };
    To->SetMasterProject_Nr(Alpha);
    EXPECT_EQ(To->DropFiles({Plain, Entry}), 2);
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].FileName, Plain);
    EXPECT_EQ(Requests[0].Parameter, QString());
    EXPECT_EQ(Requests[1].FileName, "/usr/bin/werkzeug");
    EXPECT_EQ(Requests[1].Parameter, "--datei \"a b.txt\"");
    for (const TAddDocumentRequest& R : Requests) {
        EXPECT_EQ(R.DocumentType, TDocumentType::dtLink);
        EXPECT_FALSE(R.TypeLocked);
        EXPECT_EQ(R.Project_nr, Alpha);
        EXPECT_EQ(R.Client_nr, Client);
    }
    EXPECT_EQ(To->SelectedDocument_Nr(), NewDoc) << "read again at the last added document";

    // Without the right to add documents nothing is filed.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    EXPECT_EQ(To->DropFiles({Plain}), 0);
    EXPECT_EQ(Requests.size(), 2u);
}

// TEST_P only defines the tests; this line creates the runs, one for each database parameter.
// Without it none of the tests above would run.
KL_INSTANTIATE_DB_TESTS(DocumentsTreeTest);
