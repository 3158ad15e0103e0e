#pragma once
// A text that many records hold alike (the project, user and client of
// thousands of list entries) in the size of one pointer: copies of a
// TSharedString share one QString, which the record's readers see as a
// const QString&. Assigning a QString makes a text of its own; assigning
// another TSharedString shares that one's. Copies may go to other threads.

#include "rtl/RecordPool.h"

#include <QAtomicInt>
#include <QString>

#include <string>
#include <type_traits>
#include <utility>

namespace kl {

class TSharedString {
public:
    TSharedString() noexcept = default;
    explicit TSharedString(const QString& S) : F(S.isNull() ? nullptr : new TText(S)) {}
    explicit TSharedString(QString&& S) : F(S.isNull() ? nullptr : new TText(std::move(S))) {}
    TSharedString(const TSharedString& Other) noexcept : F(Other.F)
    {
        if (F)
            F->Ref.ref();
    }
    TSharedString(TSharedString&& Other) noexcept : F(std::exchange(Other.F, nullptr)) {}
    ~TSharedString() { Release(); }
    TSharedString& operator=(const TSharedString& Other) noexcept
    {
        TSharedString(Other).Swap(*this);
        return *this;
    }
    TSharedString& operator=(TSharedString&& Other) noexcept
    {
        TSharedString(std::move(Other)).Swap(*this);
        return *this;
    }
    TSharedString& operator=(const QString& S) { return *this = TSharedString(S); }
    TSharedString& operator=(QString&& S) { return *this = TSharedString(std::move(S)); }

    const QString& Text() const noexcept { return F ? F->Text : NullText(); }
    operator const QString&() const noexcept { return Text(); }

    // What the records' readers ask of their texts.
    bool isEmpty() const noexcept { return Text().isEmpty(); }
    bool isNull() const noexcept { return !F; }
    qsizetype size() const noexcept { return Text().size(); }
    qsizetype length() const noexcept { return Text().size(); }
    int compare(const QString& Other, Qt::CaseSensitivity Cs = Qt::CaseSensitive) const noexcept
    {
        return Text().compare(Other, Cs);
    }
    QString toUpper() const { return Text().toUpper(); }
    QString toLower() const { return Text().toLower(); }
    QString trimmed() const { return Text().trimmed(); }
    std::string toStdString() const { return Text().toStdString(); }
    void clear() noexcept { Release(); }

    void Swap(TSharedString& Other) noexcept { std::swap(F, Other.F); }
    // Whether both hold one and the same text (or are both null): then they
    // are equal without a look at the text.
    bool SharesText(const TSharedString& Other) const noexcept { return F == Other.F; }

    // The other way round and != follow from these.
    friend bool operator==(const TSharedString& A, const TSharedString& B) noexcept
    {
        return A.F == B.F || A.Text() == B.Text();
    }
    friend bool operator<(const TSharedString& A, const TSharedString& B) noexcept { return A.Text() < B.Text(); }
    // With anything a QString compares with or is added to.
    template <class T>
        requires(!std::is_same_v<T, TSharedString>)
    friend auto operator==(const TSharedString& A, const T& B) -> decltype(A.Text() == B)
    {
        return A.Text() == B;
    }
    friend QString operator+(const TSharedString& A, const TSharedString& B) { return A.Text() + B.Text(); }
    template <class T>
        requires(!std::is_same_v<T, TSharedString>)
    friend auto operator+(const TSharedString& A, const T& B) -> decltype(A.Text() + B)
    {
        return A.Text() + B;
    }
    template <class T>
        requires(!std::is_same_v<T, TSharedString>)
    friend auto operator+(const T& A, const TSharedString& B) -> decltype(A + B.Text())
    {
        return A + B.Text();
    }

private:
    struct TText {
        template <class S>
        explicit TText(S&& Value) : Text(std::forward<S>(Value)) {}
        QAtomicInt Ref{1};
        QString Text;
        // A long list holds many: from a pool of their own.
        static void* operator new(std::size_t Size) { return PooledNew<TText>(Size); }
        static void operator delete(void* P, std::size_t Size) noexcept { PooledDelete<TText>(P, Size); }
    };
    static const QString& NullText() noexcept;
    void Release() noexcept
    {
        if (F && !F->Ref.deref())
            delete F;
        F = nullptr;
    }

    TText* F = nullptr;
};

inline size_t qHash(const TSharedString& S, size_t Seed = 0) noexcept { return qHash(S.Text(), Seed); }

} // namespace kl
