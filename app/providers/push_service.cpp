/*
 * Turns rows inserted into two realtime feeds, and calls the application reports, into desktop
 * toasts. initialize() has to come first, because it sets the user and the toast service that the
 * message handlers test before doing anything else. A row then passes local checks, database
 * look-ups and a text replacement before showToast() picks a picture, counts the toast under its
 * tag and shows it. The handlers are coroutines, so the user can change or the object can go away
 * at an await; guards and stillFor() end such stale work. The tag ties a toast to its count and
 * its later removal.
 */
#include "providers/push_service.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "platform/host_contract.h"
#include "services/invite_service.h"
#include "services/notification_policy.h"
#include "supabase/postgrest_query.h"
#include "supabase/realtime_client.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"
#include "utils/invite_reference.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace quenli::providers {

using services::InviteService;
using services::NotificationMode;

QString PushService::defaultAppId()
{
    // The macro has to expand to a string literal, as QStringLiteral accepts nothing else.
    return QStringLiteral(QUENLI_NOTIFICATION_APP_ID);
}

// Members are initialised in the order the class declares them: m_images reads m_options and
// m_network, so both must stay declared before it. The `options` parameter is moved from, hence
// tempDir is taken from m_options.
PushService::PushService(supabase::SupabaseClient &client, platform::ToastService *toasts,
    core::Preferences &preferences, core::ErrorZone &zone, const core::Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_platformToasts(toasts)
    , m_preferences(preferences)
    , m_zone(zone)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
    , m_images(*m_network, clock, m_options.tempDir)
{
}

PushService::~PushService()
{
    // Reaches into the client to remove the channels, so the client has to outlive this object.
    dispose();
}

void PushService::initialize(const QString &userId)
{
    // Set before the toast service is tried, so userId() answers even when no toasts can be shown.
    m_userId = userId;
    // Once m_toasts is set, later sign-ins skip this block. After a failed set-up it stays null,
    // and the next initialize() tries again.
    if (m_platformToasts && !m_toasts
        && m_platformToasts->initialize(kAppName, m_options.appId, QString(kActivatorId))) {
        m_toasts = m_platformToasts;
        // The handler is stored in a service this object does not own, so it holds a QPointer,
        // which turns null on destruction, instead of a bare `this`.
        QPointer<PushService> guard(this);
        m_toasts->setClickHandler([guard](const QString &payload) {
            if (guard)
                guard->handleToastClick(payload);
        });
    }
    // Closes the feeds of an earlier call. Without this a second initialize() would leave the old
    // subscriptions running beside the new ones, and one message could be handled twice.
    dispose();
    // Without a toast service every message would cost look-ups for nothing.
    if (!m_toasts)
        return;
    QPointer<PushService> guard(this);
    supabase::RealtimeClient &realtime = m_client.realtime();
    m_messages = realtime.channel(QStringLiteral("push-messages"));
    // The handler is attached before subscribe(), so it is in place when the first row arrives. It
    // is a plain callback that cannot await, so the handler's task goes to core::detach together
    // with the error zone.
    m_messages->onPostgresChanges(supabase::ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt,
        [guard](const supabase::ChangePayload &change) {
            if (guard)
                core::detach(guard->m_zone, guard->handleChannelMessage(change.record));
        });
    m_messages->subscribe();
    m_directMessages = realtime.channel(QStringLiteral("push-dms"));
    m_directMessages->onPostgresChanges(supabase::ChangeEvent::Insert, QStringLiteral("direct_messages"), std::nullopt,
        [guard](const supabase::ChangePayload &change) {
            if (guard)
                core::detach(guard->m_zone, guard->handleDirectMessage(change.record));
        });
    m_directMessages->subscribe();
    // A click on a toast of this application while it was closed started it:
    // that conversation opens now that everything is set up.
    if (m_toasts) {
        // The tap callback must be set before initialize() for this click to open anything, since
        // handleToastClick() skips an unset callback.
        if (const std::optional<QString> payload = m_toasts->takeLaunchPayload())
            handleToastClick(*payload);
    }
}

// Until the delete has been answered the user and the feeds stay in place, so messages can still
// raise toasts. Resetting m_userId afterwards makes handlers that are still waiting stop at their
// next stillFor() check.
QCoro::Task<> PushService::cleanup(QString userId)
{
    QPointer<PushService> guard(this);
    co_await unregisterToken(userId);
    if (!guard)
        co_return;
    dispose();
    m_userId.reset();
    m_ownUsername.reset();
    m_pending.clear();
}

QCoro::Task<> PushService::unregisterToken(QString userId)
{
    // A null string means success. An exception with an empty text still yields a non-null string,
    // so it is logged too.
    QString failure;
    try {
        supabase::PostgrestQuery query = m_client.from(QStringLiteral("push_subscriptions"));
        // Filters by user alone, so the rows of the user's other devices are deleted as well.
        query.remove().eq(QStringLiteral("user_id"), userId);
        co_await query.execute();
    } catch (const std::exception &error) {
        // The failure is logged and not passed on, so cleanup() goes on to close the feeds and
        // forget the user.
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isNull())
        qCDebug(core::lcServices).noquote()
            << QStringLiteral("PushService: unregisterToken DB delete failed: ") + failure;
}

void PushService::dispose()
{
    // A QPointer is null when its channel was never opened or is already destroyed, so calling
    // this repeatedly does no harm. The user, the counts and the toast service are left as they
    // are.
    for (QPointer<supabase::RealtimeChannel> *channel : { &m_messages, &m_directMessages }) {
        if (*channel)
            m_client.realtime().removeChannel(*channel);
        *channel = nullptr;
    }
}

void PushService::setActiveContext(const std::optional<QString> &channelId, const std::optional<QString> &dmFriendId)
{
    // The prefixes must match the tags the two message handlers build, or the toast and its count
    // would stay. Both ids may be given at once, and with neither nothing happens.
    QStringList tags;
    if (channelId)
        tags << QStringLiteral("channel-") + *channelId;
    if (dmFriendId)
        tags << QStringLiteral("dm-") + *dmFriendId;
    for (const QString &tag : tags) {
        // Forgetting the count lets the next message show its own text again: it counts as 1, not
        // as one more on top of those already read.
        m_pending.remove(tag);
        if (m_toasts)
            m_toasts->remove(tag);
    }
}

// Neither the window focus nor the enabled setting is consulted here, so the caller decides
// whether a call is announced. The tag uses the friendship id, which dismissCallNotification()
// needs again, while the payload carries the friend id for the click.
QCoro::Task<> PushService::showCallNotification(QString callerName, QString friendId, QString friendshipId)
{
    const QJsonObject payload { { QStringLiteral("friend_id"), friendId } };
    co_await showToast(QStringLiteral("Incoming Call"), callerName + QStringLiteral(" is calling you"),
        QStringLiteral("call-") + friendshipId, payload, std::nullopt, std::nullopt);
}

void PushService::dismissCallNotification(const QString &friendshipId)
{
    const QString tag = QStringLiteral("call-") + friendshipId;
    // Drops the count too, so the next call of this friendship shows the caller's text and not a
    // number of messages.
    m_pending.remove(tag);
    if (m_toasts)
        m_toasts->remove(tag);
}

void PushService::reloadPreferences()
{
    // Both handlers read the settings again for each message that gets this far, so a change
    // applies from the next one on. A setting that was never stored counts as on.
    m_enabled = m_preferences.getBool(kEnabledKey).value_or(true);
    m_sound = m_preferences.getBool(kSoundKey).value_or(true);
}

// Compares with the user id the handler copied at its start. After a sign-out or a change of
// account during an await it is false, and a message meant for the former user is dropped.
bool PushService::stillFor(const QPointer<PushService> &guard, const QString &userId) const
{
    return guard && m_userId == userId;
}

// The tests that need no network come first, so the user's own messages, a focused window or
// disabled notifications cost no query.
QCoro::Task<> PushService::handleChannelMessage(QJsonObject row)
{
    const std::optional<QString> senderId = core::textIn(row, u"user_id");
    const QString channelId = core::textIn(row, u"channel_id").value_or(QString());
    if (!senderId || !m_userId || !m_toasts)
        co_return;
    const QString userId = *m_userId;
    if (*senderId == userId || m_windowFocused)
        co_return;
    reloadPreferences();
    if (!m_enabled)
        co_return;
    QPointer<PushService> guard(this);

    // A failed look-up does not end the handler: without a row there is no server id, the server
    // mode stays All and the channel is called "unknown".
    const auto channel = co_await lookup(
        QStringLiteral("channels"), QStringLiteral("server_id,name"), QStringLiteral("id"), channelId);
    if (!stillFor(guard, userId))
        co_return;
    const std::optional<QString> serverId = channel ? core::textIn(*channel, u"server_id") : std::nullopt;
    NotificationMode serverMode = NotificationMode::All;
    if (serverId) {
        serverMode
            = co_await modeOf(QStringLiteral("server_notification_settings"), QStringLiteral("server_id"), *serverId);
        if (!stillFor(guard, userId))
            co_return;
    }
    NotificationMode channelMode = NotificationMode::All;
    // A server set to Mentions or Muted skips this query, and channelMode keeps its All when the
    // two are combined.
    if (serverMode == NotificationMode::All) {
        channelMode
            = co_await modeOf(QStringLiteral("channel_notification_settings"), QStringLiteral("channel_id"), channelId);
        if (!stillFor(guard, userId))
            co_return;
    }
    const NotificationMode mode = effectiveNotificationMode(serverMode, channelMode);
    // Leaves before the sender, invite and user name look-ups, which a muted message does not
    // need.
    if (mode == NotificationMode::Muted)
        co_return;

    const Sender sender = co_await senderOf(*senderId);
    if (!stillFor(guard, userId))
        co_return;
    const QString channelName
        = channel ? core::textIn(*channel, u"name").value_or(QStringLiteral("unknown")) : QStringLiteral("unknown");
    const QString raw = core::textIn(row, u"content").value_or(QStringLiteral("Attachment"));
    // The replaced text is both what decideChannelNotice() judges and what the toast shows.
    const QString text = co_await replaceInvite(raw);
    if (!stillFor(guard, userId))
        co_return;

    std::optional<QString> own;
    // The user's own name is looked up for the Mentions mode alone; otherwise `own` stays empty.
    if (mode == NotificationMode::Mentions) {
        own = co_await ownUsername();
        if (!stillFor(guard, userId))
            co_return;
    }
    if (!decideChannelNotice(serverMode, channelMode, text, own))
        co_return;

    QJsonObject payload { { QStringLiteral("channel_id"), channelId } };
    // An unknown server is written as an explicit null, so the key is present in each channel
    // payload.
    payload.insert(QStringLiteral("server_id"), serverId ? QJsonValue(*serverId) : QJsonValue(QJsonValue::Null));
    const QString title = sender.name + QStringLiteral(" \u2022 #") + channelName;
    co_await showToast(title, text, QStringLiteral("channel-") + channelId, payload, sender.avatarUrl, sender.name);
}

QCoro::Task<> PushService::handleDirectMessage(QJsonObject row)
{
    const std::optional<QString> senderId = core::textIn(row, u"sender_id");
    const std::optional<QString> recipientId = core::textIn(row, u"recipient_id");
    // m_userId is tested first, because two empty optionals compare equal and a row without a
    // recipient would otherwise pass as one for this user.
    if (!m_userId || recipientId != m_userId || !senderId || !m_toasts)
        co_return;
    const QString userId = *m_userId;
    if (*senderId == userId || m_windowFocused)
        co_return;
    reloadPreferences();
    if (!m_enabled)
        co_return;
    QPointer<PushService> guard(this);

    bool muted = false;
    try {
        supabase::PostgrestQuery query = m_client.from(QStringLiteral("dm_muted"));
        query.select(QStringLiteral("friend_id"))
            .eq(QStringLiteral("user_id"), userId)
            .eq(QStringLiteral("friend_id"), *senderId)
            .limit(1);
        const QJsonArray found = co_await query.execute();
        // The existence of a row is what mutes a friend; its contents are not read.
        muted = !found.isEmpty();
    } catch (...) {
        muted = false; // a failed look-up counts as not muted
    }
    if (!stillFor(guard, userId) || muted)
        co_return;
    const Sender sender = co_await senderOf(*senderId);
    if (!stillFor(guard, userId))
        co_return;
    const QString raw = core::textIn(row, u"content").value_or(QStringLiteral("Attachment"));
    const QString text = co_await replaceInvite(raw);
    if (!stillFor(guard, userId))
        co_return;
    const QJsonObject payload { { QStringLiteral("friend_id"), *senderId } };
    co_await showToast(sender.name, text, QStringLiteral("dm-") + *senderId, payload, sender.avatarUrl, sender.name);
}

void PushService::handleToastClick(const QString &payload)
{
    // The window comes up even when the payload is empty or is not a JSON object.
    if (m_showWindow)
        m_showWindow();
    if (payload.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    // Reads back the keys the toasts were given: channel toasts carry channel_id and server_id,
    // direct message and call toasts carry friend_id.
    if (m_onTap)
        m_onTap(core::textIn(object, u"channel_id"), core::textIn(object, u"friend_id"),
            core::textIn(object, u"server_id"));
}

// Gives the first row whose key column matches. No match and a failed query both give an empty
// result, so callers cannot tell them apart and use their defaults for either.
QCoro::Task<std::optional<QJsonObject>> PushService::lookup(
    QString table, QString columns, QString keyColumn, QString key)
{
    std::optional<QJsonObject> row;
    try {
        supabase::PostgrestQuery query = m_client.from(table);
        query.select(columns).eq(keyColumn, key).limit(1);
        const QJsonArray rows = co_await query.execute();
        if (!rows.isEmpty() && rows.first().isObject())
            row = rows.first().toObject();
    } catch (...) {
        row.reset();
    }
    co_return row;
}

QCoro::Task<NotificationMode> PushService::modeOf(QString table, QString keyColumn, QString key)
{
    std::optional<QString> stored;
    try {
        const QString userId = m_userId.value_or(QString());
        supabase::PostgrestQuery query = m_client.from(table);
        query.select(QStringLiteral("mode")).eq(QStringLiteral("user_id"), userId).eq(keyColumn, key).limit(1);
        const QJsonArray rows = co_await query.execute();
        if (!rows.isEmpty() && rows.first().isObject())
            stored = core::textIn(rows.first().toObject(), u"mode");
    } catch (...) {
        stored.reset();
    }
    // A missing row, a missing mode and a failed query all arrive here as an empty value.
    co_return services::notificationModeOrAll(stored);
}

QCoro::Task<PushService::Sender> PushService::senderOf(QString senderId)
{
    const auto row = co_await lookup(
        QStringLiteral("users"), QStringLiteral("display_name,username,avatar_path"), QStringLiteral("id"), senderId);
    Sender sender;
    if (!row)
        co_return sender;
    const auto display = core::textIn(*row, u"display_name");
    const auto username = core::textIn(*row, u"username");
    // An empty display name falls through to the user name, and with both empty the default
    // "Unknown" stays.
    if (display && !display->isEmpty())
        sender.name = *display;
    else if (username && !username->isEmpty())
        sender.name = *username;
    if (const auto path = core::textIn(*row, u"avatar_path"))
        sender.avatarUrl = avatarUrl(*path);
    co_return sender;
}

QCoro::Task<std::optional<QString>> PushService::ownUsername()
{
    if (m_ownUsername) {
        const std::optional<QString> cached = m_ownUsername;
        co_return cached;
    }
    const QString userId = m_userId.value_or(QString());
    QPointer<PushService> guard(this);
    const auto row = co_await lookup(QStringLiteral("users"), QStringLiteral("username"), QStringLiteral("id"), userId);
    std::optional<QString> name = row ? core::textIn(*row, u"username") : std::nullopt;
    // Kept just when the same user is still signed in, so a late answer cannot become the next
    // user's name. A failed look-up is not kept either, so the next call asks again.
    if (name && guard && m_userId == userId)
        m_ownUsername = name;
    co_return name;
}

QCoro::Task<QString> PushService::replaceInvite(QString text)
{
    const QRegularExpressionMatch match = utils::inviteReferencePattern().match(text);
    if (!match.hasMatch())
        co_return text;
    // A recipient may not read the invite or its server: the procedure answers anyone with the code.
    std::optional<QString> name;
    try {
        auto lookupName = InviteService(m_client).lookupServerName(match.captured(1));
        name = co_await lookupName;
    } catch (...) {
        name.reset();
    }
    if (!name)
        co_return text;
    QString replaced = text;
    // Group 1 is the code used for the look-up, group 0 the whole reference that gets replaced.
    // Text around it stays: "Hi <reference>" becomes "Hi Invited you to join Name".
    replaced.replace(match.captured(0), QStringLiteral("Invited you to join ") + *name);
    co_return replaced;
}

std::optional<QString> PushService::avatarUrl(const QString &avatarPath) const
{
    // The first segment is the bucket and the rest the object: "avatars/u1/a.png" gives "avatars"
    // and "u1/a.png". A path without a slash gives no URL.
    const QStringList parts = avatarPath.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return std::nullopt;
    const QString bucket = parts.first();
    const QString object = parts.mid(1).join(QLatin1Char('/'));
    return m_client.storage().from(bucket).publicUrl(object);
}

QCoro::Task<> PushService::showToast(QString title, QString body, QString tag, QJsonObject payload,
    std::optional<QString> avatarUrl, std::optional<QString> senderName)
{
    if (!m_toasts)
        co_return;
    QPointer<PushService> guard(this);
    std::optional<QString> image;
    if (avatarUrl) {
        image = co_await m_images.avatarFile(*avatarUrl);
        // Fetching the picture can take a while, so the object and the service are checked again
        // before members are used.
        if (!guard || !m_toasts)
            co_return;
    }
    // Pictures are tried in order: the avatar file, a letter image made from the sender's name,
    // then the application icon. Calls pass neither avatar nor name and get the icon.
    if (!image && senderName && !senderName->isEmpty())
        image = m_images.letterFile(*senderName);
    // Counted when shown, so the toast shown last carries the highest count.
    const int count = ++m_pending[tag];
    platform::Toast toast;
    toast.tag = tag;
    toast.title = title;
    // A new tag starts at 0 and is raised to 1, which shows the message itself; the second toast
    // reads "2 new messages".
    toast.body = count > 1 ? QString::number(count) + QStringLiteral(" new messages") : body;
    toast.imagePath = image.value_or(m_options.iconPath);
    toast.payload = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    toast.silent = !m_sound;
    m_toasts->show(toast);
}

} // namespace quenli::providers
