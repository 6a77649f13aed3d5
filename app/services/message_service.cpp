/*
 * Reads and writes channel messages, direct messages, pins and reactions as rows behind a
 * PostgREST client, turning the returned JSON into models. The two kinds of message live in
 * separate tables but share the same steps: sends build a row and go through insertOnce, while
 * edits, pins and unpins go through changeOne and deletes through deleteOne. The page fetches
 * combine a filter, the newestFirst order and the page size, and that order has to agree with the
 * cursor comparison in olderThan. The service holds nothing but a reference to the client, so the
 * client must outlive it and its running coroutines.
 */
#include "services/message_service.h"

#include "core/errors.h"
#include "services/backend_names.h"
#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quenli::services {

namespace {

using supabase::Condition;

const QString kMessages = QStringLiteral("messages");
const QString kDirectMessages = QStringLiteral("direct_messages");
const QString kReactions = QStringLiteral("message_reactions");
const QString kPinnedAt = QStringLiteral("pinned_at");
const QString kPinnedBy = QStringLiteral("pinned_by");
const QString kSenderId = QStringLiteral("sender_id");
const QString kMessageId = QStringLiteral("message_id");

// Both directions of one conversation. Values inside the tree are always
// quoted, so an id from a preference cannot widen the filter.
Condition pairOf(const QString &a, const QString &b)
{
    // The result is the same whichever user is passed first, so callers need not sort the two ids.
    return Condition::anyOf({ Condition::allOf({ Condition::eq(kSenderId, a), Condition::eq(kRecipientId, b) }),
        Condition::allOf({ Condition::eq(kSenderId, b), Condition::eq(kRecipientId, a) }) });
}

// Strictly older than the cursor in (created_at, id) order.
Condition olderThan(const MessageCursor &cursor)
{
    // The second branch settles ties on the time. With the cursor at (T, b), a row (T, a) passes,
    // (T, b) itself does not, and a row with an earlier time passes whatever its id. Comparing the
    // time alone would lose the rest of a group of equal times that a page boundary cuts through.
    return Condition::anyOf({ Condition::lt(kCreatedAt, cursor.createdAt),
        Condition::allOf({ Condition::eq(kCreatedAt, cursor.createdAt), Condition::lt(kId, cursor.id) }) });
}

// olderThan compares the same two keys in the same precedence, so a change to the sort here needs
// the matching change there, or pages will skip or repeat rows.
void newestFirst(supabase::PostgrestQuery &query)
{
    query.order(kCreatedAt).order(kId);
}

// Keeps the order of the reply. An element that is not an object reaches fromJson as an empty
// object, so how it is treated is up to the model.
template <class M> QList<M> readRows(const QJsonArray &rows)
{
    QList<M> list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows)
        list.append(M::fromJson(row.toObject()));
    return list;
}

QJsonArray attachmentsJson(const QList<models::Attachment> &attachments)
{
    QJsonArray array;
    for (const models::Attachment &attachment : attachments)
        array.append(attachment.toJson());
    return array;
}

// Absent and empty differ: an absent value leaves its key out of the row, while an empty string or
// an empty attachment list is written as such.
void addOptional(QJsonObject &row, const std::optional<QString> &content,
    const std::optional<QList<models::Attachment>> &attachments, const std::optional<QString> &replyTo)
{
    if (content)
        row.insert(QLatin1String("content"), *content);
    if (attachments)
        row.insert(QLatin1String("attachments"), attachmentsJson(*attachments));
    if (replyTo)
        row.insert(QLatin1String("reply_to"), *replyTo);
}

// Both columns travel together, so a pin sets time and user in one update and an unpin clears
// both.
QJsonObject pinValues(const QJsonValue &at, const QJsonValue &by)
{
    QJsonObject values;
    values.insert(kPinnedAt, at);
    values.insert(kPinnedBy, by);
    return values;
}

QJsonObject contentValue(const QString &content)
{
    QJsonObject values;
    values.insert(QLatin1String("content"), content);
    return values;
}

// toggleReaction uses this row twice, as the filter of its look-up and as the row to insert, so a
// column added here takes part in both.
QJsonObject reactionRow(const QString &messageId, const QString &table, const QString &userId, const QString &emoji)
{
    QJsonObject row;
    row.insert(kMessageId, messageId);
    row.insert(QLatin1String("message_table"), table);
    row.insert(QLatin1String("user_id"), userId);
    row.insert(QLatin1String("emoji"), emoji);
    return row;
}

// Row-level security hides rows instead of refusing: an update or delete that
// reached nothing must not pass for done.
core::PostgrestError nothingChanged(const QString &table, const QString &messageId)
{
    // PGRST116 is the code PostgREST itself gives when a request for a single row finds none, so a
    // caller can treat both cases alike. The details name the table and id for diagnosis.
    return core::PostgrestError(QStringLiteral("Message not found or not yours to change"), QStringLiteral("PGRST116"),
        table + QStringLiteral(": no row with id ") + messageId + QStringLiteral(" was changed"), {}, 404);
}

} // namespace

// The parameters of these coroutines are taken by value so that the coroutine frame owns them: a
// reference could dangle once the caller's expression has ended while the request is still
// pending.
QCoro::Task<QList<models::Message>> MessageService::fetchMessages(
    QString channelId, std::optional<MessageCursor> before)
{
    supabase::PostgrestQuery query = m_client.from(kMessages);
    query.select().eq(QStringLiteral("channel_id"), channelId);
    if (before)
        query.filter(olderThan(*before));
    newestFirst(query);
    query.limit(kMessagePageSize);
    const QJsonArray rows = co_await query.execute();
    co_return readRows<models::Message>(rows);
}

QCoro::Task<QList<models::DirectMessage>> MessageService::fetchDirectMessages(
    QString userA, QString userB, std::optional<MessageCursor> before)
{
    supabase::PostgrestQuery query = m_client.from(kDirectMessages);
    query.select();
    // One "and" keeps the two trees in one parameter.
    if (before)
        query.filter(Condition::allOf({ pairOf(userA, userB), olderThan(*before) }));
    else
        query.filter(pairOf(userA, userB));
    newestFirst(query);
    query.limit(kMessagePageSize);
    const QJsonArray rows = co_await query.execute();
    co_return readRows<models::DirectMessage>(rows);
}

// Translates the signed-in account into the id of its row in "users": the account's id is matched
// against auth_id, and the row's own id is what messages carry as sender. Without a signed-in user
// it throws before making a request. The look-up runs anew for each send, as nothing is cached.
QCoro::Task<QString> MessageService::senderId()
{
    const std::optional<supabase::AuthUser> user = m_client.auth().user();
    if (!user)
        throw core::PlainError(QStringLiteral("Not authenticated"));
    supabase::PostgrestQuery query = m_client.from(QStringLiteral("users"));
    query.select(kId).eq(QStringLiteral("auth_id"), user->id());
    const QJsonObject row = co_await query.single();
    co_return row.value(kId).toString();
}

QCoro::Task<models::Message> MessageService::sendMessage(QString channelId, std::optional<QString> content,
    std::optional<QList<models::Attachment>> attachments, std::optional<QString> replyTo, std::optional<QString> id)
{
    const QString sender = co_await senderId();
    QJsonObject row;
    // The id goes into the row and also to insertOnce, which needs it to recognise a row stored by
    // an earlier attempt. Without one, the key is left out of the row and a repeated send is a new
    // insert.
    if (id)
        row.insert(kId, *id);
    row.insert(QLatin1String("channel_id"), channelId);
    row.insert(QLatin1String("user_id"), sender);
    addOptional(row, content, attachments, replyTo);
    const QJsonObject stored = co_await insertOnce(kMessages, row, id);
    co_return models::Message::fromJson(stored);
}

QCoro::Task<models::DirectMessage> MessageService::sendDirectMessage(std::optional<QString> content,
    QString recipientId, std::optional<QList<models::Attachment>> attachments, std::optional<QString> replyTo,
    std::optional<QString> id)
{
    const QString sender = co_await senderId();
    QJsonObject row;
    if (id)
        row.insert(kId, *id);
    // Direct messages name their sender in sender_id, where channel messages use user_id;
    // insertOnce tells the two apart by this key.
    row.insert(kSenderId, sender);
    row.insert(kRecipientId, recipientId);
    addOptional(row, content, attachments, replyTo);
    const QJsonObject stored = co_await insertOnce(kDirectMessages, row, id);
    co_return models::DirectMessage::fromJson(stored);
}

// Tries the insert first and reads only after a conflict, so the usual send costs one request. For
// example, an attempt stores row X but its answer is lost; the retry with id X gets 23505, reads
// row X, finds the same sender and returns it. The contents are not compared, so the caller gets
// what was stored the first time.
QCoro::Task<QJsonObject> MessageService::insertOnce(QString table, QJsonObject row, std::optional<QString> id)
{
    std::exception_ptr failure;
    try {
        supabase::PostgrestQuery insert = m_client.from(table);
        insert.insert(row).select();
        co_return co_await insert.single();
    } catch (const core::PostgrestError &error) {
        // 23505: unique violation, here of the primary key an earlier attempt took.
        if (!id || error.code() != QLatin1String("23505"))
            throw;
        // A co_await is not allowed inside a catch handler, so the exception is kept here and the
        // look-up happens after the block. Reaching this line also means that `id` has a value,
        // which the dereference below relies on.
        failure = std::current_exception();
    }
    supabase::PostgrestQuery stored = m_client.from(table);
    stored.select().eq(kId, *id);
    const std::optional<QJsonObject> found = co_await stored.maybeSingle();
    // Another sender's row under that id: the first failure stands.
    const QString sender = row.contains(kSenderId) ? kSenderId : QStringLiteral("user_id");
    // When no row is visible under the id, or it belongs to someone else, the caller sees the
    // original unique violation instead of a foreign message passed off as its own.
    if (!found || found->value(sender) != row.value(sender))
        std::rethrow_exception(failure);
    co_return *found;
}

// Asking for the id with select makes the update return the rows it touched. That is how an update
// that matched nothing, which the backend does not report as an error, can be told from a
// successful one.
QCoro::Task<> MessageService::changeOne(QString table, QString messageId, QJsonObject values)
{
    supabase::PostgrestQuery query = m_client.from(table);
    query.update(values).eq(kId, messageId).select(kId);
    const QJsonArray changed = co_await query.execute();
    if (changed.isEmpty())
        throw nothingChanged(table, messageId);
}

// Works like changeOne: the delete returns the ids of the removed rows, and an empty answer
// becomes an error. Deleting the same message twice therefore fails the second time.
QCoro::Task<> MessageService::deleteOne(QString table, QString messageId)
{
    supabase::PostgrestQuery query = m_client.from(table);
    query.remove().eq(kId, messageId).select(kId);
    const QJsonArray removed = co_await query.execute();
    if (removed.isEmpty())
        throw nothingChanged(table, messageId);
}

QCoro::Task<> MessageService::editMessage(QString messageId, QString content)
{
    co_await changeOne(kMessages, messageId, contentValue(content));
}

QCoro::Task<> MessageService::editDirectMessage(QString messageId, QString content)
{
    co_await changeOne(kDirectMessages, messageId, contentValue(content));
}

QCoro::Task<> MessageService::deleteMessage(QString messageId)
{
    co_await deleteOne(kMessages, messageId);
}

QCoro::Task<> MessageService::deleteDirectMessage(QString messageId)
{
    co_await deleteOne(kDirectMessages, messageId);
}

QCoro::Task<> MessageService::pinMessage(QString messageId, QString userId)
{
    // The pin time comes from the client's clock, not from the database.
    const QJsonObject values = pinValues(m_client.clock().now().toIso(), userId);
    co_await changeOne(kMessages, messageId, values);
}

QCoro::Task<> MessageService::pinDirectMessage(QString messageId, QString userId)
{
    const QJsonObject values = pinValues(m_client.clock().now().toIso(), userId);
    co_await changeOne(kDirectMessages, messageId, values);
}

QCoro::Task<> MessageService::unpinMessage(QString messageId)
{
    // The nulls have to be sent explicitly, because an update leaves columns that are missing from
    // its values as they were.
    const QJsonObject values = pinValues(QJsonValue::Null, QJsonValue::Null);
    co_await changeOne(kMessages, messageId, values);
}

QCoro::Task<> MessageService::unpinDirectMessage(QString messageId)
{
    const QJsonObject values = pinValues(QJsonValue::Null, QJsonValue::Null);
    co_await changeOne(kDirectMessages, messageId, values);
}

QCoro::Task<QList<models::Message>> MessageService::fetchPinnedMessages(QString channelId)
{
    supabase::PostgrestQuery query = m_client.from(kMessages);
    // A message counts as pinned when pinned_at is set; pinned_by is not consulted. No limit is
    // applied here, unlike in the paged fetches.
    query.select().eq(QStringLiteral("channel_id"), channelId).notIs(kPinnedAt, supabase::Is::Null);
    newestFirst(query);
    const QJsonArray rows = co_await query.execute();
    co_return readRows<models::Message>(rows);
}

QCoro::Task<QList<models::DirectMessage>> MessageService::fetchPinnedDirectMessages(QString userA, QString userB)
{
    supabase::PostgrestQuery query = m_client.from(kDirectMessages);
    query.select().filter(pairOf(userA, userB)).notIs(kPinnedAt, supabase::Is::Null);
    newestFirst(query);
    const QJsonArray rows = co_await query.execute();
    co_return readRows<models::DirectMessage>(rows);
}

QCoro::Task<QList<models::MessageReaction>> MessageService::fetchReactionsBatch(QStringList messageIds)
{
    // With no ids there is nothing to match, so the answer is given without a request.
    if (messageIds.isEmpty()) {
        QList<models::MessageReaction> none;
        co_return none;
    }
    supabase::PostgrestQuery query = m_client.from(kReactions);
    // The filter looks at message_id alone and not at message_table, so one call can cover ids
    // from both message tables. Ids without reactions simply add no rows.
    query.select().in(kMessageId, messageIds);
    const QJsonArray rows = co_await query.execute();
    co_return readRows<models::MessageReaction>(rows);
}

QCoro::Task<> MessageService::toggleReaction(QString emoji, QString messageId, QString messageTable, QString userId)
{
    const QJsonObject row = reactionRow(messageId, messageTable, userId, emoji);
    supabase::PostgrestQuery lookup = m_client.from(kReactions);
    lookup.select(kId);
    // Each column of the row becomes an equality filter, so the look-up finds exactly the reaction
    // that the insert below would create: same message, table, user and emoji.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        lookup.eq(it.key(), it.value().toString());
    const std::optional<QJsonObject> existing = co_await lookup.maybeSingle();
    if (!existing) {
        supabase::PostgrestQuery insert = m_client.from(kReactions);
        insert.insert(row);
        co_await insert.execute();
        co_return;
    }
    // Removes by the id just read. Unlike deleteOne, it does not ask for the removed rows, so a
    // reaction that has vanished in the meantime raises no error here.
    supabase::PostgrestQuery remove = m_client.from(kReactions);
    remove.remove().eq(kId, existing->value(kId).toString());
    co_await remove.execute();
}

} // namespace quenli::services
