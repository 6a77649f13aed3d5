#pragma once

#include "core/utc_time.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {
class MessageProviders;
}

namespace quenli::flows {

/// One click on a reaction: the signed-in user's emoji on a message.
struct ReactionRequest {
    QString userId;
    QString messageId;
    /// "messages" or "direct_messages".
    QString messageTable;
    QString emoji;
    /// The creation time of the stand-in shown until the backend's row arrives.
    core::UtcTime now;
};

/// Adds or removes the signed-in user's reaction: at once in the reaction
/// holder, then on the backend, whose feed later brings the holder in line.
/// While one emoji of a message is on its way a second click on it does
/// nothing; different emojis run side by side.
class ReactionToggle {
public:
    ReactionToggle(providers::MessageProviders &messages, core::ErrorZone &zone);

    /// A refused toggle reloads the message's reactions from the backend
    /// (undoing the local change) and then reaches the caller.
    [[nodiscard]] QCoro::Task<> toggle(ReactionRequest request);

private:
    providers::MessageProviders &m_messages;
    core::ErrorZone &m_zone;
    std::shared_ptr<QSet<QString>> m_pending = std::make_shared<QSet<QString>>();
};

} // namespace quenli::flows
