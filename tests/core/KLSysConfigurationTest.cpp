/*
 * Checks how TSysConfiguration reads its values from the settings text of the system row and
 * writes them back, once for each database kind the suite is instantiated with. A typical test
 * puts a text into the row, lets ReadConfig fill an object, changes members, calls WriteConfig and
 * then looks at the row directly with SQL, so that reading and writing are judged separately. One
 * table of fields with defaults and changed values drives both the default test and the round
 * trip. The outcome also depends on global state such as CurrentUserIsAdmin, IsPortableMode,
 * GlobalConfigFileName and MainConnection, which the fixture or the test itself must put back,
 * because it outlives the test.
 */
#include "core/KLSysConfiguration.h"

#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "rtl/Classes.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <map>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// One patched database per kind for the suite; each test starts with one
// system row with empty settings, a non-admin session, no special mode and
// an empty shared configuration file.
class SysConfigurationTest : public kl::test::PatchedDatabaseTest {
protected:
    // GoogleTest builds a new fixture object per test, so the folder, and the configuration file
    // in it, is never shared between tests.
    QTemporaryDir Dir;
    // Collects the dialogs raised during the test. TearDown treats any entry left here as a
    // failure, so a test that expects a dialog has to clear the list itself.
    DialogRecorder Dialogs;

    void SetUp() override
    {
        // A skip or fatal failure in the base method returns from that method alone, hence the
        // check before the connection is used.
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The row a test moved to another level goes back (and the rows it
        // added go), so that no test depends on the one before.
        const QString Row = OpenSQLFieldValue("select system_nr from system order by patchlevel desc", "system_nr",
                                              QString(), false, Conn.get()).toString();
        // Row is the row with the highest level. After a test that leaves levels 82 and 81, the 82
        // row survives and the 81 row goes; the update then returns the survivor to
        // ProgramPatchLevel, the level StoredSettings looks for by default.
        Conn->Execute("delete from system where system_nr <> ?", {Row});
        Conn->Execute("update system set patchlevel = ?, settings = null, serverip = null, lastchange = null",
                      {ProgramPatchLevel});
        CurrentUserIsAdmin = false;
        IsPortableMode = false;
        IsSyncClientDatabase = false;
        GlobalConfigFileName = Dir.filePath("Kelvo.ini");
    }
    void TearDown() override
    {
        // An unexpected dialog fails the test with the text of the first one, even if the test's
        // own checks passed.
        if (!Dialogs.Requests.empty())
            ADD_FAILURE() << Dialogs.Requests.front().Content.toStdString();
        IsPortableMode = false;
        IsSyncClientDatabase = false;
        GlobalConfigFileName.clear();
        PatchedDatabaseTest::TearDown();
    }
    // Reads the column with plain SQL, not through TSysConfiguration, so a mistake in ReadConfig
    // cannot hide one in WriteConfig. A null column comes back as empty text. A test that moves
    // the row to another level must pass that level.
    QString StoredSettings(int PatchLevel = ProgramPatchLevel)
    {
        return OpenSQLFieldValue("select settings from system where patchlevel = ?", "settings", QString(),
                                 false, nullptr, {PatchLevel}).toString();
    }
    void StoreSettings(const QString& Text)
    {
        // There is no where clause: this relies on the single row SetUp leaves, and would
        // overwrite further rows too.
        Conn->Execute("update system set settings = ?", {Text});
    }
    void WriteConfigFile(const QByteArray& Text)
    {
        // Opening with WriteOnly truncates, so a later case does not see the lines of an earlier
        // one. The file is closed when F goes out of scope, before the caller reads the
        // configuration.
        QFile F(GlobalConfigFileName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }
};

// Builds an absolute folder below the program with a trailing slash, the form the default folders
// have; for a program in /opt/x, "Reports" gives /opt/x/Reports/.
QString ProgramSub(const char* Name)
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/" + Name + "/";
}

// Every stored field: its value as a variant, its default on reading, and a
// change to a value that differs from the default.
struct KLSysConfigurationFieldCase {
    // The member name, used in failure messages. It is not always the stored key:
    // template_Addressline is stored as Template_Addressline.
    const char* Name;
    std::function<QVariant(const TSysConfiguration&)> Get;
    QVariant Default;
    std::function<void(TSysConfiguration&)> Change;
};

// Negating the default guarantees a changed value, whichever way the default stands.
#define KL_BOOL(F, D) KLSysConfigurationFieldCase{#F, [](const TSysConfiguration& C) { return QVariant(C.F); }, QVariant(D), \
                                [](TSysConfiguration& C) { C.F = !(D); }}
// Adding 7 always leaves the default, and the result must also stay inside the range ReadConfig
// accepts, or it would read back as the default. For invoice_leading_zeros 4 becomes 11, below the
// limit of 20.
#define KL_INT(F, D) KLSysConfigurationFieldCase{#F, [](const TSysConfiguration& C) { return QVariant(C.F); }, QVariant(D), \
                               [](TSysConfiguration& C) { C.F = (D) + 7; }}
// V has to be a string literal because QStringLiteral needs one, while D may be an expression such
// as the invoice prefix built from the current year.
#define KL_TEXT(F, D, V) KLSysConfigurationFieldCase{#F, [](const TSysConfiguration& C) { return QVariant(C.F); }, QVariant(QString(D)), \
                                   [](TSysConfiguration& C) { C.F = QStringLiteral(V); }}

const std::vector<KLSysConfigurationFieldCase>& SysConfigurationFields()
{
    // Built on the first call, not at program start, because ProgramSub needs the running
    // QCoreApplication. Several changed texts hold an equals sign, a semicolon, a hash, a line
    // break or a line like [Absender], which would break a careless key=value format. The VAT rate
    // is compared by its raw number.
    static const std::vector<KLSysConfigurationFieldCase> Cases = {
        KL_BOOL(ModuleActiveHistory, true),
        KL_BOOL(ModuleActiveTodo, true),
        KL_BOOL(ModuleActiveClients, true),
        KL_BOOL(ModuleActiveSync, true),
        KL_BOOL(ModuleActiveReporting, true),
        KL_BOOL(ModuleActiveInvoice, true),
        KL_BOOL(ModuleActiveProjectItems, true),
        KL_BOOL(ModuleActiveDMS, true),
        KL_INT(DMSTypes, 31),
        KL_TEXT(DMSIncludeFiles, "", "*.doc;*.pdf"),
        KL_TEXT(DMSExcludefiles, "*.DLL;*.EXE", "*.tmp"),
        KL_INT(DMSMaxSize, 1024000),
        KL_BOOL(DMSAutoCheckOut, false),
        KL_BOOL(DMSAutoCheckIn, false),
        KL_BOOL(DMSArchivierung, false),
        KL_TEXT(invoice_prefix, QString::number(QDate::currentDate().year()) + "-", "RE/"),
        KL_INT(invoice_leading_zeros, 4),
        KLSysConfigurationFieldCase{"invoice_default_vat",
                  [](const TSysConfiguration& C) { return QVariant(C.invoice_default_vat.Raw()); },
                  QVariant(Currency(19).Raw()),
                  [](TSysConfiguration& C) { C.invoice_default_vat = Currency::FromDouble(7.5); }},
        KL_TEXT(invoice_template, "KL_INVOICE", "MY_INVOICE"),
        KL_TEXT(WebserverUrl, "", "https://sync.example.org/kl"),
        KL_INT(WebserverPort, 8090),
        KL_TEXT(WebserverUsername, "admin", "syncuser"),
        KL_TEXT(WebserverPassword, "", "web=geheim;1"),
        KL_BOOL(WebserverLoginActive, true),
        KL_BOOL(WebserverCompress, true),
        KL_TEXT(ProxyServer, "", "proxy.example.org"),
        KL_INT(ProxyPort, 0),
        KL_TEXT(ProxyUsername, "", "proxyuser"),
        KL_TEXT(ProxyPassword, "", "proxy#pw"),
        KL_BOOL(ProxyActive, false),
        KL_BOOL(ReportsShowInPM, false),
        KL_BOOL(ReportsGroupedMenue, false),
        KL_TEXT(template_Addressline, QString::fromUtf8(DefaultTemplateAddressline), "Firma = Müller\r\n[Absender]"),
        KL_TEXT(template_AddressBlock, "", "Herrn\r\nMax Muster"),
        KL_TEXT(template_Logofilename, "", "/srv/logo;1.png"),
        KL_TEXT(Printtemplate, "KLBASE", "OWN"),
        KL_TEXT(Templatepath, ProgramSub("templates"), "/srv/kl/templates"),
        KL_TEXT(ReportPath, ProgramSub("Reports"), "/srv/kl/reports/"),
        KL_BOOL(ManualEntryRangeActive, false),
        KL_INT(ManualEntryRange, 14),
    };
    return Cases;
}

} // namespace

TEST_P(SysConfigurationTest, EmptySettingsGiveEveryDefault)
{
    TSysConfiguration C;
    // Set before reading, so the last check shows that ReadConfig leaves this member alone.
    C.ReportPathNotFound = true;
    // A row with null settings still counts as read; false is the answer when there is no row at
    // all.
    ASSERT_TRUE(C.ReadConfig());
    for (const KLSysConfigurationFieldCase& F : SysConfigurationFields())
        EXPECT_EQ(F.Get(C), F.Default) << F.Name;
    EXPECT_TRUE(C.ReportPathNotFound);  // not part of the stored text
}

TEST_P(SysConfigurationTest, EveryFieldRoundTripsThroughSystemSettings)
{
    TSysConfiguration W;
    ASSERT_TRUE(W.ReadConfig());
    for (const KLSysConfigurationFieldCase& F : SysConfigurationFields()) {
        F.Change(W);
        // Guards the table: a change that equals the default would let the round trip pass even if
        // the field were never stored.
        ASSERT_NE(F.Get(W), F.Default) << F.Name;
    }
    W.invoice_next_number = 4711;
    // The session is no administrator's, so the write has to be forced.
    ASSERT_TRUE(W.WriteConfig(true));

    const QString Stored = StoredSettings();
    EXPECT_TRUE(Stored.startsWith("[Config]")) << Stored.toStdString();
    // The line break before the key and the equals sign after it force a whole-key match:
    // ManualEntryRange is not satisfied by the line of ManualEntryRangeActive.
    for (const char* Key : {"HistorieAktiv", "AufgabenAktiv", "KundenAktiv", "SyncAktiv", "ReportingAktiv",
                            "InvoiceActive", "ProjectItemsActive", "DMSAktiv", "DMSTypes", "DMSIncludeFiles",
                            "DMSExcludefiles", "DMSMaxSize", "DMSAutoCheckOut", "DMSAutoCheckIn", "DMSArchivierung",
                            "invoice_prefix", "invoice_leading_zeros", "invoice_default_vat", "invoice_template",
                            "WebserverUrl", "WebserverPort", "WebserverUsername",
                            "WebserverLoginActive", "WebserverCompress", "ProxyServer", "ProxyPort", "ProxyUsername",
                            "ProxyActive", "ReportsShowInPM", "ReportsGroupedMenue",
                            "Template_Addressline", "Template_AddressBlock", "Template_Logofilename", "printtemplate",
                            "Templatepath", "ReportPath", "ManualEntryRangeActive", "ManualEntryRange"})
        EXPECT_TRUE(Stored.contains(QStringLiteral("\r\n%1=").arg(Key))) << Key;
    // The passwords stand in the user's own store, the templates as hex.
    for (const char* Secret : {"geheim", "proxy#pw", "Muster", "invoice_next_number", "4711", "WebserverPassword", "ProxyPassword"})
        EXPECT_FALSE(Stored.contains(Secret)) << Secret;
    // SetUp cleared lastchange, so a value here proves that the write stamped the row.
    EXPECT_TRUE(OpenSQLFieldValue("select count(*) as anzahl from system where lastchange is not null", "anzahl", 0)
                    .toInt() == 1);

    // A fresh object has nothing left over from W, so equal values must have come from storage,
    // the passwords included.
    TSysConfiguration R;
    ASSERT_TRUE(R.ReadConfig());
    for (const KLSysConfigurationFieldCase& F : SysConfigurationFields())
        EXPECT_EQ(F.Get(R), F.Get(W)) << F.Name;
    EXPECT_EQ(R.invoice_next_number, 0);

    // Writing the same values again leaves the row alone.
    Conn->Execute("update system set lastchange = null");
    // An unchanged text still counts as success. The cleared lastchange staying null shows that no
    // update reached the row.
    ASSERT_TRUE(R.WriteConfig(true));
    EXPECT_EQ(StoredSettings(), Stored);
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from system where lastchange is null", "anzahl", 0).toInt(), 1);
}

TEST_P(SysConfigurationTest, PasswordsOfAnOlderTextMoveIntoTheAdministratorsOwnStore)
{
    const QString SavedUser = CurrentUserNr;
    CurrentUserNr = QStringLiteral("{7D000000-0000-4000-8000-0000000000A1}");
    // The older form keeps both passwords encoded inside the settings text; ReadConfig has to
    // return them as plain text.
    const QString Old = QStringLiteral("[Config]\r\nWebserverUrl=https://kelvo.example\r\nWebserverPassword=") + EncodeStoredPassword(QStringLiteral("web#1"))
                        + QStringLiteral("\r\nProxyPassword=") + EncodeStoredPassword(QStringLiteral("proxy#1")) + QStringLiteral("\r\n");
    StoreSettings(Old);
    // A user who is no administrator reads them and leaves the text alone.
    {
        TSysConfiguration S;
        ASSERT_TRUE(S.ReadConfig());
        EXPECT_EQ(S.WebserverPassword, "web#1");
        EXPECT_EQ(S.ProxyPassword, "proxy#1");
        EXPECT_EQ(StoredSettings(), Old);
    }
    // The administrator's session moves them once.
    CurrentUserIsAdmin = true;
    // The first read takes the passwords out of the text. The second finds none there, so it can
    // return them only if the first really stored them elsewhere.
    for (int Read = 0; Read < 2; ++Read) {
        SCOPED_TRACE(Read);
        TSysConfiguration S;
        ASSERT_TRUE(S.ReadConfig());
        EXPECT_EQ(S.WebserverPassword, "web#1");
        EXPECT_EQ(S.ProxyPassword, "proxy#1");
        const QString Stored = StoredSettings();
        EXPECT_FALSE(Stored.contains("Password")) << Stored.toStdString();
        EXPECT_TRUE(Stored.contains("WebserverUrl=https://kelvo.example")) << Stored.toStdString();
    }
    const QString Store = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Kelvo/registry.ini");
    ASSERT_TRUE(QFileInfo::exists(Store));
    // Neither group nor others may read or write the file that holds the passwords.
    EXPECT_EQ(QFileInfo(Store).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    CurrentUserNr = SavedUser;
}

TEST_P(SysConfigurationTest, SizesAndPortsOutsideTheirRangeReadAsTheDefault)
{
    struct Case { const char* Text; std::function<int(const TSysConfiguration&)> Get; int Expected; };
    auto Zeros = [](const TSysConfiguration& C) { return C.invoice_leading_zeros; };
    // Values on both sides of a limit stand together: for the leading zeros 0 and 20 are kept,
    // while -3 and 21 become 4. WebserverPort keeps 443 but turns 0 and 65536 into 8090. Zero is a
    // valid DMSMaxSize, -1 is not.
    const std::vector<Case> Cases = {
        {"invoice_leading_zeros=-3", Zeros, 4},
        {"invoice_leading_zeros=21", Zeros, 4},  // wider than an invoice number can be
        {"invoice_leading_zeros=0", Zeros, 0},
        {"invoice_leading_zeros=20", Zeros, 20},
        {"DMSMaxSize=-1", [](const TSysConfiguration& C) { return C.DMSMaxSize; }, 1024000},
        {"DMSMaxSize=0", [](const TSysConfiguration& C) { return C.DMSMaxSize; }, 0},
        {"WebserverPort=0", [](const TSysConfiguration& C) { return C.WebserverPort; }, 8090},
        {"WebserverPort=65536", [](const TSysConfiguration& C) { return C.WebserverPort; }, 8090},
        {"WebserverPort=443", [](const TSysConfiguration& C) { return C.WebserverPort; }, 443},
        {"ProxyPort=-8080", [](const TSysConfiguration& C) { return C.ProxyPort; }, 0},
        {"ManualEntryRange=-14", [](const TSysConfiguration& C) { return C.ManualEntryRange; }, 14},
        {"ManualEntryRange=4294967310", [](const TSysConfiguration& C) { return C.ManualEntryRange; }, 14},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Text);
        StoreSettings(QStringLiteral("[Config]\r\n") + QLatin1String(K.Text) + QStringLiteral("\r\n"));
        TSysConfiguration C;
        ASSERT_TRUE(C.ReadConfig());
        EXPECT_EQ(K.Get(C), K.Expected);
    }
}

TEST_P(SysConfigurationTest, ReportPathEndsWithExactlyOneSeparator)
{
    struct Case { const char* Stored; const char* Expected; };
    for (const Case& K : {Case{"/srv/reports//", "/srv/reports/"}, Case{"/srv/reports", "/srv/reports/"},
                          Case{"C:\\Reports\\\\", "C:\\Reports/"}, Case{"", ""}, Case{"//", "//"}}) {
        // Both keys get the same text, so the two checks show that the trimming applies to
        // ReportPath and not to Templatepath.
        StoreSettings(QStringLiteral("[Config]\r\nReportPath=%1\r\nTemplatepath=%1\r\n").arg(K.Stored));
        TSysConfiguration C;
        ASSERT_TRUE(C.ReadConfig());
        EXPECT_EQ(C.ReportPath, QString(K.Expected)) << K.Stored;
        EXPECT_EQ(C.Templatepath, QString(K.Stored)) << "a stored folder keeps its form";
    }
}

// The column is used, trimmed, when the file has no entries. ServerIP in the file wins over the
// column, even with enabled=0. With enabled=0 and no ServerIP the address is empty, although the
// column holds one.
TEST_P(SysConfigurationTest, ServerAddressComesFromTheFileThenTheSystemRow)
{
    struct Case { const char* Column; QByteArray File; const char* Expected; };
    for (const Case& K : {
             Case{" 10.0.0.5 ", "", "10.0.0.5"},
             Case{"", "[DBConnectionCheck]\r\nServerIP=db.example.org\r\n", "db.example.org"},
             Case{"10.0.0.5", "[DBConnectionCheck]\r\nServerIP=10.1.1.1\r\nenabled=0\r\n", "10.1.1.1"},
             Case{"10.0.0.5", "[DBConnectionCheck]\r\nenabled=0\r\n", ""},
         }) {
        Conn->Execute("update system set serverip = ?", {QString(K.Column)});
        WriteConfigFile(K.File);
        TSysConfiguration C;
        ASSERT_TRUE(C.ReadConfig());
        EXPECT_EQ(C.ServerIP, QString(K.Expected)) << K.File.toStdString();
    }
    Conn->Execute("update system set serverip = '10.0.0.5'");
    WriteConfigFile("");
    // With the column filled and the file empty, the address would come from the row; portable
    // mode alone makes it empty.
    IsPortableMode = true;
    TSysConfiguration C;
    ASSERT_TRUE(C.ReadConfig());
    EXPECT_TRUE(C.ServerIP.isEmpty());
}

TEST_P(SysConfigurationTest, SpecialModesFixTheFoldersAndDoNotStoreThem)
{
    StoreSettings("[Config]\r\nReportPath=/srv/r/\r\nTemplatepath=/srv/t/\r\n");
    const QString SavedPortable = PortableDataPath;
    PortableDataPath = Dir.filePath("Data");
    const QString Portable = PortableDataPath + "/Reports/";
    struct Case { bool Portable; bool SyncClient; QString Templates; QString Reports; };
    // Portable mode points both folders at Reports below the data path; a sync client uses the
    // program's own folders. In both modes the stored /srv folders are ignored on reading.
    for (const Case& K : {Case{true, false, Portable, Portable},
                          Case{false, true, ProgramSub("templates"), ProgramSub("Reports")}}) {
        IsPortableMode = K.Portable;
        IsSyncClientDatabase = K.SyncClient;
        TSysConfiguration C;
        ASSERT_TRUE(C.ReadConfig());
        EXPECT_EQ(C.Templatepath, K.Templates);
        EXPECT_EQ(C.ReportPath, K.Reports);
        C.Templatepath = "/other/t/";
        C.ReportPath = "/other/r/";
        // An ordinary value changed along with the folders, to show that the text is still written
        // while its two folder lines keep their old content.
        C.DMSTypes = 3;
        ASSERT_TRUE(C.WriteConfig(true));
        const QString Stored = StoredSettings();
        EXPECT_TRUE(Stored.contains("DMSTypes=3"));
        EXPECT_TRUE(Stored.contains("ReportPath=/srv/r/"));
        EXPECT_TRUE(Stored.contains("Templatepath=/srv/t/"));
        EXPECT_FALSE(Stored.contains("/other/"));
    }
    PortableDataPath = SavedPortable;
}

// A refused write returns false and leaves the row untouched, but the object keeps its change: the
// same C is stored once the session is an administrator's.
TEST_P(SysConfigurationTest, OnlyAnAdministratorOrAForcedWriteStores)
{
    TSysConfiguration C;
    ASSERT_TRUE(C.ReadConfig());
    C.DMSMaxSize = 5;
    EXPECT_FALSE(C.WriteConfig(false));
    EXPECT_TRUE(StoredSettings().isEmpty());
    CurrentUserIsAdmin = true;
    EXPECT_TRUE(C.WriteConfig(false));
    EXPECT_TRUE(StoredSettings().contains("DMSMaxSize=5"));
}

TEST_P(SysConfigurationTest, TheRowWithTheHighestPatchLevelIsReadAndWritten)
{
    // DMSTypes repeats the level of its row, so the value read tells which row was used. The lower
    // row is inserted last, so taking the newest row would give 81 and fail.
    Conn->Execute("update system set patchlevel = 82, settings = ?", {QString("[Config]\r\nDMSTypes=82\r\n")});
    Conn->Execute("insert into system (system_nr, patchlevel, settings) values (?, 81, ?)",
                  {QString("{00000000-0000-0000-0000-000000000081}"), QString("[Config]\r\nDMSTypes=81\r\n")});
    TSysConfiguration C;
    ASSERT_TRUE(C.ReadConfig());
    EXPECT_EQ(C.DMSTypes, 82);
    C.DMSTypes = 99;
    ASSERT_TRUE(C.WriteConfig(true));
    EXPECT_TRUE(StoredSettings(82).contains("DMSTypes=99"));
    EXPECT_EQ(StoredSettings(81), "[Config]\r\nDMSTypes=81\r\n");
}

TEST_P(SysConfigurationTest, WithoutASystemRowNothingIsReadOrWritten)
{
    // An empty table system of its own, so the suite's row stays.
    kl::test::TestDatabase Empty(GetParam());
    auto E = Empty.Connect();
    // TSysConfiguration works on MainConnection, so the test points it at the empty database and
    // must point it back before E is destroyed.
    MainConnection = E.get();
    E->Execute(GetCreateSystemTableSQL(QString(), -1));
    TSysConfiguration C;
    C.DMSTypes = 5;
    C.sysparams->Add("[Config]");
    // A failed read changes nothing: DMSTypes stays 5, the line in sysparams stays, and
    // ModuleActiveHistory remains false instead of taking its reading default of true.
    EXPECT_FALSE(C.ReadConfig());
    EXPECT_EQ(C.DMSTypes, 5);
    EXPECT_FALSE(C.ModuleActiveHistory);
    EXPECT_EQ(C.sysparams->Count(), 1);
    // Writing without a row reports success but does not insert one, as the count of 0 shows.
    EXPECT_TRUE(C.WriteParamsToDB());
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from system", "anzahl", -1).toInt(), 0);
    MainConnection = Conn.get();
}

TEST_P(SysConfigurationTest, AFailedWriteIsShownAndReported)
{
    TSysConfiguration C;
    ASSERT_TRUE(C.ReadConfig());
    C.DMSTypes = 1;
    // The trigger makes the next update of system fail with a known message, each database kind
    // needing its own syntax. It is created after ReadConfig, so the read is not affected.
    Conn->Execute(GetParam() == TestDbKind::SQLite
                      ? "create trigger sysconf_fail before update on system begin select raise(abort, 'kaputt'); end"
                      : "create trigger sysconf_fail before update on system for each row "
                        "signal sqlstate '45000' set message_text = 'kaputt'");
    const bool Written = C.WriteConfig(true);
    // Dropped before the checks, because the database is shared by the suite and a failing
    // assertion would otherwise leave the trigger in place for later tests.
    Conn->Execute("drop trigger sysconf_fail");
    EXPECT_FALSE(Written);
    EXPECT_TRUE(StoredSettings().isEmpty());
    // An assertion, not an expectation, since the following lines index the first request.
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith(
        "Fehler beim Schreiben der Benutzereinstellungen in die Datenbank.\r\r"));
    // The database's own message must close the dialog text, so the user sees the cause.
    EXPECT_TRUE(Dialogs.Requests[0].Content.endsWith("kaputt")) << Dialogs.Requests[0].Content.toStdString();
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "Systemeinstellungen");
    // The dialog was expected; left in the list it would make TearDown report a failure.
    Dialogs.Requests.clear();
}

KL_INSTANTIATE_DB_TESTS(SysConfigurationTest);
