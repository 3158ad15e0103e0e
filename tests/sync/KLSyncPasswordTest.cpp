// The logged-in user's password across a run: a change made in the password
// dialog on the notebook goes up, unless the office set one after it; a
// reset at the office comes down; nothing else of a users row goes up, and
// no other user's password.
#include "SyncFixture.h"

#include "core/KLFuncs.h"
#include "core/KLFuncsSession.h"
#include "timing/FormChangePassword.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

const QString Reset = QStringLiteral("tandriko");   // the reset's password (Kelvo.ini has none)

class OwnPasswordTest : public SyncServerModeTest {
public:
    QString Start;   // the hash both sides begin each case with ("alt")
    // The clock stands still at this moment while it is set: each case
    // begins 0.6 seconds into a second, and what it writes before its run
    // falls later in that second.
    TDateTime Clock = 0;

    void SetUp() override
    {
        SyncServerModeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetNowOverride([this] { return (Clock > 0 ? Clock : RealNow()) + ClockOffsetSeconds * OneSecond; });
        InstallSyncPasswordNote();
    }
    void TearDown() override
    {
        Clock = 0;
        PasswordChangedHook = nullptr;
        CurrentUserIsAdmin = false;
        ClockOffsetSeconds = 0;
        SyncServerModeTest::TearDown();
    }

    // Both sides with the same password, as a run left them, the run's
    // scan begun 0.6 seconds into a second after the previous case.
    void Settle()
    {
        const double Second = std::floor(std::max(RealNow(), Clock) * SecsPerDay) + 1;
        Clock = (Second + 0.6) / SecsPerDay;
        Start = HashUserPassword(QStringLiteral("alt"));
        for (TADOConnection* Side : {CC.get(), SC.get()})
            Exec(Side, "update users set password = ?, changepwonlogin = 0, admin = 0, lastname = 'Tester', email = NULL, lastchange = "
                           + Lit(Side, Ago(3000)) + " where user_nr = ?",
                 {Start, User});
        const TRun R = Sync([](TKLSync& S) { S.SyncRange = sr7Days; });
        ASSERT_TRUE(R.Ok) << R.Message.toStdString();
        Clock += 0.1 * OneSecond;
    }
    // The user changes his password on the notebook in the password dialog,
    // the notebook's clock Offset seconds off.
    void ChangeHere(const QString& Old, const QString& New, int Offset = 0)
    {
        UseClient(CC.get());
        ClockOffsetSeconds = Offset;
        TfrmChangePassword Form;
        Form.auser_nr = User;
        Form.edPWOld->setText(Old);
        Form.edPW1->setText(New);
        Form.edPW2->setText(New);
        Form.btnOk->click();
        ClockOffsetSeconds = 0;
        ASSERT_EQ(Form.result(), int(QDialog::Accepted));
    }
    // "Passwort zurücksetzen" on the central database.
    void ResetAtOffice(int Offset = 0)
    {
        UseClient(SC.get());
        ClockOffsetSeconds = Offset;
        CurrentUserIsAdmin = true;
        const bool Done = ResetUserPassword(User);
        CurrentUserIsAdmin = false;
        ClockOffsetSeconds = 0;
        UseClient(CC.get());
        ASSERT_TRUE(Done);
    }
    QString Hash(TADOConnection* C, const QString& UserNr) { return Str(C, "select password from users where user_nr = ?", {UserNr}); }
    int Flag(TADOConnection* C) { return Int(C, "select changepwonlogin from users where user_nr = ?", {User}); }
};

TEST_P(OwnPasswordTest, AChangeHereGoesUpUnlessTheOfficeSetOneAfterIt)
{
    // The later of two writes is made 20 seconds on (the clock of its side).
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        QString Password;   // the one both sides hold after the run
        int Flag;           // changepwonlogin on both sides after the run
        QString Email;      // the notebook's after the run (the office may write it)
    };
    const Case Cases[] = {
        {"changed here", [&] { ChangeHere("alt", "neu-1"); }, "neu-1", 0, ""},
        {"changed here, the office wrote other columns of the row later",
         [&] {
             ChangeHere("alt", "neu-2");
             Touch(SC.get(), "users", "user_nr", User, "email = 'buero@firma.de'", Ago(-20));
         },
         "neu-2", 0, "buero@firma.de"},
        {"reset at the office after the change here",
         [&] {
             ChangeHere("alt", "neu-3");
             ResetAtOffice(20);
         },
         Reset, 1, ""},
        {"reset at the office before the change here",
         [&] {
             ResetAtOffice();
             ChangeHere("alt", "neu-4", 20);
         },
         "neu-4", 0, ""},
        // The notebook writes the user's row at every session (its settings):
        // no reason to send the old password back over the reset. Both rows
        // fall in the second the previous run's scan began in, after it.
        {"reset at the office, the row written here later",
         [&] {
             ResetAtOffice();
             Touch(CC.get(), "users", "user_nr", User, "settings = 'Sitzung'", Ago(-20));
         },
         Reset, 1, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Settle();
        if (HasFatalFailure())
            return;
        C.Arrange();
        Clock += 0.1 * OneSecond;
        // What the notebook's own row says beyond the password stays there.
        Touch(CC.get(), "users", "user_nr", User, "admin = 1, securitylevel = 5, lastname = 'Lokal'", Ago(0));
        const TRun R = Sync();
        ASSERT_TRUE(R.Ok) << R.Message.toStdString();
        for (TADOConnection* Side : {SC.get(), CC.get()}) {
            SCOPED_TRACE(Side == SC.get() ? "server" : "client");
            EXPECT_TRUE(VerifyUserPassword(C.Password, Hash(Side, User)));
            EXPECT_EQ(Flag(Side), C.Flag);
        }
        EXPECT_EQ(Int(SC.get(), "select admin from users where user_nr = ?", {User}), 0);
        EXPECT_EQ(Int(SC.get(), "select securitylevel from users where user_nr = ?", {User}), 2);
        EXPECT_EQ(Str(SC.get(), "select lastname from users where user_nr = ?", {User}), "Tester");
        EXPECT_EQ(Str(CC.get(), "select email from users where user_nr = ?", {User}), C.Email);
    }
}

// The notebook's own file names the administrator as the account's user
// and gives his row a known password: the server's administrator keeps his.
TEST_P(OwnPasswordTest, OnlyTheLoggedInUsersOwnPasswordGoesUpToHisOwnAccount)
{
    Exec(SC.get(), "update users set admin = 1 where user_nr = ?", {Other});
    const QString Admins = Hash(SC.get(), Other);
    Exec(CC.get(), "update syncclients set user_nr = ? where syncclient_nr = ?", {Other, AccountA});
    Exec(CC.get(), "update users set password = ?, lastchange = " + Lit(CC.get(), Ago(0)) + " where user_nr = ?",
         {HashUserPassword(QStringLiteral("bekannt")), Other});
    NoteOwnPasswordChanged(Other);

    TRun R = Sync();
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Hash(SC.get(), Other), Admins);

    // Logged in on the notebook as the administrator: the account is not his.
    CurrentUserNr = Other;
    CurrentUserName = QStringLiteral("OTHER");
    Exec(CC.get(), "update users set lastchange = " + Lit(CC.get(), Ago(0)) + " where user_nr = ?", {Other});
    NoteOwnPasswordChanged(Other);
    // (The connection string stands in the store of the user who set it up.)
    const QString Conn = ServerDb->ConnectionString();
    R = Sync([&](TKLSync& S) {
        if (Mode() == smDatabase)
            S.DatabaseConnectionString = Conn;
    });
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank."))) << R.Message.toStdString();
    EXPECT_EQ(Hash(SC.get(), Other), Admins);
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnPasswordTest, AllServersAndModes(), ServerAndModeName);

} // namespace
