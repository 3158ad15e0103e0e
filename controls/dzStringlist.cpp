/*
 * Keeps lines of the form "guid=value" and finds them by the guid in front of the separator. The
 * look-ups build on each other: FindNameByGuid asks FindTokenByGuid, which cuts a field out of
 * what FindByGuid returns.
 */
#include "controls/dzStringlist.h"

#include "base/dzFuncs.h"

namespace kl {

namespace {
const QString Sep = QStringLiteral(";");
}

TdzStringlist::TdzStringlist()
{
    NameValueSeparator = u'=';
}

void TdzStringlist::AddGuid(const QString& guid, const QString& objectname)
{
    Add(guid + QLatin1Char('=') + objectname);
}

void TdzStringlist::AddGuidTokens(const QString& guid, const QStringList& tokens)
{
    // The tokens are joined as they are, so one that holds ";" must bring its own quotes.
    Add(guid + QLatin1Char('=') + tokens.join(Sep));
}

void TdzStringlist::DeleteByGuid(const QString& guid)
{
    const int i = IndexOfGuid(guid);
    if (i >= 0)
        Delete(i);
}

int TdzStringlist::IndexOfGuid(const QString& guid) const
{
    return IndexOfName(guid);
}

QString TdzStringlist::FindByGuid(const QString& guid) const
{
    // An unknown guid and an empty value both read as empty text; only IndexOfGuid tells them
    // apart.
    const int i = IndexOfGuid(guid);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

QString TdzStringlist::FindNameByGuid(const QString& guid) const
{
    return FindTokenByGuid(guid, 1);
}

QString TdzStringlist::FindTokenByGuid(const QString& guid, int tokenpos) const
{
    return GetCSVField(FindByGuid(guid), tokenpos, Sep);
}

int TdzStringlist::IndexOfToken(int tokenpos, const QString& searchtext) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetCSVField(Strings(i), tokenpos, Sep).compare(searchtext, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace kl
