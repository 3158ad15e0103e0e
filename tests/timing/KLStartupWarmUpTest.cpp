#include "timing/KLStartupWarmUp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace kl;

// The warm-up fills the shared caches while this thread uses the same ones;
// what this thread gets is what it gets without the warm-up, and the SQLite
// driver's connection of the warm-up is gone again.
TEST(StartupWarmUp, TheCachesAnswerAsWithoutItWhileItRuns)
{
    {
        const TStartupWarmUp WarmUp;
        EXPECT_GT(QFontMetrics(QFont()).height(), 0);
        QImage Picture(4, 4, QImage::Format_ARGB32);
        Picture.fill(Qt::red);
        EXPECT_FALSE(Picture.isNull());
        EXPECT_EQ(QMimeDatabase().mimeTypeForFile(QStringLiteral("a.png"), QMimeDatabase::MatchExtension).name(),
                  QStringLiteral("image/png"));
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("png"));
    EXPECT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("kl-startup-warm-up")));
}
