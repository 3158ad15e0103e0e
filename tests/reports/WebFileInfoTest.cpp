// kelvo's update check against an HTTPS stand-in on 127.0.0.1: the version
// page's tags, redirects, the version comparison, the check's rules and the
// whole way from the read-me window to the installed package.
#include "reports/WebFileInfo.h"

#include "reports/KLUpdatePackage.h"

#include "support/LocalHttpsServer.h"
#include "support/TestDatabases.h"
#include "support/UpdatePackages.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/Variants.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

QByteArray Meta(const QByteArray& Name, const QByteArray& Value)
{
    return "<META HTTP-EQUIV=\"" + Name + "\" CONTENT=\"" + Value + "\">\n";
}

QByteArray Page(const QString& Version, const QString& Url = {}, const QString& Readme = {})
{
    return "<html><head>\n" + Meta("kl-name", "kelvo") + Meta("kl-version", Version.toUtf8())
           + Meta("kl-versiondate", "14.12.2026 10:30") + Meta("kl-patchlevel", "87")
           + (Url.isEmpty() ? QByteArray() : Meta("kl-url", Url.toUtf8()))
           + (Readme.isEmpty() ? QByteArray() : Meta("kl-readme", Readme.toUtf8())) + "</head></html>\n";
}

// The stand-in trusted through the CA setting, the dialogs answered.
class WebUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A registry of this test's own: test programs run side by side.
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        ASSERT_TRUE(Server.WriteCAFile(FDir.filePath("ca.pem")));
        WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));
        InstallDialogLayer();
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Shown << D.Instruction + ": " + D.Content;
            return D.FindButton(Answer) ? Answer : D.DefaultButtonCode();
        };
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        FileDialogHandler = nullptr;
    }

    TWebFileInfo Reader(const QString& Path)
    {
        TWebFileInfo W;
        W.SetHomeURL(Server.Url(Path));
        return W;
    }

    LocalHttpsServer Server;
    QTemporaryDir FDir;
    QByteArray FSavedConfigHome;
    QStringList Shown;
    int Answer = mrYes;
};

} // namespace

TEST(VersionPage, TagsAreReadByTheirRules)
{
    const QStringList Names{"kl-name", "kl-version", "kl-readme", "kl-url"};
    struct Case { const char* What; QByteArray Page; const char* Tag; const char* Value; };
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
    EXPECT_EQ(W.ProposedFileName, "klupdateclient.zip");

    // kl-redirect pages and HTTP redirects: three are followed, a fourth is refused.
    for (int I = 1; I <= 4; ++I) {
        Server.Route("/r" + QByteArray::number(I), 200, Meta("kl-redirect", Server.Url(QStringLiteral("/r%1").arg(I + 1)).toUtf8()));
        Server.Redirect("/h" + QByteArray::number(I), Server.Url(QStringLiteral("/h%1").arg(I + 1)));
    }
    Server.Route("/r5", 200, Page("5.3"));
    Server.Route("/h5", 200, Page("5.3"));
    for (const char* P : {"/r2", "/h2"}) {
        TWebFileInfo R = Reader(P);
        EXPECT_TRUE(R.ReadInfo()) << P << R.LastError.toStdString();
        EXPECT_EQ(R.Version, "5.3") << P;
    }
    for (const char* P : {"/r1", "/h1"}) {
        TWebFileInfo R = Reader(P);
        EXPECT_FALSE(R.ReadInfo()) << P;
        EXPECT_NE(R.Version, "5.3") << P;
    }
    // An HTTP redirect to http is not followed.
    Server.Redirect("/plain", QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port()));
    TWebFileInfo Plain = Reader("/plain");
    EXPECT_FALSE(Plain.ReadInfo());
}

TEST_F(WebUpdate, HttpUntrustedAndFailingPagesAreRefused)
{
    Server.Route("/v", 200, Page("5.3"));
    TWebFileInfo W;
    W.ShowMessages = true;
    W.SetHomeURL(QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port()));
    EXPECT_TRUE(W.HomeURL().isEmpty());
    EXPECT_FALSE(W.ReadInfo());
    EXPECT_TRUE(Shown.last().contains("Keine Home URL vorhanden.")) << Shown.join("|").toStdString();
    EXPECT_FALSE(UpdateHttpsGet(QStringLiteral("http://127.0.0.1:%1/v").arg(Server.Port())).Ok);

    // Without the CA setting the stand-in's certificate is not trusted.
    WriteRegistryValue("Internet", "CAFile", QString());
    TWebFileInfo Untrusted = Reader("/v");
    EXPECT_FALSE(Untrusted.ReadInfo());
    EXPECT_TRUE(Shown.last().startsWith("Fehler: Fehler beim Laden der Update-Informationen.")) << Shown.last().toStdString();
    WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));

    TWebFileInfo Missing = Reader("/fehlt");
    Missing.ShowMessages = true;
    EXPECT_FALSE(Missing.ReadInfo());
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
        Conn = Db.Connect();
        MainConnection = Conn.get();
        CurrentUserIsAdmin = true;
        FSavedConfig = GlobalConfigFileName;
        GlobalConfigFileName = FDir.filePath("Kelvo.ini");
        WriteGlobalParam("Update", "ServerURL", Server.Url(""));
        WriteGlobalParam("Update", "VersionPage", "/check_update_kelvo.php");
        WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Key.PublicPem()));
        if (!Configuration)
            Configuration = new TConfiguration;
        Configuration->CheckUpdate = true;
        Configuration->CheckUpdateMode = 1;
        Configuration->CheckUpdateLastCheck = EncodeDate(2026, 12, 1);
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
        ASSERT_TRUE(P.Write(FDir.filePath("served.zip"), Key));
        QFile Served(FDir.filePath("served.zip"));
        ASSERT_TRUE(Served.open(QIODevice::ReadOnly));
        Server.Route("/dl/klupdateclient.zip", 200, Served.readAll());
    }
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
    int PageReads() const { return int(Server.Requests().count("/check_update_kelvo.php")); }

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
    EXPECT_FALSE(CheckForProgramUpdate(false, false));
    EXPECT_EQ(PageReads(), 1);
    EXPECT_EQ(ReadmeShown, 1);
    EXPECT_EQ(Configuration->CheckUpdateLastCheck, Today);
    EXPECT_EQ(VarToDateTime(ReadRegistryValue("General", "LastUpdateCheck", VarFromDateTime(0))), Today);
    EXPECT_EQ(VarToDateTime(ReadRegistryValue("General", "NextUpdateCheck", VarFromDateTime(0))), Today + 1);
    EXPECT_FALSE(ClosingForUpdate);

    // Automatic checks switched off, CheckActive off, no right: nothing.
    Today = EncodeDate(2027, 1, 8);
    Configuration->CheckUpdate = false;
    EXPECT_FALSE(CheckForProgramUpdate(false, false));
    Configuration->CheckUpdate = true;
    WriteGlobalParam("Update", "CheckActive", false);
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    WriteGlobalParam("Update", "CheckActive", true);
    CurrentUserIsAdmin = false;
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_EQ(PageReads(), 1);
}

TEST_F(UpdateCheck, TheManualCheckShowsTheReadmeDownloadsAndInstalls)
{
    QString ReadmeText;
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
        EXPECT_FALSE(R.NameFilters.join(' ').contains("EXE"));
        Proposed = QFileInfo(R.FileName).fileName();
        Selected = {Target};
        return true;
    };
    EXPECT_TRUE(CheckForProgramUpdate(true, true)) << Shown.join("|").toStdString();
    EXPECT_EQ(ReadmeText, "Neu in 5.3: alles.");
    EXPECT_EQ(Proposed, "klupdateclient.zip");
    EXPECT_TRUE(ClosingForUpdate);
    EXPECT_TRUE(Shown.last().startsWith("Update installieren: Wollen Sie das Update nun installieren?"));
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

TEST_F(UpdateCheck, AnUntrustedDownloadIsNeverInstalled)
{
    ModalFormResponder = [&](QDialog& D) {
        D.findChild<QAbstractButton*>("btnUpdate")->click();
        return D.result();
    };
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {FDir.filePath("paket")};
        return true;
    };
    TestUpdateKey Other;
    TestPackage P;
    ASSERT_TRUE(P.Write(FDir.filePath("other.zip"), Other));
    QFile F(FDir.filePath("other.zip"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    Server.Route("/dl/klupdateclient.zip", 200, F.readAll());
    const auto Before = FolderFingerprint(FDir.filePath("prog"));
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_TRUE(Shown.last().startsWith("Update nicht vertrauenswürdig:")) << Shown.last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(FDir.filePath("paket.ZIP")));
    EXPECT_EQ(FolderFingerprint(FDir.filePath("prog")), Before);
    EXPECT_FALSE(ClosingForUpdate);

    // A download error is shown as such.
    Server.Route("/dl/klupdateclient.zip", 503, "");
    EXPECT_FALSE(CheckForProgramUpdate(true, true));
    EXPECT_TRUE(Shown.last().startsWith(
        "Downloadfehler: Es ist ein Fehler während des Downloads aufgetreten.\r\rFehler: \"Service Unavailable.\""))
        << Shown.last().toStdString();
}
