/*
 * Holds an amount as a 64-bit count of ten-thousandths and lets it be mixed with integers and
 * floating-point numbers in expressions. Integers convert implicitly and exactly in units; doubles
 * do not, and go through the operators for floating-point types or FromDouble. Those operators
 * differ in when they round: sums round the double first, while a double factor or divisor is used
 * in full and only the result is rounded.
 */
#pragma once
// Delphi's Currency: a 64-bit integer of ten-thousandths, exact for money.

#include <QMetaType>
#include <QString>

#include <compare>
#include <concepts>

namespace kl {

class Currency {
public:
    constexpr Currency() = default;
    template <std::integral T>
    constexpr Currency(T Value) : FRaw(qint64(Value) * Scale) {}  // NOLINT: implicit, as Delphi

    static constexpr qint64 Scale = 10000;
    // Rounded half away from zero to four places; ERangeError outside the range.
    static Currency FromDouble(double Value);
    // Takes ten-thousandths, not units: FromRaw(12345) is 1.2345, whereas Currency(12345) is
    // stored as 123450000.
    static constexpr Currency FromRaw(qint64 Raw) { Currency c; c.FRaw = Raw; return c; }
    constexpr qint64 Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / Scale; }
    QString ToString() const;  // as CurrToStr with FormatSettings

    Currency operator-() const { return FromRaw(-FRaw); }
    Currency& operator+=(Currency o);
    Currency& operator-=(Currency o);
    Currency& operator*=(Currency o);
    Currency& operator/=(Currency o);

    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    friend Currency operator*(Currency a, Currency b);  // rounded half away from zero
    friend Currency operator/(Currency a, Currency b);  // EZeroDivide
    friend constexpr bool operator==(Currency a, Currency b) { return a.FRaw == b.FRaw; }
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) { return a.FRaw <=> b.FRaw; }

    template <std::integral T> friend Currency operator+(Currency a, T b) { return a + Currency(b); }
    template <std::integral T> friend Currency operator+(T a, Currency b) { return Currency(a) + b; }
    template <std::integral T> friend Currency operator-(Currency a, T b) { return a - Currency(b); }
    template <std::integral T> friend Currency operator-(T a, Currency b) { return Currency(a) - b; }
    // The integer factor carries no scale, so MulInt multiplies the raw value directly and needs
    // no rounding.
    template <std::integral T> friend Currency operator*(Currency a, T b) { return MulInt(a, qint64(b)); }
    template <std::integral T> friend Currency operator*(T a, Currency b) { return MulInt(b, qint64(a)); }
    template <std::integral T> friend Currency operator/(Currency a, T b) { return a / Currency(b); }
    template <std::integral T> friend Currency operator/(T a, Currency b) { return Currency(a) / b; }
    template <std::integral T> friend constexpr bool operator==(Currency a, T b) { return a == Currency(b); }
    template <std::integral T> friend constexpr std::strong_ordering operator<=>(Currency a, T b) { return a <=> Currency(b); }

    // The double is rounded to four places before the sum, so 1 + 0.00004 stays 1.
    template <std::floating_point T> friend Currency operator+(Currency a, T b) { return a + FromDouble(double(b)); }
    template <std::floating_point T> friend Currency operator+(T a, Currency b) { return FromDouble(double(a)) + b; }
    template <std::floating_point T> friend Currency operator-(Currency a, T b) { return a - FromDouble(double(b)); }
    template <std::floating_point T> friend Currency operator-(T a, Currency b) { return FromDouble(double(a)) - b; }
    // The factor is not rounded beforehand: 100 * 0.00004 is 1000000 * 0.00004 = 40 raw, or
    // 0.0040. Converting the factor to Currency first would make it, and the product, zero.
    template <std::floating_point T> friend Currency operator*(Currency a, T b) { return MulDouble(a, double(b)); }
    template <std::floating_point T> friend Currency operator*(T a, Currency b) { return MulDouble(b, double(a)); }
    template <std::floating_point T> friend Currency operator/(Currency a, T b) { return DivDouble(a, double(b)); }
    // Here the double is the dividend, so it is rounded to four places before the division.
    template <std::floating_point T> friend Currency operator/(T a, Currency b) { return FromDouble(double(a)) / b; }
    // Compared as doubles without rounding the other side, so Currency(1) == 1.00001 is false. The
    // ordering below is partial because a NaN is neither less, equal nor greater.
    template <std::floating_point T> friend bool operator==(Currency a, T b) { return a.ToDouble() == double(b); }
    template <std::floating_point T> friend std::partial_ordering operator<=>(Currency a, T b) { return a.ToDouble() <=> double(b); }

private:
    static Currency MulInt(Currency a, qint64 b);
    static Currency MulDouble(Currency a, double b);
    static Currency DivDouble(Currency a, double b);
    qint64 FRaw = 0;
};

} // namespace kl

// Lets a Currency be stored in a QVariant. The macro specialises a Qt template and so has to stand
// outside the namespace.
Q_DECLARE_METATYPE(kl::Currency)
