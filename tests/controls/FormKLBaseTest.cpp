/*
 * Checks the frame, keys, help button and remembered bounds of the base form and base dialog
 * through two small derived classes. Run installs a responder that plays the user while
 * ShowModalForm shows the form, and its return value becomes the modal result. Bounds are read
 * from the user's parameters when a form is shown and are stored by the time it is destroyed, so
 * tests put each form in a block of its own and look at the values afterwards. The last fixture
 * takes the same values through a real database: load, show, destroy, save, load again.
 */
#include "controls/FormKLBase.h"
#include "controls/FormKLBaseDialog.h"
#include "controls/dzDialogPanel.h"
#include "controls/dzWizardHeader.h"

#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "base/hhfuncs.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"
#include "support/CoreFixtures.h"
#include "PaintedTestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

// A dialog as later windows derive it: its own name, a text field in the
// middle and an Ok handler that may refuse to close.
class TfrmSample : public TfrmKLBaseDialog {
public:
    explicit TfrmSample(const QString& Name = QStringLiteral("frmSample"))
    {
        // The object name is part of the key for the stored bounds, so it has to be set before the
        // form is shown.
        setObjectName(Name);
        edName = new QLineEdit(this);
        edName->setObjectName(QStringLiteral("edName"));
        InsertIntoMain(edName);
        memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("memo"));
        InsertIntoMain(memo, 1);
        // Qt calls slots in the order they were connected. This one is connected after the base
        // constructor has finished, so it runs after any handler connected there and can still
        // take the result back.
        QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
            ++OkClicks;
            if (edName->text().isEmpty())
                SetModalResult(mrNone);  // stays open
        });
    }
    QLineEdit* edName;
    QPlainTextEdit* memo;
    int OkClicks = 0;
};

// The bare form without the dialog's frame, for the tests of size, window state and close box.
class TfrmPlain : public TfrmKLBase {
public:
    TfrmPlain() { setObjectName(QStringLiteral("frmPlain")); }
};

// Counts the key releases a control receives.
class KeyCounter : public QObject {
public:
    int Releases = 0;
    bool eventFilter(QObject*, QEvent* E) override
    {
        // QTest sends Ctrl as key events of its own around a Ctrl+Enter. Leaving out its release
        // makes that combination count as 1, not 2.
        if (E->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(E)->key() != Qt::Key_Control)
            ++Releases;
        // False passes the event on, so counting does not change what the control does.
        return false;
    }
};

// Gives every test an empty parameter store of its own, since gtest builds a new fixture each
// time, and puts the former store back afterwards.
class BaseFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        SavedStore = UserParamStore;
        UserParamStore = &Params;
    }
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        UserParamStore = SavedStore;
        HelpOpenURL = nullptr;
    }
    // Shows the form through the modal helper; Act plays the user.
    int Run(QDialog& Form, const std::function<int(QDialog&)>& Act)
    {
        // Refers to Act by reference and is therefore meant for this one call; each Run installs
        // its own.
        ModalFormResponder = [&](QDialog& F) {
            QApplication::setActiveWindow(&F);
            return Act(F);
        };
        return ShowModalForm(Form);
    }
    // The screen without task bars and the like, which is what positions are measured against.
    QRect Work() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Form name and computer name joined without a separator, as in "frmSampleOTHERPC" further
    // down.
    QString Section(const char* Form) const { return QLatin1String(Form) + GetComputer(); }

    TStringList Params;
    TStringList* SavedStore = nullptr;
};

} // namespace

TEST_F(BaseFormTest, DialogFrame)
{
    TfrmSample F;
    EXPECT_EQ(F.size(), QSize(450, 312));
    EXPECT_EQ(F.minimumSize(), QSize(400, 300));
    for (const char* Name : {"dzdp", "paMain", "dialogheader", "paButtons", "btnOk", "btnCancel", "btnHelp", "Bevel"})
        EXPECT_NE(F.findChild<QWidget*>(QLatin1String(Name)), nullptr) << Name;
    EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("dummy"));
    EXPECT_EQ(F.btnOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(F.btnCancel->text(), QStringLiteral("Abbruch"));
    EXPECT_EQ(F.btnHelp->text(), QStringLiteral("Hilfe"));
    F.dialogheader->SetTitel(QStringLiteral("Beispieldialog"));
    TStringList Text;
    Text.Add(QStringLiteral("Ein Dialog, der vom Basisdialog abgeleitet ist."));
    F.dialogheader->SetText(Text);
    {
        // The help system exists only in this block. The button's visibility is settled when the
        // form is shown, so it is still visible after the block.
        THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
        F.SetHelpTopic(QStringLiteral("sample.htm"));
        F.show();
    }
    // Ok, Cancel, Help from left to right at the right edge, the header on
    // top, the strip at the left.
    EXPECT_TRUE(F.btnHelp->isVisible());
    EXPECT_LT(F.btnOk->x(), F.btnCancel->x());
    EXPECT_LT(F.btnCancel->x(), F.btnHelp->x());
    // QRect::right() is the last pixel inside, x + width - 1, so a button flush with the edge ends
    // at the panel's width - 1.
    EXPECT_EQ(F.btnHelp->geometry().right(), F.paButtons->width() - 1);
    EXPECT_EQ(F.dzdp->width(), 55);
    EXPECT_EQ(F.dialogheader->height(), 63);
    EXPECT_LT(F.edName->y(), F.memo->y());
    EXPECT_LT(F.memo->geometry().bottom(), F.Bevel->y());
    EXPECT_TRUE(F.btnHelp->toolTip().isEmpty());
    EXPECT_TRUE(SaveScreenshot(F, QStringLiteral("FormKLBaseDialog")));
    F.hide();
}

TEST_F(BaseFormTest, HelpButtonNeedsTopicAndHelpSystem)
{
    QList<QUrl> Opened;
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    struct Case { bool Topic; bool Help; bool Visible; int Opens; };
    // The button appears only if both a topic and a help system are there; each of the other cases
    // lacks one of the two.
    for (const Case& C : {Case{true, true, true, 1}, Case{false, true, false, 0}, Case{true, false, false, 0}}) {
        Opened.clear();
        // Declared before the form, so it is there when the form is shown and is destroyed after
        // it.
        std::unique_ptr<THookHelpSystem> Help;
        if (C.Help) {
            Help = std::make_unique<THookHelpSystem>(QStringLiteral("none.chm"), QString(), htHHAPI);
            // With a domain set, help opens as a web address that HelpOpenURL catches: the domain,
            // a slash and the topic.
            Help->FExternalDomain = QStringLiteral("https://handbuch.example");
        }
        TfrmSample F;
        if (C.Topic)
            F.SetHelpTopic(QStringLiteral("stamps.htm"));
        const int R = Run(F, [&](QDialog& D) {
            F.edName->setFocus();
            QTest::keyClick(F.edName, Qt::Key_F1);
            EXPECT_TRUE(D.isVisible());  // F1 is not consumed and closes nothing
            return mrCancel;
        });
        EXPECT_EQ(R, mrCancel);
        // The form may already be hidden here, and isVisible() would then be false for its
        // children too. isVisibleTo asks whether the button would show along with the form.
        EXPECT_EQ(F.btnHelp->isVisibleTo(&F), C.Visible);
        // Stops the test on a wrong count, so that Opened[0] below is never read from an empty
        // list.
        ASSERT_EQ(Opened.size(), C.Opens);
        if (C.Opens) {
            EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://handbuch.example/stamps.htm")));
        }
    }
}

TEST_F(BaseFormTest, KeysOfTheDialog)
{
    {   // Ctrl+Enter presses Ok: the dialog's own handler runs, then it closes with Ok.
        TfrmSample F;
        const int R = Run(F, [&](QDialog&) {
            F.edName->setFocus();
            // Without a name the Ok handler would refuse to close.
            QTest::keyClicks(F.edName, QStringLiteral("Anna"));
            QTest::keyClick(F.edName, Qt::Key_Return, Qt::ControlModifier);
            return F.result();
        });
        EXPECT_EQ(R, mrOk);
        EXPECT_EQ(F.OkClicks, 1);
    }
    {   // The handler keeps the dialog open by taking the modal result back.
        TfrmSample F;
        Run(F, [&](QDialog& D) {
            F.edName->setFocus();
            // The name is empty, so the handler runs once and sets mrNone. Key_Enter is the
            // keypad's key; the block above used Key_Return.
            QTest::keyClick(F.edName, Qt::Key_Enter, Qt::ControlModifier);
            EXPECT_TRUE(D.isVisible());
            EXPECT_EQ(F.OkClicks, 1);
            return mrCancel;
        });
    }
    {   // Ok disabled: nothing happens and the key reaches the focused control.
        TfrmSample F;
        KeyCounter Counter;
        F.memo->installEventFilter(&Counter);
        Run(F, [&](QDialog& D) {
            // With a name filled in, the handler would not hold the dialog open. If it stays open,
            // that is due to the disabled button alone.
            F.edName->setText(QStringLiteral("x"));
            F.btnOk->setEnabled(false);
            F.memo->setFocus();
            QTest::keyClick(F.memo, Qt::Key_Return, Qt::ControlModifier);
            EXPECT_TRUE(D.isVisible());
            EXPECT_EQ(Counter.Releases, 1);
            // Enter without Ctrl is the control's: a new line in the memo.
            QTest::keyClick(F.memo, Qt::Key_Return);
            EXPECT_TRUE(D.isVisible());
            return mrCancel;
        });
        EXPECT_EQ(F.OkClicks, 0);
        // One line break, from the plain Return; Ctrl+Return added none.
        EXPECT_EQ(F.memo->toPlainText(), QStringLiteral("\n"));
    }
    {   // Esc presses Cancel.
        TfrmSample F;
        KeyCounter Counter;
        F.edName->installEventFilter(&Counter);
        const int R = Run(F, [&](QDialog&) {
            F.edName->setFocus();
            QTest::keyClick(F.edName, Qt::Key_Escape);
            return F.result();
        });
        EXPECT_EQ(R, mrCancel);
        // Contrast with the disabled Ok above, where the release did reach the control.
        EXPECT_EQ(Counter.Releases, 0);  // consumed
    }
    {   // Esc on an open drop-down closes the drop-down alone.
        TfrmSample F;
        auto* Combo = new QComboBox(&F);
        Combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        F.InsertIntoMain(Combo);
        const int R = Run(F, [&](QDialog& D) {
            Combo->setFocus();
            Combo->showPopup();
            QWidget* Popup = QApplication::activePopupWidget();
            EXPECT_TRUE(Popup);
            // Without a popup the next line would use a null pointer, so the run ends here with
            // the failure recorded.
            if (!Popup)
                return mrCancel;
            // Press and release are sent separately because they go to different widgets: the
            // press closes the popup, and the release then lands on the combo box. The dialog must
            // not take that lone release for a Cancel.
            QTest::keyPress(Popup->focusWidget() ? Popup->focusWidget() : Popup, Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            QTest::keyRelease(Combo, Qt::Key_Escape);  // the release comes to the dialog
            EXPECT_TRUE(D.isVisible());
            // Now press and release both come to the dialog's control, and this one cancels.
            QTest::keyClick(Combo, Qt::Key_Escape);
            return F.result();
        });
        EXPECT_EQ(R, mrCancel) << "the next Escape cancels";
    }
}

TEST_F(BaseFormTest, DialogReopensWhereItWasClosed)
{
    const QRect W = Work();
    QPoint Centred;
    {   // First time on this computer: centred in the work area.
        TfrmSample F;
        Run(F, [&](QDialog& D) {
            Centred = D.pos();
            // An off-centre spot with different offsets, so neither centring nor swapped
            // coordinates could pass for it.
            D.move(W.left() + 37, W.top() + 21);
            return mrCancel;
        });
        // Half of what the frame leaves free: a work area 1000 wide and a frame 450 wide give 275.
        EXPECT_EQ(Centred, QPoint((W.width() - F.frameGeometry().width()) / 2,
                                  (W.height() - F.frameGeometry().height()) / 2));
    }
    // Read after the block, when the form is destroyed and its position stored.
    EXPECT_EQ(ReadUserParam(Section("frmSample"), QStringLiteral("left"), -1).toInt(), W.left() + 37);
    {
        TfrmSample F;
        Run(F, [&](QDialog& D) {
            EXPECT_EQ(D.pos(), QPoint(W.left() + 37, W.top() + 21));
            return mrCancel;
        });
    }
    {   // Values of the same form on another computer are not this computer's.
        TStringList Other;
        for (const char* Key : {"Left", "Top", "width", "height"})
            WriteUserParams(Other, QStringLiteral("frmSampleOTHERPC"), QLatin1String(Key), 40);
        // The inner block destroys the form while Other is still the store, so what it saves goes
        // there and not into Params. The pointer must be set back before Other goes out of scope.
        UserParamStore = &Other;
        {
            TfrmSample F;
            Run(F, [&](QDialog& D) {
                EXPECT_EQ(D.pos(), Centred);
                EXPECT_EQ(D.size(), QSize(450, 312));
                return mrCancel;
            });
        }
        UserParamStore = &Params;
    }
    {   // Two forms of one name share their values.
        TfrmSample F(QStringLiteral("frmSample"));
        Run(F, [&](QDialog& D) {
            // Still the position from the first block; the visit with the other store has not
            // touched it.
            EXPECT_EQ(D.pos(), QPoint(W.left() + 37, W.top() + 21));
            return mrCancel;
        });
    }
}

// On no screen, or partly below the work area (the dialog has grown since).
TEST_F(BaseFormTest, AStoredPositionOutsideTheWorkAreaComesBackOntoIt)
{
    const QRect W = Work();
    // The second point lies on the screen, but a dialog 312 high that starts 100 above the bottom
    // reaches more than 200 pixels past it.
    for (const QPoint Stored : {QPoint(-20000, 50000), QPoint(W.left() + 10, W.bottom() - 100)}) {
        SCOPED_TRACE(Stored.y());
        // Written anew in each round, as the form of the round before has stored its own corrected
        // position.
        WriteUserParam(Section("frmSample"), QStringLiteral("Left"), Stored.x());
        WriteUserParam(Section("frmSample"), QStringLiteral("Top"), Stored.y());
        TfrmSample F;
        Run(F, [&](QDialog& D) {
            // Tests the whole frame, title bar included, not just the top left corner.
            EXPECT_TRUE(W.contains(D.frameGeometry())) << D.x() << "," << D.y();
            return mrCancel;
        });
    }
}

TEST_F(BaseFormTest, SizeAndWindowState)
{
    const QRect W = Work();
    // Only the width is too large. The height of 333 fits and has to come through unchanged, so
    // the two are limited separately.
    WriteUserParam(Section("frmPlain"), QStringLiteral("width"), W.width() + 500);
    WriteUserParam(Section("frmPlain"), QStringLiteral("height"), 333);
    {   // A stored width wider than the work area is cut to it.
        TfrmPlain F;
        Run(F, [&](QDialog& D) {
            EXPECT_EQ(D.width(), W.width());
            EXPECT_EQ(D.height(), 333);
            // This size is what the next block expects to find.
            D.resize(520, 360);
            return mrOk;
        });
    }
    {   // Closed maximised: the size stays, the state is 2 ...
        TfrmPlain F;
        Run(F, [&](QDialog& D) {
            EXPECT_EQ(D.size(), QSize(520, 360));
            D.setWindowState(Qt::WindowMaximized);
            return mrOk;
        });
    }
    EXPECT_EQ(ReadUserParam(Section("frmPlain"), QStringLiteral("windowstate"), -1).toInt(), 2);
    // Still 520, not the width of the maximised window: the normal size is kept, so the form has
    // something to return to.
    EXPECT_EQ(ReadUserParam(Section("frmPlain"), QStringLiteral("width"), -1).toInt(), 520);
    {   // ... and it opens maximised.
        TfrmPlain F;
        Run(F, [&](QDialog& D) {
            EXPECT_TRUE(D.isMaximized());
            return mrOk;
        });
    }
    {   // A form of fixed size stores nothing.
        TfrmPlain F;
        // A name of its own, so that nothing stored by the blocks above under "frmPlain" can be
        // found.
        F.setObjectName(QStringLiteral("frmFixed"));
        F.setFixedSize(300, 200);
        Run(F, [](QDialog&) { return mrOk; });
    }
    // -1 is the default passed in and comes back only because no value was stored.
    EXPECT_TRUE(ReadUserParam(Section("frmFixed"), QStringLiteral("WindowState"), -1).toInt() == -1);
}

TEST_F(BaseFormTest, WithoutUserTheDesignedBoundsCentred)
{
    // With no store the form can neither read nor save bounds and must cope with the null pointer
    // on showing and on closing. TearDown restores the former store.
    UserParamStore = nullptr;
    TfrmSample F;
    Run(F, [&](QDialog& D) {
        EXPECT_EQ(D.size(), QSize(450, 312));
        EXPECT_EQ(D.pos(), QPoint((Work().width() - D.frameGeometry().width()) / 2,
                                  (Work().height() - D.frameGeometry().height()) / 2));
        return mrCancel;
    });
}

// The close box sets no result by a button, yet callers must be able to treat it like Cancel.
TEST_F(BaseFormTest, ClosedThroughTheCloseBoxIsCancel)
{
    TfrmPlain F;
    EXPECT_EQ(Run(F, [](QDialog& D) {
        D.close();
        return D.result();
    }), mrCancel);
}

// The stored position travels with the user's parameters through the database.
class BaseFormDbTest : public testing::TestWithParam<TestDbKind> {
protected:
    // One database per kind, made on first use and shared by the tests of the suite, as the map
    // outlives the single fixtures.
    static std::map<TestDbKind, std::unique_ptr<TestDatabase>> Patched;
    // Drops the databases when the suite ends instead of leaving it to the destruction of statics
    // at program exit.
    static void TearDownTestSuite() { Patched.clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // A fatal failure in SetUp keeps gtest from running the test body, so Conn is not used
        // unset there.
        ASSERT_TRUE(EnsurePatchedDatabase(Patched[GetParam()], GetParam()));
        Conn = Patched[GetParam()]->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    // Conn is destroyed after TearDown, with the fixture, so the global pointer to it is cleared
    // first.
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        MainConnection = nullptr;
    }
    std::unique_ptr<TADOConnection> Conn;
};
std::map<TestDbKind, std::unique_ptr<TestDatabase>> BaseFormDbTest::Patched;

TEST_P(BaseFormDbTest, PositionSavedToTheDatabaseAndReadBack)
{
    const QString Admin = QStringLiteral("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");
    const QRect W = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint Closed(W.left() + 61, W.top() + 43);
    {
        // This configuration ends with the block. The second one below starts empty and can know
        // the position only from the database.
        TConfiguration Config;
        ASSERT_TRUE(Config.ReadUserParamsFromDB(Admin));
        // Held by pointer so that the form can be destroyed in the middle of the block, before the
        // parameters are written.
        auto F = std::make_unique<TfrmSample>(QStringLiteral("frmDbSample"));
        ModalFormResponder = [&](QDialog& D) {
            D.move(Closed);
            // Above the minimum of 400 x 300 and different from the designed 450 x 312, so the
            // size read back cannot be a default.
            D.resize(480, 330);
            return mrOk;
        };
        ShowModalForm(*F);
        // Must come before WriteUserParamsToDB: the form stores its bounds on destruction, and
        // written earlier the database would miss them.
        F.reset();  // saves
        ASSERT_TRUE(Config.WriteUserParamsToDB(Admin));
    }
    TConfiguration Config;
    ASSERT_TRUE(Config.ReadUserParamsFromDB(Admin));
    TfrmSample F(QStringLiteral("frmDbSample"));
    // Replaces the responder that moved the first form; this one only looks, so the bounds it sees
    // are the restored ones.
    ModalFormResponder = [&](QDialog& D) {
        EXPECT_EQ(D.pos(), Closed);
        EXPECT_EQ(D.size(), QSize(480, 330));
        return mrOk;
    };
    ShowModalForm(F);
}

// A TEST_P suite runs only for the parameters it is instantiated with; here these are the database
// kinds.
KL_INSTANTIATE_DB_TESTS(BaseFormDbTest);
