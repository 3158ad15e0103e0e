// A library the lazy-library test opens through its entries: functions that
// take their arguments in every way the calling convention has.
#include <cstdarg>

extern "C" {

struct TLazyProbeBig {
    long A, B, C, D;
};

// Nine integers and nine doubles: the last of each go on the stack.
double kl_probe_mix(int I1, double D1, int I2, double D2, int I3, double D3, int I4, double D4, int I5, double D5,
                    int I6, double D6, int I7, double D7, int I8, double D8, int I9, double D9)
{
    const int Ints[] = {I1, I2, I3, I4, I5, I6, I7, I8, I9};
    const double Doubles[] = {D1, D2, D3, D4, D5, D6, D7, D8, D9};
    double Sum = 0;
    for (int K = 0; K < 9; ++K)
        Sum += (K + 1) * Ints[K] + (K + 1) * 1000 * Doubles[K];
    return Sum;
}

// A variadic function: the count of vector registers travels in %al.
double kl_probe_vsum(int Count, ...)
{
    va_list Args;
    va_start(Args, Count);
    double Sum = 0;
    for (int K = 0; K < Count; ++K)
        Sum += va_arg(Args, double);
    va_end(Args);
    return Sum;
}

// Returned through memory the caller hands over.
TLazyProbeBig kl_probe_big(long X)
{
    return {X, X * 2, X * 3, X * 4};
}

}
