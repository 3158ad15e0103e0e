// The documents of a project tried as a new user would, on a private Xvfb
// display with openbox: "Neu" in the documents tree, a file, the real
// dialog typed into (keywords, description, a new folder, the client by its
// name), the properties edited, the document viewed, checked out, edited
// twice by the desktop's editor and checked in, saved as a copy and mailed.
// The desktop is a stand-in on PATH: its xdg-open writes down what it was
// given (and edits a working copy twice, as an editor saving would), its
// xdg-email writes down the mail. Screenshots go to the build folder.
#include "trees/TreesFixture.h"

#include "sync/FormDocument.h"
#include "sync/KLFuncsDMS.h"

#include "support/XvfbChild.h"

#include "base/dzShell.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeDocuments.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

using namespace kl;
using namespace kl::test;

namespace {

// Works the documents tree and its dialog with synthetic keys and clicks, in a child process that
// has its own X display. DocumentsUnderX starts the child with ChildFlag, and DocumentTrialTest
// skips itself where IsXvfbChild does not find that flag. The trial is one chain: the first step
// stores a document, and the later ones work on its number and on the content the previous steps
// left. What goes to the desktop is seen through log files written by shell scripts; these run as
// separate processes, so the test polls for their output. SetUp changes the environment, global
// settings and hooks, and TearDown takes them back.
const char* const ChildFlag = "KL_DOCUMENT_TRIAL_CHILD";

// A missing file gives an empty array, just as an empty one does, so a caller can poll for a log
// that no script has created yet.
QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteScript(const QString& Path, const QByteArray& Text)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
    // Closed before anything can start the script: Linux refuses to execute a file that is still
    // open for writing.
    F.close();
    F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class DocumentTrialTest : public TreesTest {
public:
    QProcess Wm;
    QString Alpha, Client, Bin, OpenLog, MailLog;
    // These initialisers run when the fixture is constructed, before SetUp changes anything, so
    // TearDown has the earlier values even if SetUp stops halfway.
    QByteArray SavedPath = qgetenv("PATH"), SavedData = qgetenv("XDG_DATA_HOME");
    bool SavedClients = SysConfiguration.ModuleActiveClients;

    void SetUp() override
    {
        // Comes before the base SetUp, so an ordinary run prepares neither database nor trees for
        // a test it will not run.
        if (!IsXvfbChild(ChildFlag))
            GTEST_SKIP() << "runs as the child of DocumentsUnderX.AsANewUserWould";
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // openbox is optional: without it the trial runs on a display with no window manager, but
        // one that is installed and does not come up is a failure.
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            ASSERT_TRUE(StartWindowManager(Wm)) << "openbox manages no window";
        CurrentUserSecuritylevel = 2;
        SysConfiguration.ModuleActiveClients = true;
        SysConfiguration.DMSTypes = 31;
        // Data kept under the XDG data folder lands in the test's own directory instead of the
        // home of whoever runs it.
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        Bin = Dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(Bin);
        OpenLog = Dir.filePath(QStringLiteral("xdg-open.log"));
        MailLog = Dir.filePath(QStringLiteral("xdg-email.log"));
        // The desktop: records each file with its permissions; a working
        // copy is saved at once and once more two seconds later.
        WriteScript(Bin + QStringLiteral("/xdg-open"),
                    "#!/bin/sh\nf=$(printf '%s' \"$1\" | sed -e 's|^file://||' -e 's|%20| |g')\n"
                    "printf '%s %s\\n' \"$(stat -c %a \"$f\")\" \"$f\" >> '" + OpenLog.toUtf8()
                        + "'\ncase \"$f\" in *'Dokumente in Bearbeitung'*)\n"
                          "  printf 'erste Änderung\\n' >> \"$f\"\n"
                          "  ( sleep 2; printf 'zweite Änderung\\n' >> \"$f\" ) &\n;;\nesac\n");
        // Writes one argument per line, which lets the test find the value that follows --attach
        // by its index.
        WriteScript(Bin + QStringLiteral("/xdg-email"),
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + MailLog.toUtf8() + "'; done\n");
        // Bin goes first so that its scripts are found ahead of installed ones; the old path stays
        // behind it because they call sed, stat and sleep.
        qputenv("PATH", Bin.toUtf8() + ":" + SavedPath);
        InstallDocumentStore();
        Client = AddClient({.Name = QStringLiteral("Musterbau GmbH"), .Id = 12});
        Alpha = MakeProject({.Name = QStringLiteral("Neubau Halle")});
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Alpha});
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp as well; the base was not set up then,
        // so nothing may be taken down.
        if (!IsXvfbChild(ChildFlag))
            return;
        qputenv("PATH", SavedPath);
        qputenv("XDG_DATA_HOME", SavedData);
        SysConfiguration.ModuleActiveClients = SavedClients;
        // Asks first, kills after five seconds, then waits again, so that the QProcess member is
        // not destroyed while openbox still runs.
        if (Wm.state() != QProcess::NotRunning) {
            Wm.terminate();
            if (!Wm.waitForFinished(5000))
                Wm.kill();
            Wm.waitForFinished(2000);
        }
        AddDocumentToProjectHook = nullptr;
        RemoveDocumentFromProjectHook = nullptr;
        OpenDocumentHook = nullptr;
        SaveDocumentToFileHook = nullptr;
        SendDocumentsByEmailHook = nullptr;
        ShowDocumentEditByLinkHook = nullptr;
        StoreFileAsDocumentHook = nullptr;
        BeforeCheckInDocumentHook = nullptr;
        AfterCheckInDocumentHook = nullptr;
        KLInputQueryHook = nullptr;
        // The handler captures the test body's local Path by reference, which is gone by now, so
        // it must not stay installed.
        FileDialogHandler = nullptr;
        CurrentUserSecuritylevel = 0;
        TreesTest::TearDown();
    }
    static void Shot(const QString& Name)
    {
        // Lets pending events and repaints through before the grab.
        QTest::qWait(300);
        const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Shots);
        // Window 0 is the whole screen, so the picture takes in the dialog together with the tree
        // behind it.
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Shots + QLatin1Char('/') + Name)) << Name.toStdString();
    }
    // Runs Act on the document dialog once it is shown modally.
    static void WhenTheDialogShows(const std::function<void(TFrmDocument&)>& Act)
    {
        // A timer is needed because the call that opens the dialog blocks until it closes; the
        // timer fires inside that modal loop. Callers therefore arm it before the opening call.
        // Act is captured by copy, since the caller's argument is gone by the time the dialog
        // shows.
        auto* Timer = new QTimer;
        Timer->setInterval(100);
        QObject::connect(Timer, &QTimer::timeout, [Timer, Act] {
            auto* F = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Other modal windows are passed over and the polling goes on.
            if (!F || F->objectName() != QLatin1String("FrmDocument") || !F->isVisible())
                return;
            // Stopped before Act runs: Act itself waits with the event loop turning, and a live
            // timer would run it a second time on the same dialog.
            Timer->stop();
            Timer->deleteLater();
            QTest::qWait(300);
            Act(static_cast<TFrmDocument&>(*F));
        });
        Timer->start();
    }
    // Gives the unpacked content as the database holds it at this moment. Each call makes a new
    // query, so it can serve as the condition of a polling wait.
    QByteArray Stored(const QString& Nr)
    {
        auto D = OpenSQL(QStringLiteral("select filecontent from documents where document_nr = ?"), false, Conn.get(), {Nr});
        QByteArray B = D->Eof() ? QByteArray() : D->Fields(0)->AsBytes();
        QBuffer In(&B);
        In.open(QIODevice::ReadOnly);
        const QString T = Dir.filePath(QStringLiteral("stored"));
        DecompressStreamToFile(In, T);
        return ReadAll(T);
    }
};

} // namespace

TEST_P(DocumentTrialTest, AsANewUserWouldChild)
{
    const QString Path = Dir.filePath(QStringLiteral("Bauantrag.txt"));
    {
        // The inner scope closes the file before the dialog reads it.
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("Bauantrag Halle 3\n");
    }
    TdzKLTreeDocuments Tree;
    Tree.SetRereadOnMasterChanged(false);
    Tree.SetMasterProject_Nr(Alpha);
    Tree.Initialize();
    Tree.Read(QString());
    Tree.resize(900, 420);
    Tree.move(40, 40);
    Tree.setWindowTitle(QStringLiteral("Dokumente"));
    Tree.show();
    // Clicks, keys and screenshots need a window that is really on the display.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree, 30000));

    // "Neu": the file, then the dialog as a user fills it in.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        // One handler serves the whole trial: a save request, made far below by pmcdSaveAs, gets
        // the copy's path, and other requests get the source file.
        Selected = QStringList{R.Kind == TFileDialogKind::Save ? Dir.filePath(QStringLiteral("Kopie Bauantrag.txt")) : Path};
        return true;
    };
    // Stands in for the prompt that btnAddFolder opens: V carries the folder name out, and true
    // means the prompt was confirmed.
    KLInputQueryHook = [](const QString&, const QString&, QString& V, int) {
        V = QStringLiteral("Genehmigungen");
        return true;
    };
    WhenTheDialogShows([&](TFrmDocument& F) {
        F.cbTyp->setCurrentIndex(int(TDocumentType::dtDatabase));
        QTest::keyClicks(F.cbKeywords->lineEdit(), QStringLiteral("Bauamt"));
        F.memBeschreibung->setFocus();
        QTest::keyClicks(F.memBeschreibung, QStringLiteral("Eingereicht am Montag"));
        QTest::mouseClick(F.btnAddFolder, Qt::LeftButton);
        F.cbClient->setFocus();
        // Selecting everything makes the typed text replace what the picker shows. "Musterbau" is
        // just the start of "Musterbau GmbH"; Return has to settle on that client, which the
        // client_nr check below confirms.
        F.cbClient->selectAll();
        QTest::keyClicks(F.cbClient, QStringLiteral("Musterbau"));
        QTest::keyClick(F.cbClient, Qt::Key_Return);
        F.cbProject->Setproject_nr(Alpha);
        Shot(QStringLiteral("Document_add.png"));
        QTest::mouseClick(F.btnOk, Qt::LeftButton);
    });
    QString Key;
    ASSERT_TRUE(Tree.ExecuteActionNew(Key));
    // No key is needed, as this is the one document stored so far; had the dialog stored nothing,
    // the value would be empty and the test would stop.
    const QString Doc = Value(QStringLiteral("select document_nr from documents where storniert is null")).toString();
    ASSERT_FALSE(Doc.isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select keywords from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Bauamt"));
    EXPECT_EQ(Value(QStringLiteral("select comment from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Eingereicht am Montag"));
    EXPECT_EQ(Value(QStringLiteral("select f.foldername from documents d join documentfolders f on f.documentfolder_nr = "
                                   "d.documentfolder_nr where d.document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Genehmigungen"));
    EXPECT_EQ(Value(QStringLiteral("select client_nr from documentprojects where document_nr = ?"), {Doc}).toString(), Client);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from documentprojects where document_nr = ?"), {Doc}).toString(), Alpha);
    Tree.Read(Doc);
    Tree.SetSelectedDocument_Nr(Doc);
    Shot(QStringLiteral("Documents_tree.png"));

    // The properties edited.
    WhenTheDialogShows([&](TFrmDocument& F) {
        F.edTitel->selectAll();
        QTest::keyClicks(F.edTitel, QStringLiteral("Bauantrag Halle 3"));
        Shot(QStringLiteral("Document_edit.png"));
        QTest::mouseClick(F.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(Tree.ExecuteActionEdit(Doc));
    EXPECT_EQ(Value(QStringLiteral("select title from documents where document_nr = ?"), {Doc}).toString(),
              QStringLiteral("Bauantrag Halle 3"));

    // Viewed: a read-only copy goes to the desktop.
    Tree.SetSelectedDocument_Nr(Doc);
    // The command is given no document number and works on the tree's selection, which is why the
    // selection is set anew before each command.
    Tree.ExecutePopupmenuCommand(pmcdOpen, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(OpenLog).contains("TMP"); }, 5000)) << ReadAll(OpenLog).constData();
    // Mode 444 means readable by all and writable by nobody. Looking at the start of the log is
    // enough because this is the first file handed to the desktop.
    EXPECT_TRUE(ReadAll(OpenLog).startsWith("444 ")) << ReadAll(OpenLog).constData();

    // Checked out, edited twice by the editor, checked in.
    Tree.SetSelectedDocument_Nr(Doc);
    Tree.ExecutePopupmenuCommand(pmcdCheckOut, QString());
    EXPECT_EQ(Int(QStringLiteral("select state from documents where document_nr = ?"), {Doc}), int(dsCheckedOut));
    Tree.SetSelectedDocument_Nr(Doc);
    // The working copy's path matches the script's case pattern, so this opening sets off both
    // edits.
    Tree.ExecutePopupmenuCommand(pmcdOpenEdit, QString());
    const QByteArray Last = "Bauantrag Halle 3\nerste Änderung\nzweite Änderung\n";
    // Waits for both edits to reach the database before any check-in. A store made after the first
    // edit alone does not satisfy the comparison, so the working copy has to be followed beyond
    // its first change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Stored(Doc) == Last; }, 15000)) << Stored(Doc).constData();
    Shot(QStringLiteral("Document_checked_out.png"));
    Tree.SetSelectedDocument_Nr(Doc);
    Tree.ExecutePopupmenuCommand(pmcdCheckIn, QString());
    EXPECT_EQ(Int(QStringLiteral("select state from documents where document_nr = ?"), {Doc}), int(dsCheckedIn));
    EXPECT_EQ(Stored(Doc), Last);
    // Checking in has to remove the working copy and leave the stored content as the last edit had
    // it.
    EXPECT_FALSE(QFile::exists(DocumentWorkingCopy(Doc, QStringLiteral("Bauantrag.txt"))));

    // Saved as a copy, then mailed.
    Tree.SetSelectedDocument_Nr(Doc);
    Tree.ExecutePopupmenuCommand(pmcdSaveAs, QString());
    EXPECT_EQ(ReadAll(Dir.filePath(QStringLiteral("Kopie Bauantrag.txt"))), Last);
    Tree.SetSelectedDocument_Nr(Doc);
    Tree.ExecutePopupmenuCommand(pmcdSendByEmail, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(MailLog).contains("--attach"); }, 5000));
    const QStringList Mail = QString::fromUtf8(ReadAll(MailLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int Attach = Mail.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(Attach, 0);
    // value() gives an empty string when nothing follows --attach, so that case is a failed check
    // and not an access past the end.
    EXPECT_TRUE(Mail.value(Attach + 1).endsWith(QStringLiteral("/Bauantrag.txt"))) << Mail.join(' ').toStdString();
    // Compares whole lines, so the text has to stand on a line of its own in the mail's arguments.
    EXPECT_TRUE(Mail.contains(QStringLiteral("Datei: Bauantrag.txt"))) << Mail.join(' ').toStdString();
    Shot(QStringLiteral("Documents_after.png"));
    // Message boxes met on the way are collected in Dialogs; reporting each with its text tells
    // more than a bare count.
    for (const TSeenDialog& D : Dialogs)
        ADD_FAILURE() << "unexpected message: " << D.Instruction.toStdString() << " | " << D.Content.toStdString();
}

KL_INSTANTIATE_DB_TESTS(DocumentTrialTest);

TEST(DocumentsUnderX, AsANewUserWould)
{
    // On the xcb platform this process already has an X display, so no further child is started
    // from it.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name is made of the instantiation prefix, the suite, the test and the database kind, and
    // has to follow any renaming of these. The three minutes must cover the child's own waits,
    // which alone can reach 30 + 5 + 15 + 5 seconds.
    const TXvfbChildRun R =
        RunTestOnXvfb(QStringLiteral("Db/DocumentTrialTest.AsANewUserWouldChild/SQLite"), ChildFlag, 180000);
    ExpectXvfbChildPassed(R);
}
