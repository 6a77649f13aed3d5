#include "signal_session.h"

#include "support/coro_test.h"

namespace quenli::testing {

SignalSession::SignalSession()
{
    using media::gst::SignalClient;
    QObject::connect(&client, &SignalClient::joined, &client, [this](const livekit::JoinResponse &j) { join = j; });
    QObject::connect(&client, &SignalClient::participantsUpdated, &client,
        [this](const QList<livekit::ParticipantInfo> &p) { updates.append(p); });
    QObject::connect(&client, &SignalClient::trackPublished, &client,
        [this](const livekit::TrackPublishedResponse &t) { published.append(t); });
    QObject::connect(&client, &SignalClient::reconnected, &client,
        [this](const livekit::ReconnectResponse &r) { reconnects.append(r); });
    QObject::connect(
        &client, &SignalClient::leaveReceived, &client, [this](const livekit::LeaveRequest &l) { leaves.append(l); });
    QObject::connect(&client, &SignalClient::failed, &client, [this](const QString &text) { failures.append(text); });
    QObject::connect(
        &client, &SignalClient::connectionLost, &client, [this](const QString &reason) { losses.append(reason); });
}

std::optional<livekit::ParticipantInfo> SignalSession::participant(const QString &identity) const
{
    std::optional<livekit::ParticipantInfo> found;
    const auto consider = [&](const livekit::ParticipantInfo &info) {
        if (QString::fromStdString(info.identity()) == identity && (!found || info.version() >= found->version()))
            found = info;
    };
    if (join) {
        consider(join->participant());
        for (const auto &other : join->other_participants())
            consider(other);
    }
    for (const auto &update : updates)
        consider(update);
    return found;
}

bool SignalSession::waitJoined()
{
    return waitUntil([&] { return join.has_value() || !failures.isEmpty(); }) && join.has_value();
}

} // namespace quenli::testing
