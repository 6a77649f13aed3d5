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
        QJsonObject payload; // of the postgres_changes push
    };
    QList<Push> pushes;
};

} // namespace quenli::gateway::realtime
