// The user dialog: who becomes administrator, the password rules and the
// stored hash, login names and personnel numbers, security levels, the
// built-in administrator, a cancelled new user, rights-group memberships
// and the boxes that write at once.
#include "RecordsFixture.h"

#include "records/FormUserEdit.h"

#include "timing/FormChangePassword.h"

#include "base/dzCrypt.h"
#include "base/dzFuncs.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace kl;
using namespace kl::test;

namespace {

// The keys of the rights the tests hand out through Grant.
const char* const RightCreateUser = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
const char* const RightEditUser = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const RightEditUsergroup = "{E4E46CBF-D592-4A42-B63B-16E5C79C1722}";

// Tests the user dialog against a real database, for the most part without showing it: Open or
// NewUser fills the form, the test sets its fields and calls the button handlers, and the users
// table is read back. Who is logged in, with which rights and level, is held in globals that SetUp
// empties, so each test builds its own session with LogIn and Grant. A new user already has a row
// while the dialog is open; a test therefore ends a refused save with Cancel, which removes it.
class UserEditTest : public RecordsTest {
public:
    void SetUp() override
    {
        RecordsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Answer = 6;   // Yes to the question for a login without a system account
        // An empty user number is the state at program start, before anyone has logged in. Tests
        // that need a session call LogIn.
        CurrentUserNr.clear();
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        IsSyncClientDatabase = false;
        CurrentUserSecuritylevel = 0;
        SysConfiguration.ModuleActiveDMS = true;
        SysConfiguration.ModuleActiveSync = true;
        SysConfiguration.ModuleActiveReporting = true;
    }
    void TearDown() override
    {
        // Responders may hold references to a test's local variables and must not be left in place
        // after it.
        ModalFormResponder = nullptr;
        UserRights.Clear();
        CurrentUserIsAdmin = false;
        CurrentUserSecuritylevel = 0;
        SysConfiguration.ModuleActiveDMS = SysConfiguration.ModuleActiveSync = SysConfiguration.ModuleActiveReporting = false;
        EngineTest::TearDown();
    }

    // Adds one line per right, the key followed by "=". Nothing is taken away, so a test that
    // changes the rights from round to round clears UserRights first.
    static void Grant(std::initializer_list<const char*> Rights)
    {
        for (const char* R : Rights)
            UserRights.Add(QLatin1String(R) + QLatin1Char('='));
    }
    // The session of Nr (administrator or not).
    void LogIn(const QString& Nr, bool Admin)
    {
        // Sets just the two globals; rights and security level stay as they were, which some tests
        // rely on.
        CurrentUserNr = Nr;
        CurrentUserIsAdmin = Admin;
    }
    // An empty Nr starts a new user. OpenUser comes before FillForm, which shows what was opened.
    // The check is an EXPECT because gtest's ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<TFrmUserEdit> Open(const QString& Nr, const QString& Shortcut = {})
    {
        auto F = std::make_unique<TFrmUserEdit>();
        EXPECT_TRUE(F->OpenUser(Nr, Shortcut));
        F->FillForm();
        return F;
    }
    // A new user with the names filled in.
    std::unique_ptr<TFrmUserEdit> NewUser(const QString& Shortcut)
    {
        auto F = Open(QString(), Shortcut);
        F->dbedFirstname->setText(QStringLiteral("Neu"));
        F->dbedLastname->setText(QStringLiteral("Mensch"));
        return F;
    }
    // The text of the latest dialog. The fixture has already cut off line breaks at its end, so
    // expected texts are written without them.
    QString LastContent() const { return Dialogs.empty() ? QString() : Dialogs.back().Content; }
    // A null password comes back as an empty string, which is how the tests recognise that none
    // was stored.
    QString Stored(const QString& Nr) { return Value(QStringLiteral("select password from users where user_nr = ?"), {Nr}).toString(); }
};

// Crosses three states of the users table with three kinds of session. Just one of the nine
// combinations, no user besides KLADMIN and nobody logged in, may produce an administrator by
// itself.
TEST_P(UserEditTest, OnlyTheTrueFirstStartMakesAnAdministrator)
{
    enum State { OnlyKLADMIN, Users, AnAdministrator };
    enum Session { Nobody, Administrator, Creator };
    struct Case { State Db; Session S; bool NewIsAdmin; bool BoxEnabled; };
    // In the first-start case the box is ticked but locked, so the first user cannot give the role
    // away by accident. Elsewhere the box is open to an administrator's session alone.
    const Case Cases[] = {
        {OnlyKLADMIN, Nobody, true, false},   {OnlyKLADMIN, Administrator, false, true}, {OnlyKLADMIN, Creator, false, false},
        {Users, Nobody, false, false},        {Users, Administrator, false, true},       {Users, Creator, false, false},
        {AnAdministrator, Nobody, false, false}, {AnAdministrator, Administrator, false, true},
        {AnAdministrator, Creator, false, false},
    };
    int N = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << "state " << C.Db << " session " << C.S);
        Exec(QStringLiteral("delete from users where shortcut <> 'KLADMIN'"));
        Exec(QStringLiteral("delete from workgroupusers"));
        Exec(QStringLiteral("delete from userusergroups"));
        const QString Session = NewGUIDString();
        // In the cases with nobody logged in but users present, this row is simply one more
        // ordinary user.
        if (C.Db != OnlyKLADMIN || C.S != Nobody) {
            // The session's own row (none at the first start).
            Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'SITZUNG', 'S', 'S', 1, ?)"),
                 {Session, C.S == Administrator ? 1 : 0});
        }
        // A session needs a row of its own, but this state must have no live user besides KLADMIN.
        // Cancelling the row gives both, and shows that an existing session rules out a first
        // start.
        if (C.Db == OnlyKLADMIN && C.S != Nobody)
            Exec(QStringLiteral("update users set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where user_nr = ?"), {Session});
        if (C.Db != OnlyKLADMIN)
            Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'ANDERER', 'A', 'A', 1, ?)"),
                 {NewGUIDString(), C.Db == AnAdministrator ? 1 : 0});
        UserRights.Clear();
        CurrentUserNr.clear();
        CurrentUserIsAdmin = false;
        if (C.S == Administrator)
            LogIn(Session, true);
        if (C.S == Creator) {
            LogIn(Session, false);
            Grant({RightCreateUser});
        }
        // Login names must be unique, so each round uses its own: NEU1, NEU2 and so on.
        const QString Login = QStringLiteral("NEU%1").arg(++N);
        auto F = NewUser(Login);
        EXPECT_EQ(F->NewIsAdmin, C.NewIsAdmin);
        EXPECT_EQ(F->dbchkbxAdmin->isChecked(), C.NewIsAdmin);
        EXPECT_EQ(F->dbchkbxAdmin->isEnabled(), C.BoxEnabled);
        // Checked before OK is pressed: opening the form at the first start already raises the
        // session, not the saving.
        EXPECT_EQ(CurrentUserIsAdmin, C.NewIsAdmin || C.S == Administrator) << "the session becomes administrator only at the first start";
        // Only an administrator can tick the box: a creator's tick does not count.
        F->dbchkbxAdmin->setChecked(true);
        ASSERT_TRUE(F->btnOk->isEnabled());
        // setChecked also works on a disabled box, so the saved value shows whether the save
        // itself asks who is logged in.
        F->btnOkClick();
        EXPECT_EQ(F->result(), QDialog::Accepted);
        EXPECT_EQ(Int(QStringLiteral("select admin from users where shortcut = ?"), {Login}),
                  C.NewIsAdmin || C.S == Administrator ? 1 : 0);
    }
}

TEST_P(UserEditTest, WithoutTheRightANewUserIsSavedOnlyAtStartUp)
{
    LogIn(User, false);
    auto F = NewUser(QStringLiteral("OHNE"));
    EXPECT_FALSE(F->btnOk->isEnabled());
    // Calls the handler directly, past the disabled button: the handler has to refuse as well,
    // since a shortcut or another caller could reach it.
    F->btnOkClick();
    EXPECT_NE(F->result(), QDialog::Accepted);
    F->btnCancelClick();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where shortcut = 'OHNE'")), 0);

    // With the same missing rights but no session, saving is allowed; otherwise nobody could be
    // created at start-up.
    CurrentUserNr.clear();   // the start-up: nobody logged in yet
    auto G = NewUser(QStringLiteral("START"));
    EXPECT_TRUE(G->btnOk->isEnabled());
    G->btnOkClick();
    EXPECT_EQ(G->result(), QDialog::Accepted);
}

TEST_P(UserEditTest, PasswordsAreCheckedAndStoredAsTheHash)
{
    LogIn(Other, true);
    struct Case { const char* Name; int Length; bool UsePassword; bool Saved; const char* Message; char32_t Char = U'x'; };
    // The limits are 4 and 40 characters, each tried on both sides. With UsePassword off the
    // minimum does not apply, yet the password typed is still stored as a hash. Char fills the
    // whole password, so Length is its number of code points.
    const Case Cases[] = {
        {"3 characters", 3, true, false, "Das Passwort muss mindestens 4 Zeichen lang sein"},
        {"4 characters", 4, true, true, nullptr},
        {"40 characters", 40, true, true, nullptr},
        {"41 characters", 41, true, false, "Das Passwort darf maximal 40 Zeichen lang sein."},
        {"2 characters without passwords", 2, false, true, nullptr},
        // Characters outside the basic plane count once, not as two UTF-16 units.
        {"40 keys", 40, true, true, nullptr, U'\U0001F511'},
        {"41 keys", 41, true, false, "Das Passwort darf maximal 40 Zeichen lang sein.", U'\U0001F511'},
        {"2 keys", 2, true, false, "Das Passwort muss mindestens 4 Zeichen lang sein", U'\U0001F511'},
    };
    int N = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Exec(QStringLiteral("update system set UsePassword = ?"), {int(C.UsePassword)});
        auto F = NewUser(QStringLiteral("PW%1").arg(++N));
        EXPECT_EQ(F->dbedPW1->maxLength(), 80);   // UTF-16 units: room for 40 keys
        EXPECT_TRUE(F->dbedPW1->text().isEmpty());
        F->dbedPW1->setMaxLength(100);   // as pasted past the edit's limit
        F->dbedPW2->setMaxLength(100);
        // Built from code points: 40 keys make 80 UTF-16 units and must pass, 41 make 82 and must
        // not. Two keys are 4 units, so counting units would wrongly accept them as long enough.
        const std::u32string Chars(size_t(C.Length), C.Char);
        const QString PW = QString::fromUcs4(Chars.data(), qsizetype(Chars.size()));
        F->dbedPW1->setText(PW);
        F->dbedPW2->setText(PW);
        // Leaves just the messages of this save for LastContent to find.
        Dialogs.clear();
        F->btnOkClick();
        EXPECT_EQ(F->result() == QDialog::Accepted, C.Saved);
        if (C.Message) {
            EXPECT_EQ(LastContent(), QString::fromUtf8(C.Message));
        }
        // Read before Cancel, while a refused user's row still exists, so an empty result means
        // the password was not written.
        const QString S = Stored(F->User_nr);
        if (C.Saved) {
            // The hash is checked by verifying the password against it and not by comparing two
            // hashes.
            EXPECT_TRUE(IsHashedUserPassword(S)) << S.toStdString();
            EXPECT_TRUE(VerifyUserPassword(PW, S));
        } else {
            EXPECT_TRUE(S.isEmpty());
            F->btnCancelClick();
        }
    }
    // The repetition must match.
    Exec(QStringLiteral("update system set UsePassword = 1"));
    auto F = NewUser(QStringLiteral("PWX"));
    F->dbedPW1->setText(QStringLiteral("geheim1"));
    F->dbedPW2->setText(QStringLiteral("geheim2"));
    F->btnOkClick();
    EXPECT_EQ(LastContent(), QStringLiteral("Bitte geben Sie für Passwort und Passwort Wiederholung jeweils das gleiche Passwort ein."));
    F->btnCancelClick();
}

TEST_P(UserEditTest, EmptyEditsKeepTheStoredPasswordInEitherForm)
{
    Exec(QStringLiteral("update system set UsePassword = 1"));
    LogIn(User, false);
    Grant({RightEditUser});
    // The older way of storing: encrypted and written as hex digits. Rows in this form must
    // survive a save that does not concern the password.
    const QString OldForm = StringToHex(EncryptPassword(QStringLiteral("alt1"), PasswordKey));
    for (const QString& Kept : {HashUserPassword(QStringLiteral("geheim")), OldForm}) {
        Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {Kept, User});
        auto F = Open(User);
        EXPECT_TRUE(F->dbedPW1->isEnabled()) << "one's own password";
        EXPECT_TRUE(F->dbedPW1->text().isEmpty()) << "the stored value is never shown";
        EXPECT_TRUE(F->dbedPW2->text().isEmpty());
        // Another field is changed so that the save has something to write. Empty password edits
        // then mean "unchanged" and not "no password".
        F->dbedKostenstelle->setText(QStringLiteral("K1"));
        F->btnOkClick();
        EXPECT_EQ(F->result(), QDialog::Accepted);
        // Compared as the exact stored text: an old value must not be converted in passing either.
        EXPECT_EQ(Stored(User), Kept);
    }
    // Typed, the old form is replaced by the hash.
    auto F = Open(User);
    // The loop ended with the old form in the table, so this save replaces exactly that one.
    F->dbedPW1->setText(QStringLiteral("neu-2026"));
    F->dbedPW2->setText(QStringLiteral("neu-2026"));
    F->btnOkClick();
    EXPECT_TRUE(IsHashedUserPassword(Stored(User)));
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("neu-2026"), Stored(User)));
    // Another user's password cannot be typed here.
    auto O = Open(Other);
    EXPECT_FALSE(O->dbedPW1->isEnabled());
}

TEST_P(UserEditTest, LoginNamesAndPersonnelNumbersAreUnique)
{
    LogIn(Other, true);
    Exec(QStringLiteral("update users set persnr = 5 where user_nr = ?"), {Other});
    struct Case { const char* Login; const char* Persnr; const char* Message; };
    // Login names are compared without regard to case or surrounding spaces: "  Tester " collides
    // with TESTER, and the message shows the name in its normalized form. NEUER appears twice,
    // which works because the first attempt fails on its number and is cancelled.
    const Case Cases[] = {
        {"tester", "", "Der Benutzername \"TESTER\" ist bereits vergeben."},
        {"  Tester ", "", "Der Benutzername \"TESTER\" ist bereits vergeben."},
        {"kladmin", "", "Der Benutzername \"KLADMIN\" ist bereits vergeben."},
        {"", "", "Bitte geben Sie einen Benutzernamen ein."},
        {"NEUER", "5", "Personalnummer 5 ist bereits an Benutzer \"OTHER\" vergeben.\r\rBitte wählen Sie eine andere."},
        {"NEUER", "", nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Login);
        auto F = NewUser(QString());
        F->dbedShortcut->setText(QString::fromUtf8(C.Login));
        F->dbedPersnr->setText(QString::fromUtf8(C.Persnr));
        Dialogs.clear();
        F->btnOkClick();
        // A case without a message is one that must be saved.
        EXPECT_EQ(F->result() == QDialog::Accepted, C.Message == nullptr);
        if (C.Message) {
            EXPECT_EQ(LastContent(), QString::fromUtf8(C.Message));
        } else {
            // An empty edit is stored as null and not as 0, so several users without a number do
            // not collide.
            EXPECT_TRUE(Value(QStringLiteral("select persnr from users where user_nr = ?"), {F->User_nr}).isNull())
                << "no number, no check";
        }
        // Cancel removes the refused user's row, which could otherwise get in the way of the next
        // round.
        if (F->result() != QDialog::Accepted)
            F->btnCancelClick();
    }
    // A new user gets the next number.
    auto F = NewUser(QString());
    // The new user's own row is already in the table and is left out of the maximum. Null numbers
    // are skipped by max(), so with 5 as the highest number the edit proposes 6.
    EXPECT_EQ(F->dbedPersnr->text().toInt(), Int(QStringLiteral("select max(persnr) from users where storniert is null and user_nr <> ?"), {F->User_nr}) + 1);
    F->btnCancelClick();
}

TEST_P(UserEditTest, SecurityLevelsUpToOnesOwnAndTheBuiltInAdministrator)
{
    LogIn(User, false);
    Grant({RightEditUser});
    // Level 2 offers the entries 0, 1 and 2, hence a count of 3; the index chosen is the value
    // stored.
    CurrentUserSecuritylevel = 2;
    auto O = Open(Other);
    EXPECT_EQ(O->cbSicherheitsstufe->count(), 3) << "keine, Niedrig, Mittel";
    EXPECT_TRUE(O->cbSicherheitsstufe->isEnabled());
    O->cbSicherheitsstufe->setCurrentIndex(2);
    O->btnOkClick();
    EXPECT_EQ(Int(QStringLiteral("select securitylevel from users where user_nr = ?"), {Other}), 2);
    // The right to edit users does not extend to one's own level, administrator flag or login
    // name, as that would let a user raise himself.
    auto Own = Open(User);
    EXPECT_FALSE(Own->cbSicherheitsstufe->isEnabled()) << "not one's own level";
    EXPECT_FALSE(Own->dbchkbxAdmin->isEnabled());
    EXPECT_FALSE(Own->dbedShortcut->isEnabled()) << "not one's own login name";

    // The session's level is still 2, but an administrator gets all six entries: the cap applies
    // to ordinary users.
    LogIn(Other, true);
    const QString KLADMIN = Value(QStringLiteral("select user_nr from users where shortcut = 'KLADMIN'")).toString();
    auto K = Open(KLADMIN);
    EXPECT_FALSE(K->dbedShortcut->isEnabled());
    // isHidden asks whether the box itself was hidden. isVisible would be false for every control
    // here, because the dialog is not on screen.
    EXPECT_TRUE(K->dbchkbxActive->isHidden());
    EXPECT_EQ(K->cbSicherheitsstufe->count(), 6);
}

TEST_P(UserEditTest, SavingOnesOwnRowRefreshesTheSession)
{
    LogIn(User, true);
    // The save reaches the running project list through this global. It is taken away again right
    // after the save, before the checks.
    GlobalProjectList = PL.get();
    auto F = Open(User);
    // The trailing space must not get into the joined name: "Tea " and "Neuname" give "Tea
    // Neuname" with one space.
    F->dbedFirstname->setText(QStringLiteral("Tea "));
    F->dbedLastname->setText(QStringLiteral("Neuname"));
    F->dbedStundensatzExtern->setValue(95);
    F->cbSicherheitsstufe->setCurrentIndex(4);
    F->btnOkClick();
    GlobalProjectList = nullptr;
    // Name, level and price are checked both in the session's globals and in the project list,
    // since stale copies would stay in use until the next login.
    EXPECT_EQ(CurrentUserName, QStringLiteral("Tea Neuname"));
    EXPECT_EQ(CurrentUserSecuritylevel, 4);
    EXPECT_EQ(PL->UsernameFull(), QStringLiteral("Tea Neuname"));
    EXPECT_EQ(PL->UserPricePerBillingUnit.ToDouble(), 95.0);
}

TEST_P(UserEditTest, ACancelledNewUserLeavesNoRows)
{
    LogIn(Other, true);
    const QString WG = NewGUIDString(), UG = NewGUIDString();
    // Clears the default mark everywhere else, so the new user receives exactly the two groups
    // made here.
    Exec(QStringLiteral("update workgroups set isdefault = 0"));
    Exec(QStringLiteral("update usergroups set isdefault = 0"));
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, isdefault) values (?, 'Standard', 1)"), {WG});
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Standardrechte', 1)"), {UG});
    struct Case { const char* Name; std::function<void(QDialog&)> Act; };
    // Three ways out of the dialog, each taking a different route through Qt: the button's
    // handler, the close event and reject(). All of them have to remove the rows.
    const Case Cases[] = {
        {"Abbruch", [](QDialog& D) { D.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); }},
        {"close box", [](QDialog& D) { D.close(); }},
        {"nothing (Escape)", [](QDialog& D) { D.reject(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QString Seen;
        // Plays the user while the dialog is open, and keeps the new number in Seen, because the
        // form is gone once ShowUserEdit returns. Any other dialog is turned away.
        ModalFormResponder = [&](QDialog& D) {
            auto* F = dynamic_cast<TFrmUserEdit*>(&D);
            if (!F)
                return int(QDialog::Rejected);
            Seen = F->User_nr;
            // The default memberships exist while the dialog is open.
            EXPECT_EQ(Int(QStringLiteral("select count(*) from workgroupusers where user_nr = ? and workgroup_nr = ?"), {Seen, WG}), 1);
            EXPECT_EQ(Int(QStringLiteral("select count(*) from userusergroups where user_nr = ? and usergroup_nr = ?"), {Seen, UG}), 1);
            C.Act(D);
            return D.result();
        };
        EXPECT_FALSE(FormUserEdit::ShowUserEdit(nullptr, QString(), QStringLiteral("WEG")));
        // If the responder had not met the user dialog, Seen would be empty and the counts of 0
        // below would mean nothing.
        ASSERT_FALSE(Seen.isEmpty());
        // The memberships are written when the dialog opens, so their tables need clearing up
        // along with users.
        for (const char* T : {"users", "workgroupusers", "userusergroups"})
            EXPECT_EQ(Int(QStringLiteral("select count(*) from %1 where user_nr = ?").arg(QLatin1String(T)), {Seen}), 0) << T;
    }
    // Through the hook, saved.
    InstallUserEdit();
    // The counterpart: with OK the same early rows stay. The unchecked cast means that no other
    // dialog is expected here.
    ModalFormResponder = [](QDialog& D) {
        auto* F = dynamic_cast<TFrmUserEdit*>(&D);
        F->dbedFirstname->setText(QStringLiteral("Bleibt"));
        F->dbedLastname->setText(QStringLiteral("Da"));
        F->btnOk->click();
        return D.result();
    };
    EXPECT_TRUE(ShowUserEdit(nullptr, QString(), QStringLiteral("BLEIBT")));
    // Emptied at once, since TearDown does not reset this hook.
    ShowUserEditHook = nullptr;
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where shortcut = 'BLEIBT' and firstname = 'Bleibt'")), 1);
    // Exactly one membership: saving must not add the default group a second time.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from workgroupusers wu, users u where u.user_nr = wu.user_nr and u.shortcut = 'BLEIBT'")), 1);
}

// What the dialog saves to a sized column takes at most that column's size:
// the report recipients (200), a new work group's name (80) and its
// description (255).
TEST_P(UserEditTest, TextsTakeAtMostTheirColumnsSize)
{
    LogIn(User, true);
    // 300 characters exceed each of the limits, so every field has to cut the text, and left(n)
    // tells what must remain. The umlaut takes more than one byte in UTF-8, so a limit counted in
    // such bytes would give a shorter text.
    const QString Long(300, u'ä');
    std::vector<int> Offered;
    AnswerInputs(Long, Offered);
    auto F = NewUser(QStringLiteral("LANG"));
    F->cbEmailReports->setEditText(Long);
    EXPECT_EQ(F->cbEmailReports->currentText(), Long.left(200));
    F->AddWorkgroup();
    // Finding the group by the first 80 characters proves that the name was cut there.
    const QString Workgroup = Value(QStringLiteral("select workgroup_nr from workgroups where groupname = ?"), {Long.left(80)}).toString();
    ASSERT_TRUE(IsGUID(Workgroup));
    F->ChangeWorkgroupDescription();
    ModalFormResponder = nullptr;
    F->btnOk->click();
    // The lengths come in the order of the questions: first the group's name, then its
    // description. The report recipients are typed in the form itself and leave no entry.
    EXPECT_EQ(Offered, (std::vector<int>{80, 255}));
    EXPECT_EQ(Value(QStringLiteral("select description from workgroups where workgroup_nr = ?"), {Workgroup}).toString(), Long.left(255));
    EXPECT_EQ(Value(QStringLiteral("select sendemailreportsto from users where shortcut = 'LANG'")).toString(), Long.left(200));
}

TEST_P(UserEditTest, RightsGroupsChangeOnlyWithTheRightAndNeverOnesOwn)
{
    const QString UG = NewGUIDString();
    Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, isdefault) values (?, 'Buchhaltung', 0)"), {UG});
    // Looks the group up anew on every call instead of keeping the item, because reading the list
    // again may replace its items.
    auto Item = [](TFrmUserEdit& F) {
        const auto Found = F.lvUsergroups->findItems(QStringLiteral("Buchhaltung"), Qt::MatchExactly);
        return Found.isEmpty() ? nullptr : Found.front();
    };
    // Ticking has its effect at once, without OK. A failed ASSERT leaves just this lambda, which
    // is why the loop asserts the item again.
    auto Tick = [&Item](TFrmUserEdit& F) {
        F.ReadUsergroups();
        ASSERT_TRUE(Item(F));
        Item(F)->setCheckState(0, Qt::Checked);
    };
    // Counts memberships in force, so it does not matter whether a removal deletes the row or
    // cancels it.
    auto Members = [this](const QString& Nr) {
        return Int(QStringLiteral("select count(*) from userusergroups where user_nr = ? and storniert is null"), {Nr});
    };
    struct Case { const char* Name; bool Admin; bool Right; bool Own; bool Changes; };
    // The right covers other users' groups but not one's own, as membership could bring further
    // rights. An administrator may change his own as well.
    const Case Cases[] = {
        {"a user without the right", false, false, false, false},
        {"a user with the right, another user", false, true, false, true},
        {"a user with the right, his own", false, true, true, false},
        {"an administrator, his own", true, false, true, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Exec(QStringLiteral("delete from userusergroups"));
        UserRights.Clear();
        // The right to edit users is there in every case, so the dialog itself opens for editing
        // and RightEditUsergroup alone makes the difference.
        Grant({RightCreateUser, RightEditUser});
        if (C.Right)
            Grant({RightEditUsergroup});
        LogIn(User, C.Admin);
        const QString Target = C.Own ? User : Other;
        auto F = Open(Target);
        Tick(*F);
        EXPECT_EQ(Members(Target), C.Changes ? 1 : 0);
        ASSERT_TRUE(Item(*F));
        // A refused tick has to disappear from the box again, or the list would show a membership
        // that does not exist.
        EXPECT_EQ(Item(*F)->checkState(0), C.Changes ? Qt::Checked : Qt::Unchecked);
        if (C.Changes) {
            // Where ticking is allowed, clearing must work the same way and also write at once.
            Item(*F)->setCheckState(0, Qt::Unchecked);
            EXPECT_EQ(Members(Target), 0);
        }
    }
}

TEST_P(UserEditTest, TheReportingBoxWritesOnlyItsFlag)
{
    LogIn(Other, true);
    auto F = Open(User);
    ASSERT_TRUE(F->chkbxReportingAktiv->isEnabled());
    // An unsaved edit stands in the form while the box is clicked. Writing the whole row at that
    // moment would store the name too.
    F->dbedFirstname->setText(QStringLiteral("Ungespeichert"));
    F->chkbxReportingAktiv->click();
    EXPECT_EQ(Int(QStringLiteral("select HasReporting from users where user_nr = ?"), {User}), 1);
    EXPECT_EQ(Value(QStringLiteral("select firstname from users where user_nr = ?"), {User}).toString(), QStringLiteral("Tea"));
    // The message takes its name from the edits, so it shows the unsaved text although the table
    // still holds "Tea".
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Externes Reporting für Mitarbeiter \"Ungespeichert Tester\" wurde aktiviert."));
    F->btnCancelClick();
    EXPECT_EQ(Int(QStringLiteral("select HasReporting from users where user_nr = ?"), {User}), 1) << "Cancel does not undo it";
}

TEST_P(UserEditTest, OnASyncClientNobodySavesUsers)
{
    LogIn(User, false);
    Grant({RightEditUser});
    // The flag is needed while the form is opened and filled, which is when the buttons and tabs
    // are set. TearDown does not reset it, so the test does.
    IsSyncClientDatabase = true;
    auto F = Open(Other);
    IsSyncClientDatabase = false;
    EXPECT_FALSE(F->btnOk->isEnabled());
    // Asks the tab widget whether the page is offered, which works without the dialog being shown.
    EXPECT_FALSE(F->pc->isTabVisible(F->pc->indexOf(F->tsUsergroups)));
    EXPECT_FALSE(F->pc->isTabVisible(F->pc->indexOf(F->tsZusatz)));
    IsSyncClientDatabase = true;
    // Without the rights to create or edit, the call returns false before there is any dialog to
    // answer.
    UserRights.Clear();
    EXPECT_FALSE(FormUserEdit::ShowUserEdit(nullptr, Other, QString())) << "without either right it does not open";
    IsSyncClientDatabase = false;
}

} // namespace

// Runs the suite's tests for the database parameters the macro supplies; TEST_P alone merely
// defines them.
KL_INSTANTIATE_DB_TESTS(UserEditTest);
