#pragma once
// The key of a record (a GUID text of 38 characters) kept in the record
// itself. A list of 100,000 entries would otherwise hold as many texts of
// its own on the heap, each in memory not touched before (see
// RecordPool.h). Texts of up to 39 Latin-1 characters are kept inline, any
// other in a QString of its own; null and empty stay apart. A read gives a
// QString; comparing with one makes none.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace kl {

class TKeyString {
public:
    TKeyString() noexcept = default;
    explicit TKeyString(const QString& S) { Assign(S); }
    TKeyString(const TKeyString& Other);
    TKeyString(TKeyString&& Other) noexcept;
    ~TKeyString() { Release(); }
    TKeyString& operator=(const TKeyString& Other);
    TKeyString& operator=(TKeyString&& Other) noexcept;
    TKeyString& operator=(const QString& S)
    {
        Release();
        Assign(S);
        return *this;
    }
    // The text of UTF-8 bytes, as QString::fromUtf8 reads them.
    void SetUtf8(QByteArrayView Bytes);

    QString Text() const;
    operator QString() const { return Text(); }

    bool isNull() const noexcept { return FLength == NullMark; }
    bool isEmpty() const noexcept { return size() == 0; }
    qsizetype size() const noexcept;
    QString toUpper() const { return Text().toUpper(); }

    friend bool operator==(const TKeyString& A, const QString& B) noexcept;
    friend bool operator==(const TKeyString& A, const TKeyString& B) noexcept;

private:
    static constexpr std::uint8_t InlineMax = 39;
    static constexpr std::uint8_t OnHeap = 0xFE;
    static constexpr std::uint8_t NullMark = 0xFF;

    void Assign(const QString& S);
    void Take(const TKeyString& Other) noexcept; // its bytes as they are
    void Release() noexcept;
    QString* Heap() const noexcept;
    QLatin1StringView Inline() const noexcept { return QLatin1StringView(FBytes, FLength); }

    char FBytes[InlineMax] = {};              // the characters, or the QString's address
    std::uint8_t FLength = NullMark;          // 0..InlineMax inline, else OnHeap or NullMark
};

} // namespace kl
