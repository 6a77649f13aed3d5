#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

namespace quenli::bench {

/// User and system CPU time of this process so far, in milliseconds.
inline double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Resident memory now, in KB (from /proc: getrusage gives only the peak).
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

/// Runs the event loop, asking `done` every `tickMs`, until it is true or
/// the deadline passes; false on the deadline. (No busy loop: the process's
/// own CPU time is what is measured.)
template <typename Done> bool waitFor(Done done, int ms, int tickMs = 100)
{
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    bool finished = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        finished = done();
        if (finished || deadline.hasExpired())
            loop.quit();
    });
    tick.start(tickMs);
    loop.exec();
    return finished;
}

} // namespace quenli::bench
