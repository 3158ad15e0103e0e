// The output dialog "Drucken" headless: every mode and print option, the
// name check, mail and upload to servers of the test on 127.0.0.1.
#include "reports/FormPrint.h"
#include "reports/FormEmailReport.h"

#include "support/LocalMailServers.h"
#include "support/WindowTexts.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzTaskDialog.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "base/dzSettings.h"
#include "base/dzCrypt.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "report/frxClass.h"
#include "rtl/Classes.h"
#include "support/BaseFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kl;
using namespace kl::test;

namespace {

// One page with a title band holding a single memo, 30 high in a band of 40. The umlaut in the
// text lets the RTF test see how characters beyond ASCII are written. The band is filled while the
// local pointer owns it and moves into the page last.
std::unique_ptr<TfrxReport> SmallReport()
{
    auto r = std::make_unique<TfrxReport>();
    TfrxReportPage* page = r->AddPage(QStringLiteral("Page1"));
    auto band = std::make_unique<TfrxBand>(btReportTitle);
    band->Name = QStringLiteral("ReportTitle1");
    band->Height = 40;
    band->Width = page->ContentWidth();
    auto* m = band->Add<TfrxMemoView>(QStringLiteral("memTitle"));
    m->Width = 400;
    m->Height = 30;
    m->Text = QStringLiteral("Stundenliste Müller");
    page->Bands.push_back(std::move(band));
    return r;
}

QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs ShowPrintDialog against a configuration, a parameter store and folders of its own. A test
// installs its reaction with Answer, calls Show, and then looks at the counters, at Kept and at
// the files. Stored choices live as long as the fixture, so a second Show in the same test starts
// from what the first one left.
class FormPrintTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        ASSERT_TRUE(Out.isValid());
        SavedTmp = qgetenv("TMPDIR");
        // Qt takes its temporary path on Unix from TMPDIR, so files the output makes there land in
        // Temp and can be listed.
        qputenv("TMPDIR", Temp.path().toUtf8());
        SavedConfiguration = Configuration;
        Config = std::make_unique<TConfiguration>();
        Configuration = Config.get();
        SavedParams = UserParamStore;
        UserParamStore = &Params;
        // The tests expect the folder of this path to be kept and its file name to give way to the
        // report's: Export becomes Bericht.pdf in the same folder.
        Configuration->OutputFile = Out.filePath(QStringLiteral("Export"));
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(v);
        InstallPrintDialog();
        // The dialog layer's messages reach the recorders of the tests.
        DialogResponder = [](TdzTaskDialog& D, const QString& Key) {
            // Only texts, icon and key are copied. The result of ExecuteTaskDialog goes back as
            // the button pressed, which is how a recorder built with mrNo declines a question.
            TTaskDialogRequest r;
            r.Instruction = D.Instruction;
            r.Content = D.Content;
            r.Icon = D.Icon;
            r.DontShowKey = Key;
            return ExecuteTaskDialog(r);
        };
        Report = SmallReport();
    }
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        DialogResponder = nullptr;
        // Tests put lambdas here that refer to their local variables, which no longer exist once
        // the test body has ended.
        PrintDialogShiftDown = nullptr;
        PrintDialogPrinter = nullptr;
        ShowPrintDialogHook = nullptr;
        Configuration = SavedConfiguration;
        UserParamStore = SavedParams;
        qputenv("TMPDIR", SavedTmp);
    }
    // Answers the dialog: Act sets the controls; then "&Ausgeben" is pressed.
    // Kept tells whether the dialog stayed open after it.
    void Answer(const std::function<void(TFrmPrint&)>& Act)
    {
        // One responder serves three kinds of window, told apart by dynamic_cast: the mail window,
        // the print dialog, and anything else, which counts as a preview. It stays installed for
        // later Show calls until it is replaced.
        ModalFormResponder = [this, Act](QDialog& F) {
            auto* dlg = dynamic_cast<TFrmPrint*>(&F);
            if (auto* mail = dynamic_cast<TFrmEmailReport*>(&F)) {
                // The mail's own window, confirmed as it stands.
                ++Mails;
                MailFiles << mail->FileName;
                // Read while the window is open; the mail test expects the folder to be gone by
                // the time Show returns.
                MailFolderModes << FolderMode(QFileInfo(mail->FileName).path());
                mail->btnOk->click();
                return mail->ModalResult();
            }
            if (!dlg) {
                ++Previews;
                if (!F.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("FormPrintPreview.png")))
                    ADD_FAILURE() << "preview not rendered";
                return int(mrOk);
            }
            ++Shown;
            Act(*dlg);
            dlg->btnOk->click();
            // mrNone after the click means the dialog refused to close. The responder then returns
            // mrCancel to end the modal call: with an invalid name and the answer No, Kept becomes
            // true and Show gives false.
            Kept = dlg->ModalResult() == mrNone;
            return dlg->ModalResult() == mrNone ? int(mrCancel) : dlg->ModalResult();
        };
    }
    static void Mode(TFrmPrint& D, int M)
    {
        // The tests use index 0 for printing, 1 for mail, 2 for a file and 3 for the upload.
        // UpdateControls follows so that the controls match the new mode before a test reads them.
        D.SetOutputModeIndex(M);
        D.UpdateControls();
    }
    bool Show(const QString& FileName = QStringLiteral("Bericht"), const QString& EmailTo = {})
    {
        return ShowPrintDialog(nullptr, Report.get(), QStringLiteral("Stundenliste"), FileName, EmailTo);
    }

    // Temp shows what the output leaves behind, so a test's own files belong in Out.
    QTemporaryDir Temp, Out;
    QByteArray SavedTmp;
    std::unique_ptr<TConfiguration> Config;
    TConfiguration* SavedConfiguration = nullptr;
    TStringList Params;
    TStringList* SavedParams = nullptr;
    std::unique_ptr<TfrxReport> Report;
    int Shown = 0, Previews = 0, Mails = 0;
    QStringList MailFiles;
    QList<int> MailFolderModes;
    bool Kept = false;

    static int FolderMode(const QString& Path)
    {
        // lstat does not follow links, so a link to a folder gives -1 like a missing path. The
        // mask leaves the permission bits: 040700 becomes 0700.
        struct stat st {};
        return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode) ? int(st.st_mode & 0777)
                                                                                            : -1;
    }
    // A link planted where the output went before, at a file of the user.
    QString PlantLink(const QString& Name)
    {
        const QString victim = Out.filePath(QStringLiteral("victim.txt"));
        QFile v(victim);
        EXPECT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("unberührt");
        v.close();
        EXPECT_TRUE(QFile::link(victim, Temp.filePath(Name)));
        return victim;
    }
    // What the output leaves in the temporary folder: only the planted link.
    QStringList TempEntries() const
    {
        // Hidden adds dot files and System adds broken links and special files, which entryList
        // would otherwise leave out.
        return QDir(Temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
};

}  // namespace

TEST_F(FormPrintTest, WithoutAChosenFolderTheFileGoesToTheDocumentsFolder)
{
    // A home of its own, whose documents folder does not exist yet.
    QTemporaryDir Home;
    const QByteArray SavedHome = qgetenv("HOME"), SavedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", Home.path().toUtf8());
    // The XDG user directories file in the real configuration folder could name another documents
    // folder; the new home has none.
    qputenv("XDG_CONFIG_HOME", (Home.path() + QStringLiteral("/.config")).toUtf8());
    const QString Documents = Home.filePath(QStringLiteral("Documents"));
    // Nothing stored, and the configuration's default.
    for (const QString& Stored : {QString(), Documents + QStringLiteral("/Export")}) {
        SCOPED_TRACE(Stored.toStdString());
        Configuration->OutputFile = Stored;
        QString Target;
        Answer([&](TFrmPrint& D) {
            Mode(D, 2);
            Target = D.edFile->text();
        });
        EXPECT_TRUE(Show());
        EXPECT_EQ(Target, Documents + QStringLiteral("/Bericht.pdf"));
        EXPECT_TRUE(ReadFile(Target).startsWith("%PDF"));
        // Without this the second pass could succeed on the file of the first.
        QFile::remove(Target);
    }
    // The body uses only EXPECT checks, which do not leave the function, so the variables are put
    // back after a failed check too.
    qputenv("HOME", SavedHome);
    qputenv("XDG_CONFIG_HOME", SavedConfig);
}

TEST_F(FormPrintTest, FileModeWritesPdfOrRtfAndRemembersTheChoices)
{
    DialogRecorder dialogs;
    Answer([](TFrmPrint& D) {
        Mode(D, 2);
        // isVisibleTo tells whether the box would show if the dialog did; isVisible would be false
        // for both boxes, as the dialog itself is not shown here.
        EXPECT_TRUE(D.gbFile->isVisibleTo(&D));
        EXPECT_FALSE(D.gbPrinter->isVisibleTo(&D));
        EXPECT_TRUE(D.edFile->text().endsWith(QLatin1String("/Bericht.pdf"))) << D.edFile->text().toStdString();
        D.rbOutputFileRTF->click();
        EXPECT_TRUE(D.edFile->text().endsWith(QLatin1String("/Bericht.rtf"))) << D.edFile->text().toStdString();
    });
    ASSERT_TRUE(Show());
    EXPECT_FALSE(Kept);
    const QByteArray rtf = ReadFile(Out.filePath(QStringLiteral("Bericht.rtf")));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("Stundenliste M\\u252?ller"));
    EXPECT_EQ(Configuration->OutputMode, omFile);
    EXPECT_TRUE(ReadUserParam(QStringLiteral("Print"), QStringLiteral("OutputRTF"), false).toBool());

    // The next call starts with RTF and the file mode; PDF goes back to .pdf.
    Answer([](TFrmPrint& D) {
        // Mode is not called here, so both values can only come from what the first run stored.
        EXPECT_EQ(D.OutputModeIndex(), 2);
        EXPECT_TRUE(D.rbOutputFileRTF->isChecked());
        D.rbOutputFilePDF->click();
    });
    ASSERT_TRUE(Show());
    EXPECT_TRUE(ReadFile(Out.filePath(QStringLiteral("Bericht.pdf"))).startsWith("%PDF"));
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(FormPrintTest, AnInvalidNameAsksFirstAndDecliningWritesNothing)
{
    const QString bad = Out.filePath(QStringLiteral("Be?richt.pdf"));
    // No comes first: the folder listing below would otherwise still hold the file written by the
    // Yes pass. On Yes the ? turns into an underscore, Be?richt.pdf into Be_richt.pdf.
    for (const int answer : {int(mrNo), int(mrYes)}) {
        DialogRecorder dialogs(answer);
        Answer([&](TFrmPrint& D) {
            Mode(D, 2);
            D.edFile->setText(bad);
        });
        EXPECT_EQ(Show(), answer == mrYes);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("Ungültiger Ausgabename"));
        EXPECT_TRUE(dialogs.Requests[0].Content.contains(QStringLiteral("Zeichen: \"?\"")));
        EXPECT_EQ(Kept, answer == mrNo);
        EXPECT_EQ(QDir(Out.path()).entryList(QDir::Files).join(','),
                  answer == mrYes ? QStringLiteral("Be_richt.pdf") : QString());
    }
}

TEST_F(FormPrintTest, AFailedExportIsShownKeepsTheEarlierFileAndTheDialog)
{
    // A folder that is a file fails for every user; a read-only folder with an
    // earlier file only for one that is not root.
    const QString blocker = Out.filePath(QStringLiteral("blocker"));
    const QString target = Out.filePath(QStringLiteral("Bericht.pdf"));
    for (const QString& f : {blocker, target}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    const bool root = geteuid() == 0;
    for (const QString& name : root ? QStringList{blocker + "/Bericht.pdf"} : QStringList{blocker + "/Bericht.pdf", target}) {
        // Write permission is taken from the folder, not the file: nothing can be created or
        // renamed in it, although Bericht.pdf itself stays writable.
        if (name == target) QFile::setPermissions(Out.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        DialogRecorder dialogs;
        Answer([&](TFrmPrint& D) {
            Mode(D, 2);
            D.edFile->setText(name);
        });
        EXPECT_FALSE(Show());
        // Given back before the first ASSERT, which could leave the test, because the folder's
        // contents cannot be removed without it.
        QFile::setPermissions(Out.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(Kept);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Icon, tiError);
        EXPECT_EQ(ReadFile(target), QByteArray("earlier"));
        EXPECT_EQ(ReadFile(blocker), QByteArray("earlier"));
    }
}

TEST_F(FormPrintTest, PrinterOptions)
{
    // Preview: rendered offscreen, counts as done.
    Answer([](TFrmPrint& D) {
        Mode(D, 0);
        EXPECT_FALSE(D.gbOptionen->isVisibleTo(&D));
        // With mode 0, index 1 leads to the preview and index 0, used below, straight to the
        // printer.
        D.cbPrintOptions->setCurrentIndex(1);
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(Previews, 1);

    // Direct print to a printer that writes a file; a printer that cannot
    // print gives false, shown, and the dialog stays open.
    const QString printed = Out.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer;
    PrintDialogPrinter = [&] { return &printer; };
    // With a .pdf name QPrinter writes a PDF file, so no real printer is needed. The hook returns
    // the address of the local object, so the same printer serves both print runs.
    printer.setOutputFileName(printed);
    Answer([](TFrmPrint& D) { D.cbPrintOptions->setCurrentIndex(0); });
    EXPECT_TRUE(Show());
    EXPECT_TRUE(ReadFile(printed).startsWith("%PDF"));

    // The folder "missing" does not exist, so printing cannot open its file. The direct-print
    // responder from above is still installed.
    printer.setOutputFileName(Out.filePath(QStringLiteral("missing/printed.pdf")));
    DialogRecorder dialogs;
    EXPECT_FALSE(Show());
    EXPECT_TRUE(Kept);
    EXPECT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(ReadUserParam(QStringLiteral("Print"), QStringLiteral("cbPrintOptions"), -1).toInt(), 0);
}

// The shown dialog: its own header and no label showing a raw "&".
TEST_F(FormPrintTest, TheShownDialogHasItsOwnHeaderAndPlainLabels)
{
    Configuration->OutputMode = omFile;
    QStringList Faults;
    QString Title;
    Answer([&](TFrmPrint& D) {
        D.show();
        Faults = WindowTextFaults(&D);
        Title = D.dialogheader->Titel();
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Title, QStringLiteral("Drucken"));
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
}

TEST_F(FormPrintTest, TheDialogIsCentredOnItsOwnerOrOnTheScreenForTheToDoWindows)
{
    struct Case { const char* Owner; bool OnScreen; };
    for (const Case& C : {Case{nullptr, true}, Case{"frmToDoList", true}, Case{"frmtodolistrest", true},
                          Case{"frmStatistik", false}}) {
        std::unique_ptr<QWidget> Owner;
        if (C.Owner) {
            Owner = std::make_unique<QWidget>();
            Owner->setObjectName(QString::fromLatin1(C.Owner));
            // Without a frame its centre is (409, 299), so on a screen with a different centre the
            // two placements can be told apart.
            Owner->setGeometry(60, 40, 700, 520);
            Owner->show();
        }
        QPoint Centre, Expected;
        // Replaces the fixture's usual responder: no button is pressed, and mrCancel ends the call
        // without output. The frame geometry is read only after show has placed the window.
        ModalFormResponder = [&](QDialog& F) {
            F.show();
            Centre = F.frameGeometry().center();
            const QRect Area = C.OnScreen ? F.screen()->geometry() : Owner->frameGeometry();
            Expected = Area.center();
            F.hide();
            return int(mrCancel);
        };
        ShowPrintDialog(Owner.get(), Report.get(), QStringLiteral("Stundenliste"), QStringLiteral("Bericht"), QString());
        // Centres are rounded to whole pixels, so one pixel off in x and one in y, a length of 2,
        // still passes.
        EXPECT_LE((Centre - Expected).manhattanLength(), 2) << (C.Owner ? C.Owner : "(none)");
    }
}

TEST_F(FormPrintTest, DirectPrintSkipsTheDialogUnlessShiftIsHeld)
{
    Configuration->OutputMode = omFile;
    Configuration->DirectPrint = true;
    bool shift = false;
    // Reads the local by reference, so setting shift later changes what the dialog code sees.
    PrintDialogShiftDown = [&] { return shift; };
    // Runs only when the dialog appears, in the last call. Unticking the box there is what turns
    // DirectPrint off at the end.
    Answer([](TFrmPrint& D) { EXPECT_TRUE(D.chkbxCloseDialog->isChecked()); D.chkbxCloseDialog->setChecked(false); });
    EXPECT_TRUE(Show());
    EXPECT_EQ(Shown, 0);
    EXPECT_TRUE(ReadFile(Out.filePath(QStringLiteral("Bericht.pdf"))).startsWith("%PDF"));

    // The real result: an invalid name declined outputs nothing.
    {
        DialogRecorder no(mrNo);
        EXPECT_FALSE(Show(QStringLiteral("Be|richt")));
    }
    shift = true;
    EXPECT_TRUE(Show());
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(Configuration->DirectPrint);
}

TEST_F(FormPrintTest, MailReachesTheSmtpServerWithThePdf)
{
    LocalSmtpServer server;
    const quint16 port = server.Start();
    const QString mail = QStringLiteral("Email");
    WriteUserParam(mail, QStringLiteral("UseSMTP"), true);
    WriteUserParam(mail, QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
    WriteUserParam(mail, QStringLiteral("SMTPPort"), QString::number(port));
    WriteUserParam(mail, QStringLiteral("Absender"), QStringLiteral("buero@example.org"));
    Configuration->OutputEmail = QStringLiteral("alt@example.org");
    DialogRecorder dialogs;
    Answer([](TFrmPrint& D) {
        EXPECT_EQ(D.cbEmail->currentText(), QStringLiteral("kunde@example.org"));
        EXPECT_EQ(D.lbEmail->text(), QStringLiteral("127.0.0.1"));
        Mode(D, 1);
    });
    // Sits exactly where a PDF written straight into the temporary folder would go.
    const QString victim = PlantLink(QStringLiteral("Bericht.pdf"));
    // A name from data with a folder part: only its file name is used.
    ASSERT_TRUE(Show(Temp.filePath(QStringLiteral("../Bericht")), QStringLiteral("kunde@example.org")));
    EXPECT_EQ(Mails, 1);
    // Made in a fresh private folder of the temporary folder, removed after sending.
    ASSERT_EQ(MailFiles.size(), 1);
    EXPECT_EQ(QFileInfo(MailFiles[0]).fileName(), QStringLiteral("Bericht.pdf"));
    EXPECT_EQ(QFileInfo(QFileInfo(MailFiles[0]).path()).path(), QFileInfo(Temp.path()).absoluteFilePath());
    // Recorded while the mail window was open. value(0) gives 0 instead of failing on an empty
    // list.
    EXPECT_EQ(MailFolderModes.value(0), 0700);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(MailFiles[0]).path()));
    EXPECT_EQ(TempEntries(), QStringList{QStringLiteral("Bericht.pdf")});
    EXPECT_EQ(ReadFile(victim), QByteArray("unberührt"));
    EXPECT_TRUE(server.HasCommand("RCPT TO:<KUNDE@EXAMPLE.ORG>"));
    const QByteArray data = server.Data();
    const qsizetype at = data.indexOf("Content-Disposition: attachment");
    ASSERT_GE(at, 0);
    // The part's headers end at an empty line: if CR LF CR LF starts at 500, the content starts at
    // 504. It runs to the line break before the next boundary, and its own line breaks are taken
    // out before decoding.
    const qsizetype body = data.indexOf("\r\n\r\n", at) + 4;
    const QByteArray pdf = QByteArray::fromBase64(data.mid(body, data.indexOf("\r\n--", body) - body).replace("\r\n", ""));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(FormPrintTest, UploadLandsOnTheFtpServerAndARefusalKeepsTheDialog)
{
    // The login goes over TLS with the test servers' certificate trusted.
    QTemporaryDir config(Out.filePath(QStringLiteral("config-XXXXXX")));
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Puts the variable back on every way out, a failed ASSERT included. Declared after config, it
    // runs before that folder is removed.
    struct Restore {
        QByteArray Value;
        ~Restore() { qputenv("XDG_CONFIG_HOME", Value); }
    } restore{savedConfig};
    const QString ca = config.filePath(QStringLiteral("ca.pem"));
    {
        QFile f(ca);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SelfSignedCert);
    }
    WriteRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), ca);
    LocalFtpServer server;
    server.OfferTls = true;
    const quint16 port = server.Start();
    const QString ftp = QStringLiteral("FTP");
    WriteUserParam(ftp, QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(port));
    WriteUserParam(ftp, QStringLiteral("HostDir"), QStringLiteral("/berichte"));
    WriteUserParam(ftp, QStringLiteral("Username"), QStringLiteral("buero"));
    WriteUserSecret(ftp, QStringLiteral("Password"), QStringLiteral("geheim"));
    const QString victim = PlantLink(QStringLiteral("Bericht.pdf"));
    WriteUserParam(ftp, QStringLiteral("Passive"), true);
    // No retries and no delay, so the refused upload at the end comes back at once.
    WriteUserParam(ftp, QStringLiteral("Retries"), 0);
    WriteUserParam(ftp, QStringLiteral("RetryDelay"), 0);
    DialogRecorder dialogs;
    Answer([](TFrmPrint& D) {
        Mode(D, 3);
        EXPECT_TRUE(D.lbFTP->text().endsWith(QLatin1String("/berichte")));
        D.edFTPpath->setText(QStringLiteral("monat"));
    });
    ASSERT_TRUE(Show());
    EXPECT_TRUE(server.HasCommand("PASS GEHEIM"));
    // Host directory, path typed in the dialog and file name joined: /berichte, monat,
    // Bericht.pdf.
    ASSERT_TRUE(server.Files().contains("/berichte/monat/Bericht.pdf")) << server.Files().keys().join(',').constData();
    EXPECT_TRUE(server.Files().value("/berichte/monat/Bericht.pdf").startsWith("%PDF"));
    EXPECT_EQ(Configuration->OutputFTPPath, QStringLiteral("monat"));
    EXPECT_EQ(TempEntries(), QStringList{QStringLiteral("Bericht.pdf")}) << "the sent file's folder is gone";
    EXPECT_EQ(ReadFile(victim), QByteArray("unberührt"));

    server.FailStores = 10;
    // Changes nothing, so mode 3 and the path come from the first run.
    Answer([](TFrmPrint&) {});
    EXPECT_FALSE(Show());
    EXPECT_TRUE(Kept);
    EXPECT_FALSE(dialogs.Requests.empty());
}
