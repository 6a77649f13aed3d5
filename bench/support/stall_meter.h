#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace quenli::bench {

/// The longest wait of the thread's event loop, sampled by a 1 ms timer,
/// and how much of it was the thread's own processor time (the rest it
/// waited: for a processor on a busy machine, for the display server).
/// `fromMaking`: the wait until the loop's first turn after the meter was
/// made counts too (work done right after making it, before the loop runs).
struct StallMeter {
    explicit StallMeter(bool fromMaking = false)
        : lastCpu(threadCpuNs())
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, fromMaking] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if ((last || fromMaking) && now - last > longestNs) {
                longestNs = now - last;
                longestCpuNs = cpu - lastCpu;
            }
            last = now;
            lastCpu = cpu;
        });
        clock.start();
        timer.start();
    }
    double longestMs() const { return double(longestNs) / 1e6; }
    double longestCpuMs() const { return double(longestCpuNs) / 1e6; }

    static qint64 threadCpuNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
};

} // namespace quenli::bench
