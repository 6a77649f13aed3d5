#pragma once

#include "gateway/realtime/channel.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <memory>

namespace quenli::gateway::realtime {

class RealtimeSocket;

/// What one change sends, found while its checks ran; sent once every
/// change committed before it has been.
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

} // namespace quenli::gateway::realtime
