#pragma once
// A reader of vCard files in the versions 2.1 (with quoted-printable and
// character sets), 3.0 and 4.0: the properties the client import uses.

#include "rtl/DateUtils.h" // TDateTime

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kl {

struct TVCardAddress {
    QString POBox, Extended, Street, Locality, Region, PostalCode, Country;
};

struct TVCard {
    QString Version;        // "2.1", "3.0", "4.0"
    QString FormattedName;  // FN
    QString FamilyName, GivenName, AdditionalNames, Prefixes, Suffixes; // N
    QString Organization;   // ORG, first component
    QString UniqueId;       // UID
    TDateTime Birthday = 0; // BDAY with a year; 0 when missing or unreadable
    QList<TVCardAddress> Addresses;
    QStringList EMails;
    QStringList Phones;
};

// The first card of Data. Lines may end with CR LF or LF; folded lines are
// joined; the text is UTF-8, or Windows-1252 when it is not valid UTF-8
// (a 2.1 property's CHARSET decides for its quoted-printable bytes).
// Raises Exception when Data holds no complete card.
TVCard ParseVCard(const QByteArray& Data);

} // namespace kl
