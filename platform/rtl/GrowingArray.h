#pragma once
// An array of plain values that grows without copying them: its memory is a
// mapping of its own, whose pages the kernel moves into a larger one as it
// grows; from 2 MiB on the mappings are offered for huge pages. For the long
// arrays of one read (100,000 entries and more): a vector would copy them at
// every doubling, and each copy would touch pages not touched before (see
// RecordPool.h).

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kl {

// The untyped mapping behind TGrowingArray.
class TGrowingBytes {
public:
    TGrowingBytes() noexcept = default;
    ~TGrowingBytes();
    TGrowingBytes(TGrowingBytes&& Other) noexcept
        : FData(std::exchange(Other.FData, nullptr)), FBytes(std::exchange(Other.FBytes, 0))
    {}
    TGrowingBytes& operator=(TGrowingBytes&& Other) noexcept;
    TGrowingBytes(const TGrowingBytes&) = delete;
    TGrowingBytes& operator=(const TGrowingBytes&) = delete;

    // At least Bytes, the bytes held so far kept; throws std::bad_alloc.
    void Grow(std::size_t Bytes);
    void* Data() const noexcept { return FData; }
    std::size_t Bytes() const noexcept { return FBytes; }

private:
    void* FData = nullptr;
    std::size_t FBytes = 0;
};

template <class T>
class TGrowingArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the values are moved as bytes and never destroyed");

public:
    TGrowingArray() noexcept = default;
    TGrowingArray(TGrowingArray&& Other) noexcept
        : FMemory(std::move(Other.FMemory)), FSize(std::exchange(Other.FSize, 0))
    {}
    TGrowingArray& operator=(TGrowingArray&& Other) noexcept
    {
        FMemory = std::move(Other.FMemory);
        FSize = std::exchange(Other.FSize, 0);
        return *this;
    }

    void push_back(const T& Value)
    {
        if (FSize == Capacity())
            FMemory.Grow((FSize + 1) * sizeof(T));
        Data()[FSize++] = Value;
    }
    T* begin() noexcept { return Data(); }
    T* end() noexcept { return Data() + FSize; }
    const T* begin() const noexcept { return Data(); }
    const T* end() const noexcept { return Data() + FSize; }
    T& operator[](std::size_t I) noexcept { return Data()[I]; }
    const T& operator[](std::size_t I) const noexcept { return Data()[I]; }
    std::size_t size() const noexcept { return FSize; }
    bool empty() const noexcept { return FSize == 0; }

private:
    T* Data() const noexcept { return static_cast<T*>(FMemory.Data()); }
    std::size_t Capacity() const noexcept { return FMemory.Bytes() / sizeof(T); }

    TGrowingBytes FMemory;
    std::size_t FSize = 0;
};

} // namespace kl
