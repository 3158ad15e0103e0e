#include "rtl/GrowingArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

using namespace kl;

namespace {

struct TValue {
    std::int64_t Key;
    double Half;
    const void* Where;
};

} // namespace

// Grown past several mappings (from 64 KiB in small pages to 16 MiB on huge ones): every value stays as it
// was put, in its place, and the array sorts in place like any other.
TEST(GrowingArray, KeepsEveryValueThroughItsGrowthAndSortsInPlace)
{
    TGrowingArray<TValue> A;
    EXPECT_TRUE(A.empty());
    EXPECT_EQ(A.begin(), A.end());
    const std::size_t N = 500000; // 12 MB of values
    for (std::size_t i = 0; i < N; ++i)
        A.push_back({std::int64_t(i), double(i) / 2, &A});
    ASSERT_EQ(A.size(), N);
    for (std::size_t i = 0; i < N; ++i)
        ASSERT_TRUE(A[i].Key == std::int64_t(i) && A[i].Half == double(i) / 2 && A[i].Where == &A) << "value " << i;
    std::sort(A.begin(), A.end(), [](const TValue& X, const TValue& Y) { return X.Key > Y.Key; });
    EXPECT_EQ(A[0].Key, std::int64_t(N - 1));
    EXPECT_EQ(A[N - 1].Key, 0);
}

TEST(GrowingArray, AMovedArrayTakesItsValuesAlong)
{
    TGrowingArray<int> A;
    for (int i = 0; i < 10; ++i)
        A.push_back(i * i);
    TGrowingArray<int> B = std::move(A);
    ASSERT_EQ(B.size(), 10u);
    EXPECT_EQ(B[9], 81);
    TGrowingArray<int> C;
    C.push_back(7);
    C = std::move(B);
    ASSERT_EQ(C.size(), 10u);
    EXPECT_EQ(C[3], 9);
}
