#include "providers/voice_service.h"

#include "core/error_zone.h"
#include "core/logging.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>
#include <QPointer>

namespace quenli::providers {

namespace {
const QString kVoiceParticipants = QStringLiteral("voice_participants");
const QString kUserId = QStringLiteral("user_id");
}

VoiceService::VoiceService(supabase::SupabaseClient &client, core::ErrorZone &zone,
    state::Cell<std::optional<QString>> &roomId, std::function<std::optional<QString>()> ownUserId, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_zone(zone)
    , m_roomId(roomId)
    , m_ownUserId(std::move(ownUserId))
{
}

VoiceService::~VoiceService() = default;

QCoro::Task<> VoiceService::enterRoom(QString roomName)
{
    QPointer<VoiceService> guard(this);
    if (m_roomId.read() && *m_roomId.read() != roomName) {
        co_await leave();
        if (!guard)
            co_return;
    }
    m_roomId.set(roomName);
}

QCoro::Task<> VoiceService::leave()
{
    const std::optional<QString> room = m_roomId.read();
    if (!room || m_leaving)
        co_return;
    m_leaving = true;
    QPointer<VoiceService> guard(this);
    try {
        if (isCallRoom(*room)) {
            if (m_callEnd) {
                auto end = m_callEnd(*room);
                co_await end;
            }
        } else {
            auto removal = removePresenceRow();
            co_await removal;
        }
    } catch (const std::exception &error) {
        qCWarning(core::lcServices).noquote() << "VoiceService: leaving the room failed:" << error.what();
    }
    if (!guard)
        co_return;
    m_connected = false;
    m_cameraOn = false;
    m_leaving = false;
    m_roomId.set(std::nullopt);
}

QCoro::Task<> VoiceService::toggleCamera()
{
    const std::optional<QString> room = m_roomId.read();
    if (!room || !m_connected)
        co_return;
    m_cameraOn = !m_cameraOn;
    if (!isCallRoom(*room))
        co_await sendPresenceRow();
}

QCoro::Task<> VoiceService::retrackPresence()
{
    const std::optional<QString> room = m_roomId.read();
    if (!room || isCallRoom(*room) || !m_connected)
        co_return;
    co_await sendPresenceRow();
}

QCoro::Task<> VoiceService::sendPresenceRow()
{
    const std::optional<QString> room = m_roomId.read();
    const std::optional<QString> userId = m_ownUserId();
    if (!room || !userId)
        co_return;
    QJsonObject row;
    row.insert(kUserId, *userId);
    row.insert(QLatin1String("channel_id"), *room);
    row.insert(QLatin1String("muted"), false);
    row.insert(QLatin1String("deafened"), false);
    row.insert(QLatin1String("camera_on"), m_cameraOn);
    row.insert(QLatin1String("screen_sharing"), false);
    auto query = m_client.from(kVoiceParticipants);
    query.upsert(row);
    co_await query.execute();
}

QCoro::Task<> VoiceService::removePresenceRow()
{
    const std::optional<QString> userId = m_ownUserId();
    if (!userId)
        co_return;
    auto query = m_client.from(kVoiceParticipants);
    query.remove().eq(kUserId, *userId);
    co_await query.execute();
}

} // namespace quenli::providers
