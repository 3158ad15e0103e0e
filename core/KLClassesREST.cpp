#include "core/KLClassesREST.h"

#include "core/KLDataset.h"   // DataSQLDateTimeLiteral

#include "ado/DB.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace kl {

void ParseRESTResponse(const QString& Text, TKLAPIRESTResponse& Response)
{
    const QJsonDocument Doc = QJsonDocument::fromJson(Text.toUtf8());
    if (!Doc.isObject()) {
        Response.errorcode = 5;
        Response.errortext = Text;
        return;
    }
    const QJsonObject O = Doc.object();
    auto Int = [&](const char* Name) {
        const QJsonValue V = O.value(QLatin1String(Name));
        return V.isString() ? V.toString().toInt() : V.toInt();
    };
    auto Str = [&](const char* Name) {
        const QJsonValue V = O.value(QLatin1String(Name));
        return V.isDouble() ? QString::number(V.toDouble(), 'g', 15) : V.toString();
    };
    Response.errorcode = Int("errorcode");
    Response.errortext = Str("errortext");
    Response.statuscode = Int("statuscode");
    Response.statustext = Str("statustext");
    Response.return_ = Str("return");
}

QString BuildRESTBaseURL(const QString& ServerUrl, int Port)
{
    QString Url = ServerUrl;
    if (Url != QLatin1String("http://")) {
        while (!Url.isEmpty() && (Url.endsWith(u' ') || Url.endsWith(u'/')))
            Url.chop(1);
        Url = Url.trimmed();
        if (!Url.contains(QLatin1String("http://")) && !Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            Url = QStringLiteral("http://") + Url;
    }
    QString Result = QStringLiteral("%1:%2/").arg(Url).arg(Port);
    if (!Result.endsWith(u'/'))
        Result += u'/';
    return Result;
}

namespace {

QString Literal(const QVariant& V, TADODatabaseType Dialect)
{
    if (!V.isValid() || V.isNull())
        return QStringLiteral("NULL");
    switch (V.metaType().id()) {
    case QMetaType::Bool:
        return V.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return QString::number(V.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(V.toDouble(), 'g', 17);
    case QMetaType::QDateTime: case QMetaType::QDate:
        return DataSQLDateTimeLiteral(Dialect, QDateTimeToDateTime(V.toDateTime()));
    default:
        break;
    }
    if (V.metaType() == QMetaType::fromType<Currency>())
        return QString::number(V.value<Currency>().ToDouble(), 'f', 4);
    QString S = V.toString();
    S.replace(u'\'', QStringLiteral("''"));
    if (Dialect == adtMySQL)
        S.replace(u'\\', QStringLiteral("\\\\"));
    return u'\'' + S + u'\'';
}

} // namespace

QString RESTSQLWithLiterals(const QString& SQL, const QVariantList& Params, TADODatabaseType Dialect)
{
    QString Out;
    Out.reserve(SQL.size() + Params.size() * 16);
    int Next = 0;
    QChar Quote;
    for (QChar C : SQL) {
        if (!Quote.isNull()) {
            if (C == Quote)
                Quote = QChar();
            Out += C;
        } else if (C == u'\'' || C == u'"' || C == u'`') {
            Quote = C;
            Out += C;
        } else if (C == u'?') {
            if (Next >= Params.size())
                throw EDatabaseError(QStringLiteral("Zu wenige Parameterwerte für die SQL-Abfrage"));
            Out += Literal(Params.at(Next++), Dialect);
        } else {
            Out += C;
        }
    }
    if (Next != Params.size())
        throw EDatabaseError(QStringLiteral("Zu viele Parameterwerte für die SQL-Abfrage"));
    return Out;
}

namespace {
QString OneMember(const char* Name, const QString& Value)
{
    QJsonObject O;
    O.insert(QLatin1String(Name), Value);
    return QString::fromUtf8(QJsonDocument(O).toJson(QJsonDocument::Compact));
}
} // namespace

QString RESTSelectJSON(const QString& SQL)
{
    return OneMember("sqlselect", SQL);
}

QString RESTCommandJSON(const QString& SQL)
{
    return OneMember("sqlcommand", SQL);
}

} // namespace kl
