/*
 * Holds replacement texts by id and falls back to the caller's built-in text. LoadFromFile parses
 * a file into a local table and takes it over only when all of it was read. frxGet then looks ids
 * up in the one shared table behind frxResources.
 */
#include "report/frxRes.h"

#include <QFile>
#include <QXmlStreamReader>

namespace kl {

namespace {

// A language file holds some hundred short texts; anything much larger is not one.
constexpr qint64 MaxFileSize = 1 << 20;

bool ReadTexts(const QByteArray& Data, QHash<QString, QString>& Texts, QString& ErrorText)
{
    QXmlStreamReader x(Data);
    if (!x.readNextStartElement() || x.name() != u"ReportTexts") {
        ErrorText = x.hasError() ? x.errorString() : QStringLiteral("Kein Wurzelelement \"ReportTexts\".");
        return false;
    }
    while (x.readNextStartElement()) {
        if (x.name() != u"Text") {
            x.skipCurrentElement();
            continue;
        }
        const QString id = x.attributes().value(QLatin1String("Id")).toString();
        const QString text = x.readElementText(QXmlStreamReader::SkipChildElements);
        // A repeated id keeps its last text; an empty text is stored too and replaces the built-in
        // one.
        if (!id.isEmpty()) Texts.insert(id, text);
    }
    // readNextStartElement returns false both at the root's end and on an error, so only hasError
    // tells a broken file from a complete one.
    if (x.hasError()) {
        ErrorText = QStringLiteral("%1 (Zeile %2)").arg(x.errorString()).arg(x.lineNumber());
        return false;
    }
    return true;
}

}  // namespace

bool TfrxResources::LoadFromFile(const QString& FileName, QString& ErrorText)
{
    Clear();
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        return false;
    }
    if (f.size() > MaxFileSize) {
        ErrorText = QStringLiteral("%1: größer als %2 Bytes").arg(FileName).arg(MaxFileSize);
        return false;
    }
    QHash<QString, QString> texts;
    if (!ReadTexts(f.readAll(), texts, ErrorText)) {
        ErrorText = QStringLiteral("%1: %2").arg(FileName, ErrorText);
        return false;
    }
    FTexts = std::move(texts);
    FFileName = FileName;
    return true;
}

void TfrxResources::Clear()
{
    FTexts.clear();
    FFileName.clear();
}

QString TfrxResources::Get(const QString& Id, const QString& Default) const
{
    return FTexts.value(Id, Default);
}

// Created on the first call; later calls return the same object.
TfrxResources& frxResources()
{
    static TfrxResources resources;
    return resources;
}

QString frxGet(const QString& Id, const QString& Default)
{
    return frxResources().Get(Id, Default);
}

}  // namespace kl
