#pragma once
// The stored form of field values and the conversions into it, shared by
// the dataset (DB) and the ADO layer. Not for product code.

#include "ado/DB.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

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

} // namespace kl::dbvalues
