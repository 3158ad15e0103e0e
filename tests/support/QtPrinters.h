#pragma once
// How gtest prints the Qt values that tests compare: texts readable (UTF-8,
// control characters escaped), dates and times in ISO form, variants with
// their type. Every test program gets this header before its own lines
// (kl_add_test), so that no test file needs printers of its own.

#include <QtCore/qcontainerfwd.h>

#include <iosfwd>

QT_BEGIN_NAMESPACE
class QByteArray;
class QChar;
class QColor;
class QDate;
class QDateTime;
class QPoint;
class QRect;
class QSize;
class QString;
class QTime;
class QUrl;
class QVariant;

void PrintTo(const QString& Value, std::ostream* Os);
void PrintTo(const QChar& Value, std::ostream* Os);
void PrintTo(const QByteArray& Value, std::ostream* Os);
void PrintTo(const QStringList& Value, std::ostream* Os);
void PrintTo(const QVariant& Value, std::ostream* Os);
void PrintTo(const QDateTime& Value, std::ostream* Os);
void PrintTo(const QDate& Value, std::ostream* Os);
void PrintTo(const QTime& Value, std::ostream* Os);
void PrintTo(const QUrl& Value, std::ostream* Os);
void PrintTo(const QPoint& Value, std::ostream* Os);
void PrintTo(const QSize& Value, std::ostream* Os);
void PrintTo(const QRect& Value, std::ostream* Os);
void PrintTo(const QColor& Value, std::ostream* Os);
QT_END_NAMESPACE
