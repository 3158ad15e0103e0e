#include "rtl/SharedString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kl;

// Copies share one text and outlive the original; null and empty stay apart;
// the text compares and adds as a QString does.
TEST(SharedString, CopiesShareOneTextThatOutlivesTheFirst)
{
    TSharedString Copy;
    {
        TSharedString A;
        A = QStringLiteral("Projekt Ä");
        Copy = A;
        EXPECT_EQ(&Copy.Text(), &A.Text());
    }
    EXPECT_EQ(Copy, QStringLiteral("Projekt Ä"));
    EXPECT_TRUE(QStringLiteral("Projekt Ä") == Copy);
    EXPECT_EQ(QStringLiteral("[") + Copy + QStringLiteral("]"), QStringLiteral("[Projekt Ä]"));
    EXPECT_EQ(Copy.compare(QStringLiteral("projekt ä"), Qt::CaseInsensitive), 0);

    TSharedString Null, Empty;
    Empty = QString(QLatin1String(""));
    EXPECT_TRUE(Null.isNull());
    EXPECT_FALSE(Empty.isNull());
    EXPECT_TRUE(Empty.isEmpty());
    EXPECT_TRUE(Null.Text().isNull());
    Copy.clear();
    EXPECT_TRUE(Copy.isNull());
}

// Copies made and dropped on several threads leave the text intact.
TEST(SharedString, CopiesOnSeveralThreadsKeepTheText)
{
    TSharedString A;
    A = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    std::vector<std::thread> Threads;
    for (int t = 0; t < 4; ++t)
        Threads.emplace_back([&A] {
            for (int i = 0; i < 20000; ++i) {
                TSharedString B = A;
                TSharedString C = std::move(B);
                C = A;
            }
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(A, QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
}
