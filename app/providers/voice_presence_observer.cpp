#include "providers/voice_presence_observer.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "core/logging.h"
#include "supabase/realtime_channel.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <algorithm>

namespace quenli::providers {

namespace {
const QString kTable = QStringLiteral("voice_participants");
const QString kUserId = QStringLiteral("user_id");
const QString kChannelId = QStringLiteral("channel_id");

QList<models::VoicePresenceEntry> without(const QList<models::VoicePresenceEntry> &entries, const QString &userId)
{
    QList<models::VoicePresenceEntry> kept;
    for (const models::VoicePresenceEntry &entry : entries) {
        if (entry.userId != userId)
            kept.append(entry);
    }
    return kept;
}

bool lists(const QList<models::VoicePresenceEntry> &entries, const QString &userId)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const auto &entry) { return entry.userId == userId; });
}
} // namespace

VoicePresenceObserver::VoicePresenceObserver(supabase::SupabaseClient &client, core::ErrorZone &zone,
    std::function<std::optional<QString>()> ownAuthId, std::chrono::milliseconds refreshEvery)
    : m_client(client)
    , m_zone(zone)
    , m_ownAuthId(std::move(ownAuthId))
    , m_refresh(new QTimer(this))
{
    m_refresh->setInterval(refreshEvery);
    connect(m_refresh, &QTimer::timeout, this, &VoicePresenceObserver::refreshAll);
    onDispose([this] { release(); });
}

void VoicePresenceObserver::observe(const QStringList &channelIds)
{
    if (isDisposed())
        return;
    const QSet<QString> wanted(channelIds.cbegin(), channelIds.cend());
    const QSet<QString> previous = m_observed;
    for (const QString &id : previous) {
        if (wanted.contains(id))
            continue;
        if (const QPointer<supabase::RealtimeChannel> channel = m_channels.take(id))
            m_client.realtime().removeChannel(channel);
        m_observed.remove(id);
        m_entries.remove(id);
    }
    m_observed = wanted;
    for (const QString &id : channelIds) {
        if (previous.contains(id) || m_channels.contains(id))
            continue;
        subscribe(id);
        core::detach(m_zone, fetchChannel(id));
    }
    if (m_observed.isEmpty())
        m_refresh->stop();
    else if (!m_refresh->isActive())
        m_refresh->start();
    emitEntries();
}

void VoicePresenceObserver::subscribe(const QString &channelId)
{
    QPointer<VoicePresenceObserver> guard(this);
    supabase::RealtimeChannel *channel = m_client.realtime().channel(QStringLiteral("voice-participants-") + channelId);
    channel->onPostgresChanges(supabase::ChangeEvent::All, kTable,
        supabase::ChangeFilter { kChannelId, supabase::FilterOp::Eq, channelId },
        [guard, channelId](const supabase::ChangePayload &) {
            if (guard)
                core::detach(guard->m_zone, guard->fetchChannel(channelId));
        });
    channel->subscribe();
    m_channels.insert(channelId, channel);
}

void VoicePresenceObserver::refreshAll()
{
    for (const QString &id : std::as_const(m_observed))
        core::detach(m_zone, fetchChannel(id));
}

QCoro::Task<> VoicePresenceObserver::fetchChannel(QString channelId)
{
    const auto alive = this->alive();
    QJsonArray rows;
    try {
        auto query = m_client.from(kTable);
        query
            .select(QStringLiteral(
                "user_id, muted, deafened, camera_on, screen_sharing, users(username, display_name, avatar_path)"))
            .eq(kChannelId, channelId);
        rows = co_await query.execute();
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "VoicePresenceObserver: fetching a channel failed:" << error.what();
        co_return;
    }
    // A channel no longer observed keeps no list.
    if (!alive || !m_observed.contains(channelId))
        co_return;
    QList<models::VoicePresenceEntry> entries;
    for (const QJsonValue &row : std::as_const(rows))
        entries.append(models::VoicePresenceEntry::fromRow(row.toObject()));
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.userId < b.userId; });
    m_entries.insert(channelId, entries);
    emitEntries();
}

QCoro::Task<> VoicePresenceObserver::track(QString channelId, QJsonObject payload)
{
    const QJsonValue ownValue = payload.value(kUserId);
    if (!ownValue.isString() || ownValue.toString().isEmpty())
        co_return;
    const QString ownId = ownValue.toString();
    m_trackedUser = ownId;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it.key() != channelId && lists(it.value(), ownId))
            it.value() = without(it.value(), ownId);
    }
    const auto flag = [&](QLatin1String key) { return payload.value(key).toBool(); };
    if (m_entries.contains(channelId)) {
        QList<models::VoicePresenceEntry> entries = m_entries.value(channelId);
        for (models::VoicePresenceEntry &entry : entries) {
            if (entry.userId != ownId)
                continue;
            const QString avatar = payload.value(QLatin1String("avatar_path")).toString();
            if (!avatar.isEmpty())
                entry.avatarPath = avatar;
            entry.muted = flag(QLatin1String("muted"));
            entry.deafened = flag(QLatin1String("deafened"));
            entry.cameraOn = flag(QLatin1String("camera_on"));
            entry.screenSharing = flag(QLatin1String("screen_sharing"));
        }
        m_entries.insert(channelId, entries);
    }
    emitEntries();
    QJsonObject row;
    row.insert(kUserId, ownId);
    row.insert(kChannelId, channelId);
    row.insert(QLatin1String("muted"), flag(QLatin1String("muted")));
    row.insert(QLatin1String("deafened"), flag(QLatin1String("deafened")));
    row.insert(QLatin1String("camera_on"), flag(QLatin1String("camera_on")));
    row.insert(QLatin1String("screen_sharing"), flag(QLatin1String("screen_sharing")));
    auto upsert = m_client.from(kTable);
    upsert.upsert(row);
    co_await upsert.execute();
}

QCoro::Task<> VoicePresenceObserver::untrack(QString channelId)
{
    const std::optional<QString> userId = std::exchange(m_trackedUser, std::nullopt);
    if (!userId)
        co_return;
    if (m_entries.contains(channelId)) {
        m_entries.insert(channelId, without(m_entries.value(channelId), *userId));
        emitEntries();
    }
    auto removal = m_client.from(kTable);
    removal.remove().eq(kUserId, *userId);
    co_await removal.execute();
}

QCoro::Task<> VoicePresenceObserver::cleanupOwnStaleRow()
{
    const std::optional<QString> authId = m_ownAuthId();
    if (!authId)
        co_return;
    const auto alive = this->alive();
    // A row left by a crashed run would show this user in a channel they are not in.
    try {
        auto lookup = m_client.from(QStringLiteral("users"));
        lookup.select(QStringLiteral("id")).eq(QStringLiteral("auth_id"), *authId);
        const std::optional<QJsonObject> row = co_await lookup.maybeSingle();
        if (!row)
            co_return;
        const QString userId = core::JsonRow(*row).req<QString>(u"id");
        auto removal = m_client.from(kTable);
        removal.remove().eq(kUserId, userId);
        co_await removal.execute();
        // Lists read before the removal still hold the row, and its delete
        // event may come before their channels have joined.
        if (alive && m_trackedUser != userId)
            dropEntriesOf(userId);
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "VoicePresenceObserver: stale row cleanup failed:" << error.what();
    }
}

void VoicePresenceObserver::dropEntriesOf(const QString &userId)
{
    bool changed = false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (lists(it.value(), userId)) {
            it.value() = without(it.value(), userId);
            changed = true;
        }
    }
    if (changed)
        emitEntries();
}

void VoicePresenceObserver::emitEntries()
{
    publish(m_entries);
}

void VoicePresenceObserver::release()
{
    m_refresh->stop();
    for (const QPointer<supabase::RealtimeChannel> &channel : std::as_const(m_channels)) {
        if (channel)
            m_client.realtime().removeChannel(channel);
    }
    m_channels.clear();
    m_observed.clear();
    m_entries.clear();
}

} // namespace quenli::providers
