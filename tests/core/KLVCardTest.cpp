/*
 * Feeds hand-written cards as byte arrays to ParseVCard and compares the fields of the returned
 * TVCard. The first three tests take versions 2.1, 3.0 and 4.0 in turn, with the encodings,
 * folding, escapes and URI values their lines use. The last one covers 8-bit text without a
 * declared charset and input without a complete card, which must end in an Exception. The tests
 * share no state, so each input stands beside its expectations.
 */
#include "core/KLVCard.h"

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace kl;

TEST(VCard, Version21WithQuotedPrintableAndCharsets)
{
    const QByteArray Data =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen\r\n"
        "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:J=FCrgen M=FCller\r\n"
        "ORG:M=FCller GmbH;Vertrieb\r\n"
        "ADR;WORK;QUOTED-PRINTABLE;CHARSET=UTF-8:;;Hauptstra=C3=9Fe 1=0D=0A=\r\n"
        "Hinterhaus;K=C3=B6ln;;50667;Deutschland\r\n"
        "TEL;WORK;VOICE:+49 221 123\r\n"
        "TEL;CELL:+49 171 9\r\n"
        "EMAIL;PREF;INTERNET:jm@example.com\r\n"
        "BDAY:19700131\r\n"
        "END:VCARD\r\n";
    const TVCard C = ParseVCard(Data);
    EXPECT_EQ(C.Version, "2.1");
    EXPECT_EQ(C.FamilyName, "Müller");
    EXPECT_EQ(C.GivenName, "Jürgen");
    EXPECT_EQ(C.FormattedName, "Jürgen Müller");
    EXPECT_EQ(C.Organization, "M=FCller GmbH"); // without the encoding parameter the text stays as it is
    ASSERT_EQ(C.Addresses.size(), 1);
    // The =0D=0A decodes to the line break inside the street, while the = at the end of the line
    // only joins the next line, so Hinterhaus belongs to the same component.
    EXPECT_EQ(C.Addresses[0].Street, "Hauptstraße 1\r\nHinterhaus");
    EXPECT_EQ(C.Addresses[0].Locality, "Köln");
    EXPECT_EQ(C.Addresses[0].PostalCode, "50667");
    EXPECT_EQ(C.Addresses[0].Country, "Deutschland");
    EXPECT_EQ(C.Phones, QStringList({"+49 221 123", "+49 171 9"}));
    EXPECT_EQ(C.EMails, QStringList{"jm@example.com"});
    EXPECT_EQ(C.Birthday, EncodeDate(1970, 1, 31));
}

TEST(VCard, Version30FoldedEscapedAndGrouped)
{
    const QByteArray Data =
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "N:Schmidt;Anna;;Dr.;\n"
        "FN:Dr. Anna\n"
        "  Schmidt\n"
        "ORG:Schmidt\\, Meier & Co.;Einkauf\n"
        "item1.ADR;TYPE=WORK:;;Ring 5\\, Aufgang B;Berlin;;10115;DE\n"
        "item2.EMAIL;TYPE=INTERNET:anna@example.org\n"
        "TEL;TYPE=WORK,VOICE:030 1\n"
        "BDAY:1980-02-29\n"
        "UID:abc-123\n"
        "END:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nFN:Zweite\nEND:VCARD\n";
    const TVCard C = ParseVCard(Data);
    EXPECT_EQ(C.Version, "3.0");
    // The first blank of the continuation line is the fold mark and is dropped; the second stays
    // as the space before Schmidt. The FN of the second card, Zweite, must not replace this one.
    EXPECT_EQ(C.FormattedName, "Dr. Anna Schmidt");
    EXPECT_EQ(C.Prefixes, "Dr.");
    EXPECT_EQ(C.Organization, "Schmidt, Meier & Co.");
    ASSERT_EQ(C.Addresses.size(), 1);
    EXPECT_EQ(C.Addresses[0].Street, "Ring 5, Aufgang B");
    EXPECT_EQ(C.EMails, QStringList{"anna@example.org"});
    EXPECT_EQ(C.Birthday, EncodeDate(1980, 2, 29));
    EXPECT_EQ(C.UniqueId, "abc-123");
}

TEST(VCard, Version40UriValuesAndDates)
{
    const QByteArray Data =
        "BEGIN:VCARD\r\nVERSION:4.0\r\n"
        "FN:Otto Normal\r\n"
        "N:Normal;Otto;;;\r\n"
        "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+49-89-555\r\n"
        "BDAY:--0415\r\n"
        "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\n"
        "END:VCARD\r\n";
    const TVCard C = ParseVCard(Data);
    EXPECT_EQ(C.Version, "4.0");
    // The tel: scheme is taken off the number, whereas the UID below keeps its urn:uuid: prefix.
    EXPECT_EQ(C.Phones, QStringList{"+49-89-555"});
    EXPECT_EQ(C.Birthday, 0.0); // no year: no birthday
    EXPECT_EQ(C.UniqueId, "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1");
    EXPECT_TRUE(C.Addresses.isEmpty());
}

TEST(VCard, Windows1252TextAndBrokenFiles)
{
    const TVCard C = ParseVCard("BEGIN:VCARD\r\nVERSION:2.1\r\nN:B\xe4r;Hans\r\nEND:VCARD\r\n");
    // The byte E4 followed by r is not valid UTF-8, so the name must be read as Windows-1252,
    // where E4 is ä.
    EXPECT_EQ(C.FamilyName, "Bär");
    for (const QByteArray& Broken : {QByteArray(), QByteArray("no card at all"),
                                     QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut off\r\n")})
        EXPECT_THROW(ParseVCard(Broken), Exception) << Broken.constData();
}
