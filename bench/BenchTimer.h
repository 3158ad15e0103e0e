#pragma once
// The benches' wall clock: the seconds since a start, as a double; one
// processor for both sides of a ratio; the machine's load.

#include <QFile>
#include <QString>

#include <sched.h>

#include <chrono>

namespace kl::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Keeps the calling thread, the threads it starts and the programs it runs
// on the processor it runs on now; that processor, or -1 when it could not.
// The virtual processors of a shared host differ in speed at times (by a
// factor of two for minutes on end): a ratio of two timings says something
// only when both ran on the same one.
inline int PinToOneProcessor()
{
    const int Cpu = sched_getcpu();
    if (Cpu < 0)
        return -1;
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    return sched_setaffinity(0, sizeof Set, &Set) == 0 ? Cpu : -1;
}

// The machine's load averages of 1, 5 and 15 minutes.
inline QString LoadAverage()
{
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) ? QString::fromLatin1(F.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

} // namespace kl::bench
