// The history entry dialog through the dialog layer's responder: a new
// entry (now, the remembered "no time", the open stamp), the OK state, a
// changed project detaching the stamp, the rights for other users' entries,
// the automatic comment's header, cancel and the module switch.
#include "TreesFixture.h"

#include "trees/FormHistoryEdit.h"
#include "trees/dzKLPicker.h"

#include "controls/dzDateTimeEdit.h"
#include "controls/dzDataSource.h"
#include "controls/dzKLDBMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/KLSysConfiguration.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Opens the history dialog through Run, whose responder lets a test inspect and fill the form and
// then presses Ok or Cancel. What was saved is read back from the history table, and the notices
// show whether the change was announced. Many queries have no condition and rely on the table
// holding a single row, so a test that saves twice empties it in between. The module switch and
// the rights are global: SetUp turns the module on, and TearDown turns it off and clears the
// rights.
const QString OthersRight = QStringLiteral("{BF5EF980-405D-4E80-82E0-ADA560CF4588}");

class HistoryEditTest : public TreesTest {
public:
    QString Alpha, Beta;
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // With the module off the dialog does not open at all, as the last test shows, so it has
        // to be on before any test calls Run.
        SysConfiguration.ModuleActiveHistory = true;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta")});
    }
    void TearDown() override
    {
        SysConfiguration.ModuleActiveHistory = false;
        UserRights.Clear();
        TreesTest::TearDown();
    }
    // Writes an entry dated 10 June 2026, 14:30, with Who as both user and creator. Without Times
    // the stamp number is stored as NULL, not as an empty text. It goes past the dialog, so it
    // causes no notice.
    QString AddEntry(const QString& Project, const QString& Who, const QString& Text, const QString& Times = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system, times_nr) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, 10, 14, 30, 0, 0)) + QStringLiteral(", ?, 0, ?)"),
             {Nr, Project, Who, Who, Text, Times.isEmpty() ? QVariant() : QVariant(Times)});
        return Nr;
    }
    // Runs the dialog; Fill sees the form and decides (true: press Ok).
    bool Run(const QString& Nr, const QString& Project, QString& Text, TDateTime When,
             const std::function<bool(TFrmHistoryEdit&)>& Fill, TKLAutoCommentPos Pos = acpNone)
    {
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TFrmHistoryEdit&>(D);
            if (Fill(F)) {
                // A disabled Ok cannot be clicked. Answering mrCancel makes Run return false, so a
                // test that expected a save fails at its assertion.
                if (!F.btnOk->isEnabled())
                    return int(mrCancel);
                F.btnOk->click();
                return F.result();
            }
            F.btnCancel->click();
            return int(mrCancel);
        };
        // Text goes both ways: it is the proposal for the memo and comes back changed by the
        // dialog. An empty Nr asks for a new entry, and a When of 0 leaves the time to the dialog.
        return ShowHistoryEdit(nullptr, Nr, Project, Pos, true, {}, Text, When);
    }
};

} // namespace

TEST_P(HistoryEditTest, ANewEntryGetsNowTheOpenStampAndIsAnnounced)
{
    // The stamp is written without a tilltime, which makes it the open one; the new entry has to
    // pick up its number.
    const QString Open = NewGUIDString();
    Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, itemdate, minutesneeded, state) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(DateOf(Clock)) + QStringLiteral(", 0, 0)"),
         {Open, User, Alpha});
    // Set after the stamp has been written, so the 09:41 expected below can only come from the
    // moment the dialog is used.
    At(9, 41);
    QString Text = QStringLiteral("Angebot geschrieben  \r\n\r\n");
    ASSERT_TRUE(Run({}, Alpha, Text, 0, [](TFrmHistoryEdit& F) {
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Historie"));
        EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("Tätigkeitshistorie"));
        EXPECT_EQ(F.cbProject->project_nr(), F.cbUser->project_nr);
        EXPECT_TRUE(F.edTime->isEnabled());
        return true;
    }));
    // Trailing blanks and line breaks are cut off, in the caller's text as well as in the table.
    EXPECT_EQ(Text, QStringLiteral("Angebot geschrieben"));
    const QString Nr = Value(QStringLiteral("select history_nr from history")).toString();
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Value(QStringLiteral("select text from history")).toString(), Text);
    EXPECT_EQ(Value(QStringLiteral("select times_nr from history")).toString(), Open);
    EXPECT_EQ(Value(QStringLiteral("select user_nr from history")).toString(), User);
    EXPECT_EQ(Value(QStringLiteral("select creator_nr from history")).toString(), User);
    EXPECT_EQ(Int(QStringLiteral("select system from history")), 0);
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history"))),
              DateTimeToStr(EncodeDateTime(2026, 6, 15, 9, 41, 0, 0)));
    EXPECT_TRUE(SameDate(Dt(QStringLiteral("select date_created from history")), Clock));
    // Stops the test if there is no notice, since back() on an empty list is undefined.
    ASSERT_EQ(CountNotices(klitHistory), 1);
    EXPECT_EQ(Notices.back().Key, Nr);
    EXPECT_EQ(Notices.back().State, klicsNew);
}

TEST_P(HistoryEditTest, TheRememberedNoTimeSavesTheDayOnly)
{
    At(11, 5);
    QString Text = QStringLiteral("Erste");
    // Ticking the box is remembered at closing.
    ASSERT_TRUE(Run({}, Alpha, Text, 0, [](TFrmHistoryEdit& F) {
        EXPECT_FALSE(F.chkbxNoTime->isChecked());
        // click() acts as the user's mouse would and also sends the clicked signal, which
        // setChecked does not.
        F.chkbxNoTime->click();
        EXPECT_FALSE(F.edTime->isEnabled());
        EXPECT_EQ(F.edTime->Time(), 0);
        return true;
    }));
    // Leaves the second entry as the only row, so the query for itemdate below cannot hit the
    // first one.
    Exec(QStringLiteral("delete from history"));
    Text = QStringLiteral("Zweite");
    ASSERT_TRUE(Run({}, Alpha, Text, 0, [](TFrmHistoryEdit& F) {
        // This is a new form, so the tick can only come from what the first one stored when it
        // closed.
        EXPECT_TRUE(F.chkbxNoTime->isChecked());
        EXPECT_EQ(F.edTime->Time(), 0);
        EXPECT_FALSE(F.edTime->isEnabled());
        return true;
    }));
    const TDateTime Saved = Dt(QStringLiteral("select itemdate from history"));
    // A time part of 0 means the entry carries the day alone.
    EXPECT_EQ(TimeOf(Saved), 0);
    EXPECT_TRUE(SameDate(Saved, Clock));
}

TEST_P(HistoryEditTest, OkNeedsTextProjectUserAndDate)
{
    QString Text;
    // (what the responder does, Ok enabled afterwards)
    const std::vector<std::pair<std::function<void(TFrmHistoryEdit&)>, bool>> Cases = {
        {[](TFrmHistoryEdit& F) { F.DBMemo->setPlainText(QStringLiteral("  \r\n \n")); }, false},
        {[](TFrmHistoryEdit& F) { F.DBMemo->setPlainText(QStringLiteral("Text")); }, true},
        {[](TFrmHistoryEdit& F) {
             // The text is filled in here and in the next case, so that only the missing project
             // or user can be what keeps Ok disabled.
             F.DBMemo->setPlainText(QStringLiteral("Text"));
             F.cbProject->Setproject_nr(QString());
         }, false},
        {[](TFrmHistoryEdit& F) {
             F.DBMemo->setPlainText(QStringLiteral("Text"));
             F.cbUser->Setuser_nr(QString());
         }, false},
    };
    for (size_t i = 0; i < Cases.size(); ++i) {
        SCOPED_TRACE(i);
        bool Enabled = false;
        Text.clear();
        // The responder returns false and Run presses Cancel, even where Ok is enabled. That is
        // why no row and no notice may exist after all four cases.
        EXPECT_FALSE(Run({}, Alpha, Text, 0, [&](TFrmHistoryEdit& F) {
            Cases[i].first(F);
            Enabled = F.btnOk->isEnabled();
            return false;
        }));
        EXPECT_EQ(Enabled, Cases[i].second);
        EXPECT_TRUE(Text.isEmpty());
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history")), 0);
    EXPECT_EQ(CountNotices(klitHistory), 0);
}

TEST_P(HistoryEditTest, AnotherProjectDetachesTheEntryFromItsStamp)
{
    // No row in times belongs to this number; the entries merely carry it, which is enough to see
    // whether it is kept or dropped.
    const QString Stamp = NewGUIDString();
    const QString Nr = AddEntry(Alpha, User, QStringLiteral("Alt"), Stamp);
    // The control entry on the same stamp: it is edited without changing its project and must keep
    // the number.
    const QString Kept = AddEntry(Alpha, User, QStringLiteral("Bleibt"), Stamp);
    QString Text;
    // The project is passed empty, because an existing entry brings its own.
    ASSERT_TRUE(Run(Nr, {}, Text, 0, [&](TFrmHistoryEdit& F) {
        EXPECT_EQ(F.DBMemo->toPlainText(), QStringLiteral("Alt"));
        EXPECT_EQ(DateTimeToStr(F.DBDateEdit->Date()), DateTimeToStr(EncodeDate(2026, 6, 10)));
        EXPECT_EQ(TimeToStr(F.edTime->Time()), TimeToStr(EncodeTime(14, 30, 0, 0)));
        F.cbProject->Setproject_nr(Beta);
        F.DBMemo->setPlainText(QStringLiteral("Neu"));
        return true;
    }));
    EXPECT_EQ(Value(QStringLiteral("select project_nr from history where history_nr = ?"), {Nr}).toString(), Beta);
    EXPECT_TRUE(Value(QStringLiteral("select times_nr from history where history_nr = ?"), {Nr}).isNull());
    EXPECT_EQ(Value(QStringLiteral("select text from history where history_nr = ?"), {Nr}).toString(), QStringLiteral("Neu"));
    // Moving the entry to another project must leave its date and time alone.
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history where history_nr = ?"), {Nr})),
              DateTimeToStr(EncodeDateTime(2026, 6, 10, 14, 30, 0, 0)));
    // The same project keeps the stamp.
    ASSERT_TRUE(Run(Kept, {}, Text, 0, [](TFrmHistoryEdit& F) {
        F.DBMemo->setPlainText(QStringLiteral("Bleibt auch"));
        return true;
    }));
    EXPECT_EQ(Value(QStringLiteral("select times_nr from history where history_nr = ?"), {Kept}).toString(), Stamp);
    EXPECT_EQ(Notices.back().Key, Kept);
}

TEST_P(HistoryEditTest, OtherUsersEntriesNeedTheRight)
{
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
         {NewGUIDString(), Alpha, Other});
    const QString Mine = AddEntry(Alpha, User, QStringLiteral("Meins"));
    const QString Theirs = AddEntry(Alpha, Other, QStringLiteral("Seins"));
    QString Text;
    // Without the right the user field is locked and the entry stays with its user.
    ASSERT_TRUE(Run(Mine, {}, Text, 0, [&](TFrmHistoryEdit& F) {
        EXPECT_FALSE(F.cbUser->isEnabled());
        EXPECT_FALSE(F.lbUser->isEnabled());
        EXPECT_FALSE(F.chkbxAddTextphrase->isVisible());
        // Set from code, which a disabled field does not prevent. The entry must still belong to
        // User afterwards, so the right has to count when saving and not only in what the form
        // shows.
        F.cbUser->Setuser_nr(Other);
        return true;
    }));
    EXPECT_EQ(Value(QStringLiteral("select user_nr from history where history_nr = ?"), {Mine}).toString(), User);
    // Another user's entry is not opened at all.
    bool Shown = false;
    // The answer for the message that appears in place of the form.
    Answer = mrOk;
    // Shown tells a dialog that never opened from one that was opened and cancelled, as Run
    // returns false for both.
    EXPECT_FALSE(Run(Theirs, {}, Text, 0, [&](TFrmHistoryEdit&) { Shown = true; return true; }));
    EXPECT_FALSE(Shown);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Sie können nur eigene Historieneinträge bearbeiten."));
    // With the right it is, and may go to another user.
    UserRights.Add(OthersRight);
    ASSERT_TRUE(Run(Theirs, {}, Text, 0, [&](TFrmHistoryEdit& F) {
        EXPECT_TRUE(F.cbUser->isEnabled());
        // The form has to start with the entry's own user, not with the one who is logged in.
        EXPECT_EQ(F.cbUser->user_nr(), Other);
        F.cbUser->Setuser_nr(User);
        return true;
    }));
    EXPECT_EQ(Value(QStringLiteral("select user_nr from history where history_nr = ?"), {Theirs}).toString(), User);
}

TEST_P(HistoryEditTest, HeaderCancelAndTheModuleSwitch)
{
    struct Case { TKLAutoCommentPos Pos; const char* Title; const char* Text; };
    const Case Cases[] = {
        {acpStart, "Historieneintrag erstellen bei Projektstart", "Bitte geben Sie den Text der durchzuführenden Tätigkeit ein."},
        {acpStop, "Historieneintrag erstellen bei Projektstopp", "Bitte geben Sie den Text der durchgeführten Tätigkeit ein."},
    };
    for (const Case& C : Cases) {
        QString Text = QStringLiteral("Vorschlag");
        EXPECT_FALSE(Run({}, Alpha, Text, 0, [&](TFrmHistoryEdit& F) {
            EXPECT_EQ(F.dialogheader->Titel(), QString::fromUtf8(C.Title));
            EXPECT_EQ(F.dialogheader->Text().Text().trimmed(), QString::fromUtf8(C.Text));
            EXPECT_EQ(F.DBMemo->toPlainText(), QStringLiteral("Vorschlag"));
            // A field has the focus only while its window is active, and not every test display
            // activates it, so the check is dropped there.
            EXPECT_TRUE(F.DBMemo->hasFocus() || !F.isActiveWindow());
            return false;
        }, C.Pos));
        // Cancel empties the caller's text, so the rejected proposal is not used as a comment.
        // With the module off, further down, the text has to stay.
        EXPECT_TRUE(Text.isEmpty());
    }
    const QString Nr = AddEntry(Alpha, User, QStringLiteral("Unverändert"));
    QString Text;
    EXPECT_FALSE(Run(Nr, {}, Text, 0, [](TFrmHistoryEdit& F) {
        F.DBMemo->setPlainText(QStringLiteral("Verworfen"));
        // Choosing the project that is already set must not count as a change that survives the
        // cancel.
        F.cbProject->Setproject_nr(F.cbProject->project_nr());
        return false;
    }));
    EXPECT_EQ(Value(QStringLiteral("select text from history where history_nr = ?"), {Nr}).toString(), QStringLiteral("Unverändert"));
    // The one row is the entry from AddEntry; the cancelled dialogs for start and stop have left
    // nothing behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history")), 1);
    // With the module off nothing is shown and the text stays.
    SysConfiguration.ModuleActiveHistory = false;
    Text = QStringLiteral("bleibt");
    bool Shown = false;
    EXPECT_FALSE(Run({}, Alpha, Text, 0, [&](TFrmHistoryEdit&) { Shown = true; return true; }));
    EXPECT_FALSE(Shown);
    EXPECT_EQ(Text, QStringLiteral("bleibt"));
    // Covers the whole test: nothing was saved through the dialog, so nothing may have been
    // announced.
    EXPECT_EQ(CountNotices(klitHistory), 0);
}

KL_INSTANTIATE_DB_TESTS(HistoryEditTest);
