// The engine's login on a real database: look-up by personnel number and
// login name, permitted computers, the double-login question, the full name
// and the logout.
#include "EngineFixture.h"

#include "base/dzSystemInfo.h"
#include "core/DATAMOD.h"

using namespace kl;
using namespace kl::test;

namespace {

// Users are added as plain rows and mostly logged in on engines of their own, beside the fixture's
// PL. CurrentUserNr is global, so a login or logout on one engine changes what the others see
// there.
class LoginTest : public EngineTest {
public:
    // The row starts active, without admin rights and not logged in. A null QVariant as PersNr
    // stores NULL, which gives a user who can be found by login name only. Returns the new user's
    // key.
    QString AddUser(const QString& Shortcut, const QVariant& PersNr, const QString& First = "Anna",
                    const QString& Last = "Admin")
    {
        const QString Nr = NewGUIDString();
        Exec("insert into users (user_nr, shortcut, persnr, firstname, lastname, active, admin, isloggedin) values (?, ?, ?, ?, ?, 1, 0, 0)",
             {Nr, Shortcut, PersNr, First, Last});
        return Nr;
    }
    // A fresh engine that logs Name in.
    std::unique_ptr<TProjectList> LogIn(const QString& Name)
    {
        auto L = std::make_unique<TProjectList>();
        L->FinishProject = false;
        // Setting the name is the login itself; an empty name logs out. Options of the engine
        // therefore have to be set before this call.
        L->SetUsername(Name);
        return L;
    }
};

} // namespace

TEST_P(LoginTest, LookUpByPersonnelNumberOrLoginName)
{
    const QString ByNumber = AddUser("MEIER", 42);
    // A login name made of digits, with no personnel number. Typing "1234" finds no such number
    // and must go on to the login names.
    const QString Digits = AddUser("1234", QVariant(), "", "");
    // The apostrophe would end an SQL string early if the typed name went into the statement
    // unescaped.
    const QString Quote = AddUser("O'Brien", 7, "Pat", "O'Brien");
    // Without first and last name, the full name is made from the login name with its words
    // capitalised: "hans meier" comes out as "Hans Meier" however it was typed.
    const QString Lower = AddUser("hans meier", QVariant(), "", "");
    struct Case { const char* Typed; QString UserNr; QString FullName; };
    // "0042" has to find number 42, so leading zeros do not count. A name that matches nobody
    // leaves both the key and the full name empty.
    const Case Cases[] = {
        {"0042", ByNumber, "Anna Admin"},
        {"MEIER", ByNumber, "Anna Admin"},
        {"meier", ByNumber, "Anna Admin"},
        {"o'brien", Quote, "Pat O'Brien"},
        {"Hans Meier", Lower, "Hans Meier"},
        {"1234", Digits, "1234"},
        {"O'Brien", Quote, "Pat O'Brien"},
        {"hans meier", Lower, "Hans Meier"},
        {"niemand", QString(), QString()},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        auto L = LogIn(C.Typed);
        EXPECT_EQ(L->User_Nr(), C.UserNr);
        EXPECT_EQ(L->UsernameFull(), C.FullName);
        if (!C.UserNr.isEmpty()) {
            EXPECT_EQ(CurrentUserNr, C.UserNr);
            EXPECT_EQ(Int("select isloggedin from users where user_nr = ?", {C.UserNr}), 1);
            EXPECT_EQ(Value("select logincomputer from users where user_nr = ?", {C.UserNr}).toString(), GetComputer());
            // Several cases use the same user, so each has to leave the row logged out for the
            // next one.
            L->SetUsername(QString());  // log out again
            EXPECT_EQ(Int("select isloggedin from users where user_nr = ?", {C.UserNr}), 0);
            EXPECT_TRUE(CurrentUserNr.isEmpty());
        }
    }
    EXPECT_EQ(LogIn("MEIER")->Username(), "MEIER");
}

TEST_P(LoginTest, PermittedComputersIgnoreCase)
{
    const QString Nr = AddUser("MOBIL", QVariant());
    int Terminated = 0;
    auto Saved = TerminateApplicationHook;
    // A refused login ends the application. The hook counts these calls instead, so that the test
    // process lives on.
    TerminateApplicationHook = [&] { ++Terminated; };
    // The list is separated by semicolons. This computer stands second and in lower case, which
    // checks both the splitting and the comparison.
    Exec("update users set logincomputerspermitted = ? where user_nr = ?", {"buero-pc;" + GetComputer().toLower(), Nr});
    EXPECT_EQ(LogIn("MOBIL")->User_Nr(), Nr);
    EXPECT_EQ(Terminated, 0);
    // Clears any login mark from the first part, so that the list of computers is the only ground
    // for a refusal.
    Exec("update users set isloggedin = 0, logincomputerspermitted = ? where user_nr = ?", {"buero-pc;labor-pc", Nr});
    Dialogs.clear();
    EXPECT_TRUE(LogIn("MOBIL")->User_Nr().isEmpty());
    EXPECT_EQ(Terminated, 1);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Login nicht möglich");
    EXPECT_EQ(Dialogs[0].Content, "Sie können sich von diesem Rechner aus nicht als Benutzer \"MOBIL\" einloggen.");
    // The hook refers to the local counter and must not outlive this test.
    TerminateApplicationHook = Saved;
}

TEST_P(LoginTest, DoubleLoginIsAskedAndCanBeRemembered)
{
    const QString Nr = AddUser("DOPPELT", QVariant());
    // The row now looks as if the user were logged in at another computer, which is what raises
    // the question.
    Exec("update users set isloggedin = 1, logincomputer = 'ANDERER-PC' where user_nr = ?", {Nr});
    bool Tick = false;
    // Records each dialog and can tick its box as well. Tick and Answer are read when a dialog
    // appears, so changing them later in the test steers the following logins.
    DialogResponder = [&](TdzTaskDialog& D, const QString& Key) {
        QStringList Captions;
        for (const auto& B : D.Buttons())
            Captions << B.Caption;
        Dialogs.push_back({D.Instruction, D.Content, Key, Captions});
        if (Tick)
            D.SetVerifyChecked(true);
        return Answer;
    };
    // "Abbrechen": nobody new is logged in, the error flag stays.
    Answer = 101;
    auto L = LogIn("DOPPELT");
    EXPECT_TRUE(L->User_Nr().isEmpty());
    EXPECT_TRUE(L->UserDoubleLoginError);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Mitarbeiter bereits angemeldet");
    EXPECT_TRUE(Dialogs[0].Content.startsWith("Mitarbeiter \"DOPPELT\" ist bereits an Computer \"ANDERER-PC\" an der Datenbank angemeldet"));
    EXPECT_EQ(Dialogs[0].Buttons, QStringList({"Trotzdem &anmelden", "Abbrechen"}));
    EXPECT_EQ(Dialogs[0].DontShowKey, "{8CE4457B-E0B5-4852-ADAF-65E54A0A96A4}");
    // In a portable installation the flag stays false.
    IsPortableMode = true;
    // The answer is still 101, so this login is cancelled too; only the flag differs.
    EXPECT_FALSE(LogIn("DOPPELT")->UserDoubleLoginError);
    IsPortableMode = false;
    // "Trotzdem anmelden": logged in; the same user again on this engine is not asked.
    Answer = 100;
    L = LogIn("DOPPELT");
    EXPECT_EQ(L->User_Nr(), Nr);
    EXPECT_FALSE(L->UserDoubleLoginError);
    Dialogs.clear();
    L->SetUsername("DOPPELT");
    EXPECT_EQ(L->User_Nr(), Nr);
    EXPECT_TRUE(Dialogs.empty());
    // With the box ticked, later double logins pass unasked.
    Tick = true;
    // The last login wrote this computer into the row, and still a fresh engine asks. The question
    // hangs on the login mark, not on a different computer name.
    EXPECT_EQ(LogIn("DOPPELT")->User_Nr(), Nr);
    EXPECT_EQ(Dialogs.size(), 1u);
    Tick = false;
    Dialogs.clear();
    // No dialog appears and the login goes through, so the ticked box stands for logging in
    // anyway.
    EXPECT_EQ(LogIn("DOPPELT")->User_Nr(), Nr);
    EXPECT_TRUE(Dialogs.empty());
}

TEST_P(LoginTest, LogoutWithNobodyLoggedInWritesNothing)
{
    // With the column cleared everywhere, the number of rows that are not NULL is the number of
    // logouts written since.
    Exec("update users set lastlogout = NULL");
    // The engine's own user logs out with the hint.
    Hints.clear();
    PL->SetUsername(QString());
    ASSERT_EQ(Hints.size(), 1u);
    EXPECT_TRUE(Hints[0].contains("Benutzer \"Tea Tester\" wird abgemeldet"));
    EXPECT_EQ(Int("select count(*) from users where lastlogout is not null"), 1);
    EXPECT_TRUE(PL->User_Nr().isEmpty());
    EXPECT_EQ(CurrentUserSecuritylevel, 0);
    // Nobody logged in: no row, no hint.
    Hints.clear();
    Exec("update users set lastlogout = NULL");
    // This engine never had a user, so there is no row the logout could belong to.
    auto L = std::make_unique<TProjectList>();
    L->SetUsername(QString());
    EXPECT_TRUE(Hints.empty());
    EXPECT_EQ(Int("select count(*) from users where lastlogout is not null"), 0);
}

// A deferred login leaves the user's row as it was until its mark is
// written, at the time of the login; a logout before that writes the mark
// and then the logout, as an undeferred login and logout would.
TEST_P(LoginTest, ADeferredLoginMarkWaitsAndALogoutWritesItFirst)
{
    const QString Nr = AddUser("MEIER", 42);
    // Both ways must end with the same login time and computer in the row, checked once at the end
    // of the loop.
    for (const bool LogoutFirst : {false, true}) {
        SCOPED_TRACE(LogoutFirst ? "logout before the mark" : "mark written");
        // Both rounds use the same user, so the traces of the first have to go before the second.
        Exec("update users set isloggedin = 0, lastlogin = NULL, lastlogout = NULL, logincomputer = NULL where user_nr = ?", {Nr});
        At(9, 0);
        auto L = std::make_unique<TProjectList>();
        L->FinishProject = false;
        // Has to be set before SetUsername, which would otherwise write the mark at once.
        L->DeferLoginMark = true;
        L->SetUsername("MEIER");
        // The engine knows its user already, although the row still shows nobody logged in.
        EXPECT_EQ(L->User_Nr(), Nr);
        EXPECT_EQ(Int("select count(*) from users where user_nr = ? and isloggedin = 0 and lastlogin is null", {Nr}), 1);
        if (LogoutFirst) {
            // Five minutes later, so that the two times can be told apart: login 09:00, logout
            // 09:05.
            At(9, 5);
            L->SetUsername(QString());
            EXPECT_EQ(Int("select isloggedin from users where user_nr = ?", {Nr}), 0);
            EXPECT_EQ(Int("select count(*) from users where user_nr = ? and lastlogout = " + SQLDateTime(Clock), {Nr}), 1);
        } else {
            L->WriteLoginMark();
            EXPECT_EQ(Int("select isloggedin from users where user_nr = ?", {Nr}), 1);
            L->WriteLoginMark();  // once
        }
        // The time is written out because Clock already stands at 09:05 in the logout round.
        EXPECT_EQ(Int("select count(*) from users where user_nr = ? and lastlogin = " + SQLDateTime(EncodeDateTime(2026, 6, 15, 9, 0, 0, 0)), {Nr}), 1)
            << "the login's time";
        EXPECT_EQ(Value("select logincomputer from users where user_nr = ?", {Nr}).toString(), GetComputer());
    }
}

// Every test runs once on each database, so the SQL in the tests has to suit both.
INSTANTIATE_TEST_SUITE_P(Db, LoginTest, testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);
