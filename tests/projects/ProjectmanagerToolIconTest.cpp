#include "projects/KLProjectmanagerIcons.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>

using namespace kl;

// A tool button's picture comes in 16, 24 and 32 pixels and gives the size
// asked for; a button without a picture gets a null icon.
TEST(ProjectmanagerToolIcon, OffersItsThreeSizes)
{
    const QIcon Icon = ProjectmanagerToolIcon(QStringLiteral("btnPrint"));
    ASSERT_FALSE(Icon.isNull());
    EXPECT_EQ(Icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32)}));
    EXPECT_EQ(Icon.actualSize(QSize(48, 48)), QSize(32, 32));
    const QImage Small = Icon.pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(Small.size(), QSize(16, 16));
    // Something is drawn, not a blank square.
    bool Drawn = false;
    for (int Y = 0; Y < Small.height() && !Drawn; ++Y)
        for (int X = 0; X < Small.width() && !Drawn; ++X)
            Drawn = qAlpha(Small.pixel(X, Y)) != 0;
    EXPECT_TRUE(Drawn);
    const QIcon Copy = Icon;
    EXPECT_EQ(Copy.pixmap(QSize(24, 24)).size(), QSize(24, 24));
    EXPECT_TRUE(ProjectmanagerToolIcon(QStringLiteral("btnNoSuchButton")).isNull());
}
