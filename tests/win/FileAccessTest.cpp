/*
 * Checks that IsFileOpenForWriting tells a file held by a writer from one held by a reader or by
 * nobody, whichever of its names is asked.
 */
#include "win/FileAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kl::win::IsFileOpenForWriting;

TEST(IsFileOpenForWriting, SeesWritersUnderEveryName)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("data.db"));
    const QString Link = Dir.filePath(QStringLiteral("link.db"));
    QFile Writer(Name);
    // WriteOnly creates data.db, which gives the link an existing target.
    ASSERT_TRUE(Writer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(Name, Link));

    EXPECT_TRUE(IsFileOpenForWriting(Name));
    EXPECT_TRUE(IsFileOpenForWriting(Link));
    Writer.close();
    EXPECT_FALSE(IsFileOpenForWriting(Name));

    QFile Reader(Name);
    ASSERT_TRUE(Reader.open(QIODevice::ReadOnly));
    EXPECT_FALSE(IsFileOpenForWriting(Name));
    QFile Both(Name);
    ASSERT_TRUE(Both.open(QIODevice::ReadWrite));
    EXPECT_TRUE(IsFileOpenForWriting(Name));

    // A missing file counts as not open for writing.
    EXPECT_FALSE(IsFileOpenForWriting(Dir.filePath(QStringLiteral("missing.db"))));
}

} // namespace
