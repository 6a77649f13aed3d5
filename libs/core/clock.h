#pragma once

#include "core/utc_time.h"

#include <atomic>
#include <chrono>

namespace quenli::core {

/// The current time, injectable so tests control it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual UtcTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    UtcTime now() const override;
};

/// A clock that moves only when told to. Safe to read from other threads
/// while the test thread moves it (the gateway checks tokens on several).
class ManualClock final : public Clock {
public:
    explicit ManualClock(UtcTime start = UtcTime::fromMicroseconds(0))
        : m_now(start.microseconds())
    {
    }
    UtcTime now() const override { return UtcTime::fromMicroseconds(m_now.load()); }
    void set(UtcTime time) { m_now = time.microseconds(); }
    void advance(std::chrono::microseconds by) { m_now += by.count(); }

private:
    std::atomic<qint64> m_now;
};

/// Every interval the client waits on, in one injectable place, so tests can
/// run timers in milliseconds.
struct Timings {
    std::chrono::milliseconds presenceHeartbeat { 60'000 };
    std::chrono::milliseconds idleAfter { 300'000 };
    std::chrono::milliseconds onlineWindow { 90'000 };
    std::chrono::milliseconds updateCheckInterval { 300'000 };
    // The update manifest, body included, must arrive within this.
    std::chrono::milliseconds updateManifestTimeout { 5'000 };
    // The installer download: the response head, then each further block.
    std::chrono::milliseconds updateHeadTimeout { 10'000 };
    std::chrono::milliseconds updateStallTimeout { 300'000 };
    std::chrono::milliseconds themeAnimation { 200 };
    // An in-app banner slides in and out in `bannerSlide` and stays `bannerVisible`.
    std::chrono::milliseconds bannerSlide { 250 };
    std::chrono::milliseconds bannerVisible { 4'000 };
    // Session upkeep of the backend client: a tick checks the session; a tick
    // refreshes it when less than `authRefreshAhead` remains; a request
    // refreshes first when less than `authExpiryMargin` remains. A request
    // whose refresh fails for a transient reason tries again after 1, 2 and
    // 4 `authRetryBackoff` units, while that keeps it within `requestTimeout`.
    std::chrono::milliseconds authRefreshTick { 30'000 };
    std::chrono::milliseconds authRefreshAhead { 120'000 };
    std::chrono::milliseconds authExpiryMargin { 90'000 };
    std::chrono::milliseconds authRetryBackoff { 1'000 };
    // A backend request that has not ended by then fails as a time-out; an
    // upload, when nothing has moved for that long.
    std::chrono::milliseconds requestTimeout { 10'000 };
    // Real-time connection: a heartbeat per interval, and a socket whose last
    // heartbeat is still unanswered at the next one is dead; a push (join,
    // leave, acknowledged send) not answered in time has timed out; retries
    // wait 1, 2, 5 and then 10 backoff units; with no channel left the socket
    // closes after the idle delay.
    std::chrono::milliseconds realtimeHeartbeat { 25'000 };
    std::chrono::milliseconds realtimePushTimeout { 10'000 };
    std::chrono::milliseconds realtimeBackoffUnit { 1'000 };
    std::chrono::milliseconds realtimeIdleDisconnect { 50'000 };
    // Reachability of the backend: after a failure without an answer it has
    // `backendGrace` to answer anything before a probe asks it; a probe
    // waits `backendProbeTimeout`; while unreachable one goes out every
    // `backendProbeInterval`.
    std::chrono::milliseconds backendGrace { 1'500 };
    std::chrono::milliseconds backendProbeTimeout { 3'000 };
    std::chrono::milliseconds backendProbeInterval { 2'000 };
    // Dashboard: the narrow layout's drawers slide in `drawerSlide`; a resize
    // handle lights up `resizeHandleHover` after the pointer enters and fades
    // in `resizeHandleFade`; the incoming-call card slides in over
    // `incomingCallSlide` and, unanswered, declines after `incomingCallTimeout`.
    std::chrono::milliseconds drawerSlide { 250 };
    std::chrono::milliseconds resizeHandleHover { 150 };
    std::chrono::milliseconds resizeHandleFade { 200 };
    std::chrono::milliseconds incomingCallSlide { 300 };
    std::chrono::milliseconds incomingCallTimeout { 30'000 };
    // Quitting waits at most this for the last writes (presence offline).
    std::chrono::milliseconds quitGrace { 2'000 };
};

} // namespace quenli::core
