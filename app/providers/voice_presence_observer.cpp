#include "providers/voice_presence_observer.h"

#include "core/json_row.h"
#include "core/logging.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

VoicePresenceObserver::VoicePresenceObserver(
    supabase::SupabaseClient &client, std::function<std::optional<QString>()> ownAuthId)
    : m_client(client)
    , m_ownAuthId(std::move(ownAuthId))
{
}

QCoro::Task<> VoicePresenceObserver::cleanupOwnStaleRow()
{
    const std::optional<QString> authId = m_ownAuthId();
    if (!authId)
        co_return;
    // A row left by a crashed run would show this user in a channel they are not in.
    try {
        auto lookup = m_client.from(QStringLiteral("users"));
        lookup.select(QStringLiteral("id")).eq(QStringLiteral("auth_id"), *authId);
        const std::optional<QJsonObject> row = co_await lookup.maybeSingle();
        if (!row)
            co_return;
        const QString userId = core::JsonRow(*row).req<QString>(u"id");
        auto removal = m_client.from(QStringLiteral("voice_participants"));
        removal.remove().eq(QStringLiteral("user_id"), userId);
        co_await removal.execute();
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "VoicePresenceObserver: stale row cleanup failed:" << error.what();
    }
}

} // namespace quenli::providers
