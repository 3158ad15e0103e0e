// The notification texts of a project: each button of the project
// properties edits its own column, Cancel keeps the stored text, and a
// column name that is not one of the three is refused.
#include "RecordsFixture.h"

#include "records/FormEmailtextEdit.h"
#include "projects/FormProjectinfo.h"
#include "projects/KLProjectsHooks.h"

#include "base/dzDialogHook.h"
#include "controls/dzDataSource.h"
#include "controls/dzKLDBMemo.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Checks the editing of a project's three notification texts against the database. SetUp makes one
// project with text in two of the columns and NULL in the third. Answer must be called before an
// editor opens: it installs the responder that types into the memo and ends the dialog, and notes
// each form in FormsShown. Texts then reads the columns back for comparison, and an empty
// FormsShown proves that a refused call opened nothing.
class EmailtextEditTest : public RecordsTest {
public:
    QString P;
    QStringList FormsShown;

    void SetUp() override
    {
        RecordsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        CurrentUserIsAdmin = true;
        P = MakeProject({.Name = QStringLiteral("Mail")});
        Exec(QStringLiteral("update projects set NotifyOnProgressText = 'Fortschritt %TEXT%', NotifyOnStateChangeText = 'Status', "
                            "NotifyOnQuickReportText = NULL where project_nr = ?"),
             {P});
        InstallEmailtextEdit();
    }
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        ShowEmailtextEditHook = nullptr;
        CurrentUserIsAdmin = false;
        RecordsTest::TearDown();
    }
    // The text editor types Text and closes with Result.
    void Answer(const QString& Text, int Result)
    {
        // Text and Result are captured by value, because the responder runs after Answer has
        // returned and its parameters are gone.
        ModalFormResponder = [this, Text, Result](QDialog& F) {
            FormsShown << F.objectName();
            auto* Memo = F.findChild<TdzKLDBMemo*>(QStringLiteral("DBMemo"));
            if (!Memo)
                return int(mrCancel);
            Memo->setPlainText(Text);
            // OK goes through the button so that the form's own saving runs; for Cancel the typed
            // text is simply left in the memo.
            if (Result == mrOk)
                F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return Result;
        };
    }
    QStringList Texts()
    {
        QStringList L;
        // The order of EmailtextColumns decides the index of each text. A NULL column becomes an
        // empty string here, so a test that cares about NULL has to read the column itself.
        for (const QString& C : EmailtextColumns())
            L << Value(QStringLiteral("select %1 from projects where project_nr = ?").arg(C), {P}).toString();
        return L;
    }
};

} // namespace

TEST_P(EmailtextEditTest, EachButtonOfThePropertiesEditsItsOwnColumn)
{
    TfrmProjectInfo F;
    F.project_nr = P;
    // The form is never put on the screen, so its show handler is called by hand to load the
    // project.
    F.FormShow();
    // Must be in the order of EmailtextColumns, since the loop changes Expected[i] for Buttons[i].
    const std::pair<const char*, const char*> Buttons[] = {
        {"chkbxNotifyProgress", "btnEmailtext2"}, {"chkbxNotifyState", "btnEmailtext3"}, {"chkbxNotifyQuickReport", "btnEmailtext4"}};
    QStringList Expected = Texts();
    ASSERT_EQ(Expected, (QStringList{QStringLiteral("Fortschritt %TEXT%"), QStringLiteral("Status"), QString()}));
    for (int i = 0; i < 3; ++i) {
        auto* Button = F.findChild<QPushButton*>(QString::fromLatin1(Buttons[i].second));
        ASSERT_TRUE(Button);
        F.UpdateControls();
        // Checked first with whatever state the project loaded, then again with the box ticked,
        // which the click below needs.
        EXPECT_EQ(Button->isEnabled(), F.findChild<QCheckBox*>(QString::fromLatin1(Buttons[i].first))->isChecked());
        F.findChild<QCheckBox*>(QString::fromLatin1(Buttons[i].first))->setChecked(true);
        F.UpdateControls();
        ASSERT_TRUE(Button->isEnabled());
        // arg replaces only %1, so the first round gives "Neu 0: %TEXT%" and the placeholder must
        // reach the column unchanged.
        const QString Text = QStringLiteral("Neu %1: %TEXT%").arg(i);
        Answer(Text, mrOk);
        Button->click();
        Expected[i] = Text;
        // Compares all three columns, so a button that also wrote to a neighbour's column would
        // fail. After the first round only entry 0 differs from the start.
        EXPECT_EQ(Texts(), Expected) << Buttons[i].second;
    }
    EXPECT_EQ(FormsShown, QStringList(3, QStringLiteral("FrmEmailtextEdit")));
}

TEST_P(EmailtextEditTest, CancelAfterTypingKeepsTheStoredText)
{
    Answer(QStringLiteral("Verworfen"), mrCancel);
    EXPECT_FALSE(ShowEmailtextEdit(P, QStringLiteral("NotifyOnProgressText")));
    EXPECT_EQ(FormsShown.size(), 1);
    EXPECT_EQ(Texts()[0], QStringLiteral("Fortschritt %TEXT%"));
    // Ok stores what was typed; an empty text leaves the column empty.
    Answer(QString(), mrOk);
    EXPECT_TRUE(ShowEmailtextEdit(P, QStringLiteral("NotifyOnStateChangeText")));
    EXPECT_TRUE(Value(QStringLiteral("select NotifyOnStateChangeText from projects where project_nr = ?"), {P}).isNull());
}

TEST_P(EmailtextEditTest, AColumnNameThatIsNotOneOfTheThreeTextsIsRefused)
{
    Answer(QStringLiteral("x"), mrOk);
    // A real column that is not a notification text, a valid name with more SQL behind it, and a
    // near miss. The responder is ready to save "x", so an accepted name would show in FormsShown.
    for (const char* Column : {"projectname", "NotifyOnProgressText from projects; delete", "notifyonprogresstext2", ""})
        EXPECT_FALSE(ShowEmailtextEdit(P, QString::fromLatin1(Column))) << Column;
    // Here the column is valid, so the refusal has to come from the project number.
    EXPECT_FALSE(ShowEmailtextEdit(QStringLiteral("' or 1=1 --"), QStringLiteral("NotifyOnProgressText")));
    EXPECT_TRUE(FormsShown.isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select projectname from projects where project_nr = ?"), {P}).toString(), QStringLiteral("Mail"));
}

KL_INSTANTIATE_DB_TESTS(EmailtextEditTest);
