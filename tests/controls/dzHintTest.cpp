/*
 * Exercises the hint pop-ups through the functions that show, update, list and close them,
 * checking state, geometry and grabbed pixels. Closing or clicking a pop-up only hides it, so the
 * tests still read it afterwards, and the fixture frees what was handed to Keep. The focus check
 * is a shared function that runs twice: once in this process, and once in a child started from the
 * same executable on a private X server. That child test is disabled in normal runs and is reached
 * only through the flags its parent passes.
 */
#include "controls/dzHint.h"

#include "PaintedTestUtil.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

class HintTest : public testing::Test {
protected:
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed ASSERT has ended the test body, so pop-ups
        // are freed on that path too. A pointer must be in Made once and must not be deleted by
        // the test itself, or it would be freed twice here.
        for (TdzHintwindow* W : Made)
            delete W;
    }
    // Pop-ups the test made, freed at its end.
    TdzHintwindow* Keep(TdzHintwindow* W)
    {
        // Null is an expected result, since a refused duplicate returns it. It is passed through
        // unrecorded so that the caller can still assert on it.
        if (W)
            Made.push_back(W);
        return W;
    }
    std::vector<TdzHintwindow*> Made;
};

// A window holding an edit that has the focus.
struct EditWindow {
    QWidget Window;
    QLineEdit* Edit;
    EditWindow()
    {
        Window.setObjectName(QStringLiteral("frmEdit"));
        auto* L = new QVBoxLayout(&Window);
        // Owned by Window through the Qt parent, so it goes when the struct goes.
        Edit = new QLineEdit(&Window);
        Edit->setObjectName(QStringLiteral("edText"));
        L->addWidget(Edit);
        Window.setGeometry(100, 100, 400, 300);
        // The order matters: keyboard focus belongs to a widget in the active window, so the
        // window is shown and made active before the edit asks for the focus.
        Window.show();
        Window.activateWindow();
        QApplication::setActiveWindow(&Window);
        Edit->setFocus();
    }
};

// Compares red, green and blue only. The mask drops the alpha byte, so 0xFFFFFF00 and 0x00FFFF00
// count as the same colour, and a single matching pixel is enough.
bool HasColour(const QImage& I, QRgb C)
{
    return CountPixels(I, [C](QRgb P) { return (P & 0xFFFFFF) == (C & 0xFFFFFF); }) > 0;
}

} // namespace

TEST(HintMarkup, HeaderAndBody)
{
    struct Case { const char* Text; const char* Header; const char* Body; };
    // The doubled backslashes put a literal backslash into the text, so the converter sees the two
    // characters \n and must turn them into a real line break. \hs starts the header and \he ends
    // it; without \he the whole rest is header and the body stays empty.
    for (const Case& C : {Case{"\\hsKopf\\heDer Text", "Kopf", "Der Text"},
                          Case{"Zeile 1\\nZeile 2\\tTab", "", "Zeile 1\nZeile 2\tTab"},
                          Case{"\\hsNur Kopf", "Nur Kopf", ""},
                          Case{"ohne Kopf", "", "ohne Kopf"}}) {
        QString H, B;
        ConvertHintMarkup(QString::fromUtf8(C.Text), H, B);
        EXPECT_EQ(H, QString::fromUtf8(C.Header)) << C.Text;
        EXPECT_EQ(B, QString::fromUtf8(C.Body)) << C.Text;
    }
}

TEST_F(HintTest, DuplicateShowsNothing)
{
    TdzHintwindow* A = Keep(ShowHintPopup(QStringLiteral("\\hsVerbindung\\heDatenbank wird verbunden"), 5000));
    ASSERT_NE(A, nullptr);
    EXPECT_TRUE(A->isVisible());
    // The time-out of 5000 ms keeps the first pop-up open meanwhile, so the same header and body
    // are refused with null.
    EXPECT_EQ(ShowHintPopup(QStringLiteral("\\hsVerbindung\\heDatenbank wird verbunden"), 5000), nullptr);
    // Another header is another pop-up.
    EXPECT_NE(Keep(ShowHintPopup(QStringLiteral("\\hsAndere\\heDatenbank wird verbunden"), 5000)), nullptr);
    CloseAllHintPopups();
    EXPECT_TRUE(OpenHintPopups().isEmpty());
    EXPECT_FALSE(A->isVisible());
    // The same text is accepted again once the first pop-up is closed, although the object A still
    // exists: what counts is being open, not being alive.
    EXPECT_NE(Keep(ShowHintPopup(QStringLiteral("\\hsVerbindung\\heDatenbank wird verbunden"), 5000)), nullptr);
    CloseAllHintPopups();
}

TEST_F(HintTest, PopupsAtOneYStandTwoPixelsApart)
{
    EditWindow Form;
    // All three ask for y = 200, and each later one must move below the one before. With a height
    // of 30, for example, they would stand at 200, 232 and 264.
    TdzHintwindow* A = Keep(ShowHintPopupAt(150, 200, QStringLiteral("Erste Meldung"), 5000, hsInformation, -1, &Form.Window));
    TdzHintwindow* B = Keep(ShowHintPopupAt(150, 200, QStringLiteral("Zweite Meldung"), 5000, hsInformation, -1, &Form.Window));
    TdzHintwindow* C = Keep(ShowHintPopupAt(150, 200, QStringLiteral("Dritte Meldung"), 5000, hsInformation, -1, &Form.Window));
    ASSERT_TRUE(A && B && C);
    EXPECT_EQ(A->y(), 200);
    EXPECT_EQ(B->y(), A->y() + A->height() + 2);
    EXPECT_EQ(C->y(), B->y() + B->height() + 2);
    CloseAllHintPopups();
}

TEST_F(HintTest, HeaderCutMarkAndStyles)
{
    // The header is bold above the body, without the markup.
    TdzHintwindow* H = Keep(ShowHintPopup(QStringLiteral("\\hsErinnerung\\heDie Besprechung beginnt in 5 Minuten."), 0));
    ASSERT_NE(H, nullptr);
    EXPECT_EQ(H->Header(), QStringLiteral("Erinnerung"));
    EXPECT_EQ(H->Caption(), QStringLiteral("Die Besprechung beginnt in 5 Minuten."));
    EXPECT_FALSE(H->TextCut());
    EXPECT_TRUE(SaveScreenshot(*H, QStringLiteral("dzHint_header")));

    // A text taller than 600 pixels is cut and marked.
    QString Long;
    // Eighty lines pass the limit of 600 pixels as soon as a line is taller than 7.5 pixels, so
    // the test does not depend on the exact font.
    for (int i = 1; i <= 80; ++i)
        Long += QStringLiteral("Zeile %1 eines sehr langen Hinweistextes.\\n").arg(i);
    TdzHintwindow* L = Keep(ShowHintPopup(Long, 0, hsInformation, 250));
    ASSERT_NE(L, nullptr);
    EXPECT_TRUE(L->TextCut());
    EXPECT_EQ(L->height(), 600);
    const QImage Shot = L->grab().toImage();
    // Ink of the "..." in its corner.
    const QRect Mark(L->width() - 4 - 82, L->height() - 4 - 14, 20, 14);
    // The strip is 20 x 14 pixels, starting 86 pixels from the right edge and 18 from the bottom,
    // so at height 600 it covers rows 582 to 595. A grey value below 100 counts as ink, which
    // leaves out a light background.
    EXPECT_GT(CountPixels(Shot.copy(Mark), [](QRgb P) { return qGray(P) < 100; }), 0);
    EXPECT_TRUE(SaveScreenshot(*L, QStringLiteral("dzHint_cut")));

    // Each style with its symbol and colour, themed and classic.
    struct Case { THintStyle Style; const char* Name; };
    // The second pass shows the same six texts again while the pop-ups of the first still exist,
    // and none may be refused as a duplicate.
    for (const char* StyleName : {"Fusion", "Windows"}) {
        ScopedStyle Scoped(QString::fromLatin1(StyleName));
        for (const Case& C : {Case{hsNone, "none"}, Case{hsInformation, "information"}, Case{hsAbout, "about"},
                              Case{hsWarning, "warning"}, Case{hsQuestion, "question"},
                              Case{hsLightBulb, "lightbulb"}}) {
            TdzHintwindow* W = Keep(ShowHintPopup(QStringLiteral("\\hsHinweis\\heEin Hinweis im Stil ") +
                                                  QLatin1String(C.Name), 0, C.Style));
            ASSERT_NE(W, nullptr);
            const QImage I = W->grab().toImage();
            // The exact style colour is demanded under "Windows" only; under "Fusion" the symbol
            // check and the screenshot remain.
            if (QLatin1String(StyleName) == QLatin1String("Windows")) {
                EXPECT_TRUE(HasColour(I, Rgb(HintStyleColor(C.Style)))) << C.Name;
            }
            EXPECT_EQ(HintStyleSymbol(C.Style).isNull(), C.Style == hsNone);
            SaveScreenshot(*W, QStringLiteral("dzHint_%1_%2").arg(QLatin1String(C.Name), QLatin1String(StyleName)));
        }
    }
    EXPECT_EQ(HintStyleColor(hsWarning), clYellow);
}

TEST_F(HintTest, WithoutTimeoutClickHidesButKeeps)
{
    TdzHintwindow* W = Keep(ShowHintPopup(QStringLiteral("Bleibt stehen"), 0));
    ASSERT_NE(W, nullptr);
    // A pop-up with time-out 0 is not in the open list. CurrentHintPopup is what reports on it
    // below.
    EXPECT_FALSE(OpenHintPopups().contains(W));
    // Runs the event loop for a moment, so that a 0 wrongly taken as "expire at once" would have
    // hidden the pop-up by now.
    QTest::qWait(50);
    EXPECT_TRUE(W->isVisible());
    QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(W->isVisible());
    EXPECT_EQ(CurrentHintPopup(), nullptr);
    // The object is still there and can show again.
    EXPECT_NE(ShowHintPopup(QStringLiteral("Neu"), 0, hsInformation, -1, nullptr, W), nullptr);
}

TEST_F(HintTest, UpdateTextKeepsThePlace)
{
    TdzHintwindow* W = ShowHintPopupAt(40, 60, QStringLiteral("Schritt 1"), 0, hsQuestion, 200);
    ASSERT_NE(W, nullptr);
    const QPoint At = W->pos();
    // W goes to Keep only after the update, so Made receives the pointer that is valid then. An
    // empty text is shown as a single blank, while position, style and the fixed width of 200 must
    // survive.
    UpdateHintPopupText(W, QString());
    ASSERT_NE(W, nullptr);
    Keep(W);
    EXPECT_EQ(W->pos(), At);
    EXPECT_EQ(W->Caption(), QStringLiteral(" "));
    EXPECT_EQ(W->HintStyle, hsQuestion);
    EXPECT_EQ(W->festeBreite, 200);
}

// The focus stays with the edit, and the pop-up goes after its time-out.
static void CheckFocusStaysAndTimeout()
{
    EditWindow Form;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form.Window));
    Form.Edit->setFocus();
    QTest::qWait(50);
    ASSERT_EQ(QApplication::focusWidget(), Form.Edit);
    // The time-out is 400 ms: after 150 ms the pop-up must still be visible, and then it has up to
    // 2000 ms to disappear.
    TdzHintwindow* W = ShowHintPopup(QStringLiteral("\\hsSynchronisation\\heDaten wurden abgeglichen."), 400);
    ASSERT_NE(W, nullptr);
    QTest::qWait(150);
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &Form.Window);
    EXPECT_EQ(QApplication::focusWidget(), Form.Edit);
    // Typing goes on into the edit.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // The keys went to whichever widget held the focus, so the text arrives here only if the
    // pop-up did not take it.
    EXPECT_EQ(Form.Edit->text(), QStringLiteral("abc"));
    EXPECT_TRUE(QTest::qWaitFor([W] { return !W->isVisible(); }, 2000));
    EXPECT_FALSE(OpenHintPopups().contains(W));
    EXPECT_EQ(QApplication::focusWidget(), Form.Edit);
    // Deleted by hand because the function also serves a test without the fixture, where there is
    // no Keep.
    delete W;
}

TEST_F(HintTest, FocusStaysWithTheEdit)
{
    CheckFocusStaysAndTimeout();
}

// Run only as a child under a virtual X server, by the test below.
TEST(HintUnderX, DISABLED_ChildFocusStaysWithTheEdit)
{
    // On another platform plugin the check could pass without having touched X at all.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CheckFocusStaysAndTimeout();
}

TEST(HintUnderX, FocusStaysWithTheEdit)
{
    const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (Xvfb.isEmpty()) {
        // A missing server normally skips the test. A non-zero value in this variable turns that
        // into a failure.
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << "Xvfb is missing (scripts/deps installs it)";
        GTEST_SKIP() << "no Xvfb on this computer";
    }
    // A free display number of our own.
    int Display = 90 + int(QCoreApplication::applicationPid() % 500);
    // The search starts between 90 and 589 depending on the process id, so parallel runs rarely
    // begin at the same number; id 1234 gives 324. A socket or a lock file marks a number as
    // taken.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(Display)))
        ++Display;
    QProcess Server;
    Server.setProgram(Xvfb);
    Server.setArguments({QStringLiteral(":%1").arg(Display), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    Server.start();
    ASSERT_TRUE(Server.waitForStarted(5000));
    // A started process is not yet a ready server, so the test waits for the socket file before it
    // starts a client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display)); }, 10000))
        << "Xvfb did not come up";
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(Display));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=HintUnderX.DISABLED_ChildFocusStaysWithTheEdit")});
    const bool Finished = Child.waitForFinished(60000);
    const QString Output = QString::fromLocal8Bit(Child.readAll());
    // The server is stopped before the assertions, because a failing ASSERT returns at once and
    // would skip this orderly end.
    Server.terminate();
    Server.waitForFinished(5000);
    ASSERT_TRUE(Finished) << Output.toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
    // Exit code 0 is not enough: GoogleTest also returns it when the filter matches no test. This
    // line proves that the child really ran one.
    EXPECT_TRUE(Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << Output.toStdString();
}
