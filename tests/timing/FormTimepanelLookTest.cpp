// The time bar's look: themes, colours and translucency from the settings,
// the widths of the value labels, the blinking project text, the centred
// text of the docked bar and the sub-project arrow.
#include "StartupFixture.h"
#include "XChild.h"

#include "timing/FormTimepanel.h"

#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"

#include <QDir>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

// Each test gets one bar, built through StartBar and driven through Run. Nothing waits for real
// time: the tests move Clock by hand and call Initialize, the render and the timer handlers
// directly, so each check sees the state right after the step before it.
class TimepanelLookTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;

    void SetUp() override
    {
        StartupTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp only leaves that function, so its result is
        // asked here before a user is written to the database.
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    // Settings runs between the start (which reads the configuration) and
    // the bar's first Initialize.
    void StartBar(const std::function<void()>& Settings = {})
    {
        ASSERT_TRUE(Start());
        if (Settings)
            Settings();
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->Initialize();
    }
    void TearDown() override
    {
        // The bar was created for Main, which belongs to the base fixture, so it is put away
        // before the base class tears down.
        HideTimePanel(false, true);
        StartupTest::TearDown();
    }
    void Run(const QString& Nr)
    {
        GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Nr));
        ASSERT_TRUE(GlobalProjectList->ActiveProject());
        // TDateTime counts in days and a day has 1440 minutes, so this moves the clock on by 25
        // minutes. The render after it then has a running time to show.
        Clock += 25.0 / 1440;
        Bar->RenderTimepanelData();
    }
    static QString ShotPath(const QString& Name)
    {
        // The pictures go two levels above the directory of the test binary; mkpath creates the
        // directory if needed and does nothing if it is there.
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        return QDir(Dir).absoluteFilePath(Name);
    }
};

} // namespace

TEST_P(TimepanelLookTest, EveryThemeReachesEveryLabelAndPanelAlsoAfterAStyleChange)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar([] {
        // The bar starts with theme 0, while the table below begins with theme 1. The first pass
        // can therefore succeed only if the style change brings the new theme to the labels.
        Configuration->UseXPThemes = 0;
        Configuration->TimeWindowColor = 0x303030;
    });
    Run(A);
    struct Case {
        int Theme;
        TGradientType Gradient;
        TThemedWindow Window;  // checked for the style themes only
        TCaptionBevel Bevel;
        const char* Picture;
    };
    // Themes 1 and 2 draw with a window style part, 3 with a picture and 0 with a plain vertical
    // gradient. Only theme 3 names a picture; the other rows expect an empty name.
    const Case Cases[] = {
        {1, gtTheme, twSmallMinCaptionActive, cbNone, ""},
        {2, gtTheme, twSmallCaptionInactive, cbRaised, ""},
        {3, gtTheme, twSmallCaptionInactive, cbNone, "pngtheme1"},
        {0, gtVertical, twSmallCaptionInactive, cbRaisedDouble, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Theme);
        Configuration->UseXPThemes = C.Theme;
        // Set anew in each pass, because theme 3 writes its white into the configuration itself
        // (checked below). Without this line theme 0, which follows it, would start from white and
        // not from 0x123456.
        Configuration->TimeWindowFontColor = 0x123456;
        // A new visual style applies the settings again.
        QEvent Style(QEvent::StyleChange);
        // sendEvent calls the handler before it returns, so the new look can be checked at once
        // without running an event loop.
        QCoreApplication::sendEvent(Bar, &Style);
        for (TdzPaintedControl* X : std::initializer_list<TdzPaintedControl*>{Bar->lbActiveProject, Bar->lbTime, Bar->lbBG, Bar->lbMoney,
                                                                              Bar->lbBenutzername, Bar->paButtons, Bar->paSubprojects}) {
            SCOPED_TRACE(X->objectName().toStdString());
            EXPECT_EQ(X->Gradient(), C.Gradient);
            EXPECT_EQ(X->CaptionBevel(), C.Bevel);
            EXPECT_EQ(X->BackgroundResourcename(), QString::fromLatin1(C.Picture));
            if (C.Theme == 1 || C.Theme == 2)
                EXPECT_EQ(X->GradientTheme(), C.Window);
            EXPECT_EQ(X->Color(), TColor(0x303030));
        }
        EXPECT_TRUE(Bar->lbBG->isVisibleTo(Bar));
        // The labels paint their background; their texts take the colour
        // of the settings, or the one the picture theme gives.
        EXPECT_FALSE(Bar->lbMoney->Transparent());
        const TColor Font = C.Theme >= 3 ? TColor(0xffffff) : TColor(0x123456);
        EXPECT_EQ(Configuration->TimeWindowFontColor, Font);
        EXPECT_EQ(Bar->FontColor, Font);
        EXPECT_EQ(Bar->lbActiveProject->FontColor(), Font);
        EXPECT_EQ(Bar->lbTime->FontColor(), Font);
        if (C.Theme == 0)
            EXPECT_EQ(Bar->palette().color(QPalette::Window), TColorToQColor(0x303030));
        EXPECT_TRUE(Bar->grab().save(ShotPath(QStringLiteral("TimebarLook_theme%1.png").arg(C.Theme))));
    }
}

TEST_P(TimepanelLookTest, TranslucencyHoldsFromTheFirstShow)
{
    struct Case { bool On; int Factor; double Opacity; };
    ASSERT_TRUE(Start());
    // A factor of 80 percent gives 0.8, which is 204 of 255 steps. 100 gives full opacity, and
    // with the switch off the 40 must be ignored. The tolerance of 0.005 is a little more than one
    // step of 1/255.
    for (const Case& C : {Case{true, 80, 204 / 255.0}, Case{true, 100, 1.0}, Case{false, 40, 1.0}}) {
        Configuration->TimeWindowTransparent = C.On;
        Configuration->TimeWindowTransparentFaktor = C.Factor;
        // Each pass builds a new bar, so the opacity has to come from its own Initialize and
        // cannot be left over from the pass before. It is read without the bar ever being shown.
        Bar = CreateTimebar(Main.get());
        Bar->Initialize();
        EXPECT_NEAR(Bar->windowOpacity(), C.Opacity, 0.005) << C.Factor;
        HideTimePanel(false, true);
    }
}

TEST_P(TimepanelLookTest, ValueLabelsAreAsWideAsTheirSamplesInTheirFonts)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar([] {
        // A long currency text makes the sample of the money label, "EURO 99", wider than that of
        // a time, "00:00". The width check below can so tell the two samples apart.
        FormatSettings.CurrencyString = QStringLiteral("EURO");
        Configuration->TimeWindowFontSize = 14;
    });
    Run(A);
    TdzLabel* Money = Bar->lbMoney;
    EXPECT_EQ(Money->font(), Bar->lbTime->font());
    EXPECT_EQ(Bar->lbProzent->font(), Bar->lbActiveProject->font());
    EXPECT_EQ(Bar->lbTime->font().pointSize(), 14);
    const QFontMetrics FM(Money->font());
    // The label takes the larger of two widths: its sample, or its present text plus 8 pixels. A
    // long amount can thus widen it, while a short one does not let it shrink below the sample.
    EXPECT_EQ(Money->width(), std::max(FM.horizontalAdvance(QStringLiteral("EURO 99")), Money->CalcWidth() + 8));
    EXPECT_GT(Money->width(), FM.horizontalAdvance(QStringLiteral("00:00")) + 8);
    EXPECT_GE(Bar->lbTime->width(), FM.horizontalAdvance(QStringLiteral("00:00")));
}

TEST_P(TimepanelLookTest, BlinkingTogglesOnlyTheTextOfTheProjectLabel)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar();
    Run(A);
    TdzLabel* P = Bar->lbActiveProject;
    EXPECT_FALSE(Bar->TimerBlink->isActive());
    GlobalProjectList->Pause(true);
    Bar->RenderTimepanelData();
    ASSERT_TRUE(Bar->TimerBlink->isActive());
    Bar->TimerBlinkTimer();
    EXPECT_FALSE(P->ShowText());
    // Only the text goes while the label itself stays visible. Hiding the whole label would not
    // pass here.
    EXPECT_TRUE(P->isVisibleTo(Bar));
    Bar->TimerBlinkTimer();
    EXPECT_TRUE(P->ShowText());
    // This third tick leaves the text switched off, so the render after the return to work must
    // switch it on again and not merely stop the timer.
    Bar->TimerBlinkTimer();
    EXPECT_FALSE(P->ShowText());
    // Back at work the text stays.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->TimerBlink->isActive());
    EXPECT_TRUE(P->ShowText());
    EXPECT_TRUE(P->isVisibleTo(Bar));
}

TEST_P(TimepanelLookTest, DockedBarCentresTheProjectTextAndKeepsItsLayoutWhenValuesComeAndGo)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar();
    Run(A);
    TdzLabel* P = Bar->lbActiveProject;
    EXPECT_EQ(P->Offset(), 0);  // free
    // Registered at the top edge, the strip as wide as the screen (no
    // window manager here: the registration is set by hand).
    Configuration->UseAppbar = true;
    // Any handle other than 0 will do here: together with UseAppbar it makes the bar count as
    // docked, and the render then takes its width of 1000 from rc.
    Bar->abd.hWnd = 1;
    Bar->abd.rc = QRect(0, 0, 1000, Bar->height());
    Bar->RenderTimepanelData();
    ASSERT_EQ(Bar->width(), 1000);
    ASSERT_TRUE(Bar->lbTime->isVisibleTo(Bar));
    const int Left = P->x(), Right = Bar->width() - P->x() - P->width();
    EXPECT_GT(Left, 0);
    // With equal margins the expected offset would be 0, the value of the free bar, and the next
    // check would prove nothing.
    EXPECT_NE(Left, Right);
    // Example: a label from 200 to 700 in a bar of 1000 has Left 200 and Right 300. Its centre,
    // 450, lies 50 short of the bar's 500, and the expected offset is (200 - 300) / 2 = -50.
    EXPECT_EQ(P->Offset(), (Left - Right) / 2);
    EXPECT_EQ(P->x() + P->width(), Bar->paSubprojects->x());
    // The width stays; the time goes: the project label reaches the next value.
    GlobalProjectList->Stop();
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->lbTime->isVisibleTo(Bar));
    EXPECT_EQ(Bar->width(), 1000);
    EXPECT_EQ(P->x() + P->width(), Bar->lbTimeTotal->x());
    EXPECT_EQ(P->Offset(), (P->x() - (Bar->width() - P->x() - P->width())) / 2);
    // The handle is made up, so the registration is taken back before TearDown puts the bar away.
    Bar->abd.hWnd = 0;
    Configuration->UseAppbar = false;
}

TEST_P(TimepanelLookTest, SubprojectArrowShowsItsHoverTwin)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    Run(A);
    QLabel* Img = Bar->findChild<QLabel*>(QStringLiteral("imgSubprojects"));
    QLabel* Hover = Bar->findChild<QLabel*>(QStringLiteral("imgSubprojects_h"));
    ASSERT_TRUE(Img && Hover);
    ASSERT_TRUE(Bar->paSubprojects->isVisibleTo(Bar));
    EXPECT_FALSE(Img->pixmap().isNull());
    EXPECT_NE(Img->pixmap().toImage(), Hover->pixmap().toImage());
    EXPECT_TRUE(Img->isVisibleTo(Bar));
    EXPECT_FALSE(Hover->isVisibleTo(Bar));
    // Centred in the panel.
    EXPECT_EQ(Img->geometry().center().x(), Bar->paSubprojects->rect().center().x());
    EXPECT_EQ(Img->y(), (Bar->paSubprojects->height() - Img->height()) / 2);
    QEnterEvent Enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(Img, &Enter);
    EXPECT_TRUE(Hover->isVisibleTo(Bar));
    QEvent Leave(QEvent::Leave);
    // The leave event goes to the twin and not to the arrow, as the twin is the visible one of the
    // two while the mouse is over it.
    QCoreApplication::sendEvent(Hover, &Leave);
    EXPECT_FALSE(Hover->isVisibleTo(Bar));
    // A click on the arrow opens the panel's sub-project menu.
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(4, 4), Img->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release alone is enough to open the menu. Control comes back while the menu is still
    // open, which is why its visibility can be checked and it has to be hidden by hand.
    QCoreApplication::sendEvent(Img, &Release);
    EXPECT_TRUE(Bar->pmSubprojects->isVisible());
    Bar->pmSubprojects->hide();
}

// Run only as the child of TimebarLookUnderX: the translucent bar in a real
// X window, photographed in every kind of theme.
TEST_P(TimepanelLookTest, RealXChild)
{
    if (!IsXChild("KL_TIMEBAR_LOOK_X_CHILD"))
        GTEST_SKIP() << "runs as the child of TimebarLookUnderX.Pictures";
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar([] {
        Configuration->TimeWindowTransparent = true;
        Configuration->TimeWindowTransparentFaktor = 80;
    });
    Bar->show();
    Run(A);
    // The native window and its exposure come through the event loop, so the test pumps until both
    // are there before it asks the window for its opacity.
    ASSERT_TRUE(PumpUntil([&] { return Bar->windowHandle() && Bar->windowHandle()->isExposed(); }));
    EXPECT_NEAR(Bar->windowHandle()->opacity(), 204 / 255.0, 0.005);
    for (int Theme : {1, 2, 3, 0}) {
        Configuration->UseXPThemes = Theme;
        if (Theme == 0) {
            // Theme 0 comes last because it alone needs its own colours here, and once set they
            // would stay in the configuration for the themes after it.
            Configuration->TimeWindowColor = 0x404040;
            Configuration->TimeWindowFontColor = 0xffffff;
        }
        QEvent Style(QEvent::StyleChange);
        QCoreApplication::sendEvent(Bar, &Style);
        Bar->RenderTimepanelData();
        Pump(300);
        // Window 0 stands for the whole screen, so this picture is what the X server displays at
        // the bar's place, unlike grab() in the theme test, which lets the widget paint itself.
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, Bar->x(), Bar->y(), Bar->width(), Bar->height())
                        .save(ScreenshotPath(QStringLiteral("TimebarLook_xcb_theme%1.png").arg(Theme))));
    }
}

KL_INSTANTIATE_DB_TESTS(TimepanelLookTest);

TEST(TimebarLookUnderX, Pictures)
{
    // The child process finds its test by this full name, made of instantiation prefix, suite,
    // test and database. It has to follow any renaming of RealXChild or its fixture.
    RunAsXChild(QStringLiteral("Db/TimepanelLookTest.RealXChild/SQLite"), "KL_TIMEBAR_LOOK_X_CHILD");
}
