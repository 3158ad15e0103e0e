/*
 * Hands out slots of one size cut from large mmap blocks. Allocate takes the newest freed slot
 * first, then cuts the next one from the newest block, and maps a further block when the rest is
 * too small. Allocate and Free change chain, cursor and count under one lock, which AddBlock
 * expects its caller to hold.
 */
#include "rtl/RecordPool.h"

#include <sys/mman.h>

#include <cstdint>

namespace kl {

namespace {

// The first block is small and of ordinary pages, so that a pool of a few
// records costs little; the later ones are large and laid on huge-page
// bounds.
constexpr std::size_t FirstBlock = std::size_t(256) << 10;
constexpr std::size_t LaterBlock = std::size_t(4) << 20;
constexpr std::size_t HugePage = std::size_t(2) << 20;

// A slot must hold the link of the freed chain and keep the next slot aligned: with an alignment
// of 16, 40 bytes become 48.
std::size_t SlotSize(std::size_t Size)
{
    constexpr std::size_t Align = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t) : sizeof(void*);
    const std::size_t S = Size < sizeof(void*) ? sizeof(void*) : Size;
    return (S + Align - 1) / Align * Align;
}

} // namespace

void* MapPages(std::size_t Bytes)
{
    void* P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (P == MAP_FAILED)
        throw std::bad_alloc();
    return P;
}

void* MapOnHugePages(std::size_t Bytes)
{
    char* Raw = static_cast<char*>(MapPages(Bytes + HugePage));
    const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
    // The outer remainder makes the cut 0 when Raw already lies on a bound. The cuts need Bytes to
    // be whole pages.
    char* P = Raw + ((HugePage - Start % HugePage) % HugePage);
    if (P > Raw)
        munmap(Raw, std::size_t(P - Raw));
    if (char* End = P + Bytes; End < Raw + Bytes + HugePage)
        munmap(End, std::size_t(Raw + Bytes + HugePage - End));
    madvise(P, Bytes, MADV_HUGEPAGE);
    return P;
}

TRecordPool::TRecordPool(std::size_t Size) : FSize(SlotSize(Size)) {}

// No record's destructor runs here; records still live lose their memory.
TRecordPool::~TRecordPool()
{
    for (const TBlock& B : FBlocks)
        munmap(B.Data, B.Bytes);
}

void TRecordPool::AddBlock()
{
    std::size_t Bytes = FBlocks.empty() ? FirstBlock : LaterBlock;
    while (Bytes < FSize)
        Bytes *= 2;
    // Room for the entry comes before the mapping: were push_back to throw afterwards, nothing
    // would unmap the block.
    FBlocks.reserve(FBlocks.size() + 1);
    char* P = static_cast<char*>(FBlocks.empty() ? MapPages(Bytes) : MapOnHugePages(Bytes));
    FBlocks.push_back({P, Bytes});
    FNext = P;
    FEnd = P + Bytes;
}

void* TRecordPool::Allocate()
{
    const std::lock_guard<std::mutex> Guard(FLock);
    void* R;
    if (FFree) {
        R = FFree;
        FFree = *static_cast<void**>(FFree);
    } else {
        if (std::size_t(FEnd - FNext) < FSize)
            AddBlock();
        R = FNext;
        FNext += FSize;
    }
    ++FLive;
    return R;
}

void TRecordPool::Free(void* P) noexcept
{
    const std::lock_guard<std::mutex> Guard(FLock);
    *static_cast<void**>(P) = FFree;
    FFree = P;
    --FLive;
}

std::size_t TRecordPool::Live() const
{
    const std::lock_guard<std::mutex> Guard(FLock);
    return FLive;
}

std::size_t TRecordPool::Blocks() const
{
    const std::lock_guard<std::mutex> Guard(FLock);
    return FBlocks.size();
}

} // namespace kl
