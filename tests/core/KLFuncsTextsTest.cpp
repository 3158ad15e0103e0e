/*
 * Checks the German display texts built for priorities, security levels, rounded times, captions,
 * durations and read progress. The plain tests walk tables of inputs with expected texts, while
 * CaptionDbTest fills a small database and lets the caption functions look names up by GUID.
 * Behaviour that depends on the session comes in through the hooks of KLFuncsSession, which are
 * global, so whoever sets one assigns an empty session afterwards. The database tests likewise
 * share MainConnection and CurrentDatabaseType, set after the base set-up and put back before the
 * base tear-down.
 */
#include "core/KLFuncsTexts.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kl;

// Each row feeds one number to several unrelated enumerations, so a column is right only for its
// own function. An unknown priority falls back to "Normal" with image 90, whereas an unknown
// security level, document type or relation state gives an empty text. For the values 0 to 5 the
// image index is 93 minus the value.
TEST(KLFuncsTexts, EnumerationTexts)
{
    struct Case { int Value; const char* Priority; int Image; const char* Security; const char* Document;
                  const char* Relation; };
    const Case Cases[] = {
        {0, "Sofort", 93, "keine", "Datensafe", "< unbekannt >"},
        {1, "Höchste", 92, "Niedrig", "Datensafe nicht edit.", "Sehr gut"},
        {2, "Hoch", 91, "Mittel", "Verknüpfung", "Gut"},
        {3, "Normal", 90, "Hoch", "Vorlage", "Problemlos"},
        {4, "Niedrig", 89, "Sehr hoch", "Notiz", "Angespannt"},
        {5, "Niedrigste", 88, "Streng vertraulich", "", "Kritisch"},
        {6, "Normal", 90, "", "", "Wiederhergestellt"},
        {9, "Normal", 90, "", "", ""},
        {130, "Hoch", 91, "", "Verknüpfung", ""},  // bit 7 set: the low seven bits count
        {-1, "Normal", 90, "", "", ""},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(GetPriorityTextByIndex(C.Value), QString::fromUtf8(C.Priority)) << C.Value;
        // The index and the enum variant must agree for the same number, including values outside
        // the named range such as 9 and -1.
        EXPECT_EQ(GetPriorityText(TKLPriority(C.Value)), QString::fromUtf8(C.Priority)) << C.Value;
        EXPECT_EQ(GetPriorityImageIndex(TKLPriority(C.Value)), C.Image) << C.Value;
        // Security levels and relation states are not masked: 130 gives an empty text here, where
        // the low seven bits alone would be 2 and give "Mittel" and "Gut".
        EXPECT_EQ(GetSecurityLevelText(C.Value), QString::fromUtf8(C.Security)) << C.Value;
        EXPECT_EQ(GetDocumentTypeText(TDocumentType(C.Value)), QString::fromUtf8(C.Document)) << C.Value;
        EXPECT_EQ(GetRelationStateText(C.Value), QString::fromUtf8(C.Relation)) << C.Value;
    }
}

TEST(KLFuncsTexts, RoundingText)
{
    const TDateTime Day = EncodeDate(2024, 3, 10);
    const TDateTime From = Day + EncodeTime(8, 5, 0, 0);
    const TDateTime Till = Day + EncodeTime(9, 15, 0, 0);
    // The 40 seconds matter: 08:05:00 to 09:07:40 is 62.67 minutes, and the expected "62 Min."
    // shows that seconds are cut off, not rounded up to 63.
    const TDateTime Before = Day + EncodeTime(9, 7, 40, 0);
    // Till is the rounded end and Before the end as originally stamped. The duration in brackets
    // runs from From to Before, hence 62 minutes and not the 70 minutes up to 09:15.
    struct Case { TKLRoundMinutesMode Mode; TDateTime Till, Before; const char* Text; };
    const Case Cases[] = {
        {rmm15min, Till, Before, "Volle 15 Minuten (Originalstempel: 08:05 - 09:07 = 62 Min.)"},
        {rmmBillingPeriod, Till, Before, "Volle Abrechnungseinheit (Originalstempel: 08:05 - 09:07 = 62 Min.)"},
        {rmm5min, Till, 0, "Volle 5 Minuten"},       // no original time stored
        {rmm10min, Till, 0, "Volle 10 Minuten"},
        {rmm30min, Till, 0, "Volle 30 Minuten"},
        {rmm45min, Till, 0, "Volle 45 Minuten"},
        {rmm60min, Till, 0, "Volle 60 Minuten"},
        {rmm60min, Till, Till, ""},                  // nothing was rounded
        {rmmOff, Till, Before, ""},
    };
    for (const Case& C : Cases) {
        // The text starts out filled so that the rows expecting an empty result prove that the
        // function clears it.
        QString Text = QStringLiteral("old");
        GetRoundingText(C.Mode, Text, From, C.Till, C.Before);
        EXPECT_EQ(Text, QString::fromUtf8(C.Text)) << int(C.Mode);
    }
}

TEST(KLFuncsTexts, Captions)
{
    struct Case { const char* Client, * Main, * Project; int Id; const char* Number; const char* Text; };
    // Equal main and project names collapse into one, so "Web" and "Web" show once. A project
    // number sits in front of the project name, the id in front of the whole caption. An id of 0
    // is left out, and an id alone makes no caption: the last row has 12 but no names and stays
    // empty.
    const Case Cases[] = {
        {"Kunde", "Web", "Web", 0, "", "Kunde » Web"},
        {"", "Haupt", "Teil", 0, "P-7", "Haupt » [P-7] Teil"},
        {"Kunde", "Haupt", "Teil", 12, "P-7", "[12] Kunde » Haupt » [P-7] Teil"},
        {"Kunde", "", "", 12, "", "[12] Kunde"},
        {"", "", "", 12, "", ""},
    };
    for (const Case& C : Cases) {
        QString Text = QStringLiteral("old");
        FormatProjectCaption(QString::fromUtf8(C.Client), QString::fromUtf8(C.Main), QString::fromUtf8(C.Project),
                             Text, C.Id, QString::fromUtf8(C.Number));
        EXPECT_EQ(Text, QString::fromUtf8(C.Text));
    }
    EXPECT_EQ(FormatUserName("Anna", "Berg", 0), "Anna Berg");
    // A missing first name leaves no leading blank. Ids of 0 and -1 add no brackets, and names
    // made of blanks count as empty.
    EXPECT_EQ(FormatUserName("", "Berg", 17), "Berg [17]");
    EXPECT_EQ(FormatUserName(" ", " ", -1), "");
}

TEST(KLFuncsTexts, Durations)
{
    struct Case { int Minutes; bool Short; const char* Text; };
    // The size without its sign picks the unit: below 60 it stays in minutes, from 60 on it
    // becomes hours. Whole hours carry no decimals, others get two with a comma: 61 / 60 = 1.0167
    // becomes "1,02", and -90 becomes "-1,50".
    const Case Cases[] = {
        {-45, true, "-45 min."}, {45, false, "45 Minuten"}, {0, false, "0 Minuten"},
        {59, true, "59 min."},   {60, true, "1 h"},         {120, false, "2 Stunden"},
        {90, false, "1,50 Stunden"}, {-90, true, "-1,50 h"}, {61, true, "1,02 h"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FormatDurationWithUnit(C.Minutes, C.Short), QString::fromUtf8(C.Text)) << C.Minutes;

    EXPECT_EQ(FormatMinutes(90), "1:30");
    // Without this hook the line above gets hours and minutes with a colon; with it the same 90
    // minutes come out as decimal hours.
    KLFuncsSession.TimesDecimal = [] { return true; };
    EXPECT_EQ(FormatMinutes(90), "1,50");
    KLFuncsSession = {};

    // Whole days count with 1440 minutes each and seconds are dropped: 3:04:59 is 184 minutes, so
    // the total is 2880 + 184 = 3064.
    EXPECT_EQ(DateTimeToMinutes(2 + EncodeTime(3, 4, 59, 0)), 2 * 1440 + 184);
    EXPECT_EQ(DateTimeToMinutes(0), 0);
    // 2,000,000 days are 2,880,000,000 minutes, more than a 32-bit int can hold, so the function
    // must throw instead of wrapping round.
    EXPECT_THROW(DateTimeToMinutes(2000000), ERangeError);
}

TEST(KLFuncsTexts, SmallHelpers)
{
    EXPECT_EQ(CleanFileName(" a:b\\c*d?e  "), "a b c d e");
    // Forbidden characters turn into blanks first and trimming follows. In the other order
    // "?Bericht?" would keep a blank at both ends.
    EXPECT_EQ(CleanFileName("?Bericht?"), "Bericht");

    struct Case { const char* List, * Value; bool In; };
    // Entries are split at semicolons, trimmed, freed of single or double quotes and compared
    // whole without regard to case, so "alp" does not match "Alpha". An empty list has no entries,
    // not even an empty one, but the gap in "Alpha;;beta" does count as an empty entry.
    const Case Cases[] = {
        {"Alpha; beta ;'Gamma'", "BETA", true}, {"Alpha; beta ;'Gamma'", "gamma", true},
        {"Alpha;beta", "alp", false},           {"", "", false},
        {"Alpha;;beta", "", true},             {"\"Delta\"", "delta", true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TextInList(C.List, C.Value), C.In) << C.List << " / " << C.Value;

    EXPECT_TRUE(CheckSecurityLevel(NewGUIDString(), 3, true));

    KLFuncsSession.HotKeyModifier = [] { return 6; };
    // Favourites count from 1 and their keys from 0, so favourite 1 gets key 0 and favourite 10
    // gets key 9.
    EXPECT_EQ(GetFavoriteHotkeyText(1), "Strg+Shift+0");
    EXPECT_EQ(GetFavoriteHotkeyText(10), "Strg+Shift+9");
    KLFuncsSession = {};
}

TEST(KLFuncsTexts, ReadProgress)
{
    QStatusBar Bar;
    auto* Panel0 = new QLabel(&Bar);
    auto* Panel1 = new QLabel(&Bar);
    Bar.addPermanentWidget(Panel0);
    Bar.addPermanentWidget(Panel1);

    QString Text;
    // Text is carried from call to call: a call that skips its update leaves the previous text in
    // place. The arguments after Text are the step (100) and the index of the status bar panel,
    // where 1 means Panel1.
    ShowReadProgress("Aufgaben", 0, 1000, Text, 100, 1, &Bar, rpStart);
    EXPECT_EQ(Text, "Lese Aufgaben ...");
    EXPECT_EQ(Panel1->text(), Text);

    ShowReadProgress("Aufgaben", 300, 1000, Text, 100, 1, &Bar, rpProgress);
    EXPECT_EQ(Text, "Lese Aufgaben 300 / 1000 ... ESC für Abbruch ...");
    EXPECT_EQ(Panel1->text(), Text);
    EXPECT_TRUE(Panel0->text().isEmpty());

    // 250 is no multiple of the step 100 and not the last row, so the text of position 300 stays.
    ShowReadProgress("Aufgaben", 250, 1000, Text, 100, 1, &Bar, rpProgress);
    EXPECT_EQ(Text, "Lese Aufgaben 300 / 1000 ... ESC für Abbruch ...");

    // The last position always shows; fewer rows than a step give no abort hint.
    ShowReadProgress("Notizen", 7, 7, Text, 100, 1, nullptr, rpProgress);
    EXPECT_EQ(Text, "Lese Notizen 7 / 7 ... ");
    // A step of 0 must not lead to a division by zero; the position is shown without the abort
    // hint. With no status bar only Text is filled.
    ShowReadProgress("Notizen", 3, 7, Text, 0, 1, nullptr, rpProgress);
    EXPECT_EQ(Text, "Lese Notizen 3 / 7 ... ");

    ShowReadProgress("Aufgaben", 1000, 1000, Text, 100, 1, &Bar, rpFinished);
    EXPECT_TRUE(Text.isEmpty());
    EXPECT_TRUE(Panel1->text().isEmpty());
}

TEST(KLFuncsTexts, ShowHintFramesTicksTheCheckBoxOfTheActiveWindow)
{
    QWidget Form;
    auto* Box = new QCheckBox(&Form);
    Box->setObjectName("chkbxUseHinweise");
    QWidget* HookForm = nullptr;
    bool HookVisible = false;
    // The hook holds references to locals of this test, so it has to be cleared before any return,
    // including the one taken by the skip below.
    ShowInfoFramesHook = [&](QWidget* F, bool V) { HookForm = F; HookVisible = V; };
    Form.show();
    QApplication::setActiveWindow(&Form);
    ShowHintFrames(true);
    // Kept aside because the next call unticks the box again. The check waits until after the
    // clean-up.
    const bool Ticked = Box->isChecked();
    ShowHintFrames(false);
    ShowInfoFramesHook = nullptr;
    if (QApplication::activeWindow() != &Form)
        GTEST_SKIP() << "the platform gives no active window";
    EXPECT_TRUE(Ticked);
    EXPECT_FALSE(Box->isChecked());
    EXPECT_EQ(HookForm, &Form);
    EXPECT_FALSE(HookVisible);
}

namespace {

const QString UserA = QStringLiteral("{11111111-0000-0000-0000-000000000001}");
const QString UserMe = QStringLiteral("{11111111-0000-0000-0000-000000000002}");
const QString ClientA = QStringLiteral("{22222222-0000-0000-0000-000000000001}");
const QString MainP = QStringLiteral("{33333333-0000-0000-0000-000000000001}");
const QString SubP = QStringLiteral("{33333333-0000-0000-0000-000000000002}");
const QString Category = QStringLiteral("{44444444-0000-0000-0000-000000000001}");

class CaptionDbTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip or fatal failure in the base set-up only leaves that function, so it has to be
        // asked for here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        Conn->Execute("create table users (user_nr varchar(38) primary key, firstname varchar(50), "
                      "lastname varchar(50), persnr integer)");
        Conn->Execute("create table clients (client_nr varchar(38) primary key, clientname varchar(50), "
                      "clientid integer)");
        Conn->Execute("create table projects (project_nr varchar(38) primary key, parent_project_nr varchar(38), "
                      "client_nr varchar(38), projectname varchar(50), projectnumber varchar(20))");
        Conn->Execute("create table todocategory (todocategory_nr varchar(38) primary key, "
                      "categoryname varchar(50))");
        Conn->Execute("insert into users values (?, 'Anna', 'Berg', 17)", {UserA});
        Conn->Execute("insert into users values (?, 'Ich', 'Selbst', 1)", {UserMe});
        Conn->Execute("insert into clients values (?, ' Kunde AG ', 12)", {ClientA});
        // A top-level project names itself as parent. Its caption must still show "Haupt" only
        // once. The blanks stored around "Kunde AG" and after "Teil" check that captions are
        // trimmed.
        Conn->Execute("insert into projects values (?, ?, ?, 'Haupt', 'H-1')", {MainP, MainP, ClientA});
        Conn->Execute("insert into projects values (?, ?, ?, 'Teil ', 'T-2')", {SubP, MainP, ClientA});
        Conn->Execute("insert into todocategory values (?, 'Support')", {Category});
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        KLFuncsSession = {};
        DatabaseTest::TearDown();
    }
};

} // namespace

TEST_P(CaptionDbTest, UserProjectAndClientCaptions)
{
    EXPECT_EQ(GetUserCaption(UserA, true), "Anna Berg [17]");
    EXPECT_EQ(GetUserCaption(UserA, false), "Anna Berg");
    // The administrator has no row in the users table, so this name cannot come from the database.
    EXPECT_EQ(GetUserCaption(QString::fromLatin1(KLAdminUserNr), true), "KLADMIN");
    EXPECT_EQ(GetUserCaption("{11111111-0000-0000-0000-000000000009}", true), "");
    // Text that is no GUID gives an empty caption, just like a GUID without a row.
    EXPECT_EQ(GetUserCaption("' or 1=1 --", true), "");

    // The second argument adds the client with its id, the third the project numbers.
    EXPECT_EQ(GetProjectCaption(SubP, true, true), "[12] Kunde AG » Haupt » [T-2] Teil");
    EXPECT_EQ(GetProjectCaption(SubP, false, false), "Haupt » Teil");
    EXPECT_EQ(GetProjectCaption(MainP, true, false), "[12] Kunde AG » Haupt");
    EXPECT_EQ(GetProjectCaption("kein GUID", true, true), "");

    EXPECT_EQ(GetClientCaption(ClientA, true), "[12] Kunde AG");
    EXPECT_EQ(GetClientCaption(ClientA, false), "Kunde AG");
    EXPECT_EQ(GetClientCaption(MainP, true), "");
}

TEST_P(CaptionDbTest, NewTodoInfoText)
{
    KLFuncsSession.UserNr = [] { return UserMe; };
    QString Text;
    GetNewTodoInfoText(SubP, UserA, Category, Text, klpriHigh);
    EXPECT_EQ(Text, "Aufgabe hinzufügen:\r\n  Projekt: [12] Kunde AG » Haupt » [T-2] Teil"
                    "\r\n  Name: Anna Berg\r\n  Kategorie: Support\r\n  Priorität: Hoch");

    // The name line is left out when the task is for the session's own user, and the category line
    // when no category is given. The project and priority lines appear in both texts.
    GetNewTodoInfoText(NumberedGUID(1), UserMe, QString(), Text, klpriNormal);
    EXPECT_EQ(Text, "Aufgabe hinzufügen:\r\n  Projekt: < ohne Projekt >\r\n  Priorität: Normal");
}

KL_INSTANTIATE_DB_TESTS(CaptionDbTest);
