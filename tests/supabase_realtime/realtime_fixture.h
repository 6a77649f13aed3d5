/*
 * Sets up a real-time client on a fake server for tests. RealtimeFixture starts the server, points
 * the client at its address with the ws scheme and collects what reaches the error zone as text.
 * StatusLog records a channel's status events, and joined() uses it to wait until a subscription
 * is complete.
 */
#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/fake_realtime_server.h"

#include <QTest>

#include <memory>

namespace quenli::testing {

using namespace std::chrono_literals;

inline const QString kRealtimeAnonKey = QStringLiteral("anon-key");

/// Timers in milliseconds; no heartbeat unless a test asks for one.
inline core::Timings fastRealtimeTimings()
{
    core::Timings timings;
    // One hour, far beyond the length of a test.
    timings.realtimeHeartbeat = 3'600'000ms;
    timings.realtimePushTimeout = 3'000ms;
    timings.realtimeBackoffUnit = 10ms;
    timings.realtimeIdleDisconnect = 30ms;
    return timings;
}

/// What a channel's status callback heard.
struct StatusLog {
    QList<supabase::ChannelStatusEvent> events;

    std::function<void(const supabase::ChannelStatusEvent &)> recorder()
    {
        return [this](const supabase::ChannelStatusEvent &event) { events.append(event); };
    }
    int count(supabase::ChannelStatus status) const
    {
        return int(std::count_if(events.cbegin(), events.cend(), [&](const auto &e) { return e.status == status; }));
    }
    // The flag must match exactly, so a first join does not count as a rejoin or the other way
    // round.
    bool subscribed(bool rejoined = false) const
    {
        return std::any_of(events.cbegin(), events.cend(),
            [&](const auto &e) { return e.status == supabase::ChannelStatus::Subscribed && e.rejoined == rejoined; });
    }
};

/// A real-time client on a fake server, its failures collected.
struct RealtimeFixture {
    explicit RealtimeFixture(core::Timings timings = fastRealtimeTimings())
        : zone([this](std::exception_ptr error) { failures.append(core::describeException(error)); })
    {
        // A constructor cannot make the test function return, so this ends the program.
        if (!server.listen())
            qFatal("the fake real-time server could not listen");
        QUrl endpoint = server.baseUrl();
        endpoint.setScheme(QStringLiteral("ws"));
        endpoint.setPath(QStringLiteral("/realtime/v1"));
        client = std::make_unique<supabase::RealtimeClient>(endpoint, kRealtimeAnonKey, timings);
        client->setErrorZone(&zone);
    }

    /// A subscribed channel; fails the test (returns null) when it does not join.
    supabase::RealtimeChannel *joined(supabase::RealtimeChannel *channel, StatusLog &log)
    {
        channel->subscribe(log.recorder());
        // Both ends must agree: the client has reported the join and the server lists the channel.
        if (!waitUntil([&] { return log.subscribed() && server.isJoined(channel->name()); }))
            return nullptr;
        return channel;
    }

    // The order matters at destruction, which runs in reverse: the client goes first, while the
    // zone it points to, the list that zone appends to and the server still exist.
    FakeRealtimeServer server;
    QStringList failures;
    core::ErrorZone zone;
    std::unique_ptr<supabase::RealtimeClient> client;
};

} // namespace quenli::testing
