/*
 * Checks how the logo header chooses its pictures, reacts to hover, click and disabling, and
 * fades. Two helpers divert global state for as long as they live: one catches opened addresses
 * instead of letting a browser start, the other points the configuration at a temporary file. The
 * tests compare rendered images and count callbacks. The generated moc file is included at the end
 * because a class with Q_OBJECT is defined in this source file.
 */
#include "controls/dzKLLogoHeader.h"

#include "controls/dzResourcePictures.h"
#include "core/KLFuncsConfig.h"
#include "PaintedTestUtil.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser()
    {
        // Qt calls the handler by its method name, so Open has to stay a slot with exactly this
        // name and a QUrl parameter.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
    }
    ~Browser() override
    {
        // The registration is global and points to this object, so it must be removed before the
        // object is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& Url) { Opened << Url; }
};

// The shared configuration file of one test.
class KLLogoHeaderConfigScope {
public:
    // FSaved takes the old name before the body overwrites it, and FDir already exists by then
    // because members are built first. The destructor puts the name back before the temporary
    // folder is deleted.
    KLLogoHeaderConfigScope() : FSaved(GlobalConfigFileName) { GlobalConfigFileName = FDir.filePath(QStringLiteral("Kelvo.ini")); }
    ~KLLogoHeaderConfigScope() { GlobalConfigFileName = FSaved; }
private:
    QTemporaryDir FDir;
    QString FSaved;
};

} // namespace

TEST(TdzKLLogoHeader, PicturesByIdAndType)
{
    TdzKLLogoHeader H;
    EXPECT_EQ(H.size(), QSize(400, 38));
    EXPECT_FALSE(H.Symbol.isNull());
    EXPECT_FALSE(H.Logo.isNull());
    EXPECT_EQ(H.BackgroundResourceName(), QStringLiteral("pngKLLogoHeaderBackground"));
    H.SetBackgroundId(20);
    EXPECT_EQ(H.BackgroundResourceName(), QStringLiteral("pngTheme15"));
    H.SetBackgroundId(3);
    EXPECT_EQ(H.BackgroundResourceName(), QStringLiteral("pngTheme3"));
    H.SetBackgroundId(-1);
    // With id -1 any theme from 1 to 14 is accepted, hence the repetition. mid(8) cuts off
    // "pngTheme", so "pngTheme7" gives 7, while a name without a number gives 0 and fails.
    for (int i = 0; i < 50; ++i) {
        const int N = H.BackgroundResourceName().mid(8).toInt();
        EXPECT_TRUE(N >= 1 && N <= 14) << N;
    }
    struct Case { TKLLogoType Type; const char* Name; };
    for (const Case& C : {Case{klltStandard, "pngKLLogoHeaderText"}, Case{klltPro, "pngKLLogoHeaderTextPro"},
                          Case{klltBasic, "pngKLLogoHeaderTextBasic"}, Case{klltWeb, "pngKLLogoHeaderTextWeb"},
                          Case{klltV2, "pngKLLogoHeaderTextV2"}}) {
        H.SetLogotype(C.Type);
        EXPECT_EQ(H.LogoResourceName(), QLatin1String(C.Name));
        QImage I;
        EXPECT_TRUE(FindPngResource(H.LogoResourceName(), I)) << C.Name;
    }
    H.SetBackgroundId(0);
    H.SetLogotype(klltPro);
    EXPECT_TRUE(SaveScreenshot(H, QStringLiteral("dzKLLogoHeader")));
}

TEST(TdzKLLogoHeader, HoverAndClickOpenTheConfiguredSite)
{
    KLLogoHeaderConfigScope Config;
    Browser Web;
    {   // No address configured: nothing to open, no hand.
        TdzKLLogoHeader H;
        H.show();
        EXPECT_EQ(H.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(&H, Qt::LeftButton);
        EXPECT_TRUE(Web.Opened.isEmpty());
    }
    // Written before the second header is created, so that header starts with the address in place
    // and carries nothing over from the first.
    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("WebsiteURL"), QStringLiteral("www.kelvo.example"));
    TdzKLLogoHeader H;
    int Clicks = 0, Entered = 0;
    H.OnClick = [&] { ++Clicks; };
    H.OnMouseEnter = [&] { ++Entered; };
    H.show();
    EXPECT_EQ(H.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(H.toolTip(), QStringLiteral("www.kelvo.example"));
    // The test never sets this itself; the header has it on once an address is configured.
    EXPECT_TRUE(H.UseHover);
    const QImage Plain = Render(H);
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&H, &Enter);
    EXPECT_TRUE(H.Highlight());
    EXPECT_EQ(Entered, 1);
    EXPECT_NE(Render(H), Plain);  // brighter
    EXPECT_TRUE(SaveScreenshot(H, QStringLiteral("dzKLLogoHeader_hot")));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(&H, &Leave);
    EXPECT_FALSE(H.Highlight());
    QTest::mouseClick(&H, Qt::LeftButton);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Web.Opened, QList<QUrl>{QUrl(QStringLiteral("http://www.kelvo.example"))});
}

TEST(TdzKLLogoHeader, DisabledIsGreyAndIgnoresHover)
{
    TdzKLLogoHeader H;
    // Switched on by hand, so that a missing highlight can only come from the disabled state.
    H.UseHover = true;
    H.show();
    int Entered = 0;
    H.OnMouseEnter = [&] { ++Entered; };
    H.setEnabled(false);
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&H, &Enter);
    EXPECT_FALSE(H.Highlight());
    EXPECT_EQ(Entered, 0);
    // The orange symbol turns grey.
    auto Orange = [](QRgb P) { return qRed(P) > 180 && qGreen(P) < 160 && qBlue(P) < 80; };
    // The enabled header is counted first, as finding no orange later means nothing unless it was
    // there before. Grey can never match, because equal channels cannot be above 180 in red and
    // below 160 in green.
    H.setEnabled(true);
    EXPECT_GT(CountPixels(Render(H), Orange), 0);
    H.setEnabled(false);
    EXPECT_EQ(CountPixels(Render(H), Orange), 0);
    EXPECT_TRUE(SaveScreenshot(H, QStringLiteral("dzKLLogoHeader_disabled")));
}

TEST(TdzKLLogoHeader, FadeInAndOut)
{
    TdzKLLogoHeader H;
    int In = 0, Out = 0, Steps = 0;
    H.OnBlendInFinish = [&] { ++In; };
    H.OnBlendOutFinish = [&] { ++Out; };
    H.SetBlend(0);
    QMetaObject::Connection C;
    H.BlendIn();
    // The fade goes on after BlendIn returns. qWaitFor keeps the event loop running and stops as
    // soon as the callback has come, with 5 seconds as the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return In == 1; }, 5000));
    // The fade in ends at 254, not at 255.
    EXPECT_EQ(H.Blend(), 254);
    H.BlendOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Out == 1; }, 5000));
    EXPECT_EQ(H.Blend(), 5);  // stays faintly visible
    (void)Steps;
    QTest::qWait(50);  // the threads end and free themselves
}

#include "dzKLLogoHeaderTest.moc"
