#pragma once

#include "core/utc_time.h"
#include "models/attachment.h"
#include "models/message.h"
#include "models/message_reaction.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Rows per page of a conversation.
inline constexpr int kMessagePageSize = 50;

/// Where an older page starts: strictly before this message. Pages are
/// ordered by creation time and then id, both newest first, so messages
/// written in the same microsecond are neither skipped nor repeated at a
/// page boundary.
struct MessageCursor {
    core::UtcTime createdAt;
    QString id;

    template <class M> static MessageCursor of(const M &message) { return { message.createdAt, message.id }; }
};

/// Channel messages ("messages"), direct messages ("direct_messages"), their
/// pins and their reactions ("message_reactions"). Stateless; every failure
/// of the backend reaches the caller unchanged.
class MessageService {
public:
    explicit MessageService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// At most one page, newest first.
    [[nodiscard]] QCoro::Task<QList<models::Message>> fetchMessages(
        QString channelId, std::optional<MessageCursor> before = {});
    /// Both directions of the conversation between A and B, at most one page, newest first.
    [[nodiscard]] QCoro::Task<QList<models::DirectMessage>> fetchDirectMessages(
        QString userA, QString userB, std::optional<MessageCursor> before = {});

    /// Sends as the signed-in account's user; absent values are left out of
    /// the row. The stored row comes back with its id and time. With `id`
    /// the row gets that id, and a send whose row an earlier attempt with
    /// the same id already stored (its answer lost) gives back that row
    /// instead of a second one.
    [[nodiscard]] QCoro::Task<models::Message> sendMessage(QString channelId, std::optional<QString> content,
        std::optional<QList<models::Attachment>> attachments = {}, std::optional<QString> replyTo = {},
        std::optional<QString> id = {});
    [[nodiscard]] QCoro::Task<models::DirectMessage> sendDirectMessage(std::optional<QString> content,
        QString recipientId, std::optional<QList<models::Attachment>> attachments = {},
        std::optional<QString> replyTo = {}, std::optional<QString> id = {});

    // A change that reaches no row (gone, or not visible to the user) fails
    // instead of passing for done.
    [[nodiscard]] QCoro::Task<> editMessage(QString messageId, QString content);
    [[nodiscard]] QCoro::Task<> editDirectMessage(QString messageId, QString content);
    [[nodiscard]] QCoro::Task<> deleteMessage(QString messageId);
    [[nodiscard]] QCoro::Task<> deleteDirectMessage(QString messageId);
    /// `userId`: the pinning user's users id.
    [[nodiscard]] QCoro::Task<> pinMessage(QString messageId, QString userId);
    [[nodiscard]] QCoro::Task<> pinDirectMessage(QString messageId, QString userId);
    [[nodiscard]] QCoro::Task<> unpinMessage(QString messageId);
    [[nodiscard]] QCoro::Task<> unpinDirectMessage(QString messageId);

    /// Every pinned message, newest message first (not newest pin).
    [[nodiscard]] QCoro::Task<QList<models::Message>> fetchPinnedMessages(QString channelId);
    [[nodiscard]] QCoro::Task<QList<models::DirectMessage>> fetchPinnedDirectMessages(QString userA, QString userB);

    /// One request for all ids; none for an empty list.
    [[nodiscard]] QCoro::Task<QList<models::MessageReaction>> fetchReactionsBatch(QStringList messageIds);
    /// Adds the user's emoji on the message, or removes it when present.
    /// `messageTable`: "messages" or "direct_messages".
    [[nodiscard]] QCoro::Task<> toggleReaction(QString emoji, QString messageId, QString messageTable, QString userId);

private:
    [[nodiscard]] QCoro::Task<QString> senderId();
    /// Inserts `row` and gives back the stored row, or, when `id` names a
    /// row that is already stored, that one.
    [[nodiscard]] QCoro::Task<QJsonObject> insertOnce(QString table, QJsonObject row, std::optional<QString> id);
    [[nodiscard]] QCoro::Task<> changeOne(QString table, QString messageId, QJsonObject values);
    [[nodiscard]] QCoro::Task<> deleteOne(QString table, QString messageId);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
