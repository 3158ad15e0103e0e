// Adding documents: the dialog answered through the dialog layer's
// responder, then the documents row and its documentprojects row as the
// database holds them (stored files, links, project and client
// attachments), the administrator's limits, cancels and failures.
#include "trees/TreesFixture.h"

#include "sync/FormDocument.h"
#include "sync/KLFuncsDMS.h"

#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLSysConfiguration.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Fixture for adding documents with known limits. A test calls Add with a callback that sees the
// form, then reads the documents and documentprojects rows back from the database. The
// administrator's settings are global, so they are saved when the fixture is built and put back in
// TearDown.
class DocumentStoreTest : public TreesTest {
public:
    // Member initialisers run before SetUp, so these hold the values from before the test changed
    // them.
    int SavedTypes = SysConfiguration.DMSTypes, SavedMax = SysConfiguration.DMSMaxSize;
    QString SavedInclude = SysConfiguration.DMSIncludeFiles, SavedExclude = SysConfiguration.DMSExcludefiles;
    QString Alpha;
    int OkResult = -1;   // the form's modal result after "&Ok" was pressed

    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // A bit mask of the permitted document types; 31 sets all five bits, so the tests start
        // with no type refused. The empty lists and the size 0 below likewise mean no restriction.
        SysConfiguration.DMSTypes = 31;
        SysConfiguration.DMSIncludeFiles.clear();
        SysConfiguration.DMSExcludefiles.clear();
        SysConfiguration.DMSMaxSize = 0;
        // Decides how many security levels the dialog offers: with 2 there are three entries, 0 to
        // 2.
        CurrentUserSecuritylevel = 2;
        Answer = mrOk;   // the messages here have OK alone
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
    }
    // GoogleTest calls this even when SetUp failed or skipped. That does no harm, since the saved
    // values were taken at construction.
    void TearDown() override
    {
        SysConfiguration.DMSTypes = SavedTypes;
        SysConfiguration.DMSMaxSize = SavedMax;
        SysConfiguration.DMSIncludeFiles = SavedInclude;
        SysConfiguration.DMSExcludefiles = SavedExclude;
        CurrentUserSecuritylevel = 0;
        FileDialogHandler = nullptr;
        TreesTest::TearDown();
    }
    // Writes a file into the test's directory and returns its path. An existing file of that name
    // is overwritten, which lets the case tables use "a.txt" again and again. The content is
    // flushed when F goes out of scope.
    QString File(const QString& Name, const QByteArray& Content)
    {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        return F.fileName();
    }
    // Adds FileName through the dialog; Fill sees the form and decides
    // (true: press Ok; a form still open afterwards is cancelled).
    bool Add(const QString& FileName, QString& Project, QString& Client, TDocumentType Type,
             const std::function<bool(TFrmDocument&)>& Fill, QString* DocNr = nullptr, const QString& Parameter = {})
    {
        // Stays -1 when Ok is never pressed, either because Fill said no or because the button was
        // disabled. That keeps it apart from mrNone, which means that Ok was pressed and the form
        // refused.
        OkResult = -1;
        // Stands in for the user while the call below runs. It captures locals by reference, so it
        // is taken away again before Add returns.
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TFrmDocument&>(D);
            if (!Fill(F) || !F.btnOk->isEnabled())
                return int(mrCancel);
            // click() runs the form's handler before it returns, so the modal result can be read
            // straight away. A form that refused its input still has mrNone and is then cancelled,
            // which makes Add return false.
            F.btnOk->click();
            OkResult = F.ModalResult();
            return OkResult == mrOk ? int(mrOk) : int(mrCancel);
        };
        QString Nr;
        // Project and Client are passed on by reference and may come back changed: a caller giving
        // only a project can read the client found for it. Nr merely takes the number when the
        // caller has no use for it.
        const bool Ok = AddDocumentToProject(FileName, DocNr ? *DocNr : Nr, Project, Client, Type, false, Parameter,
                                             nullptr);
        ModalFormResponder = nullptr;
        return Ok;
    }
    int Rows(const char* Table) { return Int(QStringLiteral("select count(*) from ") + QLatin1String(Table)); }
    QByteArray Bytes(const QString& SQL, const QVariantList& Params)
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        return D->Eof() ? QByteArray() : D->Fields(0)->AsBytes();
    }
    // Runs the stored bytes through the program's own decompression into a file and reads that
    // back. Stored is taken by value because QBuffer needs an array it may point to and change.
    QByteArray Unpack(QByteArray Stored)
    {
        QBuffer In(&Stored);
        In.open(QIODevice::ReadOnly);
        const QString Target = Dir.filePath(QStringLiteral("unpacked"));
        DecompressStreamToFile(In, Target);
        QFile F(Target);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }
    // Lets a test compare the number, order and headings of the messages in one go.
    std::vector<QString> Instructions() const
    {
        std::vector<QString> L;
        for (const TSeenDialog& D : Dialogs)
            L.push_back(D.Instruction);
        return L;
    }
};

} // namespace

TEST_P(DocumentStoreTest, AStoredFileKeepsItsBytesAsOneFastZlibStreamWithTheDialogsChoices)
{
    QByteArray Binary;
    // 7 and 256 have no common factor, so the values pass through all 256 bytes before repeating,
    // 16 times in 4096: i = 36 gives 252, i = 37 gives 259 % 256 = 3.
    for (int i = 0; i < 4096; ++i)
        Binary.append(char(i * 7 % 256));
    // Repetitive text, an empty file and binary data. The dialog starts with Global off and
    // Timepanel on, so the first case changes only Global, the second only Timepanel, and the
    // third keeps both as proposed.
    struct TCase {
        const char* Name;
        QByteArray Content;
        TDocumentType Type;
        bool Global, Timepanel;
    } Cases[] = {
        {"Angebot März.txt", QByteArray("Zeile\r\n").repeated(300), TDocumentType::dtDatabase, true, true},
        {"leer.bin", QByteArray(), TDocumentType::dtDatabaseReadOnly, false, false},
        {"Bild.dat", Binary, TDocumentType::dtDatabase, false, true},
    };
    // A sub-project of a client's main project: the link names the main
    // project and takes the client.
    const QString Client = AddClient({.Name = QStringLiteral("Kunde"), .Id = 4});
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Alpha});
    const QString Sub = MakeProject({.Name = QStringLiteral("Teil"), .Parent = Alpha});
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Sub});
    Exec(QStringLiteral("insert into documents (document_nr, filename, documentnumber) values (?, 'alt', 41)"),
         {NewGUIDString()});
    // The row inserted above holds 41, so the dialog must propose 42 first. Each document added
    // raises the number by one, giving 42, 43 and 44.
    int Number = 42;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Path = File(QString::fromUtf8(C.Name), C.Content);
        QString Project = Sub, ClientNr, DocNr;
        ASSERT_TRUE(Add(Path, Project, ClientNr, C.Type, [&](TFrmDocument& F) {
            EXPECT_EQ(F.windowTitle(), QStringLiteral("Dokument"));
            EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("Dokument hinzufügen"));
            EXPECT_EQ(F.edTitel->text(), QString::fromUtf8(C.Name));
            EXPECT_EQ(F.edDocumentNumber->text(), QString::number(Number));
            // The entries of the type list stand in the order of the enum, so the index can be
            // compared with the type's value.
            EXPECT_EQ(F.cbTyp->currentIndex(), int(C.Type));
            EXPECT_TRUE(F.cbTyp->isEnabled());
            // Security level 2 sees up to "Mittel", which is proposed.
            EXPECT_EQ(F.cbSicherheitsstufe->count(), 3);
            EXPECT_EQ(F.cbSicherheitsstufe->currentText(), QStringLiteral("Mittel"));
            EXPECT_FALSE(F.chkbxProjectGlobal->isChecked());
            EXPECT_TRUE(F.chkbxProjectGlobal->isEnabled());
            EXPECT_TRUE(F.chkbxShowInTimepanel->isChecked());
            // The leading blanks are there on purpose: "  Titel 42" has to arrive in the database
            // as "Titel 42".
            F.edTitel->setText(QStringLiteral("  Titel ") + QString::number(Number));
            F.chkbxProjectGlobal->setChecked(C.Global);
            F.chkbxShowInTimepanel->setChecked(C.Timepanel);
            F.cbSicherheitsstufe->setCurrentIndex(1);
            return true;
        }, &DocNr));
        // ClientNr went in empty, so this client was taken from the project.
        EXPECT_EQ(ClientNr, Client);
        auto D = OpenSQL(QStringLiteral("select * from documents where document_nr = ?"), false, Conn.get(), {DocNr});
        ASSERT_FALSE(D->Eof());
        EXPECT_EQ(D->FieldByName("type")->AsInteger(), int(C.Type));
        EXPECT_EQ(D->FieldByName("filename")->AsString(), QString::fromUtf8(C.Name));
        // The size of the original file, not of the compressed content: 7 bytes times 300, or
        // 2100, in the first case.
        EXPECT_EQ(D->FieldByName("filesize")->AsInteger(), C.Content.size());
        EXPECT_EQ(D->FieldByName("documentnumber")->AsInteger(), Number);
        EXPECT_EQ(D->FieldByName("title")->AsString(), QStringLiteral("Titel ") + QString::number(Number));
        EXPECT_EQ(D->FieldByName("securitylevel")->AsInteger(), 1);
        EXPECT_EQ(D->FieldByName("ProjectGlobal")->AsInteger(), int(C.Global));
        EXPECT_EQ(D->FieldByName("ShowInTimepanel")->AsInteger(), int(C.Timepanel));
        EXPECT_EQ(D->FieldByName("documentfolder_nr")->AsString(), CentralDocumentFolder);
        EXPECT_EQ(D->FieldByName("creator_nr")->AsString(), User);
        EXPECT_TRUE(D->FieldByName("parameter")->IsNull());
        EXPECT_TRUE(SameDateTime(D->FieldByName("date_created")->AsDateTime(), Clock));
        // Dates are counted in days, so 1.0 / 86400 allows one second of difference.
        EXPECT_NEAR(D->FieldByName("filedate")->AsDateTime(), FileDateTime(Path), 1.0 / 86400);
        const QByteArray Stored = D->FieldByName("filecontent")->AsBytes();
        // Guards the two index accesses below. It holds for the empty file as well, because a zlib
        // stream of no data still has its header.
        ASSERT_GE(Stored.size(), 2);
        // RFC 1950 header: deflate, 32K window, level "fastest".
        EXPECT_EQ(quint8(Stored[0]), 0x78);
        EXPECT_EQ(quint8(Stored[1]), 0x01);
        EXPECT_EQ(Unpack(Stored), C.Content);

        // The second row ties the document to the sub-project itself, with Alpha as its parent
        // project and the client of both.
        auto L = OpenSQL(QStringLiteral("select * from documentprojects where document_nr = ?"), false, Conn.get(), {DocNr});
        ASSERT_FALSE(L->Eof());
        EXPECT_EQ(L->FieldByName("project_nr")->AsString(), Sub);
        EXPECT_EQ(L->FieldByName("parent_project_nr")->AsString(), Alpha);
        EXPECT_EQ(L->FieldByName("client_nr")->AsString(), Client);
        EXPECT_EQ(L->FieldByName("creator_nr")->AsString(), User);
        EXPECT_TRUE(IsGUID(L->FieldByName("documentproject_nr")->AsString()));
        EXPECT_TRUE(L->FieldByName("storniert")->IsNull());
        ++Number;
    }
    EXPECT_TRUE(Dialogs.empty());
}

TEST_P(DocumentStoreTest, ALinkRecordsTheFullPathAndItsParameterWithoutReadingTheFile)
{
    // The file does not exist: a link only records where it is.
    const QString Tool = Dir.filePath(QStringLiteral("Werkzeug.EXE"));
    QString Project = Alpha, Client, DocNr;
    ASSERT_TRUE(Add(Tool, Project, Client, TDocumentType::dtLink, [](TFrmDocument& F) {
        // isVisibleTo asks whether the panel would show if the form did, so the answer does not
        // depend on the form being on screen.
        EXPECT_TRUE(F.paParameters->isVisibleTo(&F));
        EXPECT_EQ(F.cbParameter->currentText(), QStringLiteral("--neu \"a b\""));
        return true;
    }, &DocNr, QStringLiteral("--neu \"a b\"")));
    EXPECT_EQ(Value(QStringLiteral("select filename from documents where document_nr = ?"), {DocNr}).toString(), Tool);
    EXPECT_EQ(Int(QStringLiteral("select type from documents where document_nr = ?"), {DocNr}), int(TDocumentType::dtLink));
    EXPECT_EQ(Value(QStringLiteral("select parameter from documents where document_nr = ?"), {DocNr}).toString(),
              QStringLiteral("--neu \"a b\""));
    // Both stay null for a link, as nothing was read from the path.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documents where document_nr = ? and filecontent is null and filesize is null"),
                  {DocNr}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects where document_nr = ? and project_nr = ?"), {DocNr, Alpha}), 1);

    // The parameter panel follows the extension: ".cmd" has none.
    QString P2 = Alpha, C2;
    // Fill returns false here, so the dialog is cancelled after the check and no second link is
    // written.
    EXPECT_FALSE(Add(Dir.filePath(QStringLiteral("start.cmd")), P2, C2, TDocumentType::dtLink, [](TFrmDocument& F) {
        EXPECT_FALSE(F.paParameters->isVisibleTo(&F));
        return false;
    }));
}

TEST_P(DocumentStoreTest, AClientsDocumentHasNoProjectAndWithoutEitherNothingIsAdded)
{
    const QString Client = AddClient({.Name = QStringLiteral("Kunde"), .Id = 7});
    const QString Path = File(QStringLiteral("Vertrag.pdf"), "%PDF");
    QString Project, ClientNr = Client, DocNr;
    ASSERT_TRUE(Add(Path, Project, ClientNr, TDocumentType::dtDatabase, [](TFrmDocument& F) {
        EXPECT_FALSE(F.chkbxProjectGlobal->isEnabled());
        return true;
    }, &DocNr));
    auto L = OpenSQL(QStringLiteral("select * from documentprojects where document_nr = ?"), false, Conn.get(), {DocNr});
    ASSERT_FALSE(L->Eof());
    // A missing project is stored as null, not as an empty string.
    EXPECT_TRUE(L->FieldByName("project_nr")->IsNull());
    EXPECT_TRUE(L->FieldByName("parent_project_nr")->IsNull());
    EXPECT_EQ(L->FieldByName("client_nr")->AsString(), Client);

    // Neither client nor project: Ok stays disabled.
    QString NoProject, NoClient;
    // Fill agrees, but Add looks at the button before pressing it and cancels, so this returns
    // false without a message.
    EXPECT_FALSE(Add(Path, NoProject, NoClient, TDocumentType::dtDatabase, [](TFrmDocument& F) {
        EXPECT_FALSE(F.btnOk->isEnabled());
        return true;
    }));
    // Still the one document from the first half of the test.
    EXPECT_EQ(Rows("documents"), 1);
    EXPECT_EQ(Rows("documentprojects"), 1);
}

TEST_P(DocumentStoreTest, CancelsWriteNothingAndAnEmptyNameAsksForTheFile)
{
    const QString Path = File(QStringLiteral("Notiz.txt"), "Text");
    QString Project = Alpha, Client;
    EXPECT_FALSE(Add(Path, Project, Client, TDocumentType::dtDatabase, [](TFrmDocument&) { return false; }));
    // The chooser cancelled: no dialog at all.
    int Chooser = 0, Forms = 0;
    // Called because the file name is empty. Returning false means that the user closed the
    // chooser without a choice.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList&) {
        ++Chooser;
        EXPECT_EQ(R.Title, QStringLiteral("Datei wählen"));
        return false;
    };
    // The callback would count the form and accept it, so Forms staying 0 shows that the dialog
    // never came up.
    EXPECT_FALSE(Add(QString(), Project, Client, TDocumentType::dtLink, [&](TFrmDocument&) { return ++Forms, true; }));
    EXPECT_EQ(Chooser, 1);
    EXPECT_EQ(Forms, 0);
    EXPECT_EQ(Rows("documents"), 0);
    EXPECT_EQ(Rows("documentprojects"), 0);

    // A chosen file goes into the dialog.
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = QStringList{Path};
        return true;
    };
    QString DocNr;
    ASSERT_TRUE(Add(QString(), Project, Client, TDocumentType::dtLink, [&](TFrmDocument& F) {
        EXPECT_EQ(F.edFilename->text(), Path);
        return true;
    }, &DocNr));
    // A link keeps the full path, whereas a stored file keeps only its name.
    EXPECT_EQ(Value(QStringLiteral("select filename from documents where document_nr = ?"), {DocNr}).toString(), Path);
}

TEST_P(DocumentStoreTest, AFileThatCannotBeReadGivesAMessageAndNoRow)
{
    // A directory with a file's name exists but cannot be read as a file, so a check for existence
    // alone would let it through. The other path does not exist at all.
    QDir(Dir.path()).mkdir(QStringLiteral("Ordner.txt"));
    for (const QString& Path : {Dir.filePath(QStringLiteral("fehlt.txt")), Dir.filePath(QStringLiteral("Ordner.txt"))}) {
        SCOPED_TRACE(Path.toStdString());
        Dialogs.clear();
        QString Project = Alpha, Client;
        EXPECT_FALSE(Add(Path, Project, Client, TDocumentType::dtDatabase, [](TFrmDocument&) { return true; }));
        // mrNone shows that Ok was pressed and refused; Add itself then cancels the form so that
        // the call can return.
        EXPECT_EQ(OkResult, int(mrNone)) << "the dialog stays open";
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Datei nicht lesbar"));
        EXPECT_TRUE(Dialogs[0].Content.contains(Path));
    }
    EXPECT_EQ(Rows("documents"), 0);
    EXPECT_EQ(Rows("documentprojects"), 0);
}

TEST_P(DocumentStoreTest, AFailedAttachmentLeavesNoDocumentBehind)
{
    // The trigger refuses the second of the two inserts. The documents row is accepted by the
    // database first and has to be undone when its documentprojects row fails. The two databases
    // raise an error in a trigger with different syntax.
    if (GetParam() == TestDbKind::SQLite)
        Exec(QStringLiteral("create trigger dp_refuse before insert on documentprojects begin select raise(abort, 'refused'); end"));
    else
        Exec(QStringLiteral("create trigger dp_refuse before insert on documentprojects for each row "
                            "begin signal sqlstate '45000' set message_text = 'refused'; end"));
    QString Project = Alpha, Client;
    EXPECT_FALSE(Add(File(QStringLiteral("a.txt"), "a"), Project, Client, TDocumentType::dtDatabase,
                     [](TFrmDocument&) { return true; }));
    Exec(QStringLiteral("drop trigger dp_refuse"));
    EXPECT_FALSE(Dialogs.empty()) << "the database error is shown";
    // The check that matters: a document without its attachment row must not remain.
    EXPECT_EQ(Rows("documents"), 0);
    EXPECT_EQ(Rows("documentprojects"), 0);
}

TEST_P(DocumentStoreTest, TheAdministratorsTypesMasksAndSizeLimit)
{
    // Types has one bit for each document type: 31 & ~1 is 30 and shuts out dtDatabase, 15 lacks
    // the bit 16 of dtDatabaseTemplate, and 4 alone lets a link through. Refusal is the heading of
    // the expected message.
    struct TCase {
        const char* Name;
        int Types;
        const char* Include;
        const char* Exclude;
        int MaxSize;
        const char* File;
        TDocumentType Type;
        const char* Refusal;   // empty: added
    } Cases[] = {
        {"type not permitted", 31 & ~1, "", "", 0, "a.txt", TDocumentType::dtDatabase, "Pflichteingabe"},
        {"template not permitted", 15, "", "", 0, "a.txt", TDocumentType::dtDatabaseTemplate, "Pflichteingabe"},
        {"link permitted alone", 4, "", "", 0, "a.txt", TDocumentType::dtLink, ""},
        {"in both lists: excluded", 31, "*.txt;*.pdf", "*.TXT", 0, "a.txt", TDocumentType::dtDatabase, "Unzulässige Dateiendung"},
        {"not included", 31, "*.pdf", "", 0, "a.txt", TDocumentType::dtDatabase, "Unzulässige Dateiendung"},
        {"no inclusion list, not excluded", 31, "", "*.exe;*.dll", 0, "a.txt", TDocumentType::dtDatabase, ""},
        {"excluded whatever its case", 31, "", "*.exe", 0, "Setup.ExE", TDocumentType::dtLink, "Unzulässige Dateiendung"},
        {"too large to store", 31, "", "", 10, "a.txt", TDocumentType::dtDatabase, "Unzulässige Dateigröße"},
        {"too large but a link", 31, "", "", 10, "a.txt", TDocumentType::dtLink, ""},
        {"exactly the limit", 31, "", "", 11, "a.txt", TDocumentType::dtDatabaseReadOnly, ""},
    };
    // Nothing is deleted between the cases, so the row counts are compared with the running number
    // of documents added. A refused case must leave both counts as they were.
    int Added = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        SysConfiguration.DMSTypes = C.Types;
        // Exclusion wins over inclusion and case does not matter: "a.txt" is on both lists as
        // "*.txt" and "*.TXT" and is refused. With an empty inclusion list, whatever is not
        // excluded may be added.
        SysConfiguration.DMSIncludeFiles = QString::fromLatin1(C.Include);
        SysConfiguration.DMSExcludefiles = QString::fromLatin1(C.Exclude);
        SysConfiguration.DMSMaxSize = C.MaxSize;
        Dialogs.clear();
        // The content is 11 bytes long. A limit of 10 refuses to store it, a limit of 11 still
        // takes it, and a link is not measured at all.
        const QString Path = File(QString::fromLatin1(C.File), "elf Zeichen");
        QString Project = Alpha, Client;
        const bool Ok = Add(Path, Project, Client, C.Type, [](TFrmDocument&) { return true; });
        if (*C.Refusal) {
            EXPECT_FALSE(Ok);
            // Compared as a whole list, so a second message after the expected one would fail too.
            EXPECT_EQ(Instructions(), std::vector<QString>{QString::fromUtf8(C.Refusal)});
        } else {
            EXPECT_TRUE(Ok);
            EXPECT_TRUE(Dialogs.empty());
            ++Added;
        }
        EXPECT_EQ(Rows("documents"), Added);
        EXPECT_EQ(Rows("documentprojects"), Added);
    }
}

TEST_P(DocumentStoreTest, TheEnginesHookAddsThroughTheStoreWithALockedType)
{
    InstallDocumentStore();
    const QString Path = File(QStringLiteral("Scan.tif"), "II*");
    ModalFormResponder = [](QDialog& D) {
        auto& F = static_cast<TFrmDocument&>(D);
        // TypeLocked in the request shows up in the form as a type list that cannot be changed.
        EXPECT_FALSE(F.cbTyp->isEnabled());
        F.btnOk->click();
        return F.ModalResult();
    };
    TAddDocumentRequest R;
    R.FileName = Path;
    R.Project_nr = Alpha;
    R.DocumentType = TDocumentType::dtDatabase;
    R.TypeLocked = true;
    EXPECT_TRUE(kl::AddDocumentToProject(R));
    // The hook is global and would otherwise stay set for the tests that run after this one.
    AddDocumentToProjectHook = nullptr;
    EXPECT_EQ(Int(QStringLiteral("select type from documents where document_nr = ?"), {R.Document_nr}), 0);
    // The request names only the project; the client comes back filled in, and the attachment row
    // holds the same one.
    EXPECT_EQ(R.Client_nr, NumberedGUID(1));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects where document_nr = ? and client_nr = ?"),
                  {R.Document_nr, NumberedGUID(1)}), 1);
}

// Runs each test above once for each database kind, which is why the trigger test asks GetParam()
// for the syntax to use.
KL_INSTANTIATE_DB_TESTS(DocumentStoreTest);
