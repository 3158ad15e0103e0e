/*
 * Tests a pool of equally sized records, first directly and then as the source of memory for a
 * class whose operator new and delete go through it. Live() is the common measure: it has to rise
 * with each pooled object and return to its earlier value once they are freed.
 */
#include "rtl/RecordPool.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace kl;

namespace {

struct TPooled {
    char Bytes[72] = {};
    static void* operator new(std::size_t Size) { return PooledNew<TPooled>(Size); }
    static void operator delete(void* P, std::size_t Size) noexcept { PooledDelete<TPooled>(P, Size); }
};

// Inherits the operators of TPooled, so they are called with a size larger than a TPooled.
struct TLarger : TPooled {
    char More[100] = {};
};

} // namespace

// More records than the first block and a huge-page block hold: each its
// own aligned bytes, none overlapping another; a freed one is the next.
TEST(RecordPool, HandsOutAlignedRecordsOfTheirOwnAndTakesFreedOnesAgain)
{
    // 40 bytes are rounded up to 48, which keeps consecutive records 16-byte aligned.
    TRecordPool P(40);
    EXPECT_EQ(P.Size(), 48u);
    std::vector<unsigned char*> Records;
    for (int i = 0; i < 100000; ++i) {
        auto* R = static_cast<unsigned char*>(P.Allocate());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(R) % alignof(std::max_align_t), 0u);
        std::memset(R, i & 0xFF, P.Size());
        Records.push_back(R);
    }
    EXPECT_EQ(P.Live(), 100000u);
    EXPECT_GE(P.Blocks(), 3u);
    // The step of 47 reads bytes 0 and 47, the first and last of each 48-byte record, where an
    // overlap would show.
    for (size_t i = 0; i < Records.size(); ++i)
        for (size_t b = 0; b < P.Size(); b += 47)
            ASSERT_EQ(Records[i][b], i & 0xFF) << "record " << i << " was overwritten";
    unsigned char* Freed = Records[500];
    P.Free(Freed);
    EXPECT_EQ(P.Allocate(), Freed);
    for (unsigned char* R : Records)
        P.Free(R);
    EXPECT_EQ(P.Live(), 0u);
}

TEST(RecordPool, ARecordTypeTakesItsSingleObjectsFromItsPool)
{
    TRecordPool& Pool = RecordPoolOf<TPooled>();
    // The pool is shared by all users of the type, so counts are compared with this start value
    // and not with zero.
    const size_t Before = Pool.Live();
    {
        auto A = std::make_unique<TPooled>();
        // At 72 bytes the object is too big for the buffer inside std::any and is allocated with
        // new.
        std::any B = TPooled();
        std::any C = B;
        EXPECT_EQ(Pool.Live(), Before + 3);
        auto D = std::make_unique<TLarger>();   // larger than the pool's records: the general heap
        // Array new does not use the class's single-object operator, so the pool count stays put.
        auto E = std::make_unique<TPooled[]>(4);
        EXPECT_EQ(Pool.Live(), Before + 3);
    }
    EXPECT_EQ(Pool.Live(), Before);
    // From several threads at once.
    std::vector<std::thread> Threads;
    for (int t = 0; t < 4; ++t)
        Threads.emplace_back([] {
            // Destroyed when the thread function ends, so after the joins all these records are
            // back.
            std::vector<std::unique_ptr<TPooled>> Own;
            for (int i = 0; i < 20000; ++i)
                Own.push_back(std::make_unique<TPooled>());
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Pool.Live(), Before);
}
