#pragma once
// Variant helpers over QVariant: the OLE VarType codes and Delphi's
// Var* routines. A NULL of the database is a null QVariant (VarIsNull).

#include "rtl/DateUtils.h"

#include <QString>
#include <QVariant>

namespace kl {

constexpr int varEmpty = 0x0000;
constexpr int varNull = 0x0001;
constexpr int varSmallint = 0x0002;
constexpr int varInteger = 0x0003;
constexpr int varSingle = 0x0004;
constexpr int varDouble = 0x0005;
constexpr int varCurrency = 0x0006;
constexpr int varDate = 0x0007;
constexpr int varOleStr = 0x0008;
constexpr int varDispatch = 0x0009;
constexpr int varError = 0x000A;
constexpr int varBoolean = 0x000B;
constexpr int varVariant = 0x000C;
constexpr int varUnknown = 0x000D;
constexpr int varShortInt = 0x0010;
constexpr int varByte = 0x0011;
constexpr int varWord = 0x0012;
constexpr int varLongWord = 0x0013;
constexpr int varInt64 = 0x0014;
constexpr int varUInt64 = 0x0015;
constexpr int varString = 0x0100;
constexpr int varUString = 0x0102;
constexpr int varTypeMask = 0x0FFF;
constexpr int varArray = 0x2000;

// The VarType of a QVariant (see the table in Variants.cpp); other types give varUnknown.
int VarType(const QVariant& V);

QVariant VarNull();
QVariant VarFromDateTime(TDateTime Value);  // holds a QDateTime
// A date of any kind (QDateTime, QDate, QTime, number, text); EVariantError otherwise.
TDateTime VarToDateTime(const QVariant& V);

bool VarIsNull(const QVariant& V);
bool VarIsEmpty(const QVariant& V);
bool VarIsClear(const QVariant& V);
bool VarIsNumeric(const QVariant& V);  // ordinal (Boolean included) or float
bool VarIsOrdinal(const QVariant& V);
bool VarIsFloat(const QVariant& V);
bool VarIsStr(const QVariant& V);

// Null and Empty give ""; numbers, Booleans and dates as Delphi writes them.
QString VarToStr(const QVariant& V);
QString VarToStrDef(const QVariant& V, const QString& Default);
// Converts as Delphi's variant conversions do; EVariantError when it cannot.
QVariant VarAsType(const QVariant& V, int AVarType);
// Delphi's names of the types in error messages ("Null", "Double", ...).
QString VarTypeAsText(int AVarType);

} // namespace kl
