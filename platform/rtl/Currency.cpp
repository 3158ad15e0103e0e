/*
 * Does the arithmetic on amounts held as whole ten-thousandths. Sums, products and quotients of
 * two amounts are formed in 128 bits, rounded where needed and narrowed by Checked, which throws
 * on overflow. Operations with a double go through RoundToRaw instead.
 */
#include "rtl/Currency.h"

#include "rtl/SysUtils.h"

#include <cmath>

namespace kl {

namespace {

[[noreturn]] void Overflow()
{
    throw EIntOverflow(QStringLiteral("Currency overflow"));
}

[[noreturn]] void ZeroDivide()
{
    throw EZeroDivide(QStringLiteral("Division by zero"));
}

qint64 Checked(__int128 v)
{
    if (v > __int128(std::numeric_limits<qint64>::max()) || v < __int128(std::numeric_limits<qint64>::min()))
        Overflow();
    return qint64(v);
}

// n / d rounded half away from zero.
__int128 DivRound(__int128 n, __int128 d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d;
    // The remainder has the sign of n, so its size is doubled and compared with d: -15 / 10 gives
    // q = -1 and r = -5, and 10 >= 10 moves q to -2.
    const __int128 r = n % d;
    if (r != 0 && (r < 0 ? -r : r) * 2 >= d)
        q += n < 0 ? -1 : 1;
    return q;
}

qint64 RoundToRaw(double v)
{
    // The limit is 2^63 as a double, one more than the largest qint64. Infinities and NaN are
    // refused here as well, as llround has no defined result for them.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18)
        throw ERangeError(QStringLiteral("Floating point value out of the currency range"));
    return std::llround(v);
}

} // namespace

Currency Currency::FromDouble(double Value)
{
    return FromRaw(RoundToRaw(Value * double(Scale)));
}

QString Currency::ToString() const
{
    return CurrToStr(*this);
}

Currency& Currency::operator+=(Currency o) { *this = *this + o; return *this; }
Currency& Currency::operator-=(Currency o) { *this = *this - o; return *this; }
Currency& Currency::operator*=(Currency o) { *this = *this * o; return *this; }
Currency& Currency::operator/=(Currency o) { *this = *this / o; return *this; }

Currency operator+(Currency a, Currency b)
{
    return Currency::FromRaw(Checked(__int128(a.FRaw) + b.FRaw));
}

Currency operator-(Currency a, Currency b)
{
    return Currency::FromRaw(Checked(__int128(a.FRaw) - b.FRaw));
}

Currency operator*(Currency a, Currency b)
{
    // The raw product carries the scale twice, so one is divided out: 1.5 * 2.5 is 15000 * 25000 /
    // 10000 = 37500, or 3.75.
    return Currency::FromRaw(Checked(DivRound(__int128(a.FRaw) * b.FRaw, Currency::Scale)));
}

Currency operator/(Currency a, Currency b)
{
    if (b.FRaw == 0)
        ZeroDivide();
    return Currency::FromRaw(Checked(DivRound(__int128(a.FRaw) * Currency::Scale, b.FRaw)));
}

Currency Currency::MulInt(Currency a, qint64 b)
{
    return FromRaw(Checked(__int128(a.FRaw) * b));
}

Currency Currency::MulDouble(Currency a, double b)
{
    return FromRaw(RoundToRaw(double(a.FRaw) * b));
}

Currency Currency::DivDouble(Currency a, double b)
{
    if (b == 0)
        ZeroDivide();
    return FromRaw(RoundToRaw(double(a.FRaw) / b));
}

} // namespace kl
