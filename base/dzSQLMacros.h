#pragma once
// The SQL macros :now, :date and :utcnow (any case) replaced by literals
// outside quoted texts and names ('…', "…", `…`): a value or a name never
// becomes a date. BackslashEscapes: a backslash inside quotes escapes the
// next character (MySQL).

#include <QString>

namespace kl {

QString ReplaceSQLMacroLiterals(const QString& SQL, const QString& NowLiteral, const QString& DateLiteral,
                                const QString& UtcNowLiteral, bool BackslashEscapes);

} // namespace kl
