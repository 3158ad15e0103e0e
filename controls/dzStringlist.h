#pragma once
// A string list of lines "GUID=value"; a value may hold several fields
// separated by ";" (double quotes protect a separator).

#include "rtl/Classes.h"

#include <QStringList>

namespace kl {

class TdzStringlist : public TStringList {
public:
    TdzStringlist();

    void AddGuid(const QString& guid, const QString& objectname);
    void AddGuidTokens(const QString& guid, const QStringList& tokens);
    void DeleteByGuid(const QString& guid);
    int IndexOfGuid(const QString& guid) const;
    QString FindByGuid(const QString& guid) const;
    // Field 1 of the value.
    QString FindNameByGuid(const QString& guid) const;
    // Field tokenpos (from 1) of the value.
    QString FindTokenByGuid(const QString& guid, int tokenpos) const;
    // The first line whose field tokenpos, counted over the whole line (field
    // 1 holds the key and "="), equals searchtext without regard to case; -1.
    int IndexOfToken(int tokenpos, const QString& searchtext) const;
};

} // namespace kl
