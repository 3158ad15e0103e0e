/*
 * Writes Qt values to the stream of a failed assertion. gtest finds these PrintTo overloads by the
 * type of the argument. Texts go through PrintQuoted(), while lists and variants call PrintTo()
 * again for what they hold, so a nested value looks the same as one printed alone. Null and
 * invalid values get a form of their own.
 */
#include "support/QtPrinters.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdio>
#include <ostream>

namespace {

// Text in double quotes, UTF-8, with quotes, backslashes and control
// characters escaped (the CR LF of the product's texts shows as \r\n).
void PrintQuoted(const QByteArray& Utf8, std::ostream* Os)
{
    *Os << '"';
    for (const char C : Utf8) {
        switch (C) {
        case '"': *Os << "\\\""; break;
        case '\\': *Os << "\\\\"; break;
        case '\r': *Os << "\\r"; break;
        case '\n': *Os << "\\n"; break;
        case '\t': *Os << "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and pass for a control character. Bytes from 0x80 on are written unchanged.
            if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f) {
                char Hex[8];
                // Always two digits: 0x1B becomes \x1B, which fits the buffer with its end mark.
                std::snprintf(Hex, sizeof Hex, "\\x%02X", static_cast<unsigned char>(C));
                *Os << Hex;
            } else {
                *Os << C;
            }
        }
    }
    *Os << '"';
}

} // namespace

// The overloads have to be in the namespace of the Qt types, or argument-dependent lookup would
// miss them when Qt is built with a namespace.
QT_BEGIN_NAMESPACE

void PrintTo(const QString& Value, std::ostream* Os)
{
    // Qt compares a null string as equal to an empty one, but code may ask isNull(); the output
    // keeps them apart as QString() and "".
    if (Value.isNull())
        *Os << "QString()";
    else
        PrintQuoted(Value.toUtf8(), Os);
}

// Shows the code beside the character, so that lookalikes can be told apart: 'A' (U+0041).
void PrintTo(const QChar& Value, std::ostream* Os)
{
    *Os << '\'' << QString(Value).toStdString() << "' (U+" << QString::number(Value.unicode(), 16).rightJustified(4, '0').toUpper().toStdString()
        << ')';
}

void PrintTo(const QByteArray& Value, std::ostream* Os)
{
    *Os << "QByteArray(" << Value.size() << " bytes: ";
    PrintQuoted(Value, Os);
    *Os << ')';
}

void PrintTo(const QStringList& Value, std::ostream* Os)
{
    *Os << '{';
    for (qsizetype I = 0; I < Value.size(); ++I) {
        if (I)
            *Os << ", ";
        PrintTo(Value[I], Os);
    }
    *Os << '}';
}

void PrintTo(const QVariant& Value, std::ostream* Os)
{
    // Has to come first, as an invalid variant has no type name to print.
    if (!Value.isValid()) {
        *Os << "QVariant(invalid)";
        return;
    }
    *Os << "QVariant(" << Value.typeName() << ": ";
    switch (Value.typeId()) {
    case QMetaType::QString: PrintTo(Value.toString(), Os); break;
    case QMetaType::QByteArray: PrintTo(Value.toByteArray(), Os); break;
    case QMetaType::QStringList: PrintTo(Value.toStringList(), Os); break;
    case QMetaType::QDateTime: PrintTo(Value.toDateTime(), Os); break;
    case QMetaType::QDate: PrintTo(Value.toDate(), Os); break;
    case QMetaType::QTime: PrintTo(Value.toTime(), Os); break;
    case QMetaType::QVariantList: {
        *Os << '{';
        const QVariantList L = Value.toList();
        for (qsizetype I = 0; I < L.size(); ++I) {
            if (I)
                *Os << ", ";
            // Elements are variants themselves and show their own type, also in lists within
            // lists.
            PrintTo(L[I], Os);
        }
        *Os << '}';
        break;
    }
    default:
        // Tested before the conversion, which would turn a null number into a plain 0.
        if (Value.isNull())
            *Os << "null";
        else if (Value.canConvert<QString>())
            *Os << Value.toString().toStdString();
        else
            *Os << "?";
    }
    *Os << ')';
}

void PrintTo(const QDateTime& Value, std::ostream* Os)
{
    if (!Value.isValid())
        *Os << "QDateTime(invalid)";
    else
        *Os << Value.toString(Qt::ISODateWithMs).toStdString()
            << (Value.timeSpec() == Qt::LocalTime ? " (local)" : "");
}

void PrintTo(const QDate& Value, std::ostream* Os)
{
    *Os << (Value.isValid() ? Value.toString(Qt::ISODate).toStdString() : std::string("QDate(invalid)"));
}

void PrintTo(const QTime& Value, std::ostream* Os)
{
    *Os << (Value.isValid() ? Value.toString(Qt::ISODateWithMs).toStdString() : std::string("QTime(invalid)"));
}

void PrintTo(const QUrl& Value, std::ostream* Os)
{
    *Os << '<' << Value.toString().toStdString() << '>';
}

void PrintTo(const QPoint& Value, std::ostream* Os)
{
    *Os << '(' << Value.x() << ", " << Value.y() << ')';
}

void PrintTo(const QSize& Value, std::ostream* Os)
{
    *Os << Value.width() << 'x' << Value.height();
}

void PrintTo(const QRect& Value, std::ostream* Os)
{
    *Os << Value.width() << 'x' << Value.height() << " at (" << Value.x() << ", " << Value.y() << ')';
}

// Includes alpha, so opaque red is #ffff0000 and differs from a translucent one.
void PrintTo(const QColor& Value, std::ostream* Os)
{
    *Os << (Value.isValid() ? Value.name(QColor::HexArgb).toStdString() : std::string("QColor(invalid)"));
}

QT_END_NAMESPACE
