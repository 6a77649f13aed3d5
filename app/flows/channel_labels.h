#pragma once

#include "models/channel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::services {
class ChannelService;
}

namespace quenli::flows {

/// What a notice shows of a message's channel.
struct ChannelLabel {
    QString name;
    std::optional<QString> serverId;

    bool operator==(const ChannelLabel &) const = default;
};

/// Channel names for notices: from the channels the client holds, else read
/// once per channel and remembered. Messages of one channel arriving together
/// share one read.
class ChannelLabels final : public QObject {
    Q_OBJECT
public:
    explicit ChannelLabels(services::ChannelService &service, QObject *parent = nullptr);

    /// None when the channel is neither held nor readable; a failed read is
    /// tried again for the next message.
    [[nodiscard]] QCoro::Task<std::optional<ChannelLabel>> labelOf(QString channelId, QList<models::Channel> held);

signals:
    void readEnded(const QString &channelId);

private:
    [[nodiscard]] QCoro::Task<> read(QString channelId);

    services::ChannelService &m_service;
    QHash<QString, std::optional<ChannelLabel>> m_read;
    QSet<QString> m_reading;
};

} // namespace quenli::flows
