// The document dialog beyond the adding checks: editing an existing
// document's properties, the remembered keyword and parameter lists, the
// folder list and its buttons with their rights, and the client picker with
// the client module and rights.
#include "trees/TreesFixture.h"

#include "sync/FormDocument.h"
#include "sync/KLFuncsDMS.h"

#include "base/dzShell.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"
#include "trees/dzKLPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Opens the dialog by the engine's two ways in, adding a file and editing by link, and answers it
// with a responder in place of a user. Add installs the responder for a single request: Fill
// checks or sets the controls, then OK is clicked if it is enabled, and the new document's number
// comes back. The edit test installs its own responders and passes the key of the project link,
// not that of the document. SetUp seeds a client, a project belonging to it and a folder, which
// the tests expect to find in the controls. Global settings are saved when the fixture is
// constructed and put back in TearDown.
class FormDocumentTest : public TreesTest {
public:
    QString Alpha, Client, Folder;
    // Takes the place of the user's parameter list, so the remembered entries can be read as text.
    // UserParamStore points at this member and must be set back before the fixture is destroyed.
    TStringList Params;
    TStringList* SavedParams = UserParamStore;
    bool SavedClients = SysConfiguration.ModuleActiveClients;
    int SavedTypes = SysConfiguration.DMSTypes;
    QString SavedInclude = SysConfiguration.DMSIncludeFiles, SavedExclude = SysConfiguration.DMSExcludefiles;

    void SetUp() override
    {
        TreesTest::SetUp();
        // Returning early keeps the inserts below from running on a fixture that was not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserSecuritylevel = 3;
        SysConfiguration.DMSTypes = 31;
        // Both lists are emptied so that file names configured elsewhere have no bearing on the
        // files used here.
        SysConfiguration.DMSIncludeFiles.clear();
        SysConfiguration.DMSExcludefiles.clear();
        SysConfiguration.ModuleActiveClients = true;
        UserParamStore = &Params;
        Answer = mrOk;
        InstallDocumentStore();
        Client = AddClient({.Name = QStringLiteral("Kunde"), .Id = 5});
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // Gives the project its client; the dialog is opened with the project alone and is
        // expected to show this client too.
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Alpha});
        // A folder besides the central one, so that the tests can switch between the two.
        Folder = NewGUIDString();
        Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername) values (?, 'Angebote')"), {Folder});
    }
    void TearDown() override
    {
        // Params dies with the fixture, so the global pointer may not outlive this method.
        UserParamStore = SavedParams;
        SysConfiguration.ModuleActiveClients = SavedClients;
        SysConfiguration.DMSTypes = SavedTypes;
        SysConfiguration.DMSIncludeFiles = SavedInclude;
        SysConfiguration.DMSExcludefiles = SavedExclude;
        CurrentUserSecuritylevel = 0;
        KLInputQueryHook = nullptr;
        AddDocumentToProjectHook = nullptr;
        ShowDocumentEditByLinkHook = nullptr;
        TreesTest::TearDown();
    }
    QString File(const QString& Name, const QByteArray& Content)
    {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        // The file is flushed and closed as F leaves scope, before the dialog gets to see it.
        return F.fileName();
    }
    // Adds a file through the engine's hook; Fill sees the shown form.
    QString Add(const QString& Path, TDocumentType Type, const std::function<void(TFrmDocument&)>& Fill)
    {
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TFrmDocument&>(D);
            Fill(F);
            // A click on a disabled button does nothing and would leave the form without an
            // answer. Cancelling makes Add return an empty string, so a test sees a refused form
            // as a failed adding.
            if (!F.btnOk->isEnabled())
                return int(mrCancel);
            F.btnOk->click();
            return F.ModalResult();
        };
        TAddDocumentRequest R;
        R.FileName = Path;
        R.Project_nr = Alpha;
        R.DocumentType = Type;
        // R works both ways: it carries the file, project and type in, and the new document's
        // number out.
        const bool Ok = kl::AddDocumentToProject(R);
        // The responder refers to this call's Fill, so it is taken out before the method returns.
        ModalFormResponder = nullptr;
        return Ok ? R.Document_nr : QString();
    }
    // ShowDocumentEditByLink wants the key of the documentprojects row. The documents here have
    // one link each, so the first row is the right one.
    QString Link(const QString& Doc)
    {
        return Value(QStringLiteral("select documentproject_nr from documentprojects where document_nr = ?"), {Doc}).toString();
    }
    QStringList Items(QComboBox* C)
    {
        QStringList L;
        for (int i = 0; i < C->count(); ++i)
            L << C->itemText(i);
        return L;
    }
};

} // namespace

TEST_P(FormDocumentTest, TheEditDialogShowsTheRowAndStoresItsProperties)
{
    const QString Path = File(QStringLiteral("Angebot.txt"), "Inhalt");
    const QString Doc = Add(Path, TDocumentType::dtDatabase, [&](TFrmDocument& F) {
        F.cbKeywords->setEditText(QStringLiteral("Angebot 2026"));
        F.memBeschreibung->setPlainText(QStringLiteral("Erste Fassung\nmit zwei Zeilen"));
        F.SetFolder_nr(Folder);
        EXPECT_EQ(F.edFilename->maxLength(), 255) << "the file name's column";
    });
    ASSERT_FALSE(Doc.isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select keywords from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Angebot 2026"));
    EXPECT_EQ(Value(QStringLiteral("select comment from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Erste Fassung\nmit zwei Zeilen"));
    EXPECT_EQ(Value(QStringLiteral("select documentfolder_nr from documents where document_nr = ?"), {Doc}).toString(), Folder);
    // Kept in its packed form: the later check compares the column with itself, before and after
    // the edit, so no unpacking is needed.
    const QByteArray Content = Value(QStringLiteral("select filecontent from documents where document_nr = ?"), {Doc}).toByteArray();

    // Cancelled: nothing changes.
    ModalFormResponder = [](QDialog& D) {
        // The control is changed and the form then cancelled, so a title of "verworfen" in the
        // database would mean that the edit was written regardless.
        static_cast<TFrmDocument&>(D).edTitel->setText(QStringLiteral("verworfen"));
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowDocumentEditByLink(Link(Doc)));
    // The adding set no title, so the file's name is what the row holds.
    EXPECT_EQ(Value(QStringLiteral("select title from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Angebot.txt"));

    // Moves the fixture's clock on, so that the edit does not fall on the same moment as the
    // adding.
    Clock += 1;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmDocument&>(D);
        EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("Dokument bearbeiten"));
        EXPECT_EQ(F.edTitel->text(), QStringLiteral("Angebot.txt"));
        EXPECT_EQ(F.edFilename->text(), QStringLiteral("Angebot.txt"));
        EXPECT_EQ(F.cbKeywords->currentText(), QStringLiteral("Angebot 2026"));
        EXPECT_EQ(F.memBeschreibung->toPlainText(), QStringLiteral("Erste Fassung\nmit zwei Zeilen"));
        EXPECT_EQ(F.Folder_nr(), Folder);
        EXPECT_EQ(F.cbDocumentFolder->currentText(), QStringLiteral("Angebote"));
        // The first document in this test's database gets number 1.
        EXPECT_EQ(F.edDocumentNumber->text(), QStringLiteral("1"));
        EXPECT_EQ(F.cbClient->client_nr(), Client);
        EXPECT_EQ(F.cbProject->project_nr(), Alpha);
        // File, type, client and project are fixed once the document exists, so the edit form
        // shows them locked. The casts give the braced list one common element type, without which
        // the loop does not compile.
        for (QWidget* W : {static_cast<QWidget*>(F.edFilename), static_cast<QWidget*>(F.cbTyp),
                           static_cast<QWidget*>(F.cbClient), static_cast<QWidget*>(F.cbProject)})
            EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
        F.edTitel->setText(QStringLiteral("Angebot an Kunde"));
        // Emptied on purpose: an empty keyword has to arrive as NULL in the row, not as an empty
        // string.
        F.cbKeywords->setEditText(QString());
        F.memBeschreibung->setPlainText(QStringLiteral("Zweite Fassung"));
        // The index is stored as the level itself: index 3 becomes securitylevel 3, which is also
        // the user's own level from SetUp.
        F.cbSicherheitsstufe->setCurrentIndex(3);
        F.chkbxShowInTimepanel->setChecked(false);
        F.chkbxProjectGlobal->setChecked(true);
        // Moves the document out of the folder it was added to, so the folder check below sees a
        // real change.
        F.SetFolder_nr(CentralDocumentFolder);
        F.btnOk->click();
        return F.ModalResult();
    };
    EXPECT_TRUE(ShowDocumentEditByLink(Link(Doc)));
    auto D = OpenSQL(QStringLiteral("select * from documents where document_nr = ?"), false, Conn.get(), {Doc});
    ASSERT_FALSE(D->Eof());
    EXPECT_EQ(D->FieldByName("title")->AsString(), QStringLiteral("Angebot an Kunde"));
    EXPECT_TRUE(D->FieldByName("keywords")->IsNull());
    EXPECT_EQ(D->FieldByName("comment")->AsString(), QStringLiteral("Zweite Fassung"));
    EXPECT_EQ(D->FieldByName("securitylevel")->AsInteger(), 3);
    EXPECT_EQ(D->FieldByName("ShowInTimepanel")->AsInteger(), 0);
    EXPECT_EQ(D->FieldByName("ProjectGlobal")->AsInteger(), 1);
    EXPECT_EQ(D->FieldByName("documentfolder_nr")->AsString(), CentralDocumentFolder);
    EXPECT_EQ(D->FieldByName("LastChangeBy_Nr")->AsString(), User);
    // Editing properties must leave the packed file untouched, byte for byte.
    EXPECT_EQ(D->FieldByName("filecontent")->AsBytes(), Content) << "the content stays";
    EXPECT_EQ(D->FieldByName("filename")->AsString(), QStringLiteral("Angebot.txt"));
    ModalFormResponder = nullptr;
    // A key without a row gives false, and the check after it shows that no message came up
    // either. The responder was removed first, so the edit's answers cannot be applied here.
    EXPECT_FALSE(ShowDocumentEditByLink(NewGUIDString()));
    EXPECT_TRUE(Dialogs.empty());
}

TEST_P(FormDocumentTest, KeywordsAndParametersAreRememberedAndTheFolderListHasItsEmptyText)
{
    const QString Tool = File(QStringLiteral("tool.exe"), "MZ");
    // The first dialog is confirmed and gone before the second opens, so what the second lists has
    // to come from the remembered values.
    ASSERT_FALSE(Add(Tool, TDocumentType::dtLink, [](TFrmDocument& F) {
                     F.cbKeywords->setEditText(QStringLiteral("Werkzeug"));
                     F.cbParameter->setEditText(QStringLiteral("--ruhig"));
                 }).isEmpty());
    // Shows that the callback ran; checks inside a callback that is not called would fail to
    // report anything.
    bool Seen = false;
    ASSERT_FALSE(Add(Tool, TDocumentType::dtLink, [&](TFrmDocument& F) {
                     Seen = true;
                     EXPECT_TRUE(Items(F.cbKeywords).contains(QStringLiteral("Werkzeug")));
                     EXPECT_TRUE(Items(F.cbParameter).contains(QStringLiteral("--ruhig")));
                     EXPECT_EQ(F.cbKeywords->lineEdit()->maxLength(), 80);
                     EXPECT_EQ(F.cbParameter->lineEdit()->maxLength(), 80);
                     // The folders by name, after the empty text.
                     const QStringList Folders = Items(F.cbDocumentFolder);
                     // At least three: the empty text, the central folder and "Angebote". A failed
                     // ASSERT leaves just the lambda; Add still goes on to answer the form, while
                     // the test counts as failed.
                     ASSERT_GE(Folders.size(), 3);
                     EXPECT_EQ(Folders[0], QStringLiteral("< Ablageverzeichnis wählen >"));
                     EXPECT_TRUE(Folders.contains(QStringLiteral("Angebote")));
                     // A newly opened form starts in the central folder, not on the empty text.
                     EXPECT_EQ(F.Folder_nr(), CentralDocumentFolder);
                     // Without a folder Ok is off.
                     F.cbDocumentFolder->setCurrentIndex(0);
                     // Index 0 is the empty text and stands for no folder, so the folder number is
                     // empty too.
                     EXPECT_TRUE(F.Folder_nr().isEmpty());
                     EXPECT_FALSE(F.btnOk->isEnabled());
                     // Choosing a folder brings OK back, and Add needs it enabled to store the
                     // document.
                     F.SetFolder_nr(Folder);
                     EXPECT_TRUE(F.btnOk->isEnabled());
                 }).isEmpty());
    EXPECT_TRUE(Seen);
    // Each remembered list has a section of its own in the parameter text.
    EXPECT_TRUE(Params.Text().contains(QStringLiteral("[MRUDocumentKeyWords]")));
    EXPECT_TRUE(Params.Text().contains(QStringLiteral("[MRUDocumentParameters]")));
}

TEST_P(FormDocumentTest, TheFolderButtonsFollowTheRightsAndANewFolderIsChosen)
{
    const QString Path = File(QStringLiteral("a.txt"), "a");
    // Answers the prompt for the folder name as if the user had typed it and confirmed.
    KLInputQueryHook = [](const QString&, const QString&, QString& V, int) {
        V = QStringLiteral("Projekte 2026");
        return true;
    };
    QString Doc = Add(Path, TDocumentType::dtLink, [&](TFrmDocument& F) {
        EXPECT_TRUE(F.btnAddFolder->isEnabled());
        EXPECT_FALSE(F.btnDeleteFolder->isEnabled()) << "the central folder stays";
        EXPECT_EQ(F.btnAddFolder->toolTip(), QStringLiteral("Neues zentrales Ablageverzeichnis anlegen"));
        EXPECT_EQ(F.btnDeleteFolder->toolTip(), QStringLiteral("Zentrales Ablageverzeichnis löschen"));
        // The new folder is selected straight away, and as it is not the central one, the delete
        // button comes on.
        F.btnAddFolder->click();
        EXPECT_EQ(F.cbDocumentFolder->currentText(), QStringLiteral("Projekte 2026"));
        EXPECT_TRUE(F.btnDeleteFolder->isEnabled());
    });
    ASSERT_FALSE(Doc.isEmpty());
    // Reads the folder's name through the join, which shows that the new folder was stored and
    // that the document points at it.
    EXPECT_EQ(Value(QStringLiteral("select f.foldername from documents d join documentfolders f on "
                                   "f.documentfolder_nr = d.documentfolder_nr where d.document_nr = ?"),
                    {Doc}).toString(),
              QStringLiteral("Projekte 2026"));

    // Without the rights neither button works.
    CurrentUserIsAdmin = false;
    // Cleared along with the administrator flag, since either one could allow the buttons.
    UserRights.Clear();
    Doc = Add(Path, TDocumentType::dtLink, [&](TFrmDocument& F) {
        // An ordinary folder is chosen because the delete button is off for the central one in any
        // case, which would prove nothing about the rights.
        F.SetFolder_nr(Folder);
        F.UpdateControls();
        EXPECT_FALSE(F.btnAddFolder->isEnabled());
        EXPECT_FALSE(F.btnDeleteFolder->isEnabled());
    });
    // Missing folder rights lock the two buttons but do not prevent the adding.
    EXPECT_FALSE(Doc.isEmpty());
}

TEST_P(FormDocumentTest, TheClientPickerFollowsTheClientModuleAndTheClientRights)
{
    const QString Path = File(QStringLiteral("b.txt"), "b");
    // Module and Admin are set for the run, Shown and Enabled are what the form must answer. In
    // the second row the module is on and the rights are missing, so the picker is shown but
    // locked.
    struct TCase {
        const char* What;
        bool Module, Admin;
        bool Shown, Enabled;
    } Cases[] = {
        {"module and rights", true, true, true, true},
        {"module without client rights", true, false, true, false},
        {"no client module", false, true, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        SysConfiguration.ModuleActiveClients = C.Module;
        CurrentUserIsAdmin = C.Admin;
        // With the rights emptied in each round, Admin alone decides whether the picker is
        // enabled.
        UserRights.Clear();
        // A number has to come back in all three cases: neither a locked nor a hidden client
        // picker stops the adding.
        EXPECT_FALSE(Add(Path, TDocumentType::dtLink, [&](TFrmDocument& F) {
                         // isHidden reads the panel's own flag and does not depend on whether the
                         // form is on the screen.
                         EXPECT_EQ(!F.paClient->isHidden(), C.Shown);
                         if (C.Shown) {
                             EXPECT_EQ(F.cbClient->isEnabled(), C.Enabled);
                             // A locked picker still has to show the project's client.
                             EXPECT_EQ(F.cbClient->client_nr(), Client);
                         }
                         // The project is filled in whatever the client settings are, including
                         // the case where the client panel is hidden.
                         EXPECT_EQ(F.cbProject->project_nr(), Alpha);
                         EXPECT_TRUE(F.gbZuordnung->isVisibleTo(&F));
                         EXPECT_EQ(F.btnOpen->text(), QStringLiteral("Öffnen"));
                         EXPECT_EQ(F.btnOpen->toolTip(), QStringLiteral("Dokument öffnen / ausführen"));
                         EXPECT_EQ(F.HelpTopic(), QStringLiteral("documents_edit.htm"));
                     }).isEmpty());
    }
}

KL_INSTANTIATE_DB_TESTS(FormDocumentTest);
