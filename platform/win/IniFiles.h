#pragma once
// Ini files as the Windows profile routines keep them (Delphi's TIniFile):
// sections and keys compare without regard to case, blanks around keys and
// values are dropped, lines before the first section and lines without "="
// are ignored, and the first of duplicate sections or keys counts. A write
// changes only the line it concerns, so comments and the layout of the rest
// survive. Nothing is cached: every call reads the file and every write
// stores it again, so two programs see each other's changes at once.
//
// Files are read as UTF-8 (with or without BOM), UTF-16 with BOM or, when not
// valid UTF-8, Windows-1252; they are written as UTF-8.

#include <QString>
#include <QStringList>

namespace kl {

class TIniFile {
public:
    explicit TIniFile(const QString& FileName) : FFileName(FileName) {}
    const QString& FileName() const { return FFileName; }

    // Default when the key is missing; an existing empty value gives "".
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Decimal text, or hexadecimal after "0x" or "$"; Default when the value
    // is no number of the range.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    qint64 ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const;
    // The value read as an integer, non-zero is true.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;

    // The writers return false when the file could not be written.
    bool WriteString(const QString& Section, const QString& Ident, const QString& Value);
    bool WriteInteger(const QString& Section, const QString& Ident, qint64 Value);
    bool WriteBool(const QString& Section, const QString& Ident, bool Value);  // "1" or "0"

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    QStringList ReadSections() const;
    // Writes the section header when the section is missing.
    bool AddSection(const QString& Section);

    // The integer rule of ReadInteger on a text (decimal, "0x" or "$" hex).
    static bool TryParseInteger(const QString& Text, qint64& Value);

private:
    QString FFileName;
};

} // namespace kl
