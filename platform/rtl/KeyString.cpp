/*
 * Stores a string compactly: short Latin-1 text lies in the object's own bytes, and other text in
 * a heap QString whose pointer occupies those same bytes. FLength tells the forms apart, holding
 * either the inline length or a mark for null or heap, so it must change together with the bytes.
 * Copies duplicate the heap string, while moves hand it over and leave the source null.
 */
#include "rtl/KeyString.h"

#include <cstring>
#include <utility>

namespace kl {

QString* TKeyString::Heap() const noexcept
{
    // Valid only while FLength is OnHeap. Copying the bytes avoids any need for FBytes to be
    // aligned for a pointer.
    QString* P = nullptr;
    std::memcpy(&P, FBytes, sizeof P);
    return P;
}

void TKeyString::Take(const TKeyString& Other) noexcept
{
    std::memcpy(FBytes, Other.FBytes, sizeof FBytes);
    FLength = Other.FLength;
}

void TKeyString::Assign(const QString& S)
{
    // The object must own no heap string on entry, since nothing is freed here; SetUtf8 therefore
    // calls Release first.
    if (S.isNull()) {
        FLength = NullMark;
        return;
    }
    if (S.size() <= InlineMax) {
        const QChar* C = S.constData();
        qsizetype i = 0;
        for (; i < S.size() && C[i].unicode() < 0x100; ++i)
            FBytes[i] = char(C[i].unicode());
        if (i == S.size()) {
            FLength = std::uint8_t(i);
            return;
        }
    }
    // Reached for long text or a character above 0xFF. Characters already written inline are
    // overwritten by the pointer.
    QString* P = new QString(S);
    std::memcpy(FBytes, &P, sizeof P);
    FLength = OnHeap;
}

void TKeyString::SetUtf8(QByteArrayView Bytes)
{
    Release();
    if (Bytes.size() <= InlineMax) {
        qsizetype i = 0;
        while (i < Bytes.size() && static_cast<unsigned char>(Bytes[i]) < 0x80)
            ++i;
        if (i == Bytes.size()) {
            // ASCII reads the same in UTF-8 and Latin-1.
            std::memcpy(FBytes, Bytes.data(), size_t(i));
            FLength = std::uint8_t(i);
            return;
        }
    }
    // Decoded text may still fit inline: the two bytes C3 A9 become the single Latin-1 character
    // E9.
    Assign(QString::fromUtf8(Bytes));
}

void TKeyString::Release() noexcept
{
    if (FLength == OnHeap)
        delete Heap();
    FLength = NullMark;
}

TKeyString::TKeyString(const TKeyString& Other)
{
    if (Other.FLength == OnHeap)
        Assign(*Other.Heap());
    else
        Take(Other);
}

TKeyString::TKeyString(TKeyString&& Other) noexcept
{
    Take(Other);
    // Without this both objects would delete the same heap string.
    Other.FLength = NullMark;
}

TKeyString& TKeyString::operator=(const TKeyString& Other)
{
    if (this != &Other) {
        // The copy is made first, so a failed allocation leaves this object unchanged.
        TKeyString Copy(Other);
        *this = std::move(Copy);
    }
    return *this;
}

TKeyString& TKeyString::operator=(TKeyString&& Other) noexcept
{
    if (this != &Other) {
        Release();
        Take(Other);
        Other.FLength = NullMark;
    }
    return *this;
}

QString TKeyString::Text() const
{
    if (FLength == NullMark)
        return {};
    if (FLength == OnHeap)
        return *Heap();
    return FLength == 0 ? QString(QLatin1String("")) : QString(Inline());
}

qsizetype TKeyString::size() const noexcept
{
    if (FLength == NullMark)
        return 0;
    // Both forms count UTF-16 units, as a Latin-1 character takes exactly one.
    return FLength == OnHeap ? Heap()->size() : FLength;
}

bool operator==(const TKeyString& A, const QString& B) noexcept
{
    // Null equals empty here, so a hash used with these keys must treat the two alike.
    if (A.FLength == TKeyString::NullMark)
        return B.isEmpty();
    if (A.FLength == TKeyString::OnHeap)
        return *A.Heap() == B;
    return A.Inline() == B;
}

bool operator==(const TKeyString& A, const TKeyString& B) noexcept
{
    // Two inline texts compare by bytes; null and heap forms fail this test and go through Text().
    if (A.FLength <= TKeyString::InlineMax && B.FLength <= TKeyString::InlineMax)
        return A.FLength == B.FLength && std::memcmp(A.FBytes, B.FBytes, A.FLength) == 0;
    return A == B.Text();
}

} // namespace kl
