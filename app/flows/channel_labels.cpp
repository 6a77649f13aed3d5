/*
 * Finds the name and server of a channel, first among the channels passed in, then in the answers
 * remembered from earlier reads, and last through the service. m_reading marks the channels being
 * read, so that later calls wait for readEnded instead of asking again.
 */
#include "flows/channel_labels.h"

#include "core/json_row.h"
#include "services/channel_service.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

namespace quenli::flows {

ChannelLabels::ChannelLabels(services::ChannelService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QCoro::Task<std::optional<ChannelLabel>> ChannelLabels::labelOf(QString channelId, QList<models::Channel> held)
{
    const auto found = std::find_if(
        held.cbegin(), held.cend(), [&](const models::Channel &channel) { return channel.id == channelId; });
    if (found != held.cend())
        co_return ChannelLabel { found->name, found->serverId };
    QPointer<ChannelLabels> guard(this);
    if (!m_read.contains(channelId)) {
        if (m_reading.contains(channelId)) {
            // readEnded is emitted for whichever channel finished, so the wait repeats until this
            // one has left m_reading.
            while (guard && m_reading.contains(channelId))
                co_await qCoro(this, &ChannelLabels::readEnded);
        } else {
            co_await read(channelId);
        }
    }
    if (!guard)
        co_return std::nullopt;
    // A failed read inserted nothing, so value() gives none here; a waiter doesn't retry by
    // itself.
    co_return m_read.value(channelId);
}

QCoro::Task<> ChannelLabels::read(QString channelId)
{
    QPointer<ChannelLabels> guard(this);
    m_reading.insert(channelId);
    std::optional<QJsonObject> row;
    bool answered = false;
    try {
        auto lookup = m_service.fetchChannelLabel(channelId);
        row = co_await lookup;
        answered = true;
    } catch (...) {
        answered = false;
    }
    if (!guard)
        co_return;
    // The mark is removed and the answer kept before the signal below, because resumed waiters
    // look at both.
    m_reading.remove(channelId);
    if (answered) {
        std::optional<ChannelLabel> label;
        if (row)
            label = ChannelLabel { core::textIn(*row, u"name").value_or(QString()), core::textIn(*row, u"server_id") };
        // An answer without a row is remembered as none, so that channel isn't read again.
        m_read.insert(channelId, label);
    }
    emit readEnded(channelId);
}

} // namespace quenli::flows
