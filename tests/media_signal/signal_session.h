#pragma once

#include "media/gst/signal_client.h"

#include <QList>
#include <QStringList>

namespace quenli::testing {

/// A SignalClient with everything it reported, for tests to wait on.
struct SignalSession {
    SignalSession();

    /// The newest state of the participant with `identity` from the join and
    /// the updates, or nullopt when none was seen.
    std::optional<livekit::ParticipantInfo> participant(const QString &identity) const;
    /// Waits for the join (or a failure); false on a failure or time-out.
    bool waitJoined();

    media::gst::SignalClient client;
    std::optional<livekit::JoinResponse> join;
    QList<livekit::ParticipantInfo> updates;
    QList<livekit::TrackPublishedResponse> published;
    QList<livekit::ReconnectResponse> reconnects;
    QList<livekit::LeaveRequest> leaves;
    QStringList failures;
    QStringList losses;
};

} // namespace quenli::testing
