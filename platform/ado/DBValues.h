#pragma once
// The stored form of field values and the conversions into it, shared by
// the dataset (DB) and the ADO layer. Not for product code.

#include "ado/DB.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <type_traits>
#include <vector>

namespace kl::dbvalues {

// The stored form of each field type.
enum class TValueKind { Text, Int, Int64, Bool, Float, Money, Date, Blob };
TValueKind KindOf(TFieldType Type);

// An invalid variant, or a typed null as the Qt drivers deliver it.
inline bool IsNullValue(const QVariant& V) { return !V.isValid() || V.isNull(); }

// V in the stored form of a field of type Type; an invalid QVariant for
// NULL (and for "" in a non-text field). Throws EConvertError naming
// FieldName when V does not fit the type.
QVariant ToStorage(TFieldType Type, const QVariant& V, const QString& FieldName);

bool SameValue(const QVariant& A, const QVariant& B);

// Date-time text as the databases write it: "yyyy-mm-dd hh:nn:ss", also
// with "T", fractions of a second, a date alone or a time alone.
bool ParseSqlDateTime(QStringView S, TDateTime& Value);
bool ParseSqlDateTime(QByteArrayView Utf8, TDateTime& Value);
// "yyyy-mm-dd hh:nn:ss"; milliseconds are dropped.
QString FormatSqlDateTime(TDateTime Value);

// A decimal text with "." ("-12.3456", "7") as Currency, exactly.
bool ParseDecimal(QStringView S, Currency& Value);
QString FormatDecimal(Currency Value);   // "-12.3456"

// A growing block of plain bytes; large blocks are mapped on their own, grow
// without copying and are offered to the kernel for huge pages.
class TByteBuffer {
public:
    TByteBuffer() = default;
    ~TByteBuffer();
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;
    char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    char* Grow(size_t Bytes);                 // Bytes more at the end; the start of them
    void Shrink(size_t Bytes) { FSize -= Bytes; }
    void Clear();

private:
    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// The rows of a dataset, compactly: 16 bytes a cell, texts as UTF-8 in one
// buffer, so that reading many rows costs no allocation per cell or row. A
// cell gives back the stored form of its field (see ToStorage); texts
// become a QString when read.
class TRowStore {
public:
    void Reset(int Width);                    // no rows, Width values a row
    int Width() const { return FWidth; }
    size_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }

    QVariant Value(size_t Row, int Col) const;
    bool IsNull(size_t Row, int Col) const { return RowCells(Row)[Col].Tag == TTag::Null; }
    // A cell without making its QVariant: a number (int, qlonglong, bool
    // and double cells, as QVariant::toDouble gives it), a Currency (money
    // cells) or the UTF-8 bytes of a text (valid until the rows change).
    // False for any other cell.
    bool Number(size_t Row, int Col, double& V) const
    {
        const TCell& c = RowCells(Row)[Col];
        switch (c.Tag) {
        case TTag::Int:
        case TTag::Int64: V = double(c.I); return true;
        case TTag::Bool: V = c.I != 0 ? 1.0 : 0.0; return true;
        case TTag::Double: V = c.D; return true;
        default: return false;
        }
    }
    bool Money(size_t Row, int Col, Currency& V) const
    {
        const TCell& c = RowCells(Row)[Col];
        if (c.Tag != TTag::Money)
            return false;
        V = Currency::FromRaw(c.I);
        return true;
    }
    bool Utf8(size_t Row, int Col, QByteArrayView& V) const
    {
        const TCell& c = RowCells(Row)[Col];
        if (c.Tag != TTag::Text)
            return false;
        V = c.Length == 0 ? QByteArrayView("", 0) : QByteArrayView(FText.Data() + c.Ref, qsizetype(c.Length));
        return true;
    }
    void SetValue(size_t Row, int Col, const QVariant& V);
    QVariantList RowValues(size_t Row) const;
    void SetRow(size_t Row, const QVariantList& Values);
    void InsertRow(size_t At, const QVariantList& Values);
    void EraseRow(size_t Row);

    // Filling: AddRow appends a row of NULLs, the Put... calls set its cells.
    void AddRow();
    void PutInt(int Col, qint64 V);           // an int when it fits, else a qlonglong
    void PutInt64(int Col, qint64 V);         // a qlonglong
    void PutDouble(int Col, double V);        // also date-times (TDateTime)
    void PutBool(int Col, bool V);
    void PutUtf8(int Col, const char* Data, qsizetype Size);
    void Put(int Col, const QVariant& V);     // any stored form; NULL for an invalid variant

private:
    enum class TTag : quint8 { Null, Int, Int64, Double, Bool, Money, Text, Other };
    // All bytes zero is a NULL cell.
    struct TCell {
        union {
            qint64 I;
            double D;
            quint64 Ref;                      // Text: offset into FText; Other: index into FOther
        };
        quint32 Length;                       // Text: bytes
        TTag Tag;
    };
    static_assert(sizeof(TCell) == 16 && std::is_trivially_copyable_v<TCell>);

    TCell* RowCells(size_t Row) const
    {
        return reinterpret_cast<TCell*>(FCells.Data()) + Row * size_t(FWidth);
    }
    TCell& LastRow(int Col) { return RowCells(FCount - 1)[Col]; }
    TCell Encode(const QVariant& V);
    TCell Text(const char* Data, size_t Size);

    int FWidth = 0;
    size_t FCount = 0;
    TByteBuffer FCells;
    TByteBuffer FText;
    std::vector<QVariant> FOther;
};

} // namespace kl::dbvalues
