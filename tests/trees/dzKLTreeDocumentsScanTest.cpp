// Scanning into the documents tree on a real database, with SANE's test
// backend (enabled in a SANE configuration folder of the test's own) and a
// document store that files the scanned file as the store does: its content
// in a documents row, linked to the project by a documentprojects row.
#include "TreesFixture.h"

#include "trees/dzKLTreeDocuments.h"

#include "controls/dzTaskDialog.h"
#include "timing/KLEngineHooks.h"
#include "win/Scanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

using namespace kl;
using namespace kl::test;

namespace {

const QString CentralFolder = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString NoScanner = QStringLiteral("Es wurde kein TWAIN-Kompatibler Scanner gefunden.");

// The fixture swaps in a SANE folder and a temp folder of its own and puts Store() behind
// AddDocumentToProjectHook. A test then sets Answer for the next dialog, starts ScanImageToDB(),
// pumps events in WaitForScan(), and looks at Requests, Dialogs, the documents table and the temp
// folder.
class DocumentsScanTest : public TreesTest {
public:
    QTemporaryDir Sane, Temp;
    // Read by the member initialisers, so before SetUp() changes the environment; TearDown()
    // writes these values back.
    QByteArray SavedConfig = qgetenv("SANE_CONFIG_DIR"), SavedTemp = qgetenv("TMPDIR"), SavedPath = qgetenv("PATH");
    QString Client, Alpha;
    // False makes Store() refuse after it has recorded the request and read the file.
    bool StoreAnswers = true;
    std::vector<TAddDocumentRequest> Requests;
    QStringList SeenFiles; // the files the store got, as they were then: "name:size"

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or skip in the base SetUp() only leaves that function, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty())
            << "scanimage is missing: scripts/deps installs sane-utils";
        SaneConfig("test\n");
        qputenv("SANE_CONFIG_DIR", Sane.path().toLocal8Bit());
        qputenv("TMPDIR", Temp.path().toLocal8Bit());
        Client = NumberedGUID(1);
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // The hook captures this fixture, so TearDown() must clear it before the object goes away.
        AddDocumentToProjectHook = [this](TAddDocumentRequest& R) { return Store(R); };
    }
    void TearDown() override
    {
        AddDocumentToProjectHook = nullptr;
        qputenv("SANE_CONFIG_DIR", SavedConfig);
        qputenv("TMPDIR", SavedTemp);
        qputenv("PATH", SavedPath);
        TreesTest::TearDown();
    }
    // Dll becomes dll.conf, the list of backends SANE loads: "test\n" gives the two virtual
    // devices, an empty text gives none. Truncating lets a test call this again to change the
    // devices halfway.
    void SaneConfig(const char* Dll)
    {
        for (const auto& [Name, Text] :
             {std::pair{"dll.conf", Dll}, std::pair{"test.conf", "number_of_devices 2\nresolution 50.0\nbr_x 80.0\nbr_y 100.0\n"}}) {
            QFile F(Sane.filePath(QLatin1String(Name)));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write(Text);
        }
    }
    bool Store(TAddDocumentRequest& R)
    {
        // Recorded before anything can fail, so refused requests count too. This copy has no
        // document number yet; it is added at the end, once both rows are in.
        Requests.push_back(R);
        QFile F(R.FileName);
        if (!F.open(QIODevice::ReadOnly))
            return false;
        const QByteArray Content = F.readAll();
        SeenFiles << QFileInfo(R.FileName).fileName() + QLatin1Char(':') + QString::number(Content.size());
        if (!StoreAnswers)
            return false;
        // R is the caller's request, so the new number travels back through it, and the tree can
        // select the document by it.
        R.Document_nr = NewGUIDString();
        Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filecontent, "
                            "filesize, state, date_created, securitylevel) values (?, ?, ?, ?, ?, ?, ?, 0, ")
                 + SQLDateTime(Clock) + QStringLiteral(", 2)"),
             {R.Document_nr, QFileInfo(R.FileName).fileName(), CentralFolder, int(R.DocumentType),
              QFileInfo(R.FileName).fileName(), Content, int(Content.size())});
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) "
                            "values (?, ?, ?, ?, ?)"),
             {NewGUIDString(), R.Project_nr, R.Document_nr, R.Client_nr, User});
        Requests.back().Document_nr = R.Document_nr;
        return true;
    }
    std::unique_ptr<TdzKLTreeDocuments> Tree(QWidget* Form = nullptr)
    {
        auto T = std::make_unique<TdzKLTreeDocuments>(Form);
        // Set ahead of the two master numbers, since those are the changes it governs.
        T->SetRereadOnMasterChanged(false);
        T->SetMasterClient_Nr(Client);
        T->SetMasterProject_Nr(Alpha);
        return T;
    }
    int Documents() { return Int(QStringLiteral("select count(*) from documents")); }
    // Runs the event loop until the scan that is running has ended.
    static bool WaitForScan(TdzKLTreeDocuments& T)
    {
        QElapsedTimer E;
        E.start();
        while (T.Scanner() && T.Scanner()->Busy()) {
            if (E.elapsed() > 20000)
                return false;
            // The scan reports back through this thread's event loop, so a plain sleep would never
            // see it end.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        // One more pass for events that were queued as the scan ended.
        QCoreApplication::processEvents();
        return true;
    }
    QStringList TempEntries() const { return QDir(Temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
};

} // namespace

TEST_P(DocumentsScanTest, ScannedPagesAreStoredAsTiffDocumentsOfTheProject)
{
    QWidget Form;
    auto T = Tree(&Form);
    // Choice buttons count from tdrCustomBase in device order, so +1 picks test:1 and, with two
    // devices, +2 is "Abbrechen".
    Answer = tdrCustomBase + 1; // the second scanner of the choice
    EXPECT_EQ(T->Scanner(), nullptr) << "none before the first scan";

    // A store that refuses: nothing is filed, the page's file is gone.
    StoreAnswers = false;
    // True although the store will refuse: the result tells that a scan was started, not that a
    // document was filed.
    ASSERT_TRUE(T->ScanImageToDB());
    ASSERT_TRUE(WaitForScan(*T));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(TempEntries(), QStringList());

    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Scanner auswählen");
    EXPECT_EQ(Dialogs[0].Buttons, (QStringList{"Noname frontend-tester, virtual device (test:0)",
                                               "Noname frontend-tester, virtual device (test:1)", "Abbrechen"}));
    TScanner* S = T->Scanner();
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->parent(), &Form) << "owned by the tree's form";
    EXPECT_EQ(S->Source(), "test:1");

    // One page.
    StoreAnswers = true;
    ASSERT_TRUE(T->ScanImageToDB());
    ASSERT_TRUE(WaitForScan(*T));
    ASSERT_EQ(Requests.size(), 2u);
    // A reference into the vector, good only until the next scan appends to Requests.
    const TAddDocumentRequest& R = Requests[1];
    EXPECT_TRUE(R.FileName.endsWith(QStringLiteral("scanner.tif"))) << R.FileName.toStdString();
    EXPECT_FALSE(QFileInfo::exists(R.FileName));
    EXPECT_EQ(TempEntries(), QStringList());
    EXPECT_EQ(R.DocumentType, TDocumentType::dtDatabase);
    EXPECT_TRUE(R.TypeLocked);
    EXPECT_EQ(R.Project_nr, Alpha);
    EXPECT_EQ(R.Client_nr, Client);
    EXPECT_EQ(R.Parameter, QString());
    EXPECT_EQ(R.Owner, nullptr);

    ASSERT_EQ(Documents(), 1);
    const QString Doc = R.Document_nr;
    EXPECT_EQ(T->SelectedDocument_Nr(), Doc) << "read again at the new document";
    EXPECT_EQ(Int(QStringLiteral("select type from documents where document_nr = ?"), {Doc}), 0);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from documentprojects where document_nr = ?"), {Doc}).toString(), Alpha);
    EXPECT_EQ(Value(QStringLiteral("select client_nr from documentprojects where document_nr = ?"), {Doc}).toString(), Client);
    const QByteArray Content = Value(QStringLiteral("select filecontent from documents where document_nr = ?"), {Doc}).toByteArray();
    // The length is given because the marker of a little-endian TIFF ends in a zero byte.
    EXPECT_EQ(Content.left(4), QByteArray("II*\0", 4));
    {
        const QString Back = Temp.filePath(QStringLiteral("back.tif"));
        QFile F(Back);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        F.close();
        // The size follows from test.conf: 80 mm at 50 dpi is 80 / 25.4 * 50 = 157.48, and 100 mm
        // is 196.85, both cut to whole pixels.
        EXPECT_EQ(ReadTiffImage(Back).size(), QSize(157, 196));
        // Must go, as the temp folder is expected to be empty again after the next scan.
        QFile::remove(Back);
    }

    // Two pages in one scan; the scanner stays the same.
    S->PageCount = 2;
    ASSERT_TRUE(T->ScanImageToDB());
    ASSERT_TRUE(WaitForScan(*T));
    EXPECT_EQ(T->Scanner(), S);
    EXPECT_EQ(Documents(), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects where project_nr = ?"), {Alpha}), 3);
    EXPECT_EQ(T->Count(), 3);
    EXPECT_EQ(TempEntries(), QStringList());
    EXPECT_EQ(Dialogs.size(), 3u) << "one choice per scan, no error";

    // The scanner goes with the tree, though its form stays.
    const QPointer<TScanner> Alive(S);
    T.reset();
    EXPECT_TRUE(Alive.isNull());
}

TEST_P(DocumentsScanTest, NoScannerOrACancelledChoiceStoresNothing)
{
    // Message only matters as null or not: when set, the dialog must show NoScanner, otherwise the
    // scanner choice.
    struct Case { const char* Name; const char* Dll; bool Path; int Answer; const char* Message; };
    // The message has only OK: a choice shown there would refuse that answer.
    for (const Case& C : {Case{"no scanimage on PATH", "test\n", false, tdrOK, "no scanner"},
                          Case{"no device", "", true, tdrOK, "no scanner"},
                          Case{"cancelled", "test\n", true, tdrCustomBase + 2, nullptr},
                          Case{"choice closed", "test\n", true, tdrCancel, nullptr}}) {
        SCOPED_TRACE(C.Name);
        SaneConfig(C.Dll);
        // The temp folder holds no scanimage, so as the whole PATH it hides the installed one.
        qputenv("PATH", C.Path ? SavedPath : Temp.path().toLocal8Bit());
        // The cases share one fixture, so earlier dialogs must not count. Requests is left alone
        // because it has to stay empty throughout.
        Dialogs.clear();
        Answer = C.Answer;
        auto T = Tree();
        EXPECT_FALSE(T->ScanImageToDB());
        ASSERT_TRUE(WaitForScan(*T));
        EXPECT_TRUE(Requests.empty());
        EXPECT_EQ(Documents(), 0);
        ASSERT_FALSE(Dialogs.empty());
        if (C.Message) {
            EXPECT_EQ(Dialogs.back().Content, NoScanner);
            EXPECT_EQ(Dialogs.size(), 1u) << "no choice without a scanner";
        } else {
            EXPECT_EQ(Dialogs.size(), 1u) << "only the choice";
            EXPECT_EQ(Dialogs.back().Instruction, "Scanner auswählen");
        }
    }
}

// scanimage has no window of its own: its error is shown when a scan fails.
TEST_P(DocumentsScanTest, AFailedScanIsReported)
{
    const QString Fake = Temp.filePath(QStringLiteral("bin/scanimage"));
    ASSERT_TRUE(QDir(Temp.path()).mkpath(QStringLiteral("bin")));
    {
        QFile F(Fake);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Asked for the device list, the script prints one device, name and label parted by a tab,
        // and succeeds; any other call writes the error to stderr and exits with 1.
        F.write("#!/bin/sh\ncase \"$1\" in --formatted-device-list=*) printf 'fake:0\\tAcme\\n'; exit 0;; esac\n"
                "echo 'scanimage: Document feeder jammed' >&2; exit 1\n");
    }
    QFile::setPermissions(Fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFileInfo(Fake).path().toLocal8Bit());
    Answer = tdrCustomBase;
    auto T = Tree();
    ASSERT_TRUE(T->ScanImageToDB());
    // The choice was already answered inside ScanImageToDB(); the error dialog comes while waiting
    // and needs OK instead.
    Answer = tdrOK;
    ASSERT_TRUE(WaitForScan(*T));
    EXPECT_TRUE(Requests.empty());
    EXPECT_EQ(Documents(), 0);
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Buttons, (QStringList{"Acme (fake:0)", "Abbrechen"}));
    EXPECT_EQ(Dialogs[1].Content, "Das Dokument konnte nicht eingescannt werden.\n\nscanimage: Document feeder jammed");
    // Only the folder of the fake scanimage is left, so the failed scan leaves no page file
    // behind.
    EXPECT_EQ(TempEntries(), QStringList{"bin"});
}

// TEST_P bodies run only for the parameters they are instantiated with.
KL_INSTANTIATE_DB_TESTS(DocumentsScanTest);
