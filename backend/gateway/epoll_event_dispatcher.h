#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <map>
#include <vector>

#include <sys/epoll.h>

namespace quenli::gateway {

/// An event dispatcher that waits in epoll: a turn of the loop costs what
/// the ready sockets and due timers cost, where Qt's own polls every watched
/// socket on every turn, and the gateway's main thread watches one for each
/// real-time client. For the thread it is created on, before it runs a loop.
class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit EpollEventDispatcher(QObject *parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;

    /// The notifiers of one descriptor, by type (read, write, exception).
    struct Watched {
        QSocketNotifier *notifiers[3] = {};
        quint32 generation = 0; // told apart from a later registration of the same number
        quint32 events = 0; // what epoll watches for it
    };
    struct Timer {
        qint64 intervalMs = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        std::multimap<Clock::time_point, int>::iterator slot; // in m_dueOrder
    };

    void updateWatch(int fd, Watched &watched);
    void schedule(int timerId, Timer &timer, Clock::time_point due);
    /// Milliseconds to the next due timer (0 when one is due), -1 without timers.
    int timerWaitMs() const;
    int activateTimers();
    int activateSockets(int ready);
    void drainWakeUps();

    int m_epoll = -1;
    int m_wakeOnly = -1; // the wake-up descriptor alone, for turns that leave sockets out
    int m_wake = -1; // an eventfd that wakeUp() and interrupt() write
    std::atomic<bool> m_wakePending { false };
    std::atomic<bool> m_interrupted { false };
    quint32 m_nextGeneration = 0;
    QHash<int, Watched> m_watched;
    QHash<int, Timer> m_timers;
    std::multimap<Clock::time_point, int> m_dueOrder; // due time -> timer id
    std::vector<epoll_event> m_ready;
};

} // namespace quenli::gateway
