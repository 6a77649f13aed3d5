#pragma once

#include "gateway/realtime/channel.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QList>

#include <memory>
#include <vector>

namespace quenli::gateway::realtime {

class RealtimeSocket;

/// A channel and its socket, which lives as long as the channel is joined.
struct Listener {
    RealtimeSocket *socket = nullptr;
    std::shared_ptr<Channel> channel;
};

/// What one change sends to some of its subscribers, found while their
/// checks ran; sent once every change committed before it has been.
struct ChangeDelivery {
    struct Push {
        const Listener *to = nullptr; // in what `listeners` keeps
        qsizetype payload = 0; // index into payloads
    };
    QList<Push> pushes;
    /// The postgres_changes payloads, each shared by every push that sends
    /// the same ids and data.
    QList<QJsonObject> payloads;
    /// The listeners the pushes point to, kept once for all of them rather
    /// than counted for each.
    std::shared_ptr<const void> listeners;
};

/// All a change sends, in parts ready one after another.
using ChangeDeliveries = std::vector<QCoro::Task<ChangeDelivery>>;

} // namespace quenli::gateway::realtime
