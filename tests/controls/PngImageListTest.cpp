#include "controls/FormKLIcons.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QImage>

using namespace kl;

namespace {

QImage Filled(int W, int H, QColor C)
{
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(C);
    return I;
}

} // namespace

// A picture added to be drawn later is drawn once, at the first look, and
// then reads like one added drawn: at the list's size, in 32-bit ARGB.
TEST(PngImageList, DrawsEachPictureAtItsFirstUse)
{
    TPngImageList L(16, 16);
    int Draws = 0;
    L.AddDrawn([&Draws] { ++Draws; return Filled(32, 32, Qt::red); });
    L.Add(Filled(16, 16, Qt::blue));
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(Draws, 0);
    const QImage I = L.Image(0);
    EXPECT_EQ(Draws, 1);
    EXPECT_EQ(I.size(), QSize(16, 16));
    EXPECT_EQ(I.format(), QImage::Format_ARGB32);
    EXPECT_EQ(I.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(L.Icon(0).isNull());
    EXPECT_EQ(Draws, 1);
    EXPECT_TRUE(L.Image(2).isNull());
}

// The icon of a picture not drawn yet draws it only when it is painted, and
// then gives in every mode what the icon of the drawn picture gives.
TEST(PngImageList, AnIconDrawsItsPictureWhenItIsFirstPainted)
{
    TPngImageList L(16, 16);
    int Draws = 0;
    L.AddDrawn([&Draws] { ++Draws; return Filled(32, 32, Qt::red); });
    const QIcon Icon = L.Icon(0);
    const QIcon Copy = Icon;
    EXPECT_FALSE(Icon.isNull());
    EXPECT_EQ(Draws, 0);
    const QIcon Drawn(QPixmap::fromImage(Filled(16, 16, Qt::red)));
    for (const QIcon::Mode M : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        EXPECT_EQ(Copy.pixmap(QSize(16, 16), M).toImage(), Drawn.pixmap(QSize(16, 16), M).toImage()) << int(M);
    EXPECT_EQ(Draws, 1);
    EXPECT_EQ(Copy.availableSizes(), Drawn.availableSizes());
    // A picture drawn already gives its icon at once; an index out of range none.
    EXPECT_EQ(L.Image(0).pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(L.Icon(0).pixmap(16, 16).toImage(), Drawn.pixmap(16, 16).toImage());
    EXPECT_TRUE(L.Icon(1).isNull());
    EXPECT_TRUE(L.Icon(-1).isNull());
}

// Copies, deletions and replacements of pictures not drawn yet keep every
// index on its own picture, also in a list of another size.
TEST(PngImageList, UndrawnPicturesKeepTheirPlaces)
{
    TPngImageList Source(16, 16);
    const QColor Colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (const QColor& C : Colours)
        Source.AddDrawn([C] { return Filled(16, 16, C); });

    TPngImageList Same(16, 16), Larger(24, 24);
    Same.AddImages(Source);
    Larger.AddImages(Source);
    Same.Delete(0);
    Same.Replace(1, Filled(8, 8, Qt::black));
    ASSERT_EQ(Same.Count(), 3);
    EXPECT_EQ(Same.Image(0).pixelColor(4, 4), QColor(Qt::green));
    EXPECT_EQ(Same.Image(1).pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(Same.Image(1).size(), QSize(16, 16));
    EXPECT_EQ(Same.Image(2).pixelColor(4, 4), QColor(Qt::yellow));
    ASSERT_EQ(Larger.Count(), 4);
    EXPECT_EQ(Larger.Image(2).size(), QSize(24, 24));
    EXPECT_EQ(Larger.Image(2).pixelColor(12, 12), QColor(Qt::blue));
    // The source is untouched by what its copies did.
    EXPECT_EQ(Source.Image(0).pixelColor(4, 4), QColor(Qt::red));
}

// The shared lists hold the counts the windows index into; the project
// type icons are the project tree's from index 10 on.
TEST(PngImageList, SharedListsKeepTheirCountsAndPictures)
{
    TfrmKLIcons* Icons = KLIcons();
    ASSERT_NE(Icons, nullptr);
    EXPECT_EQ(Icons->ilProjectTree->Count(), 230);
    EXPECT_EQ(Icons->ilButtons->Count(), 125);
    EXPECT_EQ(Icons->ilProjecttypeIcons->Count(), 220);
    EXPECT_EQ(Icons->ilZusatz->Image(3).size(), QSize(24, 24));
    EXPECT_EQ(Icons->ilProjecttypeIcons->Image(5), Icons->ilProjectTree->Image(15));
    EXPECT_EQ(Icons->ilProjectTree->Image(15), DrawListPicture(QStringLiteral("ilProjectTree"), 15, 16, 16));
}
