/*
 * Copies an SQL text in one pass from left to right, tracking whether it is inside quotes, and
 * puts the given literals in place of the macros outside them.
 */
#include "base/dzSQLMacros.h"

#include <QStringView>

namespace kl {

QString ReplaceSQLMacroLiterals(const QString& SQL, const QString& NowLiteral, const QString& DateLiteral,
                                const QString& UtcNowLiteral, bool BackslashEscapes)
{
    static const QString Macros[3] = {QStringLiteral(":utcnow"), QStringLiteral(":now"), QStringLiteral(":date")};
    const QString* Values[3] = {&UtcNowLiteral, &NowLiteral, &DateLiteral};
    QString Out;
    Out.reserve(SQL.size() + 32);
    QChar Quote;
    for (qsizetype I = 0; I < SQL.size(); ++I) {
        const QChar C = SQL.at(I);
        if (!Quote.isNull()) {
            Out += C;
            // The escaped character is copied unseen, so \' does not end the text. A doubled quote
            // needs no case: the first closes the text, the second reopens it.
            if (BackslashEscapes && C == u'\\' && I + 1 < SQL.size())
                Out += SQL.at(++I);
            else if (C == Quote)
                Quote = QChar();
            continue;
        }
        if (C == u'\'' || C == u'"' || C == u'`') {
            Quote = C;
            Out += C;
            continue;
        }
        bool Replaced = false;
        if (C == u':')
            for (int M = 0; M < 3 && !Replaced; ++M)
                if (QStringView(SQL).mid(I).startsWith(Macros[M], Qt::CaseInsensitive)) {
                    Out += *Values[M];
                    I += Macros[M].size() - 1;
                    Replaced = true;
                }
        if (!Replaced)
            Out += C;
    }
    return Out;
}

} // namespace kl
