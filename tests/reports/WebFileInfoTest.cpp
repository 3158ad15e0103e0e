// kelvo's update check against an HTTPS stand-in on 127.0.0.1: the version
// page's tags, redirects, the version comparison, the check's rules and the
// whole way from the read-me window to the installed package.
#include "reports/WebFileInfo.h"

#include "reports/KLUpdatePackage.h"

#include "support/LocalHttpsServer.h"
#include "support/TestDatabases.h"
#include "support/UpdatePackages.h"
#include "support/XvfbChild.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/Variants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// The line feed at the end is needed: the parser takes only the first tag of a line, so two tags
// without it would lose the second.
QByteArray Meta(const QByteArray& Name, const QByteArray& Value)
{
    return "<META HTTP-EQUIV=\"" + Name + "\" CONTENT=\"" + Value + "\">\n";
}

// Address and read-me are left out when empty, so a test can serve a page without them. Date and
// patch level are fixed, and the test of the page's values expects exactly these, 87 and 14
// December 2026, 10:30.
QByteArray Page(const QString& Version, const QString& Url = {}, const QString& Readme = {})
{
    return "<html><head>\n" + Meta("kl-name", "kelvo") + Meta("kl-version", Version.toUtf8())
           + Meta("kl-versiondate", "14.12.2026 10:30") + Meta("kl-patchlevel", "87")
           + (Url.isEmpty() ? QByteArray() : Meta("kl-url", Url.toUtf8()))
           + (Readme.isEmpty() ? QByteArray() : Meta("kl-readme", Readme.toUtf8())) + "</head></html>\n";
}

// Looks at each visible window named Name whenever the event loop runs,
// as often as it runs, while the watch stands.
class WindowWatch {
public:
    // A timer of 0 ms fires on each turn of the event loop, also inside the nested loop of a modal
    // window, which is how a test sees windows while the call that opened them has not yet
    // returned. Name and Look are copied into the connection; what Look itself refers to must
    // outlive the watch.
    WindowWatch(const QString& Name, std::function<void(QWidget&)> Look)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [Name, Look] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (W->isVisible() && W->objectName() == Name)
                    Look(*W);
        });
        FTimer.start(0);
    }
    // Asks once and directly, without the event loop, so it tells whether a window is still up at
    // the moment of the call.
    static bool Standing(const QString& Name)
    {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && W->objectName() == Name)
                return true;
        return false;
    }

private:
    // Its destruction ends the connection, so a watch lasts exactly as long as its scope.
    QTimer FTimer;
};

// Size must be a multiple of four, because the buffer is filled in 32-bit words: 24 << 20 bytes
// are 6291456 words. The seed is fixed, so each run gets the same bytes, and a shorter call gives
// the beginning of a longer one.
QByteArray RandomBytes(int Size)
{
    QByteArray B(Size, Qt::Uninitialized);
    QRandomGenerator Gen(46);
    Gen.fillRange(reinterpret_cast<quint32*>(B.data()), Size / 4);
    return B;
}

// What the download window showed.
struct DownloadSeen {
    QString Title, FileName, Bytes;
    QStringList Labels;
    QSize Size;
    // Each value of the bar in the order seen, repeats included; the last one tells how far the
    // download came.
    QList<int> Values;
    // Both flags keep a verdict over the whole download: once BarRange is false or Backwards is
    // true, later looks do not turn it back.
    bool BarRange = true;
    bool Backwards = false;
    // Texts and size are overwritten on each look, so they show the window's last state, while
    // Values grows. The labels and the bar must exist under these names, as they are used without
    // a check.
    void Look(QWidget& W)
    {
        Title = W.windowTitle();
        Size = W.size();
        Labels.clear();
        for (QLabel* L : W.findChildren<QLabel*>())
            Labels << L->text();
        FileName = W.findChild<QLabel*>("lbFileName")->text();
        Bytes = W.findChild<QLabel*>("lbBytes")->text();
        const QProgressBar* Bar = W.findChild<QProgressBar*>("pbDownload");
        BarRange = BarRange && Bar->minimum() == 0 && Bar->maximum() == 100;
        // Compared before the new value is appended: after 30, a 29 sets Backwards, while a second
        // 30 does not.
        Backwards = Backwards || (!Values.isEmpty() && Bar->value() < Values.last());
        Values << Bar->value();
    }
};

// The stand-in trusted through the CA setting, the dialogs answered.
class WebUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A registry of this test's own: test programs run side by side.
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Set before the first registry write, so that the CA setting lands in the temporary
        // folder and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        ASSERT_TRUE(Server.WriteCAFile(FDir.filePath("ca.pem")));
        // The server's certificate is not known to the system, so each HTTPS read in these tests
        // depends on this entry.
        WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));
        InstallDialogLayer();
        // Records each dialog as "instruction: content" and presses Answer if the dialog has that
        // button, otherwise its default button. With mrYes a question is agreed to, and a plain
        // message without a Yes button is closed by its default.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Shown << D.Instruction + ": " + D.Content;
            return D.FindButton(Answer) ? Answer : D.DefaultButtonCode();
        };
    }
    void TearDown() override
    {
        // A variable that was not set comes back as an empty one, which the XDG rules treat alike.
        qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        FileDialogHandler = nullptr;
    }

    // Each call gives a new reader, so no result or error of an earlier read is carried over.
    TWebFileInfo Reader(const QString& Path)
    {
        TWebFileInfo W;
        W.SetHomeURL(Server.Url(Path));
        return W;
    }

    LocalHttpsServer Server;
    QTemporaryDir FDir;
    QByteArray FSavedConfigHome;
    // The tests look at last(), so the order in which the dialogs came is kept.
    QStringList Shown;
    int Answer = mrYes;
};

} // namespace

// Value has three meanings: nullptr expects the tag to be missing from the map, an empty text
// expects it present without content, and "1000" expects a value of that length, so that the long
// text need not be repeated.
TEST(VersionPage, TagsAreReadByTheirRules)
{
    const QStringList Names{"kl-name", "kl-version", "kl-readme", "kl-url"};
    struct Case { const char* What; QByteArray Page; const char* Tag; const char* Value; };
    // One more than the longest content accepted: cut to 1000 the value is read whole, at 1001 it
    // comes back empty.
    const QByteArray Long(1001, 'x');
    for (const Case& C : {
             Case{"LF-only lines", "a\n<meta http-equiv=\"kl-version\" CONTENT=\"5.3\">\nb\n", "kl-version", "5.3"},
             Case{"CR LF lines", "a\r\n" + Meta("kl-version", "5.3").replace("\n", "\r\n"), "kl-version", "5.3"},
             Case{"content in lower case", "<META HTTP-EQUIV=\"kl-version\" content=\"5.3\">\n", "kl-version", ""},
             Case{"name in capitals", Meta("KL-VERSION", "5.3"), "kl-version", nullptr},
             Case{"the last of two wins", Meta("kl-name", "kelvo") + Meta("kl-name", "anders"), "kl-name", "anders"},
             Case{"not closed within 1000", "<META HTTP-EQUIV=\"kl-url\" CONTENT=\"" + Long + "\">\n", "kl-url", ""},
             Case{"closed at 1000", "<META HTTP-EQUIV=\"kl-url\" CONTENT=\"" + Long.left(1000) + "\">\n", "kl-url",
                  "1000"},
             Case{"only the first tag of a line",
                  "<META HTTP-EQUIV=\"kl-readme\" CONTENT=\"r\"><META HTTP-EQUIV=\"kl-url\" CONTENT=\"u\">\n", "kl-url",
                  nullptr},
         }) {
        SCOPED_TRACE(C.What);
        const QMap<QString, QString> V = ParseVersionPage(C.Page, Names);
        if (!C.Value)
            EXPECT_FALSE(V.contains(C.Tag));
        else if (QByteArray(C.Value) == "1000")
            EXPECT_EQ(V.value(C.Tag).size(), 1000);
        else
            EXPECT_EQ(V.value(C.Tag), QString::fromUtf8(C.Value));
    }
}

TEST(VersionPage, NewerByTheCheckRules)
{
    struct Case { const char *Current, *Offered; bool Build, Newer; };
    for (const Case& C : {Case{"5.2.1.012", "5.2.1.015", false, false}, Case{"5.2.1.012", "5.2.1.015", true, true},
                          Case{"5.2.1", "5.3", false, true}, Case{"5.2.1", "5.3", true, true},
                          Case{"5.2", "5.2.1", true, true}, Case{"5.2.1.012", "5.2.1.012", true, false},
                          Case{"5.3", "5.2.9", true, false}, Case{"5.2.1", "5.2.1.0", true, false}}) {
        TWebFileInfo W;
        W.CurrentVersion = C.Current;
        W.Version = C.Offered;
        W.Options = C.Build ? unsigned(wfoCheckBuild) : 0u;
        EXPECT_EQ(W.IsNewer(), C.Newer) << C.Current << " -> " << C.Offered << (C.Build ? " manual" : " automatic");
    }
}

TEST_F(WebUpdate, APageIsReadOverVerifiedHttpsAndItsRedirectsUpToThree)
{
    Server.Route("/v", 200, Page("5.3.0.1", "https://host/x/klupdateclient.zip"));
    TWebFileInfo W = Reader("/v");
    ASSERT_TRUE(W.ReadInfo()) << W.LastError.toStdString();
    EXPECT_EQ(W.Name, "kelvo");
    EXPECT_EQ(W.Version, "5.3.0.1");
    EXPECT_EQ(W.Patchlevel, 87);
    EXPECT_EQ(W.VersionDate, EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
    // The proposed name is the last part of the address in kl-url; that host is not contacted
    // here.
    EXPECT_EQ(W.ProposedFileName, "klupdateclient.zip");

    // kl-redirect pages and HTTP redirects: three are followed, a fourth is refused.
    for (int I = 1; I <= 4; ++I) {
        // Each page points to the next, from 1 to 5, and only number 5 holds a version. The start
        // page therefore decides the number of hops.
        Server.Route("/r" + QByteArray::number(I), 200, Meta("kl-redirect", Server.Url(QStringLiteral("/r%1").arg(I + 1)).toUtf8()));
        Server.Redirect("/h" + QByteArray::number(I), Server.Url(QStringLiteral("/h%1").arg(I + 1)));
    }
    Server.Route("/r5", 200, Page("5.3"));
    Server.Route("/h5", 200, Page("5.3"));
    // From 2 the way is 2, 3, 4, 5, which is three redirects and still followed.
    for (const char* P : {"/r2", "/h2"}) {
        TWebFileInfo R = Reader(P);
        EXPECT_TRUE(R.ReadInfo()) << P << R.LastError.toStdString();
        EXPECT_EQ(R.Version, "5.3") << P;
    }
    // From 1 it is four redirects, so the read fails, and the version of the last page must not
    // have got through either.
    for (const char* P : {"/r1", "/h1"}) {
        TWebFileInfo R = Reader(P);
        EXPECT_FALSE(R.ReadInfo()) << P;
        EXPECT_NE(R.Version, "5.3") << P;
    }
    // An HTTP redirect to http is not followed.
    Server.Redirect("/plain", QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port()));
    // The target path does exist on the server, so the refusal is due to the scheme and not to a
    // missing page.
    TWebFileInfo Plain = Reader("/plain");
    EXPECT_FALSE(Plain.ReadInfo());
}

TEST_F(WebUpdate, HttpUntrustedAndFailingPagesAreRefused)
{
    Server.Route("/v", 200, Page("5.3"));
    TWebFileInfo W;
    W.ShowMessages = true;
    W.SetHomeURL(QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port()));
    // SetHomeURL drops an http address, so the reader is left without one and ReadInfo reports
    // that instead of connecting.
    EXPECT_TRUE(W.HomeURL().isEmpty());
    EXPECT_FALSE(W.ReadInfo());
    EXPECT_TRUE(Shown.last().contains("Keine Home URL vorhanden.")) << Shown.join("|").toStdString();
    // The function that does the transfer refuses http by itself as well, without the check in
    // SetHomeURL.
    EXPECT_FALSE(UpdateHttpsGet(QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port())).Ok);

    // Without the CA setting the stand-in's certificate is not trusted.
    WriteRegistryValue("Internet", "CAFile", QString());
    // The setting is read anew for the request, so emptying it takes effect at once in the running
    // program.
    TWebFileInfo Untrusted = Reader("/v");
    EXPECT_FALSE(Untrusted.ReadInfo());
    EXPECT_TRUE(Shown.last().startsWith("Fehler: Fehler beim Laden der Update-Informationen.")) << Shown.last().toStdString();
    // Put back, so that the next case fails through its status 404 and not through the
    // certificate.
    WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));

    TWebFileInfo Missing = Reader("/fehlt");
    Missing.ShowMessages = true;
    EXPECT_FALSE(Missing.ReadInfo());
    // LastError holds only the server's phrase; the dialog adds the number 404 and puts the phrase
    // in quotes.
    EXPECT_EQ(Missing.LastError, "Not Found");
    EXPECT_TRUE(Shown.last().startsWith("Internetupdate: Fehler beim Prüfen auf Update: #404\r\r\"Not Found\"")) << Shown.last().toStdString();
}

namespace {

// A logged-in administrator on an SQLite file, the settings file, the
// program folder's copy and a clock.
class UpdateCheck : public WebUpdate {
protected:
    void SetUp() override
    {
        WebUpdate::SetUp();
        // The global pointer does not own the connection. Conn holds it, and TearDown clears the
        // pointer before Conn is destroyed.
        Conn = Db.Connect();
        MainConnection = Conn.get();
        CurrentUserIsAdmin = true;
        FSavedConfig = GlobalConfigFileName;
        // Must come before the WriteGlobalParam calls, which then write to this test's own
        // settings file.
        GlobalConfigFileName = FDir.filePath("Kelvo.ini");
        WriteGlobalParam("Update", "ServerURL", Server.Url(""));
        WriteGlobalParam("Update", "VersionPage", "/check_update_kelvo.php");
        // The public half of Key, with which the served package is signed below; a package signed
        // with another key does not match it.
        WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Key.PublicPem()));
        // The object is global and stays for later tests, so the fields that matter for the check
        // are set again each time.
        if (!Configuration)
            Configuration = new TConfiguration;
        Configuration->CheckUpdate = true;
        Configuration->CheckUpdateMode = 1;
        Configuration->CheckUpdateLastCheck = EncodeDate(2026, 12, 1);
        // Reads Today at each call, so a test moves the clock by assigning it. The added 0.5 makes
        // it noon, which shows that the check stores the day without the time.
        SetNowOverride([this] { return Today + 0.5; });
        QDir(FDir.path()).mkdir("prog");
        UpdateProgramFolderOverride = FDir.filePath("prog");
        for (const TestPackageFile& F : ClientFiles("5.2.1.012")) {
            QFile Out(Prog(F.Name));
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
            Out.write(F.Content);
        }
        QCoreApplication::setApplicationVersion("5.2.1.12");
        Server.Route("/check_update_kelvo.php", 200,
                     Page("5.3.0.1", Server.Url("/dl/klupdateclient.zip"), Server.Url("/liesmich.txt")));
        Server.Route("/liesmich.txt", 200, "Neu in 5.3: alles.");
        TestPackage P;
        // Signed with Key and served under the address that the version page names, so the way
        // from page to package is complete by default. Tests replace single routes to change one
        // step.
        ASSERT_TRUE(P.Write(FDir.filePath("served.zip"), Key));
        QFile Served(FDir.filePath("served.zip"));
        ASSERT_TRUE(Served.open(QIODevice::ReadOnly));
        Server.Route("/dl/klupdateclient.zip", 200, Served.readAll());
    }
    // Takes the overrides back before the base class removes its handlers and the environment; the
    // settings file name returns to what it was before SetUp.
    void TearDown() override
    {
        SetNowOverride(nullptr);
        UpdateProgramFolderOverride.clear();
        GlobalConfigFileName = FSavedConfig;
        CurrentUserIsAdmin = false;
        MainConnection = nullptr;
        ClosingForUpdate = false;
        WebUpdate::TearDown();
    }
    QString Prog(const QString& Name) const { return FDir.filePath("prog/" + Name); }
    // Counts requests at the server, which also proves that a check stopped before it read
    // anything.
    int PageReads() const { return int(Server.Requests().count("/check_update_kelvo.php")); }

    // Declared before Conn, so the connection is destroyed first and the database after it.
    TestDatabase Db{TestDbKind::SQLite};
    std::unique_ptr<TADOConnection> Conn;
    TestUpdateKey Key;
    QString FSavedConfig;
    TDateTime Today = EncodeDate(2026, 12, 7);
};

} // namespace

TEST_F(UpdateCheck, TheAutomaticCheckKeepsItsRules)
{
    // Six days after the weekly check: nothing.
    EXPECT_FALSE(CheckForProgramUpdate(false, false));
    EXPECT_EQ(PageReads(), 0);
    // Seven days: the page is read; build numbers are not compared, so
    // 5.3.0.1 against 5.2.1.12 is newer and the read-me is asked for.
    Today = EncodeDate(2026, 12, 8);
    int ReadmeShown = 0;
    ModalFormResponder = [&](QDialog& D) {
        ++ReadmeShown;
        EXPECT_EQ(D.objectName(), "frmUpdateInfo");
        return int(QDialog::Rejected);
    };
    // False although a newer version was found, because the read-me was answered with Rejected.
    EXPECT_FALSE(CheckForProgramUpdate(false, false));
    EXPECT_EQ(PageReads(), 1);
    EXPECT_EQ(ReadmeShown, 1);
    // The day is stored although the user declined, so the same offer does not come back at once.
    // The comparison with Today, not Today + 0.5, shows that the time of day was cut off.
    EXPECT_EQ(Configuration->CheckUpdateLastCheck, Today);
    EXPECT_EQ(VarToDateTime(ReadRegistryValue("General", "LastUpdateCheck", VarFromDateTime(0))), Today);
    EXPECT_EQ(VarToDateTime(ReadRegistryValue("General", "NextUpdateCheck", VarFromDateTime(0))), Today + 1);
    EXPECT_FALSE(ClosingForUpdate);

    // Automatic checks switched off, CheckActive off, no right: nothing.
    Today = EncodeDate(2027, 1, 8);
    // A month has passed by now, so the interval would allow a check and each refusal below comes
    // from the switch just changed.
    Configuration->CheckUpdate = false;
    EXPECT_FALSE(CheckForProgramUpdate(false, false));
    Configuration->CheckUpdate = true;
    WriteGlobalParam("Update", "CheckActive", false);
    // Unlike the user's own switch, this one and the administrator's right stop the manual check
    // too.
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    WriteGlobalParam("Update", "CheckActive", true);
    CurrentUserIsAdmin = false;
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    // Still the one read from December: all three refusals came before any request.
    EXPECT_EQ(PageReads(), 1);
}

TEST_F(UpdateCheck, TheManualCheckShowsTheReadmeDownloadsAndInstalls)
{
    QString ReadmeText;
    // Reads the text and clicks the button before returning, as the click itself sets the dialog's
    // result that is handed back.
    ModalFormResponder = [&](QDialog& D) {
        ReadmeText = D.findChild<QPlainTextEdit*>("memReadme")->toPlainText();
        // To be looked at: the read-me window as the user sees it.
        D.grab().save(QCoreApplication::applicationDirPath() + "/update-readme.png");
        D.findChild<QAbstractButton*>("btnUpdate")->click();
        return D.result();
    };
    const QString Target = FDir.filePath("download/");
    QDir().mkpath(Target);
    QString Proposed;
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        EXPECT_EQ(R.Title, "Downloadziel festlegen");
        // The file dialog must not offer programs as a target type.
        EXPECT_FALSE(R.NameFilters.join(' ').contains("EXE"));
        Proposed = QFileInfo(R.FileName).fileName();
        // A folder is chosen instead of a file. The package is then stored in it under the
        // proposed name, which is checked further down.
        Selected = {Target};
        return true;
    };
    EXPECT_TRUE(CheckForProgramUpdate(true, true)) << Shown.join("|").toStdString();
    EXPECT_EQ(ReadmeText, "Neu in 5.3: alles.");
    EXPECT_EQ(Proposed, "klupdateclient.zip");
    EXPECT_TRUE(ClosingForUpdate);
    EXPECT_TRUE(Shown.last().startsWith("Update installieren: Wollen Sie das Update nun installieren?"));
    // Every file of the new version is compared byte for byte, since the version number alone
    // would not show a half-done installation.
    for (const TestPackageFile& F : ClientFiles("5.3.0.1")) {
        QFile In(Prog(F.Name));
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        EXPECT_EQ(In.readAll(), F.Content);
    }
    EXPECT_EQ(InstalledVersion(FDir.filePath("prog")), "5.3.0.1");
    EXPECT_TRUE(QFileInfo::exists(Target + "klupdateclient.zip"));

    // Now up to date: the manual check says so.
    ClosingForUpdate = false;
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_TRUE(Shown.last().startsWith("Kein Update gefunden: Es liegt keine neuere Version im Internet.")) << Shown.last().toStdString();
}

// A complete, well-formed package signed with a different key is downloaded, so the signature is
// the only thing that can stop it. The message, the fingerprint of the folder and ClosingForUpdate
// together show that nothing was installed.
TEST_F(UpdateCheck, AnUntrustedDownloadIsNeverInstalled)
{
    ModalFormResponder = [&](QDialog& D) {
        D.findChild<QAbstractButton*>("btnUpdate")->click();
        return D.result();
    };
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        // Given without an extension; the download adds ".ZIP", as the check of the file below
        // shows.
        Selected = {FDir.filePath("paket")};
        return true;
    };
    TestUpdateKey Other;
    TestPackage P;
    ASSERT_TRUE(P.Write(FDir.filePath("other.zip"), Other));
    QFile F(FDir.filePath("other.zip"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    Server.Route("/dl/klupdateclient.zip", 200, F.readAll());
    // Taken before the check, so that a changed, new or missing file in the program folder would
    // show in the comparison.
    const auto Before = FolderFingerprint(FDir.filePath("prog"));
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_TRUE(Shown.last().startsWith("Update nicht vertrauenswürdig:")) << Shown.last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(FDir.filePath("paket.ZIP")));
    EXPECT_EQ(FolderFingerprint(FDir.filePath("prog")), Before);
    EXPECT_FALSE(ClosingForUpdate);

    // A download error is shown as such.
    Server.Route("/dl/klupdateclient.zip", 503, "");
    // The dialog names the server's phrase with a full stop. No new package is fetched, so the
    // refusal of the signature cannot be what is reported.
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_TRUE(Shown.last().startsWith(
        "Downloadfehler: Es ist ein Fehler während des Downloads aufgetreten.\r\rFehler: \"Service Unavailable.\""))
        << Shown.last().toStdString();
}

TEST_F(WebUpdate, TheWaitingWindowsSayWhatIsLoadedAndCloseWhenItCame)
{
    Server.Route("/v", 200, Page("5.3", Server.Url("/dl/x.zip"), Server.Url("/liesmich.txt")));
    Server.Route("/liesmich.txt", 200, "Neu.");
    QStringList Texts;
    QString Title;
    bool Marquee = false, Centred = false;
    WindowWatch Watch("frmUpdateWait", [&](QWidget& W) {
        const QString T = W.findChild<QLabel*>("lbText")->text();
        // The watch looks many times at the same window, so a text is added only once and the list
        // shows the order of the different texts.
        if (!Texts.contains(T))
            Texts << T;
        Title = W.windowTitle();
        const QProgressBar* Bar = W.findChild<QProgressBar*>();
        // Minimum and maximum both 0 are Qt's sign for a bar that runs without a known end.
        Marquee = Bar && Bar->minimum() == 0 && Bar->maximum() == 0;
        const QPoint Off = W.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // The sum of both distances may be up to 4 pixels, which leaves room for rounding and
        // window frames.
        Centred = Off.manhattanLength() <= 4;
    });
    TWebFileInfo W = Reader("/v");
    // Two options, two waiting windows: one while ReadInfo loads the page, one while Execute loads
    // the read-me.
    W.Options = wfoShowWindows | wfoShowReadme;
    W.ProxyHost = "proxy.firma.de";
    W.ProxyPort = 8080;
    ASSERT_TRUE(W.ReadInfo()) << W.LastError.toStdString();
    EXPECT_FALSE(WindowWatch::Standing("frmUpdateWait"));
    // Set only now, as Execute compares it with the 5.3 just read; the read-me is offered for a
    // newer version.
    W.CurrentVersion = "5.2";
    ModalFormResponder = [&](QDialog&) {
        // Asked while the read-me dialog is about to open, so the waiting window must be gone
        // before it and not only at the end of Execute.
        EXPECT_FALSE(WindowWatch::Standing("frmUpdateWait"));
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(W.Execute());
    EXPECT_EQ(Texts, QStringList({"Prüfe auf Update...\n\nProxy: proxy.firma.de (Port 8080)\n\n127.0.0.1",
                                  "Lade Update-Informationen ..."}));
    EXPECT_EQ(Title, " Bitte warten");
    EXPECT_TRUE(Marquee);
    EXPECT_TRUE(Centred);

    // Without a proxy the line is left out; without the window option no window.
    Texts.clear();
    TWebFileInfo Direct = Reader("/v");
    Direct.Options = wfoShowWindows;
    ASSERT_TRUE(Direct.ReadInfo());
    TWebFileInfo Quiet = Reader("/v");
    ASSERT_TRUE(Quiet.ReadInfo());
    // Quiet ran after Direct and the list still has one entry, which proves that no window came
    // without the option.
    EXPECT_EQ(Texts, QStringList({"Prüfe auf Update...\n\n127.0.0.1"}));
}

TEST_F(WebUpdate, TheDownloadWindowShowsTheProgressAndItsCancelStopsTheTransfer)
{
    // 24 MB, large enough for the window to be seen part way and cancelled before the transfer is
    // through.
    const int Total = 24 << 20;
    Server.Route("/v", 200, Page("5.3", Server.Url("/dl/gross.zip"), Server.Url("/liesmich.txt")));
    Server.Route("/liesmich.txt", 200, "Neu.");
    Server.Route("/dl/gross.zip", 200, RandomBytes(Total));
    DownloadSeen Seen;
    bool Clicked = false;
    WindowWatch Watch("frmDownloadProgress", [&](QWidget& W) {
        Seen.Look(W);
        // Clicks once, at the first look that finds 30 percent or more. Look must run first, since
        // it appends the value asked for here.
        if (!Clicked && Seen.Values.last() >= 30) {
            Clicked = true;
            W.findChild<QAbstractButton*>("btnAbbrechen")->click();
        }
    });
    ModalFormResponder = [&](QDialog& D) {
        D.findChild<QAbstractButton*>("btnUpdate")->click();
        return D.result();
    };
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {FDir.filePath("gross.zip")};
        return true;
    };
    TWebFileInfo W = Reader("/v");
    W.Options = wfoShowWindows | wfoShowReadme | wfoStartUpdate;
    W.CurrentVersion = "5.2";
    ASSERT_TRUE(W.ReadInfo());
    EXPECT_FALSE(W.Execute());

    EXPECT_TRUE(Clicked);
    EXPECT_FALSE(WindowWatch::Standing("frmDownloadProgress"));
    EXPECT_EQ(Seen.Title, "Downloadfortschritt");
    EXPECT_EQ(Seen.Size, QSize(300, 132));
    EXPECT_TRUE(Seen.Labels.contains("Lade Update"));
    EXPECT_EQ(Seen.FileName, "gross.zip");
    EXPECT_TRUE(Seen.BarRange);
    EXPECT_FALSE(Seen.Backwards);
    // The bar did not reach its end, so the cancel stopped the transfer and did not merely come
    // after it.
    EXPECT_LT(Seen.Values.last(), 100);
    // The amount received depends on timing, so only its form is checked, while the total must be
    // the formatted size of the whole package.
    EXPECT_TRUE(QRegularExpression("^\\S.* von " + QRegularExpression::escape(FormatFileSize(Total)) + " übertragen\\.$")
                    .match(Seen.Bytes).hasMatch())
        << Seen.Bytes.toStdString();
    EXPECT_TRUE(Shown.last().startsWith("Downloadfehler: Es ist ein Fehler während des Downloads aufgetreten.\r\r"
                                        "Fehler: \"Abbruch durch Benutzer.\""))
        << Shown.last().toStdString();
    // The part that came stays at the target.
    const qint64 Kept = QFileInfo(FDir.filePath("gross.zip")).size();
    // The download of Execute writes straight to the chosen file, so a cancelled one leaves a
    // shorter file there.
    EXPECT_GT(Kept, 0);
    EXPECT_LT(Kept, Total);
}

TEST_F(WebUpdate, APackageDownloadFillsTheBarAndACancelLeavesTheOldFile)
{
    const int Total = 4 << 20;
    const QByteArray Body = RandomBytes(Total);
    Server.Route("/dl/paket.zip", 200, Body);
    DownloadSeen Seen;
    {
        WindowWatch Watch("frmDownloadProgress", [&](QWidget& W) { Seen.Look(W); });
        QString Error;
        ASSERT_TRUE(DownloadUpdateFile(Server.Url("/dl/paket.zip"), FDir.filePath("paket.zip"), "Lade Update-Dateien",
                                       &Error))
            << Error.toStdString();
    }
    EXPECT_EQ(Seen.Title, "Lade Update-Dateien");
    EXPECT_EQ(Seen.FileName, "paket.zip");
    EXPECT_FALSE(Seen.Backwards);
    ASSERT_FALSE(Seen.Values.isEmpty());
    // A finished download must end at exactly 100 and show the same size on both sides of "von".
    EXPECT_EQ(Seen.Values.last(), 100);
    EXPECT_EQ(Seen.Bytes, FormatFileSize(Total) + " von " + FormatFileSize(Total) + " übertragen.");
    QFile In(FDir.filePath("paket.zip"));
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    EXPECT_EQ(In.readAll(), Body);
    // Closed so that the same object can open the file again after the second download.
    In.close();

    // Cancelled at once: the file that was there stays as it was.
    Server.Route("/dl/paket.zip", 200, RandomBytes(Total / 2));
    WindowWatch Cancel("frmDownloadProgress",
                       [](QWidget& W) { W.findChild<QAbstractButton*>("btnAbbrechen")->click(); });
    QString Error;
    // Unlike the download through Execute, a cancel here leaves no part behind: the earlier file
    // is still complete. The error text comes back bare, without the full stop the dialog adds.
    EXPECT_FALSE(DownloadUpdateFile(Server.Url("/dl/paket.zip"), FDir.filePath("paket.zip"), QString(), &Error));
    EXPECT_EQ(Error, "Abbruch durch Benutzer");
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    EXPECT_EQ(In.readAll(), Body);
}

namespace {

// The user on the X display: every window of the update as it comes, pictured
// once, and answered with the mouse where the user has a choice.
class UpdateUser {
public:
    // The timer starts at once, so the object must exist before the check is called. It then acts
    // inside the event loops which that call runs.
    UpdateUser(const QString& Shots, const QString& Run) : FShots(Shots), FRun(Run)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start(0);
    }
    // The window names in the order pictured. The tests compare the whole list, so a missing,
    // extra or repeated window fails.
    QStringList Pictured;
    // The label texts of each task dialog, joined by spaces; last() is the final word of the
    // update.
    QStringList Said;
    QString Failure;

private:
    // Answer waits with the event loop running, and the timer fires there again. Without FBusy the
    // same window would be entered a second time before it is marked as done.
    void Look()
    {
        if (FBusy)
            return;
        FBusy = true;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && !FDone.contains(W))
                Answer(W);
        FBusy = false;
    }
    void Answer(QWidget* W)
    {
        const QString Name = W->objectName();
        if (Name == "frmDownloadProgress") {
            // Pictured half way.
            if (W->findChild<QProgressBar*>("pbDownload")->value() < 50)
                return;
            FDone << W;
            Shot(W, Name);
        } else if (Name == "frmUpdateWait") {
            FDone << W;
            Shot(W, Name);
        } else if (Name == "frmUpdateInfo" || Name == "TaskDialogForm") {
            // A window not yet exposed is left unmarked and tried again on a later turn, as a
            // click on it could miss.
            if (!QTest::qWaitForWindowExposed(W, 5000))
                return;
            QTest::qWait(200);
            // Marked before the click, because the window may stay visible for some turns until
            // the mouse event reaches it.
            FDone << W;
            if (Name == "TaskDialogForm") {
                QStringList Texts;
                for (QLabel* L : W->findChildren<QLabel*>())
                    Texts << L->text();
                Said << Texts.join(" ");
            }
            // Pictured before the click, which closes the window.
            Shot(W, Name);
            // A question has a Yes button; a plain message has none and is closed with OK.
            auto* Button = W->findChild<QAbstractButton*>(Name == "frmUpdateInfo" ? "btnUpdate" : "btnYes");
            if (!Button)
                Button = W->findChild<QAbstractButton*>("btnOK");
            if (!Button || !Click(Button))
                Failure = "kein Klick auf " + Name;
        }
    }
    void Shot(QWidget* W, const QString& Name)
    {
        // The counter has two digits and runs through all windows, so the files sort in the order
        // of events, such as Update_Installed_01_frmUpdateWait.png. It rises even if saving fails,
        // but then the name is not added to Pictured.
        const QString File =
            QStringLiteral("%1/Update_%2_%3_%4.png").arg(FShots, FRun).arg(++FCount, 2, 10, QChar('0')).arg(Name);
        if (W->grab().save(File))
            Pictured << Name;
    }
    // Moves the real pointer to the middle of the button, waits 0.2 seconds and clicks. A true
    // result only says that xdotool ran; the press arrives as an X event, which the program
    // handles after this function has returned.
    static bool Click(QWidget* W)
    {
        const QPoint At = W->mapToGlobal(W->rect().center());
        QProcess P;
        P.start("xdotool", {"mousemove", QString::number(At.x()), QString::number(At.y()), "sleep", "0.2", "click", "1"});
        return P.waitForFinished(20000) && P.exitCode() == 0;
    }

    QString FShots, FRun;
    QTimer FTimer;
    // A QPointer turns null when its window is deleted, so a later window at the same address does
    // not count as already answered.
    QList<QPointer<QWidget>> FDone;
    int FCount = 0;
    bool FBusy = false;
};

} // namespace

// Tried as a user would, on a real X display: the manual check of the program
// finds the signed package on the stand-in, shows the read-me, downloads and
// installs it into the copy of the program folder; a package another key
// signed is refused and the folder stays as it was. Pictures go to
// build/screenshots.
TEST_F(UpdateCheck, TrialChild)
{
    if (!IsXvfbChild("KL_UPDATE_X_CHILD"))
        GTEST_SKIP() << "runs inside TriedOnAnXDisplay";
    const QString Shots = QCoreApplication::applicationDirPath() + "/../../screenshots";
    ASSERT_TRUE(QDir().mkpath(Shots));
    // Removes the automatic answer from SetUp, so that the dialogs really appear and have to be
    // clicked.
    DialogResponder = nullptr;
    const QString Downloads = FDir.filePath("Downloads/");
    QDir().mkpath(Downloads);
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        EXPECT_EQ(R.Title, "Downloadziel festlegen");
        Selected = {Downloads};
        return true;
    };
    // A bigger package, so that the download window stands a while.
    TestPackage P;
    // The content is replaced by index, so the name is checked first in case the order of the
    // files changes.
    ASSERT_EQ(P.Files[3].Name, "KLReport.en");
    P.Files[3].Content = RandomBytes(16 << 20);
    // Written after the content was changed, so the signature covers the large file too.
    ASSERT_TRUE(P.Write(FDir.filePath("served.zip"), Key));
    QFile Served(FDir.filePath("served.zip"));
    ASSERT_TRUE(Served.open(QIODevice::ReadOnly));
    Server.Route("/dl/klupdateclient.zip", 200, Served.readAll());

    {
        UpdateUser User(Shots, "Installed");
        EXPECT_TRUE(CheckForProgramUpdate(true, true)) << User.Said.join("|").toStdString();
        EXPECT_TRUE(User.Failure.isEmpty()) << User.Failure.toStdString();
        // The waiting window appears twice, for the version page and for the read-me, and each is
        // a window of its own.
        EXPECT_EQ(User.Pictured,
                  QStringList({"frmUpdateWait", "frmUpdateWait", "frmUpdateInfo", "frmDownloadProgress", "TaskDialogForm"}));
        ASSERT_FALSE(User.Said.isEmpty());
        EXPECT_TRUE(User.Said.last().contains("Wollen Sie das Update nun installieren?")) << User.Said.last().toStdString();
    }
    EXPECT_TRUE(ClosingForUpdate);
    for (const TestPackageFile& F : P.Files) {
        SCOPED_TRACE(F.Name.toStdString());
        QFile In(Prog(F.Name));
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        EXPECT_EQ(In.readAll(), F.Content);
        // The installation must set the execute permission for the programs and leave it off for
        // the other files.
        EXPECT_EQ(bool(In.permissions() & QFileDevice::ExeOwner), F.Program);
    }
    // No file with a trailing underscore may remain in the folder, hidden ones included.
    EXPECT_TRUE(QDir(FDir.filePath("prog")).entryList({"*_"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(InstalledVersion(FDir.filePath("prog")), "5.3.0.1");

    // 5.4 signed with another key: downloaded, refused, nothing touched.
    ClosingForUpdate = false;
    // A new page address: the program reads a page once while its address stays.
    WriteGlobalParam("Update", "VersionPage", "/check_update_kelvo_2.php");
    Server.Route("/check_update_kelvo_2.php", 200,
                 Page("5.4", Server.Url("/dl/klupdateclient.zip"), Server.Url("/liesmich.txt")));
    TestUpdateKey Other;
    TestPackage Bad;
    Bad.Version = "5.4";
    // The file list was built for the default version, so it is replaced along with the version
    // number.
    Bad.Files = ClientFiles("5.4");
    ASSERT_TRUE(Bad.Write(FDir.filePath("bad.zip"), Other));
    QFile BadFile(FDir.filePath("bad.zip"));
    ASSERT_TRUE(BadFile.open(QIODevice::ReadOnly));
    Server.Route("/dl/klupdateclient.zip", 200, BadFile.readAll());
    const auto Before = FolderFingerprint(FDir.filePath("prog"));
    {
        UpdateUser User(Shots, "Refused");
        EXPECT_FALSE(CheckForProgramUpdate(true, true));
        EXPECT_TRUE(User.Failure.isEmpty()) << User.Failure.toStdString();
        // The same windows as before, since the package is judged only once it is downloaded; the
        // last dialog now carries the refusal instead of the question.
        EXPECT_EQ(User.Pictured,
                  QStringList({"frmUpdateWait", "frmUpdateWait", "frmUpdateInfo", "frmDownloadProgress", "TaskDialogForm"}));
        ASSERT_FALSE(User.Said.isEmpty());
        EXPECT_TRUE(User.Said.last().contains("Update nicht vertrauenswürdig")) << User.Said.join("|").toStdString();
    }
    EXPECT_EQ(FolderFingerprint(FDir.filePath("prog")), Before);
    EXPECT_EQ(InstalledVersion(FDir.filePath("prog")), "5.3.0.1");
    EXPECT_FALSE(ClosingForUpdate);
}

TEST(UpdateCheckOnX, TriedOnAnXDisplay)
{
    // Asks for xdotool besides what the display itself needs, as each click depends on it; where
    // something is missing the test is skipped and not failed.
    const QString Missing = XvfbChildMissing({QStringLiteral("xdotool")});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    // The trial runs in a process of its own, and its result there decides this test.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("UpdateCheck.TrialChild"), "KL_UPDATE_X_CHILD"));
}
