/*
 * Checks an information strip whose icon turns grey when the strip is disabled, and a splitter
 * that paints five dots on its handle. The strip's picture is read back from its image control
 * after each switch; the splitter's dots are checked first as computed positions and then as
 * painted pixels.
 */
#include "controls/DZFrameInfo.h"
#include "controls/amSplitter.h"

#include "controls/dzImage.h"
#include "PaintedTestUtil.h"

#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Skips the top-left pixel and fully transparent ones, whose colour does not count. An empty
// picture would pass as grey, so callers check for null first.
bool IsGrey(const QImage& Picture)
{
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            const QRgb P = Picture.pixel(x, y);
            if ((x || y) && qAlpha(P) && (qRed(P) != qGreen(P) || qGreen(P) != qBlue(P)))
                return false;
        }
    return true;
}

} // namespace

TEST(TFrameInfo, DisabledShowsAGreyIconAndEnabledTheColouredOne)
{
    TFrameInfo F;
    EXPECT_EQ(F.size(), QSize(466, 46));
    EXPECT_EQ(F.minimumHeight(), 39);
    EXPECT_EQ(F.lbInfotext->text(), QStringLiteral("Dies ist ein Testtext"));
    // Kept from before the switch, to prove later that enabling brings back the very same pixels.
    const QImage Coloured = F.imgInfoicon->Picture();
    ASSERT_FALSE(Coloured.isNull());
    ASSERT_FALSE(IsGrey(Coloured));

    F.setEnabled(false);
    EXPECT_TRUE(IsGrey(F.imgInfoicon->Picture()));
    EXPECT_EQ(F.imgInfoicon->Picture().size(), Coloured.size());
    F.setEnabled(true);
    EXPECT_EQ(F.imgInfoicon->Picture(), Coloured);
    // Disabled a second time, because restoring the coloured icon must not use up the means to
    // grey it again.
    F.setEnabled(false);
    EXPECT_TRUE(IsGrey(F.imgInfoicon->Picture()));
}

TEST(TFrameInfo, Layout)
{
    TFrameInfo F;
    F.show();
    F.resize(300, 50);
    EXPECT_EQ(F.bevInfo->geometry(), QRect(0, 0, 300, 2));
    EXPECT_EQ(F.imgInfoicon->geometry(), QRect(0, 2, 43, 48));
    EXPECT_EQ(F.lbInfotext->geometry(), QRect(43, 2, 300 - 43 - 5, 48));

    QWidget Sheet;
    Sheet.resize(466, 100);
    auto* On = new TFrameInfo(&Sheet);
    On->lbInfotext->setText(QStringLiteral("Die Angaben gelten für alle Benutzer dieser Gruppe."));
    auto* Off = new TFrameInfo(&Sheet);
    Off->move(0, 50);
    Off->lbInfotext->setText(QStringLiteral("Deaktiviert: das Symbol wird grau."));
    Off->setEnabled(false);
    EXPECT_TRUE(SaveScreenshot(Sheet, QStringLiteral("DZFrameInfo")));
}

TEST(SplitterDotPositions, FiveDotsCentredInARowOrAColumn)
{
    using P = std::array<QPoint, 5>;
    // a horizontal bar (aligned top or bottom): a row; a vertical one: a column
    EXPECT_EQ(SplitterDotPositions(QSize(100, 6), false),
              (P{QPoint(44, 2), QPoint(47, 2), QPoint(50, 2), QPoint(53, 2), QPoint(56, 2)}));
    // The middle of 5 by 41 is (2, 20) in whole numbers. The dots stand one column left of it,
    // from 20 - 6 to 20 + 6 in steps of 3.
    EXPECT_EQ(SplitterDotPositions(QSize(5, 41), true),
              (P{QPoint(1, 14), QPoint(1, 17), QPoint(1, 20), QPoint(1, 23), QPoint(1, 26)}));
}

TEST(TSplitter, VerticalHandleShowsItsDotsInAColumn)
{
    TSplitter S(Qt::Horizontal);  // panes side by side: a vertical bar
    S.addWidget(new QTextEdit);
    S.addWidget(new QTextEdit);
    S.setHandleWidth(6);
    S.resize(300, 200);
    S.show();
    // Handle 1 is the one between the two panes; QSplitter keeps handle 0 hidden.
    QSplitterHandle* Handle = S.handle(1);
    ASSERT_NE(dynamic_cast<TSplitterHandle*>(Handle), nullptr);
    const QImage I = Render(*Handle);
    const QRect Dots = BoundsOf(I, [](QRgb C) { return C == Rgb(clBtnShadow); });
    const QPoint Centre(I.width() / 2, I.height() / 2);
    EXPECT_EQ(Dots, QRect(Centre.x() - 1, Centre.y() - 6, 1, 13));
    // The bounds alone would also fit a solid line of 13 pixels; the count proves five separate
    // dots.
    EXPECT_EQ(CountPixels(I, [](QRgb C) { return C == Rgb(clBtnShadow); }), 5);
    EXPECT_TRUE(SaveScreenshot(S, QStringLiteral("amSplitter")));
}
