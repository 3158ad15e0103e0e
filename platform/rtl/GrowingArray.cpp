#include "rtl/GrowingArray.h"
#include "rtl/RecordPool.h" // MapPages, MapOnHugePages

#include <sys/mman.h>

#include <new>

namespace kl {

namespace {

// A short list stays in small pages of a small first mapping; from the size
// of a huge page on, each mapping lies on huge-page bounds.
constexpr std::size_t FirstBytes = std::size_t(64) << 10;
constexpr std::size_t HugeFrom = std::size_t(2) << 20;

void* MapArray(std::size_t Bytes)
{
    return Bytes >= HugeFrom ? MapOnHugePages(Bytes) : MapPages(Bytes);
}

} // namespace

TGrowingBytes::~TGrowingBytes()
{
    if (FData)
        munmap(FData, FBytes);
}

TGrowingBytes& TGrowingBytes::operator=(TGrowingBytes&& Other) noexcept
{
    if (this != &Other) {
        if (FData)
            munmap(FData, FBytes);
        FData = std::exchange(Other.FData, nullptr);
        FBytes = std::exchange(Other.FBytes, 0);
    }
    return *this;
}

void TGrowingBytes::Grow(std::size_t Bytes)
{
    if (Bytes <= FBytes)
        return;
    std::size_t New = FBytes ? FBytes * 2 : FirstBytes;
    while (New < Bytes)
        New *= 2;
    void* P = MapArray(New);
    // The pages held so far move to the start of the new mapping as they
    // are: the kernel moves them, nothing is copied.
    if (FData && mremap(FData, FBytes, FBytes, MREMAP_MAYMOVE | MREMAP_FIXED, P) == MAP_FAILED) {
        munmap(P, New);
        throw std::bad_alloc();
    }
    FData = P;
    FBytes = New;
}

} // namespace kl
