/*
 * Parses report expressions in Pascal style into trees of shared nodes and evaluates them. A
 * recursive descent parser turns text into nodes; the evaluator walks them and asks a context for
 * fields, variables, aggregates and functions it doesn't know itself. Values carry their kind, and
 * the conversions and operators decide by it whether to calculate or to join text. Memo texts are
 * split into literal parts and bracketed expressions, which are parsed at once. Errors in parsing
 * and evaluation are thrown as EfrxExpressionError.
 */
#include "report/frxExpression.h"

#include "rtl/SysUtils.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace kl {

// ------------------------------------------------------------------ values

double TfrxValue::ToFloat() const
{
    switch (Kind) {
    case vkNull: return 0;
    // True counts as -1, as in a Delphi Variant, so true + true gives -2.
    case vkBool: return B ? -1 : 0;
    case vkInt: return double(I);
    case vkFloat:
    case vkDate: return F;
    case vkString: {
        double d = 0;
        // Empty or blank text counts as 0 instead of raising an error.
        if (S.trimmed().isEmpty())
            return 0;
        if (TryStrToFloat(S.trimmed(), d))
            return d;
        // Text that TryStrToFloat refuses gets a second try in the C notation, with a point for
        // the decimals whatever the locale.
        bool ok = false;
        d = S.trimmed().toDouble(&ok);
        if (ok)
            return d;
        throw EfrxExpressionError(QStringLiteral("'%1' ist keine Zahl").arg(S));
    }
    case vkArray: break;
    }
    throw EfrxExpressionError(QStringLiteral("Ein Array ist keine Zahl"));
}

qint64 TfrxValue::ToInt() const
{
    // An integer is returned directly, because a double can't hold every value above 2^53 exactly.
    // Other kinds are cut towards zero: -2.7 gives -2.
    if (Kind == vkInt)
        return I;
    return qint64(std::trunc(ToFloat()));
}

bool TfrxValue::ToBool() const
{
    // Text is true or false by word in any case, and empty text is false. Other text must be a
    // number, so "0" is false, "2" is true and "ja" throws.
    switch (Kind) {
    case vkBool: return B;
    case vkString:
        if (S.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (S.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || S.isEmpty()) return false;
        return ToFloat() != 0;
    default: return ToFloat() != 0;
    }
}

QString TfrxValue::ToString() const
{
    switch (Kind) {
    case vkNull: return QString();
    case vkBool: return B ? QStringLiteral("True") : QStringLiteral("False");
    case vkInt: return QString::number(I);
    case vkFloat: return FloatToStr(F);
    case vkString: return S;
    case vkDate:
        // A date without a fraction has no time of day and is shown as a date only.
        if (F == std::trunc(F))
            return DateToStr(F);
        return DateTimeToStr(F);
    case vkArray: {
        QStringList parts;
        for (const TfrxValue& v : A) parts << v.ToString();
        return parts.join(QLatin1Char(','));
    }
    }
    return QString();
}

bool TfrxValue::IsZero() const
{
    // Only integers, floats and numeric text can be zero here. Null, false and dates give false,
    // though the first two convert to 0.
    if (Kind == vkInt) return I == 0;
    if (Kind == vkFloat) return F == 0;
    if (Kind == vkString) {
        double d = 0;
        return TryStrToFloat(S.trimmed(), d) && d == 0;
    }
    return false;
}

// ------------------------------------------------------------------ parser

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
// '#' is allowed after the first character, so a name such as Line# stays one word.
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

TfrxExpr MakeConst(TfrxValue v)
{
    auto n = std::make_shared<TfrxExprNode>();
    n->Type = TfrxExprNode::ntConst;
    n->Const = std::move(v);
    return n;
}

// Expects the name in upper case.
bool IsAggregateName(const QString& upper)
{
    return upper == u"SUM" || upper == u"COUNT" || upper == u"MIN" || upper == u"MAX" || upper == u"AVG";
}

// The parser has one method per precedence level: Relation calls Simple, Simple calls Term and
// Term calls Factor, which returns to Relation inside brackets. P is the next unread character and
// only moves forward. The methods either return a node or throw, so there is no state to restore
// after an error. The object serves for one parse.
class TParser {
public:
    explicit TParser(const QString& Text) : T(Text) {}

    TfrxExpr Parse()
    {
        TfrxExpr e = Relation();
        // One expression must use up the whole text; "1 2" fails at the 2.
        SkipBlanks();
        if (P < T.size())
            Fail(QStringLiteral("unerwartetes Zeichen '%1'").arg(T[P]));
        return e;
    }

private:
    // Only a reference: the text must outlive the parser. Nodes take their own copies.
    const QString& T;
    int P = 0;
    int Nesting = 0;   // of the recursion through Factor

    [[noreturn]] void Fail(const QString& What) const
    {
        // Long expressions are cut to 100 characters to keep the message readable, while the
        // position, counted from 1, still refers to the full text.
        const QString Shown = T.size() > 100 ? T.left(100) + QStringLiteral("…") : T;
        throw EfrxExpressionError(QStringLiteral("Ausdruck \"%1\": %2 an Position %3").arg(Shown, What).arg(P + 1));
    }

    [[noreturn]] void FailTooDeep() const
    {
        Fail(QStringLiteral("zu tief verschachtelt (mehr als %1 Ebenen)").arg(frxMaxExpressionDepth));
    }

    // A node over its arguments: its depth, refused above the limit.
    TfrxExpr Finish(std::shared_ptr<TfrxExprNode> N) const
    {
        // A chain such as a + b + c leans to the left and gets deeper with each operator, though
        // Factor isn't nested there. The depth of the finished tree is therefore limited as well,
        // which bounds the recursion of the functions that walk it later.
        int Below = 0;
        for (const TfrxExpr& A : N->Args)
            if (A) Below = std::max(Below, A->Depth);
        N->Depth = Below + 1;
        if (N->Depth > frxMaxExpressionDepth) FailTooDeep();
        return N;
    }

    // Counts the open Factor calls so that deep brackets or signs end in an error and not in a
    // stack overflow. Once constructed, it takes its count back however Factor ends.
    struct TNested {
        explicit TNested(TParser& Parser) : R(Parser)
        {
            if (++R.Nesting > frxMaxExpressionDepth) R.FailTooDeep();
        }
        ~TNested() { --R.Nesting; }
        TParser& R;
    };

    void SkipBlanks()
    {
        while (P < T.size() && T[P].isSpace()) ++P;
    }

    // The next word (identifier) without consuming it, lower case.
    QString PeekWord()
    {
        SkipBlanks();
        int q = P;
        // An empty result means that no word starts here.
        if (q >= T.size() || !IsIdentStart(T[q])) return QString();
        while (q < T.size() && IsIdentChar(T[q])) ++q;
        return T.mid(P, q - P).toLower();
    }

    bool TakeWord(const char* W)
    {
        // Compares the whole word, so "order" isn't taken for "or". W must be lower case, since
        // PeekWord lowers its result; that also makes the operators independent of case.
        if (PeekWord() == QLatin1String(W)) {
            P += int(qstrlen(W));
            return true;
        }
        return false;
    }

    bool TakeSymbol(const char* S)
    {
        // Blanks are skipped even when the symbol doesn't follow. That does no harm, as they mean
        // nothing between tokens.
        SkipBlanks();
        const QLatin1String s(S);
        if (T.mid(P, s.size()) == s) {
            P += s.size();
            return true;
        }
        return false;
    }

    void Expect(const char* S)
    {
        if (!TakeSymbol(S)) Fail(QStringLiteral("'%1' erwartet").arg(QLatin1String(S)));
    }

    TfrxExpr Binary(const QString& Op, TfrxExpr L, TfrxExpr R) const
    {
        auto n = std::make_shared<TfrxExprNode>();
        n->Type = TfrxExprNode::ntBinary;
        n->Name = Op;
        n->Args = {std::move(L), std::move(R)};
        return Finish(std::move(n));
    }

    // = <> < > <= >=
    TfrxExpr Relation()
    {
        // Comparisons bind weakest, as in Pascal: a = 1 and b = 2 is read as (a = (1 and b)) = 2,
        // so conditions joined by "and" need brackets.
        TfrxExpr l = Simple();
        for (;;) {
            SkipBlanks();
            QString op;
            // The two-character symbols come first; otherwise "<=" would be taken as "<" and the
            // "=" would be left over.
            for (const char* s : {"<>", "<=", ">=", "=", "<", ">"}) {
                if (TakeSymbol(s)) { op = QLatin1String(s); break; }
            }
            if (op.isEmpty()) return l;
            l = Binary(op, l, Simple());
        }
    }

    // + - or xor
    TfrxExpr Simple()
    {
        // The loop puts the result so far on the left, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
        TfrxExpr l = Term();
        for (;;) {
            if (TakeSymbol("+")) l = Binary(QStringLiteral("+"), l, Term());
            else if (TakeSymbol("-")) l = Binary(QStringLiteral("-"), l, Term());
            else if (TakeWord("or")) l = Binary(QStringLiteral("or"), l, Term());
            else if (TakeWord("xor")) l = Binary(QStringLiteral("xor"), l, Term());
            else return l;
        }
    }

    // * / div mod and
    TfrxExpr Term()
    {
        // "and" stands on the level of multiplication and thus binds tighter than "or".
        TfrxExpr l = Factor();
        for (;;) {
            if (TakeSymbol("*")) l = Binary(QStringLiteral("*"), l, Factor());
            else if (TakeSymbol("/")) l = Binary(QStringLiteral("/"), l, Factor());
            else if (TakeWord("div")) l = Binary(QStringLiteral("div"), l, Factor());
            else if (TakeWord("mod")) l = Binary(QStringLiteral("mod"), l, Factor());
            else if (TakeWord("and")) l = Binary(QStringLiteral("and"), l, Factor());
            else return l;
        }
    }

    TfrxExpr Factor()
    {
        // Brackets, signs, arrays and arguments all come back through here, so this one guard
        // covers the parser's recursion.
        const TNested Level(*this);
        SkipBlanks();
        if (P >= T.size()) Fail(QStringLiteral("Wert erwartet"));
        if (TakeWord("not") || TakeSymbol("-") || TakeSymbol("+")) {
            // P stands directly behind the token just taken, so the character before it tells
            // which one it was; the "t" of "not" falls through to the last case.
            const QString op = T[P - 1] == u'-' ? QStringLiteral("-") : T[P - 1] == u'+' ? QStringLiteral("+")
                                                                                       : QStringLiteral("not");
            auto n = std::make_shared<TfrxExprNode>();
            n->Type = TfrxExprNode::ntUnary;
            n->Name = op;
            // The operand is a single factor: not a = b is read as (not a) = b.
            n->Args = {Factor()};
            return Finish(std::move(n));
        }
        const QChar c = T[P];
        if (c == u'(') {
            ++P;
            TfrxExpr e = Relation();
            Expect(")");
            return e;
        }
        // An array may be empty, so the closing bracket is tried before the first element.
        if (c == u'[') {
            ++P;
            auto n = std::make_shared<TfrxExprNode>();
            n->Type = TfrxExprNode::ntArray;
            if (!TakeSymbol("]")) {
                do n->Args.push_back(Relation());
                while (TakeSymbol(","));
                Expect("]");
            }
            return Finish(std::move(n));
        }
        // At the start of a value '<' opens a reference; behind a value Relation takes it as "less
        // than". So <a> < <b> is read without doubt.
        if (c == u'<') return Reference();
        if (c == u'\'' || c == u'#') return StringLiteral();
        if (c.isDigit() || (c == u'.' && P + 1 < T.size() && T[P + 1].isDigit())) return Number();
        if (c == u'$') {
            // The digits begin behind the '$': $1F gives 31.
            int q = ++P;
            while (P < T.size() && isxdigit(T[P].toLatin1())) ++P;
            if (q == P) Fail(QStringLiteral("Hexadezimalzahl erwartet"));
            return MakeConst(TfrxValue::Int(T.mid(q, P - q).toLongLong(nullptr, 16)));
        }
        if (IsIdentStart(c)) return Identifier();
        Fail(QStringLiteral("unerwartetes Zeichen '%1'").arg(c));
    }

    TfrxExpr Number()
    {
        int q = P;
        while (P < T.size() && T[P].isDigit()) ++P;
        bool isFloat = false;
        // The point belongs to the number only if a digit follows; else it stays unread.
        if (P < T.size() && T[P] == u'.' && P + 1 < T.size() && T[P + 1].isDigit()) {
            isFloat = true;
            ++P;
            while (P < T.size() && T[P].isDigit()) ++P;
        }
        if (P < T.size() && (T[P] == u'e' || T[P] == u'E')) {
            // Looks ahead with r and moves P only when the exponent has digits. 2e3 is the float
            // 2000, while in "2e" the letter stays unread.
            int r = P + 1;
            if (r < T.size() && (T[r] == u'+' || T[r] == u'-')) ++r;
            if (r < T.size() && T[r].isDigit()) {
                isFloat = true;
                P = r;
                while (P < T.size() && T[P].isDigit()) ++P;
            }
        }
        const QString s = T.mid(q, P - q);
        if (isFloat) return MakeConst(TfrxValue::Float(s.toDouble()));
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        // Digits beyond the 64-bit range, such as 9223372036854775808, become a float and lose
        // exactness instead of failing.
        return ok ? MakeConst(TfrxValue::Int(i)) : MakeConst(TfrxValue::Float(s.toDouble()));
    }

    // 'text' with '' for a quote, joined with #13 style character codes.
    TfrxExpr StringLiteral()
    {
        // The pieces must touch: 'a''b'#13'c' is one text of a'b, a carriage return and c. A blank
        // between pieces ends the literal.
        QString s;
        for (;;) {
            if (P < T.size() && T[P] == u'\'') {
                ++P;
                for (;;) {
                    if (P >= T.size()) Fail(QStringLiteral("Text ohne Ende"));
                    if (T[P] == u'\'') {
                        if (P + 1 < T.size() && T[P + 1] == u'\'') { s += u'\''; P += 2; continue; }
                        ++P;
                        break;
                    }
                    s += T[P++];
                }
            } else if (P < T.size() && T[P] == u'#') {
                int q = ++P;
                while (P < T.size() && T[P].isDigit()) ++P;
                if (q == P) Fail(QStringLiteral("Zeichencode erwartet"));
                s += QChar(T.mid(q, P - q).toInt());
            } else {
                break;
            }
        }
        return MakeConst(TfrxValue::Str(s));
    }

    // <dataset."field">, <dataset.field> or <variable>
    TfrxExpr Reference()
    {
        ++P;  // <
        int q = P;
        bool quoted = false;
        // A '>' between double quotes belongs to the field name and doesn't end the reference.
        while (P < T.size() && (quoted || T[P] != u'>')) {
            if (T[P] == u'"') quoted = !quoted;
            ++P;
        }
        if (P >= T.size()) Fail(QStringLiteral("'>' erwartet"));
        const QString inner = T.mid(q, P - q).trimmed();
        ++P;  // >
        if (inner.isEmpty()) Fail(QStringLiteral("leerer Verweis"));
        return NameOrField(inner);
    }

    TfrxExpr NameOrField(const QString& inner)
    {
        auto n = std::make_shared<TfrxExprNode>();
        // The first dot separates data set and field, so further dots stay in the field name.
        // Without a dot, or with one at the very start, the whole text is a variable name.
        const int dot = inner.indexOf(u'.');
        if (dot > 0) {
            n->Type = TfrxExprNode::ntField;
            n->Name = inner.left(dot).trimmed();
            QString f = inner.mid(dot + 1).trimmed();
            // Removes one pair of quotes around the field.
            if (f.size() >= 2 && f.startsWith(u'"') && f.endsWith(u'"')) f = f.mid(1, f.size() - 2);
            n->Field = f;
        } else {
            n->Type = TfrxExprNode::ntName;
            n->Name = inner;
        }
        return n;
    }

    TfrxExpr Identifier()
    {
        // Decides by what follows the word: a dot directly behind it makes a field, then come the
        // constants, then a bracket makes a call, and what remains is a name. Because the dot is
        // tested first, true.x is a field and not a constant.
        int q = P;
        while (P < T.size() && IsIdentChar(T[P])) ++P;
        const QString name = T.mid(q, P - q);
        const QString lower = name.toLower();
        // A bare data-set field as memo texts write it: sqlquery."field"
        if (P + 1 < T.size() && T[P] == u'.' && (T[P + 1] == u'"' || IsIdentStart(T[P + 1]))) {
            ++P;
            QString field;
            if (T[P] == u'"') {
                int r = ++P;
                while (P < T.size() && T[P] != u'"') ++P;
                if (P >= T.size()) Fail(QStringLiteral("'\"' erwartet"));
                field = T.mid(r, P - r);
                ++P;
            } else {
                int r = P;
                while (P < T.size() && IsIdentChar(T[P])) ++P;
                field = T.mid(r, P - r);
            }
            auto n = std::make_shared<TfrxExprNode>();
            n->Type = TfrxExprNode::ntField;
            n->Name = name;
            n->Field = field;
            return n;
        }
        if (lower == u"true") return MakeConst(TfrxValue::Bool(true));
        if (lower == u"false") return MakeConst(TfrxValue::Bool(false));
        if (lower == u"nil" || lower == u"null") return MakeConst(TfrxValue());
        SkipBlanks();
        if (P < T.size() && T[P] == u'(') {
            ++P;
            const QString upper = name.toUpper();
            auto n = std::make_shared<TfrxExprNode>();
            // COUNT takes a band first, the others an expression and then optionally a band.
            // SUM(x, Band1, 1) thus gives one argument, the field "Band1" and the flags 1.
            if (IsAggregateName(upper)) {
                n->Type = TfrxExprNode::ntAggregate;
                n->Name = upper;
                if (upper == u"COUNT") {
                    n->Field = BandName();
                } else {
                    n->Args.push_back(Relation());
                    if (TakeSymbol(",")) n->Field = BandName();
                }
                if (TakeSymbol(",")) {
                    TfrxExpr f = Relation();
                    // The flags are fixed while parsing, so only a constant will do; a signed
                    // number is a unary node and is refused.
                    if (f->Type != TfrxExprNode::ntConst) Fail(QStringLiteral("Zahl erwartet"));
                    n->Flags = int(f->Const.ToInt());
                }
                Expect(")");
                return Finish(std::move(n));
            }
            n->Type = TfrxExprNode::ntCall;
            // Stored in lower case, as the built-in functions are compared that way and the
            // context receives the same form.
            n->Name = lower;
            if (!TakeSymbol(")")) {
                do n->Args.push_back(Relation());
                while (TakeSymbol(","));
                Expect(")");
            }
            return Finish(std::move(n));
        }
        auto n = std::make_shared<TfrxExprNode>();
        n->Type = TfrxExprNode::ntName;
        n->Name = name;
        return n;
    }

    QString BandName()
    {
        SkipBlanks();
        int q = P;
        while (P < T.size() && IsIdentChar(T[P])) ++P;
        if (q == P) Fail(QStringLiteral("Bandname erwartet"));
        return T.mid(q, P - q);
    }
};

// ------------------------------------------------------------------ evaluation

QVariant FormatArgOf(const TfrxValue& v)
{
    // Keeps the value's own kind, for conversion letters that FormatValues doesn't know.
    switch (v.Kind) {
    case TfrxValue::vkNull: return QString();
    case TfrxValue::vkBool: return v.B ? QStringLiteral("True") : QStringLiteral("False");
    case TfrxValue::vkInt: return v.I;
    case TfrxValue::vkFloat:
    case TfrxValue::vkDate: return v.F;
    case TfrxValue::vkString: return v.S;
    case TfrxValue::vkArray: return v.ToString();
    }
    return QVariant();
}

bool IsStringLike(const TfrxValue& v) { return v.Kind == TfrxValue::vkString; }

int Compare(const TfrxValue& a, const TfrxValue& b)
{
    // Two texts compare as texts, case included, so '10' is less than '9'. A text and a number
    // compare as numbers if the text is one, so '10' is greater than 9; if it isn't, both compare
    // as text. Null against text counts as empty text, against a number as 0.
    if (a.IsNull() && b.IsNull()) return 0;
    if (IsStringLike(a) && IsStringLike(b)) return a.S.compare(b.S);
    if (IsStringLike(a) || IsStringLike(b)) {
        const TfrxValue& s = IsStringLike(a) ? a : b;
        const TfrxValue& o = IsStringLike(a) ? b : a;
        double d = 0;
        if (!o.IsNull() && !TryStrToFloat(s.S.trimmed(), d)) {
            const int c = a.ToString().compare(b.ToString());
            return c;
        }
        if (o.IsNull()) {
            const int c = a.ToString().compare(b.ToString());
            return c;
        }
    }
    const double x = a.ToFloat(), y = b.ToFloat();
    return x < y ? -1 : x > y ? 1 : 0;
}

TfrxValue Arith(const QString& op, const TfrxValue& a, const TfrxValue& b)
{
    // Plus joins two texts even when both look like numbers: '2' + '3' gives "23". A numeric text
    // and a number are added, so '2' + 3 gives the float 5. A text that isn't a number, or a null
    // beside a text, joins: 'a' + 1 gives "a1".
    if (op == u"+") {
        if (IsStringLike(a) || IsStringLike(b)) {
            double d = 0;
            const bool aNum = !IsStringLike(a) || TryStrToFloat(a.S.trimmed(), d);
            const bool bNum = !IsStringLike(b) || TryStrToFloat(b.S.trimmed(), d);
            if ((IsStringLike(a) && IsStringLike(b)) || !aNum || !bNum || a.IsNull() || b.IsNull())
                return TfrxValue::Str(a.ToString() + b.ToString());
        }
        if (a.Kind == TfrxValue::vkDate || b.Kind == TfrxValue::vkDate)
            return TfrxValue::Date(a.ToFloat() + b.ToFloat());
    }
    // Null and bool count as integers, 0 and -1, so they don't turn an integer result into a
    // float.
    const bool ints = (a.Kind == TfrxValue::vkInt || a.Kind == TfrxValue::vkNull || a.Kind == TfrxValue::vkBool) &&
                      (b.Kind == TfrxValue::vkInt || b.Kind == TfrxValue::vkNull || b.Kind == TfrxValue::vkBool);
    // The slash gives a float even for two integers: 7 / 2 is 3.5.
    if (op == u"/") {
        const double y = b.ToFloat();
        if (y == 0) throw EfrxExpressionError(QStringLiteral("Division durch Null"));
        return TfrxValue::Float(a.ToFloat() / y);
    }
    if (op == u"div" || op == u"mod") {
        // Both sides are cut to integers first, so 7.9 div 2 is 3. The remainder takes the sign of
        // the left side: -7 mod 2 is -1.
        const qint64 x = a.ToInt(), y = b.ToInt();
        if (y == 0) throw EfrxExpressionError(QStringLiteral("Division durch Null"));
        return TfrxValue::Int(op == u"div" ? x / y : x % y);
    }
    if (ints) {
        const qint64 x = a.ToInt(), y = b.ToInt();
        if (op == u"+") return TfrxValue::Int(x + y);
        if (op == u"-") return TfrxValue::Int(x - y);
        if (op == u"*") return TfrxValue::Int(x * y);
    }
    const double x = a.ToFloat(), y = b.ToFloat();
    if (op == u"+") return TfrxValue::Float(x + y);
    if (op == u"-") {
        // A date less a number of days is a date again; the difference of two dates is a plain
        // number of days.
        if (a.Kind == TfrxValue::vkDate && b.Kind != TfrxValue::vkDate) return TfrxValue::Date(x - y);
        return TfrxValue::Float(x - y);
    }
    // Multiplication is what remains here.
    return TfrxValue::Float(x * y);
}

void NeedArgs(const TfrxExprNode& n, size_t lo, size_t hi)
{
    if (n.Args.size() < lo || n.Args.size() > hi)
        throw EfrxExpressionError(QStringLiteral("falsche Anzahl Argumente für %1").arg(n.Name));
}

TfrxValue DateArg(const TfrxValue& v)
{
    // Text is tried as a date first. What can't be read as one is converted as a number of days,
    // which throws for other text.
    if (v.Kind == TfrxValue::vkString) {
        TDateTime d = 0;
        if (TryStrToDateTime(v.S, d)) return TfrxValue::Date(d);
    }
    return TfrxValue::Date(v.ToFloat());
}

TfrxValue CallBuiltIn(const TfrxExprNode& n, TfrxExpressionContext& c, bool& found)
{
    // Arguments are evaluated only when a branch asks for them. NeedArgs has to run before arg,
    // because arg doesn't check its index. With found set to false the caller goes on to the
    // context.
    found = true;
    const QString& f = n.Name;
    auto arg = [&](size_t i) { return EvaluateExpression(*n.Args[i], c); };
    if (f == u"iif") {
        NeedArgs(n, 3, 3);
        // The other branch isn't touched, so iif(x = 0, 0, 1 / x) doesn't divide by zero.
        return arg(0).ToBool() ? arg(1) : arg(2);
    }
    if (f == u"format") {
        NeedArgs(n, 1, 2);
        const TfrxValue fmt = arg(0);
        std::vector<TfrxValue> args;
        if (n.Args.size() > 1) {
            // An array supplies the list of arguments; a single value counts as a list of one.
            TfrxValue a = arg(1);
            if (a.Kind == TfrxValue::vkArray) args = a.A;
            else args.push_back(a);
        }
        return TfrxValue::Str(FormatValues(fmt.ToString(), args));
    }
    // The fraction keeps the sign: -2.75 gives -0.75.
    if (f == u"frac") { NeedArgs(n, 1, 1); double d = arg(0).ToFloat(); return TfrxValue::Float(d - std::trunc(d)); }
    // Cuts like trunc below but stays a float, so values outside the integer range are possible.
    if (f == u"int") { NeedArgs(n, 1, 1); return TfrxValue::Float(std::trunc(arg(0).ToFloat())); }
    if (f == u"trunc") { NeedArgs(n, 1, 1); return TfrxValue::Int(qint64(std::trunc(arg(0).ToFloat()))); }
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (f == u"round") { NeedArgs(n, 1, 1); return TfrxValue::Int(qint64(std::nearbyint(arg(0).ToFloat()))); }
    if (f == u"abs") {
        NeedArgs(n, 1, 1);
        TfrxValue v = arg(0);
        if (v.Kind == TfrxValue::vkInt) return TfrxValue::Int(v.I < 0 ? -v.I : v.I);
        return TfrxValue::Float(std::fabs(v.ToFloat()));
    }
    if (f == u"formatfloat") { NeedArgs(n, 2, 2); return TfrxValue::Str(FormatFloat(arg(0).ToString(), arg(1).ToFloat())); }
    if (f == u"formatdatetime") {
        NeedArgs(n, 2, 2);
        return TfrxValue::Str(FormatDateTime(arg(0).ToString(), DateArg(arg(1)).F));
    }
    if (f == u"vartostr" || f == u"str") { NeedArgs(n, 1, 1); return TfrxValue::Str(arg(0).ToString()); }
    if (f == u"inttostr") { NeedArgs(n, 1, 1); return TfrxValue::Str(QString::number(arg(0).ToInt())); }
    if (f == u"floattostr") { NeedArgs(n, 1, 1); return TfrxValue::Str(FloatToStr(arg(0).ToFloat())); }
    if (f == u"datetostr") { NeedArgs(n, 1, 1); return TfrxValue::Str(DateToStr(DateArg(arg(0)).F)); }
    if (f == u"timetostr") { NeedArgs(n, 1, 1); return TfrxValue::Str(TimeToStr(DateArg(arg(0)).F)); }
    if (f == u"datetimetostr") { NeedArgs(n, 1, 1); return TfrxValue::Str(DateTimeToStr(DateArg(arg(0)).F)); }
    if (f == u"strtoint") { NeedArgs(n, 1, 1); return TfrxValue::Int(arg(0).ToInt()); }
    if (f == u"strtofloat") { NeedArgs(n, 1, 1); return TfrxValue::Float(arg(0).ToFloat()); }
    if (f == u"length") { NeedArgs(n, 1, 1); return TfrxValue::Int(arg(0).ToString().size()); }
    if (f == u"uppercase") { NeedArgs(n, 1, 1); return TfrxValue::Str(arg(0).ToString().toUpper()); }
    if (f == u"lowercase") { NeedArgs(n, 1, 1); return TfrxValue::Str(arg(0).ToString().toLower()); }
    if (f == u"trim") { NeedArgs(n, 1, 1); return TfrxValue::Str(arg(0).ToString().trimmed()); }
    if (f == u"copy") {
        NeedArgs(n, 3, 3);
        const QString s = arg(0).ToString();
        // Positions count from 1: copy('Bericht', 2, 3) gives "eri". A start below 1 becomes 1,
        // and a negative length becomes 0, because mid would take -1 as "up to the end".
        const qint64 from = std::max<qint64>(1, arg(1).ToInt());
        return TfrxValue::Str(s.mid(int(from - 1), int(std::max<qint64>(0, arg(2).ToInt()))));
    }
    // The text to find comes first. The result counts from 1, and the -1 of a failed search
    // becomes 0: pos('r', 'Bericht') is 3.
    if (f == u"pos") { NeedArgs(n, 2, 2); return TfrxValue::Int(arg(1).ToString().indexOf(arg(0).ToString()) + 1); }
    if (f == u"yearof") { NeedArgs(n, 1, 1); return TfrxValue::Int(YearOf(DateArg(arg(0)).F)); }
    if (f == u"monthof") { NeedArgs(n, 1, 1); return TfrxValue::Int(MonthOf(DateArg(arg(0)).F)); }
    if (f == u"dayof") { NeedArgs(n, 1, 1); return TfrxValue::Int(DayOf(DateArg(arg(0)).F)); }
    if (f == u"dayofweek") { NeedArgs(n, 1, 1); return TfrxValue::Int(DayOfWeek(DateArg(arg(0)).F)); }
    if (f == u"date") { NeedArgs(n, 0, 0); return TfrxValue::Date(kl::Date()); }
    if (f == u"now") { NeedArgs(n, 0, 0); return TfrxValue::Date(kl::Now()); }
    if (f == u"time") { NeedArgs(n, 0, 0); return TfrxValue::Date(kl::Time()); }
    found = false;
    return {};
}

}  // namespace

TfrxExpr ParseExpression(const QString& Text)
{
    TParser p(Text);
    return p.Parse();
}

TfrxValue EvaluateExpression(const TfrxExprNode& n, TfrxExpressionContext& c)
{
    switch (n.Type) {
    case TfrxExprNode::ntConst: return n.Const;
    case TfrxExprNode::ntField: return c.FieldValue(n.Name, n.Field);
    case TfrxExprNode::ntName: {
        TfrxValue v;
        // The context's variables come first, so one named "date" hides the built-in value. A name
        // that is still unknown is tried as a function without arguments before it counts as an
        // error.
        if (c.VariableValue(n.Name, v)) return v;
        const QString lower = n.Name.toLower();
        if (lower == u"date") return TfrxValue::Date(kl::Date());
        if (lower == u"now") return TfrxValue::Date(kl::Now());
        if (lower == u"time") return TfrxValue::Date(kl::Time());
        std::vector<TfrxValue> none;
        if (c.CallFunction(lower, none, v)) return v;
        throw EfrxExpressionError(QStringLiteral("unbekannter Name \"%1\"").arg(n.Name));
    }
    case TfrxExprNode::ntUnary: {
        const TfrxValue v = EvaluateExpression(*n.Args[0], c);
        if (n.Name == u"not") {
            // On an integer "not" flips the bits: not 5 is -6. On other kinds it is logical.
            if (v.Kind == TfrxValue::vkInt) return TfrxValue::Int(~v.I);
            return TfrxValue::Bool(!v.ToBool());
        }
        if (n.Name == u"-") {
            if (v.Kind == TfrxValue::vkInt) return TfrxValue::Int(-v.I);
            return TfrxValue::Float(-v.ToFloat());
        }
        return v;
    }
    case TfrxExprNode::ntBinary: {
        const QString& op = n.Name;
        if (op == u"and" || op == u"or" || op == u"xor") {
            const TfrxValue a = EvaluateExpression(*n.Args[0], c);
            // An integer on the left has the right side evaluated in any case, since its kind
            // decides: 6 and 3 gives 2 bit by bit, while an integer with another kind is combined
            // logically.
            if (a.Kind == TfrxValue::vkInt) {
                const TfrxValue b = EvaluateExpression(*n.Args[1], c);
                if (b.Kind == TfrxValue::vkInt)
                    return TfrxValue::Int(op == u"and" ? (a.I & b.I) : op == u"or" ? (a.I | b.I) : (a.I ^ b.I));
                return TfrxValue::Bool(op == u"and" ? (a.ToBool() && b.ToBool())
                                       : op == u"or" ? (a.ToBool() || b.ToBool()) : (a.ToBool() != b.ToBool()));
            }
            const bool x = a.ToBool();
            // With another kind on the left, the right side is skipped once the result is settled,
            // so errors in it don't show.
            if (op == u"and" && !x) return TfrxValue::Bool(false);
            if (op == u"or" && x) return TfrxValue::Bool(true);
            const bool y = EvaluateExpression(*n.Args[1], c).ToBool();
            // At this point "and" has a true left side and "or" a false one, so the right side
            // alone is the result.
            return TfrxValue::Bool(op == u"xor" ? x != y : y);
        }
        const TfrxValue a = EvaluateExpression(*n.Args[0], c);
        const TfrxValue b = EvaluateExpression(*n.Args[1], c);
        if (op == u"=") return TfrxValue::Bool(Compare(a, b) == 0);
        if (op == u"<>") return TfrxValue::Bool(Compare(a, b) != 0);
        if (op == u"<") return TfrxValue::Bool(Compare(a, b) < 0);
        if (op == u">") return TfrxValue::Bool(Compare(a, b) > 0);
        if (op == u"<=") return TfrxValue::Bool(Compare(a, b) <= 0);
        if (op == u">=") return TfrxValue::Bool(Compare(a, b) >= 0);
        return Arith(op, a, b);
    }
    case TfrxExprNode::ntArray: {
        TfrxValue r;
        r.Kind = TfrxValue::vkArray;
        for (const TfrxExpr& e : n.Args) r.A.push_back(EvaluateExpression(*e, c));
        return r;
    }
    // Passes the address of the tree's own node, the same one ForEachAggregate gives to its
    // visitor, so it can identify the aggregate while the tree lives.
    case TfrxExprNode::ntAggregate: return c.AggregateValue(&n);
    case TfrxExprNode::ntCall: {
        std::vector<TfrxValue> args;
        bool found = false;
        // iif and the other built-ins evaluate their own arguments (iif only the chosen branch).
        TfrxValue r = CallBuiltIn(n, c, found);
        if (found) return r;
        // Reached only for names that aren't built in, so a context can't replace a built-in
        // function. Here all arguments are evaluated before the call.
        for (const TfrxExpr& e : n.Args) args.push_back(EvaluateExpression(*e, c));
        if (c.CallFunction(n.Name, args, r)) return r;
        throw EfrxExpressionError(QStringLiteral("unbekannte Funktion \"%1\"").arg(n.Name));
    }
    }
    return {};
}

void ForEachAggregate(const TfrxExpr& Expr, const std::function<void(const TfrxExprNode*)>& Visit)
{
    if (!Expr) return;
    // Goes on into the arguments after the visit, so an aggregate inside another one is visited
    // too, after the outer one.
    if (Expr->Type == TfrxExprNode::ntAggregate) Visit(Expr.get());
    for (const TfrxExpr& a : Expr->Args) ForEachAggregate(a, Visit);
}

bool ExpressionUsesName(const TfrxExpr& Expr, const QString& Name)
{
    if (!Expr) return false;
    // Only plain names count. Fields, called functions and the band of an aggregate aren't
    // compared.
    if (Expr->Type == TfrxExprNode::ntName && Expr->Name.compare(Name, Qt::CaseInsensitive) == 0) return true;
    for (const TfrxExpr& a : Expr->Args)
        if (ExpressionUsesName(a, Name)) return true;
    return false;
}

std::vector<TfrxTextPart> SplitMemoText(const QString& Text)
{
    std::vector<TfrxTextPart> parts;
    QString literal;
    int i = 0;
    while (i < Text.size()) {
        if (Text[i] != u'[') {
            literal += Text[i++];
            continue;
        }
        // Brackets are counted because an expression may hold arrays: in [format('%d', [3])] the
        // first ']' only closes the inner one. Brackets within single or double quotes don't
        // count. A ']' outside an expression is ordinary text.
        int depth = 0, j = i;
        bool quoted = false, dquoted = false;
        for (; j < Text.size(); ++j) {
            const QChar ch = Text[j];
            if (ch == u'\'' && !dquoted) quoted = !quoted;
            else if (ch == u'"' && !quoted) dquoted = !dquoted;
            else if (!quoted && !dquoted) {
                if (ch == u'[') ++depth;
                else if (ch == u']' && --depth == 0) break;
            }
        }
        if (j >= Text.size())
            throw EfrxExpressionError(QStringLiteral("Ausdruck \"%1\": ']' fehlt").arg(Text.mid(i)));
        // "Summe [x] EUR" gives three parts: "Summe ", the expression x and " EUR". Empty literals
        // are left out, so neighbouring expressions follow each other directly.
        if (!literal.isEmpty()) parts.push_back({false, literal, nullptr});
        literal.clear();
        const QString inner = Text.mid(i + 1, j - i - 1);
        // Parsed at once, so a faulty expression, including an empty pair of brackets, throws
        // while splitting.
        parts.push_back({true, inner, ParseExpression(inner)});
        i = j + 1;
    }
    if (!literal.isEmpty()) parts.push_back({false, literal, nullptr});
    return parts;
}

QString FormatValues(const QString& Fmt, const std::vector<TfrxValue>& Args)
{
    // The argument kind follows the conversion, as Variant arguments convert in Delphi.
    QVariantList list;
    // First collects the conversion letters in order: "%.2f%% %s" gives f and s, as a doubled
    // percent sign takes no argument. The arguments are then converted by position, so 2.9 under
    // %d is passed as 2. Arguments beyond the last letter are passed as text.
    int argIndex = 0;
    QList<QChar> kinds;
    for (int i = 0; i < Fmt.size(); ++i) {
        if (Fmt[i] != u'%') continue;
        if (i + 1 < Fmt.size() && Fmt[i + 1] == u'%') { ++i; continue; }
        int j = i + 1;
        while (j < Fmt.size() && !Fmt[j].isLetter()) ++j;
        if (j < Fmt.size()) kinds << Fmt[j].toLower();
        i = j;
    }
    for (const TfrxValue& v : Args) {
        const QChar k = argIndex < kinds.size() ? kinds[argIndex] : QChar(u's');
        ++argIndex;
        if (k == u'd' || k == u'u' || k == u'x') list << QVariant(v.ToInt());
        else if (k == u'f' || k == u'e' || k == u'g' || k == u'n' || k == u'm') list << QVariant(v.ToFloat());
        else if (k == u's') list << QVariant(v.ToString());
        else list << FormatArgOf(v);
    }
    try {
        // Errors from Format are thrown again as the expression error, with the format text added,
        // so callers have one type to catch.
        return Format(Fmt, list);
    } catch (const std::exception& e) {
        throw EfrxExpressionError(QStringLiteral("format('%1'): %2").arg(Fmt, QString::fromUtf8(e.what())));
    }
}

}  // namespace kl
