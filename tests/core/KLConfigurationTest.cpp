/*
 * Checks how TConfiguration moves between its fields, its userparams text and the settings column
 * of the users table. The fixture gives each test the admin row with empty settings and no
 * lastchange; a test then stores a text, reads it with ReadConfig, or saves through WriteConfig or
 * WriteUserParamsToDB and looks at the row itself. UserParamStore, the time formats,
 * GlobalConfigFileName, MainConnection and CurrentUserNr are shared by the whole process, so
 * whatever changes them has to put them back. The tests are parameterised and run once for each
 * kind of database.
 */
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// The row that the tests read and write. It has to exist in the patched database, as ReadConfig
// returns false for a number it cannot find.
const QString AdminNr = QStringLiteral("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");

// A TConfiguration points UserParamStore at its own userparams when it is constructed and sets it
// to null when it is destroyed. The pointer therefore follows the newest object and does not
// return to the earlier one by itself.
TEST(ConfigurationStore, GlobalObjectIsTheUserParamStore)
{
    ASSERT_NE(Configuration, nullptr);
    // Starts from a known state, because an earlier test may have destroyed a TConfiguration and
    // left the pointer null.
    UserParamStore = &Configuration->userparams;
    {
        // The inner block ends the life of Other before the pointer is looked at again.
        TConfiguration Other;
        EXPECT_EQ(UserParamStore, &Other.userparams);
        EXPECT_EQ(Other.FavoritenMax, 20);
        EXPECT_TRUE(Other.AutoHide);
        EXPECT_EQ(Other.DisplayMode, dmProjektTagesSumme);
        EXPECT_EQ(Other.TimeWindowFontname, QStringLiteral("Arial"));
    }
    EXPECT_EQ(UserParamStore, nullptr);  // detached with its owner
    // Gives the store back to the global object. Without this, tests that run later in the same
    // process would find a null pointer.
    UserParamStore = &Configuration->userparams;
}

// One database per kind at the program's schema level for the whole suite.
class ConfigurationTest : public kl::test::PatchedDatabaseTest {
protected:
    // One folder for each test, since gtest builds a new fixture object per test. It is deleted
    // together with the fixture.
    QTemporaryDir Dir;
    QString SavedGlobalConfig;
    // Reading applies the user's time format to the whole program.
    TTimeformatSetting SavedTimeformat = kl::TimeformatSetting;
    // Taken by the member initialisers, so before SetUp and before any ReadConfig can change the
    // formats.
    TFormatSettings SavedFormats = FormatSettings;
    QString SavedShortTime = ShortTimeFormatText;

    // Runs the base set-up first, because SetSettings needs the connection it opens.
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base class only returns from the base method, so it has
        // to be asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        SavedGlobalConfig = GlobalConfigFileName;
        // Leads the shared settings file into the test's own folder, so that a value written by
        // WriteGlobalParam ends with the test and does not reach the next one.
        GlobalConfigFileName = Dir.filePath(QStringLiteral("Kelvo.ini"));
        // The database serves the whole suite, so the text saved by the test before would still be
        // in the row.
        SetSettings(QString());
    }
    // Puts the formats back after the test body, because each successful ReadConfig may have
    // changed them for the whole program. The base class comes last, in the reverse order of
    // SetUp.
    void TearDown() override
    {
        GlobalConfigFileName = SavedGlobalConfig;
        kl::TimeformatSetting = SavedTimeformat;
        FormatSettings = SavedFormats;
        ShortTimeFormatText = SavedShortTime;
        PatchedDatabaseTest::TearDown();
    }
    // Runs one statement on the test's connection with Params bound to the question marks in their
    // order. ASSERT_TRUE leaves only this helper, so the calling test goes on after a failure,
    // though it is marked as failed.
    void Exec(const QString& SQL, const QVariantList& Params = {})
    {
        ASSERT_TRUE(ExecSQL(SQL, false, nullptr, Conn.get(), Params)) << SQL.toStdString();
    }
    // Stores a text as the user's settings without going through TConfiguration. Clearing
    // lastchange in the same statement makes it a marker: if LastChangeSet is true later,
    // something has written the row since.
    void SetSettings(const QString& Text)
    {
        Exec(QStringLiteral("update users set settings = ?, lastchange = null where user_nr = ?"), {Text, AdminNr});
    }
    // Asks the database and not a TConfiguration, so a test sees what was really saved and not
    // what an object still holds in memory.
    QString StoredSettings()
    {
        return OpenSQLFieldValue(QStringLiteral("select settings from users where user_nr = ?"),
                                 QStringLiteral("settings"), QString(), false, Conn.get(), {AdminNr})
            .toString();
    }
    // The count is 1 if the admin row has a lastchange and 0 if it is null, which spares the test
    // from comparing dates.
    bool LastChangeSet()
    {
        return OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from users where user_nr = ? "
                                                "and lastchange is not null"),
                                 QStringLiteral("anzahl"), 0, false, Conn.get(), {AdminNr})
                   .toInt() == 1;
    }
};

// A field, its value after reading a text without the key (invalid: it
// depends on the computer), and a value that is no default.
struct FieldCase {
    // The member's name as text, made by KL_FIELD. It appears in failure messages and is what
    // ComputerDependent looks up.
    const char* Name;
    // Returns the field as a QVariant of the same type as Default and Other, so that the
    // comparison needs no conversion between types.
    std::function<QVariant(const TConfiguration&)> Get;
    QVariant Default;
    QVariant Other;
    std::function<void(TConfiguration&, const QVariant&)> Set;
};

// Builds a FieldCase from a member's name. T is the type in which the value travels through
// QVariant, and Set casts it back to the declared type of the member. KL_FIELD(SyncStartMode, int,
// ssmManual, ssmOnStartAndEnd) yields the name "SyncStartMode", a Get returning
// int(C.SyncStartMode) and a Set that turns the int back into the enumeration.
#define KL_FIELD(F, T, Def, Oth)                                                         \
    FieldCase{#F, [](const TConfiguration& C) { return QVariant::fromValue(T(C.F)); },   \
              QVariant::fromValue(T(Def)), QVariant::fromValue(T(Oth)),                    \
              [](TConfiguration& C, const QVariant& V) { C.F = decltype(C.F)(V.value<T>()); }}

// The table behind the round trip test. A new persistent field needs a row here, otherwise neither
// its default nor its saving is checked by that test.
std::vector<FieldCase> ConfigurationFields()
{
    const QVariant Env;
    // CheckUpdateLastCheck and LetzterAbgleich read as the current day if their keys are missing,
    // so their expected value has to be worked out at run time.
    const double Today = Date();
    return {
        KL_FIELD(TimeformatSetting, int, 0, 1),
        KL_FIELD(ShowProjectChart, bool, true, false),
        KL_FIELD(UseExcel, bool, true, false),
        KL_FIELD(ShowReminderOnStartup, bool, true, false),
        KL_FIELD(TodoWriteToHistoryWhenDone, bool, true, false),
        KL_FIELD(ShowClientManagerOnStartup, bool, false, true),
        KL_FIELD(OutlookLastSyncDate, double, 0, 45000.5),
        KL_FIELD(OutlookSyncRange, int, -1, 30),
        KL_FIELD(MessagingTypes, int, 31, 5),
        KL_FIELD(MinimizeOnStartup, bool, true, false),
        KL_FIELD(UseLastProject, bool, true, false),
        KL_FIELD(AutoHide, bool, true, false),
        KL_FIELD(SystemHistory, bool, false, true),
        KL_FIELD(HistoryShowTime, bool, true, false),
        KL_FIELD(SmallWIndow, bool, true, false),
        KL_FIELD(DisplayMode, int, dmProjektTagesSumme, dmGesamtTagessumme),
        KL_FIELD(Filter, QString, QString(), QStringLiteral("Kunde = 'A'")),
        KL_FIELD(SyncStartMode, int, ssmManual, ssmOnStartAndEnd),
        KL_FIELD(TimesDecimal, bool, false, true),
        KL_FIELD(TimeWindowFontname, QString, QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")),
        KL_FIELD(TimeWindowFontSize, int, 11, 14),
        KL_FIELD(TimeWindowFontBold, bool, true, false),
        KL_FIELD(TimeWindowFontColor, qint64, 0, clRed),
        KL_FIELD(TimeWindowColor, qint64, clWhite, clBlue),
        KL_FIELD(TimeWindowTransparent, bool, false, true),
        KL_FIELD(TimeWindowTransparentFaktor, int, 60, 80),
        KL_FIELD(TimeWindowBringToFrontOnMouseOver, bool, true, false),
        KL_FIELD(TimeWindowDockmode, int, int(TKLDockmode::dmCenter), int(TKLDockmode::dmRight)),
        KL_FIELD(TimeWindowButtonSize, int, 0, 2),
        KL_FIELD(ToDoFontname, QString, QStringLiteral("Tahoma"), QStringLiteral("Verdana")),
        KL_FIELD(ToDoFontSize, int, 7, 9),
        KL_FIELD(ToDoFontBold, bool, false, true),
        KL_FIELD(ToDoColor, qint64, clInfoBk, clYellow),
        KL_FIELD(ToDoTransparent, bool, false, true),
        KL_FIELD(ToDoTransparentFaktor, int, 60, 40),
        KL_FIELD(ToDoAutoResize, bool, true, false),
        KL_FIELD(ToDoWindowVisible, bool, false, true),
        KL_FIELD(ToDoWidth, int, 145, 200),
        KL_FIELD(ToDoMode, int, tmAll, tmClient),
        KL_FIELD(ToDoSortMode, int, smSortDatum, smSortProjekt),
        KL_FIELD(ToDoDroppedDown, bool, true, false),
        KL_FIELD(ToDoOnTop, bool, true, false),
        KL_FIELD(TodoDefaultCategory_Nr, QString, QStringLiteral("{52084A3F-EB70-4F76-B80C-F6EA584A15C3}"),
                 QStringLiteral("{11111111-2222-3333-4444-555555555555}")),
        KL_FIELD(ShowQuickAccess, bool, false, true),
        KL_FIELD(QuickAccessProjects, QString, QString(), QStringLiteral("{A};{B}")),
        KL_FIELD(UseHotkeys, bool, true, false),
        KL_FIELD(HotKeyModifier, int, 8, 6),
        KL_FIELD(LockWorkstationOnPause, bool, false, true),
        KL_FIELD(ProjectReminder, bool, true, false),
        KL_FIELD(ProgressReminder, bool, true, false),
        KL_FIELD(ShowStatistikOnShutdown, bool, true, false),
        KL_FIELD(TaskGroup, int, 1, 3),
        KL_FIELD(Gesamtliste, bool, false, true),
        KL_FIELD(ShowBeendenUndWeiterzaehlen, bool, false, true),
        KL_FIELD(ShowTipsAtStartup, bool, true, false),
        KL_FIELD(Tipnumber, int, -1, 12),
        KL_FIELD(Symbole, int, 1, 2),
        KL_FIELD(UseAppbarPos, int, 1, 3),
        KL_FIELD(UseAppbar, bool, false, true),
        KL_FIELD(UseBalloonHint, bool, true, false),
        KL_FIELD(UseIdlePause, bool, false, true),
        KL_FIELD(UseIdlePauseMinutes, int, 10, 25),
        KL_FIELD(UseTraybar, bool, true, false),
        KL_FIELD(WeekStartsWithMonday, bool, true, false),
        KL_FIELD(AddTimestampMode, int, 0, 2),
        KL_FIELD(AddHistoryMode, int, 0, 1),
        KL_FIELD(UseHinweise, bool, !SmallScreen, SmallScreen),
        KL_FIELD(DirectPrint, bool, false, true),
        KL_FIELD(TimepanelItems, int, 2047, 7),
        KL_FIELD(TimepanelButtons, int, 4095, 9),
        KL_FIELD(UseXPThemes, int, 0, 7),  // default adjusted to the style
        KL_FIELD(OutputFile, QString, QString(), QStringLiteral("/tmp/export")),
        KL_FIELD(OutputFTPPath, QString, QString(), QStringLiteral("ftp://host/dir")),
        KL_FIELD(OutputShowPDF, bool, true, false),
        KL_FIELD(OutputEmail, QString, QString(), QStringLiteral("a@b.de")),
        KL_FIELD(OutputEmailtext, QString, QString(), QStringLiteral("Hallo,\r\nanbei = [Liste]; \"ÄÖÜ\"")),
        KL_FIELD(OutputMode, int, omPrinter, omFtp),
        KL_FIELD(OutputOrientation, int, ooPortrait, ooLandscape),
        KL_FIELD(DoubelClickActionTimePanel, int, 1, 4),
        KL_FIELD(DoubelClickActionPM, int, 0, 2),
        KL_FIELD(AutoBackup, bool, false, true),
        KL_FIELD(AutoBackupDays, int, 1, 7),
        KL_FIELD(BackupMode, int, bmEigeneDateien, bmOrdner),
        KL_FIELD(Backuppath, QString, QString(), QStringLiteral("/srv/backup")),
        KL_FIELD(BackuppathSQL, QString, QStringLiteral("C:\\Programme\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Backup"),
                 QStringLiteral("/var/backup")),
        KL_FIELD(BackupRechner, QString, QString(), QStringLiteral("PC1;PC2")),
        KL_FIELD(BackupRechnerAktiv, bool, false, true),
        KL_FIELD(AutoBackupLastBackup, double, 0, 45100),
        KL_FIELD(CheckUpdate, bool, true, false),
        KL_FIELD(CheckUpdateMode, int, 2, 1),
        KL_FIELD(CheckUpdateLastCheck, double, Today, 45200),
        KL_FIELD(LetzterAbgleich, double, Today, Today),  // read only
        KL_FIELD(AutoAbgleich, bool, true, true),         // read only
        KL_FIELD(ActionStartProjectOnProgramStart, QString, QString(), QStringLiteral("{P1}")),
        KL_FIELD(ActionStartProjectOnProgramStartAsk, bool, false, true),
        KL_FIELD(ActionStartProjectOnProgramStartTimeout, int, 5, 30),
        KL_FIELD(ActionStartProjectOnPause, QString, QString(), QStringLiteral("{P2}")),
        KL_FIELD(ActionAutoPauseFrom, double, EncodeTime(12, 0, 0, 0), EncodeTime(11, 30, 0, 0)),
        KL_FIELD(ActionAutoPauseTill, double, EncodeTime(13, 0, 0, 0), EncodeTime(12, 15, 0, 0)),
        KL_FIELD(ActionAutoPauseProject, QString, QString(), QStringLiteral("{P3}")),
        KL_FIELD(ActionAutoPauseAsk, bool, true, false),
        KL_FIELD(ActionAutoPauseActive, bool, false, true),
    };
}

// ConfigurationFields whose default depends on the computer (monitors, style, folders).
bool ComputerDependent(const char* Name)
{
    // The copy into a QByteArray makes == compare the characters; two const char pointers would be
    // compared by address.
    const QByteArray N(Name);
    return N == "TimeWindowFontColor" || N == "UseXPThemes" || N == "OutputFile" || N == "Backuppath";
}

// Uses three objects: Read takes the defaults from an empty text, Written carries the other values
// into the database, and Again starts fresh, so its values can only have come from the stored text
// or from the defaults.
TEST_P(ConfigurationTest, EveryFieldReadsItsDefaultAndRoundTrips)
{
    TConfiguration Read;
    ASSERT_TRUE(Read.ReadConfig(AdminNr));
    // Read is the newest object at this point, so the store has to be its own userparams.
    EXPECT_EQ(UserParamStore, &Read.userparams);
    EXPECT_FALSE(Read.UseOutlook);
    EXPECT_EQ(Read.FavoritenMax, 20);  // no key
    // OutputFile is left out of the loop below because its default contains the user's documents
    // folder, so it is compared here with a path built in the same way.
    EXPECT_EQ(Read.OutputFile, GetMyDocumentsDir() + QStringLiteral("/Export")) << "not the program folder";
    const auto Cases = ConfigurationFields();
    for (const FieldCase& F : Cases)
        if (!ComputerDependent(F.Name)) {
            EXPECT_EQ(F.Get(Read), F.Default) << F.Name;
        }

    TConfiguration Written;
    // Fills each listed field, including the computer-dependent ones. Their defaults are not
    // compared, but their saved values are.
    for (const FieldCase& F : Cases)
        F.Set(Written, F.Other);
    // Set to true on purpose: reading false afterwards proves that the value was dropped only if
    // something else had been there to save.
    Written.UseOutlook = true;
    ASSERT_TRUE(Written.WriteConfig(AdminNr));
    // SetUp left lastchange null, so it can only have been set by the WriteConfig call above.
    EXPECT_TRUE(LastChangeSet());

    TConfiguration Again;
    ASSERT_TRUE(Again.ReadConfig(AdminNr));
    for (const FieldCase& F : Cases)
        EXPECT_EQ(F.Get(Again), F.Other) << F.Name;
    EXPECT_FALSE(Again.UseOutlook);  // never kept
    const QString Text = StoredSettings();
    EXPECT_FALSE(Text.contains(QStringLiteral("Hallo")));  // the mail text is stored as hex
    // The search ignores case, so the key would be found in any spelling.
    EXPECT_FALSE(Text.contains(QStringLiteral("LetzterAbgleich"), Qt::CaseInsensitive));
    // The fields whose names begin with Action are kept in a section of their own, under keys
    // without that prefix, as in StartProjectOnProgramStartTimeout.
    EXPECT_TRUE(Text.contains(QStringLiteral("[Actions]")));
}

// Feeds hand-written texts to ReadConfig. The lines end in a bare \n here, while other tests use
// \r\n, so both line ends have to be understood.
TEST_P(ConfigurationTest, StoredTextsReadWithTheirRules)
{
    // Check receives the object after a successful ReadConfig and holds the expectations that
    // belong to its Text.
    struct Case { const char* Text; std::function<void(const TConfiguration&)> Check; };
    const std::vector<Case> Cases = {
        {"[Config]\nBackupRechner=PC7\nBackupRechnerAktiv=1\nLockWorkStationOnPause=1\nTimeWindowFontname=Mono\n",
         [](const TConfiguration& C) {
             EXPECT_EQ(C.BackupRechner, QStringLiteral("PC7"));
             EXPECT_TRUE(C.BackupRechnerAktiv);
             // The key in the text is spelled with a capital S in WorkStation, unlike the member,
             // so the two names must not be assumed equal.
             EXPECT_TRUE(C.LockWorkstationOnPause);
             EXPECT_EQ(C.TimeWindowFontname, QStringLiteral("Mono"));
         }},
        {"[Actions]\nStartProjectOnProgramStartTimeout=120\nAutoPauseFrom=abc\nAutoPauseTill=\n",
         [](const TConfiguration& C) {
             // A timeout that is too large is cut to the upper limit: 120 becomes 59 and not the
             // default of 5. The sizes in the next test behave differently and fall back to their
             // default.
             EXPECT_EQ(C.ActionStartProjectOnProgramStartTimeout, 59);
             // Text that is no time gives the default of 12:00, and the empty value on the next
             // line gives 13:00. Both are fractions of a day, so 12:00 is 0.5.
             EXPECT_DOUBLE_EQ(C.ActionAutoPauseFrom, EncodeTime(12, 0, 0, 0));
             EXPECT_DOUBLE_EQ(C.ActionAutoPauseTill, EncodeTime(13, 0, 0, 0));
         }},
        {"[Config]\nLetzterAbgleich=2024-13-45\nCheckUpdateLastCheck=kein Datum\nAutoBackupLastBackup=x\n",
         [](const TConfiguration& C) {  // no date: the previous values stay
             EXPECT_DOUBLE_EQ(C.LetzterAbgleich, 1234);
             EXPECT_DOUBLE_EQ(C.CheckUpdateLastCheck, 1234);
             EXPECT_DOUBLE_EQ(C.AutoBackupLastBackup, 1234);
         }},
    };
    for (const Case& K : Cases) {
        // Adds the text to each failure message, including those raised inside the Check lambda.
        SCOPED_TRACE(K.Text);
        SetSettings(QString::fromUtf8(K.Text));
        // A new object for each case, so that no value read from the text before can satisfy a
        // check.
        TConfiguration C;
        // Has to come before ReadConfig. 1234 is neither 0 nor the current day, so finding it
        // afterwards shows that the unreadable dates left the fields alone.
        C.LetzterAbgleich = C.CheckUpdateLastCheck = C.AutoBackupLastBackup = 1234;
        ASSERT_TRUE(C.ReadConfig(AdminNr));
        K.Check(C);
    }
}

// Enumerations and sizes are taken only inside their range.
TEST_P(ConfigurationTest, EnumerationsAndSizesOutsideTheirRangeReadAsTheDefault)
{
    // Key is the name used in the text, which may differ in case from the member, as Displaymode
    // does. Get casts enumerations to int, so that one table serves them and the sizes.
    struct Case { const char* Key; const char* Value; std::function<int(const TConfiguration&)> Get; int Expected; };
    auto Dock = [](const TConfiguration& C) { return int(C.TimeWindowDockmode); };
    auto ToDoFont = [](const TConfiguration& C) { return C.ToDoFontSize; };
    auto Font = [](const TConfiguration& C) { return C.TimeWindowFontSize; };
    const std::vector<Case> Cases = {
        {"TimeWindowDockmode", "99", Dock, int(TKLDockmode::dmCenter)},
        {"TimeWindowDockmode", "-1", Dock, int(TKLDockmode::dmCenter)},
        {"TimeWindowDockmode", "3", Dock, int(TKLDockmode::dmRight)},
        {"TimeWindowDockmode", "0", Dock, int(TKLDockmode::dmNone)},
        {"ToDoFontSize", "-7", ToDoFont, 7},
        {"ToDoFontSize", "4", ToDoFont, 7},
        {"ToDoFontSize", "11", ToDoFont, 7},
        {"ToDoFontSize", "5", ToDoFont, 5},
        {"ToDoFontSize", "10", ToDoFont, 10},
        {"ToDoFontSize", "x", ToDoFont, 7},
        {"TimeWindowFontSize", "31", Font, 11},
        {"TimeWindowFontSize", "30", Font, 30},
        // Beyond int: it must not wrap round into the range.
        {"TimeWindowFontSize", "4294967308", Font, 11},
        {"Displaymode", "5", [](const TConfiguration& C) { return int(C.DisplayMode); }, dmProjektTagesSumme},
        {"SyncStartMode", "4", [](const TConfiguration& C) { return int(C.SyncStartMode); }, ssmManual},
        {"TimeWindowTransparentFaktor", "0", [](const TConfiguration& C) { return C.TimeWindowTransparentFaktor; }, 60},
        {"TimeWindowTransparentFaktor", "101", [](const TConfiguration& C) { return C.TimeWindowTransparentFaktor; }, 60},
        {"TimeWindowButtonSize", "3", [](const TConfiguration& C) { return C.TimeWindowButtonSize; }, 0},
        {"ToDoTransparentFaktor", "-5", [](const TConfiguration& C) { return C.ToDoTransparentFaktor; }, 60},
        {"ToDoWidth", "0", [](const TConfiguration& C) { return C.ToDoWidth; }, 145},
        {"ToDoWidth", "-300", [](const TConfiguration& C) { return C.ToDoWidth; }, 145},
        {"ToDoMode", "4", [](const TConfiguration& C) { return int(C.ToDoMode); }, tmAll},
        {"ToDoSortMode", "5", [](const TConfiguration& C) { return int(C.ToDoSortMode); }, smSortDatum},
        {"OutputMode", "4", [](const TConfiguration& C) { return int(C.OutputMode); }, omPrinter},
        {"OutputOrientation", "2", [](const TConfiguration& C) { return int(C.OutputOrientation); }, ooPortrait},
        {"BackupMode", "3", [](const TConfiguration& C) { return int(C.BackupMode); }, bmEigeneDateien},
        {"BackupMode", "2", [](const TConfiguration& C) { return int(C.BackupMode); }, bmU3Stick},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(std::string(K.Key) + "=" + K.Value);
        SetSettings(QStringLiteral("[Config]\r\n%1=%2\r\n").arg(QLatin1String(K.Key), QLatin1String(K.Value)));
        TConfiguration C;
        ASSERT_TRUE(C.ReadConfig(AdminNr));
        EXPECT_EQ(K.Get(C), K.Expected);
    }
}

// The shared file outranks the user's own settings: the user asks for the update check,
// Update/CheckActive is false in the shared file, and the field ends up false.
TEST_P(ConfigurationTest, SharedFileSwitchesUpdateCheckOff)
{
    SetSettings(QStringLiteral("[Config]\nCheckUpdate=1\n"));
    // Has to be written before ReadConfig, which is where the two settings are combined.
    WriteGlobalParam(QStringLiteral("Update"), QStringLiteral("CheckActive"), false);
    TConfiguration C;
    ASSERT_TRUE(C.ReadConfig(AdminNr));
    EXPECT_FALSE(C.CheckUpdate);
    EXPECT_TRUE(C.UseHotkeys);  // the rest is read as usual
}

// Reading must fail before it touches any field, so that a failed ReadConfig does not replace the
// current settings with defaults.
TEST_P(ConfigurationTest, UnknownOrEmptyUserChangesNothing)
{
    TConfiguration C;
    // 99 is not the default of 145, so a read that filled in defaults before failing would be
    // noticed.
    C.ToDoWidth = 99;
    // Gives the object a text that could be saved, so the refusals below are due to the empty user
    // number and not to an empty text.
    C.userparams.Add(QStringLiteral("[Config]"));
    EXPECT_FALSE(C.ReadConfig(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
    EXPECT_FALSE(C.ReadConfig(QString()));
    EXPECT_EQ(C.ToDoWidth, 99);
    EXPECT_FALSE(C.WriteConfig(QString()));
    EXPECT_FALSE(C.WriteUserParamsToDB(QString()));
}

// WriteUserParamsToDB compares the userparams text with the stored one and writes only if they
// differ. Case counts as a difference, because otherwise a changed filter such as abc to ABC would
// be lost.
TEST_P(ConfigurationTest, SavingComparesTheTextExactly)
{
    // Has the layout that userparams gives back, with \r\n and an empty line after the section.
    // The text is compared as a whole, so another layout could count as a change.
    SetSettings(QStringLiteral("[Config]\r\nFilter=abc\r\n\r\n"));
    TConfiguration C;
    ASSERT_TRUE(C.ReadConfig(AdminNr));
    ASSERT_EQ(C.Filter, QStringLiteral("abc"));

    // The same text again: nothing is written, lastchange stays empty.
    ASSERT_TRUE(C.WriteUserParamsToDB(AdminNr));
    EXPECT_FALSE(LastChangeSet());

    // Only the letter case differs: it is a change, and it is saved.
    WriteUserParams(C.userparams, QStringLiteral("Config"), QStringLiteral("Filter"), QStringLiteral("ABC"));
    ASSERT_TRUE(C.WriteUserParamsToDB(AdminNr));
    // QString::contains respects case by default, so a row still holding Filter=abc fails here.
    EXPECT_TRUE(StoredSettings().contains(QStringLiteral("Filter=ABC")));
    EXPECT_TRUE(LastChangeSet());
    TConfiguration Again;
    ASSERT_TRUE(Again.ReadConfig(AdminNr));
    EXPECT_EQ(Again.Filter, QStringLiteral("ABC"));
}

TEST_P(ConfigurationTest, WriteErrorIsShownAndFalse)
{
    TConfiguration C;
    ASSERT_TRUE(C.ReadConfig(AdminNr));
    // Makes the text differ from the stored one, since an unchanged text is not written and would
    // give no error.
    WriteUserParams(C.userparams, QStringLiteral("Config"), QStringLiteral("Filter"), QStringLiteral("x"));
    // A database without the users table.
    kl::test::TestDatabase Empty(GetParam());
    auto EmptyConn = Empty.Connect();
    // WriteUserParamsToDB takes no connection as an argument, so the test swaps the main one to
    // make it fail.
    MainConnection = EmptyConn.get();
    DialogRecorder Dialogs;
    EXPECT_FALSE(C.WriteUserParamsToDB(AdminNr));
    // Put back before the assertions: a failing ASSERT returns at once and would leave
    // MainConnection pointing at a connection destroyed on the way out.
    MainConnection = Conn.get();
    ASSERT_FALSE(Dialogs.Requests.empty());
    bool Found = false;
    // More than one dialog may have been recorded, so it is enough that one begins with this text.
    // What follows the two \r is not compared.
    for (const auto& R : Dialogs.Requests)
        Found = Found || R.Content.startsWith(QStringLiteral("Fehler beim Schreiben der Benutzereinstellungen "
                                                              "in die Datenbank.\r\r"));
    EXPECT_TRUE(Found);
}

// users.settings is read by every database user: a mail or FTP password an
// older version stored there moves to the user's own store at the next read.
TEST_P(ConfigurationTest, PasswordsInTheSettingsMoveOnceToTheUsersOwnStore)
{
    // Declared before R and therefore destroyed after it, so the environment no longer names the
    // folder when it is deleted.
    QTemporaryDir Config;
    const QByteArray SavedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString SavedUser = CurrentUserNr;
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    // Secrets are kept under the current user's number, so it has to match the user whose settings
    // are read.
    CurrentUserNr = AdminNr;
    // Restores the environment and the user in its destructor, which also runs when an ASSERT
    // leaves the test early.
    struct Restore {
        QByteArray Config;
        QString User;
        ~Restore()
        {
            qputenv("XDG_CONFIG_HOME", Config);
            CurrentUserNr = User;
        }
    } R{SavedConfig, SavedUser};
    // Builds the form in which the settings text holds a password: encrypted with PasswordKey,
    // then written as hex so that it fits on one key=value line.
    auto Scrambled = [](const char* Password) {
        return StringToHex(EncryptPassword(QString::fromUtf8(Password), PasswordKey));
    };
    // Puts three passwords in two sections, mixed with ordinary keys, to show that the passwords
    // go and their neighbours stay.
    SetSettings(QStringLiteral("[Email]\r\nUseSMTP=1\r\nPassword=%1\r\nUsername=buero\r\n\r\n"
                               "[FTP]\r\nHost=ftp.example.org\r\nPassword=%2\r\nFWPassword=%3\r\n\r\n")
                    .arg(Scrambled("Mail-Geheim"), Scrambled("Ftp-Geheim"), Scrambled("Wand-Geheim")));
    TConfiguration C;
    ASSERT_TRUE(C.ReadConfig(AdminNr));
    const QString Stored = StoredSettings();
    // Looks for the key name in any case, which also covers FWPassword.
    EXPECT_FALSE(Stored.contains(QStringLiteral("Password"), Qt::CaseInsensitive)) << Stored.toStdString();
    for (const char* Kept : {"UseSMTP=1", "Username=buero", "Host=ftp.example.org"})
        EXPECT_TRUE(Stored.contains(QLatin1String(Kept))) << Kept;
    // The text in memory has to be cleaned as well as the row, or the next save would write the
    // passwords back into the database.
    EXPECT_EQ(C.userparams.Text(), Stored);
    EXPECT_EQ(ReadUserSecret(QStringLiteral("Email"), QStringLiteral("Password")), QStringLiteral("Mail-Geheim"));
    EXPECT_EQ(ReadUserSecret(QStringLiteral("FTP"), QStringLiteral("Password")), QStringLiteral("Ftp-Geheim"));
    EXPECT_EQ(ReadUserSecret(QStringLiteral("FTP"), QStringLiteral("FWPassword")), QStringLiteral("Wand-Geheim"));
    QFile Store(Config.filePath(QStringLiteral("Kelvo/registry.ini")));
    ASSERT_TRUE(Store.open(QIODevice::ReadOnly));
    // All three passwords contain Geheim, so one search shows that none of them stands in the
    // store as plain text.
    EXPECT_FALSE(Store.readAll().contains("Geheim"));
    // Masks out reading and writing by the owner; any bit left over would be a right for group or
    // others, or an execute right. The User flags are masked too, because Qt reports the rights of
    // the current user separately.
    EXPECT_EQ(Store.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0);

    // The store is per user: another user's password is not this one's.
    CurrentUserNr = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    EXPECT_TRUE(ReadUserSecret(QStringLiteral("Email"), QStringLiteral("Password")).isEmpty());
    CurrentUserNr = AdminNr;

    // A value that turns up again (from a copy of old settings) is removed;
    // the one kept on this computer stays.
    SetSettings(QStringLiteral("[Email]\r\nPassword=%1\r\n\r\n").arg(Scrambled("Alt")));
    TConfiguration Again;
    ASSERT_TRUE(Again.ReadConfig(AdminNr));
    EXPECT_FALSE(StoredSettings().contains(QStringLiteral("Password")));
    EXPECT_EQ(ReadUserSecret(QStringLiteral("Email"), QStringLiteral("Password")), QStringLiteral("Mail-Geheim"));

    // Settings without a password are not written back.
    SetSettings(QStringLiteral("[Config]\r\nFilter=abc\r\n\r\n"));
    TConfiguration Plain;
    ASSERT_TRUE(Plain.ReadConfig(AdminNr));
    // SetSettings cleared lastchange, so a null value here means that ReadConfig did not write the
    // row.
    EXPECT_FALSE(LastChangeSet());
}

// TEST_P bodies run only for the parameters an instantiation supplies; here these are the database
// kinds that GetParam returns.
KL_INSTANTIATE_DB_TESTS(ConfigurationTest);

} // namespace
