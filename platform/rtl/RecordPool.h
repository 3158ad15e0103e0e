#pragma once
// Records of one size that a program holds by the hundred thousand (the
// entries and nodes of a long list), kept in large blocks of their own.
//
// Every small page a program touches for the first time costs a page fault,
// and in a virtual machine a costly one: filling a list of 100,000 entries
// from the general heap spends more time in those faults than in building
// it. The blocks of a pool after its first one are offered to the kernel for
// huge pages, which saves nearly all of them. A freed record is the next one
// handed out, and the blocks are kept for the records to come (a list read
// again takes the pages of its last read, as the general heap would give
// them), until the pool goes. Thread-safe.
//
// A record type takes its single objects (new T, std::make_unique<T>,
// std::any of T) from a pool with
//     static void* operator new(std::size_t Size) { return PooledNew<T>(Size); }
//     static void operator delete(void* P, std::size_t Size) noexcept { PooledDelete<T>(P, Size); }
// Arrays and containers of T keep to the general heap.

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace kl {

// Bytes of fresh zeroed memory in small pages, a mapping of their own;
// freed with munmap. Throws std::bad_alloc.
void* MapPages(std::size_t Bytes);

// Bytes on a huge-page bound, offered to the kernel for huge pages before
// any is touched (a hint only: without them the memory works with small
// pages); freed with munmap. Throws std::bad_alloc.
void* MapOnHugePages(std::size_t Bytes);

class TRecordPool {
public:
    explicit TRecordPool(std::size_t Size);
    ~TRecordPool();
    TRecordPool(const TRecordPool&) = delete;
    TRecordPool& operator=(const TRecordPool&) = delete;

    void* Allocate();                         // Size bytes, aligned for any type; throws std::bad_alloc
    void Free(void* P) noexcept;
    std::size_t Size() const { return FSize; }
    std::size_t Live() const;                 // records handed out and not freed
    std::size_t Blocks() const;               // blocks held

private:
    struct TBlock {
        char* Data;
        std::size_t Bytes;
    };
    void AddBlock();

    mutable std::mutex FLock;
    std::size_t FSize;
    std::vector<TBlock> FBlocks;
    char* FNext = nullptr;                    // the unused rest of the newest block
    char* FEnd = nullptr;
    void* FFree = nullptr;                    // freed records, linked through their first bytes
    std::size_t FLive = 0;
};

// The pool of T's single objects; it lives as long as the program (records
// may be freed at its very end).
template <class T>
TRecordPool& RecordPoolOf()
{
    static TRecordPool* const Pool = new TRecordPool(sizeof(T));
    return *Pool;
}

// A class derived from T that does not declare its own operators gets a
// larger Size: it keeps to the general heap.
template <class T>
void* PooledNew(std::size_t Size)
{
    return Size == sizeof(T) ? RecordPoolOf<T>().Allocate() : ::operator new(Size);
}

template <class T>
void PooledDelete(void* P, std::size_t Size) noexcept
{
    if (!P)
        return;
    if (Size == sizeof(T))
        RecordPoolOf<T>().Free(P);
    else
        ::operator delete(P);
}

} // namespace kl
