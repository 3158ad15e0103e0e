/*
 * Checks password hashing, login, rights, per-user parameters and window placement. Much of this
 * runs through process-wide state: the current user's fields, UserRights, UserParamStore,
 * FailedLoginCount and the hooks LoginFailureWait and LoginShowModal. The plain tests need no
 * database. The SessionTest cases run against a patched one, and their fixture resets the accounts
 * before a test and the session state and hooks after it. Hooks and UserParamStore often refer to
 * local objects of a test, so they must be cleared before anything else uses them.
 */
#include "core/FormLogin.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <vector>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// SetUp gives this user a known password in the older form and spares its group memberships, so
// tests can log in with it and rely on its administrator status.
const QString KLSessionAdminNr = QStringLiteral("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");
const QString AllRightsGroup = QStringLiteral("{D57E371C-56A4-4EA4-8C6F-069A0C94F217}");
const QString BasicRightsGroup = QStringLiteral("{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}");
// Granted to a user without any group as long as a connection exists; without a connection
// HasRight refuses it too.
const QString CustomersRight = QStringLiteral("{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}");

// Builds the older stored form: encrypted under PasswordKey, then written as hex digits. Login
// must still accept it and replace it with a hash.
QString Scrambled(const QString& Password)
{
    return StringToHex(EncryptPassword(Password, PasswordKey));
}

// Covers the current hash form and the older ones that existing rows may hold, including the
// Rehash answer that tells the caller to store a new hash.
TEST(UserPasswordHash, HashesAndOlderForms)
{
    const QString H1 = HashUserPassword(QStringLiteral("geheim"));
    const QString H2 = HashUserPassword(QStringLiteral("geheim"));
    EXPECT_TRUE(IsHashedUserPassword(H1));
    EXPECT_NE(H1, H2);  // salted
    EXPECT_LE(H1.size(), 80);  // the width of users.password
    EXPECT_FALSE(H1.contains(QStringLiteral("geheim")));

    // Starts as true so that the false expected below must have been written by the call.
    bool Rehash = true;
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("geheim"), H1, &Rehash));
    EXPECT_FALSE(Rehash);
    EXPECT_FALSE(VerifyUserPassword(QStringLiteral("Geheim"), H1));
    EXPECT_FALSE(VerifyUserPassword(QString(), H1));

    struct Case { QString Stored; QString Password; bool Match; };
    // The row with "5¬-?=" is what remains of "5€-Ŀ😀" if UTF-16 units are cut to their low byte:
    // 20AC gives AC (¬), 013F gives 3F (?), D83D gives 3D (=). It must not match, or different
    // passwords would count as equal. The last two rows are damaged hashes, which must be refused
    // and not compared as plain text, even when the typed text is identical.
    const std::vector<Case> Cases = {
        {Scrambled(QStringLiteral("brundel")), QStringLiteral("brundel"), true},
        {EncryptPassword(QStringLiteral("brundel"), PasswordKey), QStringLiteral("brundel"), true},  // no hex layer
        {Scrambled(QStringLiteral("brundel")), QStringLiteral("brundeL"), false},
        {Scrambled(QStringLiteral("5€-Ŀ😀")), QStringLiteral("5€-Ŀ😀"), true},
        {Scrambled(QStringLiteral("5€-Ŀ😀")), QStringLiteral("5¬-?="), false},
        {Scrambled(QString(100, QChar(0x20AC))), QString(100, QChar(0x20AC)), true},
        {Scrambled(QString(100, QChar(0x20AC))), QStringLiteral("x"), false},  // no range error
        {QString(), QString(), true},  // an empty stored value is the empty password
        {QString(), QStringLiteral("x"), false},
        {QStringLiteral("pbkdf2$0$AAAA$AAAA"), QString(), false},
        {QStringLiteral("pbkdf2$garbage"), QStringLiteral("pbkdf2$garbage"), false},
    };
    for (const Case& C : Cases) {
        Rehash = false;
        EXPECT_EQ(VerifyUserPassword(C.Password, C.Stored, &Rehash), C.Match) << qPrintable(C.Stored);
        // A rehash is asked for only after a match on an older form. A wrong password must never
        // lead to a new stored value.
        EXPECT_EQ(Rehash, C.Match && !IsHashedUserPassword(C.Stored));
    }
}

// The rise is checked between 1, 2 and 5 failures. Equal results for 100 and 1000 show that the
// cap is reached, and it may be at most 5000 ms.
TEST(LoginFailureDelay, GrowsWithFailuresAndIsCapped)
{
    EXPECT_EQ(LoginFailureDelayMs(0), 0);
    EXPECT_LT(LoginFailureDelayMs(1), LoginFailureDelayMs(2));
    EXPECT_LT(LoginFailureDelayMs(2), LoginFailureDelayMs(5));
    EXPECT_EQ(LoginFailureDelayMs(100), LoginFailureDelayMs(1000));
    EXPECT_LE(LoginFailureDelayMs(1000), 5000);
}

TEST(SessionWithoutConnection, NoRightsAndNoStore)
{
    MainConnection = nullptr;
    // The preset values make a change visible: LoadUserRights must return without resetting them
    // when there is no connection.
    CurrentUserIsAdmin = true;
    CurrentUserName = QStringLiteral("A B");
    LoadUserRights(KLSessionAdminNr);  // nothing happens
    EXPECT_TRUE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserName, QStringLiteral("A B"));
    // Refused although CurrentUserIsAdmin is still true, so the missing connection outweighs the
    // administrator flag.
    EXPECT_FALSE(HasRight(CustomersRight));
    CurrentUserIsAdmin = false;

    // Without a store every key answers its default (a tool window's width,
    // its stay-on-top switch), and a write leaves nothing behind.
    UserParamStore = nullptr;
    for (const QVariant& Default : {QVariant(150), QVariant(true), QVariant(QStringLiteral("x"))})
        EXPECT_EQ(ReadUserParam(QStringLiteral("S"), QStringLiteral("K"), Default), Default) << Default.typeName();
    WriteUserParam(QStringLiteral("S"), QStringLiteral("K"), 5);  // no store: nothing, no crash
    // The default 7 differs from the 5 written above, so a value kept somewhere would show up
    // here.
    EXPECT_EQ(ReadUserParam(QStringLiteral("S"), QStringLiteral("K"), 7), QVariant(7));
    DeleteUserParamSection(QStringLiteral("S"));
}

// One database per kind at the program's schema level for the whole suite.
class SessionTest : public kl::test::PatchedDatabaseTest {
protected:
    // Milliseconds that failed logins asked to wait, in order. Recording them replaces the real
    // pause and keeps the tests fast.
    std::vector<int> Waits;
    // Serves as the configuration directory. The framework builds a new fixture object for each
    // test, so no remembered login name carries over from one test to the next.
    QTemporaryDir Config;
    QByteArray SavedConfigHome;

    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be asked for here before any SQL runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        SavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        // The counter belongs to the process. Failures left from an earlier test would lengthen
        // the delays and upset the exact counts.
        FailedLoginCount = 0;
        // The lambda holds this fixture's address, which is why TearDown has to remove it.
        LoginFailureWait = [this](int Ms) { Waits.push_back(Ms); };
        Exec("delete from userusergroups where user_nr <> ?", {KLSessionAdminNr});
        // The database outlives the single test, so users with the test prefix must go. Two tests
        // call AddUser with 6, for example, and would otherwise insert the same key twice.
        Exec("delete from users where user_nr like '{7E57%'");
        // The administrator as a new database has it, with a personnel number.
        Exec("update users set password = ?, persnr = 4711 where user_nr = ?",
             {Scrambled(QStringLiteral("brundel")), KLSessionAdminNr});
    }
    void TearDown() override
    {
        // The test body has ended, so captured locals and a local parameter list no longer exist.
        // The hooks and UserParamStore are only overwritten here, not used.
        LoginFailureWait = nullptr;
        LoginShowModal = nullptr;
        UserParamStore = nullptr;
        UserRights.Clear();
        CurrentUserIsAdmin = false;
        CurrentUserName.clear();
        CurrentUserNr.clear();
        qputenv("XDG_CONFIG_HOME", SavedConfigHome);
        PatchedDatabaseTest::TearDown();
    }
    // The assertion leaves only this helper: a failed statement marks the test as failed, but the
    // caller carries on with its next line.
    void Exec(const char* SQL, const QVariantList& Params = {})
    {
        ASSERT_TRUE(ExecSQL(QString::fromUtf8(SQL), false, nullptr, Conn.get(), Params)) << SQL;
    }
    // Reads the column directly, past the login code, so a test can see whether CheckLogin
    // replaced the stored form.
    QString StoredPassword(const QString& UserNr)
    {
        return OpenSQLFieldValue(QStringLiteral("select password from users where user_nr = ?"),
                                 QStringLiteral("password"), QString(), false, Conn.get(), {UserNr})
            .toString();
    }
    // A user "{7E57...n}" with a shortcut, persnr and scrambled password.
    QString AddUser(int N, const QString& Shortcut, const QVariant& PersNr, const QString& Password, int Active = 1,
                    bool Cancelled = false)
    {
        // N is padded to twelve decimal digits: 4 gives {7E570000-0000-0000-0000-000000000004}.
        // The prefix must stay in step with the delete in SetUp.
        const QString Nr = QStringLiteral("{7E570000-0000-0000-0000-%1}").arg(N, 12, 10, QLatin1Char('0'));
        // The fixed names matter: the rights test expects them joined as "Erika Muster" in
        // CurrentUserName.
        Exec("insert into users (user_nr, shortcut, persnr, password, active, admin, firstname, lastname) "
             "values (?, ?, ?, ?, ?, 0, 'Erika', 'Muster')",
             {Nr, Shortcut, PersNr, Scrambled(Password), Active});
        // Cancellation is a time stamp in storniert, independent of the active column. A user can
        // therefore be active and still be refused.
        if (Cancelled)
            ExecSQL(QStringLiteral("update users set storniert = ") + SQLDateTime(Now()) +
                        QStringLiteral(" where user_nr = ?"),
                    false, nullptr, Conn.get(), {Nr});
        return Nr;
    }
};

TEST_P(SessionTest, AdministratorLogsInByShortNameAndPersonnelNumber)
{
    // The administrator row asks for a password change at login, yet CheckLogin below still
    // accepts it: the flag does not make the check fail.
    EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select changepwonlogin from users where user_nr = ?"),
                                QStringLiteral("changepwonlogin"), 0, false, Conn.get(), {KLSessionAdminNr})
                  .toInt(),
              1);

    QString Nr;
    // The first login matches the older form, and CheckLogin itself writes the hash back to the
    // row.
    ASSERT_TRUE(CheckLogin(QStringLiteral("KLADMIN"), QStringLiteral("brundel"), Nr));
    EXPECT_EQ(Nr, KLSessionAdminNr);
    // The scrambled form is gone: the hash stands in its place.
    const QString Stored = StoredPassword(KLSessionAdminNr);
    EXPECT_TRUE(IsHashedUserPassword(Stored)) << qPrintable(Stored);
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("brundel"), Stored));

    Nr.clear();
    // The same edit takes a personnel number: 4711 is the persnr that SetUp stored for the
    // administrator.
    ASSERT_TRUE(CheckLogin(QStringLiteral("4711"), QStringLiteral("brundel"), Nr));
    EXPECT_EQ(Nr, KLSessionAdminNr);
    EXPECT_EQ(StoredPassword(KLSessionAdminNr), Stored);  // a hash is not hashed again
    // Must stand before the failing calls below, since those add waits. Successful logins ask for
    // none.
    EXPECT_TRUE(Waits.empty());

    EXPECT_FALSE(CheckLogin(QStringLiteral("4711"), QStringLiteral("Brundel"), Nr));
    EXPECT_FALSE(CheckLogin(QStringLiteral("KLADMIN"), QString(), Nr));
}

// The refused accounts are tried with their correct password, so it is their state that decides
// and not the password.
TEST_P(SessionTest, RejectedUsersAndDelayGrowingWithFailures)
{
    AddUser(1, QStringLiteral("INAKTIV"), 11, QStringLiteral("pw"), 0);
    AddUser(2, QStringLiteral("STORNO"), 12, QStringLiteral("pw"), 1, true);
    // The quote is part of the name and must reach the query as data. The empty QVariant stores a
    // null personnel number.
    const QString Quote = AddUser(3, QStringLiteral("O'BRIEN"), QVariant(), QStringLiteral("pw"));
    // Inserted by hand because AddUser adds the hex layer. The key keeps the test prefix so that
    // SetUp removes the row as well.
    const QString NoHex = QStringLiteral("{7E570000-0000-0000-0000-000000000004}");
    Exec("insert into users (user_nr, shortcut, password, active, admin) values (?, 'NOHEX', ?, 1, 0)",
         {NoHex, EncryptPassword(QStringLiteral("pw"), PasswordKey)});

    QString Nr;
    EXPECT_FALSE(CheckLogin(QStringLiteral("INAKTIV"), QStringLiteral("pw"), Nr));
    EXPECT_FALSE(CheckLogin(QStringLiteral("12"), QStringLiteral("pw"), Nr));
    // The whole text has to be taken as one short name, which no user has.
    EXPECT_FALSE(CheckLogin(QStringLiteral("NIEMAND' OR '1'='1"), QStringLiteral("pw"), Nr));
    EXPECT_TRUE(Nr.isEmpty());
    EXPECT_EQ(FailedLoginCount, 3);
    // Fatal on a wrong size, because the next lines index the first three entries.
    ASSERT_EQ(Waits.size(), 3u);
    EXPECT_LT(Waits[0], Waits[1]);
    EXPECT_LT(Waits[1], Waits[2]);

    EXPECT_TRUE(CheckLogin(QStringLiteral("O'BRIEN"), QStringLiteral("pw"), Nr));
    EXPECT_EQ(Nr, Quote);
    // A success sets the counter back to zero, so the next failure starts again with the short
    // delay.
    EXPECT_EQ(FailedLoginCount, 0);
    EXPECT_TRUE(CheckLogin(QStringLiteral("NOHEX"), QStringLiteral("pw"), Nr));
    EXPECT_EQ(Nr, NoHex);
    EXPECT_TRUE(IsHashedUserPassword(StoredPassword(NoHex)));
}

TEST_P(SessionTest, ShortNamesCompareExactlyExceptForLetterCase)
{
    // Stored in lower case, typed in upper case (the login edit upper-cases).
    const QString Lower = AddUser(6, QStringLiteral("mUster"), QVariant(), QStringLiteral("pw"));
    // Typed as "MÜLLER" below, so ignoring letter case has to work for letters outside ASCII too.
    const QString Umlaut = AddUser(7, QStringLiteral("Müller"), QVariant(), QStringLiteral("pw"));

    struct Case { QString Typed; QString Password; QString Expected; };
    // The refused rows carry the password of the user they nearly name, so only the name
    // comparison can turn them down. An empty Expected stands for a refusal.
    const std::vector<Case> Cases = {
        {QStringLiteral("MUSTER"), QStringLiteral("pw"), Lower},
        {QStringLiteral("muster"), QStringLiteral("pw"), Lower},
        {QStringLiteral("MÜLLER"), QStringLiteral("pw"), Umlaut},
        {QStringLiteral("kladmin"), QStringLiteral("brundel"), KLSessionAdminNr},
        // Accents and blanks count, whatever the collation says.
        {QStringLiteral("KLÄDMIN"), QStringLiteral("brundel"), QString()},
        {QStringLiteral("kladmin "), QStringLiteral("brundel"), QString()},
        {QStringLiteral(" KLADMIN"), QStringLiteral("brundel"), QString()},
        {QStringLiteral("MULLER"), QStringLiteral("pw"), QString()},
        {QStringLiteral("MUSTE"), QStringLiteral("pw"), QString()},
    };
    for (const Case& C : Cases) {
        // Declared inside the loop so that the key from an earlier success cannot hide a refused
        // login that fails to leave it empty.
        QString Nr;
        EXPECT_EQ(CheckLogin(C.Typed, C.Password, Nr), !C.Expected.isEmpty()) << qPrintable(C.Typed);
        EXPECT_EQ(Nr, C.Expected) << qPrintable(C.Typed);
    }
}

// Refusing an unknown name without hashing would be much quicker than refusing a wrong password,
// and the response time would then tell which names exist.
TEST_P(SessionTest, UnknownNameCostsTheSameWorkAsAKnownOne)
{
    // The work is the processor time of this thread, which other processes
    // on the machine do not change the way they change the wall clock.
    auto CpuMs = [](const std::function<void()>& F) {
        timespec A{}, B{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &A);
        F();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &B);
        // The nanosecond part may be negative and the sum still holds: from 2.9 s to 3.1 s gives 1
        // * 1000 - 800 = 200 ms.
        return (B.tv_sec - A.tv_sec) * 1000.0 + (B.tv_nsec - A.tv_nsec) / 1e6;
    };
    QString Nr;
    // Hashed once, so that the known name checks against the hash form.
    ASSERT_TRUE(CheckLogin(QStringLiteral("KLADMIN"), QStringLiteral("brundel"), Nr));
    EXPECT_FALSE(CheckLogin(QStringLiteral("NIEMAND"), QStringLiteral("x"), Nr));  // first use of the dummy

    double Known = 0, Unknown = 0;
    // Alternating the two kinds and adding up three rounds evens out short disturbances.
    for (int i = 0; i < 3; ++i) {
        Known += CpuMs([&] { EXPECT_FALSE(CheckLogin(QStringLiteral("KLADMIN"), QStringLiteral("falsch"), Nr)); });
        Unknown += CpuMs([&] { EXPECT_FALSE(CheckLogin(QStringLiteral("NIEMAND"), QStringLiteral("falsch"), Nr)); });
    }
    // Together the two checks keep the ratio between one half and two. With 60 ms for the known
    // name, the unknown one must lie between 30 and 120 ms.
    EXPECT_GT(Unknown, Known / 2) << "known " << Known << " ms, unknown " << Unknown << " ms";
    EXPECT_GT(Known, Unknown / 2) << "known " << Known << " ms, unknown " << Unknown << " ms";
}

TEST_P(SessionTest, DialogRefusesWrongPasswordThenLogsIn)
{
    DialogRecorder Dialogs;
    int Round = 0;
    // Takes the place of the modal loop: it gets the finished form and plays the user, so a failed
    // and a successful attempt happen within one showing.
    LoginShowModal = [&](TfrmLogin& F) {
        auto* User = F.findChild<QLineEdit*>(QStringLiteral("edBenutzer"));
        auto* Password = F.findChild<QLineEdit*>(QStringLiteral("edPasswort"));
        auto* Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"));
        ASSERT_TRUE(User && Password && Ok);
        EXPECT_EQ(Password->echoMode(), QLineEdit::Password);
        User->clear();
        EXPECT_FALSE(Ok->isEnabled());
        User->insert(QStringLiteral("kladmin"));  // typed letters become upper case
        EXPECT_EQ(User->text(), QStringLiteral("KLADMIN"));
        EXPECT_TRUE(Ok->isEnabled());
        Password->setText(QStringLiteral("falsch"));
        Ok->click();
        // A wrong password must leave the dialog unaccepted, so that the user can try again in the
        // same form.
        EXPECT_NE(F.result(), QDialog::Accepted);
        ++Round;
        Password->setText(QStringLiteral("brundel"));
        Ok->click();
    };
    QString Name = QStringLiteral("egal");
    QString Nr;
    // Starts with the opposite of the expected result, so ShowLogin has to write it. Name likewise
    // changes from the proposal to the name actually used.
    bool Cancelled = true;
    EXPECT_TRUE(ShowLogin(Name, Nr, Cancelled, false));
    EXPECT_EQ(Round, 1);
    EXPECT_FALSE(Cancelled);
    EXPECT_EQ(Name, QStringLiteral("KLADMIN"));
    EXPECT_EQ(Nr, KLSessionAdminNr);
    // Exactly one message: the wrong password reports itself, the successful login shows nothing.
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Content, QStringLiteral("Dies ist kein gültiger Benutzer/Kennwort"));
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Rechtesystem"));
    EXPECT_EQ(Dialogs.Requests[0].IconName, QStringLiteral("icoShield"));
}

// Three program starts in a row. They share this fixture's configuration directory, so each sees
// the choice the one before it stored, and their order matters.
TEST_P(SessionTest, RememberedUserNameAndCancel)
{
    // First start: remembered by default; the proposal stands in upper case.
    LoginShowModal = [](TfrmLogin& F) {
        EXPECT_TRUE(F.chkbxRememberUsername->isChecked());
        EXPECT_EQ(F.edBenutzer->text(), QStringLiteral("KLADMIN"));
        F.edPasswort->setText(QStringLiteral("brundel"));
        F.btnOk->click();
    };
    QString Name = QStringLiteral("kladmin"), Nr;
    bool Cancelled = false;
    ASSERT_TRUE(ShowLogin(Name, Nr, Cancelled, false));

    // Next start: the name stands there whatever is proposed; untick it.
    LoginShowModal = [](TfrmLogin& F) {
        EXPECT_EQ(F.edBenutzer->text(), QStringLiteral("KLADMIN"));
        F.chkbxRememberUsername->setChecked(false);
        F.edPasswort->setText(QStringLiteral("brundel"));
        F.btnOk->click();
    };
    // A proposal that differs from the remembered name, to show which of the two wins.
    Name = QStringLiteral("other");
    ASSERT_TRUE(ShowLogin(Name, Nr, Cancelled, false));

    // Unticked: stays unticked, the edit is empty; closing is Cancel.
    LoginShowModal = [](TfrmLogin& F) {
        EXPECT_FALSE(F.chkbxRememberUsername->isChecked());
        EXPECT_TRUE(F.edBenutzer->text().isEmpty());
        EXPECT_FALSE(F.btnOk->isEnabled());
        F.close();
    };
    Name = QStringLiteral("other");
    EXPECT_FALSE(ShowLogin(Name, Nr, Cancelled, false));
    EXPECT_TRUE(Cancelled);
    // Nr still held the key from the login before, so an empty value proves that cancelling clears
    // it.
    EXPECT_TRUE(Nr.isEmpty());
}

// A stored choice of the wrong type reads as its default; the login opens.
TEST_P(SessionTest, BadlyTypedRememberedChoiceReadsAsTheDefault)
{
    // Text where the check box expects a yes or no, and below it a number where a name belongs.
    WriteRegistryValue(QStringLiteral("Login"), QStringLiteral("RememberUsername"), QStringLiteral("ja"));
    WriteRegistryValue(QStringLiteral("Login"), QStringLiteral("Username"), 12);
    LoginShowModal = [](TfrmLogin& F) {
        EXPECT_TRUE(F.chkbxRememberUsername->isChecked());
        // The badly typed 12 is dropped and the proposed name appears, in upper case, as on a
        // first start.
        EXPECT_EQ(F.edBenutzer->text(), QStringLiteral("KLADMIN"));
        F.close();
    };
    QString Name = QStringLiteral("kladmin"), Nr;
    bool Cancelled = false;
    EXPECT_NO_THROW(ShowLogin(Name, Nr, Cancelled, false));
    EXPECT_TRUE(Cancelled);
}

TEST_P(SessionTest, RightsOfTheBuiltInGroups)
{
    // A right of the basic group that is not granted to everybody ("Projekt
    // anlegen (Allgemein)"), and one only the group of all rights has.
    const QString BasicRight = QStringLiteral("{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}");
    // Guards the precondition: if the basic group lacked this right, the later expectations would
    // fail for a misleading reason.
    ASSERT_TRUE(OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from usergrouprights "
                                                 "where usergroup_nr = ? and right_nr = ?"),
                                  false, Conn.get(), {BasicRightsGroup, BasicRight}));
    // Looks for a right that the basic group lacks, so that holding it can only come from
    // elsewhere. CustomersRight and two further fixed keys are ruled out.
    const QString OtherRight = OpenSQLFieldValue(
        QStringLiteral("select right_nr from usergrouprights where usergroup_nr = ? and right_nr not in "
                       "(select right_nr from usergrouprights where usergroup_nr = ?) and right_nr <> ? "
                       "and right_nr <> '{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}' "
                       "and right_nr <> '{C13751EA-F835-4DDF-ACCD-C829346A0FC0}'"),
        QStringLiteral("right_nr"), QString(), false, Conn.get(),
        {AllRightsGroup, BasicRightsGroup, CustomersRight}).toString();
    // If no row qualifies, the empty default comes back and the test stops here.
    ASSERT_TRUE(IsGUID(OtherRight));

    const QString User = AddUser(5, QStringLiteral("BASIS"), 55, QStringLiteral("pw"));
    // Without a group only the rights granted to everybody; combined with
    // another right the groups decide.
    CurrentUserNr = User;
    // Without an argument the rights of CurrentUserNr are loaded, which was set just above.
    LoadUserRights();
    EXPECT_EQ(UserRights.Count(), 0);
    EXPECT_TRUE(HasRight(CustomersRight));
    // The grant to everybody counts only when the right is asked for alone. In a list the loaded
    // rights decide, and UserRights is still empty.
    EXPECT_FALSE(HasRight(CustomersRight + QLatin1Char(';') + OtherRight));
    EXPECT_FALSE(HasRight(BasicRight));

    Exec("insert into userusergroups (userusergroup_nr, usergroup_nr, user_nr) values (?, ?, ?)",
         {NewGUIDString(), BasicRightsGroup, User});
    // A row that is not a right GUID is left out.
    Exec("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (?, ?, 'kein-guid')",
         {NewGUIDString(), BasicRightsGroup});

    // Rights are held in UserRights, so the new membership takes effect only with another load.
    LoadUserRights();
    EXPECT_FALSE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserName, QStringLiteral("Erika Muster"));
    EXPECT_GT(UserRights.Count(), 0);
    for (int i = 0; i < UserRights.Count(); ++i)
        EXPECT_TRUE(IsGUID(UserRights.Names(i))) << qPrintable(UserRights[i]);

    struct Case { QString Rights; bool Expected; };
    // Holding one right of a semicolon list is enough, and GUIDs match in either letter case. An
    // empty request is refused here, whereas the administrator further down is granted it.
    const std::vector<Case> Cases = {
        {BasicRight, true},
        {BasicRight.toLower(), true},
        {OtherRight, false},
        {OtherRight + QLatin1Char(';') + BasicRight, true},
        {QString(), false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HasRight(C.Rights), C.Expected) << qPrintable(C.Rights);

    // An explicit key loads that user instead of CurrentUserNr.
    LoadUserRights(KLSessionAdminNr);
    EXPECT_TRUE(CurrentUserIsAdmin);
    // The name is first name, blank, last name. The administrator has no first name, so the blank
    // leads.
    EXPECT_EQ(CurrentUserName, QStringLiteral(" Administrator"));
    EXPECT_TRUE(HasRight(OtherRight));
    EXPECT_TRUE(HasRight(QString()));

    // A key without a user row must wipe what the administrator left behind: the flag, the name
    // and the rights. Only the joining blank remains of the name.
    LoadUserRights(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserName, QStringLiteral(" "));
    EXPECT_EQ(UserRights.Count(), 0);
    // This row hangs on a built-in group, which SetUp does not clean, so it would stay in the
    // database for the tests that follow.
    Exec("delete from usergrouprights where right_nr = 'kein-guid'");
}

TEST_P(SessionTest, UserParametersRoundTripThroughUsersSettings)
{
    const QString User = AddUser(6, QStringLiteral("PARAM"), QVariant(), QStringLiteral("pw"));
    auto Load = [&](TStringList& Store) {
        Store.SetText(OpenSQLFieldValue(QStringLiteral("select settings from users where user_nr = ?"),
                                        QStringLiteral("settings"), QString(), false, Conn.get(), {User})
                          .toString());
    };

    TStringList Store;
    Load(Store);
    // Only the address is kept and the list belongs to the test, so it must live as long as
    // parameters are read or written.
    UserParamStore = &Store;
    // An empty store: the defaults, typed like them.
    EXPECT_EQ(ReadUserParam(QStringLiteral("Grid"), QStringLiteral("Width"), 120), QVariant(120));
    EXPECT_EQ(ReadUserParam(QStringLiteral("Grid"), QStringLiteral("Filter"), QStringLiteral("alle")),
              QVariant(QStringLiteral("alle")));
    EXPECT_EQ(ReadUserParam(QStringLiteral("Grid"), QStringLiteral("Visible"), true), QVariant(true));

    WriteUserParam(QStringLiteral("Grid"), QStringLiteral("Width"), 250);
    // The value contains an equals sign, a semicolon, quotes and an umlaut, which the stored text
    // and the SQL statement must both carry unchanged.
    WriteUserParam(QStringLiteral("Grid"), QStringLiteral("Filter"), QStringLiteral("Über = 5; 'x'"));
    WriteUserParam(QStringLiteral("Grid"), QStringLiteral("Visible"), false);
    WriteUserParam(QStringLiteral("Old"), QStringLiteral("Key"), 1);
    DeleteUserParamSection(QStringLiteral("Old"));
    // The writes above changed only the list in memory; this statement brings it to the user's
    // row.
    Exec("update users set settings = ? where user_nr = ?", {Store.Text(), User});

    TStringList Reread;
    Load(Reread);
    // A second list filled from the database, so the values below cannot come from the one that
    // was written to.
    UserParamStore = &Reread;
    // Settings are stored as text, and the default sets the type of the answer: 120 is a number,
    // so 250 comes back as a number.
    EXPECT_EQ(ReadUserParam(QStringLiteral("Grid"), QStringLiteral("Width"), 120), QVariant(250));
    // Section and key are found in a different letter case than they were written in.
    EXPECT_EQ(ReadUserParam(QStringLiteral("grid"), QStringLiteral("filter"), QString()),
              QVariant(QStringLiteral("Über = 5; 'x'")));
    EXPECT_EQ(ReadUserParam(QStringLiteral("Grid"), QStringLiteral("Visible"), true), QVariant(false));
    EXPECT_EQ(ReadUserParam(QStringLiteral("Old"), QStringLiteral("Key"), 7), QVariant(7));
}

KL_INSTANTIATE_DB_TESTS(SessionTest);

} // namespace

namespace {

TEST(FormPosition, KeptInUserParameters)
{
    TStringList Store;
    UserParamStore = &Store;
    QWidget Form;
    Form.setObjectName(QStringLiteral("frmTest"));
    Form.resize(300, 200);
    Form.move(40, 50);
    // With no section given, the form's object name followed by the computer name is used, so
    // positions are kept apart per machine.
    SaveFormPosition(&Form, QString(), true);
    const QString Section = QStringLiteral("frmTest") + GetComputer();
    EXPECT_EQ(ReadUserParam(Section, QStringLiteral("width"), 0), QVariant(300));
    EXPECT_EQ(ReadUserParam(Section, QStringLiteral("left"), 0), QVariant(40));
    // The default -1 tells a missing entry from the stored 0 of a normal window.
    EXPECT_EQ(ReadUserParam(Section, QStringLiteral("WindowState"), -1), QVariant(0));

    QWidget Other;
    // The same object name leads to the same section, which is how this second form finds the
    // values of the first.
    Other.setObjectName(QStringLiteral("frmTest"));
    Other.resize(100, 100);
    // The last argument asks for the position as well; the later calls pass false and leave the
    // form where it is.
    RestoreFormPosition(&Other, QString(), false, true);
    EXPECT_EQ(Other.size(), QSize(300, 200));
    EXPECT_EQ(Other.pos(), QPoint(40, 50));

    // Larger than the work area: cut to it. Left and top only when asked.
    WriteUserParam(QStringLiteral("Big"), QStringLiteral("width"), 100000);
    WriteUserParam(QStringLiteral("Big"), QStringLiteral("left"), 7);
    RestoreFormPosition(&Other, QStringLiteral("Big"), false, false);
    EXPECT_LT(Other.width(), 100000);
    // The section "Big" has no height, so the form keeps the 200 it had. The stored left of 7 is
    // passed over too, as no position was asked for.
    EXPECT_EQ(Other.height(), 200);
    EXPECT_EQ(Other.pos(), QPoint(40, 50));

    // No size or a negative one: the form keeps its own.
    WriteUserParam(QStringLiteral("Bad"), QStringLiteral("width"), -250);
    WriteUserParam(QStringLiteral("Bad"), QStringLiteral("height"), 0);
    Other.resize(150, 120);
    RestoreFormPosition(&Other, QStringLiteral("Bad"), false, false);
    EXPECT_EQ(Other.size(), QSize(150, 120));

    // A form of fixed size keeps its size and writes nothing.
    QWidget Fixed;
    Fixed.setFixedSize(120, 80);
    WriteUserParam(QStringLiteral("Fixed"), QStringLiteral("width"), 500);
    RestoreFormPosition(&Fixed, QStringLiteral("Fixed"), false, false);
    EXPECT_EQ(Fixed.size(), QSize(120, 80));
    SaveFormPosition(&Fixed, QStringLiteral("Fixed2"), true);
    // The default coming back shows that saving the fixed form wrote no entry, not even its window
    // state.
    EXPECT_EQ(ReadUserParam(QStringLiteral("Fixed2"), QStringLiteral("WindowState"), -1), QVariant(-1));

    // A null form must be accepted without effect.
    RestoreFormPosition(nullptr, QString(), true, true);
    // A plain TEST has no TearDown to do this, and Store is destroyed when the body ends, so the
    // pointer has to be cleared here.
    UserParamStore = nullptr;
}

} // namespace
