/*
 * Runs modal forms, input boxes, message boxes and hint windows without a user. A modal form is
 * answered by ModalFormResponder if one is set, otherwise by ModalFormHandler, which the installed
 * dialog layer uses to run the form's own loop. The answering functions act on the open form, copy
 * out what the test needs and return its result, because the form is out of reach once the call is
 * over. Both hooks are global, so each test has to leave them cleared.
 */
#include "base/dzAppTitle.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"

#include "base/dzDialogHook.h"
#include "PaintedTestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

// Tests arm Answer first and then make the blocking call, which runs the given function in place
// of a user.
class InputDialogTest : public testing::Test {
protected:
    // The responder may hold references to a finished test's local variables, so it must not stay
    // for the next test.
    void TearDown() override { ModalFormResponder = nullptr; }
    // The user's part: Act gets the form, shown and active.
    void Answer(const std::function<int(QDialog&)>& Act)
    {
        // Act is copied, as the responder is called long after Answer has returned.
        ModalFormResponder = [Act](QDialog& F) {
            // Without an active window no widget has the focus, and the focus checks in the tests
            // would fail.
            QApplication::setActiveWindow(&F);
            return Act(F);
        };
    }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
};

QPoint CentreOf(const QRect& R)
{
    // Not the same as QRect::center(), which rounds down from the last pixel: for left 0 and width
    // 10 this gives 5, center() gives 4.
    return QPoint(R.left() + R.width() / 2, R.top() + R.height() / 2);
}

} // namespace

TEST(ModalFormHelper, ResponderThenLayerThenExec)
{
    QDialog D;
    int Layer = 0;
    // No responder is set yet, so the form must come here.
    ModalFormHandler = [&](QDialog& F) {
        ++Layer;
        EXPECT_EQ(&F, &D);
        return mrRetry;
    };
    EXPECT_EQ(ShowModalForm(D), mrRetry);
    ModalFormResponder = [](QDialog& F) {
        // The form is already shown when the responder gets it.
        EXPECT_TRUE(F.isVisible());
        return mrNo;
    };
    EXPECT_EQ(ShowModalForm(D), mrNo);
    // Still 1: the responder answered and the handler was not asked again.
    EXPECT_EQ(Layer, 1);
    EXPECT_FALSE(D.isVisible());
    // The answer is also stored in the form, not just returned.
    EXPECT_EQ(D.result(), mrNo);
    ModalFormResponder = nullptr;
    InstallDialogLayer();
    // The layer's modal loop runs the form's own loop; the focus comes back.
    QWidget Owner;
    auto* Edit = new QLineEdit(&Owner);
    Owner.show();
    QApplication::setActiveWindow(&Owner);
    Edit->setFocus();
    QDialog Modal(&Owner);
    // Fires inside the modal loop and ends it. With Modal as context the timer is dropped if the
    // form is gone.
    QTimer::singleShot(0, &Modal, [&Modal] { Modal.done(mrOk); });
    EXPECT_EQ(ShowModalForm(Modal), mrOk);
    // The focus may come back only after further events, hence the wait of up to a second.
    EXPECT_TRUE(QTest::qWaitFor([Edit] { return QApplication::focusWidget() == Edit; }, 1000));
    // Both handlers are cleared so that later tests start without the dialog layer.
    ModalFormHandler = nullptr;
    TaskDialogHandler = nullptr;
}

TEST_F(InputDialogTest, EditConfirmsOrKeepsTheValue)
{
    QString Value = QStringLiteral("abc");
    Answer([](QDialog& F) {
        auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
        EXPECT_EQ(E->text(), QStringLiteral("abc"));
        // The old value is selected as a whole, so typing replaces it instead of adding to it.
        EXPECT_EQ(E->selectedText(), QStringLiteral("abc"));
        EXPECT_EQ(QApplication::focusWidget(), E);
        QTest::keyClicks(E, QStringLiteral("Kopie von Projekt"));
        // Escape after typing: the new text must not reach Value.
        QTest::keyClick(E, Qt::Key_Escape);
        return F.result();
    });
    EXPECT_FALSE(InputQueryEdit(nullptr, QStringLiteral("Projekt kopieren"), QStringLiteral("Name:"), Value, 250));
    EXPECT_EQ(Value, QStringLiteral("abc"));

    Answer([](QDialog& F) {
        // Closing the window counts as a cancel too.
        F.close();
        return F.result();
    });
    EXPECT_FALSE(InputQueryEdit(nullptr, QStringLiteral("Projekt kopieren"), QStringLiteral("Name:"), Value, 250));

    Answer([](QDialog& F) {
        auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
        QTest::keyClicks(E, QStringLiteral("Kopie"));
        QTest::keyClick(E, Qt::Key_Return);  // the default button
        return F.result();
    });
    EXPECT_TRUE(InputQueryEdit(nullptr, QStringLiteral("Projekt kopieren"), QStringLiteral("Name:"), Value, 250));
    EXPECT_EQ(Value, QStringLiteral("Kopie"));
}

TEST_F(InputDialogTest, LayoutInDialogUnits)
{
    // Collected while the form is open and compared after it has closed.
    struct Seen { int ClientWidth = 0; int Label = 0; QRect Ok, Cancel, Edit; QPoint Centre; int ClientHeight = 0; };
    auto Open = [&](const QString& Prompt, QWidget* Owner) {
        Seen S;
        Answer([&S](QDialog& F) {
            S.ClientWidth = F.width();
            S.ClientHeight = F.height();
            S.Label = F.findChild<QLabel*>(QStringLiteral("lbPrompt"))->height();
            S.Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"))->geometry();
            S.Cancel = F.findChild<QPushButton*>(QStringLiteral("btnCancel"))->geometry();
            S.Edit = F.findChild<QLineEdit*>(QStringLiteral("edValue"))->geometry();
            S.Centre = CentreOf(F.frameGeometry());
            SaveScreenshot(F, QStringLiteral("InputQueryEdit"));
            return mrCancel;
        });
        QString V;
        InputQueryEdit(Owner, QStringLiteral("Eingabe"), Prompt, V, 250);
        return S;
    };
    const Seen One = Open(QStringLiteral("Beschreibung:"), nullptr);
    const Seen Two = Open(QStringLiteral("Zeile eins\r\nZeile zwei"), nullptr);
    // "\r\n" must count as one line break: two lines, twice the height.
    EXPECT_EQ(Two.Label, 2 * One.Label);
    const QFontMetrics M(QApplication::font());
    // Mean letter width of the font in whole pixels, the base of horizontal dialog units.
    const int cw = M.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    // 250 units of a quarter letter width, rounded: with cw = 7 this is 1752 / 4 = 438.
    EXPECT_EQ(One.ClientWidth, (250 * cw + 2) / 4);
    // A button is 75 wide with 4 after it, and 10 remain at the right. At a width of 438 Cancel
    // starts at 349 and OK at 270.
    EXPECT_EQ(One.Cancel.left(), One.ClientWidth - (75 + 4) - 10);
    EXPECT_EQ(One.Ok.left(), One.ClientWidth - 2 * (75 + 4) - 10);
    // bottom() is the last row inside the rectangle, so 1 is added before the gap of 8.
    EXPECT_EQ(One.Ok.top(), One.Edit.bottom() + 1 + 8);
    EXPECT_EQ(One.ClientHeight, One.Cancel.bottom() + 1 + 8);
    // Without owner on the screen, with a visible owner on it.
    EXPECT_LE((One.Centre - CentreOf(Screen())).manhattanLength(), 4);
    QWidget Owner;
    // Placed away from the middle of the screen, so that centring on the owner can be told from
    // centring on the screen.
    Owner.setGeometry(30, 40, 900, 700);
    Owner.show();
    const Seen Owned = Open(QStringLiteral("Name:"), &Owner);
    // The 4 pixels leave room for rounding.
    EXPECT_LE((Owned.Centre - CentreOf(Owner.frameGeometry())).manhattanLength(), 4);
}

TEST_F(InputDialogTest, MemoTakesEnterAndTabsToOk)
{
    QString Value = QStringLiteral("erste");
    Answer([](QDialog& F) {
        auto* M = F.findChild<QPlainTextEdit*>(QStringLiteral("meValue"));
        auto* Ok = F.findChild<QPushButton*>(QStringLiteral("btnOk"));
        EXPECT_EQ(QApplication::focusWidget(), M);
        // Goes to the end of the text, so that the new line follows "erste".
        QTest::keyClick(M, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(M, Qt::Key_Return);
        QTest::keyClicks(M, QStringLiteral("zweite"));
        // Return must go into the memo and not press the default button, which would have closed
        // the form.
        EXPECT_TRUE(F.isVisible());
        // Tab moves on to the button instead of being written into the text.
        QTest::keyClick(M, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Ok);
        QTest::keyClick(Ok, Qt::Key_Space);
        return F.result();
    });
    EXPECT_TRUE(InputQueryMemo(nullptr, QStringLiteral("Beschreibung"), QStringLiteral("Text:"), Value, 350, 48));
    EXPECT_EQ(Value, QStringLiteral("erste\nzweite"));
}

// Typed past its size, either input takes the first characters and no more.
TEST_F(InputDialogTest, TheInputTakesAtMostItsSize)
{
    for (const bool Memo : {false, true}) {
        SCOPED_TRACE(Memo ? "memo" : "edit");
        QString Value;
        Answer([Memo](QDialog& F) {
            QWidget* E = Memo ? static_cast<QWidget*>(F.findChild<QPlainTextEdit*>(QStringLiteral("meValue")))
                              : static_cast<QWidget*>(F.findChild<QLineEdit*>(QStringLiteral("edValue")));
            EXPECT_NE(E, nullptr);
            // An ASSERT would not compile in a lambda that returns a value, so a missing input is
            // answered as cancelled.
            if (!E)
                return int(mrCancel);
            QTest::keyClicks(E, QStringLiteral("Spaltenbreite der Tabelle"));
            // Ends the form directly, as only the length of the text matters here.
            F.done(mrOk);
            return F.result();
        });
        EXPECT_TRUE(Memo ? InputQueryMemo(nullptr, QStringLiteral("Text"), QStringLiteral("Text:"), Value, 350, 48, 12)
                         : InputQueryEdit(nullptr, QStringLiteral("Text"), QStringLiteral("Text:"), Value, 250, 12));
        // The first 12 characters; the rest of the typed text is dropped.
        EXPECT_EQ(Value, QStringLiteral("Spaltenbreit"));
    }
}

TEST(HintMessage, CentredAndUpdatedInPlace)
{
    QWidget Hidden;
    // Never shown, so it must be passed over and the hint centred on the screen.
    Hidden.setGeometry(10, 10, 200, 100);
    const QRect S = QGuiApplication::primaryScreen()->geometry();
    // The caller owns the returned window.
    std::unique_ptr<THintWindow> W(ShowHintMessage(QStringLiteral("Verbindung wird hergestellt"), &Hidden));
    ASSERT_TRUE(W);
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(W->x(), (S.width() - W->width()) / 2);
    EXPECT_EQ(W->y(), (S.height() - W->height()) / 2);
    EXPECT_EQ(W->Color(), clInfoBk);
    const QSize Before = W->size();
    // Given an existing window, the call updates it and returns the same pointer, which must not
    // get a second owner.
    EXPECT_EQ(ShowHintMessage(QStringLiteral("Verbindung wird hergestellt ... Wählvorgang läuft"), nullptr, W.get()),
              W.get());
    EXPECT_GT(W->width(), Before.width());
    // The longer text still fits on one line, so only the width grows.
    EXPECT_EQ(W->height(), Before.height());
    EXPECT_EQ(W->Caption(), QStringLiteral("Verbindung wird hergestellt ... Wählvorgang läuft"));
    // On a visible form, centred on it.
    QWidget Form;
    Form.setGeometry(100, 120, 600, 400);
    Form.show();
    // -1 asks for centring in that direction; the 150 is used as it stands.
    std::unique_ptr<THintWindow> On(ShowHintMessageAt(-1, 150, QStringLiteral("Bitte warten"), &Form, clYellow));
    EXPECT_EQ(On->x(), Form.frameGeometry().left() + (Form.frameGeometry().width() - On->width()) / 2);
    EXPECT_EQ(On->y(), 150);
    EXPECT_EQ(On->Color(), clYellow);
}

TEST_F(InputDialogTest, MessageBoxCentredAndKeptOnScreen)
{
    QWidget Corner;
    // Smaller than the box and in the corner: centred at x = 30, a box 300 wide would start at
    // -120, so it has to be moved back onto the screen.
    Corner.setGeometry(0, 0, 60, 40);
    Corner.show();
    QRect Seen;
    QStringList Buttons;
    Answer([&](QDialog& F) {
        Seen = F.frameGeometry();
        for (QPushButton* B : F.findChildren<QPushButton*>())
            Buttons << B->text();
        SaveScreenshot(F, QStringLiteral("MessageDlgCentered"));
        // Found by its object name, which does not depend on the German caption.
        F.findChild<QPushButton*>(QStringLiteral("No"))->click();
        return F.result();
    });
    EXPECT_EQ(MessageDlgCentered(QStringLiteral("Soll die Liste gespeichert werden?"), mtConfirmation,
                                 mbYes | mbNo | mbCancel, &Corner),
              mrNo);
    EXPECT_GE(Seen.left(), 0);
    EXPECT_GE(Seen.top(), 0);
    EXPECT_EQ(Buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Abbrechen")}));

    QWidget Form;
    Form.setGeometry(200, 200, 800, 600);
    Form.show();
    QString Title;
    Answer([&](QDialog& F) {
        Seen = F.frameGeometry();
        Title = F.windowTitle();
        // A plain message has no picture.
        EXPECT_EQ(F.findChild<QLabel*>(QStringLiteral("Image")), nullptr);
        F.close();  // the close box answers as OK, the only button
        return F.result();
    });
    SetApplicationTitle(QStringLiteral("Kelvo"));
    EXPECT_EQ(ShowMessageCentered(QStringLiteral("Fertig."), &Form), mrOk);
    // The box takes its title from the application title set just before.
    EXPECT_EQ(Title, QStringLiteral("Kelvo"));
    EXPECT_LE((CentreOf(Seen) - CentreOf(Form.frameGeometry())).manhattanLength(), 4);
}
