#pragma once

#include "gateway/realtime/channel.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

namespace quenli::gateway::realtime {

class RealtimeSocket;

/// What one change sends to some of its subscribers, found while their
/// checks ran; sent once every change committed before it has been.
struct ChangeDelivery {
    struct Push {
        QPointer<RealtimeSocket> socket;
        std::shared_ptr<Channel> channel;
        qsizetype payload = 0; // index into payloads
    };
    QList<Push> pushes;
    /// The postgres_changes payloads, each shared by every push that sends
    /// the same ids and data.
    QList<QJsonObject> payloads;
};

/// All a change sends, in parts ready one after another.
using ChangeDeliveries = std::vector<QCoro::Task<ChangeDelivery>>;

} // namespace quenli::gateway::realtime
