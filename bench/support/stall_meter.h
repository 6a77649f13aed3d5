#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace quenli::bench {

/// The longest wait of the thread's event loop, sampled by a 1 ms timer.
/// `fromMaking`: the wait until the loop's first turn after the meter was
/// made counts too (work done right after making it, before the loop runs).
struct StallMeter {
    explicit StallMeter(bool fromMaking = false)
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, fromMaking] {
            const qint64 now = clock.nsecsElapsed();
            if (last || fromMaking)
                longestNs = std::max(longestNs, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double longestMs() const { return double(longestNs) / 1e6; }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestNs = 0;
};

} // namespace quenli::bench
