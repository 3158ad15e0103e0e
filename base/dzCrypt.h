#pragma once
// The keyed scramblers that keep passwords and connection data out of plain
// sight in the database, the ini files and the registry, and the base-64
// codecs that carry bytes and scrambled texts as printable text.
//
// Scrambled data can only be read back with the key it was written with:
// once data exists, neither the keys nor the constants and alphabets in
// dzCrypt.cpp may change.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kl {

// --- keys --------------------------------------------------------------------------

// The defaults of the keys. An installation may set other keys in its shared
// configuration file (LoadScramblerKeys); without them these values hold.
constexpr quint16 DefaultPasswordKey = 44744;
inline constexpr char DefaultTextKey[] = "19681";

// The key of the password scrambler (user passwords, the connection strings
// and database passwords of the configuration file).
extern quint16 PasswordKey;
// The key of the string scrambler (stored service passwords, synchronisation).
extern QString TextKey;

// Reads the keys from section "Scrambler" of an ini file ("PasswordKey": an
// integer 0 to 65535, "TextKey": a text); a missing or unusable entry leaves
// the key at its default.
void LoadScramblerKeys(const QString& IniFileName);

// --- password scrambler ------------------------------------------------------------
// A text of codes up to 255 gives one result character per character, each
// with a code from 0 to 255. A text with a character above 255 is scrambled
// as its UTF-8 bytes behind the character U+0100, so that every character
// comes back.

// For texts of up to 255 characters; a longer text raises ERangeError.
// (DecryptPassword counts the characters of the result in the UTF-8 form.)
QString EncryptPassword(const QString& Text, quint16 Key);
QString DecryptPassword(const QString& Text, quint16 Key);
// The same for texts of any length.
QString XorEncrypt(const QString& Text, quint16 Key);
QString XorDecrypt(const QString& Text, quint16 Key);

// --- string scrambler --------------------------------------------------------------
// Characters with codes up to 31 pass unchanged; an empty Key raises
// ERangeError at the first character above 31.

// The add pass, the XOR pass and, with ToText, StrToText64.
QString ScrambleString(const QString& Text, const QString& Key, bool ToText);
// With ToText Text64ToStr, then the XOR pass and the subtract pass.
QString UnscrambleString(const QString& Text, const QString& Key, bool ToText);
QString ScrambleAddPass(const QString& Text, const QString& Key);
QString ScrambleXorPass(const QString& Text, const QString& Key);  // its own inverse
QString UnscrambleSubPass(const QString& Text, const QString& Key);

// --- Text64 ------------------------------------------------------------------------
// The bit layout of base-64 with the program's own alphabet and no fill
// characters: n bytes give ceil(8n / 6) characters. Decoding stops at the
// first character outside the alphabet and drops the bits left at the end.

QString BytesToText64(const QByteArray& Bytes);
QByteArray Text64ToBytes(const QString& Text);
// A text of character codes 0 to 255 one byte per character; any other
// text as "~" and its UTF-8 bytes.
QString StrToText64(const QString& Text);
QString Text64ToStr(const QString& Text);
// 8-bit texts.
QString AnsiToText64(const QByteArray& Text);
QByteArray Text64ToAnsi(const QString& Text);

// --- Decode64 ----------------------------------------------------------------------

// The alphabets of the second codec (see dzCrypt.cpp).
enum TDecode64Table { d64Base64, d64Base64URL, d64XXEncode };

// Three bytes for each group of four characters. A text whose length is not
// a multiple of 4, or that holds a character outside the table's alphabet,
// raises ERangeError.
QByteArray Decode64(const QString& Text, TDecode64Table Table);

} // namespace kl
