#pragma once

#include "core/clock.h"
#include "flows/channel_labels.h"
#include "flows/flow_context.h"
#include "models/friendship.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::flows {

/// New messages and calls outside the open conversation: unread marks, the
/// last activity of direct-message partners, in-app banners while the window
/// has the focus and the call toast while it has not (message toasts are the
/// push notifications' own).
class NoticeRouter final : public QObject {
    Q_OBJECT
public:
    NoticeRouter(
        FlowContext context, const core::Clock &clock, std::function<bool()> isFocused, QObject *parent = nullptr);

    /// A new row of "messages" / "direct_messages" from the global feed.
    void onChannelMessage(const QJsonObject &row);
    void onDirectMessage(const QJsonObject &row);
    void onIncomingCallChanged(
        const std::optional<models::Friendship> &previous, const std::optional<models::Friendship> &next);

private:
    [[nodiscard]] QCoro::Task<> showMessageBanner(QString channelId, QString content, QString senderId);
    void showDmBanner(const QString &content, const QString &senderId);

    FlowContext m_context;
    const core::Clock &m_clock;
    std::function<bool()> m_isFocused;
    ChannelLabels *m_labels;
};

} // namespace quenli::flows
