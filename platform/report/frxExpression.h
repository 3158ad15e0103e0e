#pragma once
// Values and expressions of the report engine: the Pascal-style expression
// language of report texts ("[...]" in memos, "<dataset."field">" and
// "<variable>" references, iif, format, frac, div, SUM over a band, ...).
// Expressions are parsed once into a tree and evaluated against a context
// that knows the data sets, the variables and the running sums.
#include "rtl/DateUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kl {

// One value of an expression.
struct TfrxValue {
    enum TKind { vkNull, vkBool, vkInt, vkFloat, vkString, vkDate, vkArray };
    TKind Kind = vkNull;
    bool B = false;
    qint64 I = 0;
    double F = 0;          // also the TDateTime of vkDate
    QString S;
    std::vector<TfrxValue> A;

    TfrxValue() = default;
    static TfrxValue Bool(bool V) { TfrxValue r; r.Kind = vkBool; r.B = V; return r; }
    static TfrxValue Int(qint64 V) { TfrxValue r; r.Kind = vkInt; r.I = V; return r; }
    static TfrxValue Float(double V) { TfrxValue r; r.Kind = vkFloat; r.F = V; return r; }
    static TfrxValue Str(const QString& V) { TfrxValue r; r.Kind = vkString; r.S = V; return r; }
    static TfrxValue Date(TDateTime V) { TfrxValue r; r.Kind = vkDate; r.F = V; return r; }

    bool IsNull() const { return Kind == vkNull; }
    bool IsNumber() const { return Kind == vkInt || Kind == vkFloat || Kind == vkBool || Kind == vkDate; }
    // Delphi Variant conversions: Null is 0 or "", a text converts when it reads as a number.
    double ToFloat() const;
    qint64 ToInt() const;            // truncates
    bool ToBool() const;
    // Numbers and dates in the current FormatSettings; a date without time as a date alone.
    QString ToString() const;
    // True for a number equal to 0 (hidden zeros).
    bool IsZero() const;
};

// Raised for an unreadable expression or one that cannot be evaluated.
class EfrxExpressionError : public std::runtime_error {
public:
    explicit EfrxExpressionError(const QString& Msg) : std::runtime_error(Msg.toStdString()), Message(Msg) {}
    QString Message;
};

struct TfrxExprNode;
using TfrxExpr = std::shared_ptr<const TfrxExprNode>;

// What an expression can reach while it is evaluated.
class TfrxExpressionContext {
public:
    virtual ~TfrxExpressionContext() = default;
    // <DataSet."Field">; throws EfrxExpressionError for an unknown data set or field.
    virtual TfrxValue FieldValue(const QString& DataSet, const QString& Field) = 0;
    // A name without data set: a variable or a system variable (Page#, TotalPages#, Date ...).
    virtual bool VariableValue(const QString& Name, TfrxValue& Value) = 0;
    // SUM/COUNT/MIN/MAX/AVG at the node: the running result of that aggregate.
    virtual TfrxValue AggregateValue(const TfrxExprNode* Node) = 0;
    // A function the report registered; false when there is none of that name.
    virtual bool CallFunction(const QString& Name, const std::vector<TfrxValue>& Args, TfrxValue& Result) = 0;
};

struct TfrxExprNode {
    enum TType { ntConst, ntField, ntName, ntUnary, ntBinary, ntCall, ntArray, ntAggregate };
    TType Type = ntConst;
    TfrxValue Const;
    QString Name;     // data set (ntField), name (ntName), function (ntCall, ntAggregate upper case), operator
    QString Field;    // ntField; band name of ntAggregate
    int Flags = 0;    // ntAggregate: the third argument
    std::vector<TfrxExpr> Args;
    int Depth = 1;    // levels of the tree below and with this node
};

// Expressions are parsed and evaluated by recursion: deeper ones are refused.
constexpr int frxMaxExpressionDepth = 200;

// Parses an expression; throws EfrxExpressionError with the position when it
// is unreadable or nested deeper than frxMaxExpressionDepth.
TfrxExpr ParseExpression(const QString& Text);
TfrxValue EvaluateExpression(const TfrxExprNode& Node, TfrxExpressionContext& Context);
// Calls Visit for every aggregate node of the tree, outer ones first.
void ForEachAggregate(const TfrxExpr& Expr, const std::function<void(const TfrxExprNode*)>& Visit);
// True when the expression refers to a name (case-insensitive), e.g. "TotalPages#".
bool ExpressionUsesName(const TfrxExpr& Expr, const QString& Name);

// A memo text split into literal parts and "[...]" expressions (the brackets
// nest, quoted texts may hold brackets).
struct TfrxTextPart {
    bool IsExpression = false;
    QString Text;
    TfrxExpr Expr;
};
std::vector<TfrxTextPart> SplitMemoText(const QString& Text);

// Delphi's Format for the report's format(): the arguments as an array value.
QString FormatValues(const QString& Fmt, const std::vector<TfrxValue>& Args);

}  // namespace kl
