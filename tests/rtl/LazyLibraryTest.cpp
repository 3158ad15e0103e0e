#include "rtl/LazyLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

extern "C" {
struct TLazyProbeBig {
    long A, B, C, D;
};
double kl_probe_mix(int, double, int, double, int, double, int, double, int, double, int, double, int, double, int,
                    double, int, double);
double kl_probe_vsum(int Count, ...);
TLazyProbeBig kl_probe_big(long X);
}

namespace {

bool ProbeLoaded()
{
    void* H = dlopen(KL_LAZY_PROBE, RTLD_NOW | RTLD_NOLOAD);
    if (H)
        dlclose(H);
    return H != nullptr;
}

double ExpectedMix()
{
    double Sum = 0;
    for (int K = 0; K < 9; ++K)
        Sum += (K + 1) * (K + 1) + (K + 1) * 1000 * ((K + 1) + 0.5);
    return Sum;
}

double CallMix()
{
    return kl_probe_mix(1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5);
}

} // namespace

// The library is opened at the first call, by whichever thread makes it,
// and every argument (registers, stack, variadic, returned through memory)
// reaches the function on the first call and on later ones.
TEST(LazyLibrary, OpensAtTheFirstCallAndPassesEveryArgument)
{
    ASSERT_FALSE(ProbeLoaded());
    std::vector<double> Results(4);
    std::vector<std::thread> Threads;
    for (double& R : Results)
        Threads.emplace_back([&R] { R = CallMix(); });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_TRUE(ProbeLoaded());
    for (double R : Results)
        EXPECT_DOUBLE_EQ(R, ExpectedMix());
    EXPECT_DOUBLE_EQ(CallMix(), ExpectedMix());
    EXPECT_DOUBLE_EQ(kl_probe_vsum(3, 0.25, 0.5, 1.0), 1.75);
    const TLazyProbeBig Big = kl_probe_big(7);
    EXPECT_EQ(Big.A, 7);
    EXPECT_EQ(Big.B, 14);
    EXPECT_EQ(Big.C, 21);
    EXPECT_EQ(Big.D, 28);
}
