/*
 * Drives the splash window through its version line, its fade-in, its hiding and reappearing, and
 * the path a message takes when no splash exists. The fixture swaps the application version, the
 * fade's wait hook and Qt's message handler before each test and puts the saved ones back
 * afterwards. The wait hook doubles as the probe: it records the opacity at each fade step, so a
 * test compares the whole sequence without any real delay. Recorded debug lines show which
 * messages went to the debug output.
 */
#include "base/FormSplash.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// Kept at namespace scope because Qt takes a plain function pointer as message handler, which
// cannot capture the fixture. SetUp clears it so that no lines carry over from the test before.
QStringList DebugLines;

void RecordDebug(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    // Warnings and other message types are dropped, so they cannot disturb the tests that compare
    // the whole list.
    if (Type == QtDebugMsg)
        DebugLines << Message;
}

// Program version 2.1.3.4, no program mode, the fade stepped without waiting,
// debug output recorded.
class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion("2.1.3.4");
        SavedWait = SplashFadeWait;
        // Samples the opacity and returns at once, so the fade runs as fast as its loop. The
        // lambda holds this, which is why TearDown has to take it out before the fixture is
        // destroyed.
        SplashFadeWait = [this] { Opacities << Opacity(); };
        DebugLines.clear();
        SavedHandler = qInstallMessageHandler(RecordDebug);
    }
    void TearDown() override
    {
        qInstallMessageHandler(SavedHandler);
        SplashFadeWait = SavedWait;
        // The version test leaves lambdas here that refer to its loop variable. Clearing them
        // keeps a later splash from calling into a case that no longer exists.
        SplashIsU3Mode = nullptr;
        SplashIsPortableMode = nullptr;
        QCoreApplication::setApplicationVersion(SavedVersion);
    }
    // Gives the opacity on the 0 to 255 scale of the fade, rounded because Qt keeps it as a
    // fraction, or -1 while there is no splash.
    static int Opacity() { return FrmSplash() ? qRound(FrmSplash()->windowOpacity() * 255) : -1; }

    QString SavedVersion;
    std::function<void()> SavedWait;
    QtMessageHandler SavedHandler = nullptr;
    QList<int> Opacities;
};

} // namespace

TEST_F(Splash, VersionLineAndU3PicturePerMode)
{
    struct Case { bool U3; bool Portable; QString Version; };
    for (const Case& c : {
             Case{false, false, "Version 2.1.3 Build 4 (PL82) "},
             Case{true, false, "Version 2.1.3 Build 4 (PL82)  (U3)"},
             Case{false, true, "Version 2.1.3 Build 4 (PL82)  (PA)"},
         }) {
        SplashPatchLevel = 82;
        // Both mode hooks have to be in place before the form is constructed, since sVersion and
        // the U3 picture are checked before anything is shown.
        SplashIsU3Mode = [&] { return c.U3; };
        SplashIsPortableMode = [&] { return c.Portable; };
        TFrmSplash Form;
        EXPECT_EQ(Form.sVersion, c.Version);
        EXPECT_EQ(Form.imgU3->isHidden(), !c.U3);
        Form.DisplayMessage("");
        EXPECT_EQ(Form.lbVersion->text(), c.Version) << "put into the label when shown";
    }
}

TEST_F(Splash, FadesInAndDropsMessagesMeanwhile)
{
    TFrmSplash Form;
    ASSERT_EQ(FrmSplash(), &Form);
    EXPECT_EQ(Form.windowTitle(), "Loading ...");
    EXPECT_TRUE(Form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Form.testAttribute(Qt::WA_TranslucentBackground));

    QImage DuringFade;
    SplashFadeWait = [&] {
        Opacities << Opacity();
        // The opacity was appended just above, so size 1 marks the first step. The picture is
        // copied before the message is sent, which makes it the reference for what must stay
        // unchanged.
        if (Opacities.size() == 1) {
            EXPECT_TRUE(Form.isVisible());
            DuringFade = Form.Picture();
            SplashMessage(QString::fromUtf8("Verbinde mit Datenbank ..."));
        }
    };
    Form.Execute(true, QString::fromUtf8("Lädt ..."));

    QList<int> Expected;
    // Gives 0, 10, 20 up to 250, which is 26 steps. The final 255 is not among them because no
    // wait follows it; it is checked separately through Opacity().
    for (int Alpha = 0; Alpha < 255; Alpha += 10)
        Expected << Alpha;
    EXPECT_EQ(Opacities, Expected);
    EXPECT_EQ(Opacity(), 255);
    EXPECT_FALSE(Form.noevents);
    EXPECT_EQ(Form.Picture(), DuringFade) << "the message during the fade was not drawn";
    // The message left out of the picture still reaches the debug output, with the program name in
    // front. The list has this one entry, so the text passed to Execute was not logged.
    EXPECT_EQ(DebugLines, QStringList{QString::fromUtf8("kl_base_tests: Verbinde mit Datenbank ...")});
    EXPECT_TRUE(Form.CloseTimer->isActive());
    EXPECT_EQ(Form.CloseTimer->interval(), 3000);
    EXPECT_EQ(Form.size(), Form.Picture().size());
    // For a person to look at, beside the test program in the build folder.
    Form.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("splash.png"));

    // Outside its shape the picture stays transparent, texts and all.
    EXPECT_EQ(Form.Picture().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(Form.Picture().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Form.Picture().pixel(160, 70)), 255);

    // A message afterwards is shown at once and changes the picture.
    const QImage Before = Form.Picture();
    // Emptied so that a single further fade step would show up in the check after the message.
    Opacities.clear();
    SplashMessage("Anmeldung ...");
    EXPECT_TRUE(Opacities.isEmpty());
    EXPECT_EQ(Opacity(), 255);
    EXPECT_NE(Form.Picture(), Before);
}

TEST_F(Splash, TimerAndClickHideItAndAMessageShowsItAgain)
{
    TFrmSplash Form;
    // Opacities is not cleared in this test, so the later check that it is empty also proves that
    // this call ran no fade step.
    Form.Execute(false, "");
    ASSERT_TRUE(Form.isVisible());
    // Invoking the signal by name runs its connected slots directly, which spares the test the
    // real interval.
    QMetaObject::invokeMethod(Form.CloseTimer, "timeout");  // the timer's tick
    EXPECT_FALSE(Form.isVisible());

    SplashMessage("Lade Systemkonfiguration ...");
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Opacities.isEmpty()) << "shown again without fading";

    const QPointF At(20, 20);
    QMouseEvent Press(QEvent::MouseButtonPress, At, Form.mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent Release(QEvent::MouseButtonRelease, At, Form.mapToGlobal(At), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(&Form, &Press);
    QCoreApplication::sendEvent(&Form, &Release);
    EXPECT_FALSE(Form.isVisible());
}

TEST_F(Splash, MessageWithoutSplashGoesToDebugOutput)
{
    // Holds only if the forms of earlier tests unregistered themselves when they were destroyed.
    ASSERT_EQ(FrmSplash(), nullptr);
    SplashMessage("Datenbankstruktur aktualisieren ...");
    EXPECT_EQ(DebugLines, QStringList{"kl_base_tests: Datenbankstruktur aktualisieren ..."});
}
