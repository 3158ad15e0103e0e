#pragma once
// Windows-1252, the 8-bit code page of German Windows, as Windows maps it.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace kl {

QString Cp1252ToString(const QByteArray& Bytes);
// Characters outside the code page become Replacement.
QByteArray StringToCp1252(const QString& S, char Replacement = '?');
QChar Cp1252ToChar(uchar Byte);
int CharToCp1252(QChar Ch);  // -1 when the character is not in the code page

} // namespace kl
