/*
 * Runs a Qt event loop on epoll. A turn sends posted events, waits for sockets, the wake-up
 * eventfd or the next due timer, then activates what is ready, sockets before timers. Socket
 * notifiers are grouped by descriptor, and updateWatch() keeps the epoll set in step with them.
 * Timers live in a hash by id and in a multimap by due time, each hash entry holding its place in
 * the multimap, so the two must change together. wakeUp() and interrupt() reach a waiting loop
 * through the eventfd.
 */
#include "gateway/epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/eventfd.h>
#include <unistd.h>

namespace quenli::gateway {

namespace {

// The most descriptors taken from one wait. The set is level-triggered, so those beyond it stay
// ready and are reported by a later turn.
constexpr int kReadyAtOnce = 256;

// What each notifier type watches for and what activates it, as Qt's own
// dispatcher reads poll's answer: a hang-up or error wakes every type.
constexpr std::array<quint32, 3> kWatch { EPOLLIN, EPOLLOUT, EPOLLPRI };
constexpr std::array<quint32, 3> kActivate { EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR,
    EPOLLPRI | EPOLLHUP | EPOLLERR };

// Descriptor 7 in generation 3 gives 0x0000000300000007: the number in the low half, the
// generation in the high half. activateSockets() takes it apart the same way.
quint64 tagOf(int fd, quint32 generation)
{
    return quint64(quint32(fd)) | (quint64(generation) << 32);
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent)
    , m_epoll(epoll_create1(EPOLL_CLOEXEC))
    , m_wakeOnly(epoll_create1(EPOLL_CLOEXEC))
    , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_ready(kReadyAtOnce)
{
    if (m_epoll < 0 || m_wakeOnly < 0 || m_wake < 0)
        qFatal("cannot create the event loop's epoll set: %s", strerror(errno));
    epoll_event event {};
    event.events = EPOLLIN;
    // The wake-up descriptor is recognised by its number alone, so its generation does not matter;
    // watched sockets count theirs from 1.
    event.data.u64 = tagOf(m_wake, 0);
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    epoll_ctl(m_wakeOnly, EPOLL_CTL_ADD, m_wake, &event);
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    ::close(m_wake);
    ::close(m_wakeOnly);
    ::close(m_epoll);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // Forgets interrupts of earlier turns. One raised from here on, by a posted event or a slot on
    // the signals below, ends the turn before it waits.
    m_interrupted = false;
    emit awake();
    QCoreApplication::sendPostedEvents();
    const bool withTimers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool withSockets = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    // An event posted after the pass above cannot be slept through: posting it calls wakeUp(), and
    // the eventfd then ends the wait at once.
    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !m_interrupted;
    if (mayWait)
        emit aboutToBlock();
    if (m_interrupted)
        return false;
    // 0 makes epoll_wait look without waiting, -1 makes it wait without limit.
    int timeoutMs = 0;
    if (mayWait)
        timeoutMs = withTimers ? timerWaitMs() : -1;
    // Sockets left out of this turn are not waited for: they would end the
    // wait at once for as long as they stay ready.
    const int ready = epoll_wait(withSockets ? m_epoll : m_wakeOnly, m_ready.data(), int(m_ready.size()), timeoutMs);
    // A wait cut short by a signal gives -1, which counts as no sockets; due timers still run.
    int handled = ready > 0 ? activateSockets(ready) : 0;
    if (withTimers)
        handled += activateTimers();
    return handled > 0;
}

int EpollEventDispatcher::activateSockets(int ready)
{
    int handled = 0;
    // Each ready descriptor is looked up again before each activation: a
    // notifier's handler may remove or replace any notifier, its own too.
    const std::vector<epoll_event> batch(m_ready.begin(), m_ready.begin() + ready);
    for (const epoll_event &event : batch) {
        const int fd = int(quint32(event.data.u64));
        const auto generation = quint32(event.data.u64 >> 32);
        if (fd == m_wake) {
            drainWakeUps();
            ++handled;
            continue;
        }
        for (size_t type = 0; type < kWatch.size(); ++type) {
            if ((event.events & kActivate.at(type)) == 0)
                continue;
            const auto watched = m_watched.constFind(fd);
            // An earlier handler in this batch may have unwatched descriptor 7 in generation 3 and
            // had the number watched again in generation 4. The event then belongs to the old
            // registration, so its remaining types are dropped too.
            if (watched == m_watched.constEnd() || watched->generation != generation)
                break;
            QSocketNotifier *notifier = watched->notifiers[type];
            // A hang-up or error passes the mask of all three types, also those nobody registered.
            if (!notifier)
                continue;
            QEvent activation(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &activation);
            ++handled;
        }
    }
    return handled;
}

void EpollEventDispatcher::drainWakeUps()
{
    // Read before the flag is cleared: a wake-up that finds the flag still
    // set is seen by the posted events' pass at the start of the next turn.
    quint64 count = 0;
    // One read sets the eventfd's count back to 0, however many writes it holds; otherwise every
    // later wait would return at once.
    [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
    m_wakePending = false;
}

void EpollEventDispatcher::wakeUp()
{
    // Only the first wake-up since the last drain writes; later ones are covered by it. Just an
    // atomic and the eventfd are touched, so other threads may call this.
    if (m_wakePending.exchange(true))
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m_wake, &one, sizeof one);
}

void EpollEventDispatcher::interrupt()
{
    // The flag stops a turn that has not begun to wait; the write ends one that has.
    m_interrupted = true;
    wakeUp();
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto type = size_t(notifier->type());
    Watched &watched = m_watched[fd];
    if (watched.notifiers[type] && watched.notifiers[type] != notifier)
        qWarning("another socket notifier of type %d is already watching descriptor %d", int(type), fd);
    watched.notifiers[type] = notifier;
    updateWatch(fd, watched);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto found = m_watched.find(fd);
    if (found == m_watched.end())
        return;
    const auto type = size_t(notifier->type());
    // A notifier that was replaced by another of its type must not unregister its successor.
    if (found->notifiers[type] != notifier)
        return;
    found->notifiers[type] = nullptr;
    updateWatch(fd, *found);
    // updateWatch() does not touch the hash, so the iterator still holds here.
    if (found->events == 0)
        m_watched.erase(found);
}

void EpollEventDispatcher::updateWatch(int fd, Watched &watched)
{
    quint32 events = 0;
    for (size_t type = 0; type < kWatch.size(); ++type) {
        if (watched.notifiers[type])
            events |= kWatch.at(type);
    }
    if (events == watched.events)
        return;
    if (events == 0) {
        // The descriptor may be closed already, which took it out of the set.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        watched.events = 0;
        return;
    }
    epoll_event event {};
    event.events = events;
    // A new generation starts only when watching starts. Adding a write notifier beside a read one
    // keeps it, so events already fetched for the descriptor remain valid.
    if (watched.events == 0)
        watched.generation = ++m_nextGeneration;
    event.data.u64 = tagOf(fd, watched.generation);
    int op = watched.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    int result = epoll_ctl(m_epoll, op, fd, &event);
    // A descriptor closed and opened again under the same number while
    // watched left the set, or one not unwatched is still in it.
    if (result != 0 && errno == ENOENT && op == EPOLL_CTL_MOD) {
        op = EPOLL_CTL_ADD;
        result = epoll_ctl(m_epoll, op, fd, &event);
    } else if (result != 0 && errno == EEXIST) {
        op = EPOLL_CTL_MOD;
        result = epoll_ctl(m_epoll, op, fd, &event);
    }
    if (result != 0)
        qWarning("cannot watch descriptor %d: %s", fd, strerror(errno));
    watched.events = events;
}

void EpollEventDispatcher::schedule(int timerId, Timer &timer, Clock::time_point due)
{
    // end() stands for a timer without a place yet. Multimap iterators survive changes to other
    // entries, so a timer can be moved without a search.
    if (timer.slot != m_dueOrder.end())
        m_dueOrder.erase(timer.slot);
    timer.slot = m_dueOrder.emplace(due, timerId);
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    Timer &timer = m_timers[timerId];
    // No object means the entry was just created; its slot must become end() before schedule()
    // compares it.
    if (timer.object == nullptr)
        timer.slot = m_dueOrder.end();
    timer.intervalMs = interval;
    timer.type = timerType;
    timer.object = object;
    schedule(timerId, timer, Clock::now() + std::chrono::milliseconds(interval));
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto found = m_timers.find(timerId);
    if (found == m_timers.end())
        return false;
    // The place is read from the hash entry, so it has to go first.
    m_dueOrder.erase(found->slot);
    m_timers.erase(found);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject *object)
{
    bool any = false;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->object == object) {
            m_dueOrder.erase(it->slot);
            it = m_timers.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> timers;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
        if (it->object == object)
            timers.append(TimerInfo(it.key(), int(it->intervalMs), it->type));
    }
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto found = m_timers.constFind(timerId);
    if (found == m_timers.constEnd())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(found->slot->first - Clock::now());
    return int(std::max<qint64>(0, left.count()));
}

int EpollEventDispatcher::timerWaitMs() const
{
    if (m_dueOrder.empty())
        return -1;
    // Rounded up: with 0.4 ms left, waiting 0 would spin the loop until the timer is due. An
    // overdue timer gives 0, and a wait too long for an int is capped, after which a later turn
    // works it out again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_dueOrder.begin()->first - Clock::now());
    return int(std::clamp<qint64>(left.count(), 0, std::numeric_limits<int>::max()));
}

int EpollEventDispatcher::activateTimers()
{
    const Clock::time_point now = Clock::now();
    // Those due now fire once each; what they start or restart waits for a
    // later turn, so a zero timer cannot hold the loop.
    std::vector<int> due;
    for (auto it = m_dueOrder.begin(); it != m_dueOrder.end() && it->first <= now; ++it)
        due.push_back(it->second);
    int fired = 0;
    for (const int timerId : due) {
        const auto found = m_timers.find(timerId);
        if (found == m_timers.end() || found->slot->first > now)
            continue; // stopped, or started again, by a timer before it
        const auto interval = std::chrono::milliseconds(found->intervalMs);
        // Counted from the due time, so delays do not add up: a 100 ms timer due at 1000 and run
        // at 1030 is next due at 1100. Run at 1250, it has missed 1100 and is set to 1350, without
        // making up for the lost rounds.
        Clock::time_point next = found->slot->first + interval;
        if (next < now)
            next = now + interval;
        QObject *object = found->object;
        // Done before the event is sent, because the handler may stop or restart this timer or add
        // others, after which the iterator can no longer be used.
        schedule(timerId, *found, next);
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
    }
    return fired;
}

} // namespace quenli::gateway
