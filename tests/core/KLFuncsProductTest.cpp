/*
 * Checks rounding, text, path and database helpers, mostly by running tables of inputs against
 * exact expected results. Many of these helpers read process-wide state: the session hooks, the
 * format settings, the overridable clock, the main connection and its database type. A test sets
 * the state it needs, calls the helper and leaves the reset to the fixture's TearDown, so a new
 * test that touches such state belongs on a fixture. The database cases create their own tables
 * and read them back through the global connection that their fixture publishes.
 */
#include "core/KLFuncsProduct.h"

#include "base/dzDb.h"
#include "core/KLDataset.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/TestDatabases.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kl;

namespace {

// Puts the session hooks and the format settings back after each test.
class ProductTest : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test body early, so a changed separator or a frozen
    // clock does not leak into the next test of the process.
    void TearDown() override
    {
        // Assigning an empty session drops the installed lambdas. One of them holds a reference to
        // a local of its test, which is already destroyed at this point.
        KLFuncsSession = {};
        FormatSettings = GermanFormatSettings();
        ShortTimeFormatText = QStringLiteral("hh:nn");
        SetNowOverride(nullptr);
    }
    // The values are captured by copy, so the hooks stay valid after this call returns. Calling it
    // again replaces all three.
    void HotKeys(bool On, bool Registered, int Modifier)
    {
        KLFuncsSession.UseHotkeys = [On] { return On; };
        KLFuncsSession.HotkeysRegistered = [Registered] { return Registered; };
        KLFuncsSession.HotKeyModifier = [Modifier] { return Modifier; };
    }
};

} // namespace

TEST(RoundMinutes, Table)
{
    // Billing is the period for rmmBillingPeriod only. Threshold is compared with the remainder:
    // 67 in steps of 15 leaves 7, which reaches 5, so the result is 75. A remainder equal to the
    // threshold rounds up too, as 61 in steps of 10 with threshold 1 gives 70.
    struct Case { int Minutes; TKLRoundMinutesMode Mode; int Billing; int Threshold; int Expected; };
    // A remainder of 0 stays put even with threshold 0. A mode value outside the enumeration
    // leaves the minutes unchanged, as rmmOff does.
    const Case Cases[] = {
        {62, rmm15min, 0, 5, 62},           // remainder 2 below the threshold
        {67, rmm15min, 0, 5, 75},
        {60, rmm15min, 0, 0, 60},           // a multiple is not lifted by a whole period
        {45, rmm45min, 0, 1, 45},
        {1, rmm60min, 0, 0, 60},
        {0, rmm5min, 0, 0, 0},
        {61, rmm5min, 0, 0, 65},
        {61, rmm10min, 0, 1, 70},
        {31, rmm30min, 0, 1, 60},
        {46, rmm45min, 0, 0, 90},
        {23, rmmBillingPeriod, 6, 0, 24},
        {23, rmmBillingPeriod, 0, 0, 23},   // no billing unit: unchanged
        {23, rmmBillingPeriod, -5, 0, 23},
        {59, rmm15min, 0, 20, 59},          // threshold above the period never rounds
        {50, rmmOff, 0, 0, 50},
        {50, TKLRoundMinutesMode(99), 0, 0, 50},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RoundMinutes(C.Minutes, C.Mode, C.Billing, C.Threshold), C.Expected)
            << C.Minutes << " mode " << int(C.Mode) << " threshold " << C.Threshold;
}

TEST(MinutesSince, DaysHoursMinutesWithoutSeconds)
{
    const TDateTime Base = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    // The later time comes first. Seconds are cut off, not rounded: 1:30:59 gives 90, not 91.
    EXPECT_EQ(MinutesSince(Base + EncodeTime(1, 30, 59, 0), Base), 90);
    EXPECT_EQ(MinutesSince(Base + 2 + EncodeTime(0, 5, 0, 0), Base), 2 * 1440 + 5);
    // Before after Now: counted from Now on the next day.
    EXPECT_EQ(MinutesSince(EncodeTime(1, 0, 0, 0), EncodeTime(23, 0, 0, 0)), 120);
}

TEST_F(ProductTest, FormatSyncAge)
{
    // One o'clock at night keeps elapsed hours and calendar days apart: 23:00 of the day before is
    // only two hours back.
    const TDateTime Current = EncodeDateTime(2024, 3, 10, 1, 0, 0, 0);
    SetNowOverride([Current] { return Current; });
    // A zero time stands for no synchronisation and gets its own sentence instead of an age.
    EXPECT_EQ(FormatSyncAge(0), "noch keine Synchronisation vorgenommen");
    // A TDateTime counts days, so 59.0 / 1440 is 59 minutes, the last value before the text
    // changes to hours.
    EXPECT_EQ(FormatSyncAge(Current - 59.0 / 1440), "vor 59 Minuten");
    EXPECT_EQ(FormatSyncAge(Current - 90.0 / 1440), "vor 1,5 Stunden");
    // Yesterday 23:00 seen at 01:00: hours, not days.
    EXPECT_EQ(FormatSyncAge(EncodeDateTime(2024, 3, 9, 23, 0, 0, 0)), "vor 2,0 Stunden");
    // Days count calendar days: 3 March 23:00 to 10 March 01:00.
    EXPECT_EQ(FormatSyncAge(EncodeDateTime(2024, 3, 3, 23, 0, 0, 0)), "vor 7 Tagen");
    // The separator is read at the time of the call, so a changed setting shows at once.
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(FormatSyncAge(Current - 90.0 / 1440), "vor 1.5 Stunden");
}

TEST_F(ProductTest, HotkeyTexts)
{
    // The modifier is a sum of bits: 1 Alt, 2 Strg, 4 Shift, 8 Windows. So 5 is Shift+Alt and 7 is
    // all three. Alt alone and 9, Alt with Windows, yield an empty text.
    EXPECT_EQ(GetHotkeyModifierText(3), "Strg+Alt");
    EXPECT_EQ(GetHotkeyModifierText(5), "Shift+Alt");
    EXPECT_EQ(GetHotkeyModifierText(6), "Strg+Shift");
    EXPECT_EQ(GetHotkeyModifierText(7), "Strg+Shift+Alt");
    EXPECT_EQ(GetHotkeyModifierText(8), "Windows");
    EXPECT_EQ(GetHotkeyModifierText(1), "");
    EXPECT_EQ(GetHotkeyModifierText(9), "");

    // The marker is the two characters # and 9, not a tab. It separates the caption from the key,
    // and Win is the placeholder that the configured modifier replaces.
    const QString Caption = QStringLiteral("Stempeln#9Win+S");
    HotKeys(false, true, 3);
    // With hotkeys switched off the text is cut at the marker; a caption without a marker passes
    // through.
    EXPECT_EQ(ApplyHotkeyText(Caption), "Stempeln");
    EXPECT_EQ(ApplyHotkeyText("Ohne Kürzel"), "Ohne Kürzel");
    HotKeys(true, false, 3);
    // Switched on but not registered leaves the caption as it is, marker included.
    EXPECT_EQ(ApplyHotkeyText(Caption), Caption);
    HotKeys(true, true, 3);
    EXPECT_EQ(ApplyHotkeyText(Caption), "Stempeln\t\tStrg+Alt+S");

    // Ctrl+Alt with a function key switches the console: not offered.
    struct Case { int Modifier; const char* Text; const char* Shown; };
    // For modifier 3 the key part is removed whether a marker, a tab or a blank precedes it, and
    // the blank left at the end goes too. Other modifiers keep that blank before the two tabs.
    // Ende is no function key, so it is shown even with Strg+Alt.
    for (const Case& C : {Case{3, "Nach&trag #9(Win+F10)", "Nach&trag"},
                          Case{3, "Projekt&manager\t(Win+F7)", "Projekt&manager"},
                          Case{3, "Arbeit beenden (Win+F5)", "Arbeit beenden"},
                          Case{7, "Neue Aufgabe #9(Win+F11)", "Neue Aufgabe \t\t(Strg+Shift+Alt+F11)"},
                          Case{6, "Nach&trag #9(Win+F10)", "Nach&trag \t\t(Strg+Shift+F10)"},
                          Case{3, "Pause#9(Win+Ende)", "Pause\t\t(Strg+Alt+Ende)"}}) {
        HotKeys(true, true, C.Modifier);
        EXPECT_EQ(ApplyHotkeyText(QString::fromUtf8(C.Text)), QString::fromUtf8(C.Shown)) << C.Text;
    }
    EXPECT_FALSE(HotkeyReachesProgram(3, QStringLiteral("F12")));
    EXPECT_TRUE(HotkeyReachesProgram(3, QStringLiteral("S")));
    EXPECT_TRUE(HotkeyReachesProgram(8, QStringLiteral("F1")));
}

TEST_F(ProductTest, ApplyHotkeyTextsToAFormOnlyWhenRegistered)
{
    QWidget Form;
    // The form is the parent, which lets the helper find the action and also frees it with the
    // form.
    auto* Action = new QAction(QStringLiteral("Start#9Win+A"), &Form);
    Action->setToolTip(QStringLiteral("Startet#9Win+A"));
    auto* Button = new QPushButton(&Form);
    Button->setToolTip(QStringLiteral("Knopf#9Win+B"));

    HotKeys(true, false, 6);
    ApplyHotkeyTexts(&Form);
    EXPECT_EQ(Button->toolTip(), "Knopf#9Win+B");

    HotKeys(true, true, 6);
    ApplyHotkeyTexts(&Form);
    // A null form must be accepted without a crash.
    ApplyHotkeyTexts(nullptr);
    // For the action both text and tooltip are converted.
    EXPECT_EQ(Action->text(), "Start\t\tStrg+Shift+A");
    EXPECT_EQ(Action->toolTip(), "Startet\t\tStrg+Shift+A");
    EXPECT_EQ(Button->toolTip(), "Knopf\t\tStrg+Shift+B");
}

TEST(ProductTexts, ProjectStatesAndInputColor)
{
    struct Case { TProjectState State; bool ShowActive; const char* Text; };
    // Only the running state is listed with both flags: its text appears on request, while the
    // paused state is named even with the flag false.
    const Case Cases[] = {
        {psRunning, true, "Aktiv"},       {psRunning, false, ""},
        {psPaused, false, "Pausiert"},    {psCancled, false, "Abgebrochen"},
        {psFinished, true, "Abgeschlossen"}, {psInactive, false, "Inaktiv"},
        {psAccounted, false, "Abgerechnet"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(GetProjectStateText(C.State, C.ShowActive), QString::fromUtf8(C.Text)) << int(C.State);
    EXPECT_EQ(GetInputColor(1), clWindow);
    // Any count other than exactly one gets the highlight colour here, both none and several.
    EXPECT_EQ(GetInputColor(0), clInfoBk);
    EXPECT_EQ(GetInputColor(2), clInfoBk);
}

TEST(ProductTexts, FormatContactCaption)
{
    // Salutation is an index, with 2 for Herr and 3 for Frau; 0 and values outside the table add
    // nothing. The slash appears only when name and description both have text, so a name of
    // blanks counts as empty.
    struct Case { const char* Name; const char* Description; int Salutation; const char* Text; };
    const Case Cases[] = {
        {"", "", 0, " (Ansprechpartner)"},
        {"Meier", "", 0, "Meier (Ansprechpartner)"},
        {"Meier", "Einkauf\r\n ", 2, "Meier / Herr Einkauf (Ansprechpartner)"},
        {"  ", "Einkauf", 3, "Frau Einkauf (Ansprechpartner)"},
        {"Meier", "", -1, "Meier (Ansprechpartner)"},
        {"Meier", "", 9, "Meier (Ansprechpartner)"},  // beyond the table: no salutation
    };
    for (const Case& C : Cases) {
        // The old content shows that the output parameter is replaced, not appended to.
        QString Text = QStringLiteral("old");
        FormatContactCaption(ctContact, QString::fromUtf8(C.Name), QString::fromUtf8(C.Description), Text,
                             C.Salutation);
        EXPECT_EQ(Text, QString::fromUtf8(C.Text));
    }
}

TEST_F(ProductTest, TimeFormat)
{
    const TFormatSettings Saved = FormatSettings;
    const QString SavedText = ShortTimeFormatText;
    struct Restore {
        std::function<void()> F;
        // Puts back the values found on entry when the scope ends, also after a failure. This
        // happens before TearDown, which then sets the German format.
        ~Restore() { F(); }
    } Restored{[&] { FormatSettings = Saved; ShortTimeFormatText = SavedText; }};
    FormatSettings.ShortTimeFormat = QStringLiteral("hh:nn");
    FormatSettings.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // An empty AM string means a 24-hour clock, so no AM/PM suffix may appear.
    FormatSettings.TimeAMString.clear();
    InitTimeFormat();
    // The long format takes over the short one, which drops the seconds.
    EXPECT_EQ(FormatSettings.LongTimeFormat, "hh:nn");
    EXPECT_EQ(ShortTimeFormatText, "hh:nn");
    FormatSettings.TimeAMString = QStringLiteral("AM");
    InitTimeFormat();
    EXPECT_EQ(ShortTimeFormatText, "hh:nn AM/PM");
}

TEST_F(ProductTest, ReportPath)
{
    QTemporaryDir Configured;
    // Trailing slashes, backslashes and blanks are stripped before a single slash is added.
    KLFuncsSession.ReportPath = [&Configured] { return Configured.path() + QStringLiteral("/ \\ "); };
    EXPECT_EQ(GetReportPath(), Configured.path() + u'/');

    // Marked as not found: the Reports folder beside the program.
    const QString Reports = QCoreApplication::applicationDirPath() + QStringLiteral("/Reports");
    const bool Made = QDir().mkpath(Reports);
    // The ReportPath hook is still installed, so this also shows that the not-found mark takes
    // precedence over a configured path.
    KLFuncsSession.ReportPathNotFound = [] { return true; };
    EXPECT_EQ(GetReportPath(), Reports + u'/');
    if (Made)
        QDir(Reports).removeRecursively();
}

namespace {

// Publishes the fixture's connection as the global one, because the helpers under test take no
// connection argument.
class ProductDbTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // After a skip or a fatal failure in the base there may be no connection to publish.
        if (IsSkipped() || HasFatalFailure())
            return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        // The global is a raw pointer, so it is cleared before the base class takes its connection
        // down.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }
};

} // namespace

TEST_P(ProductDbTest, CountUsersLeavesOutTheAdministratorAndCancelledUsers)
{
    Conn->Execute("create table users (user_nr varchar(38) primary key, shortcut varchar(20), "
                  "storniert datetime, active integer)");
    // Each row stands for one rule: the administrator is left out, A counts twice, B is a user but
    // not active, and C has a cancellation date. That leaves A and B as users and A alone as
    // active.
    const char* const Rows[][3] = {
        {"KLADMIN", nullptr, "1"}, {"A", nullptr, "1"}, {"B", nullptr, "0"}, {"C", "2020-01-01 00:00:00", "1"},
    };
    int N = 0;
    for (const auto& R : Rows)
        Conn->Execute("insert into users (user_nr, shortcut, storniert, active) values (?, ?, ?, ?)",
                      {QString::number(++N), R[0], R[1] ? QVariant(QString(R[1])) : QVariant(),
                       QString(R[2]).toInt()});
    EXPECT_EQ(CountUsers(), 2);
    EXPECT_EQ(CountActiveUsers(), 1);
}

TEST_P(ProductDbTest, FormatClientAddress)
{
    Conn->Execute("create table clients (client_nr varchar(38) primary key, address1 varchar(50), "
                  "address2 varchar(50), zip varchar(10), city varchar(50), state varchar(50), "
                  "country varchar(50))");
    // Cols follows the column order of the table, since the insert names no columns. A CSV value
    // switches to the semicolon separator and adds the check with quotes escaped as /".
    struct Case { const char* Nr; const char* Cols[6]; const char* Joined; const char* CSV; };
    const Case Cases[] = {
        {"1", {"Hauptstr. 1", "", "12345", "Berlin", "", "DE"}, "Hauptstr. 1, 12345 Berlin, DE", nullptr},
        {"2", {"Postfach 7", "Hof 2", "", "Berlin", "BE", ""}, "Postfach 7, Hof 2, Berlin, BE", nullptr},
        {"3", {"", "", "12345", "", "", ""}, "12345", nullptr},
        {"4", {"", "", "", "", "", ""}, "", nullptr},
        {"5", {"Haus \"Zur Linde\"", "", "", "Ulm", "", ""}, "Haus \"Zur Linde\"; Ulm",
         "Haus /\"Zur Linde/\"; Ulm"},
    };
    for (const Case& C : Cases)
        Conn->Execute("insert into clients values (?, ?, ?, ?, ?, ?, ?)",
                      {C.Nr, C.Cols[0], C.Cols[1], C.Cols[2], C.Cols[3], C.Cols[4], C.Cols[5]});
    for (const Case& C : Cases) {
        auto D = DataOpenSQL(QStringLiteral("select * from clients where client_nr = ?"), {C.Nr});
        ASSERT_TRUE(D);
        const QString Sep = C.CSV ? QStringLiteral("; ") : QStringLiteral(", ");
        EXPECT_EQ(FormatClientAddress(D.get(), Sep, false), QString::fromUtf8(C.Joined)) << C.Nr;
        if (C.CSV) {
            EXPECT_EQ(FormatClientAddress(D.get(), Sep, true), QString::fromUtf8(C.CSV));
        }
    }
    // Without a state column the address still reads.
    auto D = DataOpenSQL(QStringLiteral("select address1, city from clients where client_nr = '2'"));
    EXPECT_EQ(FormatClientAddress(D.get(), QStringLiteral(", "), false), "Postfach 7, Berlin");
    // A null dataset gives an empty address instead of an error.
    EXPECT_EQ(FormatClientAddress(nullptr, QStringLiteral(", "), false), "");
}

// googletest runs the TEST_P cases only for the parameters instantiated here.
KL_INSTANTIATE_DB_TESTS(ProductDbTest);
