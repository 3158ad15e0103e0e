#pragma once
// Ini files as the Windows profile routines keep them (Delphi's TIniFile):
// sections and keys compare without regard to case, blanks around keys and
// values are dropped, lines before the first section and lines without "="
// are ignored, and the first of duplicate sections or keys counts. A value
// in double quotes reads without them; a value that would not read back as
// it is (blanks or control characters at its ends, or double quotes around
// it) is written in double quotes, so every value reads back as written. A write
// changes only the line it concerns, so comments and the layout of the rest
// survive. Nothing is cached: every call reads the file and every write
// stores it again, so two programs see each other's changes at once.
//
// Files are read as UTF-16 with BOM, else line by line as UTF-8 (with or
// without BOM) or, for a line that is not valid UTF-8, Windows-1252. A write
// keeps the bytes of every line it does not change and writes its own line in
// the file's encoding (UTF-8 unless the file is Windows-1252 throughout and
// the code page holds the line), so no character of the file changes. A write
// holds the file's folder locked (flock) from reading to storing, so that
// writes of several programs at once all arrive.
//
// A file whose text holds a secret (the rule is set by the programs' core:
// a password or a key) is written readable by its owner alone: the mode is
// set on the very file written, before its text is in it, also when an
// older file was readable by others.
//
// An entry is always one line: a section name with a line break or "]", an
// entry name with a line break or "=" (or one that would read as a section
// or comment) and a value with a line break are refused (the writers return
// false and the file is not touched), never written as further entries.

#include <QString>
#include <QStringList>

#include <functional>

#include "rtl/SysUtils.h"

namespace kl {

// An entry that an ini text cannot hold as one line.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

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

    // The writers return false when the file could not be written or the
    // entry was refused (EntryProblem).
    bool WriteString(const QString& Section, const QString& Ident, const QString& Value);
    bool WriteInteger(const QString& Section, const QString& Ident, qint64 Value);
    bool WriteBool(const QString& Section, const QString& Ident, bool Value);  // "1" or "0"

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    QStringList ReadSections() const;
    // Writes the section header when the section is missing.
    bool AddSection(const QString& Section);

    // Why the entry cannot be written as one line; empty when it can.
    static QString EntryProblem(const QString& Section, const QString& Ident, const QString& Value);

    // The integer rule of ReadInteger on a text (decimal, "0x" or "$" hex).
    static bool TryParseInteger(const QString& Text, qint64& Value);

    // Whether a file's whole new text (its lines joined by "\n") holds a
    // secret; none is set at first. Applies to every ini file written.
    using TSecretRule = std::function<bool(const QString& Text)>;
    static void SetSecretRule(TSecretRule Rule);

private:
    QString FFileName;
};

} // namespace kl
